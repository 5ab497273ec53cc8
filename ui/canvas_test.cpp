// The canvas class and its character backend on a pseudo-terminal: kinds
// and their limits, bars, sizes and cell sizes, frames, the stacking chain,
// comments and extra data, boxes and scroll bars as the screen shows them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "kelmo/config.h"
#include "ui/internal/accept.h"
#include "ui/internal/canvas.h"
#include "ui/internal/testterminal.h"
#include "ui/internal/scrmgr.h"
#include "ui/term/internal/backend.h"
#include "ui/term/internal/chbox.h"
#include "ui/term/internal/common.h"
#include "zakterm/accept.h"
#include "zakterm/canvas.h"
#include "zakterm/events.h"
#include "zakterm/scrinit.h"
#include "zakterm/termbase.h"
#include "zakterm/uivars.h"
#include "zakterm/windows.h"

namespace {

const char kDescription[] =
    "t-canvas|canvas test terminal:cm=<%d,%d>:cl=<cl>:ce=<ce>:cd=<cd>:NS:li#24:co#80:\n";

void *arg(uint32_t h) { return reinterpret_cast<void *>(static_cast<uintptr_t>(h)); }

class Canvases : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(terminal_.open(kDescription, "t-canvas", 24, 80, true));
    ASSERT_EQ(w_init(""), 0) << Aui_w_errmsg();
    Wdefault_main();
  }
  void TearDown() override {
    if (*Aui_w_initialized()) w_exit(0);
    terminal_.close();
  }
  static CANVAS_PARAMS params(int kind, int lines, int columns) {
    CANVAS_PARAMS p;
    memset(&p, 0, sizeof p);
    p.version = 1;
    p.kind = static_cast<int16_t>(kind);
    p.row = -9999;
    p.column = -9999;
    p.lines = static_cast<int16_t>(lines);
    p.columns = static_cast<int16_t>(columns);
    return p;
  }
  static uint32_t create(CANVAS_PARAMS p) {
    return static_cast<uint32_t>(w_canvas(CANVAS_CREATE, nullptr, &p));
  }
  static int64_t cell(int line, int column) {
    int64_t c = 0;
    unsigned char a = 0;
    Wabs_get_map(&c, &a, line, column, 1, 1);
    return c;
  }
  static int64_t special(int k) { return Aui_wb_special()[k]; }
  TestTerminal terminal_;
};

TEST_F(Canvases, TheStandardWindowIsTheOnlyOneAndSurvivesDestroy) {
  const uint32_t main = static_cast<uint32_t>(w_canvas(CANVAS_GET_MAIN, nullptr, nullptr));
  ASSERT_NE(main, 0u);
  EXPECT_EQ(create(params(3, 0, 0)), 0u);
  EXPECT_EQ(static_cast<uint32_t>(w_canvas(CANVAS_GET_MAIN, nullptr, nullptr)), main);
  EXPECT_EQ(w_canvas(CANVAS_DESTROY, arg(main), nullptr), 0);
  EXPECT_EQ(w_canvas(CANVAS_IS_A_CANVAS, arg(main), nullptr), 1);
  // A handle of another class is no canvas, whatever the code.
  const int subwin = static_cast<int>(w_window_h(0, 1, 1, 2, 2, W_POPUP, 0));
  ASSERT_NE(subwin, 0);
  EXPECT_EQ(w_canvas(CANVAS_IS_A_CANVAS, arg(static_cast<uint32_t>(subwin)), nullptr), 0);
  EXPECT_EQ(w_canvas(157, nullptr, nullptr), 0);
  w_free_h(static_cast<AHandle>(subwin));
}

TEST_F(Canvases, AtMostFiveBarsAndDestroyingOnePacksTheRest) {
  uint32_t bars[5];
  for (uint32_t &b : bars) {
    b = create(params(4, 0, 0));
    ASSERT_NE(b, 0u);
    // A bar makes its parent current again.
    ASSERT_EQ(static_cast<uint32_t>(w_canvas(CANVAS_GET_CURRENT, nullptr, nullptr)), Wmain_canvas);
  }
  EXPECT_EQ(create(params(4, 0, 0)), 0u) << "a sixth bar";
  ASSERT_EQ(w_canvas(CANVAS_DESTROY, arg(bars[1]), nullptr), 1);
  const CANVAS *m = Wcanvas_record(Wmain_canvas);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->bar_count, 4);
  const AHandle want[5] = {bars[0], bars[2], bars[3], bars[4], 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(m->bars[i], want[i]) << "slot " << i;
  // A bar's activation is its parent's.
  EXPECT_EQ(static_cast<uint32_t>(w_canvas(CANVAS_GET_ACTIVATABLE, arg(bars[0]), nullptr)), Wmain_canvas);
}

