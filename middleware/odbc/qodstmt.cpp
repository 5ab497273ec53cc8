// Statements: allocation and freeing, the prepare scan, parameters and data
// at execution, execution through the client interface, cancelling, cursor
// names, statement options and the small informational calls.
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "middleware/odbc/qod.h"
#include "qm/qtext.h"
#include "qm/qutil.h"
#include "qm/qval.h"

namespace qod {

namespace {

// Carries a statement from allocation to its drop, over one client block (QDB) that the statements
// of a connection share. The API entries turn handles into objects and hand over to alloc_stmt,
// prepare, bind_param, execute and free_stmt, so the rules live in those functions. prepare just
// scans and stores the text. execute packs the parameters with put_params, fills the block and
// runs it through QDBCLNT. Flags on the statement record whether it is a query, was executed or is
// kept by the engine, and they decide what a close sends. Values supplied at execution loop
// through SQLParamData and SQLPutData until none is waiting.
bool is_data_at_exec(SQLLEN v) { return v == SQL_DATA_AT_EXEC || v <= SQL_LEN_DATA_AT_EXEC_OFFSET; }

// The indicator in force: the driver's own when none was bound with a text value or when
// SQLPutData supplied the value, otherwise the caller's, which may be null.
SQLLEN *ind_of(Param &p) { return p.use_own ? &p.own_ind : p.ind; }

}  // namespace

// The slot is both the index in the connection's table and the cursor number sent to the engine.
// The search runs from slot_from up to the smaller of stmt_limit and the table size: with a limit
// of 10 and a table of 32, a search from 2 can give 2 to 9. A caller passing 1 gets slot 1 or an
// error, not a later slot.
SQLRETURN alloc_stmt(Dbc *c, int slot_from, Stmt **out) {
  *out = nullptr;
  int slot = slot_from;
  const int limit = c->stmt_limit < static_cast<int>(c->stmts.size()) ? c->stmt_limit : static_cast<int>(c->stmts.size());
  while (slot < limit && c->stmts[static_cast<size_t>(slot)]) ++slot;
  if (slot >= limit || (slot_from == 1 && slot != 1)) {
    set_err(c->env, MANYSTMT);
    return SQL_ERROR;
  }
  Stmt *s = new (std::nothrow) Stmt;
  if (!s) {
    set_err(c->env, NOMEM);
    return SQL_ERROR;
  }
  s->dbc = c;
  s->slot = slot;
  c->stmts[static_cast<size_t>(slot)] = s;
  *out = s;
  return SQL_SUCCESS;
}

// Gives back the fetch buffer and sets the row position to the start. Bindings, text and flags
// stay, so the statement can be executed again.
void reset_result(Stmt *s) {
  s->fbuf.clear();
  s->fbuf.shrink_to_fit();
  s->rows_in_buf = 0;
  s->consumed = 0;
  s->pos = 0;
  s->rbl = 0;
  s->fetched_any = false;
  s->last_full = false;
  s->have_row = false;
  s->gd_col = -1;
}

SQLRETURN free_stmt(Stmt *s, int option) {
  Env *e = env_of(s);
  // While execute is inside QDBCLNT the block carries this statement's request, so nothing may be
  // released. The caller gets a warning and the statement stays as it was.
  if (s->busy) {
    set_err(e, TIDUSED);
    return SQL_SUCCESS_WITH_INFO;
  }
  switch (option) {
    case SQL_UNBIND:
      s->binds.clear();
      s->flags &= ~kColsBound;
      return SQL_SUCCESS;
    case SQL_RESET_PARAMS:
      for (Param &p : s->params) p = Param{};
      s->flags &= ~kParamsBound;
      return SQL_SUCCESS;
    case kSoftClose:
    case SQL_CLOSE:
    case SQL_DROP: {
      SQLRETURN rc = SQL_SUCCESS;
      // The companion is dropped first, while this statement and its connection are still there to
      // be used.
      if (s->companion) {
        free_stmt(s->companion, SQL_DROP);
        s->companion = nullptr;
        s->companion_pending = false;
      }
      // A query the application prepared itself, executed again after its
      // close (as most applications do, one execution per row they look
      // up), is closed softly: the engine keeps its plan, and the next
      // execution of the same text opens it again with the new parameters
      // instead of parsing, describing and planning it anew. A query for
      // update holds the lock of its last row: it closes fully.
      const bool soft = option == kSoftClose && (s->flags & (kQuery | kBuilt | kCatalog | kForUpdate)) == kQuery;
      // A statement already closed softly has lost kExecuted but has kKept: another soft close
      // sends nothing, while a full close or a drop still has to tell the engine to let go of the
      // plan.
      if (((s->flags & kExecuted) || ((s->flags & kKept) && !soft)) && s->dbc->q) {
        send(s->dbc->q, QDB_CLOSE, s->slot, nullptr, 0, soft ? 0 : 4);
        if (s->dbc->q->RET != 0) {
          set_engine_err(e, s->dbc->q);
          rc = SQL_ERROR;
        }
        if (soft && (s->flags & kExecuted)) s->flags |= kKept;
        else if (!soft) s->flags &= ~kKept;
      }
      // The local state goes even when the engine refused the close; the error is kept in rc and
      // returned at the end.
      reset_result(s);
      if (option == SQL_DROP) {
        s->h.tag = 0;
        // The slot is emptied before the delete, so loops over the table, such as those in
        // close_kept and SQLSetCursorName, do not meet a dead pointer, and alloc_stmt can give the
        // slot out again.
        s->dbc->stmts[static_cast<size_t>(s->slot)] = nullptr;
        delete s;
        return rc;
      }
      // Both flags are read before the next line clears them. That line also clears kExecuted, so
      // a repeated close sends nothing unless the engine still keeps the plan.
      const bool built = s->flags & kBuilt, catalog = s->flags & kCatalog;
      s->flags &= kQuery | kColsBound | kKept;
      if (built) {
        s->text.clear();
        s->prepared = false;
        s->ncols = -1;
        s->cols.clear();
        s->items.clear();
      }
      // The parameters of a catalog call belong to that call's text, so they must not stay for the
      // application's next statement.
      if (catalog) {
        for (Param &p : s->params) p = Param{};
        s->flags &= ~kParamsBound;
      }
      for (ColBind &b : s->binds) b.ready = false;
      return rc;
    }
    default:
      set_err(e, UNOPT);
      return SQL_ERROR;
  }
}

// Stores the text and learns from it what execute needs: query or not, for update or not, and the
// number of markers. The text itself is not sent for parsing here, so a mistake in the SQL shows
// when the statement is executed or its parameters are described.
SQLRETURN prepare(Stmt *s, const char *text, SQLLEN len) {
  Env *e = env_of(s);
  // A null pointer, SQL_NULL_DATA or another negative length counts as an empty text. Preparing it
  // succeeds; execute then refuses it with FUNCSEQ.
  if (!text || len == SQL_NULL_DATA) len = 0;
  else if (len == SQL_NTS) len = static_cast<SQLLEN>(std::strlen(text));
  else if (len < 0) len = 0;
  // Leading blanks and control characters are not part of the text.
  while (len > 0 && static_cast<unsigned char>(*text) <= 32) ++text, --len;
  std::string t(text ? text : "", static_cast<size_t>(len));
  if ((s->flags & (kExecuted | kKept)) == kKept && t != s->text) {
    // Another text: the engine forgets the one it kept.
    const SQLRETURN rc = free_stmt(s, SQL_CLOSE);
    if (rc == SQL_ERROR) return rc;
  } else if (s->flags & kExecuted) {
    // The same text prepared again leaves the open cursor, the bindings and the parameters alone.
    // With another text they belong to the old statement and go, and the close has to come before
    // the new text is stored.
    if (t != s->text) {
      if (s->flags & kColsBound) free_stmt(s, SQL_UNBIND);
      free_stmt(s, SQL_RESET_PARAMS);
      const SQLRETURN rc = free_stmt(s, SQL_CLOSE);
      if (rc == SQL_ERROR) return rc;
    }
  } else if (s->flags & kBuilt) {
    free_stmt(s, SQL_CLOSE);
  }
  // Row count and counter return to a single row with each prepare, so SQLParamOptions takes
  // effect only when it is called after SQLPrepare.
  s->prows = 1;
  s->cur_row = 1;
  s->row_counter = nullptr;
  s->nmarkers = 0;
  // Parameter descriptions fetched by SQLDescribeParam belong to the previous text and must be
  // asked for again.
  s->pdesc_done = false;
  // Opening parentheses are stepped over, so "((SELECT ..." counts as a query too.
  size_t p0 = 0;
  while (p0 < t.size() && t[p0] == '(') ++p0;
  const bool query = t.size() - p0 >= 6 && strncasecmp(t.c_str() + p0, "SELECT", 6) == 0;
  if (query) {
    s->flags |= kQuery;
    // A name given with SQLSetCursorName stays; otherwise the slot makes the name, for example
    // SQL_CUR_3 for slot 3.
    if (s->cursor.empty()) s->cursor = "SQL_CUR_" + std::to_string(s->slot);
  } else {
    s->flags &= ~kQuery;
  }
  s->flags &= ~kForUpdate;
  // It has the length of the text, and quoted parts stay blank, so the words FOR UPDATE inside a
  // literal do not turn the query into a locking one.
  std::string bare(t.size(), ' ');  // the text with its quoted parts blanked
  for (size_t i = 0; i < t.size(); ++i) {
    const char ch = t[i];
    if (ch == '\'' || ch == '"') {
      size_t j = i + 1;
      for (; j < t.size(); ++j) {
        if (t[j] == ch) {
          // A doubled quote stands for one quote inside the literal. In 'it''s' the quotes at 3
          // and 4 are passed together and the literal ends at 6. With no closing quote, j reaches
          // the end of the text and the scan stops there.
          if (j + 1 < t.size() && t[j + 1] == ch) {
            ++j;
            continue;
          }
          break;
        }
      }
      i = j;
      continue;
    }
    // Occurrences are counted, not distinct numbers: ":1" used twice gives two markers, while
    // ":12" gives one, because only the colon starts a count.
    if (ch == ':' && i + 1 < t.size() && std::isdigit(static_cast<unsigned char>(t[i + 1]))) ++s->nmarkers;
    if (ch == '?' && !(i > 0 && (t[i - 1] == 'T' || t[i - 1] == 't'))) ++s->nmarkers;
    // This comes before the copy into bare, so FOR and UPDATE separated by one line break are
    // still found as "FOR UPDATE". Control characters inside quotes are data and stay.
    if (static_cast<unsigned char>(ch) < 32) t[i] = ' ';
    bare[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(t[i])));
  }
  if (query && bare.find("FOR UPDATE") != std::string::npos) s->flags |= kForUpdate;
  try {
    s->text = t;
  } catch (const std::bad_alloc &) {
    set_err(e, NOMEM);
    return SQL_ERROR;
  }
  s->prepared = true;
  // With the cursor still open on the same text, its column descriptions are still in use.
  // Otherwise -1 marks the columns as not known yet.
  if (!(s->flags & kExecuted)) {
    s->ncols = -1;
    s->cols.clear();
    s->items.clear();
  }
  return SQL_SUCCESS;
}

