// DIVIDE on opB and opA: the binary path, the decimal long division with
// its quotient-places rules, the kept records and the remainder.
#include <cstring>

#include "cobexec/runtime.h"
#include "runtime/convert/arith.h"
#include "runtime/convert/convert.h"
#include "runtime/convert/digits.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/interp.h"

unsigned char AdividedByZero = 0;
int32_t AVSC2dmax = 0;

namespace cobexec::arith {
namespace {

bool g_quotient_places = false;
OperandRecord g_dividend, g_divisor, g_quotient;
// The records of a DIVIDE that keeps them later (see keep_records_later).
void (*g_keep_later)() = nullptr;
inline void kept_now() {
  if (!g_keep_later) [[likely]] return;
  void (*const keep)() = g_keep_later;
  g_keep_later = nullptr;
  keep();
}

// A dividend with its appended zeros and the quotient: W digits, W/2
// zeros and a normalising carry at most, with room to spare.
constexpr int kDivWide = 2 * CVT_WORK_MAX + 8;

// u (un digits, most significant first) divided by v (vn digits, the first
// not 0); q receives un - vn + 1 digits (un >= vn). u is work space.
// Base-10 long division: the divisor is normalised so that its leading
// digit is at least 5, each quotient digit is estimated from the two
// leading remainder digits and the leading divisor digit, corrected with
// the second divisor digit, and the product added back once when the
// estimate was still one too high.
void long_divide(unsigned char *u, int un, const unsigned char *v, int vn, unsigned char *q) {
  if (vn == 1) {
    // A one-digit divisor: digit by digit with a running remainder.
    int r = 0;
    for (int i = 0; i < un; ++i) {
      const int x = r * 10 + u[i];
      q[i] = static_cast<unsigned char>(x / v[0]);
      r = x % v[0];
    }
    return;
  }
  const int d = 10 / (v[0] + 1);
  unsigned char un_[kDivWide + 1], vn_[kDivWide];
  // Normalise: un_ gets one more leading digit for the carry.
  int carry = 0;
  for (int i = un - 1; i >= 0; --i) {
    const int x = u[i] * d + carry;
    un_[i + 1] = static_cast<unsigned char>(x % 10);
    carry = x / 10;
  }
  un_[0] = static_cast<unsigned char>(carry);
  carry = 0;
  for (int i = vn - 1; i >= 0; --i) {
    const int x = v[i] * d + carry;
    vn_[i] = static_cast<unsigned char>(x % 10);
    carry = x / 10;
  }
  const int m = un - vn;  // quotient digits - 1
  // Only digits outside 0 to 9 (non-numeric data, not validated) leave the
  // leading digit 0: the quotient is then 0 rather than undefined.
  if (vn_[0] == 0) {
    for (int j = 0; j <= m; ++j) q[j] = 0;
    return;
  }
  for (int j = 0; j <= m; ++j) {
    const int top = un_[j] * 10 + un_[j + 1];
    int qhat = top / vn_[0];
    int rhat = top % vn_[0];
    while (qhat >= 10 || qhat * vn_[1] > 10 * rhat + un_[j + 2]) {
      --qhat;
      rhat += vn_[0];
      if (rhat >= 10) break;
    }
    // Multiply and subtract qhat × v from un_[j .. j + vn].
    int borrow = 0, mcarry = 0;
    for (int i = vn - 1; i >= 0; --i) {
      const int p = qhat * vn_[i] + mcarry;
      mcarry = p / 10;
      int t = un_[j + 1 + i] - p % 10 - borrow;
      borrow = t < 0;
      if (borrow) t += 10;
      un_[j + 1 + i] = static_cast<unsigned char>(t);
    }
    int t = un_[j] - mcarry - borrow;
    borrow = t < 0;
    if (borrow) t += 10;
    un_[j] = static_cast<unsigned char>(t);
    if (borrow) {
      // One too high: add the divisor back.
      --qhat;
      int c = 0;
      for (int i = vn - 1; i >= 0; --i) {
        const int s = un_[j + 1 + i] + vn_[i] + c;
        un_[j + 1 + i] = static_cast<unsigned char>(s % 10);
        c = s / 10;
      }
      un_[j] = static_cast<unsigned char>((un_[j] + c) % 10);
    }
    q[j] = static_cast<unsigned char>(qhat);
  }
}

inline int sig_of(const OperandRecord *op, int w) {
  return op->sigDigits < 0 ? 0 : (op->sigDigits > w ? w : op->sigDigits);
}

void divide_binary() {
  g_dividend = opB;
  g_divisor = opA;
  const int64_t a = opA.value64, b = opB.value64;
  if (a == 0) {
    AdividedByZero = 1;
    opB.state = OP_STATE_SIZE_ERROR;
    return;
  }
  const int64_t q = b / a;
  g_quotient = opB;
  g_quotient.type = OP_NBS;
  g_quotient.value64 = q;
  g_quotient.scale = 0;
  g_quotient.valueInside = 1;
  set_binary(&opB, q);
}

void divide_decimal(int places, int remainder) {
  const CvtInfo *cvt = running_cvt();
  const int w = work_length(cvt), half = w / 2;
  if (remainder) {
    g_dividend = opB;
    g_divisor = opA;
    places = half;
  }
  if (quotient_places()) {
    const int p = opA.scale - opB.scale;
    places = AVSC2dmax > p ? AVSC2dmax : p;
  }
  // The divisor's digits, leading zeros skipped.
  const int na = sig_of(&opA, w);
  const unsigned char *v = opA.decDigits + (w - na);
  int dv = na;
  while (dv > 0 && *v == 0) {
    ++v;
    --dv;
  }
  if (dv == 0) {
    AdividedByZero = 1;
    opB.state = OP_STATE_SIZE_ERROR;
    return;
  }
  A_down_scale(&opB, cvt);
  const int nb = sig_of(&opB, w);
  // Shifted left by the divisor's decimal places, keeping W/2 digits.
  int shift = opA.scale < 0 ? -opA.scale : 0;
  if (shift > half - nb) shift = half - nb > 0 ? half - nb : 0;
  const int dd = nb + shift;
  const int sb = opB.scale - shift;
  int q = (dd > dv ? dd - dv : 0) + 1 + (sb - opA.scale) + places + (dv == 1 ? 1 : 0);
  int cut = 0;
  if (q > half) {
    cut = q - half;
    q = half;
  }
  if (q < 0) q = 0;
  const int qscale = -places + cut;

  // Quotient = floor(dividend digits × 10^e / divisor digits).
  unsigned char u[kDivWide];
  const int e = sb - opA.scale + places - cut;
  int un = 0;
  const unsigned char *b = opB.decDigits + (w - nb);
  const int zeros = shift + e;  // appended zeros (negative: low digits dropped)
  if (zeros >= 0) {
    std::memcpy(u, b, static_cast<size_t>(nb));
    int z = zeros;
    if (nb + z > kDivWide) z = kDivWide - nb;
    std::memset(u + nb, 0, static_cast<size_t>(z));
    un = nb + z;
  } else if (nb + zeros > 0) {
    un = nb + zeros;
    std::memcpy(u, b, static_cast<size_t>(un));
  }
  unsigned char quotient[kDivWide];
  int qn = 0;
  if (q > 0 && un >= dv) {
    qn = un - dv + 1;
    long_divide(u, un, v, dv, quotient);
  }
  // Trailing zero digits go while the quotient has decimal places.
  int scale = qscale;
  while (qn > 0 && scale < 0 && quotient[qn - 1] == 0) {
    --qn;
    ++scale;
  }
  if (qn == 0) {
    quotient[0] = 0;
    qn = 1;
  }
  const int sign = opA.sign == opB.sign ? SIGN_POSITIVE : SIGN_NEGATIVE;
  put_decimal(&opB, quotient, qn, scale, sign);
  if (remainder) {
    g_quotient = opB;
    if (quotient_places() && places >= 1 && g_quotient.scale == qscale)
      g_quotient.decDigits[w - 1] = 0;
  }
}

}  // namespace

bool quotient_places() { return g_quotient_places; }
void set_quotient_places(bool on) { g_quotient_places = on; }
OperandRecord *saved_dividend() {
  kept_now();
  return &g_dividend;
}
OperandRecord *saved_divisor() {
  kept_now();
  return &g_divisor;
}
OperandRecord *saved_quotient() {
  kept_now();
  return &g_quotient;
}
void keep_records_later(void (*keep)()) { g_keep_later = keep; }

}  // namespace cobexec::arith

