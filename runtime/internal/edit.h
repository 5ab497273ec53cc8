// MOVE into edited items: numeric-edited (zero suppression, check
// protection, floating and fixed insertion, CR and DB, BLANK WHEN ZERO),
// alphanumeric-, national- and wide-edited, and the encoded edited kinds.
#pragma once

#include <stdint.h>

#include "cobexec/export.h"
#include "runtime/internal/operand.h"

extern "C" {
// The fill character of zero suppression (a space).
COBEXEC_API extern unsigned char Asuppress_char;
// When not 0, the currency sign in force instead of the program's.
COBEXEC_API extern unsigned char Acurrency;
// Set while the screen ACCEPT runs: the decimal point then comes from the
// screen manager.
COBEXEC_API extern int Aaccepting;
// Size error of MOVE and arithmetic (1).
COBEXEC_API extern int16_t cond2;
}

namespace cobexec::edit {

// Edit pictures: byte 0 the floating or suppression symbol (0: none; "*"
// check protection), byte 1 unused, then (symbol, count) pairs ending at
// the symbol "S".
constexpr int kPictureStart = 2;

// The screen manager's decimal point while accepting (null: the program's).
extern int (*accept_decimal_point)();

// Numeric-edited MOVE of b into a (a->picture set). With check, a size error
// sets *condition and cond2 to 1 and leaves a unchanged; otherwise
// *condition becomes 0. condition may be null.
void move_n_edit(OperandRecord *a, OperandRecord *b, int check, int16_t *condition);
// The plain pictures (only 9, Z, the comma and the point; no sign, floating
// insertion, check protection or BLANK WHEN ZERO) edited without the work
// form: the room positions into out, exactly as move_n_edit writes them,
// from the digit characters given, the first of the weight the item's first
// digit has. false (out partly written) for another picture or one with more
// digit positions than available.
bool edit_plain(unsigned char *out, int64_t room, const unsigned char *pic,
                const unsigned char *digits, int available);
void move_n_unicode_edit(OperandRecord *a, OperandRecord *b, int check, int16_t *condition);
// Alphanumeric-edited MOVE; national-edited (34) and wide-edited (38)
// receivers go to their own routines.
void move_a_edit(OperandRecord *a, OperandRecord *b);
void move_nat_edit(OperandRecord *a, OperandRecord *b);
void move_wide_edit(OperandRecord *a, OperandRecord *b);
void move_unicode_edit(OperandRecord *a, OperandRecord *b);

// Opcode bodies (a decoded from the std descriptor with its picture set):
// StNumEditBA, StNumEdSzBA, StAlpEditBA; Ext2 OpMoveUniNumEd(BA),
// OpMoveUniNumEdSzBA, OpMoveUniEd.
inline void StNumEditBA(OperandRecord *a, OperandRecord *b, int16_t *condition) {
  move_n_edit(a, b, 0, condition);
}
inline void StNumEdSzBA(OperandRecord *a, OperandRecord *b, int16_t *condition) {
  move_n_edit(a, b, 1, condition);
}
inline void StAlpEditBA(OperandRecord *a, OperandRecord *b) { move_a_edit(a, b); }
inline void OpMoveUniNumEd(OperandRecord *a, OperandRecord *b, int16_t *condition) {
  move_n_unicode_edit(a, b, 0, condition);
}
inline void OpMoveUniNumEdSzBA(OperandRecord *a, OperandRecord *b, int16_t *condition) {
  move_n_unicode_edit(a, b, 1, condition);
}
inline void OpMoveUniEd(OperandRecord *a, OperandRecord *b) { move_unicode_edit(a, b); }

}  // namespace cobexec::edit
