// The clock source of the support library's clock routines. Tests replace it
// so that no result depends on the time of day.
#pragma once

#include <sys/time.h>

namespace kelmo {

using ClockSource = void (*)(struct timeval *now);

// Installs a clock source; null restores the system clock (gettimeofday).
void set_clock_source(ClockSource source);
// The current time from the installed source.
struct timeval clock_now();

}  // namespace kelmo
