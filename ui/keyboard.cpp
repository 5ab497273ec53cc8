// The next key for an ACCEPT and for the program: keyboard buffer and
// playback, keys read ahead, events, deadlines, mouse keys and the key map.
#include "zakterm/keyboard.h"

#include <string.h>
#include <time.h>

#include "kelmo/config.h"
#include "kelmo/dbcs.h"
#include "ui/internal/context.h"
#include "ui/internal/keyboard.h"
#include "zakterm/events.h"
#include "ui/internal/scrmgr.h"
#include "ui/internal/selection.h"
#include "zakterm/accept.h"
#include "zakterm/canvas.h"
#include "zakterm/mouse.h"
#include "zakterm/keymap.h"
#include "zakterm/menu.h"
#include "zakterm/standin.h"
#include "zakterm/output.h"
#include "zakterm/scrinit.h"
#include "zakterm/scrmgr.h"
#include "zakterm/termbase.h"
#include "zakterm/termkeys.h"
#include "zakterm/uivars.h"

// Turns input from several sources into the key, value and action that an ACCEPT or the program
// gets. raw_key asks playback first, then the key read ahead, then pending events, and last the
// terminal with a time limit. Wget_key takes that key through recording, the mouse rules, the
// deadline and the key map; its result 0 means that there is nothing to deliver and the caller has
// to ask again, as w_getc does in its loop. w_key_avail may have to read a key to answer, and
// leaves it in Wprescanned_key for the next raw_key.
int16_t Wprescanned_key = -1;
int64_t Wrenewed_timeout = -1;
unsigned char Ain_w_getc = 0;

namespace {

// The last key came from the keyboard (recording takes only those).
bool g_from_keyboard = false;
// The low byte tells whether mouse help is on; the whole value is kept so that a repeated call
// with the same mode can be recognized.
int g_mouse_help = 0;
short g_saved_mouse_flags = 0;

constexpr int kMouseFirst = 19744;
constexpr int kMouseLast = 19834;
// Packs a two-character key name into one number, the first character in the high byte: "Mv" is 77
// * 256 + 118 = 19830, which lies inside the mouse range above.
constexpr int code_of(const char *n) { return (n[0] << 8) | n[1]; }

bool mouse_key(int key) { return key >= kMouseFirst && key <= kMouseLast; }

WCONTEXT *context() { return *Aui_WpContext(); }

short mouse_flags() { return ACGetValueShort("MOUSE_FLAGS", 0); }

// One key from the sources before the mapping; 0 when there is none.
int raw_key(int *key) {
  // Playback also answers -1 (nothing to play) and -3 (break key typed); both go on to the live
  // sources below. Just -7 is a negative key that can be played.
  const int played = Wnext_playback_key();
  if (played >= 0 || played == -7) {
    *key = played;
    g_from_keyboard = false;
    return 1;
  }
  for (;;) {
    // The slot is emptied before its key is looked at, so when a stale -4 is dropped the next pass
    // finds -1 and leaves the loop.
    if (Wprescanned_key != -1) {
      const int k = Wprescanned_key;
      Wprescanned_key = -1;
      // An event read ahead that is gone meanwhile is no key.
      if (k == -4 && !Wpending_event()) continue;
      *key = k;
      g_from_keyboard = true;
      return 1;
    }
    break;
  }
  if (Wpending_event()) {
    *key = -4;
    g_from_keyboard = true;
    return 1;
  }
  w_flush(1);
  WCONTEXT *c = context();
  int64_t *timeout = Aui_w_timeout();
  *timeout = -1;
  // A deadline that has passed gives 0, not a negative number, because a negative time-out means
  // no limit. With the deadline at 5000 and the timer at 5100 the read gets 0.
  if (c && c->deadline > 0) {
    const int64_t left = c->deadline - Wtimer();
    *timeout = left > 0 ? left : 0;
  }
  bool waiting = false;
  // The shorter limit wins. If 300 is left and wait_time is 50, the read gets 50, and its -2 is
  // then reported as "no key" instead of a time-out, because the deadline itself has not been
  // reached.
  if (c && c->wait_time >= 0 && (*timeout < 0 || c->wait_time < *timeout)) {
    *timeout = c->wait_time;
    waiting = true;
  }
  int k = 0;
  if (!wb_input_as_getkey(&k)) return 0;
  if (k == -2 && waiting) return 0;
  *key = k;
  g_from_keyboard = true;
  return 1;
}

}  // namespace

