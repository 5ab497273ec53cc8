// The calendar of SQL dates: Julian up to 1752-09-02, Gregorian from
// 1752-09-14, day numbers counted from 1899-12-31, weekdays, month
// arithmetic and the millisecond count of a time.
#include <string.h>

#include "sqlclient/internal/values.h"
#include "vxsql/sqlvalues.h"

namespace vxsql {
namespace {

// Turns dates into day numbers and back, and builds weekdays and month steps on top. serial()
// counts days as if none were dropped, adjusted() takes out the eleven days of 1752, and
// subtracting kEpoch puts 0 at 1899-12-31. date_of_day() goes the other way by searching with
// adjusted(), so both directions follow one rule. The exported functions unpack a date word,
// refuse invalid dates with an error code, and accept a null result pointer.
const int kCumDays[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
const char *const kDayNames[] = {"SUNDAY", "MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY"};

// Leap years in 1 .. n.
long leaps_through(long n) {
  long l = n / 4;
  // Century years through 1700 are leap years here, and 17 and 4 are the counts of hundreds and of
  // four hundreds up to 1700. For n = 1900, 475 less (19 - 17) - (4 - 4) gives 473: 1800 and 1900
  // are taken out.
  if (n >= 1800) l -= (n / 100 - 17) - (n / 400 - 4);
  return l;
}

// Days from 0001-01-01 (day 1) as if no days were dropped in 1752.
long serial(int y, int m, int d) {
  long s = 365L * (y - 1) + leaps_through(y - 1) + kCumDays[m - 1] + d;
  // kCumDays describes a common year, so the leap day is added once February is past.
  if (m > 2 && is_leap_year(y)) ++s;
  return s;
}

long adjusted(int y, int m, int d) {
  long s = serial(y, m, d);
  // Makes 1752-09-14 directly follow 1752-09-02: their serials differ by 12, and less 11 that is
  // 1.
  if (y > 1752 || (y == 1752 && (m > 9 || (m == 9 && d >= 14)))) s -= 11;
  return s;
}

// Comes to 693597, which is why 0001-01-01, with an adjusted count of 1, has day number -693596.
const long kEpoch = adjusted(1899, 12, 31);

}  // namespace

bool is_leap_year(int y) {
  if (y % 4 != 0) return false;
  if (y >= 1800 && y % 100 == 0 && y % 400 != 0) return false;
  return true;
}

// m must be 1 to 12. September 1752 still counts 30 here; valid_date refuses the missing days.
int days_in_month(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && is_leap_year(y)) return 29;
  return kDays[m - 1];
}

bool valid_date(int y, int m, int d) {
  // The month is checked before days_in_month uses it as a table index.
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > days_in_month(y, m)) return false;
  if (y == 1752 && m == 9 && d >= 3 && d <= 13) return false;
  return true;
}

tpe_date_t unpack_date(uint32_t w) {
  tpe_date_t d;
  d.year = static_cast<short>(w & 0xFFFF);
  d.month = static_cast<unsigned char>((w >> 16) & 0xFF);
  d.day = static_cast<unsigned char>(w >> 24);
  return d;
}

uint32_t pack_date(const tpe_date_t &d) {
  // The cast to 16 bits keeps a negative year from spreading its sign into the month and day.
  return static_cast<uint16_t>(d.year) | static_cast<uint32_t>(d.month) << 16 | static_cast<uint32_t>(d.day) << 24;
}

int day_number(const tpe_date_t &d, int *out) {
  *out = 0;
  if (!valid_date(d.year, d.month, d.day)) return kErrDateValue;
  *out = static_cast<int>(adjusted(d.year, d.month, d.day) - kEpoch);
  return 0;
}

int date_of_day(int n, tpe_date_t *out) {
  // The day numbers of 0001-01-01 and 9999-12-31.
  if (n < -693596 || n > 2958464) return kErrDateValue;
  const long target = n + kEpoch;
  // The year from an estimate, then corrected.
  int y = static_cast<int>((target * 400L) / 146097L) + 1;
  if (y < 1) y = 1;
  // Needed at the top of the range: for 9999-12-31 the target is 3652061, times 400 over 146097 is
  // 9999, and adding 1 gives 10000.
  if (y > 9999) y = 9999;
  while (y > 1 && adjusted(y, 1, 1) > target) --y;
  while (y < 9999 && adjusted(y + 1, 1, 1) <= target) ++y;
  int m = 12;
  while (m > 1 && adjusted(y, m, 1) > target) --m;
  long d = target - adjusted(y, m, 1) + 1;
  // In September 1752 the days after the 2nd are numbered from the 14th.
  if (y == 1752 && m == 9 && d > 2) d += 11;
  out->year = static_cast<short>(y);
  out->month = static_cast<unsigned char>(m);
  out->day = static_cast<unsigned char>(d);
  return 0;
}

const char *day_name(int dow) { return dow >= 0 && dow < 7 ? kDayNames[dow] : ""; }

// The date must be valid, as the month indexes a table. In 1752 the 2nd of September is day 246
// and the 14th is 247.
int day_of_year(const tpe_date_t &d) {
  int n = kCumDays[d.month - 1] + d.day;
  if (d.month > 2 && is_leap_year(d.year)) ++n;
  if (d.year == 1752 && (d.month > 9 || (d.month == 9 && d.day >= 14))) n -= 11;
  return n;
}

}  // namespace vxsql

