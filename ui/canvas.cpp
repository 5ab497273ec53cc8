// The canvas class: the standard (main) window, floating windows, owned
// windows and bars. The class keeps each canvas's display-independent state
// (kind, style, size in cells and hundredths, parent and bars, fonts,
// controller, comments, extra data) and hands what shows on the screen to
// the character backend (wb_canvas) or, on an application host, to the
// display host. Sizes, maps and attached data are in canvasmaps.cpp.
#include "ui/internal/canvas.h"

#include <string.h>

#include <algorithm>
#include <vector>

#include "kelmo/config.h"
#include "kelmo/handle.h"
#include "ui/controls/internal/control.h"
#include "ui/internal/canvasops.h"
#include "ui/internal/context.h"
#include "ui/internal/font.h"
#include "ui/internal/scrmgr.h"
#include "ui/internal/uicfg.h"
#include "ui/internal/uivars.h"
#include "ui/term/internal/backend.h"
#include "ui/term/internal/common.h"
#include "zakterm/canvas.h"
#include "zakterm/context.h"
#include "zakterm/events.h"
#include "zakterm/font.h"
#include "zakterm/output.h"
#include "zakterm/scrinit.h"
#include "zakterm/scrmgr.h"
#include "zakterm/standin.h"
#include "zakterm/uivars.h"
#include "zakterm/menu.h"
#include "zakterm/windows.h"

