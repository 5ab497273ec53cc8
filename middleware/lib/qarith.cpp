// The four operations and the square root on QNUMs, in base-100 digit
// arrays: exact up to 20 digits, truncated beyond, never allocating.
#include <cstring>

#include "qm/qnum.h"

namespace {

// A number shorter than two bytes counts as zero and comes out as the single byte QNUM_ZERO. The
// copy is a memmove because out may be a itself, as when QINSQRT passes its estimate g for both.
int copy_num(const unsigned char *a, int la, unsigned char *out) {
  if (la < 2) {
    out[0] = QNUM_ZERO;
    return 1;
  }
  if (la > QNUM_MAXLEN) la = QNUM_MAXLEN;
  std::memmove(out, a, static_cast<size_t>(la));
  return la;
}

int zero(unsigned char *out) {
  out[0] = QNUM_ZERO;
  return 1;
}

// a + b, with b's sign flipped when negate_b.
int add(const unsigned char *a, int la, const unsigned char *b, int lb, bool negate_b,
        unsigned char *out) {
  // With b zero the sign flip does not matter, so a is copied unchanged.
  if (lb < 2) return copy_num(a, la, out);
  if (la < 2) {
    if (!negate_b) return copy_num(b, lb, out);
    QNUMDIG nb;
    const int n = QINUNPK(b, lb, &nb, 0);
    // Sign 128 marks a positive number and 0 a negative one.
    nb.sign = nb.sign ? 0 : 128;
    return QINPACK(&nb, n, 0, out);
  }
  QNUMDIG x;
  QNUMDIG y;
  int nx = QINUNPK(a, la, &x, 0);
  int ny = QINUNPK(b, lb, &y, 0);
  if (negate_b) y.sign = y.sign ? 0 : 128;
  // From here x has the larger exponent, so only y ever needs shifting. The flip of y's sign is
  // already done and travels with the swap.
  if (x.exp < y.exp) {
    QNUMDIG t = x;
    x = y;
    y = t;
    const int tn = nx;
    nx = ny;
    ny = tn;
  }
  const int diff = x.exp - y.exp;
  if (diff >= QNUM_MAXDIG) {
    ny = 0;  // every digit of y lies beyond the twentieth
  } else {
    ny = QINSHR(&y, ny, diff);
  }
  int n = nx > ny ? nx : ny;
  // Both arrays are padded to the same n digits, since the loops below read x and y at every index
  // under n.
  for (int i = nx; i < n; ++i) x.dig[i] = 0;
  for (int i = ny; i < n; ++i) y.dig[i] = 0;
  QNUMDIG r;
  r.exp = x.exp;
  if (x.sign == y.sign) {
    r.sign = x.sign;
    int carry = 0;
    for (int i = n - 1; i >= 0; --i) {
      const int s = x.dig[i] + y.dig[i] + carry;
      // Sums are stored one slot to the right to keep r.dig[0] free for a final carry. For 99 + 1,
      // dig[1] becomes 0, the carry 1 goes to dig[0] and the exponent rises from 1 to 2.
      r.dig[i + 1] = static_cast<unsigned char>(s % 100);
      carry = s / 100;
    }
    if (carry) {
      r.dig[0] = static_cast<unsigned char>(carry);
      r.exp += 1;
      return QINPACK(&r, n + 1, 0, out);
    }
    // Without a carry the spare first slot is closed again.
    std::memmove(r.dig, r.dig + 1, static_cast<size_t>(n));
    return QINPACK(&r, n, 0, out);
  }
  const QNUMDIG *big = &x;
  const QNUMDIG *small = &y;
  // With unlike signs the smaller magnitude is taken from the larger, so the last borrow is zero.
  // The exponents are aligned by now, so comparing digits is enough.
  if (QINCMP(y.dig, x.dig, n) > 0) {
    big = &y;
    small = &x;
  }
  r.sign = big->sign;
  int borrow = 0;
  for (int i = n - 1; i >= 0; --i) {
    int s = big->dig[i] - small->dig[i] - borrow;
    borrow = s < 0;
    if (s < 0) s += 100;
    r.dig[i] = static_cast<unsigned char>(s);
  }
  // Leading zero digits are dropped by the packer, lowering the exponent.
  return QINPACK(&r, n, 0, out);
}

// The exponent counts base-100 digits before the point; it is zero or negative for values below 1.
int exponent_of(const unsigned char *a, int la) {
  QNUMDIG d;
  QINUNPK(a, la, &d, 0);
  return d.exp;
}

}  // namespace

extern "C" int QINADD(const unsigned char *a, int la, const unsigned char *b, int lb, unsigned char *out) {
  return add(a, la, b, lb, false, out);
}

extern "C" int QINSUB(const unsigned char *a, int la, const unsigned char *b, int lb, unsigned char *out) {
  return add(a, la, b, lb, true, out);
}

extern "C" int QINMUL(const unsigned char *a, int la, const unsigned char *b, int lb, unsigned char *out) {
  if (la < 2 || lb < 2) return zero(out);
  QNUMDIG x;
  QNUMDIG y;
  const int nx = QINUNPK(a, la, &x, 0);
  const int ny = QINUNPK(b, lb, &y, 0);
  int acc[44] = {0};
  // Column sums are left unreduced here: a product is at most 9801, so twenty of them fit an int
  // easily. Index i + j + 1 leaves slot 0 for the last carry. For 50 * 50, acc[1] is 2500 and the
  // pass below turns it into 25 and 0.
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j) acc[i + j + 1] += x.dig[i] * y.dig[j];
  const int n = nx + ny;
  for (int k = n - 1; k > 0; --k) {
    acc[k - 1] += acc[k] / 100;
    acc[k] %= 100;
  }
  QNUMDIG r;
  r.sign = x.sign == y.sign ? 128 : 0;
  r.exp = x.exp + y.exp;
  for (int k = 0; k < n; ++k) r.dig[k] = static_cast<unsigned char>(acc[k]);
  // A zero first digit lowers the exponent by one; QINPACK skips it.
  return QINPACK(&r, n, 0, out);
}

