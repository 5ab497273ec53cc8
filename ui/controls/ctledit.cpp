// Entry-field editing in the character backend: one key or edit action at
// a time on a single-line field's cells, with insert and overwrite, the
// selection, the limits, auto-termination, change notices and the keys
// that end the input in the control.
#include <string.h>

#include <algorithm>

#include "kelmo/config.h"
#include "kelmo/dbcs.h"
#include "ui/controls/internal/control.h"
#include "ui/controls/internal/ctledit.h"
#include "ui/internal/uicfg.h"
#include "ui/controls/internal/ctlinput.h"
#include "ui/internal/context.h"
#include "ui/term/internal/chbox.h"
#include "ui/term/internal/common.h"
#include "zakterm/termbase.h"
#include "zakterm/accept.h"
#include "zakterm/events.h"
#include "zakterm/keymap.h"
#include "zakterm/uivars.h"

namespace {

using namespace ctledit;

// Cells added at a time when a field without a declared length runs out of room.
constexpr int kGrowth = 512;

// Swallows the second byte of a refused double-byte character.
bool g_skip = false;

// A double-byte character being typed: its first byte waits in a
// placeholder cell (255, shown as ".") until the second byte comes; the
// cell it was typed over, or whether it was inserted.
struct PendingDbc {
  // Doubles as the flag: 0 means that no first byte is waiting.
  int64_t first;
  int offset;
  int64_t covered;
  bool inserted;
};
PendingDbc g_dbc = {0, 0, 0, false};

// 0 overwrites; 1 and 2, set by the edit actions below, both insert.
int insert_mode() { return ACGetValueTinyint("INSERT_MODE", 0); }

bool fixed_limit(WCONTROL *c) { return *Wctl_prop_word(c, 3) > 0; }

// Without a declared length the limit follows the allocated cells, less one for the closing zero,
// so it has to be read again after each allocation.
int length_limit(WCONTROL *c) {
  const int64_t declared = *Wctl_prop_word(c, 3);
  return declared > 0 ? static_cast<int>(declared) : std::max(0, c->cells.value_limit - 1);
}

int text_length(WCONTROL *c) { return c->cells.value ? Wctl_data_length(c->cells.value, length_limit(c)) : 0; }

// Both ends are text offsets and belong to the selection: 2 to 4 is three cells. -1 means there is
// none.
bool has_selection(const WCtlCells &s) { return s.sel_start_col >= 0 && s.sel_end_col >= s.sel_start_col; }

void redraw(WCONTROL *c) {
  Wdisplay_prompt(c);
  Wctl_place_cursor(c);
}

// Text offset o becomes the cursor, the view following it.
void move_to(WCONTROL *c, int o) {
  WCtlCells &s = c->cells;
  // With text_col 10 and h_scroll 5, offset 8 becomes column 13. The column may lie outside the
  // field for a moment; Wdo_cursor_moved scrolls and corrects it.
  s.cursor_col = s.text_col + o - s.h_scroll;
  Wdo_cursor_moved(c);
}

// The cells from..to (both included) leave the text; the cursor goes to from.
void remove_cells(WCONTROL *c, int from, int to) {
  WCtlCells &s = c->cells;
  const int n = text_length(c);
  if (!s.value || from < 0 || from >= n) return;
  // An end beyond the text is cut back. With 10 cells, removing 2 to 4 moves cells 5 to 9 down to
  // 2 and clears 7 to 9.
  to = std::min(to, n - 1);
  const int gone = to - from + 1;
  memmove(s.value + from, s.value + to + 1, static_cast<size_t>(n - to - 1) * sizeof(int64_t));
  for (int i = n - gone; i < n; ++i) s.value[i] = 0;
  move_to(c, from);
}

void cut_at(WCONTROL *c, int o) {
  WCtlCells &s = c->cells;
  const int n = text_length(c);
  for (int i = o; i < n; ++i) s.value[i] = 0;
}

// The entry-error callback, when one is set.
void entry_error(int code) {
  if (UI_ENTRY_ERR_FUNC f = *Aui_w_entry_err()) f(code);
}

// The restriction can come from the control or from the current context, which may be null.
bool numeric_restricted(const WCONTROL *c) {
  if (c->style & kStyleNumeric) return true;
  const WCONTEXT *ctx = *Aui_WpContext();
  return ctx && (ctx->input_flags & kCtlInputNumeric);
}

bool numeric_char(int ch) {
  const char *set = *Aui_w_num_chars();
  // A missing or empty set falls back to the digits, signs and separators. The test for ch > 0
  // matters because strchr also finds the closing zero of the string.
  if (!set || !*set) set = "0123456789+-.,";
  return ch > 0 && ch < 256 && strchr(set, ch) != nullptr;
}

int notify_changed(AHandle h, WCONTROL *c, int *key) {
  return ctledit::notify_changed(h, c, Wcalc_cursor_offset(c), key);
}

int typed_end(AHandle h, WCONTROL *c, int *key);

// One typed character: 0 the input goes on, 1 it ends (*key set).
int type_char(AHandle h, WCONTROL *c, int ch, int *key, bool *refused) {
  WCtlCells &s = c->cells;
  *refused = false;
  int insert = insert_mode();
  // Read-only and numeric refusals come before anything is changed, so the selection and text
  // survive them. The refused flag lets the tab expansion stop, as the return value is 0 in both
  // cases.
  if (c->style & kStyleReadOnly) {
    refuse();
    *refused = true;
    return 0;
  }
  // The numeric test covers printable ASCII alone; codes outside 32 to 126 pass it.
  if (numeric_restricted(c) && ch >= 32 && ch < 127 && !numeric_char(ch)) {
    entry_error(1);
    *refused = true;
    return 0;
  }
  if (!s.value) Wctl_allocate_value(c, -1, -1);
  if (!s.value) return 0;
  if (Wthai) {
    const int n = text_length(c);
    const int o = std::min(Wcalc_cursor_offset(c), n);
    // At offset 0 there is no previous cell and 0 is passed in its place; the join below writes to
    // the cell before the cursor.
    const ThaiTyped thai = thai_typed(o > 0 ? s.value[o - 1] : 0, ch, s.cursor_col <= s.text_col);
    if (thai == ThaiTyped::kRefuse) {
      refuse();
      *refused = true;
      return 0;
    }
    if (thai == ThaiTyped::kJoin) {
      // The mark goes into the cell before the cursor, which stays.
      *Aui_w_data_entered() = 1;
      s.value[o - 1] = thai_join(s.value[o - 1], ch);
      if (o < n) thai_mend_following(s.value[o - 1], &s.value[o]);
      Wdisplay_prompt(c);
      Wctl_place_cursor(c);
      return typed_end(h, c, key);
    }
  }
  if (has_selection(s)) {
    // The ends are copied first, because cancelling the selection resets them to -1.
    const int from = s.sel_start_col, to = s.sel_end_col;
    Wcancel_text_selection(c, 0);
    remove_cells(c, from, to);
    // The character replaces the selection and must not also eat the one after it. Overwriting
    // "bcd" in "abcdef" with x gives "axef"; without this it would be "axf". The local copy leaves
    // the user's setting alone.
    if (insert == 0) insert = 1;
  }
  *Aui_w_data_entered() = 1;
  int limit = length_limit(c);
  int n = text_length(c);
  if (n + 1 >= limit && !fixed_limit(c)) {
    // A field without a declared length never refuses for length.
    Wctl_allocate_value(c, s.value_size + kGrowth, -1);
    limit = length_limit(c);
  }
  // A full field still takes a character typed over an existing one; it refuses an inserted one.
  // With limit 5 and "abcde", overwriting c works and inserting before it does not.
  const bool full = n >= limit;
  int o = std::min(Wcalc_cursor_offset(c), n);
  if (o >= limit) {
    // Only cells inside the limit are ever written.
    refuse();
    *refused = true;
    return 0;
  }
  if (full && insert) {
    refuse();
    *refused = true;
    return 0;
  }
  // The length grows when inserting or appending and stays when overwriting inside the text. It
  // can reach the limit, so the zero below may go into the cell at index limit, which the
  // allocation must include.
  if (o < n && insert) {
    memmove(s.value + o + 1, s.value + o, static_cast<size_t>(n - o) * sizeof(int64_t));
    ++n;
  } else if (o >= n) {
    ++n;
  }
  s.value[o] = ch;
  s.value[n] = 0;
  if (o + 1 < n) thai_mend_following(s.value[o], &s.value[o + 1]);
  // last_filled records that the cell under the cursor has just been typed. kDefaultNext and
  // kNumericNext rely on it to keep that character.
  if (o + 1 >= limit) {
    // The last position: the cursor stays on it.
    s.last_filled = 1;
    move_to(c, o);
  } else {
    move_to(c, o + 1);
  }
  Wdisplay_prompt(c);
  Wctl_place_cursor(c);
  *key = 0;
  // Auto-termination comes before the change notice, so the character that fills such a field ends
  // the input without one being sent from here. typed_end holds the same pair of tests; keep them
  // alike.
  if ((c->style & kStyleAutoTerminate) && Wentry_is_full(c)) {
    *key = 0;
    WautoTerminated = 1;
    return 1;
  }
  if ((c->style & kStyleNotify) && notify_changed(h, c, key)) return 1;
  return 0;
}

// The end of a typed character shared by both halves of a double-byte one:
// auto-termination and the change notice.
int typed_end(AHandle h, WCONTROL *c, int *key) {
  *key = 0;
  if ((c->style & kStyleAutoTerminate) && Wentry_is_full(c)) {
    WautoTerminated = 1;
    return 1;
  }
  if ((c->style & kStyleNotify) && notify_changed(h, c, key)) return 1;
  return 0;
}

// The first byte of a double-byte character: both halves must lie inside
// the length limit, else the byte is refused and its second one swallowed.
int begin_dbc(WCONTROL *c, int byte, int *key) {
  WCtlCells &s = c->cells;
  // Setting g_skip makes the next call of Wctl_edit_key drop its key, so the second half does not
  // appear as a character of its own.
  auto refused = [] {
    refuse();
    g_skip = true;
    return 0;
  };
  if (c->style & kStyleReadOnly) return refused();
  if (!s.value) Wctl_allocate_value(c, -1, -1);
  if (!s.value) return 0;
  if (has_selection(s)) {
    const int from = s.sel_start_col, to = s.sel_end_col;
    Wcancel_text_selection(c, 0);
    remove_cells(c, from, to);
  }
  int limit = length_limit(c);
  int n = text_length(c);
  if (n + 2 >= limit && !fixed_limit(c)) {
    Wctl_allocate_value(c, s.value_size + kGrowth, -1);
    limit = length_limit(c);
    n = text_length(c);
  }
  const bool insert = insert_mode() != 0;
  const int o = std::min(Wcalc_cursor_offset(c), n);
  // The length the text will have with both halves. With limit 10 and 9 cells, overwriting at
  // offset 8 gives 10 and is accepted, while inserting gives 11 and is refused.
  const int after = insert || o >= n ? n + 2 : std::max(n, o + 2);
  if (o + 1 >= limit || after > limit) return refused();
  *Aui_w_data_entered() = 1;
  // Appending counts as inserting, so dropping the placeholder later removes its cell. One cell is
  // opened now; complete_dbc opens the second.
  g_dbc = {byte, o, 0, insert || o >= n};
  if (g_dbc.inserted) {
    memmove(s.value + o + 1, s.value + o, static_cast<size_t>(n - o) * sizeof(int64_t));
    s.value[n + 1] = 0;
  } else {
    g_dbc.covered = s.value[o];
  }
  s.value[o] = 255;
  Wdisplay_prompt(c);
  Wctl_place_cursor(c);
  *key = 0;
  return 0;
}

// The second byte completes the character; the cursor goes past it (or,
// at the last position, stays on its first half).
int complete_dbc(AHandle h, WCONTROL *c, int byte, int *key) {
  WCtlCells &s = c->cells;
  const PendingDbc p = g_dbc;
  // The waiting state is cleared before any return, so a byte that cannot be placed does not leave
  // the field waiting.
  g_dbc = {0, 0, 0, false};
  const int n = text_length(c), limit = length_limit(c);
  // The length already includes the placeholder; an offset outside it means the text changed
  // meanwhile, and the character is given up.
  if (!s.value || p.offset >= n || p.offset + 1 >= limit) return 0;
  s.value[p.offset] = p.first;
  const int second = p.offset + 1;
  // Inserting into "abcd" at offset 1 gives "aXYbcd" for the halves X and Y; overwriting gives
  // "aXYd", the second half simply replacing the next cell.
  if (p.inserted && second < n) {
    memmove(s.value + second + 1, s.value + second, static_cast<size_t>(n - second) * sizeof(int64_t));
    s.value[n + 1] = 0;
  } else if (second >= n) {
    s.value[second + 1] = 0;
  }
  s.value[second] = byte;
  if (second + 1 >= limit) {
    s.last_filled = 1;
    move_to(c, p.offset);
  } else {
    move_to(c, second + 1);
  }
  Wdisplay_prompt(c);
  Wctl_place_cursor(c);
  return typed_end(h, c, key);
}

// Another key while a first byte waits: the placeholder goes.
void drop_dbc(WCONTROL *c) {
  WCtlCells &s = c->cells;
  const PendingDbc p = g_dbc;
  g_dbc = {0, 0, 0, false};
  const int n = text_length(c);
  if (!s.value || p.offset >= n) return;
  // Undoes begin_dbc by closing the opened cell or putting the covered one back. The cursor was
  // not moved there, so it needs no correction here.
  if (p.inserted) {
    memmove(s.value + p.offset, s.value + p.offset + 1, static_cast<size_t>(n - p.offset - 1) * sizeof(int64_t));
    s.value[n - 1] = 0;
  } else {
    s.value[p.offset] = p.covered;
  }
  Wdisplay_prompt(c);
  Wctl_place_cursor(c);
}

// The cursor goes to the end position; whether it moved.
bool to_end(WCONTROL *c) {
  const int n = text_length(c);
  // A full text has no position after its last cell: with limit 5, "abcde" ends at 4, but "abc"
  // ends at 3.
  const int end = n >= length_limit(c) ? std::max(0, n - 1) : n;
  if (Wcalc_cursor_offset(c) >= end) return false;
  move_to(c, end);
  return true;
}

bool to_start(WCONTROL *c) {
  if (Wcalc_cursor_offset(c) == 0) return false;
  move_to(c, 0);
  return true;
}

void erase_field(WCONTROL *c) {
  WCtlCells &s = c->cells;
  Wcancel_text_selection(c, 0);
  if (s.value) cut_at(c, 0);
  s.h_scroll = 0;
  s.cursor_col = s.text_col;
  Wdisplay_prompt(c);
  if (s.scroll_painter) s.scroll_painter(c);
  Wctl_place_cursor(c);
}

// Cuts the text at the cursor and puts the cursor on the first cell.
void cut_to_first(WCONTROL *c) {
  WCtlCells &s = c->cells;
  // The cut has to come before the two resets, since the cursor offset is worked out from h_scroll
  // and cursor_col. With "abcdef" and the cursor at 3, "abc" remains.
  if (s.value) cut_at(c, Wcalc_cursor_offset(c));
  s.h_scroll = 0;
  s.cursor_col = s.text_col;
  Wdisplay_prompt(c);
  Wctl_place_cursor(c);
}

// Travel after an erase: 1 ends the input with the travel key.
int travel(WCONTROL *c, int n, int answer) {
  // When travel is not possible the input goes on, whatever the answer was; an answer of 0 also
  // sends the cursor to the end of the text.
  if (w_travel_ok(-1)) {
    *Aui_w_travel_key() = static_cast<int16_t>(n);
    return 1;
  }
  if (answer == 0) to_end(c);
  return 0;
}

}  // namespace

