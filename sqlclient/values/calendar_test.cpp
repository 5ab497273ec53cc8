// Tests of the calendar: day numbers, the 1752 change, weekdays and month
// arithmetic.
#include <gtest/gtest.h>
#include <string.h>

#include "sqlclient/internal/values.h"
#include "vxsql/sqlvalues.h"

using namespace vxsql;

namespace {

// Checks the calendar through its exported functions, with tables of known dates and with round
// trips from date to day number and back. The eleven days dropped in September 1752 come up again
// and again, since day numbers and weekdays must run on across them. D packs a date without
// checking it, so impossible dates can be passed in too. In the tables a wrong value is reported
// and the next case still runs, while the long loops stop at the first mismatch.
uint32_t D(int y, int m, int d) { return pack_date(tpe_date_t{static_cast<short>(y), static_cast<unsigned char>(m), static_cast<unsigned char>(d)}); }

TEST(Calendar, DayNumbers) {
  // Fixed points of the day count from 1899-12-31.
  struct Case {
    int y, m, d, n;
  };
  // Covers both ends of the range and both sides of the 1752 gap, whose day numbers are
  // neighbours.
  const Case kCases[] = {
      {1899, 12, 31, 0},     {1900, 1, 1, 1},      {1900, 3, 1, 60},     {1970, 1, 1, 25568},
      {2000, 1, 1, 36525},   {2024, 2, 29, 45350}, {1, 1, 1, -693596},   {9999, 12, 31, 2958464},
      {1752, 9, 2, -53799},  {1752, 9, 14, -53798},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
    // Starts at 1, so the 0 expected for 1899-12-31 has to be written by the call.
    int n = 1;
    EXPECT_EQ(tpe_convdatetoi(D(c.y, c.m, c.d), &n), 0);
    EXPECT_EQ(n, c.n);
    tpe_date_t back{};
    EXPECT_EQ(tpe_convitodate(c.n, &back), 0);
    EXPECT_EQ(back.year, c.y);
    EXPECT_EQ(back.month, c.m);
    EXPECT_EQ(back.day, c.d);
  }
  tpe_date_t out{};
  // One day past the last valid date, then one before the first.
  EXPECT_EQ(tpe_convitodate(2958465, &out), -20229);
  EXPECT_EQ(tpe_convitodate(-693597, &out), -20229);
}

TEST(Calendar, Validity) {
  struct Case {
    int y, m, d;
    bool valid;
  };
  // 1700 is a leap year here and 1800 is not: the century rule starts after the 1752 change.
  const Case kCases[] = {
      {1700, 2, 29, true}, {1800, 2, 29, false}, {1900, 2, 29, false}, {2000, 2, 29, true},
      {1752, 9, 10, false}, {1752, 9, 3, false}, {1752, 9, 13, false}, {2023, 4, 31, false},
      {0, 1, 1, false},   {10000, 1, 1, false}, {2023, 13, 1, false}, {2023, 1, 0, false},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
    int n = 7;
    EXPECT_EQ(tpe_convdatetoi(D(c.y, c.m, c.d), &n), c.valid ? 0 : -20229);
    if (!c.valid) {
      // n was 7, so this shows that a refused date stores 0 and does not leave the old value.
      EXPECT_EQ(n, 0);
    }
  }
}

TEST(Calendar, EveryDayOf1752AndAroundIsConsecutive) {
  // Every day from 1751 through 1753 in order: day numbers step by one,
  // and back again; the eleven dropped days are invalid.
  int prev = 0;
  // The first day has no day before it to compare with.
  bool first = true;
  for (int y = 1751; y <= 1753; ++y) {
    for (int m = 1; m <= 12; ++m) {
      for (int d = 1; d <= 31; ++d) {
        int n = 0;
        const int rc = tpe_convdatetoi(D(y, m, d), &n);
        const bool dropped = y == 1752 && m == 9 && d >= 3 && d <= 13;
        // days_in_month still gives 30 for September 1752, so the dropped days need a test of
        // their own.
        if (d > days_in_month(y, m) || dropped) {
          ASSERT_EQ(rc, -20229) << y << "-" << m << "-" << d;
          continue;
        }
        ASSERT_EQ(rc, 0);
        if (!first) {
          // prev changes on valid days alone, so 1752-09-14 is compared with 1752-09-02 and must
          // be just one more.
          ASSERT_EQ(n, prev + 1) << y << "-" << m << "-" << d;
        }
        first = false;
        prev = n;
        tpe_date_t back{};
        ASSERT_EQ(tpe_convitodate(n, &back), 0);
        // Comparing packed words checks year, month and day together.
        ASSERT_EQ(pack_date(back), D(y, m, d));
      }
    }
  }
}

TEST(Calendar, RoundTripOverWholeRangeSampled) {
  // A step of 97 days gives about 37,650 samples, starting at the first valid day.
  for (int n = -693596; n <= 2958464; n += 97) {
    tpe_date_t d{};
    ASSERT_EQ(tpe_convitodate(n, &d), 0) << n;
    int back = 0;
    ASSERT_EQ(tpe_convdatetoi(pack_date(d), &back), 0) << n;
    ASSERT_EQ(back, n);
  }
}

TEST(Calendar, Weekdays) {
  struct Case {
    int y, m, d, dow;
  };
  // The week was not broken in 1752: Wednesday the 2nd is followed by Thursday the 14th.
  const Case kCases[] = {{1899, 12, 31, 0}, {2000, 1, 1, 6}, {2024, 1, 5, 5}, {1752, 9, 2, 3}, {1752, 9, 14, 4}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
    EXPECT_EQ(zm_dayofweek(D(c.y, c.m, c.d)), c.dow);
    EXPECT_EQ(tpe_dayofweek(D(c.y, c.m, c.d)), c.dow);
  }
  // An invalid date gives the negative error code where a weekday from 0 to 6 would stand.
  EXPECT_EQ(zm_dayofweek(D(1752, 9, 10)), -20229);
}

TEST(Calendar, NextDay) {
  tpe_date_t r{};
  // The names are arrays, not literals, because the call changes them to upper case in place.
  char monday[] = "MONDAY";
  ASSERT_EQ(tpe_next_day(D(2024, 1, 1), monday, &r), 0);  // a Monday: seven days on
  EXPECT_EQ(pack_date(r), D(2024, 1, 8));
  char friday[] = "friday";
  ASSERT_EQ(tpe_next_day(D(2024, 1, 1), friday, &r), 0);
  EXPECT_STREQ(friday, "FRIDAY");
  EXPECT_EQ(pack_date(r), D(2024, 1, 5));
  // Short forms of a day name are refused.
  char mon[] = "MON";
  EXPECT_EQ(tpe_next_day(D(2024, 1, 1), mon, &r), -20229);
  // The next Thursday after Wednesday 1752-09-02 is one day on, which is the 14th.
  char thu[] = "THURSDAY";
  ASSERT_EQ(tpe_next_day(D(1752, 9, 2), thu, &r), 0);
  EXPECT_EQ(pack_date(r), D(1752, 9, 14));
}

TEST(Calendar, AddMonths) {
  struct Case {
    int y, m, d, n, ry, rm, rd;
  };
  // The cases cover month ends that stay month ends, days cut to fit, and steps across a year in
  // both directions. 2023-01-15 less 13 months goes back two calendar years, to 2021-12-15.
  const Case kCases[] = {
      {2023, 1, 31, 1, 2023, 2, 28},  {2024, 1, 31, 1, 2024, 2, 29}, {2023, 4, 30, 1, 2023, 5, 31},
      {2023, 3, 15, -1, 2023, 2, 15}, {2023, 2, 28, 12, 2024, 2, 29}, {2024, 2, 29, -12, 2023, 2, 28},
      {2023, 12, 15, 1, 2024, 1, 15}, {2023, 1, 15, -13, 2021, 12, 15}, {2023, 5, 31, 1, 2023, 6, 30},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d << " + " << c.n);
    tpe_date_t r{};
    ASSERT_EQ(tpe_add_months(D(c.y, c.m, c.d), c.n, &r), 0);
    EXPECT_EQ(pack_date(r), D(c.ry, c.rm, c.rd));
  }
  tpe_date_t r{};
  // The starting date itself must be valid, so February 30 is refused before months are added.
  EXPECT_EQ(tpe_add_months(D(2023, 2, 30), 1, &r), -20229);
}

