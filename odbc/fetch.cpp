// Results: their description (SQLNumResultCols, SQLDescribeCol,
// SQLColAttribute), row counts (SQLRowCount, SQLMoreResults), column
// binding (SQLBindCol), the fetch block and row sets (SQLFetch,
// SQLFetchScroll, SQLExtendedFetch) and SQLGetData in pieces.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "odbc/internal/connstr.h"
#include "odbc/internal/convert.h"
#include "odbc/internal/desc.h"
#include "odbc/internal/exec.h"
#include "odbc/internal/stmt.h"
#include "odbc/internal/txn.h"
#include "odbc/internal/typemeta.h"
#include "odbc/internal/types.h"
#include "sqlclient/internal/db_handle.h"
#include "vxsql/sqlenv.h"

namespace vxodbc {

namespace {

// Posts the code on the statement and yields SQL_ERROR in one expression, so a check can end with
// `return fail(...)`. The entry points clear stmt->error first, so what a caller finds there
// belongs to the latest call.
SQLRETURN fail(odbc_stmt_t *stmt, int32_t code) {
  stmt->error = code;
  return SQL_ERROR;
}

// Turns the answer of stmt_check_entry into an ODBC return code: -1 becomes SQL_ERROR and any
// other nonzero value goes to the application as it is. Callers test for 0 first, which means
// carry on.
SQLRETURN entry_rc(int rc) { return rc == -1 ? SQL_ERROR : static_cast<SQLRETURN>(rc); }

// Kind 1 counts as a query by itself, kind 2 only once has_columns is set. The describing
// functions use this to decide whether there are columns to report at all.
bool is_query(const odbc_stmt_t *stmt) { return stmt->stmt_kind == 1 || (stmt->stmt_kind == 2 && stmt->has_columns); }

// Copies a text answer into an application buffer: SQL_SUCCESS, or
// SQL_SUCCESS_WITH_INFO after posting -2 when it was cut.
SQLRETURN put_text(odbc_stmt_t *stmt, const char *text, SQLPOINTER buf, SQLSMALLINT size, SQLSMALLINT *len) {
  const int n = static_cast<int>(strlen(text));
  // The full length is reported even when the text is cut below or no buffer was given, so the
  // application can size a second call.
  if (len) *len = static_cast<SQLSMALLINT>(n);
  if (!buf) return SQL_SUCCESS;
  if (size <= 0) {
    stmt->error = kErrTruncated;
    return SQL_SUCCESS_WITH_INFO;
  }
  char *out = static_cast<char *>(buf);
  // Strictly less, because the terminator needs a byte too. "PRICE" has n = 5: with size 6 it is
  // copied whole, with size 5 the application gets "PRIC" plus the terminator and the truncation
  // warning.
  if (n < size) {
    memcpy(out, text, n + 1);
    return SQL_SUCCESS;
  }
  memcpy(out, text, size - 1);
  out[size - 1] = '\0';
  stmt->error = kErrTruncated;
  return SQL_SUCCESS_WITH_INFO;
}

// Describes the result on first need and returns 0 or an error code. An existing ird is kept, so
// repeated calls cost nothing. Without a cursor it also returns 0 but leaves ird null, which is
// why callers must still test ird or take the column count as 0.
int ensure_described(odbc_stmt_t *stmt) {
  StmtExec *ex = stmt_exec(stmt);
  if (!ex) return stmt->error = kErrNoMemory;
  if (ex->ird) return 0;
  if (!stmt->cursor) return 0;
  return stmt_describe(stmt);
}

SQLRETURN num_result_cols(odbc_stmt_t *stmt, SQLSMALLINT *count) {
  stmt->error = 0;
  const int rc = stmt_check_entry(stmt, StmtFn::kNumResults);
  if (rc != 0) return entry_rc(rc);
  // A statement without a result set is no error here: it has 0 columns, and no description is
  // attempted.
  if (!(stmt->stmt_kind == 1 || (stmt->stmt_kind == 2 && stmt->has_columns))) {
    if (count) *count = 0;
    return SQL_SUCCESS;
  }
  if (const int code = ensure_described(stmt)) return fail(stmt, code);
  if (count) *count = static_cast<SQLSMALLINT>(stmt->exec ? stmt->exec->cols : 0);
  stmt->last_function = SQL_API_SQLNUMRESULTCOLS;
  return SQL_SUCCESS;
}

// Size of a 0-based column for SQLDescribeCol. The ODBC type t picks the rule, and the server type
// st decides only for the long types. Needs a described result, since it reads exec->ird without a
// check.
SQLULEN column_size(const odbc_stmt_t *stmt, int col, int t) {
  const sqlda *a = stmt->exec->ird;
  const int st = a->sqltype[col];
  const bool v3 = stmt->odbc_version == 3;
  switch (t) {
    case SQL_CHAR: case SQL_NUMERIC: case SQL_DECIMAL: case SQL_VARCHAR: case SQL_WCHAR: case SQL_WVARCHAR:
    case SQL_BINARY: case SQL_VARBINARY:
      // Going through uint32_t keeps a precision with the top bit set from being sign-extended
      // into a huge 64-bit SQLULEN.
      return static_cast<uint32_t>(a->sqlprecision[col]);
    case SQL_INTEGER: case SQL_DATE: case SQL_TYPE_DATE: return 10;
    case SQL_SMALLINT: return 5;
    // ODBC 3 applications get the precision of approximate types in bits, others in decimal
    // digits: 53 against 15 here, 24 against 7 for SQL_REAL.
    case SQL_FLOAT: case SQL_DOUBLE: return v3 ? 53 : 15;
    case SQL_REAL: return v3 ? 24 : 7;
    case SQL_TIME: case SQL_TYPE_TIME: return 12;
    case SQL_TIMESTAMP: case SQL_TYPE_TIMESTAMP: return 23;
    case SQL_LONGVARCHAR: case SQL_WLONGVARCHAR:
      // The maximum for server type 24 is half of the others, rounded down: 2147483647 / 2 =
      // 1073741823. A server type not named here gives 0, meaning the size is not known.
      return st == 14 || st == 23 || st == 25 ? 2147483647 : st == 24 ? 1073741823 : 0;
    case SQL_BIT: return 1;
    case SQL_TINYINT: return 3;
    case SQL_BIGINT: return 20;
    case SQL_LONGVARBINARY: return st == 15 || st == 22 ? 2147483647 : 0;
    default: return 0;
  }
}

SQLRETURN describe_col(odbc_stmt_t *stmt, SQLUSMALLINT col, SQLCHAR *name, SQLSMALLINT size, SQLSMALLINT *name_len,
                       SQLSMALLINT *type, SQLULEN *col_size, SQLSMALLINT *digits, SQLSMALLINT *nullable) {
  stmt->error = 0;
  const int rc = stmt_check_entry(stmt, StmtFn::kDescribeCol);
  if (rc != 0) return entry_rc(rc);
  if (is_query(stmt)) {
    if (const int code = ensure_described(stmt)) return fail(stmt, code);
  }
  // Stays 0 unless there is a described query, so the range check on the next line rejects every
  // column number and a->... is never reached with a null ird.
  const int cols = stmt->exec && stmt->exec->ird && is_query(stmt) ? stmt->exec->cols : 0;
  if (col < 1 || col > cols) return fail(stmt, kErrBadColumn);
  if (size < 0) return fail(stmt, kErrBadLength);
  const sqlda *a = stmt->exec->ird;
  const int i = col - 1;
  SQLRETURN out = SQL_SUCCESS;
  const char *n = a->sqlname && a->sqlname[i] ? a->sqlname[i] : "";
  const int len = static_cast<int>(strlen(n));
  if (name_len) *name_len = static_cast<SQLSMALLINT>(len);
  if (!name || size == 0) {
    stmt->error = kErrTruncated;
    out = SQL_SUCCESS_WITH_INFO;
  } else {
    // The length argument is null because name_len was already filled above. A cut name gives
    // SQL_SUCCESS_WITH_INFO, yet the remaining outputs are still written and that code is returned
    // at the end.
    out = put_text(stmt, n, name, size, nullptr);
  }
  const int t = column_odbc_type(stmt, i, 1);
  if (type) *type = static_cast<SQLSMALLINT>(t);
  if (col_size) *col_size = column_size(stmt, i, t);
  if (digits) {
    // Exact numerics report their scale, time and timestamp types a fixed 3 digits of fractional
    // seconds, and the rest 0.
    if (t == SQL_NUMERIC || t == SQL_DECIMAL) *digits = a->sqlscale[i];
    else if (t == SQL_TIME || t == SQL_TIMESTAMP || t == SQL_TYPE_TIME || t == SQL_TYPE_TIMESTAMP) *digits = 3;
    else *digits = 0;
  }
  if (nullable) *nullable = a->sqlnullable[i];
  stmt->last_function = SQL_API_SQLDESCRIBECOL;
  return out;
}

// These two classes go by the server type code, not the ODBC type. Code 25 is in neither of them,
// so a rule that needs it, such as the searchable one, has to name it.
bool is_text_server(int st) { return st == 1 || st == 17 || st == 18 || st == 21; }
bool is_long_server(int st) { return st == 14 || st == 15 || st == 22 || st == 23 || st == 24; }

// Answers one field of one column: numbers go through `number` into *num, texts through put_text
// into buf. The checks run first, so a bad column or length leaves the outputs untouched.
// SQL_ERROR from a check or an unknown field also leaves last_function as it was.
SQLRETURN col_attribute(odbc_stmt_t *stmt, SQLUSMALLINT col, SQLUSMALLINT field, SQLPOINTER buf, SQLSMALLINT size,
                        SQLSMALLINT *len, SQLLEN *num) {
  stmt->error = 0;
  const int rc = stmt_check_entry(stmt, StmtFn::kColAttribute, field);
  if (rc != 0) return entry_rc(rc);
  if (is_query(stmt)) {
    if (const int code = ensure_described(stmt)) return fail(stmt, code);
  }
  const int cols = stmt->exec && stmt->exec->ird && is_query(stmt) ? stmt->exec->cols : 0;
  // The column count belongs to the whole result, so col is ignored for these two fields, and a
  // statement without a result set answers 0 instead of failing.
  const bool count_field = field == SQL_COLUMN_COUNT || field == SQL_DESC_COUNT;
  if (!count_field && col > cols) return fail(stmt, kErrBadColumn);
  // Column 0 gets past this test only with SQL_DESC_TYPE and is then refused further down with
  // kErrNotCapable instead of kErrBadColumn.
  if (col == 0 && !count_field && field != SQL_DESC_TYPE) return fail(stmt, kErrBadColumn);
  // These fields answer with text in buf, so a negative size is an error for them. Fields with a
  // numeric answer never look at size.
  switch (field) {
    case 14: case 15: case 16: case 17: case 18: case 22: case 23: case 27: case 28: case 29: case SQL_DESC_NAME:
      if (size < 0) return fail(stmt, kErrBadLength);
      break;
    default:
      break;
  }
  auto number = [&](SQLLEN v) {
    if (num) *num = v;
    return SQL_SUCCESS;
  };
  if (count_field) {
    stmt->last_function = SQL_API_SQLCOLATTRIBUTE;
    return number(cols);
  }
  if (col == 0) return fail(stmt, kErrNotCapable);
  const sqlda *a = stmt->exec->ird;
  const int i = col - 1;
  const int st = a->sqltype[i];
  const int t = column_odbc_type(stmt, i, 1);
  const int32_t length = a->sqllen[i], precision = a->sqlprecision[i];
  SQLRETURN out = SQL_SUCCESS;
  switch (field) {
    case SQL_COLUMN_TYPE:  // also SQL_DESC_CONCISE_TYPE
      out = number(t);
      break;
    case SQL_DESC_TYPE:
      // The verbose type folds the server's date and time types into SQL_DATETIME, while
      // SQL_COLUMN_TYPE above keeps the specific type.
      out = number(st == 7 || st == 9 || st == 10 ? SQL_DATETIME : t);
      break;
    case SQL_COLUMN_LENGTH: {
      SQLLEN v;
      switch (st) {
        case 1: case 21: case 17: case 18: v = length - 1; break;
        // Two more than the precision leaves room for a sign and a decimal point: a precision of
        // 10 gives 12.
        case 2: case 8: v = precision + 2; break;
        case 3: v = 2; break;
        case 4: case 5: v = 4; break;
        case 6: v = 8; break;
        case 7: case 9: v = 6; break;
        case 10: v = 16; break;
        case 11: v = 1; break;
        case 12: case 13: case 26: v = precision; break;
        case 14: case 15: case 22: case 23: case 24: v = SQL_NO_TOTAL; break;
        case 16: v = 20; break;
        default: v = -1; break;
      }
      if (st != 25) out = number(v);
      break;
    }
    case SQL_COLUMN_PRECISION: case SQL_DESC_PRECISION: case SQL_DESC_LENGTH: {
      SQLLEN v;
      // Precision and length differ for these types. Server type 9 answers 8 when asked for its
      // precision but 12 for SQL_DESC_LENGTH, and types 5 and 6 answer fixed digit counts for the
      // precision but their sqlda precision for the length.
      if (field != SQL_DESC_LENGTH && (st == 5 || st == 6 || st == 9)) {
        v = st == 5 ? 7 : st == 6 ? 15 : 8;
      } else if (st == 7) {
        v = 10;
      } else if (st == 9) {
        v = 12;
      } else if (st == 10) {
        v = 23;
      } else if (is_long_server(st)) {
        v = SQL_NO_TOTAL;
      } else {
        v = precision;
      }
      out = number(v);
      break;
    }
    case SQL_COLUMN_SCALE: case SQL_DESC_SCALE:
      out = number(a->sqlscale[i]);
      break;
    case SQL_COLUMN_DISPLAY_SIZE: {
      int32_t d = 0;
      // Text columns are passed with one less than their sqlda length, the same length
      // SQL_COLUMN_LENGTH reports for them. A nonzero result is an error code to post, not a size.
      const int code = get_display_size(st, is_text_server(st) ? length - 1 : length, precision, a->sqlscale[i], &d);
      if (code != 0) return fail(stmt, code);
      out = number(d);
      break;
    }
    case SQL_COLUMN_UNSIGNED:
      // is_numeric_sql_type answers 0 for a numeric type, so numeric columns report 0 (signed) and
      // non-numeric ones 1. The radix case below reads it the same way.
      out = number(is_numeric_sql_type(t) == 0 ? 0 : 1);
      break;
    case SQL_COLUMN_MONEY:
      out = number(st == 8 ? 1 : 0);
      break;
    case SQL_COLUMN_UPDATABLE:
      out = number(2);
      break;
    case SQL_COLUMN_AUTO_INCREMENT: case SQL_DESC_UNNAMED:
      out = number(0);
      break;
    case SQL_COLUMN_CASE_SENSITIVE:
      out = number(is_text_server(st) ? 1 : 0);
      break;
    case SQL_COLUMN_SEARCHABLE:
      out = number(is_text_server(st) ? 3 : (is_long_server(st) || st == 25) ? 0 : 2);
      break;
    case SQL_COLUMN_TYPE_NAME: {
      char scratch[100];
      int16_t n = 0;
      // Without a buffer the name is built in scratch, so its length can still be reported through
      // len.
      char *target = buf ? static_cast<char *>(buf) : scratch;
      const int cut = get_sql_type_name(t, buf ? size : sizeof scratch, target, &n, st);
      if (len) *len = n;
      if (cut) {
        stmt->error = kErrTruncated;
        out = SQL_SUCCESS_WITH_INFO;
      }
      break;
    }
    case SQL_COLUMN_TABLE_NAME: case SQL_COLUMN_OWNER_NAME: case SQL_COLUMN_QUALIFIER_NAME:
    case SQL_DESC_BASE_COLUMN_NAME: case SQL_DESC_LOCAL_TYPE_NAME:
      out = put_text(stmt, "", buf, size, len);
      break;
    case SQL_COLUMN_LABEL: case SQL_DESC_NAME:
      out = put_text(stmt, a->sqlname && a->sqlname[i] ? a->sqlname[i] : "", buf, size, len);
      break;
    case SQL_DESC_BASE_TABLE_NAME:
      out = put_text(stmt, a->sqltable && a->sqltable[i] ? a->sqltable[i] : "", buf, size, len);
      break;
    case SQL_DESC_LITERAL_PREFIX: case SQL_DESC_LITERAL_SUFFIX: {
      const bool quoted = st == 7 || st == 9 || st == 10 || st == 12 || st == 14 || st == 15 || st == 17 ||
                          st == 22 || st == 23 || st == 24 || st == 26;
      out = put_text(stmt, quoted ? "'" : "", buf, size, len);
      break;
    }
    case SQL_DESC_NUM_PREC_RADIX:
      // Approximate types count their precision in bits, hence radix 2. Other numeric types use
      // 10, and non-numeric columns answer 0.
      out = number(is_numeric_sql_type(t) == 0 ? (t == SQL_FLOAT || t == SQL_REAL || t == SQL_DOUBLE ? 2 : 10) : 0);
      break;
    case SQL_DESC_NULLABLE:
      out = number(a->sqlnullable[i]);
      break;
    case SQL_DESC_OCTET_LENGTH:
      // For types 12 and 26 the byte length is the precision plus the connection's terminator
      // size, so it depends on the connection and not just on the column. Other types give the
      // sqlda length.
      out = number(st == 12 || st == 26 ? stmt->dbc->term_char_size + precision : length);
      break;
    default:
      return fail(stmt, kErrBadField);
  }
  stmt->last_function = SQL_API_SQLCOLATTRIBUTE;
  return out;
}

// Reports the count of the current parameter set, the one more_results has stepped to. param_row
// is 1-based: a value of 2 reads row_counts[1]. For other statement kinds, without counts or
// outside the array, the answer is -1, ODBC's "not available", and still SQL_SUCCESS.
SQLRETURN row_count(odbc_stmt_t *stmt, SQLLEN *count) {
  stmt->error = 0;
  const int rc = stmt_check_entry(stmt, StmtFn::kRowCount);
  if (rc != 0) return entry_rc(rc);
  SQLLEN v = -1;
  if ((stmt->stmt_kind == 0 || stmt->stmt_kind == 5 || stmt->stmt_kind == 6) && stmt->row_counts &&
      stmt->param_row >= 1 && stmt->param_row <= stmt->row_count_size)
    v = stmt->row_counts[stmt->param_row - 1];
  if (count) *count = v;
  stmt->last_function = SQL_API_SQLROWCOUNT;
  return SQL_SUCCESS;
}

// Steps from one parameter set's row count to the next; row_count then reads the new one. With 3
// sets and param_row at 1, two calls return SQL_SUCCESS with param_row 2 and 3, and the third
// returns SQL_NO_DATA.
SQLRETURN more_results(odbc_stmt_t *stmt) {
  stmt->error = 0;
  const int rc = stmt_check_entry(stmt, StmtFn::kMoreResults);
  if (rc != 0) return entry_rc(rc);
  SQLRETURN out = SQL_NO_DATA;
  if (stmt->stmt_kind == 0 || stmt->stmt_kind == 5 || stmt->stmt_kind == 6) {
    ++stmt->param_row;
    // A statement without parameters ran once whatever the array size says, so its first call
    // already finds the end.
    const SQLULEN sets = stmt->param_count > 0 ? stmt->cur_apd->array_size : 1;
    if (static_cast<SQLULEN>(stmt->param_row) > sets) {
      // Back to the first set, so that param_row stays a valid index for row_count after the end.
      stmt->param_row = 1;
    } else {
      out = SQL_SUCCESS;
    }
  }
  return stmt_exit(stmt, StmtFn::kMoreResults, {out, is_query(stmt)});
}

// Binds a column in the current row descriptor, or unbinds it when target is null. Nothing is
// converted here: transfer_row reads the record at fetch time, so the buffer and indicator must
// stay valid until then.
SQLRETURN bind_col(odbc_stmt_t *stmt, SQLUSMALLINT col, SQLSMALLINT c_type, SQLPOINTER target, SQLLEN size,
                   SQLLEN *ind) {
  stmt->error = 0;
  const int rc = stmt_check_entry(stmt, StmtFn::kBind);
  if (rc != 0) return entry_rc(rc);
  if (col == 0) return fail(stmt, kErrNotCapable);
  if (col > kMaxParams) return fail(stmt, kErrBadColumn);
  odbc_desc_t *ard = stmt->cur_ard;
  if (target) {
    // The type is checked only when binding; an unbind call may carry any value in c_type.
    if (const int code = check_c_type(c_type)) return fail(stmt, code);
  }
  if (size < 0) return fail(stmt, kErrBadLength);
  // The descriptor has to cover the column before recs is indexed, and the reference below is
  // taken after that call for the same reason.
  if (desc_cover(ard, col) != 0) return fail(stmt, kErrNoMemory);
  DescRec &r = ard->recs[col - 1];
  if (target) {
    ard->bound[col] = 1;
    r.data = target;
    r.octet_length = size;
    // One application pointer serves both as NULL indicator and as length, so the two descriptor
    // fields must stay equal for bindings made here.
    r.indicator_ptr = r.octet_length_ptr = ind;
    odbc_desc_set_type(ard, col, c_type);
    if (col > ard->count) ard->count = col;
  } else {
    ard->bound[col] = 0;
    r.data = nullptr;
    if (col == ard->count) --ard->count;
  }
  if (StmtExec *ex = stmt->exec) {
    // A new binding discards the SQLGetData position of this column, so a later read starts at the
    // front of the value.
    if (static_cast<size_t>(col) < ex->gd_offset.size()) ex->gd_offset[col] = 0;
  }
  stmt->last_function = SQL_API_SQLBINDCOL;
  return SQL_SUCCESS;
}

// ---- fetching ---------------------------------------------------------------------

// Whether the blocks of this result may be read ahead: a forward-only
// cursor without a row limit, not FOR UPDATE (whose server position must be
// the application's), and without long columns (read from the server's
// current row piece by piece).
bool may_read_ahead(const odbc_stmt_t *stmt) {
  if (stmt->cursor_scrollable || stmt->max_rows > 0 || !stmt->cursor || stmt->cursor->for_update) return false;
  const StmtExec *ex = stmt->exec;
  for (int t : ex->col_type)
    if (t == SQL_LONGVARCHAR || t == SQL_LONGVARBINARY || t == SQL_WLONGVARCHAR) return false;
  return true;
}

// Makes the next row of the block current, fetching a block when none is
// left: SQL_SUCCESS, SQL_NO_DATA or SQL_ERROR (posted).
SQLRETURN fetch_row(odbc_stmt_t *stmt, int orientation) {
  // block_row is the 1-based current row within the block: -1 forces a new block, 0 means no row
  // is current, 1 to block_rows is a row in hand. rows_fetched runs on across blocks and is what
  // max_rows is compared with.
  StmtExec *ex = stmt->exec;
  if (orientation != SQL_FETCH_NEXT || stmt->last_orientation != SQL_FETCH_NEXT) stmt->block_row = -1;
  // Most calls end here without reaching the server. In a block of 25 rows the calls move
  // block_row from 1 to 25; the one after that falls through to the code below.
  if (stmt->block_row >= 0 && stmt->block_row < ex->block_rows) {
    ++stmt->block_row;
    ++stmt->rows_fetched;
    return SQL_SUCCESS;
  }
  // An end code can arrive together with rows. It is kept in block_code and reported only now,
  // after those rows have been handed out.
  if (stmt->block_row >= 0 && ex->block_code == 100) {
    // The end stays the end: no row is current and none is left.
    stmt->rows_fetched = 0;
    stmt->block_row = 0;
    ex->block_rows = 0;
    return SQL_NO_DATA;
  }
  // Likewise an error that came with the previous block surfaces once its rows are used up,
  // without another server request.
  if (stmt->block_row >= 0 && ex->block_code != 0) return fail(stmt, ex->block_code);
  int ask = stmt->rows_per_block;
  bool cut = false;
  // Shrinks the last request to what max_rows still allows. With max_rows 60 and blocks of 25, the
  // third block starts at rows_fetched = 50, so 10 rows are asked for and cut is set. When the
  // rest equals a whole block, cut is set as well, so the end is known without one more request.
  if (stmt->max_rows > 0 && static_cast<int64_t>(ask) >= static_cast<int64_t>(stmt->max_rows) - stmt->rows_fetched) {
    const int64_t left = static_cast<int64_t>(stmt->max_rows) - stmt->rows_fetched;
    if (left < 1) {
      stmt->block_row = 0;
      ex->block_rows = 0;
      ex->block_code = 100;
      return SQL_NO_DATA;
    }
    ask = static_cast<int>(left);
    cut = true;
  }
  odbc_dbc_t *dbc = stmt->dbc;
  // The fetch below uses the environment's current thread and database handles, so this connection
  // has to be made current first.
  client_set_current(dbc, &stmt->ca);
  if (stmt->ca.sqlcode != 0) return fail(stmt, stmt->ca.sqlcode);
  // sqlarrsz tells the fetch how many rows to return. It is set back to rows_per_block right after
  // the call, so a shortened request does not carry over to later ones.
  ex->ird->sqlarrsz = static_cast<int16_t>(ask);
  // From the second block on, the fetch request is the one before it: the
  // next one may go out as soon as this block is in.
  const bool ahead = !cut && may_read_ahead(stmt);
  if (ahead && stmt->rows_fetched > 0) client_allow_ahead(dbc, stmt);
  zm_sqlfetch(dbc->sql_env, zm_get_curtmhdl(dbc->sql_env), zm_get_curdbhdl(dbc->sql_env), stmt->cursor, ex->ird,
              &stmt->ca);
  ex->ird->sqlarrsz = static_cast<int16_t>(stmt->rows_per_block);
  // The row count is taken from the sqlca only for success or end of data; after an error the
  // block counts as empty.
  const int got = stmt->ca.sqlcode == 0 || stmt->ca.sqlcode == 100 ? stmt->ca.sqlerrd[3] : 0;
  // Clamped to 0..ask, because transfer uses the row position to index the column arrays with no
  // check of its own.
  ex->block_rows = got < 0 ? 0 : (got > ask ? ask : got);
  ex->block_code = stmt->ca.sqlcode;
  // The next request goes out early only if this block came back full and without an end code; a
  // short block is no sign that more rows follow.
  if (ahead && stmt->ca.sqlcode == 0 && got == ask) client_send_ahead(dbc, stmt);
  // The limit reached: the next block request reports the end.
  if (cut && ex->block_code == 0) ex->block_code = 100;
  // An empty block with code 0 is treated as the end too, and 100 is stored so that the next call
  // answers from block_code. Any other code is posted as an error.
  if (ex->block_rows == 0) {
    stmt->block_row = 0;
    if (stmt->ca.sqlcode == 100 || stmt->ca.sqlcode == 0) {
      stmt->rows_fetched = 0;
      ex->block_code = 100;
      return SQL_NO_DATA;
    }
    return fail(stmt, stmt->ca.sqlcode);
  }
  stmt->block_row = 1;
  ++stmt->rows_fetched;
  return SQL_SUCCESS;
}

// The value of column `col` (0-based) of the current row into an
// application buffer through the column's type object.
int transfer(odbc_stmt_t *stmt, int col, int c, void *data, SQLLEN size, SQLLEN offset, SQLLEN *li, SQLLEN *next) {
  StmtExec *ex = stmt->exec;
  const sqlda *a = ex->ird;
  // block_row counts from 1, the value arrays from 0. The caller must have a current row,
  // otherwise this becomes negative.
  const int row = stmt->block_row - 1;
  const int st = a->sqltype[col];
  const int t = ex->col_type[col];
  odbc_data_t *obj = ex->col_obj[col];
  if (!obj) return kErrInconsistentTypes;
  // SQL_C_DEFAULT is resolved from the column's ODBC type before anything depends on c, since the
  // wide-text test and the conversion both need a concrete type.
  if (c == SQL_C_DEFAULT) {
    int16_t dc = SQL_C_CHAR;
    get_default_c_type(t, &dc);
    c = dc;
  }
  const int32_t len = a->sqllen[col];
  // A column's values lie one after the other, len bytes apart: in a column of length 8 the third
  // row (row = 2) starts at byte 16.
  const char *value = a->sqldata[col] + static_cast<size_t>(row) * len;
  // A column without an indicator array cannot be NULL. A negative indicator means NULL, which can
  // only be told through li, so a missing li is an error even before conversion.
  const int sind = a->sqlind[col] ? a->sqlind[col][row] : 0;
  if (sind < 0 && !li) return kErrNoIndicator;
  int status = 0;
  SQLLEN out_len = 0;
  int rc;
  const bool text_class = t == SQL_CHAR || t == SQL_VARCHAR || t == SQL_LONGVARCHAR || t == SQL_WCHAR ||
                          t == SQL_WVARCHAR || t == SQL_WLONGVARCHAR;
  if (c == SQL_C_WCHAR && !text_class && t != SQL_LONGVARBINARY) {
    // A wide target of a number, date or binary column: the class's text
    // form, delivered as wide text from the wide offset.
    if (offset == kDelivered) return 100;
    // Room for the text form of the whole value: twice the column length plus 64, so a column of
    // length 8 gets 80 bytes. The value is converted from the start on each call, and only the
    // wide text is cut into pieces by offset.
    std::vector<char> narrow(static_cast<size_t>(len > 0 ? len : 0) * 2 + 64);
    SQLLEN nlen = 0, nnext = 0;
    // SQL_NUMERIC needs precision and scale, which the general cnv_sql_to_c does not take. The
    // cast relies on the type object for SQL_NUMERIC being a sql_num_t.
    if (t == SQL_NUMERIC)
      rc = static_cast<sql_num_t *>(obj)->cnv_sql_to_c_num(stmt, col + 1, st, SQL_C_CHAR, len, sind, value,
                                                            a->sqlprecision[col], a->sqlscale[col],
                                                            static_cast<SQLLEN>(narrow.size()), 0, narrow.data(),
                                                            &nlen, &nnext);
    else
      rc = obj->cnv_sql_to_c(stmt, col + 1, st, SQL_C_CHAR, len, sind, value, static_cast<SQLLEN>(narrow.size()), 0,
                             narrow.data(), &nlen, &nnext, &status);
    // NULL has no text to deliver. Marking it delivered makes a second SQLGetData on the column
    // answer no data.
    if (rc == 0 && nlen == SQL_NULL_DATA) {
      out_len = SQL_NULL_DATA;
      *next = kDelivered;
    } else if (rc == 0) {
      rc = deliver_wide(wide_of_text(narrow.data(), nlen), offset, size, data, &out_len, next);
    }
    // The length is written on success and on truncation, where the application needs it to go on;
    // after another error *li keeps its old value.
    if ((rc == 0 || rc == kErrTruncated) && li) *li = out_len;
    return rc;
  }
  if (t == SQL_NUMERIC)
    rc = static_cast<sql_num_t *>(obj)->cnv_sql_to_c_num(stmt, col + 1, st, c, len, sind, value, a->sqlprecision[col],
                                                          a->sqlscale[col], size, offset, data, &out_len, next);
  else
    rc = obj->cnv_sql_to_c(stmt, col + 1, st, c, len, sind, value, size, offset, data, &out_len, next, &status);
  if ((rc == 0 || rc == kErrTruncated) && li) *li = out_len;
  return rc;
}

// Writes bound column values of the current row into row-set position i.
SQLRETURN transfer_row(odbc_stmt_t *stmt, SQLULEN i, bool *with_info) {
  odbc_desc_t *ard = stmt->cur_ard;
  // The offset is read through the pointer at fetch time, so an application can shift its bound
  // buffers between fetches without binding again.
  const SQLLEN bind_off = ard->bind_offset_ptr ? *ard->bind_offset_ptr : 0;
  for (int j = 1; j <= ard->count; ++j) {
    // count is just an upper limit: columns below it may be unbound, and a record may hold a type
    // but no buffer. Both are skipped.
    if (!ard->bound[j]) continue;
    const DescRec &r = ard->recs[j - 1];
    if (!r.data) continue;
    int c = r.concise_type;
    // Step between rows for column-wise binding. Character, binary and default types use the
    // buffer length given at binding, fixed-size types the size of the C type.
    SQLLEN elem = (c == SQL_C_CHAR || c == SQL_C_WCHAR || c == SQL_C_BINARY || c == SQL_C_DEFAULT) ? r.octet_length
                                                                                                : c_size(c);
    char *data = static_cast<char *>(r.data);
    char *ind = reinterpret_cast<char *>(r.indicator_ptr);
    // A positive bind_type is the size of the application's row structure, so value and indicator
    // advance by the same step. With 48 bytes, row i = 2 lies at +96 for both. Column-wise, a
    // 20-byte text buffer moves by 40 and its indicator by two SQLLEN.
    if (ard->bind_type > 0) {
      data += i * ard->bind_type;
      if (ind) ind += i * ard->bind_type;
    } else {
      data += i * elem;
      if (ind) ind += i * sizeof(SQLLEN);
    }
    data += bind_off;
    if (ind) ind += bind_off;
    SQLLEN next = 0;
    // Bound columns are converted from offset 0 and `next` is dropped: what does not fit a bound
    // buffer is not continued on a later fetch.
    const int rc = transfer(stmt, j - 1, c, data, r.octet_length, 0, reinterpret_cast<SQLLEN *>(ind), &next);
    // Truncation is a warning and the remaining columns are still transferred. Another error ends
    // the row, with the columns before it already written.
    if (rc == kErrTruncated) {
      stmt->error = kErrTruncated;
      *with_info = true;
    } else if (rc != 0) {
      stmt->error = conversion_error(rc);
      return SQL_ERROR;
    }
  }
  return SQL_SUCCESS;
}

SQLRETURN fetch_rowset(odbc_stmt_t *stmt, int orientation, SQLLEN offset, SQLULEN *rows_out, SQLUSMALLINT *status,
                       SQLULEN size, bool extended) {
  (void)offset;
  stmt->error = 0;
  const int rc = stmt_check_entry(stmt, StmtFn::kFetch);
  if (rc != 0) return entry_rc(rc);
  // Only SQL_FETCH_NEXT gets through. The checks merely choose the error: kErrCursorType for a
  // forward-only statement on a connection with scroll_cursor set, otherwise kErrNotCapable.
  if (orientation != SQL_FETCH_NEXT) {
    if (!stmt->dbc->scroll_cursor) return fail(stmt, kErrNotCapable);
    if (stmt->cursor_type == SQL_CURSOR_FORWARD_ONLY) return fail(stmt, kErrCursorType);
    // The server's cursors move forward only.
    return fail(stmt, kErrNotCapable);
  }
  StmtExec *ex = stmt->exec;
  // Fetching needs an executed and described result; either one missing is a call out of sequence.
  if (!ex || !ex->ird) return fail(stmt, kErrSequence);
  if (ex->cols > 0 && stmt->cur_ard->count > ex->cols) return fail(stmt, kErrBadColumn);
  if (size == 0) size = 1;
  bool with_info = false;
  SQLULEN i = 0;
  for (; i < size; ++i) {
    // SQLGetData positions belong to one row. They and the column high mark are cleared before
    // moving on, or the new row would be read from the middle of its values.
    for (int c = 0; c <= ex->cols && c < static_cast<int>(ex->gd_offset.size()); ++c) ex->gd_offset[c] = 0;
    ex->gd_high = 0;
    const SQLRETURN got = fetch_row(stmt, orientation);
    if (got == SQL_ERROR) return SQL_ERROR;
    if (got == SQL_NO_DATA) {
      stmt->last_orientation = orientation;
      // The end counts as SQL_NO_DATA only when the row set is empty. With 10 rows asked and 4
      // left, the call succeeds with 4 rows and status entries 4 to 9 set to SQL_ROW_NOROW; the
      // next call returns SQL_NO_DATA.
      if (i == 0) return SQL_NO_DATA;
      if (status)
        for (SQLULEN k = i; k < size; ++k) status[k] = SQL_ROW_NOROW;
      break;
    }
    bool row_info = false;
    const SQLRETURN moved = transfer_row(stmt, i, &row_info);
    if (moved == SQL_ERROR) {
      if (status) status[i] = SQL_ROW_ERROR;
      // A failed conversion fails the call only for a single-row row set. In a larger one the row
      // is marked SQL_ROW_ERROR, the loop goes on and the result becomes SQL_SUCCESS_WITH_INFO.
      if (i == 0 && size == 1) return SQL_ERROR;
      with_info = true;
    } else {
      if (status) status[i] = SQL_ROW_SUCCESS;
      with_info = with_info || row_info;
    }
    // For SQLExtendedFetch the count is kept up to date row by row, so it also holds when a later
    // row ends the call with SQL_ERROR.
    if (rows_out && extended) *rows_out = i + 1;
  }
  if (rows_out) *rows_out = i;
  stmt->last_orientation = orientation;
  return stmt_exit(stmt, StmtFn::kFetch, {static_cast<SQLRETURN>(with_info ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS), true});
}

// Common part of SQLFetch and SQLFetchScroll: status array and row counter come from the
// implementation row descriptor, the row-set size from the application's. last_function is set
// before fetching because get_data looks at it even after the fetch found the end.
SQLRETURN fetch(odbc_stmt_t *stmt, int orientation, SQLLEN offset, int function) {
  stmt->last_function = function;
  SQLULEN rows = 0;
  const SQLRETURN rc = fetch_rowset(stmt, orientation, offset, &rows, stmt->ird->array_status_ptr,
                                    stmt->cur_ard->array_size, false);
  // The counter is written on success and set to 0 at the end of data; after an error it is left
  // alone.
  if ((rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) && stmt->ird->rows_processed_ptr)
    *stmt->ird->rows_processed_ptr = rows;
  if (rc == SQL_NO_DATA && stmt->ird->rows_processed_ptr) *stmt->ird->rows_processed_ptr = 0;
  return rc;
}

SQLRETURN get_data(odbc_stmt_t *stmt, SQLUSMALLINT col, SQLSMALLINT c_type, SQLPOINTER target, SQLLEN size,
                   SQLLEN *ind) {
  stmt->error = 0;
  // SQL_ARD_TYPE takes the C type from the row descriptor's record, which must be covered before
  // it is read. Column 0 borrows the first record just to avoid index -1; it is rejected further
  // down.
  if (c_type == SQL_ARD_TYPE) {
    if (desc_cover(stmt->ard, col) != 0) return fail(stmt, kErrNoMemory);
    c_type = stmt->ard->recs[col > 0 ? col - 1 : 0].concise_type;
  }
  const int rc = stmt_check_entry(stmt, StmtFn::kGetData);
  if (rc != 0) return entry_rc(rc);
  StmtExec *ex = stmt->exec;
  const int cols = ex && ex->ird ? ex->cols : 0;
  // The highest bound column: records that only carry a type (for
  // SQL_ARD_TYPE) are not bound.
  int bound_high = 0;
  const odbc_desc_t *ard = stmt->cur_ard;
  for (int j = ard->count; j >= 1 && ard->bound; --j) {
    if (ard->bound[j] && j <= ard->rec_alloc && ard->recs[j - 1].data) {
      bound_high = j;
      break;
    }
  }
  // Columns must lie above the highest bound one and be read in ascending order, while the same
  // column may be repeated for its next piece. With columns 1 and 2 bound and 4 already read, 4 is
  // accepted again but 3 is not.
  if (col < 1 || col > cols || col <= bound_high || col < ex->gd_high) return fail(stmt, kErrBadColumn);
  if (size < 0) return fail(stmt, kErrBadLength);
  if (!target) return fail(stmt, kErrNullPointer);
  // A fetch that reaches the end resets rows_fetched to 0, so this combination means the last
  // fetch left no row to read from.
  if (stmt->rows_fetched == 0 && (stmt->last_function == SQL_API_SQLFETCH ||
                                  stmt->last_function == SQL_API_SQLEXTENDEDFETCH))
    return fail(stmt, kErrCursorState);
  if (stmt->block_row <= 0) return stmt_exit(stmt, StmtFn::kGetData, {SQL_NO_DATA, true, 0, true});
  if (ex->gd_offset.size() <= static_cast<size_t>(col)) ex->gd_offset.resize(col + 1, 0);
  // Raised before the conversion, so even a failed read moves the mark and lower columns are
  // closed for this row.
  if (col > ex->gd_high) ex->gd_high = col;
  SQLLEN next = 0, li = 0;
  // li is passed on only if the application gave an indicator. Otherwise transfer sees null and
  // can refuse a NULL value with kErrNoIndicator.
  const int got = transfer(stmt, col - 1, c_type, target, size, ex->gd_offset[col], ind ? &li : nullptr, &next);
  SQLRETURN out = SQL_SUCCESS;
  if (got == 100) {
    stmt->last_function = SQL_API_SQLGETDATA;
    return SQL_NO_DATA;
  }
  if (got == kErrTruncated) {
    stmt->error = kErrTruncated;
    out = SQL_SUCCESS_WITH_INFO;
  } else if (got != 0) {
    return fail(stmt, conversion_error(got));
  }
  // Reached on success and truncation only. After a conversion error the old offset stays, so
  // another call, perhaps with a different C type, starts at the same place.
  ex->gd_offset[col] = next;
  // SQL_NO_TOTAL is negative as well but means an unknown length, so it is kept; other negative
  // values become SQL_NULL_DATA.
  if (ind) *ind = li < 0 && li != SQL_NO_TOTAL ? SQL_NULL_DATA : li;
  stmt->last_function = SQL_API_SQLGETDATA;
  const SQLRETURN exit = stmt_exit(stmt, StmtFn::kGetData, {out, true});
  // An error on exit wins; otherwise the truncation warning is returned whatever stmt_exit
  // answered.
  return exit == SQL_ERROR ? SQL_ERROR : out;
}

// A result made in the driver: the type-information rows of `type` (0 all
// types) as the statement's result, one block of rows.
SQLRETURN get_type_info(odbc_stmt_t *stmt, SQLSMALLINT type) {
  constexpr int32_t kErrBadSqlType = -114;
  stmt->error = 0;
  // A result still open on this statement is closed first, as the rows made below take its place.
  if (stmt->cursor_open) {
    const SQLRETURN closed = stmt_free(stmt, SQL_CLOSE, 0);
    if (closed != SQL_SUCCESS) return closed;
  }
  const int rc = stmt_check_entry(stmt, StmtFn::kCatalog);
  if (rc != 0) return entry_rc(rc);
  StmtExec *ex = stmt_exec(stmt);
  if (!ex) return fail(stmt, kErrNoMemory);
  odbc_env_t *env = stmt->dbc->env;
  if (build_type_info(env) != 0) return fail(stmt, kErrNoMemory);
  // The ODBC 2 date and time codes ask for the ODBC 3 rows.
  if (type >= 9 && type <= 11) type = static_cast<SQLSMALLINT>(type + 82);
  // The old result goes before the new one is fetched, and ird is pointed at stmt->result only
  // after that, so the drop cannot hit the new description.
  stmt_exec_drop_result(stmt);
  if (fetch_type_info(env, stmt, type, 1) != 0) return fail(stmt, kErrNoMemory);
  // No rows for a particular type means that the type is not known; with type 0 the row count is
  // not checked.
  if (type != 0 && stmt->result_rows == 0) return fail(stmt, kErrBadSqlType);
  ex->ird = stmt->result;
  // The description belongs to stmt->result; the flag records that ird is only a borrowed pointer
  // to it.
  ex->ird_borrowed = true;
  ex->cols = stmt->result->sqld;
  ex->col_type.assign(ex->cols, 0);
  ex->col_obj.assign(ex->cols, nullptr);
  for (int i = 0; i < ex->cols; ++i) {
    ex->col_type[i] = column_odbc_type(stmt, i, 1);
    // A column without a type object is not an error yet. It is stored as null, and transfer
    // reports kErrInconsistentTypes if the column is read.
    if (find_type_object(env, ex->col_type[i], &ex->col_obj[i]) != 0) ex->col_obj[i] = nullptr;
  }
  // The rows are set up as a block already fetched: with block_row 0 fetch_row steps through them,
  // and code 100 then gives the end without a server request.
  ex->block_ready = true;
  ex->block_rows = stmt->result_rows;
  ex->block_code = 100;  // no further block: the rows are all here
  ex->gd_offset.assign(ex->cols + 1, 0);
  stmt->block_row = 0;
  stmt->rows_fetched = 0;
  stmt->rows_per_block = 25;
  stmt->local_result = 1;
  stmt->local_built = 1;
  stmt->local_type = type;
  // Makes is_query true, so the describing functions treat these rows like a server result; ird is
  // set, so they do not try to describe it.
  stmt->stmt_kind = 1;
  stmt->has_columns = 1;
  stmt->last_function = SQL_API_SQLGETTYPEINFO;
  return stmt_exit(stmt, StmtFn::kCatalog, {SQL_SUCCESS, true});
}

}  // namespace

}  // namespace vxodbc

