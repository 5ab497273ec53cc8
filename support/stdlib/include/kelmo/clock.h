/* Clock values in the decimal forms of COBOL programs (HHMMSShh, YYYYMMDD,
 * YYYYDDD), elapsed time in hundredths of a second. All from local time. */
#ifndef KELMO_CLOCK_H
#define KELMO_CLOCK_H

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

/* Time of day: hour * 1000000 + minute * 10000 + second * 100 + hundredths. */
KELMO_API long os_time(void);
/* os_time's value for stamps taken at every request or packet: the
 * conversion to local time is made once a second per thread. */
KELMO_API long os_time_stamp(void);
/* Time of day as HHMMSS and, separately, the microseconds. */
KELMO_API void os_time2(long *hhmmss, long *microseconds);
/* Date: YYYYMMDD. */
KELMO_API long os_date(void);
/* Day: year * 1000 + day of the year (1 for 1 January). */
KELMO_API long os_day(void);
/* Weekday: 1 Monday .. 7 Sunday. */
KELMO_API int os_weekday(void);
/* Julian Day Number of today. */
KELMO_API long os_jul_today(void);
/* Hundredths of a second from start to now (HHMMSShh values); across
 * midnight whole days are added to now. */
KELMO_API long os_time_diff(long start, long now);
/* Seconds since 1970-01-01 00:00 UTC and the hundredths of that second
 * (microseconds / 10000, rounded down). */
KELMO_API void os_datetime(long *seconds, short *hundredths);
/* Records the start time on the first call only. */
KELMO_API void os_mark_start_time(void);
/* (now - start) * 100 + 100 with both in whole seconds: hundredths of a
 * second, counting the first second as begun. */
KELMO_API long os_elapsed_since_start(void);

KELMO_END_DECLS

#endif
