// The control class and its character backend on a test terminal: what
// each kind shows, creation and destruction, properties and their tables,
// values, line arrays and the line displays.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "kelmo/config.h"
#include "ui/controls/internal/control.h"
#include "ui/controls/internal/ctltest.h"
#include "ui/internal/canvas.h"
#include "ui/internal/context.h"
#include "ui/internal/testterminal.h"
#include "ui/term/internal/common.h"
#include "zakterm/canvas.h"
#include "zakterm/control.h"
#include "zakterm/scrinit.h"
#include "zakterm/scrmgr.h"
#include "zakterm/termbase.h"
#include "zakterm/uivars.h"

namespace {

using Controls = ControlScreen;

TEST(ControlTitles, KeyLetterMarks) {
  // The title-format cases: marks dropped, the last single mark counts.
  struct Case {
    const char *title;
    bool keep;
    const char *stored;
    // Zero-based offset of the key letter in the stored title, or -1 for none. "x&&y&Z" is stored
    // as "x&yZ", so Z is at 3. A doubled mark after a single one cancels the key: "&A&&B" gives
    // -1. With keep set, the text stays as it is and no key is reported.
    int key;
  };
  const Case kCases[] = {
      {"Save &As", false, "Save As", 5}, {"A&&B", false, "A&B", -1}, {"x&&y&Z", false, "x&yZ", 3},
      {"&A&&B", false, "A&B", -1},       {"Save &As", true, "Save &As", -1}, {"End&", false, "End", -1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.title);
    char out[32];
    int key = 0;
    // The result is the stored length, so the string is built from that count and not from a
    // terminator in out.
    const int n = Wctl_strip_title(c.title, static_cast<int>(strlen(c.title)), c.keep, out, &key);
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.stored);
    EXPECT_EQ(key, c.key);
  }
}

TEST_F(Controls, WhatEachKindShows) {
  EXPECT_NE(make(CTL_PUSH_BUTTON, 2, 4, 0, 10, "OK"), 0u);
  // Brackets take two of the ten cells, and the two-letter title is centred in the other eight
  // with three blanks on each side.
  EXPECT_EQ(row(2, 4, 10), "<   OK   >");
  // An OK-role button without a title takes message 1464 and the default role.
  const AHandle ok = make(CTL_PUSH_BUTTON, 3, 4, 0, 10, nullptr, 0x4);
  EXPECT_EQ(row(3, 4, 10), "<   OK   >");
  uint64_t style = 0;
  w_control(CONTROL_GET_STYLE, ok, &style);
  EXPECT_TRUE(style & 0x1);
  CONTROL_PROP p{};
  p.index = 1;
  p.code = 1;
  EXPECT_EQ(w_control(CONTROL_GET_PROP, ok, &p), 1);
  EXPECT_EQ(p.number, 13);
  // A check box with its title first writes a blank left of itself.
  Wabs_putchar('#', 7, 4, 9);
  make(CTL_CHECK_BOX, 4, 10, 0, 10, "Print", 0x2, 1);
  // Reading starts at column 9, one cell left of the control, where the '#' was put. The first
  // blank therefore shows that the cell was overwritten; the title, two blanks and the box fill
  // the ten cells after it.
  EXPECT_EQ(row(4, 9, 11), " Print  [*]");
  make(CTL_RADIO_BUTTON, 5, 4, 0, 0, "One", 0, 1);
  make(CTL_RADIO_BUTTON, 6, 4, 0, 0, "Two", 0, 0);
  EXPECT_EQ(row(5, 4, 7), "(*) One");
  EXPECT_EQ(row(6, 4, 7), "( ) Two");
  make(CTL_LABEL, 7, 4, 0, 0, "Save &As");
  EXPECT_EQ(row(7, 4, 7), "Save As");
  // Text wraps at a blank: "Customer name" needs 13 cells and does not fit in 10, while "name
  // field" fills the second line exactly.
  make(CTL_LABEL, 8, 4, 2, 10, "Customer name field");
  EXPECT_EQ(row(8, 4, 10), "Customer  ");
  EXPECT_EQ(row(9, 4, 10), "name field");
  // With style bit 0x400 the value "abc" shows in capitals. Height and width 0 leave the size to
  // the control, here ten cells with the brackets.
  make(CTL_ENTRY_FIELD, 11, 4, 0, 0, nullptr, 0x400, 0, "abc");
  EXPECT_EQ(row(11, 4, 10), "[ABC     ]");
}