// The bytes of a wide-text parameter: the indicator's count (whole units),
// or up to its zero unit (at most the column size in characters).
static int wide_length(const Param &p, const SQLLEN *ind, SQLLEN iv) {
  // The count is held within int and rounded down to whole two-byte units: 7 becomes 6.
  if (ind && iv != SQL_NTS) return static_cast<int>(iv > 0x7ffffffe ? 0x7ffffffe : iv) & ~1;
  const auto *w = static_cast<const unsigned char *>(p.value);
  // The limit without a column size is 0x3fffffff units, whose double, 0x7ffffffe, still fits an
  // int. A unit ends the text only when both its bytes are zero, so the byte order does not
  // matter.
  const size_t cap = p.colsize == 0 ? static_cast<size_t>(0x3fffffff) : p.colsize;
  size_t m = 0;
  while (m < cap && (w[2 * m] | w[2 * m + 1]) != 0) ++m;
  return static_cast<int>(2 * m);
}

// One parameter row into the block's descriptor and buffer: SQL_SUCCESS,
// SQL_NEED_DATA or SQL_ERROR.
static SQLRETURN put_params(Stmt *s, std::vector<unsigned char> *pdesc) {
  Dbc *c = s->dbc;
  Env *e = c->env;
  const int n = s->nmarkers;
  // A header of 4 bytes and then 8 bytes for each marker: three markers make 28 bytes. Zero
  // filling gives entries a defined content before they are written.
  pdesc->assign(4 + 8 * static_cast<size_t>(n), 0);
  const QDBPHDR hdr{static_cast<unsigned short>(n), 1};
  std::memcpy(pdesc->data(), &hdr, sizeof hdr);
  // The value buffer belongs to the connection and starts over for each parameter row, so what an
  // earlier execution left in it is gone from here on.
  c->pbuf.used = 0;
  for (int i = 0; i < n; ++i) {
    Param &p = s->params[static_cast<size_t>(i)];
    QDBPDESC d{};
    d.count = 1;
    SQLLEN *ind = ind_of(p);
    // Without an indicator the column size stands in, merely so that the tests below have a value;
    // the data-at-execution test also requires a real indicator.
    const SQLLEN iv = ind ? *ind : static_cast<SQLLEN>(p.colsize);
    bool isnull = iv == SQL_NULL_DATA;
    // No value is there yet. The waiting index stays at -1 until SQLParamData picks a parameter,
    // and SQLPutData refuses data before that, so the application must call SQLParamData first.
    if (!isnull && ind && is_data_at_exec(iv)) {
      s->waiting = -1;
      return SQL_NEED_DATA;
    }
    // bind_param accepts a null value pointer when there is an indicator, because the indicator
    // may change after the bind. Here it is final: neither NULL nor data at execution, so a value
    // is required.
    if (!isnull && !p.value) {
      set_err(e, INVARG);
      return SQL_ERROR;
    }
    const void *value = p.value;
    int len = 0;
    int code = p.code;
    // value may come to point into rec, hex or narrow. These last for one turn of the loop, so
    // QDBPARM has to run before the turn ends.
    unsigned char rec[16];
    std::string hex, narrow;
    if (!isnull) {
      // Dates and times are widened to the 16-byte timestamp form, so one host type serves all
      // three. A date gets midnight; a time gets year 0, month 1, day 1, so 13:05:09 goes out as
      // 0-1-1 13:05:09.
      if (p.kind == SQL_C_DATE || p.kind == SQL_C_TIME) {
        SQL_TIMESTAMP_STRUCT ts{};
        if (p.kind == SQL_C_DATE) {
          const auto *dt = static_cast<const SQL_DATE_STRUCT *>(p.value);
          ts.year = dt->year, ts.month = dt->month, ts.day = dt->day;
        } else {
          const auto *tm = static_cast<const SQL_TIME_STRUCT *>(p.value);
          ts.year = 0, ts.month = 1, ts.day = 1;
          ts.hour = tm->hour, ts.minute = tm->minute, ts.second = tm->second;
        }
        std::memcpy(rec, &ts, sizeof rec);
        value = rec;
        len = 16;
        code = QDT_HOSTDATE;
      } else if (p.kind == SQL_C_TIMESTAMP) {
        len = 16;
        code = QDT_HOSTDATE;
      } else if (p.kind == 1) {
        const char *tx = static_cast<const char *>(p.value);
        if (iv == SQL_NTS || !ind) {
          size_t m = 0;
          // A binary column's size counts bytes: two digits each.
          const size_t cap = p.colsize == 0 ? static_cast<size_t>(-1) : code == QDT_RAW ? 2 * p.colsize : p.colsize;
          while (m < cap && tx[m]) ++m;
          len = static_cast<int>(m);
        } else {
          len = static_cast<int>(iv);
        }
        // Text bound to a binary column holds hex digits, two for a byte: "0AFF" has length 4 and
        // becomes the two bytes 0A FF. Digits that do not convert end the execution with INVDATA.
        if (code == QDT_RAW) {
          hex.assign(static_cast<size_t>(len / 2), '\0');
          if (len / 2 > 0 && QUTX2B(tx, &hex[0], len / 2) < 0) {
            set_err(e, INVDATA);
            return SQL_ERROR;
          }
          value = hex.data();
          len /= 2;
        }
      } else if (p.kind == kWideText) {
        // The column's text: single-byte, as the middleware narrows
        // two-byte Unicode (a character above 127 becomes "?").
        const int bytes = wide_length(p, ind, iv);
        // One byte for each two-byte unit: 10 bytes of input need 5. An empty text skips the
        // conversion and goes on with length 0.
        narrow.assign(static_cast<size_t>(bytes / 2), ' ');
        int st = 0;
        len = bytes > 0 ? QCVUNIC(QDT_UNICODE, bytes, p.value, QDT_CHAR, bytes / 2, &narrow[0], &st) : 0;
        value = narrow.data();
        code = QDT_CHAR;
      } else if (p.ctype == SQL_C_BINARY) {
        // Binary data has no terminator, so its length comes from the indicator, or from the bound
        // buffer length when there is none.
        len = static_cast<int>(ind && iv >= 0 ? iv : p.buflen);
      } else {
        len = static_cast<int>(p.buflen);
      }
    }
    const QDBHOSTD host{static_cast<unsigned short>(code), static_cast<unsigned short>(len)};
    if (QDBPARM(&host, &d, &c->pbuf, value, isnull) != 0) {
      set_err(e, NOMEM, nullptr, "S1000");
      return SQL_ERROR;
    }
    std::memcpy(pdesc->data() + 4 + 8 * static_cast<size_t>(i), &d, sizeof d);
  }
  return SQL_SUCCESS;
}

