// Ending transactions (SQLEndTran, SQLTransact) and the SQL client
// wrappers the statement and transaction layers call.
#pragma once

#include "odbc/internal/handles.h"

namespace vxodbc {

// Commit or roll back one connection; `check` 0 skips the state check and
// the exit step (used inside other functions).
SQLRETURN end_tran_dbc(odbc_dbc_t *dbc, SQLSMALLINT completion, int check);
// The same for every connected connection of an environment.
SQLRETURN end_tran_env(odbc_env_t *env, SQLSMALLINT completion, int check);
// The end of a transaction for one statement.
SQLRETURN end_tran_stmt(odbc_stmt_t *stmt, SQLSMALLINT completion, int check);
// 0 when the text after COMMIT or ROLLBACK is empty, blanks, or WORK
// (any case) between blanks; 1 otherwise.
int is_work_suffix(const char *text);

// SQL client wrappers: each makes the connection's server connection
// current first where it says so, and leaves the SQL client's code in `ca`.
void client_set_current(odbc_dbc_t *dbc, struct sqlca *ca);
void client_close(odbc_dbc_t *dbc, sql_stmt_t *cursor, struct sqlca *ca);    // current
void client_commit(odbc_dbc_t *dbc, struct sqlca *ca);                        // current
void client_mark_abort(odbc_dbc_t *dbc, struct sqlca *ca);                    // current
void client_release_cursor(odbc_dbc_t *dbc, sql_stmt_t **cursor);
// The read-ahead of fetch blocks on the connection's network handle
// (sqlclient's dnw_nethdl_t): allow the owner's next fetch to be sent again,
// send it again, forget what is outstanding (null: whoever owns it).
void client_allow_ahead(odbc_dbc_t *dbc, const void *owner);
void client_send_ahead(odbc_dbc_t *dbc, const void *owner);
void client_forget_ahead(odbc_dbc_t *dbc, const void *owner);

}  // namespace vxodbc