TEST_F(Controls, DestroyBlanksTheCellsAndPositionsOutsideTheWindowAreRefused) {
  const AHandle b = make(CTL_PUSH_BUTTON, 2, 4, 0, 10, "OK");
  ASSERT_NE(b, 0u);
  EXPECT_EQ(w_control(CONTROL_DESTROY, b, nullptr), 1);
  EXPECT_EQ(row(2, 4, 10), "          ");
  // The old handle is still a legal argument after the destroy; the query answers 0.
  EXPECT_EQ(w_control(CONTROL_GET_TYPE, b, nullptr), 0);
  EXPECT_EQ(make(CTL_PUSH_BUTTON, 2, 80, 0, 10, "OK"), 0u);
  EXPECT_EQ(make(CTL_PUSH_BUTTON, 24, 0, 0, 10, "OK"), 0u);
  EXPECT_NE(make(CTL_PUSH_BUTTON, 23, 79, 0, 1, "OK"), 0u);
  // A handle of another class: 0, CONTROL_TERMINATING 1.
  const AHandle canvas = *Aui_w_canvas_id();
  EXPECT_EQ(w_control(CONTROL_GET_TYPE, canvas, nullptr), 0);
  EXPECT_EQ(w_control(CONTROL_TERMINATING, canvas, nullptr), 1);
}

TEST_F(Controls, ATemporaryControlReplacesTheOneInItsPlace) {
  const AHandle a = make(CTL_LABEL, 2, 2, 0, 0, "first", kStyleTemporary);
  const AHandle b = make(CTL_LABEL, 2, 2, 0, 0, "second", kStyleTemporary);
  // Creating b on the same cell ended a, so its handle no longer answers. The permanent label c
  // below survives a second label made on its cell.
  EXPECT_EQ(w_control(CONTROL_GET_TYPE, a, nullptr), 0);
  EXPECT_EQ(w_control(CONTROL_GET_TYPE, b, nullptr), CTL_LABEL);
  const AHandle c = make(CTL_LABEL, 3, 2, 0, 0, "kept", kStylePermanent);
  make(CTL_LABEL, 3, 2, 0, 0, "other", kStylePermanent);
  EXPECT_EQ(w_control(CONTROL_GET_TYPE, c, nullptr), CTL_LABEL);
  // The lifetime bits never change after creation.
  uint64_t s = kStylePermanent;
  // The same variable carries the request in and the answer out: it asks for the permanent bit,
  // then is overwritten with the style really held.
  w_control(CONTROL_SET_STYLE, b, &s);
  w_control(CONTROL_GET_STYLE, b, &s);
  EXPECT_EQ(s & (kStyleTemporary | kStylePermanent), kStyleTemporary);
}

TEST_F(Controls, ExtraDataAndCommentsStayInsideTheirBounds) {
  const AHandle h = make(CTL_LABEL, 2, 2, 0, 0, "x");
  char data[16] = "abcdefgh";
  struct Case {
    int16_t offset, length;
    int result;
  };
  // The extra area holds 8 bytes, and offset plus length may reach 8 but not pass it: 4 + 4 fits,
  // 4 + 5 does not. A length of 0 at offset 8 is accepted, while a negative offset or length is
  // refused.
  const Case kCases[] = {{0, 8, 1}, {4, 4, 1}, {4, 5, 0}, {-1, 2, 0}, {0, -1, 0}, {8, 0, 1}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.offset * 100 + c.length);
    CONTROL_EXTRA e{data, c.offset, c.length};
    EXPECT_EQ(w_control(CONTROL_SET_EXTRA_DATA, h, &e), c.result);
    EXPECT_EQ(w_control(CONTROL_GET_EXTRA_DATA, h, &e), c.result);
  }
  // Comments: import mode only, slots 1 to 36.
  *Aui_WimportMode() = 1;
  const AHandle k = make(CTL_LABEL, 3, 2, 0, 0, "y");
  CONTROL_COMMENT set{36, "note", 4};
  EXPECT_EQ(w_control(CONTROL_SET_COMMENT, k, &set), 1);
  CONTROL_COMMENT get{36, nullptr, 0};
  EXPECT_EQ(w_control(CONTROL_GET_COMMENT, k, &get), 1);
  // The request went in with a null text, so the pointer comes from the call itself and no buffer
  // of the caller is filled.
  EXPECT_STREQ(get.text, "note");
  CONTROL_COMMENT bad{37, "x", 1};
  EXPECT_EQ(w_control(CONTROL_SET_COMMENT, k, &bad), 0);
  EXPECT_EQ(w_control(CONTROL_GET_COMMENT, k, &bad), 0);
  bad.number = 0;
  EXPECT_EQ(w_control(CONTROL_GET_COMMENT, k, &bad), 0);
  *Aui_WimportMode() = 0;
}

