// National data: conversion of text between encoding kinds with the padding a
// COBOL MOVE asks for, and filling an item with one alphanumeric character.
#include "kelmo/national.h"

#include <cstdint>
#include <cstring>

#include "kelmo/alloc.h"
#include "kelmo/dbcs.h"
#include "kelmo/icuwrap.h"
#include "support/stdlib/internal/encoding.h"
#include "support/stdlib/internal/icuwrap.h"
#include "support/stdlib/internal/national.h"

namespace {

using kelmo::encoding_unit_size;

// A scratch area: a local buffer when that is enough, else a block of the
// allocator. Empty (get() null) when the block cannot be had.
class TempBuffer {
 public:
  explicit TempBuffer(std::uint64_t bytes) {
    if (bytes <= sizeof local_) {
      data_ = local_;
    } else if (bytes <= 0x7FFFFFFFu) {
      heap_ = Amalloc(static_cast<unsigned int>(bytes), A_MEM_CLASS_OTHER | A_MEM_NOCLEAR,
                      __FILE__, __LINE__, "temp buffer for unicode", nullptr);
      data_ = heap_;
    }
  }
  ~TempBuffer() {
    if (heap_) Afree(heap_, __FILE__, __LINE__, nullptr);
  }
  TempBuffer(const TempBuffer &) = delete;
  TempBuffer &operator=(const TempBuffer &) = delete;

  void *get() const { return data_; }

