// The bracket around the debugger's own screen: the program's focus control,
// its list selection and its first queued event are put aside while the
// debugger has the screen and given back when it leaves.
#include "zakterm/debugview.h"

#include <stdint.h>
#include <string.h>

#include "ui/internal/context.h"
#include "ui/internal/debugview.h"
#include "ui/internal/scrmgr.h"
#include "zakterm/events.h"
#include "zakterm/scrmgr.h"
#include "zakterm/uivars.h"

unsigned char WdebugActive = 0;
unsigned char Wdebugging = 0;
AHandle Wcontrol_in_progress = 0;
AHandle wb_hNoAutoSel = 0;

int Wno_control(int, void *, void *) { return 0; }
WDebugControlFunc Wdebug_control = Wno_control;

namespace {

// Control kinds the view treats apart. A scroll bar whose event procedure
// runs is disabled while the debugger has the screen, so that it does not
// keep tracking a drag meanwhile; a push button is left as it is.
constexpr int kScrollBar = 6;
constexpr int kListBox = 7;
constexpr int kComboBox = 8;

struct DebugState {
  AHandle focus;          // the context's focus control at Wenter_debug
  int focus_kind;         // its kind at Wpopup_debug
  AHandle had_focus;      // the control with the focus at Wpopup_debug
  int64_t selection;      // the list's or combo box's selection, less 1
  int running_kind;       // kind of the control whose event procedure runs
  WEVENT saved;           // the first queued event at Wenter_debug
  bool saved_in_use;
};
DebugState g;

void *arg(AHandle h) { return reinterpret_cast<void *>(static_cast<uintptr_t>(h)); }

int control(int operation, AHandle h, void *record) { return Wdebug_control(operation, arg(h), record); }

WDebugProp prop(int32_t code, int64_t number) {
  WDebugProp p;
  memset(&p, 0, sizeof p);
  p.index = 1;
  p.code = code;
  p.number = number;
  return p;
}

int set_prop(AHandle h, int32_t code, int64_t number) {
  WDebugProp p = prop(code, number);
  return control(kControlSetProp, h, &p);
}

// 1 with the property's number in *value when the control answers.
int get_prop(AHandle h, int32_t code, int64_t *value) {
  WDebugProp p = prop(code, 0);
  const int r = control(kControlGetProp, h, &p);
  if (r) *value = p.number;
  return r;
}

int enable(AHandle h, int32_t on) { return control(kControlEnable, h, &on); }

WEVENT *stack() { return Aui_Wevent_stack(); }
int queued() { return static_cast<int>(*Aui_Wqueued_events() - stack()); }

using Hook = void (*)(void);
using SaveTermination = void (*)(int);

void save_termination(int on) {
  if (Whost().thin) Whost().hook<SaveTermination>(Athinapp_save_terminationFunc)(on);
}

}  // namespace

void Wenter_debug(void) {
  if (Whost().thin) Whost().hook<Hook>(Athinapp_enter_debugFunc)();
  const WCONTEXT *c = *Aui_WpContext();
  g.focus = c ? c->focus_control : 0;
  // The event that would end the program's ACCEPT waits until the debugger
  // leaves; the queue is the debugger's meanwhile.
  if (!*Aui_w_display_host() && queued() > 0) {
    g.saved = stack()[0];
    g.saved_in_use = true;
    WremoveEvents(queued());
    save_termination(1);
  }
  WdebugActive = 1;
  Wdebugging = 1;
}

void Wpopup_debug(void) {
  g.focus_kind = g.focus ? control(kControlGetType, g.focus, nullptr) : 0;
  g.had_focus = static_cast<AHandle>(control(kControlGetFocus, 0, nullptr));
  g.selection = 0;
  int64_t value = 0;
  if (g.focus_kind == kListBox) {
    if (get_prop(g.focus, 4101, &value)) g.selection = value - 1;
  } else if (g.focus_kind == kComboBox) {
    get_prop(g.focus, 4100, &value);
    g.selection = value - 1;
    set_prop(g.focus, 4101, 1);
  }
  wb_popup_debug();
  g.running_kind = 0;
  if (Wcontrol_in_progress) {
    g.running_kind = control(kControlGetType, Wcontrol_in_progress, nullptr);
    if (g.running_kind == kScrollBar) enable(Wcontrol_in_progress, 0);
  }
}

int Wclose_debug(void) {
  wb_close_debug();
  int r = 0;
  if (g.focus_kind == kListBox && g.selection != 0) r = set_prop(g.focus, 4102, 2);
  else if (g.focus_kind == kComboBox && g.selection != 0) r = set_prop(g.focus, 4101, 2);
  if (g.running_kind == kScrollBar && Wcontrol_in_progress) r = enable(Wcontrol_in_progress, 1);
  if (g.had_focus) r = control(kControlSetFocus, g.had_focus, nullptr);
  return r;
}

void Wexit_debug(void) {
  if (Whost().thin) Whost().hook<Hook>(Athinapp_exit_debugFunc)();
  wb_hNoAutoSel = g.focus;
  if (!*Aui_w_display_host() && g.saved_in_use) {
    // Straight back onto the stack: the event was admitted when it came, and
    // running the admission again would put it off or drop it.
    if (queued() < W_EVENT_STACK_SIZE) {
      stack()[queued()] = g.saved;
      ++*Aui_Wqueued_events();
    }
    g.saved_in_use = false;
    save_termination(0);
  }
  WdebugActive = 0;
}

void Wreset_debug_view(void) {
  memset(&g, 0, sizeof g);
  WdebugActive = 0;
  Wdebugging = 0;
  wb_hNoAutoSel = 0;
  Wcontrol_in_progress = 0;
}
