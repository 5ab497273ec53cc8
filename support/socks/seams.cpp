// Services the socket layer takes from elsewhere in the library, each behind
// one small function: the clock, sleeping, a message text and the hex dump.
#include <sys/time.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "kelmo/errout.h"
#include "support/socks/internal/conn.h"

namespace kelmo::socks {
namespace {

long (*g_test_clock)() = nullptr;

}  // namespace

void set_test_clock(long (*now)()) { g_test_clock = now; }

void clock_time2(long *hhmmss, long *microseconds) {
  struct timeval tv;
  ::gettimeofday(&tv, nullptr);
  struct tm tm;
  time_t secs = tv.tv_sec;
  ::localtime_r(&secs, &tm);
  *hhmmss = tm.tm_hour * 10000L + tm.tm_min * 100L + tm.tm_sec;
  *microseconds = static_cast<long>(tv.tv_usec);
}

long clock_time() {
  if (g_test_clock) return g_test_clock();
  long hhmmss, micro;
  clock_time2(&hhmmss, &micro);
  return hhmmss * 100 + micro / 10000;
}

namespace {

long hundredths_of_day(long t) {
  long h = t / 1000000, m = t / 10000 % 100, s = t / 100 % 100, hh = t % 100;
  return ((h * 60 + m) * 60 + s) * 100 + hh;
}

}  // namespace

long clock_diff(long start, long now) {
  long a = hundredths_of_day(start), b = hundredths_of_day(now);
  if (b < a) b += 24L * 60 * 60 * 100;  // across midnight
  return b - a;
}

void sleep_ms(int milliseconds) {
  if (milliseconds <= 0) return;
  struct timespec ts = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

void report_set_parameter(const char *name, long value) {
  eprintf("Set parameter '%s' to %ld\n", name, value);
}

void hex_dump(FILE *stream, int id, const void *data, int length) {
  if (!stream) return;
  const unsigned char *p = static_cast<const unsigned char *>(data);
  if (length <= 0 || !p) {
    std::fprintf(stream, "(%d) >>>  %.*s\n", id, 0, "");
    return;
  }
  static const int kHexColumn[16] = {0, 2, 5, 7, 10, 12, 15, 17, 23, 25, 28, 30, 33, 35, 38, 40};
  for (int at = 0; at < length; at += 16) {
    char area[81];
    std::memset(area, ' ', 80);
    area[80] = '\0';
    int n = length - at < 16 ? length - at : 16;
    int width = 0;
    for (int k = 0; k < n; ++k) {
      unsigned char b = p[at + k];
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", b);
      area[kHexColumn[k]] = hex[0];
      area[kHexColumn[k] + 1] = hex[1];
      int col = k < 8 ? 46 + k : 47 + k;
      area[col] = (b >= 32 && b < 127) ? static_cast<char>(b) : '.';
      width = col + 1;
    }
    std::fprintf(stream, "(%d) >>>  %.*s\n", id, width, area);
  }
}

}  // namespace kelmo::socks
