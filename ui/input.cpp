// The input step of an ACCEPT and the rules around it: which keys end the
// ACCEPT, the standard actions of exception values, simulated clicks and
// the questions whether input is waiting.
#include <string.h>

#include "kelmo/config.h"
#include "ui/controls/internal/ctlinput.h"
#include "zakterm/control.h"
#include "ui/internal/accept.h"
#include "ui/internal/context.h"
#include "ui/internal/keyboard.h"
#include "ui/internal/keymap.h"
#include "ui/internal/scrmgr.h"
#include "zakterm/context.h"
#include "zakterm/events.h"
#include "zakterm/keybuf.h"
#include "zakterm/keyboard.h"
#include "zakterm/output.h"
#include "zakterm/standin.h"
#include "zakterm/termkeys.h"
#include "zakterm/uivars.h"

namespace {

// Runs one input step of the current context and turns its outcome into a termination code.
// w_process_input hands the step to the display host or works on the terminal, where accept_state
// picks the field editor (1) or the control entry (2). A queued event goes before typed input, and
// a step that ends passes through end_entry, which closes the entry. kEventCode is only a marker
// between the two: the real code is then taken from the event stack. The remaining routines decide
// whether a key ends the ACCEPT, what an exception value does and whether input waits.
constexpr int kEventCode = -102;

// Ends the entry in progress and turns an event's end into its
// termination code.
int end_entry(WINPUT_RESULT *result, WEVENT *event, int code) {
  WCONTEXT *c = *Aui_WpContext();
  if (c && c->accept_state == 1) {
    w_cancel_accept();
  } else if (c && c->accept_state == 2) {
    WFinishControlEntry();
  } else {
    // Any other state has nothing to end.
    if (result) result->code = code;
    return 0;
  }
  w_show_cursor(0);
  // Taking the event moves it off the stack into WlastEvent, so the caller's copy has to come
  // second.
  if (code == kEventCode) {
    code = Wtake_event_termcode();
    if (event) *event = WlastEvent;
  }
  if (result) result->code = code;
  return 0;
}

}  // namespace

// Without a current context nothing happens. The count stops at 0, so a surplus cancel cannot make
// it negative.
void w_cancel_accept(void) {
  WCONTEXT *c = *Aui_WpContext();
  if (!c) return;
  c->accept_state = 0;
  Wleave();
  Wrestore_config_state();
  if (WacceptCount > 0) --WacceptCount;
}

// Returns 0 when the step has ended, with the code in result. On the terminal 1 means the entry
// stays open; on an application host the hook's own non-zero answer is passed on. Both result and
// event may be null.
int w_process_input(int wait, WINPUT_RESULT *result, WEVENT *event, int timeout) {
  if (result) result->mouse = 0;
  if (wait && Winterrupt) Wdo_interrupt(1, 1);
  int code = 0;
  if (Whost().thin) {
    if (Wpending_event()) {
      code = kEventCode;
      if (ACGetValueBool("ECN_3083", 0) && Athinapp_terminateFunc)
        reinterpret_cast<void (*)(void)>(Athinapp_terminateFunc)();
    } else {
      using F = int (*)(int, WINPUT_RESULT *, int);
      const int r = Whost().hook<F>(Athinapp_w_process_inputFunc)(wait, result, timeout);
      // A non-zero answer leaves before end_entry, so the entry stays open.
      if (r) return r;
      code = result ? result->code : 0;
    }
    if (ACGetValueBool("ECN_3167", 0) && Athinapp_terminateFunc)
      reinterpret_cast<void (*)(void)>(Athinapp_terminateFunc)();
    return end_entry(result, event, code);
  }
  WCONTEXT *c = *Aui_WpContext();
  // A button chosen by its key letter is pressed as soon as it has the
  // focus.
  WcheckAutoPush(0);
  // The bit is cleared before the press, so one request presses at most once.
  if (c && (c->flags2 & kContextPressPending) && c->accept_state == 2) {
    c->flags2 &= static_cast<unsigned char>(~kContextPressPending);
    if (Wsimulate_button_press(c->focus_control)) return end_entry(result, event, kEventCode);
  }
  // A request that found no control entry is dropped here instead of acting in a later step.
  if (c) c->flags2 &= static_cast<unsigned char>(~kContextPressPending);
  if (!wait && !w_input_avail(static_cast<int>(WhContext))) return 1;
  if (c) c->wait_time = timeout;
  if (Wpending_event()) {
    code = kEventCode;
  } else if (c && c->accept_state == 1) {
    // The editor reports its code through a record, so a null result needs a local one.
    WINPUT_RESULT local = {0, 0};
    WINPUT_RESULT *r = result ? result : &local;
    if (Wprocess_accept(r)) return 1;
    code = r->code;
  } else if (c && c->accept_state == 2) {
    WINPUT_RESULT local = {0, 0};
    WINPUT_RESULT *r = result ? result : &local;
    if (wb_process_input(r, wait, timeout)) return 1;
    code = r->code;
  } else {
    // No field and no control entry: nothing to edit.
    code = -1;
  }
  return end_entry(result, event, code);
}

