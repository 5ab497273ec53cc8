// Stand-ins for the interpreter core's change routines of the runtime's
// variables; the interpreter replaces them.
#include "runtime/internal/neighbours.h"

void *ASetSwitchPeriods(const char *, AHandle, long, int) { return nullptr; }

// ---- The run loop, the yield point and the conversion set-up ----
#include "runtime/internal/services.h"

int A_debug = 0;
int A_may_interrupt = 1;
int Ain_interpreter = 0;

// No instruction loop yet: a loaded program ends at once.
void run_pgm(int) {}
// Without a scheduler there is no thread to switch to: the yield returns and
// the caller goes on as the only thread.
void AYield(int, void (*)(void *), void *) {}
int Aconvert(void) { return 0; }