using namespace cobexec;
using namespace cobexec::arith;

extern "C" {

COBEXEC_API void div_num(int places, int remainder) {
  kept_now();  // a divide by zero keeps the quotient before
  AdividedByZero = 0;
  if (remainder && (opA.type == OP_EFP || opB.type == OP_EFP))
    stop_runtime(255, A_STOP_NORMAL, "Remainders not defined for EFP \n");
  if (remainder && (opA.type == OP_NBFP || opB.type == OP_NBFP))
    stop_runtime(255, A_STOP_NORMAL, "Remainders not defined for bigfloat\n");
  const bool floating = opA.type == OP_FLOAT || opB.type == OP_FLOAT;
  if (floating && remainder) {
    g_dividend = opB;
    g_divisor = opA;
  }
  switch (common_entry(kArithDiv, places == 0)) {
    case Path::kDone:
      if (floating && opB.state == OP_STATE_SIZE_ERROR && opB.type == OP_FLOAT &&
          opA.type == OP_FLOAT && opA.floatValue == 0)
        AdividedByZero = 1;
      if (floating && remainder) g_quotient = opB;
      return;
    case Path::kBinary:
      if (!(opB.value64 == INT64_MIN && opA.value64 == -1)) {
        divide_binary();
        return;
      }
      binary_to_decimal(&opA);
      binary_to_decimal(&opB);
      break;
    case Path::kDecimal: break;
  }
  divide_decimal(places, remainder);
}

COBEXEC_API void set_remainder(void) {
  kept_now();
  const CvtInfo *cvt = running_cvt();
  const int w = work_length(cvt);
  if (g_quotient.type == OP_NBS) {
    const uint64_t product =
        static_cast<uint64_t>(g_divisor.value64) * static_cast<uint64_t>(g_quotient.value64);
    opB = g_quotient;
    opB.value64 = static_cast<int64_t>(static_cast<uint64_t>(g_dividend.value64) - product);
    opB.type = OP_NBS;
    opB.scale = 0;
    opB.state = 0;
    opB.valueInside = 1;
    return;
  }
  if (g_quotient.type == OP_FLOAT) {
    if (float_remainder(&g_dividend, &g_divisor, &g_quotient) != kCvtOk)
      opB.state = OP_STATE_SIZE_ERROR;
    return;
  }
  OperandRecord quotient = g_quotient;
  if (!quotient_places()) {
    // The quotient as it was stored: the places the receiver did not keep
    // are zero.
    int k = q_decimal - quotient.scale;
    if (k <= 0) {
      opB = Azero;
      return;
    }
    if (k > w) k = w;
    std::memset(quotient.decDigits + (w - k), 0, static_cast<size_t>(k));
  }
  opB = quotient;
  opA = g_divisor;
  mult_num();
  opA = opB;
  opB = g_dividend;
  sub_num();
}

}  // extern "C"
