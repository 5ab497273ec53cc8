// State changes that show: a button pressed or released, a combo box's
// drop-down opened or closed, a paged list box's search window opened or
// closed, and the control that looks active following the focus.
#include <string.h>

#include <algorithm>

#include "kelmo/config.h"
#include "ui/controls/internal/control.h"
#include "ui/internal/canvas.h"
#include "ui/internal/context.h"
#include "ui/internal/uivars.h"
#include "ui/term/internal/backend.h"
#include "ui/term/internal/chbox.h"
#include "ui/term/internal/common.h"
#include "zakterm/canvas.h"
#include "zakterm/uivars.h"
#include "zakterm/windows.h"

namespace {

// The open drop-down: its pop-up window (the cells it covers are saved)
// and its combo box. One at a time: only the control being entered opens
// one.
void *g_dropdown = nullptr;
AHandle g_dropdown_owner = 0;
// Set while a search window is made or destroyed: deactivation waits.
bool g_search_drawing = false;

bool full_boxes() { return ACGetValueBool("FULL_BOXES", 0) != 0; }
void *as_arg(AHandle h) { return reinterpret_cast<void *>(static_cast<uintptr_t>(h)); }

void box(int row, int col, int height, int width, int attribute, int sides) {
  CANVAS *canvas = Wcurrent_canvas();
  const int top = (canvas ? canvas->content_top : 0) + row, left = (canvas ? canvas->content_left : 0) + col;
  Wdraw_box(left, top, width, height, nullptr, 1, attribute, 0, sides, -1, 0, 0, canvas);
}

// The item matching the combo box's value (exact, then without case), -1.
int find_value(const WCONTROL *c) {
  const WCtlCells &s = c->cells;
  if (!s.value || !s.lines || !s.value[0]) return -1;
  const int length = Wctl_data_length(s.value, 1 << 20);
  for (int fold = 0; fold < 2; ++fold)
    for (int i = 0; i <= s.last_item; ++i)
      if (s.lines[i] && Wctl_data_length(s.lines[i], 1 << 20) == length &&
          !Wdata_compare(s.lines[i], s.value, length, fold))
        return i;
  return -1;
}

void close_dropdown(AHandle h, WCONTROL *c) {
  if (!g_dropdown) return;
  const int save_row = *Aui_wb_row(), save_col = *Aui_wb_col();
  w_close(g_dropdown);
  g_dropdown = nullptr;
  g_dropdown_owner = 0;
  // The controls under the list part come back.
  const WCtlCells &s = c->cells;
  CANVAS *canvas = Wcanvas_record(c->canvas);
  for (AHandle o = canvas ? canvas->first_control : 0; o;) {
    WCONTROL *oc = Wcontrol_record(o);
    if (!oc) break;
    const WCtlCells &os = oc->cells;
    if (o != h && os.row < s.row + s.height && os.row + os.height > s.row && os.col < s.col + s.width &&
        os.col + os.width > s.col)
      Wctl_draw(o, oc);
    o = oc->next;
  }
  Wctl_draw(h, c);
  wb_goto(save_row, save_col);
}

void open_dropdown(AHandle h, WCONTROL *c) {
  WCtlCells &s = c->cells;
  if (g_dropdown) {
    if (g_dropdown_owner == h) return;
    if (WCONTROL *other = Wcontrol_record(g_dropdown_owner)) {
      other->cells.shown = 0;
      close_dropdown(g_dropdown_owner, other);
    } else {
      w_close(g_dropdown);
      g_dropdown = nullptr;
    }
  }
  if (s.height < 2) return;
  g_dropdown = w_window(s.row + 1, s.col, s.height - 1, s.width, W_POPUP);
  g_dropdown_owner = g_dropdown ? h : 0;
  w_window(0, 0, 999, 999, 0);
  wb_goto(s.text_row, s.cursor_col ? s.cursor_col : s.text_col);
  const int found = find_value(c);
  if (found >= 0) {
    s.cur_item = found;
    const int rows = s.text_height - 1;
    if (found < s.top_item || found >= s.top_item + rows)
      s.top_item = s.last_item - found < rows - 1 ? std::max(0, s.last_item - rows + 1) : found;
  }
  s.cur_selected = 1;
  if (!(c->style & 0x10)) {
    if (full_boxes()) box(s.row, s.text_col - 1, s.text_height + 1, s.text_width + 2, s.attr, 7);
    else box(s.row + 1, s.text_col - 1, s.text_height - 1, s.text_width + 2, s.attr, 6);
  }
  if (s.scroll_painter) s.scroll_painter(c);
  // Rows past the items are blank: the saved cells come back at the close.
  Wdisplay_text_list(s.lines, s.top_item, s.text_row + 1, s.text_col, s.text_height - 1, s.text_width,
                     s.last_item + 1, s.attr, s.cur_item, -1, -1, -1, s.attr_active, 0, 0, 0, c);
}

void search_window(AHandle, WCONTROL *c) {
  WCtlCells &s = c->cells;
  g_search_drawing = true;
  if (s.search_open && !s.search_window) {
    CANVAS_PARAMS p;
    memset(&p, 0, sizeof p);
    p.version = 1;
    p.kind = 1;
    const bool remembered = s.search_row >= 0;
    p.row = static_cast<int16_t>((remembered ? s.search_row : s.text_row + 2) * 100);
    p.column = static_cast<int16_t>((remembered ? s.search_col : s.text_col + 3) * 100);
    p.lines = 100;
    p.columns = static_cast<int16_t>(std::max(1, s.text_width) * 100);
    p.window_flags = 1;
    p.style = 14;
    p.foreground = 8;
    p.background = 1;
    const AHandle parent = c->canvas;
    s.search_window = static_cast<AHandle>(w_canvas(CANVAS_CREATE, nullptr, &p));
    w_canvas(CANVAS_USE, as_arg(parent), nullptr);
    if (s.search_window) {
      if (!s.search_text || !s.search_text[0]) {
        s.cur_selected = 1;
        Wctl_draw(c->self, c);
      }
      Wupdate_search_window(c);
    }
  } else if (!s.search_open && s.search_window) {
    // The place is kept for the next time, relative to the list's canvas.
    const CANVAS *w = Wcanvas_record(s.search_window);
    const CANVAS *parent = Wcanvas_record(c->canvas);
    if (w) {
      s.search_row = w->content_top - (parent ? parent->content_top : 0);
      s.search_col = w->content_left - (parent ? parent->content_left : 0);
    }
    w_canvas(CANVAS_DESTROY, as_arg(s.search_window), nullptr);
    s.search_window = 0;
    w_canvas(CANVAS_USE, as_arg(c->canvas), nullptr);
  }
  g_search_drawing = false;
}

void new_state(WCONTROL *c) {
  const AHandle h = c->self;
  switch (c->kind) {
    case CTL_LIST_BOX:
      if (c->style & 0x400) search_window(h, c);
      break;
    case CTL_COMBO_BOX:
      if (c->style & 2) break;
      if (c->cells.shown) open_dropdown(h, c);
      else if (g_dropdown_owner == h) close_dropdown(h, c);
      break;
    case CTL_CHECK_BOX:
    case CTL_RADIO_BUTTON:
    case CTL_PUSH_BUTTON: Wctl_draw(h, c); break;
    default: break;
  }
}

void prompt(WCONTROL *c) { Wdisplay_prompt(c); }

}  // namespace

