// What the parts of the field ACCEPT share.
#pragma once

#include "ui/internal/context.h"
#include "zakterm/accept.h"

// Nesting levels entered (also those past the ten that are saved).
int Wentry_depth(void);
// The mouse shape of a field at the mouse position (for w_begin_accept).
void Wfield_mouse_shape(const WACCEPT_FIELD &f);
// A Thai combining mark, kept in the cell of the character before it.
bool Wthai_combining(int byte);
