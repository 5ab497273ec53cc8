// Direct API commands: the statement identifier, prepare with the
// parameter describe, execute for queries, procedure calls, other
// statements and batches, direct execution, close and batch rows.
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <atomic>

#include "sqlclient/internal/sqlda_owner.h"
#include "sqlclient/internal/vxsql_api.h"

using namespace vxsql;

namespace {

// The first four bytes of every statement identifier: at least one more
// at every prepare, and never behind the clock.
std::atomic<uint32_t> g_uuid_counter{0};

// The counter takes the larger of the clock and its own value plus one. With the counter at 100
// and the clock at 500 it becomes 500, and a second prepare within that second gets 501. The
// exchange puts the current counter in c when another thread got in first, so the loop works out
// next again from the fresh value.
void gen_uuid(tagVXSQLCMD *cmd) {
  const uint32_t t = static_cast<uint32_t>(time(nullptr));
  uint32_t c = g_uuid_counter.load();
  uint32_t next;
  do {
    next = c < t ? t : c + 1;
  } while (!g_uuid_counter.compare_exchange_weak(c, next));
  unsigned char b[16] = {};
  b[0] = static_cast<unsigned char>(next), b[1] = static_cast<unsigned char>(next >> 8);
  b[2] = static_cast<unsigned char>(next >> 16), b[3] = static_cast<unsigned char>(next >> 24);
  const uintptr_t a = reinterpret_cast<uintptr_t>(cmd);
  // The low 16 bits of the command's address go into time_mid beside the counter.
  b[4] = static_cast<unsigned char>(a), b[5] = static_cast<unsigned char>(a >> 8);
  b[8] = 2;
  b[9] = 1;  // the 32-bit value 1, little-endian
  // The identifier's members hold these bytes in host order.
  tpe_uuid__t &u = cmd->stmt_id;
  u.time_low = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
               static_cast<uint32_t>(b[3]) << 24;
  u.time_mid = static_cast<uint16_t>(b[4] | b[5] << 8);
  u.time_hi = 0;
  memcpy(u.node, b + 8, 8);
}

// Value buffers exist only when kCmdParamsAlloc is set, and they go before the descriptor that
// points to them. Clearing the pointer and the flag makes a second call harmless and keeps the
// flag from being applied to a later descriptor without buffers.
void free_params(tagVXSQLCMD *cmd) {
  if (!cmd->params) return;
  if (cmd->flags & kCmdParamsAlloc) vxsqlFreeSqldaData(cmd->params);
  sqld_free(cmd->params);
  cmd->params = nullptr;
  cmd->flags &= static_cast<uint8_t>(~kCmdParamsAlloc);
}

// The command's cursors lose the statement record with it.
void release_stmt(tagVXSQLCMD *cmd) {
  if (cmd->stmt) zm_release_cursor(cmd->env, &cmd->stmt);
  cmd->stmt = nullptr;
  for (int i = 0; cmd->cursors && i < cmd->cursors->count; ++i) {
    auto *cur = static_cast<tagVXSQLCURSOR *>(cmd->cursors->items[i]);
    if (cur) cur->stmt = nullptr;
  }
}

// A command's commit or abort after an execution, by the connection's
// autocommit switch.
int after_success(tagVXSQLCMD *cmd) {
  // _vxsqlCheckError leaves an old error in place on success, so it has to be cleared here. The
  // result is then 0 or the commit's own code.
  clear_error(cmd->conn);
  if (cmd->conn->flags & kConnAutocommit) return vxsqlCommit(cmd->conn);
  return 0;
}
// The code is taken before the abort, because vxsqlAbort writes its outcome to the same sqlca. The
// caller gets the statement's code even if the abort fails too.
int after_failure(tagVXSQLCMD *cmd) {
  const int code = _vxsqlCheckError(cmd->conn);
  if (cmd->conn->flags & kConnAutocommit) vxsqlAbort(cmd->conn);
  return code;
}

// This is a plain character scan, so a mark inside a literal such as '12:30' counts as well.
// vxsqlPrepareBatch then runs the describe and accepts an answer of zero parameters.
bool has_markers(const char *text) { return strchr(text, '?') || strchr(text, ':'); }

}  // namespace

