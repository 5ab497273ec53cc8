// The left button held on controls, driven by xterm mouse reports on a
// pseudo-terminal: a pressed button follows the mouse until the release, a
// scroll bar sends its messages by the pressed part and repeats or drags
// while the button stays down, the scroll column of lists and multi-line
// fields scrolls, a click in help mode asks for help, and a drag in a
// multi-line text scrolls its lines and selects across them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "ui/controls/internal/control.h"
#include "ui/controls/internal/ctlheld.h"
#include "ui/controls/internal/ctlinput.h"
#include "ui/internal/context.h"
#include "ui/internal/keyboard.h"
#include "ui/internal/testterminal.h"
#include "ui/term/internal/keys.h"
#include "zakterm/control.h"
#include "zakterm/events.h"
#include "zakterm/keyboard.h"
#include "zakterm/mouse.h"
#include "zakterm/scrinit.h"
#include "zakterm/termkeys.h"
#include "zakterm/uivars.h"

namespace {

constexpr int kCmdClicked = 4, kCmdHelp = 8;

// The events the controls' procedures saw, in order.
std::vector<WEVENT> g_seen;
int record(WEVENT *e) {
  g_seen.push_back(*e);
  return 0;
}

class Held : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(terminal_.open(
        "t-held|held mouse test terminal:cm=<%d,%d>:cl=<cl>:ce=<ce>:cd=<cd>:km=\\E[M:NS:li#24:co#80:\n", "t-held", 24,
        80, true));
    Wkeys_reset();
    ASSERT_EQ(w_init(""), 0) << Aui_w_errmsg();
    Wdefault_main();
    W_MOUSE m;
    ASSERT_EQ(w_mouse(10, &m), 1) << "the mouse is on";
    g_seen.clear();
  }
  void TearDown() override {
    WremoveEvents(W_EVENT_STACK_SIZE);
    if (*Aui_w_initialized()) w_exit(0);
    Wkeys_reset();
    terminal_.close();
  }
  static AHandle make(int kind, int line, int column, int height, int width, uint64_t style = 0,
                      const char *title = nullptr, const char *text = nullptr) {
    CONTROL_INFO info;
    memset(&info, 0, sizeof info);
    info.version = 1;
    info.kind = static_cast<int16_t>(kind);
    info.line = static_cast<int16_t>(line * 100);
    info.column = static_cast<int16_t>(column * 100);
    info.height = height * 100;
    info.width = width * 100;
    info.style = style;
    info.title = title;
    info.title_length = -1;
    info.value.text = const_cast<char *>(text);
    info.value.length = text ? static_cast<int32_t>(strlen(text)) : 0;
    const AHandle h = static_cast<AHandle>(w_control(CONTROL_CREATE, 0, &info));
    if (WCONTROL *c = Wcontrol_record(h)) c->event_procedure = static_cast<int64_t>(reinterpret_cast<intptr_t>(&record));
    return h;
  }
  // An xterm report: b 0 left, 3 none, plus 32 for a move.
  static std::string report(int b, int line, int column) {
    return std::string("\033[M") + static_cast<char>(32 + b) + static_cast<char>(33 + column) +
           static_cast<char>(33 + line);
  }
  static std::string press(int line, int column) { return report(0, line, column); }
  static std::string drag(int line, int column) { return report(32, line, column); }
  static std::string release(int line, int column) { return report(3, line, column); }
  void type(const std::string &bytes) {
    ASSERT_EQ(write(terminal_.master(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    usleep(20000);
  }
  // Reads the next key that the controls pass on; -4 when an event waits.
  static int key() {
    int k = 0;
    for (int i = 0; i < 8; ++i) {
      *Aui_w_timeout() = 100;
      if (wb_input_as_getkey(&k)) return k;
    }
    return 0;
  }
  static std::vector<int> types() {
    std::vector<int> r;
    for (const WEVENT &e : g_seen) r.push_back(e.type);
    return r;
  }
  TestTerminal terminal_;
};

TEST_F(Held, AButtonFollowsTheMouseUntilTheRelease) {
  const AHandle h = make(CTL_PUSH_BUTTON, 5, 10, 1, 10, 0x400000, "OK");
  WCONTROL *c = Wcontrol_record(h);
  ASSERT_NE(c, nullptr);
  // Pressed, dragged off and released outside: nothing happens and the
  // button is drawn released.
  type(press(5, 12) + drag(9, 30) + release(9, 30));
  key();
  EXPECT_TRUE(g_seen.empty());
  EXPECT_EQ(c->cells.pressed, 0);
  // Dragged off and back before the release: the click counts.
  type(press(5, 12) + drag(9, 30) + drag(5, 14) + release(5, 14));
  key();
  ASSERT_EQ(types(), std::vector<int>{kCmdClicked});
  EXPECT_EQ(g_seen[0].control, h);
  EXPECT_EQ(c->cells.pressed, 0);
}

TEST_F(Held, ScrollBarSendsTheMessageOfThePressedPart) {
  const AHandle h = make(CTL_SCROLL_BAR, 2, 60, 12, 1);
  WCONTROL *c = Wcontrol_record(h);
  ASSERT_NE(c, nullptr);
  WCtlCells &s = c->cells;
  ASSERT_EQ(s.text_height, 12);
  s.sb_min = 0;
  s.sb_max = 100;
  s.sb_page = 10;
  s.number = 50;
  // The thumb is one cell at the sixth row after the first.
  ASSERT_EQ(Wsb_thumb_start(c), s.text_row + 6);
  struct Case {
    int row;  // from text_row
    int type;
  };
  const Case kCases[] = {{0, kMsgSbPrev}, {11, kMsgSbNext}, {5, kMsgSbPrevpage}, {7, kMsgSbNextpage}};
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.row);
    g_seen.clear();
    type(press(s.text_row + k.row, 60) + release(s.text_row + k.row, 60));
    key();
    EXPECT_EQ(types(), std::vector<int>{k.type}) << "one message, no repeat after a quick release";
  }
  // Without a range nothing is sent.
  s.sb_max = 0;
  g_seen.clear();
  type(press(s.text_row + 11, 60) + release(s.text_row + 11, 60));
  key();
  EXPECT_TRUE(g_seen.empty());
}

