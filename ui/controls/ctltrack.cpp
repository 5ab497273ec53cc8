// Scroll tracking: the left button held on the scroll column of a list, a
// combo box's drop-down, a tree view or a multi-line entry field (arrows,
// page areas, the thumb dragged), and on a tree view's bottom bar.
#include <string.h>

#include <algorithm>

#include "kelmo/config.h"
#include "ui/controls/internal/control.h"
#include "ui/controls/internal/ctlheld.h"
#include "ui/controls/internal/ctlinput.h"
#include "ui/internal/context.h"
#include "zakterm/events.h"
#include "zakterm/mouse.h"
#include "zakterm/scrinit.h"
#include "zakterm/uivars.h"

namespace {

constexpr int kRelease = 19788, kTimedOut = -2;
constexpr int kNtfPlNext = 4101, kNtfPlPrev = 4102, kNtfPlNextpage = 4103, kNtfPlPrevpage = 4104;
// Hundredths of a second before the first repeat of a held arrow or page
// press, and between the repeats after it.
constexpr int kFirstRepeat = 50, kNextRepeat = 5;

enum class Move { kNone, kBack, kForward, kPageBack, kPageForward, kDrag };

bool multi_line(const WCONTROL *c) { return c->kind == CTL_ENTRY_FIELD && (c->style & 0x20); }
bool tracked_kind(const WCONTROL *c) {
  switch (c->kind) {
    case CTL_LIST_BOX: case CTL_TREE_VIEW: return true;
    case CTL_COMBO_BOX: return c->cells.shown != 0;
    case CTL_ENTRY_FIELD: return multi_line(c) && (c->style & 0xE0) == 0xE0;
    default: return false;
  }
}

// The rows the scroll column runs along: the text area, for a combo box
// the rows below its entry row.
int first_row(const WCONTROL *c) { return c->kind == CTL_COMBO_BOX ? c->cells.text_row + 1 : c->cells.text_row; }
int row_count(const WCONTROL *c) { return c->kind == CTL_COMBO_BOX ? c->cells.text_height - 1 : c->cells.text_height; }

// The thumb's row for a first line shown (as the painter draws it); -1
// when everything fits.
int thumb_row(const WCONTROL *c, int top) {
  const int first = first_row(c), rows = row_count(c), last = c->cells.last_item;
  if (last < rows) return -1;
  return std::min(first + 1 + top * (rows - 2) / std::max(1, last - rows + 1), first + rows - 2);
}

// The first line shown whose thumb first reaches a track row.
int top_for_thumb(const WCONTROL *c, int target) {
  const int first = first_row(c), rows = row_count(c);
  const int positions = std::max(0, c->cells.last_item - rows + 1);
  if (target <= first + 1) return 0;
  if (target >= first + rows - 2) return positions;
  int q = (target - first - 1) * positions / std::max(1, rows - 2);
  while (q < positions && thumb_row(c, q) < target) ++q;
  return std::clamp(q, 0, std::max(0, c->cells.last_item));
}

int g_drag_at = -1;  // the dragged thumb's row or column, for the painters

void redraw(WCONTROL *c) {
  if (c->kind == CTL_COMBO_BOX) Wctl_draw_new_state(c);
  else Wctl_draw(c->self, c);
  if (g_drag_at >= 0 && c->kind != CTL_COMBO_BOX) Wctl_vertical_painter(c, g_drag_at);
  if (c->kind == CTL_TREE_VIEW) Wctl_cursor_visibility(c);
}
void redraw_horizontal(WCONTROL *c) {
  Wctl_draw(c->self, c);
  if (g_drag_at >= 0) Wctl_horizontal_painter(c, g_drag_at);
}

int paged_event(WCONTROL *c, int row) {
  const WCtlCells &s = c->cells;
  const int middle = s.text_row + s.text_height / 2;
  int type = 0, data = 1;
  if (row == s.text_row) type = kNtfPlPrev;
  else if (row == s.text_row + s.text_height - 1) type = kNtfPlNext;
  else if (row < middle) type = kNtfPlPrevpage;
  else if (row > middle) type = kNtfPlNextpage;
  if (!type) return 0;
  if (type == kNtfPlPrevpage || type == kNtfPlNextpage) data = s.text_height;
  WEVENT e;
  memset(&e, 0, sizeof e);
  e.type = static_cast<int16_t>(type);
  e.window = c->canvas;
  e.control = c->self;
  e.id = c->id;
  e.data1 = static_cast<int16_t>(data);
  e.data2 = data;
  if (WCONTEXT *ctx = *Aui_WpContext()) {
    ctx->paged_list_data = data;
    ctx->paged_list_move = data;
  }
  return Wevent(&e);
}

// Reads the next key of a held press: false when the button came up (or
// the input ended).
bool next_step(Move move, bool *first) {
  const int timeout = move == Move::kDrag ? -1 : (*first ? kFirstRepeat : kNextRepeat);
  *first = false;
  const int key = Wheld_read_key(timeout);
  if (key == kRelease || (key < 0 && key != kTimedOut)) return false;
  W_MOUSE m;
  memset(&m, 0, sizeof m);
  w_mouse(2, &m);
  return m.left != 0;
}

bool allowed(Move move, Move wanted) { return move == Move::kNone || move == wanted; }

}  // namespace

