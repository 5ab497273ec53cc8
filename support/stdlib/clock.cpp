// Clock values of the runtime's number forms, read from the local time of the
// system clock (or of the clock source a test installed).
#include "kelmo/clock.h"

#include <ctime>

#include "kelmo/calendar.h"
#include "support/stdlib/internal/clock.h"

namespace kelmo {

namespace {

void system_clock(struct timeval *now) { gettimeofday(now, nullptr); }

ClockSource g_source = system_clock;

struct LocalNow {
  struct tm tm;
  long microseconds;
};

LocalNow local_now() {
  struct timeval tv = clock_now();
  LocalNow n{};
  time_t t = tv.tv_sec;
  localtime_r(&t, &n.tm);
  n.microseconds = tv.tv_usec;
  return n;
}

// The start time in whole seconds, recorded once by os_mark_start_time.
bool g_start_marked = false;
time_t g_start_seconds = 0;

}  // namespace

void set_clock_source(ClockSource source) { g_source = source ? source : system_clock; }

struct timeval clock_now() {
  struct timeval tv{};
  g_source(&tv);
  return tv;
}

}  // namespace kelmo

extern "C" {

KELMO_API long os_time(void) {
  kelmo::LocalNow n = kelmo::local_now();
  return n.tm.tm_hour * 1000000L + n.tm.tm_min * 10000L + n.tm.tm_sec * 100L +
         n.microseconds / 10000;
}

KELMO_API long os_time_stamp(void) {
  // The local time of day of the last whole second asked for: within one
  // second the value is that second's plus the hundredths.
  thread_local time_t second = -1;
  thread_local long base = 0;
  const struct timeval tv = kelmo::clock_now();
  if (tv.tv_sec != second) {
    struct tm tm{};
    const time_t t = tv.tv_sec;
    localtime_r(&t, &tm);
    base = tm.tm_hour * 1000000L + tm.tm_min * 10000L + tm.tm_sec * 100L;
    second = tv.tv_sec;
  }
  return base + tv.tv_usec / 10000;
}

KELMO_API void os_time2(long *hhmmss, long *microseconds) {
  kelmo::LocalNow n = kelmo::local_now();
  if (hhmmss) *hhmmss = n.tm.tm_hour * 10000L + n.tm.tm_min * 100L + n.tm.tm_sec;
  if (microseconds) *microseconds = n.microseconds;
}

KELMO_API long os_date(void) {
  kelmo::LocalNow n = kelmo::local_now();
  return (n.tm.tm_year + 1900L) * 10000 + (n.tm.tm_mon + 1) * 100 + n.tm.tm_mday;
}

KELMO_API long os_day(void) {
  kelmo::LocalNow n = kelmo::local_now();
  return (n.tm.tm_year + 1900L) * 1000 + n.tm.tm_yday + 1;
}

KELMO_API int os_weekday(void) {
  kelmo::LocalNow n = kelmo::local_now();
  return n.tm.tm_wday == 0 ? 7 : n.tm.tm_wday;
}

KELMO_API long os_jul_today(void) { return os_jul_date(os_date()); }

KELMO_API long os_time_diff(long start, long now) {
  constexpr long kDay = 8640000;
  auto hundredths = [](long v) {
    return (v / 1000000) * 360000 + (v / 10000 % 100) * 6000 + (v / 100 % 100) * 100 + v % 100;
  };
  long s = hundredths(start), n = hundredths(now);
  if (n < s) n += ((s - n + kDay - 1) / kDay) * kDay;
  return n - s;
}

KELMO_API void os_datetime(long *seconds, short *hundredths) {
  struct timeval tv = kelmo::clock_now();
  if (seconds) *seconds = static_cast<long>(tv.tv_sec);
  if (hundredths) *hundredths = static_cast<short>(tv.tv_usec / 10000);
}

KELMO_API void os_mark_start_time(void) {
  if (kelmo::g_start_marked) return;
  kelmo::g_start_marked = true;
  kelmo::g_start_seconds = kelmo::clock_now().tv_sec;
}

KELMO_API long os_elapsed_since_start(void) {
  return static_cast<long>(kelmo::clock_now().tv_sec - kelmo::g_start_seconds) * 100 + 100;
}

}  // extern "C"