TEST_F(Canvases, SizesInHundredthsAndTheirLimits) {
  const uint32_t h = create(params(2, 1250, 2000));
  ASSERT_NE(h, 0u);
  int32_t size[2] = {0, 0};
  w_canvas(CANVAS_GET_SIZE, arg(h), size);
  EXPECT_EQ(size[0], 1250);
  EXPECT_EQ(size[1], 2000);
  struct Case {
    int32_t lines, columns;
    int result;
    int32_t want_lines, want_columns;
  };
  // The limits are below 20100 line-hundredths and 30100 column-hundredths;
  // a zero word keeps that dimension.
  const Case kCases[] = {
      {20100, 2000, 0, 1250, 2000},
      {1000, 30100, 0, 1250, 2000},
      {1000, 0, 1, 1000, 2000},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.lines << " x " << c.columns);
    int32_t words[4] = {c.lines, c.columns, 0, 0};
    EXPECT_EQ(w_canvas(CANVAS_SET_SIZE, arg(h), words), c.result);
    w_canvas(CANVAS_GET_SIZE, arg(h), size);
    EXPECT_EQ(size[0], c.want_lines);
    EXPECT_EQ(size[1], c.want_columns);
  }
}

TEST_F(Canvases, HalvingTheCellHeightDoublesTheLines) {
  CANVAS_PARAMS p = params(2, 1250, 2000);
  p.cell_height = 16;
  p.cell_width = 8;
  const uint32_t h = create(p);
  ASSERT_NE(h, 0u);
  int32_t cells[2] = {8, 8};  // width, height
  ASSERT_EQ(w_canvas(CANVAS_SET_CELL_SIZE, arg(h), cells), 1);
  int32_t size[2] = {0, 0};
  w_canvas(CANVAS_GET_SIZE, arg(h), size);
  EXPECT_EQ(size[0], 2500);
  EXPECT_EQ(size[1], 2000);
  w_canvas(CANVAS_GET_CELL_SIZE, arg(h), cells);
  EXPECT_EQ(cells[0], 8);
  EXPECT_EQ(cells[1], 8);
}

TEST_F(Canvases, AFrameOfMoreThan65280CellsIsRefused) {
  EXPECT_EQ(create(params(2, 25600, 25600)), 0u) << "256 x 256";
  const uint32_t h = create(params(2, 25500, 25600));
  EXPECT_NE(h, 0u) << "255 x 256";
}

TEST_F(Canvases, ACentredBoxedWindowAndItsTitle) {
  CANVAS_PARAMS p = params(2, 500, 2000);
  p.style = 0xC;
  p.title = "ABC";
  p.title_position = 2;
  const uint32_t h = create(p);
  ASSERT_NE(h, 0u);
  const CANVAS *c = Wcanvas_record(h);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->frame_top, 8);
  EXPECT_EQ(c->frame_left, 29);
  EXPECT_EQ(c->frame_lines, 7);
  EXPECT_EQ(c->frame_columns, 22);
  EXPECT_EQ(c->content_top, 9);
  EXPECT_EQ(c->content_left, 30);
  // The window is active and on top: its frame is on the screen.
  EXPECT_EQ(static_cast<uint32_t>(w_canvas(CANVAS_LAST_ACTIVE, nullptr, nullptr)), h);
  EXPECT_EQ(Wcanvas_chain_top(), h);
  EXPECT_EQ(cell(8, 29), special(2));
  // Lead (22 - 3 - 4) / 2 = 7 line pieces, a blank, then the title.
  EXPECT_EQ(cell(8, 37), kBlankCell);
  EXPECT_EQ(cell(8, 38), 'A');
  EXPECT_EQ(cell(14, 50), special(5));
  // Closing it gives the main window back as the active one and repaints.
  ASSERT_EQ(w_canvas(CANVAS_DESTROY, arg(h), nullptr), 1);
  EXPECT_EQ(static_cast<uint32_t>(w_canvas(CANVAS_LAST_ACTIVE, nullptr, nullptr)), Wmain_canvas);
  EXPECT_EQ(cell(8, 29), kBlankCell);
}

