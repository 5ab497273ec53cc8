// Services the socket layer takes from elsewhere in the library, each behind
// one small function: the clock and sleeping.
#include <cerrno>
#include <ctime>

#include "kelmo/clock.h"
#include "support/socks/internal/conn.h"

namespace kelmo::socks {
namespace {

long (*g_test_clock)() = nullptr;

}  // namespace

void set_test_clock(long (*now)()) { g_test_clock = now; }

void clock_time2(long *hhmmss, long *microseconds) { os_time2(hhmmss, microseconds); }

// Every send and receive stamps its connection: converting each stamp to
// local time anew cost more than the stamp is worth.
long clock_time() { return g_test_clock ? g_test_clock() : os_time_stamp(); }

long clock_diff(long start, long now) { return os_time_diff(start, now); }

void sleep_ms(int milliseconds) {
  if (milliseconds <= 0) return;
  struct timespec ts = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace kelmo::socks
