// Keys in list boxes, combo boxes and tree views: moving the current line
// by lines and pages, the first and last lines, typed search, the combo
// box's drop-down, the paged list's events, tree expand and collapse, and
// the selection-change notices.
#include <string.h>

#include <algorithm>

#include "kelmo/config.h"
#include "ui/controls/internal/control.h"
#include "ui/controls/internal/ctlinput.h"
#include "ui/internal/canvas.h"
#include "ui/internal/context.h"
#include "ui/internal/uivars.h"
#include "ui/term/internal/backend.h"
#include "ui/term/internal/common.h"
#include "zakterm/events.h"
#include "zakterm/keymap.h"
#include "zakterm/mouse.h"
#include "zakterm/output.h"
#include "zakterm/termbase.h"
#include "zakterm/uivars.h"

namespace {

enum : int {
  kDelete = 1, kBackspace = 8, kHome = 4, kEnd = 5, kLeft = 6, kRight = 7, kUp = 15, kDown = 16, kFirst = 19, kLast = 20,
  kToggleEditMode = 38, kPageUp = 40, kPageDown = 41, kScrollLeft = 47, kScrollRight = 48,
  kPageLeft = 49, kPageRight = 50, kMousePress = 29, kMouseRelease = 30,
};
constexpr int kNtfSelchange = 4099, kNtfPlNext = 4101, kNtfPlPrev = 4102, kNtfPlNextpage = 4103,
              kNtfPlPrevpage = 4104, kNtfPlFirst = 4105, kNtfPlLast = 4106, kNtfPlSearch = 4107;
constexpr int kMsgTvSelchanging = 16411, kMsgTvSelchange = 16412;
constexpr int kTreePrefix = 4;
constexpr int kByMouse = 1, kByKeyboard = 2;
// The current line of this call was changed by the mouse.
bool g_by_mouse = false;

bool paged(const WCONTROL *c) { return c->kind == CTL_LIST_BOX && (c->style & 0x400); }
bool combo(const WCONTROL *c) { return c->kind == CTL_COMBO_BOX; }
bool drop_list(const WCONTROL *c) { return combo(c) && (c->style & 0x4); }
bool has_drop_down(const WCONTROL *c) { return combo(c) && !(c->style & 0x2); }
bool tree(const WCONTROL *c) { return c->kind == CTL_TREE_VIEW; }
// List boxes, trees and drop-list combo boxes move only a highlighted line.
bool highlight_first(const WCONTROL *c) { return c->kind == CTL_LIST_BOX || tree(c) || drop_list(c); }
int rows(const WCONTROL *c) { return std::max(1, combo(c) ? c->cells.text_height - 1 : c->cells.text_height); }

WEVENT event_of(const WCONTROL *c, int type) {
  WEVENT e;
  memset(&e, 0, sizeof e);
  e.type = static_cast<int16_t>(type);
  e.window = c->canvas;
  e.control = c->self;
  e.id = c->id;
  return e;
}

// Queues a paged-list event; 1 when it ends the input.
int paged_event(WCONTROL *c, int type, int data) {
  WCONTEXT *ctx = *Aui_WpContext();
  if (ctx) {
    ctx->paged_list_data = data;
    ctx->paged_list_move = data;
  }
  if ((type == kNtfPlFirst || type == kNtfPlLast || type == kNtfPlNextpage || type == kNtfPlPrevpage) && c->cells.value)
    c->cells.value[0] = 0;
  WEVENT e = event_of(c, type);
  e.data1 = static_cast<int16_t>(data);
  e.data2 = data;
  return Wevent(&e) ? 1 : 0;
}

// Msg-Tv-Selchanging for a tree whose current line moved from old: false
// when the program vetoed it (the old line is current again).
bool tree_allows(WCONTROL *c, int old, int how) {
  if (!tree(c) || c->cells.cur_item == old) return true;
  WEVENT e = event_of(c, kMsgTvSelchanging);
  e.data1 = static_cast<int16_t>(how);
  e.data2 = Wctl_line_to_id(c, c->cells.cur_item);
  int action = 0;
  Wevent_with_action(&e, &action);
  if (action != 4) return true;
  c->cells.cur_item = old;
  return false;
}

// Makes line current and highlighted and keeps it in view.
void go_to(WCONTROL *c, int line) {
  WCtlCells &s = c->cells;
  Wlist_make_current(c, line);
  s.cur_selected = 1;
  if (s.cur_item >= 0) s.top_item = Wline_view_top(s.top_item, s.cur_item, rows(c), s.last_item);
}

void redraw(WCONTROL *c) { Wctl_draw(c->self, c); }

// Moves the current line to target (the first-highlight rule of list
// boxes applied by the caller), asking a tree first.
void move_line(WCONTROL *c, int target, int how) {
  WCtlCells &s = c->cells;
  const int old = s.cur_item;
  s.cur_item = std::clamp(target, 0, s.last_item);
  if (!tree_allows(c, old, how)) {
    redraw(c);
    return;
  }
  go_to(c, s.cur_item);
  redraw(c);
}

// A combo box with its drop-down closed moves its value through the list
// without showing it.
void closed_combo_move(WCONTROL *c, int step) {
  WCtlCells &s = c->cells;
  int to = s.cur_item < 0 ? 0 : s.cur_item + step;
  if (to < 0 || to > s.last_item) return;
  go_to(c, to);
  if (s.value) {
    const int n = Wctl_data_length(s.value, s.value_size);
    s.sel_start_row = s.sel_end_row = n ? 0 : -1;
    s.sel_start_col = n ? 0 : -1;
    s.sel_end_col = n ? n - 1 : -1;
  }
  s.cursor_offset = s.h_scroll = 0;
  s.cursor_col = s.text_col;
  redraw(c);
}

int line_up(WCONTROL *c, int how) {
  WCtlCells &s = c->cells;
  if (s.last_item < 0) return 0;
  if (has_drop_down(c) && !s.shown) {
    closed_combo_move(c, -1);
    return 0;
  }
  if (s.cur_item == 0 && (s.cur_selected || !highlight_first(c))) return paged(c) ? paged_event(c, kNtfPlPrev, 32753) : 0;
  if (s.cur_item < 0) move_line(c, 0, how);
  else if (highlight_first(c) && !s.cur_selected) move_line(c, s.cur_item, how);
  else move_line(c, s.cur_item - 1, how);
  return 0;
}

int line_down(WCONTROL *c, int how) {
  WCtlCells &s = c->cells;
  if (s.last_item < 0) return 0;
  if (has_drop_down(c) && !s.shown) {
    closed_combo_move(c, 1);
    return 0;
  }
  if (s.cur_item == s.last_item && (s.cur_selected || !highlight_first(c)))
    return paged(c) ? paged_event(c, kNtfPlNext, 32754) : 0;
  if (s.cur_item < 0) move_line(c, 0, how);
  else if (highlight_first(c) && !s.cur_selected) move_line(c, s.cur_item, how);
  else move_line(c, s.cur_item + 1, how);
  return 0;
}

int page(WCONTROL *c, int direction) {
  WCtlCells &s = c->cells;
  if (s.last_item < 0) return 0;
  const int n = rows(c);
  if (has_drop_down(c) && !s.shown) return 0;
  const int cur = std::max(0, s.cur_item);
  if (direction < 0) {
    if (paged(c) && cur - n < 0) return paged_event(c, kNtfPlPrevpage, cur + 1);
    if (s.cur_item == 0) return 0;
    const int old = s.cur_item;
    s.cur_item = std::max(0, cur - n);
    if (!tree_allows(c, old, kByKeyboard)) return redraw(c), 0;
    s.top_item = std::max(0, s.top_item - n);
  } else {
    if (paged(c) && cur + n > s.last_item) return paged_event(c, kNtfPlNextpage, cur + 1);
    if (s.cur_item == s.last_item) return 0;
    const int old = s.cur_item;
    s.cur_item = std::min(s.last_item, cur + n);
    if (!tree_allows(c, old, kByKeyboard)) return redraw(c), 0;
    s.top_item = std::min(std::max(0, s.last_item - n + 1), s.top_item + n);
  }
  go_to(c, s.cur_item);
  redraw(c);
  return 0;
}

int first_or_last(WCONTROL *c, bool last) {
  WCtlCells &s = c->cells;
  if (paged(c)) return paged_event(c, last ? kNtfPlLast : kNtfPlFirst, last ? rows(c) + 1 : 1);
  if (s.last_item < 0 || !(highlight_first(c))) return 0;
  move_line(c, last ? s.last_item : 0, kByKeyboard);
  return 0;
}

// LEFT and RIGHT in a tree view.
void tree_key(WCONTROL *c, int n) {
  WCtlCells &s = c->cells;
  if (s.last_item < 0) return;
  auto mark = [&](int line) -> int64_t {
    return line >= 0 && line <= s.last_item && s.lines && s.lines[line] ? s.lines[line][1] : 0;
  };
  if (n == kLeft) {
    const int above = s.cur_item - 1;
    if (s.cur_item < 0 || above < 0 || mark(above) != '-' || mark(s.cur_item) == '-') {
      if (s.cur_item >= 0) Wctl_expand_tree(c, 0, 0);
    } else {
      move_line(c, above, kByKeyboard);
    }
    return;
  }
  if (s.cur_item < 0 || mark(s.cur_item) != '-') {
    if (s.cur_item < 0) go_to(c, 0);
    Wctl_expand_tree(c, 0, 1);
  } else {
    move_line(c, s.cur_item + 1, kByKeyboard);
  }
}

void tree_scroll(WCONTROL *c, int by) {
  WCtlCells &s = c->cells;
  const int to = std::clamp(s.h_scroll + by, 0, std::max(0, s.max_width - s.text_width));
  if (to == s.h_scroll) return;
  s.h_scroll = to;
  redraw(c);
}

// The drop-list combo box shows the matching item as its text, all of it
// selected.
void take_item_text(WCONTROL *c) {
  WCtlCells &s = c->cells;
  const int n = s.value ? Wctl_data_length(s.value, s.value_size) : 0;
  s.sel_start_row = s.sel_end_row = n ? 0 : -1;
  s.sel_start_col = n ? 0 : -1;
  s.sel_end_col = n ? n - 1 : -1;
  s.h_scroll = s.cursor_offset = 0;
  s.cursor_col = s.text_col;
}

// A typed character in a list, a tree or a drop-list combo box: each one
// searches afresh from the item after the current one.
int typed_search(WCONTROL *c, int ch) {
  WCtlCells &s = c->cells;
  if (paged(c) && (c->style & 0x2000)) return 0;
  if (ch == ' ' && !s.cur_selected && (c->kind == CTL_LIST_BOX || tree(c))) {
    move_line(c, std::max(0, s.cur_item), kByKeyboard);
    return 0;
  }
  if (s.last_item < 0) return 0;
  if (paged(c)) {
    // The typed text grows; the loaded page is searched, else the
    // program is asked for the lines.
    const int typed = std::max(0, s.cursor_col - s.text_col);
    if (!s.search_text || typed >= s.text_width) return 0;
    s.search_text[typed] = ch;
    s.search_text[typed + 1] = 0;
    s.cursor_col = s.text_col + typed + 1;
    s.cursor_offset = typed + 1;  // the next activation puts the cursor back after it
    const int64_t mode = *Wctl_prop_word(c, 11);
    const int found = mode == 1 ? -1 : Wctl_search_list(c, s.search_text, typed + 1, 0, mode != 2, true);
    if (!s.search_open) {
      s.search_open = 1;
      Wctl_draw_new_state(c);
    }
    if (found >= 0) {
      go_to(c, found);
      redraw(c);
      Wupdate_search_window(c);
      return 0;
    }
    Wlist_make_current(c, -1);
    const bool between = mode != 1 && s.lines[0] && s.lines[s.last_item] &&
                         Wdata_compare(s.search_text, s.lines[0], typed + 1, 0) > 0 &&
                         Wdata_compare(s.search_text, s.lines[s.last_item], typed + 1, 0) < 0;
    redraw(c);
    Wupdate_search_window(c);
    if (between) return 0;
    s.search_pending = 1;
    return paged_event(c, kNtfPlSearch, typed + 1);
  }
  int64_t text[2] = {ch, 0};
  if (s.search_text) s.search_text[0] = 0;
  s.cursor_offset = 0;
  s.cursor_col = s.text_col;
  const int found = Wctl_search_list(c, text, 1, 0, 1);
  if (found < 0 || found == s.cur_item) {
    if (found >= 0 && !s.cur_selected) move_line(c, found, kByKeyboard);
    return 0;
  }
  move_line(c, found, kByKeyboard);
  if (drop_list(c) && s.cur_item == found) {
    take_item_text(c);
    redraw(c);
  }
  return 0;
}

// After the text of an editable combo box changed: the list follows it.
void follow_text(WCONTROL *c) {
  WCtlCells &s = c->cells;
  if (!s.value || s.last_item < 0) return;
  const int64_t declared = *Wctl_prop_word(c, 4);
  const int limit = declared > 0 ? static_cast<int>(declared) : std::max(1, s.value_limit - 1);
  const int found = s.value[0] ? Wctl_search_list(c, s.value, limit, 0, 1, true) : -1;
  if (found < 0) {
    s.cur_item = -1;
    s.cur_selected = 0;
  } else {
    s.top_item = Wline_view_top(s.top_item, found, rows(c), s.last_item);
  }
  if (s.shown) redraw(c);
}

void toggle(WCONTROL *c) {
  WCtlCells &s = c->cells;
  if (paged(c)) {
    s.search_open = s.search_open ? 0 : 1;
    if (!s.search_open) {
      if (s.search_text) s.search_text[0] = 0;
      s.cursor_offset = 0;
      s.cursor_col = s.text_col;
    }
    Wctl_draw_new_state(c);
  } else if (has_drop_down(c)) {
    s.shown = s.shown ? 0 : 1;
    Wctl_draw_new_state(c);
  }
}

// Closes a paged list box's search window as TOGGLE_EDIT_MODE does.
void close_search(WCONTROL *c) {
  if (paged(c) && c->cells.search_open) toggle(c);
}

// Keys that edit the typed text of an open search window and leave it
// open; every other action closes it first.
bool search_editing(int n) {
  return n == kDelete || n == kLeft || n == kRight || n == kBackspace || n == kMousePress || n == kMouseRelease ||
         n == kToggleEditMode;
}

// The expand-mark column of a tree line (from the line's start, h_scroll
// included) for a press at column at.
int mark_column(const WCONTROL *c, const int64_t *line, int at) {
  const int text = static_cast<int>(line[3]);
  if (!(c->style & 0x8)) return std::max(0, text - 2);
  int root = ACGetValueShort("TREE_ROOT_SPACE", 0);
  if (root < 0) root = 1;
  int tab = ACGetValueShort("TREE_TAB_SIZE", 0);
  if (tab <= 0) tab = 1;
  if (line[0] == '0' && at < root) {
    const int m = (root - 1) / 2;
    return m + 1 < text ? m + 1 : m;
  }
  return text - tab + 1;
}

// A left press in the list part: the line under the mouse becomes current.
void mouse_press(WCONTROL *c) {
  WCtlCells &s = c->cells;
  W_MOUSE m;
  memset(&m, 0, sizeof m);
  w_mouse(2, &m);
  const CANVAS *canvas = Wcanvas_record(c->canvas);
  const int line = m.line - (canvas ? canvas->content_top : 0);
  const int col = m.column - (canvas ? canvas->content_left : 0);
  const int first = combo(c) ? s.text_row + 1 : s.text_row;
  if (combo(c) && line == s.text_row) {
    if (!drop_list(c)) Wctl_mouse_press(c);
    return;
  }
  if (s.last_item < 0 || col < s.text_col || col >= s.text_col + s.text_width || line < first ||
      line >= first + rows(c) || (has_drop_down(c) && !s.shown))
    return;
  if (paged(c) && s.search_open) {
    toggle(c);
    return;
  }
  const int target = s.top_item + line - first;
  if (tree(c) && (c->style & 0x14) == 0x14 && target <= s.last_item && s.lines[target]) {
    const int at = col - s.text_col + s.h_scroll;
    if (at == mark_column(c, s.lines[target], at) && (s.lines[target][1] == '+' || s.lines[target][1] == '-')) {
      const int old = s.cur_item;
      s.cur_item = target;
      Wctl_expand_tree(c, 0, s.lines[target][1] == '+');
      if (s.cur_item != old && old <= s.last_item) s.cur_item = old;
      return;
    }
  }
  const int old = s.cur_item;
  if (target > s.last_item) {
    Wlist_make_current(c, -1);
    s.cur_selected = 0;
  } else {
    s.cur_item = target;
    if (tree_allows(c, old, kByMouse)) {
      go_to(c, target);
      g_by_mouse = true;
    }
  }
  if (has_drop_down(c) && s.shown) {
    s.shown = 0;
    Wctl_draw_new_state(c);
  }
  redraw(c);
}

// The selection-change notice of the call: 1 when it ends the input.
int notice(WCONTROL *c, int start) {
  const WCtlCells &s = c->cells;
  if (s.cur_item < 0 || s.cur_item == start) return 0;
  if (tree(c)) {
    WEVENT e = event_of(c, kMsgTvSelchange);
    e.data1 = static_cast<int16_t>(g_by_mouse ? kByMouse : kByKeyboard);
    e.data2 = Wctl_line_to_id(c, s.cur_item);
    return Wevent(&e) ? 1 : 0;
  }
  if (!(c->style & 0x200)) return 0;
  WEVENT e = event_of(c, kNtfSelchange);
  e.data1 = static_cast<int16_t>(s.cur_item + 1);
  e.data2 = s.cur_item + 1;
  return Wevent(&e) ? 1 : 0;
}

int scroll_bar_key(WCONTROL *c, int n) {
  const WCtlCells &s = c->cells;
  int type = 0;
  switch (n) {
    case kUp: case kLeft: case kScrollLeft: if (s.number > s.sb_min) type = kMsgSbPrev; break;
    case kDown: case kRight: case kScrollRight: if (s.number < s.sb_max) type = kMsgSbNext; break;
    case kPageUp: case kPageLeft: if (s.number > s.sb_min) type = kMsgSbPrevpage; break;
    case kPageDown: case kPageRight: if (s.number < s.sb_max) type = kMsgSbNextpage; break;
    default: return 0;
  }
  if (!type) return 0;
  WEVENT e = event_of(c, type);
  return Wevent(&e) ? 1 : 0;
}

// The moving part of a key: 1 when an event ends the input, 0 goes on;
// handled false when the key is no list key.
int list_action(WCONTROL *c, int n, bool *handled) {
  *handled = true;
  if (c->kind == CTL_SCROLL_BAR) return scroll_bar_key(c, n);
  switch (n) {
    case kUp: return line_up(c, kByKeyboard);
    case kDown: return line_down(c, kByKeyboard);
    case kPageUp: return page(c, -1);
    case kPageDown: return page(c, 1);
    case kToggleEditMode: toggle(c); return 0;
    default: break;
  }
  if (tree(c)) {
    switch (n) {
      case kLeft: case kRight: tree_key(c, n); return 0;
      case kScrollLeft: tree_scroll(c, -1); return 0;
      case kScrollRight: tree_scroll(c, 1); return 0;
      case kPageLeft: tree_scroll(c, -c->cells.text_width); return 0;
      case kPageRight: tree_scroll(c, c->cells.text_width); return 0;
      default: break;
    }
  }
  if (highlight_first(c) || paged(c)) {
    // FIRST and LAST travel when travel is allowed (2), else act as HOME
    // and END.
    if ((n == kFirst || n == kLast) && Wtravel_key(n, 0)) return 2;
    if (n == kHome || n == kFirst) return first_or_last(c, false);
    if (n == kEnd || n == kLast) return first_or_last(c, true);
  }
  *handled = false;
  return 0;
}

}  // namespace

