// Mouse clicks and key letters on controls: which control a left click
// hits and what it does there (scroll columns and scroll bars, the drop
// button, tree marks on a double click, buttons followed while held, a
// focus request, a help request in help mode), and the key letters that
// move the focus or press a button.
#include <ctype.h>
#include <string.h>

#include "ui/controls/internal/control.h"
#include "ui/controls/internal/ctlheld.h"
#include "ui/controls/internal/ctlinput.h"
#include "ui/internal/canvas.h"
#include "ui/internal/keyboard.h"
#include "ui/internal/context.h"
#include "ui/internal/uivars.h"
#include "ui/term/internal/common.h"
#include "zakterm/events.h"
#include "zakterm/keyboard.h"
#include "zakterm/mouse.h"
#include "zakterm/uivars.h"

namespace {

constexpr int kLeftPress = 19820, kLeftDouble = 19761;
constexpr int kCmdGoto = 3, kCmdDblclick = 5;
constexpr uint64_t kStylePressOnClick = 0x400000;

// A mouse key is being handled: the nested reads of a press never re-enter.
bool g_in_mouse_event = false;

bool button_kind(int kind) { return kind == CTL_PUSH_BUTTON || kind == CTL_CHECK_BOX || kind == CTL_RADIO_BUTTON; }
bool usable(const WCONTROL *c) {
  return (Wctl_class(c->kind)->flags & kClassActivatable) && !(c->state & (kCtlDisabled | kCtlHidden));
}
bool contains(const WCONTROL *c, int line, int col) {
  const WCtlCells &s = c->cells;
  const int height = c->kind == CTL_COMBO_BOX && !s.shown ? 1 : s.height;
  return line >= s.row && line < s.row + height && col >= s.col && col < s.col + s.width;
}

WEVENT event_of(const WCONTROL *c, int type) {
  WEVENT e;
  memset(&e, 0, sizeof e);
  e.type = static_cast<int16_t>(type);
  e.window = *Aui_w_canvas_id();
  e.control = c->self;
  e.id = c->id;
  return e;
}
int queue(const WCONTROL *c, int type, int64_t data = 0) {
  WEVENT e = event_of(c, type);
  e.data1 = static_cast<int16_t>(data);
  e.data2 = data;
  return Wevent(&e) ? -3 : -2;
}

// The control under (line, col): the focus control first, then the
// canvas's controls from the last one made (drawn on top) to the first.
WCONTROL *hit(const CANVAS *canvas, AHandle focus, int line, int col) {
  if (WCONTROL *f = Wcontrol_record(focus); f && f->canvas == canvas->self && usable(f) && contains(f, line, col))
    return f;
  for (AHandle h = canvas->last_control; h;) {
    WCONTROL *c = Wcontrol_record(h);
    if (!c) break;
    if (usable(c) && contains(c, line, col)) return c;
    h = c->previous;
  }
  return nullptr;
}

// A press on a button that acts on a click: shown pressed while the mouse
// stays on it, pressed when the button comes up over it.
int press_button(WCONTROL *c) {
  c->cells.pressed = 1;
  Wctl_draw_new_state(c);
  if (!Whandle_button(c)) return -2;
  return Wsimulate_button_press(c->self) ? -3 : -2;
}

// A press on the scroll column or a tree's bottom bar: 0 when it is on
// neither.
int on_scroll_parts(WCONTROL *c, int line, int col) {
  if (Won_scroll_column(c, line, col)) return Wvertical_scroll_tracking(c, line) ? -3 : -2;
  if (Won_horizontal_bar(c, line, col)) {
    Whorizontal_scroll_tracking(c, col);
    return -2;
  }
  return 0;
}

int on_focus(WCONTROL *c, int key, int line, int col) {
  WCtlCells &s = c->cells;
  if (const int r = on_scroll_parts(c, line, col)) return r;
  if (c->kind == CTL_COMBO_BOX && !(c->style & 0x2) && line == s.text_row &&
      (col == s.col + s.width - 1 || (c->style & 0x4))) {
    s.shown = s.shown ? 0 : 1;
    Wctl_draw_new_state(c);
    return -2;
  }
  if (key == kLeftDouble) {
    if ((c->kind == CTL_LIST_BOX || c->kind == CTL_COMBO_BOX) && (c->style & 0x100)) {
      if (c->kind == CTL_LIST_BOX && (c->style & 0x400) && s.search_open) return -2;
      return queue(c, kCmdDblclick, s.cur_item);
    }
    if (c->kind == CTL_TREE_VIEW) {
      const int at = line - s.text_row + s.top_item;
      if (line < s.text_row || at > s.last_item || !s.lines || !s.lines[at]) return -1;
      const int64_t mark = s.lines[at][1];
      if (mark == '+' || mark == '-') {
        const int old = s.cur_item;
        s.cur_item = at;
        Wctl_expand_tree(c, 0, mark == '+');
        if (old <= s.last_item) s.cur_item = old;
      }
      return -2;
    }
    if (c->kind == CTL_ENTRY_FIELD || c->kind == CTL_LIST_BOX) return -1;
  }
  switch (c->kind) {
    case CTL_ENTRY_FIELD: case CTL_LIST_BOX: case CTL_TREE_VIEW: case CTL_SCROLL_BAR: case CTL_COMBO_BOX: return -1;
    default: break;
  }
  if (button_kind(c->kind)) return (c->style & kStylePressOnClick) ? press_button(c) : -1;
  return 0;
}

int on_other(WCONTROL *c, int key, int line, int col) {
  WCtlCells &s = c->cells;
  if (const int r = on_scroll_parts(c, line, col)) return r;
  switch (c->kind) {
    case CTL_ENTRY_FIELD:
      if (col >= s.text_col && col < s.text_col + s.text_width) s.cursor_col = col;
      return queue(c, kCmdGoto);
    case CTL_LIST_BOX: case CTL_COMBO_BOX: case CTL_TREE_VIEW: return queue(c, kCmdGoto);
    case CTL_SCROLL_BAR: return Wscroll_bar_press(c, key);
    case CTL_PUSH_BUTTON: case CTL_CHECK_BOX: case CTL_RADIO_BUTTON:
      return (c->style & kStylePressOnClick) ? press_button(c) : queue(c, kCmdGoto);
    default: return -1;
  }
}

}  // namespace

