// The pair table of the key conditions and the start position they give,
// over 3-byte display fields ("100" < "200" as bytes).
#include "middleware/ods/keyrange.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace ods {
namespace {

// Checks combine_pair, combine_checks and plan_start on small hand-made conditions. check() builds
// a KeyCheck over a blank-filled 3-byte field, with the column equal to the segment, so that two
// checks with one segment number meet as a pair; a prefix compares just the bytes given, the other
// comparisons the whole field. One test lists expected pair results, a second compares them with a
// search over the values 0 to 99, and the rest cover lists of checks and the start position they
// lead to.
KeyCheck check(int cmp, const char *value, int seg = 0, int range = 0) {
  KeyCheck k;
  k.col = seg;
  k.cmp = cmp;
  k.seg = seg;
  k.range = range;
  k.bytes.assign(3, ' ');
  const std::size_t n = std::strlen(value);
  std::memcpy(k.bytes.data(), value, n < 3 ? n : 3);
  k.len = cmp == KC_PREFIX ? static_cast<int>(n) : 3;
  return k;
}

TEST(KeyRangePair, EveryKindOfPair) {
  struct Case {
    int a_cmp;
    const char *a;
    int b_cmp;
    const char *b;
    PairResult want;
  };
  // Expected by hand: which values of "000".."999" meet both.
  const Case kCases[] = {
      {KC_GE, "200", KC_GT, "300", PairResult::kSecond},  // two lower bounds: the higher
      {KC_GT, "300", KC_GE, "200", PairResult::kFirst},
      {KC_GE, "300", KC_GT, "300", PairResult::kSecond},  // a tie: the strict one
      {KC_GT, "300", KC_GE, "300", PairResult::kFirst},
      {KC_LT, "400", KC_LE, "300", PairResult::kSecond},  // two upper bounds: the lower
      {KC_LE, "400", KC_LT, "400", PairResult::kSecond},
      {KC_GE, "200", KC_LT, "400", PairResult::kBoth},  // a range
      {KC_LT, "400", KC_GE, "200", PairResult::kBoth},
      {KC_GE, "400", KC_LT, "200", PairResult::kEmpty},  // crossed
      {KC_GE, "300", KC_LE, "300", PairResult::kBoth},   // one value
      {KC_GT, "300", KC_LE, "300", PairResult::kEmpty},
      {KC_GE, "300", KC_LT, "300", PairResult::kEmpty},
      {KC_EQ, "300", KC_EQ, "300", PairResult::kFirst},
      {KC_EQ, "300", KC_EQ, "301", PairResult::kEmpty},
      {KC_EQ, "300", KC_LT, "400", PairResult::kFirst},  // an equality the bound admits
      {KC_LT, "300", KC_EQ, "300", PairResult::kEmpty},
      {KC_GE, "300", KC_EQ, "300", PairResult::kSecond},
      {KC_GT, "300", KC_EQ, "300", PairResult::kEmpty},
      {KC_PREFIX, "1", KC_PREFIX, "12", PairResult::kSecond},  // prefixes: the longer
      {KC_PREFIX, "13", KC_PREFIX, "1", PairResult::kFirst},
      {KC_PREFIX, "13", KC_PREFIX, "12", PairResult::kEmpty},
      {KC_EQ, "123", KC_PREFIX, "12", PairResult::kFirst},
      {KC_PREFIX, "13", KC_EQ, "123", PairResult::kEmpty},
      {KC_PREFIX, "2", KC_GE, "150", PairResult::kFirst},   // every "2xx" is above 150
      {KC_PREFIX, "2", KC_GE, "300", PairResult::kEmpty},   // none is at least 300
      {KC_GE, "250", KC_PREFIX, "2", PairResult::kBoth},    // some are
      {KC_PREFIX, "2", KC_LT, "300", PairResult::kFirst},
      {KC_LT, "199", KC_PREFIX, "2", PairResult::kEmpty},
      {KC_LT, "200", KC_PREFIX, "2", PairResult::kBoth},   // "2  " is below "200"
      {KC_PREFIX, "2", KC_LE, "250", PairResult::kBoth},
  };
  // Both checks lie on segment 0. For < "200" with prefix "2" the bound is compared over one byte,
  // "2" against "2", and the tie gives kBoth: "2  " lies below "200", but "200" itself does not.
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::to_string(c.a_cmp) + " " + c.a + " / " + std::to_string(c.b_cmp) + " " + c.b);
    EXPECT_EQ(combine_pair(check(c.a_cmp, c.a), check(c.b_cmp, c.b)), c.want);
  }
}

