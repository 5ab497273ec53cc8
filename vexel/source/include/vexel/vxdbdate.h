/* The record API's dates, times of day and timestamps: checking, packing
 * and unpacking, text in the named layouts and through format masks, the
 * current values and a session's default layouts. */
#ifndef VEXEL_VXDBDATE_H
#define VEXEL_VXDBDATE_H

#include <stdint.h>

#include "vexel/vxdbval.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Day number: 1 March 1700 is day 1; 0 is no date. */
typedef uint32_t VXDATE;
/* Seconds since midnight, 0 to 86399. */
typedef uint32_t VXTIME;
/* Milliseconds since midnight, 0 to 86399999. */
typedef uint32_t VXTIMEMS;
/* Day number - 72988 (30 December 1899 is 0) plus the time of day as a
 * fraction; before that day the fraction is subtracted. 0.0 is no value. */
typedef double VXDATETIME;

typedef enum {
  VXDATE_DEF = 0, VXDATE_MDCY = 1, VXDATE_MDY = 2, VXDATE_DMCY = 3, VXDATE_DMY = 4,
  VXDATE_CYMD = 5, VXDATE_YMD = 6
} VXDATE_TYPE;

typedef enum {
  VXTIME_DEF = 0, VXTIME_HMSP = 1, VXTIME_HMP = 2, VXTIME_HMS = 3, VXTIME_HM = 4,
  VXTIME_MIL = 5, VXTIME_HHMSP = 6, VXTIME_HHMP = 7, VXTIME_HHMS = 8, VXTIME_HHM = 9,
  VXTIME_HMST = 10, VXTIME_HHMST = 11
} VXTIME_TYPE;

/* A Julian base of all bits set counts J from 1 January 1601. */
#define VXDB_JULIAN_1601 ((VXDATE)0xFFFFFFFFu)

/* Dates. A failing call leaves its outputs untouched. */
VXDBRET vxdbDateCheck(int32_t year, int32_t month, int32_t day);
/* Years 1700 (from March) to 117588. The day is not checked: day 0 is the
 * last day of the month before, a day past the month runs on into the
 * next. A month outside 1 to 12 is VXDBRET_INVMONTH. */
VXDBRET vxdbDatePack(VXDATE *date, int32_t year, int32_t month, int32_t day);
VXDBRET vxdbDateUnpack(VXDATE date, int32_t *year, int32_t *month, int32_t *day);
VXDBRET vxdbDateToString(VXDATE date, VXDATE_TYPE type, char *text, int32_t size);
VXDBRET vxdbStringToDate(const char *text, VXDATE_TYPE type, VXDATE *date);
int32_t vxdbGetDay(VXDATE date);
int32_t vxdbGetMonth(VXDATE date);
int32_t vxdbGetYear(VXDATE date);
int32_t vxdbIsLeapYear(VXDATE date);
/* 0 Sunday to 6 Saturday, -1 for an invalid date. */
int32_t vxdbDayOfWeek(VXDATE date);
VXDATE_TYPE vxdbGetDefDateType(VXHANDLE handle);
VXDBRET vxdbSetDefDateType(VXHANDLE handle, VXDATE_TYPE type);
VXDBRET vxdbCurrentDate(VXDATE *date);

/* Times. The unpacking calls take null for a part not wanted. */
VXDBRET vxdbTimeCheck(int32_t hour, int32_t minute, int32_t second);
VXDBRET vxdbTimeCheckMsec(int32_t hour, int32_t minute, int32_t second, int32_t msec);
VXDBRET vxdbTimePack(VXTIME *time, int32_t hour, int32_t minute, int32_t second);
VXDBRET vxdbTimePackMsec(VXTIMEMS *time, int32_t hour, int32_t minute, int32_t second,
                         int32_t msec);
VXDBRET vxdbTimeUnpack(VXTIME time, int32_t *hour, int32_t *minute, int32_t *second);
VXDBRET vxdbTimeUnpackMsec(VXTIMEMS time, int32_t *hour, int32_t *minute, int32_t *second,
                           int32_t *msec);