namespace vxsql {

// Adds up the row results that the server left in one item, sqllen bytes apart. Results 2, 0 and 3
// give 5. The first negative value ends the walk and is returned in place of the sum. An item that
// is out of range or has no buffer gives 0. The values are copied out with memcpy, so their
// alignment does not matter.
int32_t batch_affected(const sqlda *a, int item, int rows) {
  int32_t sum = 0;
  if (!a || item < 0 || item >= a->sqln || !a->sqldata[item]) return 0;
  for (int r = 0; r < rows; ++r) {
    int32_t v;
    memcpy(&v, a->sqldata[item] + static_cast<size_t>(a->sqllen[item]) * static_cast<size_t>(r), 4);
    if (v < 0) return v;
    sum += v;
  }
  return sum;
}

// On entry n is the number of parameters to make room for, on return the number the server
// reported. A batch gets one item more, which stays outside sqld and so has the index n. The
// descriptor belongs to the command from here on, even when the describe fails, and free_params
// releases it.
int vxsqlDescribeInput(tagVXSQLCMD *cmd, int *n, int batch_size) {
  free_params(cmd);
  if (*n <= 0) return 0;
  sqlda *a = sqld_alloc(batch_size > 1 ? *n + 1 : *n, 65);
  if (!a) return kApiNoMemory;
  cmd->params = a;
  zm_sqldescribe_param(cmd->env, cur_tm(cmd->env), cur_db(cmd->env), cmd->stmt, a, cmd->ca);
  if (cmd->ca->sqlcode != 0) return cmd->ca->sqlcode;
  *n = a->sqld;
  if (*n >= 1 && batch_size > 1 && *n < a->sqln) {
    // The server answers each batch row's count (or code) in this item.
    a->sqltype[*n] = TPE_INTEGER;
    // Four bytes is both the distance between rows and the size that batch_affected reads.
    a->sqllen[*n] = 4;
    a->sqlbuflen[*n] = 4;
    a->sqlprecision[*n] = 10;
    a->sqlparammode[*n] = 4;
  }
  return 0;
}

}  // namespace vxsql

