// The 7z reader of UN7ZIP: the signature header, the (possibly encoded)
// header with its streams and files, and the folders decoded as they are
// read, each file's bytes written as they come out of the decoder. LZMA
// is decoded by the LZMA decoder of lzma-dev (LzmaDec.c); the LZMA2 chunk
// layer over it and the Copy method are ours. Every count the header
// declares is bounded by the bytes left in the header before it sizes
// anything, every offset and size by the archive's own size, and a
// dictionary by the folder's output size.
//
// Layout (little-endian): "7z\xBC\xAF\x27\x1C", version, the CRC of the
// next 20 bytes, then the next header's offset (from byte 32), size and
// CRC. Numbers in headers take one to nine bytes, the count of leading one
// bits of the first byte giving the bytes that follow.
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "windows/installer/archive.h"

extern "C" {
#include "LzmaDec.h"
// Defined by LzmaDec.c without a declaration in its header: starts a new
// chunk with or without resetting the dictionary and the coder's state.
void LzmaDec_InitDicAndState(CLzmaDec *p, Bool initDic, Bool initState);
}

#ifdef _WIN32
#include <windows.h>
#endif

namespace orx {

namespace {

namespace fs = std::filesystem;
using archive_io::File;
using archive_io::read_at;

enum : int {
  kOk = 0,
  kData = SZ_ERROR_DATA,
  kMem = SZ_ERROR_MEM,
  kCrc = SZ_ERROR_CRC,
  kUnsupported = SZ_ERROR_UNSUPPORTED,
  kEof = SZ_ERROR_INPUT_EOF,
  kFail = 11,
  kCannotOpen = 16,
  kArchive = SZ_ERROR_ARCHIVE,
  kNoArchive = SZ_ERROR_NO_ARCHIVE,
};

// Property identifiers of the header.
enum : uint64_t {
  kEnd = 0, kHeader = 1, kArchiveProperties = 2, kAdditionalStreams = 3, kMainStreams = 4, kFilesInfo = 5,
  kPackInfo = 6, kUnpackInfo = 7, kSubStreams = 8, kSize = 9, kCrcId = 10, kFolder = 11, kUnpackSize = 12,
  kNumUnpackStream = 13, kEmptyStream = 14, kEmptyFile = 15, kAnti = 16, kName = 17, kAttributes = 21,
  kEncodedHeader = 23,
};

constexpr uint64_t kMaxHeader = 1u << 26;      // a decoded header
constexpr uint64_t kMaxDictionary = 1u << 28;  // what a dictionary may take

void *sz_alloc(void *, size_t n) { return n == 0 ? nullptr : std::malloc(n); }
void sz_free(void *, void *p) { std::free(p); }
ISzAlloc g_alloc = {sz_alloc, sz_free};

uint32_t get32(const unsigned char *p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t get64(const unsigned char *p) { return get32(p) | (static_cast<uint64_t>(get32(p + 4)) << 32); }
uint32_t crc_of(const unsigned char *p, size_t n) {
  return static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), p, static_cast<uInt>(n)));
}

// A header being parsed; a read past its end sets bad and yields zeros.
struct Bytes {
  const unsigned char *p;
  size_t n, at = 0;
  bool bad = false;
  size_t left() const { return n - at; }
  unsigned char byte() {
    if (at >= n) {
      bad = true;
      return 0;
    }
    return p[at++];
  }
  uint64_t number() {
    unsigned char first = byte();
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
      unsigned char mask = static_cast<unsigned char>(0x80 >> i);
      if ((first & mask) == 0) return value | (static_cast<uint64_t>(first & (mask - 1)) << (8 * i));
      value |= static_cast<uint64_t>(byte()) << (8 * i);
    }
    return value;
  }
  // A count of items, each of which takes at least one byte of what is
  // left (or, for bit vectors, one bit).
  size_t count(uint64_t per_byte = 1) {
    uint64_t c = number();
    if (c > static_cast<uint64_t>(left()) * per_byte) {
      bad = true;
      return 0;
    }
    return static_cast<size_t>(c);
  }
  uint32_t u32() {
    if (left() < 4) {
      bad = true;
      at = n;
      return 0;
    }
    at += 4;
    return get32(p + at - 4);
  }
  void skip(uint64_t k) {
    if (k > left()) {
      bad = true;
      at = n;
    } else {
      at += static_cast<size_t>(k);
    }
  }
  std::vector<bool> bits(size_t count) {
    std::vector<bool> v(count);
    unsigned char c = 0, mask = 0;
    for (size_t i = 0; i < count && !bad; ++i) {
      if (mask == 0) {
        c = byte();
        mask = 0x80;
      }
      v[i] = (c & mask) != 0;
      mask >>= 1;
    }
    return v;
  }
  // An "all defined" byte, else a bit vector.
  std::vector<bool> defined(size_t count) { return byte() != 0 ? std::vector<bool>(count, true) : bits(count); }
};

