// Stand-in for the CALL settings' change routine.
#include "runtime/internal/neighbours.h"

int ASetCallVariables(const char *, AHandle, long, int) { return 0; }