using namespace vxodbc;



namespace {

// Runs the work on the statement itself under its connection's lock, so calls on statements of one
// connection take turns. A bad handle returns at once, as there is no statement to post an error
// on.
template <typename F>
SQLRETURN on_stmt(SQLHSTMT h, F work) {
  odbc_stmt_t *stmt = as_stmt(h);
  if (!stmt) return SQL_INVALID_HANDLE;
  return with_lock(stmt->dbc->lock, &stmt->error, [&] { return work(stmt); });
}

// The result functions of a statement that delegates its results (a
// catalog function's prepared query) act on the internal statement; its
// diagnostics become the statement's.
template <typename F>
SQLRETURN on_result(SQLHSTMT h, F work) {
  odbc_stmt_t *stmt = as_stmt(h);
  if (!stmt) return SQL_INVALID_HANDLE;
  return with_lock(stmt->dbc->lock, &stmt->error, [&] {
    odbc_stmt_t *inner = stmt->delegate;
    if (!inner) return work(stmt);
    const SQLRETURN rc = work(inner);
    // Copied after success too, so an old error on the outer statement does not outlive a call
    // that worked.
    stmt->error = inner->error;
    stmt->ca = inner->ca;
    return rc;
  });
}

}  // namespace

VXODBC_API SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT h, SQLSMALLINT *count) {
  return on_result(h, [&](odbc_stmt_t *s) { return num_result_cols(s, count); });
}

