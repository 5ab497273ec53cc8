// Direct API connections: the handle with its private environment, the
// connect options, connect and disconnect, transactions, the switches,
// the connection's error state and the pointer list.
#include <stdlib.h>
#include <string.h>

#include "sqlclient/internal/vxsql_api.h"

#include "sqlclient/internal/db_handle.h"
#include "sqlclient/internal/net.h"
#include "sqlclient/internal/rq_handle.h"
#include "sqlclient/internal/sql_env.h"

namespace vxsql {

tagVXSQLIST *vxsqlListAlloc() { return static_cast<tagVXSQLIST *>(calloc(1, sizeof(tagVXSQLIST))); }

// Returns the new item's index, or -1. The array grows by 32 slots at a time, so the 33rd item
// takes it from 32 to 64. A failed realloc leaves the old array valid and the list unchanged.
int vxsqlListAdd(tagVXSQLIST *l, void *item) {
  if (!l) return -1;
  if (l->count == l->capacity) {
    const int32_t grown = l->capacity + 32;
    void **p = static_cast<void **>(realloc(l->items, sizeof(void *) * static_cast<size_t>(grown)));
    if (!p) return -1;
    memset(p + l->capacity, 0, sizeof(void *) * 32);
    l->items = p;
    l->capacity = grown;
  }
  l->items[l->count] = item;
  return l->count++;
}

// Later items move down one place and keep their order, so their indexes change. Deleting index 1
// of 4 moves two pointers.
int vxsqlListDelete(tagVXSQLIST *l, int index) {
  if (!l || index < 0 || index >= l->count) return -1;
  memmove(l->items + index, l->items + index + 1, sizeof(void *) * static_cast<size_t>(l->count - index - 1));
  l->items[--l->count] = nullptr;
  return index;
}

int vxsqlListRemove(tagVXSQLIST *l, const void *item) {
  if (!l) return -1;
  for (int i = 0; i < l->count; ++i)
    if (l->items[i] == item) return vxsqlListDelete(l, i);
  return -1;
}

// Frees the array and the list itself. The items belong to others.
void vxsqlListFree(tagVXSQLIST *l) {
  if (!l) return;
  free(l->items);
  free(l);
}

// Copies the last call's outcome from the sqlca to the connection and returns its code. A nonzero
// code is recorded whatever its sign, so 100 is recorded too and callers decide what it means. At
// most 511 characters of the server's text are taken.
int _vxsqlCheckError(tagVXSQLCONN *conn) {
  if (!conn) return 0;
  const int code = conn->ca.sqlcode;
  if (code == 0) return 0;  // a success leaves an earlier error standing
  conn->error_code = code;
  if (code == -20217) snprintf(conn->error_message, sizeof conn->error_message, "unexpected exit of sql server");
  else snprintf(conn->error_message, sizeof conn->error_message, "%.511s", conn->ca.sqlerrmc);
  conn->error_pos = conn->ca.sqlerrd[4];
  return code;
}

// Returns the code it was given, so a caller can record and return in one statement. The sqlca is
// left alone.
int record_error(tagVXSQLCONN *conn, int code, const char *message) {
  if (conn) {
    conn->error_code = code;
    snprintf(conn->error_message, sizeof conn->error_message, "%s", message ? message : "");
    conn->error_pos = 0;
  }
  return code;
}

void clear_error(tagVXSQLCONN *conn) {
  if (!conn) return;
  conn->error_code = 0;
  conn->error_pos = 0;
  conn->error_message[0] = '\0';
}

// A setting of abc with preserved cursors gives "SSL=abc:PRSRVCUR=ON:". With neither option the
// text is empty.
void compose_options(const tagVXSQLCONN *conn, char out[2000]) {
  out[0] = '\0';
  // vxsqlSetSSL keeps the setting short enough for both items.
  if (conn->ssl) snprintf(out, 2000, "SSL=%s:", conn->ssl);
  if (conn->flags & kConnPreserveCursor) strcat(out, "PRSRVCUR=ON:");
}

tm_hdl_t *cur_tm(sql_env_t *env) { return zm_get_curtmhdl(env); }
db_hdl_t *cur_db(sql_env_t *env) { return zm_get_curdbhdl(env); }

namespace {
// Gives null when the current database has no slot or no request handle. The three read-ahead
// calls below then do nothing.
dnw_nethdl_t *net_of(sql_env_t *env) {
  db_zm_hdl_t *d = env ? env->slot_of(zm_get_curdbhdl(env)) : nullptr;
  return d && d->rq() ? d->rq()->nethdl() : nullptr;
}
}  // namespace

void api_allow_ahead(sql_env_t *env, const void *owner) {
  if (dnw_nethdl_t *n = net_of(env)) n->dsn_allow_ahead(owner);
}
void api_send_ahead(sql_env_t *env, const void *owner) {
  if (dnw_nethdl_t *n = net_of(env)) (void)n->dsn_send_ahead(owner);
}
void api_forget_ahead(sql_env_t *env, const void *owner) {
  if (dnw_nethdl_t *n = net_of(env)) n->dsn_forget_ahead(owner);
}

}  // namespace vxsql

