// Timestamps of the record API and dates and times through format masks.
#include "vexel/vxdbdate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The member order matches the out-pointers of vxdbDateTimeUnpackMsec, so a braced list such as
// {2024, 5, 17, 10, 20, 30, 456} reads as year to millisecond. The tables below depend on that
// order.
struct Parts {
  int32_t y, mo, d, h, mi, s, ms;
  bool operator==(const Parts &o) const {
    return y == o.y && mo == o.mo && d == o.d && h == o.h && mi == o.mi && s == o.s && ms == o.ms;
  }
};

// Passes the library's code through unchanged, so a test can check the result and then compare all
// seven parts at once.
VXDBRET unpack(VXDATETIME v, Parts *p) {
  return vxdbDateTimeUnpackMsec(v, &p->y, &p->mo, &p->d, &p->h, &p->mi, &p->s, &p->ms);
}

TEST(VxdbDateTime, PackAndUnpack) {
  // The whole part counts days, with 2.0 as 1900-01-01, and the fraction is the time of day. Below
  // zero the fraction still runs forward: -1.25 is day -1, 1899-12-29, plus a quarter day, so
  // 06:00, not 18:00 of the day before.
  const struct {
    VXDATETIME v;
    Parts p;
  } kCases[] = {
      {2.0, {1900, 1, 1, 0, 0, 0, 0}},
      {2.25, {1900, 1, 1, 6, 0, 0, 0}},
      {-1.25, {1899, 12, 29, 6, 0, 0, 0}},
      {36526.5, {2000, 1, 1, 12, 0, 0, 0}},
  };
  for (const auto &c : kCases) {
    Parts p{};
    ASSERT_EQ(unpack(c.v, &p), VXDBRET_OK) << c.v;
    EXPECT_TRUE(p == c.p) << c.v;
  }
  VXDATETIME v;
  ASSERT_EQ(vxdbDateTimePackMsec(&v, 2024, 5, 17, 10, 20, 30, 456), VXDBRET_OK);
  Parts p{};
  ASSERT_EQ(unpack(v, &p), VXDBRET_OK);
  // The extra parentheses keep the commas of the braced list from being read as separate macro
  // arguments.
  EXPECT_TRUE((p == Parts{2024, 5, 17, 10, 20, 30, 456}));
  // Milliseconds are rounded half up from the fraction.
  ASSERT_EQ(unpack(2.0 + 1.4999 / 86400000.0, &p), VXDBRET_OK);
  // 1.4999 ms rounds down to 1 and 1.5001 ms rounds up to 2. The two inputs sit on either side of
  // the half.
  EXPECT_EQ(p.ms, 1);
  ASSERT_EQ(unpack(2.0 + 1.5001 / 86400000.0, &p), VXDBRET_OK);
  EXPECT_EQ(p.ms, 2);
  // Every millisecond of a minute round-trips.
  for (int ms = 0; ms < 60000; ms++) {
    // The minute is the last one of a leap day, so a value that rounded up past 59.999 s would
    // spill into March 1. For ms = 59999 the call gets 59 s and 999 ms.
    ASSERT_EQ(vxdbDateTimePackMsec(&v, 2024, 2, 29, 23, 59, ms / 1000, ms % 1000), VXDBRET_OK);
    ASSERT_EQ(unpack(v, &p), VXDBRET_OK);
    ASSERT_EQ(p.s * 1000 + p.ms, ms);
  }
  // The all-ones value marks the parts before the failing calls. The comparison after them proves
  // that a refused timestamp leaves the outputs untouched.
  Parts keep{1, 1, 1, 1, 1, 1, 1};
  p = keep;
  EXPECT_EQ(unpack(0.0, &p), VXDBRET_INVDATETIME);
  // The fraction is less than a thousandth of a millisecond short of a full day. It rounds to
  // 86400000 ms, which is hour 24, and is refused instead of being carried into the next day.
  EXPECT_EQ(unpack(0.999999999999, &p), VXDBRET_INVHOUR);
  EXPECT_EQ(unpack(1e300, &p), VXDBRET_INVDATE);
  EXPECT_TRUE(p == keep);
  // Packing refuses January 1899, although unpacking accepted a day in December 1899 in the table
  // above.
  EXPECT_EQ(vxdbDateTimePack(&v, 1899, 1, 1, 0, 0, 0), VXDBRET_INVDATE);
  EXPECT_EQ(vxdbDateTimePack(&v, 2024, 13, 1, 0, 0, 0), VXDBRET_INVMONTH);
  EXPECT_EQ(vxdbDateTimePack(&v, 2024, 1, 1, 24, 0, 0), VXDBRET_INVHOUR);
  // Null out-pointers are skipped.
  int32_t y = 0;
  ASSERT_EQ(vxdbDateTimeUnpack(2.0, &y, nullptr, nullptr, nullptr, nullptr, nullptr), VXDBRET_OK);
  EXPECT_EQ(y, 1900);
}