struct Folder {
  std::vector<unsigned char> method, props;
  uint64_t unpack = 0;
  bool crc_defined = false;
  uint32_t crc = 0;
  size_t streams = 1;
};

struct Streams {
  uint64_t pack_pos = 0;
  std::vector<uint64_t> pack_sizes;
  std::vector<Folder> folders;
  std::vector<uint64_t> sizes;  // of the substreams, folder after folder
  std::vector<bool> crc_defined;
  std::vector<uint32_t> crcs;
};

struct Entry {
  std::u16string name;
  bool stream = true, dir = false, anti = false, has_attrib = false;
  uint32_t attrib = 0;
};

int read_folder(Bytes &b, Folder *f) {
  size_t coders = b.count();
  if (coders != 1) return b.bad ? kArchive : kUnsupported;  // filters and chains are not used by the installers
  unsigned char flags = b.byte();
  if ((flags & 0x80) != 0) return kUnsupported;
  size_t id_size = flags & 0x0F;
  if (id_size > b.left()) return kArchive;
  f->method.assign(b.p + b.at, b.p + b.at + id_size);
  b.skip(id_size);
  if ((flags & 0x10) != 0 && (b.number() != 1 || b.number() != 1)) return kUnsupported;
  if ((flags & 0x20) != 0) {
    size_t n = b.count();
    if (b.bad) return kArchive;
    f->props.assign(b.p + b.at, b.p + b.at + n);
    b.skip(n);
  }
  return b.bad ? kArchive : kOk;
}

int read_streams(Bytes &b, Streams *st) {
  uint64_t id = b.number();
  if (id == kPackInfo) {
    st->pack_pos = b.number();
    st->pack_sizes.resize(b.count());
    bool sized = false;
    while (!b.bad && (id = b.number()) != kEnd) {
      if (id == kSize) {
        for (uint64_t &s : st->pack_sizes) s = b.number();
        sized = true;
      } else if (id == kCrcId) {
        std::vector<bool> d = b.defined(st->pack_sizes.size());
        for (bool x : d)
          if (x) b.u32();
      } else {
        return kArchive;
      }
    }
    if (!sized) return kArchive;
    id = b.number();
  }
  if (id == kUnpackInfo) {
    if (b.number() != kFolder) return kArchive;
    st->folders.resize(b.count());
    if (b.byte() != 0) return kUnsupported;  // folders kept elsewhere
    for (Folder &f : st->folders)
      if (int rc = read_folder(b, &f); rc != kOk) return rc;
    if (b.number() != kUnpackSize) return kArchive;
    for (Folder &f : st->folders) f.unpack = b.number();
    while (!b.bad && (id = b.number()) != kEnd) {
      if (id != kCrcId) return kArchive;
      std::vector<bool> d = b.defined(st->folders.size());
      for (size_t i = 0; i < d.size(); ++i)
        if (d[i]) st->folders[i].crc_defined = true, st->folders[i].crc = b.u32();
    }
    id = b.number();
  }
  if (st->folders.size() > st->pack_sizes.size()) return kArchive;
  bool sub = id == kSubStreams;
  if (sub) {
    id = b.number();
    if (id == kNumUnpackStream) {
      for (Folder &f : st->folders) f.streams = b.count();
      id = b.number();
    }
  }
  size_t total = 0;
  for (const Folder &f : st->folders) {
    if (f.streams > b.left() + 1) return kArchive;
    total += f.streams;
  }
  if (total > b.left() + st->folders.size()) return kArchive;
  bool have_sizes = id == kSize;
  for (const Folder &f : st->folders) {
    if (f.streams == 0) continue;
    uint64_t sum = 0;
    for (size_t j = 0; j + 1 < f.streams; ++j) {
      if (!have_sizes) return kArchive;
      uint64_t s = b.number();
      if (s > f.unpack - sum) return kArchive;
      sum += s;
      st->sizes.push_back(s);
    }
    st->sizes.push_back(f.unpack - sum);
  }
  if (have_sizes) id = b.number();
  size_t unknown = 0;
  for (const Folder &f : st->folders) unknown += (f.streams == 1 && f.crc_defined) ? 0 : f.streams;
  std::vector<bool> d(unknown, false);
  std::vector<uint32_t> crcs(unknown, 0);
  if (id == kCrcId) {
    d = b.defined(unknown);
    for (size_t i = 0; i < unknown; ++i)
      if (d[i]) crcs[i] = b.u32();
    id = b.number();
  }
  size_t k = 0;
  for (const Folder &f : st->folders) {
    for (size_t j = 0; j < f.streams; ++j) {
      bool known = f.streams == 1 && f.crc_defined;
      st->crc_defined.push_back(known || d[k]);
      st->crcs.push_back(known ? f.crc : crcs[k]);
      if (!known) ++k;
    }
  }
  if (sub) {  // the substreams' end, then the streams'
    if (id != kEnd) return kArchive;
    id = b.number();
  }
  if (id != kEnd) return kArchive;
  return b.bad ? kArchive : kOk;
}

