// The paragraphs that only a program's data names (see entrydata.h): the
// data rebuilt as the loader fills it, the operands read as the
// interpreter decodes them, and the screen option stream read as the
// screen runtime reads it. Everything comes from the object, so every
// length and offset is checked; what cannot be read is left out (the
// runtime then refuses to enter such a paragraph of the translation).
#include "objkit/entrydata.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "native/core/scan.h"
#include "support/library/internal/opcodes.h"
#include "support/library/internal/scrnopt.h"

using kelmo::load_be16;
using kelmo::load_be32;

namespace objkit {

namespace o = kelmo::obj;

namespace {

// A rebuilt area larger than this is not rebuilt: no screen description
// or call argument is looked for in it.
constexpr std::uint64_t kMaxArea = std::uint64_t{1} << 28;
// Size of the dimension and index arrays in load_values; one more OCCURS record ends the reading
// there.
constexpr int kMaxDims = 8;

// Operand type codes the reader needs (the interpreter's numbering).
enum : int {
  // Compared with the low six bits of a descriptor's first byte.
  kLinkage = 6,
  kDisplayUnsigned = 16,
  kNativeUnsigned = 17,
  kBinaryUnsigned = 21,
  kBinarySigned = 30,
  kNativeSigned = 31,
  kThreadPrefix = 35,
};

}  // namespace

// The areas get the fill character first, then the value records, then the initialised data, so a
// later step overwrites an earlier one. On an early return data_ stays empty and item() finds
// nothing. The descriptors are not copied: desc must outlive this object.
ProgramData::ProgramData(const std::uint8_t *h, std::size_t size, const o::Header &hdr, int version,
                         const std::uint8_t *desc, std::size_t desc_bytes, bool large_tables)
    : version_(version), desc_(desc), desc_bytes_(desc_bytes), large_tables_(large_tables) {
  if (version <= 4 || size < o::kBlockSize) return;
  std::uint64_t total = 0;
  if (version <= 72) {
    const unsigned n = hdr.u16(o::kHdrDataSegCount);
    if (n > 64) return;
    for (unsigned i = 0; i < n; ++i) {
      // Segments start on 8-byte boundaries, so a size of 13 takes 16 bytes and the next base
      // moves by 16.
      const std::uint64_t s = (std::uint64_t{hdr.u16(o::kHdrDataSegSizes + 2u * i)} + 7u) & ~std::uint64_t{7};
      seg_base_.push_back(total);
      seg_size_.push_back(s);
      total += s;
    }
    const std::uint64_t long_size = hdr.u32(o::kHdrLongDataSize);
    if (long_size > kMaxArea) return;
    long_data_.bytes.assign(long_size, 0);
  } else {
    total = (std::uint64_t{hdr.data_size32()} + 7u) & ~std::uint64_t{7};
  }
  if (total > kMaxArea) {
    // The long data was allocated before the total was known, so it is released here too.
    long_data_.bytes.clear();
    return;
  }
  data_.bytes.assign(total, hdr.fill_char());
  if (!long_data_.bytes.empty()) std::fill(long_data_.bytes.begin(), long_data_.bytes.end(), hdr.fill_char());
  load_values(h, size, hdr.values_size());
  load_init(h, size, hdr);
}

// The cast to const selects the other overload; without it this function would call itself.
std::uint8_t *ProgramData::place(std::uint32_t seg, std::uint64_t off, std::uint64_t n) {
  return const_cast<std::uint8_t *>(static_cast<const ProgramData *>(this)->place(seg, off, n));
}

// Returns null unless all n bytes lie inside the area. Up to version 72 an item must also stay
// within its own segment. From 73 on the area is flat: segment 2, offset 16 is 2 * 65536 + 16 =
// 131088. Each test compares the offset first, so that the subtraction after it cannot wrap.
const std::uint8_t *ProgramData::place(std::uint32_t seg, std::uint64_t off, std::uint64_t n) const {
  const Area *area = &data_;
  std::uint64_t at = 0, limit = data_.bytes.size();
  if (version_ > 72) {
    at = std::uint64_t{seg} * 65536u + off;
  } else if (seg >= o::kLongDataSegment) {
    area = &long_data_;
    at = std::uint64_t{seg - o::kLongDataSegment} * 65536u + off;
    limit = long_data_.bytes.size();
  } else {
    if (seg >= seg_base_.size() || off > seg_size_[seg] || n > seg_size_[seg] - off) return nullptr;
    at = seg_base_[seg] + off;
  }
  if (at > limit || n > limit - at) return nullptr;
  return area->bytes.data() + at;
}

// The value records from block 2 on (the one after the header), as the loader applies them: OCCURS
// dimensions repeat the next value, a reversed record is stored byte by
// byte backwards. A float record's length only the runtime's converter
// knows: the records stop there (the data behind it stays unset).
void ProgramData::load_values(const std::uint8_t *h, std::size_t size, std::uint32_t values) {
  std::uint32_t remaining = values;
  std::size_t block = o::block_offset(2), pos = 0;
  std::uint32_t segment = 0;
  bool reverse = false;
  struct Dim {
    std::uint32_t count, stride;
  } dims[kMaxDims];
  int ndims = 0;
  // Writes one value to all elements of the pending dimensions. For length 2 and dimensions 3 by
  // stride 10 and 2 by stride 4, the extent is 2 + 20 + 4 = 26 bytes with 6 elements. The limit is
  // tested after each dimension, before the 64-bit products can wrap. A count of zero stores
  // nothing but is no failure.
  auto store = [&](std::uint32_t seg, std::uint32_t off, const std::uint8_t *src, std::uint32_t len) {
    std::uint64_t extent = len, elements = 1;
    for (int i = 0; i < ndims; ++i) {
      if (dims[i].count == 0) return true;
      extent += std::uint64_t{dims[i].count - 1} * dims[i].stride;
      elements *= dims[i].count;
      if (elements > kMaxArea || extent > kMaxArea) return false;
    }
    // The extent reaches to the end of the last element, so this one check covers the writes in
    // the loop below.
    std::uint8_t *base = place(seg, off, extent);
    if (!base) return false;
    std::uint32_t index[kMaxDims] = {};
    // The indexes count like an odometer, the first one fastest; a full index returns to 0 and
    // carries into the next. With no dimensions the body runs once.
    for (;;) {
      std::uint64_t d = 0;
      for (int i = 0; i < ndims; ++i) d += std::uint64_t{index[i]} * dims[i].stride;
      std::uint8_t *to = base + d;
      // Without source bytes the value is a run of 0x00 0x20 pairs, the space in big-endian
      // UTF-16.
      for (std::uint32_t i = 0; i < len; ++i)
        to[i] = !src ? ((i & 1) ? 0x20 : 0x00) : reverse ? src[len - 1 - i] : src[i];
      int k = 0;
      while (k < ndims && ++index[k] == dims[k].count) index[k++] = 0;
      if (k == ndims) break;
    }
    return true;
  };
  while (remaining > 0) {
    if (block + o::kBlockSize > size) return;
    o::ValueRecord r;
    // A positive result is the record's length, 0 means go on with the next block, and a negative
    // one ends the reading. Values stored up to then remain.
    const int n = o::decode_value_record(h + block, pos, &r);
    if (n == 0) {
      block += o::kBlockSize;
      pos = 0;
      continue;
    }
    if (n < 0) return;
    pos += static_cast<std::size_t>(n);
    switch (r.kind) {
      case o::ValueRecord::kNop: break;
      case o::ValueRecord::kReverse: reverse = true; break;
      case o::ValueRecord::kSegment: segment = r.segment; break;
      case o::ValueRecord::kOccurs:
        if (ndims == kMaxDims) return;
        dims[ndims++] = {r.count, r.stride};
        break;
      case o::ValueRecord::kPlain:
        if (!store(segment, r.offset, r.bytes, r.length)) return;
        reverse = false;
        ndims = 0;
        // A value counts once however often it is repeated, and the count stops at 0 instead of
        // wrapping.
        remaining = r.length >= remaining ? 0 : remaining - r.length;
        break;
      case o::ValueRecord::kNatSpace: {
        reverse = false;
        // This record brings its own segment or uses 0; the running segment of the plain records
        // does not apply.
        if (!store(r.has_segment ? r.segment : 0, r.offset, nullptr, r.length)) return;
        ndims = 0;
        remaining = r.length >= remaining ? 0 : remaining - r.length;
        break;
      }
      case o::ValueRecord::kFloat: return;
    }
  }
}

// The initialised data: from its segment and offset on, segment after
// segment (one flat area from version 73).
void ProgramData::load_init(const std::uint8_t *h, std::size_t size, const o::Header &hdr) {
  const std::uint32_t len = hdr.init_length(), block = hdr.u16(o::kHdrInitBlock);
  if (!len || !block) return;
  const std::uint64_t from = o::block_offset(block);
  // Testing from against size first keeps the subtraction from wrapping, and the copies below rely
  // on len source bytes being there.
  if (from > size || len > size - from) return;
  const std::uint8_t *src = h + from;
  if (version_ > 72) {
    if (std::uint8_t *to = place(0, hdr.init_offset32(), len)) std::memcpy(to, src, len);
    return;
  }
  std::uint32_t seg = hdr.u16(o::kHdrInitSegment);
  std::uint64_t off = hdr.u16(o::kHdrInitOffset), left = len;
  // Only the first segment starts at the given offset. With segments of 16 and 24 bytes, 20 bytes
  // from offset 10 are split into 6 and 14. Bytes left after the last segment are dropped.
  for (; left && seg < seg_size_.size(); ++seg, off = 0) {
    if (off > seg_size_[seg]) return;
    const std::uint64_t piece = std::min<std::uint64_t>(seg_size_[seg] - off, left);
    std::memcpy(data_.bytes.data() + seg_base_[seg] + off, src, piece);
    src += piece;
    left -= piece;
  }
}

// An item number counts two-byte units from the start of the descriptors, and 0 names no item. On
// success the result points into this object's data, so it is valid no longer than that.
bool ProgramData::item(unsigned n, Item *out) const {
  if (data_.bytes.empty() || !desc_ || n == 0 || std::uint64_t{n} * 2 + 4 > desc_bytes_) return false;
  const std::uint8_t *p = desc_ + 2 * static_cast<std::size_t>(n);
  const std::uint8_t *end = desc_ + desc_bytes_;
  const std::uint8_t head = p[0];
  const int type = head & 0x3F;
  // Figurative constants, LINKAGE and per-thread items, EXTERNAL items and
  // decimal-float work items hold nothing of the program's data.
  if (type == 2 || type == 3 || type == kLinkage || type == 28 || type == kThreadPrefix || type == 51 ||
      type == 52 || (head & 0x40))
    return false;
  // A size byte of 0 means that a wider size follows. Moving p past it lets the offsets below hold
  // for both layouts.
  std::uint64_t item_size = p[1];
  if (item_size == 0) {
    const int width = large_tables_ ? 4 : 2;
    if (end - p < 2 + width) return false;
    item_size = width == 4 ? load_be32(p + 2) : load_be16(p + 2);
    p += width;
  }
  if (end - p < 4) return false;
  std::uint32_t seg = 0;
  std::uint64_t off = load_be16(p + 2);
  // The extended form adds two bytes. From version 73 on they are the upper half of the offset;
  // before that, 0x40 in the first marks long data, otherwise the second is the segment. For 0x41
  // 0x02 and a low part of 0x0010, the long-data offset is 0x01020010.
  if (head & 0x80) {
    if (end - p < 6) return false;
    if (version_ >= 73) off |= std::uint64_t{load_be16(p + 4)} << 16;
    else if (p[4] & 0x40) {
      seg = o::kLongDataSegment;
      off |= std::uint64_t{p[4] & 0x3Fu} << 24 | std::uint64_t{p[5]} << 16;
    } else {
      seg = p[5];
    }
  }
  const std::uint8_t *bytes = place(seg, off, item_size);
  if (!bytes) return false;
  *out = Item{bytes, static_cast<std::size_t>(item_size), type};
  return true;
}

// At most 8 bytes, so neither the shifts nor the decimal digits overflow 64 bits. A result of 0 is
// still a success; the callers reject it as a paragraph number.
bool ProgramData::initial_value(unsigned n, bool little_endian, std::uint64_t *value) const {
  Item it;
  if (!item(n, &it) || it.size == 0 || it.size > 8) return false;
  std::uint64_t v = 0;
  switch (it.type) {
    case kNativeUnsigned: case kNativeSigned: case kBinaryUnsigned: case kBinarySigned: {
      // Only the native types follow the target's byte order: 2C 01 is 300 when little-endian. The
      // other binary types are read high byte first.
      const bool little = (it.type == kNativeUnsigned || it.type == kNativeSigned) && little_endian;
      for (std::size_t i = 0; i < it.size; ++i) v = v << 8 | it.bytes[little ? it.size - 1 - i : i];
      // A negative number names no paragraph.
      if ((it.type == kBinarySigned || it.type == kNativeSigned) && (v >> (8 * it.size - 1)) & 1) return false;
      break;
    }
    case kDisplayUnsigned:
      for (std::size_t i = 0; i < it.size; ++i) {
        const std::uint8_t c = it.bytes[i] & 0x7F;
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
      }
      break;
    default: return false;
  }
  *value = v;
  return true;
}

void screen_description_paragraphs(const std::uint8_t *b, std::size_t size, bool long_items,
                                   const ProgramData &data, bool little_endian, std::vector<std::uint16_t> *out) {
  const std::size_t length_bytes = long_items ? 2 : 1;
  for (std::size_t at = 0; at + length_bytes + 5 <= size;) {
    const std::size_t length = long_items ? load_be16(b + at) : b[at];
    // The length includes its own bytes and the five after them. The lower bound also guarantees
    // progress, as a length of 0 would keep the loop in place.
    if (length < length_bytes + 5 || length > size - at) return;
    const std::size_t end = at + length;
    for (std::int64_t r = static_cast<std::int64_t>(at + length_bytes + 5); r < static_cast<std::int64_t>(end);) {
      const std::int64_t option_at = r;
      o::ScreenOption opt{};
      // After an unreadable option the position of the next is unknown, so the whole description
      // is given up; paragraphs already found stay in the output.
      if (o::read_screen_option(b, &r, static_cast<std::int64_t>(end), &opt)) return;
      if (opt.code == 70) {
        // A constructor argument pair: this option and the next, six bytes.
        r = option_at + 6;
        continue;
      }
      const int code = opt.code;
      if (code != 9 && code != 10 && code != 11 && code != 37) continue;
      std::uint64_t paragraph = opt.operand;
      // With opt.data set, the operand is the number of an item whose initial value is the
      // paragraph number, not the number itself.
      if (opt.data && !data.initial_value(opt.operand, little_endian, &paragraph)) continue;
      if (paragraph && paragraph <= 0xFFFF) out->push_back(static_cast<std::uint16_t>(paragraph));
    }
    at = end;
  }
}

// Walks the p-code once, collecting screen descriptions and call arguments, and reads the screens
// afterwards. False means that a $PARSEXML call was found whose second argument gave no usable
// paragraph number.
bool data_named_paragraphs(const std::uint8_t *code, std::size_t code_size, int version, bool large_tables,
                           std::uint16_t cvt_flags, const ProgramData &data, bool little_endian,
                           std::vector<std::uint16_t> *out) {
  namespace op = kelmo::op;
  std::vector<std::uint16_t> screens;
  // The arguments pushed since the last CALL: operand numbers, 0 for one
  // that is not a plain item.
  std::vector<unsigned> args;
  bool known = true;
  for (std::size_t pc = 0; pc < code_size;) {
    const std::uint8_t *c = code + pc;
    const long len = native::project_length(c, code_size - pc, version, large_tables);
    // Without a valid length the next instruction cannot be found; what was collected so far is
    // still used.
    if (len <= 0) break;
    switch (c[0]) {
      case op::Ext:
        if (len >= 3) {
          const int sub = c[1] & 0x7F;
          if (sub == 21 || sub == 57 || sub == 58 || sub == 59) {
            // The top bit of the second byte selects a two-byte item number instead of one byte. A
            // result of 0 is not recorded.
            const unsigned d = (c[1] & 0x80) ? (len >= 4 ? load_be16(c + 2) : 0u) : c[2];
            if (d && std::find(screens.begin(), screens.end(), d) == screens.end())
              screens.push_back(static_cast<std::uint16_t>(d));
          }
        }
        break;
      case op::Param: args.push_back(load_be16(c + 1)); break;
      // The 0 holds the argument's place, so that args[1] remains the second argument.
      case op::FastParamI: args.push_back(0); break;
      case op::Call:
      case op::CallEx: {
        ProgramData::Item name;
        if (data.item(load_be16(c + 1), &name)) {
          std::string text(reinterpret_cast<const char *>(name.bytes), name.size);
          while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
          std::uint64_t paragraph = 0;
          if (text != "$PARSEXML") {
          } else if (args.size() >= 2 && args[1] && data.initial_value(args[1], little_endian, &paragraph) &&
                     paragraph && paragraph <= 0xFFFF) {
            out->push_back(static_cast<std::uint16_t>(paragraph));
          } else {
            known = false;
          }
        }
        // Cleared after a call to any program, or its arguments would be taken for those of the
        // next call.
        args.clear();
        break;
      }
      default: break;
    }
    pc += static_cast<std::size_t>(len);
  }
  for (std::uint16_t d : screens) {
    ProgramData::Item description;
    if (data.item(d, &description))
      screen_description_paragraphs(description.bytes, description.size, (cvt_flags & 0x8000) != 0, data,
                                    little_endian, out);
  }
  return known;
}

}  // namespace objkit