 private:
  alignas(8) unsigned char local_[1024];
  void *heap_ = nullptr;
  void *data_ = nullptr;
};

bool is_high_surrogate(AUChar u) { return u >= 0xD800 && u <= 0xDBFF; }

// Bytes of the longest run of whole characters at data (avail bytes of the
// kind) that fits in limit bytes.
int whole_prefix(int kind, const unsigned char *data, int avail, int limit) {
  int unit = encoding_unit_size(kind);
  if (limit > avail) limit = avail;
  limit -= limit % unit;
  int off = 0;
  while (off < limit) {
    int n = kelmo::char_length_within(kind, data + off, avail - off);
    if (off + n > limit) break;
    off += n;
  }
  return off;
}

void fill_pattern(unsigned char *p, int bytes, const unsigned char *pattern, int size) {
  for (int off = 0; off + size <= bytes; off += size)
    std::memcpy(p + off, pattern, static_cast<std::size_t>(size));
}

// The 16-bit value v stored in the byte order of kind (3 or 5), or the
// 32-bit value in kind 4 or 6, as the unit's bytes.
void unit_bytes(int kind, std::uint32_t v, unsigned char out[4]) {
  switch (kind) {
    case A_ENC_UTF16LE: out[0] = v & 0xFF, out[1] = (v >> 8) & 0xFF; break;
    case A_ENC_UTF16BE: out[0] = (v >> 8) & 0xFF, out[1] = v & 0xFF; break;
    case A_ENC_UTF32LE:
      out[0] = v & 0xFF, out[1] = (v >> 8) & 0xFF, out[2] = (v >> 16) & 0xFF, out[3] = v >> 24;
      break;
    case A_ENC_UTF32BE:
      out[0] = v >> 24, out[1] = (v >> 16) & 0xFF, out[2] = (v >> 8) & 0xFF, out[3] = v & 0xFF;
      break;
    default: out[0] = v & 0xFF; break;
  }
}

// HIGH-VALUES as stored by Areencode_string in a kind whose pattern spans
// four bytes (two units of kinds 3 and 5, one of kinds 4 and 6).
const unsigned char *reencode_high_pattern(int kind) {
  static const unsigned char kLittle[4] = {0x00, 0x10, 0xFF, 0xFF};  // kinds 3 and 4
  static const unsigned char k16be[4] = {0xFF, 0xFF, 0x00, 0x10};
  static const unsigned char k32be[4] = {0xFF, 0xFF, 0x10, 0x00};
  switch (kind) {
    case A_ENC_UTF16LE:
    case A_ENC_UTF32LE: return kLittle;
    case A_ENC_UTF16BE: return k16be;
    case A_ENC_UTF32BE: return k32be;
    default: return nullptr;
  }
}

// HIGH-VALUES as AuFillA2U stores them.
const unsigned char *fill_high_pattern(int kind) {
  static const unsigned char kUtf8[4] = {0xFF, 0xFF, 0x10, 0xF0};
  static const unsigned char kLittle[4] = {0x00, 0x10, 0xFF, 0xFF};  // kinds 3 and 4
  static const unsigned char kBig[4] = {0xFF, 0xFF, 0x10, 0x00};     // kinds 5 and 6
  switch (kind) {
    case A_ENC_UTF8: return kUtf8;
    case A_ENC_UTF16LE:
    case A_ENC_UTF32LE: return kLittle;
    case A_ENC_UTF16BE:
    case A_ENC_UTF32BE: return kBig;
    default: return nullptr;
  }
}

// Pads `characters` characters of the kind at p by the flags (the first flag
// set wins: space, high values, low values).
void pad(unsigned char *p, int characters, int kind, int flags) {
  if (characters <= 0 || kind < 0 || kind > A_ENC_UTF32BE) return;
  int unit = encoding_unit_size(kind);
  int bytes = characters * unit;
  if (flags & A_REENCODE_PAD_SPACE) {
    unsigned char space[4] = {0x20, 0, 0, 0};
    if (kind == A_ENC_WIDE) {
      unsigned short s = kelmo::double_byte_space();
      space[0] = static_cast<unsigned char>(s >> 8);
      space[1] = static_cast<unsigned char>(s & 0xFF);
    } else {
      unit_bytes(kind, 0x20, space);
    }
    fill_pattern(p, bytes, space, unit);
  } else if (flags & A_REENCODE_PAD_HIGH) {
    const unsigned char *pattern = reencode_high_pattern(kind);
    if (!pattern) {
      std::memset(p, 0xFF, static_cast<std::size_t>(bytes));  // kinds 0, 1 and 2
      return;
    }
    fill_pattern(p, bytes, pattern, 4);
    // Kinds 3 and 5 store the pattern over pairs of units; a single unit left
    // over becomes 0.
    if (bytes % 4) std::memset(p + bytes - 2, 0, 2);
  } else if (flags & A_REENCODE_PAD_LOW) {
    std::memset(p, 0, static_cast<std::size_t>(bytes));
  }
}

// Converts the source into destination room of `room` bytes; returns the
// bytes stored, or -1 when a conversion fails.
int convert(unsigned char *destination, int room, int dkind, const EncodedText *source) {
  const int native = kelmo::native_unit_kind();
  const int sbytes = source->length;
  // Every source byte gives at most one 16-bit unit, so 4 x S bytes are
  // more than enough.
  TempBuffer units_buf(static_cast<std::uint64_t>(sbytes) * 4);
  auto *units = static_cast<AUChar *>(units_buf.get());
  if (!units) return -1;
  int capacity = static_cast<int>((static_cast<std::uint64_t>(sbytes) * 4) / 2);
  int u;
  AicuInitError();
  if (source->kind == native) {
    u = sbytes / 2;
    std::memcpy(units, source->data, static_cast<std::size_t>(u) * 2);
  } else {
    u = AECtoUChar(units, capacity, source->data, sbytes, source->kind);
    if (u <= 0) return -1;
  }
  AicuInitError();

  if (dkind == native) {
    int take = room / 2 < u ? room / 2 : u;
    if (take < u && take > 0 && is_high_surrogate(units[take - 1])) --take;
    std::memcpy(destination, units, static_cast<std::size_t>(take) * 2);
    return take * 2;
  }
  // A unit becomes at most four bytes in any kind; convert whole, then keep
  // the whole characters that fit.
  TempBuffer out_buf(static_cast<std::uint64_t>(u) * 4);
  auto *out = static_cast<unsigned char *>(out_buf.get());
  if (!out) return -1;
  int total = AUChartoEC(out, u * 4, units, u, dkind);
  if (total <= 0) return -1;
  AicuInitError();
  int keep = whole_prefix(dkind, out, total, room);
  std::memcpy(destination, out, static_cast<std::size_t>(keep));
  return keep;
}

// Fills `bytes` at p with count copies of the one character c converted into
// the kind; reports and leaves the area when that cannot be done.
void fill_converted(unsigned char *p, int bytes, int c, int kind) {
  if (!AicuIsLoaded()) {
    kelmo::report_icu_required(kelmo::kNationalData);
    return;
  }
  unsigned char ch = static_cast<unsigned char>(c);
  unsigned char buffer[4] = {0, 0, 0, 0};
  EncodedText source{&ch, 1, A_ENC_ASCII};
  EncodedText target{buffer, 4, kind};
  int n = Areencode_string(&target, &source, A_REENCODE_PAD_LOW);
  if (n <= 0) {
    const char *text = "";
    AicuGetError(&text);
    kelmo::report_icu_conversion_error(text);
    return;
  }
  int clen = n * encoding_unit_size(kind);
  if (clen > 4) clen = 4;
  fill_pattern(p, bytes - bytes % clen, buffer, clen);
}

}  // namespace