// The packed streams of a folder's decoding, pulled a piece at a time.
class FolderReader {
 public:
  ~FolderReader() { close(); }
  int open(FILE *f, uint64_t start, uint64_t packed, const Folder &folder) {
    close();
    f_ = f;
    next_ = start;
    in_left_ = packed;
    in_pos_ = in_end_ = 0;
    undecoded_ = folder.unpack;
    chunk_left_ = 0;
    have_props_ = false;
    dic_reset_ = false;
    if (!inbuf_) inbuf_.reset(new (std::nothrow) unsigned char[kIn]);
    if (!inbuf_) return kMem;
    const std::vector<unsigned char> &m = folder.method;
    uint64_t dict;
    if (m.size() == 1 && m[0] == 0x00) {
      method_ = kCopy;
      return kOk;
    } else if (m.size() == 3 && m[0] == 3 && m[1] == 1 && m[2] == 1) {
      method_ = kLzma;
      if (folder.props.size() != LZMA_PROPS_SIZE) return kUnsupported;
      dict = get32(folder.props.data() + 1);
    } else if (m.size() == 1 && m[0] == 0x21) {
      method_ = kLzma2;
      if (folder.props.size() != 1 || folder.props[0] > 40) return kUnsupported;
      unsigned b = folder.props[0];
      dict = b == 40 ? 0xFFFFFFFFu : (static_cast<uint64_t>(2 | (b & 1)) << (b / 2 + 11));
    } else {
      return kUnsupported;
    }
    // Matches never reach before the folder's first byte, so a dictionary
    // larger than the folder's output is never needed.
    uint64_t need = std::max<uint64_t>(4096, std::min<uint64_t>(dict, folder.unpack));
    if (need > kMaxDictionary) return kMem;
    dic_size_ = static_cast<size_t>(need);
    dic_ = static_cast<unsigned char *>(std::malloc(dic_size_));
    if (dic_ == nullptr) return kMem;
    LzmaDec_Construct(&dec_);
    if (method_ == kLzma) {
      unsigned char props[LZMA_PROPS_SIZE];
      std::memcpy(props, folder.props.data(), sizeof props);
      if (int rc = allocate_probs(props); rc != kOk) return rc;
      LzmaDec_Init(&dec_);
    }
    dec_.dicPos = 0;
    return kOk;
  }

