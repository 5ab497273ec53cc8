// Times of day of the record API: seconds or milliseconds since midnight,
// checks, text in the eleven named layouts, the current time and the
// session's default layout.
#include "internal/vxdbdt.h"
#include "internal/vxlocal.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

using namespace vxdbdt;

namespace vxdbdt {

VXDBRET sys_time(int32_t *y, int32_t *mo, int32_t *d, int32_t *h, int32_t *mi, int32_t *s) {
  std::time_t now = std::time(nullptr);
  struct tm tmv;
  if (now == static_cast<std::time_t>(-1) || !localtime_r(&now, &tmv)) return VXDBRET_INVTIME;
  if (y) *y = tmv.tm_year + 1900;
  if (mo) *mo = tmv.tm_mon + 1;
  if (d) *d = tmv.tm_mday;
  if (h) *h = tmv.tm_hour;
  if (mi) *mi = tmv.tm_min;
  if (s) *s = tmv.tm_sec;
  return VXDBRET_OK;
}

VXDBRET time_groups(const Search &s, int type, int first, int pm_rule, int32_t *h,
                    int32_t *mi, int32_t *sec, int32_t *ms) {
  *h = *mi = *sec = *ms = 0;
  std::string marker;
  switch (type) {
    case VXTIME_HMSP:
    case VXTIME_HHMSP:
      *h = s.number(first), *mi = s.number(first + 1), *sec = s.number(first + 2);
      marker = s.text(first + 3);
      break;
    case VXTIME_HMP:
    case VXTIME_HHMP:
      *h = s.number(first), *mi = s.number(first + 1);
      marker = s.text(first + 2);
      break;
    case VXTIME_HMS:
    case VXTIME_HHMS:
      *h = s.number(first), *mi = s.number(first + 1), *sec = s.number(first + 2);
      break;
    case VXTIME_HM:
    case VXTIME_HHM:
      *h = s.number(first), *mi = s.number(first + 1);
      break;
    case VXTIME_MIL: {
      std::string t = s.text(first);
      if (t.size() != 4) return VXDBRET_INVTIME;
      *h = digits_at(t, 0, 2), *mi = digits_at(t, 2, 2);
      break;
    }
    case VXTIME_HMST:
    case VXTIME_HHMST:
      *h = s.number(first), *mi = s.number(first + 1), *sec = s.number(first + 2);
      *ms = s.number(first + 4);
      break;
    default:
      return VXDBRET_INVFORMAT;
  }
  if (!marker.empty()) {
    bool pm = (marker[0] == 'P' || marker[0] == 'p');
    if (pm_rule == 0) {
      if (pm && *h != 12) *h += 12;
      else if (!pm && *h == 12) *h = 0;
    } else {
      if (pm && *h <= 11) *h += 12;
      else if (!pm && *h == 12) *h = 0;
    }
  }
  return VXDBRET_OK;
}

}  // namespace vxdbdt

namespace {

const char *time_pattern(int type) {
  switch (type) {
    case VXTIME_HMSP:
    case VXTIME_HHMSP:
      return " *([0-9]+) *[:.] *([0-9]+) *[:.] *([0-9]*) *([AaPp][Mm])";
    case VXTIME_HMP:
    case VXTIME_HHMP:
      return " *([0-9]+) *[:.] *([0-9]+) *([AaPp][Mm])";
    case VXTIME_HMS:
    case VXTIME_HHMS:
      return " *([0-9]+) *[:.] *([0-9]+) *[:.] *([0-9]*) *";
    case VXTIME_HM:
    case VXTIME_HHM:
      return " *([0-9]+) *[:.] *([0-9]+) *";
    case VXTIME_MIL:
      return " *([0-9]+) *";
    case VXTIME_HMST:
    case VXTIME_HHMST:
      return " *([0-9]+) *[:.] *([0-9]+) *[:.] *([0-9]+) *([:.]*) *([0-9]*) *";
    default:
      return nullptr;
  }
}

// Both time texts; msec selects the millisecond check and packing.
VXDBRET string_to_time(const char *text, int type, bool msec, uint32_t *out) {
  if (!text || !out) return VXDBRET_NULARG;
  const char *pattern = time_pattern(type);
  if (!pattern) return VXDBRET_INVFORMAT;
  Search s;
  if (!s.ok()) return VXDBRET_NOMEMORY;
  if (s.compile(pattern)) return VXDBRET_INVFORMAT;
  if (!s.match(text)) return VXDBRET_INVTIME;
  int32_t h, mi, sec, ms;
  VXDBRET r = time_groups(s, type, 1, 0, &h, &mi, &sec, &ms);
  if (r) return r;
  return msec ? vxdbTimePackMsec(out, h, mi, sec, ms) : vxdbTimePack(out, h, mi, sec);
}

VXDBRET time_to_string(int32_t h, int32_t mi, int32_t s, int32_t ms, int type, char *text,
                       int32_t size) {
  char b[64];
  int h12 = h % 12 == 0 ? 12 : h % 12;
  const char *ap = h < 12 ? "AM" : "PM";
  switch (type) {
    case VXTIME_HMSP: std::snprintf(b, sizeof b, "%2d:%02d:%02d %s", h12, mi, s, ap); break;
    case VXTIME_HMP: std::snprintf(b, sizeof b, "%2d:%02d %s", h12, mi, ap); break;
    case VXTIME_HMS: std::snprintf(b, sizeof b, "%2d:%02d:%02d", h, mi, s); break;
    case VXTIME_HM: std::snprintf(b, sizeof b, "%2d:%02d", h, mi); break;
    case VXTIME_MIL: std::snprintf(b, sizeof b, "%02d%02d", h, mi); break;
    case VXTIME_HHMSP: std::snprintf(b, sizeof b, "%02d:%02d:%02d %s", h12, mi, s, ap); break;
    case VXTIME_HHMP: std::snprintf(b, sizeof b, "%02d:%02d %s", h12, mi, ap); break;
    case VXTIME_HHMS: std::snprintf(b, sizeof b, "%02d:%02d:%02d", h, mi, s); break;
    case VXTIME_HHM: std::snprintf(b, sizeof b, "%02d:%02d", h, mi); break;
    case VXTIME_HMST: std::snprintf(b, sizeof b, "%2d:%02d:%02d.%03d", h, mi, s, ms); break;
    case VXTIME_HHMST: std::snprintf(b, sizeof b, "%02d:%02d:%02d.%03d", h, mi, s, ms); break;
    default: return VXDBRET_INVFORMAT;
  }
  return put_text(b, text, size);
}

}  // namespace

