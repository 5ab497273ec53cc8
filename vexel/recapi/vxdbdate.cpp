// Dates of the record API: day numbers from 1 March 1700, calendar checks,
// text in the six named layouts, the current date and the session's default
// layout.
#include "internal/vxdbdt.h"
#include "internal/vxlocal.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace vxdbdt {

// Days from 1 March of year 0 in the proleptic Gregorian calendar, with
// the year taken to start in March so that leap days come last.
static int64_t days_from_epoch(int64_t y, int64_t m, int64_t d) {
  // January and February count as the last months of the year before.
  y -= m <= 2;
  // Division truncates toward zero, so a negative year is shifted by 399 first to get the floor.
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  // With March as month 0, (153 * month + 2) / 5 is the number of days before that month: 31 for
  // April (155 / 5), 61 for May (308 / 5).
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe;
}

// Numbers 1 March 1700 as 1, so 1 January 1970 is 98557. The day is added on linearly and may lie
// outside the month: 29 February 2001 gives the number of 1 March 2001.
int64_t day_number(int64_t year, int64_t month, int64_t day) {
  static const int64_t kDay1 = days_from_epoch(1700, 3, 1);
  return days_from_epoch(year, month, 1) + (day - 1) - kDay1 + 1;
}

// Inverse of day_number: splits the count into 400-year eras of 146097 days, then year, month and
// day, still with years that start in March.
void civil(int64_t daynum, int32_t *year, int32_t *month, int32_t *day) {
  int64_t z = daynum - 1 + days_from_epoch(1700, 3, 1);
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  // The corrections take out leap days before dividing by 365. On the last day of an era, 146096,
  // they give (146096 - 100 + 4 - 1) / 365 = 399; without the last term it would be year 400.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Finds the month from the day of the year: day 30 gives 152 / 153 = 0, March, and day 31 gives
  // 157 / 153 = 1, April.
  int64_t mp = (5 * doy + 2) / 153;
  int64_t d = doy - (153 * mp + 2) / 5 + 1;
  int64_t m = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<int32_t>(y + (m <= 2));
  *month = static_cast<int32_t>(m);
  *day = static_cast<int32_t>(d);
}

// The size includes the terminator, so a ten-character date needs 11. When it is too small,
// nothing is written.
VXDBRET put_text(const std::string &text, char *out, int32_t size) {
  if (size < 0 || text.size() + 1 > static_cast<size_t>(size)) return VXDBRET_ARGSMALL;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return VXDBRET_OK;
}

std::string Search::text(int group) const {
  const char *t = vxdb_regtext(h_, group);
  return t ? t : "";
}

int32_t Search::number(int group) const {
  std::string t = text(group);
  return digits_at(t, 0, t.size());
}

// Reads up to count digits and stops at the first other character; no digits give 0. Values too
// large come back as INT32_MAX.
int32_t digits_at(const std::string &text, size_t index, size_t count) {
  int64_t v = 0;
  for (size_t i = index; i < text.size() && i < index + count; i++) {
    if (text[i] < '0' || text[i] > '9') break;
    // Once past INT32_MAX the value stops growing, so a long run of digits can't overflow the
    // 64-bit sum.
    if (v < INT32_MAX) v = v * 10 + (text[i] - '0');
  }
  return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

}  // namespace vxdbdt

using namespace vxdbdt;

