// The key-map state inside the library.
#pragma once

#include <stdint.h>

#include "zakterm/keymap.h"

extern int Wnum_kmaps;  // entries of Wkeymap in use
extern int w_alt_key;   // the Alt-prefix key, 0 when none

struct EXCEPTION_ACTION {
  int16_t exception;
  uint16_t action;  // a character code: '$', '%', '*' to '.', '3'
};
constexpr int kExceptionActions = 32;
extern EXCEPTION_ACTION Wexc_actions[kExceptionActions];
extern int Wnum_exc_actions;

constexpr int kMapStackLevels = 10;
// Levels of w_map_stack now saved.
int Wmap_stack_depth(void);
