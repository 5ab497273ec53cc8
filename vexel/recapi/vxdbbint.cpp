// The record API's 64-bit integers, signed and unsigned: range-checked
// narrowing, widening, decimal text and doubles.
#include "internal/vxlocal.h"
#include "vexel/vxdbval.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Converts 64-bit integers to and from 32-bit integers, text and doubles, returning a status and
// passing the result through a pointer. Number-to-text calls format into a local buffer and let
// fit copy it out whole or not at all. Text-to-number calls share read_integer, which takes the
// limits of the target type and yields sign and magnitude apart. Doubles on their way to integers
// are printed as text first and take that same path, so its limits and codes hold for them too.
VXDBRET fit(const char *t, char *text, int32_t size) {
  size_t n = std::strlen(t);
  // The terminator needs room as well: "-12" fits a size of 4 but not 3. Testing for a negative
  // size first keeps the cast from turning it into a huge one.
  if (size < 0 || n + 1 > static_cast<size_t>(size)) return VXDBRET_ARGSMALL;
  std::memcpy(text, t, n + 1);
  return VXDBRET_OK;
}

// [blanks][-|+]digits: the sign and the magnitude, OVERFLOW once the
// magnitude passes limit (no further digit is taken in).
VXDBRET read_integer(const char *text, bool *neg, uint64_t limit_pos, uint64_t limit_neg,
                     uint64_t *mag) {
  const char *s = text;
  while (std::isspace(static_cast<unsigned char>(*s))) s++;
  *neg = false;
  if (*s == '-' || *s == '+') *neg = *s++ == '-';
  uint64_t limit = *neg ? limit_neg : limit_pos;
  uint64_t v = 0;
  for (; std::isdigit(static_cast<unsigned char>(*s)); s++) {
    unsigned d = static_cast<unsigned>(*s - '0');
    // Tested before multiplying, so v cannot wrap. With limit 9223372036854775807 and d = 8, the
    // bound is 922337203685477579, and a v of 922337203685477580 is refused.
    if (v > (limit - d) / 10) return *neg ? VXDBRET_UNDERFLOW : VXDBRET_OVERFLOW;
    v = v * 10 + d;
  }
  *mag = v;
  return VXDBRET_OK;
}

}  // namespace

extern "C" {

VX_API VXDBRET vxdbBigIntToLong(VXBIGINT value, int32_t *out) {
  if (!out) return VXDBRET_NULARG;
  if (value > INT32_MAX) return VXDBRET_OVERFLOW;
  if (value < INT32_MIN) return VXDBRET_UNDERFLOW;
  *out = static_cast<int32_t>(value);
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbBigIntToULong(VXBIGINT value, uint32_t *out) {
  if (!out) return VXDBRET_NULARG;
  if (value > static_cast<VXBIGINT>(UINT32_MAX)) return VXDBRET_OVERFLOW;
  *out = static_cast<uint32_t>(value);
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbUnsignedBigIntToLong(VXUBIGINT value, int32_t *out) {
  if (!out) return VXDBRET_NULARG;
  if (value > static_cast<VXUBIGINT>(INT32_MAX)) return VXDBRET_OVERFLOW;
  *out = static_cast<int32_t>(value);
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbLongToBigInt(int32_t value, VXBIGINT *out) {
  if (!out) return VXDBRET_NULARG;
  *out = value;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbLongToUnsignedBigInt(int32_t value, VXUBIGINT *out) {
  if (!out) return VXDBRET_NULARG;
  *out = static_cast<VXUBIGINT>(static_cast<int64_t>(value));
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbULongToBigInt(uint32_t value, VXBIGINT *out) {
  if (!out) return VXDBRET_NULARG;
  *out = value;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbULongToUnsignedBigInt(uint32_t value, VXUBIGINT *out) {
  if (!out) return VXDBRET_NULARG;
  *out = value;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbBigIntToString(VXBIGINT value, char *text, int32_t size) {
  if (!text) return VXDBRET_NULARG;
  char b[32];
  std::snprintf(b, sizeof b, "%" PRId64, value);
  return fit(b, text, size);
}

VX_API VXDBRET vxdbUnsignedBigIntToString(VXUBIGINT value, char *text, int32_t size) {
  if (!text) return VXDBRET_NULARG;
  char b[32];
  std::snprintf(b, sizeof b, "%" PRIu64, value);
  return fit(b, text, size);
}

VX_API VXDBRET vxdbStringToBigInt(const char *text, VXBIGINT *out) {
  if (!text || !out) return VXDBRET_NULARG;
  bool neg;
  uint64_t mag;
  // The negative limit is one larger because INT64_MIN has magnitude 2^63, which INT64_MAX cannot
  // hold; the negation is therefore done in unsigned arithmetic.
  VXDBRET r = read_integer(text, &neg, INT64_MAX, uint64_t{1} << 63, &mag);
  if (r) return r;
  *out = neg ? static_cast<VXBIGINT>(0 - mag) : static_cast<VXBIGINT>(mag);
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbStringToUnsignedBigInt(const char *text, VXUBIGINT *out) {
  if (!text || !out) return VXDBRET_NULARG;
  bool neg;
  uint64_t mag;
  VXDBRET r = read_integer(text, &neg, UINT64_MAX, UINT64_MAX, &mag);
  // The sign is tested before r, so any text with a minus gives VXDBRET_INVARG, even "-0" or one
  // whose digits pass the limit. read_integer sets neg before it can return.
  if (neg) return VXDBRET_INVARG;
  if (r) return r;
  *out = mag;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbBigIntToFloat(VXBIGINT value, double *out) {
  if (!out) return VXDBRET_NULARG;
  *out = static_cast<double>(value);
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbUnsignedBigIntToFloat(VXUBIGINT value, double *out) {
  if (!out) return VXDBRET_NULARG;
  *out = static_cast<double>(value);
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbFloatToBigInt(double value, VXBIGINT *out) {
  if (!out) return VXDBRET_NULARG;
  char b[512];
  // Printing rounds to six decimals and read_integer stops at the point: 2.9 gives 2, while
  // 2.9999999 prints as 3.000000 and gives 3.
  std::snprintf(b, sizeof b, "%f", value);
  return vxdbStringToBigInt(b, out);
}

VX_API VXDBRET vxdbFloatToUnsignedBigInt(double value, VXUBIGINT *out) {
  if (!out) return VXDBRET_NULARG;
  char b[512];
  std::snprintf(b, sizeof b, "%f", value);
  return vxdbStringToUnsignedBigInt(b, out);
}

}  // extern "C"
