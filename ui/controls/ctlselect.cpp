// The selection in the text of an entry field or a combo box: its normal
// form, a mouse position brought into the text, press and drag with the
// left button (scrolling toward a mouse outside the text), and cutting the
// selected cells.
#include <string.h>

#include <algorithm>

#include "ui/controls/internal/control.h"
#include "ui/controls/internal/ctlheld.h"
#include "ui/controls/internal/ctlinput.h"
#include "ui/internal/canvas.h"
#include "ui/internal/context.h"
#include "ui/internal/uivars.h"
#include "ui/term/internal/common.h"
#include "zakterm/keyboard.h"
#include "zakterm/mouse.h"
#include "zakterm/output.h"
#include "zakterm/scrinit.h"
#include "zakterm/uivars.h"

namespace {

// kTimedOut is negative too, so the press loop has to tell it apart from the other negative
// results, which end the drag.
constexpr int kReleaseKey = 19788, kMoveKey = 19830, kTimedOut = -2;

// Style bit 0x20 counts only on an entry field; a combo box with the same bit is still handled as
// a single line.
bool multi_line(const WCONTROL *c) { return c->kind == CTL_ENTRY_FIELD && (c->style & 0x20); }

// For a single-line control the line argument is ignored. In a multi-line one, a line outside the
// capacity has length 0, so callers may pass a line number unchecked.
int line_length(const WCONTROL *c, int line) {
  const WCtlCells &s = c->cells;
  if (multi_line(c)) return line >= 0 && line < s.line_capacity && s.lines ? Wctl_data_length(s.lines[line], s.width + 1) : 0;
  return s.value ? Wctl_data_length(s.value, s.value_size) : 0;
}

// A positive declared limit wins. Without one, an entry field or combo box gets one less than
// value_limit, but not below 0; other kinds use the visible width.
int text_limit(WCONTROL *c) {
  const WCtlCells &s = c->cells;
  const int64_t declared = c->kind == CTL_ENTRY_FIELD ? *Wctl_prop_word(c, 3) : c->kind == CTL_COMBO_BOX ? *Wctl_prop_word(c, 4) : 0;
  if (c->kind != CTL_ENTRY_FIELD && c->kind != CTL_COMBO_BOX) return s.text_width;
  return declared > 0 ? static_cast<int>(declared) : std::max(0, s.value_limit - 1);
}

// The screen position of the mouse in the control's canvas.
void mouse_cell(const WCONTROL *c, int *row, int *col) {
  W_MOUSE m;
  memset(&m, 0, sizeof m);
  w_mouse(2, &m);
  // Without a canvas record nothing is subtracted and the mouse coordinates are used as reported.
  const CANVAS *canvas = Wcanvas_record(c->canvas);
  *row = m.line - (canvas ? canvas->content_top : 0);
  *col = m.column - (canvas ? canvas->content_left : 0);
}

void redraw_text(WCONTROL *c) { Wdisplay_prompt(c); }

// A multi-line text scrolled by a line toward a mouse above or below it.
void scroll_lines(WCONTROL *c, int by) {
  // There is no range check here; the caller tests that there is a line to scroll to. The new top
  // must be stored before the painter runs.
  c->cells.top_item += by;
  if (c->cells.scroll_painter) c->cells.scroll_painter(c);
}

// The moving end at a text position; the selection from the anchor.
void extend(WCONTROL *c, int anchor_row, int anchor_col, int row, int col) {
  // Normalizing may swap the two ends or set all four fields to -1, so a caller that still needs
  // the anchor must keep its own copy.
  WCtlCells &s = c->cells;
  s.sel_start_row = anchor_row;
  s.sel_start_col = anchor_col;
  s.sel_end_row = row;
  s.sel_end_col = col;
  Wnormalize_selection(c);
}

}  // namespace

