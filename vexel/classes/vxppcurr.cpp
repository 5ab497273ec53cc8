// VXCurrency: ten-thousandths in 64 bits; conversion and arithmetic through
// the record API's currency routines.
#include "vexel/classes/vxppint.h"

VXCurrency::VXCurrency() : m_currency(0) {}
VXCurrency::VXCurrency(LONG value) : m_currency(0) { SetCurrency(value); }
VXCurrency::VXCurrency(VXFLOAT value) : m_currency(0) { SetCurrency(value); }
VXCurrency::VXCurrency(VXCURRENCY value) : m_currency(value) {}
VXCurrency::VXCurrency(const VXMoney &value) : m_currency(0) { SetCurrency(value); }
VXCurrency::VXCurrency(const VXString &value) : m_currency(0) { SetCurrency(value); }
VXCurrency::VXCurrency(const VXBigint &value) : m_currency(0) { SetCurrency(value); }
VXCurrency::VXCurrency(const VXCurrency &other) : m_currency(other.m_currency) {}
VXCurrency::~VXCurrency() = default;
VXCurrency &VXCurrency::operator=(const VXCurrency &other) {
  m_currency = other.m_currency;
  return *this;
}
#define VXPP_CURR_ASSIGN(type)                    \
  VXCurrency &VXCurrency::operator=(type value) { \
    SetCurrency(value);                           \
    return *this;                                 \
  }
VXPP_CURR_ASSIGN(LONG)
VXPP_CURR_ASSIGN(VXFLOAT)
VXPP_CURR_ASSIGN(VXCURRENCY)
VXPP_CURR_ASSIGN(const VXMoney &)
VXPP_CURR_ASSIGN(const VXString &)
VXPP_CURR_ASSIGN(const VXBigint &)
#undef VXPP_CURR_ASSIGN

void VXCurrency::SetCurrency(LONG value) {
  VXCURRENCY c = 0;
  VXPP_CHECK(vxdbLongToCurrency(value, &c), "Can't convert long value to CURRENCY");
  m_currency = c;
}
void VXCurrency::SetCurrency(VXFLOAT value) {
  VXCURRENCY c = 0;
  VXPP_CHECK(vxdbFloatToCurrency(value, &c), "Can't convert float value to CURRENCY");
  m_currency = c;
}
void VXCurrency::SetCurrency(const VXMoney &value) {
  VXCURRENCY c = 0;
  VXPP_CHECK(vxdbMoneyToCurrency(value.AsMoney(), &c), "Can't convert money value to CURRENCY");
  m_currency = c;
}
void VXCurrency::SetCurrency(const VXString &value) {
  VXCURRENCY c = 0;
  VXPP_CHECK(vxdbStringToCurrency(value.c_str(), &c), "Can't convert string text to CURRENCY");
  m_currency = c;
}
void VXCurrency::SetCurrency(const VXBigint &value) {
  VXCURRENCY c = 0;
  VXPP_CHECK(vxdbBigIntToCurrency(value.AsBigint(), &c), "Can't convert bigint value to CURRENCY");
  m_currency = c;
}

VXCurrency VXCurrency::Round(NINT scale) const {
  VXCURRENCY c = m_currency;
  VXPP_CHECK(vxdbCurrencyRound(&c, scale), "Can't round CURRENCY value");
  return VXCurrency(c);
}

LONG VXCurrency::AsLong() const {
  int32_t v = 0;
  VXPP_CHECK(vxdbCurrencyToLong(m_currency, &v), "Can't convert CURRENCY to long");
  return v;
}
VXFLOAT VXCurrency::AsFloat() const {
  double v = 0;
  VXPP_CHECK(vxdbCurrencyToFloat(m_currency, &v), "Can't convert CURRENCY to float");
  return v;
}
VXMoney VXCurrency::AsMoney() const {
  VXMONEY m = 0;
  VXPP_CHECK(vxdbCurrencyToMoney(m_currency, &m), "Can't convert CURRENCY to money");
  return VXMoney(m);
}
VXBigint VXCurrency::AsBigint() const {
  VXBIGINT b = 0;
  VXPP_CHECK(vxdbCurrencyToBigInt(m_currency, &b), "Can't convert CURRENCY to bigint");
  return VXBigint(b);
}
VXString VXCurrency::AsString() const {
  VXString s;
  s.Alloc(127);
  VXPP_CHECK(vxdbCurrencyToString(m_currency, &s[0], 128), "Can't convert CURRENCY to string");
  return s;
}

VXCurrency &VXCurrency::operator+=(const VXCurrency &o) {
  VXCURRENCY r = 0;
  VXPP_CHECK(vxdbCurrencyAdd(m_currency, o.m_currency, &r), "Can't add CURRENCY values");
  m_currency = r;
  return *this;
}
VXCurrency &VXCurrency::operator-=(const VXCurrency &o) {
  VXCURRENCY r = 0;
  VXPP_CHECK(vxdbCurrencySub(m_currency, o.m_currency, &r), "Can't subtract CURRENCY values");
  m_currency = r;
  return *this;
}
VXCurrency &VXCurrency::operator*=(const VXCurrency &o) {
  VXCURRENCY r = 0;
  VXPP_CHECK(vxdbCurrencyMul(m_currency, o.m_currency, &r), "Can't multiply CURRENCY values");
  m_currency = r;
  return *this;
}
VXCurrency &VXCurrency::operator/=(const VXCurrency &o) {
  if (o.m_currency == 0) VXPP_THROW(VXDBRET_DIVBYZERO, "Division by zero in divide CURRENCY");
  VXCURRENCY r = 0;
  VXPP_CHECK(vxdbCurrencyDiv(m_currency, o.m_currency, &r), "Can't divide CURRENCY values");
  m_currency = r;
  return *this;
}

bool VXCurrency::operator<(const VXCurrency &o) const {
  return vxdbCurrencyCmp(m_currency, o.m_currency) < 0;
}
bool VXCurrency::operator<=(const VXCurrency &o) const {
  return vxdbCurrencyCmp(m_currency, o.m_currency) <= 0;
}
bool VXCurrency::operator>(const VXCurrency &o) const {
  return vxdbCurrencyCmp(m_currency, o.m_currency) > 0;
}
bool VXCurrency::operator>=(const VXCurrency &o) const {
  return vxdbCurrencyCmp(m_currency, o.m_currency) >= 0;
}
bool VXCurrency::operator==(const VXCurrency &o) const {
  return vxdbCurrencyCmp(m_currency, o.m_currency) == 0;
}
bool VXCurrency::operator!=(const VXCurrency &o) const {
  return vxdbCurrencyCmp(m_currency, o.m_currency) != 0;
}

VXCurrency operator+(const VXCurrency &l, const VXCurrency &r) { return VXCurrency(l) += r; }
VXCurrency operator-(const VXCurrency &l, const VXCurrency &r) { return VXCurrency(l) -= r; }
VXCurrency operator*(const VXCurrency &l, const VXCurrency &r) { return VXCurrency(l) *= r; }
VXCurrency operator/(const VXCurrency &l, const VXCurrency &r) { return VXCurrency(l) /= r; }
VXCurrency abs(const VXCurrency &value) { return VXCurrency(vxdbCurrencyAbs(value.AsCurrency())); }
