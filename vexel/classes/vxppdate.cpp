// VXDate: a day number of the record API; checking, packing and text forms
// are the record API's.
#include "vexel/classes/vxppint.h"

VXDate::VXDate() : m_date(0) {}
VXDate::VXDate(COUNT year, COUNT month, COUNT day) : m_date(0) { Pack(year, month, day); }
VXDate::VXDate(VXDATE date) : m_date(date) {}
VXDate::VXDate(const VXDate &other) : m_date(other.m_date) {}
VXDate::~VXDate() = default;
VXDate &VXDate::operator=(const VXDate &other) {
  m_date = other.m_date;
  return *this;
}
VXDate &VXDate::operator=(VXDATE date) {
  m_date = date;
  return *this;
}

void VXDate::Pack(COUNT year, COUNT month, COUNT day) {
  VXPP_CHECK(vxdbDateCheck(year, month, day), "Can't pack date value");
  VXDATE d = 0;
  VXPP_CHECK(vxdbDatePack(&d, year, month, day), "Can't pack date value");
  m_date = d;
}

void VXDate::Unpack(NINT &year, NINT &month, NINT &day) const {
  VXPP_CHECK(vxdbDateUnpack(m_date, &year, &month, &day), "Can't unpack date value");
}

NINT VXDate::Year() const {
  NINT y, m, d;
  Unpack(y, m, d);
  return y;
}
NINT VXDate::Month() const {
  NINT y, m, d;
  Unpack(y, m, d);
  return m;
}
NINT VXDate::Day() const {
  NINT y, m, d;
  Unpack(y, m, d);
  return d;
}
NINT VXDate::DayOfWeek() const { return vxdbDayOfWeek(m_date); }
VXBOOL VXDate::IsLeapYear() const { return vxdbIsLeapYear(m_date); }

VXString VXDate::DateToString(VXDATE_TYPE type) const {
  VXString s;
  s.Alloc(32);
  VXPP_CHECK(vxdbDateToString(m_date, type, &s[0], 33), "Can't convert date to string");
  return s;
}

void VXDate::StringToDate(const VXString &text, VXDATE_TYPE type) {
  VXDATE d = 0;
  VXPP_CHECK(vxdbStringToDate(text.c_str(), type, &d), "Can't convert string to date");
  m_date = d;
}

VXDate VXDate::CurrentDate() {
  VXDATE d = 0;
  VXPP_CHECK(vxdbCurrentDate(&d), "Can't retrieve the current system date");
  return VXDate(d);
}
