// Conversions between QNUMs and integers, floats, decimal text, packed
// and zoned decimal. Integers saturate and report through their flag.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qm/qnum.h"

namespace {

// Digits are peeled off from the low end and then reversed: 12345 gives 45, 23, 1 and is stored as
// 1, 23, 45 with exponent 3. A 64-bit magnitude needs at most ten base-100 digits.
int pack_u64(unsigned long long mag, bool neg, unsigned char *out) {
  if (mag == 0) {
    out[0] = QNUM_ZERO;
    return 1;
  }
  unsigned char rev[QNUM_MAXDIG];
  int n = 0;
  while (mag > 0) {
    rev[n++] = static_cast<unsigned char>(mag % 100);
    mag /= 100;
  }
  QNUMDIG d;
  d.sign = neg ? 0 : 128;
  d.exp = n;
  for (int i = 0; i < n; ++i) d.dig[i] = rev[n - 1 - i];
  return QINPACK(&d, n, 0, out);
}

// The magnitude of a QNUM's integer part, saturating above limit (the
// test made before each digit); flag as the conversions give it.
unsigned long long to_u64(const unsigned char *num, int len, unsigned long long limit, int *flag,
                          bool *neg, bool *over) {
  *flag = 0;
  *neg = false;
  *over = false;
  // The flag is 0 for an exact result, 1 when the limit is passed and -1 when a fraction is
  // dropped. Zero carries no digits and is exact.
  if (len < 2) return 0;
  QNUMDIG d;
  const int n = QINUNPK(num, len, &d, 0);
  *neg = d.sign == 0;
  // No digit stands before the point, so the integer part is 0 and the whole value is lost
  // fraction.
  if (d.exp <= 0) {
    *flag = -1;
    return 0;
  }
  unsigned long long acc = 0;
  for (int i = 0; i < d.exp; ++i) {
    // Digits past the stored ones are zeros that the exponent implies: 100 may be held as the
    // single digit 1 with exponent 2.
    const unsigned digit = i < n ? d.dig[i] : 0;
    // Testing before the multiplication keeps acc from wrapping even when limit is ULLONG_MAX. For
    // limit 2147483647 the bounds are 21474836 and 47, so after 21474836 a digit of 48 saturates.
    if (acc > limit / 100 || (acc == limit / 100 && digit > limit % 100)) {
      *flag = 1;
      *over = true;
      return limit;
    }
    acc = acc * 100 + digit;
  }
  if (n > d.exp) *flag = -1;
  return acc;
}

}  // namespace

extern "C" int QCVI42N(int value, unsigned char *out) {
  const bool neg = value < 0;
  // The negation is done in unsigned arithmetic because the magnitude of INT_MIN, 2147483648, does
  // not fit an int.
  const unsigned long long mag = neg ? 0ULL - static_cast<unsigned long long>(static_cast<long long>(value))
                                     : static_cast<unsigned long long>(value);
  return pack_u64(mag, neg, out);
}

extern "C" int QCVI82N(long long value, unsigned char *out) {
  const bool neg = value < 0;
  // The same unsigned negation gives the magnitude of LLONG_MIN without signed overflow.
  const unsigned long long mag = neg ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  return pack_u64(mag, neg, out);
}

extern "C" int QCVU82N(unsigned long long value, unsigned char *out) { return pack_u64(value, false, out); }

extern "C" int QCVN2I4(const unsigned char *num, int len, int *flag) {
  int f;
  bool neg;
  bool over;
  const unsigned long long m = to_u64(num, len, 2147483647ULL, &f, &neg, &over);
  if (flag) *flag = f;
  // Saturation picks the end of the range that matches the sign. Otherwise m is at most INT_MAX,
  // so the cast and the negation below cannot overflow.
  if (over) return neg ? INT_MIN : INT_MAX;
  return neg ? -static_cast<int>(m) : static_cast<int>(m);
}

