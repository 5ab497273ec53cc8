// Tests of the raw reader on header and data bytes written here from the
// layout tables: versions 3 and 4 (which our library does not write), the
// header checks, the window, expansion and the chains.
#include "kutil/internal/rawread.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "keldra/k5.h"
#include "kelmo/statusw.h"
#include "support/stdlib/internal/tempdir.h"

namespace {

using kelmo::testing::TempDir;
using Bytes = std::vector<unsigned char>;

void put_be(Bytes &b, size_t at, uint64_t v, int width) {
  if (b.size() < at + static_cast<size_t>(width)) b.resize(at + static_cast<size_t>(width));
  for (int i = 0; i < width; ++i) b[at + static_cast<size_t>(i)] = static_cast<unsigned char>(v >> (8 * (width - 1 - i)));
}

// A 512-byte header with the given fields at their K_offsets places.
struct HeaderField {
  KHeaderField field;
  uint32_t value;
};
Bytes header(int version, std::initializer_list<HeaderField> fields) {
  Bytes b(K_HEADER_SIZE, 0);
  const int16_t *o = K_offsets[version - 3];
  put_be(b, static_cast<size_t>(o[KO_VERSION]), static_cast<uint32_t>(version), 2);
  for (const HeaderField &f : fields) {
    int width = 4;
    switch (f.field) {
      case KO_VERSION: case KO_DATA_SEGMENTS: case KO_BLOCK_FACTOR: case KO_FIRST_SEG:
      case KO_DELETED_SEG: case KO_ABANDONED_SEG: case KO_USERS: case KO_REC_HEADER: case KO_KEY_FIELD:
        width = 2;
        break;
      case KO_NODES: case KO_FREE_NODES: width = version == 5 ? 4 : 2; break;
      default: break;
    }
    put_be(b, static_cast<size_t>(o[f.field]), f.value, width);
  }
  return b;
}

void write_file(const std::string &path, const Bytes &b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
}

TEST(HeaderSummary, RefusesWhatIsNotAKeldraFile) {
  TempDir dir;
  struct Case {
    const char *what;
    Bytes bytes;
    short error;
  };
  Bytes v5ok = header(5, {{KO_MAGIC, K_MAGIC_45}, {KO_BLOCK_FACTOR, 16}, {KO_REC_HEADER, 15}});
  const Case kCases[] = {
      {"511 bytes", Bytes(511, 0), 13},
      {"foreign first word", [] { Bytes b = header(5, {{KO_MAGIC, 0x7F454C46}, {KO_BLOCK_FACTOR, 8}, {KO_REC_HEADER, 15}}); return b; }(), 13},
      {"version 5, block factor 17", header(5, {{KO_MAGIC, K_MAGIC_45}, {KO_BLOCK_FACTOR, 17}, {KO_REC_HEADER, 15}}), 13},
      {"version 4, block factor 3", header(4, {{KO_MAGIC, K_MAGIC_45}, {KO_BLOCK_FACTOR, 3}, {KO_REC_HEADER, 8}}), 13},
      {"version 3 with the magic of 4 and 5", header(3, {{KO_MAGIC, K_MAGIC_45}, {KO_BLOCK_FACTOR, 1}, {KO_REC_HEADER, 8}}), 13},
      {"version 6", header(5, {{KO_MAGIC, K_MAGIC_45}, {KO_VERSION, 6}, {KO_BLOCK_FACTOR, 1}, {KO_REC_HEADER, 15}}), 13},
      {"a version-2 header", [] { Bytes b(K_HEADER_SIZE, 0); const unsigned char m[] = {0x16, 0x14, 0x12, 0x10, 0, 0, 0, 0, 2, 0}; std::copy(m, m + 10, b.begin()); return b; }(), 17},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::string f = dir / "f";
    write_file(f, c.bytes);
    KHeaderSummary s;
    EXPECT_FALSE(kutil::read_header_summary(f.c_str(), s));
    EXPECT_EQ(*Astdlib_f_errno(), c.error);
  }
  std::string f = dir / "ok";
  write_file(f, v5ok);
  KHeaderSummary s;
  EXPECT_TRUE(kutil::read_header_summary(f.c_str(), s));
  EXPECT_EQ(s.version, 5);
  EXPECT_EQ(s.block_size, 16u * 512);
  EXPECT_FALSE(kutil::read_header_summary((dir / "missing").c_str(), s));
  EXPECT_EQ(*Astdlib_f_errno(), 15);
}

TEST(Expand, CodesOfEachVersion) {
  struct Case {
    const char *what;
    Bytes src;
    int version;
    long cap;
    std::string out;  // "!" for a failure
  };
  const Case kCases[] = {
      {"run and blanks", {254, 65, 3, 253, 2}, 5, 64, "AAA  "},
      {"zeros, nuls, escape", {252, 2, 251, 1, 250, 253, 'x'}, 4, 64, std::string("00\0\375x", 5)},
      {"version 2 knows only the run", {253, 2, 254, 'B', 2}, 2, 64, std::string("\375\002BB", 4)},
      {"255 is a literal", {255, 'a'}, 5, 64, "\377a"},
      {"run past the end", {254, 'A', 9}, 5, 8, "!"},
      {"literal past the end", {'a', 'b', 'c'}, 5, 2, "!"},
      {"run cut short", {254, 'A'}, 5, 8, "!"},
      {"escape cut short", {'a', 250}, 5, 8, "!"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    unsigned char dst[64];
    long n = kutil::expand_record(c.src.data(), static_cast<long>(c.src.size()), dst, c.cap, c.version);
    if (c.out == "!") {
      EXPECT_EQ(n, -1);
    } else {
      ASSERT_EQ(n, static_cast<long>(c.out.size()));
      EXPECT_EQ(std::string(reinterpret_cast<char *>(dst), static_cast<size_t>(n)), c.out);
    }
  }
}

TEST(RecordHeader, LayoutsOfEachVersion) {
  KHeaderSummary s{};
  s.version = 3;
  s.rec_header = 8;
  // Versions 3 and 4: 15-bit data length, bit 15 stored uncompressed.
  const unsigned char v3[] = {0x01, 0x00, 0x81, 0x23, 0, 0, 0, 0x42};
  kutil::RecordHeader r = kutil::decode_record_header(v3, s);
  EXPECT_EQ(r.stored, 256u);
  EXPECT_EQ(r.data, 0x123u);
  EXPECT_TRUE(r.uncompressed);
  EXPECT_FALSE(r.deleted);
  EXPECT_EQ(r.key, 0x42);
  const unsigned char v3del[] = {0x00, 0x10, 0x80, 0x00, 0, 0, 0, 0};
  EXPECT_TRUE(kutil::decode_record_header(v3del, s).deleted);
  s.rec_header = 4;  // no key field
  EXPECT_EQ(kutil::decode_record_header(v3, s).key, 0);
  // Version 2: little-endian, the mark in the last byte.
  s.version = 2;
  s.rec_header = 13;
  const unsigned char v2[] = {0x05, 0x01, 0x04, 0x00, 0x99, 1, 2, 3, 4, 5, 6, 7, 127};
  r = kutil::decode_record_header(v2, s);
  EXPECT_EQ(r.stored, 0x105u);
  EXPECT_EQ(r.data, 4u);
  EXPECT_EQ(r.key, 0x99);
  EXPECT_TRUE(r.deleted);
  // Version 5: flags and the chain link.
  s.version = 5;
  s.rec_header = 15;
  s.key_field = 1;
  const unsigned char v5[] = {0, 0, 0, 9, 0, 0, 0, 7, K_RH_ABANDONED, 0, 0, 2, 0, 0, 3};
  r = kutil::decode_record_header(v5, s);
  EXPECT_TRUE(r.abandoned);
  EXPECT_EQ(r.next_pos, 512u);
  EXPECT_EQ(r.next_seg, 3);
  EXPECT_EQ(r.key, 0);  // a chain member carries no key
}

// A version-3 file of 512-byte blocks: block 1 holds the first record and
// the start of the second, whose rest is in block 3 (the link of block 1,
// big-endian plus 1, leads there, past block 2).
TEST(RawReader, Version3RecordAcrossABlockLink) {
  TempDir dir;
  std::string f = dir / "v3";
  Bytes b = header(3, {{KO_MAGIC, K_MAGIC}, {KO_BLOCK_FACTOR, 1}, {KO_REC_HEADER, 8}, {KO_FIRST_POS, 512},
                       {KO_RECORDS, 2}});
  b.resize(2048, 0xEE);  // block 2 is filler that must never be read
  auto rec = [&](size_t at, uint16_t len, unsigned char fill) {
    put_be(b, at, len, 2);
    put_be(b, at + 2, len, 2);
    put_be(b, at + 4, 0, 4);
    for (size_t i = 0; i < len; ++i) b[at + 8 + i] = static_cast<unsigned char>(fill + i % 7);
  };
  rec(512, 10, 'a');
  // The second record starts at 530; block 1's data ends at 1020.
  put_be(b, 530, 500, 2);
  put_be(b, 532, 500, 2);
  put_be(b, 534, 0, 4);
  for (size_t i = 0; i < 500; ++i) {
    size_t at = 538 + i;
    if (at >= 1020) at = 1536 + (at - 1020);
    b[at] = static_cast<unsigned char>('A' + i % 26);
  }
  put_be(b, 1020, 1535, 4);              // link: next block at 1535 + 1
  put_be(b, 1536 + 18, 0, 2);            // the end: a stored length of 0
  write_file(f, b);

  KHeaderSummary s;
  ASSERT_TRUE(kutil::read_header_summary(f.c_str(), s));
  EXPECT_EQ(s.version, 3);
  EXPECT_EQ(s.rec_header, 8);
  kutil::RawReader r(f, s, ki_check_record_size(3, 600), false, false);
  ASSERT_TRUE(r.start_walk());
  ASSERT_EQ(r.walk_next(), 10);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(r.record()), 3), "abc");
  ASSERT_EQ(r.walk_next(), 500);
  for (size_t i = 0; i < 500; ++i) ASSERT_EQ(r.record()[i], 'A' + i % 26) << i;
  EXPECT_EQ(r.walk_next(), kutil::kRawEnd);

