// Process-wide start-up state that the other parts of the runtime test.
#include "runtime/internal/neighbours.h"

int Aruntime_initialized = 0;
int Aterminal_open = 0;
