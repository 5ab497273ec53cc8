// Stand-ins for the debugger's record and the parts of the debugger and
// diagnostics that later work replaces.
#include "runtime/internal/neighbours.h"

DebuggerInfo dbginfo = {};
// The debugger's lock of all COBOL threads: never taken until it exists.
int AlockAllThreads = 0;

// ---- Start, stop, dump and profiler ----
#include "runtime/internal/services.h"
#include <stdio.h>

#include "kelmo/errout.h"
#include "runtime/internal/dbghooks.h"
#include "runtime/internal/program.h"
#include "runtime/internal/thread.h"

// The debugger cannot start yet.
int init_debug(void) { return 0; }
void shutdown_debug(void) {}
// No debugger step exists yet to go on with.
void AarmThreadStep(AHandle) {}
// No data monitor can be set yet: there is nothing to check.
void check_monitors(void) {}

// ---- Taking over at STOP literal ----
#include "runtime/internal/operand.h"

// No debugger can take over yet: the program goes on, A_debug unchanged.
int debugger(OperandRecord *) { return A_debug; }
