// Thin-client message headers and the packed value forms of their payloads.
// Every reader is given the payload's end and never reads past it: a display
// host is outside input, and a short or damaged message must fail cleanly.
#include "zakterm/thinpack.h"

#include <cstring>
#include <vector>

#include "kelmo/alloc.h"
#include "zakterm/operand.h"
#include "zakterm/thinconn.h"

// Type classes of the runtime (item type code -> class), taken from the
// process. Weak: programs that load the screen manager without the runtime
// (test fixtures) have no object calls to pack.
extern "C" const unsigned char Atype_unmap[47] __attribute__((weak));

namespace {

// Type classes whose values change form on the wire.
constexpr int kClassBinary = 17;
// Shares every branch with the binary class above: the bytes are turned between host order and
// high byte first.
constexpr int kClassNativeBinary = 31;
constexpr int kClassFloat = 27;

// The wire order is high byte first: 0x1234 goes out as 12 34.
void put16(unsigned char *p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 8);
  p[1] = static_cast<unsigned char>(v);
}
void put32(unsigned char *p, uint32_t v) {
  put16(p, v >> 16);
  put16(p + 2, v & 0xFFFF);
}
uint32_t get16(const unsigned char *p) { return (uint32_t{p[0]} << 8) | p[1]; }
uint32_t get32(const unsigned char *p) { return (get16(p) << 16) | get16(p + 2); }

// The test compares the bytes left with n rather than forming *pos + n, which could run beyond the
// buffer for a large n. Null pointers and negative counts fail here, so the pack functions need no
// tests of their own for them.
bool room(unsigned char *const *pos, const unsigned char *end, int64_t n) {
  return pos && *pos && end && n >= 0 && end - *pos >= n;
}
bool have(const unsigned char *const *pos, const unsigned char *end, int64_t n) {
  return pos && *pos && end && n >= 0 && end - *pos >= n;
}

// 512 bytes in two halves: the first 256 translate what comes in, the second 256 what goes out.
const unsigned char *s_map = nullptr;
bool s_translating = false;
// The map file is read by the first translation only: a file that is
// missing or corrupt leaves every text as it is for the rest of the run.
bool s_map_tried = false;
// Set only for the map loaded from the file, the one this code has to free. A map handed in by a
// caller is held in s_map alone.
unsigned char *s_owned_map = nullptr;
// Value memory of the object references unpacked since the last request
// started: each stays valid until then.
std::vector<void *> s_busy_values;

// The value of size bytes at src in wire form at dst, by type class.
void value_out(unsigned char *dst, const unsigned char *src, int64_t size, int cls) {
  if (cls == kClassBinary || cls == kClassNativeBinary) {
    if (size == 1 || size == 2 || size == 4 || size == 8) {
      uint64_t v = 0;
      switch (size) {
        case 1: v = src[0]; break;
        case 2: { uint16_t x; std::memcpy(&x, src, 2); v = x; break; }
        case 4: { uint32_t x; std::memcpy(&x, src, 4); v = x; break; }
        default: std::memcpy(&v, src, 8); break;
      }
      // Writes the lowest byte last and shifts it out, which gives high byte first on any host.
      // For size 2 and v = 0x0102, dst[1] gets 02 and then dst[0] gets 01.
      for (int64_t i = size - 1; i >= 0; --i, v >>= 8) dst[i] = static_cast<unsigned char>(v);
    } else {
      std::memset(dst, 0, static_cast<size_t>(size));  // not a binary width: no value
    }
    return;
  }
  if (cls == kClassFloat) {
    if (size == 4) {
      uint32_t x;
      std::memcpy(&x, src, 4);
      put32(dst, x);
    } else {
      // Clearing first covers the other widths: below 8 the whole value goes out as zeros, above 8
      // the bytes after the first eight do.
      std::memset(dst, 0, static_cast<size_t>(size));
      if (size >= 8)
        for (int i = 0; i < 8; ++i) dst[i] = src[7 - i];
    }
    return;
  }
  if (size > 0) std::memcpy(dst, src, static_cast<size_t>(size));
}

// The reverse of value_out into native order.
void value_in(unsigned char *dst, const unsigned char *src, int64_t size, int cls) {
  if (cls == kClassBinary || cls == kClassNativeBinary) {
    // At other widths dst is left untouched, while value_out sends zeros for them.
    if (size == 1 || size == 2 || size == 4 || size == 8) {
      uint64_t v = 0;
      for (int64_t i = 0; i < size; ++i) v = (v << 8) | src[i];
      switch (size) {
        case 1: dst[0] = static_cast<unsigned char>(v); break;
        case 2: { uint16_t x = static_cast<uint16_t>(v); std::memcpy(dst, &x, 2); break; }
        case 4: { uint32_t x = static_cast<uint32_t>(v); std::memcpy(dst, &x, 4); break; }
        default: std::memcpy(dst, &v, 8); break;
      }
    }
    return;
  }
  if (cls == kClassFloat) {
    if (size == 4) {
      uint32_t x = get32(src);
      std::memcpy(dst, &x, 4);
    } else if (size >= 8) {
      // Only the first eight bytes are stored; in a wider field the remainder of dst is not
      // written.
      for (int i = 0; i < 8; ++i) dst[i] = src[7 - i];
    }
    return;
  }
  if (size > 0) std::memcpy(dst, src, static_cast<size_t>(size));
}

