// Stand-in for the debugger's record and change routine; the debugger and
// diagnostics replace it.
#include "runtime/internal/neighbours.h"

DebuggerInfo dbginfo = {};

int Aset_trace_vars(const char *, AHandle, long, int) { return 0; }
