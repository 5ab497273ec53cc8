// Multi-line entry fields on a test terminal: typing that wraps, Enter
// that makes a new line (style 0x100) or ends the input, the lines and
// length limits with entry error 2, the cursor keys across lines and the
// value the program reads back.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "kelmo/config.h"
#include "kelmo/dbcs.h"
#include "ui/controls/internal/control.h"
#include "ui/controls/internal/ctlinput.h"
#include "ui/internal/uicfg.h"
#include "ui/internal/testterminal.h"
#include "ui/term/internal/common.h"
#include "zakterm/accept.h"
#include "zakterm/control.h"
#include "zakterm/scrinit.h"
#include "zakterm/termbase.h"
#include "zakterm/uivars.h"

namespace {

// Action words of the edit actions (no key-map class bits).
enum { kDelete = 1, kHome = 4, kEnd = 5, kLeft = 6, kRight = 7, kBackspace = 8, kUp = 15, kDown = 16 };
constexpr int kEnterAction = 0x800;  // the key ends the input

int g_entry_errors[3];
int count_entry_error(int code) {
  if (code >= 0 && code < 3) ++g_entry_errors[code];
  return 0;
}

class MultiLine : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(terminal_.open(
        "t-ml|multi-line test terminal:cm=<%d,%d>:cl=<cl>:ce=<ce>:cd=<cd>:NS:li#24:co#80:\n", "t-ml", 24, 80, true));
    ASSERT_EQ(w_init(""), 0) << Aui_w_errmsg();
    Wdefault_main();
    ACSetValueTinyint("INSERT_MODE", 0, 0);
    memset(g_entry_errors, 0, sizeof g_entry_errors);
    *Aui_w_entry_err() = count_entry_error;
  }
  void TearDown() override {
    ACSetValueTinyint("INSERT_MODE", 0, 0);
    *Aui_w_entry_err() = nullptr;
    if (*Aui_w_initialized()) w_exit(0);
    terminal_.close();
  }
  // A multi-line field at line 3, column 5 showing rows x width cells;
  // property 3 (length) and 4 (lines) when given.
  void field(const char *text, int rows, int width, uint64_t style, int length = 0, int lines = 0) {
    CONTROL_INFO info;
    memset(&info, 0, sizeof info);
    info.version = 1;
    info.kind = CTL_ENTRY_FIELD;
    info.line = 300;
    info.column = 500;
    info.height = rows * 100;
    info.width = width * 100;
    info.style = 0x20 | style;
    h_ = static_cast<AHandle>(w_control(CONTROL_CREATE, 0, &info));
    ASSERT_NE(h_, 0u);
    for (const auto &[code, n] : {std::pair<int, int>{3, length}, {4, lines}}) {
      if (!n) continue;
      CONTROL_PROP p;
      memset(&p, 0, sizeof p);
      p.code = code;
      p.number = n;
      w_control(CONTROL_SET_PROP, h_, &p);
    }
    CONTROL_VALUE v;
    memset(&v, 0, sizeof v);
    v.text = const_cast<char *>(text);
    v.length = static_cast<int32_t>(strlen(text));
    w_control(CONTROL_SET_VALUE, h_, &v);
    c_ = Wcontrol_record(h_);
    ASSERT_NE(c_, nullptr);
    ASSERT_EQ(c_->cells.text_width, width);
    ASSERT_EQ(c_->cells.text_height, rows);
    c_->cells.cur_item = 0;
    c_->cells.cursor_col = c_->cells.text_col;
  }
  // The lines as text, a newline cell as '|'.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (int i = 0; i <= c_->cells.last_item; ++i) {
      std::string s;
      for (int k = 0; c_->cells.lines[i][k]; ++k) s += c_->cells.lines[i][k] == 10 ? '|' : static_cast<char>(c_->cells.lines[i][k]);
      out.push_back(s);
    }
    return out;
  }
  // The cursor as (line, column).
  std::pair<int, int> cursor() const { return {c_->cells.cur_item, c_->cells.cursor_col - c_->cells.text_col}; }
  void at(int line, int column) {
    c_->cells.cur_item = line;
    c_->cells.cursor_col = c_->cells.text_col + column;
  }
  int key(int value, int action = 0) {
    key_ = value;
    return Wctl_edit_key(h_, c_, &key_, action);
  }
  int type(const char *text) {
    int r = 0;
    for (const char *p = text; *p && !r; ++p) r = key(static_cast<unsigned char>(*p));
    return r;
  }
  std::string value() const {
    char buffer[200] = {};
    CONTROL_VALUE v;
    memset(&v, 0, sizeof v);
    v.text = buffer;
    v.length = sizeof buffer - 1;
    w_control(CONTROL_GET_VALUE, h_, &v);
    std::string s(buffer, static_cast<size_t>(v.length));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
  }
  TestTerminal terminal_;
  AHandle h_ = 0;
  WCONTROL *c_ = nullptr;
  int key_ = 0;
};