TEST_F(Canvases, ModalActivationDisablesOthersAndModelessUndoesExactlyThat) {
  const uint32_t a = create(params(2, 500, 1000));
  CANVAS_PARAMS modeless = params(2, 500, 1000);
  modeless.style = kStyleModeless;
  const uint32_t b = create(modeless);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  // b (modeless) is active; a, a modal window, is activated again: the
  // others are disabled by the activation, main among them.
  ASSERT_EQ(w_canvas(CANVAS_ACTIVATE, arg(a), nullptr), 1);
  EXPECT_TRUE(Wcanvas_record(b)->state & kCanvasModalDisabled);
  EXPECT_TRUE(Wcanvas_record(Wmain_canvas)->state & kCanvasModalDisabled);
  // While the modal window is active nothing else can be enabled.
  EXPECT_EQ(w_canvas(CANVAS_ENABLE, arg(b), nullptr), 0);
  // A window disabled by hand stays disabled after a modeless activation.
  w_canvas(CANVAS_DESTROY, arg(a), nullptr);
  const uint32_t c = create(params(2, 500, 1000));
  w_canvas(CANVAS_ACTIVATE, arg(b), nullptr);
  EXPECT_FALSE(Wcanvas_record(Wmain_canvas)->state & kCanvasModalDisabled);
  w_canvas(CANVAS_DISABLE, arg(c), nullptr);
  w_canvas(CANVAS_ACTIVATE, arg(b), nullptr);
  EXPECT_TRUE(Wcanvas_record(c)->state & kCanvasDisabled);
}

TEST_F(Canvases, ExtraDataAndCommentsAreBounded) {
  CANVAS_PARAMS p = params(2, 500, 1000);
  p.extra_size = 24;
  const uint32_t h = create(p);
  ASSERT_NE(h, 0u);
  char in[24], out[24];
  for (int i = 0; i < 24; ++i) in[i] = static_cast<char>('a' + i);
  memset(out, '.', sizeof out);
  struct Case {
    int16_t offset, length;
    int result;
  };
  const Case kCases[] = {{0, 24, 1}, {20, 4, 1}, {20, 5, 0}, {24, 1, 0}, {-1, 2, 0}, {0, -1, 0}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.offset << "+" << c.length);
    CANVAS_EXTRA set = {in, c.offset, c.length};
    EXPECT_EQ(w_canvas(CANVAS_SET_EXTRA_DATA, arg(h), &set), c.result);
    CANVAS_EXTRA get = {out, c.offset, c.length};
    EXPECT_EQ(w_canvas(CANVAS_GET_EXTRA_DATA, arg(h), &get), c.result);
  }
  EXPECT_EQ(memcmp(in, out, 24), 0);
  // Outside import mode comments are not kept.
  CANVAS_COMMENT comment = {0, 1, "note", 4};
  EXPECT_EQ(w_canvas(CANVAS_SET_COMMENT, arg(h), &comment), 1);
  EXPECT_EQ(w_canvas(CANVAS_GET_COMMENT, arg(h), &comment), 0);
  EXPECT_EQ(comment.text, nullptr);
}

TEST_F(Canvases, CommentSlotsOneTo36InImportMode) {
  *Aui_WimportMode() = 1;
  const uint32_t h = create(params(2, 500, 1000));
  ASSERT_NE(h, 0u);
  for (int slot : {0, 37, -1}) {
    CANVAS_COMMENT c = {0, slot, "x", 1};
    EXPECT_EQ(w_canvas(CANVAS_SET_COMMENT, arg(h), &c), 0) << slot;
  }
  CANVAS_COMMENT set = {0, 36, "last slot", 9};
  EXPECT_EQ(w_canvas(CANVAS_SET_COMMENT, arg(h), &set), 1);
  CANVAS_COMMENT get = {0, 36, nullptr, 0};
  EXPECT_EQ(w_canvas(CANVAS_GET_COMMENT, arg(h), &get), 1);
  EXPECT_STREQ(get.text, "last slot");
  EXPECT_EQ(get.length, 9);
  w_canvas(CANVAS_DESTROY, arg(h), nullptr);
  *Aui_WimportMode() = 0;
}

