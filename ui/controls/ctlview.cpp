// The view of text controls and the arithmetic of scroll bars: which line
// is the first one shown once a line is brought into view, and what a press
// or a mouse position on a scroll bar means.
#include <string.h>

#include <algorithm>

#include "ui/controls/internal/control.h"
#include "ui/controls/internal/ctlinput.h"
#include "zakterm/events.h"
#include "zakterm/uivars.h"

int Wline_view_top(int top_item, int line, int rows, int last_item) {
  if (rows < 1) return top_item;
  if (line < top_item) {
    // Too few lines after it to fill the rows: the view ends at the last.
    if (last_item - line + 1 < rows) return std::max(0, last_item - rows + 1);
    return line;
  }
  if (line >= top_item + rows) return std::max(0, line - rows + 1);
  return top_item;
}

int Wget_line_in_view(WCONTROL *c, int line) {
  WCtlCells &s = c->cells;
  if (line < 0) line = s.cur_item;
  const bool list = c->kind == CTL_LIST_BOX || c->kind == CTL_COMBO_BOX || c->kind == CTL_TREE_VIEW;
  const bool lines = c->kind == CTL_ENTRY_FIELD && (c->style & 0x20) && s.sel_start_row < 0;
  if (line < 0 || !((list && s.shown) || lines)) return 0;
  const int k = c->kind == CTL_COMBO_BOX ? 1 : 0;
  const int top = Wline_view_top(s.top_item, line, s.text_height - k, s.last_item);
  if (top == s.top_item) return 0;
  s.top_item = top;
  Wctl_draw(c->self, c);
  return 1;
}

namespace {

struct Bar {
  int start, length;  // e and L along the bar
  int64_t range;      // R
};

Bar bar_of(const WCONTROL *c) {
  const WCtlCells &s = c->cells;
  const bool horizontal = (c->style & 0x1) != 0;
  return Bar{horizontal ? s.text_col : s.text_row, horizontal ? s.text_width : s.text_height, s.sb_max - s.sb_min};
}

}  // namespace

int Wsb_thumb_size(const WCONTROL *c) {
  const Bar b = bar_of(c);
  if (b.range <= 0) return 1;
  return static_cast<int>(std::max<int64_t>(1, c->cells.sb_page * (b.length - 2) / b.range));
}

int Wsb_thumb_start(const WCONTROL *c) {
  const Bar b = bar_of(c);
  if (b.range <= 0) return b.start + 1;
  const int64_t offset = static_cast<int64_t>(b.length - 3) * c->cells.number;
  return b.start + static_cast<int>(offset / b.range) + 2 - (offset % b.range == 0 ? 1 : 0);
}

int Wsb_message_at(const WCONTROL *c, int position) {
  const Bar b = bar_of(c);
  if (b.range <= 0) return 0;
  const int t = Wsb_thumb_start(c), z = Wsb_thumb_size(c);
  if (position == b.start) return kMsgSbPrev;
  if (position == b.start + b.length - 1) return kMsgSbNext;
  if (position < t) return kMsgSbPrevpage;
  if (position < t + z) return (c->style & 0x2) ? kMsgSbThumbtrack : kMsgSbThumb;
  return kMsgSbNextpage;
}

int64_t Wsb_position_value(const WCONTROL *c, int position) {
  const Bar b = bar_of(c);
  const WCtlCells &s = c->cells;
  position = std::clamp(position, b.start + 1, std::max(b.start + 1, b.start + b.length - 2));
  int64_t v = b.length <= 3 ? 0 : s.sb_min + static_cast<int64_t>(position - b.start - 1) * b.range / (b.length - 3);
  v = std::min(v, s.sb_max - s.sb_page);
  return std::max(v, s.sb_min);
}
