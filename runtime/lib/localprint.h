// The runtime's local print routine (the terminal's local printer).
#pragma once

#include "cobexec/export.h"

extern "C" {
// Prints the text (trailing spaces dropped) on the terminal's local
// printer in the mode: 8 and 9 switch printer output off, 7 answers the
// terminal's printer ability byte; others print with the ending of mode %
// 20 and, below 20, switch printer output off again. 1 otherwise.
COBEXEC_API int Alocalprint(int mode, const char *text, int length);
}
