// The least canvas layer: the main window, one canvas the screen's size,
// with its cell and attribute buffers, in a canvas list. Floating windows,
// bars and controls come with the canvas class that replaces this file.
#include "ui/internal/canvas.h"

#include <string.h>

#include <algorithm>
#include <vector>

#include "kelmo/handle.h"
#include "ui/internal/context.h"
#include "ui/internal/scrmgr.h"
#include "ui/internal/uicfg.h"
#include "ui/internal/uivars.h"
#include "ui/term/internal/backend.h"
#include "ui/term/internal/common.h"
#include "zakterm/standin.h"
#include "zakterm/uivars.h"

namespace {

std::vector<AHandle> g_canvases;

void release(AHandle h) {
  const int cls = *Aui_w_class_canvas();
  CANVAS *c = cls ? static_cast<CANVAS *>(H_get(h, cls)) : nullptr;
  if (!c) return;
  Afree_ui(c->cells);
  Afree_ui(c->attrs);
  c->cells = nullptr;
  c->attrs = nullptr;
}

AHandle handle_of(void *word) { return static_cast<AHandle>(reinterpret_cast<uintptr_t>(word)); }

void use(AHandle h, CANVAS *c) {
  CANVAS *current = Wcurrent_canvas();
  if (current) {
    current->cursor_row = *Aui_wb_row();
    current->cursor_col = *Aui_wb_col();
    current->window = *Aui_w_wind();
  }
  *Aui_w_canvas_id() = h;
  *Aui_WpCanvas() = c;
  *Aui_wb_height() = c->lines;
  *Aui_wb_width() = c->columns;
  *Aui_w_wind() = c->window;
  wb_goto(c->cursor_row, c->cursor_col);
}

// The main window: a standard window the screen's size.
int create(const CANVAS_PARAMS *p) {
  if (!WhContext) return 0;
  if (!p || p->kind != 3 || Wmain_canvas) return 0;
  const int cls = *Aui_w_class_canvas();
  if (!cls) return 0;
  const AHandle h = HBUILDV(cls, sizeof(CANVAS), nullptr, __FILE__, __LINE__, "canvas", nullptr);
  CANVAS *c = Wcanvas_record(h);
  if (!c) return 0;
  memset(c, 0, sizeof *c);
  const int lines = Wscreen_height > 0 ? Wscreen_height : 25;
  const int columns = Wscreen_width > 0 ? Wscreen_width : 80;
  const int stride = Wscreen_max_width > columns ? Wscreen_max_width : columns;
  const int frame_lines = Wscreen_max_height > lines ? Wscreen_max_height : lines;
  const size_t n = static_cast<size_t>(stride) * static_cast<size_t>(frame_lines);
  c->cells = static_cast<int64_t *>(
      Aui_allocate(static_cast<unsigned>(n * sizeof(int64_t)), __FILE__, __LINE__, "canvas cells"));
  c->attrs = c->cells ? static_cast<unsigned char *>(
                            Aui_allocate(static_cast<unsigned>(n), __FILE__, __LINE__, "canvas attr"))
                      : nullptr;
  if (!c->attrs) {
    Afree_ui(c->cells);
    H_FREE(h, __FILE__, __LINE__, nullptr);
    return 0;
  }
  for (size_t i = 0; i < n; ++i) {
    c->cells[i] = kBlankCell;
    c->attrs[i] = static_cast<unsigned char>(Wterm.default_attr);
  }
  c->kind = 3;
  c->style = p->style | 0x2;
  c->controller = WhContext;
  c->lines = static_cast<int16_t>(lines);
  c->columns = static_cast<int16_t>(columns);
  c->stride = stride;
  c->frame_lines = frame_lines;
  c->frame_columns = columns;
  c->content_lines = lines;
  c->content_columns = columns;
  c->lock_left = -1;
  c->fill_attr = static_cast<unsigned char>(Wterm.default_attr);
  if (p->visibility & 1) c->state |= kCanvasHidden;
  if (p->visibility & 2) c->state |= kCanvasRuntimeOwned;
  // A window over the whole canvas, as a full-canvas window opens it.
  WIND &w = c->window;
  memset(&w, 0, sizeof w);
  w.lines = static_cast<int16_t>(lines);
  w.columns = static_cast<int16_t>(columns);
  w.foreground = 7;
  w.scroll = 1;
  w.wrap = 1;
  Wmain_canvas = h;
  *Aui_WpMainCanvas() = c;
  g_canvases.push_back(h);
  use(h, c);
  *Aui_Wactive_canvas() = h;
  if (WCONTEXT *ctx = *Aui_WpContext()) ctx->canvas = h;
  w_forget();
  return static_cast<int>(h);
}

}  // namespace

