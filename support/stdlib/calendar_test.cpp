// Tests of the calendar day numbers.
#include "kelmo/calendar.h"

#include <gtest/gtest.h>

namespace {

DateTimeRecord date(int y, int m, int d) {
  DateTimeRecord r{};
  r.year = static_cast<short>(y);
  r.month = static_cast<unsigned char>(m);
  r.day = static_cast<unsigned char>(d);
  return r;
}

TEST(Calendar, JulianDayOfKnownDates) {
  // Values from the astronomical Julian Day Number tables.
  struct Case { long yyyymmdd; long jd; };
  const Case kCases[] = {
      {20000101, 2451545}, {16001231, 2305813}, {10101, 1721426},
      {20000229, 2451604}, {20000301, 2451605}, {20001231, 2451910}, {20010101, 2451911},
      {19700101, 2440588}, {99991231, 5373484},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.yyyymmdd);
    EXPECT_EQ(os_jul_date(c.yyyymmdd), c.jd);
  }
}

TEST(Calendar, FromJulianDay) {
  struct Case { long jd; int y, m, d; };
  const Case kCases[] = {
      {2451604, 2000, 2, 29}, {2451605, 2000, 3, 1}, {2451910, 2000, 12, 31},
      {2451911, 2001, 1, 1}, {1721426, 1, 1, 1}, {2305813, 1600, 12, 31},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.jd);
    DateTimeRecord r{};
    AJulianToDTR(&r, c.jd);
    EXPECT_EQ(r.year, c.y);
    EXPECT_EQ(r.month, c.m);
    EXPECT_EQ(r.day, c.d);
  }
}

// Every day of years 1 to 9999: the day numbers are consecutive and each one
// converts back to its date.
TEST(Calendar, EveryDayRoundTrips) {
  static const int kLen[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  long expected = 1721426;
  for (int y = 1; y <= 9999; ++y) {
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    for (int m = 1; m <= 12; ++m) {
      int len = kLen[m] + (m == 2 && leap ? 1 : 0);
      for (int d = 1; d <= len; ++d, ++expected) {
        DateTimeRecord r = date(y, m, d);
        long jd = ADTRToJulian(&r);
        ASSERT_EQ(jd, expected) << y << "-" << m << "-" << d;
        DateTimeRecord back{};
        AJulianToDTR(&back, jd);
        ASSERT_EQ(back.year, y) << jd;
        ASSERT_EQ(back.month, m) << jd;
        ASSERT_EQ(back.day, d) << jd;
        ASSERT_EQ(AValidDateTime(&r), 1);
      }
      ASSERT_EQ(AValidDate(y * 10000L + m * 100 + len + 1), 0) << y << "-" << m;
    }
  }
}

TEST(Calendar, ValidDates) {
  struct Case { long yyyymmdd; int valid; };
  const Case kCases[] = {
      {20000229, 1}, {19000229, 0}, {20010431, 0}, {20011231, 1}, {20040229, 1},
      {20000230, 0}, {20001301, 0}, {20000001, 0}, {20000100, 0}, {100000101, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.yyyymmdd);
    EXPECT_EQ(AValidDate(c.yyyymmdd), c.valid);
  }
}

TEST(Calendar, ValidTimes) {
  struct Case { int h, mi, s, hh, valid; };
  const Case kCases[] = {
      {23, 59, 59, 99, 1}, {24, 0, 0, 0, 0}, {0, 60, 0, 0, 0}, {0, 0, 60, 0, 0}, {0, 0, 0, 100, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.h * 1000000 + c.mi * 10000 + c.s * 100 + c.hh);
    DateTimeRecord r = date(2020, 5, 17);
    r.hour = static_cast<unsigned char>(c.h);
    r.minute = static_cast<unsigned char>(c.mi);
    r.second = static_cast<unsigned char>(c.s);
    r.hundredths = static_cast<unsigned char>(c.hh);
    EXPECT_EQ(AValidDateTime(&r), c.valid);
  }
}

TEST(Calendar, MonthAndDayOfCommonYear) {
  struct Case { int doy, m, d; };
  const Case kCases[] = {{1, 1, 1}, {31, 1, 31}, {32, 2, 1}, {59, 2, 28}, {60, 3, 1},
                         {334, 11, 30}, {335, 12, 1}, {365, 12, 31}, {366, 12, 32}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.doy);
    DateTimeRecord r{};
    AGetMonthAndDay(&r, c.doy);
    EXPECT_EQ(r.month, c.m);
    EXPECT_EQ(r.day, c.d);
    EXPECT_EQ(AGetDays(c.m, c.d), c.doy);
  }
}

TEST(Calendar, SubtractOneDay) {
  struct Case { int y, m, d, ey, em, ed; };
  const Case kCases[] = {{2000, 3, 1, 2000, 2, 29}, {2000, 1, 1, 1999, 12, 31},
                         {2000, 5, 1, 2000, 4, 30}, {2000, 5, 2, 2000, 5, 1}};
  for (const Case &c : kCases) {
    DateTimeRecord r = date(c.y, c.m, c.d);
    ASubtractOneDay(&r);
    EXPECT_EQ(r.year, c.ey);
    EXPECT_EQ(r.month, c.em);
    EXPECT_EQ(r.day, c.ed);
  }
}

TEST(Calendar, CompareTakesFirstDifferingField) {
  DateTimeRecord a = date(2020, 5, 17), b = date(2020, 5, 17);
  a.hour = 10;
  b.hour = 9;
  b.minute = 59;
  EXPECT_EQ(ADateTimeCompare(&a, &b), 1);
  EXPECT_EQ(ADateTimeCompare(&b, &a), -1);
  EXPECT_EQ(ADateTimeCompare(&a, &a), 0);
  DateTimeRecord c = date(2019, 12, 31);
  EXPECT_EQ(ADateTimeCompare(&c, &a), -1);
}

}  // namespace