extern "C" {

VX_API VXDBRET vxdbTimeCheck(int32_t hour, int32_t minute, int32_t second) {
  if (static_cast<uint32_t>(hour) > 23) return VXDBRET_INVHOUR;
  if (static_cast<uint32_t>(minute) > 59) return VXDBRET_INVMINUTE;
  if (static_cast<uint32_t>(second) > 59) return VXDBRET_INVSECOND;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbTimeCheckMsec(int32_t hour, int32_t minute, int32_t second, int32_t msec) {
  VXDBRET r = vxdbTimeCheck(hour, minute, second);
  if (r) return r;
  if (static_cast<uint32_t>(msec) > 999) return VXDBRET_INVMILLISECOND;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbTimePack(VXTIME *time, int32_t hour, int32_t minute, int32_t second) {
  if (!time) return VXDBRET_NULARG;
  VXDBRET r = vxdbTimeCheck(hour, minute, second);
  if (r) return r;
  *time = static_cast<VXTIME>(hour * 3600 + minute * 60 + second);
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbTimePackMsec(VXTIMEMS *time, int32_t hour, int32_t minute, int32_t second,
                                int32_t msec) {
  if (!time) return VXDBRET_NULARG;
  VXDBRET r = vxdbTimeCheckMsec(hour, minute, second, msec);
  if (r) return r;
  *time = static_cast<VXTIMEMS>(hour * 3600000 + minute * 60000 + second * 1000 + msec);
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbTimeUnpack(VXTIME time, int32_t *hour, int32_t *minute, int32_t *second) {
  uint32_t h = time / 3600, mi = time % 3600 / 60, s = time % 60;
  VXDBRET r = vxdbTimeCheck(static_cast<int32_t>(h), static_cast<int32_t>(mi),
                            static_cast<int32_t>(s));
  if (r) return r;
  if (hour) *hour = static_cast<int32_t>(h);
  if (minute) *minute = static_cast<int32_t>(mi);
  if (second) *second = static_cast<int32_t>(s);
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbTimeUnpackMsec(VXTIMEMS time, int32_t *hour, int32_t *minute,
                                  int32_t *second, int32_t *msec) {
  uint32_t h = time / 3600000, mi = time % 3600000 / 60000, s = time % 60000 / 1000,
           ms = time % 1000;
  VXDBRET r = vxdbTimeCheckMsec(static_cast<int32_t>(h), static_cast<int32_t>(mi),
                                static_cast<int32_t>(s), static_cast<int32_t>(ms));
  if (r) return r;
  if (hour) *hour = static_cast<int32_t>(h);
  if (minute) *minute = static_cast<int32_t>(mi);
  if (second) *second = static_cast<int32_t>(s);
  if (msec) *msec = static_cast<int32_t>(ms);
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbTimeToString(VXTIME time, VXTIME_TYPE type, char *text, int32_t size) {
  if (!text) return VXDBRET_NULARG;
  int32_t h, mi, s;
  VXDBRET r = vxdbTimeUnpack(time, &h, &mi, &s);
  if (r) return r;
  return time_to_string(h, mi, s, 0, type, text, size);
}

VX_API VXDBRET vxdbTimeMsecToString(VXTIMEMS time, VXTIME_TYPE type, char *text, int32_t size) {
  if (!text) return VXDBRET_NULARG;
  int32_t h, mi, s, ms;
  VXDBRET r = vxdbTimeUnpackMsec(time, &h, &mi, &s, &ms);
  if (r) return r;
  return time_to_string(h, mi, s, ms, type, text, size);
}

VX_API VXDBRET vxdbStringToTime(const char *text, VXTIME_TYPE type, VXTIME *time) {
  return string_to_time(text, type, false, time);
}

VX_API VXDBRET vxdbStringToTimeMsec(const char *text, VXTIME_TYPE type, VXTIMEMS *time) {
  return string_to_time(text, type, true, time);
}

VX_API int32_t vxdbGetHour(VXTIME time) {
  int32_t h;
  return vxdbTimeUnpack(time, &h, nullptr, nullptr) ? -1 : h;
}

VX_API int32_t vxdbGetMinute(VXTIME time) {
  int32_t m;
  return vxdbTimeUnpack(time, nullptr, &m, nullptr) ? -1 : m;
}

VX_API int32_t vxdbGetSecond(VXTIME time) {
  int32_t s;
  return vxdbTimeUnpack(time, nullptr, nullptr, &s) ? -1 : s;
}

VX_API VXDBRET vxdbCurrentTime(VXTIME *time) {
  if (!time) return VXDBRET_NULARG;
  int32_t h, mi, s;
  VXDBRET r = sys_time(nullptr, nullptr, nullptr, &h, &mi, &s);
  if (r) return r;
  // A leap second is kept in the last second of the minute.
  return vxdbTimePack(time, h, mi, s > 59 ? 59 : s);
}

}  // extern "C"