CANVAS *Wcanvas_record(AHandle canvas) {
  const int cls = *Aui_w_class_canvas();
  return cls && canvas ? static_cast<CANVAS *>(H_get(canvas, cls)) : nullptr;
}

CANVAS *Wcurrent_canvas(void) { return static_cast<CANVAS *>(*Aui_WpCanvas()); }

int Wcanvas_visible(AHandle, int, int) { return 1; }

AHandle Wcanvas_click(int, int) { return Wmain_canvas; }

bool Wcanvas_list_used(void) { return !g_canvases.empty(); }

int Winit_canvas(void) {
  static const AHandleType kCanvasType = {0, {0, 0}, 0, nullptr, release};
  if (!*Aui_w_class_canvas()) *Aui_w_class_canvas() = H_declare(&kCanvasType);
  g_canvases.clear();
  return 0;
}

void Wexit_canvas(void) {
  Wmain_canvas = 0;
  *Aui_WpMainCanvas() = nullptr;
  *Aui_WpCanvas() = nullptr;
  *Aui_w_canvas_id() = 0;
  *Aui_Wactive_canvas() = 0;
  const int cls = *Aui_w_class_canvas();
  if (cls) H_undeclare(cls);
  *Aui_w_class_canvas() = 0;
  g_canvases.clear();
}

void Wcanvas_screen_width(int width) {
  CANVAS *c = Wcanvas_record(Wmain_canvas);
  if (!c) return;
  if (width > c->stride) width = c->stride;
  c->columns = static_cast<int16_t>(width);
  c->content_columns = width;
  c->frame_columns = width;
  c->window.columns = static_cast<int16_t>(width);
  if (c == Wcurrent_canvas()) Aui_w_wind()->columns = static_cast<int16_t>(width);
  *Aui_wb_width() = static_cast<int16_t>(width);
}

int w_canvas(int operation, void *handle_word, void *parameter) {
  if (Winterrupt) {
    const bool level0 = (operation >= 1 && operation <= 2) || (operation >= 5 && operation <= 10) ||
                        operation == 100 || operation == 102 || operation == 118 ||
                        operation == 136 || operation == 149 || operation == 150;
    Wdo_interrupt(level0 ? 0 : 1, 0);
  }
  const AHandle h = handle_of(handle_word);
  CANVAS *c = operation > 100 ? Wcanvas_record(h) : nullptr;
  if (operation > 100 && !c) return 0;
  // Canvas work always runs with relative moves and skipped cells allowed.
  const short saved_mode = WscreenMgrMode;
  WscreenMgrMode = 0;
  int result = 0;
  switch (operation) {
    case 1: result = static_cast<int>(*Aui_Wactive_canvas()); break;
    case 2: result = static_cast<int>(*Aui_w_canvas_id()); break;
    case 3: result = static_cast<int>(Wmain_canvas); break;
    case 8: {
      const CANVAS *current = Wcurrent_canvas();
      if (!current || (current->state & kCanvasRuntimeOwned)) {
        if (!Wmain_canvas) Wdefault_main();
        CANVAS *main = Wcanvas_record(Wmain_canvas);
        if (main && Wmain_canvas != *Aui_w_canvas_id()) use(Wmain_canvas, main);
      }
      result = 1;
      break;
    }
    case 9:
    case 10: result = 1; break;
    case 100: result = create(static_cast<const CANVAS_PARAMS *>(parameter)); break;
    case 101: result = 0; break;  // the main window is never destroyed here
    case 102:
    case 149:
      use(h, c);
      result = 1;
      break;
    case 122: result = static_cast<int>(c->controller); break;
    case 123:
      if (parameter) memcpy(parameter, &c->style, sizeof c->style);
      result = 1;
      break;
    case 124:
      c->controller = WhContext;
      result = 1;
      break;
    case 129: result = 1; break;
    default: result = 0; break;
  }
  WscreenMgrMode = saved_mode;
  return result;
}