namespace {

// The canvas list, in creation order.
std::vector<AHandle> g_canvases;

// Handles travel through the hook and operation interfaces as pointer-sized words. The number
// itself is carried in the pointer, so the word must never be dereferenced; handle_of turns it
// back.
void *arg(AHandle h) { return reinterpret_cast<void *>(static_cast<uintptr_t>(h)); }
AHandle handle_of(void *word) { return static_cast<AHandle>(reinterpret_cast<uintptr_t>(word)); }

bool app_host() { return Whost().thin; }

using CanvasHook = int (*)(int, void *, void *);
// The hook is looked up by its slot at every call, so whatever is installed in the slot at that
// moment is what runs.
int host(int operation, AHandle h, void *parameter) {
  return Whost().hook<CanvasHook>(Athinapp_w_canvasFunc)(operation, arg(h), parameter);
}

// Forwarded: to the display host on an application host, else to the
// character backend.
int forward(int operation, AHandle h, void *parameter) {
  return app_host() ? host(operation, h, parameter) : wb_canvas(operation, h, parameter);
}

// Set while Wexit_canvas takes the canvases down: nothing is activated,
// made current or repainted any more.
bool g_exiting = false;

// Registered with H_declare in Winit_canvas as the canvas type's callback. It copes with a
// half-built record, because create zeroes the record before filling it and each pointer here may
// still be null.
void release(AHandle h) {
  CANVAS *c = Wcanvas_record(h);
  if (!c) return;
  if (c->backend_created) wb_canvas(CANVAS_DESTROY, h, nullptr);
  Afree_ui(c->occupancy);
  Afree_ui(c->field_map);
  Afree_ui(c->title_copy);
  c->occupancy = nullptr;
  c->field_map = nullptr;
  c->title_copy = nullptr;
  // The slot array lies inside the record itself, so only the texts are freed and the array is
  // just zeroed.
  if (char **slots = Wcanvas_comments(c)) {
    for (int i = 0; i < kCanvasComments; ++i) Afree_ui(slots[i]);
    memset(slots, 0, sizeof(char *) * kCanvasComments);
  }
}

// Null comes back both for a null text and for a failed allocation. A caller that must tell them
// apart tests the source too, as create does for the title.
char *copy_text(const char *text, const char *tag) {
  if (!text) return nullptr;
  const size_t n = strlen(text);
  char *p = static_cast<char *>(Aui_allocate(static_cast<unsigned>(n + 1), __FILE__, __LINE__, tag));
  if (p) memcpy(p, text, n + 1);
  return p;
}

// Harmless for a handle that is not listed: remove then returns end and nothing is erased.
void list_remove(AHandle h) {
  g_canvases.erase(std::remove(g_canvases.begin(), g_canvases.end(), h), g_canvases.end());
}

// The handle and the record pointer of the current canvas are two separate globals and must change
// together, since some code reads one and some the other.
void set_current(AHandle h, CANVAS *c) {
  *Aui_w_canvas_id() = h;
  *Aui_WpCanvas() = c;
}

// Saves the cursor and the window into the current canvas.
void save_current() {
  if (CANVAS *current = Wcurrent_canvas()) {
    current->cursor_row = *Aui_wb_row();
    current->cursor_col = *Aui_wb_col();
    current->window = *Aui_w_wind();
  }
}

// Makes h current by saving the live cursor and window into the old record and then loading those
// of the new one. The local flag matters only on an application host, where it keeps the display
// host from being told and sets the cursor globals directly.
int use(AHandle h, CANVAS *c, bool local) {
  // This has to come before set_current, because it saves into whichever record is current. When h
  // is already current, its live state is saved and loaded straight back, so nothing is lost.
  save_current();
  const bool already = *Aui_w_canvas_id() == h;
  // The character backend is told every time, while the display host is spared the call when h is
  // already current.
  if (!app_host()) wb_canvas(CANVAS_USE, h, nullptr);
  else if (!local && !already) host(CANVAS_USE, h, nullptr);
  set_current(h, c);
  *Aui_wb_height() = c->lines;
  *Aui_wb_width() = c->columns;
  *Aui_w_wind() = c->window;
  if (!app_host()) {
    // The cursor is placed last, once the height and width of the new canvas are in force.
    wb_goto(c->cursor_row, c->cursor_col);
  } else if (local) {
    *Aui_wb_row() = c->cursor_row;
    *Aui_wb_col() = c->cursor_col;
  } else {
    using Goto = void (*)(int, int);
    Whost().hook<Goto>(Athinapp_wb_gotoFunc)(c->cursor_row, c->cursor_col);
  }
  return 1;
}

// Returns 0 when another canvas is active and modal, meaning it lacks the modeless style and is
// not a bar. An active handle that no longer has a record blocks nothing.
int enable(AHandle h, CANVAS *c, bool local) {
  const AHandle active = *Aui_Wactive_canvas();
  if (active && active != h) {
    const CANVAS *a = Wcanvas_record(active);
    if (a && !(a->style & kStyleModeless) && a->kind != kCanvasBar) return 0;
  }
  // Both marks go together, so a later modeless activation does not treat this canvas as one still
  // held by a modal window.
  c->state &= static_cast<unsigned char>(~(kCanvasDisabled | kCanvasModalDisabled));
  if (!local) forward(CANVAS_ENABLE, h, nullptr);
  return 1;
}

// Sets only the plain disabled mark. The modal mark is added by activate alone, which is how it
// later knows which canvases it may enable again.
int disable(AHandle h, CANVAS *c, bool local) {
  c->state |= kCanvasDisabled;
  if (!local) forward(CANVAS_DISABLE, h, nullptr);
  return 1;
}

// Makes h current and active, adjusts which other canvases are enabled, and tells a waiting
// thread. Null words count as three zeros; a nonzero words[1] suppresses the notice to other
// threads.
int activate(AHandle h, CANVAS *c, const int32_t *words) {
  const int32_t zero[3] = {0, 0, 0};
  if (!words) words = zero;
  // A bar never becomes active itself; the request goes to its parent, and fails if the parent is
  // gone.
  if (c->kind == kCanvasBar) {
    CANVAS *p = Wcanvas_record(c->parent);
    if (!p) return 0;
    return activate(c->parent, p, words);
  }
  // The active handle is cleared for the moment so that enable skips its modal test and the canvas
  // being left cannot block the change. The old handle is kept for the failure path.
  const AHandle previous = *Aui_Wactive_canvas();
  *Aui_Wactive_canvas() = 0;
  if (!enable(h, c, ACGetValueBool("ECN_2385", 0) != 0)) {
    *Aui_Wactive_canvas() = previous;
    return 0;
  }
  WCONTEXT *ctx = *Aui_WpContext();
  // The lock flag covers the whole change and is taken off again at the end. The early returns all
  // lie above this line, so none can leave it set.
  if (ctx) ctx->flags2 |= kContextActivationLock;
  use(h, c, false);
  if (!app_host()) wb_canvas(CANVAS_ACTIVATE, h, nullptr);
  const bool local = ACGetValueBool("ECN_2385", 0) != 0;
  // The walk uses a copy of the list, so calls made from the loop cannot invalidate the iteration.
  for (AHandle other : std::vector<AHandle>(g_canvases)) {
    if (other == h) continue;
    CANVAS *o = Wcanvas_record(other);
    if (!o || o->kind == kCanvasBar) continue;
    // A modal canvas disables the others but marks only those that were still enabled. Say A was
    // disabled by request and B was not: activating modal C marks B alone, and activating modeless
    // D afterwards enables B and leaves A disabled.
    if (!(c->style & kStyleModeless)) {
      if (o->state & kCanvasDisabled) continue;
      disable(other, o, local);
      o->state |= kCanvasModalDisabled;
    } else if (o->state & kCanvasModalDisabled) {
      o->state &= static_cast<unsigned char>(~(kCanvasDisabled | kCanvasModalDisabled));
      if (!local) forward(CANVAS_ENABLE, other, nullptr);
    }
  }
  *Aui_Wactive_canvas() = h;
  if (ctx) ctx->canvas = h;
  // Only a caller that left words[1] at zero gets this far, and not while import mode is 2 with
  // flag 0x2 set in the context.
  if (words[1] == 0 && !(*Aui_WimportMode() == 2 && ctx && (ctx->flags2 & 0x2))) {
    // Another thread's ACCEPT hears of the activation.
    for (AHandle other_ctx : Wcontext_handles()) {
      if (other_ctx == WhContext) continue;
      const WCONTEXT *o = Wcontext_record(other_ctx);
      // Only a context that is in an accept counts, and its creation flag must equal that of the
      // calling context. The loop stops after the first match, so at most one thread is told.
      if (!o || !o->accept_state) continue;
      if ((o->flags2 & kContextCreationFlag) != (ctx ? (ctx->flags2 & kContextCreationFlag) : 0))
        continue;
      // On a display host the context is addressed by its handle; elsewhere an event of type 6
      // carrying the canvas handle is raised.
      if (*Aui_w_display_host()) {
        w_context(103, static_cast<int>(other_ctx), nullptr);
      } else {
        WEVENT e;
        memset(&e, 0, sizeof e);
        e.type = 6;
        e.window = h;
        Wevent(&e);
      }
      break;
    }
  }
  if (ctx) ctx->flags2 &= static_cast<unsigned char>(~kContextActivationLock);
  return 1;
}

// Shows a new canvas and clears it in its own colours. The result is always 0, and a null p means
// no window flags and colour 0.
int display(AHandle h, CANVAS *c, const CANVAS_PARAMS *p) {
  forward(CANVAS_DISPLAY, h, const_cast<CANVAS_PARAMS *>(p));
  // A bar becomes current only for the clearing below; its parent is made current again before the
  // function ends.
  if (c->kind == kCanvasBar) use(h, c, false);
  else activate(h, c, nullptr);
  int fg = 0, bg = 0;
  // The colours in force belong to the program's output, so they are saved here and put back once
  // the window has been cleared.
  w_get_fgbg(&fg, &bg);
  if (p) w_set_fgbg(p->foreground, p->background);
  const int flags = p ? p->window_flags : 0;
  const int colour = p ? p->window_colour : 0;
  // The standard window covers the terminal that w_forget has just marked
  // for a full redraw: it is set, not cleared a second time.
  if (c->kind != kCanvasStandard || app_host())
    w_window_h(0, 0, 0, 999, 999, (flags & 0x6013) | 4, colour);
  w_set_fgbg(fg, bg);
  if (c->kind == kCanvasBar) {
    if (CANVAS *parent = Wcanvas_record(c->parent)) use(c->parent, parent, false);
  } else if (c->menu_bar) {
    w_menu(WMENU_SHOW, c->menu_bar, 0, 0, nullptr, 0, 0);
  }
  return 0;
}

// The font's cell size (height, width); 1 x 1 on a character terminal.
void font_cells(AHandle font, int16_t *height, int16_t *width) {
  // The sizes start at zero, so if the call fills nothing in, both dimensions fall back to 1.
  WFONT_SIZES s = {0, 0, 0, 0};
  w_font(FONT_GET_SIZES, font, &s);
  *height = s.height > 0 ? s.height : 1;
  *width = s.width > 0 ? s.width : 1;
}

AHandle standard_font(int index) {
  WFONT_INDEX i = {index};
  return static_cast<AHandle>(w_font(FONT_GET_STANDARD, 0, &i));
}

// True only for a live handle of the font class. Before that class is declared, every handle is
// refused.
bool is_font(AHandle h) { return h && *Aui_w_class_font() && H_get(h, *Aui_w_class_font()); }

// Reads a limit in cells and returns hundredths, so 80 gives 8000. Two results are markers that
// create tests for: 32767 for a setting of 999 or more, and -1 for a negative one.
int16_t size_limit(const char *name) {
  const int v = ACGetValueShort(name, 0);
  if (v >= 999) return 32767;
  if (v < 0) return -1;
  return static_cast<int16_t>(v * 100);
}

// Returns the new handle, or 0 on failure. A nonzero wanted asks for that handle value instead of
// a fresh one. Defaults are written back into p, because the backend, the display host and display
// all read the same block afterwards.
int create(AHandle wanted, CANVAS_PARAMS *p) {
  if (!p) return 0;
  // Output still pending belongs to the existing canvases, so it is flushed before the new one
  // changes the current state.
  if (!g_canvases.empty()) w_flush(0);
  WCONTEXT *ctx = *Aui_WpContext();
  if (!WhContext || !ctx) return 0;
  const int cls = *Aui_w_class_canvas();
  if (!cls) return 0;
  const int kind = p->kind;
  if (kind < kCanvasOwned || kind > kCanvasBar) return 0;
  // There can be one standard window at a time; a second request fails while the main canvas
  // exists.
  if (kind == kCanvasStandard && Wmain_canvas) return 0;
  ctx->creating_canvas = 1;
  // The destructor clears the flag on every way out, including the many early returns below.
  struct Done {
    WCONTEXT *ctx;
    ~Done() { ctx->creating_canvas = 0; }
  } done{ctx};
  const bool runtime_owned = (p->visibility & 2) != 0;
  CANVAS *current = Wcurrent_canvas();
  const AHandle current_h = *Aui_w_canvas_id();
  // The current canvas serves as a template for font, palette and first property only when both it
  // and the new canvas are runtime-owned, or neither is. A program's window therefore does not
  // inherit from a window of the runtime.
  CANVAS *tmpl = current && (((current->state & kCanvasRuntimeOwned) != 0) == runtime_owned)
                     ? current
                     : nullptr;
  const AHandle tmpl_h = tmpl ? current_h : 0;
  // A bar takes its width from the template and is entered in the template's bar table, so it
  // needs a template with a free slot.
  if (kind == kCanvasBar && (!tmpl || tmpl->bar_count >= kCanvasMaxBars)) return 0;
  if (kind != kCanvasBar) {
    if (kind == kCanvasStandard && (p->style & 0x1000)) {
      WTERMINAL t;
      memset(&t, 0, sizeof t);
      w_terminal(&t);
      p->style |= 0xc411;
      // Colours are filled in only when both are zero; a caller that gave just one keeps its pair
      // unchanged.
      if (!p->foreground && !p->background) {
        p->foreground = t.colour ? 1 : 8;
        p->background = t.colour ? 8 : 1;
      }
    }
    if (kind == kCanvasStandard) {
      p->style |= kStyleModeless;
      // The program's title wins, then the configured one, then the fixed text. The position is
      // forced to 2 only when the title was filled in here.
      if (!p->title) {
        p->title = *Aui_w_title() ? *Aui_w_title() : "ZAKCOBOL-NX";
        p->title_position = 2;
      }
    }
    // The order matters, because each test can trigger the next: a style of 0x200 gains 0x100 and
    // then 0x81, ending as 0x381. Likewise the 0xc411 added above contains 0x400, so 0x40 follows.
    if (p->style & 0x200) p->style |= 0x100;
    if (p->style & 0x100) p->style |= 0x81;
    if (p->style & 0x400) p->style |= 0x40;
    if (!runtime_owned && ACGetValueBool("BOXED_FLOATING_WINDOWS", 0)) p->style |= kStyleBox;
  }
  const bool import = *Aui_WimportMode() != 0;
  // A negative extra size is treated as none.
  const unsigned extra = p->extra_size > 0 ? static_cast<unsigned>(p->extra_size) : 0;
  const unsigned comments = import ? sizeof(char *) * kCanvasComments : 0;
  // One allocation holds everything, in this order: the record, the comment slots (import mode
  // only), the extra data and the 256-byte initial block.
  const unsigned size = static_cast<unsigned>(sizeof(CANVAS)) + comments + extra +
                        (p->initial_block ? 256u : 0u);
  const AHandle h = wanted ? HNEWALIASV(cls, size, wanted, __FILE__, __LINE__, "canvas", nullptr)
                           : HBUILDV(cls, size, nullptr, __FILE__, __LINE__, "canvas", nullptr);
  // A failed allocation ends here, since a zero handle has no record.
  CANVAS *c = Wcanvas_record(h);
  if (!c) return 0;
  // The whole block is cleared, tail included. The failure paths below free the handle early, and
  // release then relies on untouched pointers being null.
  memset(c, 0, size);
  c->record_size = static_cast<uint16_t>(size);
  // Zero stands for no slots; Wcanvas_comments tests for it. A real offset is never zero because
  // the slots follow the record.
  c->comments_offset = import ? static_cast<uint16_t>(sizeof(CANVAS)) : 0;
  c->extra_offset = static_cast<uint16_t>(sizeof(CANVAS) + comments);
  c->extra_size = static_cast<uint16_t>(extra);
  // Fonts.
  AHandle font = p->font;
  // The requested font is taken if valid, then the template's, then a standard font chosen by
  // configuration.
  if (!is_font(font)) font = tmpl ? tmpl->font : 0;
  if (!is_font(font)) font = standard_font(ACGetValueShort("FONT_CONFIG", 0) == 2 ? 0 : 1);
  AHandle control_font = is_font(p->control_font) ? p->control_font : 0;
  // A bar ignores all of that and uses its control font, or standard font 5 without one.
  if (kind == kCanvasBar) font = control_font ? control_font : standard_font(5);
  int16_t font_height = 1, font_width = 1;
  font_cells(font, &font_height, &font_width);
  // Size defaults.
  int lines = p->lines, columns = p->columns;
  if (kind == kCanvasBar) {
    // Sizes are in hundredths of a cell here: 210 is two lines and ten hundredths. The width
    // always follows the template, so a template 80 columns wide gives 8000 whatever the caller
    // asked for.
    if (!lines) lines = 210;
    columns = tmpl->columns * 100 + tmpl->column_hundredths;
  } else if (kind == kCanvasFloating || kind == kCanvasStandard) {
    // The size comes from the caller, then from the configuration, then from the fixed 25 by 80.
    if (!lines) lines = ACGetValueShort("SCRN_SIZE_ROWS", 0) * 100;
    if (!columns) columns = ACGetValueShort("SCRN_SIZE_COLS", 0) * 100;
    if (!lines) lines = 2500;
    if (!columns) columns = 8000;
    int limit_lines = p->limit_lines, limit_columns = p->limit_columns;
    // One missing limit discards both, and the pair is taken from the configuration.
    if (!limit_lines || !limit_columns) {
      limit_lines = size_limit("SCRN_WINDOW_Y");
      limit_columns = size_limit("SCRN_WINDOW_X");
    }
    // The column limit decides for both directions. Say it is 32767, the maximize style and 0x100
    // are both absent, and the size is 2500 by 8000: the limits first drop to 0, then become 2500
    // and 8000. A v of -1 survives only with the minimize style, and then the limits stay as they
    // are.
    int v = limit_columns;
    if (v == -1 && !(p->style & kStyleMinimize)) limit_lines = limit_columns = v = 0;
    if (v == 32767 && !(p->style & kStyleMaximize)) limit_lines = limit_columns = 0;
    if (!(p->style & 0x100) && v != -1) {
      limit_lines = lines;
      limit_columns = columns;
    }
    p->limit_lines = static_cast<int16_t>(limit_lines);
    p->limit_columns = static_cast<int16_t>(limit_columns);
  } else {
    // An owned window without a size copies the main canvas, or the current one if there is no
    // main. Only whole cells are copied; the hundredths are left out.
    const CANVAS *m = Wcanvas_record(Wmain_canvas);
    if (!m) m = current;
    if (!lines) lines = m ? m->lines * 100 : 2500;
    if (!columns) columns = m ? m->columns * 100 : 8000;
  }
  p->lines = static_cast<int16_t>(lines);
  p->columns = static_cast<int16_t>(columns);
  if (p->style & 0x800000) c->more_state |= kCanvasAltErase;
  {
    // The background is put in force just long enough to have an attribute assigned, and its index
    // is read from bits 4 to 7: an attribute of 0x70 gives 7. The previous colours are then
    // restored.
    int fg = 0, bg = 0;
    w_get_fgbg(&fg, &bg);
    w_set_fgbg(-1, p->background);
    const int a = current_h ? Wassign_attr(4, 0, 0, current_h) : 0;
    c->background_index = static_cast<unsigned char>((a >> 4) & 0xF);
    w_set_fgbg(fg, bg);
  }
  c->background_colour = p->background;
  c->kind = static_cast<unsigned char>(kind);
  c->style = p->style;
  c->parent = (kind == kCanvasFloating || kind == kCanvasStandard) ? 0 : current_h;
  if (kind == kCanvasBar) c->parent = tmpl_h;
  // Backend creation.
  if (app_host()) {
    // An application host creates no character window, so the title is kept here for
    // CANVAS_GET_TITLE to hand out. The footing stands in when there is no title.
    c->title_copy = copy_text(p->title ? p->title : p->footing, "canvas title");
    if ((p->title || p->footing) && !c->title_copy) {
      H_FREE(h, __FILE__, __LINE__, nullptr);
      return 0;
    }
  } else {
    if (!wb_canvas(CANVAS_CREATE, h, p)) {
      H_FREE(h, __FILE__, __LINE__, nullptr);
      return 0;
    }
    c = Wcanvas_record(h);
  }
  c->created = 1;
  // Whole cells and the remainder are kept apart: 210 becomes 2 lines and 10 hundredths.
  // CANVAS_GET_SIZE joins them again.
  c->lines = static_cast<int16_t>(lines / 100);
  c->columns = static_cast<int16_t>(columns / 100);
  c->line_hundredths = static_cast<int16_t>(lines % 100);
  c->column_hundredths = static_cast<int16_t>(columns % 100);
  if (kind == kCanvasStandard && !app_host()) {
    // The backend made the standard window the terminal's size (a wide
    // terminal's hundredths do not fit the record's 16 bits).
    c->lines = static_cast<int16_t>(c->content_lines);
    c->columns = static_cast<int16_t>(c->content_columns);
    c->line_hundredths = c->column_hundredths = 0;
  }
  // A negative size must not get past this point, because the cell count below is computed
  // unsigned and would become enormous.
  if (c->lines < 0 || c->columns < 0) {
    H_FREE(h, __FILE__, __LINE__, nullptr);
    return 0;
  }
  c->font = font;
  c->control_font = control_font;
  if (p->visibility & 1) c->state |= kCanvasHidden;
  if (runtime_owned) c->state |= kCanvasRuntimeOwned;
  // The cell size defaults to the font's. A cell taller than the font is still regular; a lower
  // one, or one of any other width, marks the canvas as odd, as does being a bar.
  c->cell_height = p->cell_height > 0 ? p->cell_height : font_height;
  c->cell_width = p->cell_width > 0 ? p->cell_width : font_width;
  if (kind == kCanvasBar || c->cell_height < font_height || c->cell_width != font_width)
    c->state |= kCanvasOddCell;
  c->controller = WhContext;
  c->popup_menu = p->popup_menu;
  c->menu_bar = p->menu_bar;
  c->event_procedure = p->event_procedure;
  c->palette = tmpl ? tmpl->palette : WhSysPalette;
  if (p->initial_block) {
    // The pointer leads into the record's own tail, right after the extra data, so it must not be
    // freed separately.
    c->initial_block = reinterpret_cast<unsigned char *>(c) + c->extra_offset + extra;
    memcpy(c->initial_block, p->initial_block, 256);
  }
  // A canvas of no cells still gets one byte, so a null map can only mean that the allocation
  // failed.
  const size_t cells = static_cast<size_t>(c->lines) * static_cast<size_t>(c->columns);
  c->occupancy = static_cast<unsigned char *>(
      Aui_allocate(static_cast<unsigned>(cells ? cells : 1), __FILE__, __LINE__, "temporary controls map"));
  if (c->occupancy) memset(c->occupancy, 0, cells ? cells : 1);
  // The map from cells to fields exists only in import mode 2; elsewhere the pointer stays null.
  if (c->occupancy && *Aui_WimportMode() == 2) {
    c->field_map = static_cast<AHandle *>(Aui_allocate(
        static_cast<unsigned>((cells ? cells : 1) * sizeof(AHandle)), __FILE__, __LINE__, "field map"));
    if (c->field_map) memset(c->field_map, 0, (cells ? cells : 1) * sizeof(AHandle));
  }
  if (!c->occupancy || (*Aui_WimportMode() == 2 && !c->field_map)) {
    H_FREE(h, __FILE__, __LINE__, nullptr);
    return 0;
  }
  if (tmpl) c->properties[0] = tmpl->properties[0];
  else c->properties[0] = ACGetValueBool("FIELDS_UNBOXED", 0) ? 0 : *Aui_wb_default_label_offset();
  // Recorded before Wmain_canvas is set, since the same test would be false afterwards and the
  // steps below depend on it.
  const bool became_main = kind == kCanvasStandard && !Wmain_canvas;
  if (became_main) {
    Wmain_canvas = h;
    *Aui_WpMainCanvas() = c;
    set_current(h, c);
  }
  if (kind == kCanvasBar) tmpl->bars[tmpl->bar_count++] = h;
  // Style 0x4000 and 0x8000 set user colours on a display host; a character
  // terminal has none to set.
  // The window record: a full-canvas window, made with the canvas current
  // (the standard window's is the whole terminal, set directly).
  if (app_host() || became_main) {
    // No window call is made here, so the record is filled by hand. For the standard window it
    // also becomes the live window, because that canvas is already current.
    WIND &w = c->window;
    memset(&w, 0, sizeof w);
    w.lines = c->lines;
    w.columns = c->columns;
    w.foreground = app_host() ? Aui_w_wind()->foreground : 7;
    w.background = app_host() ? Aui_w_wind()->background : 0;
    w.scroll = 1;
    w.wrap = 1;
    if (became_main) *Aui_w_wind() = w;
  } else {
    // w_window_h works on the current canvas, so the new one takes that place for one call. All
    // the live state is saved and restored by hand around it; use would also switch the backend.
    CANVAS *was = Wcurrent_canvas();
    const AHandle was_h = *Aui_w_canvas_id();
    const WIND was_wind = *Aui_w_wind();
    const int16_t was_row = *Aui_wb_row(), was_col = *Aui_wb_col();
    const int16_t was_height = *Aui_wb_height(), was_width = *Aui_wb_width();
    set_current(h, c);
    *Aui_wb_height() = c->lines;
    *Aui_wb_width() = c->columns;
    w_window_h(0, 0, 0, 999, 999, 0, 0);
    c->window = *Aui_w_wind();
    c->cursor_row = c->cursor_col = 0;
    set_current(was_h, was);
    *Aui_w_wind() = was_wind;
    *Aui_wb_row() = was_row;
    *Aui_wb_col() = was_col;
    *Aui_wb_height() = was_height;
    *Aui_wb_width() = was_width;
  }
  // Every failing return lies above this line, so a refused canvas never has to be taken off the
  // list.
  g_canvases.push_back(h);
  if (app_host()) host(CANVAS_CREATE, h, p);
  // A canvas made under a given handle on a display host is not displayed from here.
  if (!(wanted && *Aui_w_display_host())) display(h, c, p);
  // The next output redraws the terminal (w_forget needs the listed canvas
  // and leaves the cursor on the last line).
  if (became_main) w_forget();
  return static_cast<int>(h);
}

void free_canvas_handle(AHandle h) { H_FREE(h, __FILE__, __LINE__, nullptr); }

// Removes the canvas with its children and controls, and moves the current and active roles to
// another canvas. Returns 0 for the main canvas and 1 once the canvas is gone.
int destroy(AHandle h, CANVAS *c) {
  if (*Aui_Wactive_canvas() == h && c->parent) {
    if (CANVAS *p = Wcanvas_record(c->parent)) enable(c->parent, p, false);
  }
  // The main canvas goes only after Wmain_canvas has been cleared, by CANVAS_RELEASE_MAIN or
  // Wexit_canvas.
  if (h == Wmain_canvas) return 0;
  // Children first; the walk restarts when the next one went meanwhile.
  for (bool again = true; again;) {
    again = false;
    // The nested call changes the list and may remove several canvases, so the search begins
    // afresh with a new copy after each child.
    for (AHandle other : std::vector<AHandle>(g_canvases)) {
      CANVAS *o = Wcanvas_record(other);
      if (o && o->parent == h) {
        destroy(other, o);
        again = true;
        break;
      }
    }
  }
  Wdestroy_canvas_controls(h);
  // Looked up again because the steps above may already have removed this canvas; in that case
  // there is nothing left to do.
  c = Wcanvas_record(h);
  if (!c) return 1;
  // The parent takes over if it still exists, otherwise the most recently created of the other
  // canvases.
  AHandle replacement = c->parent && Wcanvas_record(c->parent) ? c->parent : 0;
  if (!replacement && g_canvases.size() >= 2) {
    for (auto it = g_canvases.rbegin(); it != g_canvases.rend(); ++it)
      if (*it != h) {
        replacement = *it;
        break;
      }
  }
  if (replacement && !g_exiting) {
    CANVAS *r = Wcanvas_record(replacement);
    if (*Aui_Wactive_canvas() == h) {
      // words[1] is zero, so a waiting thread still hears that the replacement became active.
      const int32_t words[3] = {1, 0, 0};
      activate(replacement, r, words);
    } else if (*Aui_w_canvas_id() == h) {
      // A canvas that was current but not active hands over only the current role.
      use(replacement, r, false);
    }
  } else {
    // Without a replacement, or during exit, no canvas is left current or active.
    set_current(0, nullptr);
    *Aui_Wactive_canvas() = 0;
  }
  // The handle is about to die, so any role it still holds after the handover is cleared.
  if (*Aui_w_canvas_id() == h) set_current(0, nullptr);
  if (*Aui_Wactive_canvas() == h) *Aui_Wactive_canvas() = 0;
  // Contexts must stop referring to the handle before it is freed.
  Wcontexts_replace_canvas(h, replacement);
  if (!(c->state & kCanvasHidden)) {
    // The mark is set before the call goes out, and a canvas already hidden is not hidden twice.
    c->state |= kCanvasHidden;
    if (!g_exiting) forward(CANVAS_HIDE, h, nullptr);
  }
  Wfree_canvas_subwins(h);
  if (app_host()) {
    Afree_ui(c->title_copy);
    c->title_copy = nullptr;
  } else {
    // The quiet setting lasts for this one call and only has effect during exit.
    Wcanvas_backend_quiet(g_exiting);
    wb_canvas(CANVAS_DESTROY, h, nullptr);
    Wcanvas_backend_quiet(false);
  }
  if (c->kind == kCanvasBar) {
    if (CANVAS *p = Wcanvas_record(c->parent)) {
      // The remaining bars move up and the tail is zeroed, keeping the table dense: a, h, b
      // becomes a, b, 0. create relies on this when it stores a new bar at bar_count.
      int k = 0;
      for (int i = 0; i < kCanvasMaxBars; ++i)
        if (p->bars[i] && p->bars[i] != h) p->bars[k++] = p->bars[i];
      while (k < kCanvasMaxBars) p->bars[k++] = 0;
      if (p->bar_count) --p->bar_count;
    }
  }
  list_remove(h);
  Wclear_pending_event(h);
  if (app_host()) host(CANVAS_DESTROY, h, nullptr);
  else free_canvas_handle(h);
  return 1;
}

// Sees to it that output has a canvas to go to. With no current canvas, or with a runtime-owned
// one, it switches to the main canvas and has a default one made first if there is none.
int insure_exists() {
  if (*Aui_w_plugin() || *Aui_w_activex()) forward(CANVAS_VALIDATE_IO, 0, nullptr);
  const CANVAS *current = Wcurrent_canvas();
  if (!current || (current->state & kCanvasRuntimeOwned)) {
    if (!Wmain_canvas) Wdefault_main();
    CANVAS *m = Wcanvas_record(Wmain_canvas);
    if (m && Wmain_canvas != *Aui_w_canvas_id()) use(Wmain_canvas, m, false);
  }
  return 1;
}

// Serves both directions: set copies from the caller's buffer into the record, otherwise the other
// way round.
int extra_data(CANVAS *c, CANVAS_EXTRA *e, bool set) {
  if (!e || !e->buffer) return 0;
  // A request that does not fit the extra area is refused whole.
  if (e->offset < 0 || e->length < 0 || e->offset + e->length > c->extra_size) return 0;
  unsigned char *area = Wcanvas_extra(c) + e->offset;
  if (set) memcpy(area, e->buffer, static_cast<size_t>(e->length));
  else memcpy(e->buffer, area, static_cast<size_t>(e->length));
  return 1;
}

// Lists the operations for which w_canvas passes 0 instead of 1 to Wdo_interrupt. A new operation
// number falls into the other group unless it is added here.
bool interrupt_level0(int operation) {
  return operation == 1 || operation == 2 || (operation >= 5 && operation <= 10) ||
         operation == 100 || operation == 102 || operation == 118 || operation == 136 ||
         operation == 149 || operation == 150;
}

// Runs one operation. c is null for numbers up to 100, because w_canvas resolves a record only
// above that, so a case that uses c needs a higher number.
int dispatch(int operation, AHandle h, CANVAS *c, void *parameter) {
  int32_t *words = static_cast<int32_t *>(parameter);
  switch (operation) {
    case CANVAS_LAST_ACTIVE: return static_cast<int>(*Aui_Wactive_canvas());
    case CANVAS_GET_CURRENT: return static_cast<int>(*Aui_w_canvas_id());
    case CANVAS_GET_MAIN: return static_cast<int>(Wmain_canvas);
    case CANVAS_ACTIVATE_CONTEXT: {
      const WCONTEXT *ctx = *Aui_WpContext();
      CANVAS *k = ctx ? Wcanvas_record(ctx->canvas) : nullptr;
      if (!k) return 0;
      // When the context's canvas is already active it only has to be made current, without
      // touching the others or notifying anyone.
      if (ctx->canvas == *Aui_Wactive_canvas()) return use(ctx->canvas, k, false);
      return activate(ctx->canvas, k, words);
    }
    case CANVAS_GET_ACTIVE_CONTROLLER: {
      const CANVAS *a = Wcanvas_record(*Aui_Wactive_canvas());
      return a ? static_cast<int>(a->controller) : 0;
    }
    case CANVAS_GET_ACTIVE_IN_CONTEXT: {
      WCONTEXT *ctx = *Aui_WpContext();
      if (!ctx) return 0;
      // A context that has no canvas yet adopts the main one, and the choice is remembered.
      if (!ctx->canvas) ctx->canvas = Wmain_canvas;
      return static_cast<int>(ctx->canvas);
    }
    case CANVAS_SUBWIN_MOVED: {
      const CANVAS *k = Wcurrent_canvas();
      return k && (k->state & kCanvasSubwinMoved) ? 1 : 0;
    }
    case CANVAS_INSURE_EXISTS: return insure_exists();
    case CANVAS_VALIDATE_IO:
      if (*Aui_w_plugin() || *Aui_w_activex()) forward(CANVAS_VALIDATE_IO, 0, parameter);
      return 1;
    case CANVAS_DO_PENDING_LAYOUTS:
      // A copy of the list is walked and each record is looked up when its turn comes, so a canvas
      // that disappears during an earlier layout is skipped.
      for (AHandle other : std::vector<AHandle>(g_canvases)) {
        CANVAS *o = Wcanvas_record(other);
        if (o && (o->more_state & kCanvasLayoutPending)) Wcanvas_do_layout(other, o);
      }
      return 1;
    case CANVAS_WRAP: return Wcanvas_wrap(parameter);
    case CANVAS_CREATE: return create(h, static_cast<CANVAS_PARAMS *>(parameter));
    case CANVAS_DESTROY: return destroy(h, c);
    case CANVAS_USE: return use(h, c, false);
    case CANVAS_USE_LOCAL: return use(h, c, true);
    case CANVAS_ACTIVATE: {
      const int r = activate(h, c, words);
      return r;
    }
    case CANVAS_ENABLE: return enable(h, c, false);
    case CANVAS_ENABLE_LOCAL: return enable(h, c, true);
    case CANVAS_DISABLE: return disable(h, c, false);
    case CANVAS_DISABLE_LOCAL: return disable(h, c, true);
    case CANVAS_MAXIMIZE:
    case CANVAS_MINIMIZE:
    case CANVAS_RESTORE:
    case CANVAS_SET_FOREGROUND:
      forward(operation, h, parameter);
      return 1;
    case CANVAS_HIDE:
      // Hiding and showing are passed on only when the state really changes, so repeated requests
      // are answered with 1 and do nothing else.
      if (!(c->state & kCanvasHidden)) {
        c->state |= kCanvasHidden;
        forward(operation, h, parameter);
      }
      return 1;
    case CANVAS_SHOW:
      if (c->state & kCanvasHidden) {
        c->state &= static_cast<unsigned char>(~kCanvasHidden);
        forward(operation, h, parameter);
      }
      return 1;
    case CANVAS_SET_PROP: return Wcanvas_set_prop(h, c, static_cast<CANVAS_PROP *>(parameter));
    case CANVAS_DESTROY_CONTROLS: Wdestroy_canvas_controls(h); return 1;
    case CANVAS_DISPLAY: return display(h, c, static_cast<const CANVAS_PARAMS *>(parameter));
    case CANVAS_RELEASE_MAIN:
      // The main canvas is forgotten only if the backend or host agrees. After that the canvas
      // still exists, but destroy no longer refuses it.
      if (h != Wmain_canvas || !forward(operation, h, parameter)) return 0;
      Wmain_canvas = 0;
      *Aui_WpMainCanvas() = nullptr;
      return 1;
    case CANVAS_GET_TITLE:
      if (app_host()) {
        // The caller gets the canvas's own string and not a copy. It must not free it, and it is
        // valid only while the canvas keeps that title.
        if (words) *static_cast<char **>(parameter) = c->title_copy;
        return c->title_copy ? 1 : 0;
      }
      return wb_canvas(operation, h, parameter);
    case CANVAS_SET_TITLE: return Wcanvas_set_title(h, c, parameter);
    case CANVAS_GET_SCREEN_POS:
    case CANVAS_SET_SCREEN_POS:
    case CANVAS_GET_POSITION:
    case CANVAS_SET_POSITION:
    case CANVAS_SET_FOCUS:
      return forward(operation, h, parameter);
    case CANVAS_RESIZE_MAP: return Wcanvas_resize_map(c, words);
    case CANVAS_GET_PALETTE: return static_cast<int>(c->palette);
    case CANVAS_SET_PALETTE: {
      const AHandle pal = words ? static_cast<AHandle>(words[0]) : 0;
      // The handle must be a live palette, and the record takes it over only after the forwarded
      // call succeeds, so both sides stay in agreement.
      if (!w_class_palette || !H_get(pal, w_class_palette)) return 0;
      const int r = forward(operation, h, parameter);
      if (r) c->palette = pal;
      return r;
    }
    case CANVAS_ACTIVATE_SYSTEM_MENU:
      if (!(c->style & kStyleSystemMenu)) return 0;
      return forward(operation, h, parameter);
    case CANVAS_GET_CONTROLLER: return static_cast<int>(c->controller);
    case CANVAS_GET_STYLE:
      if (parameter) memcpy(parameter, &c->style, sizeof c->style);
      return 1;
    case CANVAS_SET_CONTROLLER: c->controller = WhContext; return 1;
    case CANVAS_GET_SIZE:
      // With 0x100 set and 0x200 clear, the host is asked for the size instead of the record.
      if (app_host() && (c->style & 0x300) == 0x100) return host(operation, h, parameter);
      if (words) {
        // The result is in hundredths, lines first: 2 lines and 10 hundredths give 210.
        words[0] = c->lines * 100 + c->line_hundredths;
        words[1] = c->columns * 100 + c->column_hundredths;
      }
      return 1;
    case CANVAS_SET_SIZE: return Wcanvas_set_size(h, c, words, false);
    case CANVAS_SET_SIZE_LOCAL: return Wcanvas_set_size(h, c, words, true);
    case CANVAS_SWITCH: return forward(operation, h, parameter);
    case CANVAS_GET_POPUP_MENU:
      if (words) words[0] = static_cast<int32_t>(c->popup_menu);
      return 1;
    case CANVAS_SET_POPUP_MENU:
      // A null parameter removes the menu.
      c->popup_menu = words ? static_cast<AHandle>(words[0]) : 0;
      forward(operation, h, parameter);
      return 1;
    case CANVAS_GET_SYSTEM_HANDLE: {
      // Starts at zero and stays so when there is no host to ask; the caller's buffer must have
      // room for eight bytes.
      int64_t native = 0;
      if (app_host() || *Aui_w_display_host()) forward(operation, h, &native);
      if (parameter) memcpy(parameter, &native, sizeof native);
      return 1;
    }
    case CANVAS_GET_HIDDEN_STATE:
      if (words) words[0] = (c->state & kCanvasHidden) ? 1 : 0;
      return 1;
    case CANVAS_GET_CELL_SIZE:
      if (words) {
        // Width comes first here, unlike CANVAS_GET_SIZE, which puts the vertical size first.
        words[0] = c->cell_width;
        words[1] = c->cell_height;
      }
      return 1;
    case CANVAS_SET_COMMENT:
      return Wcanvas_comment(h, c, static_cast<CANVAS_COMMENT *>(parameter), true);
    case CANVAS_GET_COMMENT:
      return Wcanvas_comment(h, c, static_cast<CANVAS_COMMENT *>(parameter), false);
    case CANVAS_IS_A_CANVAS: return 1;
    case CANVAS_SET_EVENT_PROC:
      // The parameter is the procedure itself; null removes it.
      c->event_procedure = static_cast<int64_t>(reinterpret_cast<intptr_t>(parameter));
      if (app_host()) host(operation, h, parameter);
      return 1;
    case CANVAS_GET_EVENT_PROC:
      if (parameter) memcpy(parameter, &c->event_procedure, sizeof c->event_procedure);
      return 1;
    case CANVAS_GET_EXTRA_DATA: return extra_data(c, static_cast<CANVAS_EXTRA *>(parameter), false);
    case CANVAS_SET_EXTRA_DATA: return extra_data(c, static_cast<CANVAS_EXTRA *>(parameter), true);
    case CANVAS_UNWRAP: return Wcanvas_unwrap(h, c);
    case CANVAS_SET_CELL_SIZE: return Wcanvas_set_cell_size(c, words);
    case CANVAS_SET_CTL_FONT:
      c->control_font = words ? static_cast<AHandle>(words[0]) : 0;
      forward(operation, h, parameter);
      return 1;
    case CANVAS_NO_IMPORT: c->more_state |= kCanvasNoImport; return 1;
    case CANVAS_GET_ACTIVATABLE:
      // A bar cannot be activated itself, so its parent is named instead.
      return static_cast<int>(c->kind == kCanvasBar ? c->parent : h);
    case CANVAS_GET_LAYOUT: return static_cast<int>(c->layout);
    case CANVAS_SET_LAYOUT: return Wcanvas_set_layout(h, c, words);
    case CANVAS_DO_LAYOUT: return Wcanvas_do_layout(h, c);
    default: return 0;
  }
}

}  // namespace

