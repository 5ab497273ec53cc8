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

}  // namespace cobexec::textops