VXODBC_API SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT h, SQLUSMALLINT col, SQLCHAR *name, SQLSMALLINT size,
                                            SQLSMALLINT *name_len, SQLSMALLINT *type, SQLULEN *col_size,
                                            SQLSMALLINT *digits, SQLSMALLINT *nullable) {
  return on_result(h, [&](odbc_stmt_t *s) {
    return describe_col(s, col, name, size, name_len, type, col_size, digits, nullable);
  });
}

VXODBC_API SQLRETURN SQL_API SQLColAttribute(SQLHSTMT h, SQLUSMALLINT col, SQLUSMALLINT field, SQLPOINTER buf,
                                             SQLSMALLINT size, SQLSMALLINT *len, SQLLEN *num) {
  return on_result(h, [&](odbc_stmt_t *s) { return col_attribute(s, col, field, buf, size, len, num); });
}

VXODBC_API SQLRETURN SQL_API SQLRowCount(SQLHSTMT h, SQLLEN *count) {
  return on_result(h, [&](odbc_stmt_t *s) { return row_count(s, count); });
}

VXODBC_API SQLRETURN SQL_API SQLMoreResults(SQLHSTMT h) {
  return on_result(h, [&](odbc_stmt_t *s) { return more_results(s); });
}

VXODBC_API SQLRETURN SQL_API SQLBindCol(SQLHSTMT h, SQLUSMALLINT col, SQLSMALLINT c_type, SQLPOINTER target,
                                        SQLLEN size, SQLLEN *ind) {
  odbc_stmt_t *stmt = as_stmt(h);
  if (!stmt) return SQL_INVALID_HANDLE;
  // Lengths are limited to 32 bits, and size matters only for character and binary targets, so
  // other types skip the test. The binding is then made on the statement itself, not through its
  // delegate.
  if (is_char_or_binary_type(c_type) && size > 2147483647) {
    stmt->error = kErr32Bits;
    return SQL_ERROR;
  }
  return with_lock(stmt->dbc->lock, &stmt->error, [&] { return bind_col(stmt, col, c_type, target, size, ind); });
}

