// The selection in texts, word wrap of multi-line fields, and the key
// letters that move the focus: a press and a drag select, typing replaces
// the selection, cutting removes it; lines that an edit left too long or
// too short are re-flowed; a label's letter reaches the control after it.
#include <gtest/gtest.h>

#include "kelmo/config.h"

#include <string>

#include "ui/controls/internal/control.h"
#include "ui/controls/internal/ctlinput.h"
#include "ui/controls/internal/ctltest.h"
#include "ui/term/internal/common.h"
#include "zakterm/events.h"
#include "zakterm/uivars.h"

namespace {

class Texts : public ControlScreen {
 protected:
  static std::string text(const WCONTROL *c) {
    std::string r;
    for (int i = 0; c->cells.value && c->cells.value[i]; ++i) r += static_cast<char>(c->cells.value[i]);
    return r;
  }
  static std::string line(const WCONTROL *c, int i) {
    std::string r;
    for (const int64_t *p = c->cells.lines[i]; p && *p; ++p) r += static_cast<char>(*p);
    return r;
  }
  static void set_line(WCONTROL *c, int i, const char *t) {
    memset(c->cells.lines[i], 0, static_cast<size_t>(c->cells.width + 2) * 8u);
    for (int k = 0; t[k]; ++k) c->cells.lines[i][k] = static_cast<unsigned char>(t[k]);
  }
};

TEST_F(Texts, DragSelectsAndTypingReplacesTheSelection) {
  const AHandle h = make(CTL_ENTRY_FIELD, 3, 5, 1, 10, nullptr, 0, 0, "ABCDEF");
  WCONTROL *c = Wcontrol_record(h);
  const WCtlCells &s = c->cells;
  // A press on C and a release without moving: no selection, cursor on C.
  Wtext_press_at(c, s.text_row, s.text_col + 2);
  Wfinish_mouse_selection(c, s.text_row, s.text_col + 2);
  EXPECT_EQ(s.sel_start_col, -1);
  EXPECT_EQ(s.cursor_col, s.text_col + 2);
  // From C to E, and from E back to C: the same selection.
  for (const int from : {2, 4}) {
    SCOPED_TRACE(from);
    Wtext_press_at(c, s.text_row, s.text_col + from);
    Wtext_drag_to(c, s.text_row, s.text_col + 6 - from);
    EXPECT_EQ(s.sel_start_col, 2);
    EXPECT_EQ(s.sel_end_col, 4);
  }
  int key = 'x';
  EXPECT_EQ(Wctl_edit_key(h, c, &key, 0), 0);
  EXPECT_EQ(text(c), "ABxF");
  // Cutting C to E of ABCDEF leaves ABF, the cursor after B.
  CONTROL_VALUE v{0, const_cast<char *>("ABCDEF"), 6};
  w_control(CONTROL_SET_VALUE, h, &v);
  Wtext_press_at(c, s.text_row, s.text_col + 2);
  Wtext_drag_to(c, s.text_row, s.text_col + 4);
  int length = 6;
  int64_t *current = nullptr;
  EXPECT_EQ(Wcut_text_selection(c, &length, &current), 1);
  EXPECT_EQ(text(c), "ABF");
  EXPECT_EQ(length, 3);
  EXPECT_EQ(Wcalc_cursor_offset(c), 2);
  EXPECT_EQ(Wcut_text_selection(c, &length, &current), 0) << "nothing left to cut";
  // A drag past the text ends on its last character.
  Wtext_press_at(c, s.text_row, s.text_col);
  Wtext_drag_to(c, s.text_row, s.text_col + 9);
  EXPECT_EQ(s.sel_end_col, 2);
}

TEST_F(Texts, MultiLineTextWrapsAtBlanks) {
  const AHandle h = make(CTL_ENTRY_FIELD, 3, 5, 4, 6, nullptr, 0x20, 0, "aaaa bbbb cccc");
  WCONTROL *c = Wcontrol_record(h);
  ASSERT_TRUE(c->cells.lines);
  EXPECT_EQ(c->cells.last_item, 2);
  EXPECT_EQ(line(c, 0), "aaaa ");
  EXPECT_EQ(line(c, 1), "bbbb ");
  EXPECT_EQ(line(c, 2), "cccc");
  // Lines cut in the middle of words are re-flowed.
  set_line(c, 0, "aaaa b");
  set_line(c, 1, "bbb cc");
  set_line(c, 2, "cc");
  c->cells.cur_item = 0;
  c->cells.cursor_col = c->cells.text_col + 6;
  EXPECT_EQ(Wword_wrap(c, 0), 1);
  EXPECT_EQ(line(c, 0), "aaaa ");
  EXPECT_EQ(line(c, 1), "bbbb ");
  EXPECT_EQ(line(c, 2), "cccc");
  EXPECT_EQ(Wword_wrap(c, 0), 0) << "lines whose breaks are right stay";
  // A text whose lines limit is 1 is never re-flowed.
  int last = 0;
  EXPECT_FALSE(Wwrap_needed(c->cells.lines, &last, 0, 6, 6, 1));
}

TEST_F(Texts, WordWrapBufferHoldsEveryByteOfWideCells) {
  // Cells of three bytes each over the whole width: the joined text is
  // three times the cell count and must still fit the work buffer.
  const AHandle h = make(CTL_ENTRY_FIELD, 3, 5, 3, 6, nullptr, 0x20, 0, "");
  WCONTROL *c = Wcontrol_record(h);
  ASSERT_TRUE(c->cells.lines);
  for (int i = 0; i < c->cells.line_capacity && i < 3; ++i)
    for (int k = 0; k < 6; ++k) c->cells.lines[i][k] = 0x8E00 + 'a' + k;
  c->cells.last_item = 2;
  c->cells.cur_item = 0;
  c->cells.cursor_col = c->cells.text_col + 6;
  Wword_wrap(c, 'z');
  SUCCEED() << "no write past the work buffer (checked by the sanitizer)";
}

TEST_F(Texts, KeyLettersMoveTheFocus) {
  WremoveEvents(4);
  make(CTL_LABEL, 2, 2, 1, 8, "&Name");
  const AHandle entry = make(CTL_ENTRY_FIELD, 2, 12, 1, 10, nullptr);
  EXPECT_EQ(Wctl_key_event('q'), 0) << "no control has the letter";
  const int r = Wctl_key_event('N');
  EXPECT_TRUE(r == 0 || r == -4) << r;
  WEVENT e;
  ASSERT_EQ(Weventinfo(&e), 1);
  EXPECT_EQ(e.type, 3) << "Cmd-Goto";
  EXPECT_EQ(e.control, entry) << "the label's letter reaches the field after it";
  EXPECT_EQ(Wctl_mouse_event(19788), -1) << "a release is never handled here";
}

}  // namespace