VXDBRET vxdbTimeToString(VXTIME time, VXTIME_TYPE type, char *text, int32_t size);
VXDBRET vxdbTimeMsecToString(VXTIMEMS time, VXTIME_TYPE type, char *text, int32_t size);
VXDBRET vxdbStringToTime(const char *text, VXTIME_TYPE type, VXTIME *time);
VXDBRET vxdbStringToTimeMsec(const char *text, VXTIME_TYPE type, VXTIMEMS *time);
/* -1 for an invalid time. */
int32_t vxdbGetHour(VXTIME time);
int32_t vxdbGetMinute(VXTIME time);
int32_t vxdbGetSecond(VXTIME time);
VXTIME_TYPE vxdbGetDefTimeType(VXHANDLE handle);
VXDBRET vxdbSetDefTimeType(VXHANDLE handle, VXTIME_TYPE type);
VXDBRET vxdbCurrentTime(VXTIME *time);

/* Timestamps: years from 1900. The timestamp comes first in every call
 * that takes one, as the typed field access and the expression evaluator
 * call them. */
VXDBRET vxdbDateTimePack(VXDATETIME *datetime, int32_t year, int32_t month, int32_t day,
                         int32_t hour, int32_t minute, int32_t second);
VXDBRET vxdbDateTimePackMsec(VXDATETIME *datetime, int32_t year, int32_t month, int32_t day,
                             int32_t hour, int32_t minute, int32_t second, int32_t msec);
VXDBRET vxdbDateTimeUnpack(VXDATETIME datetime, int32_t *year, int32_t *month, int32_t *day,
                           int32_t *hour, int32_t *minute, int32_t *second);
VXDBRET vxdbDateTimeUnpackMsec(VXDATETIME datetime, int32_t *year, int32_t *month,
                               int32_t *day, int32_t *hour, int32_t *minute, int32_t *second,
                               int32_t *msec);
VXDBRET vxdbDateTimeGetDate(VXDATETIME datetime, VXDATE *date);
VXDBRET vxdbDateTimeGetTime(VXDATETIME datetime, VXTIME *time);
VXDBRET vxdbDateTimeGetTimeMsec(VXDATETIME datetime, VXTIMEMS *time);
VXDBRET vxdbDateTimeSetDate(VXDATETIME *datetime, VXDATE date);
VXDBRET vxdbDateTimeSetTime(VXDATETIME *datetime, VXTIME time);
VXDBRET vxdbDateTimeSetTimeMsec(VXDATETIME *datetime, VXTIMEMS time);
VXDBRET vxdbDateTimeToString(VXDATETIME datetime, VXDATE_TYPE dtype, VXTIME_TYPE ttype,
                             char *text, int32_t size);
VXDBRET vxdbStringToDateTime(const char *text, VXDATETIME *datetime, VXDATE_TYPE dtype,
                             VXTIME_TYPE ttype);
VXDBRET vxdbCurrentDateTime(VXDATETIME *datetime);
VXDBRET vxdbCurrentDateTimeUTC(VXDATETIME *datetime);
/* Microseconds since 1 January 1970, UTC. */
VXDBRET vxdbCurrentTimestamp(uint64_t *timestamp);

/* Format masks: each mask character stands for one text character; the
 * first run of Y M D E J H N S T marks a field (E day of the year, J day
 * count from julianbase, T hundredths). The writers fill only the runs'
 * positions: the caller prepares a text at least as long as the mask. */
VXDBRET vxdbStringFormatToDate(const char *text, const char *mask, VXDATE *date,
                               VXDATE julianbase);
VXDBRET vxdbDateToStringFormat(VXDATE date, const char *mask, char *text, VXDATE julianbase);
VXDBRET vxdbStringFormatToTime(const char *text, const char *mask, VXTIME *time);
VXDBRET vxdbTimeToStringFormat(VXTIME time, const char *mask, char *text);
VXDBRET vxdbStringFormatToTimeMsec(const char *text, const char *mask, VXTIMEMS *time);
VXDBRET vxdbTimeMsecToStringFormat(VXTIMEMS time, const char *mask, char *text);
VXDBRET vxdbStringFormatToDateTime(const char *text, const char *mask, VXDATETIME *datetime,
                                   VXDATE julianbase);
VXDBRET vxdbDateTimeToStringFormat(VXDATETIME datetime, const char *mask, char *text,
                                   VXDATE julianbase);
/* 1 when texts written with the mask sort in time order. */
int32_t _vxdbDateTimeStringFormatSort(const char *mask);

#ifdef __cplusplus
}
#endif
#endif
