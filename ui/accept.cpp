// The small helpers of the field ACCEPT, its cells, its display and its
// nesting levels.
#include "zakterm/accept.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "kelmo/dbcs.h"
#include "kelmo/errout.h"
#include "kelmo/thai.h"
#include "ui/internal/accept.h"
#include "ui/internal/context.h"
#include "ui/internal/scrmap.h"
#include "ui/internal/scrmgr.h"
#include "ui/internal/uicfg.h"
#include "ui/term/internal/common.h"
#include "zakterm/events.h"
#include "zakterm/output.h"
#include "zakterm/scrinit.h"
#include "zakterm/termbase.h"
#include "zakterm/uivars.h"

int64_t Wprmpt_ch = 0;

namespace {

bool filler(int64_t cell) {
  if (Wprmpt_ch && cell == Wprmpt_ch) return true;
  const char *chars = *Aui_w_form_chars();
  const int low = static_cast<int>(cell & 0xFF);
  return chars && low && strchr(chars, low) != nullptr;
}

}  // namespace

int Wadjust_loc(const int64_t *cells, int position, int back) {
  if (!cells) return position;
  int p = position < 0 ? 0 : position;
  if (back && p > 0) {
    while (p > 0 && filler(cells[p])) --p;
  }
  if (cells[p] != 0) {
    while (cells[p] != 0 && filler(cells[p])) ++p;
    if (cells[p] != 0) return p;
  }
  if (position <= 0) return position;
  for (int i = position; i >= 0; --i)
    if (!filler(cells[i])) return i;
  return 0;
}

int Whandle_point(int64_t *cells, int room) {
  if (!cells) return 1;
  const int64_t mark = static_cast<unsigned char>(*Aui_w_intdec());
  int at = 0;
  while (cells[at] != 0 && cells[at] != mark) ++at;
  if (cells[at] == 0 && *Aui_w_dec_digits()) return 0;
  if (room < 0) room = 0;
  if (at < room) return 1;
  int end = at;
  while (cells[end] != 0) ++end;
  memmove(cells + room, cells + at, sizeof(int64_t) * static_cast<size_t>(end - at + 1));
  return 0;
}

int Win_set(int character, const char *set) {
  if (!set) return 0;
  for (; *set; ++set)
    if (static_cast<unsigned char>(*set) == (character & 0xFF)) return 1;
  return 0;
}

int Wstrnicmp(const char *a, const char *b, int count) {
  for (int i = 0; i < count; ++i) {
    int x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// ---- Cells, display and nesting ----

int16_t WacceptRow = -1;
int16_t WacceptCol = -1;
int16_t WacceptCount = 0;
unsigned char WautoTerminated = 0;
int16_t Wmax_acpt_size = 0;
int32_t W_size = 0;
int32_t W_flags = 0;
unsigned char Wsel_state = 0;
unsigned char Wstrip_trailing = 0;
int64_t Wno_field_shape = 0;

namespace {

// What a nesting level saves of its context.
struct Level {
  AHandle canvas;
  AHandle focus_control;
  unsigned char menu_running;
  int32_t control_word;
  int16_t accept_state;
  int64_t deadline;
  int64_t wait_time;
  unsigned char events_end;
};
Level g_levels[W_ACCEPT_LEVELS];

void warn_recursion(void) {
  const char *quiet = getenv("WARNING_ON_RECURSIVE_ACCEPTS");
  if (quiet && atoi(quiet) != 0) return;
  w_message_box("ACCEPT recursion limit reached!\nFurther execution may cause unpredictable results.",
                256, const_cast<char *>("ZAKCOBOL-NX"));
  eprintf("ACCEPT recursion limit reached!\nEntry_depth: %d\n", entry_depth);
}

}  // namespace

int Wentry_depth(void) { return entry_depth; }

int Wcopy_byte_to_wdata(int64_t *cells, const char *text, int count) {
  if (!cells || !text) return 0;
  const int set = Aget_dbc_set();
  int n = 0, i = 0;
  int stop = 0;  // the byte that ended the copy
  while (text[i] && (count <= 0 || n < count)) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b == '\r' || b == '\n') {
      stop = b;
      break;
    }
    if (set == 1 && b == 0x8E && text[i + 1]) {
      cells[n++] = 0x8E00 | static_cast<unsigned char>(text[i + 1]);
      i += 2;
      continue;
    }
    if (Wthai && n > 0 && !thai_increment_cursor(static_cast<unsigned int>(cells[n - 1]), b)) {
      cells[n - 1] = (cells[n - 1] << 8) | b;
      ++i;
      continue;
    }
    cells[n++] = b;
    ++i;
  }
  if (count <= 0) return n;
  int result = n;
  if (!stop && text[i] && n > 0 && (cells[n - 1] & 0xFF) != ' ') {
    // Word wrap: cut after the last blank, when there is one.
    int blank = n - 1;
    while (blank >= 0 && (cells[blank] & 0xFF) != ' ') --blank;
    if (blank >= 0) result = n = blank + 1;
  }
  if (stop && n < count) {
    cells[n++] = 10;
    result = n + (stop == '\r' ? 1 : 0);
  }
  cells[n] = 0;
  return result;
}

