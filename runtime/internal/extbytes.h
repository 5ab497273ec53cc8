// What the Ext and Ext2 sub-operation files share: their operand bytes read
// at APgmPC (each read moving past it), the running program's object version
// and conversion settings, and the data address of a segment and offset.
#pragma once

#include <stdint.h>

#include "runtime/internal/interp.h"
#include "support/stdlib/internal/endian.h"

namespace cobexec::extops {

inline uint8_t next_byte() { return *APgmPC++; }
inline uint16_t next_word() {
  const uint16_t w = kelmo::load_be16(APgmPC);
  APgmPC += 2;
  return w;
}
// A `d` or `v` operand of Ext: one byte, or two by bit 7 of s.
inline uint32_t operand(int s) { return (s & 0x80) ? next_word() : next_byte(); }

// Decodes descriptor d into r; the decoder's target stays as it was.
inline void load_into(OperandRecord *r, uint32_t d) {
  OperandRecord *saved = opPtr;
  opPtr = r;
  A_load_op(d);
  opPtr = saved;
}

inline int object_version() { return Ainterp ? Ainterp->version : 0; }
inline const CvtInfo *program_cvt() { return Ainterp && Ainterp->cvt ? Ainterp->cvt : running_cvt(); }

// Byte offset of data segment segment: before object version 73 through the
// segment table (null for a segment the program does not have), from 73 on
// at segment * 65536 + offset from the data base.
inline unsigned char *segment_address(int segment, uint16_t offset) {
  const InterpProgram *pg = Ainterp;
  if (!pg || !pg->dseg) return nullptr;
  if (pg->version < 73)
    return segment < pg->dseg_count && pg->dseg[segment] ? pg->dseg[segment] + offset : nullptr;
  return pg->dseg[0] ? pg->dseg[0] + static_cast<size_t>(segment) * 65536u + offset : nullptr;
}

}  // namespace cobexec::extops