TEST(VxdbDateTime, Parts) {
  VXDATETIME v;
  ASSERT_EQ(vxdbDateTimePackMsec(&v, 2024, 5, 17, 10, 20, 30, 456), VXDBRET_OK);
  VXDATE d;
  VXTIME t;
  VXTIMEMS tm;
  ASSERT_EQ(vxdbDateTimeGetDate(v, &d), VXDBRET_OK);
  VXDATE may17;
  ASSERT_EQ(vxdbDatePack(&may17, 2024, 5, 17), VXDBRET_OK);
  EXPECT_EQ(d, may17);
  ASSERT_EQ(vxdbDateTimeGetTime(v, &t), VXDBRET_OK);
  // 10 * 3600 + 20 * 60 + 30 = 37230 seconds. The 456 ms are dropped here and appear in the
  // millisecond form as 37230456.
  EXPECT_EQ(t, 37230u);
  ASSERT_EQ(vxdbDateTimeGetTimeMsec(v, &tm), VXDBRET_OK);
  EXPECT_EQ(tm, 37230456u);
  // A new date keeps the time of day in whole seconds.
  VXDATE jan1;
  ASSERT_EQ(vxdbDatePack(&jan1, 2000, 1, 1), VXDBRET_OK);
  ASSERT_EQ(vxdbDateTimeSetDate(&v, jan1), VXDBRET_OK);
  Parts p{};
  ASSERT_EQ(unpack(v, &p), VXDBRET_OK);
  EXPECT_TRUE((p == Parts{2000, 1, 1, 10, 20, 30, 0}));
  // A timestamp of 0.0 holds no date, yet it can be given one. The time of day then is midnight,
  // so the result is exactly 36526.0.
  VXDATETIME none = 0.0;
  ASSERT_EQ(vxdbDateTimeSetDate(&none, jan1), VXDBRET_OK);
  EXPECT_EQ(none, 36526.0);
  VXDATE old;
  // The year 1800 is a valid VXDATE but lies outside what a timestamp takes. The refused call must
  // leave v alone, because the next check still expects 2000-01-01.
  ASSERT_EQ(vxdbDatePack(&old, 1800, 1, 1), VXDBRET_OK);
  EXPECT_EQ(vxdbDateTimeSetDate(&v, old), VXDBRET_INVDATE);
  ASSERT_EQ(vxdbDateTimeSetTime(&v, 3600), VXDBRET_OK);
  ASSERT_EQ(unpack(v, &p), VXDBRET_OK);
  EXPECT_TRUE((p == Parts{2000, 1, 1, 1, 0, 0, 0}));
  ASSERT_EQ(vxdbDateTimeSetTimeMsec(&v, 3600123), VXDBRET_OK);
  ASSERT_EQ(unpack(v, &p), VXDBRET_OK);
  EXPECT_EQ(p.ms, 123);
  none = 0.0;
  // A time cannot be set on a timestamp without a date, whereas setting a date on one works.
  EXPECT_EQ(vxdbDateTimeSetTime(&none, 3600), VXDBRET_INVDATETIME);
  // 86400 is the first second past the day; 86399 is the last valid value.
  EXPECT_EQ(vxdbDateTimeSetTime(&v, 86400), VXDBRET_INVHOUR);
}