namespace ctledit {

void skip_next_key() { g_skip = true; }

void refuse() {
  if (ACGetValueBool("SCRN_WARN", 0)) wb_beep();
}

bool read_only_refused(int action) {
  // Lists the actions that change the text; cursor movement and insert-mode changes pass. A new
  // editing action needs an entry here to respect read-only fields.
  switch (action) {
    case kDelete: case kEraseField: case kEraseToEnd: case kBackspace: case kDefaultEntry:
    case kInsertSpace: case kEraseAll: case kEraseNext: case kDefaultNext: case kEraseEos:
    case kNumericDefault: case kNumericNext: return true;
    default: return false;
  }
}

int notify_changed(AHandle h, WCONTROL *c, int offset, int *key) {
  WEVENT e;
  memset(&e, 0, sizeof e);
  e.type = kNtfChanged;
  e.window = c->canvas;
  e.control = h;
  e.id = c->id;
  // The position is sent counting from 1, so offset 0 is reported as 1, in 16 bits.
  e.data1 = static_cast<int16_t>(offset + 1);
  // A nonzero answer to the event ends the input with key -102. Otherwise the cursor is placed
  // again, as handling the event may have moved it.
  if (Wevent(&e)) {
    *key = -102;
    return 1;
  }
  Wctl_place_cursor(c);
  return 0;
}

}  // namespace ctledit