using namespace vxsql;

extern "C" {

// For an invalid date *out is set to 0, so the return code must tell it from 1899-12-31.
int tpe_convdatetoi(uint32_t date, int *out) {
  int n = 0;
  const int rc = day_number(unpack_date(date), &n);
  if (out) *out = n;
  return rc;
}

int tpe_convitodate(int n, tpe_date_t *date) {
  tpe_date_t d;
  const int rc = date_of_day(n, &d);
  if (rc == 0 && date) *date = d;
  return rc;
}

int zm_dayofweek(uint32_t date) {
  int n = 0;
  const int rc = tpe_convdatetoi(date, &n);
  if (rc != 0) return rc;
  // In C++ the remainder of a negative number is negative or zero, so 7 is added: -53799 % 7 is
  // -4, which becomes 3, a Wednesday.
  return ((n % 7) + 7) % 7;
}

int tpe_dayofweek(uint32_t date) { return zm_dayofweek(date); }

// name is changed to upper case in place, so it must be writable, and it must be a full English
// day name.
int tpe_next_day(uint32_t date, char *name, tpe_date_t *result) {
  int n = 0;
  int rc = tpe_convdatetoi(date, &n);
  if (rc != 0) return rc;
  if (!name) return kErrDateValue;
  for (char *p = name; *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
  int want = -1;
  for (int i = 0; i < 7; ++i)
    if (strcmp(name, day_name(i)) == 0) want = i;
  if (want < 0) return kErrDateValue;
  const int dow = ((n % 7) + 7) % 7;
  int step = (want - dow + 7) % 7;
  // The result is strictly later than the date: a Monday asked for Monday moves on 7 days, and for
  // Friday 4.
  if (step == 0) step = 7;
  tpe_date_t d;
  rc = date_of_day(n + step, &d);
  if (rc == 0 && result) *result = d;
  return rc;
}

// The last day of a month goes to the last day of the target month, so 04-30 plus one month is
// 05-31; other days are cut to fit.
int tpe_add_months(uint32_t date, int months, tpe_date_t *result) {
  const tpe_date_t s = unpack_date(date);
  if (!valid_date(s.year, s.month, s.day)) return kErrDateValue;
  // Division and remainder both round toward zero, so one correction is enough. 2023-01 less 13
  // months gives 2022 and month 0, which becomes 2021-12.
  int year = s.year + months / 12;
  int month = s.month + months % 12;
  if (month <= 0) {
    --year;
    month += 12;
  } else if (month >= 13) {
    ++year;
    month -= 12;
  }
  const bool src_last = s.day == days_in_month(s.year, s.month);
  int day = s.day;
  if (month == 2) {
    const bool leap = is_leap_year(year);
    if (!leap && day > 28) day = 28;
    // src_last covers 2023-02-28 plus 12 months, which becomes 2024-02-29.
    if (leap && (day > 28 || src_last)) day = 29;
  } else if (month == 4 || month == 6 || month == 9 || month == 11) {
    if (day > 30 || src_last) day = 30;
  } else if (src_last) {
    day = 31;
  }
  if (result) {
    result->year = static_cast<short>(year);
    result->month = static_cast<unsigned char>(month);
    result->day = static_cast<unsigned char>(day);
  }
  return 0;
}

int tpe_last_day(uint32_t date, tpe_date_t *result) {
  tpe_date_t d = unpack_date(date);
  if (!valid_date(d.year, d.month, d.day)) return kErrDateValue;
  d.day = static_cast<unsigned char>(days_in_month(d.year, d.month));
  if (result) *result = d;
  return 0;
}

int tpe_months_between(uint32_t date1, uint32_t date2, short *months) {
  const tpe_date_t a = unpack_date(date1), b = unpack_date(date2);
  if (!valid_date(a.year, a.month, a.day) || !valid_date(b.year, b.month, b.day)) return kErrDateValue;
  // Days play no part: 2024-03-01 against 2023-12-31 gives 3.
  if (months) *months = static_cast<short>((a.year * 12 + a.month) - (b.year * 12 + b.month));
  return 0;
}

int tpe_convtimetoi(uint64_t time, int *ms) {
  // Hour, minute and second fill the three low bytes; the fourth is skipped, and milliseconds
  // start at bit 32.
  const unsigned h = time & 0xFF, mi = (time >> 8) & 0xFF, s = (time >> 16) & 0xFF;
  const unsigned mls = (time >> 32) & 0xFFFF;
  if (h > 23 || mi > 59 || s > 59 || mls > 999) return kErrTimeValue;
  if (ms) *ms = static_cast<int>(mls + h * 3600000u + mi * 60000u + s * 1000u);
  return 0;
}

int tpe_convitotime(int ms, tpe_time_t *time) {
  // The upper limit is one millisecond short of 24 hours.
  if (ms < 0 || ms > 86399999) return kErrTimeValue;
  if (time) {
    time->hour = static_cast<unsigned char>(ms / 3600000);
    time->minute = static_cast<unsigned char>(ms / 60000 % 60);
    time->second = static_cast<unsigned char>(ms / 1000 % 60);
    time->pad = 0;
    time->millisecond = static_cast<unsigned short>(ms % 1000);
  }
  return 0;
}

}  // extern "C"