bool Won_scroll_column(const WCONTROL *c, int row, int col) {
  if (!tracked_kind(c) || row_count(c) < 2) return false;
  const WCtlCells &s = c->cells;
  return col == s.text_col + s.text_width && row >= first_row(c) && row < first_row(c) + row_count(c);
}

bool Won_horizontal_bar(const WCONTROL *c, int row, int col) {
  if (c->kind != CTL_TREE_VIEW) return false;
  const WCtlCells &s = c->cells;
  if (s.text_width >= s.max_width || s.text_width < 2 || s.text_height >= s.height) return false;
  const int bar = ACGetValueBool("FULL_BOXES", 0) ? s.text_row + s.text_height : s.row + s.height - 1;
  return row == bar && col >= s.text_col && col < s.text_col + s.text_width;
}

int Wvertical_scroll_tracking(WCONTROL *c, int row) {
  WCtlCells &s = c->cells;
  if (c->kind == CTL_LIST_BOX && (c->style & 0x400)) return paged_event(c, row);
  const int first = first_row(c), rows = row_count(c);
  if (rows < 2) return 0;
  const int step = c->kind == CTL_COMBO_BOX ? rows - 2 : rows - 1;
  const int column = s.text_col + s.text_width;
  Move move = Move::kNone;
  bool first_read = true;
  g_drag_at = -1;
  for (int steps = 0; steps < 1000000; ++steps) {
    int mrow = row, mcol = column;
    if (steps) Wmouse_in_canvas(c, &mrow, &mcol);
    if (mcol == column) {
      int top = s.top_item;
      const int thumb = thumb_row(c, top);
      const bool track = mrow > first && mrow < first + rows - 1;
      if (move == Move::kDrag) {
        if (track && mrow != g_drag_at) {
          g_drag_at = mrow;
          top = top_for_thumb(c, mrow);
          s.top_item = -1;  // redrawn even when the first line stays
        }
      } else if (mrow == first && allowed(move, Move::kBack)) {
        move = Move::kBack;
        if (top > 0) --top;
      } else if (mrow == first + rows - 1 && allowed(move, Move::kForward)) {
        move = Move::kForward;
        if (top + step < s.last_item) ++top;
      } else if (track && mrow == thumb && move == Move::kNone) {
        move = Move::kDrag;
        g_drag_at = mrow;
      } else if (track && mrow < thumb && allowed(move, Move::kPageBack)) {
        move = Move::kPageBack;
        top = std::max(0, top - rows);
      } else if (track && mrow > thumb && allowed(move, Move::kPageForward)) {
        move = Move::kPageForward;
        top = std::max(0, std::min(top + rows, s.last_item - step));
      }
      if (top != s.top_item) {
        s.top_item = top;
        redraw(c);
        w_flush(1);
      }
    }
    if (!next_step(move, &first_read)) break;
  }
  if (g_drag_at >= 0) {
    g_drag_at = -1;
    redraw(c);
  }
  return 0;
}

int Whorizontal_scroll_tracking(WCONTROL *c, int col) {
  WCtlCells &s = c->cells;
  const int first = s.text_col, last = s.text_col + s.text_width - 1, width = s.text_width;
  const int span = std::max(1, s.max_width - width);
  Move move = Move::kNone;
  bool first_read = true;
  g_drag_at = -1;
  for (int steps = 0; steps < 1000000; ++steps) {
    int mrow = 0, mcol = col;
    if (steps) Wmouse_in_canvas(c, &mrow, &mcol);
    if (!steps || Won_horizontal_bar(c, mrow, mcol)) {
      int h = s.h_scroll;
      const int thumb = std::min(first + 1 + h * (width - 2) / span, last - 1);
      const bool track = mcol > first && mcol < last;
      if (move == Move::kDrag) {
        if (track && mcol != g_drag_at) {
          g_drag_at = mcol;
          h = std::clamp((mcol - first - 1) * (s.max_width - width) / std::max(1, width - 2), 0,
                         std::max(0, s.max_width - 1));
          s.h_scroll = -1;
        }
      } else if (mcol == first && allowed(move, Move::kBack)) {
        move = Move::kBack;
        if (h > 0) --h;
      } else if (mcol == last && allowed(move, Move::kForward)) {
        move = Move::kForward;
        if (h + width - 1 < s.max_width - 1) ++h;
      } else if (track && mcol == thumb && move == Move::kNone) {
        move = Move::kDrag;
        g_drag_at = mcol;
      } else if (track && mcol < thumb && allowed(move, Move::kPageBack)) {
        move = Move::kPageBack;
        h = std::max(0, h - width);
      } else if (track && mcol > thumb && allowed(move, Move::kPageForward)) {
        move = Move::kPageForward;
        h = std::max(0, std::min(h + width, s.max_width - 1 - (width - 1)));
      }
      if (h != s.h_scroll) {
        s.h_scroll = h;
        redraw_horizontal(c);
        w_flush(1);
      }
    }
    if (!next_step(move, &first_read)) break;
  }
  if (g_drag_at >= 0) {
    g_drag_at = -1;
    redraw_horizontal(c);
  }
  return 0;
}
