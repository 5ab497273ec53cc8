// Fields, characters, windows, pop-ups and boxes on a pseudo-terminal: what
// the screen holds afterwards, read back cell by cell.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

#include "support/memory/internal/test_heap.h"
#include "kelmo/config.h"
#include "kelmo/dbcs.h"
#include "kelmo/handle.h"
#include "ui/internal/canvas.h"
#include "ui/internal/testterminal.h"
#include "ui/internal/uicfg.h"
#include "ui/term/internal/backend.h"
#include "ui/internal/scrmgr.h"
#include "zakterm/accept.h"
#include "zakterm/canvas.h"
#include "zakterm/scrfield.h"
#include "zakterm/scrmgr.h"
#include "zakterm/output.h"
#include "zakterm/scrinit.h"
#include "zakterm/termbase.h"
#include "zakterm/uivars.h"
#include "zakterm/windows.h"

namespace {

const char kDescription[] =
    "t-win|window test terminal:W3=<W3>:W8=<W8>:cm=<%d,%d>:cl=<cl>:ce=<ce>:cd=<cd>:up=U:nd=R:do=D:bc=L:"
    "HI=<HI>:LO=<LO>:UL=<UL>:BL=<BL>:NS:li#24:co#80:\\\n"
    "\t:C1=<f0>:C2=<f1>:C3=<f2>:C4=<f3>:C5=<f4>:C6=<f5>:C7=<f6>:C8=<f7>:"
    "B1=<b0>:B2=<b1>:B3=<b2>:B4=<b3>:B5=<b4>:B6=<b5>:B7=<b6>:B8=<b7>:\n"
    "t-shadow|with shadow characters:GO=<GO>:GF=<GF>:GM=abcdefghijklm:tc=t-win\n";

// Line-drawing classes as the backend numbers its special characters.
enum { kH = 0, kV = 1, kTL = 2, kTR = 3, kBL = 4, kBR = 5, kTeeUp = 6, kTeeDown = 8, kCross = 10 };

class Windows : public ::testing::Test {
 protected:
  void SetUp() override { open_terminal(24, 80); }
  void open_terminal(int lines, int columns, const char *term = "t-win") {
    ASSERT_NO_FATAL_FAILURE(terminal_.open(kDescription, term, lines, columns, true));
    ASSERT_EQ(w_init(""), 0) << Aui_w_errmsg();
    Wdefault_main();
  }
  void TearDown() override {
    if (*Aui_w_initialized()) w_exit(0);
    terminal_.close();
  }
  static int64_t cell(int line, int column) {
    int64_t c = 0;
    unsigned char a = 0;
    Wabs_get_map(&c, &a, line, column, 1, 1);
    return c;
  }
  // The text of a screen line's cells from column to column + n.
  static std::string text(int line, int column, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(cell(line, column + i));
    return s;
  }
  static int64_t special(int k) { return Aui_wb_special()[k]; }
  static int attr(int line, int column) {
    int64_t c = 0;
    unsigned char a = 0;
    Wabs_get_map(&c, &a, line, column, 1, 1);
    return a;
  }
  // Fills the whole screen with a pattern of characters and attributes.
  static void pattern() {
    const int lines = *Aui_wb_height(), columns = *Aui_wb_width();
    for (int l = 0; l < lines; ++l)
      for (int c = 0; c < columns; ++c) {
        const int64_t ch = 'A' + (l * 7 + c) % 26;
        const unsigned char a = static_cast<unsigned char>(1 + (l + c) % 15);
        wb_set_map(&ch, &a, l, c, 1, 1);
      }
  }
  static void snapshot(std::vector<int64_t> &cells, std::vector<unsigned char> &attrs) {
    const int n = *Aui_wb_height() * *Aui_wb_width();
    cells.assign(static_cast<size_t>(n), 0);
    attrs.assign(static_cast<size_t>(n), 0);
    Wabs_get_map(cells.data(), attrs.data(), 0, 0, *Aui_wb_width(), *Aui_wb_height());
  }
  TestTerminal terminal_;
};

// ---- Fields and characters ----

TEST_F(Windows, FieldPaddingJustificationAndPrompt) {
  // Expected cells from the option bits: 0x40 pads in front (right
  // justified), 0x60 shares the pad on both sides, 0x800 + 0x4000 writes
  // leading spaces as prompt characters and pads with them.
  struct Case {
    const char *name;
    const char *text;
    int size, options;
    const char *expected;
  };
  const Case kCases[] = {
      {"bit 6: 8 pads in front", "AB", 10, 0x40, "        AB"},
      {"bits 5 and 6: 4 each side", "AB", 10, 0x60, "    AB    "},
      {"no justification", "AB", 10, 0, "AB        "},
      {"prompt with leading prompt characters", "  7", 5, 2048 + 16384, "__7__"},
      {"prompt only", "  7", 5, 2048, "  7__"},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.name);
    w_display("##########", 2, 0, 10, 0);
    w_display(k.text, 2, 0, k.size, k.options);
    EXPECT_EQ(text(2, 0, 10).substr(0, strlen(k.expected)), k.expected);
  }
}