// Over every value of a 2-digit field: a pair that combine_pair answers
// with one comparison keeps exactly the values both admit, and kEmpty
// none. (kBoth keeps both checks, which is always exact.)
TEST(KeyRangePair, OneKeptMeansTheSameValues) {
  // A second reading of the comparisons, independent of the one in keyrange.cpp: 7 becomes "07 ",
  // the form check() gives a 2-digit value, and k.len limits a prefix to its own bytes.
  auto meets = [](const KeyCheck &k, int v) {
    char text[4];
    std::snprintf(text, sizeof text, "%02d ", v);
    const int r = std::memcmp(text, k.bytes.data(), static_cast<std::size_t>(k.len));
    switch (k.cmp) {
      case KC_LT: return r < 0;
      case KC_LE: return r <= 0;
      case KC_GT: return r > 0;
      case KC_GE: return r >= 0;
      default: return r == 0;
    }
  };
  const char *const kValues[] = {"1", "2", "10", "15", "20", "25", "30", "99"};
  // The loops cover the 36 pairs of comparisons with 64 pairs of values.
  for (int ac = 0; ac < 6; ++ac)
    for (int bc = 0; bc < 6; ++bc)
      for (const char *av : kValues)
        for (const char *bv : kValues) {
          // A one-digit text serves only as a prefix. For the other comparisons it would be filled
          // to "1  ", which is no value of the field, so "11" or "22" takes its place.
          const KeyCheck a = check(ac, ac == KC_PREFIX || std::strlen(av) == 2 ? av : "11");
          const KeyCheck b = check(bc, bc == KC_PREFIX || std::strlen(bv) == 2 ? bv : "22");
          const PairResult r = combine_pair(a, b);
          if (r == PairResult::kBoth) continue;
          SCOPED_TRACE(std::to_string(ac) + " " + av + " / " + std::to_string(bc) + " " + bv);
          for (int v = 0; v < 100; ++v) {
            const bool both = meets(a, v) && meets(b, v);
            // For kEmpty nothing is kept, so a single value that meets both checks fails the test.
            // With = "15" and prefix "1" the answer is kFirst, and 15 is the one value that both
            // checks admit.
            const bool kept = r == PairResult::kFirst ? meets(a, v) : r == PairResult::kSecond ? meets(b, v) : false;
            ASSERT_EQ(kept, both) << "value " << v;
          }
        }
}

TEST(KeyRangeCombine, PairsBySegment) {
  // "= 100" on the leading segment in both halves, a range on the second.
  std::vector<KeyCheck> checks = {check(KC_EQ, "100", 0, 0), check(KC_GE, "200", 1, 0),
                                  check(KC_EQ, "100", 0, 1), check(KC_LT, "400", 1, 1)};
  // Starts as true to show that combine_checks clears it even when no pair is turned round.
  bool swapped = true;
  ASSERT_TRUE(combine_checks(checks, false, &swapped));
  EXPECT_FALSE(swapped);
  // The second "= 100" equals the first and is erased; the range on segment 1 stays as two checks,
  // so four become three and the rest keep their order.
  ASSERT_EQ(checks.size(), 3u);
  EXPECT_EQ(checks[0].cmp, KC_EQ);
  EXPECT_EQ(checks[1].cmp, KC_GE);
  EXPECT_EQ(checks[2].cmp, KC_LT);
  // Conditions that no value meets.
  std::vector<KeyCheck> none = {check(KC_EQ, "100", 0, 0), check(KC_GT, "100", 0, 1)};
  // 100 does not lie above 100, so the pair is empty and the whole list is refused.
  EXPECT_FALSE(combine_checks(none, false, &swapped));
}