// A type outside the table, or no table at all, gives class 0, and such a value travels as plain
// bytes in the order it has.
int param_class(int16_t type) {
  return Atype_unmap && type >= 0 && type < 47 ? Atype_unmap[type] : 0;
}

// The address that a pointer-sized value holds.
void *held_address(const void *value, int64_t size) {
  if (!value || size != static_cast<int64_t>(sizeof(void *))) return nullptr;
  void *p;
  std::memcpy(&p, value, sizeof p);
  return p;
}

int64_t text_wire_size(const THIN_TEXT *t) {
  // The upper limit keeps length + 1 within 32 signed bits. Texts that fail here take one byte,
  // the 0 that stands for no value.
  if (!t || !t->data || t->length < 0 || t->length > 2147483646) return 1;
  // The prefix holds length + 1. A text of 253 bytes has prefix 254 and takes 254 bytes in all;
  // one of 254 would need prefix 255, which marks the long form, so it takes 5 + 254 = 259.
  return t->length + 1 <= 254 ? 1 + t->length : 5 + int64_t{t->length};
}

}  // namespace

namespace zakterm::thin {
bool translating() {
  if (!s_map_tried) {
    // Set before the attempt, so a failed load is not repeated for every text.
    s_map_tried = true;
    s_owned_map = ParseMapFile();
    s_map = s_owned_map;
    s_translating = s_map != nullptr;
  }
  return s_translating && s_map;
}
}  // namespace zakterm::thin

