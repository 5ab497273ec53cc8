// Periodic timers on setitimer with SIGALRM or SIGPROF. The signal handler
// touches only the counters of the current timer (sig_atomic_t words) and,
// for a timer that is not deferred, calls its callback; everything else runs
// in normal context with the timer's signal masked while counters change.
#include "kelmo/ptimer.h"

#include <signal.h>
#include <sys/time.h>
#include <sys/times.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "support/stdlib/internal/osseam.h"

namespace {

struct Times {
  clock_t user, system, child_user, child_system;
};

struct TimerObject {
  APeriodicTimerFunc callback;
  long interval;                       // milliseconds between ticks
  void *argument;
  volatile sig_atomic_t started;
  volatile sig_atomic_t blocked;
  int deferred;
  int kind;                            // ITIMER_REAL or ITIMER_PROF
  int signal;                          // SIGALRM or SIGPROF
  struct sigaction previous;
  volatile sig_atomic_t pending_ticks;
  volatile sig_atomic_t blocked_ticks;
  volatile sig_atomic_t total_ticks;
  Times at_start;
  Times at_stop;
};

int g_type = 0;
int g_live = 0;
// The current timer of each signal: [0] SIGALRM, [1] SIGPROF.
std::atomic<TimerObject *> g_current[2];
static_assert(std::atomic<TimerObject *>::is_always_lock_free);

int slot_of(int sig) { return sig == SIGPROF ? 1 : 0; }

void on_tick(int sig) {
  int saved_errno = errno;
  TimerObject *t = g_current[slot_of(sig)].load(std::memory_order_relaxed);
  if (t && t->started) {
    t->pending_ticks = t->pending_ticks + 1;
    if (t->blocked) {
      t->blocked_ticks = t->blocked_ticks + 1;
    } else if (!t->deferred) {
      long n = t->pending_ticks;
      t->pending_ticks = 0;
      if (t->callback) t->callback(t->argument, n);
    }
    t->total_ticks = t->total_ticks + 1;
  }
  errno = saved_errno;
}

// Masks the timer's signal for the life of the guard, so that the handler
// cannot change counters half way through a read-modify-write here.
class SignalMask {
 public:
  explicit SignalMask(int sig) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalMask() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalMask(const SignalMask &) = delete;
  SignalMask &operator=(const SignalMask &) = delete;

 private:
  sigset_t old_;
};

TimerObject *timer_of(PeriodicTimer h) {
  if (!g_type || !h) return nullptr;
  return static_cast<TimerObject *>(kelmo::osseam::handle_get(h, g_type));
}

Times now_times() {
  struct tms t;
  times(&t);
  return {t.tms_utime, t.tms_stime, t.tms_cutime, t.tms_cstime};
}

// Sets the interval timer of the timer's kind, first expiry equal to the
// interval (0 stops it).
int set_interval(const TimerObject *t, long ms) {
  struct itimerval v{};
  v.it_interval.tv_sec = ms / 1000;
  v.it_interval.tv_usec = (ms % 1000) * 1000;
  v.it_value = v.it_interval;
  return setitimer(t->kind, &v, nullptr);
}

// Current times for the usage figures: live while started, else at stop.
Times current_times(const TimerObject *t) { return t->started ? now_times() : t->at_stop; }

}  // namespace