TEST_F(Held, AHeldArrowRepeatsUntilTheRelease) {
  const AHandle h = make(CTL_SCROLL_BAR, 2, 60, 12, 1);
  WCtlCells &s = Wcontrol_record(h)->cells;
  s.sb_max = 100;
  s.sb_page = 10;
  type(press(s.text_row + 11, 60));
  // The first repeat comes after half a second; the release well after it.
  std::thread later([&] {
    usleep(1500000);
    const std::string r = release(s.text_row + 11, 60);
    ASSERT_EQ(write(terminal_.master(), r.data(), r.size()), static_cast<ssize_t>(r.size()));
  });
  key();
  later.join();
  ASSERT_GE(g_seen.size(), 2u);
  for (const WEVENT &e : g_seen) EXPECT_EQ(e.type, kMsgSbNext);
}

TEST_F(Held, TheThumbFollowsADrag) {
  for (const uint64_t style : {uint64_t{0}, uint64_t{0x2}}) {
    SCOPED_TRACE(style);
    const AHandle h = make(CTL_SCROLL_BAR, 2, 60 + static_cast<int>(style), 12, 1, style);
    WCONTROL *c = Wcontrol_record(h);
    WCtlCells &s = c->cells;
    s.sb_max = 100;
    s.sb_page = 10;
    s.number = 50;
    const int col = s.col, thumb = Wsb_thumb_start(c);
    // The bar position value: the first track cell is the minimum, the
    // last the maximum less the page.
    EXPECT_EQ(Wsb_position_value(c, s.text_row + 1), 0);
    EXPECT_EQ(Wsb_position_value(c, s.text_row + 10), 90);
    g_seen.clear();
    type(press(thumb, col) + drag(thumb + 1, col) + drag(s.text_row + 9, col) + release(s.text_row + 9, col));
    key();
    ASSERT_FALSE(g_seen.empty());
    const WEVENT last = g_seen.back();
    EXPECT_EQ(last.type, kMsgSbThumb) << "one thumb message at the release";
    EXPECT_EQ(last.data2, (9 - 1) * 100 / 9);
    if (style) {
      ASSERT_EQ(g_seen.size(), 3u) << "a thumb-track message for each move";
      EXPECT_EQ(g_seen[0].type, kMsgSbThumbtrack);
      EXPECT_EQ(g_seen[1].type, kMsgSbThumbtrack);
    } else {
      EXPECT_EQ(g_seen.size(), 1u) << "no message while the thumb moves";
    }
    EXPECT_EQ(Wheld_repeat_event()->type, 0) << "nothing held after the release";
  }
}

