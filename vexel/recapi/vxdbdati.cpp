// Timestamps of the record API (day number - 72988 plus the fraction of a
// day), their texts, the current values, and dates, times and timestamps
// through format masks.
#include "internal/vxdbdt.h"
#include "internal/vxlocal.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

using namespace vxdbdt;

namespace {

// Builds a timestamp from its parts: whole days since the base plus the time as a fraction of a
// day. Noon on 1 January 2000 is 109514 - 72988 + 0.5 = 36526.5. The output is written only when
// date and time were both accepted.
VXDBRET pack(VXDATETIME *out, int32_t y, int32_t mo, int32_t d, int32_t h, int32_t mi,
             int32_t s, int32_t ms) {
  if (!out) return VXDBRET_NULARG;
  // 1 January 1900 is therefore the earliest date that can be packed, as 2.0. unpack has no such
  // bound and still reads earlier dates.
  if (y < 1900) return VXDBRET_INVDATE;
  VXDATE date;
  VXDBRET r = vxdbDatePack(&date, y, mo, d);
  if (r) return r;
  VXTIMEMS t;
  // Refuses a time outside the day, which keeps the fraction below 1 so that it can't spill into
  // the next day.
  r = vxdbTimePackMsec(&t, h, mi, s, ms);
  if (r) return r;
  double first = static_cast<double>(static_cast<int64_t>(date) - kDateTimeBase);
  double frac = t / 86400000.0;
  *out = first < 0 ? first - frac : first + frac;
  return VXDBRET_OK;
}

// A timestamp taken apart. The names mo and mi keep month and minute distinct.
struct Parts {
  int32_t y, mo, d, h, mi, s, ms;
};

// Splits a timestamp into parts, rounded to the nearest millisecond. The caller's Parts is written
// only at the end, so it is unchanged on failure.
VXDBRET unpack(VXDATETIME v, Parts *p) {
  // Zero is not accepted as a timestamp, although it would be the base day at midnight;
  // vxdbDateTimeSetDate treats it as an empty one.
  if (v == 0.0 || !std::isfinite(v)) return VXDBRET_INVDATETIME;
  double ip;
  // modf gives the fraction the sign of the value. Without it, -1.25 reads as the day before the
  // base at a quarter of the day, 06:00.
  double frac = std::fabs(std::modf(v, &ip));
  double msd = frac * 86400000.0;
  // A double holds most day fractions inexactly, so the product may land just under the intended
  // millisecond. Rounding turns 43199999.9999 into 43200000, where plain truncation would lose a
  // millisecond.
  double whole;
  double part = std::modf(msd, &whole);
  int64_t ms = static_cast<int64_t>(whole) + (part >= 0.5 ? 1 : 0);
  int64_t h = ms / 3600000, rest = ms % 3600000;
  int64_t mi = rest / 60000;
  rest %= 60000;
  int64_t s = rest / 1000;
  int64_t milli = static_cast<int64_t>(static_cast<double>(rest % 1000) + 0.00001);
  VXDBRET r = vxdbTimeCheckMsec(static_cast<int32_t>(h), static_cast<int32_t>(mi),
                                static_cast<int32_t>(s), static_cast<int32_t>(milli));
  if (r) return r;
  double day = ip + static_cast<double>(kDateTimeBase);
  // Tested while still a double, because converting a value outside the target type's range is
  // undefined.
  if (day < 1 || day > static_cast<double>(kMaxDay)) return VXDBRET_INVDATE;
  Parts out;
  r = vxdbDateUnpack(static_cast<VXDATE>(day), &out.y, &out.mo, &out.d);
  if (r) return r;
  out.h = static_cast<int32_t>(h), out.mi = static_cast<int32_t>(mi);
  out.s = static_cast<int32_t>(s), out.ms = static_cast<int32_t>(milli);
  *p = out;
  return VXDBRET_OK;
}

// The date patterns of the timestamp parser, then its time patterns; the
// second character of a time pattern is the blank that separates it from
// the date.
const char *date_pattern(int dtype) {
  // The unseparated layouts give one group, the others three. vxdbStringToDateTime counts on this
  // to find the first time group, so the two must change together.
  return dtype >= VXDATE_CYMD ? " *([0-9]+)" : " *([0-9]+)[./-] *([0-9]+)[./-] *([0-9]+)";
}

// Group order is hour, minute, second. Where a second separator is required, the digits after it
// may be missing, so "10:20: AM" matches with an empty group. The AM or PM mark, where there is
// one, is the last group.
const char *time_pattern(int ttype) {
  switch (ttype) {
    case 1:
    case 6: return " +([0-9]+) *[:.] *([0-9]+) *[:.] *([0-9]*) *([AaPp][Mm])";
    case 2:
    case 7: return " +([0-9]+) *[:.] *([0-9]+) *([AaPp][Mm])";
    case 3:
    case 8: return " +([0-9]+) *[:.] *([0-9]+) *[:.] *([0-9]*) *";
    case 4:
    case 9: return " +([0-9]+) *[:.] *([0-9]+) *";
    case 5: return " +([0-9]+) *";
    // Layouts with a fraction: the separator before it and its digits are both optional, so a text
    // that ends after the seconds matches too.
    default: return " +([0-9]+) *[:.] *([0-9]+) *[:.] *([0-9]*) *([.:]*) *([0-9]*) *";
  }
}

// ---- format masks ----

// The value of the first run of letter, -1 when the mask or the text ends
// before it.
int64_t get_component(const char *text, const char *mask, char letter) {
  // Mask and text are lined up character by character. With mask "YYYY-MM-DD" and text
  // "2024-05-17", the letter M is found at 5 and its run of two reads 5.
  size_t i = 0;
  for (; mask[i] && text[i]; i++)
    if (mask[i] == letter) break;
  if (!mask[i] || !text[i]) return -1;
  // The run's width is taken from the mask alone. The text may end inside it, and then the digits
  // that are there count.
  size_t run = 0;
  while (mask[i + run] == letter) run++;
  // Read as a number conversion does: blanks, a sign, digits.
  size_t j = i, end = i + run;
  while (j < end && text[j] && (text[j] == ' ' || text[j] == '\t')) j++;
  bool neg = false;
  if (j < end && (text[j] == '-' || text[j] == '+')) neg = text[j++] == '-';
  int64_t v = 0;
  for (; j < end && text[j] >= '0' && text[j] <= '9'; j++)
    if (v < INT32_MAX) v = v * 10 + (text[j] - '0');
  // Clamping keeps the result, negated or not, within int32_t, so the callers' casts lose nothing.
  if (v > INT32_MAX) v = INT32_MAX;
  return neg ? -v : v;
}

// Writes value into the first run of letter: -1 when the mask has none, 0
// when it fits, else the number of digits it lacks. A run longer than the
// 15 characters of the value's form gets leading zeros.
int set_component(int64_t value, char *text, const char *mask, char letter) {
  // Only the positions of the run are written. The mask's other characters and the terminator are
  // not, so text must already hold them and be at least as long as the mask.
  size_t i = 0;
  while (mask[i] && mask[i] != letter) i++;
  if (!mask[i]) return -1;
  size_t run = 0;
  while (mask[i + run] == letter) run++;
  char form[32];
  std::snprintf(form, sizeof form, "%015lld", static_cast<long long>(value));
  size_t flen = std::strlen(form);
  for (size_t k = 0; k < run; k++) {
    // The run is filled from the right end of the padded form, so a short run keeps the last
    // digits: 2024 in a run of two becomes 24, and the result is 4 - 2 = 2.
    size_t from_end = run - k;  // position counted from the run's end
    text[i + k] = from_end <= flen ? form[flen - from_end] : '0';
  }
  char digits[32];
  int n = std::snprintf(digits, sizeof digits, "%lld",
                        static_cast<long long>(value < 0 ? -value : value));
  return static_cast<size_t>(n) > run ? n - static_cast<int>(run) : 0;
}

// The date of a mask text as parts.
VXDBRET mask_date(const char *text, const char *mask, VXDATE julianbase, int32_t *y,
                  int32_t *mo, int32_t *d) {
  // A day count decides the date alone; the other date letters are then not looked at.
  int64_t j = get_component(text, mask, 'J');
  if (j >= 0) {
    // Reverses the shift that write_date applies, so the two must stay in step. With
    // VXDB_JULIAN_1601, day 1 is written as 36219 and read back as 1; with another base the number
    // is simply relative to it.
    int64_t n = julianbase == VXDB_JULIAN_1601 ? j - 36218 : j + julianbase;
    if (n < 1 || n > kMaxDay) return VXDBRET_INVDATE;
    VXDBRET r = vxdbDateUnpack(static_cast<VXDATE>(n), y, mo, d);
    // The check is needed even after a good unpack: the last day numbers fall in year 117589,
    // which vxdbDateCheck refuses.
    if (!r) r = vxdbDateCheck(*y, *mo, *d);
    return r;
  }
  int64_t yy = get_component(text, mask, 'Y');
  if (yy < 0) return VXDBRET_INVFORMAT;
  // A positive day of the year takes precedence over month and day, which are then not required.
  int64_t e = get_component(text, mask, 'E');
  int64_t mm = 0, dd = 0;
  if (e <= 0) {
    mm = get_component(text, mask, 'M');
    dd = get_component(text, mask, 'D');
    if (mm <= 0 || dd <= 0) return VXDBRET_INVFORMAT;
  }
  // Widened after the sign test above, so that a missing year is not taken for a short one.
  int32_t year = widen_year(static_cast<int32_t>(yy));
  if (e > 0) {
    VXDATE first;
    VXDBRET r = vxdbDatePack(&first, year, 1, 1);
    if (r) return r;
    // The day of the year counts from 1, hence the - 1: day 60 of 2024 is 1 January plus 59 days,
    // 29 February.
    int64_t n = static_cast<int64_t>(first) + e - 1;
    if (n > kMaxDay) return VXDBRET_INVDATE;
    r = vxdbDateUnpack(static_cast<VXDATE>(n), y, mo, d);
    if (r) return r;
  } else {
    *y = year, *mo = static_cast<int32_t>(mm), *d = static_cast<int32_t>(dd);
  }
  // Catches a month or day outside the calendar, such as 31 April, before a caller packs it;
  // packing would let the day run on.
  return vxdbDateCheck(*y, *mo, *d);
}

// The date fields of a mask: 0 when a complete date was written,
// OVERFLOW, or INVFORMAT.
VXDBRET write_date(VXDATE date, int32_t y, int32_t mo, int32_t d, const char *mask, char *text,
                   VXDATE julianbase) {
  int64_t jv = julianbase == VXDB_JULIAN_1601 ? static_cast<int64_t>(date) + 36218
                                              : static_cast<int64_t>(date) - julianbase;
  int rj = set_component(jv, text, mask, 'J');
  // The forms are tried in turn: day count, year with day of the year, then year with month and
  // day. The first that fits ends the work, and fields not reached by then stay as they were in
  // text.
  if (rj == 0) return VXDBRET_OK;
  int ry = set_component(y, text, mask, 'Y');
  int re = -1, rm = -1, rd = -1;
  // Without a year in the mask, the day of the year, month and day are not tried at all.
  if (ry >= 0) {
    VXDATE jan1;
    vxdbDatePack(&jan1, y, 1, 1);
    re = set_component(static_cast<int64_t>(date) - jan1 + 1, text, mask, 'E');
    if (re == 0) return VXDBRET_OK;
    rm = set_component(mo, text, mask, 'M');
    if (rm == 0) {
      rd = set_component(d, text, mask, 'D');
      if (rd == 0) return VXDBRET_OK;
    }
  }
  // No complete date was written if control gets here. ry is the number of digits cut off, so it
  // is 2 when 2024 went into a run of two, and that is not reported as an overflow.
  if (ry > 0 || rj > 0) return ry == 2 ? VXDBRET_OK : VXDBRET_OVERFLOW;
  if (re > 0 || rm > 0 || rd > 0) return VXDBRET_OVERFLOW;
  // Nothing overflowed but too little was found, as with a mask that has a year and no month.
  return VXDBRET_INVFORMAT;
}

// Reads the time fields by their letters; minutes use N because M is the month. Nothing is
// validated here, so callers pass the parts on to a time check or pack.
void read_time(const char *text, const char *mask, int32_t *h, int32_t *mi, int32_t *s,
               int32_t *hundredths) {
  // An absent field (-1) is 0; another negative value fails the check.
  auto part = [&](char c) {
    int64_t v = get_component(text, mask, c);
    return static_cast<int32_t>(v == -1 ? 0 : v);
  };
  *h = part('H'), *mi = part('N'), *s = part('S'), *hundredths = part('T');
}

// A field that the mask lacks (-1) is no error; only one that is too narrow is. Fields written
// before the failing one stay in text.
VXDBRET write_time(int32_t h, int32_t mi, int32_t s, int32_t hundredths, const char *mask,
                   char *text) {
  if (set_component(h, text, mask, 'H') > 0) return VXDBRET_OVERFLOW;
  if (set_component(mi, text, mask, 'N') > 0) return VXDBRET_OVERFLOW;
  if (set_component(s, text, mask, 'S') > 0) return VXDBRET_OVERFLOW;
  if (set_component(hundredths, text, mask, 'T') > 0) return VXDBRET_OVERFLOW;
  return VXDBRET_OK;
}

}  // namespace

