// The interrupt key (-101) in both forms of ACCEPT, the control's and the
// field's: the entry goes on when the interrupt request acted or was
// ignored, and the ACCEPT ends when the request had to wait for the
// interpreter's next check. Each case in a process of its own on a
// pseudo-terminal with the runtime started.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "cobexec/xconfig.h"
#include "kelmo/config.h"
#include "runtime/internal/conio.h"
#include "runtime/internal/rtaccept.h"
#include "runtime/internal/rtscreen.h"
#include "runtime/internal/runtesting.h"
#include "runtime/internal/services.h"
#include "runtime/internal/stop.h"
#include "runtime/internal/testing.h"
#include "runtime/screen/screentesting.h"
#include "zakterm/canvas.h"
#include "zakterm/control.h"
#include "zakterm/keybuf.h"
#include "zakterm/scrinit.h"
#include "zakterm/standin.h"
#include "zakterm/uivars.h"

namespace {

const char kDescription[] = "t-intr|interrupt key test terminal:cm=<%d,%d>:cl=<cl>:ce=<ce>:NS:li#24:co#80:\n";

uint32_t entry_field() {
  CONTROL_INFO info;
  memset(&info, 0, sizeof info);
  info.version = 1;
  info.kind = CTL_ENTRY_FIELD;
  info.line = 300;
  info.column = 500;
  info.height = 100;
  info.width = 1000;
  return static_cast<uint32_t>(w_control(CONTROL_CREATE, 0, &info));
}

// The accept state of an ACCEPT without receiving item that is waiting for
// input: in a control (control != 0) or at line 3, column 5 (a field).
AcceptState *waiting_accept(uint32_t control) {
  AcceptState *s = Acurrent_accept_state();
  s->state_flags = static_cast<unsigned char>(kNoItem | (control ? kControlForm : 0));
  s->control = control;
  s->options = 0;
  s->saved_entry_err = *Aui_w_entry_err();
  s->saved_num_chars = *Aui_w_num_chars();
  s->saved_term_key = *Aui_w_term_key();
  s->saved_exc_okay = *Aui_w_exc_okay();
  s->last_key = -1;
  memset(&conio, 0, sizeof conio);
  conio.line = 3;
  conio.column = 5;
  conio.size = 4;
  return s;
}

enum class Request { Ignored, Waits, Acts };

TEST(AcceptInterruptKey, GoesOnUnlessTheRequestWaits) {
  struct Case {
    const char *what;
    bool control;
    Request request;
  };
  const Case kCases[] = {
      {"control, safe mode ignores the interrupt", true, Request::Ignored},
      {"control, a file update makes it wait", true, Request::Waits},
      {"control, the interrupt kills the run", true, Request::Acts},
      {"field, safe mode ignores the interrupt", false, Request::Ignored},
      {"field, a file update makes it wait", false, Request::Waits},
      {"field, the interrupt kills the run", false, Request::Acts},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    cobexec::testing::TempDir dir;
    const int status = cobexec::testing::in_child([&] {
      cobexec::testing::start_runtime_in(dir.path());
      w_exit(0);
      if (!cobexec::testing::start_screen_terminal(kDescription, "t-intr")) return 90;
      Wdefault_main();
      const uint32_t h = c.control ? entry_field() : 0;
      if (c.control && !h) return 91;
      // Enter is there for an entry that goes on; the guard ends a wait
      // that would find nothing.
      const std::string keys = "{^M}{-1}";
      if (w_keybuf(1, keys.data(), static_cast<int>(keys.size())) != 1) return 92;
      AcceptState *s = waiting_accept(h);
      if (c.request == Request::Ignored) Xconfig.safe_mode = 1;
      if (c.request == Request::Waits) Afile_update_in_progress = 1;
      if (c.control) Actl_accept_done(s, -101);
      else finish_accept(s, -101);
      Afile_update_in_progress = 0;
      // Here the run goes on only when the interrupt did not act.
      if (c.request == Request::Ignored) {
        if (A_intrpt != INTRPT_NONE) return 93;
        if (s->last_key != 13) return 94;  // the entry took Enter
      } else {
        if (A_intrpt != INTRPT_KILL || !A_debug) return 95;
        if (s->last_key != 0) return 96;  // ended by the interrupt key itself
        // Enter was never read: the keys are still pending.
        if (Win_keybuf_mode() != 1) return 97;
      }
      if (s->state_flags & kControlForm) return 98;  // the ACCEPT ended
      w_exit(0);
      return 0;
    });
    if (c.request == Request::Acts) {
      EXPECT_EQ(status, 254);
      EXPECT_NE(cobexec::testing::read_file(dir.path() + "/err.txt").find("killed by user"), std::string::npos);
    } else {
      EXPECT_EQ(status, 0);
    }
  }
}

// A Cmd-Help event that names a help topic runs the help program (none is
// named here) and the entry goes on, in both forms: it takes the Enter that
// waits. Without a topic the event ends the ACCEPT and Enter stays unread.
TEST(AcceptHelpEvent, TheEntryGoesOnAfterTheHelpProgram) {
  struct Case {
    bool control;
    int16_t topic;
    bool goes_on;
  };
  const Case kCases[] = {{false, 1, true}, {true, 1, true}, {false, 0, false}, {true, 0, false}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.control * 10 + c.topic);
    cobexec::testing::TempDir dir;
    const int status = cobexec::testing::in_child([&] {
      cobexec::testing::start_runtime_in(dir.path());
      w_exit(0);
      if (!cobexec::testing::start_screen_terminal(kDescription, "t-intr")) return 90;
      Wdefault_main();
      const uint32_t h = c.control ? entry_field() : 0;
      if (c.control && !h) return 91;
      ACSetValueRaw("HELP_PROGRAM", 0, "");
      const std::string keys = "{^M}{-1}";
      if (w_keybuf(1, keys.data(), static_cast<int>(keys.size())) != 1) return 92;
      AcceptState *s = waiting_accept(h);
      memset(&s->last_event, 0, sizeof s->last_event);
      s->last_event.type = 8;
      s->last_event.window = static_cast<uint32_t>(w_canvas(CANVAS_GET_CURRENT, nullptr, nullptr));
      s->last_event.data1 = c.topic;
      if (c.control) Actl_accept_done(s, -102);
      else finish_accept(s, -102);
      if (c.goes_on ? s->last_key != 13 : s->last_key == 13 || Win_keybuf_mode() != 1) return 100 + s->last_key;
      w_exit(0);
      return 0;
    });
    EXPECT_EQ(status, 0);
  }
}

}  // namespace
