// Stand-ins for routines of neighbouring parts that the interpreter calls
// and for the interpreter core's change routines not built yet; each is
// replaced by the real routine with the same name and form.
#include "runtime/internal/interp.h"
#include "runtime/internal/neighbours.h"

void *ASetSwitchPeriods(const char *, AHandle, long, int) { return nullptr; }
// ---- The yield point and the scheduler ----
#include "runtime/internal/services.h"

int A_debug = 0;
int A_may_interrupt = 1;
int Ain_interpreter = 0;

// Without a scheduler there is no thread to switch to: the yield returns and
// the caller goes on as the only thread.
void AYield(int, void (*)(void *), void *) {}
void Aswitch_threads(void) {}
int Aconvert(void) { return 0; }
