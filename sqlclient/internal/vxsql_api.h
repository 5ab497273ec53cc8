// The direct API's handles (connection, command, cursor), the pointer
// list that links them, and the helpers its units share.
#ifndef VXSQL_INTERNAL_VXSQL_API_H
#define VXSQL_INTERNAL_VXSQL_API_H

#include <stdint.h>

#include "sqlclient/internal/sql_env.h"
#include "vxsql/vxsqlapi.h"

// A growable array of untyped pointers (steps of 32 slots).
struct tagVXSQLIST {
  int32_t capacity;
  int32_t count;
  void **items;
};

enum : uint8_t {
  kConnConnected = 1,
  kConnAutocommit = 2,
  kConnPreserveCursor = 4,
  kConnCheckTypes = 8,
};

struct tagVXSQLCONN {
  char *database;
  char *ssl;
  tagVXSQLIST *commands;
  char *user;
  sql_env_t *env;
  sqlca_t ca;
  int32_t error_code;
  int32_t error_pos;
  uint8_t flags;
  char error_message[512];
};

enum : uint8_t {
  kCmdOpen = 1,
  kCmdPrepared = 2,
  kCmdParamsAlloc = 4,
  kCmdExecuted = 16,
  kCmdIsSelect = 32,
  kCmdIsCall = 64,
};

struct tagVXSQLCMD {
  tagVXSQLCONN *conn;
  sqlca_t *ca;
  sqlda *params;
  char *text;
  tagVXSQLIST *cursors;
  sql_env_t *env;
  sql_stmt_t *stmt;
  tpe_uuid__t stmt_id;
  int32_t text_size;
  int32_t affected;
  int32_t timeout;
  int32_t tuple_count;
  int32_t batch_size;
  int32_t batch_index;
  int32_t cursor_type;
  int32_t param_count;
  uint8_t flags;
};

enum : uint8_t {
  kCurDataAlloc = 1,
  kCurFetched = 2,
  kCurRowPending = 4,
  kCurDaCursor = 8,
};

struct tagVXSQLCURSOR {
  tagVXSQLCMD *cmd;
  sqlca_t *ca;
  sqlda *out;
  sql_stmt_t *stmt;
  sql_env_t *env;
  int32_t tuple_count;
  int32_t rows;
  int32_t row;
  uint8_t flags;
};

namespace vxsql {

constexpr int kApiNoMemory = -20001;
constexpr int kApiBadType = -20008;
constexpr int kApiTooLong = -20011;
constexpr int kApiNoBuffer = -20016;
constexpr int kApiNoFit = -20052;
constexpr int kApiBadArg = -20068;
constexpr int kApiNotHere = -20133;
constexpr int kApiNullValue = -20144;
constexpr int kApiNotActive = -20221;
constexpr int kApiActive = -20254;

// The pointer list.
tagVXSQLIST *vxsqlListAlloc();
int vxsqlListAdd(tagVXSQLIST *list, void *item);
int vxsqlListDelete(tagVXSQLIST *list, int index);
void vxsqlListFree(tagVXSQLIST *list);
// Removes the first entry equal to item; its index or -1.
int vxsqlListRemove(tagVXSQLIST *list, const void *item);

// The error check after every environment call: 0 leaves the state as
// it was; another code is recorded with the SQLCA's message and returned.
int _vxsqlCheckError(tagVXSQLCONN *conn);
// Records a code with a fixed message (position 0) and returns the code.
int record_error(tagVXSQLCONN *conn, int code, const char *message);
void clear_error(tagVXSQLCONN *conn);

// The connect options text: "SSL=" setting ":" and "PRSRVCUR=ON:".
void compose_options(const tagVXSQLCONN *conn, char out[2000]);

// The environment's current transaction and database of a connection.
tm_hdl_t *cur_tm(sql_env_t *env);
db_hdl_t *cur_db(sql_env_t *env);

// The read-ahead of fetch blocks on the connection's network handle
// (dnw_nethdl_t::dsn_allow_ahead and the rest); nothing without one.
void api_allow_ahead(sql_env_t *env, const void *owner);
void api_send_ahead(sql_env_t *env, const void *owner);
void api_forget_ahead(sql_env_t *env, const void *owner);

// The long types, whose values stay on the server.
inline bool is_long_type(int t) { return t == 14 || t == 15 || (t >= 22 && t <= 25); }
// 1 same kind, 2 convertible, 0 refused.
int checkType(int requested, int column, int check_on);
// Reads the rows-affected sum of a batch from its extra INTEGER item of
// `rows` rows: the sum, stopping at and taking the first negative value.
int32_t batch_affected(const sqlda *area, int item, int rows);

// The statement record of a command, described parameters.
int vxsqlDescribeInput(tagVXSQLCMD *cmd, int *n, int batch_size);
int vxsqlDescribe(tagVXSQLCURSOR *cursor, int *n, int tuple_count);
int vxsqlGetField(tagVXSQLCURSOR *cursor, int column, int type, void *destination, int size);

}  // namespace vxsql

#endif
