// Calendar day numbers: conversions between dates and Julian Day Numbers in
// the proleptic Gregorian calendar, validation and comparison of date-times.
#include "kelmo/calendar.h"

#include <cstddef>

static_assert(sizeof(DateTimeRecord) == 8);
static_assert(offsetof(DateTimeRecord, month) == 2);
static_assert(offsetof(DateTimeRecord, hundredths) == 7);

namespace {

// Days before each month of a common year.
constexpr int kDaysBefore[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
// Julian day of 31 December of year 0: day 1 of year 1 is this + 1.
constexpr long kEpoch = 1721425;

bool leap(long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Days from the start of year 1 to the start of year y + 1.
long days_through(long y) { return y * 365 + y / 4 - y / 100 + y / 400; }

DateTimeRecord from_number(long yyyymmdd) {
  DateTimeRecord r{};
  r.year = static_cast<short>(yyyymmdd / 10000);
  r.month = static_cast<unsigned char>(yyyymmdd / 100 % 100);
  r.day = static_cast<unsigned char>(yyyymmdd % 100);
  return r;
}

}  // namespace

extern "C" {

KELMO_API int AGetDays(int month, int day) {
  if (month < 1 || month > 12) month = month < 1 ? 1 : 12;
  return kDaysBefore[month] + day;
}

KELMO_API long ADTRToJulian(const DateTimeRecord *r) {
  if (!r) return 0;
  long y = r->year - 1;
  long jd = days_through(y) + kEpoch + AGetDays(r->month, r->day);
  if (leap(r->year) && r->month >= 3) ++jd;
  return jd;
}

KELMO_API long os_jul_date(long yyyymmdd) {
  DateTimeRecord r = from_number(yyyymmdd);
  return ADTRToJulian(&r);
}

KELMO_API void AGetMonthAndDay(DateTimeRecord *r, int day_of_year) {
  if (!r) return;
  int m = 1;
  while (m < 12 && day_of_year > kDaysBefore[m + 1]) ++m;
  r->month = static_cast<unsigned char>(m);
  r->day = static_cast<unsigned char>(day_of_year - kDaysBefore[m]);
}

KELMO_API void ASubtractOneDay(DateTimeRecord *r) {
  if (!r) return;
  if (r->day > 1) {
    --r->day;
    return;
  }
  if (r->month <= 1) {
    r->month = 12;
    --r->year;
  } else {
    --r->month;
  }
  switch (r->month) {
    case 4: case 6: case 9: case 11: r->day = 30; break;
    case 2: r->day = 29; break;
    default: r->day = 31; break;
  }
}

KELMO_API void AJulianToDTR(DateTimeRecord *r, long julian_day) {
  if (!r) return;
  long y = (400 * (julian_day - kEpoch)) / 146097;
  long d = julian_day - kEpoch - days_through(y);
  if (d == 0) {
    r->year = static_cast<short>(y);
    r->month = 12;
    r->day = 31;
  } else if (d == 366) {
    if (leap(y + 1)) {
      r->year = static_cast<short>(y + 1);
      r->month = 12;
      r->day = 31;
    } else {
      r->year = static_cast<short>(y + 2);
      r->month = 1;
      r->day = 1;
    }
  } else {
    r->year = static_cast<short>(y + 1);
    AGetMonthAndDay(r, static_cast<int>(d));
    if (leap(r->year) && r->month > 2) ASubtractOneDay(r);
  }
}

KELMO_API int AValidDateTime(const DateTimeRecord *r) {
  if (!r) return 0;
  if (r->year > 9999 || r->month < 1 || r->month > 12 || r->day < 1 || r->day > 31) return 0;
  if (r->hour > 23 || r->minute > 59 || r->second > 59 || r->hundredths > 99) return 0;
  switch (r->month) {
    case 4: case 6: case 9: case 11:
      return r->day <= 30;
    case 2:
      if (r->day >= 30) return 0;
      return r->day < 29 || leap(r->year);
    default:
      return 1;
  }
}

KELMO_API int AValidDate(long yyyymmdd) {
  DateTimeRecord r = from_number(yyyymmdd);
  return AValidDateTime(&r);
}

KELMO_API int ADateTimeCompare(const DateTimeRecord *a, const DateTimeRecord *b) {
  if (a->year != b->year) return a->year - b->year;
  const int fa[] = {a->month, a->day, a->hour, a->minute, a->second, a->hundredths};
  const int fb[] = {b->month, b->day, b->hour, b->minute, b->second, b->hundredths};
  for (int i = 0; i < 6; ++i)
    if (fa[i] != fb[i]) return static_cast<signed char>(fa[i]) - static_cast<signed char>(fb[i]);
  return 0;
}

}  // extern "C"