bool Wfinish_paged_search(WCONTROL *c) {
  WCtlCells &s = c->cells;
  if (!s.search_pending) return false;
  s.search_pending = 0;
  if (!paged(c) || !s.search_text) return false;
  const int typed = std::clamp(s.cursor_col - s.text_col, 0, s.text_width);
  const int found = typed > 0 ? Wctl_search_list(c, s.search_text, typed, 1, *Wctl_prop_word(c, 11) != 2, true) : -1;
  bool due = false;
  if (found < 0) {
    for (int i = typed; i < s.text_width + 1 && s.search_text[i]; ++i) s.search_text[i] = 0;
  } else {
    const int old = s.cur_item;
    go_to(c, found);
    redraw(c);
    due = (c->style & 0x200) && s.cur_item != old;
  }
  Wupdate_search_window(c);
  if (!due) return false;
  WEVENT e = event_of(c, kNtfSelchange);
  e.data1 = static_cast<int16_t>(s.cur_item + 1);
  e.data2 = s.cur_item + 1;
  // An event that ends the input is found pending by the input loop.
  if (!Wevent(&e)) Wlist_place_cursor(c);
  return true;
}

namespace {
// The cursor was hidden because the current tree line left the view; the
// cursor mode to give back.
bool g_cursor_hidden = false;
int g_saved_cursor_mode = 0;
}  // namespace