// After a row, the value pointers move on by the value's length.
static void advance_params(Stmt *s) {
  // Values of successive rows lie end to end. In zero-terminated text "AB" is followed by the next
  // value 3 bytes on; counted text moves by its count; dates and times take 6 bytes and timestamps
  // 16. A NULL text has a step of -1, so its pointer stays.
  for (int i = 0; i < s->nmarkers; ++i) {
    Param &p = s->params[static_cast<size_t>(i)];
    SQLLEN *ind = ind_of(p);
    SQLLEN step = p.buflen;
    if (p.kind == 1) {
      const SQLLEN iv = ind ? *ind : SQL_NTS;
      step = iv == SQL_NTS && p.value ? static_cast<SQLLEN>(std::strlen(static_cast<const char *>(p.value))) + 1 : iv;
    } else if (p.kind == kWideText) {
      const SQLLEN iv = ind ? *ind : SQL_NTS;
      step = iv == SQL_NTS && p.value ? wide_length(p, nullptr, SQL_NTS) + 2 : iv;
    } else if (p.kind == SQL_C_DATE || p.kind == SQL_C_TIME) {
      step = 6;
    } else if (p.kind == SQL_C_TIMESTAMP) {
      step = 16;
    }
    if (step > 0 && p.value) p.value = static_cast<char *>(p.value) + step;
    // The caller's indicators form an array with one entry a row. The driver's own indicator is a
    // single value that serves all rows.
    if (!p.use_own && p.ind) ++p.ind;
  }
}