TEST_F(Controls, ListBoxColumnPositions) {
  const AHandle h = make(CTL_LIST_BOX, 2, 2, 5, 30, nullptr);
  ASSERT_NE(h, 0u);
  CONTROL_PROP p{};
  p.index = 1;
  p.code = 5;
  // Each call adds one position. The table is kept in ascending order and ended by 0; the second
  // 10 and the 1 report success but leave no entry, so 10, 20, 0 remains.
  for (int v : {20, 10, 10, 1}) {
    p.number = v;
    EXPECT_EQ(w_control(CONTROL_SET_PROP, h, &p), 1) << v;
  }
  WCONTROL *c = Wcontrol_record(h);
  // The property word holds the address of the table as an integer, hence the double cast.
  const auto *t = reinterpret_cast<const int16_t *>(static_cast<uintptr_t>(*Wctl_prop_word(c, 5)));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t[0], 10);
  EXPECT_EQ(t[1], 20);
  EXPECT_EQ(t[2], 0);
  // These 28 values, 21 to 48, join the two already stored and bring the table to 30 positions,
  // the most it takes.
  for (int v = 21; v < 49; ++v) {
    p.number = v;
    EXPECT_EQ(w_control(CONTROL_SET_PROP, h, &p), 1) << v;
  }
  p.number = 60;  // the 31st position
  EXPECT_EQ(w_control(CONTROL_SET_PROP, h, &p), 0);
  // Clearing property 8 frees the alignment table.
  p.code = 8;
  p.text = const_cast<char *>("Right");
  p.text_length = 5;
  EXPECT_EQ(w_control(CONTROL_SET_PROP, h, &p), 1);
  EXPECT_NE(*Wctl_prop_word(c, 8), 0);
  EXPECT_EQ(w_control(CONTROL_CLEAR_PROP, h, &p), 1);
  EXPECT_EQ(*Wctl_prop_word(c, 8), 0);
}

TEST(ControlLists, TabConversionsOfListValues) {
  // Column positions count from 1 and end with 0. The b is the 11th character, on the second
  // position, so the nine blanks before it shrink to one tab, and expanding puts them back.
  const int16_t pos[] = {1, 11, 21, 0};
  int n = 0;
  Wexit_control();
  const char *text = "a         b";
  char *out = Wctl_compress(text, static_cast<int>(strlen(text)), pos, 30, &n);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(std::string(out, static_cast<size_t>(n)), "a\tb");
  char back[40];
  const int m = Wctl_expand("a\tb", 3, pos, 30, back, sizeof back);
  EXPECT_EQ(std::string(back, static_cast<size_t>(m)), "a         b");
  Wexit_control();
}

TEST(ControlRange, WholeNumbersOfTheEntryText) {
  struct Case {
    const char *text;
    int result;
  };
  // 10.5 counts as 11; a text without digits is 0.
  const Case kCases[] = {{"10", 0}, {"1", 0}, {"10.5", 2}, {"10.0", 0}, {"abc", 2}, {"-3", 2}, {"99999999999999999999", 2}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    int64_t v = 0;
    // The result is 0 inside 1 to 10 and 2 outside. "10.5" becomes 11 and "abc" becomes 0, so both
    // are outside; the twenty nines do not fit in 64 bits and must still count as too large.
    EXPECT_EQ(Wctl_range_check(c.text, static_cast<int>(strlen(c.text)), '.', 1, 10, &v), c.result);
  }
}

TEST(ControlRange, MessageTextTakesOnlyTwoNumbers) {
  struct Case {
    const char *format, *want;
  };
  const Case kCases[] = {
      {"Between %d and %d", "Between 1 and 10"},
      {"%s from %ld to %ld 100%", "%s from 1 to 10 100%"},
      {"%d %d %d %s", "1 10 %d %s"},
  };
  for (const Case &c : kCases) {
    char out[64];
    // The first two %d or %ld take the limits in order. Everything else is copied as it stands:
    // %s, a third %d and a lone percent sign at the end.
    Wctl_format_range(out, sizeof out, c.format, 1, 10);
    EXPECT_STREQ(out, c.want);
  }
}