TEST(VxdbDateTime, Text) {
  VXDATETIME v;
  ASSERT_EQ(vxdbDateTimePackMsec(&v, 2024, 5, 17, 13, 5, 9, 7), VXDBRET_OK);
  char b[64];
  ASSERT_EQ(vxdbDateTimeToString(v, VXDATE_MDCY, VXTIME_HMSP, b, sizeof b), VXDBRET_OK);
  // One of the two blanks separates date and time, the other pads the one-digit hour.
  EXPECT_STREQ(b, "05/17/2024  1:05:09 PM");
  ASSERT_EQ(vxdbDateTimeToString(v, VXDATE_CYMD, VXTIME_HHMST, b, sizeof b), VXDBRET_OK);
  EXPECT_STREQ(b, "20240517 13:05:09.007");
  // The text has 21 characters, so a buffer of 21 bytes has no room for the terminating zero.
  EXPECT_EQ(vxdbDateTimeToString(v, VXDATE_CYMD, VXTIME_HHMST, b, 21), VXDBRET_ARGSMALL);
  EXPECT_EQ(vxdbDateTimeToString(0.0, VXDATE_CYMD, VXTIME_HHM, b, sizeof b), VXDBRET_INVDATETIME);
  EXPECT_EQ(vxdbDateTimeToString(v, VXDATE_DEF, VXTIME_HHM, b, sizeof b), VXDBRET_INVTYPE);

  // Cases worth knowing: February 29 of 2001 rolls over to March 1 instead of failing; an hour
  // above 12 with PM stays as it is; 12:15 am becomes 00:15; a date with no time after it means
  // midnight; and the digits after the seconds are a plain count of milliseconds, so ".25" gives
  // 25, not 250.
  const struct {
    const char *text;
    VXDATE_TYPE dt;
    VXTIME_TYPE tt;
    VXDBRET r;
    Parts p;
  } kCases[] = {
      {"02/29/2001 10:00", VXDATE_MDCY, VXTIME_HM, VXDBRET_OK, {2001, 3, 1, 10, 0, 0, 0}},
      {"05/17/2024 13:00 PM", VXDATE_MDCY, VXTIME_HMP, VXDBRET_OK, {2024, 5, 17, 13, 0, 0, 0}},
      {"05/17/2024 12:15 am", VXDATE_MDCY, VXTIME_HMP, VXDBRET_OK, {2024, 5, 17, 0, 15, 0, 0}},
      {"05/17/2024 1:15 pm", VXDATE_MDCY, VXTIME_HMP, VXDBRET_OK, {2024, 5, 17, 13, 15, 0, 0}},
      {"17/05/24", VXDATE_DMY, VXTIME_HMS, VXDBRET_OK, {2024, 5, 17, 0, 0, 0, 0}},
      {"20240517 1020", VXDATE_CYMD, VXTIME_MIL, VXDBRET_OK, {2024, 5, 17, 10, 20, 0, 0}},
      {"240517 10:20:30.25", VXDATE_YMD, VXTIME_HMST, VXDBRET_OK, {2024, 5, 17, 10, 20, 30, 25}},
      {"2024051 10:20", VXDATE_CYMD, VXTIME_HM, VXDBRET_INVDATE, {}},
      {"10:20", VXDATE_MDCY, VXTIME_HM, VXDBRET_INVDATE, {}},
      {"nothing", VXDATE_MDCY, VXTIME_HM, VXDBRET_INVFORMAT, {}},
      {"05/17/2024 10:20", VXDATE_DEF, VXTIME_HM, VXDBRET_INVTYPE, {}},
      {"05/17/2024 10:20", VXDATE_MDCY, VXTIME_DEF, VXDBRET_INVTYPE, {}},
      {"05/17/2024 25:00", VXDATE_MDCY, VXTIME_HM, VXDBRET_INVHOUR, {}},
  };
  for (const auto &c : kCases) {
    // 7.0 is a marker: when the conversion fails, the output must still hold it.
    VXDATETIME out = 7.0;
    EXPECT_EQ(vxdbStringToDateTime(c.text, &out, c.dt, c.tt), c.r) << c.text;
    // VXDBRET_OK is zero, so a nonzero code selects the failure cases, which have no parts to
    // compare.
    if (c.r) {
      EXPECT_EQ(out, 7.0) << c.text;
      continue;
    }
    Parts p{};
    ASSERT_EQ(unpack(out, &p), VXDBRET_OK);
    EXPECT_TRUE(p == c.p) << c.text;
  }
}

