// The digit-array form of QNUMs: unpacking, packing (with saturation and
// the negative terminator), rounding, shifting and comparing digit arrays.
#include <cstring>

#include "qm/qval.h"

namespace {

// Writes the base-100 digits d[0..n) (leading and trailing zeros allowed)
// with base-100 exponent e and the sign as a QNUM; returns its length.
int pack100(int sign, int e, const unsigned char *d, int n, unsigned char *out) {
  // Leading zeros go first, so that twenty significant digits are kept.
  int lead = 0;
  while (lead < n && d[lead] == 0) ++lead;
  // Also taken for n = 0. The sign is dropped, so there is no negative zero.
  if (lead == n) {
    out[0] = QNUM_ZERO;
    return 1;
  }
  e -= lead;
  d += lead;
  n -= lead;
  // Excess digits are cut, not rounded. The cut precedes the removal of trailing zeros because it
  // can expose new ones.
  if (n > QNUM_MAXDIG) n = QNUM_MAXDIG;
  while (n > 0 && d[n - 1] == 0) --n;
  if (e < -63) {
    out[0] = QNUM_ZERO;
    return 1;
  }
  const bool neg = sign == 0;
  if (e > 63) {
    // Saturate to the largest (or most negative) value.
    out[0] = neg ? 0 : 255;
    std::memset(out + 1, neg ? 2 : 100, QNUM_MAXDIG);
    return QNUM_MAXLEN;
  }
  if (!neg) {
    // The exponent is now within -63 to 63, so e + 64 is 1 to 127 and fits below the sign bit.
    out[0] = static_cast<unsigned char>(128 + (e + 64));
    for (int i = 0; i < n; ++i) out[1 + i] = static_cast<unsigned char>(d[i] + 1);
    return 1 + n;
  }
  unsigned char digits[QNUM_MAXDIG];
  std::memcpy(digits, d, static_cast<size_t>(n));  // out may alias d's source
  // Complementing exponent and digits makes more negative numbers compare lower byte by byte.
  out[0] = static_cast<unsigned char>(~(e + 64) & 127);
  for (int i = 0; i < n; ++i) out[1 + i] = static_cast<unsigned char>(101 - digits[i]);
  // With all twenty digits in use the end byte has no room and is left out; QINUNPK allows for
  // that.
  if (n < QNUM_MAXDIG) {
    out[1 + n] = QNUM_NEGEND;
    return 2 + n;
  }
  return 1 + n;
}

}  // namespace

// Returns the digit count; the value is 0.d1d2... times the base to the power of exp. Zero gives
// no digits. Decimal output can need 40 places.
extern "C" int QINUNPK(const unsigned char *num, int len, QNUMDIG *d, int base10) {
  d->sign = 128;
  d->exp = 0;
  if (len < 2) return 0;
  if (len > QNUM_MAXLEN) len = QNUM_MAXLEN;
  const unsigned b0 = num[0];
  unsigned char dig[QNUM_MAXDIG];
  int n;
  int e;
  if (b0 & 0x80) {
    e = static_cast<int>(b0 & 127) - 64;
    n = len - 1;
    // A zero byte would wrap to 255 without the test.
    for (int i = 0; i < n; ++i) dig[i] = static_cast<unsigned char>(num[1 + i] > 0 ? num[1 + i] - 1 : 0);
  } else {
    d->sign = 0;
    e = static_cast<int>(~b0 & 127) - 64;
    n = len - 1;
    // A short negative number is taken to end in the end byte; a full one may lack it, and then
    // its last byte is a digit.
    if (n <= 19 || num[len - 1] == QNUM_NEGEND) --n;
    for (int i = 0; i < n; ++i) {
      const int v = 101 - num[1 + i];
      dig[i] = static_cast<unsigned char>(v < 0 ? 0 : (v > 99 ? 99 : v));
    }
  }
  for (int i = 0; i < n; ++i)
    if (dig[i] > 99) dig[i] = 99;
  if (!base10) {
    d->exp = e;
    std::memcpy(d->dig, dig, static_cast<size_t>(n));
    return n;
  }
  int k = 0;
  for (int i = 0; i < n; ++i) {
    // A first pair below 10 yields one decimal digit, so the exponent drops by one: 1.2 is 01 20
    // with exponent 1 and becomes 1, 2 with exponent 1.
    if (i == 0 && dig[0] < 10) {
      d->dig[k++] = dig[0];
      continue;
    }
    d->dig[k++] = static_cast<unsigned char>(dig[i] / 10);
    d->dig[k++] = static_cast<unsigned char>(dig[i] % 10);
  }
  d->exp = (n > 0 && dig[0] < 10) ? 2 * e - 1 : 2 * e;
  if (k > 0 && d->dig[k - 1] == 0) --k;
  return k;
}