TEST_F(Controls, BarsBecomeLines) {
  struct Case {
    int height, width, want_height, want_width;
  };
  // The longer side stays and the shorter becomes 1, so 6 by 4 turns into a vertical line of 6.
  // Equal sides, as in 3 by 3, give a horizontal line.
  const Case kCases[] = {{6, 4, 6, 1}, {4, 6, 1, 6}, {3, 3, 1, 3}, {5, 1, 5, 1}};
  // Bars need a screen semantics level above 40.
  const auto semantics = *Aui_w_semantics();
  *Aui_w_semantics() = 50;
  int line = 1;
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.height * 10 + c.width);
    const AHandle h = make(CTL_BAR, line, 2, c.height, c.width, nullptr);
    ASSERT_NE(h, 0u);
    // The sizes are read from the control's own record, so this must come before the destroy at
    // the end of the round.
    const WCONTROL *r = Wcontrol_record(h);
    EXPECT_EQ(r->cells.height, c.want_height);
    EXPECT_EQ(r->cells.width, c.want_width);
    line += 6;
    if (line > 18) line = 1;
    w_control(CONTROL_DESTROY, h, nullptr);
  }
  *Aui_w_semantics() = semantics;
}

TEST_F(Controls, EntryFieldValueAndProperties) {
  const AHandle h = make(CTL_ENTRY_FIELD, 2, 2, 0, 0, nullptr, 0, 0, "hello");
  char buf[32];
  // The length goes in as the buffer size and comes back as the length of the value.
  CONTROL_VALUE v{0, buf, sizeof buf};
  EXPECT_EQ(w_control(CONTROL_GET_VALUE, h, &v), 1);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(v.length)), "hello");
  CONTROL_VALUE n{0, const_cast<char *>("new"), 3};
  EXPECT_EQ(w_control(CONTROL_SET_VALUE, h, &n), 1);
  EXPECT_EQ(row(2, 2, 10), "[new     ]");
  // The cursor position: 1 gives offset 0, -1 the end.
  CONTROL_PROP p{};
  p.index = 1;
  p.code = kSpecialBase + 1;
  p.number = -1;
  w_control(CONTROL_SET_PROP, h, &p);
  p.number = 0;
  w_control(CONTROL_GET_PROP, h, &p);
  // Positions read back count from 1, and the end lies after the last character: "new" has three,
  // so -1 became 4.
  EXPECT_EQ(p.number, 4);
  // The range check through the validate operation.
  CONTROL_PROP range{};
  range.index = 1;
  // Property codes depend on the kind of control: 5 and 6 are the lower and upper limit here,
  // while 5 adds a column position in a list box.
  range.code = 5;
  range.number = 1;
  w_control(CONTROL_SET_PROP, h, &range);
  range.code = 6;
  range.number = 10;
  w_control(CONTROL_SET_PROP, h, &range);
  CONTROL_VALUE ten{0, const_cast<char *>("10"), 2};
  w_control(CONTROL_SET_VALUE, h, &ten);
  CONTROL_VALIDATION check{nullptr, 0, -1};
  // The return value says that the operation ran; the verdict is in result, which starts at -1 so
  // that a 0 must have been written.
  EXPECT_EQ(w_control(CONTROL_VALIDATE, h, &check), 1);
  EXPECT_EQ(check.result, 0);
  CONTROL_VALUE big{0, const_cast<char *>("10.5"), 4};
  w_control(CONTROL_SET_VALUE, h, &big);
  w_control(CONTROL_VALIDATE, h, &check);
  EXPECT_EQ(check.result, 2);
}

TEST_F(Controls, CoordinatesComeBackRelativeToTheWindow) {
  const AHandle h = make(CTL_PUSH_BUTTON, 5, 7, 0, 0, "Go");
  CONTROL_COORDS at{};
  EXPECT_EQ(w_control(CONTROL_GET_COORDINATES, h, &at), 1);
  EXPECT_EQ(at.line, 500);
  EXPECT_EQ(at.column, 700);
  int16_t pos[2] = {500, 700};
  EXPECT_EQ(static_cast<AHandle>(w_control(CONTROL_FIND_BY_POSITION, 0, pos)), h);
}

