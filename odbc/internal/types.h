// The SQL type classes, the per-environment table of type objects and
// the type-information rows that SQLGetTypeInfo reports.
#pragma once

#include <stdint.h>

#include "odbc/internal/handles.h"

namespace vxodbc {

constexpr int32_t kErrInsufficientMemory = -20001;
constexpr int32_t kErrInconsistentTypes = -20008;

// The abstract base of the SQL type classes: one object per class and
// environment, holding no state any operation reads, so the objects are
// shared by every connection and thread. Results: 0 success, 1 a NULL
// input value, 100 a value already delivered completely, -2 truncation,
// other negative codes errors (driver codes or the SQL client's).
class odbc_data_t {
 public:
  odbc_data_t() : charset_id(6) {}
  virtual ~odbc_data_t() = default;
  odbc_data_t(const odbc_data_t &) = delete;
  odbc_data_t &operator=(const odbc_data_t &) = delete;
  // How an input value of `c_type` travels: the server type, whether it
  // passes through cnv_c_to_sql (convert 1) and its size in the send
  // buffer. `len_ind` may be null (no length given).
  virtual int describe_c_param(int c_type, const void *value, const SQLLEN *len_ind, int *server_type, int *convert,
                               int *size, SQLLEN *indicator) = 0;
  // The application value into the send buffer `target` of `target_size`
  // bytes; `end_offset` becomes offset plus the value length.
  virtual int cnv_c_to_sql(int c_type, const void *value, const SQLLEN *len_ind, int target_size, int offset,
                           void *target, int *end_offset, SQLLEN *indicator) = 0;
  // One column value (or its next piece from `offset`, -100 when it was
  // delivered completely) into the application's buffer. `stmt`,
  // `column` and `status` serve the long classes, which fetch pieces
  // from the server themselves.
  virtual int cnv_sql_to_c(odbc_stmt_t *stmt, int column, int server_type, int c_type, int server_length,
                           int server_indicator, const void *server_value, SQLLEN buffer_length, SQLLEN offset,
                           void *buffer, SQLLEN *len_ind, SQLLEN *next_offset, int *status) = 0;
  virtual int sql_type() const = 0;
  int32_t charset_id;
};

// SQL_NUMERIC converts with the parameter's or column's precision and
// scale through the two added slots; its plain slots do nothing.
class sql_num_t : public odbc_data_t {
 public:
  int describe_c_param(int c_type, const void *value, const SQLLEN *len_ind, int *server_type, int *convert,
                       int *size, SQLLEN *indicator) override;
  int cnv_c_to_sql(int, const void *, const SQLLEN *, int, int, void *, int *, SQLLEN *) override { return 0; }
  int cnv_sql_to_c(odbc_stmt_t *, int, int, int, int, int, const void *, SQLLEN, SQLLEN, void *, SQLLEN *, SQLLEN *,
                   int *) override {
    return 0;
  }
  int sql_type() const override { return SQL_NUMERIC; }
  virtual int cnv_c_to_sql_num(int c_type, const void *value, const SQLLEN *len_ind, int precision, int scale,
                               int target_size, int offset, void *target, int *end_offset, SQLLEN *indicator);
  virtual int cnv_sql_to_c_num(odbc_stmt_t *stmt, int column, int server_type, int c_type, int server_length,
                               int server_indicator, const void *server_value, int precision, int scale,
                               SQLLEN buffer_length, SQLLEN offset, void *buffer, SQLLEN *len_ind,
                               SQLLEN *next_offset);
};

// A new object of the class registered under an ODBC SQL type (the codes
// of the type table); null for another code or without memory.
odbc_data_t *make_type_object(int code);

constexpr int kTypeEntries = 24;
constexpr int kTypeInfoRows = 25;
constexpr int kTypeInfoCols = 19;

struct TypeEntry {
  int32_t code;
  odbc_data_t *object;
};

// Fills and empties an environment's table.
void make_type_objects(odbc_env_t *env);
void free_type_objects(odbc_env_t *env);
// The object registered under `code` (9, 10, 11 read as 91, 92, 93): 0,
// -20001 for an entry without an object, -20008 for a code without one.
int find_type_object(odbc_env_t *env, int32_t code, odbc_data_t **out);
// The environment's type-information SQLDA, made once: 0, or the failure
// code after posting -16 on the environment.
int build_type_info(odbc_env_t *env);
// Fills the statement's result SQLDA from the environment's rows: every
// row, or with `filter` 1 and a non-zero `type` only the rows of that type.
int fetch_type_info(odbc_env_t *env, odbc_stmt_t *stmt, int32_t type, int filter);
// Frees a type-information SQLDA with its buffers.
void free_type_info_sqlda(struct sqlda *area);

}  // namespace vxodbc