  // A link below 2 ends the chain.
  unsigned char buf[600];
  put_be(b, 1020, 0, 4);
  write_file(f, b);
  kutil::RawReader r2(f, s, 900, false, false);
  ASSERT_TRUE(r2.open_segment(0));
  EXPECT_EQ(r2.read_at(buf, 500, 538), 0);
  EXPECT_EQ(r2.read_at(buf, 10, 1021), -1);  // a position inside the link
}

// A version-4 file of two data segments: a header with both lengths 0
// ends segment 0, the walk goes on at 512 of segment 1; the deleted chain
// (6 bytes after each header: position and segment) crosses segments.
TEST(RawReader, Version4SegmentsAndChain) {
  TempDir dir;
  std::string f = dir / "v4";
  const int h = 8;
  Bytes b = header(4, {{KO_MAGIC, K_MAGIC_45}, {KO_BLOCK_FACTOR, 1}, {KO_REC_HEADER, h}, {KO_FIRST_POS, 512},
                       {KO_DATA_SEGMENTS, 1}, {KO_SEGMENT_SIZE, 4096}, {KO_RECORDS, 2}, {KO_DELETED, 2},
                       {KO_DELETED_POS, 530}});
  auto rec = [](Bytes &d, size_t at, uint16_t stored, uint16_t data, const char *body) {
    put_be(d, at, stored, 2);
    put_be(d, at + 2, data, 2);
    put_be(d, at + 4, 0, 4);
    for (size_t i = 0; i < stored; ++i) put_be(d, at + 8 + i, static_cast<unsigned char>(body[i]), 1);
  };
  rec(b, 512, 10, 10, "live-one-0");
  // A deleted record at 530: data length 0, then the chain link to
  // segment 1 at 512.
  rec(b, 530, 10, 0, "xxxxxxxxxx");
  put_be(b, 538, 512, 4);
  put_be(b, 542, 1, 2);
  put_be(b, 548, 0, 8);  // both lengths 0: the end of segment 0
  write_file(f, b);
  Bytes d1(512, 0);
  rec(d1, 512, 10, 0, "yyyyyyyyyy");
  put_be(d1, 520, 0, 4);
  put_be(d1, 524, 0, 2);
  rec(d1, 530, 10, 10, "live-two-1");
  put_be(d1, 548, 0, 8);
  write_file(ki_segment_name(f.c_str(), K_SEGMENT_DATA, 1), d1);

  KHeaderSummary s;
  ASSERT_TRUE(kutil::read_header_summary(f.c_str(), s));
  EXPECT_EQ(s.data_segments, 1);
  kutil::RawReader r(f, s, ki_check_record_size(4, 10), false, false);
  ASSERT_TRUE(r.start_walk());
  EXPECT_EQ(r.walk_next(), 10);
  EXPECT_EQ(r.walk_next(), kutil::kRawDeleted);
  EXPECT_EQ(r.walk_next(), kutil::kRawDeleted);  // segment 1 from 512
  EXPECT_EQ(r.segment(), 1);
  ASSERT_EQ(r.walk_next(), 10);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(r.record()), 10), "live-two-1");
  EXPECT_EQ(r.walk_next(), kutil::kRawEnd);

  uint64_t members = 0;
  EXPECT_EQ(r.walk_chain(false, &members), kutil::RawReader::Chain::kOk);
  EXPECT_EQ(members, 2u);

  // A member that links to itself is a loop, found within the bound.
  put_be(b, 538, 530, 4);
  put_be(b, 542, 0, 2);
  write_file(f, b);
  kutil::RawReader loop(f, s, ki_check_record_size(4, 10), false, false);
  EXPECT_EQ(loop.walk_chain(false, &members), kutil::RawReader::Chain::kLoop);
  // A chain reaching a live record.
  put_be(b, 538, 512, 4);
  write_file(f, b);
  kutil::RawReader live(f, s, ki_check_record_size(4, 10), false, false);
  EXPECT_EQ(live.walk_chain(false, &members), kutil::RawReader::Chain::kWrongMark);
}