int Wctl_mouse_event(int key) {
  if ((key != kLeftPress && key != kLeftDouble) || g_in_mouse_event) return -1;
  WCONTEXT *ctx = *Aui_WpContext();
  CANVAS *canvas = Wcurrent_canvas();
  if (!canvas) return -1;
  g_in_mouse_event = true;
  int r = Wcanvas_system();
  if (!r) {
    W_MOUSE m;
    memset(&m, 0, sizeof m);
    w_mouse(2, &m);
    const int line = m.line - canvas->content_top, col = m.column - canvas->content_left;
    WCONTROL *c = hit(canvas, ctx ? ctx->focus_control : 0, line, col);
    if (Wmouse_help_mode()) {
      // A click in help mode asks for the control's help.
      w_mouse(19, nullptr);
      WmouseHelp(0);
      if (c) WgenerateHelp(c->self);
      r = c ? -3 : -1;
    } else if (!c) r = -1;
    else if (ctx && ctx->focus_control == c->self && (r = on_focus(c, key, line, col)) != 0) {
    } else {
      r = on_other(c, key, line, col);
    }
  }
  g_in_mouse_event = false;
  return r;
}

int Wctl_key_event(int key) {
  if (key >= 'A' && key <= 'Z') key = tolower(key);
  const CANVAS *canvas = Wcurrent_canvas();
  if (!canvas || key <= 0 || key >= 128) return 0;
  WCONTROL *chosen = nullptr, *last_match = nullptr;
  for (AHandle h = canvas->first_control; h && !chosen;) {
    WCONTROL *c = Wcontrol_record(h);
    if (!c) break;
    const int letter = c->key_letter > 0 && c->key_letter < 128 ? tolower(static_cast<int>(c->key_letter)) : -1;
    if (letter == key) {
      if (usable(c)) chosen = c;
      else last_match = c;
    }
    h = c->next;
  }
  if (!chosen && last_match) {
    // A label's letter reaches the control after it.
    for (AHandle h = last_match->next; h && !chosen;) {
      WCONTROL *c = Wcontrol_record(h);
      if (!c) break;
      if (usable(c)) chosen = c;
      h = c->next;
    }
  }
  if (!chosen) return 0;
  WCONTEXT *ctx = *Aui_WpContext();
  if ((ctx && ctx->focus_control == chosen->self) || !(chosen->style & kStylePressOnClick)) {
    WEVENT e = event_of(chosen, kCmdGoto);
    return Wevent(&e) ? -4 : 0;
  }
  if (chosen->kind == CTL_CHECK_BOX || chosen->kind == CTL_RADIO_BUTTON)
    return Wsimulate_button_press(chosen->self) ? -4 : 0;
  if (chosen->kind == CTL_PUSH_BUTTON) return Wctl_simulate_click(chosen->self) ? -4 : 0;
  return -4;
}
