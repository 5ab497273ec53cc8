// Stand-in for the ENTRY-point settings' change routine.
#include "runtime/internal/neighbours.h"

int ASetEntryVariables(const char *, AHandle, long, int) { return 0; }
