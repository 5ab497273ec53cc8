// The event filters of controls: list texts, the control's own list in
// both modes, and object events filtered by their first data word.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "ui/controls/internal/control.h"
#include "ui/controls/internal/ctlinput.h"
#include "ui/internal/testterminal.h"
#include "zakterm/control.h"
#include "zakterm/scrinit.h"
#include "zakterm/scrmgr.h"
#include "zakterm/standin.h"
#include "zakterm/uivars.h"

namespace {

TEST(EventList, NumbersAreGatheredAndSeparatedByAnythingElse) {
  struct Case {
    std::string text;
    std::vector<int64_t> numbers;
  };
  const std::string forty(40, '7');
  const std::string thirty_nine(39, '1');
  const Case kCases[] = {
      {"4100,4099; 16391 4100", {4099, 4100, 16391}},
      {"-5x+3", {-5, 3}},
      {"", {}},
      // A run of more than 39 characters is dropped, the rest kept.
      {forty + ",12", {12}},
      {thirty_nine.substr(0, 18) + " 9", {9, 111111111111111111}},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.text);
    int64_t *list = nullptr;
    uint16_t capacity = 0;
    Wparse_event_list(k.text.c_str(), &list, &capacity);
    std::vector<int64_t> got;
    for (const int64_t *p = list; p && *p; ++p) got.push_back(*p);
    EXPECT_EQ(got, k.numbers);
    Wctl_event_list_insert(&list, &capacity, 0);
  }
}

const char kDescription[] =
    "t-evf|event filter test terminal:cm=<%d,%d>:cl=<cl>:ce=<ce>:cd=<cd>:NS:li#24:co#80:\n";

class EventFilter : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(terminal_.open(kDescription, "t-evf", 24, 80, true));
    ASSERT_EQ(w_init(""), 0) << Aui_w_errmsg();
    Wdefault_main();
  }
  void TearDown() override {
    if (*Aui_w_initialized()) w_exit(0);
    terminal_.close();
  }
  static AHandle make(int kind) {
    CONTROL_INFO info;
    memset(&info, 0, sizeof info);
    info.version = 1;
    info.kind = static_cast<int16_t>(kind);
    info.line = 300;
    info.column = 300;
    info.title = "B";
    info.title_length = 1;
    return static_cast<AHandle>(w_control(CONTROL_CREATE, 0, &info));
  }
  static WEVENT event(AHandle h, int type, int data1 = 0) {
    WEVENT e;
    memset(&e, 0, sizeof e);
    e.type = static_cast<int16_t>(type);
    e.control = h;
    e.data1 = static_cast<int16_t>(data1);
    return e;
  }
  TestTerminal terminal_;
};

TEST_F(EventFilter, TheControlsOwnListInBothModes) {
  const AHandle h = make(CTL_PUSH_BUTTON);
  ASSERT_TRUE(h);
  WCONTROL *c = Wcontrol_record(h);
  WEVENT e4099 = event(h, 4099), e4100 = event(h, 4100);
  EXPECT_EQ(w_suppress_event(&e4099), 0) << "no list: nothing is suppressed";
  Wctl_event_list_insert(&c->events, &c->events_capacity, 4099);
  c->events_mode = 1;
  EXPECT_EQ(w_suppress_event(&e4099), 1);
  EXPECT_EQ(w_suppress_event(&e4100), 0);
  c->events_mode = 0;
  EXPECT_EQ(w_suppress_event(&e4099), 0);
  EXPECT_EQ(w_suppress_event(&e4100), 1);
  WEVENT none = event(0, 4100);
  EXPECT_EQ(w_suppress_event(&none), 0) << "an event of no control";
}

TEST_F(EventFilter, ObjectEventsByTheirFirstDataWord) {
  AHandle h = 0;
  CONTROL_INFO info;
  memset(&info, 0, sizeof info);
  ASSERT_TRUE(w_NoWindowControlChain(CTL_OBJECT, &info, 0, 0, 0, 0, &h));
  WCONTROL *c = Wcontrol_record(h);
  Wctl_event_list_insert(&c->object_events, &c->object_events_capacity, 7);
  c->events_mode = 1;
  WEVENT seven = event(h, 16436, 7), eight = event(h, 16436, 8);
  EXPECT_EQ(w_suppress_event(&seven), 1);
  EXPECT_EQ(w_suppress_event(&eight), 0);
}

}  // namespace

namespace {

TEST(LineInView, TheFirstLineShown) {
  // A list of 50 lines (last 49) with 10 rows.
  struct Case {
    int top, line, want;
  };
  const Case kCases[] = {{0, 45, 36}, {20, 3, 3}, {46, 45, 40}, {10, 15, 10}, {0, 0, 0}};
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.line);
    EXPECT_EQ(Wline_view_top(k.top, k.line, 10, 49), k.want);
  }
}

TEST(ScrollBar, PressesAndPositions) {
  // A vertical bar of 12 rows at row 2: range 0 to 100, page 10, value 50
  // gives a thumb of one cell at row 8.
  WCONTROL c;
  memset(&c, 0, sizeof c);
  c.kind = CTL_SCROLL_BAR;
  c.cells.text_row = 2;
  c.cells.text_height = 12;
  c.cells.sb_max = 100;
  c.cells.sb_page = 10;
  c.cells.number = 50;
  EXPECT_EQ(Wsb_thumb_size(&c), 1);
  EXPECT_EQ(Wsb_thumb_start(&c), 8);
  struct Case {
    int row, message;
  };
  const Case kCases[] = {{2, kMsgSbPrev},     {13, kMsgSbNext},     {7, kMsgSbPrevpage},
                         {9, kMsgSbNextpage}, {8, kMsgSbThumb}};
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.row);
    EXPECT_EQ(Wsb_message_at(&c, k.row), k.message);
  }
  EXPECT_EQ(Wsb_position_value(&c, 3), 0) << "the first track cell";
  EXPECT_EQ(Wsb_position_value(&c, 12), 90) << "the last track cell, less the page";
  EXPECT_EQ(Wsb_position_value(&c, 0), 0) << "clamped to the track";
  c.style = 0x2;
  EXPECT_EQ(Wsb_message_at(&c, 8), kMsgSbThumbtrack);
  c.cells.sb_max = 0;
  EXPECT_EQ(Wsb_message_at(&c, 2), 0) << "no range: nothing";
}

}  // namespace
