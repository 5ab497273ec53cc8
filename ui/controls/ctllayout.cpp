// Layout around controls: the list of controls whose layout must be redone
// (a grid whose rows or columns changed), and the cropping of a control's
// size against the window it is made in.
#include "kelmo/config.h"
#include "kelmo/list.h"
#include "ui/controls/internal/control.h"
#include "ui/internal/canvas.h"
#include "ui/internal/scrmgr.h"
#include "ui/internal/uivars.h"
#include "zakterm/canvas.h"
#include "zakterm/output.h"
#include "zakterm/termbase.h"
#include "zakterm/uivars.h"

// Keeps a queue of control handles waiting for a new layout, and places and sizes controls within
// their canvas or window. Wqueue_resize adds a handle, and WperformPendingResizes empties the
// queue by calling Wctl_layout with every position and size kept. Wctl_bounds supplies the limits,
// in hundredths of a cell, to both Wctl_layout and WcropControl.
AList *WneedsResizingList = nullptr;

void Wctl_layout_init() {
  if (WneedsResizingList) return;
  static const AListDesc kDesc = {"Resizing controls list", nullptr};
  WneedsResizingList = L_NEW(&kDesc, __FILE__, __LINE__, nullptr);
}

// With the pointer null again, queueing and performing resizes do nothing until the next init.
void Wctl_layout_exit() {
  if (WneedsResizingList) L_FREE(WneedsResizingList, __FILE__, __LINE__, nullptr);
  WneedsResizingList = nullptr;
}

// The handle itself is the node's data, so no memory is owned. Handle 0 is ignored, and one
// already waiting is not added twice.
void Wqueue_resize(AHandle h) {
  if (!WneedsResizingList || !h) return;
  void *data = reinterpret_cast<void *>(static_cast<uintptr_t>(h));
  if (L_SEARCH(WneedsResizingList, data)) return;
  L_LINK(data, WneedsResizingList, L_AT_END, __FILE__, __LINE__, nullptr);
}

void WperformPendingResizes() {
  while (WneedsResizingList && WneedsResizingList->first) {
    AListNode *node = WneedsResizingList->first;
    const auto h = static_cast<AHandle>(reinterpret_cast<uintptr_t>(node->data));
    // Unlinked before the layout runs, with the handle already copied out. A control queued again
    // during its layout therefore gets a new node, which this same loop handles.
    L_UNLINK(node, __FILE__, __LINE__, nullptr);
    // A handle that no longer names a control is dropped.
    if (WCONTROL *c = Wcontrol_record(h)) Wctl_layout(h, c, -1, -1, -1, -1, false, false);
  }
}

// False means there is no limit, and the outputs are left unset. A window with top 2 and 10 lines
// ends at 1200; a whole canvas of 24 lines and 50 hundredths ends at 2450.
bool Wctl_bounds(const CANVAS *canvas, const WIND *w, int *max_line, int *max_col) {
  if (!canvas || canvas->kind == kCanvasBar || (canvas->state & kCanvasWrapped) || (canvas->style & 0x100000))
    return false;
  const bool sub = w->top || w->left || w->lines != canvas->lines || w->columns != canvas->columns;
  *max_line = sub ? (w->top + w->lines) * 100 : canvas->lines * 100 + canvas->line_hundredths;
  *max_col = sub ? (w->left + w->columns) * 100 : canvas->columns * 100 + canvas->column_hundredths;
  return true;
}

void WcropControl(int line, int column, int64_t *height, int64_t *width) {
  int max_line = 0, max_col = 0;
  if (!Wctl_bounds(Wcurrent_canvas(), Aui_w_wind(), &max_line, &max_col)) return;
  if (height && *height > 0 && line + *height > max_line && max_line > line) *height = max_line - line;
  if (width && *width > 0 && column + *width > max_col && max_col > column) *width = max_col - column;
}