TEST_F(Canvases, PropertiesOneToSixAnd16391) {
  const uint32_t h = create(params(2, 500, 1000));
  struct Case {
    int32_t property;
    int64_t value;
    int result;
  };
  // Property 6 is an action its style must allow; 7 does not exist.
  const Case kCases[] = {{1, 3, 1}, {5, 9, 1}, {6, 21, 0}, {7, 1, 0}, {16391, 4, 1}};
  for (const Case &c : kCases) {
    CANVAS_PROP p;
    memset(&p, 0, sizeof p);
    p.one = 1;
    p.property = c.property;
    p.value = c.value;
    EXPECT_EQ(w_canvas(CANVAS_SET_PROP, arg(h), &p), c.result) << c.property;
  }
  const CANVAS *c = Wcanvas_record(h);
  EXPECT_EQ(c->properties[0], 3);
  EXPECT_EQ(c->properties[4], 9);
}

TEST_F(Canvases, VisibilityFollowsTheStackingChain) {
  const uint32_t h = create(params(2, 500, 2000));
  ASSERT_NE(h, 0u);
  // Centred 5 x 20 at row 9, column 30: main is covered there.
  EXPECT_EQ(Wcanvas_visible(Wmain_canvas, 10, 35), 0);
  EXPECT_EQ(Wcanvas_visible(Wmain_canvas, 0, 0), 1);
  EXPECT_EQ(Wcanvas_visible(h, 10, 35), 1);
  EXPECT_EQ(Wcanvas_click(10, 35), h);
  EXPECT_EQ(Wcanvas_click(0, 0), Wmain_canvas);
  // A cell covered only by a hidden canvas is visible.
  w_canvas(CANVAS_HIDE, arg(h), nullptr);
  EXPECT_EQ(Wcanvas_visible(Wmain_canvas, 10, 35), 1);
  EXPECT_EQ(Wcanvas_visible(h, 10, 35), 0);
  EXPECT_EQ(Wcanvas_click(10, 35), Wmain_canvas);
}

TEST_F(Canvases, TheLockRegionIsInScreenPositions) {
  CANVAS_PARAMS p = params(2, 500, 2000);
  p.style = kStyleCellPosition;
  p.row = 5;
  p.column = 10;
  const uint32_t h = create(p);
  ASSERT_NE(h, 0u);
  Wcanvas_lock_region(h, 2, 1, 4, 2);
  const CANVAS *c = Wcanvas_record(h);
  EXPECT_EQ(c->lock_left, 12);
  EXPECT_EQ(c->lock_top, 6);
  EXPECT_EQ(c->lock_right, 15);
  EXPECT_EQ(c->lock_bottom, 7);
}

TEST_F(Canvases, BoxWithACentredTitleAndAScrollBar) {
  // 20 x 3 at (2, 1): corner, 6 line pieces, blank, "ABC", blank, 7 line
  // pieces, corner.
  Wdraw_box(1, 2, 20, 3, "ABC", 2, 7, 0, 1, -1, 0, 0, nullptr);
  std::vector<int64_t> want;
  want.push_back(special(2));
  for (int i = 0; i < 6; ++i) want.push_back(special(0));
  want.push_back(kBlankCell);
  for (char ch : std::string("ABC")) want.push_back(ch);
  want.push_back(kBlankCell);
  for (int i = 0; i < 7; ++i) want.push_back(special(0));
  want.push_back(special(3));
  ASSERT_EQ(want.size(), 20u);
  for (int k = 0; k < 20; ++k) EXPECT_EQ(cell(2, 1 + k), want[static_cast<size_t>(k)]) << k;
  EXPECT_EQ(cell(4, 1), special(4));
  EXPECT_EQ(cell(3, 20), special(1));
  // Vertical, height 10, thumb position 2 and size 3: up arrow, two track
  // cells, three thumb cells, three track cells, down arrow.
  Wdraw_scroll_bar(60, 5, 1, 10, 7, 2, 3, 7, 0);
  const int g[10] = {6, 10, 10, 11, 11, 11, 10, 10, 10, 7};
  for (int r = 0; r < 10; ++r) EXPECT_EQ(cell(5 + r, 60), wb_gui_special[g[r]]) << r;
}