// Counts in hundredths of a second: 12 s and 345 ms give 1234. The seconds are reduced modulo
// 16777215 first, so the count starts again from 0 after that many.
int64_t Wtimer(void) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<int64_t>(t.tv_sec % 16777215) * 100 + t.tv_nsec / 10000000;
}

void Wcancel_timer(void) {
  WCONTEXT *c = context();
  if (!c || c->deadline <= 0) return;
  // Cleared before the callback runs, so that a further call finds no deadline and the callback
  // runs once per deadline.
  c->deadline = 0;
  const UI_TIMER_FUNC f = *Aui_w_timer_cancelled();
  if (f) f();
}

void WmouseHelp(int mode) {
  // Without this return, switching help on twice would save the 0 set by the first call and lose
  // the program's flags.
  if (mode == g_mouse_help) return;
  if (mode & 0xFF) {
    g_saved_mouse_flags = mouse_flags();
    ACSetValueShort("MOUSE_FLAGS", 0, 0);
  } else {
    ACSetValueShort("MOUSE_FLAGS", 0, g_saved_mouse_flags);
  }
  g_mouse_help = mode;
}

int Wmouse_help_mode(void) { return (g_mouse_help & 0xFF) != 0; }

// Answers the key itself if its bit is set in MOUSE_FLAGS, otherwise -1. With flags of 2, "Ml"
// passes and "Mr" does not. Bit 16384 lets an enabled event through even when the mouse line is
// -1.
int Wfiltered_mouse_event(int key) {
  struct Bit {
    int key;
    int bit;
  };
  static const Bit kBits[] = {
      {code_of("Mv"), 1024}, {code_of("Ml"), 2},  {code_of("ML"), 4},   {code_of("M1"), 8},
      {code_of("Mm"), 16},   {code_of("MM"), 32}, {code_of("M2"), 64},  {code_of("Mr"), 128},
      {code_of("MR"), 256},  {code_of("M3"), 512},
  };
  const int flags = static_cast<unsigned short>(mouse_flags());
  int bit = 0;
  for (const Bit &b : kBits)
    if (b.key == key) bit = b.bit;
  if (!bit || !(flags & bit)) return -1;
  if (flags & 16384) return key;
  WB_MOUSE m;
  wb_mouse(1, &m);
  return m.line != -1 ? key : -1;
}

// Answers 1 with a key in code, 0 when the event is to be ignored, and -1 when it only moved the
// end of a selection.
int Wterminating_mouse_event(int key, int *code, int row, int column, int height, int width,
                             int data_end) {
  WB_MOUSE m;
  wb_mouse(1, &m);
  // Has to come before the flags are read: ending mouse help puts the saved MOUSE_FLAGS back, and
  // this same event is judged by them.
  if (key == code_of("Ml") || key == code_of("Mr")) WmouseHelp(0);
  const int flags = static_cast<unsigned short>(mouse_flags());
  auto filtered = [&]() {
    *code = Wfiltered_mouse_event(key);
    return *code >= 0 ? 1 : 0;
  };
  if (!(flags & 1) || m.line < 0) return filtered();
  const bool move = key == code_of("Mv");
  if (move && Wsel_state == 1) {
    // The moving end, between the field start and the end of its data.
    int end = m.column;
    if (end > column + data_end) end = column + data_end;
    if (end < column) end = column;
    Wmove_selection(end);
    return -1;
  }
  if (!move && key != code_of("Ml") && key != code_of("ML") &&
      (key != code_of("M1") || (flags & 0x100)))
    return filtered();
  // A height of 0 counts as one row. w_getc passes column -1 and width 0, which no position
  // satisfies, so there the shape comes from the test routine.
  const bool inside = m.line >= row && m.line < row + (height > 0 ? height : 1) &&
                      m.column >= column && m.column < column + width;
  int shape = 0;
  if (inside) {
    shape = ACGetValueTinyint("MOUSE_CURRENT_SHAPE", 0);
  } else {
    const UI_TESTMOUSE_FUNC f = *Aui_w_testmouse();
    shape = f ? f(m.line, m.column) : 0;
  }
  if (move) {
    if (shape) return 0;
    return filtered();
  }
  // The negative codes have entries of their own in Wkeymap. While Wsel_state is 1 an event
  // outside the field ends up here too, even with shape 0.
  if (shape || Wsel_state == 1) {
    *code = key == code_of("ML") ? -6 : -5;
    return 1;
  }
  return filtered();
}

