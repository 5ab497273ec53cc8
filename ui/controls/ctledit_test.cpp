// Entry-field editing and the control entry on a test terminal: typing
// with insert and overwrite, the selection, the edit actions at the edges
// of the text, tab blanks, the numeric restriction, and the default and
// cancel buttons that Enter and Escape click.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "kelmo/config.h"
#include "kelmo/dbcs.h"
#include "ui/controls/internal/control.h"
#include "ui/controls/internal/ctlinput.h"
#include "ui/internal/context.h"
#include "ui/internal/uicfg.h"
#include "ui/internal/testterminal.h"
#include "zakterm/accept.h"
#include "zakterm/control.h"
#include "zakterm/events.h"
#include "zakterm/keymap.h"
#include "zakterm/scrinit.h"
#include "zakterm/scrmgr.h"
#include "zakterm/uivars.h"

namespace {

const char kDescription[] =
    "t-edit|edit test terminal:cm=<%d,%d>:cl=<cl>:ce=<ce>:cd=<cd>:NS:li#24:co#80:\n";

// Action words of the edit actions (no key-map class bits).
enum { kDelete = 1, kEraseField = 2, kHome = 4, kEnd = 5, kLeft = 6, kRight = 7, kBackspace = 8,
       kToggleInsert = 14, kEraseAll = 21, kDefaultNext = 25 };

int g_entry_errors[3];
int count_entry_error(int code) {
  if (code >= 0 && code < 3) ++g_entry_errors[code];
  return 0;
}

class Edit : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(terminal_.open(kDescription, "t-edit", 24, 80, true));
    ASSERT_EQ(w_init(""), 0) << Aui_w_errmsg();
    Wdefault_main();
    ACSetValueTinyint("INSERT_MODE", 0, 0);
    memset(g_entry_errors, 0, sizeof g_entry_errors);
  }
  void TearDown() override {
    ACSetValueTinyint("INSERT_MODE", 0, 0);
    *Aui_w_entry_err() = nullptr;
    if (*Aui_w_initialized()) w_exit(0);
    terminal_.close();
  }
  // An entry field at line 3, column 5, showing width cells, declared
  // length (0: none), holding text.
  AHandle field(const char *text, int width, int declared, uint64_t style = 0) {
    CONTROL_INFO info;
    memset(&info, 0, sizeof info);
    info.version = 1;
    info.kind = CTL_ENTRY_FIELD;
    info.line = 300;
    info.column = 500;
    info.height = 100;
    info.width = width * 100;
    info.style = style;
    info.value.text = const_cast<char *>(text);
    info.value.length = static_cast<int32_t>(strlen(text));
    const AHandle h = static_cast<AHandle>(w_control(CONTROL_CREATE, 0, &info));
    if (declared) {
      CONTROL_PROP p;
      memset(&p, 0, sizeof p);
      p.code = 3;
      p.number = declared;
      w_control(CONTROL_SET_PROP, h, &p);
    }
    c_ = Wcontrol_record(h);
    h_ = h;
    return h;
  }
  std::string value() const {
    std::string s;
    for (int i = 0; c_->cells.value && c_->cells.value[i]; ++i) s += static_cast<char>(c_->cells.value[i]);
    return s;
  }
  void at(int offset) {
    c_->cells.sel_start_col = c_->cells.sel_end_col = -1;
    c_->cells.cursor_col = c_->cells.text_col + offset - c_->cells.h_scroll;
  }
  // One key: a typed character (action 0) or an edit action.
  int key(int value, int action = 0) {
    key_ = value;
    return Wctl_edit_key(h_, c_, &key_, action);
  }
  int type(const char *text) {
    int r = 0;
    for (const char *p = text; *p && !r; ++p) r = key(static_cast<unsigned char>(*p));
    return r;
  }
  int offset() const { return Wcalc_cursor_offset(c_); }
  TestTerminal terminal_;
  AHandle h_ = 0;
  WCONTROL *c_ = nullptr;
  int key_ = 0;
};

