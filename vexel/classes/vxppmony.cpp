// VXMoney: hundredths in 32 bits; conversion and arithmetic through the
// record API's money routines.
#include "vexel/classes/vxppint.h"

// Keeps an amount as one VXMONEY count of hundredths, so 12.50 is held as 1250. Conversions and
// arithmetic write to a local first and assign m_money after the result code has passed, so an
// object keeps its old amount when an operation throws. The binary operators are built on the
// compound ones, and the comparisons on the sign of vxdbMoneyCmp.
VXMoney::VXMoney() : m_money(0) {}
VXMoney::VXMoney(VXFLOAT value) : m_money(0) { SetMoney(value); }
// Takes the raw count without conversion: a VXMONEY of 1250 means 12.50, not 1250.00. The float
// and string constructors convert through SetMoney and can throw.
VXMoney::VXMoney(VXMONEY value) : m_money(value) {}
VXMoney::VXMoney(const VXString &value) : m_money(0) { SetMoney(value); }
VXMoney::VXMoney(const VXMoney &other) : m_money(other.m_money) {}
VXMoney::~VXMoney() = default;
VXMoney &VXMoney::operator=(VXFLOAT value) {
  SetMoney(value);
  return *this;
}
VXMoney &VXMoney::operator=(VXMONEY value) {
  SetMoney(value);
  return *this;
}
VXMoney &VXMoney::operator=(const VXString &value) {
  SetMoney(value);
  return *this;
}
VXMoney &VXMoney::operator=(const VXMoney &other) {
  m_money = other.m_money;
  return *this;
}

// The integer goes through vxdbLongToMoney and isn't stored as it stands, unlike a raw VXMONEY
// given to the constructor.
void VXMoney::SetInt(int value) {
  VXMONEY m = 0;
  VXPP_CHECK(vxdbLongToMoney(value, &m), "Can't initialize VXMoney object");
  m_money = m;
}

void VXMoney::SetMoney(VXFLOAT value) {
  VXMONEY m = 0;
  VXPP_CHECK(vxdbFloatToMoney(value, &m), "Can't initialize VXMoney object");
  m_money = m;
}

void VXMoney::SetMoney(const VXString &value) {
  VXMONEY m = 0;
  VXPP_CHECK(vxdbStringToMoney(value.c_str(), &m), "Can't initialize VXMoney object");
  m_money = m;
}

LONG VXMoney::AsLong() const {
  int32_t v = 0;
  VXPP_CHECK(vxdbMoneyToLong(m_money, &v), "Can't convert VXMoney object to LONG");
  return v;
}

int VXMoney::AsInt() const {
  int32_t v = 0;
  VXPP_CHECK(vxdbMoneyToLong(m_money, &v), "Can't convert VXMoney object to int");
  return v;
}

VXFLOAT VXMoney::AsFloat() const {
  double v = 0;
  VXPP_CHECK(vxdbMoneyToFloat(m_money, &v), "Can't convert VXMoney object to VXFLOAT");
  return v;
}

VXString VXMoney::AsString() const {
  VXString s;
  // Room must exist before &s[0] is handed out as the output buffer. The size passed, 65, counts
  // the terminator on top of the 64 characters.
  s.Alloc(64);
  VXPP_CHECK(vxdbMoneyToString(m_money, &s[0], 65), "Can't convert VXMoney object to string");
  return s;
}

void VXMoney::StringToMoney(const VXString &text) {
  VXMONEY m = 0;
  VXPP_CHECK(vxdbStringToMoney(text.c_str(), &m), "Can't convert string to money");
  m_money = m;
}

VXMoney &VXMoney::operator+=(const VXMoney &o) {
  VXMONEY r = 0;
  VXPP_CHECK(vxdbMoneyAdd(m_money, o.m_money, &r), "Can't add two money objects");
  m_money = r;
  return *this;
}
VXMoney &VXMoney::operator-=(const VXMoney &o) {
  VXMONEY r = 0;
  VXPP_CHECK(vxdbMoneySub(m_money, o.m_money, &r), "Can't subtract two money objects");
  m_money = r;
  return *this;
}
// Both operands are in hundredths, so a plain integer product would be off by a factor of 100:
// 2.00 times 3.00 is 200 times 300, and 60000 would read as 600.00. Hence the API's routine in
// place of the * operator.
VXMoney &VXMoney::operator*=(const VXMoney &o) {
  VXMONEY r = 0;
  VXPP_CHECK(vxdbMoneyMul(m_money, o.m_money, &r), "Can't multiply two money objects");
  m_money = r;
  return *this;
}
// No test for a zero divisor is made here, unlike in VXNumber; a failing code from vxdbMoneyDiv is
// what throws.
VXMoney &VXMoney::operator/=(const VXMoney &o) {
  VXMONEY r = 0;
  VXPP_CHECK(vxdbMoneyDiv(m_money, o.m_money, &r), "Can't divide two money objects");
  m_money = r;
  return *this;
}

bool VXMoney::operator<(const VXMoney &o) const { return vxdbMoneyCmp(m_money, o.m_money) < 0; }
bool VXMoney::operator<=(const VXMoney &o) const { return vxdbMoneyCmp(m_money, o.m_money) <= 0; }
bool VXMoney::operator>(const VXMoney &o) const { return vxdbMoneyCmp(m_money, o.m_money) > 0; }
bool VXMoney::operator>=(const VXMoney &o) const { return vxdbMoneyCmp(m_money, o.m_money) >= 0; }
bool VXMoney::operator==(const VXMoney &o) const { return vxdbMoneyCmp(m_money, o.m_money) == 0; }
bool VXMoney::operator!=(const VXMoney &o) const { return vxdbMoneyCmp(m_money, o.m_money) != 0; }

// The compound operator works on a temporary copy, so l stays as it was and the result is returned
// by value.
VXMoney operator+(const VXMoney &l, const VXMoney &r) { return VXMoney(l) += r; }
VXMoney operator-(const VXMoney &l, const VXMoney &r) { return VXMoney(l) -= r; }
VXMoney operator*(const VXMoney &l, const VXMoney &r) { return VXMoney(l) *= r; }
VXMoney operator/(const VXMoney &l, const VXMoney &r) { return VXMoney(l) /= r; }
VXMoney abs(const VXMoney &value) { return VXMoney(vxdbMoneyAbs(value.AsMoney())); }