extern "C" int QINPACK(const QNUMDIG *d, int count, int base10, unsigned char *out) {
  if (count < 0) count = 0;
  if (!base10) return pack100(d->sign, d->exp, d->dig, count, out);
  if (count > 40) count = 40;
  // -127 maps to the lowest base-100 exponent, -63; anything smaller is zero.
  if (count == 0 || d->exp < -127) {
    out[0] = QNUM_ZERO;
    return 1;
  }
  int lead = 0;
  while (lead < count && d->dig[lead] == 0) ++lead;
  if (lead == count) {
    out[0] = QNUM_ZERO;
    return 1;
  }
  const unsigned char *p = d->dig + lead;
  int n = count - lead;
  const int e10 = d->exp - lead;
  while (n > 0 && p[n - 1] == 0) --n;
  unsigned char h[QNUM_MAXDIG + 1];
  int k = 0;
  int i = 0;
  int e100;
  // Testing against 0 also catches negative odd exponents, whose remainder is -1.
  if (e10 % 2 != 0) {
    // Odd decimal exponent: the first decimal digit stands alone.
    e100 = (e10 + 1) / 2;
    h[k++] = p[i++];
  } else {
    e100 = e10 / 2;
  }
  while (i < n && k < QNUM_MAXDIG) {
    const int hi = p[i++];
    // A missing last digit counts as zero: 0.5 becomes the pair 50.
    const int lo = i < n ? p[i++] : 0;
    h[k++] = static_cast<unsigned char>(hi * 10 + lo);
  }
  return pack100(d->sign, e100, h, k, out);
}

// Rounds half up in magnitude to keep decimals; p indexes the first dropped digit. 123.456 with
// keep 2 has p = 5, and the 6 there raises the 5 before it, giving 123.46.
extern "C" int QINROUND(QNUMDIG *d, int count, int keep) {
  const int p = d->exp + keep;
  if (count <= p) return count;
  if (p < 0) return 0;
  if (d->dig[p] < 5) {
    for (int i = p; i < count; ++i) d->dig[i] = 0;
    return p;
  }
  for (int i = p; i < count; ++i) d->dig[i] = 0;
  int i = p - 1;
  while (i >= 0) {
    if (d->dig[i] < 9) {
      ++d->dig[i];
      return p;
    }
    d->dig[i] = 0;
    --i;
  }
  // Carry out of the first digit.
  d->dig[0] = 1;
  // 9.99 with keep 1 becomes 1 with exponent 2, which is 10. With p = 0 the loop is skipped, so
  // 0.6 becomes 1.
  d->exp += 1;
  return 1;
}

extern "C" int QINSHR(QNUMDIG *d, int count, int places) {
  if (places <= 0) return count;
  int n = count + places;
  if (n > QNUM_MAXDIG) n = QNUM_MAXDIG;
  // Runs from the end because the shift is in place. The exponent is unchanged, and digits pushed
  // past the limit are lost.
  for (int i = n - 1; i >= 0; --i) d->dig[i] = i >= places ? d->dig[i - places] : 0;
  return n;
}

// Compares digits only, so both arrays must already be aligned to the same exponent.
extern "C" int QINCMP(const unsigned char *a, const unsigned char *b, int count) {
  for (int i = 0; i < count; ++i) {
    if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
  }
  return 0;
}
