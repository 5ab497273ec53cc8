// Direct API cursors: the result describe, blocks of rows, column
// metadata, the typed getters with their conversions, and long values
// read in pieces.
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "sqlclient/internal/sqlda_owner.h"
#include "sqlclient/internal/vxsql_api.h"

using namespace vxsql;

namespace {

// A cursor made by vxsqlNewDACursor has no command, so its connection is null here, as it is for a
// null cursor.
tagVXSQLCONN *conn_of(const tagVXSQLCURSOR *c) { return c && c->cmd ? c->cmd->conn : nullptr; }

// Reads `c` without a test, so callers check the cursor first. The bound is sqld, the described
// columns, which keeps the spare item that vxsqlDescribe may add behind them out of reach of the
// getters.
bool in_range(const tagVXSQLCURSOR *c, int i) { return c->out && i >= 0 && i < c->out->sqld; }

// The standard checks of the metadata calls: false after recording.
bool meta_ok(tagVXSQLCURSOR *c, int i) {
  if (!c) return false;
  if (!c->out) {
    record_error(conn_of(c), kApiBadArg, "Invalid cursor hanlde");
    return false;
  }
  if (i < 0 || i >= c->out->sqld) {
    record_error(conn_of(c), kApiBadArg, "Invalid column number");
    return false;
  }
  return true;
}

// Values are stored by column: each column has one buffer, with its rows sqllen bytes apart. Row 3
// of a column with sqllen 10 starts at byte 30. The caller must have checked the descriptor and
// the index; a column without a buffer gives null.
char *value_at(const tagVXSQLCURSOR *c, int i) {
  if (!c->out->sqldata[i]) return nullptr;
  return c->out->sqldata[i] + static_cast<size_t>(c->row) * static_cast<size_t>(c->out->sqllen[i]);
}

// A column without an indicator array counts as not null. Callers compare with -1, the mark of a
// null value.
int16_t indicator(const tagVXSQLCURSOR *c, int i) {
  return c->out->sqlind && c->out->sqlind[i] ? c->out->sqlind[i][c->row] : 0;
}

// Without a connection the answer is false, so checkType then offers a conversion for unlike types
// instead of refusing them.
bool check_types(const tagVXSQLCURSOR *c) {
  const tagVXSQLCONN *conn = conn_of(c);
  return conn && (conn->flags & kConnCheckTypes);
}

// A get-data piece into `dest` at the value's `offset`: 0 with the count
// delivered (negative for a null value), or the error check's code.
int get_piece(tagVXSQLCURSOR *c, int kind, const char *ref, int length, int offset, void *dest, int *delivered) {
  *delivered = -1;
  sql_env_t *env = c->env;
  zm_sqlgetdata(env, cur_tm(env), cur_db(env), c->stmt, kind, const_cast<char *>(ref), length, offset, dest,
                delivered, c->ca);
  tagVXSQLCONN *conn = conn_of(c);
  // The error check needs a connection. A cursor without one returns the status area's own code,
  // or kApiBadArg when it has no status area either.
  if (conn) return _vxsqlCheckError(conn);
  return c->ca ? c->ca->sqlcode : kApiBadArg;
}

// Chooses the form in which a 16-byte probe is requested. Both callers throw the bytes away and
// use the delivered count alone.
int kind_for_null_test(int t) { return t == 15 || t == 22 ? TPE_BINARY : TPE_CHARACTER; }

// The long value's length, from a 16-byte probe at offset 0.
long long_length(tagVXSQLCURSOR *c, int i) {
  if (c->flags & kCurDaCursor) {
    record_error(conn_of(c), kApiNotHere, "");
    return 0;
  }
  const char *ref = value_at(c, i);
  if (!ref || !c->stmt || indicator(c, i) == -1) return 0;  // a null value's slot may be stale
  // The probe asks for 16 bytes; the spare 8 leave room for the terminator that comes with a text
  // piece.
  unsigned char scratch[16 + 8];
  int delivered = -1;
  const int t = c->out->sqltype[i];
  if (get_piece(c, kind_for_null_test(t), ref, 16, 0, scratch, &delivered) != 0) return 0;
  // A null value, an empty one and a failed probe all come out as length 0, so a caller that must
  // tell them apart needs vxsqlIsColumnNull or the recorded error.
  return delivered < 0 ? 0 : delivered;
}

// Copies a whole text or nothing; a null source counts as an empty text. "abcd" needs a size of 5:
// with 4 the result is kApiTooLong and the buffer stays as it was.
int copy_text(const char *src, char *buffer, int size) {
  if (!buffer || size <= 0) return kApiBadArg;
  const char *s = src ? src : "";
  const size_t n = strlen(s);
  if (n >= static_cast<size_t>(size)) return kApiTooLong;
  memcpy(buffer, s, n + 1);
  return 0;
}

// Shared by the table and base name calls. Unlike the calls that go through meta_ok, it reports a
// bad argument by its return code and records nothing on the connection.
int attr_text(tagVXSQLCURSOR *c, int i, char **texts, char *buffer, int size) {
  if (!c || !c->out || !buffer || size <= 0 || !in_range(c, i)) return kApiBadArg;
  return copy_text(texts ? texts[i] : nullptr, buffer, size);
}

// Repeats get-data pieces into buffer until `size` bytes or the value's end.
int read_long(tagVXSQLCURSOR *c, int kind, const char *ref, void *buffer, int size, int offset, int *total) {
  *total = 0;
  int remaining = size;
  char *out = static_cast<char *>(buffer);
  // A text piece comes with its terminator: it lands in a scratch buffer
  // one byte larger, so that the caller's buffer holds exactly `size`.
  const bool text = kind != TPE_LVARBINARY;
  // One allocation serves all rounds, because the first request is the largest and `remaining`
  // only shrinks.
  std::unique_ptr<char[]> scratch(text ? new (std::nothrow) char[static_cast<size_t>(size) + 1] : nullptr);
  if (text && !scratch) return kApiNoMemory;
  while (remaining > 0) {
    int d = -1;
    char *dest = text ? scratch.get() : out + *total;
    const int rc = get_piece(c, kind, ref, remaining, offset, dest, &d);
    // Pieces that came before the failure stay in the buffer, and *total still counts them.
    if (rc != 0) return rc;
    // Zero bytes mean the end of the value and a negative count means null. Stopping on both also
    // keeps the loop from repeating a request that makes no progress.
    if (d <= 0) break;
    // The count is held to what was asked for, so the copy and the totals stay inside the buffer.
    // With size 100 and a first piece of 60, a reported 60 in the second round is taken as 40.
    if (d > remaining) d = remaining;
    if (text) memcpy(out + *total, scratch.get(), static_cast<size_t>(d));
    *total += d;
    remaining -= d;
    offset += d;
  }
  return 0;
}

}  // namespace

