// Stand-ins for the interpreter core's change routines of the runtime's
// variables; the interpreter replaces them.
#include "runtime/internal/neighbours.h"

int ASetSwitchPeriods(const char *, AHandle, long, int) { return 0; }
int set_convert_vars(const char *, AHandle, long, int) { return 0; }
