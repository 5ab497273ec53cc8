/* Periodic timers: an interval timer of real time (SIGALRM) or processor
 * time (SIGPROF) that calls a routine every so many milliseconds, with
 * blocking around critical work and deferred delivery at safe points. */
#ifndef KELMO_PTIMER_H
#define KELMO_PTIMER_H

#include "kelmo/export.h"
#include "kelmo/handle.h"

KELMO_BEGIN_DECLS

typedef AHandle PeriodicTimer;

/* Called with the start argument and the number of ticks being delivered.
 * For a timer made without the deferred flag it runs inside the signal
 * handler, and must then do only async-signal-safe work (set a flag, count,
 * write(2)); a deferred timer's callback runs from os_check_periodic_timer
 * and os_unblock_periodic_timer in normal context. */
typedef void (*APeriodicTimerFunc)(void *argument, long ticks);

/* A new timer (free with os_free_periodic_timer), or 0 when interval_ms is
 * -1 or memory runs out. processor_time selects SIGPROF over SIGALRM. */
KELMO_API PeriodicTimer os_create_periodic_timer(APeriodicTimerFunc callback, long interval_ms,
                                                 int processor_time, int deferred);
/* Starts a stopped timer; it becomes the current timer of its signal. */
KELMO_API void os_start_periodic_timer(PeriodicTimer timer, void *argument);
KELMO_API void os_stop_periodic_timer(PeriodicTimer timer);
KELMO_API void os_free_periodic_timer(PeriodicTimer timer);
/* While blocked, ticks are only counted. Unblocking delivers them to the
 * callback unless discard is non-zero (ticks pending from before the block
 * are kept). */
KELMO_API void os_block_periodic_timer(PeriodicTimer timer);
KELMO_API void os_unblock_periodic_timer(PeriodicTimer timer, int discard);
/* Delivers the pending ticks of a started, unblocked timer. */
KELMO_API void os_check_periodic_timer(PeriodicTimer timer);
/* 1 with the user and system processor seconds since start for a
 * processor-time timer, else 0. */
KELMO_API int os_get_usage_times(PeriodicTimer timer, double *user_seconds,
                                 double *system_seconds);
/* Seconds per tick (measured for a processor-time timer that has ticked);
 * 0.0 for an invalid handle. */
KELMO_API double os_periodic_timer_interval(PeriodicTimer timer);

KELMO_END_DECLS

#endif