extern "C" int QINDIV(const unsigned char *a, int la, const unsigned char *b, int lb, unsigned char *out) {
  // The divisor is tested first, so zero divided by zero fails as well.
  if (lb < 2) return QNUM_FAIL;
  if (la < 2) return zero(out);
  QNUMDIG x;
  QNUMDIG y;
  const int nx = QINUNPK(a, la, &x, 0);
  const int m = QINUNPK(b, lb, &y, 0);
  if (m == 0) return QNUM_FAIL;
  // The remainder as m + 1 base-100 digits, compared against the divisor
  // padded with one zero digit in front.
  unsigned char rem[QNUM_MAXDIG + 2] = {0};
  unsigned char div[QNUM_MAXDIG + 2] = {0};
  std::memcpy(div + 1, y.dig, static_cast<size_t>(m));
  QNUMDIG q;
  q.sign = x.sign == y.sign ? 128 : 0;
  // This is the exponent if the first step already yields a nonzero digit; each leading zero then
  // lowers it. For 1 / 2 it starts at 1, the first step gives 0 and drops it to 0, and the next
  // gives 50, which is 0.50.
  q.exp = m + x.exp - y.exp;
  int nq = 0;
  int significant = 0;
  for (int k = 0; significant < QNUM_MAXDIG && nq < 44; ++k) {
    // rem = rem * 100 + the next digit of the dividend.
    for (int i = 0; i < m; ++i) rem[i] = rem[i + 1];
    // Past the end of the dividend zeros are brought down, which produces the fraction digits.
    rem[m] = k < nx ? x.dig[k] : 0;
    int digit = 0;
    // The remainder was below the divisor before the new digit came in, so at most 99 subtractions
    // fit and the count is a valid base-100 digit.
    while (QINCMP(rem, div, m + 1) >= 0) {
      int borrow = 0;
      for (int i = m; i >= 0; --i) {
        int s = rem[i] - div[i] - borrow;
        borrow = s < 0;
        if (s < 0) s += 100;
        rem[i] = static_cast<unsigned char>(s);
      }
      ++digit;
    }
    if (digit == 0 && significant == 0) {
      q.exp -= 1;  // a leading zero of the quotient
    } else {
      q.dig[nq++] = static_cast<unsigned char>(digit);
      ++significant;
    }
    bool rem_zero = true;
    for (int i = 0; i <= m; ++i) rem_zero = rem_zero && rem[i] == 0;
    // A zero remainder alone must not end the loop: in 101 / 1 it is zero after the first digit,
    // while a 1 is still to be brought down.
    if (rem_zero && k + 1 >= nx) break;
  }
  return QINPACK(&q, nq, 0, out);
}

// Newton's method: g is repeatedly lowered by half of g - a/g. For 16 the start is 2, then 5, then
// 4.1, closing in on 4.
extern "C" int QINSQRT(const unsigned char *a, int la, unsigned char *out) {
  if (la < 2) return zero(out);
  if (!(a[0] & 0x80)) return QNUM_FAIL;
  unsigned char src[QNUM_BUFLEN];
  const int ls = copy_num(a, la, src);
  QNUMDIG d;
  QINUNPK(src, ls, &d, 0);
  const int e = d.exp;
  // The trailing + 1 keeps the estimate above zero, so the first division has a valid divisor.
  int start = d.dig[0] / 10 + (10 * e - 10 > 0 ? 10 * e - 10 : 0) + 1;
  unsigned char g[QNUM_BUFLEN];
  int lg = QCVI42N(start, g);
  unsigned char two[QNUM_BUFLEN];
  const int ltwo = QCVI42N(2, two);
  // The cap ends the loop when truncated digits keep the difference from getting small enough.
  for (int iter = 0; iter < 200; ++iter) {
    unsigned char q[QNUM_BUFLEN];
    unsigned char dd[QNUM_BUFLEN];
    const int lq = QINDIV(src, ls, g, lg, q);
    if (lq == QNUM_FAIL) break;
    const int ld = QINSUB(g, lg, q, lq, dd);
    // An exponent below -8 means the difference is smaller than 100 to the power -9, well past the
    // digits kept at the end.
    if (ld < 2 || exponent_of(dd, ld) < -8) break;
    unsigned char half[QNUM_BUFLEN];
    const int lh = QINDIV(dd, ld, two, ltwo, half);
    lg = QINSUB(g, lg, half, lh, g);
  }
  // Seven base-100 digits after the point.
  const int eg = exponent_of(g, lg);
  // One exponent byte, eg digits before the point and seven after it make eg + 8 bytes.
  int cut = eg + 8;
  if (cut > lg) cut = lg;
  while (cut > 1 && g[cut - 1] == 1) --cut;  // no trailing zero digits
  if (cut < 2) return zero(out);
  std::memcpy(out, g, static_cast<size_t>(cut));
  return cut;
}
