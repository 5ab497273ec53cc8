// A control's pop-up menu: the program hears of it before it shows
// (Msg-Init-Menu, which may cancel it) and after (Msg-End-Menu), and of a
// choice made in it (Msg-Menu-Input).
#include <string.h>

#include "ui/controls/internal/control.h"
#include "ui/internal/canvas.h"
#include "zakterm/events.h"
#include "zakterm/menu.h"

namespace {

constexpr int kInitMenu = 16398, kEndMenu = 16399, kMenuInput = 16397;

WEVENT menu_event(int type, AHandle h, const WCONTROL *c, int64_t value) {
  WEVENT e;
  memset(&e, 0, sizeof e);
  e.type = type;
  e.window = c->canvas;
  e.control = h;
  e.id = c->id;
  e.data2 = value;
  return e;
}

}  // namespace

int WcontrolShowMenu(AHandle control) {
  WCONTROL *c = Wcontrol_record(control);
  if (!c || !c->popup_menu) return 0;
  WEVENT e = menu_event(kInitMenu, control, c, c->popup_menu);
  int action = 0;
  Wevent_with_action(&e, &action);
  c = Wcontrol_record(control);
  if (action == 4 || !c || !c->popup_menu) return 0;
  const uint32_t menu = c->popup_menu;
  // At the control: its top-left cell on the screen.
  const CANVAS *canvas = Wcanvas_record(c->canvas);
  const int line = canvas ? canvas->content_top + c->cells.row : -1;
  const int column = canvas ? canvas->content_left + c->cells.col : -1;
  const int id = w_menu(WMENU_POPUP, menu, line, column, nullptr, 0, 0);
  if ((c = Wcontrol_record(control)) != nullptr) {
    e = menu_event(kEndMenu, control, c, menu);
    Wevent(&e);
  }
  return id;
}

int WcontrolMenuMsg(AHandle control, int value) {
  WCONTROL *c = Wcontrol_record(control);
  if (!c || !c->popup_menu) return 0;
  WEVENT e = menu_event(kMenuInput, control, c, value);
  int action = 0;
  Wevent_with_action(&e, &action);
  return action == 2 ? 1 : 0;
}
