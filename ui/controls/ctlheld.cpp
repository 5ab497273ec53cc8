// The left button held down on a control: a pressed button that follows
// the mouse until the release, and a scroll bar whose arrows and page areas
// repeat while the button stays down and whose thumb follows a drag.
#include <string.h>

#include <algorithm>

#include "ui/controls/internal/control.h"
#include "ui/controls/internal/ctlheld.h"
#include "ui/controls/internal/ctlinput.h"
#include "ui/internal/canvas.h"
#include "ui/internal/context.h"
#include "ui/term/internal/chbox.h"
#include "ui/term/internal/common.h"
#include "zakterm/events.h"
#include "zakterm/mouse.h"
#include "zakterm/scrinit.h"
#include "zakterm/termkeys.h"
#include "zakterm/uivars.h"

namespace {

constexpr int kRelease = 19788, kMove = 19830;
constexpr int kTimedOut = -2;
constexpr unsigned char kBarPressStarted = 0x04;
// Hundredths of a second before the first repeat of a held arrow or page
// press, and between the repeats after it.
constexpr int kFirstRepeat = 50, kNextRepeat = 5;

// The scroll message held since the press; type 0 when none. A terminal has
// one mouse, so one held message serves every context.
WEVENT g_repeat;

bool thumb_message(int type) { return type == kMsgSbThumb || type == kMsgSbThumbtrack; }

bool horizontal(const WCONTROL *c) { return (c->style & 0x1) != 0; }

// Thumb geometry of a drag redraw, handed to the drawing step.
int g_thumb_position = 0, g_thumb_size = 0;

void draw_dragged_thumb(WCONTROL *c) {
  const WCtlCells &s = c->cells;
  const CANVAS *canvas = Wcurrent_canvas();
  const int top = canvas ? canvas->content_top : 0, left = canvas ? canvas->content_left : 0;
  Wdraw_scroll_bar(left + s.text_col, top + s.text_row, s.text_width, s.text_height, s.attr, g_thumb_position,
                   std::max(1, g_thumb_size), s.attr_active, horizontal(c) ? 1 : 0);
}

WEVENT event_of(const WCONTROL *c, int type) {
  WEVENT e;
  memset(&e, 0, sizeof e);
  e.type = static_cast<int16_t>(type);
  e.window = c->canvas;
  e.control = c->self;
  e.id = c->id;
  return e;
}

}  // namespace

bool Wmouse_in_canvas(const WCONTROL *c, int *row, int *col) {
  W_MOUSE m;
  memset(&m, 0, sizeof m);
  w_mouse(2, &m);
  const CANVAS *canvas = Wcanvas_record(c->canvas);
  *row = m.line - (canvas ? canvas->content_top : 0);
  *col = m.column - (canvas ? canvas->content_left : 0);
  return m.left != 0;
}

bool Wctl_outer_contains(const WCONTROL *c, int row, int col) {
  const WCtlCells &s = c->cells;
  return row >= s.row && row < s.row + s.height && col >= s.col && col < s.col + s.width;
}

int Wheld_read_key(int timeout) {
  int64_t *word = Aui_w_timeout();
  const int64_t saved = *word;
  int key = 0;
  // A read that delivers nothing (a mouse key used up below) is read again.
  for (int i = 0; i < 64; ++i) {
    *word = timeout;
    if (wb_input_as_getkey(&key)) break;
    key = kTimedOut;
  }
  *word = saved;
  return key;
}

int Whandle_button(WCONTROL *c) {
  WCtlCells &s = c->cells;
  int row = 0, col = 0;
  if (Wmouse_in_canvas(c, &row, &col)) {
    for (;;) {
      const int key = Wheld_read_key(-1);
      // The end of input releases the button as well.
      if (key == kRelease || (key < 0 && key != kTimedOut)) break;
      if (key != kMove) continue;
      Wmouse_in_canvas(c, &row, &col);
      const bool inside = Wctl_outer_contains(c, row, col);
      if (s.pressed && !inside) {
        s.pressed = 0;
        Wctl_draw_new_state(c);
      } else if (!s.pressed && inside) {
        s.pressed = 1;
        Wctl_draw_new_state(c);
      }
      w_flush(1);
    }
  }
  if (s.pressed) {
    s.pressed = 0;
    Wctl_draw_new_state(c);
  }
  Wmouse_in_canvas(c, &row, &col);
  return Wctl_outer_contains(c, row, col) ? 1 : 0;
}

