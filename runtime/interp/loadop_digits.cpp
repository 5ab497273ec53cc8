// Load and store routines of the display, one-digit-per-byte and packed kinds
// (NSU, NSS, NIS, NCU, NCS, NPS, NPP) in the 32-bit and 64-bit families.
#include "runtime/internal/loadop.h"
#include "runtime/convert/digits.h"

namespace {

using cobexec::running_cvt;

// Digit k counted from the right (0 = units) added through the table; past
// its 18 rows the sum wraps.
uint64_t table_term(int k, unsigned d) {
  // Keeps the column within 0 to 15, so a nibble that is not a decimal digit still indexes inside
  // a row.
  if (d > 15) d &= 0x0F;
  if (k < 18) return static_cast<uint64_t>(AdecToBinTable[k][d]);
  uint64_t p = 1;
  for (int i = 0; i < k; ++i) p *= 10;
  // Beyond the table a nibble of 10 to 15 adds nothing. From k = 20 on, the power itself has
  // wrapped modulo 2^64.
  return d < 10 ? p * d : 0;
}

// The NIS last digit, decoded on a copy (the item is left as it is).
unsigned nis_last(const unsigned char *data, int n, bool *negative) {
  // get_NIS_sign leaves the bare digit in c. The callers make sure that n is at least 1, since
  // data[n - 1] is read here.
  unsigned char c = data[n - 1];
  *negative = get_NIS_sign(&c, running_cvt()) == SIGN_NEGATIVE;
  return c;
}

// Masking each byte to its low half lets '7' and a raw 7 load alike; n of 0 gives 0.
int64_t display32(const unsigned char *data, int n) {
  int64_t v = 0;
  for (int i = 0; i < n; ++i) v = v * 10 + (data[i] & 0x0F);
  return v;
}

uint64_t display64(const unsigned char *data, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v += table_term(n - 1 - i, data[i] & 0x0F);
  return v;
}

// Nibble i (0-based) of the n digits of a packed item.
unsigned packed_digit(const unsigned char *data, int n, int i) {
  // An even n starts at the second nibble, because the first is padding: in 01 23 4D digit 0 is
  // the 1.
  const int j = (n % 2 == 0 ? 1 : 0) + i;
  const unsigned char b = data[j / 2];
  return (j % 2 == 0) ? (b >> 4) : (b & 0x0F);
}
// The sign nibble is the low half of byte n / 2, and only D counts as negative.
bool packed_negative(const unsigned char *data, int n) { return (data[n / 2] & 0x0F) == 0x0D; }

// Writes the n digits of x right-aligned as zero + digit, two a divide step;
// leaves the quotient of what did not fit in x.
void put_digits(unsigned char *dest, int n, uint64_t &x, unsigned char zero) {
  // Works from the right: 12345 into 3 bytes takes the pair 45, then the single digit 3, giving
  // 345 and leaving 12 in x. A number that is too short is filled up with zeros in front.
  int i = n - 1;
  while (i >= 1) {
    const unsigned pair = cobexec::take_two_digits(x);
    dest[i--] = static_cast<unsigned char>(zero + pair % 10);
    dest[i--] = static_cast<unsigned char>(zero + pair / 10);
  }
  if (i == 0) {
    dest[0] = static_cast<unsigned char>(zero + x % 10);
    x /= 10;
  }
}

// Packed: n digits in n/2 + 1 bytes, the sign in the last low half; with an
// even n the first high half stays 0.
void put_packed(unsigned char *dest, int n, uint64_t &x, int sign_nibble) {
  const int bytes = n / 2 + 1;
  // The last byte takes a single digit beside the sign, which leaves whole pairs for the bytes
  // before it.
  dest[bytes - 1] = static_cast<unsigned char>(((x % 10) << 4) | (sign_nibble & 0x0F));
  x /= 10;
  for (int b = bytes - 2; b >= 0; --b) {
    unsigned pair = cobexec::take_two_digits(x);
    if (b == 0 && n % 2 == 0) {
      // For 51234 with n = 4 the first byte gets the pair 51 but has room only for the 1; the 5
      // goes back into x as the part not stored.
      x = x * 10 + pair / 10;  // that digit does not fit
      pair %= 10;
    }
    dest[b] = static_cast<unsigned char>(((pair / 10) << 4) | (pair % 10));
  }
}

uint64_t magnitude(int64_t v, bool *negative) {
  *negative = v < 0;
  // Unsigned negation also covers the smallest int64_t, whose magnitude is 2^63.
  return *negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

// The high word comes first whatever the byte order of the machine: {1, 0} is 4294967296.
uint64_t pair_value(const uint32_t *v) { return (static_cast<uint64_t>(v[0]) << 32) | v[1]; }
void set_pair(uint32_t *v, uint64_t x) {
  v[0] = static_cast<uint32_t>(x >> 32);
  v[1] = static_cast<uint32_t>(x);
}
// A negative pair made positive in place; its magnitude.
uint64_t pair_magnitude(uint32_t *v, bool *negative) {
  const uint64_t m = magnitude(static_cast<int64_t>(pair_value(v)), negative);
  set_pair(v, m);
  return m;
}

// dest needs n + 1 bytes, the last for the sign character. x keeps the digits that did not fit.
void store_nss(unsigned char *dest, int n, uint64_t &x, bool negative) {
  put_digits(dest, n, x, '0');
  dest[n] = negative ? '-' : '+';
}
void store_nis(unsigned char *dest, int n, uint64_t &x, bool negative) {
  put_digits(dest, n, x, '0');
  // The sign goes over the digit just written, so put_digits has to run first.
  if (n > 0) put_NIS_sign(dest + n - 1, negative ? SIGN_NEGATIVE : SIGN_POSITIVE, running_cvt());
}
void store_ncs(unsigned char *dest, int n, uint64_t &x, bool negative) {
  put_digits(dest, n, x, 0);
  // The sign byte is the plain sign code, not a character as in store_nss.
  dest[n] = negative ? SIGN_NEGATIVE : SIGN_POSITIVE;
}
void store_nps(unsigned char *dest, int n, uint64_t &x, bool negative) {
  put_packed(dest, n, x, NPS_sign(negative ? SIGN_NEGATIVE : SIGN_POSITIVE, running_cvt()));
}
void store_npp(unsigned char *dest, int n, uint64_t &x) {
  put_packed(dest, n, x, cobexec::npp_sign(running_cvt()));
}

}  // namespace

extern "C" {

COBEXEC_API int64_t Aload32NSU(const unsigned char *data, int n) { return display32(data, n); }

COBEXEC_API int64_t Aload32NSS(const unsigned char *data, int n) {
  const int64_t v = display32(data, n);
  return (data[n] & 0x0F) == 0x0D ? -v : v;
}

// The last byte may not hold its digit in the low half, so it is decoded separately: 12J is 12
// from the first two bytes, then 12 * 10 + 1, negated to -121.
COBEXEC_API int64_t Aload32NIS(const unsigned char *data, int n) {
  if (n <= 0) return 0;
  bool negative;
  const unsigned last = nis_last(data, n, &negative);
  const int64_t v = display32(data, n - 1) * 10 + last;
  return negative ? -v : v;
}

COBEXEC_API int64_t Aload32NPS(const unsigned char *data, int n) {
  int64_t v = 0;
  for (int i = 0; i < n; ++i) v = v * 10 + packed_digit(data, n, i);
  return packed_negative(data, n) ? -v : v;
}

COBEXEC_API void Aload64NSU(const unsigned char *data, int n, uint32_t *out) {
  set_pair(out, display64(data, n));
}

COBEXEC_API void Aload64NSS(const unsigned char *data, int n, uint32_t *out) {
  const uint64_t v = display64(data, n);
  // A negative value is left as a 64-bit two's complement across both words, so -1 fills them with
  // ones.
  set_pair(out, (data[n] & 0x0F) == 0x0D ? 0 - v : v);
}

COBEXEC_API void Aload64NIS(const unsigned char *data, int n, uint32_t *out) {
  // An empty item still sets the pair, so out is defined on every path.
  if (n <= 0) {
    set_pair(out, 0);
    return;
  }
  bool negative;
  const unsigned last = nis_last(data, n, &negative);
  uint64_t v = 0;
  // The powers are those of the full length n, which leaves the units place free for the decoded
  // last digit.
  for (int i = 0; i < n - 1; ++i) v += table_term(n - 1 - i, data[i] & 0x0F);
  v += table_term(0, last);
  set_pair(out, negative ? 0 - v : v);
}

COBEXEC_API void Aload64NPS(const unsigned char *data, int n, uint32_t *out) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v += table_term(n - 1 - i, packed_digit(data, n, i));
  set_pair(out, packed_negative(data, n) ? 0 - v : v);
}

COBEXEC_API void Astore32NSU(unsigned char *dest, int n, int32_t value) {
  // The bits are taken as unsigned, so -1 is stored as the digits of 4294967295, cut to the lowest
  // n. The signed stores go through magnitude instead.
  uint64_t x = static_cast<uint32_t>(value);
  put_digits(dest, n, x, '0');
}
COBEXEC_API void Astore32NCU(unsigned char *dest, int n, int32_t value) {
  uint64_t x = static_cast<uint32_t>(value);
  put_digits(dest, n, x, 0);
}
// value is widened to 64 bits for magnitude, so the smallest int32_t is handled too. Digits that
// do not fit are dropped; the 32-bit stores report no remainder.
COBEXEC_API void Astore32NSS(unsigned char *dest, int n, int32_t value) {
  bool negative;
  uint64_t x = magnitude(value, &negative);
  store_nss(dest, n, x, negative);
}
COBEXEC_API void Astore32NIS(unsigned char *dest, int n, int32_t value) {
  bool negative;
  uint64_t x = magnitude(value, &negative);
  store_nis(dest, n, x, negative);
}
COBEXEC_API void Astore32NCS(unsigned char *dest, int n, int32_t value) {
  bool negative;
  uint64_t x = magnitude(value, &negative);
  store_ncs(dest, n, x, negative);
}
COBEXEC_API void Astore32NPS(unsigned char *dest, int n, int32_t value) {
  bool negative;
  uint64_t x = magnitude(value, &negative);
  store_nps(dest, n, x, negative);
}
COBEXEC_API void Astore32NPP(unsigned char *dest, int n, int32_t value) {
  uint64_t x = static_cast<uint32_t>(value);
  store_npp(dest, n, x);
}

// The 64-bit stores use *value as output too: it ends up holding the quotient that did not fit.
// Storing 12345 in 3 digits writes 345 and leaves 12, so a nonzero pair afterwards tells the
// caller that digits were cut.
COBEXEC_API void Astore64NSU(unsigned char *dest, int n, uint32_t *value) {
  uint64_t x = pair_value(value);
  put_digits(dest, n, x, '0');
  set_pair(value, x);
}
COBEXEC_API void Astore64NCU(unsigned char *dest, int n, uint32_t *value) {
  bool negative;
  // Unlike Astore64NSU, this takes the pair as signed and stores its magnitude, dropping the sign.
  uint64_t x = pair_magnitude(value, &negative);
  put_digits(dest, n, x, 0);
  set_pair(value, x);
}
COBEXEC_API void Astore64NSS(unsigned char *dest, int n, uint32_t *value) {
  bool negative;
  uint64_t x = pair_magnitude(value, &negative);
  store_nss(dest, n, x, negative);
  set_pair(value, x);
}
COBEXEC_API void Astore64NIS(unsigned char *dest, int n, uint32_t *value) {
  bool negative;
  uint64_t x = pair_magnitude(value, &negative);
  store_nis(dest, n, x, negative);
  set_pair(value, x);
}
COBEXEC_API void Astore64NCS(unsigned char *dest, int n, uint32_t *value) {
  bool negative;
  uint64_t x = pair_magnitude(value, &negative);
  store_ncs(dest, n, x, negative);
  set_pair(value, x);
}
COBEXEC_API void Astore64NPS(unsigned char *dest, int n, uint32_t *value) {
  bool negative;
  uint64_t x = pair_magnitude(value, &negative);
  store_nps(dest, n, x, negative);
  set_pair(value, x);
}
COBEXEC_API void Astore64NPP(unsigned char *dest, int n, uint32_t *value) {
  // The pair is read as unsigned, as in Astore32NPP, so a negative value is not turned into its
  // magnitude.
  uint64_t x = pair_value(value);
  store_npp(dest, n, x);
  set_pair(value, x);
}

}  // extern "C"
