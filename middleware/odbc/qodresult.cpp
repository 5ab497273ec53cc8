// Results: the type mappings, the column descriptions, fetching rows in
// blocks, bound columns, rowsets and SQLGetData.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "middleware/odbc/qod.h"
#include "qm/qdate.h"
#include "qm/qnum.h"
#include "qm/qtext.h"
#include "qm/qutil.h"
#include "qm/qval.h"

namespace qod {

extern int g_dflt_char, g_dflt_time, g_dflt_number, g_dflt_datetime;

OdbcType qdt2odbc(const QDBCOLD &d) {
  const int sign = (d.flags & 2) ? 0 : 1;
  const int p = d.prec, s = d.scale, len = d.len;
  switch (d.dty) {
    case QDT_INT:
      if (p == 1) return {SQL_BIT, 1, 0, 1, 1 + sign};
      if (p <= 3) return {SQL_TINYINT, 3, 0, 1, 3 + sign};
      if (p <= 5) return {SQL_SMALLINT, 5, 0, 2, 5 + sign};
      if (p <= 10) return {SQL_INTEGER, 10, 0, 4, 10 + sign};
      return {SQL_BIGINT, 19, 0, 8, 19 + sign};
    case QDT_CHAR: return {g_dflt_char, len, 0, len, len};
    case QDT_NUM:
    case QDT_PACKED:
    case QDT_ZONED:
    case QDT_FLOAT:
      if (g_dflt_number >= 0) return {g_dflt_number, p, s, p + sign + 1, p + sign + 1};
      if (s == 6 && p == 8) return {SQL_REAL, 8, 6, 4, 13};
      if (s == 6 && p == 16) return {SQL_FLOAT, 16, 6, 8, 22};
      if (s != 0) return {SQL_DECIMAL, p, s, p + sign + 1, p + sign + 1};
      if (p == 1 || p == 2) return {SQL_TINYINT, p, 0, 1, p + sign};
      if (p == 3 || p == 4) return {SQL_SMALLINT, p, 0, 2, p + sign};
      if (p >= 5 && p <= 9) return {SQL_INTEGER, p, 0, 4, p + sign};
      if (p == 19) return {SQL_BIGINT, 19, 0, 8, 19 + sign};
      return {SQL_DECIMAL, p, 0, p + sign + 1, p + sign + 1};
    case 9: return {SQL_VARCHAR, len, 0, len, len};
    case 10: return {SQL_LONGVARBINARY, len, 0, len, 2 * len};
    case 11: return {SQL_LONGVARCHAR, len, 0, len, len};
    case QDT_DATE: {
      // The date kind is the scale; a description without one tells it by
      // the value's length.
      const int kind = s != 0 ? s : (len == 10 ? 10 : len == 7 ? 7 : 4);
      if (kind == 3) return {g_dflt_time, 8, 0, 6, 8};
      if (kind == 7) return {g_dflt_datetime, 19, 0, 16, 19};
      if (kind == 10) return {SQL_TIMESTAMP, 26, 6, 16, 26};
      return {SQL_DATE, 10, 0, 6, 10};
    }
    case QDT_FLAG: return {SQL_BIT, 1, 0, 1, 1};
    case 81:
    case 83: return {SQL_WVARCHAR, len, 0, len, len};
    case 98:
    case 99: return {SQL_BINARY, len, 0, len, 2 * len};
    default: return {d.dty, p, s, len, len};
  }
}

bool odbc2qdt(int ctype, int sqltype, SQLLEN buflen, int *code, int *bytelen, int *resolved) {
  if (ctype == SQL_C_DEFAULT) {
    switch (sqltype) {
      case SQL_INTEGER: ctype = SQL_C_LONG; break;
      case SQL_SMALLINT: ctype = SQL_C_SHORT; break;
      case SQL_FLOAT:
      case SQL_DOUBLE: ctype = SQL_C_DOUBLE; break;
      case SQL_REAL: ctype = SQL_C_FLOAT; break;
      case SQL_DATE: ctype = SQL_C_DATE; break;
      case SQL_TIME: ctype = SQL_C_TIME; break;
      case SQL_TIMESTAMP: ctype = SQL_C_TIMESTAMP; break;
      case SQL_BIT: ctype = SQL_C_BIT; break;
      case SQL_TINYINT: ctype = SQL_C_TINYINT; break;
      case SQL_BINARY:
      case SQL_VARBINARY: ctype = SQL_C_BINARY; break;
      default: ctype = SQL_C_CHAR;
    }
  }
  *resolved = ctype;
  const int len = buflen > 0x7fffffff ? 0x7fffffff : static_cast<int>(buflen < 0 ? 0 : buflen);
  switch (ctype) {
    case SQL_C_CHAR: *code = QDT_CHAR, *bytelen = len; return true;
    case SQL_C_LONG:
    case SQL_C_SLONG:
    case SQL_C_ULONG: *code = QDT_INT, *bytelen = 4; return true;
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
    case SQL_C_USHORT: *code = QDT_INT, *bytelen = 2; return true;
    case SQL_C_TINYINT:
    case SQL_C_STINYINT:
    case SQL_C_UTINYINT: *code = QDT_INT, *bytelen = 1; return true;
    case SQL_C_FLOAT: *code = QDT_FLOAT, *bytelen = 4; return true;
    case SQL_C_DOUBLE: *code = QDT_FLOAT, *bytelen = 8; return true;
    case SQL_C_DATE:
    case SQL_C_TIME:
    case SQL_C_TIMESTAMP: *code = QDT_HOSTDATE, *bytelen = 16; return true;
    case SQL_C_BIT: *code = QDT_FLAG, *bytelen = 1; return true;
    // Wide text (UCS-2 in native order, as ODBC 3 applications bind
    // strings): the byte length of the buffer.
    case SQL_C_WCHAR: *code = QDT_UNICODE, *bytelen = len; return true;
    case SQL_C_BINARY: *code = QDT_RAW, *bytelen = len; return true;
    default: return false;
  }
}

const char *name_dty(int type) {
  switch (type) {
    case 1: return "CHAR";
    case 2: return "NUMERIC";
    case 3: return "DECIMAL";
    case 4: return "INTEGER";
    case 5: return "SMALLINT";
    case 6: return "FLOAT";
    case 7: return "REAL";
    case 8: return "DOUBLE";
    case 9: return "DATE";
    case 10: return "TIME";
    case 11: return "TIMESTAMP";
    case 12: return "VARCHAR";
    case 99: return "DEFAULT";
    case -9: return "WVARCHAR";
    case -8: return "WCHAR";
    case -7: return "BIT";
    case -6: return "TINYINT";
    case -5: return "BIGINT";
    case -4: return "LONG VARBINARY";
    case -3: return "VARBINARY";
    case -2: return "BINARY";
    case -1: return "LONG VARCHAR";
    default: return "UNKNOWN";
  }
}

int read_int(const ColItem &it) {
  if (it.len <= 0) return 0;
  int v = 0;
  QDBCNVT(it.dty, it.len, it.val, QDT_INT, 4, &v);
  return v;
}

void set_columns(Stmt *s, const unsigned char *desc, int ncols, int len) {
  s->cols.clear();
  s->items.clear();
  int at = ncols * static_cast<int>(sizeof(QDBCOLD));
  for (int i = 0; i < ncols && desc && (i + 1) * static_cast<int>(sizeof(QDBCOLD)) <= len; ++i) {
    ColDesc c;
    std::memcpy(&c.d, desc + sizeof(QDBCOLD) * static_cast<size_t>(i), sizeof c.d);
    const int nl = at + c.d.namelen <= len ? c.d.namelen : 0;
    c.name.assign(reinterpret_cast<const char *>(desc) + at, static_cast<size_t>(nl));
    at += nl;
    s->cols.push_back(c);
    ColItem it;
    it.dty = c.d.dty;
    it.otype = qdt2odbc(c.d).type;
    s->items.push_back(it);
  }
  s->ncols = static_cast<int>(s->cols.size());
  s->delivered.assign(static_cast<size_t>(s->ncols), false);
}

// The fetch buffer for the columns now described.
static void size_buffer(Stmt *s) {
  int rowlen = 0;
  for (const ColDesc &c : s->cols) rowlen += c.d.len + (c.d.len >= 255 ? 3 : 1);
  if (rowlen <= 0) rowlen = 1;
  s->rowlen = rowlen;
  const int fs = s->dbc->fetch_size;
  int rpf = (fs > rowlen ? fs : rowlen) / rowlen;
  if (rpf < 1) rpf = 1;
  if (s->max_rows > 0 && s->max_rows < rpf) rpf = s->max_rows;
  s->rows_per_fetch = rpf;
  reset_result(s);
  try {
    s->fbuf.assign(static_cast<size_t>(rpf) * static_cast<size_t>(rowlen) + 3, 0);
  } catch (const std::bad_alloc &) {
    s->fbuf.clear();
  }
}

void setup_result(Stmt *s, const unsigned char *desc, int ncols, int len) {
  set_columns(s, desc, ncols, len);
  size_buffer(s);
  for (ColBind &b : s->binds) b.ready = false;
}

namespace {

// Decodes the next buffered row into the column items.
bool decode_row(Stmt *s, const unsigned char *buf, int len, int *pos) {
  for (ColItem &it : s->items) {
    const unsigned char *data = nullptr;
    int n = 0;
    if (!QDBRGET(buf, len, pos, &data, &n)) return false;
    it.val = data;
    it.len = n == 0 ? -1 : n;
    it.own.clear();
  }
  s->row_converted = false;
  s->have_row = true;
  s->gd_col = -1;
  s->delivered.assign(static_cast<size_t>(s->ncols), false);
  return true;
}

}  // namespace

// setup_fetch and do_fetch: the next row into the column items.
SQLRETURN fetch_row(Stmt *s) {
  Env *e = env_of(s);
  QDB *q = s->dbc->q;
  if (s->companion) {
    Stmt *c = s->companion;
    if (s->companion_pending) {
      s->companion_pending = false;
      int pos = 0;
      if (decode_row(s, c->fbuf.data(), c->rbl, &pos)) return SQL_SUCCESS;
    }
    free_stmt(c, SQL_DROP);
    s->companion = nullptr;
    s->flags &= ~kCompanion;
  }
  if (s->rows_in_buf < 0) return SQL_NO_DATA_FOUND;
  if (s->consumed >= s->rows_in_buf) {
    if (s->flags & kBuilt) {
      s->rows_in_buf = -1;
      s->have_row = false;
      return SQL_NO_DATA_FOUND;
    }
    if (s->fetched_any && !s->last_full) {
      s->rows_in_buf = -1;
      s->have_row = false;
      return SQL_NO_DATA_FOUND;
    }
    q->FNC = QDB_FETCH;
    q->CUR = static_cast<short>(s->slot);
    q->RBS = s->rows_per_fetch * s->rowlen;
    q->AUX = static_cast<unsigned short>(s->rows_per_fetch);
    q->NRE = static_cast<unsigned short>(s->rows_per_fetch);
    q->RBP = s->fbuf.data();
    q->SBL = 0;
    q->PBL = 0;
    q->PDL = 0;
    if (!s->fetched_any && !s->open_pdesc.empty()) {
      // The execution's parameters, for a reopening at this FETCH; the
      // client drops them for any other FETCH.
      q->PDP = s->open_pdesc.data();
      q->PDL = static_cast<unsigned short>(s->open_pdesc.size());
      q->PBP = s->open_pbuf.data();
      q->PBL = static_cast<int>(s->open_pbuf.size());
    }
    q->OPT = 0;
    s->busy = true;
    QDBCLNT(q);
    const bool cancelled = !s->busy;
    s->busy = false;
    q->PDL = 0;
    q->PBL = 0;
    s->fetched_any = true;
    if (q->RET != 0) {
      if (cancelled) set_err(e, CANCEL);
      else set_engine_err(e, q);
      return SQL_ERROR;
    }
    s->rows_in_buf = q->NRA;
    s->rbl = q->RBL;
    s->consumed = 0;
    s->pos = 0;
    s->last_full = q->NRA >= s->rows_per_fetch && q->ARS == 0;
    if (q->NRA <= 0) {
      s->rows_in_buf = -1;
      s->have_row = false;
      return SQL_NO_DATA_FOUND;
    }
  }
  if (!decode_row(s, s->fbuf.data(), s->rbl, &s->pos)) {
    s->rows_in_buf = -1;
    s->have_row = false;
    return SQL_NO_DATA_FOUND;
  }
  ++s->consumed;
  return SQL_SUCCESS;
}

namespace {

// The value of a column as the application reads it as text.
bool text_of(Stmt *s, int col, std::string *out) {
  ColItem &it = s->items[static_cast<size_t>(col)];
  const int len = it.fn ? it.fn(s, col) : it.len;
  const unsigned char *v = it.own.empty() ? it.val : reinterpret_cast<const unsigned char *>(it.own.data());
  switch (it.dty) {
    case QDT_CHAR:
      out->assign(reinterpret_cast<const char *>(v), static_cast<size_t>(len));
      return true;
    case QDT_DATE: {
      const char *mask = it.otype == SQL_TIMESTAMP ? "YYYY-MM-DD HH:MI:SS.UUUUUU"
                         : it.otype == SQL_TIME    ? "HH:MI:SS"
                                                   : "YYYY-MM-DD";
      char buf[128] = {};
      const int n = QCVD2S(v, len, mask, static_cast<int>(std::strlen(mask)), buf);
      if (n < 0) return false;
      out->assign(buf, static_cast<size_t>(QUTNLEN(buf, sizeof buf)));
      return true;
    }
    case 98:
    case 99: {
      std::string hex(static_cast<size_t>(len) * 2, '0');
      if (len > 0) QUTB2X(v, &hex[0], len);
      *out = hex;
      return true;
    }
    default: {
      char buf[256] = {};
      if (QDBCNVT(it.dty, len, v, QDT_CHAR, sizeof buf - 1, buf) < 0) return false;
      out->assign(buf, static_cast<size_t>(QUTNLEN(buf, sizeof buf)));
      return true;
    }
  }
}

}  // namespace

// move_data: 0 done, 1 truncated, -1 failed (the diagnostic set). off is
// where a piece of SQLGetData starts; *total receives the length from off.
int move_data(Stmt *s, int col, int ctype, int code, int bytelen, void *target, SQLLEN size, SQLLEN *ind,
              size_t off, size_t *total) {
  Env *e = env_of(s);
  ColItem &it = s->items[static_cast<size_t>(col)];
  if (it.fn) it.fn(s, col);
  if (it.len < 0) {
    if (target && size > 0) *static_cast<char *>(target) = '\0';
    if (!ind) {
      set_err(e, MISSINDV);
      return -1;
    }
    *ind = SQL_NULL_DATA;
    if (total) *total = 0;
    return 0;
  }
  const unsigned char *v = it.own.empty() ? it.val : reinterpret_cast<const unsigned char *>(it.own.data());
  const int len = it.len;
  if (code == QDT_CHAR) {
    std::string t;
    if (!text_of(s, col, &t)) {
      set_err(e, BADCONV, nullptr, "22005");
      return -1;
    }
    const size_t rest = off < t.size() ? t.size() - off : 0;
    if (total) *total = rest;
    if (ind) *ind = static_cast<SQLLEN>(rest);
    if (size <= 0 || !target) return 1;
    return copy_out(t.data() + (off < t.size() ? off : t.size()), rest, target, size) ? 1 : 0;
  }
  if (code == QDT_UNICODE) {
    // The column's text as UCS-2 units: UTF-8 decoded, single-byte text
    // widened byte by byte; whole units only, ended by a zero unit.
    std::vector<unsigned short> w;
    if (it.dty == QDT_UTF8) {
      w.resize(static_cast<size_t>(len) + 1);
      w.resize(static_cast<size_t>(cdutf2w(reinterpret_cast<const char *>(v), len, w.data())));
    } else {
      std::string t;
      if (!text_of(s, col, &t)) {
        set_err(e, BADCONV, nullptr, "22005");
        return -1;
      }
      for (const char ch : t) w.push_back(static_cast<unsigned char>(ch));
    }
    const size_t n = 2 * w.size();
    const size_t rest = off < n ? n - off : 0;
    if (total) *total = rest;
    if (ind) *ind = static_cast<SQLLEN>(rest);
    if (size <= 0 || !target) return 1;
    const size_t room = size >= 2 ? static_cast<size_t>(size - 2) & ~size_t{1} : 0;
    const size_t m = rest < room ? rest : room;
    if (m > 0) std::memcpy(target, reinterpret_cast<const unsigned char *>(w.data()) + off, m);
    if (size >= 2) std::memset(static_cast<char *>(target) + m, 0, 2);
    return m < rest ? 1 : 0;
  }
  if (code == QDT_RAW) {
    const size_t n = static_cast<size_t>(len);
    const size_t rest = off < n ? n - off : 0;
    if (total) *total = rest;
    if (ind) *ind = static_cast<SQLLEN>(rest);
    if (size <= 0 || !target) return 1;
    const size_t m = rest < static_cast<size_t>(size) ? rest : static_cast<size_t>(size);
    std::memcpy(target, v + off, m);
    return m < rest ? 1 : 0;
  }
  if (total) *total = 0;
  if (size == 0 && ctype == SQL_C_CHAR) {
    if (ind) *ind = len;
    return 1;
  }
  int st = 0;
  int delivered = bytelen;
  if (code == QDT_HOSTDATE) {
    SQL_TIMESTAMP_STRUCT rec{};
    st = QDBCNVT(it.dty, len, v, QDT_HOSTDATE, 16, &rec);
    if (ctype == SQL_C_DATE) {
      SQL_DATE_STRUCT d{rec.year, rec.month, rec.day};
      std::memcpy(target, &d, sizeof d);
      delivered = sizeof d;
    } else if (ctype == SQL_C_TIME) {
      SQL_TIME_STRUCT t{rec.hour, rec.minute, rec.second};
      std::memcpy(target, &t, sizeof t);
      delivered = sizeof t;
    } else {
      std::memcpy(target, &rec, sizeof rec);
      delivered = sizeof rec;
    }
  } else {
    const int cap = code == QDT_INT && bytelen > 4 ? 4 : bytelen;
    st = QDBCNVT(it.dty, len, v, code, cap, target);
    delivered = cap;
  }
  if (st < 0) {
    set_err(e, INVDATA);
    return -1;
  }
  if (ind) *ind = delivered;
  return st != 0 ? 1 : 0;
}

// deferred_bind: the binding in use of a recorded one.
static SQLRETURN ready_bind(Stmt *s, int col) {
  if (col < 0 || col >= s->ncols) {
    set_err(env_of(s), INVCOLNUM);
    return SQL_ERROR;
  }
  if (static_cast<size_t>(col) >= s->binds.size()) return SQL_SUCCESS;
  ColBind &b = s->binds[static_cast<size_t>(col)];
  if (!b.recorded || b.ready) return SQL_SUCCESS;
  int resolved = 0;
  if (!odbc2qdt(b.ctype, s->items[static_cast<size_t>(col)].otype, b.size, &b.code, &b.bytelen, &resolved)) {
    set_err(env_of(s), PARMDTY);
    return SQL_ERROR;
  }
  b.ctype = resolved;
  b.ready = true;
  return SQL_SUCCESS;
}

// Moves the bound columns of the current row with the offsets of rowset row
// i: SQL_SUCCESS, SQL_SUCCESS_WITH_INFO after a cut, SQL_ERROR.
static SQLRETURN move_bound(Stmt *s, SQLULEN i) {
  bool cut = false;
  for (size_t c = 0; c < s->binds.size() && static_cast<int>(c) < s->ncols; ++c) {
    ColBind &b = s->binds[c];
    if (!b.recorded) continue;
    if (ready_bind(s, static_cast<int>(c)) != SQL_SUCCESS) return SQL_ERROR;
    char *value = static_cast<char *>(b.value);
    SQLLEN *ind = b.ind;
    if (i > 0) {
      if (s->bind_type > 0) {
        value += i * s->bind_type;
        if (ind) ind = reinterpret_cast<SQLLEN *>(reinterpret_cast<char *>(ind) + i * s->bind_type);
      } else {
        // Fixed-size types step by their own size, whatever buffer length
        // the caller passed (usually 0).
        const bool sized = b.code == QDT_CHAR || b.code == QDT_RAW || b.code == QDT_UNICODE;
        const bool small_date = b.ctype == SQL_C_DATE || b.ctype == SQL_C_TIME;
        value += i * static_cast<SQLULEN>(sized ? b.size : small_date ? 6 : b.bytelen);
        if (ind) ind += i;
      }
    }
    const int r = move_data(s, static_cast<int>(c), b.ctype, b.code, b.bytelen, value, b.size, ind, 0, nullptr);
    if (r < 0) return SQL_ERROR;
    if (r > 0) cut = true;
  }
  if (cut) {
    set_err(env_of(s), DATATRUNC);
    return SQL_SUCCESS_WITH_INFO;
  }
  return SQL_SUCCESS;
}

// The columns of a prepared statement, described when still unknown.
static SQLRETURN describe(Stmt *s) {
  Env *e = env_of(s);
  if (!s->prepared) {
    set_err(e, FUNCSEQ);
    return SQL_ERROR;
  }
  if (!(s->flags & kQuery) && !(s->flags & kBuilt)) {
    if (s->ncols < 0) s->ncols = 0;
    return SQL_SUCCESS;
  }
  if (s->ncols >= 0) return SQL_SUCCESS;
  QDB *q = s->dbc->q;
  s->busy = true;
  send(q, QDB_DESCRIBE, -1, s->text.data(), static_cast<int>(s->text.size()));
  const bool cancelled = !s->busy;
  s->busy = false;
  if (q->RET != 0) {
    if (cancelled) set_err(e, CANCEL);
    else set_engine_err(e, q);
    return SQL_ERROR;
  }
  set_columns(s, q->RBP, q->NCO, q->RBL);
  return SQL_SUCCESS;
}

// The described name split at "." into at most three parts.
static void name_parts(const std::string &name, std::string parts[3], int *n) {
  *n = 0;
  size_t at = 0;
  while (*n < 3) {
    const size_t dot = *n < 2 ? name.find('.', at) : std::string::npos;
    parts[(*n)++] = name.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
    if (dot == std::string::npos) break;
    at = dot + 1;
  }
}

}  // namespace qod