  // Up to want bytes of the folder's output; *got is short only at its end.
  int read(unsigned char *out, size_t want, size_t *got) {
    *got = 0;
    while (*got < want) {
      if (method_ == kCopy) {
        if (undecoded_ == 0) return kOk;
        if (in_pos_ == in_end_ && !fill()) return kEof;
        size_t n = std::min<size_t>({want - *got, in_end_ - in_pos_, static_cast<size_t>(std::min<uint64_t>(undecoded_, SIZE_MAX))});
        std::memcpy(out + *got, inbuf_.get() + in_pos_, n);
        in_pos_ += n;
        undecoded_ -= n;
        *got += n;
        continue;
      }
      if (out_pos_ < dec_.dicPos) {
        size_t n = std::min(want - *got, dec_.dicPos - out_pos_);
        std::memcpy(out + *got, dic_ + out_pos_, n);
        out_pos_ += n;
        *got += n;
        continue;
      }
      if (undecoded_ == 0) return kOk;
      if (dec_.dicPos == dic_size_) dec_.dicPos = out_pos_ = 0;
      int rc = method_ == kLzma ? step_lzma() : step_lzma2();
      if (rc != kOk) return rc;
    }
    return kOk;
  }

 private:
  static constexpr size_t kIn = 1 << 16;
  enum Method { kCopy, kLzma, kLzma2 };

  void close() {
    if (dic_ != nullptr) {
      LzmaDec_FreeProbs(&dec_, &g_alloc);
      std::free(dic_);
      dic_ = nullptr;
    }
    out_pos_ = 0;
  }
  int allocate_probs(const unsigned char *props) {
    SRes r = LzmaDec_AllocateProbs(&dec_, props, LZMA_PROPS_SIZE, &g_alloc);
    if (r != SZ_OK) return r == SZ_ERROR_MEM ? kMem : kUnsupported;
    dec_.dic = dic_;
    dec_.dicBufSize = dic_size_;
    dec_.prop.dicSize = static_cast<UInt32>(dic_size_);  // distances stay inside the buffer
    return kOk;
  }
  // More packed bytes into the buffer; false when the stream has none.
  bool fill() {
    if (in_pos_ < in_end_) return true;
    if (in_left_ == 0) return false;
    size_t n = static_cast<size_t>(std::min<uint64_t>(kIn, in_left_));
    if (!read_at(f_, next_, inbuf_.get(), n)) return false;
    next_ += n;
    in_left_ -= n;
    in_pos_ = 0;
    in_end_ = n;
    return true;
  }
  bool in_byte(unsigned char *c) {
    if (!fill()) return false;
    *c = inbuf_[in_pos_++];
    return true;
  }
  // Decodes into the dictionary up to limit bytes, from at most src_max
  // packed bytes: the counts of what was used and made.
  int decode(size_t limit, size_t src_max, size_t *used, size_t *made) {
    if (!fill()) return kEof;
    SizeT src_len = std::min(in_end_ - in_pos_, src_max);
    size_t before = dec_.dicPos;
    ELzmaStatus status;
    SRes r = LzmaDec_DecodeToDic(&dec_, limit, inbuf_.get() + in_pos_, &src_len, LZMA_FINISH_ANY, &status);
    in_pos_ += src_len;
    *used = src_len;
    *made = dec_.dicPos - before;
    if (r != SZ_OK) return kData;
    if (*made == 0 && src_len == 0) return kData;  // no progress: the stream ended too soon
    return kOk;
  }
  int step_lzma() {
    size_t limit = dec_.dicPos + static_cast<size_t>(std::min<uint64_t>(dic_size_ - dec_.dicPos, undecoded_));
    size_t used = 0, made = 0;
    int rc = decode(limit, SIZE_MAX, &used, &made);
    undecoded_ -= made;
    return rc;
  }
  int step_lzma2() {
    if (chunk_left_ == 0) {
      unsigned char c, h[5];
      if (!in_byte(&c)) return kEof;
      if (c == 0x00) return kData;  // the end before the folder's size
      if (c == 0x01 || c == 0x02) {
        if (!in_byte(&h[0]) || !in_byte(&h[1])) return kEof;
        if (c == 0x01) {
          LzmaDec_InitDicAndState(&dec_, True, False);
          dic_reset_ = true;
        }
        if (!dic_reset_) return kData;
        raw_ = true;
        chunk_left_ = ((static_cast<uint32_t>(h[0]) << 8) | h[1]) + 1;
      } else if (c >= 0x80) {
        for (int i = 0; i < 4; ++i)
          if (!in_byte(&h[i])) return kEof;
        unsigned mode = (c >> 5) & 3;
        chunk_left_ = ((static_cast<uint32_t>(c & 0x1F) << 16) | (h[0] << 8) | h[1]) + 1;
        packed_left_ = ((static_cast<uint32_t>(h[2]) << 8) | h[3]) + 1;
        if (mode >= 2) {
          unsigned char pb;
          if (!in_byte(&pb)) return kEof;
          if (pb >= 9 * 5 * 5) return kData;
          unsigned lc = pb % 9, lp = (pb / 9) % 5;
          if (lc + lp > 4) return kData;
          unsigned char props[LZMA_PROPS_SIZE] = {pb, 0, 0, 0, 0};
          if (int rc = allocate_probs(props); rc != kOk) return rc;
          have_props_ = true;
        }
        if (mode == 3) dic_reset_ = true;
        if (!have_props_ || !dic_reset_) return kData;
        LzmaDec_InitDicAndState(&dec_, mode == 3, mode >= 1);
        raw_ = false;
      } else {
        return kData;
      }
      if (chunk_left_ > undecoded_) return kData;
    }
    size_t room = std::min<size_t>(dic_size_ - dec_.dicPos, chunk_left_);
    if (raw_) {
      if (!fill()) return kEof;
      size_t n = std::min(room, in_end_ - in_pos_);
      std::memcpy(dic_ + dec_.dicPos, inbuf_.get() + in_pos_, n);
      in_pos_ += n;
      dec_.dicPos += n;
      // What the decoder does for the bytes it makes itself.
      if (dec_.checkDicSize == 0 && dec_.prop.dicSize - dec_.processedPos <= n) dec_.checkDicSize = dec_.prop.dicSize;
      dec_.processedPos += static_cast<UInt32>(n);
      chunk_left_ -= static_cast<uint32_t>(n);
      undecoded_ -= n;
      return kOk;
    }
    if (packed_left_ == 0) return kData;
    size_t used = 0, made = 0;
    int rc = decode(dec_.dicPos + room, packed_left_, &used, &made);
    packed_left_ -= static_cast<uint32_t>(used);
    chunk_left_ -= static_cast<uint32_t>(made);
    undecoded_ -= made;
    if (rc == kOk && chunk_left_ == 0) {
      // Bytes the range coder did not need end the chunk.
      while (packed_left_ > 0) {
        unsigned char c;
        if (!in_byte(&c)) return kEof;
        --packed_left_;
      }
    }
    return rc;
  }