TEST(Calendar, LastDayAndMonthsBetween) {
  tpe_date_t r{};
  ASSERT_EQ(tpe_last_day(D(2024, 2, 3), &r), 0);
  EXPECT_EQ(r.day, 29);
  // 1900 is not a leap year, so February ends on the 28th.
  ASSERT_EQ(tpe_last_day(D(1900, 2, 3), &r), 0);
  EXPECT_EQ(r.day, 28);
  ASSERT_EQ(tpe_last_day(D(2023, 11, 3), &r), 0);
  EXPECT_EQ(r.day, 30);
  short m = 0;
  // Only year and month count: March against the December before is 3, though the days are 1 and
  // 31. Swapping the dates below flips the sign.
  ASSERT_EQ(tpe_months_between(D(2024, 3, 1), D(2023, 12, 31), &m), 0);
  EXPECT_EQ(m, 3);
  ASSERT_EQ(tpe_months_between(D(2023, 12, 31), D(2024, 3, 1), &m), 0);
  EXPECT_EQ(m, -3);
}

TEST(Calendar, TimeMilliseconds) {
  // Builds the time word by hand, with bits 24 to 31 left at zero and milliseconds from bit 32.
  auto word = [](int h, int mi, int s, int ms) {
    return static_cast<uint64_t>(h) | static_cast<uint64_t>(mi) << 8 | static_cast<uint64_t>(s) << 16 |
           static_cast<uint64_t>(ms) << 32;
  };
  int ms = 0;
  ASSERT_EQ(tpe_convtimetoi(word(23, 59, 59, 999), &ms), 0);
  EXPECT_EQ(ms, 86399999);
  // This and the next two calls each put one field just past its limit: hour 24, minute 60,
  // millisecond 1000.
  EXPECT_EQ(tpe_convtimetoi(word(24, 0, 0, 0), &ms), -20233);
  EXPECT_EQ(tpe_convtimetoi(word(1, 60, 0, 0), &ms), -20233);
  EXPECT_EQ(tpe_convtimetoi(word(1, 0, 0, 1000), &ms), -20233);
  tpe_time_t t{};
  ASSERT_EQ(tpe_convitotime(86399999, &t), 0);
  EXPECT_EQ(t.hour, 23);
  EXPECT_EQ(t.minute, 59);
  EXPECT_EQ(t.second, 59);
  EXPECT_EQ(t.millisecond, 999);
  EXPECT_EQ(tpe_convitotime(86400000, &t), -20233);
  EXPECT_EQ(tpe_convitotime(-1, &t), -20233);
  // Every second of a day round trips.
  for (int s = 0; s < 86400; s += 7) {
    // With a step of 7 this samples 12,343 seconds. s % 1000 varies the milliseconds too: s = 1001
    // gives 1001001 ms, or 16 minutes 41 seconds and 1 ms.
    ASSERT_EQ(tpe_convitotime(s * 1000 + s % 1000, &t), 0);
    uint64_t w = 0;
    // Copies the struct's bytes into the word, so this also ties the field order of tpe_time_t to
    // the shifts in tpe_convtimetoi. w is zeroed first in case the struct is smaller.
    memcpy(&w, &t, sizeof t);
    ASSERT_EQ(tpe_convtimetoi(w, &ms), 0);
    ASSERT_EQ(ms, s * 1000 + s % 1000);
  }
}

}  // namespace
