// Asleep: the whole process sleeps, for the runtime's pieces that wait
// (file locks, the debugger, start-up delays). COBOL threads that should let
// others run meanwhile use the scheduler's thread sleep instead.
#include <errno.h>
#include <time.h>

#include "cobexec/libcall.h"

// Whole seconds first, then the rest in microseconds; a signal does not cut
// the sleep short, so a caller that waits for a lock waits the full time.
COBEXEC_API void Asleep(int hundredths) {
  if (hundredths <= 0) return;
  struct timespec left;
  left.tv_sec = hundredths / 100;
  left.tv_nsec = static_cast<long>(hundredths % 100) * 10000L * 1000L;
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}