int Wdelete_char(WCONTROL *c) {
  const int n = text_length(c);
  const int o = Wcalc_cursor_offset(c);
  if (!c->cells.value || o >= n) return 1;
  // A double-byte character leaves whole: both of its cells.
  const int gone = Aget_dbc_set() && o + 1 < n && Wdata_dbc_high(c->cells.value, o) ? 2 : 1;
  remove_cells(c, o, o + gone - 1);
  // Runs after the removal, when this cell already holds what followed the deleted character.
  thai_mend_after_delete(&c->cells.value[o]);
  Wdisplay_prompt(c);
  Wctl_place_cursor(c);
  return 1;
}

int Wentry_is_full(WCONTROL *c) {
  const int n = text_length(c);
  if (n == length_limit(c)) return 1;
  // With style 0x4000 a number is also full once it has its decimal places: for 2 places "12.34"
  // is full and "12.3" is not. The search runs backwards, so the last point decides, and it looks
  // at the first 99 cells at most. Requiring places > 0 keeps "12." from counting as full.
  const int64_t places = *Wctl_prop_word(c, 7);
  if ((c->style & 0x4000) && places > 0 && c->cells.value) {
    const WCONTEXT *ctx = *Aui_WpContext();
    const int64_t point = ctx && ctx->decimal_point ? ctx->decimal_point : '.';
    const int scan = std::min(n, 99);
    for (int i = scan - 1; i >= 0; --i)
      if (c->cells.value[i] == point) return scan - i - 1 >= places ? 1 : 0;
  }
  return 0;
}

