// Products and quotients beyond 64 bits as the digit form makes them:
// wide products kept to the work length, DIVIDE's quotient and REMAINDER.
// (The parts' shared declarations: include internal.h.)

#pragma once

#include "runtime/interp/fastpath/store.h"

namespace cobexec::fast::detail {

// A wide product p (below 10^38) at scale s as the digit form keeps it:
// more than half the work length of digits (the places counted) loses
// fraction digits, truncated; false when its integer part alone has more
// (the size error of the instructions).
inline int wide_digits(u128 v);
inline bool wide_as_kept(u128 *p, int *s, int half) {
  const int m = wide_digits(*p);
  int sig = m > -*s ? m : -*s;
  if (sig <= half) return true;
  if (m + *s > half) return false;
  const int drop = sig - half;
  *p = wide_div_pow10(*p, drop);
  *s += drop;
  return true;
}

// A wide value (p at scale s) as the digits of a receiver of the given
// digits and scale: fraction digits beyond its own and high-order digits
// beyond its digits dropped.
inline uint64_t wide_aligned(u128 p, int s, const Item &it) {
  if (s < it.scale) {
    p = wide_div_pow10(p, it.scale - s);
    return p >> 64 ? static_cast<uint64_t>(p % kPow10[it.digits]) : static_cast<uint64_t>(p) % kPow10[it.digits];
  }
  const int k = s - it.scale;
  if (k >= it.digits) return 0;
  const uint64_t kept = p >> 64 ? static_cast<uint64_t>(p % kPow10[it.digits - k])
                                : static_cast<uint64_t>(p) % kPow10[it.digits - k];
  return kept * kPow10[k];
}

// The digits of 2^(b - 1) for each bit length b of 65 to 128: a value of
// that bit length has them or one more (2^b is below ten times 2^(b - 1)).
struct WideDigitsAt {
  uint8_t of[129];
  constexpr WideDigitsAt() : of() {
    u128 p = pow10_128(0);
    for (int b = 1; b <= 64; ++b) p = p * 2;  // 2^64
    for (int b = 65; b <= 128; ++b) {
      int m = 0;
      while (m <= 38 && p >= kPow10Wide.of[m]) ++m;
      of[b] = static_cast<uint8_t>(m);
      p = p * 2;
    }
  }
};
inline constexpr WideDigitsAt kWideDigitsAt;

// The digits of v (0 for 0).
inline int wide_digits(u128 v) {
  const uint64_t high = static_cast<uint64_t>(v >> 64);
  if (!high) return digit_count(static_cast<uint64_t>(v));
  const int m = kWideDigitsAt.of[128 - __builtin_clzll(high)];  // 20 to 39
  return m + (m <= 38 && v >= kPow10Wide.of[m]);
}

// DIVIDE of the magnitudes b (at 10^sb) by a (at 10^sa, not 0) with the
// given places, as the digit form's long division develops it under a
// work length of 2 * half: the dividend's digits counted as the digit
// form counts them, the divisor's places appended to it within half
// digits, the quotient's digits limited to half (cut: the places that
// lost), its value, and its scale once the trailing zero places are
// dropped. False: a quotient beyond 128 bits (not taken).
struct DigitQuotient {
  u128 full;   // at 10^(cut - places)
  u128 value;  // at 10^scale, the trailing zero places dropped
  int scale;
  int cut;
};
// The shape of that long division: the divisor's and the dividend's digit
// counts, the quotient's digits (q, after the cut), the places cut, the
// quotient's scale, the zeros appended to the dividend (negative:
// dropped) and the digits of the dividend so extended.
struct DivideShape {
  int dv, nb, q, cut, qscale, zeros, un;
};
inline DivideShape divide_shape(uint64_t b, int sb, uint64_t a, int sa, int places, int half) {
  DivideShape d;
  d.dv = digit_count(a);
  int nb = digit_count(b);
  if (nb < -sb) nb = -sb;
  if (nb < 1) nb = 1;
  d.nb = nb;
  int shift = sa < 0 ? -sa : 0;
  if (shift > half - nb) shift = half - nb > 0 ? half - nb : 0;
  const int dd = nb + shift, sbp = sb - shift;
  int q = (dd > d.dv ? dd - d.dv : 0) + 1 + (sbp - sa) + places + (d.dv == 1 ? 1 : 0);
  d.cut = 0;
  if (q > half) {
    d.cut = q - half;
    q = half;
  }
  d.q = q;
  d.qscale = -places + d.cut;
  d.zeros = shift + sbp - sa + places - d.cut;
  d.un = d.zeros >= 0 ? nb + d.zeros : (nb + d.zeros > 0 ? nb + d.zeros : 0);
  return d;
}
bool digit_form_divide(uint64_t b, int sb, uint64_t a, int sa, int places, int half, DigitQuotient *out);

// DIVIDE ... GIVING's common case: digit_form_divide's full quotient where
// nothing is cut and it is worked out on 64 bits (the places appended to
// the dividend fit them), without the trailing zero places it drops
// (only the remainder reads those). False: left to digit_form_divide.
[[gnu::always_inline]] inline bool quick_quotient(uint64_t b, int sb, uint64_t a, int sa, int places, int half,
                                                  uint64_t *out) {
  const int dv = digit_count(a);
  int nb = digit_count(b);
  if (nb < -sb) nb = -sb;
  if (nb < 1) nb = 1;
  int shift = sa < 0 ? -sa : 0;
  if (shift > half - nb) shift = half - nb > 0 ? half - nb : 0;
  const int dd = nb + shift, sbp = sb - shift;
  const int q = (dd > dv ? dd - dv : 0) + 1 + (sbp - sa) + places + (dv == 1 ? 1 : 0);
  if (q > half) return false;  // a cut
  const int zeros = shift + sbp - sa + places;
  if (q <= 0) {
    *out = 0;
    return true;
  }
  if (zeros >= 0) {
    uint64_t scaled;  // (the test of the product without a second division)
    if (zeros > kMaxDigits || mul_overflow64(b, kPow10[zeros], &scaled)) return false;
    *out = scaled / a;  // below a's digits: 0, as the long division leaves it
    return true;
  }
  if (nb + zeros <= 0) {  // no digit of the dividend left
    *out = 0;
    return true;
  }
  if (-zeros > kMaxDigits) return false;
  *out = (b / kPow10[-zeros]) / a;
  return true;
}

// What a DIVIDE ... REMAINDER taken here leaves for the digit form's
// records (the dividend, the divisor and the quotient it keeps for the
// remainder): made only when something reads them, from these values.
// (The records' values are all that the remainder made from them shows.)
struct KeptDivide {
  uint64_t dividend, divisor;
  u128 quotient;
  int dividend_scale, divisor_scale, quotient_scale;
  int dividend_sign, divisor_sign, quotient_sign;
  // The quotient still to be developed (digit_form_divide to half places):
  // the 64-bit way of DIVIDE ... REMAINDER does not need it itself.
  bool develop;
  int half;
};
extern KeptDivide g_kept;
void keep_divide_records();

// The remainder of DIVIDE ... REMAINDER as the digit form makes it from
// the quotient q (at 10^qs) kept by the divide: the quotient as stored in
// its receiver (of scale rs: its places beyond are zero), times the
// divisor a (at 10^sa), taken from the dividend b (at 10^sb), each result
// kept to half digits as the digit form keeps it. *r at 10^*s; false when
// not taken (a size error, values beyond 128 bits).
// Its part from t on, the quotient as stored (at 10^(qs + k), k > 0).
bool remainder_of_stored(uint64_t b, int sb, uint64_t a, int sa, u128 t, int k, int qs, int half, u128 *r,
                         int *s);
inline bool digit_form_remainder(uint64_t b, int sb, uint64_t a, int sa, u128 q, int qs, int rs, int half, u128 *r,
                          int *s) {
  int k = rs - qs;
  if (k <= 0) {  // no place dropped by the store: no remainder
    *r = 0;
    *s = 0;
    return true;
  }
  if (k > 2 * half) k = 2 * half;
  return remainder_of_stored(b, sb, a, sa, wide_div_pow10(q, k), k, qs, half, r, s);
}

}  // namespace cobexec::fast::detail
