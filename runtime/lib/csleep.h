// C$SLEEP: the current COBOL thread sleeps; the others run meanwhile.
#pragma once

#include "cobexec/libcall.h"

// Seconds to hundredths: 1 with *hundredths set, 0 when the argument is
// refused (a kind C$SLEEP does not take, a malformed text, a negative
// value).
int Acsleep_hundredths(const ArgumentDescriptor *arg, long *hundredths);
int Acsleep(const char *name, int argc, ArgumentDescriptor *args, int cancel_state);
