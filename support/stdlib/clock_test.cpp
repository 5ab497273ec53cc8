// Tests of the clock values, on an injected clock in UTC.
#include "kelmo/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "support/stdlib/internal/clock.h"

namespace {

struct timeval g_now;
void fixed_clock(struct timeval *tv) { *tv = g_now; }

class Clock : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    kelmo::set_clock_source(fixed_clock);
  }
  void TearDown() override { kelmo::set_clock_source(nullptr); }
  // Sets the injected clock to a UTC date and time.
  static void at(int y, int mo, int d, int h, int mi, int s, long usec) {
    struct tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    g_now.tv_sec = timegm(&tm);
    g_now.tv_usec = usec;
  }
};

TEST_F(Clock, NumberForms) {
  at(2024, 2, 29, 13, 5, 9, 456789);
  EXPECT_EQ(os_time(), 13050945);
  long hhmmss = 0, usec = 0;
  os_time2(&hhmmss, &usec);
  EXPECT_EQ(hhmmss, 130509);
  EXPECT_EQ(usec, 456789);
  EXPECT_EQ(os_date(), 20240229);
  EXPECT_EQ(os_day(), 2024060);
  EXPECT_EQ(os_weekday(), 4);  // a Thursday
  EXPECT_EQ(os_jul_today(), 2460370);
}

// The stamp converts to local time once a second, yet gives os_time's
// value: within a second, across its end, and when the clock goes back.
TEST_F(Clock, StampIsTheTimeOfDay) {
  struct Step {
    int s;
    long usec;
  };
  const Step kSteps[] = {{9, 10000}, {9, 990000}, {10, 0}, {10, 500000}, {3, 250000}, {59, 999999}};
  for (const Step &st : kSteps) {
    SCOPED_TRACE(st.s);
    at(2024, 2, 29, 23, 59, st.s, st.usec);
    EXPECT_EQ(os_time_stamp(), os_time());
  }
}

TEST_F(Clock, WeekdayRunsMondayToSunday) {
  // 2 to 8 June 2024 run Sunday to Saturday.
  const int kExpected[] = {7, 1, 2, 3, 4, 5, 6};
  for (int d = 0; d < 7; ++d) {
    SCOPED_TRACE(d);
    at(2024, 6, 2 + d, 12, 0, 0, 0);
    EXPECT_EQ(os_weekday(), kExpected[d]);
  }
}

TEST_F(Clock, DatetimeGivesHundredthsRoundedDown) {
  at(2024, 1, 1, 10, 0, 0, 999999);
  long s = 0;
  short hh = 0;
  os_datetime(&s, &hh);
  EXPECT_EQ(s, 1704103200L);
  EXPECT_EQ(hh, 99);
}

TEST_F(Clock, ElapsedSinceStartIsMarkedOnce) {
  at(2024, 1, 1, 10, 0, 0, 0);
  os_mark_start_time();
  EXPECT_EQ(os_elapsed_since_start(), 100);
  at(2024, 1, 1, 10, 0, 5, 0);
  os_mark_start_time();  // does nothing the second time
  EXPECT_EQ(os_elapsed_since_start(), 600);
}

TEST(ClockDiff, HundredthsBetweenTimesOfDay) {
  struct Case { long start, now, diff; };
  const Case kCases[] = {
      {23595999, 1, 2},               // across midnight
      {10000000, 10000100, 100},      // one second
      {10000000, 11000000, 360000},   // one hour
      {12000000, 12000000, 0},
      {12000000, 11595999, 8639999},  // a full day less a hundredth
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.start);
    EXPECT_EQ(os_time_diff(c.start, c.now), c.diff);
  }
}

}  // namespace
