// Diagnostics: the driver's SQLSTATE tables and the formatters that turn a
// handle's one error code into its diagnostic record.
#pragma once

#include <stdint.h>

#include "odbc/internal/handles.h"

namespace vxodbc {

extern const char kDriverVersion[];  // "3.0.2.954(Build-230625)"

struct DiagRow {
  int32_t code;
  const char *class_origin;
  const char *subclass_origin;
  const char *sqlstate;
  const char *message;
};

// The row of a driver code in the ODBC 3 table (version other than 2) or
// the ODBC 2 table; null when that table lacks the code. The row's texts
// are static.
bool diag_find_row(int32_t code, int odbc_version, DiagRow *out);

SQLRETURN diag_get_rec(int32_t *slot, SQLCHAR *sqlstate, SQLINTEGER *native, SQLCHAR *message,
                       SQLSMALLINT buffer_length, SQLSMALLINT *text_length, const struct sqlca *ca,
                       int odbc_version);
SQLRETURN diag_get_field(int32_t *slot, SQLSMALLINT handle_type, SQLSMALLINT record, SQLSMALLINT id,
                         SQLPOINTER value, SQLSMALLINT buffer_length, SQLSMALLINT *string_length,
                         const struct sqlca *ca, odbc_dbc_t *dbc, int odbc_version);
SQLRETURN diag_check_field(SQLSMALLINT handle_type, SQLSMALLINT record, SQLSMALLINT id, int last_function,
                           SQLPOINTER value, SQLSMALLINT buffer_length);
SQLRETURN diag_error(int32_t *slot, SQLCHAR *sqlstate, SQLINTEGER *native, SQLCHAR *message,
                     SQLSMALLINT buffer_length, SQLSMALLINT *text_length, const struct sqlca *ca);
// The code of a dynamic function text; -1 for a text not in the table.
int diag_dynamic_function_code(const char *text);

}  // namespace vxodbc