// Returns null for handle 0 and before the class is declared. The pointer is good only while the
// canvas lives, which is why callers look it up again after any call that might destroy it.
CANVAS *Wcanvas_record(AHandle canvas) {
  const int cls = *Aui_w_class_canvas();
  return cls && canvas ? static_cast<CANVAS *>(H_get(canvas, cls)) : nullptr;
}

CANVAS *Wcurrent_canvas(void) { return static_cast<CANVAS *>(*Aui_WpCanvas()); }

bool Wcanvas_list_used(void) { return !g_canvases.empty(); }

// The pointer leads straight into the list, so creating or destroying a canvas makes it invalid.
const AHandle *Wcanvas_handles(int *count) {
  *count = static_cast<int>(g_canvases.size());
  return g_canvases.data();
}

void Wcanvas_list_append(AHandle canvas) { g_canvases.push_back(canvas); }
void Wcanvas_list_remove(AHandle canvas) { list_remove(canvas); }
// Returns 0 for a handle without a record and leaves the current canvas as it was.
int Wcanvas_use(AHandle canvas, bool local) {
  CANVAS *c = Wcanvas_record(canvas);
  return c ? use(canvas, c, local) : 0;
}

char **Wcanvas_comments(CANVAS *canvas) {
  if (!canvas || !canvas->comments_offset) return nullptr;
  return reinterpret_cast<char **>(reinterpret_cast<unsigned char *>(canvas) +
                                   canvas->comments_offset);
}

