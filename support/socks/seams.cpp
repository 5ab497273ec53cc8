// Services the socket layer takes from elsewhere in the library, each behind
// one small function: the clock, sleeping, and whether the machine has a
// CPU to spare for a spin.
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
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

namespace {

constexpr long kSpinDefaultUs = 50;
constexpr long kSpinLimitUs = 1000;

int cpus_available() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

}  // namespace

long spin_time_us() {
  Layer &L = layer();
  if (L.spin_us < 0) {
    long us = var_long("AGS_SPIN_TIME", kSpinDefaultUs);
    if (us < 0) us = 0;
    if (us > kSpinLimitUs) us = kSpinLimitUs;
    // With one CPU the peer cannot answer while we poll: spinning only
    // delays it.
    if (cpus_available() <= 1) us = 0;
    L.spin_us = us;
  }
  return L.spin_us;
}

namespace {

int (*g_test_runnable)() = nullptr;

// Tasks ready to run on the machine now, this one among them: the fourth
// field of /proc/loadavg ("running/total"); -1 when it cannot be read.
int runnable_tasks() {
  if (g_test_runnable) return g_test_runnable();
  const int fd = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[128];
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return -1;
  text[n] = '\0';
  const char *slash = std::strchr(text, '/');
  if (!slash) return -1;
  const char *p = slash;
  while (p > text && p[-1] >= '0' && p[-1] <= '9') --p;
  if (p == slash) return -1;
  return std::atoi(p);
}

}  // namespace

void set_test_runnable(int (*runnable)()) {
  g_test_runnable = runnable;
  layer().spare_checked_us = 0;
}

bool spare_cpu() {
  Layer &L = layer();
  const long long now = spin_clock_us();
  if (L.spare_checked_us == 0 || now - L.spare_checked_us >= kSpareCheckUs || g_test_runnable) {
    L.spare_checked_us = now;
    if (L.cpus <= 0) L.cpus = cpus_available();
    const int runnable = runnable_tasks();
    // Unknown: spin as before. Else only with a CPU left for the peer.
    L.spare = runnable < 0 || runnable < L.cpus;
  }
  return L.spare;
}

long long spin_clock_us() {
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

}  // namespace kelmo::socks
