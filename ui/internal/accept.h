// What the parts of the field ACCEPT share.
#pragma once

#include "ui/internal/context.h"
#include "zakterm/accept.h"

// Nesting levels entered (also those past the ten that are saved).
int Wentry_depth(void);
// The bytes a field cell gives back: 2 for a single-shift pair or a
// two-byte Thai cell, 3 for a three-byte Thai cell, else 1.
int Wcell_bytes(int64_t cell);
// The mouse shape of a field at the mouse position (for w_begin_accept).
void Wfield_mouse_shape(const WACCEPT_FIELD &f);