int Wcell_bytes(int64_t cell) {
  if (Wthai && cell > 0xFFFF) return 3;
  return (Wthai && cell > 0xFF) || (cell & 0xFF00) == 0x8E00 ? 2 : 1;
}

int Wcopy_wdata_to_byte(char *text, const int64_t *cells, int count) {
  if (!text || !cells || count <= 0 || cells[0] == 0) return 0;
  const WCONTEXT *c = *Aui_WpContext();
  const bool edited = c && c->field.edit_image;
  const char mark = *Aui_w_intdec();
  const char *num = *Aui_w_num_chars();
  int n = 0;
  for (int i = 0; i < count && cells[i] != 0; ++i) {
    // A single-shift pair kept in one cell gives its two bytes back, and
    // a Thai cell every byte it packs, the base first.
    if (Wthai && cells[i] > 0xFFFF) text[n++] = static_cast<char>((cells[i] >> 16) & 0xFF);
    if ((Wthai && cells[i] > 0xFF) || (cells[i] & 0xFF00) == 0x8E00)
      text[n++] = static_cast<char>((cells[i] >> 8) & 0xFF);
    char b = static_cast<char>(cells[i] & 0xFF);
    if (edited && mark && b == mark && num && *num) b = *num;
    text[n++] = b;
  }
  return n;
}

void Wcheck_cursor(int forward) {
  WCONTEXT *c = *Aui_WpContext();
  if (!c || !Aget_dbc_set()) return;
  int line = 0, column = 0;
  w_here(&line, &column);
  const int offset = column - c->field.column;
  if (offset <= 0 || offset > kFieldRoom) return;
  if (dbc_high(static_cast<int>(c->field.cells[offset - 1] & 0xFF)) &&
      (offset < 2 || !dbc_high(static_cast<int>(c->field.cells[offset - 2] & 0xFF))))
    w_goto(line, forward ? column + 1 : column - 1);
}

void w_refresh(int row, int column, int columns, int lines) {
  if (row < 0) row = 0;
  if (column < 0) column = 0;
  if (columns < 0) columns = 0;
  if (lines < 0) lines = 0;
  WTERMINAL t;
  memset(&t, 0, sizeof t);
  w_terminal(&t);
  if (row >= t.rows || column >= t.columns) return;
  if (columns > t.columns - column) columns = t.columns - column;
  if (lines > t.rows - row) lines = t.rows - row;
  if (columns > 0 && lines > 0) wb_refresh(row, column, columns, lines);
}

void w_last_event(WEVENT *event) {
  if (event) *event = WlastEvent;
}

int Wenter(int kind) {
  if (entry_depth >= W_ACCEPT_LEVELS) warn_recursion();
  if (!Whost().thin &&
      !wb_enter(reinterpret_cast<void *>(static_cast<intptr_t>(kind)), entry_depth))
    return 0;
  // Past the tenth level nothing is saved: the stack holds ten.
  if (entry_depth < W_ACCEPT_LEVELS) {
    Level &l = g_levels[entry_depth];
    memset(&l, 0, sizeof l);
    if (const WCONTEXT *c = *Aui_WpContext()) {
      l.canvas = c->canvas;
      l.focus_control = c->focus_control;
      l.menu_running = c->menu_running;
      l.control_word = c->control_word;
      l.accept_state = c->accept_state;
      l.deadline = c->deadline;
      l.wait_time = c->wait_time;
      l.events_end = c->flags3 & kContextEventsEnd;
    }
  }
  ++entry_depth;
  return 1;
}

void Wleave(void) {
  if (entry_depth == 0) return;
  --entry_depth;
  if (entry_depth < W_ACCEPT_LEVELS) {
    const Level &l = g_levels[entry_depth];
    if (WCONTEXT *c = *Aui_WpContext()) {
      c->canvas = l.canvas;
      c->focus_control = l.focus_control;
      c->menu_running = l.menu_running;
      c->control_word = l.control_word;
      c->accept_state = l.accept_state;
      c->deadline = l.deadline;
      c->wait_time = l.wait_time;
      c->flags3 = static_cast<unsigned char>((c->flags3 & ~kContextEventsEnd) | l.events_end);
    }
  }
  if (!Whost().thin) wb_leave(entry_depth);
  if (*Aui_w_display_host() && Athindisp_leaveFunc) reinterpret_cast<void (*)(void)>(Athindisp_leaveFunc)();
}