void close_kept(Dbc *c) {
  // Every connection of the environment: the files are the process's, and
  // a drop through one connection finds another's kept file in use.
  for (Dbc *d : c->env->slots) {
    if (!d || !d->q) continue;
    for (Stmt *o : d->stmts)
      if (o && (o->flags & kKept)) {
        // The same full close as in free_stmt. Clearing the flag keeps a later close of that
        // statement from being sent only because of a kept plan.
        send(d->q, QDB_CLOSE, o->slot, nullptr, 0, 4);
        o->flags &= ~kKept;
      }
  }
}

// Whether a statement that is not a query may change what a kept query was
// planned on (tables, indexes, views, synonyms, rights): all but INSERT,
// UPDATE and DELETE.
static bool may_change_plans(const std::string &t) {
  // Blanks and opening parentheses are passed over; prepare has already turned control characters
  // outside quotes into blanks. Any other first word counts as a change, so an unknown statement
  // costs a new plan rather than leaving an outdated one.
  size_t i = 0;
  while (i < t.size() && (t[i] == '(' || t[i] == ' ')) ++i;
  for (const char *w : {"INSERT", "UPDATE", "DELETE"})
    if (t.size() - i >= 6 && strncasecmp(t.c_str() + i, w, 6) == 0) return false;
  return true;
}

// Runs the prepared text: a query once, another statement once for each parameter row. A query
// ends with its result set up for fetching. Other statements end with no columns and, under
// autocommit, possibly a commit. SQL_NEED_DATA comes back before that row is sent.
SQLRETURN execute(Stmt *s) {
  Dbc *c = s->dbc;
  Env *e = c->env;
  QDB *q = c->q;
  if (!s->prepared || s->text.empty()) {
    set_err(e, FUNCSEQ);
    return SQL_ERROR;
  }
  const bool query = s->flags & kQuery;
  // A kept query holds its files open and its plan: both go before a
  // statement that may drop or change them.
  if (!query && may_change_plans(s->text)) close_kept(c);
  std::vector<unsigned char> pdesc;
  // Pointers of the first row, restored when the rows are done.
  std::vector<std::pair<void *, SQLLEN *>> saved;
  // advance_params and the row loop move these pointers, so every way out after this point calls
  // restore. Without it the next execution would begin where the last one stopped.
  for (Param &p : s->params) saved.emplace_back(p.value, p.ind);
  auto restore = [&] {
    for (size_t i = 0; i < saved.size() && i < s->params.size(); ++i)
      s->params[i].value = saved[i].first, s->params[i].ind = saved[i].second;
  };
  const SQLULEN rows = query ? 1 : s->prows;
  for (s->cur_row = 1; s->cur_row <= rows; ++s->cur_row) {
    // Set before the row runs, so after a failure the application's counter shows the row that
    // failed.
    if (s->row_counter) *s->row_counter = s->cur_row;
    if (s->nmarkers > 0) {
      // Each marker needs an entry in the list, and an entry whose code is -1 counts as not bound.
      // One gap is enough to refuse the execution with PARMCNT.
      bool ok = static_cast<int>(s->params.size()) >= s->nmarkers;
      for (int i = 0; ok && i < s->nmarkers; ++i) ok = s->params[static_cast<size_t>(i)].code != -1;
      if (!ok) {
        restore();
        set_err(e, PARMCNT);
        return SQL_ERROR;
      }
      const SQLRETURN rc = put_params(s, &pdesc);
      if (rc != SQL_SUCCESS) {
        restore();
        return rc;
      }
    }
    q->FNC = static_cast<unsigned char>(query ? ((s->flags & kForUpdate) ? QDB_POPEN : QDB_OPEN) : QDB_EXEC);
    q->CUR = static_cast<short>(s->slot);
    // The block points straight into the statement's text, so the text must not change while the
    // request runs.
    q->SBP = &s->text[0];
    q->SBL = static_cast<int>(s->text.size());
    q->OPT = 0;
    q->NRE = static_cast<unsigned short>(query ? 2 : 1);
    if (query) q->RBS = c->fetch_size;
    else q->AUX = 0;
    if (s->nmarkers > 0) {
      q->PDL = static_cast<unsigned short>(pdesc.size());
      q->PDP = pdesc.data();
      q->PBL = c->pbuf.used;
      q->PBP = c->pbuf.buf;
    } else {
      q->PDL = 0;
      q->PBL = 0;
    }
    // Set before the call, so a later close is sent to the engine even when this execution fails.
    s->flags |= kExecuted;
    // busy is up only around QDBCLNT. SQLCancel takes it down meanwhile, and finding it down
    // afterwards is how a cancel is told apart from an engine error. If the engine still answers
    // with success, the cancel has no effect and the result is used.
    s->busy = true;
    QDBCLNT(q);
    const bool cancelled = !s->busy;
    s->busy = false;
    // pdesc is local to this call and the block outlives it, so the lengths go back to zero.
    q->PDL = 0;
    q->PBL = 0;
    if (q->RET != 0) {
      restore();
      if (cancelled) set_err(e, CANCEL);
      else set_engine_err(e, q);
      return SQL_ERROR;
    }
    if (query) {
      int ncols = 0, len = 0;
      const unsigned char *desc = QDBDESC(q, s->slot, &ncols, &len);
      setup_result(s, desc, ncols, len);
      // An empty fetch buffer after the setup is taken as a failed allocation.
      if (s->fbuf.empty()) {
        restore();
        set_err(e, NOMEM);
        return SQL_ERROR;
      }
      // The statement takes its own copy of the packed parameters: pdesc ends with this call, and
      // the connection's buffer is filled again by the next execution with parameters.
      if (s->nmarkers > 0) {
        s->open_pdesc.assign(pdesc.begin(), pdesc.end());
        s->open_pbuf.assign(c->pbuf.buf, c->pbuf.buf + c->pbuf.used);
      } else {
        s->open_pdesc.clear();
        s->open_pbuf.clear();
      }
      restore();
      return SQL_SUCCESS;
    }
    s->rbl = q->NRA;  // the rows this statement processed
    // No move after the last row, as there is no further value to point at.
    if (s->cur_row < rows) advance_params(s);
  }
  restore();
  if (s->row_counter) *s->row_counter = rows;
  s->ncols = 0;
  s->cols.clear();
  s->items.clear();
  // The commit goes through the same block and may overwrite its row count, which SQLRowCount
  // reads. So the count is put aside and written back.
  const int processed = q->NRA;
  if ((c->flags & kAutocommit) && !keldra_build())
    send(q, QDB_COMMIT, 0, nullptr, 0, (c->flags & kReadWrite) ? 2 : 0);
  q->NRA = processed;
  return SQL_SUCCESS;
}