TEST(ControlLines, WrappingAndJoining) {
  std::vector<std::vector<int64_t>> store(4, std::vector<int64_t>(8, 0));
  int64_t *lines[4];
  for (int i = 0; i < 4; ++i) lines[i] = store[static_cast<size_t>(i)].data();
  int cl = -5, cc = -5, last = -5;
  EXPECT_EQ(Wmake_line_array("aaaa bbbb", 9, 4, 6, lines, &cl, &cc, &last), 1);
  auto text = [](const int64_t *cells) {
    std::string s;
    for (int i = 0; cells[i]; ++i) s += static_cast<char>(cells[i]);
    return s;
  };
  // Six cells cannot hold "aaaa bbbb", so the break falls after the blank, which stays on the
  // first line. Each line ends with a zero cell.
  EXPECT_EQ(text(lines[0]), "aaaa ");
  EXPECT_EQ(text(lines[1]), "bbbb");
  EXPECT_EQ(cl, 1);
  EXPECT_EQ(cc, 4);
  EXPECT_EQ(last, 1);
  // Two lines "ab\n" and "cd" joined with CR LF into 10 bytes.
  std::vector<int64_t> a = {'a', 'b', 10, 0}, b = {'c', 'd', 0};
  int64_t *two[2] = {a.data(), b.data()};
  char out[16];
  int offset = 0;
  // The newline cell becomes CR LF, making six bytes of text, and blanks fill up to 10. The offset
  // comes back as 4, where "cd" starts.
  EXPECT_EQ(Wconcat_line_array(out, two, 1, 1, &offset, 1, 0, 10, 1), 10);
  EXPECT_EQ(std::string(out, 10), "ab\r\ncd    ");
  EXPECT_EQ(offset, 4);
}

TEST_F(Controls, EntryDisplayWithPrompting) {
  const std::vector<int64_t> cells = {'a', 'b', 'c', 'd', 0};
  // The underscores expected below depend on this setting, so the test stops here if it differs.
  ASSERT_EQ(ACGetValueByte("SCRN_PROMPT", 0), '_');  // the default prompt character
  Wdisplay_entry_field(cells.data(), 0, 3, 5, 10, 7, -1, -1, 7, 1, 0, nullptr);
  EXPECT_EQ(row(3, 5, 10), "abcd______");
  // With the last two flags swapped the text moves to the right end and blanks, not prompt
  // characters, fill the rest.
  Wdisplay_entry_field(cells.data(), 0, 4, 5, 8, 7, -1, -1, 7, 0, 1, nullptr);
  EXPECT_EQ(row(4, 5, 8), "    abcd");
}

}  // namespace

namespace {

// A recording display host: every request it gets, and a canned answer.
std::vector<int> g_host_calls;
// The record is read as CONTROL_INFO just for a create, since other operations pass other
// structures. It answers 1 to everything and writes nothing back.
int fake_control(int operation, void *, void *record) {
  g_host_calls.push_back(operation);
  if (operation == CONTROL_CREATE) g_host_calls.push_back(static_cast<CONTROL_INFO *>(record)->kind);
  return 1;
}
void fake_goto(int, int) {}

TEST_F(Controls, KindsOnlyADisplayHostDrawsGoToItsHost) {
  // On a terminal a grid cannot be made.
  EXPECT_EQ(make(CTL_GRID, 2, 2, 5, 20, nullptr), 0u);
  AUIRegisterProcedure("Athinapp_w_control", reinterpret_cast<void *>(fake_control));
  AUIRegisterProcedure("Athinapp_w_goto", reinterpret_cast<void *>(fake_goto));
  AUIRegisterProcedure("Athinapp_wb_goto", reinterpret_cast<void *>(fake_goto));
  *Aui_w_application_host() = 1;
  g_host_calls.clear();
  const AHandle h = make(CTL_GRID, 2, 2, 5, 20, nullptr);
  ASSERT_NE(h, 0u);
  // Guards the access to the last two entries. Earlier requests are allowed; what counts is that
  // the create and its kind come last.
  ASSERT_GE(g_host_calls.size(), 2u);
  EXPECT_EQ(g_host_calls[g_host_calls.size() - 2], CONTROL_CREATE);
  EXPECT_EQ(g_host_calls.back(), CTL_GRID);
  // Property 42 is kept here as well, and read back without a request.
  CONTROL_PROP p{};
  p.index = 1;
  p.code = 42;
  p.number = 7;
  g_host_calls.clear();
  EXPECT_EQ(w_control(CONTROL_SET_PROP, h, &p), 1);
  EXPECT_EQ(g_host_calls, std::vector<int>{CONTROL_SET_PROP});
  // Zeroed first, so the 7 read back can only come from the copy kept on this side; the fake host
  // never fills in a record.
  p.number = 0;
  g_host_calls.clear();
  EXPECT_EQ(w_control(CONTROL_GET_PROP, h, &p), 1);
  EXPECT_EQ(p.number, 7);
  EXPECT_TRUE(g_host_calls.empty());
  // The destroy goes to the host.
  g_host_calls.clear();
  EXPECT_EQ(w_control(CONTROL_DESTROY, h, nullptr), 1);
  EXPECT_EQ(g_host_calls, std::vector<int>{CONTROL_DESTROY});
  *Aui_w_application_host() = 0;
  AUIRegisterProcedure("Athinapp_w_control", nullptr);
}

}  // namespace
