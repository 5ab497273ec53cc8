// MOVE between character kinds (alphanumeric, national, wide, encoded), the
// text of a sending operand, wide compaction, the descriptor-driven numeric
// MOVE, the command-line MOVE and the general conversion entry.
#pragma once

#include <stdint.h>

#include "cobexec/export.h"
#include "cobexec/libcall.h"
#include "runtime/internal/interp.h"  // Apadch, the pad byte of alphanumeric MOVE
#include "runtime/internal/operand.h"
#include "runtime/internal/program.h"

// The runtime's scratch area (the STRING, UNSTRING and INSPECT tables).
constexpr int kTmpSize = 18432;

extern "C" {
COBEXEC_API extern unsigned char Atmp[kTmpSize];
// The general item conversion with the running program's settings.
COBEXEC_API int Aconvert(ArgumentDescriptor *target, ArgumentDescriptor *source, int flag);
COBEXEC_API int zak_convert(ArgumentDescriptor *target, ArgumentDescriptor *source, int flag);
}

namespace cobexec::mv {

// Codes of the character kinds.
inline bool is_national(int t) { return t >= OP_NATIONAL && t <= OP_NATIONAL_EDITED; }
inline bool is_wide(int t) { return t >= OP_WIDE && t <= OP_WIDE_EDITED; }
inline bool is_encoded(int t) { return t >= OP_UNSU && t <= OP_UITEM; }

// The running program's collating table (256 weights) or null, its object
// version (0 when none runs) and the encoding kind of its encoded items.
const unsigned char *collating_table();
int object_version();
int program_encoding();

// The text of op as an alphanumeric sender sees it: its own bytes, or for a
// numeric value held in the record its digits (op->size becomes the digit
// count). The digit text lives in a static buffer until the next call.
unsigned char *A_alpha_ptr(OperandRecord *op);

// A wide operand as single-byte text: a pair (0, l) becomes l, any other pair
// stays two bytes. The compacted text is built in a scratch buffer, never
// over the item, so the item keeps its value; restore() points the operand
// back at its item. Compactions do not nest.
struct WideCompaction {
  unsigned char *address = nullptr;
  int64_t size = 0;
  unsigned char *heap = nullptr;
  bool active = false;
};
// False (operand unchanged) when a buffer cannot be had.
bool wide_compact(OperandRecord *op, WideCompaction *saved);
void wide_expand(OperandRecord *op, WideCompaction *saved);

// Converts ss bytes of text (nat: a national sender) into double-byte
// characters at dst, as many as room bytes hold; returns the bytes written
// and stores in *used the sending bytes consumed.
int64_t to_national(const unsigned char *s, int64_t ss, bool nat, unsigned char *dst, int64_t room,
                    int64_t *used);

// MOVE of b into a (a alphanumeric, national, wide or encoded).
void move_alpha(OperandRecord *a, OperandRecord *b);
void move_national(OperandRecord *a, OperandRecord *b);
void move_wide(OperandRecord *a, OperandRecord *b);
void move_unicode(OperandRecord *a, OperandRecord *b);

// MOVE to (direction 0) or from (any other) the command line, with a the
// program's item and b the work record the command line is set up in.
void Amove_special(OperandRecord *a, OperandRecord *b, int direction);

// The numeric MOVE between std descriptors source and target of the running
// program, Arca's index added to the source address and index2 to the
// target's (both cleared). An index outside the table moves nothing.
void AmoveNumeric(int source, int target);

// Opcode bodies: StBA (Op(n) decoded into a, then move_alpha), MovNat,
// MovNumI; Ext MovSpecial; Ext2 MoveWide and OpMoveUnicode.
inline void StBA(OperandRecord *a, OperandRecord *b) { move_alpha(a, b); }
inline void MovNat(OperandRecord *a, OperandRecord *b) { move_national(a, b); }
inline void MoveWide(OperandRecord *a, OperandRecord *b) { move_wide(a, b); }
inline void OpMoveUnicode(OperandRecord *a, OperandRecord *b) { move_unicode(a, b); }
inline void MovSpecial(OperandRecord *a, OperandRecord *b, int direction) {
  Amove_special(a, b, direction);
}

}  // namespace cobexec::mv