TEST_F(Windows, APromptFieldPadsWithTheConfiguredPromptCharacter) {
  // SCRN_PROMPT (configuration set 0) replaces the default "_"; a byte
  // above 127 is a character like any other.
  struct Case {
    char prompt;
    int options;
    const char *expected;
  };
  const Case kCases[] = {
      {'*', 2048 + 16384, "**7**"},
      {'*', 2048, "  7**"},
      {static_cast<char>(0xB7), 2048, "  7\xB7\xB7"},
  };
  const char saved = ACGetValueByte("SCRN_PROMPT", 0);
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.expected);
    ACSetValueByte("SCRN_PROMPT", 0, k.prompt);
    w_display("##########", 2, 0, 10, 0);
    w_display("  7", 2, 0, 5, k.options);
    EXPECT_EQ(text(2, 0, 5), k.expected);
  }
  ACSetValueByte("SCRN_PROMPT", 0, saved);
}

TEST_F(Windows, AnEntrysDecimalMarkShowsAsTheNumericPoint) {
  const char saved_mark = *Aui_w_intdec();
  char *saved_chars = *Aui_w_num_chars();
  std::string chars = ",0123456789";
  *Aui_w_intdec() = '.';
  *Aui_w_num_chars() = chars.data();
  Wdisplay_rdp("12.50", 1, 0, 6, 0, 0);
  EXPECT_EQ(text(1, 0, 6), "12,50 ");
  *Aui_w_intdec() = saved_mark;
  *Aui_w_num_chars() = saved_chars;
}

TEST_F(Windows, PrintfSizesItsTextFromTheFormattedLength) {
  // The second string makes the text longer than the local buffer, though
  // the format and the first string are short.
  w_clear();
  const std::string tail(300, 'z');
  w_goto(0, 0);
  w_printf("%s|%s|%d", "a", tail.c_str(), 42);
  EXPECT_EQ(text(0, 0, 3), "a|z");
  EXPECT_EQ(text(3, 0, 80), std::string(62, 'z') + "|42" + std::string(15, ' '));
}

TEST_F(Windows, PrintfWithoutMemoryForALongTextWritesNothing) {
  w_clear();
  w_display("##########", 0, 0, 10, 0);
  const std::string tail(300, 'z');
  w_goto(0, 0);
  {
    kelmo::testing::FailingHeap heap;
    heap.fail_after(0);
    w_printf("%s|%d", tail.c_str(), 42);
  }
  EXPECT_EQ(text(0, 0, 10), "##########");
  int line = -1, column = -1;
  w_here(&line, &column);
  EXPECT_EQ(line, 0);
  EXPECT_EQ(column, 0);
  // A text that fits the local buffer needs no memory.
  {
    kelmo::testing::FailingHeap heap;
    heap.fail_after(0);
    w_printf("%s|%d", "ab", 7);
  }
  EXPECT_EQ(text(0, 0, 10), "ab|7######");
}

TEST_F(Windows, TabWritesBlanksToTheNextStopOfEight) {
  w_display("##########", 0, 0, 10, 0);
  w_goto(0, 5);
  w_putc('\t');
  EXPECT_EQ(text(0, 0, 10), "#####   ##");
  int line = -1, column = -1;
  w_here(&line, &column);
  EXPECT_EQ(column, 8);
}

TEST_F(Windows, OutputAtTheLastColumnWithoutWrappingLocksUntilAGoto) {
  w_window_h(0, 0, 0, 24, 80, W_NO_WRAP, 0);
  w_clear();
  w_goto(3, 79);
  w_putc('x');
  EXPECT_EQ(cell(3, 79), 'x');
  EXPECT_EQ(Wlocked, 1);
  w_putc('y');
  EXPECT_EQ(cell(3, 79), 'x');
  EXPECT_EQ(cell(4, 0), ' ');
  w_goto(4, 0);
  EXPECT_EQ(Wlocked, 0);
  w_putc('z');
  EXPECT_EQ(cell(4, 0), 'z');
}

TEST_F(Windows, ADisplayThatLocksTakesItsUnwrittenCellsFromTheAcceptRoom) {
  w_window_h(0, 0, 0, 24, 80, W_NO_WRAP, 0);
  w_clear();
  Wmax_acpt_size = 50;
  // Five of the eight cells fit before the right edge locks the output.
  w_display("ABCDEFGH", 2, 75, 8, 0);
  EXPECT_EQ(cell(2, 79), 'E');
  EXPECT_EQ(Wmax_acpt_size, 47);
  w_display("XY", 3, 0, 2, 0);
  EXPECT_EQ(Wmax_acpt_size, 47);
}

// ---- Reading the screen and screen fields ----

