// The bodies of the arithmetic, counter and register instructions and of
// the arithmetic Ext and Ext2 sub-operations, one function each, named
// after its opcode; the loops' cases decode the operands and call them.
#pragma once

#include <stdint.h>

#include "cobexec/export.h"

extern "C" {
// In-place decimal step of the item at indirect entry `indirect` plus
// `index` (cleared): +1, or -1 with bit 0x80 of format.
COBEXEC_API void incDecI(int indirect, int format);
}

namespace cobexec::ops {

// Opcodes: n the 16-bit operand, b1 / w1 the further operand byte or word.
void AddAB(int n);
void SubAB(int n);
void MultAB(int n);
void DivideAB(int n, int b1);
void Round(int n);
void AddDecI(int n, int w1);
void AddUnsDecI(int n, int w1);
void AddUnsUnsI(int n, int w1);
void AddBin64I(int n, int w1);
void AddBin32I(int n, int w1);
void IncDecI(int n, int b1);
void Ld32I(int n, int b1);
void St32I(int n, int b1);
void Math32(int n);
void MathCnst32(int n);
void Ld64I(int n, int b1);
void St64I(int n, int b1);
void Math64(int n);
void MathCnst64(int n);

// Ext sub-operations.
// CmpNumBEqA, CmpNumBGtA, CmpNumBLtA: operand n decoded and taken as a
// number into opA, compared with opB: 1, 0 or -1 (opB greater, equal, less).
int CmpNumBA(int n);
void LdBZero();
void LdBOne();
void NegB();
void LdBRemain();
void ExpAB(int d);
void DoPower();
// IncDecDirect (2): the display item at Adseg0 + offset.
void IncDecDirect(int offset, int format);
// Ext2 sub-operation 83: the outcome of a DIVIDE by zero under A_CHECKDIV.
void NoSizeError();

// The in-place decimal step on an item's bytes (format: bits 0 to 4 the
// length, 0x20 digit values, 0x40 a separate trailing sign, 0x80 down).
void inc_dec_direct(unsigned char *item, int format);

}  // namespace cobexec::ops
