// The character backend's entry state around nested ACCEPTs: what one level
// keeps of the current window context comes back at its end, whatever the
// levels inside changed.
#include <gtest/gtest.h>

#include <string.h>

#include "ui/internal/context.h"
#include "ui/term/internal/common.h"
#include "zakterm/uivars.h"

namespace {

TEST(EntryState, EachLevelKeepsTheActivationItsContextHadAtItsStart) {
  WCONTEXT *const saved = *Aui_WpContext();
  WCONTEXT c;
  memset(&c, 0, sizeof c);
  *Aui_WpContext() = &c;
  // Level 0 starts with activation 5, mode 2 and flags 0xF5 (bits 0 and 2
  // and above); level 1 inside it with other values.
  c.activation = 5;
  c.control_input_mode = 2;
  c.activation_flags = 0xF5;
  EXPECT_EQ(wb_enter(nullptr, 0), 1);
  c.activation = 9;
  c.control_input_mode = 7;
  c.activation_flags = 0x02;
  EXPECT_EQ(wb_enter(nullptr, 1), 1);
  c.activation = 11;
  c.control_input_mode = 1;
  c.activation_flags = 0xF1;
  wb_leave(1);
  EXPECT_EQ(c.activation, 9);
  EXPECT_EQ(c.control_input_mode, 7);
  // Bits 0 and 1 come back; the others stay as the inner level left them.
  EXPECT_EQ(c.activation_flags, 0xF2);
  wb_leave(0);
  EXPECT_EQ(c.activation, 5);
  EXPECT_EQ(c.control_input_mode, 2);
  EXPECT_EQ(c.activation_flags, 0xF1);
  // Levels beyond the ten slots, and no context, change nothing.
  EXPECT_EQ(wb_enter(nullptr, 10), 1);
  wb_leave(10);
  EXPECT_EQ(c.activation, 5);
  *Aui_WpContext() = nullptr;
  EXPECT_EQ(wb_enter(nullptr, 0), 1);
  wb_leave(0);
  *Aui_WpContext() = saved;
}

}  // namespace