namespace {

bool leap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must already be 1 to 12, as it indexes the table; vxdbDateCheck tests it first.
int month_days(int64_t y, int m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

// The parts of a date text read by layout (groups 1 to 3, or group 1 for
// the unseparated layouts); INVDATE for a wrong width.
VXDBRET read_date_groups(const Search &s, int type, int32_t *y, int32_t *m, int32_t *d) {
  switch (type) {
    case VXDATE_MDCY:
    case VXDATE_MDY:
      *m = s.number(1), *d = s.number(2), *y = s.number(3);
      break;
    case VXDATE_DMCY:
    case VXDATE_DMY:
      *d = s.number(1), *m = s.number(2), *y = s.number(3);
      break;
    case VXDATE_CYMD: {
      std::string t = s.text(1);
      // The parts are cut out at fixed positions, so a text of seven digits, such as 2024023,
      // can't be split reliably.
      if (t.size() != 8) return VXDBRET_INVDATE;
      *y = digits_at(t, 0, 4), *m = digits_at(t, 4, 2), *d = digits_at(t, 6, 2);
      break;
    }
    case VXDATE_YMD: {
      std::string t = s.text(1);
      if (t.size() != 6) return VXDBRET_INVDATE;
      *y = widen_year(digits_at(t, 0, 2)), *m = digits_at(t, 2, 2), *d = digits_at(t, 4, 2);
      break;
    }
    default:
      return VXDBRET_INVTYPE;
  }
  // Only the layouts with a short year are widened. Under VXDATE_MDCY a year of 39 stays 39, which
  // vxdbDatePack then refuses.
  if (type == VXDATE_MDY || type == VXDATE_DMY) *y = widen_year(*y);
  return VXDBRET_OK;
}

}  // namespace

namespace vxdbdt {
// Gives the timestamp parser in vxdbdati.cpp access to the file-local reader.
VXDBRET date_groups(const Search &s, int type, int32_t *y, int32_t *m, int32_t *d) {
  return read_date_groups(s, type, y, m, d);
}
}  // namespace vxdbdt

extern "C" {

// Accepts years from 1 on, more than vxdbDatePack can number. The month is tested before the day
// because month_days relies on it.
VX_API VXDBRET vxdbDateCheck(int32_t year, int32_t month, int32_t day) {
  if (year < 1 || year > kMaxYear) return VXDBRET_INVYEAR;
  if (month < 1 || month > 12) return VXDBRET_INVMONTH;
  if (day < 1 || day > month_days(year, month)) return VXDBRET_INVDAY;
  return VXDBRET_OK;
}

// The day itself is not checked here, so callers that need a real calendar date run vxdbDateCheck
// first.
VX_API VXDBRET vxdbDatePack(VXDATE *date, int32_t year, int32_t month, int32_t day) {
  if (!date) return VXDBRET_NULARG;
  // January and February 1700 lie before day 1. Only months 1 and 2 are caught here, so that month
  // 0 or 13 of 1700 still reports INVMONTH.
  if (year < 1700 || year > kMaxYear || (year == 1700 && month >= 1 && month <= 2))
    return VXDBRET_INVDATE;
  if (month < 1 || month > 12) return VXDBRET_INVMONTH;
  int64_t n = day_number(year, month, day);
  // A day count that runs out of the calendar has no day number.
  if (n < 1 || n > kMaxDay) return VXDBRET_INVDATE;
  *date = static_cast<VXDATE>(n);
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbDateUnpack(VXDATE date, int32_t *year, int32_t *month, int32_t *day) {
  if (!year || !month || !day) return VXDBRET_NULARG;
  if (date == 0 || date > kMaxDay) return VXDBRET_INVDATE;
  civil(date, year, month, day);
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbDateToString(VXDATE date, VXDATE_TYPE type, char *text, int32_t size) {
  if (!text) return VXDBRET_NULARG;
  if (date == 0) return VXDBRET_INVDATE;
  int32_t y, m, d;
  VXDBRET r = vxdbDateUnpack(date, &y, &m, &d);
  if (r) return r;
  char b[64];
  switch (type) {
    case VXDATE_MDCY: std::snprintf(b, sizeof b, "%02d/%02d/%04d", m, d, y); break;
    case VXDATE_MDY: std::snprintf(b, sizeof b, "%02d/%02d/%02d", m, d, y % 100); break;
    case VXDATE_DMCY: std::snprintf(b, sizeof b, "%02d/%02d/%04d", d, m, y); break;
    case VXDATE_DMY: std::snprintf(b, sizeof b, "%02d/%02d/%02d", d, m, y % 100); break;
    case VXDATE_CYMD: std::snprintf(b, sizeof b, "%04d%02d%02d", y, m, d); break;
    case VXDATE_YMD: std::snprintf(b, sizeof b, "%02d%02d%02d", y % 100, m, d); break;
    default: return VXDBRET_INVTYPE;
  }
  return put_text(b, text, size);
}

VX_API VXDBRET vxdbStringToDate(const char *text, VXDATE_TYPE type, VXDATE *date) {
  if (!text || !date) return VXDBRET_NULARG;
  // The range test also rules out VXDATE_DEF, and the pattern choice below relies on the
  // three-part layouts coming before the unseparated ones.
  if (type < VXDATE_MDCY || type > VXDATE_YMD) return VXDBRET_INVTYPE;
  Search s;
  if (!s.ok()) return VXDBRET_NOMEMORY;
  const char *pattern = type <= VXDATE_DMY ? " *([0-9]+)[./-] *([0-9]+)[./-] *([0-9]+) *"
                                           : " *([0-9]+) *";
  if (s.compile(pattern)) return VXDBRET_INVFORMAT;
  if (!s.match(text)) return VXDBRET_INVDATE;
  int32_t y, m, d;
  VXDBRET r = read_date_groups(s, type, &y, &m, &d);
  // The check must come before packing, which would turn 29 February 2001 into 1 March. The
  // caller's date is written only by the last step.
  if (!r) r = vxdbDateCheck(y, m, d);
  if (!r) r = vxdbDatePack(date, y, m, d);
  return r;
}

VX_API int32_t vxdbGetDay(VXDATE date) {
  int32_t y, m, d;
  return vxdbDateUnpack(date, &y, &m, &d) ? 0 : d;
}

VX_API int32_t vxdbGetMonth(VXDATE date) {
  int32_t y, m, d;
  return vxdbDateUnpack(date, &y, &m, &d) ? 0 : m;
}

VX_API int32_t vxdbGetYear(VXDATE date) {
  int32_t y, m, d;
  return vxdbDateUnpack(date, &y, &m, &d) ? 0 : y;
}

VX_API int32_t vxdbIsLeapYear(VXDATE date) {
  int32_t y, m, d;
  return vxdbDateUnpack(date, &y, &m, &d) ? 0 : leap(y);
}

// Sunday is 0: day 1 was a Monday, and 1 January 2000 is 109514 % 7 = 6, a Saturday. An invalid
// date gives -1, because 0 is a weekday.
VX_API int32_t vxdbDayOfWeek(VXDATE date) {
  int32_t y, m, d;
  if (vxdbDateUnpack(date, &y, &m, &d)) return -1;
  return static_cast<int32_t>(date % 7);
}

// The session defaults (vxdbGetDefDateType …) live with the session.

}  // extern "C"

extern "C" VX_API VXDBRET vxdbCurrentDate(VXDATE *date) {
  if (!date) return VXDBRET_NULARG;
  int32_t y, m, d;
  VXDBRET r = sys_time(&y, &m, &d, nullptr, nullptr, nullptr);
  if (r) return r;
  return vxdbDatePack(date, y, m, d);
}