TEST_F(Windows, ReadingStopsAtTheRightEdgeAndReadsLinesAsTheirClass) {
  w_clear();
  w_display("abcdefghij", 3, 70, 0, 0);
  char buffer[16] = {};
  EXPECT_EQ(w_read(3, 75, 10, buffer), 5);
  EXPECT_EQ(std::string(buffer, 5), "fghij");
  EXPECT_EQ(w_read(24, 0, 10, buffer), 0);  // below the window
  EXPECT_EQ(w_read(0, 80, 10, buffer), 0);
  int count = -1;
  EXPECT_EQ(w_read_wide(3, 78, 10, buffer, &count), 2);
  EXPECT_EQ(count, 2);
  w_box(5, 0, 3, 4, 4);
  EXPECT_EQ(w_read(5, 0, 2, buffer), 2);
  EXPECT_EQ(buffer[0], kTL + 2);
  EXPECT_EQ(buffer[1], kH + 2);  // joined on both sides: a full horizontal line
  // A negative position is the cursor's.
  w_goto(3, 72);
  EXPECT_EQ(w_read(-1, -1, 3, buffer), 3);
  EXPECT_EQ(std::string(buffer, 3), "cde");
}

TEST_F(Windows, WritingOverOrClearingACellFreesItsScreenField) {
  ASSERT_GT(Wregister_Wfield_class(), 0);
  w_clear();
  w_display("abc", 2, 3, 3, 0);
  w_display("def", 2, 10, 3, 0);
  w_display("ghi", 4, 0, 3, 0);
  auto field = [](int line, int column) { return static_cast<WField *>(H_get(WgetScreenField(line, column), Wfield_class)); };
  ASSERT_EQ(field(2, 3)->size, 3);
  // A DISPLAY that starts on the field's cell keeps it and takes its size.
  w_display("XY", 2, 3, 2, 0);
  EXPECT_EQ(field(2, 3)->size, 2);
  // One that covers it from an earlier cell frees it: a new field is made.
  w_display("PQRS", 2, 1, 4, 0);
  EXPECT_EQ(field(2, 3)->size, 0);
  EXPECT_EQ(field(2, 3)->text, nullptr);
  EXPECT_EQ(field(2, 1)->size, 4);
  // Clearing to the end of the line frees the fields from the cursor on.
  w_goto(2, 5);
  w_clreol();
  EXPECT_EQ(field(2, 10)->size, 0);
  EXPECT_EQ(field(2, 1)->size, 4);
  ASSERT_EQ(field(4, 0)->size, 3);
  w_clear();
  EXPECT_EQ(field(2, 1)->size, 0);
  EXPECT_EQ(field(4, 0)->size, 0);
}

TEST_F(Windows, CommentsGoToTheirSlotOfTheFieldAndOthersAreIgnored) {
  ASSERT_GT(Wregister_Wfield_class(), 0);
  EXPECT_EQ(WgetScreenField(2, 3) != 0, true);
  const AHandle h = WgetScreenField(2, 3);
  EXPECT_EQ(WgetScreenField(2, 3), h);
  EXPECT_NE(WgetScreenField(2, 4), h);
  auto *f = static_cast<WField *>(H_get(h, Wfield_class));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->line, 2);
  EXPECT_EQ(f->column, 3);
  struct Case {
    int number;
    const char *text;
    int length;
  };
  // Numbers outside 1 to 36 would be slots outside the field's 36.
  const Case kCases[] = {{1, "first", -1}, {36, "last comment", 4}, {0, "zero", -1}, {37, "past", -1}, {-5, "neg", -1}};
  for (const Case &k : kCases) w_comment(2, 3, k.number, k.text, k.length);
  ASSERT_NE(f->buffers[0], nullptr);
  EXPECT_STREQ(static_cast<char *>(f->buffers[0]), "first");
  ASSERT_NE(f->buffers[35], nullptr);
  EXPECT_STREQ(static_cast<char *>(f->buffers[35]), "last");
  for (int i = 1; i < 35; ++i) EXPECT_EQ(f->buffers[i], nullptr) << i;
  // A negative position names where the last DISPLAY started, not the
  // cursor that the DISPLAY moved on.
  w_display("abc", 2, 3, 3, 0);
  w_goto(10, 10);
  w_comment(-1, -1, 2, "second", -1);
  ASSERT_NE(f->buffers[1], nullptr);
  EXPECT_STREQ(static_cast<char *>(f->buffers[1]), "second");
  w_comment(2, 3, 1, "again", -1);  // the old comment is replaced
  EXPECT_STREQ(static_cast<char *>(f->buffers[0]), "again");
  w_comment(9, 9, 1, "no field", -1);  // fields are not made here
  EXPECT_EQ(H_get(WgetScreenField(9, 9), Wfield_class) != nullptr, true);
  EXPECT_EQ(static_cast<WField *>(H_get(WgetScreenField(9, 9), Wfield_class))->buffers[0], nullptr);
}

