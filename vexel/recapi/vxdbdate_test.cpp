// Dates and times of day of the record API: day numbers, calendar checks,
// the named text layouts both ways.
#include "vexel/vxdbdate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Packs a date that the test expects to be valid. It uses EXPECT because gtest's ASSERT macros
// can't be used in a function that returns a value; after a failure the result stays 0.
VXDATE pack(int y, int m, int d) {
  VXDATE v = 0;
  EXPECT_EQ(vxdbDatePack(&v, y, m, d), VXDBRET_OK) << y << "-" << m << "-" << d;
  return v;
}

// Pins known day numbers in both directions. 1 March 1701 is 366 because 365 days lie between the
// two March firsts, and 30 December 1899 is 72988, the number that timestamps count from.
TEST(VxdbDate, DayNumbers) {
  const struct {
    int y, m, d;
    VXDATE n;
  } kCases[] = {
      {1700, 3, 1, 1},          {1970, 1, 1, 98557},       {2000, 1, 1, 109514},
      {1899, 12, 30, 72988},    {1900, 1, 1, 72990},       {117588, 12, 31, 42327529},
      {1700, 3, 31, 31},        {1701, 3, 1, 366},
  };
  for (const auto &c : kCases) {
    EXPECT_EQ(pack(c.y, c.m, c.d), c.n);
    int32_t y, m, d;
    ASSERT_EQ(vxdbDateUnpack(c.n, &y, &m, &d), VXDBRET_OK);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(m, c.m);
    EXPECT_EQ(d, c.d);
  }
  // The sevens are markers: a refused unpack must leave the outputs as they were, which the check
  // on y confirms.
  int32_t y = 7, m = 7, d = 7;
  EXPECT_EQ(vxdbDateUnpack(0, &y, &m, &d), VXDBRET_INVDATE);
  // This is the first number past the accepted range; 42327756 below is the last one inside it.
  EXPECT_EQ(vxdbDateUnpack(42327757, &y, &m, &d), VXDBRET_INVDATE);
  EXPECT_EQ(y, 7);
  // The last day numbers past 117588 still unpack, into year 117589.
  ASSERT_EQ(vxdbDateUnpack(42327756, &y, &m, &d), VXDBRET_OK);
  EXPECT_EQ(y, 117589);
  EXPECT_EQ(m, 8);
  EXPECT_EQ(d, 15);
  ASSERT_EQ(vxdbDateUnpack(42327530, &y, &m, &d), VXDBRET_OK);
  // Compares all three parts at once as year * 10000 + month * 100 + day, which for 1 January
  // 117589 still fits in 32 bits.
  EXPECT_EQ(y * 10000 + m * 100 + d, 1175890101);
  // The 5 must survive each refused call below, as the check on v shows.
  VXDATE v = 5;
  EXPECT_EQ(vxdbDatePack(&v, 1700, 2, 28), VXDBRET_INVDATE);
  EXPECT_EQ(vxdbDatePack(&v, 117589, 1, 1), VXDBRET_INVDATE);
  EXPECT_EQ(vxdbDatePack(&v, 1699, 12, 31), VXDBRET_INVDATE);
  // Months outside the year are refused, not shifted.
  EXPECT_EQ(vxdbDatePack(&v, 2024, 13, 1), VXDBRET_INVMONTH);
  EXPECT_EQ(vxdbDatePack(&v, 2024, 0, 1), VXDBRET_INVMONTH);
  EXPECT_EQ(v, 5u);
  EXPECT_EQ(vxdbDatePack(nullptr, 2024, 1, 1), VXDBRET_NULARG);
}

// Every day of 1896 to 2104 round-trips and follows the day before; the
// weekday moves on by one.
TEST(VxdbDate, EveryDayOfTwoCenturies) {
  // Starting on the day before the loop's range lets its first day, 1 January 1896, be compared
  // like the others.
  VXDATE prev = pack(1895, 12, 31);
  int32_t prev_wd = vxdbDayOfWeek(prev);
  // The range holds both kinds of century year: 2000 has a leap day, 1900 and 2100 have none.
  for (int y = 1896; y <= 2104; y++)
    for (int m = 1; m <= 12; m++)
      for (int d = 1; d <= 31; d++) {
        // Filters out days such as 31 April. The filter is itself under test: if it dropped a real
        // day, the next number would be prev + 2 and the comparison below would fail.
        if (vxdbDateCheck(y, m, d) != VXDBRET_OK) continue;
        VXDATE v;
        ASSERT_EQ(vxdbDatePack(&v, y, m, d), VXDBRET_OK);
        ASSERT_EQ(v, prev + 1) << y << "-" << m << "-" << d;
        int32_t yy, mm, dd;
        ASSERT_EQ(vxdbDateUnpack(v, &yy, &mm, &dd), VXDBRET_OK);
        ASSERT_TRUE(yy == y && mm == m && dd == d);
        ASSERT_EQ(vxdbDayOfWeek(v), (prev_wd + 1) % 7);
        prev = v;
        prev_wd = vxdbDayOfWeek(v);
      }
}

