// Layout of COBOL object files and object-library members, with the
// big-endian decoding and encoding of every record the loaders read. The
// support library's object loading, the runtime's loader and our object
// assembler all use these definitions, so reader and writer cannot drift.
//
// File conventions: numbers are unsigned big-endian; the file is addressed
// in 256-byte blocks numbered from 1 (block 1 is the header); block b of a
// program starts (b - 1) * 256 bytes after the program's first byte; a block
// field of 0 means the section is absent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "support/stdlib/internal/endian.h"

namespace kelmo::obj {

inline constexpr std::uint32_t kProgramMagic = 0x10121420;
inline constexpr std::uint32_t kResourceMagic = 0x10121422;
inline constexpr std::size_t kHeaderSize = 256;
inline constexpr std::size_t kBlockSize = 256;
inline constexpr std::size_t kInfoBlockSize = 150;
inline constexpr int kMinVersion = 4;
inline constexpr int kMaxVersion = 81;
// Bytes in every intermediate-code segment but the last (versions up to 72).
inline constexpr std::uint32_t kFullCodeSegment = 0xFFC0;
// Code segments 16 and above are overlays read into the one overlay buffer.
inline constexpr int kFirstOverlaySegment = 16;

// Byte offsets of the header fields. Several fields change meaning with the
// object version; the accessors below say how.
enum HeaderField : std::size_t {
  kHdrMagic = 0,             // 4
  kHdrVersion = 4,           // 2; the loaders test the low byte (5)
  kHdrLastCodeSeg = 6,       // 2: last segment size, low 16 bits of code size
  kHdrDataSegCount = 8,      // 2 (versions up to 4: the one segment's size)
  kHdrValuesLow = 10,        // 2, high half at 62
  kHdrCodeBlock = 12,        // 2
  kHdrExtraSize = 14,        // 2: extra segment allocated with this + 2
  kHdrWord16 = 16,           // 2: <=49 record word; >=71 compile line block
  kHdrFileTableBlock = 18,   // 2
  kHdrFileTableSize = 20,    // 2
  kHdrOldInitOffset = 22,    // 2 (versions up to 4)
  kHdrExtraBlock = 24,       // 2
  kHdrExtraLoadSize = 26,    // 2
  kHdrDebug = 28,            // <=60: 2-byte block; >=61: 4 bytes
  kHdrWord30 = 30,           // 2 (versions up to 49)
  kHdrFlags = 32,            // 1
  kHdrCompat = 33,           // 1: 0 VAX, 2 ICOBOL, else KX
  kHdrResidence = 34,        // 2: 0 ordinary, 1 INITIAL, 2 RESIDENT
  kHdrCodeSegCount = 36,     // 2: code size = (this - 1) * 65536 + field 6
  kHdrWord38 = 38,           // 2: <=49 debug block; >=61 program blocks high
  kHdrMaxDigits = 40,        // 2 (versions 50 and up)
  kHdrProgramBlocks = 42,    // 2: low half (whole value up to version 60)
  kHdrInitLenLow = 44,       // 2, high half at 60
  kHdrExtraAdjust = 46,      // 2 (versions up to 51 subtract it)
  kHdrProgramCount = 48,     // 2
  kHdrTotalData = 50,        // 4
  kHdrInitSegment = 54,      // 2: 5-72 segment; 73+ high half of offset
  kHdrInitOffset = 56,       // 2: 5-72 offset; 73+ low half
  kHdrFileTableOffset = 58,  // 2: low half; 73+ high half at 106
  kHdrInitLenHigh = 60,      // 2
  kHdrValuesHigh = 62,       // 2
  kHdrOverlaySize = 64,      // 2
  kHdrInitBlock = 66,        // 2
  kHdrTempOffset = 68,       // 2
  kHdrProgramId = 70,        // 30 (versions 4-42: 10)
  kHdrKind = 101,            // 1 (versions 50 and up)
  kHdrDataSegSizes = 102,    // 5-72: 2 per segment; 73+: 4 bytes
  kHdrFileTableOffHigh = 106,  // 2 (73+)
  kHdrFillFlag = 198,        // 1: bit 0 = byte 199 is the fill character
  kHdrFillChar = 199,        // 1
  kHdrEmbeddedCount = 220,   // 2
  kHdrLinkagePatches = 222,  // 2
  kHdrDescriptorCount = 224,  // 2
  kHdrIndirectCount = 226,   // 2
  kHdrAddressBlock = 228,    // 2
  kHdrAreaSize = 230,        // 4
  kHdrExternalBlock = 234,   // 2
  kHdrClassBlock = 236,      // 2 (80+)
  kHdrCompileTime = 238,     // 4
  kHdrLongDataSize = 242,    // 4
  kHdrFloatBlock = 246,      // 2
  kHdrInfoBlock = 248,       // 2 (24+)
  kHdrParamCount = 250,      // 2 (24+)
  kHdrEntryLength = 252,     // 2: ENTRY blocks minus 1 (52+)
  kHdrEntryBlock = 254,      // 2 (52+)
};

// Header flag byte (offset 32).
enum HeaderFlag : std::uint8_t {
  kFlagCardFormat = 0x01,  // line mode writes the punch file in cards
  kFlagRecordBit1 = 0x02,
  kFlagHpCobol = 0x04,
  kFlagUseGiving = 0x08,
  kFlagRecordBit5 = 0x20,
  kFlagImpliedStarts = 0x40,
  kFlagTablesChecked = 0x80,
};

// Object kinds (byte 101, versions 50 and up).
enum ObjectKind : std::uint8_t {
  kKindIntermediate = 0,
  kKindIA32 = 1,
  kKindSparc = 2,
  kKindAlpha = 3,
  kKindPaRisc = 4,
  kKindSparcV9 = 5,
  kKindIA64 = 6,
  kKindPowerPC = 7,
  kKindPowerPC64 = 8,
  kKindPaRisc2 = 9,
  kKindNativeHere = 255,
};
// Kinds 1-254 are native code for another processor.
inline bool is_foreign_native(std::uint8_t kind) { return kind >= 1 && kind <= 254; }

// Reading and writing one header image. All accessors take the raw 256 bytes
// so that the C routines can keep them in a handle object as they are.
struct Header {
  const std::uint8_t *b;