// The canvas must not be null; there is no test here. With no extra data the address is still
// formed, but nothing may be read from it.
unsigned char *Wcanvas_extra(CANVAS *canvas) {
  return reinterpret_cast<unsigned char *>(canvas) + canvas->extra_offset;
}

int Winit_canvas(void) {
  static const AHandleType kCanvasType = {0, {0, 0}, 3, nullptr, release};
  static const AHandleType kProgressType = {8, {0, 0}, 3, nullptr, nullptr};
  // The classes are declared once, so a second initialisation keeps their numbers while the list
  // is emptied.
  if (!*Aui_w_class_canvas()) *Aui_w_class_canvas() = H_declare(&kCanvasType);
  if (!*Aui_w_class_progress_dialog())
    *Aui_w_class_progress_dialog() = H_declare(&kProgressType);
  g_canvases.clear();
  Wcanvas_backend_reset();
  return 0;
}

void Wexit_canvas(void) {
  // destroy refuses the main canvas, so the role has to be cleared before the loop below.
  Wmain_canvas = 0;
  *Aui_WpMainCanvas() = nullptr;
  const int cls = *Aui_w_class_canvas();
  g_exiting = true;
  if (cls) {
    // The main canvas is no longer kept from destruction.
    for (AHandle h = H_next(0, cls); h; h = H_next(0, cls)) {
      CANVAS *c = Wcanvas_record(h);
      // The loop always asks for the first remaining canvas, as one destroy can remove several. A
      // canvas that destroy does not remove is freed directly, so that it is not found again.
      if (!c || !destroy(h, c)) {
        free_canvas_handle(h);
        list_remove(h);
      }
    }
    H_undeclare(cls);
  }
  *Aui_w_class_canvas() = 0;
  if (*Aui_w_class_progress_dialog()) H_undeclare(*Aui_w_class_progress_dialog());
  *Aui_w_class_progress_dialog() = 0;
  *Aui_WpCanvas() = nullptr;
  *Aui_w_canvas_id() = 0;
  *Aui_Wactive_canvas() = 0;
  g_canvases.clear();
  Wcanvas_backend_reset();
  // Cleared last, so that the module can be initialised and used again afterwards.
  g_exiting = false;
}

