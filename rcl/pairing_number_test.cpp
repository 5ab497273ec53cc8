// Pairing numbers: unique among those in use and never 0, whatever the
// random source hands out.
#include "rcl/pairing_number.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<std::uint32_t> g_values;
size_t g_next;

bool scripted(std::uint32_t *value) {
  if (g_next >= g_values.size()) return false;
  *value = g_values[g_next++];
  return true;
}

TEST(PairingNumber, SystemSourceGivesNoRepeatsOverAThousandSessions) {
  std::set<std::uint32_t> in_use;
  for (int i = 0; i < 1000; ++i) {
    std::uint32_t n = 0;
    ASSERT_TRUE(rcl::draw_pairing_number(&in_use, &n));
    EXPECT_NE(n, 0u);
  }
  EXPECT_EQ(in_use.size(), 1000u);
}

TEST(PairingNumber, TakenAndZeroValuesAreReplaced) {
  struct Case {
    const char *what;
    std::vector<std::uint32_t> source;
    std::vector<std::uint32_t> expected;
  };
  const Case kCases[] = {
      {"zero becomes one", {0}, {1}},
      {"a source stuck on one value", {7, 7, 7}, {7, 8, 9}},
      {"zero after one is taken", {1, 0}, {1, 2}},
      {"the walk wraps past the top, skipping zero", {0xFFFFFFFFu, 0xFFFFFFFFu}, {0xFFFFFFFFu, 1}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    g_values = c.source;
    g_next = 0;
    std::set<std::uint32_t> in_use;
    for (std::uint32_t want : c.expected) {
      std::uint32_t n = 0;
      ASSERT_TRUE(rcl::draw_pairing_number(&in_use, &n, scripted));
      EXPECT_EQ(n, want);
    }
  }
}

TEST(PairingNumber, AFailingSourceDrawsNothing) {
  g_values.clear();
  g_next = 0;
  std::set<std::uint32_t> in_use = {5};
  std::uint32_t n = 42;
  EXPECT_FALSE(rcl::draw_pairing_number(&in_use, &n, scripted));
  EXPECT_EQ(n, 42u);
  EXPECT_EQ(in_use.size(), 1u);
}

}  // namespace
