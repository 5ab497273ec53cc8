// The runtime's signal handling and the run-statistics request (SIGUSR2).
#pragma once

#include <stdint.h>

// The runtime installs signal handlers at all ("--no-signal-handlers" clears it).
extern int AsignalHandlers;
// The runtime's handlers are installed now.
extern int AsignalsRegistered;
// SIGUSR1 signals received so far.
extern int Ausr1_count;

// A Java virtual machine now handles SIGSEGV, SIGBUS and SIGFPE (its null
// checks and safepoints): from then on the runtime neither installs its own
// handlers for them again nor puts back the ones from before it.
void Asignals_leave_faults_to_vm(void);

// The operating system's last error number.
int machine_error(void);
