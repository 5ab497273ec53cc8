// Event procedures: the binding of a window's procedure and the callbacks
// the screen manager calls with the window's (and later a control's)
// events.
#pragma once

#include <stdint.h>

#include "cobexec/export.h"
#include "runtime/internal/jumpframes.h"
#include "zakterm/uivars.h"

// The 24 bytes kept in the window's extra data: the procedure's first
// paragraph (0 none), the locator of the program that attached it, the
// COBOL thread that attached it, and the first word of the locator's record
// then (its identity; 0 when there was no locator).
struct EventBinding {
  uint16_t paragraph;
  uint32_t locator;
  uint32_t thread;
  uint64_t identity;
};
static_assert(sizeof(EventBinding) == (sizeof(void *) == 8 ? 24 : 20), "the binding fills the 24 bytes of extra data");

// The event type a control sends to ask for its entry error's text.
constexpr int kMsgWantErrorText = 16418;

// Attaches paragraph as the event procedure of the running program on the
// current thread to the floating window handle; paragraph 0 removes it.
// Other handles are ignored.
void attach_event_procedure(uint32_t handle, uint16_t paragraph);
// The binding of window handle into *binding; 0 (and a clear binding) for a
// handle that is no window or whose extra data cannot be read.
int Aread_event_binding(uint32_t handle, EventBinding *binding);
// Runs the procedure of binding for the event of handle: 6 without a
// running program, 0 for an empty binding and for a stale one (which is
// removed), 3 or 6 after the procedure left its program, else the action
// byte of the nested run.
int run_event_procedure(uint32_t handle, WEVENT *event, const EventBinding *binding);
// The window's event callback.
int Acanvas_event_proc(WEVENT *event);
// The answer to a control's request for its entry error's text.
int AgetControlErrorText(WEVENT *event);
extern "C" {
// A control's event callback: Msg-Want-Error-Text is answered without a
// procedure; the procedure's result, 0 without one.
COBEXEC_API int Actl_event_proc(WEVENT *event);
}
