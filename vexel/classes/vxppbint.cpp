// VXBigint: a 64-bit integer. Its arithmetic is the machine's, made defined:
// sums, differences and products wrap in two's complement, and the one
// quotient that does not fit (INT64_MIN / -1) wraps to INT64_MIN.
#include <stdint.h>

#include "vexel/classes/vxppint.h"

namespace {
VXBIGINT wrap(uint64_t v) { return (VXBIGINT)v; }  // two's complement since C++20
}  // namespace

VXBigint::VXBigint() : m_bigint(0) {}
VXBigint::VXBigint(LONG value) : m_bigint(0) { SetBigint(value); }
VXBigint::VXBigint(VXFLOAT value) : m_bigint(0) { SetBigint(value); }
VXBigint::VXBigint(VXBIGINT value) : m_bigint(value) {}
VXBigint::VXBigint(VXUBIGINT value) : m_bigint((VXBIGINT)value) {}
VXBigint::VXBigint(const VXMoney &value) : m_bigint(0) { SetBigint(value); }
VXBigint::VXBigint(const VXString &value) : m_bigint(0) { SetBigint(value); }
VXBigint::VXBigint(const VXBigint &other) : m_bigint(other.m_bigint) {}
VXBigint::~VXBigint() = default;
VXBigint &VXBigint::operator=(const VXBigint &other) {
  m_bigint = other.m_bigint;
  return *this;
}
#define VXPP_BINT_ASSIGN(type)                \
  VXBigint &VXBigint::operator=(type value) { \
    SetBigint(value);                         \
    return *this;                             \
  }
VXPP_BINT_ASSIGN(LONG)
VXPP_BINT_ASSIGN(VXFLOAT)
VXPP_BINT_ASSIGN(VXBIGINT)
VXPP_BINT_ASSIGN(VXUBIGINT)
VXPP_BINT_ASSIGN(const VXMoney &)
VXPP_BINT_ASSIGN(const VXString &)
#undef VXPP_BINT_ASSIGN

void VXBigint::SetBigint(LONG value) {
  VXBIGINT b = 0;
  VXPP_CHECK(vxdbLongToBigInt(value, &b), "Can't convert LONG to VXBIGINT");
  m_bigint = b;
}
void VXBigint::SetBigint(VXFLOAT value) {
  VXBIGINT b = 0;
  VXPP_CHECK(vxdbFloatToBigInt(value, &b), "Can't convert FLOAT to VXBIGINT");
  m_bigint = b;
}
void VXBigint::SetBigint(const VXMoney &value) {
  LONG l = value.AsLong();
  VXBIGINT b = 0;
  VXPP_CHECK(vxdbLongToBigInt(l, &b), "Can't convert MONEY to VXBIGINT");
  m_bigint = b;
}
void VXBigint::SetBigint(const VXString &value) {
  VXBIGINT b = 0;
  VXPP_CHECK(vxdbStringToBigInt(value.c_str(), &b), "Can't convert STRING to VXBIGINT");
  m_bigint = b;
}

LONG VXBigint::AsLong() const {
  int32_t v = 0;
  VXPP_CHECK(vxdbBigIntToLong(m_bigint, &v), "Can't convert VXBIGINT to LONG");
  return v;
}
VXFLOAT VXBigint::AsFloat() const {
  double v = 0;
  VXPP_CHECK(vxdbBigIntToFloat(m_bigint, &v), "Can't convert VXBIGINT to VXFLOAT");
  return v;
}
VXMoney VXBigint::AsMoney() const {
  VXMoney m;
  m.SetInt(AsLong());
  return m;
}
VXString VXBigint::AsString() const {
  VXString s;
  s.Alloc(127);
  VXPP_CHECK(vxdbBigIntToString(m_bigint, &s[0], 128), "Can't convert VXBIGINT to string");
  return s;
}

VXBigint &VXBigint::operator+=(const VXBigint &o) {
  m_bigint = wrap((uint64_t)m_bigint + (uint64_t)o.m_bigint);
  return *this;
}
VXBigint &VXBigint::operator-=(const VXBigint &o) {
  m_bigint = wrap((uint64_t)m_bigint - (uint64_t)o.m_bigint);
  return *this;
}
VXBigint &VXBigint::operator*=(const VXBigint &o) {
  m_bigint = wrap((uint64_t)m_bigint * (uint64_t)o.m_bigint);
  return *this;
}
VXBigint &VXBigint::operator/=(const VXBigint &o) {
  if (o.m_bigint == 0) VXPP_THROW(VXDBRET_DIVBYZERO, "BIGINT division by zero");
  if (o.m_bigint == -1)
    m_bigint = wrap(0 - (uint64_t)m_bigint);  // INT64_MIN stays INT64_MIN
  else
    m_bigint /= o.m_bigint;
  return *this;
}

VXBigint operator+(const VXBigint &l, const VXBigint &r) { return VXBigint(l) += r; }
VXBigint operator-(const VXBigint &l, const VXBigint &r) { return VXBigint(l) -= r; }
VXBigint operator*(const VXBigint &l, const VXBigint &r) { return VXBigint(l) *= r; }
VXBigint operator/(const VXBigint &l, const VXBigint &r) { return VXBigint(l) /= r; }
VXBigint abs(const VXBigint &value) {
  VXBIGINT v = value.AsBigint();
  return VXBigint(v < 0 ? wrap(0 - (uint64_t)v) : v);
}