// The three clocks are read one after another, so the last check allows two seconds. It turns
// microseconds into days and adds 25569, the day number of 1970-01-01: 36526 for 2000-01-01 less
// 946684800 / 86400 = 10957. The local time gets just a lower bound, since its distance from UTC
// depends on the machine.
TEST(VxdbDateTime, CurrentValues) {
  VXDATETIME local, utc;
  uint64_t us;
  ASSERT_EQ(vxdbCurrentDateTime(&local), VXDBRET_OK);
  ASSERT_EQ(vxdbCurrentDateTimeUTC(&utc), VXDBRET_OK);
  ASSERT_EQ(vxdbCurrentTimestamp(&us), VXDBRET_OK);
  EXPECT_GT(local, 36526.0);
  EXPECT_GT(utc, 36526.0);
  EXPECT_GT(us, 946684800ull * 1000000);
  // The clock's microseconds and the UTC timestamp tell the same day.
  EXPECT_NEAR(static_cast<double>(us) / 86400e6 + 25569.0, utc, 2.0 / 86400);
}

// ---- masks ----

TEST(VxdbMask, DatesFromText) {
  // A J field is a day count added to jbase: base 109513 is 1999-12-31, so "000010" gives
  // 2000-01-10. An E field is the day of the year: 138 in 1999 is 120 days to the end of April
  // plus 18, May 18. A number may be shorter than its J field, but a field with no text at all is
  // an error.
  const struct {
    const char *text, *mask;
    VXDATE jbase;
    VXDBRET r;
    int y, m, d;
  } kCases[] = {
      {"20240517", "YYYYMMDD", 0, VXDBRET_OK, 2024, 5, 17},
      {"240517", "YYMMDD", 0, VXDBRET_OK, 2024, 5, 17},
      {"17/05/1999", "DD/MM/YYYY", 0, VXDBRET_OK, 1999, 5, 17},
      {"1999-138", "YYYY-EEE", 0, VXDBRET_OK, 1999, 5, 18},
      {"2024-060", "YYYY-EEE", 0, VXDBRET_OK, 2024, 2, 29},
      {"36219", "JJJJJJ", VXDB_JULIAN_1601, VXDBRET_OK, 1700, 3, 1},
      {"000010", "JJJJJJ", 109513, VXDBRET_OK, 2000, 1, 10},
      {"2024", "YYYY", 0, VXDBRET_INVFORMAT, 0, 0, 0},
      {"20240230", "YYYYMMDD", 0, VXDBRET_INVDAY, 0, 0, 0},
      {"2024", "YYYYMMDD", 0, VXDBRET_INVFORMAT, 0, 0, 0},  // text ends first
      {"000000", "JJJJJJ", 0, VXDBRET_INVDATE, 0, 0, 0},
  };
  for (const auto &c : kCases) {
    // The marker 3 shows that a failed conversion does not write the date.
    VXDATE v = 3;
    EXPECT_EQ(vxdbStringFormatToDate(c.text, c.mask, &v, c.jbase), c.r) << c.text << " " << c.mask;
    if (c.r) {
      EXPECT_EQ(v, 3u);
      continue;
    }
    VXDATE want;
    ASSERT_EQ(vxdbDatePack(&want, c.y, c.m, c.d), VXDBRET_OK);
    EXPECT_EQ(v, want) << c.text << " " << c.mask;
  }
  VXDATE v;
  EXPECT_EQ(vxdbStringFormatToDate("20240517", nullptr, &v, 0), VXDBRET_INVFORMAT);
}