// Covers the calendar check, leap years, packing of days outside the month, weekdays and the
// single-part getters. Year 1 passes the check although no day number exists for it.
TEST(VxdbDate, ChecksAndLeapYears) {
  const struct {
    int y, m, d;
    VXDBRET r;
  } kCases[] = {
      {1900, 2, 28, VXDBRET_OK},     {1900, 2, 29, VXDBRET_INVDAY},
      {2000, 2, 29, VXDBRET_OK},     {2100, 2, 28, VXDBRET_OK},
      {2100, 2, 29, VXDBRET_INVDAY}, {2900, 2, 28, VXDBRET_OK},
      {2900, 2, 29, VXDBRET_INVDAY}, {2024, 4, 31, VXDBRET_INVDAY},
      {2024, 1, 0, VXDBRET_INVDAY},  {2024, 13, 1, VXDBRET_INVMONTH},
      {0, 1, 1, VXDBRET_INVYEAR},    {117589, 1, 1, VXDBRET_INVYEAR},
      {1, 1, 1, VXDBRET_OK},
  };
  for (const auto &c : kCases) EXPECT_EQ(vxdbDateCheck(c.y, c.m, c.d), c.r) << c.y << "-" << c.m << "-" << c.d;
  // These century years are not divisible by 400, so 29 February must be absent from the numbering
  // as well as from the check.
  for (int y : {1900, 2100, 2900}) {
    // 28 February and 1 March round-trip, with no day between them.
    VXDATE f = pack(y, 2, 28), mar = pack(y, 3, 1);
    EXPECT_EQ(mar, f + 1);
    EXPECT_FALSE(vxdbIsLeapYear(f));
  }
  EXPECT_TRUE(vxdbIsLeapYear(pack(2000, 6, 1)));
  EXPECT_FALSE(vxdbIsLeapYear(0));
  // The day is not checked by packing: it runs on.
  EXPECT_EQ(pack(2001, 2, 29), pack(2001, 3, 1));
  // Day 0 runs back to the last day of the month before.
  EXPECT_EQ(pack(2001, 3, 0), pack(2001, 2, 28));
  // 109514 % 7 is 6, and day 1 gives 1; together they fix where the week starts. Day 0 is no date
  // and gives -1.
  EXPECT_EQ(vxdbDayOfWeek(pack(2000, 1, 1)), 6);
  EXPECT_EQ(vxdbDayOfWeek(1), 1);
  EXPECT_EQ(vxdbDayOfWeek(0), -1);
  VXDATE v = pack(2024, 5, 17);
  EXPECT_EQ(vxdbGetYear(v), 2024);
  EXPECT_EQ(vxdbGetMonth(v), 5);
  EXPECT_EQ(vxdbGetDay(v), 17);
  EXPECT_EQ(vxdbGetDay(0), 0);
}

// Formats one date in each of the six layouts, then tries the buffer size and bad arguments.
TEST(VxdbDate, ToText) {
  VXDATE v = pack(2000, 1, 1);
  const struct {
    VXDATE_TYPE t;
    const char *text;
  } kCases[] = {
      {VXDATE_MDCY, "01/01/2000"}, {VXDATE_MDY, "01/01/00"}, {VXDATE_DMCY, "01/01/2000"},
      {VXDATE_DMY, "01/01/00"},    {VXDATE_CYMD, "20000101"}, {VXDATE_YMD, "000101"},
  };
  char b[32];
  for (const auto &c : kCases) {
    ASSERT_EQ(vxdbDateToString(v, c.t, b, sizeof b), VXDBRET_OK);
    EXPECT_STREQ(b, c.text);
  }
  VXDATE may = pack(2024, 5, 17);
  ASSERT_EQ(vxdbDateToString(may, VXDATE_DMY, b, sizeof b), VXDBRET_OK);
  EXPECT_STREQ(b, "17/05/24");
  // The marker text shows that a refused call writes nothing, not even a terminator.
  std::strcpy(b, "keep");
  // Ten characters plus the terminator need 11 bytes, so 10 is the largest size that fails and 11
  // the smallest that works.
  EXPECT_EQ(vxdbDateToString(v, VXDATE_MDCY, b, 10), VXDBRET_ARGSMALL);
  EXPECT_STREQ(b, "keep");
  EXPECT_EQ(vxdbDateToString(v, VXDATE_MDCY, b, 11), VXDBRET_OK);
  // VXDATE_DEF is not replaced by a default layout here; it is refused like an unknown type.
  EXPECT_EQ(vxdbDateToString(v, VXDATE_DEF, b, sizeof b), VXDBRET_INVTYPE);
  EXPECT_EQ(vxdbDateToString(v, static_cast<VXDATE_TYPE>(7), b, sizeof b), VXDBRET_INVTYPE);
  EXPECT_EQ(vxdbDateToString(0, VXDATE_MDCY, b, sizeof b), VXDBRET_INVDATE);
  EXPECT_EQ(vxdbDateToString(v, VXDATE_MDCY, nullptr, 11), VXDBRET_NULARG);
}