extern "C" {

KELMO_API PeriodicTimer os_create_periodic_timer(APeriodicTimerFunc callback, long interval_ms,
                                                 int processor_time, int deferred) {
  if (interval_ms == -1) return 0;
  if (!g_type) {
    g_type = kelmo::osseam::handle_declare(sizeof(TimerObject), nullptr);
    if (!g_type) return 0;
  }
  PeriodicTimer h = kelmo::osseam::handle_new(g_type, sizeof(TimerObject), __FILE__, __LINE__,
                                              "periodic timer");
  if (!h) return 0;
  TimerObject *t = timer_of(h);
  t->callback = callback;
  t->interval = interval_ms;
  t->deferred = deferred;
  t->kind = processor_time ? ITIMER_PROF : ITIMER_REAL;
  t->signal = processor_time ? SIGPROF : SIGALRM;
  ++g_live;
  return h;
}

KELMO_API void os_start_periodic_timer(PeriodicTimer h, void *argument) {
  TimerObject *t = timer_of(h);
  if (!t || t->started) return;
  t->argument = argument;
  if (t->kind == ITIMER_PROF) t->at_start = now_times();
  struct sigaction sa{};
  sa.sa_handler = on_tick;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;  // interrupted system calls restart
  if (sigaction(t->signal, &sa, &t->previous) != 0) return;
  g_current[slot_of(t->signal)].store(t, std::memory_order_relaxed);
  t->started = 1;
  if (set_interval(t, t->interval) != 0) {
    t->started = 0;
    TimerObject *expected = t;
    g_current[slot_of(t->signal)].compare_exchange_strong(expected, nullptr);
    sigaction(t->signal, &t->previous, nullptr);
  }
}

KELMO_API void os_stop_periodic_timer(PeriodicTimer h) {
  TimerObject *t = timer_of(h);
  if (!t || !t->started) return;
  set_interval(t, 0);
  if (t->kind == ITIMER_PROF) t->at_stop = now_times();
  {
    SignalMask mask(t->signal);
    t->started = 0;
    TimerObject *expected = t;
    g_current[slot_of(t->signal)].compare_exchange_strong(expected, nullptr);
    sigaction(t->signal, &t->previous, nullptr);
  }
}

KELMO_API void os_free_periodic_timer(PeriodicTimer h) {
  TimerObject *t = timer_of(h);
  if (!t) return;
  os_stop_periodic_timer(h);
  kelmo::osseam::handle_free(h, __FILE__, __LINE__);
  if (--g_live == 0) {
    kelmo::osseam::handle_undeclare(g_type);
    g_type = 0;
  }
}

KELMO_API void os_block_periodic_timer(PeriodicTimer h) {
  TimerObject *t = timer_of(h);
  if (!t || !t->started || t->blocked) return;
  t->blocked = 1;
}

KELMO_API void os_unblock_periodic_timer(PeriodicTimer h, int discard) {
  TimerObject *t = timer_of(h);
  if (!t || !t->started || !t->blocked) return;
  long ticks;
  {
    SignalMask mask(t->signal);
    ticks = t->blocked_ticks;
    t->pending_ticks = t->pending_ticks - ticks;
    t->blocked_ticks = 0;
    t->blocked = 0;
  }
  if (ticks > 0 && !discard && t->callback) t->callback(t->argument, ticks);
}

KELMO_API void os_check_periodic_timer(PeriodicTimer h) {
  TimerObject *t = timer_of(h);
  if (!t || !t->started || t->blocked) return;
  long ticks;
  {
    SignalMask mask(t->signal);
    ticks = t->pending_ticks;
    t->pending_ticks = 0;
    t->blocked_ticks = 0;
  }
  if (ticks > 0 && t->callback) t->callback(t->argument, ticks);
}

KELMO_API int os_get_usage_times(PeriodicTimer h, double *user_seconds, double *system_seconds) {
  TimerObject *t = timer_of(h);
  if (!t || t->kind != ITIMER_PROF) return 0;
  double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
  Times now = current_times(t);
  if (user_seconds) *user_seconds = static_cast<double>(now.user - t->at_start.user) / hz;
  if (system_seconds) *system_seconds = static_cast<double>(now.system - t->at_start.system) / hz;
  return 1;
}

KELMO_API double os_periodic_timer_interval(PeriodicTimer h) {
  TimerObject *t = timer_of(h);
  if (!t) return 0.0;
  double configured = static_cast<double>(t->interval) / 1000.0;
  if (t->kind != ITIMER_PROF) return configured;
  Times now = current_times(t);
  double used = static_cast<double>((now.user + now.system) - (t->at_start.user + t->at_start.system));
  if (used > 0 && t->total_ticks > 0)
    return used / static_cast<double>(sysconf(_SC_CLK_TCK)) / static_cast<double>(t->total_ticks);
  return configured;
}

}  // extern "C"