extern "C" long long QCVN2I8(const unsigned char *num, int len, int *flag) {
  int f;
  bool neg;
  bool over;
  const unsigned long long m = to_u64(num, len, 9223372036854775807ULL, &f, &neg, &over);
  if (flag) *flag = f;
  if (over) return neg ? LLONG_MIN : LLONG_MAX;
  return neg ? -static_cast<long long>(m) : static_cast<long long>(m);
}

extern "C" unsigned long long QCVN2U8(const unsigned char *num, int len, int *flag) {
  // The high bit of the first byte is set for numbers that are not negative. The length test lets
  // the one-byte zero through to the normal path.
  if (len >= 2 && !(num[0] & 0x80)) {
    if (flag) *flag = -1;  // every negative value
    return 0;
  }
  int f;
  bool neg;
  bool over;
  const unsigned long long m = to_u64(num, len, ULLONG_MAX, &f, &neg, &over);
  if (flag) *flag = f;
  return m;
}

extern "C" int QCVF42N(float value, unsigned char *out) {
  // This also catches -0.0, which compares equal to zero.
  if (value == 0.0f) {
    out[0] = QNUM_ZERO;
    return 1;
  }
  char text[64];
  // Seven significant digits drop the noise of the binary form, so 0.1f becomes 0.1 and not
  // 0.1000000015. Infinities and NaNs print as words, which QCVS2N refuses with -1.
  const int n = std::snprintf(text, sizeof text, "%.7g", static_cast<double>(value));
  return QCVS2N(n, text, out);
}

extern "C" int QCVF82N(double value, unsigned char *out) {
  if (value == 0.0) {
    out[0] = QNUM_ZERO;
    return 1;
  }
  char text[64];
  // Fifteen significant digits are what a double holds for any decimal value, so 0.1 is stored as
  // 0.1.
  const int n = std::snprintf(text, sizeof text, "%.15lg", value);
  return QCVS2N(n, text, out);
}

extern "C" int QCVN2F8(const unsigned char *num, int len, double *out) {
  if (len < 2) {
    *out = 0.0;
    return 0;
  }
  char text[96];
  // The scientific form is compact at any exponent, so it fits the buffer, and strtod does the
  // rounding to binary. QCVN2S writes no terminator, hence the line below.
  const int n = QCVN2S(num, len, text, 80, 1);
  text[n] = '\0';
  *out = std::strtod(text, nullptr);
  return 0;
}

extern "C" int QCVN2F4(const unsigned char *num, int len, float *out) {
  double d;
  QCVN2F8(num, len, &d);
  *out = static_cast<float>(d);
  return 0;
}

// Returns the QNUM's length, 0 for empty text and -1 for text that is not a number. Blanks are not
// skipped, so a leading or trailing one is refused.
extern "C" int QCVS2N(int len, const char *text, unsigned char *out) {
  if (len <= 0) return 0;
  if (len > 65) return -1;
  int i = 0;
  QNUMDIG d;
  d.sign = 128;
  if (text[i] == '+' || text[i] == '-') {
    if (text[i] == '-') d.sign = 0;
    ++i;
  }
  while (i < len && text[i] == '0') ++i;
  int n = 0;
  int before = 0;        // significant digits before the point
  int zeros_after = 0;   // zeros right after the point, before any digit
  bool point = false;
  while (i < len && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.')) {
    if (text[i] == '.') {
      if (point) return -1;
      point = true;
      ++i;
      continue;
    }
    const int digit = text[i] - '0';
    // Zeros before the first significant digit are not stored; those after the point are counted
    // to lower the exponent.
    if (n == 0 && digit == 0) {
      if (point) ++zeros_after;
    } else {
      // The limit is on significant digits, so leading zeros do not use it up.
      if (n >= 40) return -1;
      d.dig[n++] = static_cast<unsigned char>(digit);
      if (!point) ++before;
    }
    ++i;
  }
  int exp_part = 0;
  if (i < len && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool eneg = false;
    if (i < len && (text[i] == '+' || text[i] == '-')) {
      eneg = text[i] == '-';
      ++i;
    }
    int digits = 0;
    while (i < len && text[i] >= '0' && text[i] <= '9') {
      // The exponent stops growing once it reaches 100000, which keeps a long run of digits from
      // overflowing the int.
      if (exp_part < 100000) exp_part = exp_part * 10 + (text[i] - '0');
      ++digits;
      ++i;
    }
    if (digits == 0) return -1;
    if (eneg) exp_part = -exp_part;
  }
  if (i != len) return -1;
  if (n == 0) {
    out[0] = QNUM_ZERO;
    return 1;
  }
  // The value is 0.ddd times ten to d.exp. "12.5" gives 3 digits with exponent 2; "0.0012e3" gives
  // digits 1 and 2 with exponent 0 - 2 + 3 = 1, which is 1.2.
  d.exp = before - (before == 0 ? zeros_after : 0) + exp_part;
  return QINPACK(&d, n, 1, out);
}