TEST_F(Canvases, BoxSidesAndShadowLines) {
  struct Case {
    const char *what;
    int sides;
    int64_t top_left, top_right, bottom_right;
  };
  // Sides 5: top and bottom with corners, no right column between them.
  Wdraw_box(1, 2, 10, 4, nullptr, 2, 7, 0, 5, -1, 0, 0, nullptr);
  EXPECT_EQ(cell(2, 1), special(2));
  EXPECT_EQ(cell(2, 10), special(3));
  EXPECT_NE(cell(3, 10), special(1));
  EXPECT_EQ(cell(5, 10), special(5));
  // The LINES shadow of a 10 x 5 rectangle: the box takes 9 x 4 cells.
  ACSetValueTinyint("SCRN_SHADOW_STYLE", 0, 3);
  Wdraw_box(20, 10, 10, 5, nullptr, 2, 7, kStyleBox | kStyleShadow, 1, -1, 0, 0, nullptr);
  EXPECT_EQ(cell(10, 28), special(3)) << "box corner";
  EXPECT_EQ(cell(11, 29), special(3)) << "shadow corner";
  EXPECT_EQ(cell(12, 29), special(1));
  EXPECT_EQ(cell(14, 21), special(4));
  EXPECT_EQ(cell(14, 29), special(5));
  ACSetValueTinyint("SCRN_SHADOW_STYLE", 0, 2);
}

TEST_F(Canvases, CellTextMeasures) {
  const int64_t cells[] = {'a', 'b', 'c', 'd', 'e', 0};
  EXPECT_EQ(Wdata_length(cells, 3), 3);
  EXPECT_EQ(Wdata_length(cells, 10), 5);
  EXPECT_EQ(Wdata_length(cells, 0), 0);
  EXPECT_EQ(Wdata_dbc_high(cells, 0), 0);
  EXPECT_EQ(Wdata_dbc_high(cells, -1), 0);
}

}  // namespace

