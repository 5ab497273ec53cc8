// Moving the focus through a list of controls on a pseudo-terminal, each
// case in a process of its own (the screen manager's state is the
// process's).
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "runtime/internal/rtwindow.h"
#include "runtime/internal/testing.h"
#include "runtime/screen/screentesting.h"
#include "zakterm/control.h"
#include "zakterm/standin.h"
#include "zakterm/scrinit.h"
#include "zakterm/scrmgr.h"
#include "zakterm/uivars.h"

namespace {

const char kDescription[] = "t-nav|navigation test terminal:cm=<%d,%d>:cl=<cl>:ce=<ce>:NS:li#24:co#80:\n";

uint32_t entry_field(int line) {
  CONTROL_INFO info;
  memset(&info, 0, sizeof info);
  info.version = 1;
  info.kind = CTL_ENTRY_FIELD;
  info.line = static_cast<int16_t>(line * 100);
  info.column = 500;
  info.height = 100;
  info.width = 1000;
  return static_cast<uint32_t>(w_control(CONTROL_CREATE, 0, &info));
}

TEST(Navigate, TabMovesOnEscapeEnds) {
  struct Case {
    const char *keys;
    int start, result, index;
  };
  const Case kCases[] = {
      {"{^I}{^[}", 0, 255, 1},    // Tab to the second control, Escape ends
      {"{^I}{^I}{^M}", 0, 0, 0},  // Tab wraps to the first, Enter ends with 0
      {"{^M}", -1, 0, 1},         // a negative index starts on the last
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.keys);
    const int status = cobexec::testing::in_child([&] {
      if (!cobexec::testing::start_screen_terminal(kDescription, "t-nav")) return 90;
      Wdefault_main();
      const uint32_t controls[2] = {entry_field(3), entry_field(5)};
      if (!controls[0] || !controls[1]) return 91;
      const std::string keys = std::string(c.keys) + "{-1}";
      if (w_keybuf(1, keys.data(), static_cast<int>(keys.size())) != 1) return 92;
      *Aui_w_exc_okay() = 0;
      int index = c.start;
      WEVENT event;
      const int r = Anavigate(2, controls, &event, &index);
      if (r != c.result) return 93;
      if (index != c.index) return 94;
      if (*Aui_w_exc_okay() != 0) return 95;  // the flag comes back
      w_exit(0);
      return 0;
    });
    EXPECT_EQ(status, 0);
  }
}

}  // namespace