TEST(RawReader, WindowOfAlignedReads) {
  TempDir dir;
  std::string f = dir / "w";
  Bytes b = header(5, {{KO_MAGIC, K_MAGIC_45}, {KO_BLOCK_FACTOR, 1}, {KO_REC_HEADER, 15}, {KO_SEGMENT_SIZE, 1 << 20}});
  b.resize(20000);
  for (size_t i = 512; i < b.size(); ++i) b[i] = static_cast<unsigned char>(i * 13);
  write_file(f, b);
  KHeaderSummary s;
  ASSERT_TRUE(kutil::read_header_summary(f.c_str(), s));
  kutil::RawReader r(f, s, 100, false, false);
  ASSERT_TRUE(r.open_segment(0));
  unsigned char buf[100];
  long pos = 700;
  for (int i = 0; i < 40; ++i) {  // 4000 bytes from 700: windows at 512 and 4608
    ASSERT_EQ(r.read_at(buf, 100, pos), pos + 100);
    ASSERT_EQ(buf[0], static_cast<unsigned char>(pos * 13));
    pos += 100;
  }
  EXPECT_EQ(r.system_reads(), 2);
  EXPECT_EQ(r.read_at(buf, 100, 19950), -1);  // past the end
  EXPECT_EQ(r.read_at(buf, 10, -1), -1);
}

