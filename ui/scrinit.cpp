// The start and stop of the screen manager on a character terminal (or
// through the thin client on an application host), the terminal
// information, the main window and the flush of the screen.
#include "zakterm/scrinit.h"

#include <string.h>

#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/handle.h"
#include "ui/internal/canvas.h"
#include "ui/internal/context.h"
#include "ui/internal/font.h"
#include "ui/internal/scrmap.h"
#include "ui/internal/scrmgr.h"
#include "ui/internal/uicfg.h"
#include "zakterm/context.h"
#include "zakterm/control.h"
#include "zakterm/font.h"
#include "zakterm/standin.h"
#include "zakterm/termbase.h"
#include "ui/term/internal/common.h"
#include "zakterm/uivars.h"

int Wdefault_attribute = 7 | 8;
int Wencoded_default = 7 | 8;
unsigned char Wcolour_terminal = 0;
int Wcursor_shape = 99;
int entry_depth = 0;

namespace {

bool g_initialising = false;
bool g_flush_suppressed = false;

bool initialised() { return *Aui_w_initialized() != 0; }

// The message box of the support library's messages.
int message_box(const char *text, int kind, void *extra) {
  if (!Whost().thin) return wb_message_box(text, kind, extra);
  w_canvas(9, nullptr, nullptr);
  if (Winterrupt) Wdo_interrupt(1, 0);
  using F = int (*)(const char *, int, void *);
  return Whost().hook<F>(Athinapp_w_message_boxFunc)(text, kind, extra);
}

const AHandleType kPlainType = {0, {0, 0}, 0, nullptr, nullptr};

int declare(int32_t *slot, unsigned size) {
  if (*slot) return *slot;
  AHandleType t = kPlainType;
  t.size = size;
  *slot = H_declare(&t);
  return *slot;
}

void undeclare(int32_t *slot) {
  if (*slot) H_undeclare(*slot);
  *slot = 0;
}

}  // namespace

int w_init(const char *text) {
  if (initialised()) return -1;
  Wforget_contexts();
  *Aui_WpCanvas() = nullptr;
  *Aui_WpMainCanvas() = nullptr;
  *Aui_Wactive_canvas() = 0;
  *Aui_w_canvas_id() = 0;
  Wmain_canvas = 0;
  if (!Wcfg_defined) w_init_cfg();
  else Wredefine_main_cfg();
  w_register_message_box(message_box);
  declare(Aui_w_class_subwin(), 0);  // a pop-up's saved area has its own size
  declare(Aui_w_class_menu(), 64);
  declare(Aui_w_class_bitmap(), 1);
  declare(Aui_w_class_context(), sizeof(WCONTEXT));
  declare(Aui_w_class_LPVARIANT(), 16);
  if (*Aui_WimportMode() == 2) Wregister_Wfield_class();
  WIND *w = Aui_w_wind();
  memset(w, 0, sizeof *w);
  w->foreground = 7;
  w->scroll = 1;
  w->wrap = 1;
  *Aui_w_default_fg() = 7;
  *Aui_w_default_bg() = 0;
  int r = Winit_canvas();
  if (!r) r = Winit_font();
  if (!r) r = Winit_palette();
  if (!r) r = Winit_layout();
  if (!r) r = Winit_control();
  if (r) return r;
  if (Whost().thin) {
    using F = int (*)(const char *);
    Whost().hook<F>(Athinapp_w_initFunc)(text);
  }
  if (!*Aui_w_display_host()) {
    int32_t flags = 0;
    const int context = w_context(CONTEXT_CREATE, 0, &flags);
    w_context(CONTEXT_USE, context, nullptr);
    WhSysPalette = static_cast<unsigned>(w_palette2(PALETTE_CREATE, 0, nullptr));
  }
  r = wb_init(text);
  if (r) return r;
  Wdefault_attribute = 7 | (*Aui_wb_dflt_low() ? 0 : 8);
  Wtranslate_joints();
  WFONT_INDEX standard = {5};
  w_font(FONT_GET_STANDARD, 0, &standard);
  g_initialising = true;
  w_set_term();
  WTERMINAL info;
  w_terminal(&info);
  Wcolour_terminal = info.colour;
  Wencoded_default = wb_encode_attr(Wdefault_attribute);
  g_initialising = false;
  *Aui_w_initialized() = 1;
  entry_depth = 0;
  return 0;
}