TEST_F(Held, AClickInHelpModeAsksForHelp) {
  const AHandle h = make(CTL_ENTRY_FIELD, 4, 10, 1, 10);
  Wcontrol_record(h)->help_id = 77;
  WmouseHelp(1);
  ASSERT_TRUE(Wmouse_help_mode());
  type(press(4, 12));
  EXPECT_EQ(key(), -4) << "an event waits";
  ASSERT_EQ(types(), std::vector<int>{kCmdHelp});
  EXPECT_EQ(g_seen[0].data2, 77);
  EXPECT_FALSE(Wmouse_help_mode()) << "the help click ends help mode";
  // Outside every control the click is an ordinary key.
  WremoveEvents(W_EVENT_STACK_SIZE);
  WmouseHelp(1);
  type(press(20, 70));
  EXPECT_EQ(key(), (('M' << 8) | 'l'));
  WmouseHelp(0);
}

TEST_F(Held, TheScrollColumnOfAListScrollsIt) {
  const AHandle h = make(CTL_LIST_BOX, 2, 2, 6, 12, 0x1);
  for (int i = 0; i < 20; ++i) {
    const std::string item = "item" + std::to_string(i);
    CONTROL_PROP p{};
    p.index = 1;
    p.code = kSpecialBase + 1;
    p.text = const_cast<char *>(item.c_str());
    p.text_length = static_cast<int32_t>(item.size());
    ASSERT_EQ(w_control(CONTROL_SET_PROP, h, &p), 1);
  }
  WCONTROL *c = Wcontrol_record(h);
  WCtlCells &s = c->cells;
  const int bar = s.text_col + s.text_width, rows = s.text_height, last = s.text_row + rows - 1;
  ASSERT_GE(rows, 4);
  ASSERT_TRUE(Won_scroll_column(c, s.text_row, bar));
  ASSERT_FALSE(Won_scroll_column(c, s.text_row, bar - 1));
  // The down arrow: one line; the up arrow back.
  type(press(last, bar) + release(last, bar));
  key();
  EXPECT_EQ(s.top_item, 1);
  type(press(s.text_row, bar) + release(s.text_row, bar));
  key();
  EXPECT_EQ(s.top_item, 0);
  // Below the thumb: a page of rows.
  type(press(last - 1, bar) + release(last - 1, bar));
  key();
  EXPECT_EQ(s.top_item, rows);
  // The thumb dragged to the last track row shows the last lines.
  const int thumb = s.text_row + 1 + s.top_item * (rows - 2) / (s.last_item - rows + 1);
  type(press(thumb, bar) + drag(last - 1, bar) + release(last - 1, bar));
  key();
  EXPECT_EQ(s.top_item, s.last_item - rows + 1);
  EXPECT_TRUE(g_seen.empty()) << "scrolling sends no event";
}