extern "C" {

// The number of bytes to read before the form is known. Athin_header_rest then tells how many more
// the long form has: 9 - 3 and 11 - 5 are both 6.
int Athin_compact_header_size(int protocol) { return protocol == 25 ? 3 : 5; }
int Athin_long_header_size(int protocol) { return protocol == 25 ? 9 : 11; }

// Writes the shorter form when it can and returns the number of header bytes, or 0 when the
// request cannot be framed. out must have room for the long form, 9 or 11 bytes by protocol, as no
// end is passed.
int Athin_frame_header(unsigned char *out, int protocol, const THIN_REQUEST *req) {
  if (!out || !req || req->length < 0 || req->length > THIN_MAX_PAYLOAD) return 0;
  // The compact form has one length byte and no place for id or flag, so 255 bytes with both at 0
  // still fit it, while 256 bytes or any id need the long one.
  bool is_long = req->id != 0 || req->flag != 0 || req->length >= 256;
  if (protocol == 25) {
    if (req->code > 127) return 0;  // the form bit shares the code's byte
    out[0] = static_cast<unsigned char>(req->code | (is_long ? 0x80 : 0));
    out[1] = req->method;
    if (!is_long) {
      out[2] = static_cast<unsigned char>(req->length);
      return 3;
    }
    // The id begins at offset 2, where the compact form has its length. With code 5 and length 300
    // the header starts with 0x85 and ends with 00 00 01 2C.
    put16(out + 2, static_cast<uint16_t>(req->id));
    out[4] = req->flag;
    put32(out + 5, static_cast<uint32_t>(req->length));
    return 9;
  }
  out[0] = is_long ? 1 : 0;
  put16(out + 1, req->code);
  out[3] = req->method;
  if (!is_long) {
    out[4] = static_cast<unsigned char>(req->length);
    return 5;
  }
  put16(out + 4, static_cast<uint16_t>(req->id));
  out[6] = req->flag;
  put32(out + 7, static_cast<uint32_t>(req->length));
  return 11;
}

int Athin_header_rest(int protocol, const unsigned char *compact) {
  if (!compact) return 0;
  if (protocol == 25) return (compact[0] & 0x80) ? 6 : 0;
  return compact[0] == 1 ? 6 : 0;
}

// Expects the full header at b: the compact bytes, and for the long form the further ones counted
// by Athin_header_rest. No end is passed, so the caller has to have read them. On a refusal *req
// may already hold the code and method.
int Athin_parse_header(int protocol, const unsigned char *b, THIN_REQUEST *req) {
  if (!b || !req) return 0;
  *req = THIN_REQUEST{};
  bool is_long;
  const unsigned char *rest;
  if (protocol == 25) {
    is_long = (b[0] & 0x80) != 0;
    req->code = b[0] & 0x7F;
    req->method = b[1];
    if (!is_long) {
      req->length = b[2];
      return 1;
    }
    // From here id, flag and length are laid out alike in both protocols, so one piece of code
    // reads them for either.
    rest = b + 2;
  } else {
    if (b[0] > 1) return 0;  // no such form marker: not this protocol
    is_long = b[0] == 1;
    req->code = static_cast<uint16_t>(get16(b + 1));
    req->method = b[3];
    if (!is_long) {
      req->length = b[4];
      return 1;
    }
    rest = b + 4;
  }
  req->id = static_cast<int16_t>(get16(rest));
  req->flag = rest[2];
  int32_t length = static_cast<int32_t>(get32(rest + 3));
  // As a signed number, a length with its top bit set is negative and refused together with those
  // over the limit.
  if (length < 0 || length > THIN_MAX_PAYLOAD) return 0;
  req->length = length;
  return 1;
}

int Athinbuf_create(Athinbuf *b) {
  if (!b) return 0;
  b->pStart = static_cast<unsigned char *>(
      Amalloc(256, A_MEM_NOCLEAR, __FILE__, __LINE__, "Athin buffer", nullptr));
  if (!b->pStart) {
    b->nSize = 0;
    b->pCur = nullptr;
    return 0;
  }
  b->nSize = 256;
  b->pCur = b->pStart;
  return 1;
}

// Makes sure n more bytes fit behind pCur. Growth may move the memory, so pointers into the buffer
// taken before this call must not be used after it.
int Athinbuf_size_check(Athinbuf *b, int64_t n) {
  if (!b || !b->pStart || n < 0) return 0;
  int64_t used = b->pCur - b->pStart;
  if (b->nSize - used >= n) return 1;
  // Rounds up to whole blocks of 256: with 250 bytes used and n = 10 it is 515 / 256 * 256 = 512.
  int64_t want = (used + n + 255) / 256 * 256;
  if (want > THIN_MAX_PAYLOAD + 256) return 0;  // no message may carry it
  void *grown = Arealloc(b->pStart, static_cast<unsigned>(want), __FILE__, __LINE__, nullptr);
  if (!grown) return 0;
  b->pStart = static_cast<unsigned char *>(grown);
  // The write position is rebuilt from its offset, since the old pCur points into the former
  // block.
  b->pCur = b->pStart + used;
  b->nSize = static_cast<int32_t>(want);
  return 1;
}

// Leaves the buffer empty with null pointers; later packing into it fails in the size check until
// it is created again.
void Athinbuf_destroy(Athinbuf *b) {
  if (!b) return;
  Afree(b->pStart, __FILE__, __LINE__, nullptr);
  b->pStart = b->pCur = nullptr;
  b->nSize = 0;
}

int Athin_pack_int8_t(unsigned char **pos, const unsigned char *end, int8_t v) {
  return Athin_pack_uint8_t(pos, end, static_cast<uint8_t>(v));
}
// As in the other pack functions, room is tested before the first byte is written, so a failure
// returns 0 with the position unmoved.
int Athin_pack_uint8_t(unsigned char **pos, const unsigned char *end, uint8_t v) {
  if (!room(pos, end, 1)) return 0;
  *(*pos)++ = v;
  return 1;
}
int Athin_pack_int16_t(unsigned char **pos, const unsigned char *end, int16_t v) {
  return Athin_pack_uint16_t(pos, end, static_cast<uint16_t>(v));
}
int Athin_pack_uint16_t(unsigned char **pos, const unsigned char *end, uint16_t v) {
  if (!room(pos, end, 2)) return 0;
  put16(*pos, v);
  *pos += 2;
  return 1;
}
int Athin_pack_int32_t(unsigned char **pos, const unsigned char *end, int32_t v) {
  return Athin_pack_uint32_t(pos, end, static_cast<uint32_t>(v));
}
int Athin_pack_uint32_t(unsigned char **pos, const unsigned char *end, uint32_t v) {
  if (!room(pos, end, 4)) return 0;
  put32(*pos, v);
  *pos += 4;
  return 1;
}

// Uses two bytes where possible and five otherwise: 300 becomes 01 2C, and 40000 becomes 80 00 00
// 9C 40. Values from -32768 to -32513 have 0x80 as their high byte in 16 bits and so take the long
// form although they are small enough.
int Athin_compress_int32_t(unsigned char **pos, const unsigned char *end, int32_t v) {
  // The two-byte form may not begin with 0x80, which marks the long form.
  if (v >= -32768 && v <= 32767 && ((static_cast<uint32_t>(v) >> 8) & 0xFF) != 0x80)
    return Athin_pack_int16_t(pos, end, static_cast<int16_t>(v));
  if (!room(pos, end, 5)) return 0;
  (*pos)[0] = 0x80;
  put32(*pos + 1, static_cast<uint32_t>(v));
  *pos += 5;
  return 1;
}

int Athin_pack_handle(unsigned char **pos, const unsigned char *end, uint32_t v) {
  // 65280 is 0xFF00, so no short form begins with 0xFF, the mark of the long one. Handle 65279
  // goes out as FE FF, handle 65280 as FF 00 00 FF 00.
  if (v < 65280) return Athin_pack_uint16_t(pos, end, static_cast<uint16_t>(v));
  if (!room(pos, end, 5)) return 0;
  (*pos)[0] = 0xFF;
  put32(*pos + 1, v);
  *pos += 5;
  return 1;
}

int Athin_pack_bytes(unsigned char **pos, const unsigned char *end, const void *data, int32_t length) {
  // Null data is sent as a block of length 0, whatever length was given.
  if (!data || length < 0) length = 0;
  if (!room(pos, end, 4 + int64_t{length})) return 0;
  put32(*pos, static_cast<uint32_t>(length));
  if (length) std::memcpy(*pos + 4, data, static_cast<size_t>(length));
  *pos += 4 + length;
  return 1;
}

int Athin_pack_sz(unsigned char **pos, const unsigned char *end, const char *s) {
  // Length 0 stands for a null string. An empty string has length 1 for its closing zero, so the
  // two stay distinct on the other side.
  if (!s) return Athin_pack_uint16_t(pos, end, 0);
  size_t len = std::strlen(s);
  if (len > THIN_MAX_SZ) return 0;  // its length would not fit 16 bits
  if (!room(pos, end, 3 + static_cast<int64_t>(len))) return 0;
  // The length counts the closing zero, but only the text itself is translated; the zero is
  // written separately, so no map can change it.
  put16(*pos, static_cast<uint16_t>(len + 1));
  Athin_translate(reinterpret_cast<char *>(*pos + 2), s, static_cast<int64_t>(len), 1);
  (*pos)[2 + len] = 0;
  *pos += 3 + len;
  return 1;
}

int Athin_pack_text_value(unsigned char **pos, const unsigned char *end, THIN_TEXT *t) {
  int64_t need = text_wire_size(t);
  if (!room(pos, end, need)) return 0;
  if (!t || !t->data || t->length < 0 || t->length > 2147483646) {
    // An unusable text is not an error: it goes out as no value, and the caller's length is set to
    // 0 to match.
    if (t) t->length = 0;
    *(*pos)++ = 0;
    return 1;
  }
  // One is added so that 0 can mean no value: an empty text is sent as 1, a text of three bytes as
  // 4.
  uint32_t n = static_cast<uint32_t>(t->length) + 1;
  unsigned char *p = *pos;
  if (n <= 254) {
    *p++ = static_cast<unsigned char>(n);
  } else {
    *p++ = 255;
    put32(p, n);
    p += 4;
  }
  Athin_translate(reinterpret_cast<char *>(p), t->data, t->length, 1);
  *pos = p + t->length;
  return 1;
}

int Athin_pack_wind(unsigned char **pos, const unsigned char *end, const WIND *w) {
  // 18 bytes: two 16-bit positions, two one-byte counts and twelve single bytes, whose order has
  // to match the member list in Athin_unpack_wind.
  if (!w || !room(pos, end, 18)) return 0;
  unsigned char *p = *pos;
  put16(p, static_cast<uint16_t>(w->top));
  put16(p + 2, static_cast<uint16_t>(w->left));
  p[4] = static_cast<unsigned char>(w->lines);
  p[5] = static_cast<unsigned char>(w->columns);
  const unsigned char bytes[12] = {w->reverse, w->boxed, w->foreground, w->background,
                                   w->initial_foreground, w->initial_background, w->scroll, w->wrap,
                                   w->top_text_position, w->bottom_text_position,
                                   w->foreground_intensity, w->background_intensity};
  std::memcpy(p + 6, bytes, 12);
  *pos += 18;
  return 1;
}

// Packs the value and, with p above 0, p bytes from the address which that value holds. The fixed
// parts take 14 bytes, so a value of 8 with 20 bytes behind it needs 42, and extra stands at
// offset 40. All tests precede the first write, so a refusal leaves the position unmoved.
int Athin_pack_PARAM_INFO(unsigned char **pos, const unsigned char *end, const PARAM_INFO *param,
                          int32_t p) {
  if (!param || p < 0) return 0;
  int64_t size = param->size;
  if (size < 0 || size > THIN_MAX_PAYLOAD || (size > 0 && !param->addr)) return 0;
  const void *block = nullptr;
  // With p above 0 the value itself must be a pointer of full size and not null, or there would be
  // nothing to copy from.
  if (p > 0 && !(block = held_address(param->addr, size))) return 0;
  if (!room(pos, end, 14 + size + p)) return 0;
  unsigned char *q = *pos;
  put32(q, static_cast<uint32_t>(p));
  put32(q + 4, static_cast<uint32_t>(size));
  put16(q + 8, static_cast<uint16_t>(param->type));
  q[10] = param->flags1;
  q[11] = param->flags2;
  value_out(q + 12, static_cast<const unsigned char *>(param->addr), size, param_class(param->type));
  if (p) std::memcpy(q + 12 + size, block, static_cast<size_t>(p));
  put16(q + 12 + size + p, static_cast<uint16_t>(param->extra));
  *pos = q + 14 + size + p;
  return 1;
}

int Athin_pack_PARAM_INFO_EX(unsigned char **pos, const unsigned char *end, const PARAM_INFO_EX *param) {
  if (!param || !room(pos, end, 8)) return 0;
  for (int i = 0; i < 4; ++i) put16(*pos + 2 * i, static_cast<uint16_t>(param->v[i]));
  *pos += 8;
  return 1;
}

// The fixed part is 4 + 4 + 2 + 1 + 4 = 15 bytes with the value behind it. A record with a size
// but no address is refused.
int Athin_pack_OPTR(unsigned char **pos, const unsigned char *end, const OperandRecord *op) {
  if (!op || op->size < 0 || op->size > THIN_MAX_PAYLOAD || (op->size > 0 && !op->address)) return 0;
  if (!room(pos, end, 15 + op->size)) return 0;
  unsigned char *q = *pos;
  put32(q, static_cast<uint32_t>(op->size));
  put32(q + 4, static_cast<uint32_t>(int32_t{op->sigDigits}));
  put16(q + 8, static_cast<uint16_t>(op->digits));
  q[10] = op->type;
  // Only the low 32 bits of value64 travel.
  put32(q + 11, static_cast<uint32_t>(op->value64));
  // op->type is used as the type class directly, whereas a parameter's type goes through
  // param_class first.
  value_out(q + 15, op->address, op->size, op->type);
  *pos = q + 15 + op->size;
  return 1;
}

// The buffer forms reserve the value's largest size, then pack at pCur.
#define THINBUF_PACK(call, reserve)                                         \
  do {                                                                      \
    if (!Athinbuf_size_check(b, (reserve))) return 0;                       \
    return call;                                                            \
  } while (0)

int Athinbuf_pack_int8_t(Athinbuf *b, int8_t v) {
  // The macro inserts the call as text, so pCur and the end are worked out after the size check
  // and follow a buffer that has moved. Passed to a function as arguments, they would be taken
  // before the growth.
  THINBUF_PACK(Athin_pack_int8_t(&b->pCur, b->pStart + b->nSize, v), 1);
}
int Athinbuf_pack_uint8_t(Athinbuf *b, uint8_t v) {
  THINBUF_PACK(Athin_pack_uint8_t(&b->pCur, b->pStart + b->nSize, v), 1);
}
int Athinbuf_pack_int16_t(Athinbuf *b, int16_t v) {
  THINBUF_PACK(Athin_pack_int16_t(&b->pCur, b->pStart + b->nSize, v), 2);
}
int Athinbuf_pack_uint16_t(Athinbuf *b, uint16_t v) {
  THINBUF_PACK(Athin_pack_uint16_t(&b->pCur, b->pStart + b->nSize, v), 2);
}
int Athinbuf_pack_int32_t(Athinbuf *b, int32_t v) {
  THINBUF_PACK(Athin_pack_int32_t(&b->pCur, b->pStart + b->nSize, v), 4);
}
int Athinbuf_pack_uint32_t(Athinbuf *b, uint32_t v) {
  THINBUF_PACK(Athin_pack_uint32_t(&b->pCur, b->pStart + b->nSize, v), 4);
}
int Athinbuf_compress_int32_t(Athinbuf *b, int32_t v) {
  THINBUF_PACK(Athin_compress_int32_t(&b->pCur, b->pStart + b->nSize, v), 5);
}
int Athinbuf_pack_handle(Athinbuf *b, uint32_t v) {
  THINBUF_PACK(Athin_pack_handle(&b->pCur, b->pStart + b->nSize, v), 5);
}
int Athinbuf_pack_sz(Athinbuf *b, const char *s) {
  size_t len = s ? std::strlen(s) : 0;
  // A string that is too long is refused before the buffer grows for it.
  if (len > THIN_MAX_SZ) return 0;
  THINBUF_PACK(Athin_pack_sz(&b->pCur, b->pStart + b->nSize, s), s ? int64_t(len) + 3 : 2);
}
int Athinbuf_pack_text_value(Athinbuf *b, THIN_TEXT *t) {
  THINBUF_PACK(Athin_pack_text_value(&b->pCur, b->pStart + b->nSize, t), text_wire_size(t));
}
int Athinbuf_pack_PARAM_INFO(Athinbuf *b, const PARAM_INFO *param, int32_t p) {
  // These tests come first because the reserve is computed from param->size, before the inner
  // function could check it.
  if (!param || param->size < 0 || param->size > THIN_MAX_PAYLOAD || p < 0) return 0;
  THINBUF_PACK(Athin_pack_PARAM_INFO(&b->pCur, b->pStart + b->nSize, param, p),
               param->size + p + 14);
}
int Athinbuf_pack_PARAM_INFO_EX(Athinbuf *b, const PARAM_INFO_EX *param) {
  THINBUF_PACK(Athin_pack_PARAM_INFO_EX(&b->pCur, b->pStart + b->nSize, param), 8);
}
int Athinbuf_pack_OPTR(Athinbuf *b, const OperandRecord *op) {
  if (!op || op->size < 0 || op->size > THIN_MAX_PAYLOAD) return 0;
  THINBUF_PACK(Athin_pack_OPTR(&b->pCur, b->pStart + b->nSize, op), op->size + 15);
}

// In the unpack functions for single numbers v may be null, which skips the value; a failure
// leaves both the position and *v unchanged.
int Athin_unpack_int8_t(const unsigned char **pos, const unsigned char *end, int8_t *v) {
  uint8_t u;
  if (!Athin_unpack_uint8_t(pos, end, &u)) return 0;
  if (v) *v = static_cast<int8_t>(u);
  return 1;
}
int Athin_unpack_uint8_t(const unsigned char **pos, const unsigned char *end, uint8_t *v) {
  if (!have(pos, end, 1)) return 0;
  uint8_t u = *(*pos)++;
  if (v) *v = u;
  return 1;
}
int Athin_unpack_int16_t(const unsigned char **pos, const unsigned char *end, int16_t *v) {
  uint16_t u;
  if (!Athin_unpack_uint16_t(pos, end, &u)) return 0;
  if (v) *v = static_cast<int16_t>(u);
  return 1;
}
int Athin_unpack_uint16_t(const unsigned char **pos, const unsigned char *end, uint16_t *v) {
  if (!have(pos, end, 2)) return 0;
  uint16_t u = static_cast<uint16_t>(get16(*pos));
  *pos += 2;
  if (v) *v = u;
  return 1;
}
int Athin_unpack_int32_t(const unsigned char **pos, const unsigned char *end, int32_t *v) {
  uint32_t u;
  if (!Athin_unpack_uint32_t(pos, end, &u)) return 0;
  if (v) *v = static_cast<int32_t>(u);
  return 1;
}
int Athin_unpack_uint32_t(const unsigned char **pos, const unsigned char *end, uint32_t *v) {
  if (!have(pos, end, 4)) return 0;
  uint32_t u = get32(*pos);
  *pos += 4;
  if (v) *v = u;
  return 1;
}

int Athin_uncompress_int32_t(const unsigned char **pos, const unsigned char *end, int32_t *v) {
  if (!have(pos, end, 1)) return 0;
  // The first byte decides the form, as Athin_compress_int32_t never begins a short one with 0x80.
  if (**pos != 0x80) {
    int16_t s;
    if (!Athin_unpack_int16_t(pos, end, &s)) return 0;
    // Widening from int16_t restores the sign: FF FF gives -1, not 65535.
    if (v) *v = s;
    return 1;
  }
  if (!have(pos, end, 5)) return 0;
  if (v) *v = static_cast<int32_t>(get32(*pos + 1));
  *pos += 5;
  return 1;
}

int Athin_unpack_handle(const unsigned char **pos, const unsigned char *end, uint32_t *v) {
  if (!have(pos, end, 1)) return 0;
  // Short handles are unsigned, unlike the compressed numbers, so FE FF is 65279.
  if (**pos != 0xFF) {
    uint16_t u;
    if (!Athin_unpack_uint16_t(pos, end, &u)) return 0;
    if (v) *v = u;
    return 1;
  }
  if (!have(pos, end, 5)) return 0;
  if (v) *v = get32(*pos + 1);
  *pos += 5;
  return 1;
}

int Athin_unpack_num_bytes(const unsigned char **pos, const unsigned char *end, int32_t *n) {
  return Athin_unpack_int32_t(pos, end, n);
}

// Returns a pointer into the payload, not a copy, so it is good only as long as the payload is.
// For n = 0 the pointer is null.
int Athin_unpack_bytes(const unsigned char **pos, const unsigned char *end, int32_t n,
                       const unsigned char **data) {
  if (n < 0 || !have(pos, end, n)) return 0;
  if (data) *data = n ? *pos : nullptr;
  *pos += n;
  return 1;
}

// Works on a copy of the position and moves the caller's only at the end, so a length whose bytes
// are missing does not use up the length field. A length of 0 or less is returned as it came, with
// null data.
int Athin_unpack_n_bytes(const unsigned char **pos, const unsigned char *end, int32_t *n,
                         const unsigned char **data) {
  const unsigned char *p = pos ? *pos : nullptr;
  int32_t len;
  if (!Athin_unpack_int32_t(&p, end, &len)) return 0;
  const unsigned char *d = nullptr;
  if (len > 0 && !Athin_unpack_bytes(&p, end, len, &d)) return 0;
  if (n) *n = len;
  if (data) *data = d;
  *pos = p;
  return 1;
}

// The string stays in the payload and is translated there, so the bytes must be writable and
// should be unpacked only once: with a map set, a second pass would translate them again.
int Athin_unpack_sz(const unsigned char **pos, const unsigned char *end, const char **s) {
  const unsigned char *p = pos ? *pos : nullptr;
  uint16_t n;
  if (!Athin_unpack_uint16_t(&p, end, &n)) return 0;
  if (n == 0) {
    if (s) *s = nullptr;
    *pos = p;
    return 1;
  }
  // Only the last of the n bytes is tested, so a zero further forward ends the string early for C
  // functions.
  if (!have(&p, end, n) || p[n - 1] != 0) return 0;  // no zero: not a C string
  char *text = const_cast<char *>(reinterpret_cast<const char *>(p));
  Athin_translate(text, text, n - 1, 0);
  if (s) *s = text;
  *pos = p + n;
  return 1;
}

// The length and the start of a text value's bytes.
static int read_text(const unsigned char **pos, const unsigned char *end, const unsigned char **data,
                     int32_t *length) {
  // A null pos gives a null p here, and the first read then fails on it.
  const unsigned char *p = pos ? *pos : nullptr;
  uint8_t first;
  if (!Athin_unpack_uint8_t(&p, end, &first)) return 0;
  uint32_t n = first;
  if (first == 255) {
    if (!Athin_unpack_uint32_t(&p, end, &n)) return 0;
    // The long form cannot stand for no value, and the upper limit keeps n - 1 within int32_t.
    if (n == 0 || n > 2147483647u) return 0;
  }
  int32_t len = n ? static_cast<int32_t>(n - 1) : 0;
  if (!have(&p, end, len)) return 0;
  *data = n ? p : nullptr;
  *length = len;
  *pos = p + len;
  return 1;
}

// The text is translated inside the payload and has no closing zero, so it must be used with its
// length. A null t skips the value.
int Athin_unpack_text_value(const unsigned char **pos, const unsigned char *end, THIN_TEXT *t) {
  const unsigned char *data;
  int32_t len;
  if (!read_text(pos, end, &data, &len)) return 0;
  if (data && len) {
    char *text = const_cast<char *>(reinterpret_cast<const char *>(data));
    Athin_translate(text, text, len, 0);
  }
  if (t) {
    t->data = reinterpret_cast<const char *>(data);
    t->length = len;
  }
  return 1;
}

// On entry t->length is the capacity of t->data, on return the number of bytes stored. A longer
// text is cut, but the position moves over all of it: ten bytes into a buffer of four store 4 and
// move 11. No closing zero is added.
int Athin_unpack_text_value_user_buf(const unsigned char **pos, const unsigned char *end, THIN_TEXT *t) {
  if (!t || t->length < 0 || (t->length > 0 && !t->data)) return 0;
  const unsigned char *data;
  int32_t len;
  const unsigned char *p = pos ? *pos : nullptr;
  if (!read_text(&p, end, &data, &len)) return 0;
  int32_t n = len < t->length ? len : t->length;
  if (n) Athin_translate(const_cast<char *>(t->data), reinterpret_cast<const char *>(data), n, 0);
  t->length = n;
  *pos = p;
  return 1;
}

int Athin_unpack_wind(const unsigned char **pos, const unsigned char *end, WIND *w) {
  if (!w || !have(pos, end, 18)) return 0;
  const unsigned char *p = *pos;
  w->top = static_cast<int16_t>(get16(p));
  w->left = static_cast<int16_t>(get16(p + 2));
  w->lines = p[4];  // counts are unsigned: a 132-column window stays 132
  w->columns = p[5];
  unsigned char *members[12] = {&w->reverse, &w->boxed, &w->foreground, &w->background,
                                &w->initial_foreground, &w->initial_background, &w->scroll, &w->wrap,
                                &w->top_text_position, &w->bottom_text_position,
                                &w->foreground_intensity, &w->background_intensity};
  for (int i = 0; i < 12; ++i) *members[i] = p[6 + i];
  *pos += 18;
  return 1;
}

// Reads what Athin_pack_PARAM_INFO wrote. *p_out is the room behind the caller's pointer on entry
// and the number of bytes received on return. The record and the position change only once the
// message has passed every test.
int Athin_unpack_PARAM_INFO(const unsigned char **pos, const unsigned char *end, PARAM_INFO *param,
                            int32_t *p_out) {
  if (!param) return 0;
  const unsigned char *q = pos ? *pos : nullptr;
  int32_t p, size;
  int16_t type, extra;
  uint8_t f1, f2;
  if (!Athin_unpack_int32_t(&q, end, &p) || !Athin_unpack_int32_t(&q, end, &size) ||
      !Athin_unpack_int16_t(&q, end, &type) || !Athin_unpack_uint8_t(&q, end, &f1) ||
      !Athin_unpack_uint8_t(&q, end, &f2))
    return 0;
  // The sum is formed in 64 bits and includes the two bytes of extra, so the later read of extra
  // cannot fail and its result needs no test.
  if (p < 0 || size < 0 || !have(&q, end, int64_t{size} + p + 2)) return 0;
  // The caller's record bounds what the peer may write into it.
  if (param->addr && size > param->size) return 0;
  void *block = nullptr;
  if (p) {
    int32_t capacity = p_out ? *p_out : 0;
    // The target is the address in the caller's own record, never the one in the message, which
    // belongs to the other process.
    block = param->addr ? held_address(param->addr, param->size) : nullptr;
    if (!block || p > capacity) return 0;
  }
  const unsigned char *value = q;
  q += size;
  const unsigned char *pointed = q;
  q += p;
  Athin_unpack_int16_t(&q, end, &extra);
  void *addr = param->addr;
  if (!addr && size > 0) {
    // Without an address the value gets new memory, which is not listed in s_busy_values, so
    // Athin_free_busy_value does not release it.
    addr = Amalloc(static_cast<unsigned>(size), 0, __FILE__, __LINE__, "PARAM_INFO addr", nullptr);
    if (addr) value_in(static_cast<unsigned char *>(addr), value, size, param_class(type));
  } else if (addr && !p) {
    value_in(static_cast<unsigned char *>(addr), value, size, param_class(type));
  }
  if (p) std::memcpy(block, pointed, static_cast<size_t>(p));
  param->addr = addr;
  // The received size replaces the caller's, so a record used again with the same memory admits no
  // more than this until its size is set anew.
  param->size = size;
  param->type = type;
  param->flags1 = f1;
  param->flags2 = f2;
  param->extra = extra;
  if (p_out) *p_out = p;
  *pos = q;
  return 1;
}

int Athin_unpack_PARAM_INFO_EX(const unsigned char **pos, const unsigned char *end, PARAM_INFO_EX *param) {
  if (!param || !have(pos, end, 8)) return 0;
  for (int i = 0; i < 4; ++i) param->v[i] = static_cast<int16_t>(get16(*pos + 2 * i));
  *pos += 8;
  return 1;
}

int Athin_unpack_OPTR(const unsigned char **pos, const unsigned char *end, OperandRecord *op) {
  if (!op) return 0;
  const unsigned char *q = pos ? *pos : nullptr;
  int32_t size, before;
  int16_t digits;
  uint8_t type;
  uint32_t low;
  if (!Athin_unpack_int32_t(&q, end, &size) || !Athin_unpack_int32_t(&q, end, &before) ||
      !Athin_unpack_int16_t(&q, end, &digits) || !Athin_unpack_uint8_t(&q, end, &type) ||
      !Athin_unpack_uint32_t(&q, end, &low))
    return 0;
  if (size < 0 || !have(&q, end, size)) return 0;
  // The record is cleared without freeing anything, so an address it held before must be owned
  // elsewhere.
  std::memset(op, 0, sizeof *op);
  op->size = size;
  op->sigDigits = static_cast<int16_t>(before);
  op->digits = digits;
  op->type = type;
  // The low half is stored as an unsigned number, so the upper half of value64 is zero.
  op->value64 = low;
  if (size > 0) {
    auto *mem = static_cast<unsigned char *>(
        Amalloc(static_cast<unsigned>(size), 0, __FILE__, __LINE__, "pOp->loc", nullptr));
    if (mem) {
      value_in(mem, q, size, type);
      // The list owns this memory. The operand only borrows it, and the caller must not free it.
      s_busy_values.push_back(mem);
    }
    op->address = mem;
  }
  op->valueInside = 0;
  *pos = q + size;
  return 1;
}

// Afterwards the addresses in all operands unpacked so far are dangling, so values that are still
// needed have to be copied first.
void Athin_free_busy_value(void) {
  for (void *p : s_busy_values) Afree(p, __FILE__, __LINE__, nullptr);
  s_busy_values.clear();
}

// dst and src may be the same, which the unpack functions rely on. Without a map the bytes are
// moved unchanged, and the length decides how many, as no zero is looked for or added.
void Athin_translate(char *dst, const char *src, int64_t length, int outbound) {
  if (!dst || !src || length <= 0) return;
  if (!zakterm::thin::translating()) {
    if (dst != src) std::memmove(dst, src, static_cast<size_t>(length));
    return;
  }
  const unsigned char *half = s_map + (outbound ? 256 : 0);
  for (int64_t i = 0; i < length; ++i)
    dst[i] = static_cast<char>(half[static_cast<unsigned char>(src[i])]);
}

// Replaces the map and marks the file as tried, so it is not loaded over this choice later. The
// bytes are not copied: a caller's map has to stay in place while it is in use.
void Athin_set_character_map(const unsigned char *map, int translating) {
  if (s_owned_map && s_owned_map != map) Afree(s_owned_map, __FILE__, __LINE__, nullptr);
  s_owned_map = nullptr;
  s_map_tried = true;
  s_map = map;
  s_translating = translating != 0;
}

}  // extern "C"