extern "C" {

VX_API VXDBRET vxdbDateTimePack(VXDATETIME *datetime, int32_t year, int32_t month, int32_t day,
                                int32_t hour, int32_t minute, int32_t second) {
  return pack(datetime, year, month, day, hour, minute, second, 0);
}

VX_API VXDBRET vxdbDateTimePackMsec(VXDATETIME *datetime, int32_t year, int32_t month,
                                    int32_t day, int32_t hour, int32_t minute, int32_t second,
                                    int32_t msec) {
  return pack(datetime, year, month, day, hour, minute, second, msec);
}

VX_API VXDBRET vxdbDateTimeUnpack(VXDATETIME datetime, int32_t *year, int32_t *month,
                                  int32_t *day, int32_t *hour, int32_t *minute,
                                  int32_t *second) {
  // The null last argument drops the milliseconds, so the seconds are cut and not rounded.
  return vxdbDateTimeUnpackMsec(datetime, year, month, day, hour, minute, second, nullptr);
}

VX_API VXDBRET vxdbDateTimeUnpackMsec(VXDATETIME datetime, int32_t *year, int32_t *month,
                                      int32_t *day, int32_t *hour, int32_t *minute,
                                      int32_t *second, int32_t *msec) {
  Parts p;
  VXDBRET r = unpack(datetime, &p);
  if (r) return r;
  // Outputs are filled only after the whole timestamp has been decoded, and null ones are skipped.
  if (year) *year = p.y;
  if (month) *month = p.mo;
  if (day) *day = p.d;
  if (hour) *hour = p.h;
  if (minute) *minute = p.mi;
  if (second) *second = p.s;
  if (msec) *msec = p.ms;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbDateTimeGetDate(VXDATETIME datetime, VXDATE *date) {
  if (!date) return VXDBRET_NULARG;
  Parts p;
  VXDBRET r = unpack(datetime, &p);
  // Going through the day number drops the time of day.
  return r ? r : vxdbDatePack(date, p.y, p.mo, p.d);
}

VX_API VXDBRET vxdbDateTimeGetTime(VXDATETIME datetime, VXTIME *time) {
  if (!time) return VXDBRET_NULARG;
  Parts p;
  VXDBRET r = unpack(datetime, &p);
  return r ? r : vxdbTimePack(time, p.h, p.mi, p.s);
}

VX_API VXDBRET vxdbDateTimeGetTimeMsec(VXDATETIME datetime, VXTIMEMS *time) {
  if (!time) return VXDBRET_NULARG;
  Parts p;
  VXDBRET r = unpack(datetime, &p);
  return r ? r : vxdbTimePackMsec(time, p.h, p.mi, p.s, p.ms);
}

VX_API VXDBRET vxdbDateTimeSetDate(VXDATETIME *datetime, VXDATE date) {
  if (!datetime) return VXDBRET_NULARG;
  // An empty timestamp, 0.0, counts as midnight here, because unpack would refuse it. This lets a
  // caller set the date first and the time afterwards.
  Parts p{0, 0, 0, 0, 0, 0, 0};
  if (*datetime != 0.0) {
    VXDBRET r = unpack(*datetime, &p);
    if (r) return r;
  }
  int32_t y, mo, d;
  VXDBRET r = vxdbDateUnpack(date, &y, &mo, &d);
  if (r) return r;
  // Packs hour, minute and second only, so the result has no milliseconds: 10:20:30.500 becomes
  // 10:20:30.
  return vxdbDateTimePack(datetime, y, mo, d, p.h, p.mi, p.s);
}

VX_API VXDBRET vxdbDateTimeSetTime(VXDATETIME *datetime, VXTIME time) {
  if (!datetime) return VXDBRET_NULARG;
  Parts p;
  // Zero is refused here, unlike in vxdbDateTimeSetDate: it has no date for the time to be joined
  // to.
  VXDBRET r = unpack(*datetime, &p);
  if (r) return r;
  int32_t h, mi, s;
  r = vxdbTimeUnpack(time, &h, &mi, &s);
  if (r) return r;
  return vxdbDateTimePack(datetime, p.y, p.mo, p.d, h, mi, s);
}

VX_API VXDBRET vxdbDateTimeSetTimeMsec(VXDATETIME *datetime, VXTIMEMS time) {
  if (!datetime) return VXDBRET_NULARG;
  Parts p;
  VXDBRET r = unpack(*datetime, &p);
  if (r) return r;
  int32_t h, mi, s, ms;
  r = vxdbTimeUnpackMsec(time, &h, &mi, &s, &ms);
  if (r) return r;
  // Unlike vxdbDateTimeSetTime, this keeps the milliseconds of the new time.
  return vxdbDateTimePackMsec(datetime, p.y, p.mo, p.d, h, mi, s, ms);
}

VX_API VXDBRET vxdbDateTimeToString(VXDATETIME datetime, VXDATE_TYPE dtype, VXTIME_TYPE ttype,
                                    char *text, int32_t size) {
  if (!text) return VXDBRET_NULARG;
  Parts p;
  VXDBRET r = unpack(datetime, &p);
  if (r) return r;
  VXDATE date;
  VXTIMEMS t;
  r = vxdbDatePack(&date, p.y, p.mo, p.d);
  if (!r) r = vxdbTimePackMsec(&t, p.h, p.mi, p.s, p.ms);
  if (r) return r;
  // Both texts are built in local buffers, so a bad layout or a short buffer leaves the caller's
  // text unchanged.
  char db[33], tb[33];
  r = vxdbDateToString(date, dtype, db, sizeof db);
  if (!r) r = vxdbTimeMsecToString(t, ttype, tb, sizeof tb);
  if (r) return r;
  return put_text(std::string(db) + " " + tb, text, size);
}

// Tries a date with a time first, then a date alone, then a time alone. The order matters: the
// date pattern would also match a full timestamp and lose its time.
VX_API VXDBRET vxdbStringToDateTime(const char *text, VXDATETIME *datetime, VXDATE_TYPE dtype,
                                    VXTIME_TYPE ttype) {
  if (!text || !datetime) return VXDBRET_NULARG;
  if (dtype < VXDATE_MDCY || dtype > VXDATE_YMD) return VXDBRET_INVTYPE;
  if (ttype < VXTIME_HMSP || ttype > VXTIME_HHMST) return VXDBRET_INVTYPE;
  std::string dp = date_pattern(dtype), tp = time_pattern(ttype);
  // The time groups follow those of the date in the joined pattern, so they start at group 2 or 4.
  int date_groups_n = dtype >= VXDATE_CYMD ? 1 : 3;
  int32_t y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  VXDBRET r;
  {
    Search both;
    if (!both.ok()) return VXDBRET_NOMEMORY;
    if (both.compile((dp + tp).c_str())) return VXDBRET_INVFORMAT;
    if (both.match(text)) {
      r = date_groups(both, dtype, &y, &mo, &d);
      if (!r) r = time_groups(both, ttype, date_groups_n + 1, 1, &h, &mi, &s, &ms);
      // Once the joined pattern has matched, bad values end the call; the simpler patterns are not
      // tried as a fallback.
      if (r) return r;
      return vxdbDateTimePackMsec(datetime, y, mo, d, h, mi, s, ms);
    }
  }
  {
    Search date_only;
    if (!date_only.ok()) return VXDBRET_NOMEMORY;
    if (date_only.compile(dp.c_str())) return VXDBRET_INVFORMAT;
    if (date_only.match(text)) {
      r = date_groups(date_only, dtype, &y, &mo, &d);
      if (r) return r;
      // A date without a time stands for midnight.
      return vxdbDateTimePackMsec(datetime, y, mo, d, 0, 0, 0, 0);
    }
  }
  Search time_only;
  if (!time_only.ok()) return VXDBRET_NOMEMORY;
  // Turns the leading " +" into " *", so the blank that had to separate the time from the date
  // becomes optional.
  tp[1] = '*';
  if (time_only.compile(tp.c_str())) return VXDBRET_INVFORMAT;
  if (!time_only.match(text)) return VXDBRET_INVFORMAT;
  r = time_groups(time_only, ttype, 1, 1, &h, &mi, &s, &ms);
  if (r) return r;
  return vxdbDateTimePackMsec(datetime, 0, 0, 0, h, mi, s, ms);
}

VX_API VXDBRET vxdbCurrentDateTime(VXDATETIME *datetime) {
  if (!datetime) return VXDBRET_NULARG;
  int32_t y, mo, d, h, mi, s;
  VXDBRET r = sys_time(&y, &mo, &d, &h, &mi, &s);
  if (r) return r;
  // A leap second may be reported as 60, which the time check would refuse, so it is held at 59.
  return vxdbDateTimePack(datetime, y, mo, d, h, mi, s > 59 ? 59 : s);
}

VX_API VXDBRET vxdbCurrentDateTimeUTC(VXDATETIME *datetime) {
  if (!datetime) return VXDBRET_NULARG;
  struct timespec ts;
  int rc = clock_gettime(CLOCK_REALTIME, &ts);
  if (rc) return rc;
  std::time_t secs = ts.tv_sec;
  struct tm tmv;
  if (!gmtime_r(&secs, &tmv)) return VXDBRET_INVTIME;
  // struct tm counts years from 1900 and months from 0.
  return vxdbDateTimePackMsec(datetime, tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday,
                              tmv.tm_hour, tmv.tm_min, tmv.tm_sec > 59 ? 59 : tmv.tm_sec,
                              static_cast<int32_t>(ts.tv_nsec / 1000000));
}

// Microseconds since the Unix epoch, not a VXDATETIME: 1.5 seconds after it gives 1500000.
VX_API VXDBRET vxdbCurrentTimestamp(uint64_t *timestamp) {
  if (!timestamp) return VXDBRET_NULARG;
  struct timespec ts;
  int rc = clock_gettime(CLOCK_REALTIME, &ts);
  if (rc) return rc;
  *timestamp = static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
  return VXDBRET_OK;
}

// ---- format masks ----

VX_API VXDBRET vxdbStringFormatToDate(const char *text, const char *mask, VXDATE *date,
                                      VXDATE julianbase) {
  // The mask is tested first, so a null mask gives INVFORMAT even when the other pointers are null
  // too.
  if (!mask) return VXDBRET_INVFORMAT;
  if (!text || !date) return VXDBRET_NULARG;
  int32_t y, mo, d;
  VXDBRET r = mask_date(text, mask, julianbase, &y, &mo, &d);
  return r ? r : vxdbDatePack(date, y, mo, d);
}

// There is no size argument: only the mask's runs are filled in, so the caller supplies a buffer
// that already holds the literal characters and the terminator.
VX_API VXDBRET vxdbDateToStringFormat(VXDATE date, const char *mask, char *text,
                                      VXDATE julianbase) {
  if (!mask) return VXDBRET_INVFORMAT;
  if (!text) return VXDBRET_NULARG;
  int32_t y, mo, d;
  VXDBRET r = vxdbDateUnpack(date, &y, &mo, &d);
  return r ? r : write_date(date, y, mo, d, mask, text, julianbase);
}

VX_API VXDBRET vxdbStringFormatToTime(const char *text, const char *mask, VXTIME *time) {
  if (!mask) return VXDBRET_INVFORMAT;
  if (!text || !time) return VXDBRET_NULARG;
  int32_t h, mi, s, t;
  // Fields missing from the mask count as 0, so "10:20" with "HH:NN" gives 37200. Hundredths are
  // read but not used for a time in whole seconds.
  read_time(text, mask, &h, &mi, &s, &t);
  return vxdbTimePack(time, h, mi, s);
}

VX_API VXDBRET vxdbStringFormatToTimeMsec(const char *text, const char *mask, VXTIMEMS *time) {
  if (!mask) return VXDBRET_INVFORMAT;
  if (!text || !time) return VXDBRET_NULARG;
  int32_t h, mi, s, t;
  read_time(text, mask, &h, &mi, &s, &t);
  return vxdbTimePackMsec(time, h, mi, s, t * 10);
}

VX_API VXDBRET vxdbTimeToStringFormat(VXTIME time, const char *mask, char *text) {
  if (!mask) return VXDBRET_INVFORMAT;
  if (!text) return VXDBRET_NULARG;
  int32_t h, mi, s;
  VXDBRET r = vxdbTimeUnpack(time, &h, &mi, &s);
  // Whole seconds have no fraction, so a T field is filled with zeros.
  return r ? r : write_time(h, mi, s, 0, mask, text);
}

VX_API VXDBRET vxdbTimeMsecToStringFormat(VXTIMEMS time, const char *mask, char *text) {
  if (!mask) return VXDBRET_INVFORMAT;
  if (!text) return VXDBRET_NULARG;
  int32_t h, mi, s, ms;
  VXDBRET r = vxdbTimeUnpackMsec(time, &h, &mi, &s, &ms);
  // The mask works in hundredths, so the last digit of the milliseconds is dropped: 456 is written
  // as 45.
  return r ? r : write_time(h, mi, s, ms / 10, mask, text);
}

VX_API VXDBRET vxdbStringFormatToDateTime(const char *text, const char *mask,
                                          VXDATETIME *datetime, VXDATE julianbase) {
  if (!mask) return VXDBRET_INVFORMAT;
  if (!text || !datetime) return VXDBRET_NULARG;
  int32_t y, mo, d, h, mi, s, t;
  // The date is settled before the time is read, so when both are bad the date's error is
  // returned.
  VXDBRET r = mask_date(text, mask, julianbase, &y, &mo, &d);
  if (r) return r;
  read_time(text, mask, &h, &mi, &s, &t);
  r = vxdbTimeCheckMsec(h, mi, s, t * 10);
  return r ? r : vxdbDateTimePackMsec(datetime, y, mo, d, h, mi, s, t * 10);
}

VX_API VXDBRET vxdbDateTimeToStringFormat(VXDATETIME datetime, const char *mask, char *text,
                                          VXDATE julianbase) {
  if (!mask) return VXDBRET_INVFORMAT;
  if (!text) return VXDBRET_NULARG;
  Parts p;
  VXDBRET r = unpack(datetime, &p);
  if (r) return r;
  VXDATE date;
  r = vxdbDatePack(&date, p.y, p.mo, p.d);
  // The time is written only after the date succeeded, so a mask with time letters alone ends in
  // INVFORMAT.
  if (!r) r = write_date(date, p.y, p.mo, p.d, mask, text, julianbase);
  return r ? r : write_time(p.h, p.mi, p.s, p.ms / 10, mask, text);
}

// Tells whether the mask's fields run from the largest unit to the smallest with nothing between
// them, so that texts of this form sort in time order. "YYYYMMDD" gives 1; "DDMMYYYY" and
// "YYYY-MM-DD" give 0.
VX_API int32_t _vxdbDateTimeStringFormatSort(const char *mask) {
  if (!mask) return 0;
  static const char *const kPatterns[] = {"^[yY]*[mM]*[dD]*[hH]*[nN]*[sS]*[tT]*$", "^[jJ]+$",
                                          "^[yY]*[eE]*[hH]*[nN]*[sS]*[tT]*$"};
  for (const char *pattern : kPatterns) {
    Search s;
    // A failure to set up the search counts as not sortable.
    if (!s.ok() || s.compile(pattern)) return 0;
    if (s.match(mask)) return 1;
  }
  return 0;
}

}  // extern "C"
