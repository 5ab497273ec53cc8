// Services the socket layer takes from elsewhere in the library, each behind
// one small function: the clock and sleeping.
#include <cerrno>
#include <ctime>

#include "kelmo/clock.h"
#include "support/socks/internal/conn.h"
#include "support/stdlib/internal/clock.h"

namespace kelmo::socks {
namespace {

long (*g_test_clock)() = nullptr;

// The local time of day of the last whole second asked for (HHMMSS00):
// every send and receive stamps its connection, and converting each stamp
// to local time anew cost more than the stamp is worth. Within one second
// the value is that second's plus the hundredths, as os_time gives it.
struct SecondOfDay {
  time_t second = -1;
  long base = 0;
};
thread_local SecondOfDay g_second;  // per thread: the layer takes no lock

long cached_time_of_day() {
  const struct timeval tv = clock_now();
  if (tv.tv_sec != g_second.second) {
    struct tm tm{};
    const time_t t = tv.tv_sec;
    localtime_r(&t, &tm);
    g_second.base = tm.tm_hour * 1000000L + tm.tm_min * 10000L + tm.tm_sec * 100L;
    g_second.second = tv.tv_sec;
  }
  return g_second.base + tv.tv_usec / 10000;
}

}  // namespace

void set_test_clock(long (*now)()) { g_test_clock = now; }

void clock_time2(long *hhmmss, long *microseconds) { os_time2(hhmmss, microseconds); }

long clock_time() { return g_test_clock ? g_test_clock() : cached_time_of_day(); }

long clock_diff(long start, long now) { return os_time_diff(start, now); }

void sleep_ms(int milliseconds) {
  if (milliseconds <= 0) return;
  struct timespec ts = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace kelmo::socks