// Checks the arguments, then builds a new Param and stores it at number - 1, replacing the earlier
// binding with any value the driver held for it. When a check fails, the earlier binding stays.
SQLRETURN bind_param(Stmt *s, int number, int ptype, int ctype, int sqltype, SQLULEN colsize, void *value,
                     SQLLEN buflen, SQLLEN *ind) {
  Env *e = env_of(s);
  if (ptype == SQL_PARAM_OUTPUT) {
    set_err(e, INVARG);
    return SQL_ERROR;
  }
  if (number <= 0) {
    set_err(e, PARMNUM);
    return SQL_ERROR;
  }
  // Room for every marker of the statement: one prepared after a statement
  // with fewer markers, or a catalog function run on the statement before,
  // may have left a shorter list behind.
  {
    // Before a prepare the number of markers is not known, so the list gets the connection's
    // max_cols entries. The list only grows here: with 3 markers and an empty list it becomes 3
    // long, and number 4 is refused.
    const int n = s->nmarkers > 0 ? s->nmarkers : s->dbc->max_cols;
    if (static_cast<int>(s->params.size()) < n) s->params.resize(static_cast<size_t>(n), Param{});
  }
  if (number > static_cast<int>(s->params.size())) {
    set_err(e, PARMNUM);
    return SQL_ERROR;
  }
  int code = 0, bytelen = 0, resolved = ctype;
  // Later choices use the resolved type, not the caller's, since the conversion may replace the
  // requested C type.
  if (!odbc2qdt(ctype, sqltype, buflen, &code, &bytelen, &resolved)) {
    set_err(e, PARMDTY);
    return SQL_ERROR;
  }
  // No value pointer: the indicator must say NULL or data at execution
  // when the statement runs (its value may be set after the bind).
  if (!value && !ind) {
    set_err(e, INVARG);
    return SQL_ERROR;
  }
  Param p;
  p.ctype = resolved;
  p.code = code;
  p.value = value;
  p.colsize = colsize;
  p.ind = ind;
  p.buflen = bytelen;
  if (resolved == SQL_C_CHAR || resolved == SQL_C_WCHAR) {
    p.kind = resolved == SQL_C_CHAR ? 1 : kWideText;
    // Text for a binary column is marked as raw, which makes put_params read it as hex digits.
    if (sqltype == SQL_BINARY && p.kind == 1) p.code = QDT_RAW;
    if (!ind) {
      p.use_own = true;
      // No indicator means zero-terminated text.
      p.own_ind = SQL_NTS;
    } else if (*ind == SQL_NTS) {
      // With a terminator announced at the bind, column size 0 removes the limit on the search for
      // it. Other indicator values are left to be read at execution.
      p.colsize = 0;
    }
  } else if (resolved == SQL_C_BINARY) {
    p.kind = -1;
    // For binary data the caller's buffer length counts, as the type gives no fixed size.
    p.buflen = buflen;
  } else if (resolved == SQL_C_DATE || resolved == SQL_C_TIME || resolved == SQL_C_TIMESTAMP) {
    p.kind = resolved;
  } else {
    p.kind = -1;
  }
  s->params[static_cast<size_t>(number - 1)] = p;
  s->flags |= kParamsBound;
  return SQL_SUCCESS;
}