// Descrambling undoes key + i * step on the data bytes.
TEST(RawReader, DescramblesAndExpandsVersion5) {
  TempDir dir;
  std::string f = dir / "v5";
  Bytes b = header(5, {{KO_MAGIC, K_MAGIC_45}, {KO_BLOCK_FACTOR, 1}, {KO_REC_HEADER, 15}, {KO_KEY_FIELD, 1},
                       {KO_SEGMENT_SIZE, 4096}, {KO_FIRST_POS, 512}, {KO_RECORDS, 1}});
  const unsigned char body[] = {254, 65, 3, 253, 2};
  const uint8_t key = 0x5A;
  put_be(b, 512, sizeof body, 4);
  put_be(b, 516, sizeof body, 4);
  put_be(b, 520, 0, 1);
  put_be(b, 521, key, 4);
  for (size_t i = 0; i < sizeof body; ++i)
    put_be(b, 527 + i, static_cast<unsigned char>(body[i] + key + i * K_SCRAMBLE_STEP), 1);
  put_be(b, 527 + sizeof body, 0, 8);
  write_file(f, b);
  KHeaderSummary s;
  ASSERT_TRUE(kutil::read_header_summary(f.c_str(), s));
  kutil::RawReader r(f, s, ki_check_record_size(5, 5), true, true);
  ASSERT_TRUE(r.start_walk());
  ASSERT_EQ(r.walk_next(), 5);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(r.record()), 5), "AAA  ");
  // A caller's minimum above the length gives -2.
  kutil::RawReader m(f, s, ki_check_record_size(5, 5), true, true);
  m.set_min_length(6);
  ASSERT_TRUE(m.start_walk());
  EXPECT_EQ(m.walk_next(), kutil::kRawLength);
}

}  // namespace