  FILE *f_ = nullptr;
  uint64_t next_ = 0, in_left_ = 0, undecoded_ = 0;
  std::unique_ptr<unsigned char[]> inbuf_;
  size_t in_pos_ = 0, in_end_ = 0, out_pos_ = 0;
  Method method_ = kCopy;
  CLzmaDec dec_{};
  unsigned char *dic_ = nullptr;
  size_t dic_size_ = 0;
  uint32_t chunk_left_ = 0, packed_left_ = 0;
  bool raw_ = false, have_props_ = false, dic_reset_ = false;
};

// Where folder i's packed stream starts, checked against the archive.
bool folder_start(const Streams &st, size_t i, uint64_t file_size, uint64_t *start) {
  uint64_t at = 32;
  if (st.pack_pos > file_size) return false;
  at += st.pack_pos;
  for (size_t k = 0; k < i; ++k) {
    if (st.pack_sizes[k] > file_size) return false;
    at += st.pack_sizes[k];
  }
  *start = at;
  return at <= file_size && st.pack_sizes[i] <= file_size - at;
}

// Decodes the encoded header's single folder into *out.
int decode_header(FILE *f, uint64_t file_size, const Streams &st, std::vector<unsigned char> *out) {
  if (st.folders.empty()) return kArchive;
  const Folder &folder = st.folders[0];
  uint64_t start;
  if (!folder_start(st, 0, file_size, &start)) return kArchive;
  if (folder.unpack > kMaxHeader) return kUnsupported;
  out->assign(static_cast<size_t>(folder.unpack), 0);
  FolderReader r;
  if (int rc = r.open(f, start, st.pack_sizes[0], folder); rc != kOk) return rc;
  size_t got;
  if (int rc = r.read(out->data(), out->size(), &got); rc != kOk) return rc;
  if (got != out->size()) return kData;
  if (folder.crc_defined && crc_of(out->data(), out->size()) != folder.crc) return kCrc;
  return kOk;
}