// A value that is replaced or not taken over gives OPTCHG with SQL_SUCCESS_WITH_INFO, so the
// application can go on. An option or value the driver cannot offer gives NOTCAP and an error.
SQLRETURN set_stmt_option(Stmt *s, int option, SQLULEN value) {
  Env *e = env_of(s);
  switch (option) {
    case SQL_QUERY_TIMEOUT:
      // The timeout is stored on the connection, so setting it through one statement changes it
      // for the others too. Values from 65536 up become 0.
      s->dbc->qtimeout = value >= 65536 ? 0 : static_cast<int>(value);
      std::snprintf(s->dbc->qtimeout_text, sizeof s->dbc->qtimeout_text, "%d", s->dbc->qtimeout);
      return SQL_SUCCESS;
    case SQL_MAX_ROWS:
      if (value == 0) return SQL_SUCCESS;
      // With 100 rows per fetch, a value of 20 sets both fields to 20, while 500 changes nothing
      // and is reported as OPTCHG.
      if (value < static_cast<SQLULEN>(s->rows_per_fetch)) {
        s->rows_per_fetch = static_cast<int>(value);
        s->max_rows = static_cast<int>(value);
        return SQL_SUCCESS;
      }
      set_err(e, OPTCHG);
      return SQL_SUCCESS_WITH_INFO;
    case SQL_NOSCAN:
    case SQL_USE_BOOKMARKS:
      if (value == 0) return SQL_SUCCESS;
      set_err(e, NOTCAP);
      return SQL_ERROR;
    case SQL_MAX_LENGTH:
      // Kept within 240 to 65535: 100 becomes 240 and 70000 becomes 65535, both with a warning.
      if (value < 240 || value > 65535) {
        s->maxlen = value < 240 ? 240 : 65535;
        set_err(e, OPTCHG);
        return SQL_SUCCESS_WITH_INFO;
      }
      s->maxlen = value;
      return SQL_SUCCESS;
    case SQL_ASYNC_ENABLE:
      set_err(e, NOTCAP);
      return SQL_ERROR;
    case SQL_BIND_TYPE: s->bind_type = value; return SQL_SUCCESS;
    case SQL_CURSOR_TYPE:
      if (value == 0) return SQL_SUCCESS;
      set_err(e, OPTCHG);
      return SQL_SUCCESS_WITH_INFO;
    case SQL_CONCURRENCY:
      if (value == 1 || value == 2) {
        s->concurrency = value;
        return SQL_SUCCESS;
      }
      set_err(e, OPTCHG);
      return SQL_SUCCESS_WITH_INFO;
    case SQL_ROWSET_SIZE: s->rowset = value; return SQL_SUCCESS;
    case SQL_RETRIEVE_DATA: s->retrieve = value; return SQL_SUCCESS;
    default:
      set_err(e, NOTCAP);
      return SQL_ERROR;
  }
}

}  // namespace qod

using namespace qod;

SQLRETURN SQL_API SQLAllocStmt(SQLHDBC hdbc, SQLHSTMT *out) {
  QOD_SERIAL();
  Dbc *c = dbc_of(hdbc);
  if (!c || !c->q) return SQL_INVALID_HANDLE;
  Stmt *s = nullptr;
  // The search starts at 2, so slots 0 and 1 are not given to applications.
  const SQLRETURN rc = alloc_stmt(c, 2, &s);
  if (out) *out = s;
  return rc;
}

SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT hstmt, SQLUSMALLINT option) {
  QOD_SERIAL();
  Stmt *s = stmt_of(hstmt);
  if (!s) return SQL_INVALID_HANDLE;
  // Only a close asked for by the application may be soft. Callers inside the driver that pass
  // SQL_CLOSE to free_stmt get the full close.
  return free_stmt(s, option == SQL_CLOSE ? kSoftClose : option);
}

SQLRETURN SQL_API SQLPrepare(SQLHSTMT hstmt, SQLCHAR *text, SQLINTEGER len) {
  QOD_SERIAL();
  Stmt *s = stmt_of(hstmt);
  if (!s) return SQL_INVALID_HANDLE;
  return prepare(s, reinterpret_cast<const char *>(text), len);
}

SQLRETURN SQL_API SQLExecute(SQLHSTMT hstmt) {
  QOD_SERIAL();
  Stmt *s = stmt_of(hstmt);
  if (!s) return SQL_INVALID_HANDLE;
  return execute(s);
}

SQLRETURN SQL_API SQLExecDirect(SQLHSTMT hstmt, SQLCHAR *text, SQLINTEGER len) {
  QOD_SERIAL();
  Stmt *s = stmt_of(hstmt);
  if (!s) return SQL_INVALID_HANDLE;
  SQLRETURN rc = prepare(s, reinterpret_cast<const char *>(text), len);
  if (rc != SQL_SUCCESS) return rc;
  if (s->nmarkers > 0 && s->params.empty()) return SQL_NEED_DATA;
  return execute(s);
}

SQLRETURN SQL_API SQLBindParameter(SQLHSTMT hstmt, SQLUSMALLINT number, SQLSMALLINT ptype, SQLSMALLINT ctype,
                                   SQLSMALLINT sqltype, SQLULEN colsize, SQLSMALLINT, SQLPOINTER value,
                                   SQLLEN buflen, SQLLEN *ind) {
  QOD_SERIAL();
  Stmt *s = stmt_of(hstmt);
  if (!s) return SQL_INVALID_HANDLE;
  return bind_param(s, number, ptype, ctype, sqltype, colsize, value, buflen, ind);
}

// Finds the first parameter still waiting for its data and returns its bound value pointer as the
// token by which the application recognises it. SQLPutData switches that parameter to the driver's
// own indicator, so the next call passes it and finds the next one. When none is left, the
// statement is executed.
SQLRETURN SQL_API SQLParamData(SQLHSTMT hstmt, SQLPOINTER *token) {
  QOD_SERIAL();
  Stmt *s = stmt_of(hstmt);
  if (!s) return SQL_INVALID_HANDLE;
  if (s->nmarkers > 0 && s->params.empty()) {
    set_err(env_of(s), INVDATA);
    return SQL_ERROR;
  }
  for (size_t i = 0; i < s->params.size() && static_cast<int>(i) < s->nmarkers; ++i) {
    Param &p = s->params[i];
    SQLLEN *ind = p.use_own ? &p.own_ind : p.ind;
    if (p.code != -1 && ind && (*ind == SQL_DATA_AT_EXEC || *ind <= SQL_LEN_DATA_AT_EXEC_OFFSET)) {
      s->waiting = static_cast<int>(i);
      if (token) *token = p.value;
      return SQL_NEED_DATA;
    }
  }
  s->waiting = -1;
  return execute(s);
}