// ---- Colour translation ----

TEST_F(Windows, ColourTranslationAndTheIntensityAdjustments) {
  ASSERT_TRUE(Wterm.colour);
  // Each case is compared with the untranslated attribute of the colours
  // and intensity it must give; background intensity is held low (flag 2)
  // so that only the foreground's counts.
  struct Case {
    const char *name;
    int trans, flags, fg, bg, attribute;
    int want_fg, want_bg, want_attribute;
  };
  const Case kCases[] = {
      {"4: white on black becomes black on white", 4, 0, 7, 0, 6, 0, 7, 6},
      {"4: white on blue stays", 4, 0, 7, 4, 6, 7, 4, 6},
      {"5: white on black exchanged", 5, 0, 7, 0, 6, 0, 7, 6},
      {"5: white on red stays", 5, 0, 7, 1, 6, 7, 1, 6},
      {"2: black and white inverted", 2, 0, 7, 1, 6, 0, 1, 6},
      {"2: on black", 2, 0, 3, 0, 6, 3, 7, 6},
      {"3: both black or white", 3, 0, 0, 7, 6, 7, 0, 6},
      {"3: white on green stays", 3, 0, 7, 2, 6, 7, 2, 6},
      {"1: always exchanged", 1, 0, 2, 5, 6, 5, 2, 6},
      {"bit 3 makes a translated foreground low", 1, 8, 2, 5, 7, 5, 2, 6},
      {"bit 1 inverts it", 1, 2, 2, 5, 6, 5, 2, 7},
      {"bits 1 to 3 need a translation", 0, 8, 2, 5, 7, 2, 5, 7},
      {"or bit 4", 0, 8 + 16, 2, 5, 7, 2, 5, 6},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.name);
    Wcolor_trans = 0;
    Wintensity_flags = 0;
    w_set_wind_fg(k.want_fg);
    w_set_wind_bg(k.want_bg);
    const int want = Wassign_attr(k.want_attribute, 2, 1, *Aui_w_canvas_id());
    w_set_wind_fg(k.fg);
    w_set_wind_bg(k.bg);
    Wcolor_trans = static_cast<short>(k.trans);
    Wintensity_flags = static_cast<short>(k.flags);
    EXPECT_EQ(Wassign_attr(k.attribute, 2, 1, *Aui_w_canvas_id()), want);
  }
  Wcolor_trans = 0;
  Wintensity_flags = 0;
}

// ---- Windows and pop-ups ----

TEST_F(Windows, APopUpGivesBackTheScreenByteForByte) {
  pattern();
  std::vector<int64_t> before_cells, after_cells;
  std::vector<unsigned char> before_attrs, after_attrs;
  snapshot(before_cells, before_attrs);
  w_goto(7, 9);
  const WIND parent = *Aui_w_wind();
  const AHandle h = w_window_h(0, 5, 10, 6, 20, W_POPUP + W_BOXED, 0);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(Aui_w_wind()->top, 5);
  EXPECT_EQ(Aui_w_wind()->lines, 6);
  EXPECT_EQ(cell(4, 9), special(kTL));  // the box is drawn around it
  EXPECT_EQ(cell(5, 10), ' ');          // and the window cleared
  w_display("inside", 0, 0, 0, 0);
  w_close_h(h);
  snapshot(after_cells, after_attrs);
  EXPECT_EQ(after_cells, before_cells);
  EXPECT_EQ(after_attrs, before_attrs);
  EXPECT_EQ(memcmp(Aui_w_wind(), &parent, sizeof parent), 0);
  int line = -1, column = -1;
  w_here(&line, &column);
  EXPECT_EQ(line, 7);
  EXPECT_EQ(column, 9);
  EXPECT_EQ(H_get(h, *Aui_w_class_subwin()), nullptr);  // the handle is gone
}

TEST_F(Windows, PopUpOnlySavesAndFreeLeavesTheCells) {
  pattern();
  const int64_t under = cell(3, 3);
  const AHandle h = w_window_h(0, 2, 2, 4, 8, W_POPUP, 0);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(cell(3, 3), under);  // 4096 alone draws nothing
  w_display("XY", 1, 1, 0, 0);
  EXPECT_EQ(cell(3, 3), 'X');
  w_free_h(h);
  EXPECT_EQ(cell(3, 3), 'X');  // free keeps what the pop-up showed
  EXPECT_EQ(Aui_w_wind()->lines, 24);
  // The record form finds its handle; an unknown record does nothing.
  void *record = w_window(2, 2, 4, 8, W_POPUP);
  ASSERT_NE(record, nullptr);
  w_display("QQ", 1, 1, 0, 0);
  int not_a_record = 0;
  w_close(&not_a_record);
  EXPECT_EQ(Aui_w_wind()->top, 2);
  w_close(record);
  EXPECT_EQ(cell(3, 3), 'X');
  EXPECT_EQ(Aui_w_wind()->top, 0);
}

