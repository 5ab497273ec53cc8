// The debugger's view inside the library: the control operations it runs and
// the state the event dispatch and the backend share with it.
#pragma once

#include <stdint.h>

#include "kelmo/handle.h"

// The control operations of the view, by their w_control codes.
constexpr int kControlGetFocus = 10;
constexpr int kControlSetProp = 115;
constexpr int kControlGetProp = 116;
constexpr int kControlEnable = 124;
constexpr int kControlGetType = 127;
constexpr int kControlSetFocus = 135;

// The property request of CONTROL_SET_PROP and CONTROL_GET_PROP, fields in
// the control layer's order.
struct WDebugProp {
  int16_t index;  // 1
  int32_t code;
  unsigned char mode;
  unsigned char by_name;
  int64_t number;
  char *text;
  int32_t text_length;
  int64_t style2;
};

// The control entry the view calls, in w_control's form (operation, handle,
// record → result). Until the control layer exists it is a least form that
// knows no control (every operation answers 0); tests put a control layer of
// their own here.
typedef int (*WDebugControlFunc)(int operation, void *handle, void *record);
extern WDebugControlFunc Wdebug_control;
int Wno_control(int operation, void *handle, void *record);

// The control whose event procedure is running, set by the event dispatch
// for the length of the call; 0 when none.
extern AHandle Wcontrol_in_progress;
// The control that is not to select its contents when it next gets the
// focus (read by the focus code of the controls).
extern AHandle wb_hNoAutoSel;

// The backend's debugger view (term/termbase.cpp).
void wb_popup_debug(void);
void wb_close_debug(void);

// Forgets the saved event and the remembered controls and clears both flags
// (tests).
void Wreset_debug_view(void);
