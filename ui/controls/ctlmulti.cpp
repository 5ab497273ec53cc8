// Multi-line entry fields in the character backend: each key edits the
// field's text as one run of cells (newline cells included) and the lines
// are laid out again from it, so the lines never disagree with the text.
// The limits (characters, lines), Enter that makes a new line, the cursor
// keys across lines and the redraw of the edited lines.
#include <string.h>

#include <algorithm>
#include <vector>

#include "kelmo/config.h"
#include "kelmo/dbcs.h"
#include "ui/controls/internal/control.h"
#include "ui/controls/internal/ctledit.h"
#include "ui/controls/internal/ctlinput.h"
#include "ui/internal/uicfg.h"
#include "ui/internal/canvas.h"
#include "ui/internal/context.h"
#include "ui/term/internal/common.h"
#include "zakterm/accept.h"
#include "zakterm/events.h"
#include "zakterm/keymap.h"
#include "zakterm/termbase.h"
#include "zakterm/uivars.h"

namespace {

using namespace ctledit;

constexpr int64_t kNewline = 10;
constexpr int kGrowth = 512, kLineGrowth = 20;

using Cells = std::vector<int64_t>;

void entry_error(int code) {
  if (UI_ENTRY_ERR_FUNC f = *Aui_w_entry_err()) f(code);
}
int insert_mode() { return ACGetValueTinyint("INSERT_MODE", 0); }
int width_of(const WCONTROL *c) { return std::max(1, c->cells.text_width); }
int line_cells(const WCONTROL *c, int i) {
  const WCtlCells &s = c->cells;
  return s.lines && i >= 0 && i < s.line_capacity ? Wctl_data_length(s.lines[i], width_of(c) + 1) : 0;
}
// The characters of line i before its newline cell.
int line_text(const WCONTROL *c, int i) {
  const int n = line_cells(c, i);
  return n > 0 && c->cells.lines[i][n - 1] == kNewline ? n - 1 : n;
}
// The last line that holds text: the empty line after a full last line
// is only the cursor's.
int text_last(const WCONTROL *c) {
  const int last = c->cells.last_item;
  return last > 0 && line_cells(c, last) == 0 ? last - 1 : last;
}
int column_of(const WCONTROL *c) {
  const WCtlCells &s = c->cells;
  return std::max(0, s.h_scroll + s.cursor_col - s.text_col);
}

bool fixed_lines(const WCONTROL *c) { return *Wctl_prop_word(const_cast<WCONTROL *>(c), 4) > 0; }
bool fixed_length(const WCONTROL *c) { return *Wctl_prop_word(const_cast<WCONTROL *>(c), 3) > 0 || fixed_lines(c); }
// The most characters (newline cells count) the field takes.
int length_limit(const WCONTROL *c) {
  const int64_t declared = *Wctl_prop_word(const_cast<WCONTROL *>(c), 3);
  return declared > 0 ? static_cast<int>(declared) : std::max(0, c->cells.value_limit - 1);
}
// The most lines: property 4; a field that does not scroll holds what it
// shows; else as many as the slots can grow to.
int lines_limit(const WCONTROL *c) {
  const int64_t declared = *Wctl_prop_word(const_cast<WCONTROL *>(c), 4);
  int n = declared > 0 ? static_cast<int>(declared) : 1 << 20;
  if (!(c->style & kStyleVerticalScroll)) n = std::min(n, std::max(1, c->cells.text_height));
  return n;
}

// The text as one run of cells; the cursor's place in it.
Cells flatten(const WCONTROL *c, int *cursor) {
  const WCtlCells &s = c->cells;
  Cells t;
  *cursor = 0;
  for (int i = 0; s.lines && i <= s.last_item && i < s.line_capacity; ++i) {
    if (i == s.cur_item) *cursor = static_cast<int>(t.size()) + std::min(column_of(c), line_cells(c, i));
    const int n = line_cells(c, i);
    t.insert(t.end(), s.lines[i], s.lines[i] + n);
  }
  if (s.cur_item > s.last_item) *cursor = static_cast<int>(t.size());
  return t;
}

struct Piece {
  int start, length;
};

// The first cell of the character that holds offset o: o - 1 when o is
// the second half of a double-byte character, else o. Halves are told
// apart by scanning from the start of o's line (a newline ends a line).
int char_start(const Cells &t, int o) {
  if (o <= 0 || o >= static_cast<int>(t.size()) || Aget_dbc_set() <= 0) return o;
  int k = o - 1;
  while (k > 0 && t[static_cast<size_t>(k - 1)] != kNewline) --k;
  while (k < o) {
    const int64_t cell = t[static_cast<size_t>(k)];
    const bool pair = cell < 256 && dbc_high(static_cast<int>(cell)) && t[static_cast<size_t>(k + 1)] != kNewline &&
                      t[static_cast<size_t>(k + 1)] < 256;
    if (pair && k + 1 == o) return k;
    k += pair ? 2 : 1;
  }
  return o;
}

// Cells of the character at offset o: 2 for a double-byte character's
// first half, else 1.
int char_cells(const Cells &t, int o) { return char_start(t, o + 1) == o ? 2 : 1; }

// The lines of a text: a line ends after a newline cell or when it is
// full; a full line followed by more text is cut after its last blank
// when it has one (word wrap). The cursor's line and column.
std::vector<Piece> lay_out(const Cells &t, int w, int cursor, int *cursor_line, int *cursor_col) {
  std::vector<Piece> p;
  const int n = static_cast<int>(t.size());
  int at = 0;
  while (at < n) {
    int j = at;
    while (j < n && j - at < w && t[static_cast<size_t>(j)] != kNewline) ++j;
    // A full line never ends between the halves of a double-byte character.
    const bool split = j < n && j - at == w && w > 1 && char_start(t, j) == j - 1;
    if (split) --j;
    int end = j;
    if (j < n && t[static_cast<size_t>(j)] == kNewline) {
      end = j + 1;
    } else if ((j - at == w || split) && j < n && (t[static_cast<size_t>(j - 1)] & 0xFF) != ' ') {
      int blank = j - 1;
      while (blank > at && (t[static_cast<size_t>(blank)] & 0xFF) != ' ') --blank;
      if (blank > at) end = blank + 1;
    }
    p.push_back({at, end - at});
    at = end;
  }
  // A line for the cursor after a newline or a full last line.
  if (p.empty() || t.back() == kNewline || p.back().length >= w) p.push_back({n, 0});
  *cursor_line = static_cast<int>(p.size()) - 1;
  for (size_t i = 0; i < p.size(); ++i) {
    const Piece &q = p[i];
    const bool last = i + 1 == p.size();
    if (cursor < q.start + q.length || (last && cursor <= q.start + q.length)) {
      *cursor_line = static_cast<int>(i);
      break;
    }
  }
  *cursor_col = cursor - p[static_cast<size_t>(*cursor_line)].start;
  if (*cursor_col >= w) *cursor_col = w - 1;
  return p;
}

// Lays the text into the lines with the cursor at its place; false, with
// nothing changed, when the text needs more lines than the field takes.
bool store(WCONTROL *c, const Cells &t, int cursor) {
  WCtlCells &s = c->cells;
  const int w = width_of(c);
  int line = 0, col = 0;
  std::vector<Piece> p = lay_out(t, w, cursor, &line, &col);
  int count = static_cast<int>(p.size());
  // The empty line after a full last line is only the cursor's: on a field
  // at its last line the cursor stays on the last cell instead.
  if (count > lines_limit(c) && count > 1 && p.back().length == 0) {
    --count;
    if (line >= count) {
      line = count - 1;
      col = w - 1;
      s.last_filled = 1;
    }
  }
  if (count > lines_limit(c)) return false;
  if (count > s.line_capacity) {
    const int want = fixed_lines(c) ? count : count + kLineGrowth;
    if (!Wctl_allocate_value(c, -1, want) || s.line_capacity < count) return false;
  }
  for (int i = 0; i < s.line_capacity; ++i) {
    if (!s.lines[i]) continue;
    if (i < count) {
      const Piece &q = p[static_cast<size_t>(i)];
      for (int k = 0; k < q.length; ++k) s.lines[i][k] = t[static_cast<size_t>(q.start + k)];
      for (int k = q.length; k < w + 2; ++k) s.lines[i][k] = 0;
    } else if (i <= std::max(s.last_item, count)) {
      for (int k = 0; k < w + 2; ++k) s.lines[i][k] = 0;
    }
  }
  s.last_item = count - 1;
  s.cur_item = std::min(line, count - 1);
  s.h_scroll = 0;
  s.cursor_col = s.text_col + col;
  s.cursor_offset = col;
  const int rows = std::max(1, s.text_height);
  if (s.cur_item < s.top_item) s.top_item = s.cur_item;
  else if (s.cur_item >= s.top_item + rows) s.top_item = s.cur_item - rows + 1;
  s.top_item = std::max(0, std::min(s.top_item, std::max(0, s.last_item - rows + 1)));
  if (s.cur_item < s.top_item) s.top_item = s.cur_item;
  return true;
}

void show(WCONTROL *c) {
  Wdisplay_prompt(c);
  if (c->cells.scroll_painter) c->cells.scroll_painter(c);
  Wctl_place_cursor(c);
}

// The cursor to offset o of the text (the text itself unchanged).
void move_to(WCONTROL *c, int o) {
  int cursor = 0;
  const Cells t = flatten(c, &cursor);
  const int top = c->cells.top_item;
  store(c, t, std::clamp(o, 0, static_cast<int>(t.size())));
  if (c->cells.top_item != top) Wdisplay_prompt(c);
  Wctl_place_cursor(c);
}

// The offset of column col on line i (clamped to where the cursor may be).
int offset_on(const WCONTROL *c, int i, int col) {
  int o = 0;
  for (int k = 0; k < i; ++k) o += line_cells(c, k);
  const int text = line_text(c, i);
  const bool full = text >= width_of(c);
  return o + std::min(col, full && i < c->cells.last_item ? text - 1 : text);
}

int notify_changed(AHandle h, WCONTROL *c, int *key) {
  int o = 0;
  flatten(c, &o);
  return ctledit::notify_changed(h, c, o, key);
}

bool numeric_restricted(const WCONTROL *c) {
  if (c->style & kStyleNumeric) return true;
  const WCONTEXT *ctx = *Aui_WpContext();
  return ctx && (ctx->input_flags & kCtlInputNumeric);
}
bool numeric_char(int ch) {
  const char *set = *Aui_w_num_chars();
  if (!set || !*set) set = "0123456789+-.,";
  return ch > 0 && ch < 256 && strchr(set, ch) != nullptr;
}

void refresh_after_typing(WCONTROL *c) {
  if (ACGetValueTinyint("SCRN_REFRESH_MODE", 0) == 2) Wrefresh_edit_lines(c);
}

// A character typed into a line that keeps room for it: the word wrap's
// decision scan tells whether any line break moved; when none did, only
// the line changes and the text is not laid out again. False, with the
// line as it was, when the text must be laid out again.
bool typed_in_place(WCONTROL *c, int64_t ch, bool over) {
  WCtlCells &s = c->cells;
  const int w = width_of(c), i = s.cur_item, col = column_of(c);
  if (ch == kNewline || !s.lines || i < 0 || i > s.last_item || i >= s.line_capacity || !s.lines[i] || s.h_scroll)
    return false;
  const int n = line_cells(c, i);
  if (col > n || n + (over ? 0 : 1) >= w) return false;
  int64_t *line = s.lines[i];
  const Cells kept(line, line + n + 1);
  if (!over) memmove(line + col + 1, line + col, static_cast<size_t>(n - col) * sizeof *line);
  line[col] = ch;
  int last = s.last_item;
  if (Wwrap_needed(s.lines, &last, i, col + 1, w, lines_limit(c))) {
    std::copy(kept.begin(), kept.end(), line);
    line[n + 1] = 0;
    return false;
  }
  s.cursor_col = s.text_col + col + 1;
  s.cursor_offset = col + 1;
  return true;
}

// One typed cell (a newline cell too): 0 the input goes on, 1 it ends.
int type_cell(AHandle h, WCONTROL *c, int64_t ch, int *key, bool *refused) {
  WCtlCells &s = c->cells;
  *refused = true;
  int insert = ch == kNewline ? 1 : insert_mode();
  if (c->style & kStyleReadOnly) {
    refuse();
    return 0;
  }
  if (ch != kNewline && numeric_restricted(c) && ch >= 32 && ch < 127 && !numeric_char(static_cast<int>(ch))) {
    entry_error(1);
    return 0;
  }
  if (!s.lines) Wctl_allocate_value(c, -1, -1);
  if (!s.lines) return 0;
  if (s.sel_start_row >= 0) {
    // The typed character replaces the selected text.
    if (s.sel_end_row >= 0) Wcut_lines_selection(c);
    s.sel_start_row = s.sel_start_col = s.sel_end_row = s.sel_end_col = -1;
    if (insert == 0) insert = 1;
  }
  *Aui_w_data_entered() = 1;
  int cursor = 0;
  Cells t = flatten(c, &cursor);
  cursor = char_start(t, cursor);
  if (Wthai && ch != kNewline) {
    const bool has_before = cursor > 0 && t[static_cast<size_t>(cursor - 1)] != kNewline;
    const int64_t before = has_before ? t[static_cast<size_t>(cursor - 1)] : 0;
    const ThaiTyped thai = thai_typed(before, static_cast<int>(ch), column_of(c) == 0);
    if (thai == ThaiTyped::kRefuse) {
      refuse();
      return 0;
    }
    if (thai == ThaiTyped::kJoin) {
      // The mark goes into the cell before the cursor, which stays.
      *Aui_w_data_entered() = 1;
      int64_t &joined = t[static_cast<size_t>(cursor - 1)];
      joined = thai_join(before, static_cast<int>(ch));
      if (cursor < static_cast<int>(t.size())) thai_mend_following(joined, &t[static_cast<size_t>(cursor)]);
      store(c, t, cursor);
      *refused = false;
      show(c);
      refresh_after_typing(c);
      *key = 0;
      if ((c->style & kStyleNotify) && notify_changed(h, c, key)) return 1;
      return 0;
    }
  }
  const int n = static_cast<int>(t.size());
  const int w = width_of(c);
  // No room for another line: the current line is full to the width and
  // the character would push text onto a line the field does not have.
  const int at_line = s.cur_item;
  if (ch != kNewline && text_last(c) >= lines_limit(c) - 1 && line_text(c, at_line) >= w &&
      (insert || (at_line == text_last(c) && column_of(c) >= w - 1))) {
    entry_error(2);
    return 0;
  }
  if (n + 1 >= length_limit(c) && !fixed_length(c)) {
    // A field without a declared length grows instead of refusing.
    s.value_size += kGrowth;
    s.value_limit += kGrowth;
  }
  const bool over = cursor < n && t[static_cast<size_t>(cursor)] != kNewline && !insert;
  if (!over && n >= length_limit(c)) {
    refuse();
    return 0;
  }
  // A plain one-cell change may be made in the line itself; a double-byte
  // character typed over, or a Thai mark mended behind the cursor, changes
  // more and goes through the whole text.
  bool plain = true;
  if (over) {
    // Typed over, a double-byte character goes whole.
    if (char_cells(t, cursor) == 2) {
      t.erase(t.begin() + cursor + 1);
      plain = false;
    }
    t[static_cast<size_t>(cursor)] = ch;
  } else {
    t.insert(t.begin() + cursor, ch);
  }
  if (cursor + 1 < static_cast<int>(t.size())) {
    const int64_t following = t[static_cast<size_t>(cursor + 1)];
    thai_mend_following(ch, &t[static_cast<size_t>(cursor + 1)]);
    plain = plain && t[static_cast<size_t>(cursor + 1)] == following;
  }
  if (!(plain && typed_in_place(c, ch, over)) && !store(c, t, cursor + 1)) {
    entry_error(2);
    return 0;
  }
  *refused = false;
  show(c);
  refresh_after_typing(c);
  *key = 0;
  if ((c->style & kStyleAutoTerminate) && Wentry_lines_full(c)) {
    WautoTerminated = 1;
    return 1;
  }
  if ((c->style & kStyleNotify) && notify_changed(h, c, key)) return 1;
  return 0;
}

// A double-byte character being typed: its first byte waits in a
// placeholder (cells of 255, shown as ".") at its offset in the text until
// the second byte comes. The text before the first byte is kept, so the
// second byte or another key starts again from it; room for both halves is
// made sure of before the placeholder goes in.
struct PendingPair {
  int64_t first = 0;
  int offset = 0;
  bool insert = false;
  const WCONTROL *control = nullptr;
  Cells before;
};
PendingPair g_pair;


// The text with a character of `cells` cells placed at offset o: inserted,
// or typed over at least as many cells of whole characters (never past
// the line's newline).
Cells placed(const Cells &t, int o, const int64_t *cell, int cells, bool insert) {
  Cells r = t;
  if (!insert) {
    int removed = 0;
    while (removed < cells && o < static_cast<int>(r.size()) && r[static_cast<size_t>(o)] != kNewline) {
      const int n = char_cells(r, o);
      r.erase(r.begin() + o, r.begin() + o + n);
      removed += n;
    }
  }
  r.insert(r.begin() + o, cell, cell + cells);
  return r;
}

// The lines a text takes (the cursor's empty line after a full last line
// not counted).
int lines_needed(const WCONTROL *c, const Cells &t, int cursor) {
  int line = 0, col = 0;
  const std::vector<Piece> p = lay_out(t, width_of(c), cursor, &line, &col);
  const int count = static_cast<int>(p.size());
  return count > 1 && p.back().length == 0 ? count - 1 : count;
}

// The first byte: the input goes on (0), refused or waiting.
int begin_pair(WCONTROL *c, int byte, int *key) {
  WCtlCells &s = c->cells;
  auto refused = [](int error) {
    if (error) entry_error(error);
    else refuse();
    skip_next_key();
    return 0;
  };
  if (c->style & kStyleReadOnly) return refused(0);
  if (!s.lines) Wctl_allocate_value(c, -1, -1);
  if (!s.lines) return 0;
  bool insert = insert_mode() != 0;
  if (s.sel_start_row >= 0) {
    s.sel_start_row = s.sel_start_col = s.sel_end_row = s.sel_end_col = -1;
    insert = true;
  }
  int cursor = 0;
  const Cells t = flatten(c, &cursor);
  cursor = char_start(t, cursor);
  // Room for the whole character, with a stand-in second half.
  const int64_t pair[2] = {byte, byte};
  const Cells after = placed(t, cursor, pair, 2, insert);
  if (static_cast<int>(after.size()) > length_limit(c)) {
    if (fixed_length(c)) return refused(0);
    s.value_size += kGrowth;
    s.value_limit += kGrowth;
  }
  if (lines_needed(c, after, cursor + 2) > lines_limit(c)) return refused(2);
  Cells shown = t;
  if (insert || cursor >= static_cast<int>(t.size()) || t[static_cast<size_t>(cursor)] == kNewline) {
    shown.insert(shown.begin() + cursor, 255);
  } else {
    const int n = char_cells(t, cursor);
    for (int k = 0; k < n; ++k) shown[static_cast<size_t>(cursor + k)] = 255;
  }
  if (!store(c, shown, cursor)) return refused(2);
  *Aui_w_data_entered() = 1;
  g_pair.first = byte;
  g_pair.offset = cursor;
  g_pair.insert = insert;
  g_pair.control = c;
  g_pair.before = t;
  show(c);
  *key = 0;
  return 0;
}

// The second byte completes the character: 0 the input goes on, 1 it ends.
int complete_pair(AHandle h, WCONTROL *c, int byte, int *key) {
  PendingPair p = std::move(g_pair);
  g_pair = PendingPair{};
  if (p.control != c) return 0;
  const int64_t pair[2] = {p.first, byte};
  const Cells r = placed(p.before, p.offset, pair, 2, p.insert);
  if (!store(c, r, p.offset + 2)) {
    store(c, p.before, p.offset);
    show(c);
    entry_error(2);
    return 0;
  }
  show(c);
  if (ACGetValueTinyint("SCRN_REFRESH_MODE", 0) >= 1) Wrefresh_edit_lines(c);
  *key = 0;
  if ((c->style & kStyleAutoTerminate) && Wentry_lines_full(c)) {
    WautoTerminated = 1;
    return 1;
  }
  if ((c->style & kStyleNotify) && notify_changed(h, c, key)) return 1;
  return 0;
}

// Another key while a first byte waits: the text as it was.
void drop_pair(WCONTROL *c) {
  PendingPair p = std::move(g_pair);
  g_pair = PendingPair{};
  if (p.control != c) return;
  store(c, p.before, p.offset);
  show(c);
}

// Cuts the text at offset o; the cursor to the first cell.
void cut_to_first(WCONTROL *c, int o) {
  int cursor = 0;
  Cells t = flatten(c, &cursor);
  if (o < static_cast<int>(t.size())) t.resize(static_cast<size_t>(std::max(0, o)));
  c->cells.top_item = 0;
  store(c, t, 0);
  show(c);
}

void erase(WCONTROL *c) {
  c->cells.sel_start_row = c->cells.sel_start_col = c->cells.sel_end_row = c->cells.sel_end_col = -1;
  c->cells.top_item = 0;
  store(c, Cells{}, 0);
  show(c);
}

// Deletes the character at offset o (both halves of a double-byte one);
// the cursor stays at its first cell.
void delete_at(WCONTROL *c, int o) {
  int cursor = 0;
  Cells t = flatten(c, &cursor);
  if (o < 0 || o >= static_cast<int>(t.size())) return;
  o = char_start(t, o);
  t.erase(t.begin() + o, t.begin() + o + char_cells(t, o));
  if (o < static_cast<int>(t.size())) thai_mend_after_delete(&t[static_cast<size_t>(o)]);
  store(c, t, o);
  show(c);
}

int end_offset(const WCONTROL *c) {
  int cursor = 0;
  const Cells t = flatten(c, &cursor);
  return static_cast<int>(t.size());
}

int travel(WCONTROL *c, int n, int answer) {
  if (w_travel_ok(-1)) {
    *Aui_w_travel_key() = static_cast<int16_t>(n);
    return 1;
  }
  if (answer == 0) move_to(c, end_offset(c));
  return 0;
}

// Enter in a field that makes new lines: 0 the input goes on, 1 it ends.
int new_line(AHandle h, WCONTROL *c, int *key) {
  WCtlCells &s = c->cells;
  if (s.last_item + 1 >= s.line_capacity && !fixed_lines(c)) Wctl_allocate_value(c, -1, s.line_capacity + kLineGrowth);
  int cursor = 0;
  const Cells t = flatten(c, &cursor);
  if (static_cast<int>(t.size()) >= length_limit(c) - 1) {
    refuse();
    *key = 0;
    return 0;
  }
  bool refused = false;
  if (text_last(c) >= lines_limit(c) - 1) {
    entry_error(2);
    *key = 0;
    return 0;
  }
  // The newline is inserted whatever the insert mode; it notifies like a
  // typed character.
  return type_cell(h, c, kNewline, key, &refused);
}

}  // namespace