TEST_F(Edit, FullFieldOverwriteAndInsert) {
  // A field of 5 holding ABCDE: End goes to the last cell, x replaces E;
  // insert mode refuses a key in the full field; after E is deleted, x at
  // C shifts the rest right.
  field("ABCDE", 5, 5);
  at(0);
  EXPECT_EQ(key(0, kEnd), 0);
  EXPECT_EQ(offset(), 4);
  EXPECT_EQ(key('x'), 0);
  EXPECT_EQ(value(), "ABCDx");
  EXPECT_EQ(offset(), 4) << "the cursor stays on the last cell";
  EXPECT_EQ(c_->cells.last_filled, 1);

  c_->cells.value[4] = 'E';
  ACSetValueTinyint("INSERT_MODE", 0, 1);
  at(2);
  key('x');
  EXPECT_EQ(value(), "ABCDE");
  at(4);
  key(0, kDelete);
  EXPECT_EQ(value(), "ABCD");
  at(2);
  key('x');
  EXPECT_EQ(value(), "ABxCD");
}

TEST_F(Edit, AutoTerminationWhenFull) {
  field("ABCD", 5, 5, 0x4000);
  at(4);
  WautoTerminated = 0;
  EXPECT_EQ(key('E'), 1);
  EXPECT_EQ(key_, 0);
  EXPECT_EQ(WautoTerminated, 1);
}

TEST_F(Edit, TypingReplacesTheSelection) {
  field("ABCD", 10, 10);
  c_->cells.sel_start_row = c_->cells.sel_end_row = 0;
  c_->cells.sel_start_col = 1;
  c_->cells.sel_end_col = 2;
  key('x');
  EXPECT_EQ(value(), "AxD");
  EXPECT_EQ(offset(), 2);
  // Backspace with a selection cuts only the selection.
  c_->cells.sel_start_col = 0;
  c_->cells.sel_end_col = 0;
  key(0, kBackspace);
  EXPECT_EQ(value(), "xD");
}

TEST_F(Edit, TabTypesBlanksToTheNextStop) {
  struct Case {
    int at;
    int blanks;
  };
  const Case kCases[] = {{3, 5}, {8, 8}, {0, 8}};
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.at);
    field("", 30, 30, 0x200);
    std::string text(static_cast<size_t>(k.at), 'a');
    type(text.c_str());
    EXPECT_EQ(key(9, 2065), 0);
    EXPECT_EQ(value(), text + std::string(static_cast<size_t>(k.blanks), ' '));
    EXPECT_EQ(offset(), k.at + k.blanks);
    w_control(CONTROL_DESTROY, h_, nullptr);
  }
}

TEST_F(Edit, TabThatCannotReachItsStopStaysInTheText) {
  // Ten cells: from offset 6 the stop at 8 is reached; from 9 the one blank
  // fills the last cell and the expansion ends there.
  field("abcdefghi", 10, 10, 0x200);
  at(9);
  EXPECT_EQ(key(9, 2065), 0);
  EXPECT_EQ(value(), "abcdefghi ");
  EXPECT_EQ(c_->cells.value[10], 0);
  EXPECT_EQ(key(9, 2065), 0) << "a full text refuses the blank";
  EXPECT_EQ(value(), "abcdefghi ");
}

TEST_F(Edit, ActionsAtTheEdges) {
  field("ABC", 10, 10);
  at(3);
  EXPECT_EQ(key(0, kBackspace), 0);
  EXPECT_EQ(value(), "AB");
  at(0);
  *Aui_w_exception() = 1;
  EXPECT_EQ(key(0, kBackspace), 0);
  EXPECT_EQ(value(), "AB");
  EXPECT_EQ(*Aui_w_exception(), 0);
  EXPECT_EQ(key(0, kLeft), 0);
  EXPECT_EQ(offset(), 0);
  key(0, kRight);
  EXPECT_EQ(offset(), 1);
  key(0, kHome);
  EXPECT_EQ(offset(), 0);
  key(0, kEraseField);
  EXPECT_EQ(value(), "");
}