// Returns the length and adds no terminator. The room is tested against the digits of the plain
// form; a number that needs more is written in scientific form, whose length is not checked.
extern "C" int QCVN2S(const unsigned char *num, int len, char *out, int room, int scientific) {
  if (len < 2) {
    out[0] = '0';
    return 1;
  }
  QNUMDIG d;
  const int n = QINUNPK(num, len, &d, 1);
  const int e = d.exp;
  int k = 0;
  if (d.sign == 0) out[k++] = '-';
  // Digits the plain form takes, without sign and point, so out needs up to two bytes beyond room.
  // For 0.0012 (n 2, e -2) it is 4, and for 1200 (n 2, e 4) also 4.
  const int need = e < 0 ? n - e : (n > e ? n : e);
  if (!scientific && need <= room) {
    if (e < 0) {
      out[k++] = '.';
      for (int i = 0; i < -e; ++i) out[k++] = '0';
      for (int i = 0; i < n; ++i) out[k++] = static_cast<char>('0' + d.dig[i]);
    } else {
      // Digits before the point come first, then the fraction, or zeros up to the point when the
      // digits run out. For 12.5, whole is 2 and one digit follows the point.
      const int whole = n < e ? n : e;
      for (int i = 0; i < whole; ++i) out[k++] = static_cast<char>('0' + d.dig[i]);
      if (n > e) {
        out[k++] = '.';
        for (int i = e; i < n; ++i) out[k++] = static_cast<char>('0' + d.dig[i]);
      }
      for (int i = n; i < e; ++i) out[k++] = '0';
    }
    return k;
  }
  out[k++] = static_cast<char>('0' + (n > 0 ? d.dig[0] : 0));
  out[k++] = '.';
  for (int i = 1; i < n; ++i) out[k++] = static_cast<char>('0' + d.dig[i]);
  // The digits stand for 0.ddd, while this form puts one digit before the point, so the exponent
  // drops by one: 1200 becomes 1.2E+003.
  const int x = e - 1;
  out[k++] = 'E';
  out[k++] = x < 0 ? '-' : '+';
  const int ax = x < 0 ? -x : x;
  out[k++] = static_cast<char>('0' + ax / 100 % 10);
  out[k++] = static_cast<char>('0' + ax / 10 % 10);
  out[k++] = static_cast<char>('0' + ax % 10);
  return k;
}

// Returns the number of characters read, where 0 means that no usable number was found. The text
// need not be terminated, and reading stops at the first character that is no digit.
extern "C" int QCVS2IB(const char *text, int len, int *value) {
  int i = 0;
  bool neg = false;
  if (i < len && text[i] == '-') {
    neg = true;
    ++i;
  }
  if (i < len && text[i] == '.') {
    *value = 0;
    return i;
  }
  int v = 0;
  const int start = i;
  while (i < len && text[i] >= '0' && text[i] <= '9') {
    const int digit = text[i] - '0';
    // The test comes before the multiplication: 214748364 followed by an 8 would pass 2147483647.
    // The value is then pinned there and nothing counts as read.
    if (v > 214748364 || (v == 214748364 && digit > 7)) {
      *value = 2147483647;
      return 0;
    }
    v = v * 10 + digit;
    ++i;
  }
  if (i == start) {
    *value = 0;
    return 0;
  }
  *value = neg ? -v : v;
  return i;
}

