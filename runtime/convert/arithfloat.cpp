// The floating-point branches of the arithmetic on opA and opB: each
// brings the other operand into the floating form that leads (the 128-bit
// float over native float over EFP) and runs that form's operation.
#include "runtime/convert/arithfloat.h"

#include <cmath>
#include <cfloat>

#include "runtime/convert/arith.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/interp.h"

namespace cobexec {
namespace {

// Runs the arithmetic, comparisons, steps, remainders and powers on the shared records opA and
// opB, with opB as the left operand and the place of the result. The native and EFP paths first
// rewrite the operands in place through to_float and to_efp, while the 128-bit path computes on
// BIGFLOAT copies and stores through set_quad. Arithmetic failures are left in opB.state; the
// returned code tells whether the form was handled.
constexpr BIGFLOAT kQuadZero = {{0, 0, 0, 0, 0, 0, 0, 0}};

inline bool quad_nan(const BIGFLOAT &v) { return (v.w[0] & 0x7FFF) == 0x7FFF; }
// The exponent field alone decides, so a zero that carries a sign bit counts as zero too.
inline bool quad_zero(const BIGFLOAT &v) { return (v.w[0] & 0x7FFF) == 0; }

// Any numeric operand as native float (type 27).
void to_float(OperandRecord *op) {
  switch (op->type) {
    case OP_FLOAT:
      return;
    case OP_EFP:
      exfloat_to_float(op);
      return;
    case OP_NBFP: {
      const BIGFLOAT v = opnum_to_bigfloat(op, running_cvt());
      double d = qtod(v);
      // qtod turns a NaN into 0.0, so v itself has to be tested. A value such as 1e400 gives an
      // infinite d and ends as DBL_MAX.
      if (quad_nan(v) || !std::isfinite(d)) {
        // NaN reads as 0.0 and a value beyond the double range as an
        // infinity; neither may pass as the statement's result.
        op->state = OP_STATE_SIZE_ERROR;
        d = quad_nan(v) ? 0 : (d < 0 ? -DBL_MAX : DBL_MAX);
      }
      op->floatValue = d;
      op->type = OP_FLOAT;
      op->size = 8;
      // The double holds its own sign, so this field is positive for negative values as well.
      op->sign = SIGN_POSITIVE;
      op->valueInside = 1;
      return;
    }
    default:
      float_to_float(op, running_cvt());
      return;
  }
}

void to_efp(OperandRecord *op) {
  if (op->type != OP_EFP) num_to_exfloat(op, op, running_cvt());
}

// An EFP constant ±1.
void efp_unit(OperandRecord *op, int delta) {
  OperandRecord one = Azero;
  one.value64 = delta < 0 ? -1 : 1;
  one.type = OP_NBS;
  num_to_exfloat(&one, op, running_cvt());
}

// b^n by squaring and multiplying; a negative n takes the reciprocal.
BIGFLOAT quad_power(BIGFLOAT b, int64_t n) {
  // Negating as unsigned keeps the most negative n defined: its magnitude is 2^63.
  uint64_t m = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  // For n = 10 (binary 1010) r picks up b^2 and then b^8. With n = 0 the loop is skipped and the
  // result is 1, for a zero base too.
  BIGFLOAT r = ltoq(1);
  while (m) {
    if (m & 1) r = mulq(r, b);
    m >>= 1;
    if (m) b = mulq(b, b);
  }
  return n < 0 ? divq(ltoq(1), r) : r;
}

// An integral 128-bit value within the 64-bit range.
bool quad_integer(const BIGFLOAT &v, int64_t *n) {
  if (quad_nan(v)) return false;
  if (compq(floorq(v), v) != 0) return false;
  // Magnitudes from 2^62 up are refused, which keeps the value well inside what qtol can return.
  if ((v.w[0] & 0x7FFF) >= 16383 + 62) return false;
  *n = qtol(v);
  return true;
}

inline int sign_of(int c) { return (c > 0) - (c < 0); }

}  // namespace

int float_arith(ArithOp op) {
  to_float(&opA);
  to_float(&opB);
  // opB carries the state of the result, so a range error met while converting opA has to be
  // copied over.
  if (opA.state == OP_STATE_SIZE_ERROR) opB.state = OP_STATE_SIZE_ERROR;
  switch (op) {
    case kArithAdd: float_add(&opB, &opA); break;
    case kArithSub: float_sub(&opB, &opA); break;
    case kArithMul: float_mult(&opB, &opA); break;
    case kArithDiv: float_div(&opB, &opA); break;
  }
  return kCvtOk;
}

int efp_arith(ArithOp op) {
  const CvtInfo *cvt = running_cvt();
  to_efp(&opA);
  to_efp(&opB);
  // A failed conversion leaves no usable operand, so the operation is skipped and the error ends
  // up in opB whichever side it came from.
  if (opA.state == OP_STATE_SIZE_ERROR || opB.state == OP_STATE_SIZE_ERROR) {
    opB.state = OP_STATE_SIZE_ERROR;
    return kCvtOk;
  }
  switch (op) {
    case kArithAdd:
      exfloat_add(&opA, &opB, cvt);
      break;
    case kArithSub:
      // b - a is computed as b + (-a), which changes opA's own sign.
      opA.sign = opA.sign == SIGN_NEGATIVE ? SIGN_POSITIVE : SIGN_NEGATIVE;
      exfloat_add(&opA, &opB, cvt);
      break;
    case kArithMul:
      exfloat_multiply(&opA, &opB, cvt);
      break;
    case kArithDiv:
      // A divisor that cannot be normalised is taken as zero; opB's value is then left as it was.
      if (!exfloat_normalize(&opA)) {
        AdividedByZero = 1;
        opB.state = OP_STATE_SIZE_ERROR;
        break;
      }
      exfloat_divide(&opA, &opB);
      break;
  }
  return kCvtOk;
}

int bigfloat_arith(ArithOp op) {
  const CvtInfo *cvt = running_cvt();
  const BIGFLOAT a = opnum_to_bigfloat(&opA, cvt);
  const BIGFLOAT b = opnum_to_bigfloat(&opB, cvt);
  BIGFLOAT r = kQuadZero;
  switch (op) {
    case kArithAdd: r = addq(b, a); break;
    case kArithSub: r = subq(b, a); break;
    case kArithMul: r = mulq(b, a); break;
    case kArithDiv:
      // divq(0, 0) is zero; a statement's quotient by zero is a size error.
      if (quad_zero(a)) {
        opB.state = OP_STATE_SIZE_ERROR;
        return kCvtOk;
      }
      r = divq(b, a);
      break;
  }
  set_quad(&opB, r);
  return kCvtOk;
}

int float_compare(int *result) {
  if (opA.type == OP_NBFP || opB.type == OP_NBFP) {
    const CvtInfo *cvt = running_cvt();
    *result = sign_of(compq(opnum_to_bigfloat(&opB, cvt), opnum_to_bigfloat(&opA, cvt)));
  } else if (opA.type == OP_FLOAT || opB.type == OP_FLOAT) {
    // Both records are rewritten here, so after a comparison opA and opB may have another type
    // than before.
    to_float(&opA);
    to_float(&opB);
    *result = float_cmp(&opB, &opA);
  } else {
    to_efp(&opA);
    to_efp(&opB);
    *result = sign_of(exfloat_compare(&opA, &opB));
  }
  return kCvtOk;
}

int float_step(int delta) {
  switch (opB.type) {
    case OP_FLOAT:
      float_inc(&opB, delta);
      return kCvtOk;
    case OP_NBFP:
      set_quad(&opB, addq(opnum_to_bigfloat(&opB, running_cvt()), ltoq(delta)));
      return kCvtOk;
    case OP_EFP: {
      OperandRecord one;
      // The sign of delta alone counts in this branch, since efp_unit builds 1 or -1; the other
      // two branches add delta itself.
      efp_unit(&one, delta);
      exfloat_add(&one, &opB, running_cvt());
      return kCvtOk;
    }
    default:
      return kCvtUnsupported;
  }
}

int float_remainder(const OperandRecord *dividend, const OperandRecord *divisor,
                    const OperandRecord *quotient) {
  float_set_remainder(&opB, dividend, divisor, quotient);
  return kCvtOk;
}

int float_power(int64_t n) {
  const CvtInfo *cvt = running_cvt();
  switch (opB.type) {
    case OP_FLOAT: {
      // Copying opB gives the exponent record the native float type and size; its value is then
      // replaced by n.
      OperandRecord e = opB;
      e.floatValue = static_cast<double>(n);
      float_pow(&opB, &e);
      return kCvtOk;
    }
    case OP_NBFP: {
      const BIGFLOAT b = opnum_to_bigfloat(&opB, cvt);
      // quad_power would have to divide 1 by zero here, so the case is settled first and opB keeps
      // its value.
      if (quad_zero(b) && n < 0) {
        opB.state = OP_STATE_SIZE_ERROR;
        return kCvtOk;
      }
      set_quad(&opB, quad_power(b, n));
      return kCvtOk;
    }
    case OP_EFP: {
      OperandRecord e = Azero;
      e.type = OP_NBS;
      e.value64 = n;
      // The exponent is converted in place, from the binary form to EFP, because exfloat_power
      // takes both operands as EFP records.
      num_to_exfloat(&e, &e, cvt);
      exfloat_power(&opB, &e, cvt);
      return kCvtOk;
    }
    default:
      return kCvtUnsupported;
  }
}

int float_real_power() {
  const CvtInfo *cvt = running_cvt();
  if (opA.type == OP_NBFP || opB.type == OP_NBFP) {
    const BIGFLOAT e = opnum_to_bigfloat(&opA, cvt);
    const BIGFLOAT b = opnum_to_bigfloat(&opB, cvt);
    int64_t n = 0;
    // An integral exponent goes through quad_power, so a negative base works: (-8)^3 gives -512,
    // where powq would take the logarithm of -8 and return NaN.
    if (quad_integer(e, &n)) {
      if (quad_zero(b) && n < 0) {
        opB.state = OP_STATE_SIZE_ERROR;
        return kCvtOk;
      }
      set_quad(&opB, quad_power(b, n));
    } else if (quad_zero(b) && compq(e, kQuadZero) > 0) {
      // The logarithm of zero is NaN, so powq could not give 0^0.5 = 0.
      set_quad(&opB, kQuadZero);
    } else {
      // exp(e log b): a negative or zero base gives NaN, the size error.
      set_quad(&opB, powq(b, e));
    }
    return kCvtOk;
  }
  if (opA.type == OP_FLOAT || opB.type == OP_FLOAT) {
    to_float(&opA);
    to_float(&opB);
    float_pow(&opB, &opA);
    return kCvtOk;
  }
  to_efp(&opA);
  to_efp(&opB);
  exfloat_power(&opB, &opA, cvt);
  return kCvtOk;
}

}  // namespace cobexec