// Both ends are inclusive text positions, and a negative row means that end is unset; such a
// selection is left as it is. A press on cell 4 dragged back to cell 2 is stored as 2 to 4.
void Wnormalize_selection(WCONTROL *c) {
  WCtlCells &s = c->cells;
  if (s.sel_start_row < 0 || s.sel_end_row < 0) return;
  if (s.sel_end_row < s.sel_start_row || (s.sel_end_row == s.sel_start_row && s.sel_end_col < s.sel_start_col)) {
    std::swap(s.sel_start_row, s.sel_end_row);
    std::swap(s.sel_start_col, s.sel_end_col);
  }
  if (multi_line(c)) {
    // A clamped mouse position may stand one past the last character. The inclusive end is pulled
    // back onto it: in a text of length 3, position 3 becomes 2.
    if (s.sel_end_row == s.last_item) s.sel_end_col = std::min(s.sel_end_col, line_length(c, s.sel_end_row) - 1);
  } else {
    s.sel_end_col = std::min(s.sel_end_col, std::min(line_length(c, 0), text_limit(c)) - 1);
  }
  const int last_length = multi_line(c) ? line_length(c, s.last_item) : line_length(c, 0);
  if (last_length == 0 && s.sel_end_row > 0) {
    --s.sel_end_row;
    s.sel_end_col = line_length(c, s.sel_end_row) - 1;
  }
  if (s.sel_start_row == (multi_line(c) ? s.last_item : 0) && s.sel_start_col > 0 &&
      s.sel_start_col >= last_length)
    s.sel_start_col = last_length - 1;
  // A selection of a single cell counts as none, which is how a click without movement selects
  // nothing. All four fields are cleared together, so testing sel_start_row is enough afterwards.
  if ((s.sel_start_row == s.sel_end_row && s.sel_start_col == s.sel_end_col) || s.sel_end_col < 0 ||
      s.sel_start_col < 0 || s.sel_end_row < s.sel_start_row ||
      (s.sel_start_row == s.sel_end_row && s.sel_end_col < s.sel_start_col))
    s.sel_start_row = s.sel_start_col = s.sel_end_row = s.sel_end_col = -1;
}

// A position below the text goes to the right edge of its last row, one above to the left edge of
// its first, so dragging out vertically reaches the row's end or start.
void Wclamp_mouse_position(WCONTROL *c, int *row, int *col) {
  const WCtlCells &s = c->cells;
  const int first = s.text_row;
  if (!multi_line(c)) {
    if (*row > first) *col = s.text_col + s.text_width - 1;
    else if (*row < first) *col = s.text_col;
    *row = first;
  } else {
    // Rows below the last line don't count: with height 4, top_item 0 and last_item 2, the last
    // usable row is first + 2.
    const int last_row = first + std::min(s.text_height - 1, std::max(0, s.last_item - s.top_item));
    if (*row > last_row) {
      *row = last_row;
      *col = s.text_col + s.text_width - 1;
    } else if (*row < first) {
      *row = first;
      *col = s.text_col;
    }
  }
  *col = std::clamp(*col, s.text_col, s.text_col + s.text_width - 1);
  const int line = multi_line(c) ? *row - first + s.top_item : 0;
  const int length = line_length(c, line);
  const bool after_last = !multi_line(c) || line == s.last_item;
  // Only after the last line may the cursor stand past the text. "cccc" as last line allows
  // position 4; an inner "aaaa " of length 5 also stops at 4, its blank.
  const int end = after_last ? length : std::max(0, length - 1);
  if (*col - s.text_col + s.h_scroll > end) *col = s.text_col + end - s.h_scroll;
  // When the text is scrolled beyond the end of a short line, the column just computed lies left
  // of the field.
  if (*col < s.text_col) *col = s.text_col;
}

void Wtext_press_at(WCONTROL *c, int row, int col) {
  WCtlCells &s = c->cells;
  Wclamp_mouse_position(c, &row, &col);
  s.cursor_col = col;
  if (multi_line(c)) s.cur_item = row - s.text_row + s.top_item;
  // A set start with an end of -1 is the pressed state, which dragging extends and
  // Wfinish_mouse_selection completes. cur_item must be updated first, as the start row is taken
  // from it.
  s.sel_start_row = multi_line(c) ? s.cur_item : 0;
  s.sel_start_col = col - s.text_col + s.h_scroll;
  s.sel_end_row = s.sel_end_col = -1;
  redraw_text(c);
}

void Wtext_drag_to(WCONTROL *c, int row, int col) {
  WCtlCells &s = c->cells;
  if (s.sel_start_row < 0) return;
  // The stored start is taken as the anchor, but after a backward drag it holds the moving end.
  // Whoever drags repeatedly must restore the pressed cell before each call, as the press loop
  // does.
  const int anchor_row = s.sel_start_row, anchor_col = s.sel_start_col;
  Wclamp_mouse_position(c, &row, &col);
  extend(c, anchor_row, anchor_col, multi_line(c) ? row - s.text_row + s.top_item : 0, col - s.text_col + s.h_scroll);
  // The anchor stays the pressed cell while the drag goes on.
  if (s.sel_start_row < 0) {
    s.sel_start_row = anchor_row;
    s.sel_start_col = anchor_col;
    s.sel_end_row = s.sel_end_col = -1;
  }
  s.cursor_col = col;
  if (multi_line(c)) s.cur_item = row - s.text_row + s.top_item;
  redraw_text(c);
}