// Carries out the menu and window actions (31, 35 and 39) itself and lets other keys pass with 1.
// Zero means that the key was used up and the caller should read on.
int Wcommon_key_handling(int *key, int *value, int *action) {
  int a = 0;
  *value = Wmapkey(*key, &a);
  *action = a;
  const int n = a & 0xFF;
  if (n != 31 && n != 35 && n != 39) return 1;
  if (*Aui_wb_host_menus()) return 0;
  WCONTEXT *c = context();
  if (c && c->menu_running) {
    *key = 27;
    *value = 27;
    *action = 0;
    return 1;
  }
  if (n == 31) {
    // The menu bar keeps the field's place across its run.
    int32_t kept[4] = {0, 0, 0, 0};
    if (c) {
      kept[0] = c->field.row;
      kept[1] = c->field.column;
      kept[2] = c->field.width;
      kept[3] = c->field.saved_offset;
    }
    const int id = w_menu(WMENU_INPUT, 0, 0, 0, nullptr, 0, 0);
    if (c) {
      c->field.row = kept[0];
      c->field.column = kept[1];
      c->field.width = kept[2];
      c->field.saved_offset = kept[3];
    }
    // A chosen item becomes a key above 4096: id 12 gives 4108, which Wmapkey turns into exception
    // 12 unless the map has an entry for it. Recording stores this result, since record_keystroke
    // skips the key that opened the menu.
    if (id <= 0) return 0;
    *key = 4096 + id;
    if (g_from_keyboard && Wrecording()) record_keystroke(*key);
    *value = Wmapkey(*key, &a);
    *action = a;
    return 1;
  }
  const uint32_t active = *Aui_Wactive_canvas() ? *Aui_Wactive_canvas() : *Aui_w_canvas_id();
  if (!w_canvas(n == 35 ? 121 : 130, reinterpret_cast<void *>(static_cast<uintptr_t>(active)),
                nullptr))
    return 0;
  *key = -4;
  *value = -102;
  *action = W_ACTION_EXCEPTION;
  return 1;
}

int Wget_key(int *key, int *value, int *action, int row, int column, int height, int width,
             int data_end) {
  int k = 0;
  if (!raw_key(&k)) return 0;
  // Recording happens before mapping, so the raw key is stored. Mouse events from the keyboard are
  // dropped while a recording runs.
  if (g_from_keyboard && Wrecording()) {
    if (mouse_key(k)) return 0;
    record_keystroke(k);
  }
  if (mouse_key(k)) {
    int code = 0;
    const int r = Wterminating_mouse_event(k, &code, row, column, height, width, data_end);
    // An ignored event leaves the deadline running, whereas a moved selection (-1) counts as
    // activity and cancels it, though it delivers no key.
    if (r == 0) return 0;
    Wcancel_timer();
    if (r < 1) return 0;
    k = code;
  }
  WCONTEXT *c = context();
  if (Wrenewed_timeout < 0) {
    Wcancel_timer();
  } else if (c) {
    c->deadline = Wtimer() + Wrenewed_timeout;
  }
  int v = 0, a = 0;
  if (!Wcommon_key_handling(&k, &v, &a)) return 0;
  if (k == 142 && Aget_dbc_set() == 1) {
    // The single-shift prefix and the byte after it make one cell.
    if (!Wget_key(&k, &v, &a, row, column, height, width, data_end)) return 0;
    v = 0x8E00 + (v & 0xFF);
  }
  *key = k;
  *value = v;
  *action = a;
  return 1;
}

