// The record API's exact decimal number: layout, canonical form, text,
// arithmetic and integer and double conversions. Every operation decodes
// the stored bytes into sign, point position and base-100 digits, works on
// those and encodes the canonical result.
#include "vexel/vxdbval.h"

#include "internal/vxlocal.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Implements the number calls as short pipelines: a public call checks its pointers, decode fills
// a Wide, the work is done on its digits, and encode writes the canonical bytes back. Text has its
// own pair of helpers, plain_digits on the way out and from_decimal on the way in, and integers,
// doubles, money and currency become numbers by being printed and parsed as text. Operands are
// decoded into locals before a result is written, so a result may be the same object as an
// operand. Digits past the sixteenth are cut; only vxdbNumberRound rounds. There is no state
// between calls.
static_assert(sizeof(VXNUMBER) == 20, "VXNUMBER is a 20-byte record field");
static_assert(offsetof(VXNUMBER, dec_num) == 0 && offsetof(VXNUMBER, dec_digits) == 2 &&
                  offsetof(VXNUMBER, dec_pad) == 19,
              "VXNUMBER layout");

namespace {

// Sixteen digits plus the exponent byte fill the 17 bytes of dec_digits, so dec_num runs from 2 to
// 17 in canonical numbers.
constexpr int kMaxDigits = 16;   // base-100 mantissa digits
constexpr int kMaxDecimals = 32; // decimal places a text conversion keeps
constexpr int kMaxChars = 127;   // digits and point a text may hold
// The exponent byte has seven bits beside the sign bit: 64 + P must lie in 0..127, which gives
// -64..63.
constexpr int kMinP = -64, kMaxP = 63;

// A value 0.d1 d2 ... x 100^P; no digits means zero.
struct Wide {
  bool neg = false;
  int P = 1;
  // Most significant digit first, each 0..99. With P = 2, the digits 1, 23, 45, 60 are 0.01234560
  // x 100^2, that is 123.456.
  std::vector<int> d;
  bool zero() const { return d.empty(); }
};

// Drops leading zero digits (each lowering P) and trailing ones.
void trim(Wide &w) {
  size_t lead = 0;
  while (lead < w.d.size() && w.d[lead] == 0) lead++;
  // All digits are zero or there are none: the value becomes the one positive zero, so no negative
  // zero survives. Past this point a nonzero digit exists, which is what ends the pop_back loop
  // below.
  if (lead == w.d.size()) {
    w = Wide{};
    return;
  }
  w.d.erase(w.d.begin(), w.d.begin() + static_cast<std::ptrdiff_t>(lead));
  w.P -= static_cast<int>(lead);
  while (w.d.back() == 0) w.d.pop_back();
}

// Reads the stored bytes; bad_length is the code for a dec_num outside
// 1..17. Digit bytes outside their coding are a damaged number.
VXDBRET decode(const VXNUMBER *x, Wide &w, VXDBRET bad_length = VXDBRET_INVNUMBER) {
  if (x->dec_num < 1 || x->dec_num > 17) return bad_length;
  const unsigned char *b = x->dec_digits;
  w = Wide{};
  // The high bit is set for positive numbers. Negative ones store the exponent as 63 - P, so that
  // a larger magnitude gives a smaller byte.
  w.neg = !(b[0] & 0x80);
  int low = b[0] & 0x7F;
  w.P = w.neg ? 63 - low : low - 64;
  int n = x->dec_num - 1;
  for (int k = 1; k <= n; k++) {
    int m = b[k], v;
    if (!w.neg) v = m;
    else v = (k == n ? 100 : 99) - m;
    if (v < 0 || v > 99) return VXDBRET_INVNUMBER;
    w.d.push_back(v);
  }
  // Accepts numbers with leading or trailing zero digits. The canonical zero, whose single digit
  // is 0, ends here with no digits, so callers can rely on zero().
  trim(w);
  return VXDBRET_OK;
}

// Brings w into canonical form (mantissa cut to 16 digits, never rounded)
// and stores it.
VXDBRET encode(Wide w, VXNUMBER *x) {
  // Must come before the cut and the range checks. Leading zeros would otherwise use up some of
  // the 16 digits, and the spare carry position that add supplies would push P one too high.
  trim(w);
  if (w.d.size() > kMaxDigits) w.d.resize(kMaxDigits);
  // The cut can expose new trailing zeros, which the canonical form does not keep.
  trim(w);
  // Clears the bytes after the mantissa and dec_pad, so equal values are equal over the whole
  // struct. It runs before the range checks: after OVERFLOW or UNDERFLOW from here the target is
  // all zero bytes, not its old value.
  std::memset(x, 0, sizeof *x);
  if (w.zero()) {
    x->dec_num = 2;
    x->dec_digits[0] = 0xC1;
    return VXDBRET_OK;
  }
  if (w.P > kMaxP) return VXDBRET_OVERFLOW;
  if (w.P < kMinP) return VXDBRET_UNDERFLOW;
  int n = static_cast<int>(w.d.size());
  x->dec_num = static_cast<int16_t>(n + 1);
  x->dec_digits[0] = static_cast<unsigned char>(w.neg ? 63 - w.P : 0x80 | (64 + w.P));
  for (int k = 1; k <= n; k++) {
    int v = w.d[k - 1];
    x->dec_digits[k] = static_cast<unsigned char>(!w.neg ? v : (k == n ? 100 : 99) - v);
  }
  return VXDBRET_OK;
}

// The decimal digits before and after the point, without leading zeros of
// the one or trailing zeros of the other.
void plain_digits(const Wide &w, std::string &ip, std::string &fp) {
  std::string all;
  for (int v : w.d) all += static_cast<char>('0' + v / 10), all += static_cast<char>('0' + v % 10);
  // Each base-100 digit gives two decimal ones, so the point stands after 2 * P of them. For 12.5,
  // P = 1 and the digits 12, 50 give "1250" with the point after two: "12" and "5".
  int point = 2 * w.P, len = static_cast<int>(all.size());
  // The value is below 1: zeros fill the gap between the point and the first digit, and ip stays
  // empty rather than "0".
  if (point <= 0) {
    ip.clear();
    fp = std::string(static_cast<size_t>(-point), '0') + all;
  } else if (point >= len) {
    ip = all + std::string(static_cast<size_t>(point - len), '0');
    fp.clear();
  } else {
    ip = all.substr(0, static_cast<size_t>(point));
    fp = all.substr(static_cast<size_t>(point));
  }
  size_t z = ip.find_first_not_of('0');
  ip = z == std::string::npos ? std::string() : ip.substr(z);
  z = fp.find_last_not_of('0');
  fp = z == std::string::npos ? std::string() : fp.substr(0, z + 1);
}

// Builds a number from decimal digits whose point stands after `point` of
// them (point may be negative or beyond the digits): at most 32 decimals
// are kept, digits are paired from the point outwards.
VXDBRET from_decimal(bool neg, std::string digs, long point, VXNUMBER *x) {
  long len = static_cast<long>(digs.size());
  // Counts the decimals, len - point, and cuts the excess without rounding. If the point lies more
  // than 32 places to the left, keep is not positive, no digit remains and the result is zero, as
  // for 1E-200.
  if (len - point > kMaxDecimals) {
    long keep = point + kMaxDecimals;
    digs.resize(keep > 0 ? static_cast<size_t>(keep) : 0);
  }
  Wide w;
  w.neg = neg;
  // Tested before the exponent, so a zero with a huge exponent is still zero and not an overflow.
  if (digs.find_first_not_of('0') == std::string::npos) return encode(Wide{}, x);
  // Pairs must start at an even distance from the point. "123.456" arrives as 123456 with point 3,
  // becomes 0123456 with point 4, and the next line pads it to 01 23 45 60 with P = 2.
  if (point % 2 != 0) digs.insert(digs.begin(), '0'), point++;
  if (digs.size() % 2) digs += '0';
  // A point far beyond the exponent range needs no digit pairs.
  if (point / 2 > kMaxP + 40) return VXDBRET_OVERFLOW;
  w.P = static_cast<int>(point / 2);
  for (size_t i = 0; i + 1 < digs.size(); i += 2)
    w.d.push_back((digs[i] - '0') * 10 + (digs[i + 1] - '0'));
  return encode(w, x);
}

// Magnitude comparison of digit arrays aligned on the same exponent.
int cmp_mag(const std::vector<int> &a, const std::vector<int> &b) {
  // Both arrays must have the same length; the first differing digit from the top decides.
  for (size_t i = 0; i < a.size(); i++)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

VXDBRET add(const VXNUMBER *a, const VXNUMBER *b, bool negate_b, VXNUMBER *result) {
  Wide x, y;
  VXDBRET r = decode(a, x);
  if (!r) r = decode(b, y);
  if (r) return r;
  // Subtraction is addition with the second sign turned; zero keeps its positive sign.
  if (negate_b && !y.zero()) y.neg = !y.neg;
  if (x.zero()) return encode(y, result);
  if (y.zero()) return encode(x, result);
  // With exponents 16 or more apart, the smaller operand starts below the sixteenth digit of the
  // larger, so the larger is the result: 1E40 + 1 stays 1E40. It also bounds the length of the
  // arrays below.
  if (std::abs(x.P - y.P) > kMaxDigits - 1) return encode(x.P > y.P ? x : y, result);
  // Index j holds the digit of exponent hi - j; index 0 takes the carry.
  int hi = std::max(x.P, y.P);
  // The lowest exponent either operand uses. The arrays then span hi down to lo, and every digit
  // of both has a place.
  int lo = std::min(x.P - static_cast<int>(x.d.size()), y.P - static_cast<int>(y.d.size()));
  size_t len = static_cast<size_t>(hi - lo + 1);
  auto place = [&](const Wide &w) {
    std::vector<int> v(len, 0);
    for (size_t k = 0; k < w.d.size(); k++)
      v[static_cast<size_t>(hi - (w.P - 1 - static_cast<int>(k)))] = w.d[k];
    return v;
  };
  std::vector<int> u = place(x), v = place(y), s(len, 0);
  Wide out;
  // Index 0 has the weight 100^hi, and in the 0.d1 d2 form the first digit weighs 100^(P-1), hence
  // hi + 1. Without a carry, encode trims the zero there and P drops back to hi.
  out.P = hi + 1;
  if (x.neg == y.neg) {
    int carry = 0;
    for (size_t j = len; j-- > 0;) {
      int t = u[j] + v[j] + carry;
      s[j] = t % 100, carry = t / 100;
    }
    out.neg = x.neg;
  } else {
    int c = cmp_mag(u, v);
    if (c == 0) return encode(Wide{}, result);
    // The smaller magnitude is always taken from the larger, so no borrow is left at index 0. For
    // 10 - 0.01 the arrays 0,10,0 and 0,0,1 give 0,9,99.
    const std::vector<int> &big = c > 0 ? u : v, &small = c > 0 ? v : u;
    int borrow = 0;
    for (size_t j = len; j-- > 0;) {
      int t = big[j] - small[j] - borrow;
      borrow = t < 0;
      s[j] = t < 0 ? t + 100 : t;
    }
    out.neg = c > 0 ? x.neg : y.neg;
  }
  out.d = s;
  return encode(out, result);
}

// The mantissa scaled to exactly 16 base-100 digits.
unsigned __int128 mantissa16(const Wide &w) {
  // The result is below 100^16 = 10^32, which leaves 128 bits enough room for the division's
  // remainder times 100.
  unsigned __int128 m = 0;
  for (int k = 0; k < kMaxDigits; k++)
    m = m * 100 + (k < static_cast<int>(w.d.size()) ? static_cast<unsigned>(w.d[k]) : 0u);
  return m;
}

// The integer part's magnitude, or false when it passes limit.
bool integer_part(const Wide &w, unsigned __int128 limit, unsigned __int128 &mag) {
  std::string ip, fp;
  plain_digits(w, ip, fp);
  // Any 38-digit value fits in 128 bits, so the loop below cannot wrap. On this return mag is not
  // set, and callers must not read it.
  if (ip.size() > 38) return false;
  mag = 0;
  // Only ip is used, so the fraction is dropped: 12.9 gives 12 and -0.5 gives 0.
  for (char c : ip) mag = mag * 10 + static_cast<unsigned>(c - '0');
  return mag <= limit;
}

}  // namespace

extern "C" {

VX_API VXDBRET vxdbNumberZero(pVXNUMBER number) {
  if (!number) return VXDBRET_NULARG;
  return encode(Wide{}, number);
}

VX_API int vxdbIsNumberZero(const VXNUMBER *number) {
  // Null counts as not zero. The test looks at the two bytes of the canonical zero and does not
  // read dec_num.
  if (!number) return 0;
  const unsigned char *b = number->dec_digits;
  return (b[0] & 0x80) && (b[0] & 0x7F) == 65 && b[1] == 0;
}

VX_API VXDBRET vxdbNumberCopy(pVXNUMBER dest, const VXNUMBER *src) {
  if (!dest || !src) return VXDBRET_NULARG;
  // Copies the bytes as they are, without decoding: a damaged number is copied unchanged, and
  // source and target may overlap.
  std::memmove(dest, src, sizeof *dest);
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbNumberNegate(const VXNUMBER *src, pVXNUMBER result) {
  if (!src || !result) return VXDBRET_NULARG;
  Wide w;
  VXDBRET r = decode(src, w);
  if (r) return r;
  if (!w.zero()) w.neg = !w.neg;
  return encode(w, result);
}

VX_API VXDBRET vxdbNumberAbs(const VXNUMBER *src, pVXNUMBER result) {
  if (!src || !result) return VXDBRET_NULARG;
  Wide w;
  VXDBRET r = decode(src, w);
  if (r) return r;
  w.neg = false;
  return encode(w, result);
}

// Bytewise over the longer number; the canonical zero sorts by the other's
// sign, since its bytes (0xC1, 0) sit among the positive numbers.
VX_API int32_t vxdbNumberCmp(const VXNUMBER *n1, const VXNUMBER *n2) {
  // There is no error code here: a null argument compares as equal.
  if (!n1 || !n2) return 0;
  bool z1 = vxdbIsNumberZero(n1), z2 = vxdbIsNumberZero(n2);
  if (z1 && z2) return 0;
  if (z1) return (n2->dec_digits[0] & 0x80) ? -1 : 1;
  if (z2) return (n1->dec_digits[0] & 0x80) ? 1 : -1;
  auto len = [](const VXNUMBER *x) {
    // Clamps a dec_num out of range so that the loop stays inside the 17 digit bytes.
    return x->dec_num < 1 ? 1 : x->dec_num > 17 ? 17 : x->dec_num;
  };
  int n = std::max(len(n1), len(n2));
  for (int i = 0; i < n; i++) {
    // The shorter number is read as if followed by zero bytes, so 1 (0xC1, 1) sorts below 1.01
    // (0xC1, 1, 1). The 100-complement of the last negative digit keeps this true below zero: -1
    // ends in 99, while -1.01 has 98 there.
    unsigned a = i < len(n1) ? n1->dec_digits[i] : 0, b = i < len(n2) ? n2->dec_digits[i] : 0;
    if (a != b) return a < b ? -1 : 1;
  }
  return 0;
}

VX_API VXDBRET vxdbNumberAdd(const VXNUMBER *n, const VXNUMBER *n1, pVXNUMBER result) {
  if (!n || !n1 || !result) return VXDBRET_NULARG;
  return add(n, n1, false, result);
}

VX_API VXDBRET vxdbNumberSub(const VXNUMBER *n, const VXNUMBER *n1, pVXNUMBER result) {
  if (!n || !n1 || !result) return VXDBRET_NULARG;
  return add(n, n1, true, result);
}

VX_API VXDBRET vxdbNumberMul(const VXNUMBER *n, const VXNUMBER *n1, pVXNUMBER result) {
  if (!n || !n1 || !result) return VXDBRET_NULARG;
  Wide x, y;
  VXDBRET r = decode(n, x);
  if (!r) r = decode(n1, y);
  if (r) return r;
  if (x.zero() || y.zero()) return encode(Wide{}, result);
  int P = x.P + y.P;
  if (P > kMaxP) return VXDBRET_OVERFLOW;
  if (P < kMinP) return VXDBRET_UNDERFLOW;
  size_t na = x.d.size(), nb = y.d.size();
  // A product of na and nb digits has at most na + nb digits; the top one may be 0 and is trimmed
  // by encode.
  std::vector<int> p(na + nb, 0);
  for (size_t i = na; i-- > 0;) {
    int carry = 0;
    for (size_t j = nb; j-- > 0;) {
      // At most 99 + 99 * 99 + 99 = 9999, so the carry never passes 99 and each stored digit stays
      // in range.
      int t = p[i + j + 1] + x.d[i] * y.d[j] + carry;
      p[i + j + 1] = t % 100, carry = t / 100;
    }
    // Rows run from the last digit of x upwards, so p[i] is still 0 when its row ends and takes
    // the carry whole.
    p[i] += carry;
  }
  Wide out;
  out.neg = x.neg != y.neg;
  out.P = P;
  out.d = p;
  return encode(out, result);
}

VX_API VXDBRET vxdbNumberDiv(const VXNUMBER *n, const VXNUMBER *n1, pVXNUMBER result) {
  if (!n || !n1 || !result) return VXDBRET_NULARG;
  Wide x, y;
  VXDBRET r = decode(n, x);
  if (!r) r = decode(n1, y);
  if (r) return r;
  if (y.zero()) return VXDBRET_DIVBYZERO;
  if (x.zero()) return encode(Wide{}, result);
  if (x.P - y.P > 64) return VXDBRET_OVERFLOW;
  if (y.P - x.P > 64) return VXDBRET_UNDERFLOW;
  // Both as fractions of 16 digits; the divisor's leading digit is not 0,
  // so every quotient digit is below 100.
  unsigned __int128 rem = mantissa16(x), div = mantissa16(y);
  Wide out;
  out.neg = x.neg != y.neg;
  // The first quotient digit stands before the point of the mantissa quotient, hence + 1. For 1 /
  // 3 that digit is 0 and is trimmed, leaving 15 digits; 10 / 3 keeps all 16.
  out.P = x.P - y.P + 1;
  // Stops early when the division comes out even, as 10 / 4 does after 2 and 50. Otherwise the
  // quotient is cut after 16 digits.
  for (int k = 0; k < kMaxDigits && rem; k++) {
    unsigned q = static_cast<unsigned>(rem / div);
    rem -= div * q;
    out.d.push_back(static_cast<int>(q));
    // The remainder is below the divisor, so below 10^32, and times 100 it still fits in 128 bits.
    rem *= 100;
  }
  return encode(out, result);
}

VX_API VXDBRET vxdbNumberRound(pVXNUMBER number, int32_t scale) {
  if (!number) return VXDBRET_NULARG;
  if (scale < 0) return VXDBRET_INVSCALE;
  Wide w;
  VXDBRET r = decode(number, w);
  if (r) return r;
  std::string ip, fp;
  plain_digits(w, ip, fp);
  // Nothing lies beyond the wanted scale, so the stored number is left untouched.
  if (w.zero() || static_cast<size_t>(scale) >= fp.size()) return VXDBRET_OK;
  std::string digs = ip + fp.substr(0, static_cast<size_t>(scale));
  long point = static_cast<long>(ip.size());
  // Looks only at the first dropped digit. The digits are a magnitude, so a half moves away from
  // zero for both signs.
  if (fp[static_cast<size_t>(scale)] >= '5') {
    size_t i = digs.size();
    while (i > 0 && digs[i - 1] == '9') digs[--i] = '0';
    // Every kept digit was a 9, or none was kept: 99.95 at scale 1 turns 999 into 1000 with the
    // point after three digits, and 0.5 at scale 0 gives 1.
    if (i == 0) digs.insert(digs.begin(), '1'), point++;
    else digs[i - 1]++;
  }
  // Built aside because encode clears its target before it reports a range error; the caller's
  // number changes only on success.
  VXNUMBER out;
  r = from_decimal(w.neg, digs, point, &out);
  if (!r) *number = out;
  return r;
}

VX_API VXDBRET vxdbNumberGetDecimal(const VXNUMBER *number, int32_t *before, int32_t *after) {
  if (!number || !before || !after) return VXDBRET_NULARG;
  Wide w;
  VXDBRET r = decode(number, w);
  if (r) return r;
  std::string ip, fp;
  // Zeros right after the point count as decimals, those before it do not: 0.05 gives 0 and 2.
  // Zero itself is reported as 1 and 0.
  plain_digits(w, ip, fp);
  *before = w.zero() ? 1 : static_cast<int32_t>(ip.size());
  *after = static_cast<int32_t>(fp.size());
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbStringToNumber(const char *text, pVXNUMBER number) {
  if (!text || !number) return VXDBRET_NULARG;
  const char *s = text;
  while (std::isspace(static_cast<unsigned char>(*s))) s++;
  bool neg = false;
  if (*s == '-' || *s == '+') neg = *s++ == '-';
  std::string digs;
  long point = -1;
  int collected = 0;
  bool leading = true;
  for (;; s++) {
    if (std::isdigit(static_cast<unsigned char>(*s))) {
      // Leading zeros are skipped before they reach the character count, so any number of them is
      // accepted. After a point, zeros are digits and count.
      if (leading && *s == '0') continue;
      leading = false;
      digs += *s;
    } else if (*s == '.') {
      if (point >= 0) return VXDBRET_INVNUMBER;
      leading = false;
      point = static_cast<long>(digs.size());
    } else {
      break;
    }
    if (++collected > kMaxChars) return VXDBRET_INVNUMBER;
  }
  if (point < 0) point = static_cast<long>(digs.size());
  if (*s == 'E' || *s == 'e') {
    s++;
    bool eneg = false;
    if (*s == '-' || *s == '+') eneg = *s++ == '-';
    // An exponent mark needs at least one digit after its optional sign.
    if (!std::isdigit(static_cast<unsigned char>(*s))) return VXDBRET_INVNUMBER;
    long e = 0;
    // Beyond a few thousand every exponent is out of range either way.
    for (; std::isdigit(static_cast<unsigned char>(*s)); s++)
      if (e < 100000) e = e * 10 + (*s - '0');
    // The exponent only moves the point: "1.5E3" has digits 15 with point 1, moved to 4, which
    // from_decimal turns into P = 2 and the digit 15.
    point += eneg ? -e : e;
  }
  // The whole text must be used up, so trailing blanks are refused although leading ones are
  // skipped. Text without any digits passes and gives zero.
  if (*s) return VXDBRET_INVNUMBER;
  return from_decimal(neg, digs, point, number);
}

VX_API VXDBRET vxdbNumberToString(const VXNUMBER *number, char *text, int32_t size) {
  if (!number || !text) return VXDBRET_NULARG;
  if (size < 1) return VXDBRET_ARGSMALL;
  Wide w;
  // A dec_num out of range is reported as OVERFLOW here, unlike the INVNUMBER of the other callers
  // of decode.
  VXDBRET r = decode(number, w, VXDBRET_OVERFLOW);
  if (r) return r;
  if ((number->dec_digits[0] & 0x7F) == 127) return VXDBRET_OVERFLOW;
  std::string ip, fp;
  plain_digits(w, ip, fp);
  std::string sign = w.neg ? "-" : "";
  std::string plain = sign + (ip.empty() ? "0" : ip) + (fp.empty() ? "" : "." + fp);
  std::string out;
  // One byte of size is kept for the terminating NUL.
  size_t room = static_cast<size_t>(size) - 1;
  if (plain.size() <= room) {
    out = plain;
  } else if (size < 9) {
    out.assign(room, '*');
  } else {
    std::string all = ip + fp;
    // Finds a digit for certain: zero's plain text is one character and never gets here.
    size_t first = all.find_first_not_of('0');
    // The power of ten of the first significant digit. 0.000000123 has six zeros after the point,
    // so e = -6 - 1 = -7.
    long e = ip.empty() ? -static_cast<long>(first) - 1 : static_cast<long>(ip.size()) - 1;
    std::string sig = all.substr(first);
    sig.erase(sig.find_last_not_of('0') + 1);
    std::string suffix;
    if (e != 0) {
      char eb[32];
      std::snprintf(eb, sizeof eb, "E%c%02ld", e < 0 ? '-' : '+', e < 0 ? -e : e);
      suffix = eb;
    }
    // The 2 stands for the first digit and the point. 123456789012 in 9 bytes has 8 - 2 - 4 = 2
    // places left and becomes 1.23E+11; the remaining digits are cut.
    long more = static_cast<long>(room) - static_cast<long>(sign.size()) - 2 -
                static_cast<long>(suffix.size());
    long avail = static_cast<long>(sig.size()) - 1;
    if (more > avail) more = avail;
    out = sign + sig.substr(0, 1);
    if (more > 0) out += "." + sig.substr(1, static_cast<size_t>(more));
    out += suffix;
  }
  std::memcpy(text, out.c_str(), out.size() + 1);
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbLongToNumber(int32_t value, pVXNUMBER number) {
  if (!number) return VXDBRET_NULARG;
  char b[16];
  // Printing handles INT32_MIN like any other value; no negation is needed.
  std::snprintf(b, sizeof b, "%d", value);
  return vxdbStringToNumber(b, number);
}

VX_API VXDBRET vxdbBigIntToNumber(int64_t value, pVXNUMBER number) {
  if (!number) return VXDBRET_NULARG;
  char b[32];
  std::snprintf(b, sizeof b, "%lld", static_cast<long long>(value));
  return vxdbStringToNumber(b, number);
}

VX_API VXDBRET vxdbUnsignedBigIntToNumber(uint64_t value, pVXNUMBER number) {
  if (!number) return VXDBRET_NULARG;
  char b[32];
  std::snprintf(b, sizeof b, "%llu", static_cast<unsigned long long>(value));
  return vxdbStringToNumber(b, number);
}

VX_API VXDBRET vxdbNumberToLong(const VXNUMBER *number, int32_t *value) {
  if (!number || !value) return VXDBRET_NULARG;
  Wide w;
  VXDBRET r = decode(number, w);
  if (r) return r;
  unsigned __int128 mag;
  // The negative range reaches one further than the positive one. The caller's value is written
  // only when the magnitude fits.
  unsigned __int128 limit = w.neg ? 2147483648u : 2147483647u;
  if (!integer_part(w, limit, mag)) return w.neg ? VXDBRET_UNDERFLOW : VXDBRET_OVERFLOW;
  *value = w.neg ? static_cast<int32_t>(-static_cast<int64_t>(mag)) : static_cast<int32_t>(mag);
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbNumberToBigInt(const VXNUMBER *number, int64_t *value) {
  if (!number || !value) return VXDBRET_NULARG;
  Wide w;
  VXDBRET r = decode(number, w);
  if (r) return r;
  unsigned __int128 mag;
  unsigned __int128 limit = w.neg ? (static_cast<unsigned __int128>(1) << 63)
                                   : static_cast<unsigned __int128>(INT64_MAX);
  if (!integer_part(w, limit, mag)) return w.neg ? VXDBRET_UNDERFLOW : VXDBRET_OVERFLOW;
  uint64_t m = static_cast<uint64_t>(mag);
  *value = w.neg ? static_cast<int64_t>(0 - m) : static_cast<int64_t>(m);
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbNumberToUnsignedBigInt(const VXNUMBER *number, uint64_t *value) {
  if (!number || !value) return VXDBRET_NULARG;
  Wide w;
  VXDBRET r = decode(number, w);
  if (r) return r;
  // Refuses every negative number, even -0.5, whose integer part would be 0.
  if (w.neg) return VXDBRET_INVARG;
  unsigned __int128 mag;
  if (!integer_part(w, UINT64_MAX, mag)) return VXDBRET_OVERFLOW;
  *value = static_cast<uint64_t>(mag);
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbFloatToNumber(double value, pVXNUMBER number) {
  if (!number) return VXDBRET_ARGNUL;
  char b[64];
  // Prints 33 significant digits. Infinities and NaN print as words, which the parser refuses with
  // INVNUMBER.
  std::snprintf(b, sizeof b, "%33.32E", value);
  VXNUMBER out;
  VXDBRET r = vxdbStringToNumber(b, &out);
  if (!r) *number = out;
  return r;
}

VX_API VXDBRET vxdbNumberToFloat(const VXNUMBER *number, double *value) {
  if (!number || !value) return VXDBRET_NULARG;
  char b[128];
  // Numbers whose plain text passes 127 characters arrive in the scientific form, which strtod
  // reads as well.
  VXDBRET r = vxdbNumberToString(number, b, sizeof b);
  if (r) return r;
  *value = std::strtod(b, nullptr);
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbMoneyToNumber(VXMONEY money, pVXNUMBER number) {
  if (!number) return VXDBRET_NULARG;
  char b[128];
  // An error of the first conversion is returned before number is touched.
  VXDBRET r = vxdbMoneyToString(money, b, sizeof b);
  return r ? r : vxdbStringToNumber(b, number);
}

VX_API VXDBRET vxdbCurrencyToNumber(VXCURRENCY currency, pVXNUMBER number) {
  if (!number) return VXDBRET_NULARG;
  char b[128];
  VXDBRET r = vxdbCurrencyToString(currency, b, sizeof b);
  return r ? r : vxdbStringToNumber(b, number);
}

}  // extern "C"

namespace {

// The number's plain text for the fixed-point readers. A text in the
// scientific form is a magnitude beyond their range (E+, OVERFLOW for
// both signs, as their text readers give) or below their last place (E-,
// read as 0).
VXDBRET fixed_text(const VXNUMBER *number, char *b, size_t size) {
  // With the callers' 128 bytes, up to 127 characters stay plain. A number such as 1E-130
  // therefore arrives in scientific form and is turned into "0" below.
  VXDBRET r = vxdbNumberToString(number, b, static_cast<int32_t>(size));
  if (r) return r;
  const char *e = std::strchr(b, 'E');
  if (!e) return VXDBRET_OK;
  if (e[1] == '+') return VXDBRET_OVERFLOW;
  std::strcpy(b, "0");
  return VXDBRET_OK;
}

}  // namespace

extern "C" {

VX_API VXDBRET vxdbNumberToMoney(const VXNUMBER *number, VXMONEY *money) {
  if (!number || !money) return VXDBRET_NULARG;
  char b[128];
  VXDBRET r = fixed_text(number, b, sizeof b);
  if (r) return r;
  return vxdbStringToMoney(b, money);
}

VX_API VXDBRET vxdbNumberToCurrency(const VXNUMBER *number, VXCURRENCY *currency) {
  if (!number || !currency) return VXDBRET_NULARG;
  char b[128];
  VXDBRET r = fixed_text(number, b, sizeof b);
  if (r) return r;
  return vxdbStringToCurrency(b, currency);
}

}  // extern "C"