using Lines = std::vector<std::string>;

TEST_F(MultiLine, TypingWrapsAtTheLastBlankAndShowsEveryLine) {
  ASSERT_NO_FATAL_FAILURE(field("", 3, 10, 0x40));
  EXPECT_EQ(type("hello world again"), 0);
  EXPECT_EQ(lines(), (Lines{"hello ", "world ", "again"}));
  EXPECT_EQ(cursor(), std::make_pair(2, 5));
  EXPECT_EQ(value(), "hello world again");
  // What the screen shows: the text area starts one cell in (the box).
  const int row = c_->cells.text_row, col = c_->cells.text_col;
  int64_t cells[10];
  unsigned char attrs[10];
  Wabs_get_map(cells, attrs, row + 1, col, 6, 1);
  EXPECT_EQ(std::string(cells, cells + 6), "world ");
}

TEST_F(MultiLine, EnterMakesANewLineOnlyWithStyle0x100) {
  ASSERT_NO_FATAL_FAILURE(field("abcdef", 3, 10, 0x40 | 0x100));
  at(0, 3);
  EXPECT_EQ(key(13, kEnterAction), 0);
  EXPECT_EQ(lines(), (Lines{"abc|", "def"}));
  EXPECT_EQ(cursor(), std::make_pair(1, 0));
  EXPECT_EQ(value(), "abc\r\ndef");
  type("X");
  EXPECT_EQ(lines(), (Lines{"abc|", "Xef"})) << "overwriting at the start of the new line";

  ASSERT_NO_FATAL_FAILURE(field("abcdef", 3, 10, 0x40));
  at(0, 3);
  EXPECT_EQ(key(13, kEnterAction), 1) << "without 0x100 Enter ends the input";
  EXPECT_EQ(key_, 13);
  EXPECT_EQ(lines(), (Lines{"abcdef"}));
}

TEST_F(MultiLine, NoRoomForALineIsEntryError2) {
  struct Case {
    const char *what;
    uint64_t style;
    int rows, lines_limit;
  };
  // Two lines: a fixed lines limit on a scrolling field, or the two rows
  // of a field that does not scroll.
  const Case kCases[] = {{"property 4 of 2", 0x40 | 0x100, 3, 2}, {"two rows without 0x40", 0x100, 2, 0}};
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.what);
    memset(g_entry_errors, 0, sizeof g_entry_errors);
    // A full first line leaves the cursor a line of its own below it.
    ASSERT_NO_FATAL_FAILURE(field("first", k.rows, 5, k.style, 0, k.lines_limit));
    at(1, 0);
    key(13, kEnterAction);
    ASSERT_EQ(lines(), (Lines{"first|", ""}));
    type("12345");
    EXPECT_EQ(lines(), (Lines{"first|", "12345"}));
    EXPECT_EQ(cursor(), std::make_pair(1, 4)) << "the cursor stays on the last cell";
    // Enter on the last allowed line and a character for a third line are
    // refused; nothing is lost.
    EXPECT_EQ(key(13, kEnterAction), 0);
    EXPECT_EQ(key_, 0) << "the key does not end the input";
    EXPECT_EQ(g_entry_errors[2], 1);
    ACSetValueTinyint("INSERT_MODE", 0, 1);
    at(1, 2);
    EXPECT_EQ(key('x'), 0);
    EXPECT_EQ(g_entry_errors[2], 2);
    ACSetValueTinyint("INSERT_MODE", 0, 0);
    EXPECT_EQ(lines(), (Lines{"first|", "12345"}));
    // Overwriting within the lines is still taken.
    EXPECT_EQ(key('x'), 0);
    EXPECT_EQ(lines(), (Lines{"first|", "12x45"}));
    w_control(CONTROL_DESTROY, h_, nullptr);
  }
}