namespace vxsql {

// Decides how a value passes between two types: 0 refuses it, 1 copies the bytes as stored, 2 goes
// through a conversion. An INTEGER read from a SMALLINT column gives 2, or 0 when check_on is 1.
int checkType(int requested, int column, int check_on) {
  // Only the low 16 bits are compared, so a code that arrives sign-extended, such as -1, equals
  // its unsigned form 65535.
  requested &= 0xFFFF;
  column &= 0xFFFF;
  if (requested == column) return 1;
  // This must follow the equality test: a long column can be read as exactly its own type, but it
  // is not paired with or converted to another.
  if (is_long_type(column)) return 0;
  auto pair = [&](int a, int b) { return (requested == a && column == b) || (requested == b && column == a); };
  if (pair(TPE_CHARACTER, TPE_VARCHAR) || pair(TPE_NUMERIC, TPE_MONEY) || pair(TPE_BINARY, TPE_VARBINARY)) return 1;
  return check_on == 1 ? 0 : 2;
}

// On entry *n is the number of columns to make room for, on success the number described. An
// earlier descriptor is dropped first, so the call can be repeated with a larger count. Cursors
// over a caller's area are refused before that, since their descriptor is not the cursor's to
// free.
int vxsqlDescribe(tagVXSQLCURSOR *c, int *n, int tuple_count) {
  if (!c) return kApiBadArg;
  if (c->flags & kCurDaCursor) return kApiNotHere;
  if (c->out) {
    if (c->flags & kCurDataAlloc) vxsqlFreeSqldaData(c->out);
    // The flag belongs to the old descriptor. Left set, it would claim that the new one already
    // has row buffers.
    c->flags &= static_cast<uint8_t>(~kCurDataAlloc);
    sqld_free(c->out);
    c->out = nullptr;
  }
  // A count of zero or less ends here, with the old descriptor gone and c->out null.
  if (*n <= 0) return 0;
  // Block fetches get one item more than the columns: three columns with a tuple_count of 50 make
  // four items.
  c->out = sqld_alloc(tuple_count > 1 ? *n + 1 : *n, 65);
  if (!c->out) return record_error(conn_of(c), kApiNoMemory, "Not enough memory to allocate SQL descriptor area");
  sql_env_t *env = c->env;
  zm_sqldescribe(env, cur_tm(env), cur_db(env), c->stmt, c->out, c->ca);
  const int rc = _vxsqlCheckError(conn_of(c));
  if (rc != 0) return rc;
  // A nonzero code that the error check let pass is still returned, and vxsqlNewCursor takes any
  // nonzero result as a failure.
  if (c->ca->sqlcode != 0) return c->ca->sqlcode;
  c->out->sqlarrsz = static_cast<int16_t>(tuple_count);
  *n = c->out->sqld;
  // Sets up the spare item behind the columns as a 4-byte integer, provided the descriptor has
  // room for it. sqld is not raised, so in_range still rejects its index.
  if (*n >= 1 && tuple_count > 1 && *n < c->out->sqln) {
    c->out->sqltype[*n] = TPE_INTEGER;
    c->out->sqllen[*n] = 4;
  }
  return 0;
}

// Only the warning places change, not sqlcode, so the getter still returns 0. A cursor without a
// status area gets no warning.
void warn_truncated(tagVXSQLCURSOR *c) {
  if (!c->ca) return;
  c->ca->sqlwarn[0] = 'W';
  c->ca->sqlwarn[1] = 'W';
}

int vxsqlGetField(tagVXSQLCURSOR *c, int i, int type, void *dest, int size) {
  const int kind = c ? checkType(type, c->out && in_range(c, i) ? c->out->sqltype[i] : -1, check_types(c) ? 1 : 0) : 0;
  if (kind == 0) {
    record_error(conn_of(c), kApiBadType, "Invalid column type");
    return kApiBadType;
  }
  if (!dest || !c->out || size <= 0 || !in_range(c, i)) return kApiBadArg;
  // A null value leaves `dest` untouched; the return code is the only sign of it.
  if (indicator(c, i) == -1) return kApiNullValue;
  const char *v = value_at(c, i);
  if (!v) return kApiNoBuffer;
  const long len = vxsqlGetColumnLength(c, i);
  const int column = c->out->sqltype[i] & 0xFFFF;
  const bool text_column = column == TPE_CHARACTER || column == TPE_VARCHAR || column == 17 || column == 18;
  // The copy keeps its rule (at most `size` bytes); a text cut by it is
  // reported as the string-truncation warning in the status area (sqlwarn
  // places 0 and 1), so that a caller that checks sees it.
  const size_t stored = text_column ? strnlen(v, static_cast<size_t>(len)) : 0;
  if (kind == 1) {
    memcpy(dest, v, static_cast<size_t>(size < len ? size : len));
    // The terminator counts as part of the text. "hello" read with size 5 arrives with all its
    // letters but no terminator, and warns; size 6 holds it all and does not.
    if (text_column && stored >= static_cast<size_t>(size)) warn_truncated(c);
    return 0;
  }
  const int rc = vxsqlConvert(c->out->sqltype[i], v, static_cast<int>(len), "", type, dest, size);
  const int target = type & 0xFFFF;
  // CHARACTER and VARCHAR columns read as either type were copied above, so this test concerns
  // columns of type 17 or 18 converted to one of them.
  if (rc == 0 && text_column && (target == TPE_CHARACTER || target == TPE_VARCHAR) &&
      stored >= static_cast<size_t>(size))
    warn_truncated(c);
  return rc;
}

}  // namespace vxsql

