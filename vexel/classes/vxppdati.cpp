// VXDateTime: the record API's timestamp; components, text forms and the
// current value through the record API.
#include "vexel/classes/vxppint.h"

VXDateTime::VXDateTime() : m_datetime(0) {}
VXDateTime::VXDateTime(COUNT year, COUNT month, COUNT day, COUNT hour, COUNT minute, COUNT second)
    : m_datetime(0) {
  Pack(year, month, day, hour, minute, second);
}
VXDateTime::VXDateTime(VXDATE date, VXTIME time) : m_datetime(0) { SetDateTime(date, time); }
VXDateTime::VXDateTime(const VXDate &date, const VXTime &time) : m_datetime(0) {
  SetDateTime(date, time);
}
VXDateTime::VXDateTime(VXDATETIME datetime) : m_datetime(datetime) {}
VXDateTime::VXDateTime(const VXDateTime &other) : m_datetime(other.m_datetime) {}
VXDateTime::~VXDateTime() = default;
VXDateTime &VXDateTime::operator=(const VXDateTime &other) {
  m_datetime = other.m_datetime;
  return *this;
}
VXDateTime &VXDateTime::operator=(VXDATETIME datetime) {
  m_datetime = datetime;
  return *this;
}

void VXDateTime::SetDateTime(VXDATE date, VXTIME time) {
  NINT y, mo, d, h, mi, s;
  VXPP_CHECK(vxdbDateUnpack(date, &y, &mo, &d), "Can't set the date and time");
  VXPP_CHECK(vxdbTimeUnpack(time, &h, &mi, &s), "Can't set the date and time");
  VXDATETIME dt = 0;
  VXPP_CHECK(vxdbDateTimePack(&dt, y, mo, d, h, mi, s), "Can't set the date and time");
  m_datetime = dt;
}

void VXDateTime::SetDateTime(const VXDate &date, const VXTime &time) {
  NINT y, mo, d, h, mi, s;
  date.Unpack(y, mo, d);
  time.Unpack(h, mi, s);
  VXDATETIME dt = 0;
  VXPP_CHECK(vxdbDateTimePack(&dt, y, mo, d, h, mi, s), "Can't set the date and time");
  m_datetime = dt;
}

void VXDateTime::Pack(COUNT year, COUNT month, COUNT day, COUNT hour, COUNT minute, COUNT second) {
  VXDATETIME dt = 0;
  VXPP_CHECK(vxdbDateTimePack(&dt, year, month, day, hour, minute, second),
             "Can't pack the date and time");
  m_datetime = dt;
}

void VXDateTime::Unpack(NINT &year, NINT &month, NINT &day, NINT &hour, NINT &minute,
                        NINT &second) const {
  VXPP_CHECK(vxdbDateTimeUnpack(m_datetime, &year, &month, &day, &hour, &minute, &second),
             "Can't unpack the date and time");
}

namespace {
enum Part { kYear, kMonth, kDay, kHour, kMinute, kSecond };
NINT part(const VXDateTime &dt, Part p) {
  NINT v[6];
  dt.Unpack(v[0], v[1], v[2], v[3], v[4], v[5]);
  return v[p];
}
}  // namespace

NINT VXDateTime::Year() const { return part(*this, kYear); }
NINT VXDateTime::Month() const { return part(*this, kMonth); }
NINT VXDateTime::Day() const { return part(*this, kDay); }
NINT VXDateTime::Hour() const { return part(*this, kHour); }
NINT VXDateTime::Minute() const { return part(*this, kMinute); }
NINT VXDateTime::Second() const { return part(*this, kSecond); }

VXDate VXDateTime::GetDate() const {
  NINT y, mo, d, h, mi, s;
  Unpack(y, mo, d, h, mi, s);
  return VXDate((COUNT)y, (COUNT)mo, (COUNT)d);
}

VXTime VXDateTime::GetTime() const {
  NINT y, mo, d, h, mi, s;
  Unpack(y, mo, d, h, mi, s);
  return VXTime((COUNT)h, (COUNT)mi, (COUNT)s);
}

NINT VXDateTime::DayOfWeek() const { return GetDate().DayOfWeek(); }
VXBOOL VXDateTime::IsLeapYear() const { return GetDate().IsLeapYear(); }

VXString VXDateTime::DateTimeToString(VXDATE_TYPE datetype, VXTIME_TYPE timetype) const {
  VXString s;
  s.Alloc(64);
  VXPP_CHECK(vxdbDateTimeToString(m_datetime, datetype, timetype, &s[0], 65),
             "Can't convert date and time to string");
  return s;
}

void VXDateTime::StringToDateTime(const VXString &text, VXDATE_TYPE datetype,
                                  VXTIME_TYPE timetype) {
  VXDATETIME dt = 0;
  VXPP_CHECK(vxdbStringToDateTime(text.c_str(), &dt, datetype, timetype),
             "Can't convert string to date and time");
  m_datetime = dt;
}

VXDateTime VXDateTime::CurrentDateTime() {
  VXDATETIME dt = 0;
  VXPP_CHECK(vxdbCurrentDateTime(&dt), "Can't retrieve current system date and time");
  return VXDateTime(dt);
}

VXDateTime VXDateTime::CurrentDate() { return VXDateTime(VXDate::CurrentDate(), VXTime()); }
