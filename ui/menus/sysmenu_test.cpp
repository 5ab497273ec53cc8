// The system menu of a floating window on a pseudo-terminal: "&Move" moves
// the frame with the cursor keys, "&Close" queues the close events, and a
// style without Close offers only Move.
#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include <string>

#include "ui/controls/internal/control.h"
#include "ui/internal/canvas.h"
#include "ui/internal/testterminal.h"
#include "ui/menus/internal/wmenu.h"
#include "zakterm/canvas.h"
#include "zakterm/control.h"
#include "zakterm/events.h"
#include "zakterm/menu.h"
#include "zakterm/mouse.h"
#include "zakterm/scrinit.h"
#include "zakterm/termkeys.h"
#include "ui/term/internal/keys.h"
#include "zakterm/uivars.h"

namespace {

const char kDescription[] =
    "t-sysmenu|system menu:cm=<%d,%d>:cl=<cl>:ce=<ce>:kl=\\E[D:kr=\\E[C:ku=\\E[A:kd=\\E[B:km=\\E[M:li#24:co#80:\n";

void *arg(uint32_t h) { return reinterpret_cast<void *>(static_cast<uintptr_t>(h)); }

class SystemMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(terminal_.open(kDescription, "t-sysmenu", 24, 80, true));
    Wkeys_reset();
    ASSERT_EQ(w_init(""), 0) << Aui_w_errmsg();
    Wdefault_main();
    Wmenu_reset_state();
  }
  void TearDown() override {
    WremoveEvents(W_EVENT_STACK_SIZE);
    if (*Aui_w_initialized()) w_exit(0);
    Wkeys_reset();
    terminal_.close();
  }
  uint32_t window(uint64_t style) {
    CANVAS_PARAMS p;
    memset(&p, 0, sizeof p);
    p.version = 1;
    p.kind = 2;
    p.row = 500;
    p.column = 1000;
    p.lines = 500;
    p.columns = 2000;
    p.style = style;
    const uint32_t h = static_cast<uint32_t>(w_canvas(CANVAS_CREATE, nullptr, &p));
    if (h) w_canvas(CANVAS_ACTIVATE, arg(h), nullptr);
    return h;
  }
  void type(const std::string &keys) {
    ASSERT_EQ(write(terminal_.master(), keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    usleep(20000);
  }
  TestTerminal terminal_;
};

TEST_F(SystemMenu, MoveFollowsTheCursorKeysUntilEnter) {
  const uint32_t h = window(0xC | 0x10 | kStyleModeless);
  ASSERT_NE(h, 0u);
  CANVAS *c = Wcanvas_record(h);
  ASSERT_NE(c, nullptr);
  const int top = c->frame_top, left = c->frame_left;
  // Enter takes the first item, Move; then two right, one down, one left.
  type("\r\x1b[C\x1b[C\x1b[B\x1b[D\r");
  EXPECT_EQ(w_canvas(CANVAS_ACTIVATE_SYSTEM_MENU, arg(h), nullptr), 0);
  c = Wcanvas_record(h);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->frame_top, top + 1);
  EXPECT_EQ(c->frame_left, left + 1);
  EXPECT_EQ(c->content_top, c->frame_top + c->top_border);
  EXPECT_EQ(WcountPendingEvents(), 0);
  // The menu is gone again: the window shows no bar.
  EXPECT_EQ(c->menu_bar, 0u);
  EXPECT_EQ(w_menu(WMENU_GET_HANDLE, 0, h, 0, nullptr, 0, 0), 0);
}

TEST_F(SystemMenu, TheFrameStaysOnTheScreen) {
  const uint32_t h = window(0xC | 0x10 | kStyleModeless);
  ASSERT_NE(h, 0u);
  std::string keys = "\r";
  for (int i = 0; i < 30; ++i) keys += "\x1b[A";
  keys += "\r";
  type(keys);
  w_canvas(CANVAS_ACTIVATE_SYSTEM_MENU, arg(h), nullptr);
  const CANVAS *c = Wcanvas_record(h);
  ASSERT_NE(c, nullptr);
  // One line of the frame is left on the screen.
  EXPECT_EQ(c->frame_top + c->frame_lines, 1);
}

TEST_F(SystemMenu, CloseQueuesMsgCloseThenCmdClose) {
  const uint32_t h = window(0xC | 0x10 | kStyleModeless);
  ASSERT_NE(h, 0u);
  type("c");
  // The result says Cmd-Close was queued.
  EXPECT_EQ(w_canvas(CANVAS_ACTIVATE_SYSTEM_MENU, arg(h), nullptr), 1);
  EXPECT_GE(WcountPendingEvents(), 1);
  // A style without Close offers Move only: its hot key is no item.
  const uint32_t fixed = window(0xC | 0x10 | 0x2000 | kStyleModeless);
  ASSERT_NE(fixed, 0u);
  WremoveEvents(W_EVENT_STACK_SIZE);
  type("c\x1b");
  EXPECT_EQ(w_canvas(CANVAS_ACTIVATE_SYSTEM_MENU, arg(fixed), nullptr), 0);
  EXPECT_EQ(WcountPendingEvents(), 0);
}