SQLRETURN SQL_API SQLPutData(SQLHSTMT hstmt, SQLPOINTER data, SQLLEN len) {
  QOD_SERIAL();
  Stmt *s = stmt_of(hstmt);
  if (!s) return SQL_INVALID_HANDLE;
  if (s->nmarkers == 0) return SQL_SUCCESS;
  // waiting is set by SQLParamData, so data offered before that call is refused.
  if (s->waiting < 0 || s->waiting >= static_cast<int>(s->params.size())) {
    set_err(env_of(s), INVDATA);
    return SQL_ERROR;
  }
  Param &p = s->params[static_cast<size_t>(s->waiting)];
  // The driver keeps the value: the caller's buffer need not outlive the call.
  std::string &copy = p.own;
  p.use_own = true;
  if (len == SQL_NULL_DATA) {
    p.own_ind = SQL_NULL_DATA;
    return SQL_SUCCESS;
  }
  SQLLEN n = len;
  if (p.kind == 1 && len == SQL_NTS) n = static_cast<SQLLEN>(std::strlen(static_cast<const char *>(data)));
  else if (p.kind != 1) n = p.kind == -1 && p.ctype != SQL_C_BINARY ? p.buflen : (len < 0 ? 0 : len);
  if (p.kind == SQL_C_DATE || p.kind == SQL_C_TIME) n = 6;
  if (p.kind == SQL_C_TIMESTAMP) n = 16;
  if (p.kind == kWideText && len == SQL_NTS) {
    Param piece;
    piece.value = data;
    n = wide_length(piece, nullptr, SQL_NTS);
  }
  copy.assign(static_cast<const char *>(data), static_cast<size_t>(n));
  // The extra byte ends character text and keeps the string from being empty, so the address of
  // its first byte is valid for a value of length 0 as well. It is not part of n.
  copy.push_back('\0');
  p.value = &copy[0];
  // The byte count becomes the indicator, so put_params takes the counted length and does not
  // search for a terminator.
  p.own_ind = n;
  if (p.kind == -1 && p.ctype == SQL_C_BINARY) p.buflen = n;
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLNumParams(SQLHSTMT hstmt, SQLSMALLINT *out) {
  QOD_SERIAL();
  Stmt *s = stmt_of(hstmt);
  if (!s) return SQL_INVALID_HANDLE;
  if (!s->prepared) {
    set_err(env_of(s), FUNCSEQ);
    return SQL_ERROR;
  }
  if (out) *out = static_cast<SQLSMALLINT>(s->nmarkers);
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLParamOptions(SQLHSTMT hstmt, SQLULEN rows, SQLULEN *counter) {
  QOD_SERIAL();
  Stmt *s = stmt_of(hstmt);
  if (!s) return SQL_INVALID_HANDLE;
  if (rows == 0) {
    set_err(env_of(s), PARMNUM);
    return SQL_ERROR;
  }
  // Both values hold until the next prepare, which SQLExecDirect runs as well. So they serve
  // SQLPrepare followed by SQLExecute.
  s->prows = rows;
  s->row_counter = counter;
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLDescribeParam(SQLHSTMT hstmt, SQLUSMALLINT number, SQLSMALLINT *type, SQLULEN *prec,
                                   SQLSMALLINT *scale, SQLSMALLINT *nullable) {
  QOD_SERIAL();
  Stmt *s = stmt_of(hstmt);
  if (!s) return SQL_INVALID_HANDLE;
  Env *e = env_of(s);
  QDB *q = s->dbc->q;
  if (q->DID != kEngineDriver) {
    set_err(e, NOTIMP, "SQLDescribeParam");
    return SQL_ERROR;
  }
  if (!s->prepared) {
    set_err(e, FUNCSEQ);
    return SQL_ERROR;
  }
  // The engine is asked once for a text; further parameters are answered from the stored list
  // until the next prepare.
  if (!s->pdesc_done) {
    send(q, QDB_DESCPARMS, -1, s->text.data(), static_cast<int>(s->text.size()));
    if (q->RET != 0) {
      set_engine_err(e, q);
      return SQL_ERROR;
    }
    const int n = q->NCO > 0 ? q->NCO : 0;
    s->pdesc.clear();
    // The loop stops at the last whole descriptor within the returned length, even if the engine
    // names a larger count.
    for (int i = 0; i < n && (i + 1) * static_cast<int>(sizeof(QDBCOLD)) <= q->RBL; ++i) {
      QDBCOLD d;
      std::memcpy(&d, q->RBP + sizeof d * static_cast<size_t>(i), sizeof d);
      s->pdesc.push_back(d);
    }
    s->pdesc_done = true;
  }
  if (number == 0 || number > s->pdesc.size()) {
    set_err(e, PARMNUM);
    return SQL_ERROR;
  }
  const QDBCOLD &d = s->pdesc[number - 1u];
  const OdbcType t = qdt2odbc(d);
  if (type) *type = static_cast<SQLSMALLINT>(t.type);
  if (prec) *prec = static_cast<SQLULEN>(t.prec);
  if (scale) *scale = static_cast<SQLSMALLINT>(t.scale);
  if (nullable) *nullable = d.flags & 1;
  return SQL_SUCCESS;
}

// A running statement is only marked, and the call inside execute reports the cancel. An idle one
// is closed fully, plan included, and the application is told so by CANFREE with
// SQL_SUCCESS_WITH_INFO.
SQLRETURN SQL_API SQLCancel(SQLHSTMT hstmt) {
  Stmt *s = stmt_of(hstmt);
  if (!s) return SQL_INVALID_HANDLE;
  Env *e = env_of(s);
  if (s->busy) {
    // The block carries the running request: clearing the switch makes
    // that call report the cancel when the engine answers.
    s->busy = false;
    return SQL_SUCCESS;
  }
  if ((s->flags & (kExecuted | kKept)) && s->dbc->q) {
    send(s->dbc->q, QDB_CLOSE, s->slot, nullptr, 0, 4);
    if (s->dbc->q->RET != 0) {
      set_engine_err(e, s->dbc->q);
      return SQL_ERROR;
    }
  }
  s->flags &= ~kKept;
  free_stmt(s, SQL_CLOSE);
  set_err(e, CANFREE);
  return SQL_SUCCESS_WITH_INFO;
}

SQLRETURN SQL_API SQLGetCursorName(SQLHSTMT hstmt, SQLCHAR *out, SQLSMALLINT size, SQLSMALLINT *outlen) {
  QOD_SERIAL();
  Stmt *s = stmt_of(hstmt);
  if (!s) return SQL_INVALID_HANDLE;
  if (size < 0) {
    set_err(env_of(s), INVBUFLEN);
    return SQL_ERROR;
  }
  // The length reported is that of the whole name, whatever the size of the caller's buffer.
  if (outlen) *outlen = static_cast<SQLSMALLINT>(s->cursor.size());
  return text_out(env_of(s), s->cursor.data(), s->cursor.size(), out, size);
}

SQLRETURN SQL_API SQLSetCursorName(SQLHSTMT hstmt, SQLCHAR *name, SQLSMALLINT len) {
  QOD_SERIAL();
  Stmt *s = stmt_of(hstmt);
  if (!s) return SQL_INVALID_HANDLE;
  Env *e = env_of(s);
  if (!name) {
    set_err(e, INVARG);
    return SQL_ERROR;
  }
  int n = len == SQL_NTS ? static_cast<int>(std::strlen(reinterpret_cast<const char *>(name))) : len;
  if (n < 0) {
    set_err(e, INVBUFLEN);
    return SQL_ERROR;
  }
  if (n > 30) {
    set_err(e, INVCURNAM);
    return SQL_ERROR;
  }
  const std::string nm(reinterpret_cast<const char *>(name), static_cast<size_t>(n));
  // A name must be unique among the statements of the connection, including names prepare made up.
  // The comparison is exact, so case matters. Setting a statement's own name again is allowed.
  for (Stmt *o : s->dbc->stmts) {
    if (o && o != s && o->cursor == nm) {
      set_err(e, CURDUP);
      return SQL_ERROR;
    }
  }
  s->cursor = nm;
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLSetStmtOption(SQLHSTMT hstmt, SQLUSMALLINT option, SQLULEN value) {
  QOD_SERIAL();
  Stmt *s = stmt_of(hstmt);
  if (!s) return SQL_INVALID_HANDLE;
  return set_stmt_option(s, option, value);
}

SQLRETURN SQL_API SQLGetStmtOption(SQLHSTMT hstmt, SQLUSMALLINT option, SQLPOINTER out) {
  QOD_SERIAL();
  Stmt *s = stmt_of(hstmt);
  if (!s) return SQL_INVALID_HANDLE;
  SQLULEN v = 0;
  switch (option) {
    case SQL_QUERY_TIMEOUT: v = static_cast<SQLULEN>(s->dbc->qtimeout); break;
    // While rows are in the buffer their number is the answer, otherwise the number of rows asked
    // for per fetch.
    case SQL_MAX_ROWS: v = static_cast<SQLULEN>(s->rows_in_buf > 0 ? s->rows_in_buf : s->rows_per_fetch); break;
    case SQL_NOSCAN:
    case SQL_USE_BOOKMARKS:
    case SQL_ASYNC_ENABLE:
    case SQL_CURSOR_TYPE: v = 0; break;
    case SQL_MAX_LENGTH: v = s->maxlen; break;
    case SQL_BIND_TYPE: v = s->bind_type; break;
    case SQL_CONCURRENCY: v = s->concurrency; break;
    case SQL_ROWSET_SIZE: v = s->rowset; break;
    case SQL_RETRIEVE_DATA: v = s->retrieve; break;
    default:
      set_err(env_of(s), NOTCAP);
      return SQL_ERROR;
  }
  if (out) {
    // Every option is written as a 32-bit value, so a caller with a wider variable gets only those
    // four bytes set.
    const SQLUINTEGER u = static_cast<SQLUINTEGER>(v);
    std::memcpy(out, &u, sizeof u);
  }
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLSetScrollOptions(SQLHSTMT hstmt, SQLUSMALLINT, SQLLEN keyset, SQLUSMALLINT) {
  QOD_SERIAL();
  Stmt *s = stmt_of(hstmt);
  if (!s) return SQL_INVALID_HANDLE;
  if (keyset >= 0) return SQL_SUCCESS;
  set_err(env_of(s), OPTCHG);
  return SQL_SUCCESS_WITH_INFO;
}

SQLRETURN SQL_API SQLNativeSql(SQLHDBC hdbc, SQLCHAR *in, SQLINTEGER inlen, SQLCHAR *out, SQLINTEGER size,
                               SQLINTEGER *outlen) {
  QOD_SERIAL();
  Dbc *c = dbc_of(hdbc);
  if (!c) return SQL_INVALID_HANDLE;
  // The text is passed back unchanged, without any translation. A null input or a negative length
  // other than SQL_NTS counts as empty.
  const size_t n = !in ? 0 : inlen == SQL_NTS ? std::strlen(reinterpret_cast<const char *>(in)) : (inlen < 0 ? 0 : static_cast<size_t>(inlen));
  if (outlen) *outlen = static_cast<SQLINTEGER>(n);
  return text_out(c->env, reinterpret_cast<const char *>(in), n, out, size);
}

SQLRETURN SQL_API SQLRowCount(SQLHSTMT hstmt, SQLLEN *out) {
  QOD_SERIAL();
  Stmt *s = stmt_of(hstmt);
  if (!s) return SQL_INVALID_HANDLE;
  // The count is read from the connection's block, not from the statement, which is why execute
  // puts it back after its commit.
  if (out) *out = s->dbc->q ? s->dbc->q->NRA : 0;
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLMoreResults(SQLHSTMT hstmt) {
  QOD_SERIAL();
  if (!stmt_of(hstmt)) return SQL_INVALID_HANDLE;
  // An execution gives one result at most, so there is no next one to move to.
  return SQL_NO_DATA_FOUND;
}
