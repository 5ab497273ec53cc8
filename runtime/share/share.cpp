// Stand-in for the shared-code client's change routine.
#include "runtime/internal/neighbours.h"

void *Ashare_config_set(const char *, AHandle, long, int) { return nullptr; }