// The first rows pin the turning point of short years: 39 becomes 2039 and 40 becomes 1940, but
// only in layouts with a two-digit year. Under VXDATE_MDCY, 39 is taken as it stands and is too
// early to pack. Other rows show that a date may stand inside a longer text and that unseparated
// layouts need their exact width.
TEST(VxdbDate, FromText) {
  const struct {
    const char *text;
    VXDATE_TYPE t;
    VXDBRET r;
    int y, m, d;
  } kCases[] = {
      {"1/2/39", VXDATE_MDY, VXDBRET_OK, 2039, 1, 2},
      {"1/2/40", VXDATE_MDY, VXDBRET_OK, 1940, 1, 2},
      {"1/2/39", VXDATE_MDCY, VXDBRET_INVDATE, 0, 0, 0},
      {"02/29/2001", VXDATE_MDCY, VXDBRET_INVDAY, 0, 0, 0},
      {"02/29/2000", VXDATE_MDCY, VXDBRET_OK, 2000, 2, 29},
      {"17.05.2024", VXDATE_DMCY, VXDBRET_OK, 2024, 5, 17},
      {" 17- 5-24 ", VXDATE_DMY, VXDBRET_OK, 2024, 5, 17},
      {"17 -5-24", VXDATE_DMY, VXDBRET_INVDATE, 0, 0, 0},  // no blank before a separator
      {"on 5/17/2024 at noon", VXDATE_MDCY, VXDBRET_OK, 2024, 5, 17},
      {"20240517", VXDATE_CYMD, VXDBRET_OK, 2024, 5, 17},
      {"20240230", VXDATE_CYMD, VXDBRET_INVDAY, 0, 0, 0},
      {"2024023", VXDATE_CYMD, VXDBRET_INVDATE, 0, 0, 0},
      {"240517", VXDATE_YMD, VXDBRET_OK, 2024, 5, 17},
      {"400517", VXDATE_YMD, VXDBRET_OK, 1940, 5, 17},
      {"24051", VXDATE_YMD, VXDBRET_INVDATE, 0, 0, 0},
      {"13/01/2024", VXDATE_MDCY, VXDBRET_INVMONTH, 0, 0, 0},
      {"no date", VXDATE_MDCY, VXDBRET_INVDATE, 0, 0, 0},
      {"1/2/2024", VXDATE_DEF, VXDBRET_INVTYPE, 0, 0, 0},
  };
  for (const auto &c : kCases) {
    // 12345 is a marker that must still be there after each row that fails.
    VXDATE v = 12345;
    EXPECT_EQ(vxdbStringToDate(c.text, c.t, &v), c.r) << c.text;
    if (c.r == VXDBRET_OK) EXPECT_EQ(v, pack(c.y, c.m, c.d)) << c.text;
    else EXPECT_EQ(v, 12345u) << c.text;
  }
  VXDATE v;
  EXPECT_EQ(vxdbStringToDate(nullptr, VXDATE_MDCY, &v), VXDBRET_NULARG);
}

// The address of a plain int stands in for something that is not a session. Getters then answer
// with the DEF values, while setters report NOTSESSION, for a null pointer too.
TEST(VxdbDate, SessionDefaultsWithoutSession) {
  int dummy = 0;
  EXPECT_EQ(vxdbGetDefDateType(&dummy), VXDATE_DEF);
  EXPECT_EQ(vxdbGetDefTimeType(&dummy), VXTIME_DEF);
  EXPECT_EQ(vxdbSetDefDateType(&dummy, VXDATE_CYMD), VXDBRET_NOTSESSION);
  EXPECT_EQ(vxdbSetDefTimeType(nullptr, VXTIME_HM), VXDBRET_NOTSESSION);
}

