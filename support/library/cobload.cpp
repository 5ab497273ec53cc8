// Header queries and whole-image loading of COBOL programs for the object
// tools. Every offset, count and size taken from the file is checked against
// the file before anything is allocated or read for it.
#include "kelmo/cobload.h"

#include <cstring>

#include "kelmo/alloc.h"
#include "support/library/internal/objfile.h"
#include "support/library/internal/libio.h"

static_assert(sizeof(CobolIndirectEntry) == 8, "indirect entries are 8 bytes");
static_assert(sizeof(CobolStdDescriptor) == 20, "std descriptors are 20 bytes");

namespace {

namespace o = kelmo::obj;
using kelmo::load_be16;
using kelmo::load_be32;

// Small pieces keep each request within the int that Alib_read returns, whatever the 64-bit total
// is.
constexpr unsigned kReadPiece = 16384;
// Indexed by size code minus 1; used unless the request brings its own sizes with
// COBLOAD_NATIVE_SIZES.
const int kBuiltinNativeSizes[4] = {2, 4, 4, 4};

// Both type numbers are 0 until declare_types has set them, and AcobolHeader also uses 0 to tell
// that no header handle can exist yet.
int g_header_type = 0;
int g_image_type = 0;

// Release callback of the image type, run when its handle is freed. It frees only the areas the
// image owns; init_data, stds and entry_table belong to the caller and outlive the handle.
void release_image(AHandle handle) {
  auto *img = static_cast<CobolObjectImage *>(H_get(handle, g_image_type));
  if (!img) return;
  Afree(img->code, __FILE__, __LINE__, nullptr);
  Afree(img->extra_segment, __FILE__, __LINE__, nullptr);
  Afree(img->indirects, __FILE__, __LINE__, nullptr);
  Afree(img->embedded, __FILE__, __LINE__, nullptr);
  // extra_data points to the same memory as extra_segment, so it is cleared but not freed a second
  // time.
  img->code = img->extra_segment = img->extra_data = nullptr;
  img->indirects = nullptr;
  img->embedded = nullptr;
}

// Declares each type once. A type whose declaration gave 0 is tried again at the next call, while
// one that succeeded is kept.
bool declare_types() {
  if (!g_header_type) {
    AHandleType t{};
    t.size = o::kHeaderSize;
    g_header_type = H_declare(&t);
  }
  if (!g_image_type) {
    AHandleType t{};
    t.size = sizeof(CobolObjectImage);
    t.mem_class = A_MEM_CLASS_PROGRAMS;
    t.release = release_image;
    g_image_type = H_declare(&t);
  }
  return g_header_type && g_image_type;
}

// Reads count bytes at the current position in pieces; false on a short read.
bool read_all(H_LIBFILE f, void *buffer, std::uint64_t count) {
  auto *p = static_cast<unsigned char *>(buffer);
  while (count > 0) {
    unsigned piece = count > kReadPiece ? kReadPiece : static_cast<unsigned>(count);
    int n = Alib_read(f, p, piece);
    if (n != static_cast<int>(piece)) return false;
    p += piece;
    count -= piece;
  }
  return true;
}

// A max_version below 1 means no upper limit: with min 50 and max 0, version 73 passes and 49 is
// refused.
bool version_refused(int version, const CobolLoadRequest *r) {
  return version < r->min_version || (r->max_version >= 1 && version > r->max_version);
}

// An empty area still gets one byte, so a null result means failure alone. Sizes beyond 32 bits
// are refused because the cast for Amalloc would cut them down.
void *area(std::uint64_t size, const char *description) {
  if (size == 0) size = 1;
  if (size > 0xFFFFFFFFull) return nullptr;
  return Amalloc(static_cast<unsigned int>(size), A_MEM_CLASS_PROGRAMS, __FILE__, __LINE__, description, nullptr);
}

// Outcome of a loading step: kOk, or the request's result (0: fail without
// a result code).
constexpr int kOk = -1;
// Leaves the enclosing function with the step's code. Inside the lambdas below that is the lambda,
// whose code read_entries passes on through a TRY of its own.
#define TRY(step)                  \
  do {                             \
    int rc_ = (step);              \
    if (rc_ != kOk) return rc_;    \
  } while (0)

// Fills one image from one request and is used once. It owns neither the file nor the image: after
// a failure, areas already allocated stay in the image for AloadCobolObject to free.
class ImageLoader {
 public:
  ImageLoader(H_LIBFILE f, CobolLoadRequest *r, CobolObjectImage *img) : f_(f), r_(r), img_(img) {}