namespace kelmo {

// The space of the current double-byte set (0 until a set that has one is
// chosen).
unsigned short double_byte_space() { return Aget_dbc_space(); }

}  // namespace kelmo

extern "C" {

KELMO_API int Areencode_string(const EncodedText *destination, const EncodedText *source,
                               int flags) {
  if (!AicuIsLoaded()) {
    kelmo::report_icu_required(kelmo::kNationalData);
    return 1;
  }
  if (!destination || !source) return 0;
  const int dkind = destination->kind;
  const int unit = encoding_unit_size(dkind);
  auto *dest = static_cast<unsigned char *>(destination->data);
  const int room = dest && destination->length > 0 ? destination->length : 0;
  const int sbytes = source->data && source->length > 0 ? source->length : 0;

  if (sbytes == 0) {
    pad(dest, room / unit, dkind, flags);
    return 0;
  }
  int stored;
  if (dkind == source->kind) {
    stored = whole_prefix(dkind, static_cast<const unsigned char *>(source->data), sbytes, room);
    if (stored > 0) std::memmove(dest, source->data, static_cast<std::size_t>(stored));
  } else {
    stored = convert(dest, room, dkind, source);
    if (stored < 0) return 0;
  }
  if (room > stored) pad(dest + stored, (room - stored) / unit, dkind, flags);
  return stored / unit;
}

KELMO_API void AuFillA2U(void *area, int length, int c, int kind) {
  auto *p = static_cast<unsigned char *>(area);
  if (!p || length <= 0) return;
  unsigned char ch = static_cast<unsigned char>(c);
  switch (kind) {
    case A_ENC_UTF8:
      if (ch == ' ' || ch == 0 || ch == '0')
        std::memset(p, ch, static_cast<std::size_t>(length));
      else if (ch == 0xFF)
        fill_pattern(p, length & ~3, fill_high_pattern(kind), 4);
      else
        fill_converted(p, length, ch, kind);
      return;
    case A_ENC_UTF16LE:
    case A_ENC_UTF16BE:
    case A_ENC_UTF32LE:
    case A_ENC_UTF32BE: {
      const int unit = encoding_unit_size(kind);
      const int bytes = length - length % unit;
      unsigned char form[4] = {0, 0, 0, 0};
      if (ch == ' ' || ch == '0') {
        unit_bytes(kind, ch, form);
        fill_pattern(p, bytes, form, unit);
      } else if (ch == 0) {
        std::memset(p, 0, static_cast<std::size_t>(bytes));
      } else if (ch == 0xFF) {
        fill_pattern(p, bytes, fill_high_pattern(kind), 4);
        // A 16-bit item of an odd number of units: the last unit becomes 0,
        // as Areencode_string pads it.
        if (bytes % 4) std::memset(p + bytes - 2, 0, 2);
      } else {
        fill_converted(p, bytes, ch, kind);
      }
      return;
    }
    default: std::memset(p, ch, static_cast<std::size_t>(length)); return;
  }
}

}  // extern "C"
