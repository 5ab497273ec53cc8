// The menu bar's input on a pseudo-terminal: a choice made without the
// direct flag is first offered to the window's event procedure as
// Msg-Menu-Input, which may take it.
#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include <string>

#include "ui/internal/canvas.h"
#include "ui/internal/testterminal.h"
#include "ui/menus/internal/wmenu.h"
#include "ui/term/internal/keys.h"
#include "zakterm/canvas.h"
#include "zakterm/events.h"
#include "zakterm/menu.h"
#include "zakterm/scrinit.h"
#include "zakterm/uivars.h"

namespace {

const char kDescription[] = "t-mi|menu input:cm=<%d,%d>:cl=<cl>:ce=<ce>:kl=\\E[D:kr=\\E[C:ku=\\E[A:kd=\\E[B:li#24:co#80:\n";

constexpr int kMsgMenuInput = 16397;
int g_answer = 0;      // the procedure's answer to Msg-Menu-Input
int64_t g_offered = 0; // the item id it was offered (0: none)
int procedure(WEVENT *e) {
  if (e->type != kMsgMenuInput) return 0;
  g_offered = e->data2;
  return g_answer;
}

class MenuInput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(terminal_.open(kDescription, "t-mi", 24, 80, true));
    Wkeys_reset();
    ASSERT_EQ(w_init(""), 0) << Aui_w_errmsg();
    Wdefault_main();
    Wmenu_reset_state();
  }
  void TearDown() override {
    WremoveEvents(W_EVENT_STACK_SIZE);
    Wmenu_reset_state();
    if (*Aui_w_initialized()) w_exit(0);
    Wkeys_reset();
    terminal_.close();
  }
  void type(const std::string &keys) {
    ASSERT_EQ(write(terminal_.master(), keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    usleep(20000);
  }
  TestTerminal terminal_;
};

TEST_F(MenuInput, TheChoiceIsOfferedAsMsgMenuInputFirst) {
  struct Case {
    const char *what;
    int answer;  // the procedure's
    int direct;  // WMENU_INPUT's direct flag
    int result;
    int64_t offered;
  };
  const Case kCases[] = {
      {"the procedure takes the choice (action 2)", 2, 0, 0, 101},
      {"the procedure leaves it", 0, 0, 101, 101},
      {"the direct flag asks nobody", 2, 1, 101, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    const uint32_t window = static_cast<uint32_t>(w_canvas(CANVAS_GET_ACTIVE_IN_CONTEXT, nullptr, nullptr));
    CANVAS *canvas = Wcanvas_record(window);
    ASSERT_NE(canvas, nullptr);
    canvas->event_procedure = reinterpret_cast<int64_t>(&procedure);
    const uint32_t bar = static_cast<uint32_t>(w_menu(WMENU_NEW, 0, 0, 0, nullptr, 0, 0));
    const uint32_t file = static_cast<uint32_t>(w_menu(WMENU_NEW, 0, 0, 0, nullptr, 0, 0));
    ASSERT_EQ(w_menu(WMENU_ADD, bar, 0, 0, "&File", 0, file), 1);
    ASSERT_EQ(w_menu(WMENU_ADD, file, 0, 0, "&Open", 101, 0), 1);
    ASSERT_EQ(w_menu(WMENU_SHOW, bar, 0, 0, nullptr, 0, 0), 1);
    g_answer = c.answer;
    g_offered = 0;
    // Without a start key File's pull-down opens at once; Enter takes Open.
    type("\r");
    EXPECT_EQ(w_menu(WMENU_INPUT, 0, c.direct, 0, nullptr, 0, 0), c.result);
    EXPECT_EQ(g_offered, c.offered);
    canvas = Wcanvas_record(window);
    if (canvas) canvas->event_procedure = 0;
    w_menu(WMENU_DESTROY, bar, 0, 0, nullptr, 0, 0);
    w_menu(WMENU_DESTROY, file, 0, 0, nullptr, 0, 0);
  }
}

}  // namespace