int Wctl_layout(AHandle h, WCONTROL *c, int line, int column, int64_t height, int64_t width, bool shortcut,
                bool set_base) {
  // The control's own canvas is current for the call.
  const AHandle current = *Aui_w_canvas_id();
  const bool switched = c->canvas && c->canvas != current;
  if (switched) w_canvas(CANVAS_USE_LOCAL, reinterpret_cast<void *>(static_cast<uintptr_t>(c->canvas)), nullptr);
  // The destructor switches the canvas back on every return path below.
  struct Restore {
    bool on;
    AHandle canvas;
    ~Restore() {
      if (on) w_canvas(CANVAS_USE_LOCAL, reinterpret_cast<void *>(static_cast<uintptr_t>(canvas)), nullptr);
    }
  } restore{switched, current};
  const WIND *w = Aui_w_wind();
  CANVAS *canvas = Wcanvas_record(c->canvas);
  const bool label = c->kind == CTL_LABEL && !(c->style2 & 1);
  const int64_t offset = label ? *Wctl_prop_word(c, 1) : 0;
  // Kept values are the current ones, given ones are relative to the window.
  const int given_line = line, given_column = column;
  // The stored line includes the window's top and the label's offset, so both come off here and
  // are added again below. Stored 530, top 2 and offset 30 give 300, then 500 for the bounds test,
  // then 530.
  if (line < 0) line = c->line - w->top * 100 - static_cast<int>(offset);
  if (column < 0) column = c->column - w->left * 100;
  if (height < 1) height = c->height;
  if (width < 1) width = c->width;
  line += w->top * 100;
  column += w->left * 100;
  if (canvas && canvas->kind == kCanvasBar) line = 0;
  int max_line = 0, max_col = 0;
  // Only the start is tested, before the label's offset is added; the size may reach past the
  // limit.
  if (c->kind != 17 && Wctl_bounds(canvas, w, &max_line, &max_col) &&
      (line < 0 || line >= max_line || column < 0 || column >= max_col))
    return 0;
  line += static_cast<int>(offset);
  // An unchanged control returns before the base values or the canvas's pending flag are touched.
  if (shortcut && ACGetValueBool("OPTIMIZE_CONTROL_RESIZE", 0) && line == c->line && column == c->column &&
      height == c->height && width == c->width)
    return 1;
  if (Whost().thin && shortcut) {
    if (ACGetValueBool("ECN_2032", 0)) {
      c->line = static_cast<int16_t>(line);
      c->column = static_cast<int16_t>(column);
    }
    c->height = height;
    c->width = width;
    // The hook gets line and column as the caller gave them, negative "keep" values included, but
    // the height and width already worked out.
    CONTROL_MOVE_REC n{static_cast<int16_t>(given_line), static_cast<int16_t>(given_column), height, width};
    using Hook = int (*)(int, void *, void *);
    if (!Whost().hook<Hook>(Athinapp_w_controlFunc)(CONTROL_MOVE, reinterpret_cast<void *>(static_cast<uintptr_t>(h)), &n))
      return 0;
  } else {
    CONTROL_MOVE_REC n{static_cast<int16_t>(line), static_cast<int16_t>(column), height, width};
    // The control's fields change only after the move succeeded, so a refusal keeps the old
    // position and size.
    if (!Whost().thin && !wb_control(CONTROL_MOVE, h, &n)) return 0;
    c->line = static_cast<int16_t>(line);
    c->column = static_cast<int16_t>(column);
    c->height = height;
    c->width = width;
  }
  if (set_base) {
    c->base_line = c->line;
    c->base_column = c->column;
    c->base_height = c->height;
    c->base_width = c->width;
  } else if (canvas) {
    canvas->more_state |= kCanvasLayoutPending;
  }
  return 1;
}

int Wset_ctl_color(const CONTROL_COLOR &colour) {
  // The control's colour numbers are current for the call only.
  unsigned char *fg = Aui_w_foregrnd(), *bg = Aui_w_backgrnd();
  const unsigned char saved_fg = *fg, saved_bg = *bg;
  // Colour number 0 keeps the current one. The attribute must be worked out before the saved
  // numbers are put back.
  if (colour.foreground) *fg = colour.foreground;
  if (colour.background) *bg = colour.background;
  const int attr = wb_encode_attr(Wassign_attr(colour.color, colour.color_flags, 0, *Aui_w_canvas_id()));
  *fg = saved_fg;
  *bg = saved_bg;
  return attr;
}
