// The driver's handle records (environment, connection, statement,
// descriptor), their locks and the list links between them.
#pragma once

#include <pthread.h>
#include <stdint.h>

#include <sql.h>
#include <sqlext.h>

#include "vxsql/sqlca.h"
#include "vxsql/sqlda.h"
#include "vxsql/sqlenv.h"
#include "sqlclient/internal/os_layer.h"

#define VXODBC_API extern "C" __attribute__((visibility("default")))

namespace vxodbc {

// The SQL client's codes of a connection whose server is gone (a send or
// receive failed, the peer closed or reset, a reply was cut, the network
// handle was dropped): nothing more can be asked of that server.
inline bool odbc_link_lost(int32_t code) {
  return (code <= -30031 && code >= -30034) || code == -30051 || code == -30067;
}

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
  kErrCursorState = -13,
  kErrCursorName = -14,
  kErrConnInUse = -7,
  kErrNoConnection = -8,
  kErrGeneral = -15,
  kErrNoMemory = -16,
  kErrSequence = -17,
  kErrBadAttr = -18,
  kErrBadLength = -19,
  kErrNoDsn = -20,
  kErrBadValue = -22,
  kErrNoCursorName = -28,
  kErrCompletionType = -29,
  kErrDialog = -47,
  kErrCompletion = -48,
  kErrTxnState = -50,
  kErrNoDsnNoPrompt = -58,
  kErrDisconnect = -61,
  kErrNullPointer = -66,
  kErrNoPrepare = -90,
  kErrFetchBookmark = -100,
  kErrTxnEnv = -101,
  kErrDupCursor = -104,
  kErrAttrCantSet = -117,
  kErrAttrCantSetExit = -62,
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
struct StmtExec;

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
  // The type table: 24 entries of an ODBC SQL type code and its object
  // (struct TypeEntry, internal/types.h), and the type-information rows
  // built on first use.
  struct TypeEntry *type_table;
  struct sqlda *type_info;
  uint8_t type_info_built;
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
  SQLPOINTER quiet_mode;  // the window handle of SQL_ATTR_QUIET_MODE
  char identifier_case[65];
  char db_case[65];
  int32_t state;  // 0, 1 invalid; 2 allocated ... 6 transaction open
  uint32_t flags;  // bit 0: MS Access compatibility
  int32_t fetch_buffer_size;  // 0 until known
  odbc_attr_t **attrs;        // kAttrSlots slots, null until first needed
  // Statement bookkeeping.
  int32_t stmt_counter;  // names the cursors "SQL_CUR%d"; never decreases
  uint8_t txn_has_work;   // a statement ran in manual-commit mode
  uint8_t txn_begun;      // set when a statement is dropped in manual-commit mode
  uint8_t autocommit_off;  // auto-commit was switched off on this connection
  uint8_t link_lost;       // the server was found gone: its transaction with it
  uint8_t dead;           // the server reported a network error
  // The three internal catalog statements (slots 0 to 2), kept outside the
  // statement list; each with its prepared-query flag and in-use flag.
  odbc_stmt_t *catalog_stmt[3];
  uint8_t catalog_prepared[3];
  uint8_t catalog_in_use[3];
};

struct odbc_desc_t {
  uint32_t tag;
  odbc_dbc_t *dbc;
  odbc_desc_t *next;  // the connection's descriptor list
  int32_t error;
  struct sqlca ca;
  int32_t state;      // 0 none, 1 implicit, 2 explicit
  odbc_stmt_t *stmt;  // owner of an implicit descriptor
  int32_t kind;       // of an implicit one: 1 ARD, 2 APD, 3 IRD, 4 IPD
  int32_t count;      // SQL_DESC_COUNT: highest bound record, 0 to 2500
  // The record block: an SQL client descriptor named "ZM_DESC_<n>" sized
  // with the driver's own records (null until first used).
  struct DescRec *recs;
  int32_t rec_alloc;
  char block_name[24];
  SQLULEN array_size;  // 1 by default
  SQLUSMALLINT *array_status_ptr;
  SQLULEN bind_type;
  SQLLEN *bind_offset_ptr;
  SQLULEN *rows_processed_ptr;
  uint8_t *bound;  // records 1 to 2500 (index 0 unused), with the block
  // The statements that use an explicit descriptor as their ARD or APD.
  odbc_stmt_t **users;
  int32_t users_n, users_cap;
};

// The statement states S0 to S12.
enum StmtState : int32_t {
  kS0 = 0, kS1, kS2, kS3, kS4, kS5, kS6, kS7, kS8, kS9, kS10, kS11, kS12,
};

struct odbc_stmt_t {
  uint32_t tag;
  odbc_dbc_t *dbc;
  odbc_stmt_t *next;  // the connection's statement list
  int32_t state;
  int32_t error;
  struct sqlca ca;
  int32_t last_function;  // SQL_API_ code of the last function that completed
  int32_t exec_function;  // SQL_API_SQLEXECDIRECT, _SQLEXECUTE, _SQLSETPOS or -1
  int32_t stmt_kind;      // 0 other, 1 query, 2 call, 3 commit, 4 rollback, 5 insert, 6 update
  int32_t param_count;
  int32_t odbc_version;
  sql_stmt_t *cursor;  // the SQL client's statement record, made at prepare or execute
  char *text;          // the last prepared or executed text (malloc)
  uint8_t cursor_open;
  char cursor_name[32];
  uint8_t name_set;
  uint8_t for_update;
  uint8_t has_columns;
  uint8_t local_result;
  uint8_t local_built;
  int32_t local_type;
  int32_t rows_per_block;
  int32_t block_row;
  int32_t rows_fetched;
  int32_t last_orientation;
  int32_t param_row;
  int32_t data_at_exec_param;  // -1 none
  int32_t data_at_exec_next;
  uint8_t data_at_exec_pending[2];
  int32_t *row_counts;  // one per parameter set
  int32_t row_count_size;
  odbc_stmt_t *delegate;  // the internal statement it hands its results to
  int32_t delegate_slot;
  odbc_desc_t *ard, *apd, *ird, *ipd;  // implicit descriptors
  odbc_desc_t *cur_ard, *cur_apd;      // current application descriptors
  // Attributes with their first values.
  struct sqlda *result;  // a driver-made result (type information)
  int32_t result_rows;   // its rows
  uint32_t query_timeout, max_rows, noscan, row_bind_type, cursor_type, concurrency, keyset_size,
      rowset_size, cursor_scrollable, cursor_sensitivity, metadata_id;
  StmtExec *exec;  // what running SQL keeps (internal/exec.h), made on first use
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
