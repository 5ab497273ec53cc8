// Layout managers as handles: the two standard layouts (the resizing one
// and one that does nothing), their clones, and the resizing layout that
// moves and stretches a canvas's controls as the canvas grows or shrinks.
#include <stdint.h>
#include <string.h>

#include "kelmo/alloc.h"
#include "kelmo/handle.h"
#include "ui/controls/internal/control.h"
#include "ui/internal/canvas.h"
#include "ui/internal/font.h"
#include "ui/internal/scrmgr.h"
#include "zakterm/control.h"
#include "zakterm/font.h"
#include "zakterm/uivars.h"

namespace {

// A layout is five callbacks plus the canvas it is attached to and data private to its kind. A
// null callback means the kind has nothing to do for that operation, so w_layout tests the pointer
// before it calls.
struct WLAYOUT {
  void (*create)(AHandle layout);
  void (*destroy)(AHandle layout);
  void (*attach)(AHandle layout, AHandle canvas);
  void (*do_layout)(AHandle layout);
  void (*control)(AHandle layout, AHandle control);
  uint32_t canvas;
  void *data;
};
static_assert(sizeof(WLAYOUT) == (sizeof(void *) == 8 ? 56 : 28), "a layout object is seven words");

// The resizing layout's data: the canvas size in pixels at attachment.
struct ResizeBase {
  // Growth is measured from this size and not from the previous layout, so rounding does not add
  // up over repeated resizes.
  int64_t width, height;
};

// Indexed by the kind of a clone request: 0 is the resizing layout, 1 the one that does nothing.
// These two are patterns to copy from; their create callback is never run, so their data stays
// null.
AHandle g_standard[2];

// Answers null while the class is undeclared, which makes the callbacks and w_layout harmless
// before Winit_layout and after Wexit_layout.
WLAYOUT *layout_record(AHandle h) {
  const int cls = *Aui_w_class_layout();
  return cls && h ? static_cast<WLAYOUT *>(H_get(h, cls)) : nullptr;
}

// The product is taken in 64 bits, and the fraction of a cell is cut to whole pixels: 10 cells and
// 50 hundredths at 16 pixels a cell give 160 + 8 = 168.
int64_t pixels(int cells, int hundredths, int cell) {
  return static_cast<int64_t>(cell) * cells + static_cast<int64_t>(cell) * hundredths / 100;
}
int64_t canvas_width(const CANVAS *c) { return pixels(c->columns, c->column_hundredths, c->cell_width); }
int64_t canvas_height(const CANVAS *c) { return pixels(c->lines, c->line_hundredths, c->cell_height); }

// If the allocation fails, data stays null and the attach and control callbacks return without
// doing anything.
void resize_create(AHandle h) {
  WLAYOUT *l = layout_record(h);
  if (l) l->data = Amalloc(sizeof(ResizeBase), 0, __FILE__, __LINE__, "resizing layout data", nullptr);
}
// Clearing the pointer after the free lets a second call pass without freeing twice.
void resize_destroy(AHandle h) {
  WLAYOUT *l = layout_record(h);
  if (l && l->data) Afree(l->data, __FILE__, __LINE__, nullptr);
  if (l) l->data = nullptr;
}
void resize_attach(AHandle h, AHandle canvas) {
  WLAYOUT *l = layout_record(h);
  const CANVAS *c = Wcanvas_record(canvas);
  if (!l || !l->data || !c) return;
  ResizeBase *b = static_cast<ResizeBase *>(l->data);
  b->width = canvas_width(c);
  b->height = canvas_height(c);
  Wcanvas_record(canvas)->more_state |= kCanvasLayoutManaged;
}
void resize_control(AHandle h, AHandle control);
void resize_do_layout(AHandle h) {
  WLAYOUT *l = layout_record(h);
  const CANVAS *c = l ? Wcanvas_record(l->canvas) : nullptr;
  if (!c) return;
  for (AHandle ctl = c->first_control; ctl;) {
    const WCONTROL *r = Wcontrol_record(ctl);
    if (!r) break;
    // The link is read before the control is moved, so the walk needs nothing from this record
    // afterwards.
    const AHandle next = r->next;
    resize_control(h, ctl);
    ctl = next;
  }
}

// The control's layout word: the layout flags in its low byte, the unit
// flags in the next; the size limits in hundredths in the four 16-bit
// fields above (0: none).
void resize_control(AHandle h, AHandle control) {
  WLAYOUT *l = layout_record(h);
  const CANVAS *c = l ? Wcanvas_record(l->canvas) : nullptr;
  WCONTROL *r = Wcontrol_record(control);
  if (!c || !r || !l->data) return;
  // For example 0x000007D003E80410 has layout flags 0x10 (stretch the width), unit flags 0x04
  // (width in pixels), a minimum width of 1000 and a maximum of 2000 hundredths, which the
  // placement compares as 10 and 20 pixels.
  const uint64_t word = static_cast<uint64_t>(r->layout_data);
  WLAYOUT_PLACE p = {};
  p.layout_flags = static_cast<int>(word & 0xFF);
  // No layout flag means the control keeps its place whatever the canvas does.
  if (!p.layout_flags) return;
  p.unit_flags = static_cast<int>((word >> 8) & 0xFF);
  p.min_width = static_cast<int64_t>((word >> 16) & 0xFFFF);
  p.max_width = static_cast<int64_t>((word >> 32) & 0xFFFF);
  p.min_height = 0;
  p.max_height = static_cast<int64_t>((word >> 48) & 0xFFFF);
  p.base_line = r->base_line;
  p.base_column = r->base_column;
  p.base_width = r->base_width;
  p.base_height = r->base_height;
  p.line = r->line;
  p.column = r->column;
  p.width = r->width;
  p.height = r->height;
  const ResizeBase *b = static_cast<const ResizeBase *>(l->data);
  // The differences are current size minus size at attachment, negative when the canvas has
  // shrunk. No move is requested when the placement comes out unchanged.
  if (!Wlayout_resize_place(&p, canvas_height(c) - b->height, canvas_width(c) - b->width, c->cell_height,
                            c->cell_width))
    return;
  CONTROL_MOVE_REC m;
  m.line = static_cast<int16_t>(p.line);
  m.column = static_cast<int16_t>(p.column);
  m.height = p.height;
  m.width = p.width;
  w_control(CONTROL_LAYOUT_MOVE, control, &m);
}

const WLAYOUT kResizing = {resize_create, resize_destroy, resize_attach, resize_do_layout, resize_control, 0, nullptr};
const WLAYOUT kNothing = {nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr};

int host_layout(int code, AHandle h, void *record) {
  using F = int (*)(int, void *, void *);
  return Whost().hook<F>(Athinapp_w_layoutFunc)(code, reinterpret_cast<void *>(static_cast<uintptr_t>(h)), record);
}

// Turns a pixel difference into hundredths of a cell, rounding growth up: 5 pixels at 16 a cell
// give (500 + 15) / 16 = 32, while -5 gives -485 / 16 = -30. A cell size of zero or less returns
// the pixels unchanged instead of dividing by it.
int64_t growth(int64_t g, bool in_pixels, int cell) {
  if (in_pixels || cell <= 0) return g;
  return (g * 100 + cell - 1) / cell;  // C division truncates toward zero
}

// The upper limit is applied last, so it wins over a larger lower one. A high of 0 means no upper
// limit.
int64_t held(int64_t v, int64_t low, int64_t high) {
  if (v < low) v = low;
  if (high > 0 && v > high) v = high;
  return v;
}

}  // namespace

