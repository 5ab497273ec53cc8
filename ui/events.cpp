// The event stack's side of the key readers. No window or control raises
// events yet, so the stack stays empty.
#include "ui/internal/keyboard.h"

int Wpending_event(void) { return 0; }

int Wtake_event_termcode(void) { return 0; }
