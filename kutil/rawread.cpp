// The raw reader of Keldra files (see rawread.h).
//
// Byte layouts: the header fields sit where K_offsets says, big-endian; a
// byte field is the second byte of a 16-bit field. Record headers are
// big-endian except in version 2 (little-endian). Versions 2 and 3 keep
// their data in blocks whose last four bytes link to the next block.
#include "kutil/internal/rawread.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "kelmo/ftable.h"
#include "kelmo/statusw.h"
#include "support/stdlib/internal/endian.h"

namespace kutil {

using kelmo::load_be16;
using kelmo::load_be32;
using kelmo::load_le16;

namespace {

// Reads records straight from the data files, without the library's record calls. A header summary
// is decoded first and steers everything after it: record header format, block links and number of
// segments. RawReader then reads through one small window over the current segment, from
// cached_read up through read_at to read_raw_record and read_member. Sequential walks begin with
// start_walk and continue with walk_next; walk_chain follows the deleted or abandoned list. Since
// positions and links come from the file, walks are bounded by the total size of the segments, so
// damaged links cannot keep them running for ever.
constexpr long kWindow = 4096;
// Marks a window that holds nothing; it is negative, so it cannot be mistaken for a real start.
constexpr long kEmpty = -100000;
constexpr unsigned char kV2Mark[10] = {0x16, 0x14, 0x12, 0x10, 0, 0, 0, 0, 0x02, 0};

void set_error(short e) { *Astdlib_f_errno() = e; }

short errno_word(int e) {
  switch (e) {
    case ENOENT: return 15;
    case EACCES:
    case EPERM: return 16;
    case EMFILE:
    case ENFILE: return 3;
    default: return 1;
  }
}

}  // namespace

bool decode_header_summary(const unsigned char *b, KHeaderSummary &s) {
  s = KHeaderSummary{};
  if (memcmp(b, kV2Mark, sizeof kV2Mark) == 0) {
    s.version = 2;
    if (!ki_header_from_v2(b, &s)) return false;
    s.rec_header = 13;
    return true;
  }
  // The version is looked up where version 3 keeps it, before the right row of K_offsets is known.
  // A nonzero high byte gives 0, which the range check below rejects.
  const int16_t at_version = K_offsets[0][KO_VERSION];
  int version = b[at_version] != 0 ? 0 : b[at_version + 1];
  if (version == 2) {
    s.version = 2;
    if (!ki_header_from_v2(b, &s)) return false;
    s.rec_header = 13;
    return true;
  }
  if (version < 3 || version > 5) {
    set_error(kErrMismatch);
    return false;
  }
  // Rows start at version 3, so version 5 uses row 2. Fields a version does not have are set to 0,
  // which makes a version 3 file a single segment 0.
  const int16_t *o = K_offsets[version - 3];
  auto f32 = [&](int field) { return load_be32(b + o[field]); };
  auto f16 = [&](int field) { return load_be16(b + o[field]); };
  s.version = static_cast<int16_t>(version);
  s.magic = f32(KO_MAGIC);
  s.file_size = f32(KO_FILE_SIZE);
  s.data_segments = version == 3 ? 0 : f16(KO_DATA_SEGMENTS);
  s.block_factor = f16(KO_BLOCK_FACTOR);
  s.block_size = uint32_t{s.block_factor} * 512;
  s.first_pos = f32(KO_FIRST_POS);
  s.first_seg = version == 3 ? 0 : f16(KO_FIRST_SEG);
  s.deleted_pos = f32(KO_DELETED_POS);
  s.deleted_seg = version == 3 ? 0 : f16(KO_DELETED_SEG);
  if (version == 5) {
    s.abandoned_pos = f32(KO_ABANDONED_POS);
    s.abandoned_seg = f16(KO_ABANDONED_SEG);
    s.abandoned = f32(KO_ABANDONED);
  }
  s.records = f32(KO_RECORDS);
  s.deleted = f32(KO_DELETED);
  s.users = f16(KO_USERS);
  // These counters are 32 bits wide in version 5 and 16 bits before it, so the version must choose
  // the load.
  s.nodes = version == 5 ? f32(KO_NODES) : f16(KO_NODES);
  s.free_nodes = version == 5 ? f32(KO_FREE_NODES) : f16(KO_FREE_NODES);
  s.node_space = f32(KO_NODE_SPACE);
  s.segment_size = version >= 4 ? f32(KO_SEGMENT_SIZE) : 0;
  s.rec_header = b[o[KO_REC_HEADER] + 1];
  s.key_field = b[o[KO_KEY_FIELD] + 1];
  bool magic = s.magic == K_MAGIC || (version >= 4 && s.magic == K_MAGIC_45);
  int max_factor = version == 5 ? K_MAX_BLOCK_FACTOR : 2;
  // A record header shorter than its fixed fields could not be decoded.
  int least_header = version == 5 ? 15 : 4;
  if (!magic || s.block_factor < 1 || s.block_factor > max_factor || s.rec_header < least_header) {
    set_error(kErrMismatch);
    return false;
  }
  return true;
}

bool read_header_summary(const char *path, KHeaderSummary &s) {
  s = KHeaderSummary{};
  int index = f_open(path, A_FOPEN_READ);
  if (index < 0) {
    set_error(errno_word(errno));
    return false;
  }
  int fd = Afiles[index].fd;
  unsigned char header[K_HEADER_SIZE];
  long got = local_os_read(fd, header, K_HEADER_SIZE);
  // The size is taken before the handle is closed. A file truly shorter than a header is a
  // mismatch; a file that is long enough but could not be read in full gives kErrLocked.
  if (got < K_HEADER_SIZE) {
    long long size = local_os_size(fd);
    f_close(index);
    set_error(size >= 0 && size < K_HEADER_SIZE ? kErrMismatch : kErrLocked);
    return false;
  }
  f_close(index);
  return decode_header_summary(header, s);
}

// Undoes the compression and returns the expanded length, or -1 if a code is cut off or the result
// would exceed cap. A run code is followed by the byte and its count, so run, 'A', 5 turns three
// source bytes into five.
long expand_record(const unsigned char *src, long n, unsigned char *dst, long cap, int version) {
  long out = 0;
  for (long i = 0; i < n;) {
    unsigned char c = src[i];
    if (c == K_C_RUN) {
      if (i + 2 >= n || out + src[i + 2] > cap) return -1;
      memset(dst + out, src[i + 1], src[i + 2]);
      out += src[i + 2];
      i += 3;
      continue;
    }
    // The short fill codes carry only a count, as the code itself names the byte. Version 2 lacks
    // them and the escape, so there these values are ordinary data.
    if (version > 2 && c >= K_C_NULS && c <= K_C_BLANKS) {
      unsigned char fill = c == K_C_BLANKS ? ' ' : c == K_C_ZEROS ? '0' : 0;
      if (i + 1 >= n || out + src[i + 1] > cap) return -1;
      memset(dst + out, fill, src[i + 1]);
      out += src[i + 1];
      i += 2;
      continue;
    }
    // The increment steps over the escape, so the byte after it is copied as it is even if it
    // looks like a code. An escape as the last byte is an error.
    if (version > 2 && c == K_C_ESCAPE && ++i >= n) return -1;
    if (out >= cap) return -1;
    dst[out++] = src[i++];
  }
  return out;
}

RecordHeader decode_record_header(const unsigned char *h, const KHeaderSummary &s) {
  RecordHeader r;
  int len = s.rec_header;
  if (s.version == 2) {
    r.stored = load_le16(h);
    r.data = load_le16(h + 2);
    r.key = h[4];
    // Version 2 keeps its state in the last byte of the header, which is h[12] for its 13-byte
    // headers.
    r.deleted = h[len - 1] == 127;
    r.uncompressed = h[len - 1] == 126;
  } else if (s.version < 5) {
    r.stored = load_be16(h);
    // The top bit says that the record is stored uncompressed and the other 15 give the length:
    // 0x8014 is 20 uncompressed bytes. A length of 0 is the deletion mark.
    uint16_t w = load_be16(h + 2);
    r.data = w & 0x7FFF;
    r.uncompressed = (w & 0x8000) != 0;
    r.deleted = r.data == 0;
    r.key = len >= 8 ? h[7] : 0;  // the low byte of the big-endian key at 4-7
  } else {
    r.stored = load_be32(h);
    r.data = load_be32(h + 4);
    r.deleted = (h[8] & K_RH_DELETED) != 0;
    r.abandoned = (h[8] & K_RH_ABANDONED) != 0;
    r.uncompressed = (h[8] & K_RH_STORED) != 0;
    r.next_pos = load_be32(h + 9);
    r.next_seg = load_be16(h + 13);
    // Byte 12 is also the low byte of next_pos, read from bytes 9 to 12. It is a key only in a
    // live record; in a chained one it belongs to the link.
    r.key = (!r.deleted && !r.abandoned && s.key_field) ? h[12] : 0;
  }
  return r;
}

// The buffers are sized from adjusted_, so it must be declared before them in the class. The later
// checks of stored and expanded lengths against adjusted_ rely on these sizes.
RawReader::RawReader(std::string path, const KHeaderSummary &s, long adjusted_max, bool compressed,
                     bool encrypted)
    : path_(std::move(path)),
      s_(s),
      adjusted_(adjusted_max < 1 ? 1 : adjusted_max),
      compressed_(compressed),
      encrypted_(encrypted),
      window_(kWindow),
      record_(static_cast<size_t>(std::max<long>(s.rec_header, adjusted_)) + 16),
      source_(static_cast<size_t>(adjusted_ + 50)) {}

RawReader::~RawReader() { close_all(); }

// The current segment is forgotten along with the handles, so the next open_segment sets the
// descriptor afresh and old window bytes are not used.
void RawReader::close_all() {
  for (auto &kv : open_) f_close(kv.second);
  open_.clear();
  seg_ = -1;
  fd_ = -1;
  window_start_ = kEmpty;
}

const char *RawReader::segment_name(int n) const { return ki_segment_name(path_.c_str(), K_SEGMENT_DATA, n); }

bool RawReader::open_segment(int n) {
  if (n < 0 || n > s_.data_segments) {
    errno = ENOENT;
    return false;
  }
  // Handles stay open once used, so chains that jump between segments do not reopen files.
  auto it = open_.find(n);
  if (it == open_.end()) {
    const char *name = segment_name(n);
    int index = name ? f_open(name, A_FOPEN_READ) : -1;
    if (index < 0) {
      failed_name_ = name ? name : path_;
      return false;
    }
    it = open_.emplace(n, index).first;
  }
  // The window holds bytes of one segment only, so a change of segment must empty it; the same
  // offset in another file means other data.
  if (seg_ != n) {
    seg_ = n;
    fd_ = Afiles[it->second].fd;
    window_start_ = kEmpty;
    window_length_ = 0;
  }
  return true;
}

bool RawReader::fill_window(long position) {
  // Reads start on a 512-byte boundary: position 1300 loads the window from 1024. The bytes just
  // before the position are then at hand too.
  long start = position - position % 512;
  ssize_t got;
  do got = pread(fd_, window_.data(), kWindow, start);
  while (got < 0 && errno == EINTR);
  ++reads_;
  if (got < 0) {
    window_start_ = kEmpty;
    window_length_ = 0;
    return false;
  }
  window_start_ = start;
  window_length_ = got;
  return true;
}

// Reads from pos_ and moves it on. The result is shorter than length at the end of the file and -1
// on a failed read, so callers compare it with what they asked for.
long RawReader::cached_read(void *buffer, long length) {
  if (fd_ < 0 || pos_ < 0) return -1;
  auto *out = static_cast<unsigned char *>(buffer);
  long done = 0;
  while (done < length) {
    if (window_start_ == kEmpty || pos_ < window_start_ || pos_ >= window_start_ + window_length_) {
      if (!fill_window(pos_)) return -1;
      if (pos_ >= window_start_ + window_length_) break;  // the end of the file
    }
    long from = pos_ - window_start_;
    long take = std::min(length - done, window_length_ - from);
    memcpy(out + done, window_.data() + from, static_cast<size_t>(take));
    done += take;
    pos_ += take;
  }
  return done;
}

// Returns the position after the last byte read, 0 if the block chain ends too early, or -1 on
// failure; callers treat 0 and below as failure. From version 4 on the bytes are contiguous.
long RawReader::read_at(void *buffer, long length, long position) {
  if (position < 0 || length < 0) return -1;
  auto *out = static_cast<unsigned char *>(buffer);
  if (s_.version >= 4) {
    pos_ = position;
    return cached_read(out, length) == length ? position + length : -1;
  }
  const long block = s_.block_size;
  long want = length;
  long at = position;
  // Each pass takes at least one byte, so the chain is followed at most
  // `length` times whatever its links say.
  for (;;) {
    // The bytes left before the link that ends the block. With 512-byte blocks and position 1300
    // this is 512 - 4 - 276 = 232.
    long in_block = block - 4 - at % block;
    if (in_block <= 0) return -1;  // a position inside a link
    long take = std::min(in_block, want);
    pos_ = at;
    if (cached_read(out, take) != take) return -1;
    out += take;
    want -= take;
    at += take;
    if (want == 0) return at;
    unsigned char link[4];
    pos_ = at;
    if (cached_read(link, 4) != 4) return -1;
    // Version 3 links are one less than the position they mean, hence the + 1; version 2 links are
    // used as they are. A zero link gives 0 or 1, and the test for less than 2 covers both.
    long next = s_.version == 2 ? static_cast<long>(kelmo::load_le32(link))
                                : static_cast<long>(load_be32(link)) + 1;
    if (next < 2) return 0;
    at = next;
  }
}

long RawReader::read_raw_record(long *position) {
  const int h = s_.rec_header;
  long pos = *position;
  if (pos == 0) return kRawEnd;
  // No header fits between this position and the end of the segment, so the records continue in
  // the next one.
  if (s_.version >= 4 && pos > static_cast<long>(s_.segment_size) - h) return kRawSegmentEnd;
  // The header length comes from a single byte, or is 13 in version 2, so it is at most 255.
  unsigned char head[256];
  long next = read_at(head, h, pos);
  if (next <= 0) return kRawEnd;
  pos = next;
  *position = pos;
  RecordHeader r = decode_record_header(head, s_);
  if (s_.version >= 4 && r.stored == 0 && r.data == 0) return kRawSegmentEnd;
  if (r.stored == 0) return kRawEnd;
  // This has to come before the body is read, because the buffers hold no more than adjusted_
  // allows.
  if (r.stored > static_cast<uint32_t>(adjusted_)) return kRawBroken;
  bool expand = compressed_ && !r.uncompressed;
  // Compressed bytes go to source_ and are expanded into record_; others are read into record_
  // directly. Either way the caller finds the result in record_.
  unsigned char *body = expand ? source_.data() : record_.data();
  next = read_at(body, r.stored, pos);
  if (next <= 0) return kRawBroken;
  *position = next;
  // The position is already past the body here, so a walk can go on after a deleted or abandoned
  // record.
  if (r.deleted) return kRawDeleted;
  if (r.abandoned) return kRawAbandoned;
  // The meaningful bytes lie among the stored ones.
  if (r.data == 0 || r.data > static_cast<uint32_t>(adjusted_) || r.data > r.stored) return kRawBroken;
  // Unscrambling comes before expansion because the compressed bytes are what was scrambled. The
  // subtraction wraps at 256, and only the meaningful bytes are treated.
  if (encrypted_)
    for (uint32_t i = 0; i < r.data; ++i)
      body[i] = static_cast<unsigned char>(body[i] - r.key - i * K_SCRAMBLE_STEP);
  long length = r.data;
  if (expand) {
    length = expand_record(source_.data(), r.data, record_.data(), adjusted_, s_.version);
    if (length < 0) return kRawBroken;
  }
  if (length > adjusted_ || length < min_length_) return kRawLength;
  return length;
}

long RawReader::data_bytes_bound() {
  long total = 0;
  // Segment numbers run from 0 to data_segments inclusive. A segment that cannot be found adds
  // nothing to the total.
  for (int n = 0; n <= s_.data_segments; ++n) {
    const char *name = segment_name(n);
    struct stat st;
    if (name && stat(name, &st) == 0) total += static_cast<long>(st.st_size);
  }
  return total;
}

bool RawReader::start_walk() {
  walk_pos_ = s_.first_pos;
  walk_bytes_ = 0;
  walk_limit_ = data_bytes_bound();
  if (!open_segment(s_.first_seg)) return false;
  return true;
}

long RawReader::walk_next() {
  for (;;) {
    long before = walk_pos_;
    // Kept separately because read_raw_record moves walk_pos_ on to the next record.
    record_pos_ = walk_pos_;
    long r = read_raw_record(&walk_pos_);
    if (r == kRawSegmentEnd) {
      if (seg_ < s_.data_segments) {
        if (!open_segment(seg_ + 1)) return kWalkOpenFailed;
        // Each further segment begins with a header of its own, so its records start after it.
        walk_pos_ = K_HEADER_SIZE;
        continue;
      }
      return kRawEnd;
    }
    // Links of block chains may lead back: the walk reads no more bytes
    // than the segments hold.
    walk_bytes_ += walk_pos_ > before ? walk_pos_ - before : s_.rec_header;
    // A step that did not move forward is charged one record header, so the count grows even when
    // links lead back. A normal end is passed on whatever the count.
    if (r != kRawEnd && walk_bytes_ > walk_limit_) return kRawBroken;
    return r;
  }
}

// Each record takes at least its header, so this is more than the files can hold: 1000 bytes with
// 15-byte headers give 66 + 1 = 67.
uint64_t RawReader::chain_bound() {
  return static_cast<uint64_t>(data_bytes_bound()) / static_cast<uint64_t>(s_.rec_header ? s_.rec_header : 1) + 1;
}

long RawReader::read_member(bool abandoned, uint32_t pos, uint16_t seg, RecordHeader *hdr) {
  const int h = s_.rec_header;
  if (seg > s_.data_segments) return kMemberHeader;
  if (!open_segment(static_cast<int>(seg))) return kMemberOpen;
  unsigned char head[300];
  long next = read_at(head, h, pos);
  if (next <= 0) return kMemberHeader;
  *hdr = decode_record_header(head, s_);
  // The mark must match the list being followed: a live record, or one from the other list, is
  // refused before its body is read.
  if (abandoned ? !hdr->abandoned : !hdr->deleted) return kMemberMark;
  // The meaningful bytes lie among the stored ones and fit the buffers.
  if (hdr->data > hdr->stored || hdr->data > static_cast<uint32_t>(adjusted_)) return kMemberBody;
  bool expand = compressed_ && !hdr->uncompressed;
  unsigned char *body = expand ? source_.data() : record_.data();
  // A deleted member of version 3 or 4 has data length 0 by definition, so there is no body to
  // read.
  if (hdr->data && read_at(body, hdr->data, next) <= 0) return kMemberBody;
  if (!expand) return hdr->data;
  long length = expand_record(source_.data(), hdr->data, record_.data(), adjusted_, s_.version);
  return length < 0 ? static_cast<long>(kMemberExpand) : length;
}

RawReader::Chain RawReader::walk_chain(bool abandoned, uint64_t *members) {
  *members = 0;
  uint32_t pos = abandoned ? s_.abandoned_pos : s_.deleted_pos;
  uint32_t seg = abandoned ? s_.abandoned_seg : s_.deleted_seg;
  const int h = s_.rec_header;
  // Before version 5 the link to the next member lies behind the header instead of inside it, so
  // that many more bytes are read along with it.
  const int extra = s_.version == 5 ? 0 : ki_check_record_size(s_.version, 0);
  // Every member takes at least a header's bytes: more members than that
  // allows means the chain goes round.
  const uint64_t bound = static_cast<uint64_t>(data_bytes_bound()) / static_cast<uint64_t>(h) + 1;
  unsigned char head[300];
  // The list ends only when position and segment are both zero. The member count is tested before
  // each read, so a chain that goes round ends as kLoop.
  while (pos != 0 || seg != 0) {
    if (*members >= bound) return Chain::kLoop;
    if (seg > s_.data_segments) return Chain::kUnreadable;
    if (!open_segment(static_cast<int>(seg))) return Chain::kOpenFailed;
    if (read_at(head, h + extra, pos) <= 0) return Chain::kUnreadable;
    RecordHeader r = decode_record_header(head, s_);
    if (abandoned ? !r.abandoned : !r.deleted) return Chain::kWrongMark;
    ++*members;
    if (s_.version == 5) {
      pos = r.next_pos;
      seg = r.next_seg;
    } else {
      pos = load_be32(head + h);
      seg = s_.version == 4 ? load_be16(head + h + 4) : 0;
    }
  }
  return Chain::kOk;
}

}  // namespace kutil
