// Tests of the random-number sources.
#include "kelmo/random.h"
#include "support/stdlib/internal/run_alone.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "support/stdlib/internal/clock.h"

namespace {

// The published check value of this generator: seeded with 310952, the
// first number of the 2010th block of 1009 is 995235265.
TEST(Rng, PublishedCheckValue) {
  RngState *s = RNGseed(310952);
  ASSERT_NE(s, nullptr);
  for (long i = 0; i < 2009L * 1009; ++i) RNGnext(s);
  EXPECT_EQ(RNGnext(s), 995235265);
  RNGfree(s);
}

TEST(Rng, RangeAndIndependentStates) {
  RngState *a = RNGseed(12345), *b = RNGseed(12345), *c = RNGseed(54321);
  ASSERT_TRUE(a && b && c);
  int differ = 0;
  for (int i = 0; i < 5000; ++i) {  // across several refills
    long x = RNGnext(a);
    ASSERT_GE(x, 0);
    ASSERT_LT(x, 1L << 30);
    ASSERT_EQ(x, RNGnext(b));
    if (x != RNGnext(c)) ++differ;
  }
  EXPECT_GT(differ, 4900);
  RNGfree(a);
  RNGfree(b);
  RNGfree(c);
  RNGfree(nullptr);
}

struct timeval g_now;
void fixed_clock(struct timeval *tv) { *tv = g_now; }

TEST(GoodSeed, MixesProcessIdAndTime) {
  g_now.tv_sec = 1700000000;
  g_now.tv_usec = 123456;
  kelmo::set_clock_source(fixed_clock);
  unsigned int pid = static_cast<unsigned int>(getpid());
  EXPECT_EQ(Agood_seed(), ((pid << 15) | pid) ^ 1700000000u ^ 123456u);
  kelmo::set_clock_source(nullptr);
}

TEST(Srand, SeedsOnce) {
  RUN_ALONE();
  Asrand_once(7);
  int first = rand();
  srand(7);
  EXPECT_EQ(rand(), first);
  srand(99);
  Asrand_once(7);  // does nothing now
  int after = rand();
  srand(99);
  EXPECT_EQ(rand(), after);
}

}  // namespace
