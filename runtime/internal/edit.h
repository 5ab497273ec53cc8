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
// insertion, check protection or BLANK WHEN ZERO) compiled into one step a
// position and edited without the work form, exactly as move_n_edit edits
// them.
constexpr int kPlainRoom = 64;           // positions of an item compiled
constexpr int kPlainPictureBytes = 96;   // picture bytes read at most
struct PlainEdit {
  int positions;  // positions written (the item's, or fewer if the picture ends)
  int digits;     // digit positions among them
  bool suppress;  // zero suppression from the first position
  unsigned char steps[kPlainRoom];  // '9', 'Z', ',' or '.'
};
// The picture for an item of room positions into *e: the number of picture
// bytes read (the picture is the same while they are), 0 for another kind
// of picture.
int compile_plain(const unsigned char *pic, int64_t room, PlainEdit *e);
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