  // Works in three stages: check all sizes from the header against the file, allocate, then read.
  // A damaged header is thus mostly refused before memory is spent on it.
  [[nodiscard]] int run() {
    // Seeking to the end gives the file size that inside measures against, so this must come
    // before any check.
    file_size_ = Alib_lseek(f_, 0, 2);
    if (file_size_ < 0 || r_->offset < 0) return COBLOAD_CORRUPTED;
    TRY(seek(static_cast<std::uint64_t>(r_->offset)));
    if (!read_all(f_, head_, o::kHeaderSize)) return COBLOAD_CORRUPTED;
    cur_ = static_cast<std::uint64_t>(r_->offset) + o::kHeaderSize;
    o::Header h{head_};
    if (h.magic() != o::kProgramMagic) return COBLOAD_NOT_COBOL;
    if (version_refused(h.version_word(), r_)) return COBLOAD_BAD_VERSION;
    img_->version = static_cast<signed char>(h.version());
    // Version 0 fails without a code, so the request's result field keeps what it held.
    if (img_->version == 0) return 0;
    int v = h.version();
    int flags = r_->flags;

    // Sizes and places of every section, checked before any allocation.
    std::int64_t code_size = (static_cast<std::int64_t>(h.u16(o::kHdrCodeSegCount)) - 1) * 65536 + h.u16(o::kHdrLastCodeSeg);
    // The count includes the last, partly filled segment: count 2 with a last size of 256 gives
    // 65536 + 256 = 65792 bytes. A count of 0 goes negative and is refused here, before the cast
    // to unsigned.
    if (code_size < 0) return COBLOAD_CORRUPTED;
    img_->code_size = static_cast<unsigned int>(code_size);
    // For block 0 this early check uses the position just after the header, as nothing else has
    // been read yet. read_section checks again at the position it really reads from.
    std::uint64_t code_at = section(h.u16(o::kHdrCodeBlock));
    if (!(flags & COBLOAD_NO_CODE)) TRY(inside(code_at, static_cast<std::uint64_t>(code_size)));

    std::int64_t extra_size = h.u16(o::kHdrExtraSize);
    // Before version 52 the stored size includes an amount that has to be taken off; this can make
    // it negative, which the next check catches.
    if (v < 52) extra_size -= h.u16(o::kHdrExtraAdjust);
    std::uint32_t extra_load = h.u16(o::kHdrExtraLoadSize);
    // The loaded bytes go into the allocation: they must fit it.
    if (extra_size < 0 || extra_load > extra_size) return COBLOAD_CORRUPTED;
    TRY(inside(section(h.u16(o::kHdrExtraBlock)), extra_load));

    std::uint64_t init_len = 0;
    if ((flags & COBLOAD_INIT_DATA) && v >= 73) {
      std::uint32_t init_off = h.init_offset32();
      std::uint32_t table = h.file_table_offset32();
      // A header length of 0 is a program without initialised data, as the
      // runtime's loader reads it: its offset field is then 0 too, and the
      // file table's offset says nothing about a length.
      if (h.init_length() == 0) {
        init_len = 0;
      } else if (table != 0) {
        if (table < init_off) return COBLOAD_CORRUPTED;
        // With a file table present, the data runs up to it, and the header's own length only
        // tells that there is data at all. Offsets 0x200 and 0x1200 give 0x1000 bytes.
        init_len = table - init_off;
      } else {
        init_len = h.init_length();
      }
      img_->init_offset = init_len ? init_off : 0;
      img_->init_length = static_cast<unsigned int>(init_len);
      // A length of up to 4 GB comes from the header alone.
      if (init_len) TRY(inside(section(h.u16(o::kHdrInitBlock)), init_len));
    }

    // Programs before version 50 are treated as having no descriptors, whatever these header
    // fields hold.
    std::uint32_t ind_count = v >= 50 ? h.u16(o::kHdrIndirectCount) : 0;
    std::uint32_t std_count = v >= 50 ? h.u16(o::kHdrDescriptorCount) : 0;
    // Read as signed, so a field of 0x8000 or more becomes negative and fails the tests for at
    // least 1.
    std::int32_t emb_count = static_cast<std::int16_t>(h.u16(o::kHdrEmbeddedCount));
    std::uint32_t addr_block = h.u16(o::kHdrAddressBlock);
    // Without COBLOAD_ONLY_ASKED the entries are read even if the caller did not ask for them.
    // They then have no array to go into and only their indexes are checked.
    bool read_ind = ind_count && !((flags & COBLOAD_ONLY_ASKED) && !(flags & COBLOAD_INDIRECTS));
    bool read_std = std_count && !((flags & COBLOAD_ONLY_ASKED) && !(flags & COBLOAD_STDS));
    bool read_emb = (flags & COBLOAD_EMBEDDED) && v >= 50 && emb_count >= 1;
    std::uint64_t prog = static_cast<std::uint64_t>(r_->offset);
    if (read_ind || read_std || read_emb) {
      // The three tables follow one another from this block: indirects, then std descriptors from
      // a block of their own, then embedded ones. Without it none can be found.
      if (addr_block == 0) return COBLOAD_CORRUPTED;
      if (read_ind) TRY(inside(prog + o::block_offset(addr_block), std::uint64_t{ind_count} * o::kIndirectEntrySize));
      std::uint64_t std_at = prog + o::block_offset(o::std_first_block(addr_block, ind_count));
      if (read_std) TRY(inside(std_at, std::uint64_t{std_count} * o::kStdEntrySize));
      if (read_emb) TRY(inside(std_at + std::uint64_t{std_count} * o::kStdEntrySize, std::uint64_t(emb_count) * 2));
    }
    std::uint32_t entry_blocks = 0;
    if (v >= 52 && (flags & COBLOAD_ENTRIES)) {
      // The field holds the number of blocks less one, so 0 still means one block.
      entry_blocks = std::uint32_t{h.u16(o::kHdrEntryLength)} + 1;
      TRY(inside(section(h.u16(o::kHdrEntryBlock)), std::uint64_t{entry_blocks} * o::kBlockSize));
    }

    // Allocations.
    if (!(flags & COBLOAD_NO_CODE)) TRY(alloc(&img_->code, static_cast<std::uint64_t>(code_size), "COBOL code segment"));
    // The whole segment is allocated, but only its first extra_load bytes are read from the file
    // further down.
    TRY(alloc(&img_->extra_segment, static_cast<std::uint64_t>(extra_size), v < 52 ? "COBOL extra segment" : "COBOLl extra segment"));
    img_->extra_data = img_->extra_segment;
    if (init_len) TRY(alloc(&img_->init_data, init_len, "program literals"));
    if (v >= 50) {
      // Entries are stored under their own index, which starts at 1. Three entries therefore need
      // four elements, and element 0 is not filled from the file.
      if ((flags & COBLOAD_INDIRECTS) && ind_count)
        TRY(alloc(&img_->indirects, (ind_count + 1ull) * sizeof(CobolIndirectEntry), "indirect descriptors"));
      if ((flags & COBLOAD_STDS) && std_count)
        TRY(alloc(&img_->stds, (std_count + 1ull) * sizeof(CobolStdDescriptor), "std descriptors"));
      if (flags & COBLOAD_EMBEDDED) {
        img_->embedded_count = static_cast<short>(emb_count);
        if (emb_count >= 1)
          TRY(alloc(&img_->embedded, std::uint64_t(emb_count) * 2, "embedded descriptors"));
      }
    }
    if (entry_blocks) {
      img_->entry_blocks = static_cast<unsigned short>(entry_blocks);
      TRY(alloc(&img_->entry_table, std::uint64_t{entry_blocks} * o::kBlockSize, "raw entry point data"));
    }

    // Reads, in the order of the file's sections.
    if (!(flags & COBLOAD_NO_CODE)) TRY(read_section(h.u16(o::kHdrCodeBlock), img_->code, static_cast<std::uint64_t>(code_size)));
    // A section with block 0 begins where the previous read stopped, so moving one of these reads
    // would change where such a section is taken from.
    if (img_->init_data) TRY(read_section(h.u16(o::kHdrInitBlock), img_->init_data, init_len));
    TRY(read_section(h.u16(o::kHdrExtraBlock), img_->extra_segment, extra_load));
    if (read_ind) TRY(read_indirects(addr_block, ind_count));
    if (read_std) TRY(read_stds(o::std_first_block(addr_block, ind_count), std_count));
    if (read_emb) TRY(read_embedded(addr_block, ind_count, std_count, emb_count));
    if (entry_blocks) TRY(read_section(h.u16(o::kHdrEntryBlock), img_->entry_table, std::uint64_t{entry_blocks} * o::kBlockSize));
    if (v >= 24) {
      unsigned char info[o::kInfoBlockSize];
      TRY(read_section(h.u16(o::kHdrInfoBlock), info, sizeof info));
      img_->cvt_flags = load_be16(info + o::kInfoCvtFlags);
      // Bit 14 on its own: flags of 0x4000 give 1, flags of 0x8000 give 0.
      img_->cvt_flag_bit = (img_->cvt_flags >> 14) & 1;
    }
    return kOk;
  }

