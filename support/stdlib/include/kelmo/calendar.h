/* Calendar day numbers: proleptic Gregorian dates and astronomical Julian Day
 * Numbers (1 January of year 1 is day 1721426), validation and comparison of
 * date-times. */
#ifndef KELMO_CALENDAR_H
#define KELMO_CALENDAR_H

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

typedef struct DateTimeRecord {
  short year;
  unsigned char month; /* 1..12 */
  unsigned char day;   /* 1..31 */
  unsigned char hour;
  unsigned char minute;
  unsigned char second;
  unsigned char hundredths;
} DateTimeRecord;

/* Day of the year in a common year: days before month, plus day. */
KELMO_API int AGetDays(int month, int day);
/* Julian Day Number of the record's date (year, month, day only). */
KELMO_API long ADTRToJulian(const DateTimeRecord *record);
/* Julian Day Number of year * 10000 + month * 100 + day. */
KELMO_API long os_jul_date(long yyyymmdd);
/* Month and day from a day of the year of a common year (past 365: December). */
KELMO_API void AGetMonthAndDay(DateTimeRecord *record, int day_of_year);
/* One day back; from 1 March it gives 29 February (leap years only). */
KELMO_API void ASubtractOneDay(DateTimeRecord *record);
/* Year, month and day from a Julian Day Number. */
KELMO_API void AJulianToDTR(DateTimeRecord *record, long julian_day);
/* 1 when the record is a valid date and time (year at most 9999), else 0. */
KELMO_API int AValidDateTime(const DateTimeRecord *record);
/* 1 when yyyymmdd is a valid date, else 0. */
KELMO_API int AValidDate(long yyyymmdd);
/* 0 when equal, else a - b of the first differing field (year first). */
KELMO_API int ADateTimeCompare(const DateTimeRecord *a, const DateTimeRecord *b);

KELMO_END_DECLS

#endif
