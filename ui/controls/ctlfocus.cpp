// The focus around a control entry on a terminal: giving the accepted
// control the focus back, the pending automatic push of a button chosen by
// its key letter, help requests and the standard actions that act on the
// focus control.
#include <string.h>

#include "ui/controls/internal/control.h"
#include "ui/controls/internal/ctlinput.h"
#include "ui/internal/context.h"
#include "zakterm/control.h"
#include "zakterm/events.h"
#include "zakterm/output.h"
#include "zakterm/scrinit.h"
#include "zakterm/uivars.h"

AHandle wb_hAutoPush = 0;

namespace {

constexpr int kCmdClicked = 4, kCmdHelp = 8;
constexpr int kNtfEditAction = 4098;

bool button_kind(int kind) {
  return kind == CTL_PUSH_BUTTON || kind == CTL_CHECK_BOX || kind == CTL_RADIO_BUTTON;
}

WCONTEXT *control_entry() {
  WCONTEXT *ctx = *Aui_WpContext();
  return ctx && ctx->accept_state == 2 ? ctx : nullptr;
}

}  // namespace

void WcheckAutoPush(int flag) {
  WCONTEXT *ctx = *Aui_WpContext();
  if (wb_hAutoPush && ctx && ctx->accept_state == 2 && ctx->focus_control == wb_hAutoPush) {
    const WCONTROL *c = Wcontrol_record(ctx->focus_control);
    if (c && button_kind(c->kind)) ctx->flags2 |= kContextPressPending;
    else ctx->flags2 &= static_cast<unsigned char>(~kContextPressPending);
    wb_hAutoPush = 0;
  } else if (flag) {
    wb_hAutoPush = 0;
  }
}

int Wctl_set_focus(AHandle h, WCONTROL *c) {
  // On a terminal only the control being accepted has the focus: it takes
  // its active look and the cursor again (after a box, the debugger or a
  // hidden control covered it).
  WCONTEXT *ctx = control_entry();
  if (!ctx || ctx->focus_control != h) return 0;
  Wcheck_active_appearance(ctx);
  Wctl_place_cursor(c);
  w_flush(1);
  return 1;
}

void WgenerateHelp(AHandle h) {
  const WCONTROL *c = Wcontrol_record(h);
  if (!c) return;
  WEVENT e;
  memset(&e, 0, sizeof e);
  e.type = kCmdHelp;
  e.window = c->canvas;
  e.control = h;
  e.id = c->id;
  e.data1 = static_cast<int16_t>(c->help_id);
  e.data2 = c->help_id;
  e.simulated = 1;
  Wevent(&e);
}

int Wctl_std_action(int action) {
  WCONTEXT *ctx = control_entry();
  if (!ctx) return 0;
  const AHandle h = ctx->focus_control;
  const WCONTROL *c = Wcontrol_record(h);
  if (!c) return 0;
  if (action == '%') {
    WgenerateHelp(h);
    return 1;
  }
  // The edit requests of an entry field, in this order.
  static const char kEditActions[] = "*+,-.3";
  const char *at = action > 0 ? strchr(kEditActions, action) : nullptr;
  if (!at || c->kind != CTL_ENTRY_FIELD) return 0;
  CONTROL_PROP p;
  memset(&p, 0, sizeof p);
  p.code = kNtfEditAction;
  p.number = at - kEditActions + 1;
  w_control(CONTROL_SET_PROP, h, &p);
  return 1;
}

void Wctl_drop_clicked_of(int key) {
  if (!Wpending_event()) return;
  const WEVENT *oldest = Aui_Wevent_stack();
  if (oldest->type != kCmdClicked) return;
  WCONTROL *c = Wcontrol_record(oldest->control);
  if (!c || c->kind != CTL_PUSH_BUTTON) return;
  const int64_t *exception = Wctl_prop_word(c, 2);
  if (exception && *exception == key) WtrashEvent();
}