extern "C" {

// The command borrows the connection's environment and sqlca, so its calls overwrite the outcome
// of earlier calls on the same connection. Values needed later must be read before the next call.
// If the command cannot be added to the connection's list, nothing of it is kept.
tagVXSQLCMD *vxsqlNewCommand(tagVXSQLCONN *conn) {
  if (!conn) return nullptr;
  auto *cmd = static_cast<tagVXSQLCMD *>(calloc(1, sizeof(tagVXSQLCMD)));
  if (!cmd) return nullptr;
  cmd->cursors = vxsqlListAlloc();
  if (!cmd->cursors || vxsqlListAdd(conn->commands, cmd) < 0) {
    vxsqlListFree(cmd->cursors);
    free(cmd);
    return nullptr;
  }
  cmd->conn = conn;
  cmd->ca = &conn->ca;
  cmd->env = conn->env;
  cmd->tuple_count = 32;
  cmd->batch_size = 1;
  cmd->cursor_type = 1;
  cmd->param_count = -1;
  return cmd;
}

// The close comes first because it still needs the statement. A null conn means that
// vxsqlFreeConnection ran earlier and released the statement with its environment, so the server
// side is skipped. Cursor handles are not freed here, just cut loose from the command and its
// statement.
void vxsqlFreeCommand(tagVXSQLCMD *cmd) {
  if (!cmd) return;
  if ((cmd->flags & kCmdOpen) && cmd->conn) vxsqlClose(cmd);
  free(cmd->text);
  free_params(cmd);
  if (cmd->conn) release_stmt(cmd);
  for (int i = 0; i < cmd->cursors->count; ++i) {
    auto *cur = static_cast<tagVXSQLCURSOR *>(cmd->cursors->items[i]);
    if (cur) {
      cur->cmd = nullptr;
      cur->stmt = nullptr;
    }
  }
  vxsqlListFree(cmd->cursors);
  if (cmd->conn) vxsqlListRemove(cmd->conn->commands, cmd);
  free(cmd);
}

int vxsqlPrepare(tagVXSQLCMD *cmd, const char *text) { return vxsqlPrepareBatch(cmd, text, 1); }

int vxsqlPrepareBatch(tagVXSQLCMD *cmd, const char *text, long batch_size) {
  if (!text || !cmd || !cmd->conn) return kApiBadArg;
  // The batch size ends up between 1 and 32767, which fits the 16-bit sqlarrsz: 0 becomes 1 and
  // 40000 becomes 32767.
  if (batch_size < 1 || batch_size > 32767) batch_size = batch_size < 1 ? 1 : 32767;
  // The state flags drop before the first step that can fail, so a failed prepare leaves a command
  // that vxsqlExecute refuses.
  cmd->flags &= static_cast<uint8_t>(~(kCmdPrepared | kCmdExecuted | kCmdIsSelect | kCmdIsCall));
  cmd->param_count = -1;
  const size_t len = strlen(text);
  // The buffer is kept while the text and its terminator fit. A text of 10 characters needs a size
  // of 11, so a size of 10 is replaced. After a failed allocation the size is 0, which makes the
  // next prepare allocate again.
  if (len >= static_cast<size_t>(cmd->text_size)) {
    free(cmd->text);
    cmd->text = static_cast<char *>(calloc(1, len + 1));
    cmd->text_size = cmd->text ? static_cast<int32_t>(len + 1) : 0;
    if (!cmd->text) return record_error(cmd->conn, kApiNoMemory, "Not enough memory to allocate command buffer");
  }
  memcpy(cmd->text, text, len + 1);
  sql_env_t *env = cmd->env;
  zm_sql_chk_connection(env, cmd->ca);
  int rc = _vxsqlCheckError(cmd->conn);
  if (rc != 0) return rc;
  gen_uuid(cmd);
  release_stmt(cmd);
  zm_set_cursor(env, cur_tm(env), cur_db(env), &cmd->stmt, &cmd->stmt_id, cmd->cursor_type, cmd->text, cmd->ca);
  if ((rc = _vxsqlCheckError(cmd->conn)) != 0) return rc;
  // From here on a failure must also release the new statement and take it away from the command's
  // cursors.
  auto fail = [&](int code) {
    release_stmt(cmd);
    return code;
  };
  zm_set_cursorname(cmd->stmt, nullptr, cmd->ca);
  if ((rc = _vxsqlCheckError(cmd->conn)) != 0) return fail(rc);
  if (cmd->timeout > 0) zm_set_query_timeout(cur_db(env), cmd->stmt, cmd->timeout);
  zm_sqlprepare(env, cur_tm(env), cur_db(env), cmd->stmt, cmd->ca);
  if ((rc = _vxsqlCheckError(cmd->conn)) != 0) return fail(rc);
  // kind points into the sqlca, so the statement is classified before zm_sqldeclare gets that same
  // block.
  const char *kind = cmd->ca->dynamic_function;
  if (strcasecmp(kind, "SELECT") == 0 || strcasecmp(kind, "SELECT FOR UPDATE") == 0) cmd->flags |= kCmdIsSelect;
  else if (strcasecmp(kind, "CALL PROCEDURE") == 0) cmd->flags |= kCmdIsCall;
  zm_sqldeclare(env, cur_tm(env), cur_db(env), cmd->stmt, nullptr, cmd->ca);
  if ((rc = _vxsqlCheckError(cmd->conn)) != 0) return fail(rc);
  free_params(cmd);
  // Without parameters there are no rows to fill, so the requested batch size falls back to 1.
  if (!has_markers(cmd->text)) {
    cmd->batch_size = 1;
    cmd->batch_index = 0;
    cmd->flags |= kCmdPrepared;
    return 0;
  }
  if (batch_size > 1 && (cmd->flags & (kCmdIsSelect | kCmdIsCall))) return fail(kApiNotHere);
  // The first describe guesses one parameter. If the server reports another number, the second
  // describe runs with that many: for a batch with 3 parameters, the first descriptor has 2 items
  // and the second has 4, the last for the row counts. A negative number is taken by its
  // magnitude.
  int n = 1;
  rc = vxsqlDescribeInput(cmd, &n, static_cast<int>(batch_size));
  if (rc != 0) return fail(rc);
  if (n != 1) {
    int m = n < 0 ? -n : n;
    rc = vxsqlDescribeInput(cmd, &m, static_cast<int>(batch_size));
    if (rc != 0) return fail(rc);
  }
  if (!cmd->params || cmd->params->sqld <= 0) {
    cmd->flags |= kCmdPrepared;
    return 0;
  }
  cmd->params->sqlarrsz = static_cast<int16_t>(batch_size);
  // kCmdParamsAlloc is not set yet, so free_params would leave partly allocated buffers behind.
  // They are freed by hand here.
  if (vxsqlAllocSqldaData(cmd->params) != 0) {
    vxsqlFreeSqldaData(cmd->params);
    sqld_free(cmd->params);
    cmd->params = nullptr;
    return fail(kApiNoMemory);
  }
  cmd->flags |= kCmdParamsAlloc | kCmdPrepared;
  cmd->batch_size = static_cast<int32_t>(batch_size);
  cmd->batch_index = 0;
  return 0;
}

int vxsqlExecute(tagVXSQLCMD *cmd, tagVXSQLCURSOR **cursor) {
  if (!cmd) return kApiBadArg;
  if (!cmd->conn) return kApiBadArg;
  if (!(cmd->flags & kCmdPrepared) || ((cmd->flags & (kCmdIsSelect | kCmdIsCall)) && !cursor))
    return record_error(cmd->conn, kApiBadArg, "Invalid SQL command handle");
  sql_env_t *env = cmd->env;
  // Blocks read ahead for an earlier result are not this execution's.
  api_forget_ahead(env, nullptr);
  cmd->affected = 0;
  cmd->flags &= static_cast<uint8_t>(~(kCmdOpen | kCmdExecuted));
  if (cursor) *cursor = nullptr;
  sqlda *in = cmd->params && cmd->params->sqld > 0 ? cmd->params : nullptr;
  int rows = 1;
  // A batch sends the rows claimed through vxsqlNextBatchItem, not its full size: with a size of
  // 100 and 3 rows claimed, sqlarrsz becomes 3. The index then returns to 0, so the next batch
  // starts at its first row.
  if (cmd->params && cmd->batch_size != 1) {
    rows = cmd->batch_index < cmd->batch_size ? cmd->batch_index : cmd->batch_size;
    cmd->params->sqlarrsz = static_cast<int16_t>(rows);
  }
  cmd->batch_index = 0;
  // A batch without a filled row has nothing to send.
  if (cmd->params && cmd->batch_size != 1 && rows == 0) {
    cmd->flags |= kCmdExecuted;
    return after_success(cmd);
  }
  int code;
  // A procedure is executed first and then described to learn whether it returns columns. With
  // none, the work ends here. Otherwise the command also becomes a query and goes on to the open
  // below. Under autocommit the commit comes before that open.
  if (cmd->flags & kCmdIsCall) {
    zm_sqlexecute(env, cur_tm(env), cur_db(env), cmd->stmt, in, cmd->ca);
    if (cmd->ca->sqlcode != 0) return after_failure(cmd);
    cmd->flags |= kCmdExecuted;
    // The count is read now because the describe below reuses the sqlca.
    cmd->affected = cmd->ca->sqlerrd[2];
    sqlda *d = sqld_alloc(1, 65);
    if (!d) {
      record_error(cmd->conn, kApiNoMemory, "Not enough memory");
      if (cmd->conn->flags & kConnAutocommit) vxsqlAbort(cmd->conn);
      return kApiNoMemory;
    }
    zm_sqldescribe(env, cur_tm(env), cur_db(env), cmd->stmt, d, cmd->ca);
    const int columns = d->sqld;
    sqld_free(d);
    if (cmd->ca->sqlcode != 0) return after_failure(cmd);
    clear_error(cmd->conn);
    if (cmd->conn->flags & kConnAutocommit) {
      const int rc = vxsqlCommit(cmd->conn);
      if (rc != 0) return rc;
    }
    if (columns == 0) return 0;
    cmd->flags |= kCmdIsSelect;
  }
  if (cmd->flags & kCmdIsSelect) {
    zm_sqlopen(env, cur_tm(env), cur_db(env), cmd->stmt, in, cmd->ca);
    // This code gets one close and one more open. The check below judges the second outcome.
    if (cmd->ca->sqlcode == -20038) {
      zm_sqlclose(env, cur_tm(env), cur_db(env), cmd->stmt, cmd->ca);
      zm_sqlopen(env, cur_tm(env), cur_db(env), cmd->stmt, in, cmd->ca);
    }
    if (cmd->ca->sqlcode != 0) {
      code = record_error(cmd->conn, cmd->ca->sqlcode, cmd->ca->sqlerrmc);
      return code;
    }
    cmd->flags |= kCmdOpen;
    cmd->affected = cmd->cursor_type == 2 ? cmd->ca->sqlerrd[2] : 0;
    tagVXSQLCURSOR *c = vxsqlNewCursor(cmd);
    if (!c) {
      if (cmd->conn->error_code != 0) return cmd->conn->error_code;
      return record_error(cmd->conn, kApiNoMemory, "Not enough memory to allocate SQL cursor handle");
    }
    *cursor = c;
    return 0;
  }
  // Long values travel apart (vxsqlSetBlob): their items go as nulls.
  if (in)
    for (int i = 0; i < in->sqld; ++i)
      if (is_long_type(in->sqltype[i]) && in->sqlind[i])
        for (int r = 0; r < (in->sqlarrsz > 0 ? in->sqlarrsz : 1); ++r) in->sqlind[i][r] = -1;
  // With a single claimed row the plain execute is used, and the count comes from sqlerrd instead
  // of the extra item.
  const bool batch = in && in->sqlarrsz > 1;
  if (batch) zm_sqlexecutebatch(env, cur_tm(env), cur_db(env), cmd->stmt, in, cmd->ca);
  else zm_sqlexecute(env, cur_tm(env), cur_db(env), cmd->stmt, in, cmd->ca);
  code = cmd->ca->sqlcode;
  // Code 100 means that no row was found. It counts as success with 0 rows, including the commit
  // under autocommit.
  if (code == 100) {
    cmd->flags |= kCmdExecuted;
    cmd->affected = 0;
    return after_success(cmd);
  }
  if (code == 0) cmd->flags |= kCmdExecuted;
  // This runs for a failed batch too, so affected may then hold the negative code of the first
  // failed row. It must come before after_failure, whose abort may change the sqlca.
  if (batch && cmd->params->sqld < cmd->params->sqln)
    cmd->affected = batch_affected(cmd->params, cmd->params->sqld, rows);
  else
    cmd->affected = code == 0 ? cmd->ca->sqlerrd[2] : 0;
  if (code == 0) return after_success(cmd);
  return after_failure(cmd);
}

// Prepares, executes and releases the statement in one call, so the command is not prepared
// afterwards. The null check follows vxsqlPrepare because that call already returns the right code
// for a null command.
int vxsqlExecuteDirect(tagVXSQLCMD *cmd, const char *text) {
  int rc = vxsqlPrepare(cmd, text);
  if (!cmd || !cmd->conn) return rc;
  sql_env_t *env = cmd->env;
  if (rc == 0) {
    zm_sqlexecute(env, cur_tm(env), cur_db(env), cmd->stmt, cmd->params, cmd->ca);
    rc = _vxsqlCheckError(cmd->conn);
    if (rc == 100) rc = 0;
    if (rc == 0) {
      cmd->flags |= kCmdExecuted;
      cmd->affected = cmd->ca->sqlcode == 100 ? 0 : cmd->ca->sqlerrd[2];
      if (cmd->conn->flags & kConnAutocommit) rc = vxsqlCommit(cmd->conn);
    } else {
      cmd->flags &= static_cast<uint8_t>(~kCmdExecuted);
      cmd->affected = 0;
      if (cmd->conn->flags & kConnAutocommit) vxsqlAbort(cmd->conn);
    }
  }
  if (cmd->stmt) {
    // The close writes to the shared sqlca. The copy puts back the outcome of the steps before it,
    // which is what the caller wants to see.
    sqlca_t keep = *cmd->ca;
    zm_sqlclose(env, cur_tm(env), cur_db(env), cmd->stmt, cmd->ca);
    *cmd->ca = keep;
    release_stmt(cmd);
    cmd->flags &= static_cast<uint8_t>(~kCmdOpen);
  }
  cmd->flags &= static_cast<uint8_t>(~kCmdPrepared);
  return rc;
}

// Closing a command that is not open succeeds and does nothing. Otherwise the statement is
// released whether or not the server's close worked, so the command needs a new prepare before its
// next execution.
int vxsqlClose(tagVXSQLCMD *cmd) {
  if (!cmd) return kApiBadArg;
  if (!(cmd->flags & kCmdOpen)) return 0;
  if (!cmd->conn) {
    cmd->flags &= static_cast<uint8_t>(~kCmdOpen);
    return 0;
  }
  sql_env_t *env = cmd->env;
  zm_sqlclose(env, cur_tm(env), cur_db(env), cmd->stmt, cmd->ca);
  const int code = cmd->ca->sqlcode;
  if (code != 0) {
    record_error(cmd->conn, code, cmd->ca->sqlerrmc);
  } else {
    cmd->flags &= static_cast<uint8_t>(~(kCmdPrepared | kCmdExecuted));
    clear_error(cmd->conn);
  }
  cmd->conn->error_pos = 0;
  cmd->flags &= static_cast<uint8_t>(~kCmdOpen);
  release_stmt(cmd);
  return code;
}

long vxsqlAffectedRows(tagVXSQLCMD *cmd) { return cmd ? cmd->affected : 0; }
long vxsqlGetTimeout(tagVXSQLCMD *cmd) { return cmd ? cmd->timeout : kApiBadArg; }
int vxsqlSetTimeout(tagVXSQLCMD *cmd, long seconds) {
  if (!cmd || seconds < 0) return kApiBadArg;
  cmd->timeout = static_cast<int32_t>(seconds > 0x7FFFFFFF ? 0x7FFFFFFF : seconds);
  return 0;
}
long vxsqlGetTupleCount(tagVXSQLCMD *cmd) { return cmd ? cmd->tuple_count : kApiBadArg; }
int vxsqlSetTupleCount(tagVXSQLCMD *cmd, long rows) {
  if (!cmd || rows <= 0) return kApiBadArg;
  // A block's rows are counted in 16 bits on the wire.
  cmd->tuple_count = static_cast<int32_t>(rows > 32767 ? 32767 : rows);
  return 0;
}
int vxsqlIsSelect(tagVXSQLCMD *cmd) { return cmd && (cmd->flags & kCmdIsSelect) ? 1 : 0; }
int vxsqlIsProcedureCall(tagVXSQLCMD *cmd) { return cmd && (cmd->flags & kCmdIsCall) ? 1 : 0; }
int vxsqlGetScrollableCursor(tagVXSQLCMD *cmd) { return cmd && cmd->cursor_type == 2 ? 1 : 0; }
// The type is handed over when the statement is created, so a prepared command refuses the change.
// Only the low byte of the switch counts: 1 and 257 turn scrolling on, 2 turns it off.
int vxsqlSetScrollableCursor(tagVXSQLCMD *cmd, int on) {
  if (!cmd) return kApiBadArg;
  if (cmd->flags & kCmdPrepared) return kApiNotHere;
  cmd->cursor_type = (on & 0xFF) == 1 ? 2 : 1;
  return 0;
}

// Returns the number of the claimed row, starting at 1, or -1 when the batch is full. A size of 3
// gives 1, 2, 3 and then -1. vxsqlExecute takes the last number as its row count.
long vxsqlNextBatchItem(tagVXSQLCMD *cmd) {
  if (!cmd) return -1;
  if (cmd->batch_index + 1 <= cmd->batch_size) return ++cmd->batch_index;
  return -1;
}

}  // extern "C"