TEST_F(Edit, EraseAllEndsWithMinus21) {
  field("ABC", 10, 10);
  at(1);
  EXPECT_EQ(key(0, kEraseAll), 1);
  EXPECT_EQ(key_, -21);
  EXPECT_EQ(value(), "");
}

TEST_F(Edit, DefaultNextKeepsOrCutsAndTravels) {
  const int travel = w_travel_ok(1);
  field("ABCD", 10, 10);
  at(0);
  EXPECT_EQ(key(0, kDefaultNext), 1);
  EXPECT_EQ(value(), "ABCD");
  EXPECT_EQ(*Aui_w_travel_key(), kDefaultNext);
  at(2);
  EXPECT_EQ(key(0, kDefaultNext), 1);
  EXPECT_EQ(value(), "AB");
  w_travel_ok(travel);
}

TEST_F(Edit, InsertToggles) {
  field("", 10, 10);
  ACSetValueTinyint("INSERT_MODE", 0, 2);
  key(0, kToggleInsert);
  EXPECT_EQ(ACGetValueTinyint("INSERT_MODE", 0), 0);
  key(0, kToggleInsert);
  EXPECT_EQ(ACGetValueTinyint("INSERT_MODE", 0), 1);
}

TEST_F(Edit, NumericFieldCallsTheEntryErrorCallback) {
  field("", 10, 10, 0x20000);
  *Aui_w_entry_err() = count_entry_error;
  EXPECT_EQ(key('a'), 0);
  EXPECT_EQ(value(), "");
  EXPECT_EQ(g_entry_errors[1], 1);
  key('5');
  EXPECT_EQ(value(), "5");
}

TEST_F(Edit, FieldWithoutDeclaredLengthGrows) {
  field("", 10, 0);
  std::string text(600, 'q');
  EXPECT_EQ(type(text.c_str()), 0);
  EXPECT_EQ(value(), text);
  EXPECT_GE(c_->cells.value_size, 600);
  EXPECT_GT(c_->cells.h_scroll, 0) << "the view follows the cursor";
}

TEST_F(Edit, EnterAndEscapeClickTheRoleButtons) {
  field("ABC", 10, 10);
  CONTROL_INFO info;
  memset(&info, 0, sizeof info);
  info.version = 1;
  info.kind = CTL_PUSH_BUTTON;
  info.line = 500;
  info.column = 500;
  info.style = 0x1;
  info.id = 10;
  info.title = "OK";
  info.title_length = 2;
  const AHandle ok = static_cast<AHandle>(w_control(CONTROL_CREATE, 0, &info));
  info.column = 2000;
  info.style = 0x2;
  info.id = 20;
  info.title = "Cancel";
  info.title_length = 6;
  const AHandle cancel = static_cast<AHandle>(w_control(CONTROL_CREATE, 0, &info));
  ASSERT_TRUE(ok && cancel);
  EXPECT_EQ(Wctl_role_button(1), ok);
  EXPECT_EQ(Wctl_role_button(2), cancel);
  struct Case {
    int key, action;
    AHandle button;
  };
  const Case kCases[] = {{13, W_ACTION_TERMINATE, ok}, {27, W_ACTION_EXCEPTION | 0, cancel}};
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.key);
    at(1);
    EXPECT_EQ(key(k.key, k.action), 1);
    EXPECT_EQ(key_, -102);
    WEVENT e;
    ASSERT_TRUE(Weventinfo(&e));
    EXPECT_EQ(e.type, 4);
    EXPECT_EQ(e.control, k.button);
    EXPECT_EQ(e.id, k.button == ok ? 10 : 20);
  }
}

}  // namespace

