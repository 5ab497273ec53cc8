// Products and quotients beyond 64 bits as the digit form makes them:
// wide products kept to the work length, DIVIDE's quotient and REMAINDER.

#include "runtime/interp/fastpath/internal.h"

namespace cobexec::fast::detail {

namespace {
// floor(b * 10^z / a) (a not 0), z places at most 19 at a time: the
// remainder stays below a, so each step fits 128 bits. False when the
// quotient would reach 10^38.
bool scaled_quotient(uint64_t b, int z, uint64_t a, u128 *q) {
  if (z <= kMaxDigits && b <= ~0ull / kPow10[z]) {
    *q = b * kPow10[z] / a;  // on 64 bits
    return true;
  }
  const uint64_t q0 = b / a;  // (the remainder from it: in 32 bits one division)
  u128 qq = q0, r = b - q0 * a;
  while (z > 0) {
    const int k = z > 19 ? 19 : z;
    if (qq >= kPow10Wide.of[38 - k]) return false;
    const u128 x = r * kPow10Wide.of[k];
    qq = qq * kPow10Wide.of[k] + div_rem128(x, a, &r);
    z -= k;
  }
  *q = qq;
  return true;
}

void kept_record(OperandRecord *r, u128 v, int scale, int sign) {
  unsigned char digits[40];
  int n = 0;
  unsigned char reversed[40];
  do {
    reversed[n++] = static_cast<unsigned char>(v % 10);
    v /= 10;
  } while (v != 0 && n < 40);
  for (int i = 0; i < n; ++i) digits[i] = reversed[n - 1 - i];
  *r = Azero;
  arith::put_decimal(r, digits, n, scale, sign);
}

}  // namespace

bool digit_form_divide(uint64_t b, int sb, uint64_t a, int sa, int places, int half, DigitQuotient *out) {
  const DivideShape shape = divide_shape(b, sb, a, sa, places, half);
  const int dv = shape.dv, q = shape.q, cut = shape.cut, qscale = shape.qscale, zeros = shape.zeros,
            un = shape.un;
  u128 quot = 0;
  int qn = 0;
  if (q > 0 && un >= dv) {
    qn = un - dv + 1;
    if (zeros >= 0) {
      if (!scaled_quotient(b, zeros, a, &quot)) return false;
    } else {
      quot = (b / kPow10[-zeros]) / a;  // -zeros < nb <= 18
    }
  }
  out->full = quot;
  int scale = qscale;
  if (quot == 0) {
    if (scale < 0) scale += qn < -scale ? qn : -scale;  // every digit a zero
  } else {
    while (qn > 0 && scale < 0) {
      u128 q10;
      if (quot >> 64) {
        u128 r10;
        q10 = div_rem128(quot, 10, &r10);
        if (r10 != 0) break;
      } else {
        const uint64_t v = static_cast<uint64_t>(quot);
        if (v % 10 != 0) break;
        q10 = v / 10;
      }
      quot = q10;
      --qn;
      ++scale;
    }
  }
  out->value = quot;
  out->scale = scale;
  out->cut = cut;
  return true;
}

KeptDivide g_kept;

void keep_divide_records() {
  KeptDivide &k = g_kept;
  if (k.develop) {
    DigitQuotient d;
    // (Taken only where the digit form develops it: below 10^38.)
    if (digit_form_divide(k.dividend, k.dividend_scale, k.divisor, k.divisor_scale, k.half, k.half, &d)) {
      k.quotient = d.value;
      k.quotient_scale = d.scale;
    }
    k.develop = false;
  }
  kept_record(arith::saved_dividend(), k.dividend, k.dividend_scale, k.dividend_sign);
  kept_record(arith::saved_divisor(), k.divisor, k.divisor_scale, k.divisor_sign);
  kept_record(arith::saved_quotient(), k.quotient, k.quotient_scale, k.quotient_sign);
}

bool remainder_of_stored(uint64_t b, int sb, uint64_t a, int sa, u128 t, int k, int qs, int half, u128 *r,
                         int *s) {
  if (t >= kPow10Wide.of[20]) return false;
  // The product of the divisor and the quotient with its last k places
  // zero: its digits and places as the digit form keeps them.
  const int tdigits = t ? wide_digits(t) + k : 1;
  if (digit_count(a) + tdigits > 2 * half) return false;
  const u128 base = static_cast<u128>(a) * t;
  const int pm = base ? wide_digits(base) + k : 0;
  int ps = qs + sa;
  int sig = pm > -ps ? pm : -ps;
  u128 p;
  if (sig > half) {
    if (pm + ps > half) return false;
    const int drop = sig - half;
    p = drop <= k ? base * kPow10Wide.of[k - drop] : (drop - k >= 39 ? 0 : base / kPow10Wide.of[drop - k]);
    ps += drop;
  } else {
    p = base * kPow10Wide.of[k];
  }
  // dividend - product, aligned on the smaller scale.
  const int low = sb < ps ? sb : ps;
  if (sb - low > 20 || ps - low > 38) return false;
  const u128 x = static_cast<u128>(b) * kPow10Wide.of[sb - low];
  const u128 y = p * kPow10Wide.of[ps - low];  // at most x
  if (y > x) return false;
  u128 diff = x - y;
  int ds = low;
  if (!wide_as_kept(&diff, &ds, half)) return false;
  *r = diff;
  *s = ds;
  return true;
}

}  // namespace cobexec::fast::detail