VXODBC_API SQLRETURN SQL_API SQLFetch(SQLHSTMT h) {
  return on_result(h, [&](odbc_stmt_t *s) { return fetch(s, SQL_FETCH_NEXT, 0, SQL_API_SQLFETCH); });
}

VXODBC_API SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT h, SQLSMALLINT orientation, SQLLEN offset) {
  odbc_stmt_t *stmt = as_stmt(h);
  if (!stmt) return SQL_INVALID_HANDLE;
  if (offset > 2147483647) {
    stmt->error = kErr32Bits;
    return SQL_ERROR;
  }
  return on_result(h, [&](odbc_stmt_t *s) { return fetch(s, orientation, offset, SQL_API_SQLFETCHSCROLL); });
}

VXODBC_API SQLRETURN SQL_API SQLExtendedFetch(SQLHSTMT h, SQLUSMALLINT orientation, SQLLEN offset, SQLULEN *rows,
                                              SQLUSMALLINT *status) {
  odbc_stmt_t *stmt = as_stmt(h);
  if (!stmt) return SQL_INVALID_HANDLE;
  if (offset > 2147483647) {
    stmt->error = kErr32Bits;
    return SQL_ERROR;
  }
  return on_result(h, [&](odbc_stmt_t *s) {
    // The row-set size is the outer statement's rowset_size even when s is the delegate; SQLFetch
    // and SQLFetchScroll use the descriptor's array_size instead.
    return fetch_rowset(s, orientation, offset, rows, status, stmt->rowset_size, true);
  });
}

VXODBC_API SQLRETURN SQL_API SQLGetData(SQLHSTMT h, SQLUSMALLINT col, SQLSMALLINT c_type, SQLPOINTER target,
                                        SQLLEN size, SQLLEN *ind) {
  odbc_stmt_t *stmt = as_stmt(h);
  if (!stmt) return SQL_INVALID_HANDLE;
  if (is_char_or_binary_type(c_type) && size > 2147483647) {
    stmt->error = kErr32Bits;
    return SQL_ERROR;
  }
  return on_result(h, [&](odbc_stmt_t *s) { return get_data(s, col, c_type, target, size, ind); });
}

VXODBC_API SQLRETURN SQL_API SQLGetTypeInfo(SQLHSTMT h, SQLSMALLINT type) {
  // Uses on_stmt because the type rows become the result of this very statement, whether or not it
  // has a delegate.
  return on_stmt(h, [&](odbc_stmt_t *s) { return get_type_info(s, type); });
}
