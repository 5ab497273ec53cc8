// Stand-ins for the interpreter core's change routines of the runtime's
// variables; the interpreter replaces them.
#include "runtime/internal/neighbours.h"

void *ASetSwitchPeriods(const char *, AHandle, long, int) { return nullptr; }
