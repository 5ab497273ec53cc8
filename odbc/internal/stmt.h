// Statement handles: creation and freeing, cursor names, the statement
// state machine (entry checks and exit moves) and the connection's
// bookkeeping of its statements and descriptors.
#pragma once

#include "odbc/internal/handles.h"

namespace vxodbc {

// The functions of the statement state table. Each row says which states
// its entry check refuses and how its exit step moves the state.
enum class StmtFn {
  kBind,            // SQLBindCol, SQLBindParameter, SQLSetParam, SQLParamOptions, SQLGetStmtAttr
  kColAttribute,    // `arg`: the field identifier
  kDescribeCol,
  kDescribeParam,
  kNumResults,      // SQLNumParams, SQLNumResultCols
  kRowCount,
  kGetCursorName,
  kSetCursorName,
  kSetScrollOptions,
  kGetBookmark,     // SQLGetStmtAttr with SQL_GET_BOOKMARK
  kSetStmtAttr,     // `arg`: the attribute
  kPrepare,
  kFetch,           // SQLFetch, SQLFetchScroll, SQLExtendedFetch
  kGetData,
  kMoreResults,
  kFreeStmt,
  kExecDirect,
  kExecute,
  kParamData,
  kPutData,
  kCancel,
  kCatalog,         // the catalog functions and SQLGetTypeInfo
  kDiag,            // SQLError, SQLGetDiagRec
};

// Entry check of `fn` for the statement's state: 0 to go on, -1 after
// posting the refusal on the statement, SQL_INVALID_HANDLE in S0, or
// SQL_NO_DATA where the function answers that at once.
int stmt_check_entry(odbc_stmt_t *stmt, StmtFn fn, int32_t arg = 0);

// What the work of a function came to, for its exit step.
struct StmtOutcome {
  SQLRETURN rc;       // the function's result
  bool query;         // the statement produces a result set
  int32_t error = 0;  // the code the work posted (SQLPrepare keeps S2/S3 on -22 and -19)
  bool no_row = false;  // a fetch or SQLGetData that found no current row
};

// Exit step of `fn`: moves the state after the work, and the owning
// connection for the execution functions. Returns the function's result,
// or SQL_ERROR when the step itself refuses (it posts its code).
SQLRETURN stmt_exit(odbc_stmt_t *stmt, StmtFn fn, const StmtOutcome &out);

// Body of SQLAllocStmt without the lock.
SQLRETURN stmt_alloc(odbc_dbc_t *dbc, SQLHANDLE *out);
// Body of SQLFreeStmt; `check` 0 skips the entry check and the exit step
// (another function closes or drops the statement internally).
SQLRETURN stmt_free(odbc_stmt_t *stmt, SQLUSMALLINT option, int check);
// Whether the statement produces a result set.
bool stmt_is_query(const odbc_stmt_t *stmt);
// 1 when no statement of the connection has the cursor name.
int cursor_name_unique(const odbc_dbc_t *dbc, const char *name, int length);

// Connection bookkeeping.
int dbc_alloc_catalog_stmts(odbc_dbc_t *dbc);
void dbc_free_catalog_stmts(odbc_dbc_t *dbc);
int dbc_unlink_stmt(odbc_dbc_t *dbc, odbc_stmt_t *stmt);
int dbc_add_desc(odbc_dbc_t *dbc, odbc_desc_t *desc);
int dbc_remove_desc(odbc_dbc_t *dbc, odbc_desc_t *desc);
int dbc_count_open_cursors(const odbc_dbc_t *dbc);
int dbc_attr_is_set(const odbc_dbc_t *dbc, int32_t attr);

}  // namespace vxodbc
