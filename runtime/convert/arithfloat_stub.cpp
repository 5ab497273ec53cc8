// Stand-ins for the floating-point arithmetic steps until the floating-point
// code is built: each reports that the form is not available.
#include "runtime/convert/arithfloat.h"

namespace cobexec {

int float_arith(ArithOp) { return kCvtUnsupported; }
int efp_arith(ArithOp) { return kCvtUnsupported; }
int bigfloat_arith(ArithOp) { return kCvtUnsupported; }
int float_compare(int *) { return kCvtUnsupported; }
int float_step(int) { return kCvtUnsupported; }
int float_remainder(const OperandRecord *, const OperandRecord *, const OperandRecord *) {
  return kCvtUnsupported;
}
int float_power(int64_t) { return kCvtUnsupported; }
int float_real_power() { return kCvtUnsupported; }
int float_negate(OperandRecord *) { return kCvtUnsupported; }

}  // namespace cobexec