TEST_F(Windows, ABoxedPopUpAtTheCornerShowsOnlyItsRightAndBottomSides) {
  const AHandle h = w_window_h(0, 0, 0, 5, 10, W_POPUP + W_BOXED, 0);
  ASSERT_NE(h, 0u);
  for (int l = 0; l < 5; ++l) EXPECT_EQ(cell(l, 10), special(kV)) << "line " << l;
  for (int c = 0; c < 10; ++c) EXPECT_EQ(cell(5, c), special(kH)) << "column " << c;
  EXPECT_EQ(cell(5, 10), special(kBR));
  EXPECT_EQ(cell(0, 0), ' ');
  w_close_h(h);
}

TEST_F(Windows, WindowsAreClippedToTheScreen) {
  struct Case {
    const char *name;
    int top, left, lines, columns;
    int want_top, want_left, want_lines, want_columns;
  };
  const Case kCases[] = {
      {"top past the last line", 30, 5, 4, 10, 0, 5, 4, 10},
      {"too many lines", 20, 0, 10, 80, 20, 0, 4, 80},
      {"negative sizes", 3, 70, -1, -1, 3, 70, 21, 10},
      {"a window on the last line", 23, 0, 1, 80, 23, 0, 1, 80},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.name);
    w_window_h(0, 0, 0, 24, 80, 0, 0);
    w_window_h(0, k.top, k.left, k.lines, k.columns, 0, 0);
    const WIND &w = *Aui_w_wind();
    EXPECT_EQ(w.top, k.want_top);
    EXPECT_EQ(w.left, k.want_left);
    EXPECT_EQ(w.lines, k.want_lines);
    EXPECT_EQ(w.columns, k.want_columns);
  }
}

TEST_F(Windows, ScrollWrapReverseAndIntensityFromTheOptions) {
  w_window_h(0, 1, 1, 5, 5, W_NO_SCROLL + W_REVERSE + 3, 2);
  const WIND &w = *Aui_w_wind();
  EXPECT_EQ(w.scroll, 0);
  EXPECT_EQ(w.wrap, 1);
  EXPECT_EQ(w.reverse, 1);
  EXPECT_EQ(w.foreground_intensity, 2);
  EXPECT_EQ(w.background_intensity, 1);
}

TEST_F(Windows, ShadowsByStyleWhereTheScreenHasRoom) {
  // A boxed pop-up at (5, 10), 4 x 20: its box takes lines 4 to 9 and
  // columns 9 to 30; the shadow is line 10 from column 10 and column 31
  // from line 5.
  struct Case {
    const char *name;
    int style;
    int64_t corner_bottom_left, bottom, corner_bottom_right, corner_top_right, right;
  };
  const int64_t kKeep = -1;  // the cell keeps the pattern's character
  const Case kCases[] = {
      {"LINES", 3, special(kBL), special(kH), special(kBR), special(kTR), special(kV)},
      {"DIM", 1, kKeep, kKeep, kKeep, kKeep, kKeep},
      {"TALL", 4, ' ', ' ', ' ', ' ', ' '},
      {"BLACK without shadow characters (or on black)", 2, ' ', ' ', ' ', ' ', ' '},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.name);
    ACSetValueTinyint("SCRN_SHADOW_STYLE", 0, static_cast<short>(k.style));
    pattern();
    std::vector<int64_t> before;
    std::vector<unsigned char> attrs;
    snapshot(before, attrs);
    auto was = [&](int l, int c) { return before[static_cast<size_t>(l * 80 + c)]; };
    auto want = [&](int64_t v, int l, int c) { return v == kKeep ? was(l, c) : v; };
    const AHandle h = w_window_h(0, 5, 10, 4, 20, W_POPUP + W_BOXED + W_SHADOW, 0);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(cell(10, 10), want(k.corner_bottom_left, 10, 10));
    EXPECT_EQ(cell(10, 20), want(k.bottom, 10, 20));
    EXPECT_EQ(cell(10, 31), want(k.corner_bottom_right, 10, 31));
    EXPECT_EQ(cell(5, 31), want(k.corner_top_right, 5, 31));
    EXPECT_EQ(cell(7, 31), want(k.right, 7, 31));
    EXPECT_EQ(cell(10, 9), was(10, 9));  // the shadow starts one column in
    EXPECT_EQ(cell(4, 31), was(4, 31));  // and one line down
    w_close_h(h);
    std::vector<int64_t> after;
    snapshot(after, attrs);
    EXPECT_EQ(after, before);
  }
  // Style 0 draws none; at the right edge there is no right column.
  ACSetValueTinyint("SCRN_SHADOW_STYLE", 0, 0);
  pattern();
  const int64_t below = cell(10, 20);
  AHandle h = w_window_h(0, 5, 10, 4, 20, W_POPUP + W_BOXED + W_SHADOW, 0);
  EXPECT_EQ(cell(10, 20), below);
  w_close_h(h);
  ACSetValueTinyint("SCRN_SHADOW_STYLE", 0, 4);
  pattern();
  const int64_t edge = cell(5, 79);
  h = w_window_h(0, 5, 70, 4, 9, W_POPUP + W_BOXED + W_SHADOW, 0);
  EXPECT_EQ(cell(5, 79), special(kV));  // the box's right side, no shadow beside it
  EXPECT_NE(edge, special(kV));
  EXPECT_EQ(cell(10, 75), ' ');  // the bottom shadow is there
  w_close_h(h);
  ACSetValueTinyint("SCRN_SHADOW_STYLE", 0, 2);
}

