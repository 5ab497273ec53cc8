// Tests of the optimizer cost values: the floor, sums and differences of
// quantities held as logarithms, and the selectivity's clamps.
#include "sqlclient/internal/cost.h"

#include <gtest/gtest.h>
#include <math.h>

namespace {

using namespace vxsql;

TEST(Cost, FloorAndLogarithms) {
  // 1e-6 itself belongs to the floor, as the limit is inclusive; ln 1 = 0 is an ordinary value
  // well above it.
  struct Case { double x, expect; } const kCases[] = {
      {0, kCostFloor}, {1e-6, kCostFloor}, {-5, kCostFloor}, {1, 0}, {M_E, 1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.x);
    EXPECT_NEAR(cost_time_t(c.x).get_cost_time(), c.expect, 1e-9);
    EXPECT_NEAR(cost_card_t(c.x).get_cost_card(), c.expect, 1e-9);
    EXPECT_NEAR(cost_rds_t(c.x).get_cost_rds(), c.expect, 1e-9);
  }
  // A value given as a logarithm is floored as well.
  EXPECT_EQ(zm_log_t(-100, true).value(), kCostFloor);
}

TEST(Cost, SumsDifferencesAndComparisons) {
  EXPECT_NEAR((cost_time_t(1) + cost_time_t(1)).get_cost_time(), log(2.0), 1e-12);
  // Beside 1e300 the added 1 is lost in the precision of a double, so the sum equals the larger
  // term.
  EXPECT_NEAR((cost_time_t(1e300) + cost_time_t(1)).get_cost_time(), log(1e300), 1e-9);
  // A negative time has no logarithm; the difference becomes the floor, not an error.
  EXPECT_EQ((cost_time_t(5) - cost_time_t(7)).get_cost_time(), kCostFloor);
  EXPECT_NEAR((cost_time_t(7) - cost_time_t(5)).get_cost_time(), log(2.0), 1e-12);
  EXPECT_NEAR((cost_time_t(6) * cost_card_t(2)).get_cost_time(), log(12.0), 1e-12);
  EXPECT_NEAR((cost_card_t(6) / cost_card_t(2)).get_cost_card(), log(3.0), 1e-12);
  EXPECT_NEAR((cost_card_t(10) * cost_sel_t(0.5)).get_cost_card(), log(5.0), 1e-12);
  EXPECT_EQ(cost_time_t(3).cost_cmp(cost_time_t(3)), 0);
  EXPECT_EQ(cost_time_t(4).cost_cmp(cost_time_t(3)), 1);
  EXPECT_EQ(cost_card_t(2).cost_cmp(cost_card_t(3)), -1);
  // ln 0.5 is negative, and get_size cuts it to 0.
  EXPECT_EQ(cost_card_t(0.5).get_size(1), 0);
  EXPECT_NEAR(cost_card_t(4).get_size(2), log(8.0), 1e-12);
  // 0.1 * 100 + 0.001 * 1000 = 11.
  EXPECT_NEAR(cost_rds_t(100).cost_evaluate_time(cost_time_t(1000)).get_cost_time(), log(11.0), 1e-12);
  cost_rds_t r(1);
  r += cost_rds_t(1);
  EXPECT_NEAR(r.get_cost_rds(), log(2.0), 1e-12);
}

TEST(Cost, Selectivity) {
  // A selectivity is a fraction, so construction holds it between 0 and 1.
  EXPECT_EQ(cost_sel_t(1.5).get_cost_sel(), 1);
  EXPECT_EQ(cost_sel_t(-1).get_cost_sel(), 0);
  // Dividing by a plain zero gives 0 instead of infinity.
  EXPECT_EQ((cost_sel_t(0.5) / 0.0).get_cost_sel(), 0);
  EXPECT_EQ((cost_sel_t(0.5) / 2.0).get_cost_sel(), 0.25);
  EXPECT_EQ((cost_sel_t(0.75) + cost_sel_t(0.5)).get_cost_sel(), 1);
  cost_sel_t s(0.75);
  s += cost_sel_t(0.5);
  EXPECT_EQ(s.get_cost_sel(), 1.25);  // in place, unclamped
  // 0.5 * 3 = 1.5 is clamped to 1, unlike the sum made in place above.
  EXPECT_EQ((cost_sel_t(0.5) * 3u).get_cost_sel(), 1);
  // Dividing by a cardinality takes the detour through logarithms, hence the tolerance.
  EXPECT_NEAR((cost_sel_t(0.5) / cost_card_t(10)).get_cost_sel(), 0.05, 1e-12);
  EXPECT_EQ(cost_sel_t(0.5).cost_cmp(cost_sel_t(0.25)), 1);
}

}  // namespace