// Works from the base values, so the same difference gives the same place however often it is
// applied. Flags 4 and 64 let an axis follow a shrinking canvas; without them a difference of zero
// or less leaves that axis as it stands. Moving (2, 32) takes precedence over stretching (1, 16).
// A base line of 500 with dy 32 and 16-pixel cells becomes 500 + 200 = 700.
bool Wlayout_resize_place(WLAYOUT_PLACE *p, int64_t dy, int64_t dx, int cell_height, int cell_width) {
  const int64_t line = p->line, column = p->column, width = p->width, height = p->height;
  // Limits are kept in hundredths; a size in pixels compares with them /100.
  const bool height_px = p->unit_flags & 8, width_px = p->unit_flags & 4;
  if (dy > 0 || (p->layout_flags & 4)) {
    if (p->layout_flags & 2) {
      const int64_t v = p->base_line + growth(dy, p->unit_flags & 2, cell_height);
      p->line = v < 0 ? 0 : v;
    } else if (p->layout_flags & 1) {
      const int64_t d = height_px ? 100 : 1;
      p->height = held(p->base_height + growth(dy, height_px, cell_height), p->min_height / d, p->max_height / d);
    }
  }
  if (dx > 0 || (p->layout_flags & 64)) {
    if (p->layout_flags & 32) {
      const int64_t v = p->base_column + growth(dx, p->unit_flags & 1, cell_width);
      p->column = v < 0 ? 0 : v;
    } else if ((p->layout_flags & 16) && p->base_width > 0) {
      const int64_t d = width_px ? 100 : 1;
      p->width = held(p->base_width + growth(dx, width_px, cell_width), p->min_width / d, p->max_width / d);
    }
  }
  return p->line != line || p->column != column || p->width != width || p->height != height;
}

