/* SQL value services: exact numeric arithmetic, conversion between the
 * short types, date/time and number text forms, comparison and the
 * calendar. Valid C. Each routine returns 0 or a negative SQL code and
 * writes its results through pointers, only on success unless stated;
 * none keeps state but the two-digit-year cut-off, so any thread may call
 * them. Calling forms: see vxsql/sqltypes.h. No routine returns memory. */
#ifndef VXSQL_SQLVALUES_H
#define VXSQL_SQLVALUES_H

#include <stdint.h>

#include "vxsql/sqlbase.h"
#include "vxsql/sqltypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Exact numerics. `zm_num_add` with a zero first operand normalises the
 * second in place. */
VXSQL_API int zm_num_add(tpe_num_t *a, tpe_num_t *b, tpe_num_t *out);
VXSQL_API int zm_num_sub(tpe_num_t *a, tpe_num_t *b, tpe_num_t *out);
VXSQL_API int zm_num_mul(tpe_num_t *a, tpe_num_t *b, tpe_num_t *out);
VXSQL_API int zm_num_div(tpe_num_t *a, tpe_num_t *b, tpe_num_t *out);
VXSQL_API int tpe_num_add(tpe_num_t *a, tpe_num_t *b, tpe_num_t *out);
VXSQL_API int tpe_num_sub(tpe_num_t *a, tpe_num_t *b, tpe_num_t *out);
VXSQL_API int tpe_num_mul(tpe_num_t *a, tpe_num_t *b, tpe_num_t *out);
VXSQL_API int tpe_num_div(tpe_num_t *a, tpe_num_t *b, tpe_num_t *out);
VXSQL_API int tpe_getnumdecimal(const tpe_num_t *num, short *int_digits, short *frac_digits);
VXSQL_API int tpe_round(tpe_num_t *num, int precision, int scale);
VXSQL_API int tpe_truncate(tpe_num_t *num, int precision, int scale);
/* Adds `value` into the running sum `accumulator` of type 2, 8, 4, 6 or 16;
 * -1 for any other type. */
VXSQL_API int tpe_add_data_pvt(int type, int unused1, void *accumulator, int unused2, const void *value);

/* Converts a value of one short type into another. `source_length` is the
 * source's byte count (a text's without terminator); `target_size` the
 * target area's size in bytes. A failing conversion leaves the target as
 * it was, but for a FLOAT target from text. */
VXSQL_API int zm_conv_data(int source_type, int source_length, const void *source, const char *format,
                           int target_type, int target_size, void *target);
VXSQL_API int tpe_conv_data(int source_type, int source_length, const void *source, const char *format,
                            int target_type, int target_size, void *target);
VXSQL_API int tpe_conv_data_1(int source_type, int source_length, int precision, int scale,
                              const void *source, const char *format, int target_type, int target_size,
                              void *target);
/* A binary literal ("b0101", "x1AB" or bare hexadecimal) of `count`
 * characters; the target's length field holds its capacity on entry. */
VXSQL_API int tpe_convstrtobinary(int count, const char *text, tpe_binary_t *target);
VXSQL_API int tpe_convunistrtobinary(int count, const char *text, tpe_binary_t *target);

/* Date and time text. `size` is the buffer's size with its terminator. */
VXSQL_API int tpe_convdatetounistr(const tpe_date_t *date, const char *format, int size, char *buffer);
VXSQL_API int tpe_convtimetounistr(const tpe_time_t *time, const char *format, int size, char *buffer);
VXSQL_API int tpe_convtstounistr(const tpe_timestamp_t *ts, const char *format, int size, char *buffer);
VXSQL_API int tpe_get_datelen(const char *format, int *length);
VXSQL_API int tpe_get_timelen(const char *format, int *length);
VXSQL_API int tpe_get_timestamplen(const char *format, int *length);

/* Comparison: `result` negative, 0 or positive; -1 (result unwritten) for
 * a type that is not compared. */
