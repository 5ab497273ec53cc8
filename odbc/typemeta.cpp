// SQL type metadata: names, display sizes, type checks and the maps
// between ODBC SQL types and the server's type codes.
#include "odbc/internal/typemeta.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "odbc/internal/diag.h"
#include "odbc/internal/types.h"

namespace vxodbc {

namespace {

// Answers questions about types by switching on their numbers, with no state kept between calls.
// Three numberings meet here: ODBC SQL types, ODBC C types and the server's codes. Most checks and
// maps return 0 or an error code and pass results through a pointer, and the compatibility check
// is built from the small C type predicates. Allocation and keyword comparison helpers follow at
// the end.
bool is_date_c(int c) { return c == SQL_C_DATE || c == SQL_C_TYPE_DATE; }
bool is_time_c(int c) { return c == SQL_C_TIME || c == SQL_C_TYPE_TIME; }
bool is_ts_c(int c) { return c == SQL_C_TIMESTAMP || c == SQL_C_TYPE_TIMESTAMP; }

// The C types of numbers and bits (the "numeric C types" of the checks).
bool is_number_c(int c) {
  switch (c) {
    case SQL_C_LONG: case SQL_C_SHORT: case SQL_C_FLOAT: case SQL_C_DOUBLE:
    case SQL_C_SLONG: case SQL_C_ULONG: case SQL_C_SSHORT: case SQL_C_USHORT:
    case SQL_C_TINYINT: case SQL_C_STINYINT: case SQL_C_UTINYINT: case SQL_C_BIT:
      return true;
    default:
      return false;
  }
}

// Kept apart from is_number_c because check_c_sql_compat answers differently: for dates, times and
// binaries a bigint is inconsistent, other numbers restricted.
bool is_bigint_c(int c) { return c == SQL_C_SBIGINT || c == SQL_C_UBIGINT; }

bool is_known_sql(int t) {
  // Zero is the one gap between -10 and 12.
  return (t >= 1 && t <= 12) || t == 91 || t == 92 || t == 93 || (t >= -10 && t <= -1);
}

}  // namespace

bool is_char_or_binary_type(int t) {
  switch (t) {
    case SQL_CHAR: case SQL_VARCHAR: case SQL_LONGVARCHAR: case SQL_WCHAR: case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR: case SQL_BINARY: case SQL_VARBINARY: case SQL_LONGVARBINARY:
      return true;
    default:
      return false;
  }
}

// Returns 0 only if the whole name was stored. name_len gets the full length even without a buffer
// or when the name is cut: INTEGER into 4 bytes stores "INT", sets 7 and returns 1.
int get_sql_type_name(int t, int size, char *buffer, int16_t *name_len, int server_type) {
  const char *name;
  switch (t) {
    case 1: name = "NCHAR"; break;
    case 2: case 3: name = "NUMERIC"; break;
    case 4: name = "INTEGER"; break;
    case 5: name = "SMALLINT"; break;
    case 6: case 8: name = "FLOAT"; break;
    case 7: name = "REAL"; break;
    case 9: case 91: name = "DATE"; break;
    case 10: case 92: name = "TIME"; break;
    case 11: case 93: name = "TIMESTAMP"; break;
    case 12: name = "NVARCHAR"; break;
    case -10: name = "WLVARCHAR"; break;
    case -9: name = "VARCHAR"; break;
    case -8: name = "CHAR"; break;
    case -7: name = "BIT"; break;
    case -6: name = "TINYINT"; break;
    case -5: name = "BIGINT"; break;
    case -4: name = server_type == 22 ? "BLOB" : "LVARBINARY"; break;
    case -3: name = "VARBINARY"; break;
    case -2: name = "BINARY"; break;
    case -1: name = server_type == 23 ? "CLOB" : "LVARCHAR"; break;
    // An unknown type is no error; it is named by four blanks.
    default: name = "    "; break;
  }
  const int len = static_cast<int>(strlen(name));
  if (name_len) *name_len = static_cast<int16_t>(len);
  if (size <= 0 || !buffer) return 1;
  // Strictly less, because the terminator needs a byte: seven characters need a size of 8.
  if (len < size) {
    memcpy(buffer, name, len + 1);
    return 0;
  }
  memcpy(buffer, name, size - 1);
  buffer[size - 1] = '\0';
  return 1;
}

int get_display_size(int st, int32_t length, int32_t precision, int unit, int32_t *size) {
  switch (st) {
    case 1: case 17: case 18: case 21: *size = length; break;
    // Two more than the digits, for sign and decimal point: precision 10 gives 12.
    case 2: case 8: *size = precision + 2; break;
    case 3: *size = 6; break;
    // Room for the longest 32-bit integer, "-2147483648".
    case 4: *size = 11; break;
    case 5: *size = 14; break;
    case 6: *size = 24; break;
    case 7: *size = 10; break;
    case 9: *size = 12; break;
    case 10: *size = 23; break;
    case 11: *size = 4; break;
    // Binary data shows as two hex digits a byte, so precision 16 gives 32.
    case 12: case 26: *size = precision * 2; break;
    case 13: *size = 1; break;
    case 16: *size = 20; break;
    case 14: case 15: case 24: *size = 2147483647; break;
    case 25: *size = precision; break;
    case 22: case 23: {
      // The unit sizes wrap in 32 bits.
      const uint32_t p = static_cast<uint32_t>(precision);
      // Precision 2 with unit 1 gives 2048. An unlisted unit leaves *size as the caller set it and
      // still returns 0.
      switch (unit) {
        case 0: *size = 2147483647; break;
        case 1: *size = static_cast<int32_t>(p * 1024u); break;
        case 2: *size = static_cast<int32_t>(p * 1048576u); break;
        case 3: *size = static_cast<int32_t>(p * 1073741824u); break;
        default: break;
      }
      break;
    }
    default:
      return kErrInconsistentTypes;
  }
  return 0;
}

int check_sql_precision(int t, SQLULEN column_size) {
  if (!is_known_sql(t)) return kErrInconsistentTypes;
  // Sixteen characters hold "yyyy-mm-dd hh:mm", the shortest timestamp form.
  if ((t == SQL_TIMESTAMP || t == SQL_TYPE_TIMESTAMP) && column_size < 16) return kErrBadPrecision;
  return 0;
}

int check_sql_scale(int t, SQLSMALLINT digits) {
  if (!is_known_sql(t)) return kErrInconsistentTypes;
  // Tests the sign bit, so any negative scale is refused: -1 becomes 0xFFFF.
  if ((t == SQL_TIMESTAMP || t == SQL_TYPE_TIMESTAMP) && (static_cast<uint16_t>(digits) & 0x8000)) return kErrBadScale;
  return 0;
}

int check_c_type(int c) {
  if (c == SQL_C_CHAR || c == SQL_C_NUMERIC || c == SQL_C_DEFAULT || c == SQL_C_WCHAR || c == SQL_C_BINARY)
    return 0;
  if (is_number_c(c) || is_bigint_c(c) || is_date_c(c) || is_time_c(c) || is_ts_c(c)) return 0;
  return kErrBadCType;
}

// Has two kinds of refusal. For SQL type 91, SQL_C_LONG gives kErrRestricted, while SQL_C_SBIGINT
// falls through to kErrInconsistentTypes.
int check_c_sql_compat(int c, int t) {
  const bool text_like = c == SQL_C_CHAR || c == SQL_C_DEFAULT || c == SQL_C_WCHAR || c == SQL_C_BINARY;
  switch (t) {
    case 1: case 12: case -1: case -8: case -9: case -10:
      // Character columns take every valid C type; an invalid one is reported as inconsistent
      // types, not as kErrBadCType.
      return check_c_type(c) == 0 ? 0 : kErrInconsistentTypes;
    case 2: case 3: case 4: case 5: case 6: case 7: case 8: case -5: case -6: case -7:
      if (text_like || c == SQL_C_NUMERIC || is_number_c(c) || is_bigint_c(c)) return 0;
      if (is_date_c(c) || is_time_c(c) || is_ts_c(c)) return kErrRestricted;
      return kErrInconsistentTypes;
    case 9: case 91:
      if (text_like || is_date_c(c) || is_ts_c(c)) return 0;
      if (is_number_c(c) || is_time_c(c)) return kErrRestricted;
      return kErrInconsistentTypes;
    case 10: case 92:
      if (text_like || is_time_c(c) || is_ts_c(c)) return 0;
      if (is_number_c(c) || is_date_c(c)) return kErrRestricted;
      return kErrInconsistentTypes;
    case 11: case 93:
      if (text_like || is_date_c(c) || is_time_c(c) || is_ts_c(c)) return 0;
      if (is_number_c(c)) return kErrRestricted;
      return kErrInconsistentTypes;
    case -2: case -3: case -4:
      if (text_like) return 0;
      if (is_number_c(c) || is_date_c(c) || is_time_c(c) || is_ts_c(c)) return kErrRestricted;
      return kErrInconsistentTypes;
    default:
      return kErrInconsistentTypes;
  }
}

int get_default_c_type(int t, int16_t *c) {
  switch (t) {
    case 1: case 2: case 3: case 12: case -1: *c = SQL_C_CHAR; return 0;
    case -8: case -9: case -10: *c = SQL_C_WCHAR; return 0;
    case -2: case -3: case -4: *c = SQL_C_BINARY; return 0;
    case -5: *c = SQL_C_SBIGINT; return 0;
    case 6: case 8: *c = SQL_C_DOUBLE; return 0;
    // For these the default C type has the same number as the SQL type, as with SQL_INTEGER and
    // SQL_C_LONG, both 4.
    case 4: case 5: case 7: case 9: case 10: case 11: case 91: case 92: case 93: case -7: case -6:
      *c = static_cast<int16_t>(t);
      return 0;
    default:
      return kErrInconsistentTypes;
  }
}

// Several SQL types share a server code, so server_to_sql_type cannot always undo this: 12 becomes
// 1, which maps back to 1. On an unknown type *st is left unset.
int sql_to_server_type(int t, int *st) {
  switch (t) {
    case 1: case 12: *st = 1; break;
    case 2: case 3: *st = 2; break;
    case 4: *st = 4; break;
    case 5: *st = 3; break;
    case 6: case 8: *st = 6; break;
    case 7: *st = 5; break;
    case 9: case 91: *st = 7; break;
    case 10: case 92: *st = 9; break;
    case 11: case 93: *st = 10; break;
    case -10: *st = 24; break;
    case -9: case -8: *st = 17; break;
    case -7: *st = 13; break;
    case -6: *st = 11; break;
    case -5: *st = 16; break;
    case -4: *st = 15; break;
    case -3: case -2: *st = 12; break;
    case -1: *st = 14; break;
    default: return kErrInconsistentTypes;
  }
  return 0;
}

int server_to_sql_type(int st, int concise, int *out, int version, int flags) {
  switch (st) {
    case 1: *out = 1; break;
    case 2: case 8: *out = 2; break;
    case 3: *out = 5; break;
    case 4: *out = 4; break;
    case 5: *out = 7; break;
    case 6: *out = 6; break;
    // Without concise, dates and times all report 9, the general datetime type. With it, the
    // version picks the number: server code 10 gives 93 for version 3 and 11 otherwise.
    case 7: *out = version == 3 ? (concise ? 91 : 9) : 9; break;
    case 9: *out = version == 3 ? (concise ? 92 : 9) : (concise ? 10 : 9); break;
    case 10: *out = version == 3 ? (concise ? 93 : 9) : (concise ? 11 : 9); break;
    case 11: *out = -6; break;
    // Fixed and varying binaries share code 12, so a flag bit tells them apart; code 17 does the
    // same with 0x10.
    case 12: *out = (flags & 0x20) ? -3 : -2; break;
    case 13: *out = -7; break;
    case 14: case 23: *out = -1; break;
    case 15: case 22: *out = -4; break;
    case 16: *out = -5; break;
    case 17: *out = (flags & 0x10) ? -9 : -8; break;
    case 18: *out = -9; break;
    case 21: *out = 12; break;
    case 24: case 25: *out = -10; break;
    case 26: *out = -3; break;
    // An unknown code leaves *out untouched and still returns 0, so callers should set it
    // beforehand.
    default: break;
  }
  return 0;
}

// Inverted result: 0 means numeric, 1 means not. Bit, -7, counts as not numeric.
int is_numeric_sql_type(int t) { return ((t >= 2 && t <= 8) || t == -6 || t == -5) ? 0 : 1; }

// The zeroed block is two bytes longer than asked, so data that fills size is still followed by
// two zero bytes. Release it with drv_free.
int drv_alloc(size_t size, void *, void **block) {
  *block = calloc(1, size + 2);
  return *block ? 0 : -1;
}

int drv_free(void *, void *block) {
  free(block);
  return 0;
}

// Ignores case and takes null as empty. Nonzero results tell of length, not alphabetical order:
// 0xffff if a is shorter, 1 for any other difference.
int keyword_equal(const char *a, const char *b) {
  const size_t la = a ? strlen(a) : 0, lb = b ? strlen(b) : 0;
  if (la < lb) return 0xffff;
  if (lb < la) return 1;
  return la == 0 || strncasecmp(a, b, la) == 0 ? 0 : 1;
}

// Both texts must have at least n characters: "COMMIT" and "com" match for n = 3, but n = 4
// returns 1 because b is too short.
int keyword_equal_n(const char *a, const char *b, size_t n) {
  const size_t la = a ? strlen(a) : 0, lb = b ? strlen(b) : 0;
  if (la < n) return 0xffff;
  if (lb < n) return 1;
  return n == 0 || strncasecmp(a, b, n) == 0 ? 0 : 1;
}

const char *get_driver_version() { return kDriverVersion; }

}  // namespace vxodbc