  std::uint16_t u16(std::size_t off) const { return load_be16(b + off); }
  std::uint32_t u32(std::size_t off) const { return load_be32(b + off); }

  std::uint32_t magic() const { return u32(kHdrMagic); }
  std::uint16_t version_word() const { return u16(kHdrVersion); }
  // The loaders judge the version by the low byte alone.
  int version() const { return b[kHdrVersion + 1]; }
  // A segment count of 0 (damage) gives a size beyond any file.
  std::uint32_t code_size() const {
    return (static_cast<std::uint32_t>(u16(kHdrCodeSegCount)) - 1u) * 65536u + u16(kHdrLastCodeSeg);
  }
  std::uint32_t values_size() const {
    return (version() >= 5 ? std::uint32_t{u16(kHdrValuesHigh)} << 16 : 0u) | u16(kHdrValuesLow);
  }
  std::uint32_t init_length() const {
    return (version() >= 5 ? std::uint32_t{u16(kHdrInitLenHigh)} << 16 : 0u) | u16(kHdrInitLenLow);
  }
  // Versions 73 and up: one 32-bit offset into the single data segment.
  std::uint32_t init_offset32() const { return u32(kHdrInitSegment); }
  std::uint32_t file_table_offset32() const {
    return (std::uint32_t{u16(kHdrFileTableOffHigh)} << 16) | u16(kHdrFileTableOffset);
  }
  std::uint32_t data_size32() const { return u32(kHdrDataSegSizes); }
  // Program length in blocks; versions above 60 keep a high half at 38.
  std::uint32_t program_blocks() const {
    return (version() > 60 ? std::uint32_t{u16(kHdrWord38)} << 16 : 0u) | u16(kHdrProgramBlocks);
  }
  std::uint64_t program_bytes() const { return std::uint64_t{program_blocks()} * kBlockSize; }
  // Bytes allocated for the extra segment by the support library's loader
  // (the runtime's loader adds 2); negative in a damaged header.
  std::int64_t extra_size() const {
    std::int64_t size = u16(kHdrExtraSize);
    if (version() < 52) size -= u16(kHdrExtraAdjust);
    return size;
  }
  // Maximum digits (versions 50 and up) give the numeric work length.
  int work_length() const {
    int digits = version() >= 50 ? u16(kHdrMaxDigits) : 0;
    if (digits == 0) return 40;
    return 2 * digits + 4 + (digits > 18 ? 2 : 0);
  }
  // PROGRAM-ID: 30 characters from version 43 on, 10 before; NUL-padded.
  std::size_t program_id(char *out, std::size_t out_size) const {
    std::size_t width = version() >= 43 ? 30 : 10;
    std::size_t n = 0;
    while (n < width && b[kHdrProgramId + n] != 0) ++n;
    if (out_size == 0) return n;
    std::size_t copy = n < out_size - 1 ? n : out_size - 1;
    std::memcpy(out, b + kHdrProgramId, copy);
    out[copy] = 0;
    return n;
  }
  std::uint8_t fill_char() const { return (b[kHdrFillFlag] & 1) ? b[kHdrFillChar] : 0x20; }
};

struct HeaderWriter {
  std::uint8_t *b;
  void u8(std::size_t off, std::uint8_t v) const { b[off] = v; }
  void u16(std::size_t off, std::uint16_t v) const { store_be16(b + off, v); }
  void u32(std::size_t off, std::uint32_t v) const { store_be32(b + off, v); }
};

// The byte offset of block b (b >= 1) from the program's first byte.
inline std::uint64_t block_offset(std::uint32_t block) {
  return (static_cast<std::uint64_t>(block) - 1u) * kBlockSize;
}
// Blocks needed for n bytes.
inline std::uint32_t blocks_for(std::uint64_t bytes) {
  return static_cast<std::uint32_t>((bytes + kBlockSize - 1) / kBlockSize);
}

// Program information block (150 bytes at the information block).
enum InfoField : std::size_t {
  kInfoWord0 = 0,
  kInfoMainParams = 2,   // 6-byte parameter descriptors of a main program
  kInfoSemantics = 5,    // 1: screen semantics code
  kInfoFileCount = 10,
  kInfoExceptBlock = 12,  // 80+
  kInfoUseSetCount = 14,  // 0 means 50
  kInfoAcceptCount = 16,
  kInfoCollating = 18,    // alphabet index (20+)
  kInfoCvtFlags = 20,     // numeric conversion flags (20+)
  kInfoStackWords = 24,
  // Operand references of the special items (0 none).
  kInfoCrtStatus = 40,
  kInfoCursor = 42,
  kInfoEventStatus = 50,
  kInfoScreenState = 52,
  kInfoTempSizeLow = 54,  // high half at 60 (32+)
  kInfoTempSizeHigh = 60,
  kInfoReuseCount = 62,   // 71+
  kInfoLocaleName = 64,   // 80+
  kInfoSecondName = 66,   // 80+
  kInfoEncoding1 = 68,
  kInfoEncoding2 = 69,
};

// Conversion flag bits that the object format itself gives a meaning.
inline constexpr std::uint16_t kCvtPerformStack = 0x0002;
// Long sizes in descriptors and large tables (moved out for versions <= 51).
inline constexpr std::uint16_t kCvtLongSize = 0x4000;

// Address kinds of indirect and std descriptor entries (low 3 bits).
enum AddressKind : std::uint16_t {
  kAddrData = 0,
  kAddrLinkage = 1,  // bits above the low 3: the LINKAGE item number
  kAddrLongData = 2,
  kAddrThreadData = 4,  // descriptors only
};

// Indirect address entry: 8 bytes in the file.
inline constexpr std::size_t kIndirectEntrySize = 8;
struct IndirectEntry {
  std::uint16_t index;  // 1-based
  std::uint16_t kind;
  std::uint32_t value;
};
inline IndirectEntry decode_indirect(const std::uint8_t *p) {
  return {load_be16(p), load_be16(p + 2), load_be32(p + 4)};
}
inline void encode_indirect(std::uint8_t *p, const IndirectEntry &e) {
  store_be16(p, e.index);
  store_be16(p + 2, e.kind);
  store_be32(p + 4, e.value);
}

// Std descriptor entry: 16 bytes in the file.
inline constexpr std::size_t kStdEntrySize = 16;
struct StdEntry {
  std::uint16_t index;  // 1-based
  std::uint16_t kind;
  std::uint32_t value;
  std::uint32_t size;
  std::uint8_t type;
  std::uint8_t digits;
  std::int8_t scale;
};
inline StdEntry decode_std(const std::uint8_t *p) {
  return {load_be16(p),  load_be16(p + 2), load_be32(p + 4), load_be32(p + 8),
          p[12],         p[13],            static_cast<std::int8_t>(p[14])};
}
inline void encode_std(std::uint8_t *p, const StdEntry &e) {
  store_be16(p, e.index);
  store_be16(p + 2, e.kind);
  store_be32(p + 4, e.value);
  store_be32(p + 8, e.size);
  p[12] = e.type;
  p[13] = e.digits;
  p[14] = static_cast<std::uint8_t>(e.scale);
  p[15] = 0;
}

// Where the address tables lie, relative to the address tables block: the
// indirect entries first, then the std entries from a fresh block, then the
// 16-bit embedded descriptor entries directly behind the std entries. No
// entry crosses a block boundary (256 is a multiple of 8 and 16).
inline std::uint32_t std_first_block(std::uint32_t address_block, std::uint32_t indirect_count) {
  return address_block + blocks_for(std::uint64_t{indirect_count} * kIndirectEntrySize);
}
inline std::uint64_t embedded_start_offset(std::uint32_t address_block, std::uint32_t indirect_count,
                                           std::uint32_t descriptor_count) {
  return block_offset(std_first_block(address_block, indirect_count)) +
         std::uint64_t{descriptor_count} * kStdEntrySize;
}

// Value records (VALUE clauses), read from block 2 a block at a time.
enum ValueCode : std::uint16_t {
  kValNop = 0,          // 4 bytes, does nothing
  kValMaxPlain = 255,   // 1..255: that many bytes of value follow
  kValSegment = 257,    // o becomes the current segment; 4 bytes
  kValReverse = 258,    // next plain value stored reversed; 2 bytes
  kValFloat = 259,      // (c & 0x3FFF): float record, length from the converter
  kValNatSpace = 261,   // (c & 0x3FFF): national-space fill
  kValOccurs32 = 262,   // 32-bit count and stride, 10 bytes
  // Any other code is an OCCURS dimension with a 16-bit count (bytes 2-3)
  // and stride (bytes 4-5), 6 bytes; this is the code we write for it.
  kValOccurs16 = 256,
};
// Segment numbers from this one on name the long data segment (< 73).
inline constexpr std::uint16_t kLongDataSegment = 0x4000;

// The section ends when the values size (header 10 and 62) is used up; it
// drops by a plain value's c, by a float record's reported length and by a
// national-space record's fill length (bytes 2-3). Records after that are
// never read. OCCURS records stack up (innermost first) and apply to the
// next plain, float or national-space record, which ends the stack.
//
// One decoded record. Plain values point into the block being read.
struct ValueRecord {
  enum Kind { kNop, kPlain, kSegment, kReverse, kFloat, kNatSpace, kOccurs } kind;
  std::uint16_t code = 0;
  std::uint16_t segment = 0;  // kSegment: the new number; kNatSpace: target segment
  std::uint32_t offset = 0;   // kPlain, kNatSpace: offset in the segment
  const std::uint8_t *bytes = nullptr;  // kPlain, kFloat: record body
  std::uint32_t length = 0;   // kPlain: c; kNatSpace: fill bytes; kFloat: record length
  std::uint32_t count = 0;    // kOccurs
  std::uint32_t stride = 0;   // kOccurs
  bool has_segment = false;   // kNatSpace with bit 14
};

// Decodes one record at position pos of a 256-byte block. Returns the
// record's byte length, 0 when the rest of the block holds no record (the
// reader goes on at the next block), or -1 for a record that does not fit
// the block. float_length reports a float record's length (null: every
// float record is an error, -1 returned).
using FloatLengthFn = int (*)(const std::uint8_t *record, std::size_t available, void *context);
inline int decode_value_record(const std::uint8_t *block, std::size_t pos, ValueRecord *out,
                               FloatLengthFn float_length = nullptr, void *context = nullptr) {
  // A record needs at least its 2-byte code; a nop that would cross the
  // block's end is the writer's padding.
  if (pos + 2 > kBlockSize) return 0;
  const std::uint8_t *p = block + pos;
  std::size_t avail = kBlockSize - pos;
  std::uint16_t c = load_be16(p);
  *out = ValueRecord{ValueRecord::kNop};
  out->code = c;
  if (c == kValReverse) {
    out->kind = ValueRecord::kReverse;
    return 2;
  }
  if (c == kValNop) return avail < 4 ? 0 : 4;
  if ((c & 0x3FFF) == kValFloat) {
    if (!float_length) return -1;
    int n = float_length(p, avail, context);
    if (n <= 0 || static_cast<std::size_t>(n) > avail) return -1;
    out->kind = ValueRecord::kFloat;
    out->bytes = p;
    out->length = static_cast<std::uint32_t>(n);
    return n;
  }
  if ((c & 0x3FFF) == kValNatSpace) {
    bool seg = (c & 0x4000) != 0;
    std::size_t len = seg ? 8 : 6;
    if (avail < len) return -1;
    out->kind = ValueRecord::kNatSpace;
    out->length = load_be16(p + 2);
    out->offset = load_be16(p + 4);
    out->has_segment = seg;
    out->segment = seg ? load_be16(p + 6) : 0;
    return static_cast<int>(len);
  }
  if (c == kValOccurs32) {
    if (avail < 10) return -1;
    out->kind = ValueRecord::kOccurs;
    out->count = load_be32(p + 2);
    out->stride = load_be32(p + 6);
    return 10;
  }
  if (avail < 4) return -1;
  std::uint16_t o = load_be16(p + 2);
  if (c <= kValMaxPlain) {
    if (avail < 4u + c) return -1;
    out->kind = ValueRecord::kPlain;
    out->offset = o;
    out->bytes = p + 4;
    out->length = c;
    return 4 + c;
  }
  if (c == kValSegment) {
    out->kind = ValueRecord::kSegment;
    out->segment = o;
    return 4;
  }
  if (avail < 6) return -1;
  out->kind = ValueRecord::kOccurs;
  out->count = o;
  out->stride = load_be16(p + 4);
  return 6;
}

// EXTERNAL records, from the EXTERNAL block on in 256-byte blocks: name
// length (1 byte), [versions 70 and up: flag byte, one more byte], name, item
// size (4), pointer-table count a (2), [versions 50 and up: indirect count b
// (2), descriptor count c (2)], then a + b + c 16-bit indexes. The fixed part
// lies within one block; the index lists may run on into the next blocks.
inline constexpr std::uint8_t kExternalNextBlock = 0;  // continue at the next block
inline constexpr std::uint8_t kExternalEnd = 255;      // no more records
inline constexpr std::uint8_t kExternalZeroFill = 0x01;  // flag: zero the first storage

// Exception conditions (versions 80 and up): at the exception-condition
// block a 16-bit count, then 4-byte entries (key, value); an entry whose key
// is 0, or the end of a block, continues at the start of the next block.
inline constexpr std::size_t kExceptEntrySize = 4;
// Parameter descriptors of a main program: data segment, offset, length.
inline constexpr std::size_t kMainParamSize = 6;

// Object-library resource member header (19 bytes, then the name with its
// terminator, then the data).
inline constexpr std::size_t kResourceHeaderSize = 19;
struct ResourceHeader {
  std::uint32_t type;
  std::uint32_t data_size;
  std::uint32_t mtime;
  std::uint16_t member_count;  // first member only
  std::uint8_t name_length;    // counts the terminating zero
};
inline ResourceHeader decode_resource(const std::uint8_t *p) {
  return {load_be32(p + 4), load_be32(p + 8), load_be32(p + 12), load_be16(p + 16), p[18]};
}
inline void encode_resource(std::uint8_t *p, const ResourceHeader &r) {
  store_be32(p, kResourceMagic);
  store_be32(p + 4, r.type);
  store_be32(p + 8, r.data_size);
  store_be32(p + 12, r.mtime);
  store_be16(p + 16, r.member_count);
  p[18] = r.name_length;
}
inline std::uint64_t resource_member_bytes(const ResourceHeader &r) {
  return kResourceHeaderSize + std::uint64_t{r.name_length} + r.data_size;
}
// Where the first member keeps the library's member count.
inline constexpr std::size_t kProgramCountOffset = kHdrProgramCount;
inline constexpr std::size_t kResourceCountOffset = 16;
// Longest resource name: its length byte counts the terminator.
inline constexpr std::size_t kMaxResourceName = 254;
inline constexpr unsigned kMaxLibraryMembers = 2048;

// Return points of a translated program's runtime calls. The IA-32
// translation ends its operand stream (inside the stream's length, so no
// operand offset moves) with one 8-byte entry per call: the native code
// offset the call returns to, then the intermediate-code offset that names
// the instruction which made it (its end, where the interpreter's counter
// stands once the operands are read; all ones for code that is no
// instruction's), both BE32 and in rising native order, an entry left out
// where it names what the one before names; then the entry count (BE32)
// and the tag. A report made inside a call names the instruction as the
// interpreter would.
inline constexpr std::uint8_t kReturnPointTag[4] = {'R', 'P', 'T', '1'};
inline constexpr std::uint32_t kReturnPointNoInstruction = 0xFFFFFFFFu;
inline constexpr std::size_t kReturnPointEntrySize = 8;
inline constexpr std::size_t kReturnPointTrailerSize = 8;

// The intermediate-code offset behind native offset `at` in the operand
// stream `stream` of `length` bytes: the entry with the greatest return
// point not above `at`. False when the stream holds no such table (an
// object translated before it was written), a damaged one, none below, or
// when that entry is no instruction's.
inline bool find_return_point(const std::uint8_t *stream, std::size_t length, std::uint32_t at,
                              std::uint32_t *pcode) {
  if (!stream || length < kReturnPointTrailerSize) return false;
  const std::uint8_t *trailer = stream + length - kReturnPointTrailerSize;
  if (std::memcmp(trailer + 4, kReturnPointTag, 4) != 0) return false;
  const std::uint32_t count = load_be32(trailer);
  if (count == 0 || count > (length - kReturnPointTrailerSize) / kReturnPointEntrySize) return false;
  const std::uint8_t *first = trailer - std::size_t{count} * kReturnPointEntrySize;
  if (load_be32(first) > at) return false;
  std::uint32_t low = 0, high = count - 1;  // entry low is at or below at
  while (low < high) {
    const std::uint32_t mid = low + (high - low + 1) / 2;
    if (load_be32(first + std::size_t{mid} * kReturnPointEntrySize) <= at) low = mid;
    else high = mid - 1;
  }
  const std::uint32_t found = load_be32(first + std::size_t{low} * kReturnPointEntrySize + 4);
  if (found == kReturnPointNoInstruction) return false;
  *pcode = found;
  return true;
}

// In front of the return points, the native offsets of the paragraphs the
// runtime itself may perform (the translation's entry paragraphs), each
// BE32, then their count (BE32) and the tag: a paragraph entry of the table
// whose address is not among them holds no native offset.
inline constexpr std::uint8_t kEntryPointTag[4] = {'E', 'P', 'T', '1'};

// 1 when native offset `at` is one of the listed entry paragraphs, 0 when
// it is not, -1 when the stream lists none (an older translation).
inline int find_entry_point(const std::uint8_t *stream, std::size_t length, std::uint32_t at) {
  if (!stream || length < kReturnPointTrailerSize) return -1;
  const std::uint8_t *trailer = stream + length - kReturnPointTrailerSize;
  if (std::memcmp(trailer + 4, kReturnPointTag, 4) != 0) return -1;
  const std::uint32_t count = load_be32(trailer);
  if (count > (length - kReturnPointTrailerSize) / kReturnPointEntrySize) return -1;
  const std::size_t before = length - kReturnPointTrailerSize - std::size_t{count} * kReturnPointEntrySize;
  if (before < kReturnPointTrailerSize) return -1;
  const std::uint8_t *list = stream + before - kReturnPointTrailerSize;
  if (std::memcmp(list + 4, kEntryPointTag, 4) != 0) return -1;
  const std::uint32_t entries = load_be32(list);
  if (entries > (before - kReturnPointTrailerSize) / 4) return -1;
  for (std::uint32_t i = 0; i < entries; ++i)
    if (load_be32(list - 4 * (std::size_t{entries} - i)) == at) return 1;
  return 0;
}

}  // namespace kelmo::obj