TEST(KeyRangeCombine, TheFarBoundGivenFirstIsTurnedRound) {
  struct Case {
    bool backward;
    int start_cmp, end_cmp;
    bool swap;
  };
  const Case kCases[] = {
      {false, KC_LT, KC_GE, true},   // forwards the lower bound starts
      {false, KC_GE, KC_LT, false},
      {true, KC_GE, KC_LT, true},    // backwards the upper one
      {true, KC_LT, KC_GE, false},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::to_string(c.start_cmp) + (c.backward ? " backwards" : " forwards"));
    // The values follow the comparison, so that each case describes 200 to below 400, whichever
    // half gives the lower bound; a crossed range would be refused before any turning.
    const bool start_low = c.start_cmp == KC_GE;
    std::vector<KeyCheck> checks = {check(c.start_cmp, start_low ? "200" : "400", 0, 0),
                                    check(c.end_cmp, start_low ? "400" : "200", 0, 1)};
    bool swapped = false;
    ASSERT_TRUE(combine_checks(checks, c.backward, &swapped));
    EXPECT_EQ(swapped, c.swap);
    ASSERT_EQ(checks.size(), 2u);
    // The start range's bound is the one the scan starts from.
    const int starts = c.backward ? KC_LT : KC_GE;
    // Forwards with < 400 first, the two checks change places and range numbers: place 0 then
    // holds >= 200 with range 0.
    EXPECT_EQ(checks[0].range, 0);
    EXPECT_EQ(checks[0].cmp, starts);
    EXPECT_EQ(checks[1].range, 1);
  }
}

TEST(KeyRangeStart, ModeAndKeyParts) {
  struct Case {
    const char *what;
    bool backward;
    std::vector<KeyCheck> checks;
    // Parts are positions in the checks vector, not segment numbers: with < 400 before >= 200 the
    // start is part 1.
    std::vector<int> parts;
    int mode;
  };
  const Case kCases[] = {
      {"nothing", false, {}, {}, F_NOT_LESS},
      {"from 200", false, {check(KC_GE, "200")}, {0}, F_NOT_LESS},
      {"above 200", false, {check(KC_GT, "200")}, {0}, F_GREATER},
      {"only an upper bound", false, {check(KC_LT, "400")}, {}, F_NOT_LESS},
      {"range given upper first", false, {check(KC_LT, "400"), check(KC_GE, "200")}, {1}, F_NOT_LESS},
      {"equality then a bound", false, {check(KC_EQ, "100"), check(KC_GT, "200", 1)}, {0, 1}, F_GREATER},
      {"equality then an upper bound", false, {check(KC_EQ, "100"), check(KC_LT, "200", 1)}, {0}, F_NOT_LESS},
      {"prefix", false, {check(KC_PREFIX, "2")}, {0}, F_NOT_LESS},
      {"prefix and a lower bound in it", false, {check(KC_PREFIX, "2"), check(KC_GT, "250")}, {1}, F_GREATER},
      {"backwards from the highest", true, {check(KC_GE, "200")}, {}, F_NOT_GREATER},
      {"backwards below 300", true, {check(KC_LT, "300")}, {0}, F_LESS},
      {"backwards at most 300", true, {check(KC_GE, "100"), check(KC_LE, "300")}, {1}, F_NOT_GREATER},
      {"backwards within a prefix", true, {check(KC_PREFIX, "2")}, {0}, F_NOT_GREATER},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    // The checks go in without combine_checks, so a prefix and a bound can stand together on one
    // segment. The bound on the starting side wins: > 250 within "2" gives part 1 and F_GREATER.
    // An upper bound adds nothing to a forward start.
    const StartPlan plan = plan_start(c.checks, c.backward);
    EXPECT_EQ(plan.parts, c.parts);
    EXPECT_EQ(plan.mode, c.mode);
  }
}

}  // namespace
}  // namespace ods
