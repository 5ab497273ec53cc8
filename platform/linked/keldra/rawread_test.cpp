// A reader of version-5 files written from the raw-reading rules of the
// file utilities alone (header summary through K_offsets, record headers,
// expansion, descrambling, segments, the deleted and abandoned chains), run
// over files the library wrote.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/linked/keldra/internal/kfile.h"
#include "platform/linked/keldra/internal/testfile.h"

namespace {

using keldra::testing::ferr;
using keldra::testing::rec;
using keldra::testing::Rec;

// The top byte is widened before its shift: as a plain int, a value of 128 or more shifted by 24
// would not fit.
uint32_t be32(const unsigned char *p) { return uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
uint16_t be16(const unsigned char *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// Header fields in host order. Those named _pos and _seg pair up to give a record's place: offset
// and segment number.
struct Summary {
  uint32_t magic = 0;
  int version = 0;
  uint32_t file_size = 0, first_pos = 0, deleted_pos = 0, abandoned_pos = 0;
  uint16_t data_segments = 0, block_factor = 0, first_seg = 0, deleted_seg = 0, abandoned_seg = 0;
  uint32_t records = 0, deleted = 0, abandoned = 0, nodes = 0, free_nodes = 0, node_space = 0;
  uint32_t segment_size = 0;
  uint16_t users = 0;
  int h = 0, key_field = 0;
};

// False for a file that won't open, is under 512 bytes, or has an unaccepted version, magic or
// block factor. The last two are tested at the end, so s may already be filled when the answer is
// false.
bool read_summary(const std::string &path, Summary &s) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  unsigned char b[512];
  ssize_t n = read(fd, b, 512);
  close(fd);
  if (n < 512) return false;
  // The version picks the row of offsets, so it has to be read through the first row before the
  // right row is known.
  const int16_t *o3 = K_offsets[0];
  if (b[o3[KO_VERSION]] != 0) return false;
  s.version = b[o3[KO_VERSION] + 1];
  if (s.version < 3 || s.version > 5) return false;
  const int16_t *o = K_offsets[s.version - 3];
  s.magic = be32(b + o[KO_MAGIC]);
  s.file_size = be32(b + o[KO_FILE_SIZE]);
  s.data_segments = be16(b + o[KO_DATA_SEGMENTS]);
  s.block_factor = be16(b + o[KO_BLOCK_FACTOR]);
  s.first_pos = be32(b + o[KO_FIRST_POS]);
  s.first_seg = be16(b + o[KO_FIRST_SEG]);
  s.deleted_pos = be32(b + o[KO_DELETED_POS]);
  s.deleted_seg = be16(b + o[KO_DELETED_SEG]);
  s.abandoned_pos = be32(b + o[KO_ABANDONED_POS]);
  s.abandoned_seg = be16(b + o[KO_ABANDONED_SEG]);
  s.records = be32(b + o[KO_RECORDS]);
  s.deleted = be32(b + o[KO_DELETED]);
  s.abandoned = be32(b + o[KO_ABANDONED]);
  s.users = be16(b + o[KO_USERS]);
  s.nodes = be32(b + o[KO_NODES]);
  s.free_nodes = be32(b + o[KO_FREE_NODES]);
  s.node_space = be32(b + o[KO_NODE_SPACE]);
  s.segment_size = be32(b + o[KO_SEGMENT_SIZE]);
  // Takes the low byte of a two-byte field; the record header length is 15 in the files tested
  // here.
  s.h = b[o[KO_REC_HEADER] + 1];
  s.key_field = b[o[KO_KEY_FIELD] + 1];
  bool magic_ok = s.magic == 0x10121416u || (s.version >= 4 && s.magic == 0x10121419u);
  return magic_ok && s.block_factor <= (s.version == 5 ? 16 : 2);
}

// Undoes run packing and returns the length written, or -1 if the input stops inside a code or the
// result would pass cap. 254 is followed by a byte and a count, 253, 252 and 251 by a count of
// spaces, '0' characters or zero bytes. So 252, 7 gives seven '0' characters.
long expand(const unsigned char *src, long n, unsigned char *dst, long cap) {
  long out = 0;
  for (long i = 0; i < n;) {
    unsigned char c = src[i];
    if (c == 254) {
      // The input test comes first, so the count is read only when it lies inside src.
      if (i + 2 >= n || out + src[i + 2] > cap) return -1;
      for (int k = 0; k < src[i + 2]; ++k) dst[out++] = src[i + 1];
      i += 3;
    } else if (c >= 251 && c <= 253) {
      unsigned char fill = c == 253 ? ' ' : c == 252 ? '0' : 0;
      if (i + 1 >= n || out + src[i + 1] > cap) return -1;
      for (int k = 0; k < src[i + 1]; ++k) dst[out++] = fill;
      i += 2;
    } else {
      // 250 marks the next byte as plain data: 250, 251 gives the single byte 251. A 250 at the
      // very end leaves i at n and fails below.
      if (c == 250) ++i;
      if (i >= n || out >= cap) return -1;
      dst[out++] = src[i++];
    }
  }
  return out;
}

// max, compressed and encrypted are not taken from the header: the caller sets them, and s, before
// walk.
struct Reader {
  std::string path;
  Summary s;
  int max = 0;
  bool compressed = false, encrypted = false;
  std::map<int, int> fds;
  ~Reader() {
    for (auto &kv : fds) close(kv.second);
  }
  int fd(int seg) {
    // A failed open is kept as -1 too; reads through it then fail and read_at reports -1.
    if (!fds.count(seg)) fds[seg] = open(ki_segment_name(path.c_str(), K_SEGMENT_DATA, seg), O_RDONLY);
    return fds[seg];
  }
  // Returns the position after the bytes read, which callers use as the next one; a short read
  // counts as failure.
  long read_at(int seg, void *buf, long n, long pos) {
    if (pos == -1 || pread(fd(seg), buf, static_cast<size_t>(n), pos) != n) return -1;
    return pos + n;
  }
  // The record length, or 0 end, -3 deleted, -4 abandoned, -5 bad, -6 end of segment.
  long raw_record(int seg, long &pos, std::vector<unsigned char> &out) {
    // One limit for the stored length, the data length and the expanded record.
    const long adjusted = ki_check_record_size(5, max);
    if (pos == 0) return 0;
    // A header must fit whole before the segment's end: with 2048-byte segments and 15-byte
    // headers, 2033 is the last possible start.
    if (pos > static_cast<long>(s.segment_size) - s.h) return -6;
    unsigned char hd[64];
    long next = read_at(seg, hd, s.h, pos);
    if (next <= 0) return 0;
    pos = next;
    // Header layout: stored length at 0, data length at 4, flags at 8, then six bytes that chain
    // reads as a link. The stored length may exceed the data length where room was kept.
    uint32_t stored = be32(hd), data = be32(hd + 4);
    int flags = hd[8];
    if (stored == 0 && data == 0) return -6;
    if (stored == 0) return 0;
    if (stored > static_cast<uint32_t>(adjusted)) return -5;
    std::vector<unsigned char> body(stored);
    next = read_at(seg, body.data(), stored, pos);
    if (next < 0) return -5;
    // Moves on by the stored length before the flags are looked at, so walk can step over deleted
    // and abandoned records.
    pos = next;
    if (flags & 1) return -3;
    if (flags & 2) return -4;
    if (data == 0 || data > static_cast<uint32_t>(adjusted)) return -5;
    if (encrypted) {
      // Descrambling comes before expansion, since the scrambling lies over the packed bytes. The
      // arithmetic wraps and keeps the low byte.
      unsigned key = s.key_field ? be32(hd + 9) & 0xFF : 0;
      for (uint32_t i = 0; i < data; ++i) body[i] = static_cast<unsigned char>(body[i] - key - i * K_SCRAMBLE_STEP);
    }
    out.assign(static_cast<size_t>(adjusted), 0);
    long len = data;
    // Flag 4 marks a body left unpacked in a compressed file; it is copied as it stands.
    if (compressed && !(flags & 4)) {
      len = expand(body.data(), data, out.data(), adjusted);
      if (len < 0) return -5;
    } else {
      std::copy(body.begin(), body.begin() + data, out.begin());
    }
    if (len > adjusted) return -2;
    out.resize(static_cast<size_t>(len));
    return len;
  }
  // Every live record along the segments; counts of deleted and abandoned.
  std::vector<std::string> walk(int &deleted, int &abandoned, int &bad) {
    std::vector<std::string> live;
    deleted = abandoned = bad = 0;
    int seg = s.first_seg;
    long pos = s.first_pos;
    // raw_record advances pos itself. The end of a segment leads to offset 512 of the next, up to
    // data_segments inclusive; a bad record stops the walk, as the place of the next one is no
    // longer known.
    for (;;) {
      std::vector<unsigned char> r;
      long n = raw_record(seg, pos, r);
      if (n > 0) live.emplace_back(r.begin(), r.end());
      else if (n == -3) ++deleted;
      else if (n == -4) ++abandoned;
      else if (n == -6 && seg < s.data_segments) { ++seg; pos = 512; }
      else if (n == -6 || n == 0) break;
      else { ++bad; break; }
    }
    return live;
  }
  // Counts the records linked from pos and seg until both are 0, or returns -1 on a failed read.
  // The cap ends a chain that loops.
  int chain(long pos, int seg) {
    int n = 0;
    while ((pos != 0 || seg != 0) && n < 1000000) {
      unsigned char hd[64];
      if (read_at(seg, hd, s.h, pos) < 0) return -1;
      ++n;
      pos = be32(hd + 9);
      seg = be16(hd + 13);
    }
    return n;
  }
};

// The two flags must agree with storage: the fourth number is nonzero where compressed is set, the
// fifth where encrypted is.
struct Case {
  const char *name;
  const char *storage;
  bool compressed, encrypted;
  uint32_t segment_size;
};

class RawRead : public ::testing::TestWithParam<Case> {};

TEST_P(RawRead, ReaderSeesWhatTheLibraryKeeps) {
  const Case &c = GetParam();
  kelmo::testing::TempDir dir;
  std::string path = dir / "raw.dat";
  keldra::set_segment_size_for_tests(c.segment_size);
  ASSERT_TRUE(keldra::testing::make_file(path, c.storage));
  // The test size applies only while the file is made; the reader takes its size from the header.
  keldra::set_segment_size_for_tests(0);
  void *h = k5_open(path.c_str(), 2, "0,0,0");
  ASSERT_NE(h, nullptr);
  std::set<std::string> expect;
  for (int i = 0; i < 300; ++i) {
    char k0[9], k2[11];
    std::snprintf(k0, sizeof k0, "%08d", i);
    std::snprintf(k2, sizeof k2, "%010d", i);
    // Odd records carry bytes 250 to 254, the packing codes themselves, so packed bodies must
    // escape them.
    Rec r = rec(k0, "000000", k2, i % 2 ? "\xfa\xfb\xfc\xfd\xfe" : "");
    ASSERT_EQ(k5_write(h, r.b, 40), 1) << ferr();
  }
  // Deletes and longer rewrites (which move a record, abandoning its place).
  for (int i = 0; i < 300; i += 10) {
    char k0[9];
    std::snprintf(k0, sizeof k0, "%08d", i);
    Rec r = rec(k0, "", "");
    ASSERT_EQ(k5_delete(h, r.b), 1);
  }
  for (int i = 5; i < 300; i += 10) {
    char k0[9], k2[11];
    std::snprintf(k0, sizeof k0, "%08d", i);
    std::snprintf(k2, sizeof k2, "%010d", i);
    Rec r = rec(k0, "qwerty", k2, "0123456789");
    ASSERT_EQ(k5_rewrite(h, r.b, 40), 1);
  }
  std::vector<char> buf(41);
  Rec first = rec("", "", "");
  std::memset(first.b, 0, 8);
  ASSERT_EQ(k5_start(h, first.b, 0, 0, 1), 1);
  while (k5_next(h, buf.data()) == 40) expect.insert(std::string(buf.data(), 40));
  // Closed before the raw reader starts, which expects a user count of 0.
  ASSERT_EQ(k5_close(h), 1);

  Reader rd;
  rd.path = path;
  ASSERT_TRUE(read_summary(path, rd.s));
  EXPECT_EQ(rd.s.version, 5);
  EXPECT_EQ(rd.s.magic, 0x10121419u);
  EXPECT_EQ(rd.s.h, 15);
  EXPECT_EQ(rd.s.users, 0);
  EXPECT_EQ(rd.s.records, expect.size());
  EXPECT_EQ(rd.s.deleted, 30u);
  EXPECT_GT(rd.s.nodes, 0u);
  // Entries: key 0 of 8 bytes, key 1 of 6 with its duplicate number, key 2
  // of 10; each with the record's 6-byte address.
  EXPECT_EQ(rd.s.node_space, rd.s.records * ((8 + 6) + (6 + 4 + 6) + (10 + 6)));
  {
    int ifd = open((path + ".i0").c_str(), O_RDONLY);
    // One 512-byte header, then nodes of block_factor blocks of 512 bytes each.
    EXPECT_EQ(lseek(ifd, 0, SEEK_END), 512 + static_cast<off_t>(rd.s.nodes) * rd.s.block_factor * 512);
    close(ifd);
  }
  EXPECT_EQ(rd.s.free_nodes, 0u);
  EXPECT_GE(rd.s.block_factor, 1);
  EXPECT_EQ(rd.s.key_field, c.encrypted ? 1 : 0);
  EXPECT_EQ(rd.s.file_size, static_cast<uint32_t>(lseek(rd.fd(0), 0, SEEK_END)));
  if (c.segment_size) {
    EXPECT_GT(rd.s.data_segments, 0);
  }
  rd.max = 40;
  rd.compressed = c.compressed;
  rd.encrypted = c.encrypted;
  int deleted = 0, abandoned = 0, bad = 0;
  std::vector<std::string> live = rd.walk(deleted, abandoned, bad);
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(std::set<std::string>(live.begin(), live.end()), expect);
  // The set comparison would hide a record met twice; the count shows it.
  EXPECT_EQ(live.size(), expect.size());
  EXPECT_EQ(static_cast<uint32_t>(deleted), rd.s.deleted);
  EXPECT_EQ(static_cast<uint32_t>(abandoned), rd.s.abandoned);
  // Header count, flags met in the walk and chain length must all agree.
  EXPECT_EQ(rd.chain(rd.s.deleted_pos, rd.s.deleted_seg), deleted);
  EXPECT_EQ(rd.chain(rd.s.abandoned_pos, rd.s.abandoned_seg), abandoned);
  if (c.compressed && std::strstr(c.storage, ",100,")) {
    EXPECT_GT(abandoned, 0);  // no room kept: the longer bodies did not fit
  }
}

const Case kCases[] = {
    {"plain", "0,0,0,0,0", false, false, 0},
    {"compressed", "2,0,0,100,0", true, false, 0},
    {"scrambled", "0,0,0,0,1", false, true, 0},
    {"both", "4,0,0,1,1", true, true, 0},
    {"segments", "0,0,0,0,0", false, false, 2048},
    {"segments_both", "0,0,0,100,1", true, true, 1536},
};

INSTANTIATE_TEST_SUITE_P(Files, RawRead, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

TEST(RawHeader, ShortAndForeignFilesAreRefused) {
  kelmo::testing::TempDir dir;
  std::string p = dir / "x";
  // 511 bytes fail on length; 512 bytes of 1 get past that and fail on the version's high byte.
  for (int size : {511, 512}) {
    SCOPED_TRACE(size);
    FILE *f = fopen(p.c_str(), "wb");
    for (int i = 0; i < size; ++i) fputc(1, f);
    fclose(f);
    Summary s;
    EXPECT_FALSE(read_summary(p, s));
    EXPECT_EQ(k5_open(p.c_str(), 0, "0,0,0"), nullptr);
    EXPECT_EQ(ferr(), 13);
  }
}

TEST(RawHeader, CompressedBodyExpandsAsTheReaderExpects) {
  const unsigned char body[] = {254, 65, 3, 253, 2};
  unsigned char out[8];
  ASSERT_EQ(keldra::expand_body(body, sizeof body, out, sizeof out), 5);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(out), 5), "AAA  ");
  // The zero bytes are added as a counted string, because a literal would end at the first of
  // them.
  std::string text = "ABC      0000000\xfb\xfc" + std::string(5, '\0') + "zzzzz";
  unsigned char packed[128], back[128];
  size_t n = keldra::compress_body(reinterpret_cast<const unsigned char *>(text.data()), text.size(), packed);
  EXPECT_LT(n, text.size());
  // Here the library packs and this file's own expand unpacks, so the two are checked against each
  // other.
  ASSERT_EQ(expand(packed, static_cast<long>(n), back, sizeof back), static_cast<long>(text.size()));
  EXPECT_EQ(std::string(reinterpret_cast<char *>(back), text.size()), text);
}

}  // namespace