// Each row goes through both the check and the packing, which must agree. The row 24, 60, 60 shows
// that the hour is reported before the minute and the second.
TEST(VxdbTime, PackAndCheck) {
  const struct {
    int h, m, s;
    VXDBRET r;
  } kCases[] = {
      {0, 0, 0, VXDBRET_OK},          {23, 59, 59, VXDBRET_OK},      {24, 0, 0, VXDBRET_INVHOUR},
      {-1, 0, 0, VXDBRET_INVHOUR},    {1, 60, 0, VXDBRET_INVMINUTE}, {1, 0, 60, VXDBRET_INVSECOND},
      {24, 60, 60, VXDBRET_INVHOUR},  {1, -1, 0, VXDBRET_INVMINUTE},
  };
  for (const auto &c : kCases) {
    EXPECT_EQ(vxdbTimeCheck(c.h, c.m, c.s), c.r);
    // 77 marks the output, so that a refused pack is seen to leave it alone.
    VXTIME t = 77;
    EXPECT_EQ(vxdbTimePack(&t, c.h, c.m, c.s), c.r);
    if (!c.r) EXPECT_EQ(t, static_cast<VXTIME>(c.h * 3600 + c.m * 60 + c.s));
    else EXPECT_EQ(t, 77u);
  }
  EXPECT_EQ(vxdbTimeCheckMsec(1, 2, 3, 1000), VXDBRET_INVMILLISECOND);
  VXTIMEMS ms;
  ASSERT_EQ(vxdbTimePackMsec(&ms, 1, 2, 3, 4), VXDBRET_OK);
  // 1:02:03.004 is (3600 + 120 + 3) * 1000 + 4 milliseconds.
  EXPECT_EQ(ms, 3723004u);
  int32_t h = 9, m = 9, s = 9, milli = 9;
  // A null output is allowed and skipped; here the minute is left out.
  ASSERT_EQ(vxdbTimeUnpackMsec(ms, &h, nullptr, &s, &milli), VXDBRET_OK);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(s, 3);
  EXPECT_EQ(milli, 4);
  h = 9;
  // 86400 is the first second past the end of a day, and 86400000 the same point in milliseconds.
  // Both calls must leave h at 9.
  EXPECT_EQ(vxdbTimeUnpack(86400, &h, &m, &s), VXDBRET_INVHOUR);
  EXPECT_EQ(vxdbTimeUnpackMsec(86400000, &h, &m, &s, &milli), VXDBRET_INVHOUR);
  EXPECT_EQ(h, 9);
  EXPECT_EQ(vxdbGetHour(3723), 1);
  EXPECT_EQ(vxdbGetMinute(3723), 2);
  EXPECT_EQ(vxdbGetSecond(3723), 3);
  // The hour getter reports failure as -1, since 0 is a valid hour; vxdbGetDay can use 0 because
  // no day has that number.
  EXPECT_EQ(vxdbGetHour(86400), -1);
}

// Midnight and noon both print as 12, told apart by AM and PM. The layouts with a single H pad the
// hour with a blank, those with HH with a zero.
TEST(VxdbTime, ToText) {
  const struct {
    VXTIMEMS ms;
    VXTIME_TYPE t;
    const char *text;
  } kCases[] = {
      {0, VXTIME_HMSP, "12:00:00 AM"},        {43200000, VXTIME_HMSP, "12:00:00 PM"},
      {46800000, VXTIME_HHMP, "01:00 PM"},    {3723000, VXTIME_HMS, " 1:02:03"},
      {3723000, VXTIME_HM, " 1:02"},          {3723000, VXTIME_MIL, "0102"},
      {3723000, VXTIME_HHMSP, "01:02:03 AM"}, {82800000, VXTIME_HMP, "11:00 PM"},
      {3723000, VXTIME_HHMS, "01:02:03"},     {3723000, VXTIME_HHM, "01:02"},
      {3723045, VXTIME_HMST, " 1:02:03.045"}, {3723045, VXTIME_HHMST, "01:02:03.045"},
  };
  char b[32];
  for (const auto &c : kCases) {
    ASSERT_EQ(vxdbTimeMsecToString(c.ms, c.t, b, sizeof b), VXDBRET_OK) << c.text;
    EXPECT_STREQ(b, c.text);
    // The function for whole seconds can only be compared on rows without milliseconds.
    if (c.ms % 1000 == 0) {
      ASSERT_EQ(vxdbTimeToString(c.ms / 1000, c.t, b, sizeof b), VXDBRET_OK);
      EXPECT_STREQ(b, c.text);
    }
  }
  // A time in whole seconds still prints the fraction that the layout asks for, as zeros.
  ASSERT_EQ(vxdbTimeToString(3723, VXTIME_HMST, b, sizeof b), VXDBRET_OK);
  EXPECT_STREQ(b, " 1:02:03.000");
  EXPECT_EQ(vxdbTimeToString(3723, VXTIME_DEF, b, sizeof b), VXDBRET_INVFORMAT);
  EXPECT_EQ(vxdbTimeToString(3723, static_cast<VXTIME_TYPE>(12), b, sizeof b), VXDBRET_INVFORMAT);
  EXPECT_EQ(vxdbTimeToString(86400, VXTIME_HMS, b, sizeof b), VXDBRET_INVHOUR);
  // " 1:02:03" has eight characters with its leading blank, so nine bytes are the least that will
  // do.
  EXPECT_EQ(vxdbTimeToString(3723, VXTIME_HMS, b, 8), VXDBRET_ARGSMALL);
  EXPECT_EQ(vxdbTimeToString(3723, VXTIME_HMS, b, 9), VXDBRET_OK);
}

