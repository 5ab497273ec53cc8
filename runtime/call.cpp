// Stand-in for the CALL settings' change routine.
#include "runtime/internal/neighbours.h"

void *ASetCallVariables(const char *, AHandle, long, int) { return nullptr; }