TEST_F(Held, ADragInAMultiLineTextScrollsAndSelectsAcrossLines) {
  const AHandle h = make(CTL_ENTRY_FIELD, 3, 5, 3, 8, 0x20 | 0x40 | 0x80, nullptr,
                         "aaaa bbbb cccc dddd eeee ffff");
  WCONTROL *c = Wcontrol_record(h);
  WCtlCells &s = c->cells;
  ASSERT_GE(s.last_item, 4);
  ASSERT_EQ(s.top_item, 0);
  (*Aui_WpContext())->focus_control = h;
  // Pressed on the second cell of the first line, dragged below the text
  // twice: two lines scroll into view and the selection reaches the last
  // visible line.
  type(press(s.text_row, s.text_col + 1) + drag(s.text_row + s.text_height + 1, s.text_col + 2) +
       drag(s.text_row + s.text_height + 1, s.text_col + 2) + release(s.text_row + s.text_height + 1, s.text_col + 2));
  const int ml = key();
  ASSERT_EQ(ml, (('M' << 8) | 'l')) << "the press reaches the input of the focused field";
  Wctl_mouse_press(c);
  EXPECT_EQ(s.top_item, 2);
  EXPECT_EQ(s.sel_start_row, 0);
  EXPECT_EQ(s.sel_start_col, 1);
  EXPECT_EQ(s.sel_end_row, s.top_item + s.text_height - 1);
  // Typing replaces the selected text across the lines.
  int k = 'x';
  Wctl_edit_lines_key(h, c, &k, 0);
  EXPECT_EQ(s.sel_start_row, -1);
  std::string text;
  for (int i = 0; i <= s.last_item; ++i)
    for (const int64_t *p = s.lines[i]; p && *p; ++p) text += static_cast<char>(*p);
  EXPECT_EQ(text.substr(0, 2), "ax");
  EXPECT_EQ(text.find("bbbb"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(Held, APagedListAsksForItsLinesByThePressedRow) {
  const AHandle h = make(CTL_LIST_BOX, 2, 2, 7, 12, 0x400);
  WCONTROL *c = Wcontrol_record(h);
  const WCtlCells &s = c->cells;
  const int bar = s.text_col + s.text_width, middle = s.text_row + s.text_height / 2;
  ASSERT_TRUE(Won_scroll_column(c, s.text_row, bar));
  struct Case {
    int row;
    int type;  // 0: nothing
  };
  const Case kCases[] = {{s.text_row, 4102},
                         {s.text_row + s.text_height - 1, 4101},
                         {middle - 1, 4104},
                         {middle + 1, 4103},
                         {middle, 0}};
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.row);
    g_seen.clear();
    Wvertical_scroll_tracking(c, k.row);
    EXPECT_EQ(types(), k.type ? std::vector<int>{k.type} : std::vector<int>{});
  }
}

TEST_F(Held, TheBottomBarOfATreeScrollsItSideways) {
  const AHandle h = make(CTL_TREE_VIEW, 2, 2, 6, 10);
  const std::string wide(40, 'w');
  for (int i = 0; i < 3; ++i) {
    CONTROL_PROP p{};
    p.index = 1;
    p.code = kSpecialBase + 1;
    p.text = const_cast<char *>(wide.c_str());
    p.text_length = static_cast<int32_t>(wide.size());
    ASSERT_EQ(w_control(CONTROL_SET_PROP, h, &p), 1);
  }
  WCONTROL *c = Wcontrol_record(h);
  WCtlCells &s = c->cells;
  // Drawing lays the bar into the text area's last row.
  Wctl_draw(h, c);
  ASSERT_LT(s.text_width, s.max_width);
  const int bar = s.row + s.height - 1, first = s.text_col, last = s.text_col + s.text_width - 1;
  ASSERT_TRUE(Won_horizontal_bar(c, bar, first));
  type(press(bar, last) + release(bar, last));
  key();
  EXPECT_EQ(s.h_scroll, 1) << "the right arrow: one column";
  type(press(bar, first) + release(bar, first));
  key();
  EXPECT_EQ(s.h_scroll, 0) << "the left arrow: back";
  type(press(bar, last - 1) + release(bar, last - 1));
  key();
  EXPECT_EQ(s.h_scroll, s.text_width) << "right of the thumb: a width";
}

}  // namespace