int w_getc(void) {
  if (Winterrupt) Wdo_interrupt(1, 0);
  if (Whalted) return -1;
  Wenter(0);
  const uint32_t active = *Aui_Wactive_canvas();
  if (active && active != *Aui_w_canvas_id())
    w_canvas(102, reinterpret_cast<void *>(static_cast<uintptr_t>(active)), nullptr);
  if (Whost().thin) {
    using F = int (*)(void);
    const int k = Whost().hook<F>(Athinapp_w_getcFunc)();
    Wleave();
    return k;
  }
  int64_t *timeout = Aui_w_timeout();
  WCONTEXT *c = context();
  // raw_key overwrites the time-out on its way to the terminal, so it is first turned into a fixed
  // deadline that repeated reads share. A negative time-out becomes 0, meaning none.
  if (c) c->deadline = *timeout < 0 ? 0 : Wtimer() + *timeout;
  const int64_t own_timeout = *timeout;
  if (const uint32_t window = *Aui_Wactive_canvas() ? *Aui_Wactive_canvas() : *Aui_w_canvas_id())
    w_canvas(129, reinterpret_cast<void *>(static_cast<uintptr_t>(window)), nullptr);
  w_show_cursor(1);
  {
    W_MOUSE shape;
    memset(&shape, 0, sizeof shape);
    w_mouse(7, &shape);
    Wno_field_shape = shape.line;
  }
  Ain_w_getc = 1;
  int key = 0, value = 0, action = 0;
  for (;;) {
    // Without a context the time-out of the call serves each read.
    if (!c) *timeout = own_timeout;
    if (Wget_key(&key, &value, &action, -1, -1, 0, 0, 0)) break;
  }
  Ain_w_getc = 0;
  Wleave();
  if (c) c->deadline = 0;
  *timeout = -1;
  const bool translate = *Aui_w_trans_in() != 0;
  if (translate && (key == -1 || key == static_cast<unsigned char>(*Aui_wb_eof_ch()))) return -1;
  switch (key) {
    case -7:
      return -103;
    case -4:
      return Wtake_event_termcode();
    case -3:
      return -101;
    case -2:
      return -100;
    default:
      break;
  }
  // Done before the echo, so that the screen gets the same newline as the program.
  if (translate && key == 13) key = 10;
  if (*Aui_w_echo() && key >= 0) {
    w_putc(key & 0xFF);
    Wflush();
  }
  return key;
}

int w_key_avail(void) {
  if (Winterrupt) Wdo_interrupt(1, 0);
  if (Whalted) return 0;
  const WCONTEXT *c = context();
  if (c && c->active_canvas && c->canvas != c->active_canvas) return 0;
  if (Whost().thin) {
    using F = int (*)(void);
    return Whost().hook<F>(Athinapp_w_key_availFunc)();
  }
  if (Wprescanned_key != -1) return 1;
  const int r = wb_keyavail();
  if (r <= 0) return r;
  if (r == 2) return 1;
  int k = 0;
  while (!wb_input_as_getkey(&k)) {
  }
  // An event that the flags filter out has already been read here; it is dropped and not kept for
  // w_getc.
  if (mouse_key(k) && Wfiltered_mouse_event(k) < 0) return 0;
  Wprescanned_key = static_cast<int16_t>(k);
  return 1;
}
