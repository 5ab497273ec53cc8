// "W$MENU": the menu entry of the screen manager for COBOL programs, with
// the 39-byte menu configuration record of WMENU_GET_CONFIG and
// WMENU_SET_CONFIG.
#include <stdint.h>
#include <string.h>

#include "kelmo/statusw.h"
#include "runtime/internal/program.h"
#include "runtime/internal/services.h"
#include "runtime/lib/routines.h"
#include "runtime/lib/wmenulib.h"
#include "support/stdlib/internal/endian.h"
#include "zakterm/canvas.h"
#include "zakterm/menu.h"

namespace {

constexpr int kConfigSize = 39;
constexpr int kTextMax = 50;

long number(const char *name, int argc, ArgumentDescriptor *args, int i) {
  return argc > i ? Ac_int_param(name, &args[i]) : 0;
}

}  // namespace

void Wmenu_config_to_record(const W_MENU_OPTIONS &o, unsigned char *r) {
  r[0] = static_cast<unsigned char>(o.bar_mode);
  r[1] = o.check_mark;
  r[2] = o.submenu_mark;
  for (int i = 0; i < 9; ++i) kelmo::store_be16(r + 3 + 2 * i, o.colour[i]);
  for (int i = 0; i < 9; ++i) kelmo::store_be16(r + 21 + 2 * i, o.mono[i]);
}

void Wmenu_record_to_config(const unsigned char *r, W_MENU_OPTIONS *o) {
  o->bar_mode = r[0];
  o->check_mark = r[1];
  o->submenu_mark = r[2];
  for (int i = 0; i < 9; ++i) o->colour[i] = kelmo::load_be16(r + 3 + 2 * i);
  for (int i = 0; i < 9; ++i) o->mono[i] = kelmo::load_be16(r + 21 + 2 * i);
}

int w_menu_routine(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 1) Abad_param(name);
  const int code = static_cast<int>(Ac_int_param(name, &args[0]));
  int64_t *rc = Astdlib_return_code();
  if (code == WMENU_GET_CONFIG || code == WMENU_SET_CONFIG) {
    if (argc < 2 || args[1].a_size <= 20 || args[1].a_size < kConfigSize || !args[1].a_address) Abad_param(name);
    unsigned char *record = static_cast<unsigned char *>(args[1].a_address);
    W_MENU_OPTIONS o;
    memset(&o, 0, sizeof o);
    if (code == WMENU_SET_CONFIG) {
      w_menu(WMENU_GET_CONFIG, 0, 0, 0, reinterpret_cast<const char *>(&o), 0, 0);
      Wmenu_record_to_config(record, &o);
    }
    const int r = w_menu(code, 0, 0, 0, reinterpret_cast<const char *>(&o), 0, 0);
    if (code == WMENU_GET_CONFIG && r) Wmenu_config_to_record(o, record);
    *rc = r;
    return 0;
  }
  if (code == WMENU_SHOW) w_canvas(CANVAS_INSURE_EXISTS, nullptr, nullptr);
  // Code, d, b, e, text, a, f by the argument count.
  int64_t d = 0, b = 0, e = 0, a = 0, f = 0;
  const bool created = code == WMENU_NEW || code == WMENU_NEW_POPUP;
  const bool a_fourth = code >= 28 && code <= 32;
  if (created) b = number(name, argc, args, 1);
  else d = number(name, argc, args, 1);
  if (!created) b = number(name, argc, args, 2);
  if (a_fourth) a = number(name, argc, args, 3);
  else e = number(name, argc, args, 3);
  char text[kTextMax + 1];
  const char *item = nullptr;
  if (argc > 4 && args[4].a_address) {
    const int n = args[4].a_size < kTextMax ? static_cast<int>(args[4].a_size) : kTextMax;
    int used = n > 0 ? n : 0;
    memcpy(text, args[4].a_address, static_cast<size_t>(used));
    while (used > 0 && text[used - 1] == ' ') --used;
    text[used] = '\0';
    item = text;
  }
  if (!a_fourth) a = number(name, argc, args, 5);
  f = number(name, argc, args, 6);
  // The call's own argument list is used up: the menu's event procedures
  // must not see it.
  if (ApPTInfo && ApPTInfo->use_set) memset(ApPTInfo->use_set, 0, 2);
  // The menu loop waits for the user: an interrupt acts at once there,
  // as in any other wait for input.
  const int saved_interrupt = A_may_interrupt;
  if (code == WMENU_INPUT) A_may_interrupt = 1;
  *rc = w_menu(code, static_cast<uint32_t>(d), b, e, item, a, f);
  A_may_interrupt = saved_interrupt;
  return 0;
}
