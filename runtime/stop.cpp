// Stand-ins for the stop family's entries that the signal handlers and the
// option parser reach; the stop and shut-down code replaces them. They only
// record the request (interrupts) or take the short way out.
#include "cobexec/osrt.h"
#include "kelmo/errout.h"
#include "kelmo/message.h"
#include "runtime/internal/neighbours.h"

int AcobolExitCode = 0;
int AcobolSignalNumber = 0;

namespace {
volatile int g_interrupt_request = 0; // 1 kill, 3 hang-up
}

void A_interrupt(void) { g_interrupt_request = 1; }
void A_hangup(void) { g_interrupt_request = 3; }

void Amemory_error(void) {
  eputs(message_get(822, 0, "Memory access violation\n"));
  os_stop(255);
}

void Abus_error(void) {
  eputs(message_get(823, 0, "Memory alignment error\n"));
  os_stop(255);
}

void os_stop(int code) {
  os_finish();
  os_exit(code);
  __builtin_unreachable();
}