extern "C" int QCVI42S(int value, char *out) {
  char rev[12];
  int n = 0;
  unsigned long long mag = value < 0 ? 0ULL - static_cast<unsigned long long>(static_cast<long long>(value))
                                     : static_cast<unsigned long long>(value);
  // The loop body runs once even for zero, so 0 is written as "0".
  do {
    rev[n++] = static_cast<char>('0' + mag % 10);
    mag /= 10;
  } while (mag > 0);
  int k = 0;
  if (value < 0) out[k++] = '-';
  while (n > 0) out[k++] = rev[--n];
  return k;
}

extern "C" int QCVN2PD(const unsigned char *num, int len, unsigned char *field, int prsc) {
  // The low byte of prsc is the number of digits and the next byte the scale.
  const int prec = prsc & 0xFF;
  const int scale = (prsc >> 8) & 0xFF;
  // Two digits share a byte and the sign takes one half, so 5 digits need 3 bytes.
  const int bytes = prec / 2 + 1;
  QNUMDIG d;
  const int n = len < 2 ? 0 : QINUNPK(num, len, &d, 1);
  // The number of digits in the value once it is scaled to an integer; later digits are cut off,
  // not rounded. 12.345 at scale 2 has exponent 2, so t is 4 and 1234 is stored.
  const int t = n == 0 ? 0 : d.exp + scale;
  if (n == 0 || t <= 0) {
    std::memset(field, 0, static_cast<size_t>(bytes));
    field[bytes - 1] = 0x0C;
    return 1;
  }
  // The test is on bytes and comes before any write, so a value that is too large leaves the field
  // as it was.
  if (t / 2 + 1 > bytes) return 0;
  std::memset(field, 0, static_cast<size_t>(bytes));
  field[bytes - 1] = d.sign == 0 ? 0x0D : 0x0C;
  // Nibble positions from the end: the sign is nibble 0, the last digit 1.
  for (int j = 0; j < t; ++j) {
    const int digit = j < n ? d.dig[j] : 0;
    // Odd positions are the high half of a byte. With t 4 and 3 bytes, the first digit has
    // position 4 and lands in the low half of byte 0, which gives 01 23 4C for 1234.
    const int pos = t - j;  // nibble index from the right
    const int byte = bytes - 1 - pos / 2;
    if (pos % 2 == 1) {
      field[byte] = static_cast<unsigned char>(field[byte] | (digit << 4));
    } else {
      field[byte] = static_cast<unsigned char>(field[byte] | digit);
    }
  }
  return t / 2 + 1;
}

namespace {

// Packs decimal digits (any count; the first 40 are kept) of decimal
// exponent count - scale.
int pack_decimal(const unsigned char *digits, int count, int scale, bool neg, unsigned char *out) {
  QNUMDIG d;
  d.sign = neg ? 0 : 128;
  int lead = 0;
  while (lead < count && digits[lead] == 0) ++lead;
  const int n = count - lead;
  // The exponent uses the full count, not the 40 digits kept, so dropping low digits does not
  // change the magnitude. Digits 0 0 1 2 3 4 at scale 2 give n 4 and exponent 2, which is 12.34.
  d.exp = n - scale;
  const int keep = n > 40 ? 40 : n;
  std::memcpy(d.dig, digits + lead, static_cast<size_t>(keep));
  return QINPACK(&d, keep, 1, out);
}

}  // namespace