TEST_F(MultiLine, EnterAtTheLengthLimitLessOneDoesNothing) {
  ASSERT_NO_FATAL_FAILURE(field("abcd", 3, 10, 0x40 | 0x100, 5));
  at(0, 4);
  EXPECT_EQ(key(13, kEnterAction), 0);
  EXPECT_EQ(key_, 0);
  EXPECT_EQ(lines(), (Lines{"abcd"}));
  EXPECT_EQ(key('e'), 0);
  EXPECT_EQ(key('f'), 0);
  EXPECT_EQ(lines(), (Lines{"abcde"})) << "the length limit holds for typing";
}

TEST_F(MultiLine, CursorKeysCrossTheLines) {
  ASSERT_NO_FATAL_FAILURE(field("", 3, 10, 0x40 | 0x100));
  type("abcdef");
  key(13, kEnterAction);
  type("gh");
  ASSERT_EQ(lines(), (Lines{"abcdef|", "gh"}));
  struct Step {
    int action;
    std::pair<int, int> cursor;
  };
  const Step kSteps[] = {
      {kUp, {0, 2}},    {kEnd, {0, 6}},  {kRight, {1, 0}}, {kLeft, {0, 6}}, {kDown, {1, 2}},
      {kHome, {1, 0}},  {kUp, {0, 0}},   {kLeft, {0, 0}},
  };
  for (const Step &s : kSteps) {
    key(0, s.action);
    EXPECT_EQ(cursor(), s.cursor) << "after action " << s.action;
  }
  // Backspace at the start of a line joins it to the line before; Delete
  // on the newline cell joins it too.
  at(1, 0);
  key(0, kBackspace);
  EXPECT_EQ(lines(), (Lines{"abcdefgh"}));
  EXPECT_EQ(cursor(), std::make_pair(0, 6));
  at(0, 3);
  key(13, kEnterAction);
  ASSERT_EQ(lines(), (Lines{"abc|", "defgh"}));
  at(0, 3);
  key(0, kDelete);
  EXPECT_EQ(lines(), (Lines{"abcdefgh"}));
}

TEST_F(MultiLine, TheViewFollowsTheCursorLine) {
  ASSERT_NO_FATAL_FAILURE(field("", 2, 10, 0x40 | 0x100));
  for (const char *t : {"one", "two", "three"}) {
    type(t);
    key(13, kEnterAction);
  }
  EXPECT_EQ(c_->cells.cur_item, 3);
  EXPECT_EQ(c_->cells.top_item, 2);
  const int row = c_->cells.text_row, col = c_->cells.text_col;
  int64_t cells[5];
  unsigned char attrs[5];
  Wabs_get_map(cells, attrs, row, col, 5, 1);
  EXPECT_EQ(std::string(cells, cells + 5), "three");
  key(0, kUp);
  key(0, kUp);
  EXPECT_EQ(c_->cells.top_item, 1);
}

TEST_F(MultiLine, RefreshLinesDefaultIsSetOnce) {
  ASSERT_NO_FATAL_FAILURE(field("", 3, 10, 0x40));
  ACSetValueShort("SCRN_REFRESH_LINES", 0, -1);
  Wrefresh_edit_lines(c_);
  EXPECT_EQ(ACGetValueShort("SCRN_REFRESH_LINES", 0), Aget_dbc_set() ? 1 : 0);
  ACSetValueShort("SCRN_REFRESH_LINES", 0, 2);
  ACSetValueTinyint("SCRN_REFRESH_MODE", 0, 2);
  EXPECT_EQ(type("abc"), 0);
  EXPECT_EQ(lines(), (Lines{"abc"}));
  ACSetValueTinyint("SCRN_REFRESH_MODE", 0, 1);
  ACSetValueShort("SCRN_REFRESH_LINES", 0, -1);
}

