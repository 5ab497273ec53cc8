// Window contexts: the screen state of one line of execution.
#pragma once

#include <stdint.h>

#include "kelmo/handle.h"
#include "zakterm/uivars.h"

// Flag bits of the second and third flag bytes.
constexpr unsigned char kContextActivationLock = 0x02;
constexpr unsigned char kContextCreationFlag = 0x04;
constexpr unsigned char kContextPressPending = 0x08;
constexpr unsigned char kContextScroll = 0x10;
constexpr unsigned char kContextEventsEnd = 0x01;
constexpr unsigned char kContextBypass = 0x02;

struct WCONTEXT {
  AHandle canvas;
  AHandle active_canvas;
  AHandle focus_control;
  int32_t accept_saved[8];  // the ACCEPT fields its nesting saves
  int16_t accept_state;     // 0 none, 1 field ACCEPT, 2 entry in a control
  int64_t deadline;         // Wtimer hundredths; 0 or less: none
  int64_t wait_time;        // -1: none
  unsigned char decimal_point;
  unsigned char creating_canvas;
  unsigned char accept_work[64];
  unsigned char accept_flags;
  unsigned char flags2;
  unsigned char flags3;
};

// The current context's handle; 0 when none.
extern AHandle WhContext;
// Frees every context and the list (w_exit).
void Wfree_contexts(void);
// Clears the current context and the list without freeing (w_init).
void Wforget_contexts(void);