void Wctl_draw_new_state(WCONTROL *c) {
  if (c) Wctl_in_scope(c, new_state);
}

int Wupdate_search_window(WCONTROL *c) {
  WCtlCells &s = c->cells;
  if (!s.search_open || !s.search_window) return 0;
  const AHandle parent = c->canvas;
  w_canvas(CANVAS_USE, as_arg(s.search_window), nullptr);
  const int length = s.search_text ? Wctl_data_length(s.search_text, 1 << 20) : 0;
  Wdisplay_entry_field(s.search_text, 0, 0, 0, s.text_width, s.attr, s.cursor_col - s.text_col, length - 1,
                       s.attr_active, 1, 0, c);
  w_canvas(CANVAS_USE, as_arg(parent), nullptr);
  return 1;
}

void Wctl_stop_active_look() {
  if (g_search_drawing) return;
  const AHandle h = WlooksActiveControl;
  WCONTROL *c = Wcontrol_record(h);
  WlooksActiveControl = 0;
  if (!c) return;
  if (c->kind == CTL_COMBO_BOX && !(c->style & 2) && c->cells.shown) {
    c->cells.shown = 0;
    Wctl_draw_new_state(c);
  }
  Wctl_in_scope(c, [](WCONTROL *k) { Wctl_draw(k->self, k); });
}

void Wcheck_active_appearance(WCONTEXT *ctx) {
  if (!ctx || !ctx->focus_control || ctx->focus_control == WlooksActiveControl) return;
  WCONTROL *focus = Wcontrol_record(ctx->focus_control);
  if (!focus) return;
  w_control(CONTROL_DEACTIVATE, 0, nullptr);
  if (focus->kind == CTL_ENTRY_FIELD) Wctl_in_scope(focus, prompt);
  WlooksActiveControl = ctx->focus_control;
}

bool Wctl_dropdown_open(AHandle control) { return g_dropdown && g_dropdown_owner == control; }

void Wctl_forget_dropdown(AHandle control) {
  if (control && g_dropdown_owner != control) return;
  // A combo box that goes away gives the cells back; at the end of the
  // screen manager the window is gone with the rest.
  if (control && g_dropdown) w_close(g_dropdown);
  g_dropdown = nullptr;
  g_dropdown_owner = 0;
}