TEST_F(Windows, TheScreenWidthSwitchesAndARefusedSizeKeepsTheOld) {
  w_set_width(1);
  EXPECT_EQ(*Aui_wb_width(), 132);
  EXPECT_EQ(Aui_w_wind()->columns, 132);
  EXPECT_EQ(Aui_w_wind()->lines, 24);
  w_set_width(0);
  EXPECT_EQ(*Aui_wb_width(), 80);
  EXPECT_EQ(Aui_w_wind()->columns, 80);
  EXPECT_EQ(w_screen_size(30, 80), 0);  // not so many lines
  EXPECT_EQ(*Aui_wb_width(), 80);
  EXPECT_EQ(w_screen_size(0, 0), 1);
}

// ---- Boxes ----

TEST_F(Windows, AJoinedBoxAcrossAVerticalLineShowsTees) {
  struct Case {
    const char *name;
    int style;
    int64_t top, bottom;
  };
  const Case kCases[] = {
      {"joined, inner arms dropped", 260, kTeeUp, kTeeDown},
      {"joined", 132, kCross, kCross},
      {"plain overwrites", 4, kH, kH},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.name);
    w_clear();
    w_box(0, 20, 21, 0, 4);  // a vertical line from line 0 to 20
    ASSERT_EQ(cell(10, 20), special(kV));
    w_box(5, 10, 6, 21, k.style);
    EXPECT_EQ(cell(5, 20), special(k.top));
    EXPECT_EQ(cell(10, 20), special(k.bottom));
    EXPECT_EQ(cell(5, 10), special(kTL));
    EXPECT_EQ(cell(10, 30), special(kBR));
  }
}

TEST_F(Windows, BoxTitlesAreCutToFitWithASpaceEitherSide) {
  // A box 12 wide has 10 cells between its corners; a text of 7 or more
  // is cut to 6. In the expected line "-" is the horizontal line.
  struct Case {
    const char *name;
    const char *title;
    int position;
    const char *expected;  // the top line between the corners
    int recorded;
  };
  const Case kCases[] = {
      {"left", "ab", 1, " ab ------", 1},
      {"right", "ab", 3, "------ ab ", 3},
      {"centred", "ab", 2, "--- ab ---", 2},
      {"cut", "abcdefghij", 1, " abcdef --", 1},
      {"bottom positions stay off the top", "ab", 4, "----------", 0},
  };
  std::string title;
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.name);
    w_clear();
    title = k.title;
    *Aui_w_title() = title.data();
    *Aui_w_ttl_position() = static_cast<int16_t>(k.position);
    w_box(2, 0, 4, 12, 4);
    *Aui_w_title() = nullptr;
    std::string want = k.expected;
    for (char &c : want)
      if (c == '-') c = static_cast<char>(special(kH));
    EXPECT_EQ(text(2, 1, 10), want);
    if (k.position == 4) {
      std::string bottom = " ab ";
      EXPECT_EQ(text(5, 1, 4), bottom);  // the title goes on the bottom line
    }
  }
}

TEST_F(Windows, ModTitleRewritesTheTopLineOfTheBoxedWindow) {
  const AHandle h = w_window_h(0, 5, 5, 4, 20, W_POPUP + W_BOXED, 0);
  ASSERT_NE(h, 0u);
  w_goto(1, 2);
  w_mod_title("Hi", 1);
  EXPECT_EQ(text(4, 4, 6), std::string(1, static_cast<char>(special(kTL))) + " Hi " +
                               static_cast<char>(special(kH)));
  EXPECT_EQ(Aui_w_wind()->top_text_position, 1);
  int line = -1, column = -1;
  w_here(&line, &column);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(column, 2);
  EXPECT_EQ(*Aui_w_title(), nullptr);
  w_close_h(h);
}

// On a screen of more than 100 lines a pop-up's area does not fit the
// two-digit fields of its geometry text; it still comes back whole.
class TallScreen : public Windows {
 protected:
  void SetUp() override { open_terminal(120, 80); }
};

