/* SQL type codes and the storage layouts of SQL values, shared by every
 * value service of the SQL client library, its descriptor areas and its
 * wire records. Valid C; layouts are checked in values/sqltypes_layout.cpp.
 *
 * Calling forms used throughout the library's C interface:
 * - a type code is passed as an int and read by its low 16 bits;
 * - a CHARACTER or VARCHAR source's length is its byte count without a
 *   terminator;
 * - the empty format text "" (or a null format) selects the default form;
 * - the calendar routines take a date as the packed 32-bit word (year in
 *   bits 0-15, month in bits 16-23, day in bits 24-31: the bytes of a
 *   tpe_date_t read as a little-endian word) and write results through
 *   pointers. */
#ifndef VXSQL_SQLTYPES_H
#define VXSQL_SQLTYPES_H

#ifdef __cplusplus
extern "C" {
#endif

/* Type codes (16-bit signed in descriptor areas and on the wire). */
#define TPE_CHARACTER 1
#define TPE_NUMERIC 2
#define TPE_SMALLINT 3
#define TPE_INTEGER 4
#define TPE_REAL 5
#define TPE_FLOAT 6
#define TPE_DATE 7
#define TPE_MONEY 8
#define TPE_TIME 9
#define TPE_TIMESTAMP 10
#define TPE_TINYINT 11
#define TPE_BINARY 12
#define TPE_BIT 13
#define TPE_LVARCHAR 14
#define TPE_LVARBINARY 15
#define TPE_BIGINT 16
#define TPE_NCHAR 17
#define TPE_NVARCHAR 18
#define TPE_NCHAR_KIND19 19
#define TPE_NCHAR_KIND20 20
#define TPE_VARCHAR 21
#define TPE_BLOB 22
#define TPE_CLOB 23
#define TPE_NLVARCHAR 24
#define TPE_NLONG_KIND25 25
#define TPE_VARBINARY 26

/* Exact numeric (NUMERIC and MONEY): a length (1 to 17: one sign-and-
 * exponent byte plus the base-100 digits in use) and 18 data bytes. Byte 0
 * has bit 7 set for a positive value or zero; its low seven bits hold
 * e + 64 for a positive value and 127 - (e + 64) for a negative one.
 * Bytes 1-16 are base-100 digits, most significant first; a negative value
 * stores the hundreds' complement of its magnitude (99 - d for each digit
 * but the last, 100 - d for the last). Zero is length 2, C1 00. Bytes past
 * the length are zero. */
typedef struct tpe_num_t {
  short length;
  unsigned char data[18];
} tpe_num_t;

typedef struct tpe_date_t {
  short year;          /* 1 to 9999 */
  unsigned char month; /* 1 to 12 */
  unsigned char day;   /* 1 to the days of the month */
} tpe_date_t;

typedef struct tpe_time_t {
  unsigned char hour;
  unsigned char minute;
  unsigned char second;
  unsigned char pad;
  unsigned short millisecond;
} tpe_time_t;

typedef struct tpe_timestamp_t {
  short year;
  unsigned char month;
  unsigned char day;
  unsigned char hour;
  unsigned char minute;
  unsigned char second;
  unsigned char pad;
  unsigned short millisecond;
} tpe_timestamp_t;

/* Two's-complement 64-bit integer: high * 2^32 + low. */
typedef struct tpe_bigint_t {
  unsigned int low;
  int high;
} tpe_bigint_t;

/* A length (the bytes that follow, at most 65500 in conversions) and the
 * bytes. */
typedef struct tpe_binary_t {
  unsigned int length;
  unsigned char data[];
} tpe_binary_t;

/* Case mode of character comparison: 0 case-sensitive, 1 ignoring case. */
typedef int sql_dbcase_t;

#ifdef __cplusplus
}
#endif

#endif