namespace {

TEST(MessageBoxSize, FromTheTextAndTheButtons) {
  // Widths from the box-size rule: L + 4, S + 11 when that is not above
  // S + 10, the screen's columns less 2 when the box would not fit, at
  // least 24.
  struct Case {
    const char *text;
    int buttons_width, columns;
    int newlines, longest, width, label_width;
  };
  const std::string sixty(60, 'm');
  const Case kCases[] = {
      {"123456789", 2, 80, 0, 9, 24, 9},            // 13 > 12, raised to 24
      {"a\nbb\nccc", 2, 80, 2, 3, 24, 3},          // three lines: 7 high
      {sixty.c_str(), 2, 40, 0, 60, 38, 36},        // cut to the screen
      {"", 9, 80, 0, 0, 24, 0},                     // Yes/No/Cancel: 20 raised to 24
      {"0123456789012345678901234", 14, 80, 0, 25, 29, 25},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.text);
    int n = -1, l = -1, t = -1;
    Wmsgbox_measure(k.text, &n, &l, &t);
    EXPECT_EQ(n, k.newlines);
    EXPECT_EQ(l, k.longest);
    EXPECT_EQ(t, static_cast<int>(strlen(k.text)));
    int label = -1;
    EXPECT_EQ(Wmsgbox_width(l, k.buttons_width, k.columns, &label), k.width);
    EXPECT_EQ(label, k.label_width);
  }
}

TEST(MessageBoxResult, ByStyleAndButton) {
  // Escape answers the last button: 1 for OK, 2 for Yes/No, 3 for the two
  // with Cancel.
  EXPECT_EQ(Wmsgbox_result(0, 0), 1);
  EXPECT_EQ(Wmsgbox_result(1, 1), 2);
  EXPECT_EQ(Wmsgbox_result(2, 1), 3);
  EXPECT_EQ(Wmsgbox_result(3, 2), 3);
  EXPECT_EQ(Wmsgbox_result(1, 0), 1);
  EXPECT_EQ(Wmsgbox_result(3, 1), 2);
  EXPECT_EQ(Wmsgbox_result(0x200, 0), 1) << "other bits change nothing";
}

// Double-byte typing (EUC-JP, lead and trail bytes 0xA1 to 0xFE): the
// first byte waits as "." until the second completes the character in two
// cells; a character that would not fit inside the length limit is refused
// whole (its second byte swallowed), and a key between the bytes takes the
// waiting one back.
TEST_F(Edit, DoubleByteCharactersStayInsideTheLimit) {
  const short saved = Aget_dbc_set();
  Aset_dbc_set(1);
  const std::string kanji = "\xB0\xA1";
  field("", 5, 5);
  EXPECT_EQ(key(0xB0), 0);
  EXPECT_EQ(c_->cells.value[0], 255) << "the first byte waits";
  EXPECT_EQ(key(0xA1), 0);
  EXPECT_EQ(value(), kanji);
  EXPECT_EQ(offset(), 2);
  w_control(CONTROL_DESTROY, h_, nullptr);

  // The last cell of the text: no room for both halves.
  field("abcd", 5, 5);
  at(4);
  EXPECT_EQ(key(0xB0), 0);
  EXPECT_EQ(key(0xA1), 0) << "the second byte is swallowed";
  EXPECT_EQ(value(), "abcd");
  EXPECT_EQ(c_->cells.value[5], 0);
  key('x');
  EXPECT_EQ(value(), "abcdx") << "typing goes on";
  w_control(CONTROL_DESTROY, h_, nullptr);

  // Insert mode with one free cell: refused; overwrite at C takes C and D.
  field("abcd", 5, 5);
  ACSetValueTinyint("INSERT_MODE", 0, 1);
  at(0);
  key(0xB0);
  key(0xA1);
  EXPECT_EQ(value(), "abcd");
  ACSetValueTinyint("INSERT_MODE", 0, 0);
  at(2);
  key(0xB0);
  key(0xA1);
  EXPECT_EQ(value(), "ab" + kanji);
  EXPECT_EQ(offset(), 4);
  w_control(CONTROL_DESTROY, h_, nullptr);

  // An edit action between the bytes puts back the cell typed over.
  field("ab", 5, 5);
  at(1);
  key(0xB0);
  EXPECT_EQ(c_->cells.value[1], 255);
  key(0, kHome);
  EXPECT_EQ(value(), "ab");
  Aset_dbc_set(saved < 0 ? 0 : saved);
}