TEST_F(SystemMenu, PopUpMenusAtAPlaceAndAtAControl) {
  const uint32_t m = static_cast<uint32_t>(w_menu(WMENU_NEW_POPUP, 0, 0, 0, nullptr, 0, 0));
  ASSERT_NE(m, 0u);
  ASSERT_EQ(w_menu(WMENU_ADD, m, 0, 0, "&First", 41, 0), 1);
  ASSERT_EQ(w_menu(WMENU_ADD, m, 0, 0, "&Second", 42, 0), 1);
  type("\x1b[B\r");
  EXPECT_EQ(w_menu(WMENU_POPUP, m, 5, 10, nullptr, 0, 0), 42);
  type("\x1b");
  EXPECT_EQ(w_menu(WMENU_POPUP, m, -1, -1, nullptr, 0, 0), 0);
  // A control's menu: Msg-Init-Menu goes first (no procedure cancels it).
  CONTROL_INFO info;
  memset(&info, 0, sizeof info);
  info.version = 1;
  info.kind = CTL_LABEL;
  info.line = 300;
  info.column = 400;
  info.height = 100;
  info.width = 1000;
  info.title = "label";
  info.title_length = 5;
  const AHandle label = static_cast<AHandle>(w_control(CONTROL_CREATE, 0, &info));
  ASSERT_NE(label, 0u);
  EXPECT_EQ(WcontrolShowMenu(label), 0);  // no menu yet
  Wcontrol_record(label)->popup_menu = m;
  WremoveEvents(W_EVENT_STACK_SIZE);
  type("s");
  EXPECT_EQ(WcontrolShowMenu(label), 42);
  EXPECT_EQ(WcontrolMenuMsg(label, 42), 0);  // no procedure takes it
  Wcontrol_record(label)->popup_menu = 0;
  w_control(CONTROL_DESTROY, label, nullptr);
  w_menu(WMENU_DESTROY, m, 0, 0, nullptr, 0, 0);
}

// An xterm mouse report: b 0 left press, 3 release, 32 a move with the
// left button held.
std::string report(int b, int line, int column) {
  return std::string("\033[M") + static_cast<char>(32 + b) + static_cast<char>(33 + column) +
         static_cast<char>(33 + line);
}
// Reads keys until one is delivered (bounded).
int next_key() {
  int k = 0;
  for (int i = 0; i < 8; ++i) {
    *Aui_w_timeout() = 50;
    if (wb_input_as_getkey(&k)) return k;
  }
  return 0;
}

TEST_F(SystemMenu, TheMouseOpensTheMenuAtTheCornerAndMovesByTheTitleLine) {
  W_MOUSE m;
  ASSERT_EQ(w_mouse(10, &m), 1);
  const uint32_t h = window(0x1 | 0xC | 0x10 | kStyleModeless);
  ASSERT_NE(h, 0u);
  CANVAS *c = Wcanvas_record(h);
  ASSERT_NE(c, nullptr);
  const int top = c->frame_top, left = c->frame_left;
  // The title line dragged two lines down and three columns right.
  type(report(0, top, left + 5) + report(32, top + 1, left + 6) + report(32, top + 2, left + 8) +
       report(3, top + 2, left + 8));
  next_key();
  c = Wcanvas_record(h);
  EXPECT_EQ(c->frame_top, top + 2);
  EXPECT_EQ(c->frame_left, left + 3);
  EXPECT_EQ(c->content_top, c->frame_top + c->top_border);
  // The top-left corner opens the system menu after the release; its
  // Close queues the close events.
  WremoveEvents(W_EVENT_STACK_SIZE);
  type(report(0, c->frame_top, c->frame_left) + report(3, c->frame_top, c->frame_left) + "c");
  EXPECT_EQ(next_key(), -4) << "an event waits";
  bool closed = false;
  WEVENT e;
  while (Weventinfo(&e)) closed = closed || e.type == 1;
  EXPECT_TRUE(closed) << "Cmd-Close";
  // Escape leaves the menu without a choice.
  type(report(0, c->frame_top, c->frame_left) + report(3, c->frame_top, c->frame_left) + "\x1b");
  next_key();
  EXPECT_EQ(WcountPendingEvents(), 0);
}

}  // namespace