int Wscroll_bar_mouse_event(int, WCONTROL *c) {
  if (WCONTEXT *ctx = *Aui_WpContext()) ctx->activation_flags |= kBarPressStarted;
  memset(&g_repeat, 0, sizeof g_repeat);
  int row = 0, col = 0;
  Wmouse_in_canvas(c, &row, &col);
  const int type = Wsb_message_at(c, horizontal(c) ? col : row);
  if (!type) return 0;
  g_repeat = event_of(c, type);
  if (thumb_message(type)) {
    g_repeat.data2 = c->cells.number;
    g_repeat.data1 = static_cast<int16_t>(c->cells.number);
    return 0;
  }
  return Wevent(&g_repeat);
}

int Wreplicate_events(WCONTROL *c) {
  if (!g_repeat.type) return 0;
  W_MOUSE probe;
  memset(&probe, 0, sizeof probe);
  if (!w_mouse(2, &probe) || probe.line < 0) return 0;
  const WCtlCells &s = c->cells;
  int row = 0, col = 0;
  const bool down = Wmouse_in_canvas(c, &row, &col);
  const int position = horizontal(c) ? col : row;
  if (!down) {
    if (!thumb_message(g_repeat.type)) {
      g_repeat.type = 0;
      return 0;
    }
    g_repeat.type = kMsgSbThumb;
    g_repeat.data2 = Wsb_position_value(c, position);
    g_repeat.data1 = static_cast<int16_t>(g_repeat.data2);
    return 1;
  }
  if (!Wctl_outer_contains(c, row, col)) return 0;
  const int64_t range = s.sb_max - s.sb_min;
  if (thumb_message(g_repeat.type)) {
    const int64_t v = Wsb_position_value(c, position);
    if (v == g_repeat.data2) return 0;
    const int start = horizontal(c) ? s.text_col : s.text_row;
    const int length = horizontal(c) ? s.text_width : s.text_height;
    g_thumb_size = range > 0 ? static_cast<int>(s.sb_page * (length - 2) / range) : 0;
    g_thumb_position = position - start - 1;
    if (s.sb_page && v == s.sb_max - s.sb_page) g_thumb_position = length - std::max(1, g_thumb_size) - 2;
    g_thumb_position = std::clamp(g_thumb_position, 0, std::max(0, length - 3));
    Wctl_in_scope(c, draw_dragged_thumb);
    g_repeat.data2 = v;
    g_repeat.data1 = static_cast<int16_t>(v);
    return g_repeat.type == kMsgSbThumbtrack ? 1 : 0;
  }
  if (range <= 0) return 0;
  return Wsb_message_at(c, position) == g_repeat.type ? 1 : 0;
}

const WEVENT *Wheld_repeat_event(void) { return &g_repeat; }
void Wclear_repeat_event(void) { memset(&g_repeat, 0, sizeof g_repeat); }

int Wscroll_bar_press(WCONTROL *c, int key) {
  WCONTEXT *ctx = *Aui_WpContext();
  int result = -2;
  if (Wscroll_bar_mouse_event(key, c)) result = -3;
  bool first = true;
  // Each read waits for the next mouse key; an arrow or page press held
  // still repeats when the wait runs out. Bounded, so that a mouse that
  // never reports its release cannot hold the input for ever.
  for (int steps = 0; result == -2 && g_repeat.type && steps < 1000000; ++steps) {
    const bool thumb = thumb_message(g_repeat.type);
    int timeout = -1;
    if (!thumb) {
      timeout = first ? kFirstRepeat : kNextRepeat;
      first = false;
      if (ctx) ctx->activation_flags &= static_cast<unsigned char>(~kBarPressStarted);
    }
    const int k = Wheld_read_key(timeout);
    if (k < 0 && k != kTimedOut) break;  // the end of input
    const bool again = Wreplicate_events(c) != 0;
    W_MOUSE m;
    memset(&m, 0, sizeof m);
    w_mouse(2, &m);
    if (!g_repeat.type || !m.left) break;
    if (!again) continue;
    if (thumb ? g_repeat.type == kMsgSbThumbtrack : k == kTimedOut) {
      if (Wevent(&g_repeat)) result = -3;
    }
  }
  if (thumb_message(g_repeat.type)) {
    // A drag ends as one thumb message with the value under the mouse.
    int row = 0, col = 0;
    Wmouse_in_canvas(c, &row, &col);
    g_repeat.type = kMsgSbThumb;
    g_repeat.data2 = Wsb_position_value(c, horizontal(c) ? col : row);
    g_repeat.data1 = static_cast<int16_t>(g_repeat.data2);
    if (Wevent(&g_repeat)) result = -3;
    Wctl_in_scope(c, [](WCONTROL *k) { Wctl_draw(k->self, k); });
  }
  Wclear_repeat_event();
  if (ctx) ctx->activation_flags &= static_cast<unsigned char>(~kBarPressStarted);
  return result;
}