using namespace qod;

SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT hstmt, SQLSMALLINT *out) {
  QOD_SERIAL();
  Stmt *s = stmt_of(hstmt);
  if (!s) return SQL_INVALID_HANDLE;
  const SQLRETURN rc = describe(s);
  if (rc != SQL_SUCCESS) return rc;
  if (out) *out = static_cast<SQLSMALLINT>(s->ncols);
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT hstmt, SQLUSMALLINT col, SQLCHAR *name, SQLSMALLINT size,
                                 SQLSMALLINT *namelen, SQLSMALLINT *type, SQLULEN *prec, SQLSMALLINT *scale,
                                 SQLSMALLINT *nullable) {
  QOD_SERIAL();
  Stmt *s = stmt_of(hstmt);
  if (!s) return SQL_INVALID_HANDLE;
  const SQLRETURN rc = describe(s);
  if (rc != SQL_SUCCESS) return rc;
  if (col == 0 || col > s->ncols) {
    set_err(env_of(s), INVCOLNUM);
    return SQL_ERROR;
  }
  const ColDesc &c = s->cols[col - 1u];
  std::string parts[3];
  int n = 0;
  name_parts(c.name, parts, &n);
  const std::string &last = parts[n - 1];
  if (name) copy_out(last.data(), last.size(), name, size);
  if (namelen) *namelen = static_cast<SQLSMALLINT>(last.size());
  const OdbcType t = qdt2odbc(c.d);
  if (type) *type = static_cast<SQLSMALLINT>(t.type);
  if (prec) *prec = static_cast<SQLULEN>(t.prec);
  if (scale) *scale = static_cast<SQLSMALLINT>(t.scale);
  if (nullable) *nullable = c.d.flags & 1;
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLColAttributes(SQLHSTMT hstmt, SQLUSMALLINT col, SQLUSMALLINT field, SQLPOINTER text,
                                   SQLSMALLINT size, SQLSMALLINT *outlen, SQLLEN *num) {
  QOD_SERIAL();
  Stmt *s = stmt_of(hstmt);
  if (!s) return SQL_INVALID_HANDLE;
  Env *e = env_of(s);
  const SQLRETURN rc = describe(s);
  if (rc != SQL_SUCCESS) return rc;
  if (field == SQL_COLUMN_COUNT) {
    if (num) *num = s->ncols;
    return SQL_SUCCESS;
  }
  if (col == 0 || col > s->ncols) {
    set_err(e, INVCOLNUM);
    return SQL_ERROR;
  }
  const ColDesc &c = s->cols[col - 1u];
  const OdbcType t = qdt2odbc(c.d);
  std::string parts[3];
  int n = 0;
  name_parts(c.name, parts, &n);
  std::string str;
  bool is_text = true;
  SQLLEN v = 0;
  switch (field) {
    case SQL_COLUMN_NAME:
    case SQL_COLUMN_LABEL: str = parts[n - 1]; break;
    case SQL_COLUMN_TABLE_NAME: str = n >= 2 ? parts[n - 2] : ""; break;
    case SQL_COLUMN_OWNER_NAME: str = n == 3 ? parts[0] : ""; break;
    case SQL_COLUMN_QUALIFIER_NAME: str = ""; break;
    case SQL_COLUMN_TYPE_NAME: str = name_dty(t.type); break;
    default: {
      is_text = false;
      switch (field) {
        case SQL_COLUMN_TYPE:
        case 1002: v = t.type; break;
        case SQL_COLUMN_LENGTH:
        case 1003:
        case 1013: v = t.len; break;
        case SQL_COLUMN_PRECISION:
        case 1005: v = t.prec; break;
        case SQL_COLUMN_SCALE:
        case 1006: v = t.scale; break;
        case SQL_COLUMN_DISPLAY_SIZE: v = t.display; break;
        case SQL_COLUMN_NULLABLE: v = c.d.flags & 1; break;
        case SQL_COLUMN_UNSIGNED: v = c.d.dty == QDT_NUM ? (c.d.flags >> 1) & 1 : 1; break;
        case SQL_COLUMN_MONEY: v = t.type == SQL_DECIMAL && t.prec == 16 && t.scale == 2; break;
        case SQL_COLUMN_UPDATABLE: v = c.d.dty == 98 ? 0 : ((c.d.flags & 4) ? 0 : 1); break;
        case SQL_COLUMN_AUTO_INCREMENT: v = 0; break;
        case SQL_COLUMN_CASE_SENSITIVE: v = c.d.dty == QDT_CHAR || c.d.dty == 9; break;
        case SQL_COLUMN_SEARCHABLE: v = 3; break;
        default:
          set_err(e, UNDESTYP);
          return SQL_ERROR;
      }
    }
  }
  if (!is_text) {
    if (num) *num = v;
    return SQL_SUCCESS;
  }
  if (outlen) *outlen = static_cast<SQLSMALLINT>(str.size());
  return text_out(e, str.data(), str.size(), text, size);
}

SQLRETURN SQL_API SQLBindCol(SQLHSTMT hstmt, SQLUSMALLINT col, SQLSMALLINT ctype, SQLPOINTER value, SQLLEN size,
                             SQLLEN *ind) {
  QOD_SERIAL();
  Stmt *s = stmt_of(hstmt);
  if (!s) return SQL_INVALID_HANDLE;
  Env *e = env_of(s);
  if (col == 0) {
    set_err(e, INVCOLNUM);
    return SQL_ERROR;
  }
  const size_t i = col - 1u;
  if (!value) {
    if (i >= s->binds.size() || !s->binds[i].recorded) {
      set_err(e, INVCOLNUM);
      return SQL_ERROR;
    }
    s->binds[i] = ColBind{};
    return SQL_SUCCESS;
  }
  try {
    if (s->binds.size() <= i) s->binds.resize(i + 1);
  } catch (const std::bad_alloc &) {
    set_err(e, NOMEM);
    return SQL_ERROR;
  }
  ColBind &b = s->binds[i];
  b = ColBind{};
  b.recorded = true;
  b.ctype = ctype;
  b.value = value;
  b.size = size;
  b.ind = ind;
  s->flags |= kColsBound;
  if ((s->flags & (kExecuted | kBuilt)) && s->ncols >= 0) return ready_bind(s, static_cast<int>(i));
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLFetch(SQLHSTMT hstmt) {
  QOD_SERIAL();
  Stmt *s = stmt_of(hstmt);
  if (!s) return SQL_INVALID_HANDLE;
  if (s->busy) return SQL_NO_DATA_FOUND;
  if (s->flags & kUsedExtFetch) {
    set_err(env_of(s), FUNCSEQ);
    return SQL_ERROR;
  }
  if (!(s->flags & (kExecuted | kBuilt)) || s->ncols <= 0) {
    set_err(env_of(s), FUNCSEQ);
    return SQL_ERROR;
  }
  s->flags |= kUsedFetch;
  const SQLRETURN rc = fetch_row(s);
  if (rc != SQL_SUCCESS) return rc;
  return move_bound(s, 0);
}

SQLRETURN SQL_API SQLExtendedFetch(SQLHSTMT hstmt, SQLUSMALLINT type, SQLLEN, SQLULEN *rows,
                                   SQLUSMALLINT *status) {
  QOD_SERIAL();
  Stmt *s = stmt_of(hstmt);
  if (!s) return SQL_INVALID_HANDLE;
  Env *e = env_of(s);
  if (type != SQL_FETCH_NEXT) {
    set_err(e, UNFETTYP);
    return SQL_ERROR;
  }
  if (s->flags & kUsedFetch) {
    set_err(e, FUNCSEQ);
    return SQL_ERROR;
  }
  if (!(s->flags & (kExecuted | kBuilt)) || s->ncols <= 0) {
    set_err(e, FUNCSEQ);
    return SQL_ERROR;
  }
  s->flags |= kUsedExtFetch;
  bool any_bound = false;
  for (const ColBind &b : s->binds) any_bound = any_bound || b.recorded;
  if (!any_bound) {
    const SQLRETURN rc = fetch_row(s);
    if (rows) *rows = rc == SQL_SUCCESS ? static_cast<SQLULEN>(s->rows_in_buf > 0 ? s->rows_in_buf : 1) : 0;
    return rc;
  }
  const SQLULEN n = s->rowset > 0 ? s->rowset : 1;
  SQLULEN filled = 0;
  bool cut = false;
  for (SQLULEN i = 0; i < n; ++i) {
    SQLRETURN rc = fetch_row(s);
    if (rc == SQL_ERROR) return rc;
    if (rc == SQL_NO_DATA_FOUND) {
      for (SQLULEN j = i; j < n && status; ++j) status[j] = SQL_ROW_NOROW;
      break;
    }
    ++filled;
    if (s->retrieve == SQL_RD_OFF) {
      if (status) status[i] = SQL_ROW_SUCCESS;
      continue;
    }
    rc = move_bound(s, i);
    if (rc == SQL_ERROR) return rc;
    if (rc == SQL_SUCCESS_WITH_INFO) cut = true;
    if (status) status[i] = rc == SQL_SUCCESS_WITH_INFO ? 5 : SQL_ROW_SUCCESS;
  }
  if (rows) *rows = filled;
  if (filled == 0) return SQL_NO_DATA_FOUND;
  if (cut) {
    set_err(e, DATATRUNC);
    return SQL_SUCCESS_WITH_INFO;
  }
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLGetData(SQLHSTMT hstmt, SQLUSMALLINT col, SQLSMALLINT ctype, SQLPOINTER value, SQLLEN size,
                             SQLLEN *ind) {
  QOD_SERIAL();
  Stmt *s = stmt_of(hstmt);
  if (!s) return SQL_INVALID_HANDLE;
  Env *e = env_of(s);
  if (!s->have_row) {
    set_err(e, INVCURSTA);
    return SQL_ERROR;
  }
  if (col == 0 || col > s->ncols || !value) {
    set_err(e, INVARG);
    return SQL_ERROR;
  }
  const int c = col - 1;
  if (s->delivered[static_cast<size_t>(c)]) return SQL_NO_DATA_FOUND;
  int code = 0, bytelen = 0, resolved = 0;
  if (!odbc2qdt(ctype, s->items[static_cast<size_t>(c)].otype, size, &code, &bytelen, &resolved)) {
    set_err(e, PARMDTY);
    return SQL_ERROR;
  }
  if (s->gd_col != c) {
    s->gd_col = c;
    s->gd_off = 0;
  }
  size_t total = 0;
  const int r = move_data(s, c, resolved, code, bytelen, value, size, ind, s->gd_off, &total);
  if (r < 0) return SQL_ERROR;
  if (r > 0 && size > 0 && (code == QDT_CHAR || code == QDT_RAW || (code == QDT_UNICODE && size >= 4))) {
    // What went out: all but the terminator (a whole unit of wide text).
    s->gd_off += code == QDT_CHAR      ? static_cast<size_t>(size - 1)
                 : code == QDT_UNICODE ? static_cast<size_t>(size - 2) & ~size_t{1}
                                       : static_cast<size_t>(size);
    set_err(e, DATATRUNC);
    return SQL_SUCCESS_WITH_INFO;
  }
  s->delivered[static_cast<size_t>(c)] = true;
  if (r > 0) {
    set_err(e, DATATRUNC);
    return SQL_SUCCESS_WITH_INFO;
  }
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLSetPos(SQLHSTMT hstmt, SQLSETPOSIROW, SQLUSMALLINT, SQLUSMALLINT) {
  QOD_SERIAL();
  Stmt *s = stmt_of(hstmt);
  if (!s) return SQL_INVALID_HANDLE;
  set_err(env_of(s), NOTIMP, "SQLSetPos");
  return SQL_ERROR;
}
