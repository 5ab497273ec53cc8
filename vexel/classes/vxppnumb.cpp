// VXNumber: an exact decimal in a block of the record API's allocator;
// conversion and arithmetic through the record API's number routines.
#include "vexel/classes/vxppint.h"

namespace {

// Hands the caller a block it must release with _vxdb_free. The number is set to zero at once, so
// no VXNumber holds unset digits, even before its first conversion.
pVXNUMBER new_number() {
  pVXNUMBER n = (pVXNUMBER)_vxdb_alloc((int32_t)sizeof(VXNUMBER), 1);
  if (!n) VXPP_THROW(VXDBRET_NOMEMORY, "Not enough memory to allocate number object");
  vxdbNumberZero(n);
  return n;
}

// Owns a number until it is handed on, so that a constructor that throws
// after the allocation frees it.
struct NumberGuard {
  // Setting n to null hands ownership over. The destructor still runs then and calls _vxdb_free
  // with null, so that routine has to accept null.
  pVXNUMBER n;
  ~NumberGuard() { _vxdb_free(n); }
};

}  // namespace

// Needs no guard: nothing that can throw follows the allocation, and new_number itself throws
// before there is a block to lose.
VXNumber::VXNumber() : m_number(new_number()) {}

// Makes a constructor and an assignment for one source type, both resting on the matching
// SetNumber. C++ doesn't run the destructor of an object whose constructor throws, so the guard
// holds the block until SetNumber has succeeded. m_number must be set before that call, because
// SetNumber writes into it. Assignment reuses the block the object already has.
#define VXPP_NUMB_CTOR(type)                           \
  VXNumber::VXNumber(type value) : m_number(nullptr) { \
    NumberGuard g{new_number()};                       \
    m_number = g.n;                                    \
    SetNumber(value);                                  \
    g.n = nullptr;                                     \
  }                                                    \
  VXNumber &VXNumber::operator=(type value) {          \
    SetNumber(value);                                  \
    return *this;                                      \
  }
// Each type listed here needs a SetNumber overload below; adding a type means adding both, plus
// the declarations.
VXPP_NUMB_CTOR(LONG)
VXPP_NUMB_CTOR(VXFLOAT)
VXPP_NUMB_CTOR(const VXNUMBER *)
VXPP_NUMB_CTOR(const VXMoney &)
VXPP_NUMB_CTOR(const VXString &)
VXPP_NUMB_CTOR(const VXBigint &)
VXPP_NUMB_CTOR(const VXCurrency &)
#undef VXPP_NUMB_CTOR

VXNumber::VXNumber(const VXNumber &other) : m_number(nullptr) {
  // The copy gets a block of its own. Sharing the pointer would make both destructors free the
  // same memory.
  NumberGuard g{new_number()};
  m_number = g.n;
  SetNumber(other);
  g.n = nullptr;
}

VXNumber::~VXNumber() { m_number = (pVXNUMBER)_vxdb_free(m_number); }

VXNumber &VXNumber::operator=(const VXNumber &other) {
  SetNumber(other);
  return *this;
}

// The converting overloads write straight into the object's own block, with no local in between as
// in the arithmetic operators.
void VXNumber::SetNumber(LONG value) {
  VXPP_CHECK(vxdbLongToNumber(value, m_number), "Can't convert long to number");
}
void VXNumber::SetNumber(VXFLOAT value) {
  VXPP_CHECK(vxdbFloatToNumber(value, m_number), "Can't convert float to number");
}
void VXNumber::SetNumber(const VXNUMBER *value) {
  // Checked first so that a null source is reported as VXDBRET_NULARG and not passed to the copy
  // routine. From the constructor, this throw makes the guard free the new block.
  if (!value) VXPP_THROW(VXDBRET_NULARG, "Invalid NULL number");
  VXPP_CHECK(vxdbNumberCopy(m_number, value), "Can't copy number");
}
void VXNumber::SetNumber(const VXMoney &value) {
  VXPP_CHECK(vxdbMoneyToNumber(value.AsMoney(), m_number), "Can't convert money to number");
}
void VXNumber::SetNumber(const VXString &value) {
  VXPP_CHECK(vxdbStringToNumber(value.c_str(), m_number), "Can't convert string to number");
}
void VXNumber::SetNumber(const VXBigint &value) {
  VXPP_CHECK(vxdbBigIntToNumber(value.AsBigint(), m_number), "Can't convert bigint to number");
}
void VXNumber::SetNumber(const VXCurrency &value) {
  VXPP_CHECK(vxdbCurrencyToNumber(value.AsCurrency(), m_number),
             "Can't convert currency to number");
}
void VXNumber::SetNumber(const VXNumber &value) {
  // Each object owns its block, so equal pointers mean self-assignment and there is nothing to
  // copy. Note that vxdbNumberCopy takes the destination first, while the conversion calls above
  // take it last.
  if (value.m_number == m_number) return;
  VXPP_CHECK(vxdbNumberCopy(m_number, value.m_number), "Can't copy number");
}

VXBOOL VXNumber::IsZero() const { return vxdbIsNumberZero(m_number); }
void VXNumber::Zero() { VXPP_CHECK(vxdbNumberZero(m_number), "Can't set number to zero"); }

// Rounds a copy, so the number it is called on keeps its full precision.
VXNumber VXNumber::Round(NINT scale) const {
  VXNumber r(*this);
  VXPP_CHECK(vxdbNumberRound(r.m_number, scale), "Can't round number");
  return r;
}

