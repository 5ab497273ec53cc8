// Moving the focus through a list of controls on a pseudo-terminal, each
// case in a process of its own (the screen manager's state is the
// process's).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string.h>

#include <string>

#include "runtime/internal/rtwindow.h"
#include "runtime/internal/services.h"
#include "runtime/internal/testing.h"
#include "runtime/screen/screentesting.h"
#include "zakterm/control.h"
#include "zakterm/standin.h"
#include "zakterm/scrinit.h"
#include "zakterm/scrmgr.h"
#include "zakterm/termbase.h"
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

// The remote-access client's password prompt: Enter gives the typed text
// as a 64-byte answer (a longer text is cut at 64), never shown on the
// screen; Escape or the end of the input gives blanks and 0; the screen
// under the prompt comes back.
TEST(Navigate, PasswordPromptAnswersSixtyFourBytes) {
  struct Case {
    std::string keys, answer;
    int result;
    bool input_ends;  // after the keys the terminal's input is at its end
  };
  const std::string seventy(70, 'k');
  const Case kCases[] = {
      {"secret{^M}", "secret", 1, false},
      {seventy + "{^M}", std::string(64, 'k'), 1, false},
      {"secret{^[}", "", 0, false},
      // Typed without Enter, then the input ends: nothing is given.
      {"secret", "", 0, true},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.keys.substr(0, 12));
    const int status = cobexec::testing::in_child([&] {
      if (!cobexec::testing::start_screen_terminal(kDescription, "t-nav")) return 90;
      Wdefault_main();
      // The guard {-1} ends a case whose keys run out before its end.
      const std::string keys = c.input_ends ? c.keys : c.keys + "{-1}";
      if (w_keybuf(1, keys.data(), static_cast<int>(keys.size())) != 1) return 91;
      if (c.input_ends) {
        // Reads from the terminal find its end; the output still goes to it.
        Aterminal_infd = open("/dev/null", O_RDONLY);
        if (Aterminal_infd < 0) return 96;
      }
      char answer[65];
      memset(answer, 'x', sizeof answer);
      if (AGetPwdViaTermMgr("Login", "Password:", "for host", answer) != c.result) return 92;
      if (answer[64] != '\0') return 93;
      if (std::string(answer, 64) != c.answer + std::string(64 - c.answer.size(), ' ')) return 94;
      // Nothing of the prompt is left on the screen, and the text never was.
      for (int line = 0; line < 24; ++line) {
        int64_t cells[80];
        unsigned char attrs[80];
        Wabs_get_map(cells, attrs, line, 0, 80, 1);
        for (int64_t cell : cells)
          if (cell != ' ') return 95;
      }
      w_exit(0);
      return 0;
    });
    EXPECT_EQ(status, 0);
  }
}

}  // namespace