extern "C" int QCVPD2N(const unsigned char *field, int prsc, unsigned char *out) {
  const int prec = prsc & 0xFF;
  const int scale = (prsc >> 8) & 0xFF;
  const int bytes = prec / 2 + 1;
  int i = 0;
  while (i < bytes - 1 && field[i] == 0) ++i;
  // Every byte before the last is zero, and so is the last digit. The sign is ignored, so a
  // negative zero becomes plain zero.
  if (i == bytes - 1 && (field[i] >> 4) == 0) {
    out[0] = QNUM_ZERO;
    return 1;
  }
  // A precision of at most 255 means at most 128 bytes and 255 digits.
  unsigned char digits[256];
  int n = 0;
  for (; i < bytes; ++i) {
    const int hi = field[i] >> 4;
    digits[n++] = static_cast<unsigned char>(hi > 9 ? 0 : hi);
    if (i < bytes - 1) {
      const int lo = field[i] & 0x0F;
      digits[n++] = static_cast<unsigned char>(lo > 9 ? 0 : lo);
    }
  }
  // Only the sign nibble 0x0D makes the number negative.
  const bool neg = (field[bytes - 1] & 0x0F) == 0x0D;
  return pack_decimal(digits, n, scale, neg, out);
}

extern "C" int QCVN2ZD(const unsigned char *num, int len, char *field, int prsc) {
  const int flen = prsc & 0xFF;
  const int scale = (prsc >> 8) & 0xFF;
  QNUMDIG d;
  const int n = len < 2 ? 0 : QINUNPK(num, len, &d, 1);
  const int t = n == 0 ? 0 : d.exp + scale;
  if (n == 0 || t <= 0) {
    std::memset(field, '0', static_cast<size_t>(flen));
    return flen;
  }
  // Too many digits for the field: 0 is returned before anything is written.
  if (t > flen) return 0;
  std::memset(field, '0', static_cast<size_t>(flen));
  const int first = flen - t;
  // Digits beyond the scale are cut off, and missing ones keep the '0' of the fill.
  const int m = n < t ? n : t;
  for (int j = 0; j < m; ++j) field[first + j] = static_cast<char>('0' + d.dig[j]);
  // A negative sign is folded into the last digit by adding 64, so -123 is written as "12s".
  if (d.sign == 0 && flen > 0) field[flen - 1] = static_cast<char>(field[flen - 1] + 64);
  return flen;
}

extern "C" int QCVZD2N(const char *field, int prsc, unsigned char *out) {
  const int flen = prsc & 0xFF;
  const int scale = (prsc >> 8) & 0xFF;
  if (flen <= 0) {
    out[0] = QNUM_ZERO;
    return 1;
  }
  int i = 0;
  while (flen - i > 1 && (field[i] == '0' || field[i] == ' ' || field[i] == '\0')) ++i;
  // The last character alone decides whether the field is zero; 'p' is a zero digit with the
  // negative sign folded in.
  if (flen - i == 1 && (field[i] == ' ' || field[i] == '0' || field[i] == 'p')) {
    out[0] = QNUM_ZERO;
    return 1;
  }
  unsigned char digits[256];
  int n = 0;
  for (; i < flen - 1; ++i) {
    const int c = static_cast<unsigned char>(field[i]);
    // Blanks and other characters that are not digits are read as zero.
    digits[n++] = static_cast<unsigned char>(c >= '0' && c <= '9' ? c - '0' : 0);
  }
  const int c = static_cast<unsigned char>(field[flen - 1]);
  bool neg;
  if (c <= '9') {
    neg = false;
    digits[n++] = static_cast<unsigned char>(c >= '0' ? c - '0' : 0);
  } else if (c >= 'p' && c <= 'y') {
    neg = true;
    digits[n++] = static_cast<unsigned char>(c - 'p');
  } else {
    // Other characters above '9' count as a negative sign with a zero digit.
    neg = true;
    digits[n++] = 0;
  }
  return pack_decimal(digits, n, scale, neg, out);
}
