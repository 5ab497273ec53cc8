// Running SQL: the statement-text analysis, SQLPrepare and the server
// preparation, parameter binding and description, SQLExecDirect and
// SQLExecute over parameter sets, data at execution (SQLParamData,
// SQLPutData), SQLNativeSql and SQLCancel.
#include "odbc/internal/exec.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <new>

#include "odbc/internal/connstr.h"
#include "odbc/internal/convert.h"
#include "odbc/internal/desc.h"
#include "odbc/internal/stmt.h"
#include "odbc/internal/txn.h"
#include "odbc/internal/typemeta.h"
#include "vxsql/sqlenv.h"
#include "sqlclient/internal/db_handle.h"
#include "sqlclient/internal/sqlda_owner.h"

namespace vxodbc {

namespace {

// Turns the ODBC statement calls into calls on the SQL client. SQLPrepare analyses the text and
// makes a client cursor, binding fills the APD and IPD records, and the run function walks the
// parameter sets: build_params makes an input SQLDA for a set, exec_row executes it, and run_batch
// packs several sets into one request where that is allowed. A set that still lacks data at
// execution makes run return SQL_NEED_DATA; SQLPutData gathers the pieces and SQLParamData resumes
// at the same set. What must survive between calls is kept in the statement and its StmtExec, and
// the exports work on them under the connection's lock.
bool ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// Posts the code where the diagnostic functions look for it and gives the matching return value,
// so a failing path is one statement.
SQLRETURN fail(odbc_stmt_t *stmt, int32_t code) {
  stmt->error = code;
  return SQL_ERROR;
}

// The state check answers -1 for a failure; any other value that is not zero is already an ODBC
// return code and passes through.
SQLRETURN entry_rc(int rc) { return rc == -1 ? SQL_ERROR : static_cast<SQLRETURN>(rc); }

// The handles are taken from the environment's current entries at each use and are not stored in
// the statement.
tm_hdl_t *tm_of(odbc_dbc_t *dbc) { return zm_get_curtmhdl(dbc->sql_env); }
db_hdl_t *db_of(odbc_dbc_t *dbc) { return zm_get_curdbhdl(dbc->sql_env); }

// The data areas go before the SQLDA that points to them. The caller's pointer is cleared through
// the reference, so a second call does nothing.
void free_sqlda(struct sqlda *&a) {
  if (!a) return;
  vxsqlFreeSqldaData(a);
  sqld_free(a);
  a = nullptr;
}

// Limits what SQLPutData gathers for one long parameter; other parameters have the smaller
// kLongLimit.
constexpr size_t kLongValueMax = 16u << 20;  // 16 MB

bool is_long_sql(int t) { return t == SQL_LONGVARCHAR || t == SQL_LONGVARBINARY || t == SQL_WLONGVARCHAR; }

// ODBC codes an announced length as -100 minus the length, so 20 bytes arrive as -120.
// SQL_NULL_DATA (-1), SQL_NTS (-3) and SQL_DEFAULT_PARAM (-5) fall between the two tests and do
// not match.
bool is_data_at_exec(const SQLLEN *ind) {
  return ind && (*ind == SQL_DATA_AT_EXEC || *ind <= SQL_LEN_DATA_AT_EXEC_OFFSET);
}

// Case-blind comparison of a keyword at the start of `p`.
bool starts_with(const char *p, const char *word) { return strncasecmp(p, word, strlen(word)) == 0; }

}  // namespace

// Creates the execution state at first use. The result is null when memory runs out, which callers
// have to check.
StmtExec *stmt_exec(odbc_stmt_t *stmt) {
  if (!stmt->exec) stmt->exec = new (std::nothrow) StmtExec();
  return stmt->exec;
}

// Forgets the last result but keeps the bindings, the input SQLDA and the parameter description.
// With the IRD gone the next stmt_describe asks the server again, and with block_ready false the
// next size_fetch_block allocates anew.
void stmt_exec_drop_result(odbc_stmt_t *stmt) {
  StmtExec *ex = stmt->exec;
  if (!ex) return;
  // A borrowed SQLDA belongs to someone else: the pointer is dropped without freeing.
  if (ex->ird_borrowed)
    ex->ird = nullptr;
  else
    free_sqlda(ex->ird);
  ex->ird_borrowed = false;
  ex->cols = 0;
  ex->block_ready = false;
  ex->block_rows = 0;
  ex->block_code = 0;
  ex->gd_offset.clear();
  ex->gd_high = 0;
  stmt->block_row = -1;
  stmt->rows_fetched = 0;
  stmt->has_columns = 0;
}

void stmt_exec_free(odbc_stmt_t *stmt) {
  StmtExec *ex = stmt->exec;
  if (!ex) return;
  stmt_exec_drop_result(stmt);
  free_sqlda(ex->in);
  free_sqlda(ex->pdesc);
  delete ex;
  stmt->exec = nullptr;
}

// ---- statement text ---------------------------------------------------------------

int odbc_set_stmt_text(odbc_stmt_t *stmt, const char *text, SQLINTEGER length) {
  // The text may be the statement's own, which is then analysed again without a copy. The result
  // is 0, 1 for a COMMIT or ROLLBACK followed by something else, kErrSyntax for an open quote, or
  // kErrInsufficientMemory.
  if (text != stmt->text) {
    const size_t n = length == SQL_NTS ? strlen(text) : static_cast<size_t>(length);
    char *copy = static_cast<char *>(malloc(n + 1));
    if (!copy) return kErrInsufficientMemory;
    memcpy(copy, text, n);
    copy[n] = '\0';
    // The old text is released only once the copy exists, so running out of memory leaves the
    // statement with the text it had.
    free(stmt->text);
    stmt->text = copy;
    // The client cursor borrows the text: it must never see the old one.
    if (stmt->cursor) stmt->cursor->stmt_text = copy;
  }
  stmt->param_count = 0;
  // The kinds used throughout: 1 SELECT or WITH, 2 call, 3 COMMIT, 4 ROLLBACK, 5 INSERT, 6 UPDATE
  // and 0 for the rest.
  stmt->stmt_kind = 0;
  const char *p = stmt->text;
  auto skip_open = [&] {
    while (*p == '\t' || *p == '\n' || *p == '\r' || *p == ' ' || *p == '(' || *p == '{') ++p;
  };
  skip_open();
  // For "{? = call p(?)}" the brace is skipped, this marker counts as parameter 1, the equals sign
  // is stepped over and the keyword found is "call". The scan below then counts the second marker,
  // which makes two parameters.
  if (*p == '?') {
    // The return value of "? = call".
    ++stmt->param_count;
    ++p;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    if (*p == '=') ++p;
    skip_open();
  }
  static const char kPrefix[] = "--(*vendor(Microsoft),product(ODBC)";
  if (strncmp(p, kPrefix, sizeof kPrefix - 1) == 0) p += sizeof kPrefix - 1;
  // Cleared for CREATE and EXPLAIN, whose text may hold question marks and colons that are no
  // parameters.
  bool count = true;
  for (const char *kw : {"COMMIT", "ROLLBACK"}) {
    if (!starts_with(p, kw)) continue;
    const char *rest = p + strlen(kw);
    // COMMIT must end as a word here; a longer word leaves the loop and is classified like any
    // other text.
    if (*rest && *rest != ' ' && *rest != '\t') break;  // another word
    // A result of 1 is not an error for SQLPrepare and SQLExecDirect: they set the kind to 0 and
    // let the server judge the text.
    if (is_work_suffix(rest) != 0) return 1;
    stmt->stmt_kind = kw[0] == 'C' ? 3 : 4;
    return 0;
  }
  // The keyword is compared without regard to case. A statement such as DELETE matches none of
  // these and stays kind 0.
  if (starts_with(p, "call")) stmt->stmt_kind = 2;
  else if (starts_with(p, "create") || starts_with(p, "explain")) count = false;
  else if (starts_with(p, "insert")) stmt->stmt_kind = 5;
  else if (starts_with(p, "update")) stmt->stmt_kind = 6;
  else if (starts_with(p, "select") || starts_with(p, "with")) stmt->stmt_kind = 1;
  for (; *p; ++p) {
    // Skips a quoted part as a whole, so "values ('?', ?)" has one parameter. A doubled quote
    // needs no special case: 'it''s' is read as two quoted parts next to each other.
    if (*p == '"' || *p == '\'') {
      const char quote = *p;
      const char *close = strchr(p + 1, quote);
      // The text and the parameters counted so far stay in the statement, because SQLExecDirect
      // still runs it after this answer.
      if (!close) {
        stmt->error = kErrSyntax;
        return kErrSyntax;
      }
      p = close;
    } else if (p[0] == '/' && p[1] == '/') {
      while (*p && *p != '\n') ++p;
      // The pointer is at the terminator; one more step of the loop would go past the end of the
      // text.
      if (!*p) break;
    } else if ((*p == '?' || *p == ':') && count) {
      ++stmt->param_count;
    }
  }
  return 0;
}

// ---- preparation and description --------------------------------------------------

namespace {

// Translates the ODBC isolation bits into the client's levels 0 to 3. Read committed, and any
// value not listed, becomes 1.
int isolation_level(uint32_t attr) {
  switch (attr) {
    case SQL_TXN_READ_UNCOMMITTED: return 0;
    case SQL_TXN_REPEATABLE_READ: return 2;
    case SQL_TXN_SERIALIZABLE: return 3;
    default: return 1;
  }
}

// A new server statement identifier, the isolation level, and the SQL
// client cursor for the statement's text.
int make_cursor(odbc_stmt_t *stmt) {
  odbc_dbc_t *dbc = stmt->dbc;
  StmtExec *ex = stmt_exec(stmt);
  // The SQL client's cursor and its identifier are tied to the execution state, so that has to
  // exist first.
  if (!ex) return kErrNoMemory;
  vxsql::os_uuid_t raw;
  vxsql::os_uuid_gen1(static_cast<int>(reinterpret_cast<uintptr_t>(dbc->sql_env) & 0xffff), &raw);
  static_assert(sizeof raw.bytes == sizeof(tpe_uuid__t), "identifier sizes");
  // A fresh identifier is made each time, so a second direct execution is a new statement to the
  // server. The assertion above guards this raw copy against a change of either size.
  memcpy(&ex->id, raw.bytes, sizeof ex->id);
  // The level is set with an SQLCA of its own, so a failure there comes back as a code without
  // touching the statement's.
  struct sqlca ca = {};
  zm_tm_set_level(dbc->sql_env, isolation_level(dbc->txn_isolation), &ca);
  if (ca.sqlcode != 0) return ca.sqlcode;
  // The requests carry the text (flag bit 0 clear), so that the server
  // can open a query at its first fetch.
  const int flags = stmt->cursor_scrollable == SQL_SCROLLABLE ? 2 : 0;
  // Cleared because this field alone decides below whether the cursor was made.
  stmt->ca.sqlcode = 0;
  zm_set_cursor(dbc->sql_env, tm_of(dbc), db_of(dbc), &stmt->cursor, &ex->id, flags, stmt->text, &stmt->ca);
  if (stmt->ca.sqlcode != 0) return stmt->ca.sqlcode;
  zm_set_cursorname(stmt->cursor, stmt->cursor_name, &stmt->ca);
  // A time-out of 0, which in ODBC means no limit, is passed on as 65535.
  zm_set_query_timeout(db_of(dbc), stmt->cursor, static_cast<int>(stmt->query_timeout ? stmt->query_timeout : 65535));
  return 0;
}

// How much goes to the server depends on the kind. COMMIT and ROLLBACK need no cursor, since they
// run as a transaction end. A query is not prepared here but only described, a call is prepared
// and described, and anything else is only prepared.
int stmt_prepare_server(odbc_stmt_t *stmt) {
  if (stmt->stmt_kind == 3 || stmt->stmt_kind == 4) return 0;
  if (const int rc = make_cursor(stmt)) return rc;
  odbc_dbc_t *dbc = stmt->dbc;
  if (stmt->stmt_kind != 1) {
    client_set_current(dbc, &stmt->ca);
    if (stmt->ca.sqlcode != 0) return stmt->ca.sqlcode;
    zm_sqlprepare(dbc->sql_env, tm_of(dbc), db_of(dbc), stmt->cursor, &stmt->ca);
    if (stmt->ca.sqlcode != 0) return stmt->ca.sqlcode;
  }
  if (stmt->stmt_kind != 1 && stmt->stmt_kind != 2) return 0;
  const int rc = stmt_describe(stmt);
  return rc;
}

// The IRD's records from the described result.
void fill_ird(odbc_stmt_t *stmt) {
  StmtExec *ex = stmt->exec;
  odbc_desc_t *ird = stmt->ird;
  // The records must cover all columns before they are indexed. When they cannot, the IRD is left
  // as it was and the description itself still succeeds.
  if (!ird || ex->cols <= 0 || desc_cover(ird, ex->cols) != 0) return;
  ird->error = 0;
  for (int i = 0; i < ex->cols; ++i) {
    DescRec &r = ird->recs[i];
    odbc_desc_set_type(ird, i + 1, column_odbc_type(stmt, i, 1));
    r.length = ex->ird->sqllen[i];
    r.octet_length = ex->ird->sqllen[i];
    r.precision = ex->ird->sqlprecision[i];
    r.scale = ex->ird->sqlscale[i];
    r.nullable = ex->ird->sqlnullable[i];
    // A column without a name gets an empty one; a long name is cut to the record's size.
    snprintf(r.name, sizeof r.name, "%s", ex->ird->sqlname && ex->ird->sqlname[i] ? ex->ird->sqlname[i] : "");
  }
  ird->count = ex->cols;
}

}  // namespace

// Column numbers start at 0 here, and the statement must already be described. The extra attribute
// array may be absent, in which case 0 is used.
int column_odbc_type(const odbc_stmt_t *stmt, int col, int concise) {
  const StmtExec *ex = stmt->exec;
  int t = 0;
  server_to_sql_type(ex->ird->sqltype[col], concise, &t, stmt->odbc_version, ex->ird->sqlxattr1 ? ex->ird->sqlxattr1[col] : 0);
  return t;
}

int stmt_describe(odbc_stmt_t *stmt) {
  StmtExec *ex = stmt_exec(stmt);
  if (!ex) return stmt->error = kErrNoMemory;
  // A description that is there is reused, so a caller that wants a new one has to drop the result
  // first.
  if (ex->ird) return 0;
  odbc_dbc_t *dbc = stmt->dbc;
  // The first try has room for 20 columns. When that is too few, sqld comes back negative with the
  // number needed: -35 leads to a second round with 35 items.
  int n = 20;
  for (int round = 0; round < 2; ++round) {
    ex->ird = sqld_alloc(n, SQLDA_TEXTLEN);
    if (!ex->ird) return stmt->error = kErrNoMemory;
    client_set_current(dbc, &stmt->ca);
    if (stmt->ca.sqlcode == 0)
      zm_sqldescribe(dbc->sql_env, tm_of(dbc), db_of(dbc), stmt->cursor, ex->ird, &stmt->ca);
    if (stmt->ca.sqlcode != 0) {
      // Nothing half described is kept, so a later call starts over and does not take the early
      // return above.
      free_sqlda(ex->ird);
      return stmt->error = stmt->ca.sqlcode;
    }
    if (ex->ird->sqld >= 0) break;
    n = -ex->ird->sqld;
    free_sqlda(ex->ird);
    // The SQLDA keeps its counts in 16 bits, so a larger number could not be stored.
    if (n > 32767) return stmt->error = kErrGeneral;
  }
  if (!ex->ird || ex->ird->sqld < 0) {
    free_sqlda(ex->ird);
    return stmt->error = kErrGeneral;
  }
  ex->cols = ex->ird->sqld;
  // The client checks every allocated item: keep only the described ones.
  if (ex->cols > 0) ex->ird->sqln = static_cast<int16_t>(ex->cols);
  // Zero columns is a normal outcome for a call: it succeeded but has no result set.
  stmt->has_columns = ex->cols != 0;
  for (int i = 0; i < ex->cols; ++i) {
    // These types get a fixed precision whatever the server described: 24 and 53 are the
    // significant bits of single and double floating point, and 3 is set for both time types.
    switch (ex->ird->sqltype[i]) {
      case kSvReal: ex->ird->sqlprecision[i] = 24; break;
      case kSvDouble: ex->ird->sqlprecision[i] = 53; break;
      case kSvTime: case kSvTimestamp: ex->ird->sqlprecision[i] = 3; break;
      default: break;
    }
  }
  ex->col_type.assign(ex->cols, 0);
  ex->col_obj.assign(ex->cols, nullptr);
  for (int i = 0; i < ex->cols; ++i) {
    ex->col_type[i] = column_odbc_type(stmt, i, 1);
    // The conversion object is looked up once per column and kept. A type without one leaves null
    // and does not fail the description.
    if (find_type_object(dbc->env, ex->col_type[i], &ex->col_obj[i]) != 0) ex->col_obj[i] = nullptr;
  }
  fill_ird(stmt);
  return 0;
}

// Decides how many rows one fetch brings and allocates the space. With rows of 100 bytes and a
// buffer of 32,000 a block has 320 rows. Rows as wide as the buffer or wider, and SELECT FOR
// UPDATE, get one row per block.
int size_fetch_block(odbc_stmt_t *stmt) {
  StmtExec *ex = stmt->exec;
  if (!ex || !ex->ird || ex->block_ready) return 0;
  int64_t width = 0;
  for (int i = 0; i < ex->cols; ++i) width += ex->ird->sqllen[i];
  const int fbs = odbc_fetch_buffer_size(stmt->dbc);
  int64_t rows = 1;
  if (width > 0 && width < fbs && !stmt->for_update) rows = fbs / width;
  // Keeps the count within the 16-bit field that takes it below.
  if (rows >= 32767) rows = 32766;
  stmt->rows_per_block = static_cast<int32_t>(rows);
  ex->ird->sqlarrsz = static_cast<int16_t>(rows);
  if (ex->cols > 0 && vxsqlAllocSqldaData(ex->ird) != 0) {
    // Gives back what was allocated before the failure; block_ready stays false, so the next call
    // tries again.
    vxsqlFreeSqldaData(ex->ird);
    return stmt->error = kErrNoMemory;
  }
  ex->block_ready = true;
  return 0;
}

namespace {

SQLRETURN prepare(odbc_stmt_t *stmt, SQLCHAR *text, SQLINTEGER length) {
  stmt->error = 0;
  if (!text) return fail(stmt, kErrNullPointer);
  if (length < 0 && length != SQL_NTS) return fail(stmt, kErrBadLength);
  // The text is replaced before the state check, so the kind tested just below is that of the new
  // statement.
  const int analysed = odbc_set_stmt_text(stmt, reinterpret_cast<const char *>(text), length);
  if (analysed == kErrInsufficientMemory) return fail(stmt, kErrNoMemory);
  if (analysed == 1) stmt->stmt_kind = 0;
  // An open cursor is closed here when the new text is a query or a call; for other kinds the
  // state check that follows decides.
  if (stmt->cursor_open && (stmt->stmt_kind == 1 || stmt->stmt_kind == 2)) {
    const SQLRETURN rc = stmt_free(stmt, SQL_CLOSE, 0);
    if (rc != SQL_SUCCESS) return rc;
  }
  const int rc = stmt_check_entry(stmt, StmtFn::kPrepare);
  if (rc != 0) return entry_rc(rc);
  StmtExec *ex = stmt_exec(stmt);
  if (!ex) return fail(stmt, kErrNoMemory);
  // All that was derived from the old text goes: the input SQLDA, the parameter description with
  // its remembered error, and the result. Otherwise SQLDescribeParam could answer for the old
  // statement.
  free_sqlda(ex->in);
  free_sqlda(ex->pdesc);
  ex->pdesc_error = 0;
  stmt_exec_drop_result(stmt);
  if (stmt->ird) stmt->ird->count = 0;
  stmt->for_update = 0;
  // A text with an open quote never reaches the server.
  const int code = analysed == kErrSyntax ? kErrSyntax : stmt_prepare_server(stmt);
  // Worked out after the preparation, because a call counts as a query only once its description
  // has shown columns.
  const bool query = stmt->stmt_kind == 1 || (stmt->stmt_kind == 2 && stmt->has_columns);
  if (code != 0) {
    stmt->error = code;
    return stmt_exit(stmt, StmtFn::kPrepare, {SQL_ERROR, query, code});
  }
  stmt->last_function = SQL_API_SQLPREPARE;
  stmt->exec_function = SQL_API_SQLEXECUTE;
  return stmt_exit(stmt, StmtFn::kPrepare, {SQL_SUCCESS, query});
}

// ---- parameter binding ------------------------------------------------------------

// Grows the parameter binding array (and the APD and IPD records) to
// cover `number`.
int grow_params(odbc_stmt_t *stmt, int number) {
  StmtExec *ex = stmt_exec(stmt);
  if (!ex) return kErrNoMemory;
  if (number <= ex->param_cap) return 0;
  // Rounds up to the next ten above the number: 7 gives 10, 10 gives 20 and 23 gives 30. The
  // arrays get one entry more because parameters are numbered from 1.
  const int cap = (number / 10) * 10 + 10;
  // The descriptors grow first, so when they fail the arrays and param_cap still agree.
  if (desc_cover(stmt->cur_apd, number) != 0 || desc_cover(stmt->ipd, number) != 0) return kErrNoMemory;
  ex->param_bound.resize(cap + 1, 0);
  ex->put.resize(cap + 1);
  ex->put_state.resize(cap + 1, 0);
  ex->param_cap = cap;
  return 0;
}

// Brings the binding array in step with the APD and IPD counts.
void sync_params(odbc_stmt_t *stmt) {
  StmtExec *ex = stmt_exec(stmt);
  if (!ex) return;
  // The two counts can differ from what bind_param left, so the lower one is taken. With 3 records
  // in the APD and 2 in the IPD, parameters 1 and 2 count as bound and 3 does not.
  const int target = stmt->cur_apd->count < stmt->ipd->count ? stmt->cur_apd->count : stmt->ipd->count;
  if (target > ex->param_high && grow_params(stmt, target) != 0) return;
  for (int i = 1; i <= ex->param_cap; ++i) ex->param_bound[i] = i <= target ? 1 : 0;
  ex->param_high = target;
  stmt->cur_apd->count = stmt->ipd->count = target;
}

SQLRETURN bind_param(odbc_stmt_t *stmt, SQLUSMALLINT number, SQLSMALLINT io, SQLSMALLINT c_type, SQLSMALLINT sql_type,
                     SQLULEN size, SQLSMALLINT digits, SQLPOINTER value, SQLLEN buffer_length, SQLLEN *ind,
                     bool set_param) {
  stmt->error = 0;
  const int rc = stmt_check_entry(stmt, StmtFn::kBind);
  if (rc != 0) return entry_rc(rc);
  // An input parameter needs a value or at least an indicator, which may stand for NULL or for
  // data at execution. SQLSetParam applies the same rule but posts another code.
  if (!set_param && io != SQL_PARAM_OUTPUT && !value && !ind) return fail(stmt, kErrNullPointer);
  if (set_param && !value && !ind) return fail(stmt, kErrBadValue);
  StmtExec *ex = stmt_exec(stmt);
  if (!ex) return fail(stmt, kErrNoMemory);
  // Brings the bookkeeping in step before this parameter changes it.
  if (ex->param_high != stmt->cur_apd->count || ex->param_high != stmt->ipd->count) sync_params(stmt);
  // SQLSetParam reports a bad number before any type error, SQLBindParameter only after the type
  // checks; the order decides which code is posted when both apply.
  if (set_param && (number < 1 || number > kMaxParams)) return fail(stmt, kErrBadParamNumber);
  int code = check_c_sql_compat(c_type, sql_type);
  // The size is not checked for SQLSetParam, nor for a date sent to a timestamp column.
  if (code == 0 && !(sql_type == SQL_TYPE_TIMESTAMP && c_type == SQL_C_TYPE_DATE) && !set_param)
    code = check_sql_precision(sql_type, size);
  if (code == 0) code = check_sql_scale(sql_type, digits);
  if (code == 0) code = check_c_type(c_type);
  if (code != 0) return fail(stmt, code);
  const bool texty = c_type == SQL_C_CHAR || c_type == SQL_C_WCHAR || c_type == SQL_C_BINARY;
  if (!set_param && buffer_length != -1 && buffer_length < 0 && texty) return fail(stmt, kErrBadLength);
  if (number < 1 || number > kMaxParams) return fail(stmt, kErrBadParamNumber);
  if (grow_params(stmt, number) != 0) return fail(stmt, kErrNoMemory);
  // Unbound until the record is complete, so a failure below cannot leave a half-filled parameter
  // that looks ready.
  ex->param_bound[number] = 0;
  // A pure output parameter of text or binary type has its indicator preset to the buffer length,
  // at most 65499.
  if (!set_param && io == SQL_PARAM_OUTPUT && texty && ind) *ind = buffer_length > 65499 ? 65499 : buffer_length;
  int16_t c = c_type;
  // The default C type is settled at binding, so the record holds a concrete type from here on.
  if (c == SQL_C_DEFAULT && get_default_c_type(sql_type, &c) != 0) return fail(stmt, kErrInconsistentTypes);
  DescRec &a = stmt->cur_apd->recs[number - 1];
  a.data = value;
  // A length of -1 is stored as 65500. SQLSetParam has no length argument and stores -1, which
  // makes element_size work from the indicator.
  a.octet_length = set_param ? -1 : (buffer_length == -1 ? 65500 : buffer_length);
  // One pointer serves as both length and indicator, as in the ODBC call itself.
  a.indicator_ptr = a.octet_length_ptr = ind;
  odbc_desc_set_type(stmt->cur_apd, number, c);
  stmt->cur_apd->bound[number] = 1;
  DescRec &p = stmt->ipd->recs[number - 1];
  p.param_type = set_param ? SQL_PARAM_INPUT : io;
  odbc_desc_set_type(stmt->ipd, number, sql_type);
  // The size is stored twice because build_params reads the precision for NUMERIC and DECIMAL and
  // the length for other types.
  p.length = static_cast<SQLLEN>(size);
  p.precision = static_cast<int32_t>(size);
  p.scale = digits;
  ex->param_bound[number] = 1;
  // Binding a lower number again leaves the counts alone; they grow only with a new highest
  // parameter.
  if (number > ex->param_high) {
    ex->param_high = number;
    stmt->cur_apd->count = stmt->ipd->count = number;
  }
  stmt->last_function = set_param ? SQL_API_SQLSETPARAM : SQL_API_SQLBINDPARAMETER;
  return SQL_SUCCESS;
}

SQLRETURN describe_param(odbc_stmt_t *stmt, SQLUSMALLINT number, SQLSMALLINT *type, SQLULEN *size,
                         SQLSMALLINT *digits, SQLSMALLINT *nullable) {
  stmt->error = 0;
  const int rc = stmt_check_entry(stmt, StmtFn::kDescribeParam);
  if (rc != 0) return entry_rc(rc);
  // The limit is the number of markers found in the text, not the number of bound parameters.
  if (number < 1 || number > stmt->param_count) return fail(stmt, kErrBadParamNumber);
  StmtExec *ex = stmt_exec(stmt);
  if (!ex) return fail(stmt, kErrNoMemory);
  if (ex->pdesc_error) return fail(stmt, ex->pdesc_error);
  // The server is asked once for all parameters; later calls answer from this SQLDA until the next
  // preparation or direct execution drops it.
  if (!ex->pdesc) {
    ex->pdesc = sqld_alloc(stmt->param_count, SQLDA_TEXTLEN);
    if (!ex->pdesc) return fail(stmt, kErrNoMemory);
    odbc_dbc_t *dbc = stmt->dbc;
    client_set_current(dbc, &stmt->ca);
    if (stmt->ca.sqlcode == 0 && stmt->cursor)
      zm_sqldescribe_param(dbc->sql_env, tm_of(dbc), db_of(dbc), stmt->cursor, ex->pdesc, &stmt->ca);
    // Without a cursor nothing has been prepared, and the call is out of sequence.
    const int32_t code = stmt->cursor ? stmt->ca.sqlcode : kErrSequence;
    if (code != 0) {
      // Remembered: the next calls fail the same way without asking.
      ex->pdesc_error = code;
      return fail(stmt, code);
    }
  }
  // An IPD without records takes the description.
  if (stmt->ipd->count == 0 && ex->pdesc->sqld > 0 && desc_cover(stmt->ipd, ex->pdesc->sqld) == 0) {
    for (int k = 0; k < ex->pdesc->sqld; ++k) {
      int t = 0;
      server_to_sql_type(ex->pdesc->sqltype[k], 1, &t, stmt->odbc_version, ex->pdesc->sqlxattr1 ? ex->pdesc->sqlxattr1[k] : 0);
      odbc_desc_set_type(stmt->ipd, k + 1, t);
      DescRec &r = stmt->ipd->recs[k];
      r.length = ex->pdesc->sqllen[k];
      r.precision = ex->pdesc->sqlprecision[k];
      r.scale = ex->pdesc->sqlscale[k];
      r.nullable = ex->pdesc->sqlnullable[k];
      snprintf(r.name, sizeof r.name, "%s", ex->pdesc->sqlname && ex->pdesc->sqlname[k] ? ex->pdesc->sqlname[k] : "");
    }
    stmt->ipd->count = ex->pdesc->sqld;
  }
  const int i = number - 1;
  // The server may have described fewer parameters than the text has markers.
  if (i >= ex->pdesc->sqld) return fail(stmt, kErrBadParamNumber);
  int t = 0;
  server_to_sql_type(ex->pdesc->sqltype[i], 1, &t, stmt->odbc_version, ex->pdesc->sqlxattr1 ? ex->pdesc->sqlxattr1[i] : 0);
  if (type) *type = static_cast<SQLSMALLINT>(t);
  // Long types report 0. For the others the cast through 32 unsigned bits keeps a precision above
  // 2,147,483,647 from turning into a huge 64-bit number.
  if (size) *size = is_long_sql(t) ? 0 : static_cast<SQLULEN>(static_cast<uint32_t>(ex->pdesc->sqlprecision[i]));
  if (digits) *digits = ex->pdesc->sqlscale[i];
  if (nullable) *nullable = ex->pdesc->sqlnullable[i];
  stmt->last_function = SQL_API_SQLDESCRIBEPARAM;
  return SQL_SUCCESS;
}

// ---- building one parameter set ---------------------------------------------------

// Element size of a C type in a column-wise array.
SQLLEN element_size(int c, SQLLEN octet_length, const SQLLEN *ind, const void *data) {
  // The declared buffer length wins. Without one the step comes from the indicator: "abc" with
  // SQL_NTS takes 4 bytes, its terminator included, and a wide text takes its bytes plus 2. Types
  // of fixed size ignore both.
  if (c == SQL_C_CHAR || c == SQL_C_WCHAR || c == SQL_C_BINARY) {
    if (octet_length > 0) return octet_length;
    if (!ind) return 0;
    if (*ind == SQL_NTS && data && c == SQL_C_WCHAR) return wide_nts_bytes(data) + 2;
    if (*ind == SQL_NTS && data) return static_cast<SQLLEN>(strlen(static_cast<const char *>(data))) + 1;
    return *ind > 0 ? *ind : 0;
  }
  return c_size(c);
}

// The data and indicator of parameter record `rec` in parameter set `row`.
void locate(const odbc_desc_t *apd, const DescRec &rec, int row, int c, const void **data, SQLLEN **ind) {
  // The offset is read at each call, so an application can move all its buffers between executions
  // by changing one number.
  const SQLLEN bind_off = apd->bind_offset_ptr ? *apd->bind_offset_ptr : 0;
  char *d = static_cast<char *>(rec.data);
  char *i = reinterpret_cast<char *>(rec.indicator_ptr);
  // Row-wise binding steps data and indicator by the same structure size. Column-wise they differ:
  // with 8-byte names, set 2 has its data at 16 and its indicator at two times the size of SQLLEN.
  // Null pointers stay null.
  if (apd->bind_type != 0) {
    if (d) d += row * apd->bind_type;
    if (i) i += row * apd->bind_type;
  } else if (row > 0) {
    SQLLEN step = element_size(c, rec.octet_length, rec.indicator_ptr, rec.data);
    if (d) d += row * step;
    if (i) i += row * static_cast<SQLLEN>(sizeof(SQLLEN));
  }
  if (d) d += bind_off;
  if (i) i += bind_off;
  *data = d;
  *ind = reinterpret_cast<SQLLEN *>(i);
}

// build_params allocates the items one by one, so they are freed one by one here. The loop covers
// all allocated items, which also clears up after a build that stopped halfway.
void free_in(StmtExec *ex) {
  if (!ex->in) return;
  for (int i = 0; i < ex->in->sqln; ++i) {
    free(ex->in->sqldata[i]);
    free(ex->in->sqlind[i]);
    ex->in->sqldata[i] = nullptr;
    ex->in->sqlind[i] = nullptr;
  }
  sqld_free(ex->in);
  ex->in = nullptr;
}

// The input SQLDA of parameter set `row`: 0, 99 when a parameter needs
// data at execution (ex->need), or a code after posting it.
int build_params(odbc_stmt_t *stmt, int row) {
  StmtExec *ex = stmt->exec;
  const int n = stmt->param_count;
  if (n == 0) return 0;
  // The highest number is tested before the single entries, so the loop below stays inside the
  // array.
  if (ex->param_high < n) return stmt->error = kErrWrongParamCount;
  for (int i = 1; i <= n; ++i)
    if (!ex->param_bound[i]) return stmt->error = kErrWrongParamCount;
  free_in(ex);
  ex->longs.clear();
  // These strings own the converted wide texts. They are sized up front because the long values
  // keep pointers into them until they are sent.
  ex->wide_in.assign(static_cast<size_t>(n > 0 ? n : 0), std::string());
  ex->wide_len.assign(static_cast<size_t>(n > 0 ? n : 0), 0);
  ex->in = sqld_alloc(n, 0);
  if (!ex->in) return stmt->error = kErrNoMemory;
  ex->in->sqld = static_cast<int16_t>(n);
  // This SQLDA carries one row; arrays of sets are put together in run_batch.
  ex->in->sqlarrsz = 1;
  odbc_env_t *env = stmt->dbc->env;
  for (int i = 0; i < n; ++i) {
    const DescRec &a = stmt->cur_apd->recs[i];
    const DescRec &p = stmt->ipd->recs[i];
    int c = a.concise_type;
    if (c == SQL_C_DEFAULT) {
      int16_t dc = SQL_C_CHAR;
      get_default_c_type(p.concise_type, &dc);
      c = dc;
    }
    const void *data = nullptr;
    SQLLEN *ind = nullptr;
    locate(stmt->cur_apd, a, row, c, &data, &ind);
    SQLLEN put_len = 0;
    const SQLLEN *li = ind;
    // An output parameter sends no value: its entry is laid out for the
    // application's buffer and filled by the server.
    const bool output_only = p.param_type == SQL_PARAM_OUTPUT;
    // Leaves one byte for the terminator: a buffer of 21 announces room for 20.
    SQLLEN out_room = a.octet_length > 0 ? a.octet_length - 1 : 0;
    if (output_only) li = (c == SQL_C_CHAR || c == SQL_C_WCHAR || c == SQL_C_BINARY) ? &out_room : nullptr;
    if (!output_only && is_data_at_exec(ind)) {
      // Bit 1 of the state says that SQLPutData has delivered this parameter. If not, its number
      // is left in need, counted from 1, and the whole build is given up and repeated after the
      // data has come.
      if (!(ex->put_state[i + 1] & 1)) {
        ex->need = i + 1;
        return 99;
      }
      // Bit 2 marks a NULL given through SQLPutData. Otherwise the gathered bytes replace the
      // application's pointer, which was only a token, and their count replaces the indicator.
      if (ex->put_state[i + 1] & 2) {
        data = nullptr;
      } else {
        data = ex->put[i + 1].data();
        put_len = static_cast<SQLLEN>(ex->put[i + 1].size());
        li = &put_len;
      }
    }
    // A wide text goes on as the UTF-8 text it stands for, whatever its
    // SQL type: every class then takes it as narrow text.
    if (c == SQL_C_WCHAR && !output_only && data && !(li && (*li == SQL_NULL_DATA || *li == SQL_DEFAULT_PARAM))) {
      SQLLEN wlen = 0, dummy = 0;
      // When the length cannot be worked out, the value stays wide and goes on to the steps below
      // unchanged.
      if (input_length(c, data, li, &wlen, &dummy) == 0 && wlen >= 0) {
        ex->wide_in[i] = text_of_wide(data, wlen);
        ex->wide_len[i] = static_cast<SQLLEN>(ex->wide_in[i].size());
        data = ex->wide_in[i].c_str();
        li = &ex->wide_len[i];
        c = SQL_C_CHAR;
      }
    }
    // Zeroed, which means not NULL; the branches for NULL values store -1.
    ex->in->sqlind[i] = static_cast<int16_t *>(calloc(1, sizeof(int16_t)));
    if (!ex->in->sqlind[i]) return stmt->error = kErrNoMemory;
    ex->in->sqlnullable[i] = 1;
    // Only INSERT and UPDATE send long values separately; in other statements they are converted
    // like any other parameter.
    if (is_long_sql(p.concise_type) && (stmt->stmt_kind == 5 || stmt->stmt_kind == 6)) {
      // A long value travels after the execution, in pieces: the
      // statement runs with it NULL.
      int server = kSvLongChar;
      sql_to_server_type(p.concise_type, &server);
      ex->in->sqltype[i] = static_cast<int16_t>(server);
      ex->in->sqllen[i] = 5;
      ex->in->sqlnullable[i] = 2;
      ex->in->sqlind[i][0] = -1;
      ex->in->sqldata[i] = static_cast<char *>(calloc(1, 8));
      if (!ex->in->sqldata[i]) return stmt->error = kErrNoMemory;
      SQLLEN len = 0;
      SQLLEN dummy = 0;
      // A NULL still gets an entry, since the entries are matched to parameters by order alone.
      // For a value the entry points at existing memory and copies nothing, so that memory must
      // stay in place until send_long_values has run.
      if (!data || input_length(c, data, li, &len, &dummy) == 1 || (li && *li == SQL_DEFAULT_PARAM))
        ex->longs.push_back({nullptr, 0});
      else if (len < 0)
        return stmt->error = kErrBadLength;
      else
        ex->longs.push_back({static_cast<const char *>(data), static_cast<size_t>(len)});
      continue;
    }
    // A default travels as an item of length 0 with indicator -1; the 8 bytes only give it a valid
    // data pointer.
    if (li && *li == SQL_DEFAULT_PARAM) {
      ex->in->sqltype[i] = kSvNChar;
      ex->in->sqllen[i] = 0;
      ex->in->sqlind[i][0] = -1;
      ex->in->sqldata[i] = static_cast<char *>(calloc(1, 8));
      if (!ex->in->sqldata[i]) return stmt->error = kErrNoMemory;
      continue;
    }
    odbc_data_t *obj = nullptr;
    if (find_type_object(env, p.concise_type, &obj) != 0) return stmt->error = kErrInconsistentTypes;
    int st = 0, conv = 0, size = 0;
    SQLLEN indicator = 0;
    int rc = obj->describe_c_param(c, data, li, &st, &conv, &size, &indicator);
    // No value to convert: the item becomes NULL, with its server type taken from the SQL type
    // alone.
    if (rc == 1 || size < 0) {
      int server = kSvChar;
      sql_to_server_type(p.concise_type, &server);
      ex->in->sqltype[i] = static_cast<int16_t>(server);
      ex->in->sqllen[i] = 5;
      ex->in->sqldata[i] = static_cast<char *>(calloc(1, 8));
      ex->in->sqlind[i][0] = -1;
      if (!ex->in->sqldata[i]) return stmt->error = kErrNoMemory;
      continue;
    }
    if (rc != 0) return stmt->error = conversion_error(rc);
    const bool numeric = p.concise_type == SQL_NUMERIC || p.concise_type == SQL_DECIMAL;
    const bool temporal = c_is_datetime(p.concise_type) || p.concise_type == 9 || p.concise_type == 10 || p.concise_type == 11;
    ex->in->sqltype[i] = static_cast<int16_t>(st);
    // Decimal types keep the precision and scale of the binding. Other types carry the length as
    // precision, and temporal types put their precision into the scale.
    ex->in->sqlprecision[i] = numeric ? p.precision : static_cast<int32_t>(p.length);
    ex->in->sqlscale[i] = numeric ? p.scale : temporal ? static_cast<int16_t>(p.precision) : 0;
    // A text value goes with its terminator; a binary value after its count word.
    const int area = size + (st == kSvBinary ? 0 : 1);
    ex->in->sqldata[i] = static_cast<char *>(calloc(1, area + 4));
    if (!ex->in->sqldata[i]) return stmt->error = kErrNoMemory;
    ex->in->sqllen[i] = size;
    // The zeroed area is all that an output parameter needs; the server fills it during the call.
    if (output_only) continue;
    int end = 0;
    const int capacity = st == kSvBinary ? size - 4 : area;
    // NUMERIC goes through a method of its own because the conversion needs the target precision
    // and scale. The cast relies on the lookup giving a sql_num_t for this type.
    rc = p.concise_type == SQL_NUMERIC
             ? static_cast<sql_num_t *>(obj)->cnv_c_to_sql_num(c, data, li, p.precision, p.scale, capacity, 0,
                                                               ex->in->sqldata[i], &end, &indicator)
             : obj->cnv_c_to_sql(c, data, li, capacity, 0, ex->in->sqldata[i], &end, &indicator);
    if (rc == 1) {
      ex->in->sqlind[i][0] = -1;
      continue;
    }
    if (rc != 0) return stmt->error = conversion_error(rc);
    // The size was an upper estimate. The item gets the real text length with its terminator, so
    // "abc" gives 4, and the search for the end stays inside the area.
    if (st == kSvChar || st == kSvNChar)
      ex->in->sqllen[i] = static_cast<int32_t>(strnlen(ex->in->sqldata[i], area)) + 1;
  }
  return 0;
}

// After a procedure call: the values the server put into the entries of
// the output parameters, converted into the application's buffers of
// parameter set `row`. 0 or a code after posting it.
int return_output_params(odbc_stmt_t *stmt, int row) {
  StmtExec *ex = stmt->exec;
  if (!ex->in) return 0;
  odbc_env_t *env = stmt->dbc->env;
  for (int i = 0; i < stmt->param_count && i < ex->in->sqld; ++i) {
    const DescRec &a = stmt->cur_apd->recs[i];
    const DescRec &p = stmt->ipd->recs[i];
    // Input parameters have nothing to bring back, and a parameter without data and indicator has
    // nowhere to put it.
    if (p.param_type == SQL_PARAM_INPUT || (!a.data && !a.indicator_ptr)) continue;
    int c = a.concise_type;
    if (c == SQL_C_DEFAULT) {
      int16_t dc = SQL_C_CHAR;
      get_default_c_type(p.concise_type, &dc);
      c = dc;
    }
    const void *cdata = nullptr;
    SQLLEN *ind = nullptr;
    // Located with the same row and type as when the parameters were built, so the value lands in
    // the set it belongs to.
    locate(stmt->cur_apd, a, row, c, &cdata, &ind);
    void *data = const_cast<void *>(cdata);
    odbc_data_t *obj = nullptr;
    if (find_type_object(env, p.concise_type, &obj) != 0) return stmt->error = kErrInconsistentTypes;
    SQLLEN size = a.octet_length;
    if (size < 0 && (c == SQL_C_CHAR || c == SQL_C_WCHAR || c == SQL_C_BINARY))
      size = ind && *ind == SQL_NTS && data ? static_cast<SQLLEN>(strlen(static_cast<char *>(data))) + 1
                                            : (ind && *ind > 0 ? *ind : 0);
    const int sind = ex->in->sqlind[i] ? ex->in->sqlind[i][0] : 0;
    if (sind < 0) {
      // A NULL can be reported only through the indicator; without one the call fails and does not
      // leave an old value that looks new.
      if (!ind) return stmt->error = kErrNoIndicator;
      *ind = SQL_NULL_DATA;
      continue;
    }
    if (!data) continue;
    SQLLEN len = 0, next = 0;
    int status = 0;
    const int rc =
        p.concise_type == SQL_NUMERIC
            ? static_cast<sql_num_t *>(obj)->cnv_sql_to_c_num(stmt, i + 1, ex->in->sqltype[i], c, ex->in->sqllen[i],
                                                               sind, ex->in->sqldata[i], p.precision, p.scale, size,
                                                               0, data, &len, &next)
            : obj->cnv_sql_to_c(stmt, i + 1, ex->in->sqltype[i], c, ex->in->sqllen[i], sind, ex->in->sqldata[i],
                                size, 0, data, &len, &next, &status);
    // Truncation does not stop the loop: the code is posted and the remaining parameters are still
    // converted.
    if (rc != 0 && rc != kErrTruncated) return stmt->error = conversion_error(rc);
    if (ind) *ind = len;
    if (rc == kErrTruncated) stmt->error = kErrTruncated;
  }
  return 0;
}

// ---- execution of one parameter set -----------------------------------------------

// Ends the transaction after a statement in auto-commit mode.
int autocommit_end(odbc_stmt_t *stmt, SQLSMALLINT completion) {
  odbc_dbc_t *dbc = stmt->dbc;
  // In manual-commit mode the application ends the transaction, and this does nothing.
  if (!dbc->autocommit) return 0;
  // A failure always gives a code other than 0, even if the connection has none posted, because
  // callers take 0 for success.
  if (end_tran_dbc(dbc, completion, 0) != SQL_SUCCESS) return dbc->error ? dbc->error : kErrGeneral;
  return 0;
}

// A COMMIT or ROLLBACK sent as text ends the transaction through the driver and is not executed as
// a statement. The connection's code is copied over, since the application asks the statement for
// its error.
int end_by_text(odbc_stmt_t *stmt) {
  odbc_dbc_t *dbc = stmt->dbc;
  if (end_tran_dbc(dbc, stmt->stmt_kind == 3 ? SQL_COMMIT : SQL_ROLLBACK, 0) == SQL_SUCCESS) return 0;
  stmt->ca.sqlcode = dbc->ca.sqlcode;
  return stmt->error = dbc->error ? dbc->error : dbc->ca.sqlcode;
}

// A call is left out even when it returns rows; exec_row runs it like an update and opens its
// result afterwards.
bool is_query(const odbc_stmt_t *stmt) { return stmt->stmt_kind == 1; }

// The long values of the set just executed, each in pieces of at most
// 65,500 bytes from offset 0 (a piece at offset 0 starts the next
// parameter at the server); a NULL value sends nothing when no long value
// follows it, else an empty piece to keep the order.
int send_long_values(odbc_stmt_t *stmt) {
  odbc_dbc_t *dbc = stmt->dbc;
  StmtExec *ex = stmt->exec;
  // Trailing NULLs are cut off. For the values A, NULL, B, NULL three are sent, the second as an
  // empty piece that keeps B at the third parameter.
  size_t last = ex->longs.size();
  while (last > 0 && !ex->longs[last - 1].data) --last;
  // The calls below write to the same SQLCA; it is put back only on success, so a failure keeps
  // its own code and text.
  const sqlca kept = stmt->ca;
  for (size_t k = 0; k < last; ++k) {
    const StmtExec::LongValue &v = ex->longs[k];
    size_t offset = 0;
    // The body runs at least once, so an empty value still sends one piece. With the limit of
    // 65,500 a value of 150,000 bytes goes as 65,500, 65,500 and 19,000 at offsets 0, 65,500 and
    // 131,000.
    do {
      const size_t piece = v.length - offset > static_cast<size_t>(kLongLimit) ? kLongLimit : v.length - offset;
      zm_sqlputdata(dbc->sql_env, tm_of(dbc), db_of(dbc), stmt->cursor, kSvLongBin, nullptr, static_cast<int>(piece),
                    static_cast<int>(offset), const_cast<char *>(v.data ? v.data + offset : ""), &stmt->ca);
      if (stmt->ca.sqlcode != 0) return stmt->ca.sqlcode;
      offset += piece;
    } while (offset < v.length);
  }
  // The statement's own outcome (rows changed) is what SQLRowCount reports.
  stmt->ca = kept;
  return 0;
}

// After a query has run: its description, the cursor and the block.
int open_result(odbc_stmt_t *stmt) {
  // The order matters: the description gives the column count and for_update the number of rows
  // per block, and size_fetch_block uses both.
  if (const int rc = stmt_describe(stmt)) return rc;
  stmt->for_update = strcmp(stmt->ca.dynamic_function, "SELECT FOR UPDATE") == 0;
  stmt->cursor_open = 1;
  stmt->block_row = -1;
  stmt->rows_fetched = 0;
  stmt->exec->block_rows = 0;
  stmt->exec->block_code = 0;
  stmt->exec->gd_offset.assign(stmt->exec->cols + 1, 0);
  stmt->exec->gd_high = 0;
  return size_fetch_block(stmt);
}

// One parameter set, directly or as prepared: 0, 100, or a code after
// posting it.
int exec_row(odbc_stmt_t *stmt, bool direct) {
  odbc_dbc_t *dbc = stmt->dbc;
  StmtExec *ex = stmt->exec;
  // Comes before any client call, because these kinds have no cursor.
  if (stmt->stmt_kind == 3 || stmt->stmt_kind == 4) return end_by_text(stmt);
  client_set_current(dbc, &stmt->ca);
  if (stmt->ca.sqlcode != 0) return stmt->error = stmt->ca.sqlcode;
  // A direct execution always gets a new cursor; a prepared one uses the cursor from the
  // preparation.
  if (direct || !stmt->cursor) {
    if (const int rc = make_cursor(stmt)) return stmt->error = rc;
  }
  sqlda *in = stmt->param_count > 0 ? ex->in : nullptr;
  stmt->for_update = 0;
  if (is_query(stmt)) {
    // Drops the previous result so that open_result describes and allocates for this execution.
    stmt_exec_drop_result(stmt);
    if (in) {
      // With parameters the query is opened now, while their values are at hand; without them the
      // opening waits for the first fetch.
      zm_sqlopen(dbc->sql_env, tm_of(dbc), db_of(dbc), stmt->cursor, in, &stmt->ca);
      if (stmt->ca.sqlcode != 0) return stmt->error = stmt->ca.sqlcode;
    } else {
      // Opened by the server at the first fetch.
      zm_set_open_deferred(stmt->cursor, dbc->sql_env);
    }
    if (const int rc = open_result(stmt)) return rc;
    return 0;
  }
  if (direct)
    zm_sqlexecdirect(dbc->sql_env, tm_of(dbc), db_of(dbc), stmt->cursor, in, &stmt->ca);
  else
    zm_sqlexecute(dbc->sql_env, tm_of(dbc), db_of(dbc), stmt->cursor, in, &stmt->ca);
  const int32_t code = stmt->ca.sqlcode;
  // No row was touched. The caller turns this into success, as it is not a failure of the set.
  if (code == 100) return 100;
  if (code != 0) {
    stmt->error = code;
    // The SQLCA is kept across the transaction end, so that the code, state and text read later
    // belong to the statement that failed.
    const sqlca kept = stmt->ca;
    // A failing direct execution commits what came before; a failing
    // prepared one rolls it back.
    if (!(stmt->stmt_kind == 2 && stmt->has_columns)) {
      if (const int rc = autocommit_end(stmt, direct ? SQL_COMMIT : SQL_ROLLBACK)) return stmt->error = rc;
    }
    stmt->ca = kept;
    stmt->error = code;
    return code;
  }
  if (!ex->longs.empty()) {
    // The long values go after the execution but before the commit further down, so the row and
    // its long data end in the same transaction.
    if (const int rc = send_long_values(stmt)) {
      const sqlca kept = stmt->ca;
      if (!(stmt->stmt_kind == 2 && stmt->has_columns)) autocommit_end(stmt, direct ? SQL_COMMIT : SQL_ROLLBACK);
      stmt->ca = kept;
      return stmt->error = rc;
    }
  }
  if (stmt->stmt_kind == 2) {
    // param_row counts from 1 and the function wants an index from 0.
    if (const int rc = return_output_params(stmt, stmt->param_row - 1)) {
      if (rc != kErrTruncated) return rc;
    }
    stmt_exec_drop_result(stmt);
    // A call with columns leaves here with an open cursor, before the auto-commit step, so the
    // transaction is not ended under a result still to be fetched.
    if (stmt_describe(stmt) == 0 && stmt->has_columns) return open_result(stmt);
    // A description that failed does not make the call itself fail; its code is taken back.
    stmt->error = 0;
  }
  if (!dbc->autocommit) {
    // Notes that there is something for a later commit or rollback.
    dbc->txn_has_work = 1;
  } else {
    const sqlca kept = stmt->ca;
    if (const int rc = autocommit_end(stmt, SQL_COMMIT)) return stmt->error = rc;
    stmt->ca = kept;
  }
  return 0;
}

void size_row_counts(odbc_stmt_t *stmt, SQLULEN sets) {
  // The array only grows. A new one starts at zero and does not take over the old counts.
  if (static_cast<SQLULEN>(stmt->row_count_size) >= sets && stmt->row_counts) return;
  int32_t *a = static_cast<int32_t *>(calloc(sets ? sets : 1, sizeof(int32_t)));
  if (!a) return;
  free(stmt->row_counts);
  stmt->row_counts = a;
  stmt->row_count_size = static_cast<int32_t>(sets);
}

// ---- parameter arrays in batches ---------------------------------------------------

// Rows of one batch request at most, and its values' bytes at most (the
// server's request limit is far above both).
constexpr SQLULEN kBatchRows = 4096;
// Tested before a set is added, so a batch may go over this by its last set.
constexpr size_t kBatchBytes = size_t{4} << 20;

// Whether the parameter sets of this execution may go in batch requests:
// a prepared INSERT, UPDATE or other statement without a result, several
// sets, in manual-commit mode (in auto-commit mode each set is its own
// transaction), without data at execution, long values, output
// parameters or ignored sets.
bool can_batch(const odbc_stmt_t *stmt, bool direct, SQLULEN sets) {
  if (direct || sets < 2 || stmt->dbc->autocommit || stmt->has_columns) return false;
  if (stmt->stmt_kind != 0 && stmt->stmt_kind != 5 && stmt->stmt_kind != 6) return false;
  const odbc_desc_t *apd = stmt->cur_apd;
  // A status array could mark sets to be ignored, which a batch has no way to skip.
  if (apd->array_status_ptr) return false;
  for (int i = 0; i < stmt->param_count; ++i) {
    const DescRec &a = apd->recs[i];
    const DescRec &p = stmt->ipd->recs[i];
    if (p.param_type != SQL_PARAM_INPUT || is_long_sql(p.concise_type)) return false;
    if (a.indicator_ptr) {
      // Data at execution in any set rules batching out.
      for (SQLULEN r = 0; r < sets; ++r) {
        // The indicator may differ from set to set, so each one is looked at and not just the
        // first.
        const void *d = nullptr;
        SQLLEN *ind = nullptr;
        locate(apd, a, static_cast<int>(r), a.concise_type, &d, &ind);
        if (is_data_at_exec(ind)) return false;
      }
    }
  }
  return true;
}

// One batch: sets [first, first + n) as one SQLDA of n rows (each item at
// the widest row's length apart) and an INTEGER item that brings back each
// row's count or code. 0 with the counts in the row counts; 1 when the sets
// do not lay out as one batch (the caller runs them one by one); else the
// failing code, its set's number in param_row.
int run_batch(odbc_stmt_t *stmt, SQLULEN first, SQLULEN n, SQLULEN *done) {
  StmtExec *ex = stmt->exec;
  odbc_dbc_t *dbc = stmt->dbc;
  const int np = stmt->param_count;
  // One parameter over all rows of the batch; type 0 means that no row has given a value yet.
  struct Item {
    int16_t type = 0;
    int32_t precision = 0;
    int16_t scale = 0;
    int32_t len = 0;  // the widest row's
    std::vector<std::string> values;
    std::vector<int16_t> ind;
  };
  std::vector<Item> items(static_cast<size_t>(np));
  size_t bytes = 0;
  SQLULEN rows = 0;
  // Whether the set just built has the batch's item types; a NULL value
  // fits any type, and the first value that is not NULL sets it.
  auto same_types = [&](const sqlda *in) {
    for (int i = 0; i < np; ++i) {
      const Item &it = items[static_cast<size_t>(i)];
      const bool null = in->sqlind[i] && in->sqlind[i][0] == -1;
      if (null || it.type == 0) continue;
      if (it.type != in->sqltype[i] || it.precision != in->sqlprecision[i] || it.scale != in->sqlscale[i])
        return false;
    }
    return true;
  };
  auto take_types = [&](const sqlda *in) {
    for (int i = 0; i < np; ++i) {
      Item &it = items[static_cast<size_t>(i)];
      const bool null = in->sqlind[i] && in->sqlind[i][0] == -1;
      if (it.type != 0 || null) continue;
      it.type = in->sqltype[i];
      it.precision = in->sqlprecision[i];
      it.scale = in->sqlscale[i];
    }
  };
  for (; rows < n && bytes < kBatchBytes; ++rows) {
    // Set before the build, so that a failure names the right set.
    stmt->param_row = static_cast<int32_t>(first + rows + 1);
    const int built = build_params(stmt, static_cast<int>(first + rows));
    if (built != 0) {
      // Only a failure of the first set ends the batch. A later one is left for the next round,
      // where it is the first and its code is reported in its turn.
      if (rows == 0) return built == 99 ? 1 : built;
      break;  // the rows before it go; this one again on its own
    }
    if (!ex->longs.empty()) return 1;
    const sqlda *in = ex->in;
    if (!same_types(in)) break;  // a set typed otherwise starts the next batch
    take_types(in);
    for (int i = 0; i < np; ++i) {
      Item &it = items[static_cast<size_t>(i)];
      const int32_t len = in->sqllen[i] > 0 ? in->sqllen[i] : 0;
      // Copied, because the next build_params frees the SQLDA these bytes live in.
      it.values.emplace_back(in->sqldata[i] ? in->sqldata[i] : "", in->sqldata[i] ? static_cast<size_t>(len) : 0);
      it.ind.push_back(in->sqlind[i] ? in->sqlind[i][0] : 0);
      if (len > it.len) it.len = len;
      // Two more bytes for the indicator of the value.
      bytes += static_cast<size_t>(len) + 2;
    }
  }
  // A single set gains nothing from a batch; the caller runs it in the ordinary way.
  if (rows < 2) return 1;
  for (int i = 0; i < np; ++i) {
    Item &it = items[static_cast<size_t>(i)];
    // An item that stayed NULL still needs a type, which is read from the SQLDA built last.
    if (it.type == 0) it.type = ex->in->sqltype[i];  // NULL in every row
  }
  sqlda *b = sqld_alloc(np + 1, 0);
  if (!b) return stmt->error = kErrNoMemory;
  // The vectors own the memory and the SQLDA only points into them; that is why it is released
  // with sqld_free alone and not with free_sqlda.
  std::vector<std::vector<char>> data(static_cast<size_t>(np) + 1);
  std::vector<std::vector<int16_t>> inds(static_cast<size_t>(np) + 1);
  // The extra item for the counts is allocated but not included in this number.
  b->sqld = static_cast<int16_t>(np);
  b->sqlarrsz = static_cast<int16_t>(rows);
  for (int i = 0; i <= np; ++i) {
    const bool count = i == np;
    const Item *it = count ? nullptr : &items[static_cast<size_t>(i)];
    // Values of length 2, 3 and 4 are laid out 4 bytes apart, at 0, 4 and 8, with zeros after the
    // shorter ones. The length is never 0, so each row has an address of its own.
    const int32_t len = count ? 4 : (it->len > 0 ? it->len : 1);
    std::vector<char> &d = data[static_cast<size_t>(i)];
    d.assign(static_cast<size_t>(len) * rows, 0);
    inds[static_cast<size_t>(i)].assign(rows, 0);
    if (!count) {
      for (SQLULEN r = 0; r < rows; ++r) {
        const std::string &v = it->values[r];
        if (!v.empty()) memcpy(d.data() + static_cast<size_t>(len) * r, v.data(), v.size());
        inds[static_cast<size_t>(i)][r] = it->ind[r];
      }
    }
    b->sqltype[i] = count ? TPE_INTEGER : it->type;
    b->sqllen[i] = len;
    b->sqlbuflen[i] = len;
    b->sqlprecision[i] = count ? 10 : it->precision;
    b->sqlscale[i] = count ? 0 : it->scale;
    b->sqlnullable[i] = 1;
    if (count) b->sqlparammode[i] = 4;
    b->sqldata[i] = d.data();
    b->sqlind[i] = inds[static_cast<size_t>(i)].data();
  }
  client_set_current(dbc, &stmt->ca);
  if (stmt->ca.sqlcode == 0)
    zm_sqlexecutebatch(dbc->sql_env, tm_of(dbc), db_of(dbc), stmt->cursor, b, &stmt->ca);
  sqld_free(b);
  const int32_t code = stmt->ca.sqlcode;
  // Each row's count, or the code of the row that failed (the rows after it
  // were not run).
  SQLULEN ran = 0;
  // A negative entry marks the set that failed. With entries 1, 1 and then a negative one, two
  // sets ran and param_row becomes first + 3, which counts from 1.
  for (; ran < rows; ++ran) {
    int32_t v = 0;
    // Copied out bytewise, since the buffer is an array of char and not of integers.
    memcpy(&v, data[static_cast<size_t>(np)].data() + 4 * ran, 4);
    if (v < 0) break;
    stmt->row_counts[first + ran] = v;
  }
  *done = ran;
  if (code != 0 && code != 100) {
    stmt->param_row = static_cast<int32_t>(first + ran + 1);
    return stmt->error = code;
  }
  dbc->txn_has_work = 1;
  return 0;
}

// The parameter-set loop of both execution functions, from the current
// set (a resumed data-at-execution sequence goes on where it stopped).
SQLRETURN run(odbc_stmt_t *stmt, bool direct, bool resume) {
  StmtExec *ex = stmt_exec(stmt);
  if (!ex) return fail(stmt, kErrNoMemory);
  odbc_desc_t *apd = stmt->cur_apd, *ipd = stmt->ipd;
  // Without parameters the statement runs once, whatever the array size says; an array size of 0
  // counts as 1.
  const SQLULEN sets = stmt->param_count > 0 ? (apd->array_size ? apd->array_size : 1) : 1;
  // Queries and calls may return rows, and only one result can be open, so they do not take
  // arrays.
  if ((stmt->stmt_kind == 1 || stmt->stmt_kind == 2) && apd->array_size > 1) return fail(stmt, kErrNotCapable);
  // In read-only mode queries, COMMIT and ROLLBACK pass; everything else is refused, calls
  // included.
  if (stmt->dbc->access_mode == SQL_MODE_READ_ONLY && stmt->stmt_kind != 1 && stmt->stmt_kind != 3 &&
      stmt->stmt_kind != 4)
    return fail(stmt, kErrReadOnly);
  size_row_counts(stmt, sets);
  // A block read ahead for this statement's last result is not this one's.
  if (!resume) client_forget_ahead(stmt->dbc, stmt);
  // Skipped on a resume, where the counts and status entries of the sets already run must stay.
  if (!resume) {
    stmt->param_row = 1;
    for (int i = 0; i < stmt->row_count_size; ++i) stmt->row_counts[i] = 0;
    if (stmt->param_count > 0) {
      // Entries start as unused, so sets that are never reached show it afterwards.
      if (ipd->rows_processed_ptr) *ipd->rows_processed_ptr = 0;
      if (ipd->array_status_ptr)
        for (SQLULEN i = 0; i < sets; ++i) ipd->array_status_ptr[i] = SQL_PARAM_UNUSED;
    }
  }
  bool with_info = false, any_error = false;
  if (!resume && can_batch(stmt, direct, sets)) {
    // As few requests as the sets allow; a set that does not fit a batch
    // (or the one after a failed batch's last good row) runs on its own.
    SQLULEN row = 0;
    while (row < sets) {
      if (stmt->cursor == nullptr) break;
      // For 10,000 sets the requests are planned as 4096, 4096 and 1808; the byte limit or a
      // change of type can make one shorter, and the loop then goes on from the sets really done.
      const SQLULEN n = sets - row < kBatchRows ? sets - row : kBatchRows;
      SQLULEN done = 0;
      const int rc = run_batch(stmt, row, n, &done);
      if (rc == 1) break;  // the rest one by one
      // The failed set counts as processed too: 5 good sets and a failure add 6.
      if (ipd->rows_processed_ptr) *ipd->rows_processed_ptr += done + (rc != 0 ? 1 : 0);
      if (ipd->array_status_ptr)
        for (SQLULEN r = row; r < row + done; ++r) ipd->array_status_ptr[r] = SQL_PARAM_SUCCESS;
      row += done;
      if (rc != 0) {
        any_error = true;
        // The row has already moved past the good sets, so it is the index of the one that failed.
        if (ipd->array_status_ptr) ipd->array_status_ptr[row] = SQL_PARAM_ERROR;
        // With a status array the other sets go on; their failure is the
        // entry's.
        if (!ipd->array_status_ptr) break;
        with_info = true;
        // The next batch starts behind the failed set.
        ++row;
      }
    }
    // Either all sets are through or a failure without a status array ended the loop; in any other
    // case the sets left go on to the single loop below.
    if (row >= sets || (any_error && !with_info)) {
      const int32_t error = stmt->error;
      stmt->param_row = 1;
      if (any_error && !with_info) return SQL_ERROR;
      stmt->error = error;
      return with_info ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
    }
    stmt->param_row = static_cast<int32_t>(row + 1);
  }
  // A fresh run starts at set 1, or after the batches, and a resumed one at the set that was
  // waiting for data.
  for (SQLULEN row = stmt->param_row - 1; row < sets; ++row) {
    stmt->param_row = static_cast<int32_t>(row + 1);
    // An ignored set is not counted as processed, and its status entry stays unused.
    if (apd->array_status_ptr && apd->array_status_ptr[row] == SQL_PARAM_IGNORE) continue;
    const int built = build_params(stmt, static_cast<int>(row));
    if (built == 99) {
      // SQLParamData has no other way to know which form of execution to resume; param_row already
      // points at this set.
      ex->direct = direct;
      return SQL_NEED_DATA;
    }
    int rc = built;
    if (rc == 0) {
      rc = exec_row(stmt, direct);
      // The gathered data belongs to one set. Clearing it makes the next set ask for its own.
      for (int i = 0; i <= ex->param_cap && i < static_cast<int>(ex->put_state.size()); ++i) {
        ex->put_state[i] = 0;
        ex->put[i].clear();
      }
    }
    if (rc == 100) rc = 0;
    const bool counted = stmt->stmt_kind == 0 || stmt->stmt_kind == 5 || stmt->stmt_kind == 6;
    // The third entry of sqlerrd is the number of rows changed; SQLRowCount and SQLMoreResults
    // work through these counts set by set.
    if (rc == 0 && counted) stmt->row_counts[row] = stmt->ca.sqlerrd[2];
    if (stmt->param_count > 0) {
      if (ipd->rows_processed_ptr) ++*ipd->rows_processed_ptr;
      if (ipd->array_status_ptr) ipd->array_status_ptr[row] = rc == 0 ? SQL_PARAM_SUCCESS : SQL_PARAM_ERROR;
    }
    if (rc != 0) {
      any_error = true;
      // With a status array the other sets go on; their failure is the
      // entry's.
      if (!(ipd->array_status_ptr && stmt->param_count > 0)) break;
      // From here on the call succeeds with information, and the code posted by the failed set
      // remains for the diagnostics.
      with_info = true;
    }
  }
  const int32_t error = stmt->error;
  stmt->param_row = 1;
  if (any_error && !with_info) return SQL_ERROR;
  stmt->error = error;
  return with_info ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

SQLRETURN exec_direct(odbc_stmt_t *stmt, SQLCHAR *text, SQLINTEGER length) {
  stmt->error = 0;
  if (!text) return fail(stmt, kErrNullPointer);
  if (length < 0 && length != SQL_NTS) return fail(stmt, kErrBadLength);
  // The new text has not been analysed yet, so this looks at the old statement, whose open result
  // must be closed before its text is replaced.
  if (stmt->cursor_open && stmt_is_query(stmt)) {
    const SQLRETURN rc = stmt_free(stmt, SQL_CLOSE, 0);
    if (rc != SQL_SUCCESS) return rc;
  }
  const int rc = stmt_check_entry(stmt, StmtFn::kExecDirect);
  if (rc != 0) return entry_rc(rc);
  const int analysed = odbc_set_stmt_text(stmt, reinterpret_cast<const char *>(text), length);
  if (analysed == kErrInsufficientMemory) return fail(stmt, kErrNoMemory);
  if (analysed == 1) stmt->stmt_kind = 0;
  StmtExec *ex = stmt_exec(stmt);
  if (!ex) return fail(stmt, kErrNoMemory);
  // The descriptions of the old text are dropped as in prepare, but nothing is sent for
  // preparation: the text travels with the execution.
  free_sqlda(ex->pdesc);
  ex->pdesc_error = 0;
  stmt_exec_drop_result(stmt);
  stmt->exec_function = SQL_API_SQLEXECDIRECT;
  SQLRETURN out = run(stmt, true, false);
  // The analysis found an open quote, yet the server accepted the statement, so this is only a
  // warning.
  if (analysed == kErrSyntax && out == SQL_SUCCESS) out = SQL_SUCCESS_WITH_INFO;
  stmt->last_function = SQL_API_SQLEXECDIRECT;
  return stmt_exit(stmt, StmtFn::kExecDirect, {out, stmt_is_query(stmt) && ok(out)});
}

SQLRETURN execute(odbc_stmt_t *stmt) {
  stmt->error = 0;
  // Closes only a cursor left by an earlier SQLExecute; in other cases the state check below
  // decides.
  if (stmt->cursor_open && stmt->last_function == SQL_API_SQLEXECUTE && stmt_is_query(stmt)) {
    const SQLRETURN rc = stmt_free(stmt, SQL_CLOSE, 0);
    if (rc != SQL_SUCCESS) return rc;
  }
  const int rc = stmt_check_entry(stmt, StmtFn::kExecute);
  if (rc != 0) return entry_rc(rc);
  stmt->exec_function = SQL_API_SQLEXECUTE;
  const SQLRETURN out = run(stmt, false, false);
  stmt->last_function = SQL_API_SQLEXECUTE;
  return stmt_exit(stmt, StmtFn::kExecute, {out, stmt_is_query(stmt) && ok(out)});
}

// ---- data at execution ------------------------------------------------------------

SQLRETURN param_data(odbc_stmt_t *stmt, SQLPOINTER *token) {
  // The call has two roles. With two parameters to deliver, the first call returns the token of
  // parameter 1; after SQLPutData the next one resumes run, which stops at parameter 2 and returns
  // its token; after more data the last one executes the set.
  stmt->error = 0;
  const int rc = stmt_check_entry(stmt, StmtFn::kParamData);
  if (rc != 0) return entry_rc(rc);
  StmtExec *ex = stmt_exec(stmt);
  if (!ex || ex->need == 0) return fail(stmt, kErrSequence);
  const bool query = stmt_is_query(stmt);
  ex->last_was_put = false;
  if (!(ex->put_state[ex->need] & 1)) {
    // Hand out the token of the parameter that needs data.
    const DescRec &a = stmt->cur_apd->recs[ex->need - 1];
    const void *data = nullptr;
    SQLLEN *ind = nullptr;
    // Uses the waiting set, so with parameter arrays the token is the address inside that set's
    // row.
    locate(stmt->cur_apd, a, stmt->param_row - 1, a.concise_type, &data, &ind);
    if (token) *token = const_cast<void *>(data);
    return stmt_exit(stmt, StmtFn::kParamData, {SQL_NEED_DATA, query});
  }
  // The waiting set is built again from its first parameter, this time with the gathered data, and
  // goes on to the next one missing or to the execution.
  SQLRETURN out = run(stmt, ex->direct, true);
  if (out == SQL_NEED_DATA) {
    const DescRec &a = stmt->cur_apd->recs[ex->need - 1];
    const void *data = nullptr;
    SQLLEN *ind = nullptr;
    locate(stmt->cur_apd, a, stmt->param_row - 1, a.concise_type, &data, &ind);
    if (token) *token = const_cast<void *>(data);
    return stmt_exit(stmt, StmtFn::kParamData, {SQL_NEED_DATA, query});
  }
  // Cleared only when the sequence is over; another SQLParamData or SQLPutData is then out of
  // sequence.
  ex->need = 0;
  stmt->last_function = SQL_API_SQLPARAMDATA;
  return stmt_exit(stmt, StmtFn::kParamData, {out, stmt_is_query(stmt) && ok(out)});
}

SQLRETURN put_data(odbc_stmt_t *stmt, SQLPOINTER data, SQLLEN length) {
  stmt->error = 0;
  const int rc = stmt_check_entry(stmt, StmtFn::kPutData);
  if (rc != 0) return entry_rc(rc);
  StmtExec *ex = stmt_exec(stmt);
  if (!ex || ex->need == 0) return fail(stmt, kErrSequence);
  if (data && length < -1 && length != SQL_NTS) return fail(stmt, kErrBadLength);
  // A null pointer is accepted only together with a length that says NULL or default.
  if (!data && length != SQL_NULL_DATA && length != SQL_DEFAULT_PARAM) return fail(stmt, kErrNullPointer);
  const int n = ex->need;
  const DescRec &a = stmt->cur_apd->recs[n - 1];
  const int sql_type = stmt->ipd->recs[n - 1].concise_type;
  uint8_t &state = ex->put_state[n];
  std::vector<char> &buf = ex->put[n];
  const bool is_null = !data;
  // A further piece for the same parameter: 6 covers the bits for NULL and default, neither of
  // which can be continued, and only text and binary values come in pieces.
  if (state & 1) {
    if (is_null || (state & 6)) return fail(stmt, kErrNullPiece);
    if (!is_char_or_binary_type(sql_type)) return fail(stmt, kErrNotCharPieces);
    int16_t c = a.concise_type;
    if (c == SQL_C_DEFAULT) get_default_c_type(sql_type, &c);
    if (c != SQL_C_CHAR && c != SQL_C_WCHAR && c != SQL_C_BINARY) return fail(stmt, kErrRestrictedType);
  }
  if (is_null) {
    // The bits are 1 for delivered, 2 for NULL and 4 for default, so 3 and 5 each set two of them.
    state |= length == SQL_DEFAULT_PARAM ? 5 : 3;
  } else {
    int16_t c = a.concise_type;
    if (c == SQL_C_DEFAULT) get_default_c_type(sql_type, &c);
    // A value of a fixed-size C type is its C size, whatever the length
    // says, so that the conversion never reads past what was given.
    const int fixed = c_size(c);
    size_t n_bytes = static_cast<size_t>(length);
    if (fixed > 0)
      n_bytes = static_cast<size_t>(fixed);
    else if (length == SQL_NTS)
      n_bytes = strlen(static_cast<const char *>(data));
    // The pieces of one parameter are gathered up to the send buffer's
    // limit (a long parameter's up to what the server keeps of a value);
    // a longer value is refused, never written past.
    const size_t limit = is_long_sql(sql_type) ? kLongValueMax : static_cast<size_t>(kLongLimit);
    // Tested before the insertion, so a refused piece leaves the earlier ones as they were.
    if (buf.size() + n_bytes > limit) return fail(stmt, kErrTruncated);
    const char *from = static_cast<const char *>(data);
    buf.insert(buf.end(), from, from + n_bytes);
    state |= 1;
  }
  ex->last_was_put = true;
  stmt->last_function = SQL_API_SQLPUTDATA;
  return stmt_exit(stmt, StmtFn::kPutData, {SQL_SUCCESS, stmt_is_query(stmt)});
}

SQLRETURN cancel(odbc_stmt_t *stmt) {
  stmt->error = 0;
  // Refused in these two states before anything is dropped.
  if (stmt->state == kS11 || stmt->state == kS12) return fail(stmt, -120);
  if (StmtExec *ex = stmt->exec) {
    // Ends a data-at-execution sequence: the pieces are thrown away, and an SQLParamData after
    // this is out of sequence.
    ex->need = 0;
    for (size_t i = 0; i < ex->put_state.size(); ++i) {
      ex->put_state[i] = 0;
      ex->put[i].clear();
    }
  }
  const SQLRETURN rc = stmt_exit(stmt, StmtFn::kCancel, {SQL_SUCCESS, stmt_is_query(stmt)});
  stmt->last_function = SQL_API_SQLCANCEL;
  // An open cursor is closed as well, and the outcome of that is what the caller gets.
  if (stmt->cursor_open) return stmt_free(stmt, SQL_CLOSE, 0);
  return rc;
}

SQLRETURN native_sql(odbc_dbc_t *dbc, SQLCHAR *in, SQLINTEGER in_len, SQLCHAR *out, SQLINTEGER out_size,
                     SQLINTEGER *out_len) {
  if (out_size < 0) {
    dbc->error = kErrBadLength;
    return SQL_ERROR;
  }
  dbc->error = 0;
  const int check = odbc_dbc_check_connected(dbc);
  if (check != 0) return check == -1 ? SQL_ERROR : static_cast<SQLRETURN>(check);
  if (!in) {
    dbc->error = kErrNullPointer;
    return SQL_ERROR;
  }
  // A temporary statement runs the same analysis as SQLPrepare. The text comes back unchanged; the
  // analysis serves only to refuse it.
  odbc_stmt_t temp{};
  temp.dbc = dbc;
  const int analysed = odbc_set_stmt_text(&temp, reinterpret_cast<const char *>(in), in_len);
  const size_t len = temp.text ? strlen(temp.text) : 0;
  // Here the answer 1, a COMMIT or ROLLBACK with something behind it, is a syntax error too, as
  // there is no server to judge it.
  if (analysed != 0) {
    free(temp.text);
    dbc->error = analysed == kErrInsufficientMemory ? kErrNoMemory : kErrSyntax;
    return SQL_ERROR;
  }
  // The full length, also when the copy is cut or no buffer was given.
  if (out_len) *out_len = static_cast<SQLINTEGER>(len);
  SQLRETURN rc = SQL_SUCCESS;
  if (out && out_size > 0) {
    // With a text of 11 characters and a buffer of 5, four characters and a terminator are
    // written.
    if (len + 1 > static_cast<size_t>(out_size)) {
      memcpy(out, temp.text, out_size - 1);
      out[out_size - 1] = '\0';
      dbc->error = kErrTruncated;
      rc = SQL_SUCCESS_WITH_INFO;
    } else {
      memcpy(out, temp.text, len + 1);
    }
  }
  free(temp.text);
  return rc;
}

}  // namespace

// For use inside the driver. No lock is taken here, unlike in SQLPrepare, so locking is up to the
// caller.
SQLRETURN odbc_prepare(odbc_stmt_t *stmt, const char *text) {
  return prepare(stmt, reinterpret_cast<SQLCHAR *>(const_cast<char *>(text)), SQL_NTS);
}

SQLRETURN odbc_execute(odbc_stmt_t *stmt) { return execute(stmt); }

SQLRETURN odbc_exec_direct(odbc_stmt_t *stmt, const char *text) {
  return exec_direct(stmt, reinterpret_cast<SQLCHAR *>(const_cast<char *>(text)), SQL_NTS);
}

// Shared with the ODBC 2 form and the catalog statements.
SQLRETURN stmt_bind_param(odbc_stmt_t *stmt, SQLUSMALLINT number, SQLSMALLINT io, SQLSMALLINT c_type,
                          SQLSMALLINT sql_type, SQLULEN size, SQLSMALLINT digits, SQLPOINTER value,
                          SQLLEN buffer_length, SQLLEN *ind, bool set_param) {
  return bind_param(stmt, number, io, c_type, sql_type, size, digits, value, buffer_length, ind, set_param);
}

}  // namespace vxodbc

using namespace vxodbc;

namespace {

// The common frame of the exports: a handle that is no statement is refused before anything is
// read from it, and the work runs under the connection's lock, which all statements of that
// connection share.
template <typename F>
SQLRETURN on_stmt(SQLHSTMT h, F work) {
  odbc_stmt_t *stmt = as_stmt(h);
  if (!stmt) return SQL_INVALID_HANDLE;
  return with_lock(stmt->dbc->lock, &stmt->error, [&] { return work(stmt); });
}

}  // namespace

VXODBC_API SQLRETURN SQL_API SQLPrepare(SQLHSTMT h, SQLCHAR *text, SQLINTEGER length) {
  return on_stmt(h, [&](odbc_stmt_t *s) { return prepare(s, text, length); });
}

VXODBC_API SQLRETURN SQL_API SQLBindParameter(SQLHSTMT h, SQLUSMALLINT number, SQLSMALLINT io, SQLSMALLINT c_type,
                                              SQLSMALLINT sql_type, SQLULEN size, SQLSMALLINT digits,
                                              SQLPOINTER value, SQLLEN buffer_length, SQLLEN *ind) {
  odbc_stmt_t *stmt = as_stmt(h);
  if (!stmt) return SQL_INVALID_HANDLE;
  // Sizes that do not fit 32 bits are refused here, before the narrower fields of the records and
  // the SQLDA could cut them short.
  if ((is_char_or_binary_type(sql_type) && size > 4294967295ull) ||
      (is_char_or_binary_type(c_type) && buffer_length > 2147483647)) {
    stmt->error = kErr32Bits;
    return SQL_ERROR;
  }
  // Wide SQL types become their narrow partners, which fits build_params sending wide text as
  // UTF-8.
  if (sql_type == SQL_WLONGVARCHAR) sql_type = SQL_LONGVARCHAR;
  if (sql_type == SQL_WVARCHAR) sql_type = SQL_VARCHAR;
  if (sql_type == SQL_WCHAR) sql_type = SQL_CHAR;
  return with_lock(stmt->dbc->lock, &stmt->error, [&] {
    return bind_param(stmt, number, io, c_type, sql_type, size, digits, value, buffer_length, ind, false);
  });
}

VXODBC_API SQLRETURN SQL_API SQLSetParam(SQLHSTMT h, SQLUSMALLINT number, SQLSMALLINT c_type, SQLSMALLINT sql_type,
                                         SQLULEN size, SQLSMALLINT digits, SQLPOINTER value, SQLLEN *ind) {
  odbc_stmt_t *stmt = as_stmt(h);
  if (!stmt) return SQL_INVALID_HANDLE;
  if (is_char_or_binary_type(sql_type) && size > 4294967295ull) {
    stmt->error = kErr32Bits;
    return SQL_ERROR;
  }
  return with_lock(stmt->dbc->lock, &stmt->error, [&] {
    // The final true selects the older rules in bind_param; -1 stands for the buffer length this
    // call does not have.
    return bind_param(stmt, number, SQL_PARAM_INPUT, c_type, sql_type, size, digits, value, -1, ind, true);
  });
}

VXODBC_API SQLRETURN SQL_API SQLDescribeParam(SQLHSTMT h, SQLUSMALLINT number, SQLSMALLINT *type, SQLULEN *size,
                                              SQLSMALLINT *digits, SQLSMALLINT *nullable) {
  return on_stmt(h, [&](odbc_stmt_t *s) { return describe_param(s, number, type, size, digits, nullable); });
}

VXODBC_API SQLRETURN SQL_API SQLNumParams(SQLHSTMT h, SQLSMALLINT *count) {
  return on_stmt(h, [&](odbc_stmt_t *s) -> SQLRETURN {
    s->error = 0;
    const int rc = stmt_check_entry(s, StmtFn::kNumResults);
    if (rc != 0) return entry_rc(rc);
    // Relies on the order of the state constants: kS8 and all later ones are refused.
    if (s->state >= kS8) return fail(s, kErrSequence);
    if (count) *count = static_cast<SQLSMALLINT>(s->param_count);
    s->last_function = SQL_API_SQLNUMPARAMS;
    return SQL_SUCCESS;
  });
}

VXODBC_API SQLRETURN SQL_API SQLParamOptions(SQLHSTMT h, SQLULEN sets, SQLULEN *processed) {
  odbc_stmt_t *stmt = as_stmt(h);
  if (!stmt) return SQL_INVALID_HANDLE;
  if (sets > 4294967295ull) {
    stmt->error = kErr32Bits;
    return SQL_ERROR;
  }
  return with_lock(stmt->dbc->lock, &stmt->error, [&]() -> SQLRETURN {
    stmt->error = 0;
    const int rc = stmt_check_entry(stmt, StmtFn::kBind);
    if (rc != 0) return entry_rc(rc);
    // The counts are enlarged before the new size is stored.
    if (sets > stmt->cur_apd->array_size) size_row_counts(stmt, sets);
    stmt->cur_apd->array_size = sets;
    // Kept and written during later executions, so the application's variable has to outlive this
    // call.
    stmt->ipd->rows_processed_ptr = processed;
    return SQL_SUCCESS;
  });
}

VXODBC_API SQLRETURN SQL_API SQLSetScrollOptions(SQLHSTMT h, SQLUSMALLINT concurrency, SQLLEN keyset,
                                                 SQLUSMALLINT rowset) {
  odbc_stmt_t *stmt = as_stmt(h);
  if (!stmt) return SQL_INVALID_HANDLE;
  if (keyset > 2147483647) {
    stmt->error = kErr32Bits;
    return SQL_ERROR;
  }
  return with_lock(stmt->dbc->lock, &stmt->error, [&]() -> SQLRETURN {
    stmt->error = 0;
    const int rc = stmt_check_entry(stmt, StmtFn::kSetScrollOptions);
    if (rc != 0) return entry_rc(rc);
    stmt->concurrency = concurrency;
    stmt->keyset_size = static_cast<uint32_t>(keyset);
    stmt->cur_ard->array_size = rowset;
    return SQL_SUCCESS;
  });
}

VXODBC_API SQLRETURN SQL_API SQLExecDirect(SQLHSTMT h, SQLCHAR *text, SQLINTEGER length) {
  return on_stmt(h, [&](odbc_stmt_t *s) { return exec_direct(s, text, length); });
}

VXODBC_API SQLRETURN SQL_API SQLExecute(SQLHSTMT h) {
  return on_stmt(h, [&](odbc_stmt_t *s) { return execute(s); });
}

VXODBC_API SQLRETURN SQL_API SQLParamData(SQLHSTMT h, SQLPOINTER *token) {
  return on_stmt(h, [&](odbc_stmt_t *s) { return param_data(s, token); });
}

VXODBC_API SQLRETURN SQL_API SQLPutData(SQLHSTMT h, SQLPOINTER data, SQLLEN length) {
  odbc_stmt_t *stmt = as_stmt(h);
  if (!stmt) return SQL_INVALID_HANDLE;
  if (length >= 2147483648ll) {
    stmt->error = kErr32Bits;
    return SQL_ERROR;
  }
  return with_lock(stmt->dbc->lock, &stmt->error, [&] { return put_data(stmt, data, length); });
}

VXODBC_API SQLRETURN SQL_API SQLCancel(SQLHSTMT h) {
  odbc_stmt_t *stmt = as_stmt(h);
  if (!stmt) return SQL_INVALID_HANDLE;
  // A catalog call runs on an inner statement of the connection. Cancelling detaches it first,
  // gives it back its own row descriptor and frees its slot, and then cancels the inner statement.
  if (stmt->delegate) {
    odbc_stmt_t *inner = stmt->delegate;
    stmt->delegate = nullptr;
    stmt->state = kS1;
    inner->cur_ard = inner->ard;
    if (stmt->delegate_slot >= 0 && stmt->delegate_slot < 3) stmt->dbc->catalog_in_use[stmt->delegate_slot] = 0;
    return with_lock(stmt->dbc->lock, &inner->error, [&] { return cancel(inner); });
  }
  return with_lock(stmt->dbc->lock, &stmt->error, [&] { return cancel(stmt); });
}

VXODBC_API SQLRETURN SQL_API SQLNativeSql(SQLHDBC h, SQLCHAR *in, SQLINTEGER in_len, SQLCHAR *out, SQLINTEGER out_size,
                                          SQLINTEGER *out_len) {
  odbc_dbc_t *dbc = as_dbc(h);
  if (!dbc) return SQL_INVALID_HANDLE;
  return with_lock(dbc->lock, &dbc->error, [&] { return native_sql(dbc, in, in_len, out, out_size, out_len); });
}