extern "C" {

// Describes the result, allocates the row buffers, fetches the first block and then joins the
// command's list. The first vxsqlNext therefore finds its row already here. The status area,
// statement and environment are borrowed from the command and are not freed with the cursor.
tagVXSQLCURSOR *vxsqlNewCursor(tagVXSQLCMD *cmd) {
  if (!cmd) return nullptr;
  // Zeroed memory matters: the failure path may run before a descriptor exists, and
  // vxsqlFreeCursor relies on null pointers and clear flags.
  auto *c = static_cast<tagVXSQLCURSOR *>(calloc(1, sizeof(tagVXSQLCURSOR)));
  if (!c) {
    record_error(cmd->conn, kApiNoMemory, "Not enough memory to allocate cursor handle");
    return nullptr;
  }
  c->cmd = cmd;
  c->ca = cmd->ca;
  c->stmt = cmd->stmt;
  c->env = cmd->env;
  c->tuple_count = cmd->tuple_count;
  // With `cmd` cleared, vxsqlFreeCursor leaves the statement open and skips the list removal; it
  // releases just the descriptor, its data and the handle.
  auto fail = [&]() {
    c->cmd = nullptr;  // not in the command's list yet
    vxsqlFreeCursor(c);
    return nullptr;
  };
  int n = 1;
  if (vxsqlDescribe(c, &n, c->tuple_count) != 0) return fail();
  // The first describe made room for one column. For another count it is repeated with that many,
  // a negative count being made positive. A count of 0 drops the descriptor, so c->out can be null
  // from here on.
  if (n != 1) {
    int m = n < 0 ? -n : n;
    if (vxsqlDescribe(c, &m, c->tuple_count) != 0) return fail();
  }
  if (c->out && c->out->sqln > 0) {
    if (vxsqlAllocSqldaData(c->out) != 0) {
      // kCurDataAlloc is not set yet, so vxsqlFreeCursor would skip these buffers; whatever was
      // allocated must be released here.
      vxsqlFreeSqldaData(c->out);
      return fail();
    }
    c->flags |= kCurDataAlloc;
  }
  sql_env_t *env = c->env;
  zm_sqlfetch(env, cur_tm(env), cur_db(env), c->stmt, c->out, c->ca);
  // Only negative codes fail. A result without rows still gives a cursor, with `rows` at 0.
  if (_vxsqlCheckError(cmd->conn) < 0) return fail();
  c->row = 0;
  c->flags |= kCurFetched;
  c->rows = c->ca->sqlcode == 100 ? 0 : c->ca->sqlerrd[3];
  // Marks row 0 as fetched but not yet handed out, so the next vxsqlNext must not step past it.
  if (c->rows > 0) c->flags |= kCurRowPending;
  // Joining the list comes last because fail() assumes that the cursor is not in it.
  if (vxsqlListAdd(cmd->cursors, c) < 0) return fail();
  return c;
}

// Wraps an area that stays the caller's: vxsqlFreeCursor does not free it. The cursor has one
// pending row, so the first vxsqlNext returns 0 and the second 100. It has no command, statement,
// environment or status area, which is why the calls for long values turn it away.
tagVXSQLCURSOR *vxsqlNewDACursor(sqlda *area) {
  auto *c = static_cast<tagVXSQLCURSOR *>(calloc(1, sizeof(tagVXSQLCURSOR)));
  if (!c) return nullptr;
  c->out = area;
  c->rows = 1;
  c->row = 0;
  c->flags = kCurFetched | kCurRowPending | kCurDaCursor;
  return c;
}

void vxsqlFreeCursor(tagVXSQLCURSOR *c) {
  if (!c) return;
  tagVXSQLCMD *cmd = c->cmd;
  // The request sent ahead for this cursor is dropped before the statement is closed and the
  // handle freed.
  if (cmd && cmd->conn && c->env) api_forget_ahead(c->env, c);
  if (cmd && (cmd->flags & kCmdOpen) && cmd->conn) {
    sql_env_t *env = cmd->env;
    zm_sqlclose(env, cur_tm(env), cur_db(env), cmd->stmt, cmd->ca);
    const int code = cmd->ca->sqlcode;
    // A failed close is recorded, except for code -20040, and does not stop the release of the
    // cursor.
    if (code != 0 && code != -20040) record_error(cmd->conn, code, cmd->ca->sqlerrmc);
    cmd->flags &= static_cast<uint8_t>(~kCmdOpen);
  }
  if (c->out) {
    // The row buffers hang from the descriptor, so they go first.
    if (c->flags & kCurDataAlloc) vxsqlFreeSqldaData(c->out);
    if (!(c->flags & kCurDaCursor)) sqld_free(c->out);
  }
  if (cmd) vxsqlListRemove(cmd->cursors, c);
  free(c);
}

int vxsqlNext(tagVXSQLCURSOR *c) {
  if (!c) return kApiBadArg;
  if (!c->out) return record_error(conn_of(c), kApiBadArg, "Invalid SQL cursor handle");
  for (;;) {
    // A pending row is already the current one; otherwise the position moves on. In a block of
    // three rows the calls yield rows 0, 1 and 2, and the fourth call reaches 3 and fetches the
    // next block into the same buffers.
    if (!(c->flags & kCurRowPending)) c->row++;
    if (c->row < c->rows) {
      c->flags &= static_cast<uint8_t>(~kCurRowPending);
      // `affected` counts the rows handed out, not those fetched, and is left alone for cursor
      // type 2.
      if (c->cmd && c->cmd->cursor_type != 2) c->cmd->affected++;
      return 0;
    }
    if (c->flags & kCurDaCursor) return 100;
    // Detached from its command (or closed): nothing more to fetch.
    if (!c->cmd || !c->stmt) return 100;
    sql_env_t *env = c->env;
    // The fetches of vxsqlNext repeat one request: the next may go out as
    // soon as this block is in (not for FOR UPDATE or long columns, whose
    // server position must be the caller's).
    bool ahead = !c->stmt->for_update;
    for (int i = 0; ahead && i < c->out->sqld; ++i) ahead = !is_long_type(c->out->sqltype[i]);
    if (ahead) api_allow_ahead(env, c);
    zm_sqlfetch(env, cur_tm(env), cur_db(env), c->stmt, c->out, c->ca);
    // Only a full block suggests that more rows follow: with sqlarrsz 50, a block of 50 sends the
    // next request and one of 20 does not.
    if (ahead && c->ca->sqlcode == 0 && c->ca->sqlerrd[3] >= c->out->sqlarrsz) api_send_ahead(env, c);
    const int rc = _vxsqlCheckError(conn_of(c));
    if (rc < 0) {
      // The buffers can no longer be relied on after a failed fetch, so both the flags and the
      // position are reset and no row of the old block is handed out again.
      c->flags &= static_cast<uint8_t>(~(kCurFetched | kCurRowPending));
      c->rows = c->row = 0;
      return rc;
    }
    c->rows = rc == 100 ? 0 : c->ca->sqlerrd[3];
    if (c->rows <= 0) {
      c->flags &= static_cast<uint8_t>(~kCurRowPending);
      c->row = c->rows > 0 ? c->rows : 0;
      return 100;
    }
    // The next turn of the loop hands out row 0 by the pending path, which keeps the count of
    // `affected` in one place.
    c->flags |= kCurFetched | kCurRowPending;
    c->row = 0;
  }
}

int vxsqlGetColumnCount(tagVXSQLCURSOR *c) { return c && c->out ? c->out->sqld : 0; }

int vxsqlGetColumnNameLen(tagVXSQLCURSOR *c, int i) {
  if (!meta_ok(c, i)) return 0;
  return c->out->sqlname && c->out->sqlname[i] ? static_cast<int>(strlen(c->out->sqlname[i])) : 0;
}

// The pointer leads into the descriptor, so it must not be used after the cursor is freed or
// described again.
const char *vxsqlGetColumnName(tagVXSQLCURSOR *c, int i) {
  if (!meta_ok(c, i)) return nullptr;
  return c->out->sqlname ? c->out->sqlname[i] : nullptr;
}

// A missing buffer or size returns 0 with nothing copied; a title that does not fit gives
// kApiTooLong and is not cut.
int vxsqlGetColumnTitle(tagVXSQLCURSOR *c, int i, char *buffer, int size) {
  if (!c) return kApiBadArg;
  if (!c->out) return record_error(conn_of(c), kApiBadArg, "Invalid SQL cursor handle");
  if (!in_range(c, i)) return record_error(conn_of(c), kApiBadArg, "Invalid column number");
  if (!buffer || size <= 0) return 0;
  return copy_text(c->out->sqlname ? c->out->sqlname[i] : nullptr, buffer, size);
}

int vxsqlGetColumnType(tagVXSQLCURSOR *c, int i) { return meta_ok(c, i) ? c->out->sqltype[i] : 0; }

long vxsqlGetColumnLength(tagVXSQLCURSOR *c, int i) {
  if (!meta_ok(c, i)) return 0;
  const int t = c->out->sqltype[i];
  // For these types each call sends a get-data request for the current row. The others return the
  // defined length, not that of the value in the row.
  if (t == 14 || t == 15 || t == 22 || t == 23) return long_length(c, i);
  return c->out->sqllen[i];
}

int vxsqlGetColumnPrecision(tagVXSQLCURSOR *c, int i) {
  if (!meta_ok(c, i) || !c->out->sqlprecision) return 0;
  const int32_t p = c->out->sqlprecision[i];
  // Larger precisions are capped: 65500 is reported as 32767. vxsqlGetColumnPrecisionX returns the
  // full number.
  return p >= 32768 ? 32767 : p;
}
long vxsqlGetColumnPrecisionX(tagVXSQLCURSOR *c, int i) {
  return meta_ok(c, i) && c->out->sqlprecision ? c->out->sqlprecision[i] : 0;
}
int vxsqlGetColumnScale(tagVXSQLCURSOR *c, int i) { return meta_ok(c, i) && c->out->sqlscale ? c->out->sqlscale[i] : 0; }
int vxsqlIsNullable(tagVXSQLCURSOR *c, int i) {
  return meta_ok(c, i) && c->out->sqlnullable ? c->out->sqlnullable[i] : 0;
}

int vxsqlGetTableName(tagVXSQLCURSOR *c, int i, char *buffer, int size) {
  return attr_text(c, i, c ? (c->out ? c->out->sqltable : nullptr) : nullptr, buffer, size);
}
int vxsqlGetBaseTableName(tagVXSQLCURSOR *c, int i, char *buffer, int size) {
  return attr_text(c, i, c ? (c->out ? c->out->sqlbasetab : nullptr) : nullptr, buffer, size);
}
int vxsqlGetBaseColumnName(tagVXSQLCURSOR *c, int i, char *buffer, int size) {
  return attr_text(c, i, c ? (c->out ? c->out->sqlbasecol : nullptr) : nullptr, buffer, size);
}

int vxsqlIsSearchable(tagVXSQLCURSOR *c, int i) {
  return c && in_range(c, i) && c->out->sqlsearchable && c->out->sqlsearchable[i] ? 1 : 0;
}
int vxsqlIsUpdatable(tagVXSQLCURSOR *c, int i) {
  return c && in_range(c, i) && c->out->sqlupdatable && c->out->sqlupdatable[i] ? 1 : 0;
}

// The address is that of the current row in the block buffer, which the next fetch overwrites. For
// a long column it holds the value's reference, not its bytes.
void *vxsqlGetVariableAddress(tagVXSQLCURSOR *c, int i) {
  if (!c || !in_range(c, i)) return nullptr;
  return value_at(c, i);
}

int vxsqlIsColumnNull(tagVXSQLCURSOR *c, int i) {
  if (!c || !in_range(c, i)) return 0;
  const int16_t v = indicator(c, i);
  // Other indicator values belong to a value that is present.
  if (v != 0 && v != -1) return 0;
  // A null indicator is taken as it is for every type: a long column's
  // slot may still hold an earlier row's reference (the first fetch form
  // leaves a null value's slot as it was).
  if (v == -1) return 1;
  const int t = c->out->sqltype[i];
  // For a long column an indicator of 0 does not settle the question, so a 16-byte probe is made
  // and a negative count means null. If the probe fails or cannot be made, the answer is 0.
  if (is_long_type(t)) {
    if ((c->flags & kCurDaCursor) || !c->stmt) return 0;
    const char *ref = value_at(c, i);
    unsigned char scratch[16 + 8];
    int delivered = -1;
    if (get_piece(c, kind_for_null_test(t), ref ? ref : "", 16, 0, scratch, &delivered) != 0) return 0;
    return delivered < 0 ? 1 : 0;
  }
  return v == -1 ? 1 : 0;
}

// Each getter passes the size of its C type and leaves the type check, the null test and any
// conversion to vxsqlGetField.
#define VXSQL_TYPED_GETTER(name, type_code, ctype)                           \
  int name(tagVXSQLCURSOR *c, int i, ctype *value) {                         \
    return vxsql::vxsqlGetField(c, i, type_code, value, sizeof(ctype));     \
  }
// NUMERIC and MONEY share one C type, and checkType pairs them, so either getter copies the
// other's column without a conversion.
VXSQL_TYPED_GETTER(vxsqlGetNumeric, TPE_NUMERIC, tpe_num_t)
VXSQL_TYPED_GETTER(vxsqlGetMoney, TPE_MONEY, tpe_num_t)
VXSQL_TYPED_GETTER(vxsqlGetSmallInt, TPE_SMALLINT, short)
VXSQL_TYPED_GETTER(vxsqlGetInteger, TPE_INTEGER, int)
VXSQL_TYPED_GETTER(vxsqlGetReal, TPE_REAL, float)
VXSQL_TYPED_GETTER(vxsqlGetFloat, TPE_FLOAT, double)
VXSQL_TYPED_GETTER(vxsqlGetDate, TPE_DATE, tpe_date_t)
VXSQL_TYPED_GETTER(vxsqlGetTime, TPE_TIME, tpe_time_t)
VXSQL_TYPED_GETTER(vxsqlGetTimeStamp, TPE_TIMESTAMP, tpe_timestamp_t)
VXSQL_TYPED_GETTER(vxsqlGetTinyInt, TPE_TINYINT, unsigned char)
VXSQL_TYPED_GETTER(vxsqlGetBit, TPE_BIT, unsigned char)
VXSQL_TYPED_GETTER(vxsqlGetBigInt, TPE_BIGINT, tpe_bigint_t)
#undef VXSQL_TYPED_GETTER

int vxsqlGetChar(tagVXSQLCURSOR *c, int i, char *dest) {
  if (c && c->out && in_range(c, i)) {
    const int t = c->out->sqltype[i];
    if (t == TPE_CHARACTER || t == TPE_VARCHAR) {
      // The stored text and its terminator, never more than the column.
      const int len = static_cast<int>(vxsqlGetColumnLength(c, i));
      const char *v = value_at(c, i);
      // Counts the text and its terminator. With length 11, "abc" gives 4. A text that fills all
      // 11 bytes gives 11, and its last byte becomes the terminator below. `dest` comes without a
      // size, so the caller must provide the column's full length.
      const int used = v && len > 0 ? static_cast<int>(strnlen(v, static_cast<size_t>(len - 1))) + 1 : len;
      const int rc = vxsqlGetField(c, i, TPE_VARCHAR, dest, used < len ? used : len);
      if (rc == 0 && dest && used > 0 && used <= len) dest[used - 1] = '\0';
      return rc;
    }
  }
  // Other types are converted into a local buffer first, so `dest` is written only after success
  // and gets just the text and its terminator.
  char small[128];
  int rc = vxsqlGetField(c, i, TPE_VARCHAR, small, sizeof small);
  if (rc == 0) {
    if (dest) memcpy(dest, small, strlen(small) + 1);
    return 0;
  }
  // Only a result too large for 128 bytes is tried again, with 65501; other errors would come back
  // the same.
  if (rc != kApiNoFit) return rc;
  std::unique_ptr<char[]> big(new (std::nothrow) char[65501]);
  if (!big) return kApiNoMemory;
  rc = vxsqlGetField(c, i, TPE_VARCHAR, big.get(), 65501);
  if (rc == 0 && dest) memcpy(dest, big.get(), strlen(big.get()) + 1);
  return rc;
}

int vxsqlGetNChar(tagVXSQLCURSOR *, int, void *) { return kApiBadType; }

// The value passes through NUMERIC, so another column type must first be accepted and converted by
// vxsqlGetField.
int vxsqlGetNumericAsString(tagVXSQLCURSOR *c, int i, char *dest, int size) {
  tpe_num_t n;
  const int rc = vxsqlGetField(c, i, TPE_NUMERIC, &n, sizeof n);
  if (rc != 0) return rc;
  return vxsqlNumericToString(&n, dest, size);
}

// Writes a 4-byte length and then the bytes. No size is passed, so `dest` must have room for both.
int vxsqlGetBinary(tagVXSQLCURSOR *c, int i, void *dest) {
  if (!c) return kApiBadArg;
  if (!c->out) return record_error(conn_of(c), kApiBadArg, "Invalid Cursor handle");
  if (!in_range(c, i)) return record_error(conn_of(c), kApiBadArg, "Invalid column number");
  const int kind = checkType(TPE_BINARY, c->out->sqltype[i], check_types(c) ? 1 : 0);
  if (kind == 0) return record_error(conn_of(c), kApiBadType, "Invalid column type");
  const char *v = value_at(c, i);
  if (!v) return record_error(conn_of(c), kApiBadArg, "Invalid Cursor handle");
  if (!dest) return kApiBadArg;
  if (kind == 1) {
    uint32_t n;
    memcpy(&n, v, 4);
    // The stored item has the same layout, so its length prefix counts against sqllen: with 14, at
    // most 10 bytes of data are copied.
    const uint32_t room = c->out->sqllen[i] >= 4 ? static_cast<uint32_t>(c->out->sqllen[i] - 4) : 0;
    if (n > room) n = room;  // never past the stored item
    memcpy(dest, &n, 4);
    memcpy(static_cast<char *>(dest) + 4, v + 4, n);
    return 0;
  }
  // A column of another type is not converted: its stored bytes are copied as they are, so an
  // INTEGER gives a length of 4 and its four bytes.
  const long len = vxsqlGetColumnLength(c, i);
  if (len > 65500) return record_error(conn_of(c), kApiNoFit, "Column value exceeds 65,500 bytes");
  const uint32_t n = static_cast<uint32_t>(len);
  memcpy(dest, &n, 4);
  memcpy(static_cast<char *>(dest) + 4, v, n);
  return 0;
}

// Returns the number of bytes copied, or -1 on an error. Unlike vxsqlGetBinary it writes no length
// prefix and cuts the value to `size`: ten bytes read with size 4 return 4.
int vxsqlGetBytes(tagVXSQLCURSOR *c, int i, void *dest, int size) {
  if (!c) return -1;
  if (!c->out) {
    record_error(conn_of(c), -1, "Invalid Cursor handle");
    return -1;
  }
  if (!in_range(c, i) || !dest || size < 0) return -1;
  const int kind = checkType(TPE_BINARY, c->out->sqltype[i], check_types(c) ? 1 : 0);
  if (kind == 0) {
    record_error(conn_of(c), kApiBadType, "Invalid column type");
    return -1;
  }
  const char *v = value_at(c, i);
  if (!v) return 0;
  if (kind == 1) {
    uint32_t n;
    memcpy(&n, v, 4);
    const uint32_t room = c->out->sqllen[i] >= 4 ? static_cast<uint32_t>(c->out->sqllen[i] - 4) : 0;
    if (n > room) n = room;
    const int k = static_cast<int>(n) < size ? static_cast<int>(n) : size;
    memcpy(dest, v + 4, static_cast<size_t>(k));
    return k;
  }
  const long len = vxsqlGetColumnLength(c, i);
  const int k = len < size ? static_cast<int>(len) : size;
  memcpy(dest, v, static_cast<size_t>(k));
  return k;
}

// The caller moves `offset` on by *total between calls. A value of 1000 bytes read from offset 0
// with size 400 gives 400, 400 and 200, and a total below `size` marks the end.
int vxsqlGetBlob(tagVXSQLCURSOR *c, int i, void *buffer, int size, int offset, int *total) {
  if (!c) return kApiBadArg;
  if (!c->out || !buffer || size <= 0 || !total)
    return record_error(conn_of(c), kApiBadArg, "Invalid SQL cursor handle");
  if (c->flags & kCurDaCursor) return kApiNotHere;
  if (!in_range(c, i)) return record_error(conn_of(c), kApiBadArg, "Invalid column number");
  const int t = c->out->sqltype[i];
  if (!is_long_type(t)) return record_error(conn_of(c), kApiBadType, "Invalid column type");
  *total = 0;
  if (indicator(c, i) == -1) return 0;  // a null value: nothing to read
  // Types 14 and 23 are read as characters and 22 as binary; another long type is requested under
  // its own code.
  const int kind = t == 14 || t == 23 ? TPE_CHARACTER : t == 22 ? TPE_LVARBINARY : t;
  const char *ref = value_at(c, i);
  return read_long(c, kind, ref ? ref : "", buffer, size, offset, total);
}

// Reads by a reference that the caller kept, so neither the current row nor a column is consulted.
// The cursor supplies the statement and connection.
int vxsqlGetBlobByAddress(tagVXSQLCURSOR *c, const char *reference, void *buffer, int size, int offset, int *total) {
  if (!c) return kApiBadArg;
  if (!c->out || !buffer || size <= 0 || !total)
    return record_error(conn_of(c), kApiBadArg, "Invalid SQL cursor handle");
  if (c->flags & kCurDaCursor) return kApiNotHere;
  *total = 0;
  const char *ref = reference ? reference : "";
  // With no column to tell the type, the prefix of the reference decides between text and binary.
  const int kind = strncmp(ref, "lvarchar:", 9) == 0 ? TPE_CHARACTER : TPE_LVARBINARY;
  return read_long(c, kind, ref, buffer, size, offset, total);
}

}  // extern "C"
