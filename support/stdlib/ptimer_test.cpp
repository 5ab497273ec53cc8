// Tests of the periodic timers. Ticks are raised by hand on timers with long
// intervals, so the counts do not depend on scheduling; one test lets real
// ticks arrive.
#include "kelmo/ptimer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <ctime>

namespace {

struct Record {
  volatile sig_atomic_t calls;
  volatile sig_atomic_t ticks;
  volatile sig_atomic_t last;
};

void count_ticks(void *argument, long ticks) {
  auto *r = static_cast<Record *>(argument);
  r->calls = r->calls + 1;
  r->ticks = r->ticks + static_cast<sig_atomic_t>(ticks);
  r->last = static_cast<sig_atomic_t>(ticks);
}

constexpr long kLong = 100000;  // 100 s: no real tick comes during a test

TEST(PeriodicTimer, ImmediateCallbackRunsFromTheHandler) {
  Record r{};
  PeriodicTimer t = os_create_periodic_timer(count_ticks, kLong, 0, 0);
  ASSERT_NE(t, 0u);
  os_start_periodic_timer(t, &r);
  raise(SIGALRM);
  raise(SIGALRM);
  EXPECT_EQ(r.calls, 2);
  EXPECT_EQ(r.last, 1);
  os_free_periodic_timer(t);
}

void clobber_errno(void *argument, long ticks) {
  count_ticks(argument, ticks);
  errno = EINTR;
}

TEST(PeriodicTimer, HandlerKeepsErrno) {
  Record r{};
  PeriodicTimer t = os_create_periodic_timer(clobber_errno, kLong, 0, 0);
  os_start_periodic_timer(t, &r);
  errno = ENOENT;
  raise(SIGALRM);
  EXPECT_EQ(r.calls, 1);
  EXPECT_EQ(errno, ENOENT);  // the interrupted code sees its own errno
  os_free_periodic_timer(t);
}

TEST(PeriodicTimer, DeferredWaitsForCheck) {
  Record r{};
  PeriodicTimer t = os_create_periodic_timer(count_ticks, kLong, 0, 1);
  os_start_periodic_timer(t, &r);
  for (int i = 0; i < 3; ++i) raise(SIGALRM);
  EXPECT_EQ(r.calls, 0);
  os_check_periodic_timer(t);
  EXPECT_EQ(r.calls, 1);
  EXPECT_EQ(r.last, 3);
  os_check_periodic_timer(t);  // nothing pending
  EXPECT_EQ(r.calls, 1);
  os_free_periodic_timer(t);
}

TEST(PeriodicTimer, BlockedTicksDeliveredOnUnblock) {
  Record r{};
  PeriodicTimer t = os_create_periodic_timer(count_ticks, kLong, 0, 0);
  os_start_periodic_timer(t, &r);
  os_block_periodic_timer(t);
  raise(SIGALRM);
  raise(SIGALRM);
  EXPECT_EQ(r.calls, 0);
  os_check_periodic_timer(t);  // no effect while blocked
  EXPECT_EQ(r.calls, 0);
  os_unblock_periodic_timer(t, 0);
  EXPECT_EQ(r.calls, 1);
  EXPECT_EQ(r.last, 2);
  raise(SIGALRM);  // the pending count was cleared: one tick, not three
  EXPECT_EQ(r.last, 1);
  os_free_periodic_timer(t);
}

TEST(PeriodicTimer, DiscardKeepsTicksFromBeforeTheBlock) {
  Record r{};
  PeriodicTimer t = os_create_periodic_timer(count_ticks, kLong, 0, 1);
  os_start_periodic_timer(t, &r);
  raise(SIGALRM);
  raise(SIGALRM);  // two pending before the block
  os_block_periodic_timer(t);
  for (int i = 0; i < 5; ++i) raise(SIGALRM);
  os_unblock_periodic_timer(t, 1);
  EXPECT_EQ(r.calls, 0);
  os_check_periodic_timer(t);
  EXPECT_EQ(r.calls, 1);
  EXPECT_EQ(r.last, 2);
  os_free_periodic_timer(t);
}

TEST(PeriodicTimer, StopPutsThePreviousHandlerBack) {
  static volatile sig_atomic_t own;
  own = 0;
  struct sigaction sa{}, old{};
  sa.sa_handler = [](int) { own = own + 1; };
  sigemptyset(&sa.sa_mask);
  ASSERT_EQ(sigaction(SIGALRM, &sa, &old), 0);
  Record r{};
  PeriodicTimer t = os_create_periodic_timer(count_ticks, kLong, 0, 0);
  os_start_periodic_timer(t, &r);
  raise(SIGALRM);
  EXPECT_EQ(r.calls, 1);
  EXPECT_EQ(own, 0);
  os_stop_periodic_timer(t);
  raise(SIGALRM);
  EXPECT_EQ(r.calls, 1);
  EXPECT_EQ(own, 1);
  struct itimerval v{};
  getitimer(ITIMER_REAL, &v);
  EXPECT_EQ(v.it_value.tv_sec, 0);
  EXPECT_EQ(v.it_value.tv_usec, 0);
  os_start_periodic_timer(t, &r);  // started again
  raise(SIGALRM);
  EXPECT_EQ(r.calls, 2);
  os_free_periodic_timer(t);
  sigaction(SIGALRM, &old, nullptr);
}

TEST(PeriodicTimer, SecondTimerOfAKindBecomesCurrent) {
  Record a{}, b{};
  PeriodicTimer ta = os_create_periodic_timer(count_ticks, kLong, 0, 0);
  PeriodicTimer tb = os_create_periodic_timer(count_ticks, kLong, 0, 0);
  os_start_periodic_timer(ta, &a);
  os_start_periodic_timer(tb, &b);
  raise(SIGALRM);
  EXPECT_EQ(a.calls, 0);
  EXPECT_EQ(b.calls, 1);
  os_free_periodic_timer(tb);
  os_free_periodic_timer(ta);
}

TEST(PeriodicTimer, RealTicksArrive) {
  Record r{};
  PeriodicTimer t = os_create_periodic_timer(count_ticks, 2, 0, 1);
  os_start_periodic_timer(t, &r);
  for (int i = 0; i < 500 && r.ticks < 3; ++i) {
    usleep(2000);
    os_check_periodic_timer(t);
  }
  EXPECT_GE(r.ticks, 3);
  os_free_periodic_timer(t);
}

TEST(PeriodicTimer, ProcessorTimeTimer) {
  Record r{};
  PeriodicTimer t = os_create_periodic_timer(count_ticks, 10, 1, 1);
  ASSERT_NE(t, 0u);
  // Never ticked: the configured interval.
  EXPECT_DOUBLE_EQ(os_periodic_timer_interval(t), 0.01);
  os_start_periodic_timer(t, &r);
  volatile double sink = 0;
  for (long i = 0; i < 2000000000L && r.ticks < 5; ++i) {
    sink = sink + std::sqrt(static_cast<double>(i));
    if (i % 100000 == 0) os_check_periodic_timer(t);
  }
  EXPECT_GE(r.ticks, 5);
  os_stop_periodic_timer(t);
  double user = -1, sys = -1;
  EXPECT_EQ(os_get_usage_times(t, &user, &sys), 1);
  EXPECT_GE(user, 0.0);
  EXPECT_GE(sys, 0.0);
  double interval = os_periodic_timer_interval(t);
  EXPECT_GT(interval, 0.0);
  EXPECT_LT(interval, 1.0);
  os_free_periodic_timer(t);
}

TEST(PeriodicTimer, InvalidHandlesDoNothing) {
  EXPECT_EQ(os_create_periodic_timer(count_ticks, -1, 0, 0), 0u);
  EXPECT_EQ(os_periodic_timer_interval(9999), 0.0);
  double u = 5, s = 5;
  EXPECT_EQ(os_get_usage_times(9999, &u, &s), 0);
  os_start_periodic_timer(9999, nullptr);
  os_block_periodic_timer(9999);
  os_unblock_periodic_timer(9999, 0);
  os_check_periodic_timer(9999);
  os_stop_periodic_timer(9999);
  os_free_periodic_timer(9999);
  PeriodicTimer real = os_create_periodic_timer(count_ticks, 250, 0, 0);
  EXPECT_DOUBLE_EQ(os_periodic_timer_interval(real), 0.25);
  EXPECT_EQ(os_get_usage_times(real, &u, &s), 0);  // not a processor-time timer
  os_free_periodic_timer(real);
}

}  // namespace