int read_files(Bytes &b, std::vector<Entry> *entries) {
  entries->resize(b.count());
  size_t n = entries->size(), empty = 0;
  std::vector<bool> empty_stream(n, false), empty_file, anti;
  bool named = false;
  while (!b.bad) {
    uint64_t type = b.number();
    if (type == kEnd) break;
    uint64_t size = b.number();
    if (size > b.left()) return kArchive;
    Bytes d{b.p + b.at, static_cast<size_t>(size)};
    b.skip(size);
    if (type == kEmptyStream) {
      empty_stream = d.bits(n);
      empty = 0;
      for (bool x : empty_stream) empty += x ? 1 : 0;
    } else if (type == kEmptyFile) {
      empty_file = d.bits(empty);
    } else if (type == kAnti) {
      anti = d.bits(empty);
    } else if (type == kName) {
      if (d.byte() != 0) return kUnsupported;
      for (Entry &e : *entries) {
        while (true) {
          if (d.left() < 2) return kArchive;
          char16_t c = static_cast<char16_t>(d.p[d.at] | (d.p[d.at + 1] << 8));
          d.at += 2;
          if (c == 0) break;
          e.name.push_back(c);
        }
      }
      named = true;
    } else if (type == kAttributes) {
      std::vector<bool> def = d.defined(n);
      if (d.byte() != 0) return kUnsupported;
      for (size_t i = 0; i < n && !d.bad; ++i)
        if (def[i]) (*entries)[i].has_attrib = true, (*entries)[i].attrib = d.u32();
    }  // times and the rest are not used
    if (d.bad) return kArchive;
  }
  if (!named && n > 0) return kArchive;
  empty_file.resize(empty, false);
  anti.resize(empty, false);
  size_t k = 0;
  for (size_t i = 0; i < n; ++i) {
    Entry &e = (*entries)[i];
    e.stream = !empty_stream[i];
    if (!e.stream) {
      e.dir = !empty_file[k];
      e.anti = anti[k];
      ++k;
    }
  }
  return b.bad ? kArchive : kOk;
}

int read_header(Bytes &b, Streams *st, std::vector<Entry> *entries) {
  uint64_t id = b.number();
  if (id == kArchiveProperties) {
    while (!b.bad && b.number() != kEnd) b.skip(b.number());
    id = b.number();
  }
  if (id == kAdditionalStreams) return kUnsupported;
  if (id == kMainStreams) {
    if (int rc = read_streams(b, st); rc != kOk) return rc;
    id = b.number();
  }
  if (id == kFilesInfo) {
    if (int rc = read_files(b, entries); rc != kOk) return rc;
    id = b.number();
  }
  if (b.bad || id != kEnd) return kArchive;
  size_t with_stream = 0;
  for (const Entry &e : *entries) with_stream += e.stream ? 1 : 0;
  return with_stream == st->sizes.size() ? kOk : kArchive;
}

// The archive's streams and entries.
int open_archive(FILE *f, uint64_t file_size, Streams *st, std::vector<Entry> *entries) {
  unsigned char sig[32];
  static const unsigned char kSignature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
  if (file_size < 32 || !read_at(f, 0, sig, 32) || std::memcmp(sig, kSignature, 6) != 0) return kNoArchive;
  if (sig[6] != 0) return kUnsupported;
  if (crc_of(sig + 12, 20) != get32(sig + 8)) return kArchive;
  uint64_t offset = get64(sig + 12), size = get64(sig + 20);
  if (offset > file_size - 32 || size > file_size - 32 - offset) return kArchive;
  if (size == 0) return kOk;  // an empty archive
  std::vector<unsigned char> header(static_cast<size_t>(size));
  if (!read_at(f, 32 + offset, header.data(), header.size())) return kArchive;
  if (crc_of(header.data(), header.size()) != get32(sig + 28)) return kCrc;
  for (int depth = 0; depth < 4; ++depth) {
    Bytes b{header.data(), header.size()};
    uint64_t id = b.number();
    if (id == kHeader) return read_header(b, st, entries);
    if (id != kEncodedHeader) return kArchive;
    Streams packed;
    if (int rc = read_streams(b, &packed); rc != kOk) return rc;
    std::vector<unsigned char> decoded;
    if (int rc = decode_header(f, file_size, packed, &decoded); rc != kOk) return rc;
    header.swap(decoded);
  }
  return kArchive;
}