int Wtermination_key(int key, int action) {
  // Enter and Escape first press the window's default or cancel push button.
  const int kind = action & W_ACTION_EXCEPTION;
  // Enter looks for the button of role 1, Escape for role 2. With a ready button an application
  // host gets -1 whatever the click returns; the terminal gets -1 only when the click took effect,
  // else 0.
  if ((key == 13 && kind == W_ACTION_TERMINATE) || (key == 27 && kind == W_ACTION_EXCEPTION)) {
    const AHandle button = Wctl_role_button(key == 13 ? 1 : 2);
    if (button && w_control(CONTROL_READY, button, nullptr))
      return Wsimulate_click(button) && !Whost().thin ? -1 : (Whost().thin ? -1 : 0);
  }
  // Bits 9 to 11 of the action decide: 0x800 alone gives 4, so the termination flag is set and bit
  // 11 makes the result 1.
  const bool exception = (action & W_ACTION_EXCEPTION) == W_ACTION_EXCEPTION;
  *Aui_w_exception() = exception ? 1 : 0;
  *Aui_w_termination() = ((action >> 9) & 7) == 4 ? 1 : 0;
  // A non-negative exception key passes only if exceptions are allowed or the hook accepts it;
  // otherwise the flag is taken back and the ACCEPT goes on.
  const UI_TERM_KEY_FUNC hook = *Aui_w_term_key();
  if (!exception || key < 0 || *Aui_w_exc_okay() || (hook && hook(key)))
    return (action >> 11) & 1;
  *Aui_w_exception() = 0;
  return 0;
}

int Wprocess_std_actions(int key) {
  const EXCEPTION_ACTION *entry = nullptr;
  // The loop runs to the end, so the last of several entries for one key wins.
  for (int i = 0; i < Wnum_exc_actions; ++i)
    if (Wexc_actions[i].exception == key) entry = &Wexc_actions[i];
  if (!entry) return 0;
  switch (entry->action) {
    case '$': {
      int32_t on = 1;
      w_mouse(19, &on);
      break;
    }
    default:
      // The others act on the focus control during control entry.
      if (!Wctl_std_action(entry->action)) return 0;
      break;
  }
  Wctl_drop_clicked_of(key);
  return 1;
}

int Wsimulate_click(unsigned int control) { return Wctl_simulate_click(control); }

int w_input_avail(int context) {
  if (Whost().thin) {
    using F = int (*)(int);
    return Whost().hook<F>(Athinapp_w_input_availFunc)(context);
  }
  const WCONTEXT *c = Wcontext_record(static_cast<AHandle>(context));
  if (!c) return 0;
  const int queued = WcountPendingEvents();
  if (queued >= 2) return 1;
  WEVENT oldest;
  // A lone simulated event does not count as input by itself; the keyboard checks below then
  // decide.
  if (queued == 1) {
    memcpy(&oldest, Aui_Wevent_stack(), sizeof oldest);
    if (!oldest.simulated) return 1;
  }
  if (Win_keybuf_mode() == 1) return 1;
  // A key already read ahead counts as well, but only for a field ACCEPT.
  if (c->accept_state == 1 && Wprescanned_key != -1) return 1;
  return wb_keyavail() > 0 ? 1 : 0;
}

int w_peek_goto(WEVENT *event) {
  const bool activate_too = ACGetValueBool("ECN_2340", 0) != 0;
  // Handles messages until one queues an event or none is left.
  while (!Wpending_event() && w_check_message(1)) {
  }
  if (!Wpending_event()) return 0;
  const WEVENT *oldest = Aui_Wevent_stack();
  // The type is kept now because taking the event changes the stack this pointer looks into.
  const int type = oldest->type;
  // An event of another type stays queued for the next input step.
  if (type != 3 && !(activate_too && type == 6)) return 0;
  Wtake_event_termcode();
  if (event) *event = WlastEvent;
  if (type == 6 && ACGetValueBool("ECN_3314", 0) && WhContext)
    w_context(CONTEXT_END_ACCEPT, static_cast<int>(WhContext), nullptr);
  return 1;
}
