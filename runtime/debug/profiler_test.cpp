// The profiler's counters stop at their largest value instead of wrapping.
#include "runtime/debug/profiler.h"

#include <gtest/gtest.h>

#include <climits>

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

}  // namespace