void Wfinish_mouse_selection(WCONTROL *c, int row, int col) {
  WCtlCells &s = c->cells;
  // A drag that already produced a selection has its end set and is left alone; only a bare anchor
  // is completed here.
  if (s.sel_start_row < 0 || s.sel_end_row >= 0) return;
  Wclamp_mouse_position(c, &row, &col);
  s.sel_end_row = multi_line(c) ? row - s.text_row + s.top_item : 0;
  s.sel_end_col = col - s.text_col + s.h_scroll;
  w_mouse(12, nullptr);
  Wnormalize_selection(c);
  if (s.sel_start_row >= 0) redraw_text(c);
}

int Wctl_mouse_press(WCONTROL *c) {
  WCtlCells &s = c->cells;
  int row = 0, col = 0;
  mouse_cell(c, &row, &col);
  if (row < s.text_row || row >= s.text_row + (multi_line(c) ? s.text_height : 1) || col < s.text_col ||
      col >= s.text_col + s.text_width)
    return 0;
  Wtext_press_at(c, row, col);
  const int anchor_row = s.sel_start_row, anchor_col = s.sel_start_col;
  // Until the release the mouse extends the selection; outside the text
  // the text scrolls one step per key or tenth of a second toward it.
  for (int steps = 0; steps < 100000; ++steps) {
    const int k = Wheld_read_key(10);
    // The position is read before the release is tested, so the final call gets the place where
    // the button went up.
    mouse_cell(c, &row, &col);
    if (k == kReleaseKey || (k < 0 && k != kTimedOut)) break;
    const bool got = k != kTimedOut;
    const int length = line_length(c, 0);
    const bool multi = multi_line(c);
    // At most one scroll step is made per pass, sideways before up or down. A timeout that scrolls
    // nothing skips the redraw.
    if (col < s.text_col && s.h_scroll > 0) --s.h_scroll;
    else if (!multi && col >= s.text_col + s.text_width && s.h_scroll + s.text_width < length) ++s.h_scroll;
    else if (multi && row < s.text_row && s.top_item > 0) scroll_lines(c, -1);
    else if (multi && row >= s.text_row + s.text_height && s.top_item + s.text_height <= s.last_item &&
             (c->style & 0x60) == 0x60)
      scroll_lines(c, 1);
    else if (!got || k != kMoveKey) continue;
    s.sel_start_row = anchor_row;
    s.sel_start_col = anchor_col;
    s.sel_end_row = s.sel_end_col = -1;
    Wtext_drag_to(c, row, col);
    w_flush(1);
  }
  Wfinish_mouse_selection(c, row, col);
  return 0;
}

// Returns 1 after a cut and 0 without a complete selection. For a single line, *length must hold
// the current length on entry and is reduced by the cut, while *line is not written.
int Wcut_text_selection(WCONTROL *c, int *length, int64_t **line) {
  WCtlCells &s = c->cells;
  if (s.sel_start_row < 0 || s.sel_end_row < 0) return 0;
  if (multi_line(c)) {
    // The lines are one text: the selected run goes in one edit.
    Wcut_lines_selection(c);
    Wdisplay_prompt(c);
    if (length && line) {
      *length = line_length(c, s.cur_item);
      *line = s.cur_item >= 0 && s.lines ? s.lines[s.cur_item] : nullptr;
    }
    return 1;
  }
  int count = 0;
  if (s.sel_start_row == s.sel_end_row) {
    // Both ends are included: C to E in "ABCDEF" is 4 - 2 + 1 = 3 cells, and a length of 6 becomes
    // 3.
    count = s.sel_end_col - s.sel_start_col + 1;
  } else {
    count = line_length(c, s.sel_start_row) - s.sel_start_col;
    for (int r = s.sel_start_row + 1; r < s.sel_end_row; ++r) count += line_length(c, r);
    count += s.sel_end_col + 1;
  }
  // The count is complete before the selection is cancelled, so the deletions, one per cell, no
  // longer depend on its fields.
  Wcancel_text_selection(c, 0);
  for (int i = 0; i < count; ++i) Wdelete_char(c);
  if (length && line) {
    if (multi_line(c)) {
      *length = line_length(c, s.cur_item);
      *line = s.cur_item >= 0 && s.lines ? s.lines[s.cur_item] : nullptr;
    } else {
      *length -= count;
    }
  }
  return 1;
}
