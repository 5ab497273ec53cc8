// The floating-point branches of the arithmetic on opA and opB: native
// float (type 27), EFP (39) and the 128-bit float (40). The common entry of
// the operations dispatches here only when an operand has one of these
// forms. Each step returns a CvtStatus; a result that leaves its range, a
// NaN and a zero divisor set opB's state to 100 (the size error).
#pragma once

#include "runtime/convert/floatops.h"
#include "runtime/internal/operand.h"

namespace cobexec {

// The operation a floating step performs on opB and opA.
enum ArithOp { kArithAdd, kArithSub, kArithMul, kArithDiv };

// opB := opB op opA in native float; the other operand is converted first.
// A divide by zero sets the state 100 with the largest double.
int float_arith(ArithOp op);
// The same in EFP (a decimal or binary partner converted to EFP); a zero
// divisor leaves opB unchanged with the state 100 and AdividedByZero 1.
int efp_arith(ArithOp op);
// The same in the 128-bit float.
int bigfloat_arith(ArithOp op);
// Comparison of opB with opA in the floating forms: *result 1, 0 or -1.
int float_compare(int *result);
// opB := opB ± 1 in its floating form.
int float_step(int delta);
// opB := the floating remainder of the kept dividend, divisor and quotient.
int float_remainder(const OperandRecord *dividend, const OperandRecord *divisor,
                    const OperandRecord *quotient);
// opB := opB to the power n, or to the power opA, in its floating form.
int float_power(int64_t n);
int float_real_power();

}  // namespace cobexec