 private:
  H_LIBFILE f_;
  CobolLoadRequest *r_;
  CobolObjectImage *img_;
  unsigned char head_[o::kHeaderSize];
  long file_size_ = 0;
  std::uint64_t cur_ = 0;  // where the last read stopped

  // File position of a section: its block, or for block 0 where the
  // previous read stopped.
  std::uint64_t section(std::uint32_t block) const {
    return block ? static_cast<std::uint64_t>(r_->offset) + o::block_offset(block) : cur_;
  }
  // Returns kOk when the range lies within the file. Subtracting at from the size avoids a sum
  // that could wrap: in a file of 1000 bytes, position 900 allows 100 bytes, and position 1000
  // allows none.
  [[nodiscard]] int inside(std::uint64_t at, std::uint64_t bytes) const {
    if (at > static_cast<std::uint64_t>(file_size_) || bytes > static_cast<std::uint64_t>(file_size_) - at)
      return COBLOAD_CORRUPTED;
    return kOk;
  }
  // Any position other than the one asked for counts as a damaged file, and cur_ changes only
  // after success.
  [[nodiscard]] int seek(std::uint64_t at) {
    if (Alib_lseek(f_, static_cast<long>(at), 0) != static_cast<long>(at)) return COBLOAD_CORRUPTED;
    cur_ = at;
    return kOk;
  }
  template <typename T>
  [[nodiscard]] int alloc(T **out, std::uint64_t size, const char *description) {
    *out = static_cast<T *>(area(size, description));
    // area gives memory even for size 0, so null here is a real shortage.
    return *out ? kOk : COBLOAD_NO_MEMORY;
  }
  // Reads from a given position and leaves cur_ behind the last byte read, which is what a
  // following section with block 0 relies on.
  [[nodiscard]] int read_at(std::uint64_t at, void *buffer, std::uint64_t bytes) {
    TRY(inside(at, bytes));
    TRY(seek(at));
    if (!read_all(f_, buffer, bytes)) return COBLOAD_CORRUPTED;
    cur_ = at + bytes;
    return kOk;
  }
  [[nodiscard]] int read_section(std::uint32_t block, void *buffer, std::uint64_t bytes) {
    if (block) return read_at(section(block), buffer, bytes);
    // No seek: the bytes follow the previous read.
    TRY(inside(cur_, bytes));
    if (!read_all(f_, buffer, bytes)) return COBLOAD_CORRUPTED;
    cur_ += bytes;
    return kOk;
  }
  // Entries of entry_size bytes from block first on; entries never cross
  // a block, so a block holds 256 / entry_size of them.
  template <typename Fn>
  [[nodiscard]] int read_entries(std::uint32_t first, std::uint32_t count, std::size_t entry_size, Fn take) {
    unsigned char block[o::kBlockSize];
    // entry_size must not exceed the block size: with 0 entries per block the loop below would not
    // advance.
    std::uint32_t per_block = static_cast<std::uint32_t>(o::kBlockSize / entry_size);
    for (std::uint32_t seen = 0, b = first; seen < count; ++b) {
      // The last block is read only as far as its entries go. With 8-byte entries and a count of
      // 40, the first block gives 32 and the second 8, or 64 bytes. A file may therefore end right
      // after the last entry.
      std::uint32_t here = count - seen < per_block ? count - seen : per_block;
      TRY(read_at(static_cast<std::uint64_t>(r_->offset) + o::block_offset(b), block, here * entry_size));
      for (std::uint32_t i = 0; i < here; ++i) TRY(take(block + i * entry_size));
      seen += here;
    }
    return kOk;
  }
  [[nodiscard]] int read_indirects(std::uint32_t block, std::uint32_t count) {
    return read_entries(block, count, o::kIndirectEntrySize, [&](const unsigned char *p) {
      o::IndirectEntry e = o::decode_indirect(p);
      // The index comes from the file and selects the element to write, so it must lie between 1
      // and count. The order in the file does not matter, and a repeated index overwrites the
      // earlier entry.
      if (e.index == 0 || e.index > count) return COBLOAD_CORRUPTED;
      if (img_->indirects) img_->indirects[e.index] = CobolIndirectEntry{e.kind, 0, e.value};
      return kOk;
    });
  }
  [[nodiscard]] int read_stds(std::uint32_t block, std::uint32_t count) {
    return read_entries(block, count, o::kStdEntrySize, [&](const unsigned char *p) {
      o::StdEntry e = o::decode_std(p);
      if (e.index == 0 || e.index > count) return COBLOAD_CORRUPTED;
      // Conversion happens only when the caller asked for the descriptors, so an unusable size
      // code is not noticed otherwise.
      if (img_->stds) TRY(convert(e, &img_->stds[e.index]));
      return kOk;
    });
  }
  // Turns a file entry into the caller's form. Types not listed in the switch keep their values,
  // with aux 0.
  [[nodiscard]] int convert(const o::StdEntry &e, CobolStdDescriptor *out) const {
    CobolStdDescriptor d{e.kind, 0, e.value, e.size, 0, e.type, e.digits, e.scale,
                         static_cast<unsigned char>((e.kind & 7) == o::kAddrThreadData ? 1 : 0)};
    switch (e.type) {
      case 0: case 1: case 8: case 34: case 38:
        // These types pack two numbers into the size: 0x00020005 becomes aux 2 and size 5.
        d.aux = e.size >> 16;
        d.size = e.size & 0xFFFF;
        break;
      case 16: case 18: case 19: case 24:
        d.aux = 0x30;
        break;
      case 15: case 23: {
        // The size is a native-integer size code; codes outside 1 to 4 have
        // no size, and such a descriptor cannot be used.
        if (e.size < 1 || e.size > 4) return COBLOAD_CORRUPTED;
        // The check above keeps the index within the four sizes. With the built-in table, code 1
        // gives 2 bytes and codes 2 to 4 give 4.
        int bytes = (r_->flags & COBLOAD_NATIVE_SIZES) ? r_->native_sizes[e.size - 1] : kBuiltinNativeSizes[e.size - 1];
        d.type = e.type == 15 ? 17 : 31;
        d.size = static_cast<unsigned int>(bytes);
        // These are the decimal digits of the largest unsigned value of that width, such as 65535
        // with 5. For other sizes the entry's own digit count stays.
        if (bytes == 2) d.digits = 5;
        else if (bytes == 4) d.digits = 10;
        else if (bytes == 8) d.digits = 20;
        break;
      }
      default:
        break;
    }
    *out = d;
    return kOk;
  }
  // Copies count two-byte values into the image's array, which run allocated with exactly that
  // many elements. Unlike the other tables, this one need not start at a block boundary.
  [[nodiscard]] int read_embedded(std::uint32_t addr_block, std::uint32_t ind_count, std::uint32_t std_count, std::int32_t count) {
    std::uint64_t at = static_cast<std::uint64_t>(r_->offset) + o::embedded_start_offset(addr_block, ind_count, std_count);
    std::uint64_t bytes = std::uint64_t(count) * 2;
    unsigned char buf[o::kBlockSize];
    std::int32_t done = 0;
    while (bytes > 0) {
      // Stops each read at the next block boundary so that it fits buf: from position 250 the
      // first piece is 6 bytes, after which whole blocks follow.
      std::uint64_t piece = o::kBlockSize - at % o::kBlockSize;
      if (piece > bytes) piece = bytes;
      TRY(read_at(at, buf, piece));
      for (std::uint64_t i = 0; i + 1 < piece; i += 2) {
        std::uint16_t v = load_be16(buf + i);
        // A zero value makes the whole load fail.
        if (v == 0) return COBLOAD_CORRUPTED;
        img_->embedded[done++] = v;
      }
      at += piece;
      bytes -= piece;
    }
    return kOk;
  }
};

// The caller's areas of a failed image, which the release callback leaves.
void free_caller_areas(CobolObjectImage *img) {
  // Must run while the image's handle is still valid, since these pointers live in the handle's
  // memory.
  Afree(img->init_data, __FILE__, __LINE__, nullptr);
  Afree(img->stds, __FILE__, __LINE__, nullptr);
  Afree(img->entry_table, __FILE__, __LINE__, nullptr);
  img->init_data = nullptr;
  img->stds = nullptr;
  img->entry_table = nullptr;
}

// Ties a result code to its message number and the English text passed along with it.
struct ErrorText {
  int result;
  int message;
  const char *text;
};
const ErrorText kErrorTexts[] = {
    {COBLOAD_NOT_COBOL, 1385, "Not a COBOL program"},
    {COBLOAD_CORRUPTED, 1387, "Corrupted program"},
    {COBLOAD_NO_MEMORY, 612, "Not enough memory"},
    {COBLOAD_BAD_VERSION, 1386, "Unsupported version of object code"},
};

}  // namespace