int Wcanvas_forward(int operation, AHandle h, void *parameter) { return forward(operation, h, parameter); }

// Changes the width of the main canvas within the row length it already has; nothing is
// reallocated. Without a main canvas it does nothing.
void Wcanvas_screen_width(int width) {
  CANVAS *c = Wcanvas_record(Wmain_canvas);
  if (!c) return;
  // Rows are stride cells long, so with a stride of 132 a request for 160 gives 132.
  if (width > c->stride) width = c->stride;
  c->columns = static_cast<int16_t>(width);
  c->content_columns = width;
  c->frame_columns = width;
  c->window.columns = static_cast<int16_t>(width);
  // The live window and width are copies of the current canvas's values. If another canvas is
  // current they are left alone, and use loads the new width later.
  if (c == Wcurrent_canvas()) {
    Aui_w_wind()->columns = static_cast<int16_t>(width);
    *Aui_wb_width() = static_cast<int16_t>(width);
  }
}

// Entry point for all canvas operations. The result is 0 when the handle has no record for an
// operation above 100, and for any number above 156.
int w_canvas(int operation, void *handle_word, void *parameter) {
  if (Winterrupt) Wdo_interrupt(interrupt_level0(operation) ? 0 : 1, 0);
  const AHandle h = handle_of(handle_word);
  // The record is looked up after the interrupt has been handled, so it reflects whatever that did
  // to the canvas.
  CANVAS *c = operation > 100 ? Wcanvas_record(h) : nullptr;
  if (operation > 100 && !c) return 0;
  // Canvas work always runs with relative moves and skipped cells allowed.
  const short saved_mode = WscreenMgrMode;
  // The mode is put back after the operation, so nested calls each restore what they found.
  WscreenMgrMode = 0;
  const int result = operation > 156 ? 0 : dispatch(operation, h, c, parameter);
  WscreenMgrMode = saved_mode;
  return result;
}