int Wentry_lines_full(WCONTROL *c) {
  int cursor = 0;
  const Cells t = flatten(c, &cursor);
  return static_cast<int>(t.size()) == length_limit(c) ? 1 : 0;
}

void Wrefresh_edit_lines(WCONTROL *c) {
  int lines = ACGetValueShort("SCRN_REFRESH_LINES", 0);
  if (lines < 0) {
    lines = Aget_dbc_set() ? 1 : 0;
    ACSetValueShort("SCRN_REFRESH_LINES", 0, static_cast<int16_t>(lines));
  }
  if (lines == 0) return;
  const WCtlCells &s = c->cells;
  int row = s.text_row, column = s.text_col;
  if (c->kind == CTL_ENTRY_FIELD && (c->style & 0x20)) row += s.cur_item - s.top_item;
  if (const CANVAS *canvas = Wcanvas_record(c->canvas)) {
    row += canvas->content_top;
    column += canvas->content_left;
  }
  w_refresh(row, column, Wscreen_width - column - 1, 1);
  if (lines > 1) w_refresh(row + 1, 0, Wscreen_width, lines - 1);
}

int Wcut_lines_selection(WCONTROL *c) {
  WCtlCells &s = c->cells;
  if (s.sel_start_row < 0 || s.sel_end_row < 0 || !s.lines) return 0;
  int cursor = 0;
  Cells t = flatten(c, &cursor);
  auto offset = [&](int row, int col) {
    int o = 0;
    for (int k = 0; k < row && k <= s.last_item; ++k) o += line_cells(c, k);
    return o + std::max(0, col);
  };
  const int size = static_cast<int>(t.size());
  const int from = std::min(offset(s.sel_start_row, s.sel_start_col), size);
  const int to = std::min(offset(s.sel_end_row, s.sel_end_col) + 1, size);
  s.sel_start_row = s.sel_start_col = s.sel_end_row = s.sel_end_col = -1;
  if (from < to) t.erase(t.begin() + from, t.begin() + to);
  // Fewer cells always fit the lines the text had.
  store(c, t, from);
  return 1;
}