extern "C" {

// The meaning of handle depends on the operation: for 100 it is an open library file and argument
// points to the request; for 101 to 105 it is the header handle that 100 returned. The caller
// frees that handle with 101.
KELMO_API long AcobolHeader(int operation, long handle, long argument) {
  if (operation == 100) {
    auto *req = reinterpret_cast<CobolLoadRequest *>(argument);
    if (!req) return 0;
    if (!declare_types()) {
      req->result = COBLOAD_NO_MEMORY;
      return 0;
    }
    AHandle h = HBUILDV(g_header_type, 0, nullptr, __FILE__, __LINE__, "COBOL header", nullptr);
    if (!h) {
      req->result = COBLOAD_NO_MEMORY;
      return 0;
    }
    auto *head = static_cast<unsigned char *>(H_get(h, g_header_type));
    H_LIBFILE file = static_cast<H_LIBFILE>(handle);
    if (req->offset >= 0 && Alib_lseek(file, req->offset, 0) == req->offset) {
      std::size_t got = 0;
      // A read may deliver fewer bytes than asked, so the loop goes on until the header is full or
      // a read gives 0 or less.
      while (got < o::kHeaderSize) {
        int n = Alib_read(file, head + got, static_cast<unsigned>(o::kHeaderSize - got));
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
    }
    o::Header hd{head};
    int failure = -1;
    if (hd.magic() != o::kProgramMagic) failure = COBLOAD_NOT_COBOL;
    else if (version_refused(hd.version_word(), req)) failure = COBLOAD_BAD_VERSION;
    else if (hd.version_word() == 0) failure = 0;
    if (failure >= 0) {
      // A version word of 0 fails too, but leaves the request's result as it was.
      if (failure) req->result = failure;
      H_FREE(h, __FILE__, __LINE__, nullptr);
      return 0;
    }
    return static_cast<long>(h);
  }
  if (operation < 101 || operation > 105 || !g_header_type) return 0;
  AHandle h = static_cast<AHandle>(handle);
  // A value that does not survive the narrowing to AHandle could otherwise match some other
  // handle.
  if (static_cast<long>(h) != handle) return 0;
  auto *head = static_cast<unsigned char *>(H_get(h, g_header_type));
  if (!head) return 0;
  switch (operation) {
    case 101:
      H_FREE(h, __FILE__, __LINE__, nullptr);
      return 1;
    case 102:
      // The last valid offset is the header size less 2. An offset outside the header gives 0,
      // which the caller cannot tell from a stored 0.
      return argument >= 0 && argument + 2 <= static_cast<long>(o::kHeaderSize) ? load_be16(head + argument) : 0;
    case 103:
      return argument >= 0 && argument + 4 <= static_cast<long>(o::kHeaderSize) ? static_cast<long>(load_be32(head + argument)) : 0;
    case 104:
      return GetLibraryModuleCount(head);
    case 105:
      // The byte is returned signed, so 0xFF reads as -1.
      return argument >= 0 && argument < static_cast<long>(o::kHeaderSize) ? static_cast<signed char>(head[argument]) : 0;
  }
  return 0;
}

// Returns the image's handle, or 0 with the reason in request->result where there is one. After
// success the caller must free init_data, stds and entry_table itself, as freeing the handle
// leaves them.
KELMO_API AHandle AloadCobolObject(H_LIBFILE file, CobolLoadRequest *request) {
  if (!request) return 0;
  if (!declare_types()) {
    request->result = COBLOAD_NO_MEMORY;
    return 0;
  }
  AHandle h = HBUILDV(g_image_type, 0, nullptr, __FILE__, __LINE__, "COBOL object image", nullptr);
  if (!h) {
    request->result = COBLOAD_NO_MEMORY;
    return 0;
  }
  auto *img = static_cast<CobolObjectImage *>(H_get(h, g_image_type));
  img->offset = request->offset;
  int rc = ImageLoader(file, request, img).run();
  if (rc != kOk) {
    if (rc) request->result = rc;
    // The order matters: H_FREE releases the areas the image owns and ends the access to img, so
    // the caller's areas go first.
    free_caller_areas(img);
    H_FREE(h, __FILE__, __LINE__, nullptr);
    return 0;
  }
  return h;
}

// Gives a text for any result code, with a general one for codes not in the table. The text is cut
// to fit and always terminated: with size 5, "Corrupted program" becomes "Corr".
KELMO_API void AloadCobolObjectErrorText(int result, char *buffer, int size) {
  if (!buffer || size < 1) return;
  const char *text = nullptr;
  for (const ErrorText &e : kErrorTexts)
    if (e.result == result) text = kelmo::libio::message(e.message, e.text);
  if (!text) text = kelmo::libio::message(624, "Unknown error");
  std::size_t n = std::strlen(text);
  if (n > static_cast<std::size_t>(size - 1)) n = static_cast<std::size_t>(size - 1);
  std::memcpy(buffer, text, n);
  buffer[n] = 0;
}

}  // extern "C"