void Wctl_cursor_visibility(const WCONTROL *c) {
  bool out = false;
  if (c && tree(c)) {
    const WCtlCells &s = c->cells;
    out = s.cur_item >= 0 && (s.cur_item < s.top_item || s.cur_item >= s.top_item + rows(c));
  }
  if (out == g_cursor_hidden) return;
  if (out) {
    g_saved_cursor_mode = ACGetValueTinyint("CURSOR_MODE", 0);
    ACSetValueTinyint("CURSOR_MODE", 0, 2);
  } else {
    ACSetValueTinyint("CURSOR_MODE", 0, static_cast<signed char>(g_saved_cursor_mode));
  }
  g_cursor_hidden = out;
  w_show_cursor(1);
}

void Wlist_place_cursor(WCONTROL *c) {
  const WCtlCells &s = c->cells;
  Wctl_cursor_visibility(c);
  if (combo(c)) {
    wb_goto(s.text_row, s.text_col + s.cursor_offset - s.h_scroll);
    return;
  }
  int row = s.text_row;
  if (s.cur_item >= s.top_item + rows(c)) row += rows(c) - 1;  // hidden below the view
  else if (s.cur_item >= s.top_item) row += s.cur_item - s.top_item;
  const bool last_column = c->kind == CTL_LIST_BOX || (tree(c) && g_cursor_hidden);
  wb_goto(row, last_column ? s.text_col + s.text_width - 1 : s.text_col);
}