// Raises an event before and after the canvas's popup menu and returns the chosen item from
// w_menu. It returns 0 when the menu is not shown.
int WcanvasPopupMenu(uint32_t canvas) {
  CANVAS *c = Wcanvas_record(canvas);
  if (!c) return 0;
  WEVENT e;
  memset(&e, 0, sizeof e);
  e.type = 16398;
  e.window = canvas;
  e.data2 = c->popup_menu;
  int action = 0;
  Wevent_with_action(&e, &action);
  // The event's handler may destroy the canvas or change its menu, so both are read again. An
  // action of 4 cancels the menu.
  c = Wcanvas_record(canvas);
  if (action == 4 || !c || !c->popup_menu) return 0;
  uint32_t menu = c->popup_menu;
  const int id = w_menu(WMENU_POPUP, menu, -1, -1, nullptr, 0, 0);  // at the cursor
  memset(&e, 0, sizeof e);
  e.type = 16399;
  e.window = canvas;
  // The local copy is used so that the closing event names the menu that was shown, even if the
  // canvas has since been given another or been destroyed.
  e.data2 = menu;
  Wevent(&e);
  return id;
}

// Reports a menu choice as an event and returns 1 only if the handler answers with action 2; any
// other answer, or none, gives 0.
int WcanvasMenuMsg(uint32_t window, int item) {
  WEVENT e;
  memset(&e, 0, sizeof e);
  e.type = 16397;
  e.window = window;
  e.data2 = static_cast<int64_t>(item);
  int action = 0;
  Wevent_with_action(&e, &action);
  return action == 2 ? 1 : 0;
}
