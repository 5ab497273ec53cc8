// Ending transactions: SQLEndTran and SQLTransact over the connection- and
// environment-level ends, what each statement keeps at the end, and the
// SQL client calls they make.
#include "odbc/internal/txn.h"

#include "odbc/internal/convert.h"
#include "odbc/internal/stmt.h"
#include "sqlclient/internal/db_handle.h"
#include "sqlclient/internal/net.h"
#include "sqlclient/internal/rq_handle.h"
#include "sqlclient/internal/sql_env.h"
#include "vxsql/sqlenv.h"

namespace vxodbc {

// Ends transactions at three levels: an environment walks its connections, a connection ends the
// work on the server, and its statements are then reset. The client calls act on whichever
// connection is current in the SQL client environment, so the wrappers here switch to theirs first
// and report through sqlcode. The entry points resolve the handle, take its lock and run the
// matching end with state checks on.
void client_set_current(odbc_dbc_t *dbc, struct sqlca *ca) {
  ca->sqlcode = 0;
  zm_sql_setconnection(dbc->sql_env, dbc->conn_name, ca);
}

void client_close(odbc_dbc_t *dbc, sql_stmt_t *cursor, struct sqlca *ca) {
  client_set_current(dbc, ca);
  // After a failed switch the current handles may still be another connection's, so the close is
  // skipped.
  if (ca->sqlcode != 0) return;
  zm_sqlclose(dbc->sql_env, zm_get_curtmhdl(dbc->sql_env), zm_get_curdbhdl(dbc->sql_env), cursor, ca);
}

void client_commit(odbc_dbc_t *dbc, struct sqlca *ca) {
  client_set_current(dbc, ca);
  if (ca->sqlcode != 0) return;
  zm_tm_end_trans(dbc->sql_env, zm_get_curtmhdl(dbc->sql_env), ca);
}

// Only marks the transaction; it stays open until client_commit makes the end call.
void client_mark_abort(odbc_dbc_t *dbc, struct sqlca *ca) {
  client_set_current(dbc, ca);
  if (ca->sqlcode != 0) return;
  zm_tm_mark_abort(dbc->sql_env, zm_get_curtmhdl(dbc->sql_env), ca);
}

int client_getdata(odbc_stmt_t *stmt, const void *source, int kind, int length, int offset, void *destination,
                   int *remaining) {
  odbc_dbc_t *dbc = stmt->dbc;
  client_set_current(dbc, &stmt->ca);
  if (stmt->ca.sqlcode != 0) return stmt->ca.sqlcode;
  // Stays -1 if the call succeeds without reporting a count. The caller's *remaining is written on
  // success only.
  int delivered = -1;
  zm_sqlgetdata(dbc->sql_env, zm_get_curtmhdl(dbc->sql_env), zm_get_curdbhdl(dbc->sql_env), stmt->cursor, kind,
                const_cast<void *>(source), length, offset, destination, &delivered, &stmt->ca);
  if (stmt->ca.sqlcode != 0) return stmt->ca.sqlcode;
  *remaining = delivered;
  return 0;
}

namespace {

// Looks up the current database handle, not one stored in dbc, so dbc must have been made current
// beforehand. Null means there is no network handle, and the callers below then do nothing.
dnw_nethdl_t *client_net(odbc_dbc_t *dbc) {
  if (!dbc->sql_env) return nullptr;
  db_zm_hdl_t *d = dbc->sql_env->slot_of(zm_get_curdbhdl(dbc->sql_env));
  return d && d->rq() ? d->rq()->nethdl() : nullptr;
}

}  // namespace

void client_allow_ahead(odbc_dbc_t *dbc, const void *owner) {
  if (dnw_nethdl_t *n = client_net(dbc)) n->dsn_allow_ahead(owner);
}
void client_send_ahead(odbc_dbc_t *dbc, const void *owner) {
  if (dnw_nethdl_t *n = client_net(dbc)) (void)n->dsn_send_ahead(owner);
}
void client_forget_ahead(odbc_dbc_t *dbc, const void *owner) {
  if (dnw_nethdl_t *n = client_net(dbc)) n->dsn_forget_ahead(owner);
}

// Clears the caller's pointer as well, so a second call finds null and releases nothing.
void client_release_cursor(odbc_dbc_t *dbc, sql_stmt_t **cursor) {
  if (*cursor) zm_release_cursor(dbc->sql_env, cursor);
  *cursor = nullptr;
}

// Commit and rollback treat a statement alike: completion is merely passed along. With check 0
// neither the sequence test nor the state changes apply.
SQLRETURN end_tran_stmt(odbc_stmt_t *stmt, SQLSMALLINT completion, int check) {
  odbc_dbc_t *dbc = stmt->dbc;
  if (stmt->delegate) {
    odbc_stmt_t *inner = stmt->delegate;
    // Unless its cursor is kept, the outer statement returns to kS1 and lets go of the inner one,
    // which gets its own row descriptor back. The inner statement then goes through the same
    // rules.
    if (!(stmt->cursor_open && dbc->preserve_cursor)) {
      stmt->state = kS1;
      stmt->delegate = nullptr;
      inner->cur_ard = inner->ard;
      if (stmt->delegate_slot >= 0 && stmt->delegate_slot < 3) dbc->catalog_in_use[stmt->delegate_slot] = 0;
      stmt->cursor_open = 0;
      stmt->block_row = -1;
    }
    return end_tran_stmt(inner, completion, check);
  }
  stmt->error = 0;
  // In ODBC's state tables S8 and above are waiting for data or still executing, so the
  // transaction may not end under them.
  if (check && stmt->state >= kS8) {
    stmt->error = kErrSequence;
    return SQL_ERROR;
  }
  // Leaves before the row position and state are touched, so a kept cursor can go on fetching.
  if (stmt->cursor_open && dbc->preserve_cursor) return SQL_SUCCESS;
  stmt->block_row = -1;
  stmt->cursor_open = 0;
  if (check) {
    // A prepared statement stays prepared. From kS6, SQLExecute leads back to kS3 but direct
    // execution to kS1, as there is nothing prepared to return to.
    const bool by_execute = stmt->exec_function == SQL_API_SQLEXECUTE;
    if (stmt->state == kS4) stmt->state = by_execute ? kS2 : kS1;
    if (stmt->state >= kS5 && stmt->state <= kS7) stmt->state = by_execute ? kS3 : kS1;
  }
  return SQL_SUCCESS;
}

SQLRETURN end_tran_dbc(odbc_dbc_t *dbc, SQLSMALLINT completion, int check) {
  dbc->error = 0;
  if (check) {
    const int rc = odbc_dbc_check_connected(dbc);
    if (rc != 0) return rc == -1 ? SQL_ERROR : static_cast<SQLRETURN>(rc);
  }
  if (completion != SQL_COMMIT && completion != SQL_ROLLBACK) {
    dbc->error = kErrCompletionType;
    return SQL_ERROR;
  }
  client_set_current(dbc, &dbc->ca);
  // The transaction's end closes the cursors that are not kept: a block
  // read ahead for one of them goes.
  if (dbc->ca.sqlcode == 0 && !dbc->preserve_cursor) client_forget_ahead(dbc, nullptr);
  if (dbc->ca.sqlcode == 0) {
    if (completion == SQL_ROLLBACK) {
      // The end call is the same one a commit uses, so it must not run if marking failed: the work
      // would be committed.
      client_mark_abort(dbc, &dbc->ca);
      if (dbc->ca.sqlcode == 0) client_commit(dbc, &dbc->ca);
    } else {
      client_commit(dbc, &dbc->ca);
    }
  }
  if (dbc->ca.sqlcode != 0) {
    dbc->error = dbc->ca.sqlcode;
    if (!odbc_link_lost(dbc->error)) return SQL_ERROR;
    // The server is gone and its transaction with it: the statements'
    // cursors end here, and the connection leaves the transaction state so
    // that it can be disconnected and freed.
    dbc->link_lost = 1;
    const int32_t code = dbc->error;
    for (odbc_stmt_t *s = dbc->stmt_first; s; s = s->next) {
      // Cleared first so that the kept-cursor test in end_tran_stmt fails and the state falls back
      // even with preserve_cursor set.
      s->cursor_open = 0;
      (void)end_tran_stmt(s, completion, check);
    }
    dbc->txn_has_work = 0;
    if (check && dbc->state >= 4 && dbc->state <= 6) dbc->state = 5;
    dbc->error = code;
    return SQL_ERROR;
  }
  for (odbc_stmt_t *s = dbc->stmt_first; s; s = s->next) {
    if (end_tran_stmt(s, completion, check) != SQL_SUCCESS) {
      dbc->error = s->error;
      return SQL_ERROR;
    }
  }
  dbc->txn_has_work = 0;
  // ODBC's C6 means a transaction is in progress; moving to 5 leaves it.
  if (check && dbc->state >= 4 && dbc->state <= 6) dbc->state = 5;
  return SQL_SUCCESS;
}

SQLRETURN end_tran_env(odbc_env_t *env, SQLSMALLINT completion, int check) {
  env->error = 0;
  if (check && env->state == 0) return SQL_INVALID_HANDLE;
  // Tested here too, so a bad completion type is reported even when no connection is open.
  if (completion != SQL_COMMIT && completion != SQL_ROLLBACK) {
    env->error = kErrCompletionType;
    return SQL_ERROR;
  }
  bool failed = false;
  for (odbc_dbc_t *dbc = env->dbc_first; dbc; dbc = dbc->next) {
    if (dbc->state < 4) continue;
    // Each connection under its own lock, as SQLEndTran on it would take.
    const SQLRETURN rc =
        with_lock(dbc->lock, &dbc->error, [&] { return end_tran_dbc(dbc, completion, check); });
    // One failure does not stop the walk. Each connection keeps its own error, and the environment
    // reports kErrTxnEnv.
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) failed = true;
  }
  if (failed) {
    env->error = kErrTxnEnv;
    return SQL_ERROR;
  }
  return SQL_SUCCESS;
}

