// The profiler's counters stop at their largest value instead of wrapping.
#include "runtime/debug/profiler.h"

#include <gtest/gtest.h>

#include <climits>
#include <ctime>

#include "kelmo/ptimer.h"
#include "runtime/internal/startup.h"

namespace {

TEST(ProfileCounters, AddsAndStopsAtTheLargestValue) {
  struct Case {
    int32_t counter;
    long n;
    int32_t want;
  };
  // Long runs pass 2^31 ticks or entries; a counter there must not turn
  // negative.
  const Case kCases[] = {
      {0, 1, 1},
      {41, 0, 41},
      {INT32_MAX - 1, 1, INT32_MAX},
      {INT32_MAX, 1, INT32_MAX},
      {INT32_MAX - 3, 10, INT32_MAX},
      {5, LONG_MAX, INT32_MAX},
      {7, -4, 7},  // a negative count adds nothing
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.counter << " + " << c.n);
    EXPECT_EQ(Aprofile_add(c.counter, c.n), c.want);
  }
  // The paragraph counts of the symbol table are unsigned words with the
  // same bound.
  EXPECT_EQ(Aprofile_add_unsigned(0x7FFFFFFFu, 1), 0x7FFFFFFFu);
  EXPECT_EQ(Aprofile_add_unsigned(0x80000005u, 1), 0x7FFFFFFFu);
  EXPECT_EQ(Aprofile_add_unsigned(2, 3), 5u);
}

long g_delivered = 0;
void count_ticks(void *, long ticks) { g_delivered += ticks; }

// Processor time until the timer has counted at least one tick.
void burn(clock_t ms) {
  const clock_t end = clock() + ms * CLOCKS_PER_SEC / 1000;
  volatile unsigned long x = 0;
  while (clock() < end) x = x + 1;
}

// The blocks of CALL inside CANCEL inside EXIT PROGRAM nest: ticks reach
// the profiler neither at a safe point inside nor at an inner unblock, and
// all of them at the outermost one.
TEST(ProfileTimer, BlocksNestAndTheLastUnblockDelivers) {
  const PeriodicTimer saved = Aprofile_timer;
  Aprofile_timer = os_create_periodic_timer(count_ticks, 1, 1, 1);
  ASSERT_NE(Aprofile_timer, 0u);
  os_start_periodic_timer(Aprofile_timer, nullptr);
  g_delivered = 0;
  Aprofile_block();
  Aprofile_block();
  burn(30);
  Aprofile_poll();
  EXPECT_EQ(g_delivered, 0);
  Aprofile_unblock();
  Aprofile_poll();
  EXPECT_EQ(g_delivered, 0);
  Aprofile_unblock();
  EXPECT_GT(g_delivered, 0);
  // Unblocked, the safe points deliver; an unblock too many changes nothing.
  const long before = g_delivered;
  Aprofile_unblock();
  burn(30);
  Aprofile_poll();
  EXPECT_GT(g_delivered, before);
  os_free_periodic_timer(Aprofile_timer);
  Aprofile_timer = saved;
}

}  // namespace