// One API call yields both digit counts; this method returns the first and DecimalDigits the
// second.
NINT VXNumber::IntegralDigits() const {
  int32_t before = 0, after = 0;
  VXPP_CHECK(vxdbNumberGetDecimal(m_number, &before, &after),
             "Can't get the number of integral digits");
  return before;
}

NINT VXNumber::DecimalDigits() const {
  int32_t before = 0, after = 0;
  VXPP_CHECK(vxdbNumberGetDecimal(m_number, &before, &after),
             "Can't get the number of decimal digits");
  return after;
}

LONG VXNumber::AsLong() const {
  int32_t v = 0;
  VXPP_CHECK(vxdbNumberToLong(m_number, &v), "Can't convert number to long");
  return v;
}
VXFLOAT VXNumber::AsFloat() const {
  double v = 0;
  VXPP_CHECK(vxdbNumberToFloat(m_number, &v), "Can't convert number to float");
  return v;
}
VXMoney VXNumber::AsMoney() const {
  VXMONEY m = 0;
  VXPP_CHECK(vxdbNumberToMoney(m_number, &m), "Can't convert number to money");
  return VXMoney(m);
}
VXBigint VXNumber::AsBigint() const {
  VXBIGINT b = 0;
  VXPP_CHECK(vxdbNumberToBigInt(m_number, &b), "Can't convert number to bigint");
  return VXBigint(b);
}
VXCurrency VXNumber::AsCurrency() const {
  VXCURRENCY c = 0;
  VXPP_CHECK(vxdbNumberToCurrency(m_number, &c), "Can't convert number to currency");
  return VXCurrency(c);
}
VXString VXNumber::AsString() const {
  VXString s;
  // The buffer must exist before &s[0] is used. The 128 passed below is these 127 characters plus
  // the terminator.
  s.Alloc(127);
  VXPP_CHECK(vxdbNumberToString(m_number, &s[0], 128), "Can't convert number to string");
  return s;
}

// Defines a compound operator that computes into a local and copies the result back afterwards.
// This keeps the operands intact while fn runs, also for x += x where both are the same block, and
// leaves the number unchanged if fn fails. With zerocheck true, a zero divisor throws
// VXDBRET_DIVBYZERO before fn is called.
#define VXPP_NUMB_OP(opeq, fn, msg, zerocheck)                     \
  VXNumber &VXNumber::opeq(const VXNumber &o) {                    \
    if (zerocheck && vxdbIsNumberZero(o.m_number))                 \
      VXPP_THROW(VXDBRET_DIVBYZERO, "Division by zero in number"); \
    VXNUMBER r;                                                    \
    VXPP_CHECK(fn(m_number, o.m_number, &r), msg);                 \
    VXPP_CHECK(vxdbNumberCopy(m_number, &r), "Can't copy number"); \
    return *this;                                                  \
  }
VXPP_NUMB_OP(operator+=, vxdbNumberAdd, "Can't add two numbers", false)
VXPP_NUMB_OP(operator-=, vxdbNumberSub, "Can't subtract two numbers", false)
VXPP_NUMB_OP(operator*=, vxdbNumberMul, "Can't multiply two numbers", false)
VXPP_NUMB_OP(operator/=, vxdbNumberDiv, "Can't divide two numbers", true)
#undef VXPP_NUMB_OP

void VXNumber::add(VXNumber &left, const VXNumber &right) { left += right; }
void VXNumber::sub(VXNumber &left, const VXNumber &right) { left -= right; }
void VXNumber::mul(VXNumber &left, const VXNumber &right) { left *= right; }
void VXNumber::div(VXNumber &left, const VXNumber &right) { left /= right; }

// The six comparisons test the sign of vxdbNumberCmp against 0: below 0 means this number is the
// smaller one.
bool VXNumber::operator<(const VXNumber &o) const {
  return vxdbNumberCmp(m_number, o.m_number) < 0;
}
bool VXNumber::operator<=(const VXNumber &o) const {
  return vxdbNumberCmp(m_number, o.m_number) <= 0;
}
bool VXNumber::operator>(const VXNumber &o) const {
  return vxdbNumberCmp(m_number, o.m_number) > 0;
}
bool VXNumber::operator>=(const VXNumber &o) const {
  return vxdbNumberCmp(m_number, o.m_number) >= 0;
}
bool VXNumber::operator==(const VXNumber &o) const {
  return vxdbNumberCmp(m_number, o.m_number) == 0;
}
bool VXNumber::operator!=(const VXNumber &o) const {
  return vxdbNumberCmp(m_number, o.m_number) != 0;
}

// The compound operator returns a reference to the temporary, so the returned value is a copy with
// its own block, made before the temporary is destroyed and frees its own.
VXNumber operator+(const VXNumber &l, const VXNumber &r) { return VXNumber(l) += r; }
VXNumber operator-(const VXNumber &l, const VXNumber &r) { return VXNumber(l) -= r; }
VXNumber operator*(const VXNumber &l, const VXNumber &r) { return VXNumber(l) *= r; }
VXNumber operator/(const VXNumber &l, const VXNumber &r) { return VXNumber(l) /= r; }
VXNumber abs(const VXNumber &value) {
  // Starting from a copy gives r its own block for vxdbNumberAbs to write into, so value isn't
  // changed.
  VXNumber r(value);
  VXPP_CHECK(vxdbNumberAbs(value.AsNumber(), r.AsNumber()),
             "Can't retrieve the abs value of number");
  return r;
}
