// The driver's handle records (environment, connection, statement,
// descriptor), their locks and the list links between them.
#pragma once

#include <pthread.h>
#include <stdint.h>

#include <sql.h>
#include <sqlext.h>

#include "vxsql/sqlca.h"
#include "vxsql/sqlenv.h"
#include "sqlclient/internal/os_layer.h"

#define VXODBC_API extern "C" __attribute__((visibility("default")))

namespace vxodbc {

// First word of every record: lets an entry point refuse a handle of the
// wrong kind (or one already freed, whose tag is cleared) before it uses it.
enum HandleTag : uint32_t {
  kEnvTag = 0x454e5631,   // "ENV1"
  kDbcTag = 0x44424331,   // "DBC1"
  kStmtTag = 0x53544d31,  // "STM1"
  kDescTag = 0x44455331,  // "DES1"
};

// Driver codes posted on handles (diagnostics turn them into records).
enum : int32_t {
  kErrTruncated = -2,
  kErrBadConnStr = -4,
  kErrConnInUse = -7,
  kErrNoConnection = -8,
  kErrGeneral = -15,
  kErrNoMemory = -16,
  kErrSequence = -17,
  kErrBadAttr = -18,
  kErrBadLength = -19,
  kErrNoDsn = -20,
  kErrBadValue = -22,
  kErrDialog = -47,
  kErrCompletion = -48,
  kErrTxnState = -50,
  kErrNoDsnNoPrompt = -58,
  kErrDisconnect = -61,
  kErrNullPointer = -66,
  kErrNotImplemented = -128,
  kErrDsnTooLong = -135,
  kErrDriverTooLong = -136,
  kErrHostDatabase = -301,
  kErrLockFailed = -302,
  kErrLockHandle = -303,
};

struct odbc_attr_t;
struct odbc_dbc_t;
struct odbc_stmt_t;
struct odbc_desc_t;

// Number of attribute slots of a connection; the last stays empty.
constexpr int kAttrSlots = 19;

struct odbc_env_t {
  uint32_t tag;
  odbc_dbc_t *dbc_first;  // its connections, linked through odbc_dbc_t::next
  odbc_dbc_t *dbc_current;
  int32_t error;
  uint16_t conn_counter;  // names the server connections "conn%ld"
  int32_t state;          // 0 invalid, 1 allocated, 2 with connections
  uint8_t thread_safety_off;
  pthread_mutex_t *lock;
  uint8_t lock_failed;
  int32_t odbc_version;  // 0 until set, then 2 or 3
  char default_user[64];
  int32_t desc_counter;
};

struct odbc_dbc_t {
  uint32_t tag;
  odbc_env_t *env;
  odbc_dbc_t *next;
  sql_env_t *sql_env;
  char dbname[101];    // the DSN, then the server database name
  char conn_name[33];  // "conn" and a number
  char user[66];
  odbc_stmt_t *stmt_first;
  odbc_desc_t *desc_first;
  pthread_mutex_t *lock;
  uint8_t lock_failed;
  int32_t error;
  struct sqlca ca;
  int16_t term_char_size;
  uint8_t preserve_cursor;
  uint8_t scroll_cursor;
  // Connection attributes with their defaults.
  uint32_t access_mode;
  uint32_t autocommit;
  uint32_t login_timeout;
  uint32_t connection_timeout;
  uint32_t txn_isolation;
  uint32_t packet_size;
  uint32_t odbc_cursors;
  uint32_t auto_ipd;
  char identifier_case[65];
  char db_case[65];
  int32_t state;  // 0, 1 invalid; 2 allocated ... 6 transaction open
  uint32_t flags;  // bit 0: MS Access compatibility
  int32_t fetch_buffer_size;  // 0 until known
  odbc_attr_t **attrs;        // kAttrSlots slots, null until first needed
};

struct odbc_stmt_t {
  uint32_t tag;
  odbc_dbc_t *dbc;
  odbc_stmt_t *next;
  int32_t state;
  int32_t error;
  struct sqlca ca;
};

struct odbc_desc_t {
  uint32_t tag;
  odbc_dbc_t *dbc;
  odbc_desc_t *next;
  int32_t error;
  struct sqlca ca;
};

// Checked casts of an application's handle: null unless the record's tag
// is the kind asked for.
odbc_env_t *as_env(SQLHANDLE h);
odbc_dbc_t *as_dbc(SQLHANDLE h);
odbc_stmt_t *as_stmt(SQLHANDLE h);
odbc_desc_t *as_desc(SQLHANDLE h);

// The environment and connection states of the ODBC state tables. A
// check returns 0 to go on, -1 after posting its code on the handle, or
// SQL_INVALID_HANDLE (-2) without posting.
int odbc_env_check_alloc_dbc(odbc_env_t *env);
int odbc_env_check_free(odbc_env_t *env);
int odbc_dbc_check_connect(odbc_dbc_t *dbc);
int odbc_dbc_check_browse(odbc_dbc_t *dbc);
int odbc_dbc_check_disconnect(odbc_dbc_t *dbc);
int odbc_dbc_check_free(odbc_dbc_t *dbc);
int odbc_dbc_check_connected(odbc_dbc_t *dbc);
int odbc_env_check_diag(const odbc_env_t *env);
int odbc_dbc_check_diag(const odbc_dbc_t *dbc);

// Process-wide counts (under one process-wide lock).
int live_env_count();
int driver_connect_count();
void driver_connect_count_add(int delta);

// Runs `work` under `lock` (none when null, thread safety switched off);
// a lock that cannot be taken posts -302 into `error` and gives
// SQL_ERROR. The scope lock releases it on every way out.
template <typename F>
SQLRETURN with_lock(pthread_mutex_t *lock, int32_t *error, F work) {
  int status = 0;
  vxsql::zm_mutex_lock_t guard(lock, -1, &status);
  if (status != 0) {
    *error = kErrLockFailed;
    return SQL_ERROR;
  }
  return work();
}

}  // namespace vxodbc