int Wctl_edit_lines_key(AHandle h, WCONTROL *c, int *key, int action) {
  WCtlCells &s = c->cells;
  const bool was_filled = s.last_filled != 0;
  s.last_filled = 0;
  bool refused = false;
  if (action == 0) {
    const int byte = *key & 0xFF;
    const int set = Aget_dbc_set();
    if (g_pair.control) return complete_pair(h, c, byte, key);
    if (set > 0 && dbc_high(byte) && !(set == 1 && byte == 0x8E)) return begin_pair(c, byte, key);
    const int ch = static_cast<int>(Wctl_convert_ch(c, byte));
    return type_cell(h, c, ch, key, &refused);
  }
  if (g_pair.control) drop_pair(c);
  if (action & W_ACTION_INVALID) return 0;
  if ((action & 0xE00) == 0xE00) *key = -1;
  const int n = action & 0xFF;
  if (*key == 13 && (c->style & kStyleEnterNewLine) && !(c->style & kStyleReadOnly)) return new_line(h, c, key);
  if (*key == 9 && (c->style & kStyleTabBlanks) && !(c->style & kStyleReadOnly)) {
    do {
      const int before = column_of(c), line = s.cur_item;
      int k = ' ';
      if (type_cell(h, c, ' ', &k, &refused)) {
        *key = k;
        return 1;
      }
      if (refused || (s.cur_item == line && column_of(c) <= before)) break;
    } while (column_of(c) % 8 != 0);
    *key = 0;
    return 0;
  }
  const int answer = Wtermination_key(*key, action);
  if (answer < 0) {
    *key = -102;
    return 1;
  }
  if ((c->style & kStyleReadOnly) && read_only_refused(n)) {
    refuse();
    return 0;
  }
  switch (n) {
    case kHome: case kEnd: case kLeft: case kRight: case kUp: case kDown: case kPageUp: case kPageDown: break;
    default:
      if (Wtravel_key(n, 0) == 1) return 1;
      break;
  }
  auto cleared = [] {
    *Aui_w_exception() = 0;
    return 0;
  };
  if ((n == kDelete || n == kBackspace) && s.sel_start_row >= 0 && s.sel_end_row >= 0 &&
      !(c->style & kStyleReadOnly)) {
    // Deleting removes the selected text only.
    Wcut_lines_selection(c);
    show(c);
    if ((c->style & kStyleNotify) && notify_changed(h, c, key)) return 1;
    return 0;
  }
  s.sel_start_row = s.sel_start_col = s.sel_end_row = s.sel_end_col = -1;
  int o = 0;
  flatten(c, &o);
  const int line = s.cur_item, col = column_of(c);
  switch (n) {
    case kDelete:
      delete_at(c, o);
      if ((c->style & kStyleNotify) && notify_changed(h, c, key)) return 1;
      return answer;
    case kBackspace:
      if (o == 0) return cleared();
      delete_at(c, o - 1);
      if ((c->style & kStyleNotify) && notify_changed(h, c, key)) return 1;
      return cleared();
    case kEraseField: erase(c); return answer;
    case kEraseToEnd: cut_to_first(c, o); return answer;
    case kHome:
      if (col == 0) return answer;
      move_to(c, o - col);
      return cleared();
    case kEnd: {
      const int end = offset_on(c, line, 1 << 20);
      if (o >= end) return answer;
      move_to(c, end);
      return cleared();
    }
    case kLeft:
      if (o == 0) return answer;
      move_to(c, o - 1);
      return cleared();
    case kRight:
      if (o >= end_offset(c)) {
        refuse();
        return answer;
      }
      move_to(c, o + 1);
      return cleared();
    case kUp: case kDown: case kPageUp: case kPageDown: {
      const int step = n == kUp ? -1 : n == kDown ? 1 : n == kPageUp ? -std::max(1, s.text_height) : std::max(1, s.text_height);
      const int target = std::clamp(line + step, 0, std::max(0, s.last_item));
      if (target != line) move_to(c, offset_on(c, target, col));
      return answer;
    }
    case kDefaultEntry: case kNumericDefault:
      if (n == kNumericDefault && !(s.color & 0x2000)) return answer;
      if (o > 0) cut_to_first(c, o);
      return answer;
    case kInsertOff: ACSetValueTinyint("INSERT_MODE", 0, 0); return answer;
    case kInsertOn: ACSetValueTinyint("INSERT_MODE", 0, 1); return answer;
    case kAutoInsert: ACSetValueTinyint("INSERT_MODE", 0, 2); return answer;
    case kToggleInsert: ACSetValueTinyint("INSERT_MODE", 0, insert_mode() ? 0 : 1); return answer;
    case kInsertSpace: {
      int k = ' ';
      if (type_cell(h, c, ' ', &k, &refused)) {
        *key = k;
        return 1;
      }
      return 0;
    }
    case kNext: case kLast: case kNextAll: move_to(c, end_offset(c)); return answer;
    case kPrevious: case kFirst: case kPreviousAll:
      if (answer == 0) move_to(c, 0);
      return answer;
    case kEraseAll:
      *Aui_w_exception() = 0;
      *key = -21;
      erase(c);
      return 1;
    case kEraseNext: cut_to_first(c, o); return travel(c, n, answer);
    case kDefaultNext: case kNumericNext: {
      const bool defaulting = n == kDefaultNext || (s.color & 0x2000);
      if (defaulting && o > 0 && !was_filled) cut_to_first(c, o);
      return travel(c, defaulting ? kDefaultNext : kNext, answer);
    }
    case kEraseEos:
      *key = -26;
      *Aui_w_exception() = 0;
      cut_to_first(c, o);
      return 1;
    default: return answer;
  }
}
