// The runtime's local print routine (the terminal's local printer).
#pragma once

#include "cobexec/export.h"

extern "C" {
// Prints the text on the terminal's local printer in the mode; 1 when
// printed (mode 7: the printer ability byte). Until the screen manager's
// printer output exists no printer does: 0 for every mode.
COBEXEC_API int Alocalprint(int mode, const char *text, int length);
}
