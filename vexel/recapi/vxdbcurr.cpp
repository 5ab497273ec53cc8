// Currency of the record API: a 64-bit count of ten-thousandths.
#include "internal/vxdbfixed.h"
#include "internal/vxlocal.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

using namespace vxdbfixed;

namespace {

// Amounts are raw counts: 12.3456 is held as 123456. Dividing by the scale gives the whole units
// and the remainder gives the four decimals.
constexpr int64_t kScale = 10000;
// INT64_MAX / kScale is 922337203685477, so this limit times the scale, 9223372036854760000, still
// fits in 64 bits.
constexpr int64_t kIntLimit = 922337203685476;  // whole units that convert either way

// Copies the text with its terminator or leaves the buffer untouched. The size counts the
// terminator, so "1.0000" needs 7.
VXDBRET fit(const std::string &t, char *text, int32_t size) {
  if (size < 0 || t.size() + 1 > static_cast<size_t>(size)) return VXDBRET_ARGSMALL;
  std::memcpy(text, t.c_str(), t.size() + 1);
  return VXDBRET_OK;
}

}  // namespace

extern "C" {

VX_API VXDBRET vxdbCurrencyToLong(VXCURRENCY currency, int32_t *value) {
  if (!value) return VXDBRET_NULARG;
  // The division truncates toward zero and the range is tested on the quotient, so 2147483647.9999
  // still converts, to 2147483647.
  int64_t q = currency / kScale;
  if (q > INT32_MAX) return VXDBRET_OVERFLOW;
  if (q < INT32_MIN) return VXDBRET_UNDERFLOW;
  *value = static_cast<int32_t>(q);
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbLongToCurrency(int32_t value, VXCURRENCY *currency) {
  if (!currency) return VXDBRET_NULARG;
  *currency = static_cast<VXCURRENCY>(value) * kScale;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbCurrencyToBigInt(VXCURRENCY currency, VXBIGINT *value) {
  if (!value) return VXDBRET_NULARG;
  *value = currency / kScale;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbCurrencyToUnsignedBigInt(VXCURRENCY currency, VXUBIGINT *value) {
  if (!value) return VXDBRET_NULARG;
  *value = static_cast<VXUBIGINT>(currency / kScale);
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbBigIntToCurrency(VXBIGINT value, VXCURRENCY *currency) {
  if (!currency) return VXDBRET_NULARG;
  if (value > kIntLimit || value < -kIntLimit) return VXDBRET_OVERFLOW;
  *currency = value * kScale;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbUnsignedBigIntToCurrency(VXUBIGINT value, VXCURRENCY *currency) {
  if (!currency) return VXDBRET_NULARG;
  if (value > static_cast<VXUBIGINT>(kIntLimit)) return VXDBRET_OVERFLOW;
  *currency = static_cast<VXCURRENCY>(value) * kScale;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbCurrencyToFloat(VXCURRENCY currency, double *value) {
  if (!value) return VXDBRET_NULARG;
  *value = static_cast<double>(currency) / 10000.0;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbFloatToCurrency(double value, VXCURRENCY *currency) {
  if (!currency) return VXDBRET_NULARG;
  // NaN fails both range comparisons below and would reach the integer cast, which is undefined
  // for it.
  if (std::isnan(value)) return VXDBRET_INVARG;
  if (value >= 922337203685477.0) return VXDBRET_OVERFLOW;
  if (value <= -922337203685477.0) return VXDBRET_UNDERFLOW;
  // Adding a half to the magnitude rounds halves away from zero: 0.03125 gives 312.5 + 0.5 = 313,
  // and -0.03125 gives -313.
  double mag = std::fabs(value) * 10000.0 + 0.5;
  auto m = static_cast<int64_t>(mag);
  *currency = value < 0 ? -m : m;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbCurrencyToString(VXCURRENCY currency, char *text, int32_t size) {
  if (!text) return VXDBRET_NULARG;
  // The sign is printed apart from the digits, since -5000 / 10000 is 0 and would lose the minus
  // of -0.5000.
  uint64_t mag = magnitude(currency);
  char b[48];
  std::snprintf(b, sizeof b, "%s%llu.%04llu", currency < 0 ? "-" : "",
                static_cast<unsigned long long>(mag / kScale),
                static_cast<unsigned long long>(mag % kScale));
  return fit(b, text, size);
}

VX_API VXDBRET vxdbStringToCurrency(const char *text, VXCURRENCY *currency) {
  if (!text || !currency) return VXDBRET_NULARG;
  int64_t v;
  VXDBRET r = parse(text, 4, 922337203685477, INT64_MAX, &v);
  if (r) return r;
  *currency = v;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbCurrencyAdd(VXCURRENCY left, VXCURRENCY right, VXCURRENCY *result) {
  if (!result) return VXDBRET_NULARG;
  VXCURRENCY v;
  // A sum overflows only when both operands have the same sign, so the sign of left tells the
  // direction.
  if (__builtin_add_overflow(left, right, &v)) return left < 0 ? VXDBRET_UNDERFLOW : VXDBRET_OVERFLOW;
  *result = v;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbCurrencySub(VXCURRENCY left, VXCURRENCY right, VXCURRENCY *result) {
  if (!result) return VXDBRET_NULARG;
  VXCURRENCY v;
  // A difference overflows only when the signs differ, so left again tells the direction; 0 minus
  // INT64_MIN is too high and gives OVERFLOW.
  if (__builtin_sub_overflow(left, right, &v)) return left < 0 ? VXDBRET_UNDERFLOW : VXDBRET_OVERFLOW;
  *result = v;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbCurrencyMul(VXCURRENCY left, VXCURRENCY right, VXCURRENCY *result) {
  if (!result) return VXDBRET_NULARG;
  // Both factors carry the scale, so one division by it is due afterwards: 1.5 * 2.5 is 15000 *
  // 25000 / 10000 = 37500, or 3.75. The raw product can need 126 bits, hence the 128-bit type.
  // Digits past the fourth decimal are cut off.
  unsigned __int128 p = static_cast<unsigned __int128>(magnitude(left)) * magnitude(right);
  int64_t v;
  VXDBRET r = signed_result((left < 0) != (right < 0), p / kScale, INT64_MIN, INT64_MAX, &v);
  if (r) return r;
  *result = v;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbCurrencyDiv(VXCURRENCY left, VXCURRENCY right, VXCURRENCY *result) {
  if (!result) return VXDBRET_NULARG;
  if (right == 0) return VXDBRET_DIVBYZERO;
  // The scale is multiplied in before dividing, or the decimals would be lost: 1 / 3 is 10000 *
  // 10000 / 30000 = 3333, or 0.3333.
  unsigned __int128 q = static_cast<unsigned __int128>(magnitude(left)) * kScale / magnitude(right);
  int64_t v;
  VXDBRET r = signed_result((left < 0) != (right < 0), q, INT64_MIN, INT64_MAX, &v);
  if (r) return r;
  *result = v;
  return VXDBRET_OK;
}

VX_API int32_t vxdbCurrencyCmp(VXCURRENCY left, VXCURRENCY right) {
  return left < right ? -1 : left > right ? 1 : 0;
}

VX_API VXCURRENCY vxdbCurrencyAbs(VXCURRENCY value) {
  // Negating as unsigned avoids signed overflow for INT64_MIN, which has no positive counterpart
  // and comes back as itself.
  return value < 0 ? static_cast<VXCURRENCY>(0 - static_cast<uint64_t>(value)) : value;
}

// Cuts off the decimals beyond scale, toward zero: with scale 2, f is 100 and 123456 becomes
// 123400, that is 12.34. A scale of 4 or more leaves the value alone.
VX_API VXDBRET vxdbCurrencyRound(VXCURRENCY *value, int32_t scale) {
  if (!value) return VXDBRET_NULARG;
  if (scale < 0) return VXDBRET_INVSCALE;
  if (scale >= 4) return VXDBRET_OK;
  int64_t f = 1;
  for (int i = scale; i < 4; i++) f *= 10;
  *value = *value / f * f;
  return VXDBRET_OK;
}

}  // extern "C"
