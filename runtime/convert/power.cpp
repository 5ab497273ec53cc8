// Exponentiation of COMPUTE: integer powers by repeated multiplication and
// real powers as exp(exponent × ln base) with series in the decimal work
// form, every divide with half the work length of places.
#include <cstdint>
#include <cstring>

#include "runtime/convert/int128.h"
#include "runtime/convert/arith.h"
#include "runtime/convert/arithfloat.h"
#include "runtime/convert/digits.h"
#include "runtime/convert/numerr.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/interp.h"

using namespace cobexec;
using namespace cobexec::arith;

namespace {

inline int wlen() { return work_length(running_cvt()); }
inline int half() { return wlen() / 2; }

bool is_float_kind(int t) { return t == OP_FLOAT || t == OP_EFP || t == OP_NBFP; }

bool is_zero(const OperandRecord &op) {
  if (op.type == OP_NBS) return op.value64 == 0;
  const int w = wlen();
  const int sig = op.sigDigits < 0 ? 0 : (op.sigDigits > w ? w : op.sigDigits);
  for (int i = w - sig; i < w; ++i)
    if (op.decDigits[i]) return false;
  return true;
}

// The work registers as a small calculator: each step runs one operation
// of opB and opA and collects a size error in *error.
struct Calc {
  bool error = false;
  OperandRecord take() {
    if (opB.state == OP_STATE_SIZE_ERROR) error = true;
    return opB;
  }
  OperandRecord add(const OperandRecord &x, const OperandRecord &y) {
    opB = x;
    opA = y;
    add_num();
    return take();
  }
  OperandRecord sub(const OperandRecord &x, const OperandRecord &y) {
    opB = x;
    opA = y;
    sub_num();
    return take();
  }
  OperandRecord mul(const OperandRecord &x, const OperandRecord &y) {
    opB = x;
    opA = y;
    mult_num();
    return take();
  }
  OperandRecord div(const OperandRecord &x, const OperandRecord &y) {
    opB = x;
    opA = y;
    div_num(half(), 0);
    return take();
  }
};

OperandRecord one() {
  OperandRecord r;
  set_one(&r);
  return r;
}

OperandRecord integer(int64_t n) {
  OperandRecord r{};
  r.value64 = n;
  binary_to_decimal(&r);
  return r;
}

// A constant of 20 digits and scale -19.
OperandRecord constant(const char *digits) {
  unsigned char d[20];
  for (int i = 0; i < 20; ++i) d[i] = static_cast<unsigned char>(digits[i] - '0');
  OperandRecord r{};
  put_decimal(&r, d, 20, -19, SIGN_POSITIVE);
  return r;
}

const char kLn10[] = "23025850929940456840";
const char kLn2[] = "06931471805599453094";
const char kLog2e[] = "14426950408889634073";

// Beyond this many sequential multiplications the rest of an integer power
// is formed by squaring, so that a huge exponent cannot hold the run.
constexpr uint64_t kSequentialLimit = 32767;

// x to the power m (m >= 0) by squaring; for the tail of a huge power.
OperandRecord power_by_squaring(Calc &c, OperandRecord x, uint64_t m) {
  OperandRecord r = one();
  while (m && !c.error) {
    if (m & 1) r = c.mul(r, x);
    m >>= 1;
    if (m) x = c.mul(x, x);
  }
  return r;
}

// A decimal with all fraction digits 0 (or none).
bool fraction_is_zero(const OperandRecord &op) {
  if (op.scale >= 0) return true;
  const int w = wlen();
  for (int i = 0; i < -op.scale && i < w; ++i)
    if (op.decDigits[w - 1 - i]) return false;
  return true;
}

// An inline decimal operand's value as n x 10^e with n free of trailing
// zeros; false for zero or more digits than 128 bits hold.
bool integer_form(const OperandRecord &op, u128 *n, int *e) {
  const int w = wlen();
  const int sig = op.sigDigits < 0 ? 0 : (op.sigDigits > w ? w : op.sigDigits);
  int first = w - sig, last = w - 1, scale = op.scale;
  while (first < w && op.decDigits[first] == 0) ++first;
  if (first == w) return false;
  while (op.decDigits[last] == 0) {
    --last;
    ++scale;
  }
  if (last - first + 1 > 38) return false;
  u128 v = 0;
  for (int i = first; i <= last; ++i) v = v * 10 + op.decDigits[i];
  *n = v;
  *e = scale;
  return true;
}

// v to the power k, false when the product outgrows 128 bits.
bool checked_power(u128 v, uint64_t k, u128 *out) {
  u128 r = 1;
  for (uint64_t i = 0; i < k; ++i)
    if (mul_overflow128(r, v, &r)) return false;
  *out = r;
  return true;
}

uint64_t gcd(uint64_t a, uint64_t b) {
  while (b) {
    const uint64_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// The series leaves an exact power a few units low in its last places
// (16 ** 0.5 as 3.9999...), which a truncating store would carry into
// the receiver. When y, rounded to 15 digits, is exactly base ** (p / q)
// (y^q = base^p, or y^q x base^p = 1 for a negative exponent, in integer
// arithmetic) that exact value is the result; otherwise the series' own.
bool exact_power(const OperandRecord &base, const OperandRecord &exponent, const OperandRecord &y,
                 OperandRecord *exact) {
  constexpr int kDigits = 15;
  constexpr uint64_t kMaxTerm = 64;
  u128 b, x, approx;
  int eb, ex, ey;
  if (!integer_form(base, &b, &eb) || !integer_form(exponent, &x, &ex) || !integer_form(y, &approx, &ey))
    return false;
  if (ex >= 0) return false;  // a whole exponent is the integer power
  // p / q = x / 10^-ex, reduced.
  if (-ex > 19 || x > UINT64_MAX) return false;
  uint64_t q = 1;
  for (int i = 0; i < -ex; ++i) q *= 10;
  uint64_t p = static_cast<uint64_t>(x);
  const uint64_t g = gcd(p, q);
  p /= g;
  q /= g;
  if (p > kMaxTerm || q > kMaxTerm) return false;
  // y rounded to kDigits significant digits.
  int count = 0;
  for (u128 t = approx; t; t /= 10) ++count;
  while (count > kDigits) {
    const int last = static_cast<int>(approx % 10);
    approx /= 10;
    ++ey;
    --count;
    if (count == kDigits && last >= 5) ++approx;
  }
  while (approx % 10 == 0) {
    approx /= 10;
    ++ey;
  }
  u128 yq, bp;
  if (!checked_power(approx, q, &yq) || !checked_power(b, p, &bp)) return false;
  const int64_t ten_y = static_cast<int64_t>(ey) * static_cast<int64_t>(q);
  const int64_t ten_b = static_cast<int64_t>(eb) * static_cast<int64_t>(p);
  if (exponent.sign != SIGN_NEGATIVE) {
    if (yq != bp || ten_y != ten_b) return false;
  } else {
    u128 product;
    if (mul_overflow128(yq, bp, &product)) return false;
    int64_t zeros = 0;
    while (product % 10 == 0) {
      product /= 10;
      ++zeros;
    }
    if (product != 1 || ten_y + ten_b + zeros != 0) return false;
  }
  unsigned char digits[kDigits];
  int n = 0;
  for (u128 t = approx; t; t /= 10) digits[kDigits - 1 - n++] = static_cast<unsigned char>(t % 10);
  if (ey + n > half() || ey < -half()) return false;
  OperandRecord r{};
  put_decimal(&r, digits + kDigits - n, n, ey, SIGN_POSITIVE);
  *exact = r;
  return true;
}

}  // namespace

extern "C" {

COBEXEC_API void do_power(int64_t n) {
  if (is_float_kind(opB.type)) {
    if (float_power(n) != kCvtOk) opB.state = OP_STATE_SIZE_ERROR;
    return;
  }
  if (opB.type == OP_NBS) binary_to_decimal(&opB);
  const uint8_t entry_state = opB.state;
  const OperandRecord base = opB;
  const uint64_t m = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  Calc c;
  OperandRecord r;
  if (m < 2) {
    r = one();
    if (m == 1) r = c.mul(r, base);
  } else {
    r = base;
    uint64_t e = 1;
    while (e <= m / 2 && !c.error) {
      r = c.mul(r, r);
      e *= 2;
    }
    uint64_t rest = m - e;
    if (!c.error && rest > kSequentialLimit) {
      r = c.mul(r, power_by_squaring(c, base, rest - kSequentialLimit));
      rest = kSequentialLimit;
    }
    for (; rest > 0 && !c.error; --rest) {
      r = c.mul(r, base);
      // A zero product stays zero.
      if (is_zero(r)) break;
    }
  }
  if (n < 0 && !c.error) r = c.div(one(), r);
  opB = r;
  if (opB.sigDigits > half()) A_down_scale(&opB, running_cvt());
  if (c.error || entry_state == OP_STATE_SIZE_ERROR) opB.state = OP_STATE_SIZE_ERROR;
}

COBEXEC_API void do_int_power(void) { do_power(A_cvt_long(&opA, running_cvt())); }

COBEXEC_API void do_real_power(void) {
  const CvtInfo *cvt = running_cvt();
  const int w = work_length(cvt);
  if (is_float_kind(opA.type) || is_float_kind(opB.type)) {
    if (float_real_power() != kCvtOk) opB.state = OP_STATE_SIZE_ERROR;
    return;
  }
  if (opB.type == OP_NBS) binary_to_decimal(&opB);
  if (opA.type != OP_NBS && opA.decDigits[w - 1] > 9) Anum_err(&opA);
  if (opB.decDigits[w - 1] > 9) Anum_err(&opB);
  if (opA.type == OP_NBS) {
    do_power(opA.value64);
    return;
  }
  if (fraction_is_zero(opA)) {
    do_power(A_cvt_long(&opA, cvt));
    return;
  }
  if (is_zero(opB)) {
    if (opA.sign == SIGN_NEGATIVE) opB.state = OP_STATE_SIZE_ERROR;
    else opB = Azero;
    return;
  }
  if (opB.sign == SIGN_NEGATIVE) {
    opB.state = OP_STATE_SIZE_ERROR;
    return;
  }
  const unsigned char saved_flag = AdividedByZero;
  const uint8_t entry_state = opB.state;
  const OperandRecord exponent = opA;
  const OperandRecord base = opB;
  Calc c;

  // a. base = m × 10^k with m in [0.1, 1): k from the digits' positions.
  int sig = opB.sigDigits > w ? w : opB.sigDigits;
  while (sig > 0 && opB.decDigits[w - sig] == 0) --sig;
  const int k = sig + opB.scale;
  OperandRecord mant = opB;
  mant.scale = static_cast<int16_t>(-sig);
  OperandRecord log = c.mul(constant(kLn10), integer(k));
  // b. m doubled below 0.7, ln 2 taken off each time.
  OperandRecord point7{};
  const unsigned char seven = 7;
  put_decimal(&point7, &seven, 1, -1, SIGN_POSITIVE);
  const OperandRecord ln2 = constant(kLn2);
  const OperandRecord two = integer(2);
  while (!c.error) {
    opB = mant;
    opA = point7;
    if (cmp_num() >= 0) break;
    mant = c.mul(mant, two);
    log = c.sub(log, ln2);
  }
  // c. ln m = 2 (y + y³/3 + y⁵/5 + …), y = (m - 1) / (m + 1).
  const OperandRecord y = c.div(c.sub(mant, one()), c.add(mant, one()));
  const OperandRecord y2 = c.mul(y, y);
  OperandRecord sum = y, power = y;
  for (int odd = 3; !c.error && odd < 1000; odd += 2) {
    power = c.mul(power, y2);
    const OperandRecord term = c.div(power, integer(odd));
    if (c.error || is_zero(term)) break;
    sum = c.add(sum, term);
  }
  log = c.add(log, c.mul(sum, two));
  const OperandRecord x = c.mul(log, exponent);
  // d. n = integer part of x × log2 e; r = x - n × ln 2.
  OperandRecord xl = c.mul(x, constant(kLog2e));
  const int64_t n = A_cvt_long(&xl, cvt);
  const OperandRecord r = n == 0 ? x : c.sub(x, c.mul(integer(n), ln2));
  // e. e^r = 1 + r + r²/2! + …
  OperandRecord er = c.add(one(), r), term = r;
  for (int i = 2; !c.error && i < 1000; ++i) {
    term = c.div(c.mul(term, r), integer(i));
    if (c.error || is_zero(term)) break;
    er = c.add(er, term);
  }
  // f. × 2^n.
  if (n != 0 && !c.error) {
    opB = integer(2);
    do_power(n);
    const OperandRecord p = c.take();
    er = c.mul(er, p);
  }
  opB = er;
  AdividedByZero = saved_flag;
  // g.
  if (is_zero(opB)) c.error = true;
  if (opB.sigDigits > half()) A_down_scale(&opB, cvt);
  OperandRecord exact;
  if (!c.error && exact_power(base, exponent, opB, &exact)) opB = exact;
  if (c.error || entry_state == OP_STATE_SIZE_ERROR) opB.state = OP_STATE_SIZE_ERROR;
}

}  // extern "C"
