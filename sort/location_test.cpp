// The lexer location stack: pops and gets around a held lookahead.
#include "sort/location.h"

#include "sort/testing.h"

namespace zaksort {
namespace {

// Read by the query below, so a test can switch the held lookahead on and off without a parser.
bool g_lookahead = false;
bool lookahead() { return g_lookahead; }

class LocationTest : public SortTest {
 protected:
  void SetUp() override {
    SortTest::SetUp();
    g_lookahead = false;
    location_set_lookahead_query(lookahead);
  }
  // Entries (line 1, column c) for each c of the list.
  static void push(std::initializer_list<uint32_t> columns) {
    for (uint32_t c : columns) location_push(1, c);
  }
  static std::string columns() {
    std::string out;
    LocationEntry e;
    // k runs from the oldest entry down to 0: with five entries and a lookahead it starts at 3,
    // and the lookahead's own entry is left for k = -1 below.
    for (int k = location_count() - 1 - (g_lookahead ? 1 : 0); k >= 0; --k)
      if (location_get(k, &e)) {
        out += std::to_string(e.column);
        out += ' ';
      }
    if (g_lookahead && location_get(-1, &e)) {
      out += '[';
      out += std::to_string(e.column);
      out += ']';
    }
    return out;
  }
};

TEST_F(LocationTest, EmptyStack) {
  LocationEntry e;
  EXPECT_FALSE(location_get(-1, &e));
  EXPECT_FALSE(location_get(0, &e));
  location_pop(1);  // nothing to remove
  EXPECT_EQ(location_count(), 0);
}

TEST_F(LocationTest, PopsAndGetsWithAndWithoutLookahead) {
  struct Case {
    bool lookahead;
    int pop;
    const char *left;  // columns oldest first, the lookahead in brackets
  };
  // Five entries 10 to 50; with a lookahead, 50 is the lookahead's.
  const Case kCases[] = {
      {false, 0, "10 20 30 40 50 "}, {false, 2, "10 20 30 "},     {false, 5, ""},
      {false, 6, "10 20 30 40 50 "}, {true, 2, "10 20 [50]"},      {true, 4, "[50]"},
      {true, 5, "10 20 30 40 [50]"}, {true, 1, "10 20 30 [50]"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(::testing::Message() << "lookahead " << c.lookahead << " pop " << c.pop);
    // Each case needs exactly five entries, since what an earlier case left would shift the
    // counts.
    location_stack_free();
    g_lookahead = false;
    push({10, 20, 30, 40, 50});
    g_lookahead = c.lookahead;
    // With a lookahead and pop 2, first is 5 - 1 - 2 = 2: entry 50 is copied over 30, then slots 3
    // and 4 go, leaving 10 20 [50]. Pop 5 exceeds the four entries below the lookahead, so nothing
    // changes.
    location_pop(c.pop);
    EXPECT_EQ(columns(), c.left);
  }
}

TEST_F(LocationTest, GetCountsBackFromBelowTheLookahead) {
  push({10, 20, 30});
  LocationEntry e;
  ASSERT_TRUE(location_get(0, &e));
  EXPECT_EQ(e.column, 30u);
  // The entries stay the same; the flag alone moves k = 0 from 30 to 20.
  g_lookahead = true;
  ASSERT_TRUE(location_get(0, &e));
  EXPECT_EQ(e.column, 20u);
  ASSERT_TRUE(location_get(1, &e));
  EXPECT_EQ(e.column, 10u);
  // The index is 3 - 1 - 1 - 2 = -1, below the oldest entry.
  EXPECT_FALSE(location_get(2, &e));
  ASSERT_TRUE(location_get(-1, &e));
  EXPECT_EQ(e.column, 30u);
}

}  // namespace
}  // namespace zaksort