bool Wctl_cursor_hidden() { return g_cursor_hidden; }

int Wlist_edit_key(AHandle h, WCONTROL *c, int *key, int action) {
  WCtlCells &s = c->cells;
  const int start = s.cur_item;
  g_by_mouse = false;
  int r = 0;
  if (action == 0) {
    if (combo(c) && !drop_list(c)) {
      r = Wctl_edit_key(h, c, key, action);
      if (!r) follow_text(c);
    } else {
      r = typed_search(c, static_cast<int>(Wctl_convert_ch(c, *key & 0xFF)));
      if (r) *key = -102;
    }
  } else {
    if (action & W_ACTION_INVALID) return 0;
    const int n = action & 0xFF;
    const int answer = Wtermination_key(*key, action);
    if (answer < 0) {
      *key = -102;
      return 1;
    }
    if (paged(c) && s.search_open && s.last_item >= 0 && (answer == 1 || !search_editing(n))) {
      close_search(c);
      if (answer == 1 && *key == 13) return 1;  // Enter closes it and ends with 13
    }
    if (paged(c) && s.search_pending && (n == kDelete || n == kBackspace)) {
      *key = -102;
      return 1;
    }
    if (n == kMousePress || n == kMouseRelease) {
      if (n == kMousePress) mouse_press(c);
      if (notice(c, start)) {
        *key = -102;
        return 1;
      }
      Wlist_place_cursor(c);
      return 0;
    }
    bool handled = false;
    r = list_action(c, n, &handled);
    if (r == 2) return 1;  // FIRST or LAST travels on
    if (r) {
      *key = -102;
      return 1;
    }
    if (!handled) {
      if (answer && *key == 13 && has_drop_down(c) && s.shown) {
        s.shown = 0;
        Wctl_draw_new_state(c);
        return 0;
      }
      if (paged(c) && s.search_open && answer) {
        s.search_open = 0;
        Wctl_draw_new_state(c);
      }
      if (combo(c) && !drop_list(c)) {
        r = Wctl_edit_key(h, c, key, action);
        if (!r) follow_text(c);
        else return 1;
      } else if (Wtravel_key(n, 0) == 1 || answer) {
        return 1;
      }
    }
  }
  if (r) return 1;
  if (notice(c, start)) {
    *key = -102;
    return 1;
  }
  Wlist_place_cursor(c);
  return 0;
}
