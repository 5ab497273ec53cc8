// Stand-ins for routines of neighbouring parts that the interpreter calls
// and for the interpreter core's change routines not built yet; each is
// replaced by the real routine with the same name and form.
#include "runtime/internal/interp.h"
#include "runtime/internal/neighbours.h"

// ---- The yield point and the scheduler ----
#include "runtime/internal/services.h"

int A_may_interrupt = 1;
int Ain_interpreter = 0;

// The yield (AYield) and the switch periods live in rtchecks.cpp, the
// scheduler in scheduler.cpp.
