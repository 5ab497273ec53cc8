// The runtime's own floating windows (AcreateCanvas) on a pseudo-terminal,
// each case in a process of its own: the screen manager's state is the
// process's.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "runtime/internal/rtwindow.h"
#include "runtime/internal/runtesting.h"
#include "runtime/internal/thread.h"
#include "runtime/internal/testing.h"
#include "runtime/screen/screentesting.h"
#include "zakterm/canvas.h"
#include "zakterm/scrinit.h"
#include "zakterm/scrmgr.h"
#include "zakterm/termbase.h"
#include "zakterm/uivars.h"

namespace {

const char kDescription[] = "t-rtwin|runtime window test terminal:cm=<%d,%d>:cl=<cl>:ce=<ce>:NS:li#24:co#80:\n";

void *arg(int h) { return reinterpret_cast<void *>(static_cast<uintptr_t>(h)); }

bool start_terminal() { return cobexec::testing::start_screen_terminal(kDescription, "t-rtwin"); }

TEST(RuntimeWindows, ACreatedCanvasIsCentredInItsSize) {
  // 500 x 2000 hundredths: a window of 5 lines by 20 columns, boxed with a
  // title line (border style 29), centred: frame 7 x 22 at (8, 29).
  struct Case {
    int flags;
    int want_top, want_left;
  };
  const Case kCases[] = {{0, 9, 30}, {8, 9, 30}, {12, 9, 30}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.flags);
    const int status = cobexec::testing::in_child([&] {
      if (!start_terminal()) return 90;
      const int h = AcreateCanvas(500, 2000, 0, "Password", c.flags);
      if (!h) return 91;
      int32_t size[2] = {0, 0};
      w_canvas(CANVAS_GET_SIZE, arg(h), size);
      if (size[0] != 500 || size[1] != 2000) return 92;
      int32_t position[2] = {0, 0};  // column, row of the content
      w_canvas(CANVAS_GET_SCREEN_POS, arg(h), position);
      if (position[1] != c.want_top || position[0] != c.want_left) return 93;
      char *title = nullptr;
      w_canvas(CANVAS_GET_TITLE, arg(h), &title);
      if (!title || strcmp(title, "Password") != 0) return 94;
      // The runtime's own window is destroyed by its maker.
      if (w_canvas(CANVAS_DESTROY, arg(h), nullptr) != 1) return 95;
      w_exit(0);
      return 0;
    });
    EXPECT_EQ(status, 0);
  }
}

TEST(RuntimeWindows, SetWinCntxtUsesOrActivatesTheWindowInTheItem) {
  // Mode 1 makes the window current only; another mode activates a window
  // that is not the active one and names it the activated canvas (the yield
  // that follows has no dispatcher here and returns).
  const int status = cobexec::testing::in_child([&] {
    cobexec::testing::ObjectFiles files;
    if (!start_terminal()) return 90;
    ProgramRecord *p = cobexec::testing::load_running_fresh(
        files,
        "        .program SWC\n        .data\nH:      .value x\"00000000\"\n        .desc\n        .word 0\n"
        "D-H:    .descriptor type=10, size=4, at=H\n        .code\n        .byte 226\n        .end\n");
    if (!p) return 91;
    Ainterp_bind();
    const int w1 = AcreateCanvas(300, 1000, 0, "One", 0);
    const int w2 = AcreateCanvas(300, 1000, 0, "Two", 0);
    if (!w1 || !w2 || w_canvas(CANVAS_LAST_ACTIVE, nullptr, nullptr) != w2) return 92;
    memcpy(p->dseg[0], &w1, 4);
    AcanvasActivated = nullptr;
    Aset_win_context(1, 1);
    if (w_canvas(CANVAS_GET_CURRENT, nullptr, nullptr) != w1) return 93;
    if (w_canvas(CANVAS_LAST_ACTIVE, nullptr, nullptr) != w2 || AcanvasActivated) return 94;
    Aset_win_context(1, 0);
    if (w_canvas(CANVAS_LAST_ACTIVE, nullptr, nullptr) != w1) return 95;
    if (AcanvasActivated != arg(w1)) return 96;
    // The active window again: nothing happens.
    AcanvasActivated = nullptr;
    Aset_win_context(1, 0);
    if (AcanvasActivated) return 97;
    w_exit(0);
    return 0;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