// Delete on the first half of a double-byte character takes both halves;
// on a single-byte character only that one.
TEST_F(Edit, DeleteTakesADoubleByteCharacterWhole) {
  const short saved = Aget_dbc_set();
  Aset_dbc_set(1);
  const std::string kanji = "\xB0\xA1";
  struct Case {
    int at;
    int action;
    std::string want;
  };
  const Case kCases[] = {
      {1, kDelete, "ayz"},               // on the first half
      {0, kDelete, kanji + "yz"},        // a single-byte cell before it
      {3, kDelete, "a" + kanji + "z"},   // a single-byte cell after it
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.at);
    field(("a" + kanji + "yz").c_str(), 10, 10);
    at(c.at);
    EXPECT_EQ(key(0, c.action), 0);
    EXPECT_EQ(value(), c.want);
    EXPECT_EQ(c_->cells.value[c.want.size()], 0) << "the freed cells are empty";
    w_control(CONTROL_DESTROY, h_, nullptr);
  }
  Aset_dbc_set(saved < 0 ? 0 : saved);
}

// Thai typing (TIS-620): KO KAI 0xA1, SARA I 0xD4 (above), MAI EK 0xE8
// (tone), SARA AM 0xD3, SARA AA 0xD2. A mark joins the cell before the
// cursor; nothing joins in the first column; SARA AM needs a plain base;
// a SARA AM that can no longer follow what precedes it becomes SARA AA.
TEST_F(Edit, ThaiMarksJoinTheCellBeforeTheCursor) {
  const unsigned char saved = Wthai;
  Wthai = 1;
  struct Case {
    const char *what;
    std::vector<std::pair<int, int>> keys;  // (key, action)
    std::vector<int64_t> cells;
    int offset;
  };
  const Case kCases[] = {
      {"vowel and tone join their base", {{0xA1, 0}, {0xD4, 0}, {0xE8, 0}}, {0xA1D4E8}, 1},
      {"a mark in the first column is refused", {{0xD4, 0}, {0xA1, 0}}, {0xA1}, 1},
      {"SARA AM without a base is refused", {{0xD3, 0}}, {}, 0},
      {"SARA AM after a joined cell is refused", {{0xA1, 0}, {0xD4, 0}, {0xD3, 0}}, {0xA1D4}, 1},
      {"SARA AM takes a column of its own", {{0xA1, 0}, {0xD3, 0}}, {0xA1, 0xD3}, 2},
      {"a tone joined before SARA AM turns it into SARA AA",
       {{0xA1, 0}, {0xD3, 0}, {0, kLeft}, {0xE8, 0}}, {0xA1E8, 0xD2}, 1},
      {"a deletion that leaves SARA AM at the cursor turns it into SARA AA",
       {{'x', 0}, {0xA1, 0}, {0xD3, 0}, {0, kLeft}, {0, kLeft}, {0, kDelete}}, {'x', 0xD2}, 1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    field("", 10, 10);
    for (const auto &[k, action] : c.keys) key(k, action);
    std::vector<int64_t> cells;
    for (int i = 0; c_->cells.value && c_->cells.value[i]; ++i) cells.push_back(c_->cells.value[i]);
    EXPECT_EQ(cells, c.cells);
    EXPECT_EQ(offset(), c.offset);
    w_control(CONTROL_DESTROY, h_, nullptr);
  }
  // The program reads the packed cell back as its three bytes.
  field("", 10, 10);
  key(0xA1);
  key(0xD4);
  key(0xE8);
  char buffer[16] = {};
  CONTROL_VALUE v;
  memset(&v, 0, sizeof v);
  v.text = buffer;
  v.length = sizeof buffer - 1;
  w_control(CONTROL_GET_VALUE, h_, &v);
  EXPECT_EQ(std::string(buffer, 3), "\xA1\xD4\xE8");
  Wthai = saved;
}

}  // namespace