// Returns 0 for an acceptable tail, which is null, blank or WORK in any case, and 1 otherwise: "
// work " gives 0, "WORKS" gives 1.
int is_work_suffix(const char *text) {
  if (!text) return 0;
  while (*text == ' ' || *text == '\t') ++text;
  if (!*text) return 0;
  static const char kWork[] = "WORK";
  for (int i = 0; i < 4; ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // A shorter text such as "WO" differs at its terminator, so nothing past it is read.
    if (c != kWork[i]) return 1;
  }
  for (text += 4; *text; ++text)
    if (*text != ' ' && *text != '\t') return 1;
  return 0;
}

}  // namespace vxodbc

using namespace vxodbc;

VXODBC_API SQLRETURN SQL_API SQLEndTran(SQLSMALLINT type, SQLHANDLE h, SQLSMALLINT completion) {
  if (!h) return SQL_INVALID_HANDLE;
  switch (type) {
    case SQL_HANDLE_ENV: {
      odbc_env_t *env = as_env(h);
      if (!env) return SQL_INVALID_HANDLE;
      return with_lock(env->lock, &env->error, [&] { return end_tran_env(env, completion, 1); });
    }
    case SQL_HANDLE_DBC: {
      odbc_dbc_t *dbc = as_dbc(h);
      if (!dbc) return SQL_INVALID_HANDLE;
      return with_lock(dbc->lock, &dbc->error, [&] { return end_tran_dbc(dbc, completion, 1); });
    }
    default:
      return SQL_INVALID_HANDLE;
  }
}

VXODBC_API SQLRETURN SQL_API SQLTransact(SQLHENV henv, SQLHDBC hdbc, SQLUSMALLINT completion) {
  const SQLSMALLINT c = static_cast<SQLSMALLINT>(completion);
  // The environment wins when both handles are given; hdbc is then ignored.
  if (henv) {
    odbc_env_t *env = as_env(henv);
    if (!env) return SQL_INVALID_HANDLE;
    return with_lock(env->lock, &env->error, [&] { return end_tran_env(env, c, 1); });
  }
  if (hdbc) {
    odbc_dbc_t *dbc = as_dbc(hdbc);
    if (!dbc) return SQL_INVALID_HANDLE;
    return with_lock(dbc->lock, &dbc->error, [&] { return end_tran_dbc(dbc, c, 1); });
  }
  return SQL_INVALID_HANDLE;
}
