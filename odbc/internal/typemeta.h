// The SQL type metadata every layer of the driver asks for: type names,
// display sizes, the checks of C types, precision and scale, default C
// types, the maps between ODBC SQL types and the server's type codes, and
// the small helpers (allocation, keyword comparison, version text).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "odbc/internal/handles.h"

namespace vxodbc {

constexpr int32_t kErrBadPrecision = -59;
constexpr int32_t kErrBadScale = -60;
constexpr int32_t kErrBadCType = -56;
constexpr int32_t kErrRestricted = -25;

// Writes the name of an SQL type: 0, or 1 when it was cut to size - 1
// characters and a terminator (or size is not positive). `name_len`
// receives the full length.
int get_sql_type_name(int sql_type, int size, char *buffer, int16_t *name_len, int server_type);
// 0, or -20008 for a server type without a display size.
int get_display_size(int server_type, int32_t length, int32_t precision, int size_unit, int32_t *size);
int check_sql_precision(int sql_type, SQLULEN column_size);
int check_sql_scale(int sql_type, SQLSMALLINT digits);
int check_c_type(int c_type);
int check_c_sql_compat(int c_type, int sql_type);
int get_default_c_type(int sql_type, int16_t *c_type);
int sql_to_server_type(int sql_type, int *server_type);
// Always 0; server types 19, 20 and unknown codes leave `out` unchanged.
int server_to_sql_type(int server_type, int concise, int *out, int odbc_version, int column_flags);
// 0 for the numeric SQL types, 1 for every other code.
int is_numeric_sql_type(int sql_type);

// A zero-filled block of size + 2 bytes from the C heap (the driver keeps
// no pooled heap): 0, or -1 without memory. drv_free takes null.
int drv_alloc(size_t size, void *pool, void **block);
int drv_free(void *pool, void *block);
// 0xffff when a is shorter, 1 when b is shorter, else 0 for equal texts
// (any case) and 1 otherwise.
int keyword_equal(const char *a, const char *b);
int keyword_equal_n(const char *a, const char *b, size_t n);
const char *get_driver_version();

// The character and binary SQL and C types (the 32-bit guards).
bool is_char_or_binary_type(int type);

}  // namespace vxodbc