using namespace vxsql;

namespace {

// The options text: "SSL=" setting ":" and "PRSRVCUR=ON:" in 2,000 bytes.
constexpr size_t kOptionsSize = 2000;
// The fixed part takes 4 bytes for "SSL=", 1 for its colon, 12 for "PRSRVCUR=ON:" and 1 for the
// terminator. These 18 bytes leave room for a setting of 1982 characters.
constexpr size_t kOptionsFixed = sizeof "SSL=" - 1 + 1 + sizeof "PRSRVCUR=ON:" - 1 + 1;

char *copy_text(const char *s) {
  const size_t n = strlen(s) + 1;
  char *p = static_cast<char *>(malloc(n));
  if (p) memcpy(p, s, n);
  return p;
}

}  // namespace

extern "C" {

// Calloc leaves the flags at zero, so a new handle is not connected and has autocommit off. The
// command list is allocated only once the environment exists.
tagVXSQLCONN *vxsqlNewConnection(void) {
  auto *c = static_cast<tagVXSQLCONN *>(calloc(1, sizeof(tagVXSQLCONN)));
  if (!c) return nullptr;
  tpe_sqlc_clear(&c->ca);
  if (zm_alloc_sqlenv(&c->env) != 0 || !c->env || !(c->commands = vxsqlListAlloc())) {
    zm_free_sqlenv(c->env);
    free(c);
    return nullptr;
  }
  return c;
}

int vxsqlSetSSL(tagVXSQLCONN *conn, const char *setting) {
  if (!conn) return kApiBadArg;
  // A setting the options text cannot hold is refused whether connected
  // or not: nothing is cut, nothing written past the text.
  if (setting && strlen(setting) > kOptionsSize - kOptionsFixed)
    return record_error(conn, kApiBadArg, "Invalid parameter passed to vxsqlSetSSL");
  if (conn->flags & kConnConnected) return record_error(conn, kApiActive, "SQL connection already active");
  // The old setting goes first, so after a failed copy the connection has none. A null setting
  // just removes it.
  free(conn->ssl);
  conn->ssl = nullptr;
  if (!setting) return 0;
  conn->ssl = copy_text(setting);
  if (!conn->ssl) return record_error(conn, kApiNoMemory, "Not enough memory to allocate connection properties");
  // A drive letter's ":" would end the option: it travels as "*".
  char *colon = strchr(conn->ssl, ':');
  // Only a colon in second place is replaced: "C:\cert" becomes "C*\cert".
  if (colon == conn->ssl + 1) *colon = '*';
  return 0;
}

// The option takes effect when vxsqlConnect composes its text, so it cannot change while
// connected. Only the lowest bit of the switch counts.
int vxsqlSetPreserveCursor(tagVXSQLCONN *conn, int on) {
  if (!conn) return kApiBadArg;
  if (conn->flags & kConnConnected) return record_error(conn, kApiActive, "SQL connection already active");
  if (on & 1) conn->flags |= kConnPreserveCursor;
  else conn->flags &= static_cast<uint8_t>(~kConnPreserveCursor);
  return 0;
}

// A connected handle is disconnected first, which rolls back its open transaction. If that fails,
// the call stops there. The new names stay on the handle even when the connect fails, but the
// password is not kept.
int vxsqlConnect(tagVXSQLCONN *conn, const char *database, const char *user, const char *password) {
  if (!conn) return kApiBadArg;
  if (!database || !user || !password)
    return record_error(conn, kApiBadArg, "Invalid parameter passed to vxsqlConnect");
  if (conn->flags & kConnConnected) {
    const int rc = vxsqlDisconnect(conn);
    if (rc != 0) return rc;
  }
  // Both copies exist before the old names are freed, so running out of memory leaves the handle's
  // names as they were.
  char *db = copy_text(database), *us = copy_text(user);
  if (!db || !us) {
    free(db);
    free(us);
    return record_error(conn, kApiNoMemory, "Not enough memory to allocate connection properties");
  }
  free(conn->database);
  free(conn->user);
  conn->database = db;
  conn->user = us;
  char options[kOptionsSize] = {};
  compose_options(conn, options);
  zm_sqlconnect(conn->env, database, nullptr, user, password, options, &conn->ca);
  const int rc = _vxsqlCheckError(conn);
  if (rc == 0) conn->flags |= kConnConnected;
  return rc;
}

// Closes the open commands, rolls back uncommitted work and then leaves the database. A failure in
// one of the last three steps returns early with the connected flag still set, so the caller can
// try again.
int vxsqlDisconnect(tagVXSQLCONN *conn) {
  if (!conn) return kApiBadArg;
  if (!(conn->flags & kConnConnected)) return 0;
  const int n = conn->commands->count;
  for (int i = 0; i < n && i < conn->commands->count; ++i) {
    auto *cmd = static_cast<tagVXSQLCMD *>(conn->commands->items[i]);
    if (cmd && cmd->cursors && (cmd->flags & kCmdOpen)) vxsqlClose(cmd);
  }
  zm_tm_mark_abort(conn->env, cur_tm(conn->env), &conn->ca);
  int rc = _vxsqlCheckError(conn);
  if (rc != 0) return rc;
  zm_tm_end_trans(conn->env, cur_tm(conn->env), &conn->ca);
  rc = _vxsqlCheckError(conn);
  if (rc != 0) return rc;
  // The name passed on is what follows the last colon: "srv:sales" gives "sales", and a text
  // without a colon is used whole.
  const char *colon = strrchr(conn->database, ':');
  const char *name = colon ? colon + 1 : conn->database;
  zm_sql_disconnect(conn->env, 0, name, &conn->ca);
  rc = _vxsqlCheckError(conn);
  if (rc == 0) conn->flags &= static_cast<uint8_t>(~kConnConnected);
  return rc;
}

// Commands and cursors outlive the connection as detached handles, and their owner still has to
// free them. A null conn in a command tells vxsqlFreeCommand and vxsqlClose to stay away from the
// environment released here.
void vxsqlFreeConnection(tagVXSQLCONN *conn) {
  if (!conn) return;
  for (int i = 0; i < conn->commands->count; ++i) {
    auto *cmd = static_cast<tagVXSQLCMD *>(conn->commands->items[i]);
    if (!cmd) continue;
    // Without a connection there is nothing to close on the server, so just the flag is dropped.
    if (!(conn->flags & kConnConnected)) cmd->flags &= static_cast<uint8_t>(~kCmdOpen);
    else if (cmd->flags & kCmdOpen) vxsqlClose(cmd);
    // The statement must go while the environment still exists, since vxsqlFreeCommand skips it
    // once conn is null.
    if (cmd->stmt) zm_release_cursor(conn->env, &cmd->stmt);
    if (cmd->cursors)
      for (int k = 0; k < cmd->cursors->count; ++k) {
        auto *cur = static_cast<tagVXSQLCURSOR *>(cmd->cursors->items[k]);
        if (cur) {
          cur->cmd = nullptr;
          cur->stmt = nullptr;
        }
      }
    cmd->conn = nullptr;
  }
  vxsqlListFree(conn->commands);
  conn->commands = vxsqlListAlloc();  // vxsqlDisconnect walks it
  // The disconnect needs the environment and the database name, so both are freed after it. Its
  // result is not used, and the handle goes either way.
  if (conn->flags & kConnConnected) vxsqlDisconnect(conn);
  vxsqlListFree(conn->commands);
  free(conn->database);
  free(conn->user);
  free(conn->ssl);
  zm_free_sqlenv(conn->env);
  free(conn);
}

int vxsqlAttach(tagVXSQLCONN *) { return kApiNotHere; }
int vxsqlDetach(tagVXSQLCONN *) { return kApiNotHere; }

// The string belongs to the handle and lasts until the next vxsqlConnect replaces it or the
// connection is freed.
const char *vxsqlGetDatabase(tagVXSQLCONN *conn) { return conn ? conn->database : nullptr; }
const char *vxsqlGetUsername(tagVXSQLCONN *conn) { return conn ? conn->user : nullptr; }
const char *vxsqlGetPassword(tagVXSQLCONN *) { return nullptr; }
int vxsqlIsActiveConn(tagVXSQLCONN *conn) { return conn && (conn->flags & kConnConnected) ? 1 : 0; }
int vxsqlIsUnicodeLib(void) { return 0; }

int vxsqlCleanPooled(tagVXSQLCONN *conn) {
  if (!conn) return kApiBadArg;
  if (!(conn->flags & kConnConnected)) return 0;
  px_sqlpoolcleanup(conn->env, cur_tm(conn->env), cur_db(conn->env), &conn->ca);
  return _vxsqlCheckError(conn);
}

// Nothing is sent to the server. The call just checks the handle.
int vxsqlBegin(tagVXSQLCONN *conn) { return conn ? 0 : kApiBadArg; }

// Ending a transaction that was not marked for abort commits it. Success does not clear an earlier
// recorded error.
int vxsqlCommit(tagVXSQLCONN *conn) {
  if (!conn) return kApiBadArg;
  if (!(conn->flags & kConnConnected)) return record_error(conn, kApiNotActive, "SQL connection not active");
  // Blocks read ahead stay: this library's cursors outlive the
  // transaction (PRSRVCUR), and the next ones are those blocks.
  zm_tm_end_trans(conn->env, cur_tm(conn->env), &conn->ca);
  return _vxsqlCheckError(conn);
}

// The mark has to come before the end, because the end call alone is what vxsqlCommit uses to
// commit. If marking fails, the transaction is not ended here.
int vxsqlAbort(tagVXSQLCONN *conn) {
  if (!conn) return kApiBadArg;
  if (!(conn->flags & kConnConnected)) return record_error(conn, kApiNotActive, "SQL connection not active");
  zm_tm_mark_abort(conn->env, cur_tm(conn->env), &conn->ca);
  const int rc = _vxsqlCheckError(conn);
  if (rc != 0) return rc;
  zm_tm_end_trans(conn->env, cur_tm(conn->env), &conn->ca);
  return _vxsqlCheckError(conn);
}

int vxsqlSetIsolationLevel(tagVXSQLCONN *conn, int level) {
  if (!conn) return kApiBadArg;
  zm_tm_set_level(conn->env, level, &conn->ca);
  return _vxsqlCheckError(conn);
}

int vxsqlGetIsolationLevel(tagVXSQLCONN *conn) { return conn ? zm_tm_get_level(conn->env) : 0; }

int vxsqlGetAutoCommit(tagVXSQLCONN *conn) { return conn && (conn->flags & kConnAutocommit) ? 1 : 0; }

// Only the lowest bit counts, so 1 turns the switch on and 2 turns it off. Work already pending is
// neither committed nor aborted by the change.
int vxsqlSetAutoCommit(tagVXSQLCONN *conn, int on) {
  if (!conn) return kApiBadArg;
  if (on & 1) conn->flags |= kConnAutocommit;
  else conn->flags &= static_cast<uint8_t>(~kConnAutocommit);
  return 0;
}

int vxsqlClearAutoCommit(tagVXSQLCONN *conn) { return vxsqlSetAutoCommit(conn, 0); }

int vxsqlSetTypeCheckOnGet(tagVXSQLCONN *conn, int on) {
  if (!conn) return kApiBadArg;
  if (on & 1) conn->flags |= kConnCheckTypes;
  else conn->flags &= static_cast<uint8_t>(~kConnCheckTypes);
  return 0;
}

int vxsqlGetError(tagVXSQLCONN *conn) { return conn ? conn->error_code : 0; }
// The text lives in the handle's own buffer, so a later error or a clear changes what the pointer
// shows.
const char *vxsqlGetErrorMessage(tagVXSQLCONN *conn) { return conn ? conn->error_message : nullptr; }
int vxsqlGetErrorPos(tagVXSQLCONN *conn) { return conn ? conn->error_pos : 0; }
void vxsqlClearError(tagVXSQLCONN *conn) { clear_error(conn); }

}  // extern "C"