// Reads the same texts to milliseconds and to seconds. "10:20: AM" shows that missing seconds
// count as 0, and "10:20:30.5" that the digits after the point are a plain number of milliseconds,
// 5 and not 500.
TEST(VxdbTime, FromText) {
  const struct {
    const char *text;
    VXTIME_TYPE t;
    VXDBRET r;
    VXTIMEMS ms;  // milliseconds from vxdbStringToTimeMsec
  } kCases[] = {
      {"12:30 am", VXTIME_HMP, VXDBRET_OK, 1800000},
      {"12:30 PM", VXTIME_HMP, VXDBRET_OK, 45000000},
      {"1:05 pm", VXTIME_HHMP, VXDBRET_OK, 47100000},
      {"13:00 PM", VXTIME_HMP, VXDBRET_INVHOUR, 0},
      {"10:20:30 PM", VXTIME_HMSP, VXDBRET_OK, 80430000},
      {"10:20: AM", VXTIME_HMSP, VXDBRET_OK, 37200000},
      {"10:20:30", VXTIME_HMS, VXDBRET_OK, 37230000},
      {" 10 . 20 ", VXTIME_HM, VXDBRET_OK, 37200000},
      {"1020", VXTIME_MIL, VXDBRET_OK, 37200000},
      {"102", VXTIME_MIL, VXDBRET_INVTIME, 0},
      {"10:20:30.5", VXTIME_HMST, VXDBRET_OK, 37230005},
      {"10:20:30.500", VXTIME_HHMST, VXDBRET_OK, 37230500},
      {"10:20:30", VXTIME_HMST, VXDBRET_OK, 37230000},
      {"10:61", VXTIME_HM, VXDBRET_INVMINUTE, 0},
      {"no time", VXTIME_HM, VXDBRET_INVTIME, 0},
      {"10:20", VXTIME_DEF, VXDBRET_INVFORMAT, 0},
      {"10:20", static_cast<VXTIME_TYPE>(12), VXDBRET_INVFORMAT, 0},
  };
  for (const auto &c : kCases) {
    VXTIMEMS ms = 1;
    EXPECT_EQ(vxdbStringToTimeMsec(c.text, c.t, &ms), c.r) << c.text;
    // A failed row must leave the marker 1 in place, in both the millisecond and the second
    // variant.
    EXPECT_EQ(ms, c.r ? 1u : c.ms) << c.text;
    VXTIME t = 1;
    EXPECT_EQ(vxdbStringToTime(c.text, c.t, &t), c.r) << c.text;
    // Whole seconds drop the fraction: 37230005 milliseconds become 37230.
    EXPECT_EQ(t, c.r ? 1u : c.ms / 1000) << c.text;
  }
}

// The clock can't be pinned, so only bounds are checked: 109514 is 1 January 2000, and a time of
// day stays below 86400.
TEST(VxdbTime, CurrentValues) {
  VXDATE d;
  VXTIME t;
  ASSERT_EQ(vxdbCurrentDate(&d), VXDBRET_OK);
  ASSERT_EQ(vxdbCurrentTime(&t), VXDBRET_OK);
  EXPECT_GE(d, 109514u);  // not before 2000
  EXPECT_LT(t, 86400u);
  EXPECT_EQ(vxdbCurrentDate(nullptr), VXDBRET_NULARG);
  EXPECT_EQ(vxdbCurrentTime(nullptr), VXDBRET_NULARG);
}

}  // namespace
