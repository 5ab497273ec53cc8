// The menu entry of the screen manager: the operations answered here (the
// canvas's menu, the suspension counter, the delayed destruction, the
// refresh), the translation of item texts, and the hand-over of the others
// to the display host or to the character menus.
#include "zakterm/menu.h"

#include <stdint.h>
#include <string.h>

#include "ui/internal/canvas.h"
#include "ui/internal/scrmgr.h"
#include "ui/menus/internal/wmenu.h"
#include "zakterm/scrmgr.h"
#include "zakterm/uivars.h"

namespace {

int16_t g_suspended = 0;      // the menus' suspension counter
uint32_t g_delayed = 0;       // a menu whose destruction waits for the next show

CANVAS *canvas_of(int64_t canvas) {
  if (canvas) return Wcanvas_record(static_cast<AHandle>(canvas));
  return Wcurrent_canvas();
}

int pass_on(int code, uint32_t menu, int64_t a, int64_t b, const char *text, int64_t c, int64_t d) {
  if (Whost().thin) {
    using F = int (*)(int, uint32_t, int, int, const char *, int, uint32_t);
    return Whost().hook<F>(Athinapp_w_menuFunc)(code, menu, static_cast<int>(a), static_cast<int>(b), text,
                                             static_cast<int>(c), static_cast<uint32_t>(d));
  }
  return wb_menu(code, menu, a, b, text, c, d);
}

}  // namespace

int Wmenu_translate(const char *text, char *out, int size) {
  if (!text || !out || size <= 0) return 0;
  int n = 0;
  for (const char *p = text; *p; ++p) {
    char ch = *p;
    if (p[0] == '\\' && p[1] == 't') {
      ch = '\t';
      ++p;
    } else if (p[0] == '\\' && p[1] == '\\') {
      ++p;
    }
    // A text longer than the buffer is cut, never written past it.
    if (n >= size - 1) break;
    out[n++] = ch;
  }
  out[n] = '\0';
  return n;
}

void Wmenu_reset_state(void) {
  g_suspended = 0;
  g_delayed = 0;
}

int w_menu(int code, uint32_t menu, int64_t canvas, int64_t value, const char *text, int64_t value2,
           int64_t value3) {
  switch (code) {
    case WMENU_GET_HANDLE: {
      const CANVAS *c = canvas_of(canvas);
      return c ? static_cast<int>(c->menu_bar) : 0;
    }
    case WMENU_GET_BLOCK: return g_suspended;
    case WMENU_GET_DELAYED_FLAG: return static_cast<int>(g_delayed);
    case WMENU_SET_DELAYED_FLAG: g_delayed = menu; return 1;
    case WMENU_BLOCK: ++g_suspended; break;
    case WMENU_UNBLOCK: if (g_suspended > 0) --g_suspended; break;
    case WMENU_SET_BLOCK: g_suspended = static_cast<int16_t>(menu); break;
    case WMENU_REFRESH: {
      if (Whost().thin) {
        pass_on(code, menu, canvas, value, text, value2, value3);
        return 1;
      }
      const CANVAS *c = canvas_of(canvas);
      if (c && c->menu_bar) w_menu(WMENU_SHOW, c->menu_bar, canvas, 0, nullptr, 0, 0);
      return 1;
    }
    case WMENU_DESTROY_DELAYED: {
      if (Winterrupt) Wdo_interrupt(0, 0);
      const CANVAS *c = canvas_of(canvas);
      if (c && menu && c->menu_bar == menu) {
        g_delayed = menu;
        return 1;
      }
      code = WMENU_DESTROY;
      break;
    }
    default: break;
  }
  char translated[100];
  if ((code == WMENU_ADD || code == WMENU_CHANGE) && text && !*Aui_w_display_host() && strlen(text) < 100) {
    Wmenu_translate(text, translated, sizeof translated);
    text = translated;
  }
  if (Winterrupt && (code == WMENU_SHOW || code == WMENU_INPUT || code == WMENU_RELEASE || code == WMENU_SET_CONFIG))
    Wdo_interrupt(code == WMENU_INPUT ? 1 : 0, code == WMENU_SHOW || code == WMENU_INPUT);
  int r = pass_on(code, menu, canvas, value, text, value2, value3);
  switch (code) {
    case WMENU_DESTROY:
      if (r) {
        CANVAS *c = canvas_of(canvas);
        if (c && c->menu_bar == menu) c->menu_bar = 0;
        if (g_delayed == menu) g_delayed = 0;
      }
      break;
    case WMENU_SHOW: {
      CANVAS *c = canvas_of(canvas);
      if (r && c) c->menu_bar = menu;
      // The delayed menu goes now, unless the debugger's window shows.
      if (g_delayed && c && !(c->state & kCanvasRuntimeOwned)) {
        const uint32_t delayed = g_delayed;
        g_delayed = 0;
        // Shown again, the menu lives on.
        if (delayed != menu) w_menu(WMENU_DESTROY, delayed, canvas, 0, nullptr, 0, 0);
      }
      break;
    }
    case WMENU_RELEASE:
      if (r) {
        CANVAS *c = canvas_of(canvas);
        if (c) c->menu_bar = 0;
      }
      break;
    case WMENU_INPUT:
      if (!Whost().thin) {
        if (r == -2) r = -100;
        else if (r != 0) r &= 0xFFF;
      }
      break;
    default: break;
  }
  return r;
}