TEST(VxdbMask, DatesToText) {
  VXDATE may17, y20000, day1;
  ASSERT_EQ(vxdbDatePack(&may17, 2024, 5, 17), VXDBRET_OK);
  ASSERT_EQ(vxdbDatePack(&y20000, 20000, 1, 1), VXDBRET_OK);
  day1 = 1;
  // The call writes the field positions alone: the "/" of "DD/MM/YY" leaves the prepared dot in
  // place. A value too long for its field keeps its last digits and gives OVERFLOW, as 36219
  // through "JJJ" becomes "219". The fields can be filled even when the result is INVFORMAT, as
  // with "YYYY".
  const struct {
    VXDATE d;
    const char *mask;
    VXDATE jbase;
    VXDBRET r;
    const char *text;  // the text, prepared with dots, after the call
  } kCases[] = {
      {may17, "YYYYMMDD", 0, VXDBRET_OK, "20240517"},
      {may17, "DD/MM/YY", 0, VXDBRET_OK, "17.05.24"},
      {may17, "YY", 0, VXDBRET_OK, "24"},
      {y20000, "YY", 0, VXDBRET_OVERFLOW, "00"},
      {may17, "YYYY", 0, VXDBRET_INVFORMAT, "2024"},
      {may17, "YYYY-EEE", 0, VXDBRET_OK, "2024.138"},
      {may17, "YYYYMD", 0, VXDBRET_OVERFLOW, "202457"},
      {day1, "JJJJJJ", VXDB_JULIAN_1601, VXDBRET_OK, "036219"},
      {day1, "JJJ", VXDB_JULIAN_1601, VXDBRET_OVERFLOW, "219"},
      {may17, "HHNN", 0, VXDBRET_INVFORMAT, "...."},
      // A run longer than the value's 15 characters gets leading zeros.
      {may17, "YYYYYYYYYYYYYYYYYY", 0, VXDBRET_INVFORMAT, "000000000000002024"},
  };
  for (const auto &c : kCases) {
    std::string text(std::strlen(c.mask), '.');
    text += "#";  // nothing is written past the mask
    EXPECT_EQ(vxdbDateToStringFormat(c.d, c.mask, &text[0], c.jbase), c.r) << c.mask;
    EXPECT_EQ(text, std::string(c.text) + "#") << c.mask;
  }
  char b[16];
  // Date 0 is refused as no date, and a null mask is refused before anything can be written.
  EXPECT_EQ(vxdbDateToStringFormat(0, "YYYYMMDD", b, 0), VXDBRET_INVDATE);
  EXPECT_EQ(vxdbDateToStringFormat(may17, nullptr, b, 0), VXDBRET_INVFORMAT);
}

// Every day of 1990 to 2030 goes out and back through "YYYYMMDD", and
// through a Julian count from 1601.
TEST(VxdbMask, EveryDayRoundTrips) {
  VXDATE first, last;
  ASSERT_EQ(vxdbDatePack(&first, 1990, 1, 1), VXDBRET_OK);
  ASSERT_EQ(vxdbDatePack(&last, 2030, 12, 31), VXDBRET_OK);
  for (VXDATE d = first; d <= last; d++) {
    // The mask call adds no terminating zero, so the buffer is cleared first to make it a string.
    // It has eight digits plus that zero.
    char b[9] = {0};
    ASSERT_EQ(vxdbDateToStringFormat(d, "YYYYMMDD", b, 0), VXDBRET_OK);
    char named[16];
    // The named format comes from another function, so the mask output is checked against an
    // independent text and not just against its own inverse.
    ASSERT_EQ(vxdbDateToString(d, VXDATE_CYMD, named, sizeof named), VXDBRET_OK);
    ASSERT_STREQ(b, named);
    VXDATE back;
    ASSERT_EQ(vxdbStringFormatToDate(b, "YYYYMMDD", &back, 0), VXDBRET_OK);
    ASSERT_EQ(back, d);
    // Seven J positions plus the zero. The same base must be given in both directions, or the
    // count would land on another day.
    char j[8] = {0};
    ASSERT_EQ(vxdbDateToStringFormat(d, "JJJJJJJ", j, VXDB_JULIAN_1601), VXDBRET_OK);
    ASSERT_EQ(vxdbStringFormatToDate(j, "JJJJJJJ", &back, VXDB_JULIAN_1601), VXDBRET_OK);
    ASSERT_EQ(back, d);
  }
}

