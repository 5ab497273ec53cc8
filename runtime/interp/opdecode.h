// Operand decoding (runtime/interp/opdecode.cpp): the short way for the common
// descriptors is on by default; the tests decode with it and without it and
// compare.
#pragma once

#include <stdint.h>

#include "runtime/internal/interp.h"
#include "runtime/internal/operand.h"

namespace cobexec {
extern bool g_short_decode;

// The numeric descriptor kinds the instructions that take a number decode
// in line: unsigned and signed display, packed and big-endian binary.
inline constexpr uint64_t kInlineNumericKinds =
    1ull << OP_NSU | 1ull << OP_NSS | 1ull << OP_NIS | 1ull << OP_NPS | 1ull << OP_NPP |
    1ull << OP_NBU | 1ull << OP_NBS;

// The part of a short descriptor (segment 0, one-byte size) both short
// ways decode alike: the address plus the pending subscript, which is used
// up, the size and the type.
inline void place_short(OperandRecord *r, const InterpProgram *pg, const unsigned char *p) {
  const int64_t offset = static_cast<int64_t>(p[2] << 8 | p[3]) + Arca.index;
  Arca.index = 0;
  r->valueInside = 0;
  r->address = pg->dseg[0] + offset;
  r->size = p[1];
  r->type = static_cast<uint8_t>(p[0] & 0x3F);
}

// A_load_op's short way for a numeric descriptor of segment 0 with a
// one-byte size, in line: the same record and the pending subscript used
// up; false, with nothing changed, for every other descriptor.
inline bool inline_numeric_decode(OperandRecord *r, uint32_t operand) {
  const InterpProgram *pg = Ainterp;
  if (!g_short_decode || pg->version <= 4 || pg->hp_compat) return false;
  const unsigned char *p = pg->desc + 2 * static_cast<size_t>(operand);
  const uint8_t head = p[0];
  if ((head & 0xC0) != 0 || p[1] == 0 || !(kInlineNumericKinds >> (head & 0x3F) & 1)) return false;
  place_short(r, pg, p);
  r->digits = p[4];
  r->scale = static_cast<int8_t>(p[5]);
  return true;
}

// The same for an alphanumeric or alphabetic descriptor when no reference
// modification is pending (the record's digits and scale 0).
inline bool inline_text_decode(OperandRecord *r, uint32_t operand) {
  const InterpProgram *pg = Ainterp;
  if (!g_short_decode || pg->version <= 4 || pg->hp_compat || Arca.refmod) return false;
  const unsigned char *p = pg->desc + 2 * static_cast<size_t>(operand);
  const uint8_t head = p[0];
  if ((head & 0xC0) != 0 || p[1] == 0 || ((head & 0x3F) != OP_ALPHANUM && (head & 0x3F) != OP_ALPHABETIC))
    return false;
  place_short(r, pg, p);
  r->digits = r->scale = 0;
  return true;
}

}  // namespace cobexec
