// Asleep: a sleep for the runtime's pieces that wait inside a statement
// (file locks, the debugger, start-up delays). With one COBOL thread the
// process sleeps; while others exist they run meanwhile, so that a record
// lock another COBOL thread holds can be released.
#include <errno.h>
#include <time.h>

#include "cobexec/libcall.h"

// The scheduler runs the other threads until the time has passed; 0 when
// there is none to run (runtime/progmgmt/threads/scheduler.cpp).
int Asleep_running_others(long hundredths);

// Whole seconds first, then the rest in microseconds; a signal does not cut
// the sleep short, so a caller that waits for a lock waits the full time.
void Aprocess_sleep(long hundredths) {
  if (hundredths <= 0) return;
  struct timespec left;
  left.tv_sec = static_cast<time_t>(hundredths / 100);
  left.tv_nsec = static_cast<long>(hundredths % 100) * 10000L * 1000L;
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

COBEXEC_API void Asleep(int hundredths) {
  if (hundredths <= 0) return;
  if (Asleep_running_others(hundredths)) return;
  Aprocess_sleep(hundredths);
}