TEST(VxdbMask, Times) {
  VXTIME t;
  ASSERT_EQ(vxdbStringFormatToTime("10:20", "HH:NN", &t), VXDBRET_OK);
  EXPECT_EQ(t, 37200u);
  ASSERT_EQ(vxdbStringFormatToTime("102030", "HHNNSS", &t), VXDBRET_OK);
  EXPECT_EQ(t, 37230u);
  EXPECT_EQ(vxdbStringFormatToTime("256000", "HHNNSS", &t), VXDBRET_INVHOUR);
  // The first field reads as "-5", which is refused as an hour.
  EXPECT_EQ(vxdbStringFormatToTime("-50000", "HHNNSS", &t), VXDBRET_INVHOUR);
  VXTIMEMS ms;
  ASSERT_EQ(vxdbStringFormatToTimeMsec("10203045", "HHNNSSTT", &ms), VXDBRET_OK);
  // TT counts hundredths: 45 becomes 450 ms, so 37230 s turns into 37230450.
  EXPECT_EQ(ms, 37230450u);
  char b[16];
  std::strcpy(b, "..:..:..-..");
  ASSERT_EQ(vxdbTimeToStringFormat(37230, "HH:NN:SS-TT", b), VXDBRET_OK);
  // A time in whole seconds has no hundredths, so TT is written as 00. The separators are those
  // already in the buffer.
  EXPECT_STREQ(b, "10:20:30-00");
  std::strcpy(b, "........");
  ASSERT_EQ(vxdbTimeMsecToStringFormat(37230459, "HHNNSSTT", b), VXDBRET_OK);
  // 459 ms is cut to 45 hundredths, not rounded to 46.
  EXPECT_STREQ(b, "10203045");
  std::strcpy(b, "...");
  // Hour 10 does not fit a single H. Its last digit is written and the call stops there.
  EXPECT_EQ(vxdbTimeToStringFormat(37230, "HNN", b), VXDBRET_OVERFLOW);
  EXPECT_STREQ(b, "0..");  // later fields are not written
  std::strcpy(b, "ab");
  // A mask without field letters is accepted for a time and leaves the text as it was.
  EXPECT_EQ(vxdbTimeToStringFormat(37230, "xy", b), VXDBRET_OK);
  EXPECT_STREQ(b, "ab");
  EXPECT_EQ(vxdbTimeToStringFormat(86400, "HH", b), VXDBRET_INVHOUR);
}

TEST(VxdbMask, DateTimes) {
  VXDATETIME v;
  ASSERT_EQ(vxdbStringFormatToDateTime("20240517102030", "YYYYMMDDHHNNSS", &v, 0), VXDBRET_OK);
  int32_t y, mo, d, h, mi, s, ms;
  ASSERT_EQ(vxdbDateTimeUnpackMsec(v, &y, &mo, &d, &h, &mi, &s, &ms), VXDBRET_OK);
  // Folding the parts into one number lets a single comparison check three of them: 2024 * 10000 +
  // 5 * 100 + 17 = 20240517.
  EXPECT_EQ(y * 10000 + mo * 100 + d, 20240517);
  EXPECT_EQ(h * 10000 + mi * 100 + s, 102030);
  EXPECT_EQ(vxdbStringFormatToDateTime("20240517256000", "YYYYMMDDHHNNSS", &v, 0), VXDBRET_INVHOUR);
  EXPECT_EQ(vxdbStringFormatToDateTime("102030", "HHNNSS", &v, 0), VXDBRET_INVFORMAT);
  ASSERT_EQ(vxdbDateTimePackMsec(&v, 2024, 5, 17, 10, 20, 30, 450), VXDBRET_OK);
  char b[32];
  std::strcpy(b, "....-..-.. ..:..:..,..");
  ASSERT_EQ(vxdbDateTimeToStringFormat(v, "YYYY-MM-DD HH:NN:SS,TT", b, 0), VXDBRET_OK);
  EXPECT_STREQ(b, "2024-05-17 10:20:30,45");
  std::strcpy(b, "......");
  ASSERT_EQ(vxdbDateTimeToStringFormat(v, "YYHHNN", b, 0), VXDBRET_OK);
  EXPECT_STREQ(b, "241020");
  // Some date field is required in the mask of a timestamp. A year was enough for "YYHHNN"; hours
  // and minutes alone are refused.
  EXPECT_EQ(vxdbDateTimeToStringFormat(v, "HHNN", b, 0), VXDBRET_INVFORMAT);
  EXPECT_EQ(vxdbDateTimeToStringFormat(0.0, "YYYYMMDD", b, 0), VXDBRET_INVDATETIME);
}

TEST(VxdbMask, ChronologicalMasks) {
  // The masks expected to give 1 run from the largest unit to the smallest with nothing in
  // between, so comparing texts compares times. Case does not matter. A mask with separators gives
  // 0 even when its fields are in order.
  const struct {
    const char *mask;
    int32_t sorts;
  } kCases[] = {
      {"YYYYMMDDHHNNSS", 1}, {"yyyymmdd", 1}, {"JJJJJ", 1},        {"YYYYEEEHHNN", 1},
      {"HHNNSSTT", 1},       {"DDMMYYYY", 0}, {"YYYY-MM-DD", 0},   {"YYYYJJJ", 0},
  };
  for (const auto &c : kCases) EXPECT_EQ(_vxdbDateTimeStringFormatSort(c.mask), c.sorts) << c.mask;
  EXPECT_EQ(_vxdbDateTimeStringFormatSort(nullptr), 0);
}

}  // namespace