namespace {

TEST_F(Canvases, AFloatingWindowsTitleChangesThroughModTitle) {
  CANVAS_PARAMS p = params(2, 500, 2000);
  p.style = 0xC;
  p.title = "OLD";
  p.title_position = 2;
  const uint32_t h = create(p);
  ASSERT_NE(h, 0u);
  w_mod_title("NEW", -2);  // any negative position but -1: the current canvas
  char *title = nullptr;
  w_canvas(CANVAS_GET_TITLE, arg(h), &title);
  ASSERT_NE(title, nullptr);
  EXPECT_STREQ(title, "NEW");
  EXPECT_EQ(cell(8, 38), 'N');
  w_mod_title("MAIN", -1);
  w_canvas(CANVAS_GET_TITLE, arg(Wmain_canvas), &title);
  EXPECT_STREQ(title, "MAIN");
}

TEST_F(Canvases, AWindowMovedInsideACanvasIsRemembered) {
  EXPECT_EQ(w_canvas(CANVAS_SUBWIN_MOVED, nullptr, nullptr), 0);
  w_window_h(0, 0, 0, 24, 80, 0, 0);  // the same origin: not moved
  EXPECT_EQ(w_canvas(CANVAS_SUBWIN_MOVED, nullptr, nullptr), 0);
  w_window_h(0, 3, 4, 5, 10, 0, 0);
  EXPECT_EQ(w_canvas(CANVAS_SUBWIN_MOVED, nullptr, nullptr), 1);
}

TEST_F(Canvases, WhileClosingTheEdgesOfALineAreWrittenOnlyOverBlanks) {
  w_window_h(0, 2, 5, 5, 10, 0, 0);  // a window away from the left edge
  const int64_t abc[3] = {'a', 'b', 'c'}, xyz[3] = {'x', 'y', 'z'};
  const unsigned char attrs[3] = {7, 7, 7};
  wb_set_map(abc, attrs, 0, 0, 3, 1);
  w_closing = 1;
  wb_set_map(xyz, attrs, 0, 0, 3, 1);
  EXPECT_EQ(cell(2, 5), 'a') << "the first cell would cut what the canvas holds";
  EXPECT_EQ(cell(2, 6), 'y');
  EXPECT_EQ(cell(2, 7), 'c');
  // Over blanks the edges are written.
  wb_set_map(xyz, attrs, 1, 0, 3, 1);
  EXPECT_EQ(cell(3, 5), 'x');
  EXPECT_EQ(cell(3, 7), 'z');
  // A single cell is always written.
  wb_set_map(xyz, attrs, 0, 0, 1, 1);
  EXPECT_EQ(cell(2, 5), 'x');
  w_closing = 0;
}

// The procedure a test gives a window: its result, or it destroys the
// window it was called for.
int g_procedure_result = 0;
int g_procedure_calls = 0;
bool g_procedure_destroys = false;
int test_procedure(WEVENT *event) {
  ++g_procedure_calls;
  if (g_procedure_destroys) w_canvas(CANVAS_DESTROY, arg(event->window), nullptr);
  return g_procedure_result;
}

TEST_F(Canvases, AWindowsEventProcedureDecidesItsEvents) {
  // Result -> reported action, whether the Cmd-Activate (an ending type)
  // ends the ACCEPT (queued, 1) and how many ACCEPT levels are left of 2:
  // 6 leaves one level and counts as refused, 7 is reported as 4 and ends
  // it, 3 is ignored, 2 keeps it from the queue, 0 queues it.
  struct Case {
    const char *what;
    int result;
    bool destroys;
    int action, queued, levels;
  };
  const Case kCases[] = {
      {"0: the event goes on", 0, false, 0, 1, 2},
      {"2: not queued", 2, false, 2, 0, 2},
      {"3: ignored", 3, false, 3, 0, 2},
      {"6: one ACCEPT level ends, ignored", 6, false, 3, 0, 1},
      {"7: reported as 4, ends the ACCEPT", 7, false, 4, 1, 2},
      {"a procedure that destroyed its window: ignored", 0, true, 0, 0, 2},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    CANVAS_PARAMS p = params(kCanvasFloating, 3, 10);
    p.style = 0xC | kStyleModeless;
    const uint32_t h = create(p);
    ASSERT_NE(h, 0u);
    ASSERT_EQ(w_canvas(CANVAS_SET_EVENT_PROC, arg(h), reinterpret_cast<void *>(&test_procedure)), 1);
    int64_t got = 0;
    w_canvas(CANVAS_GET_EVENT_PROC, arg(h), &got);
    EXPECT_EQ(got, static_cast<int64_t>(reinterpret_cast<intptr_t>(&test_procedure)));
    g_procedure_result = c.result;
    g_procedure_destroys = c.destroys;
    g_procedure_calls = 0;
    const int depth = Wentry_depth();
    ASSERT_EQ(Wenter(1), 1);
    ASSERT_EQ(Wenter(1), 1);
    WEVENT e;
    memset(&e, 0, sizeof e);
    e.type = 6;
    e.window = h;
    int action = 0;
    EXPECT_EQ(Wevent_with_action(&e, &action), c.queued);
    EXPECT_EQ(action, c.action);
    EXPECT_EQ(g_procedure_calls, 1);
    EXPECT_EQ(WcountPendingEvents(), c.queued);
    EXPECT_EQ(Wentry_depth() - depth, c.levels);
    while (Wentry_depth() > depth) Wleave();
    WremoveEvents(W_EVENT_STACK_SIZE);
    if (!c.destroys) {
      // Removed, the window's events are the context's again.
      w_canvas(CANVAS_SET_EVENT_PROC, arg(h), nullptr);
      g_procedure_calls = 0;
      EXPECT_EQ(Wevent(&e), 1);
      EXPECT_EQ(g_procedure_calls, 0);
      WremoveEvents(W_EVENT_STACK_SIZE);
      w_canvas(CANVAS_DESTROY, arg(h), nullptr);
    }
  }
  g_procedure_destroys = false;
}

}  // namespace
