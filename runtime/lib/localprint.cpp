// Alocalprint until the screen manager's printer output exists: the
// terminal has no local printer, so nothing is printed and every mode
// answers 0 (mode 7: no printer abilities).
#include "runtime/lib/localprint.h"

extern "C" COBEXEC_API int Alocalprint(int, const char *, int) { return 0; }
