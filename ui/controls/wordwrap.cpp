// Word wrap of a multi-line text: the scan that decides whether an edit
// moved a line break, and the re-flow that joins the lines and splits them
// again at the width.
#include <string.h>

#include <algorithm>
#include <vector>

#include "kelmo/config.h"
#include "ui/controls/internal/control.h"
#include "ui/controls/internal/ctlinput.h"
#include "ui/internal/uicfg.h"
#include "ui/internal/uivars.h"
#include "ui/term/internal/common.h"
#include "zakterm/uivars.h"

namespace {

constexpr int64_t kNewline = 10, kBlank = ' ';

struct Scan {
  int cells;       // counted up to the width
  bool blank;      // holds a blank
  bool breaking;   // a newline followed by more cells, or any on the last line
  bool ends_in_lf; // the last counted cell is a newline
};

Scan scan(const int64_t *line, int width, bool last) {
  Scan r{0, false, false, false};
  if (!line) return r;
  while (r.cells < width && line[r.cells]) {
    const int64_t cell = line[r.cells++];
    if (cell == kBlank) r.blank = true;
    if (cell == kNewline) {
      if (line[r.cells] || last) {
        r.breaking = line[r.cells] != 0 || last;
        if (line[r.cells]) break;
      }
      r.ends_in_lf = true;
    }
  }
  if (r.cells > 0 && line[r.cells - 1] != kNewline) r.ends_in_lf = false;
  return r;
}

// The cells of a line's first word (up to a blank, an empty cell, a
// newline or the width).
int first_word(const int64_t *line, int width) {
  int n = 0;
  while (line && n < width && line[n] && line[n] != kBlank && line[n] != kNewline) ++n;
  return n;
}

// The bytes a cell turns into when the lines are joined.
int cell_bytes(int64_t cell) {
  if (Wthai && cell > 0xFFFF) return 3;
  if ((Wthai && cell > 0xFF) || (cell & 0xFF00) == 0x8E00) return 2;
  return 1;
}

}  // namespace

bool Wwrap_needed(int64_t **lines, int *last, int current, int cursor_col, int width, int limit) {
  if (limit < 2 || !lines) return false;
  for (int i = 0; i < limit - 1 && i <= *last; ++i) {
    const int64_t *line = lines[i];
    const Scan s = scan(line, width, i == *last);
    if (s.ends_in_lf && !s.breaking) continue;
    if ((s.cells == 0 && i != *last) || s.breaking) return true;
    if ((i == current || i == current - 1) && ((s.cells >= width - 1 && !s.blank) || s.cells >= width)) return true;
    if ((s.cells >= width && s.blank) || (!s.blank && s.cells >= width && cursor_col == width)) return true;
    if (i < *last && s.cells >= 1 && s.cells < width) {
      const int64_t *next = lines[i + 1];
      if (next && next[0] == kBlank) return true;
      const int word = first_word(next, width);
      if (word > 0 && word < width - s.cells) return true;
      if (!next || !next[0]) {
        *last = i;
        return false;
      }
    }
    if (i == *last && i > 0 && s.cells == 0) {
      --*last;
      return false;
    }
  }
  return false;
}

int Wword_wrap(WCONTROL *c, int64_t fell_off) {
  WCtlCells &s = c->cells;
  const int width = std::max(1, s.text_width);
  const int limit = s.line_capacity;
  if (limit < 2 || !s.lines) return 0;
  int cursor = s.cursor_col - s.text_col + s.h_scroll;
  if (!fell_off && !Wwrap_needed(s.lines, &s.last_item, s.cur_item, cursor, width, limit)) return 0;
  // The work buffer holds every byte the cells give when joined, the cell
  // that fell off and the terminating zero.
  size_t bytes = 8;
  for (int i = 0; i <= s.last_item && i < limit; ++i)
    for (const int64_t *p = s.lines[i]; p && *p; ++p) bytes += static_cast<size_t>(cell_bytes(*p));
  if (fell_off) bytes += static_cast<size_t>(cell_bytes(fell_off));
  std::vector<char> joined(bytes, '\0');
  int offset = 0;
  const int used = Wconcat_line_array(joined.data(), s.lines, std::max(0, s.cur_item), s.last_item, &offset, cursor,
                                      static_cast<int>(fell_off & 0xFF), 0, 0);
  joined[static_cast<size_t>(std::min<size_t>(static_cast<size_t>(used), bytes - 1))] = '\0';
  if (fell_off) ++offset;
  for (int i = 0; i < limit; ++i)
    if (s.lines[i]) memset(s.lines[i], 0, static_cast<size_t>(s.width + 2) * 8u);
  int line = 0, col = 0, last = 0;
  Wmake_line_array(joined.data(), offset, limit, width, s.lines, &line, &col, &last);
  s.last_item = last;
  s.cur_item = line;
  s.cursor_offset = offset;
  if (line < s.top_item) s.top_item = line;
  else if (line >= s.top_item + s.text_height) s.top_item = line - s.text_height + 1;
  s.cursor_col = s.text_col + col;
  s.h_scroll = 0;
  if (!s.hidden)
    Wdisplay_text_list(s.lines, s.top_item, s.text_row, s.text_col, s.text_height, s.text_width, s.last_item + 1, s.attr,
                       -1, -1, -1, -1, s.attr_active, ACGetValueBool("PROMPTING", 0) != 0, (s.color & 0x200) ? 1 : 0,
                       0, c);
  if (s.scroll_painter) s.scroll_painter(c);
  wb_goto(s.text_row + line - s.top_item, s.text_col + col);
  return 1;
}
