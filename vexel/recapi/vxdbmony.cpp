// Money of the record API: a 32-bit count of hundredths.
#include "internal/vxdbfixed.h"
#include "internal/vxlocal.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

using namespace vxdbfixed;

namespace {

VXDBRET fit(const std::string &t, char *text, int32_t size) {
  if (size < 0 || t.size() + 1 > static_cast<size_t>(size)) return VXDBRET_ARGSMALL;
  std::memcpy(text, t.c_str(), t.size() + 1);
  return VXDBRET_OK;
}

VXDBRET money_result(int64_t v, VXMONEY *out) {
  if (v > INT32_MAX) return VXDBRET_OVERFLOW;
  if (v < INT32_MIN) return VXDBRET_UNDERFLOW;
  *out = static_cast<VXMONEY>(v);
  return VXDBRET_OK;
}

}  // namespace

extern "C" {

VX_API VXDBRET vxdbMoneyToLong(VXMONEY money, int32_t *value) {
  if (!value) return VXDBRET_NULARG;
  *value = money / 100;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbLongToMoney(int32_t value, VXMONEY *money) {
  if (!money) return VXDBRET_NULARG;
  if (value > 21474836 || value < -21474836) return VXDBRET_OVERFLOW;
  *money = value * 100;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbMoneyToFloat(VXMONEY money, double *value) {
  if (!value) return VXDBRET_NULARG;
  *value = money / 100.0;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbFloatToMoney(double value, VXMONEY *money) {
  if (!money) return VXDBRET_NULARG;
  if (std::isnan(value)) return VXDBRET_INVARG;
  double mag = std::fabs(value * 100) + 0.5;
  if (mag >= 2147483648.0) return VXDBRET_OVERFLOW;
  auto m = static_cast<int32_t>(mag);
  *money = value < 0 ? -m : m;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbMoneyToString(VXMONEY money, char *text, int32_t size) {
  if (!text) return VXDBRET_NULARG;
  uint64_t mag = magnitude(money);
  char b[32];
  std::snprintf(b, sizeof b, "%s%ld.%02ld", money < 0 ? "-" : "", static_cast<long>(mag / 100),
                static_cast<long>(mag % 100));
  return fit(b, text, size);
}

VX_API VXDBRET vxdbStringToMoney(const char *text, VXMONEY *money) {
  if (!text || !money) return VXDBRET_NULARG;
  int64_t v;
  VXDBRET r = parse(text, 2, 21474836, INT32_MAX, &v);
  if (r) return r;
  *money = static_cast<VXMONEY>(v);
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbMoneyAdd(VXMONEY left, VXMONEY right, VXMONEY *result) {
  if (!result) return VXDBRET_NULARG;
  return money_result(static_cast<int64_t>(left) + right, result);
}

VX_API VXDBRET vxdbMoneySub(VXMONEY left, VXMONEY right, VXMONEY *result) {
  if (!result) return VXDBRET_NULARG;
  return money_result(static_cast<int64_t>(left) - right, result);
}

VX_API VXDBRET vxdbMoneyMul(VXMONEY left, VXMONEY right, VXMONEY *result) {
  if (!result) return VXDBRET_NULARG;
  // C division cuts toward zero, as the product of magnitudes would.
  return money_result(static_cast<int64_t>(left) * right / 100, result);
}

VX_API VXDBRET vxdbMoneyDiv(VXMONEY left, VXMONEY right, VXMONEY *result) {
  if (!result) return VXDBRET_NULARG;
  if (right == 0) return VXDBRET_DIVBYZERO;
  uint64_t q = magnitude(left) * 100 / magnitude(right);
  int64_t v;
  VXDBRET r = signed_result((left < 0) != (right < 0), q, INT32_MIN, INT32_MAX, &v);
  if (r) return r;
  *result = static_cast<VXMONEY>(v);
  return VXDBRET_OK;
}

VX_API int32_t vxdbMoneyCmp(VXMONEY left, VXMONEY right) {
  return left < right ? -1 : left > right ? 1 : 0;
}

VX_API VXMONEY vxdbMoneyAbs(VXMONEY value) {
  return value < 0 ? static_cast<VXMONEY>(0 - static_cast<uint32_t>(value)) : value;
}

VX_API VXDBRET vxdbMoneyToCurrency(VXMONEY money, VXCURRENCY *currency) {
  if (!currency) return VXDBRET_NULARG;
  *currency = static_cast<VXCURRENCY>(money) * 100;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbCurrencyToMoney(VXCURRENCY currency, VXMONEY *money) {
  if (!money) return VXDBRET_NULARG;
  return money_result(currency / 100, money);
}

}  // extern "C"
