// The loop's handler bodies built a second time with switch dispatch, run
// on the same kind of program as the computed-goto build.
#define INTERP_SWITCH_DISPATCH
#define Aexec_pcode Aexec_pcode_switch
#define instruction_count instruction_count_switch
#define reset_loop_state reset_loop_state_switch
#include "runtime/interp/cobexec_loop.cpp"
#undef Aexec_pcode
#undef instruction_count
#undef reset_loop_state

int Aexec_pcode(void);

#include <gtest/gtest.h>

#include "runtime/interp/interptesting.h"

namespace {

TEST(SwitchDispatch, RunsTheSameBodies) {
  cobexec::testing::AsmProgram p(
      "        .program T\n        .version 73\n        .data\nA: .space 1\nB: .space 1\nOUT: .space 2\n"
      "        .code\n        NOP\n        Cmp1EqNX A, B\n        JmpNC SKIP\n        Fill1 OUT, 'e'\n"
      "SKIP:   Fill1 OUT + 1, 'x'\n        .byte 226\n");
  ASSERT_TRUE(p.ok) << p.error;
  p.data(1)[0] = 1;  // A != B: the fused jump is taken
  p.make_current();
  cobexec::interp::reset_loop_state_switch();
  EXPECT_EQ(Aexec_pcode_switch(), 1);
  EXPECT_EQ(p.data(2)[0], 0);
  EXPECT_EQ(p.data(3)[0], 'x');
  EXPECT_EQ(cobexec::interp::instruction_count_switch(), 3u);  // compare, fill, end
}

}  // namespace
