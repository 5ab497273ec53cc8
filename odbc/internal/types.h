// The SQL type classes, the per-environment table of type objects and
// the type-information rows that SQLGetTypeInfo reports.
#pragma once

#include <stdint.h>

#include "odbc/internal/handles.h"

namespace vxodbc {

constexpr int32_t kErrInsufficientMemory = -20001;
constexpr int32_t kErrInconsistentTypes = -20008;

// The abstract base of the type classes: one object per class and
// environment, holding no state any operation reads. The conversion
// bodies come later; until then they answer -20008.
class odbc_data_t {
 public:
  odbc_data_t() : charset_id(6) {}
  virtual ~odbc_data_t() = default;
  odbc_data_t(const odbc_data_t &) = delete;
  odbc_data_t &operator=(const odbc_data_t &) = delete;
  // The client type, flag and byte length with which an application value
  // of C type `ctype` (99 taken as 1) travels to the server.
  virtual int describe_app_value(int ctype, const void *value, SQLLEN length, int *client_type, int *flag,
                                 int *bytes) = 0;
  virtual int app_to_client(int ctype, const void *value, SQLLEN length, void *out, int out_size) = 0;
  virtual int client_to_app(const void *in, int in_length, int ctype, void *out, SQLLEN out_size,
                            SQLLEN *indicator, SQLLEN offset) = 0;
  virtual int sql_type_code() const = 0;
  int32_t charset_id;
};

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
