// Stand-in for the ENTRY-point settings' change routine.
#include "runtime/internal/neighbours.h"

void *ASetEntryVariables(const char *, AHandle, long, int) { return nullptr; }
