// The floating-point branches of the arithmetic: native float (type 27),
// EFP (39) and the 128-bit float (40). Each step works on opA and opB and
// returns a CvtStatus; until the floating-point code is built every step
// reports kCvtUnsupported and changes nothing, and the arithmetic then
// marks opB with the size-error state so that the store reports it.
#pragma once

#include "runtime/convert/floatops.h"
#include "runtime/internal/operand.h"

namespace cobexec {

// The operation a floating step performs on opB and opA.
enum ArithOp { kArithAdd, kArithSub, kArithMul, kArithDiv };

// opB := opB op opA in native float; the decimal or binary partner is
// converted first. A divide by zero returns kCvtSizeError.
int float_arith(ArithOp op);
// The same in EFP (a decimal or binary partner converted to EFP).
int efp_arith(ArithOp op);
// The same in the 128-bit float.
int bigfloat_arith(ArithOp op);
// Comparison of opB with opA in the floating forms: *result 1, 0 or -1.
int float_compare(int *result);
// opB := opB ± 1 in native float.
int float_step(int delta);
// opB := the floating remainder of the kept dividend, divisor and quotient.
int float_remainder(const OperandRecord *dividend, const OperandRecord *divisor,
                    const OperandRecord *quotient);
// opB := opB to the power n, or to the power opA, in its floating form.
int float_power(int64_t n);
int float_real_power();
// opB := -opB in native float.
int float_negate(OperandRecord *op);

}  // namespace cobexec