TEST_F(TallScreen, APopUpBelowLine100IsGivenBack) {
  ASSERT_EQ(*Aui_wb_height(), 120);
  pattern();
  std::vector<int64_t> before_cells, after_cells;
  std::vector<unsigned char> before_attrs, after_attrs;
  snapshot(before_cells, before_attrs);
  const AHandle h = w_window_h(0, 104, 3, 12, 30, W_POPUP + W_BOXED, 0);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(Aui_w_wind()->top, 104);
  EXPECT_EQ(cell(103, 2), special(kTL));
  const char *geometry = static_cast<const char *>(H_get(h, *Aui_w_class_subwin())) + 4;
  EXPECT_EQ(std::string(geometry, 16).substr(6, 2), "99");  // the field is full, not overrun
  w_close_h(h);
  snapshot(after_cells, after_attrs);
  EXPECT_EQ(after_cells, before_cells);
  EXPECT_EQ(after_attrs, before_attrs);
}

}  // namespace

namespace {

// A terminal with the two shadow characters.
class ShadowCharacters : public Windows {
 protected:
  void SetUp() override { open_terminal(24, 80, "t-shadow"); }
};

TEST_F(ShadowCharacters, TheBlackShadowKeepsTheBackgroundsItCovers) {
  ASSERT_NE(special(11), 0);
  ASSERT_NE(special(12), 0);
  ACSetValueTinyint("SCRN_SHADOW_STYLE", 0, 2);
  // Blue under the bottom shadow, green beside the box's top right corner,
  // black at (10, 20).
  for (int c = 0; c < 40; ++c) {
    const int64_t ch = '#';
    const unsigned char blue = 0x47, green = 0x27, plain = 0x07;
    wb_set_map(&ch, c == 20 ? &plain : &blue, 10, c, 1, 1);
    wb_set_map(&ch, &green, 4, c, 1, 1);
  }
  const AHandle h = w_window_h(0, 5, 10, 4, 20, W_POPUP + W_BOXED + W_SHADOW, 0);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(cell(10, 12), special(11));
  EXPECT_EQ(attr(10, 12), 0x40);  // blue background, black foreground
  EXPECT_EQ(cell(10, 20), ' ');   // a black background gives a space
  EXPECT_EQ(cell(4, 31), special(12));
  EXPECT_EQ(attr(4, 31), 0x20);
  EXPECT_EQ(cell(6, 31), ' ');
  w_close_h(h);
  EXPECT_EQ(attr(10, 12), 0x47);
}

}  // namespace

namespace {

// Writes bytes as single cells from (line, column).
void put_bytes(int line, int column, const std::vector<int> &bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    const int64_t ch = bytes[i];
    const unsigned char a = 0x07;
    wb_set_map(&ch, &a, line, column + static_cast<int>(i), 1, 1);
  }
}

TEST_F(Windows, DoubleByteStartsAreCountedInPairsFromTheRun) {
  struct Case {
    const char *name;
    int set;
    std::vector<int> bytes;  // from column 0 of line 2
    std::vector<int> starts;  // Wcheck_dbc_high of each column
  };
  const Case kCases[] = {
      // EUC: every byte 0xA1-0xFE can be either half.
      {"pairs of ambiguous bytes", 4, {'a', 0xA4, 0xA2, 0xA4, 0xA4, 'b'}, {0, 1, 0, 1, 0, 0}},
      {"an odd run ends with a lone byte", 4, {0xA4, 0xA2, 0xA4, 'x'}, {1, 0, 0, 0}},
      // EUC-JP: 0x8E is a first byte only.
      {"a first byte only", 1, {0x8E, 'x', 'y'}, {1, 0, 0}},
      {"single-byte text", 0, {0xA4, 0xA2}, {0, 0}},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.name);
    Aset_dbc_set(k.set);
    w_clear();
    put_bytes(2, 0, k.bytes);
    for (size_t c = 0; c < k.starts.size(); ++c)
      EXPECT_EQ(Wcheck_dbc_high(2, static_cast<int>(c)), k.starts[c]) << "column " << c;
  }
  EXPECT_EQ(Wcheck_dbc_high(2, -1), 0);  // left of the screen
  Aset_dbc_set(0);
}

TEST_F(Windows, APopUpUnderDoubleBytesBlanksTheCharactersItsEdgesCut) {
  Aset_dbc_set(4);
  w_clear();
  // A window at columns 10 to 19 covers 9 to 20 with the double-byte
  // columns: the character at 8-9 and the one at 20-21 are cut there.
  put_bytes(6, 8, {0xA4, 0xA2});
  put_bytes(6, 20, {0xA4, 0xA4});
  put_bytes(7, 14, {0xA4, 0xA2});  // inside: kept
  const AHandle h = w_window_h(0, 5, 10, 3, 10, W_POPUP, 0);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(text(6, 8, 2), "  ");
  EXPECT_EQ(text(6, 19, 3), "   ");
  EXPECT_EQ(cell(7, 14), 0xA4);
  EXPECT_EQ(w_closing, 0);
  w_close_h(h);
  EXPECT_EQ(w_closing, 0);
  // The area was saved before the repair: its cells come back as they
  // were, the cell outside it stays blank.
  EXPECT_EQ(cell(6, 9), 0xA2);
  EXPECT_EQ(cell(6, 8), ' ');
  Aset_dbc_set(0);
}

}  // namespace