// Double-byte typing (EUC, set 1): the first byte waits in a placeholder,
// the pair never splits across lines, a character without room is refused
// whole with its second byte swallowed, typing over and deleting take both
// halves, and another key between the bytes puts the text back.
TEST_F(MultiLine, DoubleByteCharactersStayWhole) {
  const short saved = Aget_dbc_set();
  Aset_dbc_set(1);
  const std::string kanji = "\xB0\xA1";
  struct Case {
    const char *what;
    const char *text;
    int length;                 // property 3, 0 none
    std::pair<int, int> start;  // cursor (line, column)
    int insert;                 // INSERT_MODE
    Lines lines;                // after the first byte, the second and 'x'
  };
  const Case kCases[] = {
      {"appended", "abc", 0, {0, 3}, 0, {"abc" + kanji, "x"}},
      {"a pair that would end a line goes to the next", "abcd", 0, {0, 4}, 0, {"abcd", kanji + "x"}},
      {"no room for both halves: refused whole", "abcd", 5, {0, 4}, 0, {"abcdx", ""}},
      {"typed over, two cells are taken", "abcd", 0, {0, 1}, 0, {"a" + kanji + "x"}},
      {"inserted", "abcd", 0, {0, 1}, 1, {"a" + kanji + "xb", "cd"}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    ACSetValueTinyint("INSERT_MODE", 0, static_cast<short>(c.insert));
    ASSERT_NO_FATAL_FAILURE(field(c.text, 3, 5, 0x40, c.length));
    at(c.start.first, c.start.second);
    EXPECT_EQ(key(0xB0), 0);
    EXPECT_EQ(key(0xA1), 0);
    EXPECT_EQ(key('x'), 0);
    EXPECT_EQ(lines(), c.lines);
    w_control(CONTROL_DESTROY, h_, nullptr);
  }
  ACSetValueTinyint("INSERT_MODE", 0, 0);

  // The placeholder, then Home between the bytes: the text as it was.
  ASSERT_NO_FATAL_FAILURE(field("ab", 3, 5, 0x40));
  at(0, 1);
  key(0xB0);
  EXPECT_EQ(c_->cells.lines[0][1], 255);
  key(0, kHome);
  EXPECT_EQ(lines(), (Lines{"ab"}));
  w_control(CONTROL_DESTROY, h_, nullptr);

  // Delete and Backspace take both halves.
  ASSERT_NO_FATAL_FAILURE(field("", 3, 5, 0x40));
  type(("a" + kanji + "d" + kanji).c_str());
  ASSERT_EQ(lines(), (Lines{"a" + kanji + "d", kanji}));
  at(0, 1);
  key(0, kDelete);
  EXPECT_EQ(lines(), (Lines{"ad" + kanji}));
  at(0, 4);
  key(0, kBackspace);
  EXPECT_EQ(lines(), (Lines{"ad"}));
  Aset_dbc_set(saved < 0 ? 0 : saved);
}

// Thai marks join the cell before the cursor in a multi-line field too, and
// a mark at the start of a line has nothing to join.
TEST_F(MultiLine, ThaiMarksJoinTheirBase) {
  const unsigned char saved = Wthai;
  Wthai = 1;
  ASSERT_NO_FATAL_FAILURE(field("", 3, 5, 0x40 | 0x100));
  key(0xA1);
  key(0xD4);
  key(0xE8);
  EXPECT_EQ(c_->cells.lines[0][0], 0xA1D4E8);
  EXPECT_EQ(c_->cells.lines[0][1], 0);
  EXPECT_EQ(cursor(), std::make_pair(0, 1));
  key(13, kEnterAction);
  key(0xD4);
  EXPECT_EQ(c_->cells.last_item, 1);
  EXPECT_EQ(c_->cells.lines[1][0], 0) << "refused at the start of a line";
  Wthai = saved;
}

}  // namespace
