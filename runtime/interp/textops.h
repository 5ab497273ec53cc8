// The character instructions as the loop runs them: operand decoding into
// opA and opB (and the register area) around the MOVE, edit, compare and
// STRING/UNSTRING/INSPECT routines. Each takes the instruction's operand n
// and its further fields.
#pragma once

#include <stdint.h>

namespace cobexec::textops {

void StBA(uint32_t n);
void MovNat(uint32_t n);
void MovNumI(uint32_t n, uint32_t w1);
// StNumEditBA (check 0), StNumEdSzBA (check 1), StAlpEditBA.
void StNumEdit(uint32_t n, int check);
void StAlpEditBA(uint32_t n);
// Op(n) and compare: opB against it (-1, 0, +1).
int CmpBA(uint32_t n);
// Class tests: 1 when the class holds.
int TstAlpha(uint32_t n);
int TstNumeric(uint32_t n);
// The fused compares: 1 when the relation holds.
int CmpDecI(uint32_t n, uint32_t w1, uint8_t relation, uint8_t layout);
int CmpPackI(uint32_t n, uint32_t w1, uint8_t relation, uint8_t digits);
int CmpNum64I(uint32_t n, uint32_t w1, uint8_t relation, uint8_t steps);

void PrepString(uint32_t n);
void StringDelim(uint32_t n);
void StringSize(uint32_t n);
void DelimBefore(uint32_t n);
void DelimAfter(uint32_t n);
void UnstringDelim(uint32_t n, uint8_t all);
void Unstring(uint32_t n);
void PrepInspect(uint32_t n, uint8_t flags);
void Inspect(uint32_t n);
void InspConvert(uint32_t n);
void StPtrA(uint32_t n);

void PrepStrI(uint32_t n);
void PrepStrPtrI(uint32_t n, uint32_t w1);
void StrSizeI(uint32_t n);
void StrDelimI(uint32_t n, uint32_t w1);
void StPtrI(uint32_t n);

// ---- Ext sub-operations ----
// DELIMITER IN, COUNT IN, TALLYING IN into opB; the ON OVERFLOW test.
void LdBDelim();
void LdBCount();
void LdBTally();
void TstOverflow();
// 1 when every byte of opB is in the user class whose bitmap starts at word
// v of the descriptor area.
int TstClass(uint32_t v);
// MOVE from (direction 0) or to the command line, Op(n) the program's item.
void MovSpecial(uint32_t n, int direction);
int CmpNatChars(uint32_t n);

// ---- Ext2 sub-operations: Op(n) is opA, opB the sender ----
void MoveWide(uint32_t n);
void CvtBA(uint32_t n);
void OpMoveUnicode(uint32_t n);
void OpMoveUniEd(uint32_t n);
void OpMoveUniNumEd(uint32_t n, int check);
// AuFillA2U over length bytes of Op(n) with the character c.
void OpFillUnicode(uint32_t n, uint8_t c, uint16_t length);
// Address table entries: source x + index, target w + index2; the target
// starts with fill bytes of c in the encoding, then count source bytes.
void OpMovLeadIU(uint32_t x, uint32_t w, uint8_t count, uint8_t fill, uint8_t c);
// b against Op(n) in the program's encoding (-1, 0, +1 or another sign).
int CmpBAU(uint32_t n);
// StdDescriptor x with index; with the refmod flag (bit 0 of the flags or
// length byte, or bit 0 of b for TstNumNSUI) its reference-modified part.
int TstNumNSUI(uint32_t x, uint8_t b);
// The pairs follow the length byte in the code; each returns the bytes of
// pairs read.
int ReplAllI(uint32_t x, uint8_t length_byte, const unsigned char *pairs);
int ReplLeadI(uint32_t x, uint8_t length_byte, const unsigned char *pair);
// 1 when the relation of the flags' high bits holds.
int CmpCnstRM(uint32_t x, uint8_t flags, uint8_t c);
int CmpRM(uint32_t x, uint32_t d, uint8_t flags);
// The encoded STRING, UNSTRING and INSPECT steps, as the plain ones.
void PrepStringU(uint32_t n);
void StringDelimU(uint32_t n);
void StringSizeU(uint32_t n);
void UnstringDelimU(uint32_t n, uint8_t all);
void UnstringU(uint32_t n);
void PrepInspectU(uint32_t n, uint8_t flags);
void InspectU(uint32_t n);
void DelimBeforeU(uint32_t n);
void DelimAfterU(uint32_t n);
void InspConvertU(uint32_t n);

}  // namespace cobexec::textops