int Wcalc_cursor_offset(WCONTROL *c) {
  WCtlCells &s = c->cells;
  // The reverse of move_to: h_scroll 5, column 13 and text_col 10 give 8. The result is also
  // stored in the record.
  s.cursor_offset = std::max(0, s.h_scroll + s.cursor_col - s.text_col);
  return s.cursor_offset;
}

void Wdo_cursor_moved(WCONTROL *c) {
  WCtlCells &s = c->cells;
  // The offset is fixed before the view changes, and the column is worked out again from it
  // afterwards. The view moves as little as needed: with width 10 and no scroll, offset 10 scrolls
  // by 1 and leaves the cursor in the last cell.
  const int o = s.h_scroll + s.cursor_col - s.text_col;
  const int w = std::max(1, s.text_width);
  int scroll = s.h_scroll;
  if (o < scroll) scroll = o;
  else if (o >= scroll + w) scroll = o - w + 1;
  if (scroll != s.h_scroll) {
    s.h_scroll = std::max(0, scroll);
    Wdisplay_prompt(c);
  }
  s.cursor_col = s.text_col + o - s.h_scroll;
  s.cursor_offset = o;
}

void Wcancel_text_selection(WCONTROL *c, int to_end_of_selection) {
  WCtlCells &s = c->cells;
  if (!has_selection(s)) return;
  // For a selection of 2 to 4 the cursor goes to 5 or to 2. The selection is cleared before
  // move_to, which may redraw and would otherwise still show it.
  const int at = to_end_of_selection ? s.sel_end_col + 1 : s.sel_start_col;
  s.sel_start_row = s.sel_start_col = s.sel_end_row = s.sel_end_col = -1;
  move_to(c, std::min(at, text_length(c)));
  Wdisplay_prompt(c);
}