void w_exit(int flags) {
  if (flags & 2) A_KeepCanvas = 1;
  if (!initialised()) return;
  if (Athin_w_exitFunc) reinterpret_cast<void (*)(void)>(Athin_w_exitFunc)();
  w_reset_term();
  wb_exit(flags & 1);
  Wfree_contexts();
  undeclare(Aui_w_class_bitmap());
  undeclare(Aui_w_class_context());
  undeclare(Aui_w_class_menu());
  undeclare(Aui_w_class_subwin());
  if (Wfield_class) H_undeclare(Wfield_class);
  Wfield_class = 0;
  Wexit_layout();
  Wexit_font();
  Wexit_palette();
  WhSysPalette = 0;
  if (Athin_exitFunc) reinterpret_cast<void (*)(void)>(Athin_exitFunc)();
  w_register_message_box(nullptr);
  *Aui_w_initialized() = 0;
  Wundefine_main_cfg();
}

void w_reset_term(void) {
  if (!initialised()) return;
  if (Whost().thin) {
    reinterpret_cast<void (*)(void)>(Athinapp_w_reset_termFunc)();
    return;
  }
  if (Whalted) return;
  if (Wcanvas_list_used()) {
    w_flush(1);
    wb_cursor(2);
    Wcursor_shape = 2;
  }
  wb_reset_term(wb_encode_attr(Wdefault_attribute));
}

void w_set_term(void) {
  if ((!initialised() && !g_initialising) || Whalted) return;
  if (Whost().thin) {
    reinterpret_cast<void (*)(void)>(Athinapp_w_set_termFunc)();
    return;
  }
  wb_set_term();
  w_forget();
}

void w_forget(void) {
  if (Whalted || !Wcanvas_list_used()) return;
  wb_forget();
  Wcursor_shape = 99;
  wb_cursor(2);
  Wcursor_shape = 2;
  wb_goto(*Aui_wb_height() - 1, 0);
}

int w_terminal(WTERMINAL *info) {
  if (Whalted || (!initialised() && !g_initialising) || !info) return 0;
  if (Winterrupt) Wdo_interrupt(0, 0);
  if (Whost().thin) {
    using F = int (*)(WTERMINAL *);
    Whost().hook<F>(Athinapp_w_terminalFunc)(info);
    return 1;
  }
  wb_terminal(info);
  info->thin_client = 0;
  if (!Wmain_canvas && info->graphical) {
    info->rows = ACGetValueShort("SCRN_SIZE_ROWS", 0);
    info->columns = ACGetValueShort("SCRN_SIZE_COLS", 0);
  }
  if (Wmonochrome) info->colour = 0;
  return 1;
}

int Wdefault_main(void) {
  if (Wmain_canvas) return 1;
  if (!WhContext) {
    int32_t flags = 0;
    const int context = w_context(CONTEXT_CREATE, 0, &flags);
    w_context(CONTEXT_USE, context, nullptr);
  }
  CANVAS_PARAMS p;
  memset(&p, 0, sizeof p);
  p.version = 1;
  p.kind = 3;
  p.row = -9999;
  p.column = -9999;
  p.style = 623;
  const char *title = *Aui_w_main_title();
  p.title = title ? title : "ZAKCOBOL-NX";
  p.title_position = 2;
  p.foreground = static_cast<unsigned char>(*Aui_w_default_fg() + 1);
  p.background = static_cast<unsigned char>(*Aui_w_default_bg() + 1);
  w_canvas(100, nullptr, &p);
  *Aui_w_main_title() = nullptr;
  return 1;
}

void w_flush(int mode) {
  const int m = mode < 0 ? (mode & 0x7FFFFFFF) : mode;
  if (m == 256) {
    g_flush_suppressed = true;
    return;
  }
  if (m == 257) {
    g_flush_suppressed = false;
    return;
  }
  if (g_flush_suppressed || Whalted || !initialised() || !Wcanvas_list_used()) return;
  if (Whost().thin) {
    reinterpret_cast<void (*)(int)>(Athinapp_w_flushFunc)(mode);
    return;
  }
  w_canvas(10, nullptr, nullptr);
  wb_flush(m);
}