namespace {

// Typing into a multi-line field: each character goes to its line; a word
// that no longer fits moves to the next line.
TEST_F(Texts, TypingWrapsWordsAtTheWidth) {
  const AHandle h = make(CTL_ENTRY_FIELD, 3, 5, 4, 6, nullptr, 0x20, 0, "");
  WCONTROL *c = Wcontrol_record(h);
  ASSERT_TRUE(c->cells.lines);
  for (const char *p = "aaaa bbbb cccc"; *p; ++p) {
    int key = static_cast<unsigned char>(*p);
    ASSERT_EQ(Wctl_edit_lines_key(h, c, &key, 0), 0) << *p;
  }
  EXPECT_EQ(c->cells.last_item, 2);
  EXPECT_EQ(line(c, 0), "aaaa ");
  EXPECT_EQ(line(c, 1), "bbbb ");
  EXPECT_EQ(line(c, 2), "cccc");
  EXPECT_EQ(c->cells.cur_item, 2);
  EXPECT_EQ(c->cells.cursor_col, c->cells.text_col + 4);
  const int mode = ACGetValueTinyint("INSERT_MODE", 0);
  ACSetValueTinyint("INSERT_MODE", 0, 1);
  // Inserted into the last line, which keeps room: only that line changes.
  c->cells.cursor_col = c->cells.text_col + 1;
  int key = 'x';
  Wctl_edit_lines_key(h, c, &key, 0);
  EXPECT_EQ(line(c, 1), "bbbb ");
  EXPECT_EQ(line(c, 2), "cxccc");
  EXPECT_EQ(c->cells.cursor_col, c->cells.text_col + 2);
  // Into the first line: its word no longer fits and goes down, and the
  // words after it follow.
  c->cells.cur_item = 0;
  c->cells.cursor_col = c->cells.text_col + 2;
  key = 'y';
  Wctl_edit_lines_key(h, c, &key, 0);
  EXPECT_EQ(line(c, 0), "aayaa ");
  key = 'z';
  Wctl_edit_lines_key(h, c, &key, 0);
  EXPECT_EQ(line(c, 0), "aayzaa");
  EXPECT_EQ(line(c, 1), " bbbb ");
  EXPECT_EQ(line(c, 2), "cxccc");
  ACSetValueTinyint("INSERT_MODE", 0, static_cast<int16_t>(mode));
}

}  // namespace