// UTF-8 of an entry's UTF-16 name; a lone surrogate becomes U+FFFD.
std::string utf8(const std::u16string &s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

void set_attributes(const fs::path &path, const Entry &e) {
#ifdef _WIN32
  // The high half and 0x8000 carry a POSIX mode, not Windows attributes.
  SetFileAttributesW(path.c_str(), e.attrib & 0x7FFF);
#else
  if ((e.attrib & 1) != 0 && !e.dir) {  // read-only
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove, ec);
  }
#endif
}

// Writes (or, for a skipped entry, reads past) one file's bytes.
int write_stream(FolderReader &r, uint64_t size, bool crc_defined, uint32_t crc, FILE *out) {
  std::vector<unsigned char> buf(1 << 16);
  uLong sum = crc32(0, nullptr, 0);
  while (size > 0) {
    size_t got;
    size_t want = static_cast<size_t>(std::min<uint64_t>(buf.size(), size));
    if (int rc = r.read(buf.data(), want, &got); rc != kOk) return rc;
    if (got != want) return kData;
    if (out != nullptr && std::fwrite(buf.data(), 1, got, out) != got) return kFail;
    sum = crc32(sum, buf.data(), static_cast<uInt>(got));
    size -= got;
  }
  return crc_defined && sum != crc ? kCrc : kOk;
}

}  // namespace

int extract_7z(Script &s, const char *dir, const char *archive) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return kFail;
  File in;
  in.f = std::fopen(archive, "rb");
  if (in.f == nullptr) return kCannotOpen;
  uint64_t file_size = fs::file_size(archive, ec);
  if (ec) return kCannotOpen;
  Streams st;
  std::vector<Entry> entries;
  if (int rc = open_archive(in.f, file_size, &st, &entries); rc != kOk) return rc;
  FolderReader reader;
  size_t folder = 0, in_folder = 0, stream = 0;
  bool open = false;
  for (const Entry &e : entries) {
    if (e.anti) continue;
    std::string name = utf8(e.name);
    fs::path target;
    bool is_dir = false;
    bool inside = !name.empty() && archive_io::entry_target(s, name, dir, &target, &is_dir);
    if (name.empty()) add_step_line(s.host, "Voce saltata, il nome esce dalla directory: ");
    is_dir = is_dir || e.dir;
    if (inside) fs::create_directories(is_dir ? target : target.parent_path(), ec);
    uint64_t size = 0;
    if (e.stream) {
      while (folder < st.folders.size() && in_folder >= st.folders[folder].streams) {
        ++folder;
        in_folder = 0;
        open = false;
      }
      if (folder == st.folders.size()) return kArchive;
      if (!open) {
        uint64_t start;
        if (!folder_start(st, folder, file_size, &start)) return kArchive;
        if (int rc = reader.open(in.f, start, st.pack_sizes[folder], st.folders[folder]); rc != kOk) return rc;
        open = true;
      }
      ++in_folder;
      size = st.sizes[stream];
      bool crc_defined = st.crc_defined[stream];
      uint32_t crc = st.crcs[stream];
      ++stream;
      File out;
      if (inside && !is_dir) {
        out.f = archive_io::open_write(target);
        if (out.f == nullptr) return kFail;
      }
      int rc = write_stream(reader, size, crc_defined, crc, out.f);
      if (out.f != nullptr && std::fclose(out.f) != 0 && rc == kOk) rc = kFail;
      out.f = nullptr;
      if (rc != kOk) return rc;
    } else if (inside && !is_dir) {
      FILE *f = archive_io::open_write(target);
      if (f == nullptr || std::fclose(f) != 0) return kFail;
    }
    if (!inside) continue;
    archive_io::count_entry(s, size);
    if (e.has_attrib) set_attributes(target, e);
  }
  return kOk;
}

}  // namespace orx