int Winit_layout(void) {
  static const AHandleType kLayoutType = {sizeof(WLAYOUT), {0, 0}, 0, nullptr, nullptr};
  if (!*Aui_w_class_layout()) *Aui_w_class_layout() = H_declare(&kLayoutType);
  const int cls = *Aui_w_class_layout();
  if (!cls) return 0;
  const WLAYOUT *kinds[2] = {&kResizing, &kNothing};
  for (int i = 0; i < 2; ++i) {
    const AHandle h = HBUILDV(cls, sizeof(WLAYOUT), nullptr, __FILE__, __LINE__, "std layout", nullptr);
    // A handle without a record leaves this slot unusable, and cloning that kind then returns 0.
    if (WLAYOUT *l = layout_record(h)) *l = *kinds[i];
    g_standard[i] = h;
  }
  return 0;
}

void Wexit_layout(void) {
  const int cls = *Aui_w_class_layout();
  if (cls) {
    // Clones free their data; the class takes the handles with it.
    for (AHandle h = H_next(0, cls); h; h = H_next(h, cls)) {
      // The destroy callback releases the data but not the handle, so H_next can still continue
      // from it.
      WLAYOUT *l = layout_record(h);
      if (l && l->destroy && h != g_standard[0] && h != g_standard[1]) l->destroy(h);
    }
    H_undeclare(cls);
  }
  *Aui_w_class_layout() = 0;
  memset(g_standard, 0, sizeof g_standard);
}

int w_layout(int code, AHandle h, void *record) {
  const int cls = *Aui_w_class_layout();
  WLAYOUT_PARAMS *r = static_cast<WLAYOUT_PARAMS *>(record);
  if (code == LAYOUT_CLONE_STANDARD) {
    if (!cls || !r || r->kind < 0 || r->kind > 1) return 0;
    const WLAYOUT *standard = layout_record(g_standard[r->kind]);
    if (!standard) return 0;
    // Under the number the caller gives: the display host's side of a thin
    // client uses the application host's numbers.
    const AHandle n = h ? HNEWALIASV(cls, sizeof(WLAYOUT), h, __FILE__, __LINE__, "layout", nullptr)
                        : HBUILDV(cls, sizeof(WLAYOUT), nullptr, __FILE__, __LINE__, "layout", nullptr);
    WLAYOUT *l = layout_record(n);
    if (!l) return 0;
    if (Whost().thin) {
      // The display host receives the kind as a single byte, together with the number the clone
      // has on this side.
      unsigned char kind = static_cast<unsigned char>(r->kind);
      host_layout(code, n, &kind);
    }
    *l = *standard;
    l->canvas = 0;
    l->data = nullptr;
    // Create comes after the copy and the resets, since they would overwrite the data pointer it
    // stores.
    if (l->create) l->create(n);
    return static_cast<int>(n);
  }
  if (code == LAYOUT_CREATE) return 0;
  WLAYOUT *l = layout_record(h);
  if (!l) return 0;
  switch (code) {
    case LAYOUT_DESTROY:
      if (Whost().thin) host_layout(code, h, record);
      // Destroy finds its data through the handle, so it has to run before the handle is freed.
      if (l->destroy) l->destroy(h);
      H_FREE(h, __FILE__, __LINE__, nullptr);
      return 1;
    case LAYOUT_ATTACH:
      if (!r) return 0;
      // The callback measures the canvas at this moment; that size becomes the base for later
      // growth.
      if (l->attach) l->attach(h, r->canvas);
      l->canvas = r->canvas;
      return 1;
    case LAYOUT_DO_LAYOUT:
      if (!l->canvas) return 0;
      if (l->do_layout) l->do_layout(h);
      return 1;
    case LAYOUT_CONTROL:
      if (!l->control || !l->canvas || !r) return 0;
      l->control(h, r->control);
      return 1;
    default: return 0;
  }
}
