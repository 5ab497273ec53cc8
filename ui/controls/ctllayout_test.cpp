// Laying controls out: sizes cropped at the window's edges, moves outside
// the window refused, a move to the same place doing nothing on a display
// host, and frames that grow around the controls inside them.
#include <gtest/gtest.h>

#include <vector>

#include "kelmo/config.h"
#include "ui/controls/internal/control.h"
#include "ui/controls/internal/ctltest.h"
#include "zakterm/scrmgr.h"
#include "zakterm/windows.h"

namespace {

using Layout = ControlScreen;

TEST_F(Layout, SizesAreCutAtTheWindowsEdges) {
  // A list box reaching past the last line ends on it.
  const AHandle list = make(CTL_LIST_BOX, 20, 2, 10, 10, nullptr);
  ASSERT_NE(list, 0u);
  EXPECT_EQ(Wcontrol_record(list)->cells.height, 4);
  // In a sub-window, a field reaching past its right edge ends there.
  const WIND saved = *Aui_w_wind();
  w_window(5, 5, 5, 20, 0);
  const AHandle field = make(CTL_ENTRY_FIELD, 0, 15, 0, 10, nullptr);
  ASSERT_NE(field, 0u);
  EXPECT_EQ(Wcontrol_record(field)->cells.col, 20);
  EXPECT_EQ(Wcontrol_record(field)->cells.width, 5);
  // A move outside the window is refused and leaves the control.
  CONTROL_MOVE_REC m{0, 2500, -1, -1};  // hundredths
  EXPECT_EQ(w_control(CONTROL_MOVE, field, &m), 0);
  EXPECT_EQ(Wcontrol_record(field)->cells.col, 20);
  m = {100, 200, -1, -1};
  EXPECT_EQ(w_control(CONTROL_MOVE, field, &m), 1);
  EXPECT_EQ(Wcontrol_record(field)->cells.row, 6);
  EXPECT_EQ(Wcontrol_record(field)->cells.col, 7);
  EXPECT_EQ(Wcontrol_record(field)->base_line, 600);
  *Aui_w_wind() = saved;
}

TEST_F(Layout, FramesGrowAroundTheControlsInThem) {
  struct Case {
    bool resize;
    int want_width;
  };
  const Case kCases[] = {{true, 23}, {false, 10}};
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.resize);
    ACSetValueBool("RESIZE_FRAMES", 0, k.resize);
    const AHandle frame = make(CTL_FRAME, 2, 2, 4, 10, nullptr);
    const AHandle label = make(CTL_LABEL, 3, 4, 0, 20, "a label");
    EXPECT_EQ(Wcontrol_record(frame)->cells.width, k.want_width);
    w_control(CONTROL_DESTROY, label, nullptr);
    w_control(CONTROL_DESTROY, frame, nullptr);
  }
  ACSetValueBool("RESIZE_FRAMES", 0, 1);
}

std::vector<CONTROL_MOVE_REC> g_moves;
int fake_control(int operation, void *, void *record) {
  if (operation == CONTROL_MOVE) g_moves.push_back(*static_cast<CONTROL_MOVE_REC *>(record));
  return 1;
}
void fake_goto(int, int) {}

TEST_F(Layout, ADisplayHostIsToldOfRealMovesOnly) {
  AUIRegisterProcedure("Athinapp_w_control", reinterpret_cast<void *>(fake_control));
  AUIRegisterProcedure("Athinapp_w_goto", reinterpret_cast<void *>(fake_goto));
  AUIRegisterProcedure("Athinapp_wb_goto", reinterpret_cast<void *>(fake_goto));
  *Aui_w_application_host() = 1;
  const AHandle h = make(CTL_PUSH_BUTTON, 2, 2, 1, 10, "Go");
  ASSERT_NE(h, 0u);
  g_moves.clear();
  CONTROL_MOVE_REC same{200, 200, 100, 1000};
  EXPECT_EQ(w_control(CONTROL_MOVE, h, &same), 1);
  EXPECT_TRUE(g_moves.empty());
  // The host gets the caller's own place; the control keeps the new size.
  CONTROL_MOVE_REC other{300, 200, -1, 800};
  EXPECT_EQ(w_control(CONTROL_MOVE, h, &other), 1);
  ASSERT_EQ(g_moves.size(), 1u);
  EXPECT_EQ(g_moves[0].line, 300);
  EXPECT_EQ(g_moves[0].width, 800);
  EXPECT_EQ(Wcontrol_record(h)->width, 800);
  w_control(CONTROL_DESTROY, h, nullptr);
  *Aui_w_application_host() = 0;
  AUIRegisterProcedure("Athinapp_w_control", nullptr);
}

}  // namespace
