// VXTime: seconds since midnight; packing and text forms are the record
// API's.
#include "vexel/classes/vxppint.h"

VXTime::VXTime() : m_time(0) {}
VXTime::VXTime(COUNT hour, COUNT minute, COUNT second) : m_time(0) { Pack(hour, minute, second); }
VXTime::VXTime(VXTIME time) : m_time(time) {}
VXTime::VXTime(const VXTime &other) : m_time(other.m_time) {}
VXTime::~VXTime() = default;
VXTime &VXTime::operator=(const VXTime &other) {
  m_time = other.m_time;
  return *this;
}
VXTime &VXTime::operator=(VXTIME time) {
  m_time = time;
  return *this;
}

void VXTime::Pack(COUNT hour, COUNT minute, COUNT second) {
  VXTIME t = 0;
  VXPP_CHECK(vxdbTimePack(&t, hour, minute, second), "Can't pack the time");
  m_time = t;
}

void VXTime::Unpack(NINT &hour, NINT &minute, NINT &second) const {
  VXPP_CHECK(vxdbTimeUnpack(m_time, &hour, &minute, &second), "Can't unpack the time");
}

NINT VXTime::Hour() const {
  NINT h, m, s;
  Unpack(h, m, s);
  return h;
}
NINT VXTime::Minute() const {
  NINT h, m, s;
  Unpack(h, m, s);
  return m;
}
NINT VXTime::Second() const {
  NINT h, m, s;
  Unpack(h, m, s);
  return s;
}

VXString VXTime::TimeToString(VXTIME_TYPE type) const {
  VXString s;
  s.Alloc(32);
  VXPP_CHECK(vxdbTimeToString(m_time, type, &s[0], 33), "Can't convert time to string");
  return s;
}

void VXTime::StringToTime(const VXString &text, VXTIME_TYPE type) {
  VXTIME t = 0;
  VXPP_CHECK(vxdbStringToTime(text.c_str(), type, &t), "Can't convert string to time");
  m_time = t;
}

VXTime VXTime::CurrentTime() {
  VXTIME t = 0;
  VXPP_CHECK(vxdbCurrentTime(&t), "Can't retrieve the current system time");
  return VXTime(t);
}