// Sets the selection without drawing or moving the cursor; an empty text is left as it is.
void Wctl_autosel(WCONTROL *c) {
  WCtlCells &s = c->cells;
  const int n = text_length(c);
  if (n <= 0) return;
  s.sel_start_row = s.sel_end_row = 0;
  s.sel_start_col = 0;
  s.sel_end_col = n - 1;
}

// Action 0 means that *key holds a typed byte; otherwise the low byte of the action names an edit
// action. A result of 0 goes on with the input, and 1 ends it with the outcome in *key.
int Wctl_edit_key(AHandle h, WCONTROL *c, int *key, int action) {
  if (g_skip) {
    g_skip = false;
    return 0;
  }
  if (c->kind == CTL_ENTRY_FIELD && (c->style & kStyleMultiLine)) return Wctl_edit_lines_key(h, c, key, action);
  WCtlCells &s = c->cells;
  // last_filled lasts for one key, so its value is kept here before being cleared.
  const bool was_filled = s.last_filled != 0;
  s.last_filled = 0;
  bool refused = false;
  if (action == 0) {
    const int byte = *key & 0xFF;
    const int set = Aget_dbc_set();
    // While a first byte waits, the next typed byte is its second half whatever its value, so this
    // test precedes the one for first bytes.
    if (g_dbc.first) return complete_dbc(h, c, byte, key);
    if (set && dbc_high(byte) && !(set == 1 && byte == 0x8E)) return begin_dbc(c, byte, key);
    const int ch = static_cast<int>(Wctl_convert_ch(c, byte));
    return type_char(h, c, ch, key, &refused);
  }
  if (g_dbc.first) drop_dbc(c);
  if (action & W_ACTION_INVALID) return 0;
  if ((action & 0xE00) == 0xE00) *key = -1;
  const int n = action & 0xFF;
  // From offset 5 three blanks lead to 8; from 8 eight blanks lead to 16.
  if (*key == 9 && (c->style & kStyleTabBlanks) && !(c->style & kStyleReadOnly)) {
    // Blanks up to the next multiple of 8, at least one; a blank that is
    // refused or that cannot move the cursor on ends the expansion.
    do {
      const int before = Wcalc_cursor_offset(c);
      int k = ' ';
      if (type_char(h, c, ' ', &k, &refused)) {
        *key = k;
        return 1;
      }
      if (refused || Wcalc_cursor_offset(c) <= before) break;
    } while (Wcalc_cursor_offset(c) % 8 != 0);
    *key = 0;
    return 0;
  }
  // Asked before the action is carried out; most cases below return this answer after their work,
  // so a key can both edit and end the input.
  const int answer = Wtermination_key(*key, action);
  if (answer < 0) {
    *key = -102;
    return 1;
  }
  if ((c->style & kStyleReadOnly) && read_only_refused(n)) {
    refuse();
    return 0;
  }
  // With a selection both keys remove just that. The fields are reset by hand because remove_cells
  // sets the cursor itself.
  if ((n == kBackspace || n == kDelete) && has_selection(s)) {
    const int from = s.sel_start_col, to = s.sel_end_col;
    s.sel_start_row = s.sel_start_col = s.sel_end_row = s.sel_end_col = -1;
    remove_cells(c, from, to);
    redraw(c);
    if ((c->style & kStyleNotify) && notify_changed(h, c, key)) return 1;
    return 0;
  }
  switch (n) {
    case kHome: case kEnd: case kLeft: case kRight: case kUp: case kDown: case kPageUp: case kPageDown: break;
    default:
      if (Wtravel_key(n, 0) == 1) return 1;
      break;
  }
  // For keys used up inside the field: the exception is cleared and the input goes on. A key that
  // finds nothing to move, such as Home at the start, returns the answer and may leave the field.
  auto cleared = [] {
    *Aui_w_exception() = 0;
    return 0;
  };
  switch (n) {
    case kDelete:
      Wcancel_text_selection(c, 0);
      Wdelete_char(c);
      if ((c->style & kStyleNotify) && notify_changed(h, c, key)) return 1;
      return answer;
    case kEraseField: erase_field(c); return answer;
    case kEraseToEnd:
      Wcancel_text_selection(c, 0);
      cut_to_first(c);
      return answer;
    case kHome:
      Wcancel_text_selection(c, 0);
      if (to_start(c)) {
        Wctl_place_cursor(c);
        return cleared();
      }
      return answer;
    case kEnd:
      Wcancel_text_selection(c, 0);
      if (to_end(c)) {
        Wctl_place_cursor(c);
        return cleared();
      }
      return answer;
    case kLeft: {
      Wcancel_text_selection(c, 0);
      const int o = Wcalc_cursor_offset(c);
      if (o == 0) return answer;
      move_to(c, o - 1);
      Wctl_place_cursor(c);
      return cleared();
    }
    case kRight: {
      // The cursor first goes behind the selection and then one further, so a selection of 2 to 4
      // leads to 6 if the text is long enough; kLeft starts from its first cell and leads to 1.
      Wcancel_text_selection(c, 1);
      const int o = Wcalc_cursor_offset(c), len = text_length(c);
      if (o >= len) return cleared();
      if (o + 1 >= length_limit(c)) {
        refuse();
        return answer;
      }
      move_to(c, o + 1);
      Wctl_place_cursor(c);
      return cleared();
    }
    case kBackspace: {
      Wcancel_text_selection(c, 0);
      const int o = Wcalc_cursor_offset(c), len = text_length(c);
      if (o == 0) return cleared();
      // On the last position of a full field the cursor stands on the final character and not
      // after it, so that character is deleted: with limit 5 and "abcde" the e goes, not the d.
      if (o + 1 >= length_limit(c) && o < len) {
        Wdelete_char(c);
      } else {
        move_to(c, o - 1);
        Wdelete_char(c);
      }
      if ((c->style & kStyleNotify) && notify_changed(h, c, key)) return 1;
      return cleared();
    }
    case kDefaultEntry:
      Wcancel_text_selection(c, 0);
      if (Wcalc_cursor_offset(c) > 0) cut_to_first(c);
      return answer;
    case kInsertOff: ACSetValueTinyint("INSERT_MODE", 0, 0); return answer;
    case kInsertOn: ACSetValueTinyint("INSERT_MODE", 0, 1); return answer;
    case kAutoInsert: ACSetValueTinyint("INSERT_MODE", 0, 2); return answer;
    // Automatic insert, 2, also toggles to 0, and the next toggle gives 1.
    case kToggleInsert: ACSetValueTinyint("INSERT_MODE", 0, insert_mode() ? 0 : 1); return answer;
    case kInsertSpace: {
      // A separate key variable is used so that *key changes only when the blank ends the input.
      int k = ' ';
      if (type_char(h, c, ' ', &k, &refused)) {
        *key = k;
        return 1;
      }
      return 0;
    }
    case kNext: case kLast: case kNextAll:
      to_end(c);
      Wctl_place_cursor(c);
      return answer;
    case kPrevious: case kFirst: case kPreviousAll:
      if (answer == 0) {
        Wcancel_text_selection(c, 0);
        to_start(c);
        Wctl_place_cursor(c);
      }
      return answer;
    case kEraseAll:
      *Aui_w_exception() = 0;
      *key = -21;
      erase_field(c);
      return 1;
    case kEraseNext:
      Wcancel_text_selection(c, 0);
      cut_to_first(c);
      return travel(c, n, answer);
    case kDefaultNext: {
      Wcancel_text_selection(c, 0);
      // With limit 5, typing the fifth character leaves the cursor on it at offset 4, and cutting
      // there would lose it; at offset 0 a cut would empty a field the user has not typed in.
      const bool keep = Wcalc_cursor_offset(c) == 0 || was_filled;
      if (!keep) cut_to_first(c);
      return travel(c, n, answer);
    }
    case kEraseEos:
      *key = -26;
      *Aui_w_exception() = 0;
      Wcancel_text_selection(c, 0);
      cut_to_first(c);
      return 1;
    case kNumericDefault:
      // Bit 0x2000 of the colour word decides whether the numeric actions cut; without it,
      // kNumericDefault leaves the text alone and kNumericNext travels as kNext.
      if ((s.color & 0x2000) && Wcalc_cursor_offset(c) > 0) cut_to_first(c);
      return answer;
    case kNumericNext:
      if (s.color & 0x2000) {
        const bool keep = Wcalc_cursor_offset(c) == 0 || was_filled;
        if (!keep) cut_to_first(c);
      }
      return travel(c, s.color & 0x2000 ? kDefaultNext : kNext, answer);
    default: return answer;
  }
}