VXSQL_API int zm_compare_data(int type, int length1, const void *value1, int length2, const void *value2,
                              sql_dbcase_t case_mode, int *result);
VXSQL_API int tpe_compare_data_pvt(int type, int length1, const void *value1, int length2,
                                   const void *value2, sql_dbcase_t case_mode, int *result);
VXSQL_API int tpe_compare_data(int type, int length1, const void *value1, int length2, const void *value2,
                               int *result);
VXSQL_API int zm_cmp_char_pvt(int length1, const char *text1, int length2, const char *text2,
                              sql_dbcase_t case_mode, int *result);
VXSQL_API int zm_cmp_char(int length1, const char *text1, int length2, const char *text2, int *result);
VXSQL_API int zm_cmp_num(int length1, const tpe_num_t *num1, int length2, const tpe_num_t *num2, int *result);
VXSQL_API int zm_cmp_big(const tpe_bigint_t *a, const tpe_bigint_t *b, int *result);
VXSQL_API int zm_cmp_date(const tpe_date_t *a, const tpe_date_t *b, int *result);
VXSQL_API int zm_cmp_time(const tpe_time_t *a, const tpe_time_t *b, int *result);
VXSQL_API int zm_cmp_timestamp(const tpe_timestamp_t *a, const tpe_timestamp_t *b, int *result);
VXSQL_API int zm_cmp_binary(const tpe_binary_t *a, const tpe_binary_t *b, int *result);

/* Number text forms. `tpe_convnumtohost` to CHARACTER (1): `size` is the
 * buffer's size with its terminator. */
VXSQL_API int tpe_convnumtohost(const tpe_num_t *num, const char *format, int target_type, int size, void *out);
/* Digits of x (|x| below 2e9) into `buffer` of ndigits + 1 bytes. */
VXSQL_API int zm_ecvt(double x, int ndigits, int *decpt, int *sign, char *buffer);
/* Fixed fields: a REAL or FLOAT in width + decimals + 2 characters into
 * `buffer`, which holds that, the terminator and at least 24 bytes more
 * (an exponent form, or the marks of zm_cant_display: width + decimals + 3
 * characters). A negative width or decimal count gives "". */
VXSQL_API void zm_flt32toa(float x, char *buffer, int width, int decimals, int no_pad);
VXSQL_API void zm_flt64toa(double x, char *buffer, int width, int decimals, int no_pad);
VXSQL_API void zm_fmtfloat(const char *etext, char *buffer, int width, int decimals, int limit,
                           int significant, int etext_length, int no_pad);
VXSQL_API void zm_cant_display(char *buffer, int width, int decimals);

/* Calendar. Dates as the packed word: year bits 0-15, month 16-23, day
 * 24-31. Day 0 is 1899-12-31; 0 Sunday to 6 Saturday. */
VXSQL_API int tpe_convdatetoi(uint32_t date, int *day_number);
VXSQL_API int tpe_convitodate(int day_number, tpe_date_t *date);
VXSQL_API int zm_dayofweek(uint32_t date);
VXSQL_API int tpe_dayofweek(uint32_t date);
/* `day_name` is upper-cased in place. */
VXSQL_API int tpe_next_day(uint32_t date, char *day_name, tpe_date_t *result);
VXSQL_API int tpe_add_months(uint32_t date, int months, tpe_date_t *result);
VXSQL_API int tpe_last_day(uint32_t date, tpe_date_t *result);
VXSQL_API int tpe_months_between(uint32_t date1, uint32_t date2, short *months);
/* A time as the bytes of a tpe_time_t read as a little-endian 64-bit word. */
VXSQL_API int tpe_convtimetoi(uint64_t time, int *milliseconds);
VXSQL_API int tpe_convitotime(int milliseconds, tpe_time_t *time);

#ifdef __cplusplus
}
#endif

#endif