namespace {

TEST_F(Windows, KanaPairsAndThaiClustersAreOneCellEach) {
  struct Case {
    const char *name;
    int set, thai;
    const char *text;
    int size, options;
    std::vector<int64_t> cells;  // from column 0 of line 1
  };
  const Case kCases[] = {
      {"EUC-JP half-width kana", 1, 0, "\x8e\xb1X", 0, 0, {36352 + 0xB1, 'X'}},
      {"kana counts one cell when placed right", 1, 0, "\x8e\xb1X", 5, 0x40, {' ', ' ', ' ', 36352 + 0xB1, 'X'}},
      {"0x8E outside the kana set", 4, 0, "\x8e\xb1", 0, 0, {0x8E, 0xB1}},
      {"Thai base, upper vowel and tone; base and vowel", 0, 1, "\xa1\xd4\xe8\xa2\xd1Z", 0, 0,
       {0xA1 * 65536 + 0xD4 * 256 + 0xE8, 0xA2 * 256 + 0xD1, 'Z'}},
      {"Thai off", 0, 0, "\xa2\xd1", 0, 0, {0xA2, 0xD1}},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.name);
    Aset_dbc_set(k.set);
    Wthai = static_cast<unsigned char>(k.thai);
    w_clear();
    w_display(k.text, 1, 0, k.size, k.options);
    for (size_t i = 0; i < k.cells.size(); ++i) EXPECT_EQ(cell(1, static_cast<int>(i)), k.cells[i]) << i;
  }
  // The character collector of w_putc makes the same cells.
  Aset_dbc_set(1);
  Wthai = 1;
  w_clear();
  w_goto(2, 0);
  w_puts("\x8e\xb1\xa1\xd4\xe8\xa2\xd1\xa3");
  EXPECT_EQ(cell(2, 0), 36352 + 0xB1);
  EXPECT_EQ(cell(2, 1), 0xA1 * 65536 + 0xD4 * 256 + 0xE8);
  EXPECT_EQ(cell(2, 2), 0xA2 * 256 + 0xD1);
  EXPECT_EQ(cell(2, 3), 0xA3);  // the last base is not held back
  Wthai = 0;
  Aset_dbc_set(0);
}

TEST_F(Windows, ADoubleByteCharacterTheEdgeWouldCutGoesToTheNextLine) {
  Aset_dbc_set(4);
  w_clear();
  w_display("a\xa4\xa2" "b", 3, 78, 0, 0);
  EXPECT_EQ(cell(3, 78), 'a');
  EXPECT_EQ(cell(3, 79), ' ');
  EXPECT_EQ(cell(4, 0), 0xA4);
  EXPECT_EQ(cell(4, 1), 0xA2);
  EXPECT_EQ(cell(4, 2), 'b');
  Aset_dbc_set(0);
  w_display("a\xa4\xa2" "b", 6, 78, 0, 0);  // single-byte text is cut anywhere
  EXPECT_EQ(cell(6, 79), 0xA4);
}

TEST_F(Windows, AFormFeedClearsTheWindowWhenSetAndTheFieldRemembersTheDisplay) {
  Wform_feed = 1;
  w_clear();
  w_display("zz", 10, 0, 0, 0);
  w_display("AB\fCD", 3, 3, 0, 0);
  EXPECT_EQ(cell(10, 0), ' ');
  EXPECT_EQ(text(0, 0, 2), "CD");
  Wform_feed = 0;
  ASSERT_GT(Wregister_Wfield_class(), 0);
  w_display("hello", 4, 4, 8, 0);
  auto *f = static_cast<WField *>(H_get(WgetScreenField(4, 4), Wfield_class));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->size, 8);
  ASSERT_NE(f->text, nullptr);
  EXPECT_STREQ(f->text, "hello");
  w_display(nullptr, 4, 4, 3, 4);
  EXPECT_EQ(f->size, 3);
  EXPECT_STREQ(f->text, "hello");  // a display without text keeps it
}

}  // namespace

namespace {

TEST_F(Windows, SystemSizesAnswerOnlyCodesOneAndTwo) {
  int words[4] = {-1, -1, -1, -1};
  EXPECT_EQ(w_systemsize(3, 1, words), 0);
  EXPECT_EQ(words[0], -1);
  EXPECT_EQ(w_systemsize(1, 1, words), 1);  // the character backend's answer
  EXPECT_EQ(words[0], 100);
  EXPECT_EQ(words[1], 1);
  w_icon("icon");  // a character terminal has no icon: nothing happens
  w_icon(nullptr);
}

}  // namespace
