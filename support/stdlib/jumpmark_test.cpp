// Tests of the jump-mark stack.
#include "kelmo/jumpmark.h"

#include <gtest/gtest.h>

#include "support/stdlib/internal/jumpmark.h"

namespace {

// Plain C-like frames between the mark and the jump: nothing with a
// destructor lives here.
void jump_from_below(int kind, int value) { Alongjmp(kind, value); }

TEST(JumpMarks, LongjmpUnwindsToTheNewestMarkOfItsKind) {
  volatile int resumed = 0;
  jmp_buf *two = nullptr;
  ASSERT_NE(Asetjmp_new(1), nullptr);
  two = Asetjmp_new(2);
  ASSERT_NE(two, nullptr);
  int r = setjmp(*two);
  if (r == 0) {
    ASSERT_NE(Asetjmp_new(3), nullptr);
    EXPECT_EQ(Asetjmp_mark(), 3);
    jump_from_below(2, 7);
    resumed = -1;  // not reached
  } else {
    resumed = r;
  }
  EXPECT_EQ(resumed, 7);
  EXPECT_EQ(Asetjmp_mark(), 1);
  Asetjmp_done();
  EXPECT_EQ(Asetjmp_mark(), 0);
}

TEST(JumpMarks, LongjmpWithoutSuchKindEmptiesTheStackAndReturns) {
  Alongjmp(1, 1);  // empty stack: returns
  Asetjmp_new(1);
  Asetjmp_new(2);
  Alongjmp(9, 1);
  EXPECT_EQ(Asetjmp_mark(), 0);
  Asetjmp_done();
}

TEST(JumpMarks, CutFindAndRemove) {
  for (int kind : {1, 2, 3, 2, 5}) ASSERT_NE(Asetjmp_new(kind), nullptr);
  EXPECT_EQ(Asetjmp_find(2), Asetjmp_find(2));
  EXPECT_EQ(Asetjmp_find(4), nullptr);
  Asetjmp_remove(2);  // removes 5 and the newest 2
  EXPECT_EQ(Asetjmp_mark(), 3);
  EXPECT_NE(Asetjmp_find(2), nullptr);
  Asetjmp_cut(1);
  EXPECT_EQ(Asetjmp_mark(), 1);
  EXPECT_NE(Asetjmp_find(1), nullptr);
  Asetjmp_remove(7);  // no such kind: everything goes
  EXPECT_EQ(Asetjmp_mark(), 0);
  Asetjmp_done();
}

TEST(JumpMarks, ManyMarksSurviveGrowthOfTheStack) {
  volatile int hit = 0;
  int r = setjmp(*Asetjmp_new(100));
  if (r == 0) {
    for (int i = 0; i < 50; ++i) Asetjmp_new(i);
    jump_from_below(100, 3);
  } else {
    hit = r;
  }
  EXPECT_EQ(hit, 3);
  EXPECT_EQ(Asetjmp_mark(), 0);
  Asetjmp_done();
}

#ifndef NDEBUG
// A frame holding destructors marks itself; a jump across it is refused.
void jump_over_a_zone() {
  kelmo::NoJumpZone zone;
  Alongjmp(1, 1);
}

TEST(JumpMarksDeathTest, JumpAcrossAFrameWithDestructorsIsRefused) {
  EXPECT_DEATH(
      {
        if (setjmp(*Asetjmp_new(1)) == 0) jump_over_a_zone();
      },
      "skip C\\+\\+ destructors");
}
#endif

}  // namespace
