// ROUNDED: opB rounded half away from zero to the receiving item's decimal
// places before the store, which then drops the excess digits.
#include "runtime/convert/arith.h"
#include "runtime/convert/floatops.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/interp.h"

using namespace cobexec;
using namespace cobexec::arith;

namespace {

// EFP expanded with one digit too many: that digit is dropped, rounding
// half up into the new last digit.
void drop_last_digit_rounded(OperandRecord *op, int w) {
  const int dropped = op->decDigits[w - 1];
  for (int p = w - 1; p > 0; --p) op->decDigits[p] = op->decDigits[p - 1];
  op->decDigits[0] = 0;
  op->scale = static_cast<int16_t>(op->scale + 1);
  if (dropped < 5) return;
  for (int p = w - 1; p >= 0; --p) {
    if (++op->decDigits[p] < 10) break;
    op->decDigits[p] = 0;
  }
}

}  // namespace

namespace cobexec::arith {

void round_to_scale(int e) {
  const CvtInfo *cvt = running_cvt();
  const int w = work_length(cvt);
  // The floating forms are expanded with one digit more than the receiver
  // keeps; that digit decides.
  if (opB.type == OP_NBFP) bigfloat_to_num(&opB, e - 1, cvt);
  if (opB.type == OP_FLOAT) float_to_num(&opB, 0, 1 - e, nullptr, cvt);
  if (opB.type == OP_EFP) {
    exfloat_to_num(&opB, e - 1, cvt);
    drop_last_digit_rounded(&opB, w);
    return;
  }
  if (opB.type == OP_NBS) {
    // A binary value has no fraction digits to round, unless the receiver
    // drops integer digits (a positive scale).
    if (e <= 0) return;
    binary_to_decimal(&opB);
  }
  if (opB.scale >= e) return;
  const int p = w + opB.scale - e;  // the first digit the receiver drops
  const int d = p >= 0 && p < w ? opB.decDigits[p] : 0;
  if (d < 5) return;
  set_one(&opA);
  opA.scale = static_cast<int16_t>(e);
  const uint8_t sign = opB.sign;
  opB.sign = SIGN_POSITIVE;
  add_num();
  opB.sign = sign;
}

}  // namespace cobexec::arith

// The receiving item's decimal places are minus its scale.
extern "C" COBEXEC_API void Around(int places) { round_to_scale(-places); }
