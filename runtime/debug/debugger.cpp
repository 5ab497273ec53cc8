// Stand-ins for the parts of the diagnostics that later work replaces (the
// debugger itself is dbgentry.cpp and its neighbours).
#include "runtime/internal/dbghooks.h"
#include "runtime/internal/neighbours.h"
#include "runtime/internal/services.h"

// No debugger step exists yet to go on with.
void AarmThreadStep(AHandle) {}

