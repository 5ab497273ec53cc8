// The environment's statements and cursors: the statement record, the
// checks every request operation runs first, the cursor state kept
// around open, fetch and close, the statement-owned SQLDA, the SQLDA
// fillers of generated code and the fetch-ahead array size.
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "sqlclient/internal/msg_log.h"
#include "sqlclient/internal/sql_env.h"
#include "sqlclient/internal/stubs.h"

namespace {

// The codes this file puts into sqlcode itself. They are negative, unlike the 100 that fetch
// returns for the end of a result, so a caller can tell a failed check from an exhausted cursor by
// the sign.
constexpr int kInternal = -20000;
constexpr int kNoMemory = -20001;
constexpr int kNoStatement = -20040;
constexpr int kNoConnection = -20053;
constexpr int kBadStatement = -20068;
constexpr int kNoCurrent = -20221;
constexpr int kNoEnv = -20254;

// The set is 14, 15 and the closed range 22 to 25, so 16 to 21 are ordinary. The answer decides in
// fetch whether a deferred open is sent on its own.
bool is_long(int t) { return t == 14 || t == 15 || (t >= 22 && t <= 25); }

// The preamble of a request operation, one letter a step in the order
// given: N null connection, C clear, K connection check, V SQLDA check, S
// statement check, 4 the statement check with -20040 for a null record,
// R a current connection. False when a step failed (its code is set).
bool preamble(sql_env_t *e, const char *steps, db_hdl_t *conn, const sql_stmt_t *st, const sqlda *v, sqlca_t *ca) {
  // Steps run left to right and the first failure ends the walk, so the string also decides which
  // code wins when several things are wrong. With "KVS" a bad SQLDA hides a bad statement; with
  // "KSV" it is the other way round.
  for (const char *p = steps; *p; ++p) {
    switch (*p) {
      case 'N':
        // In most strings N comes before C, so a null connection sets sqlcode but leaves the other
        // SQLCA fields as the caller had them.
        if (!conn) {
          ca->sqlcode = kNoConnection;
          return false;
        }
        break;
      case 'C': tpe_sqlc_clear(ca); break;
      case 'K':
        // The test below reads whatever sqlcode holds, so C has to come earlier in the string;
        // otherwise a code left by the previous request could fail the check.
        e->chk_connection(ca);
        if (ca->sqlcode != 0) return false;
        break;
      case 'V':
        // Does nothing unless the environment has validate_sqlda set to 1. The validator's own
        // return code becomes the sqlcode.
        if (e->validate_sqlda == 1) {
          int rc = sqld_validate(v);
          if (rc != 0) {
            ca->sqlcode = rc;
            return false;
          }
        }
        break;
      case '4':
        // A null record gives -20040 here but -20068 under S. A record that exists then falls
        // through to S, so one without identifier or text gives -20068 under both letters.
        if (!st) {
          ca->sqlcode = kNoStatement;
          return false;
        }
        [[fallthrough]];
      case 'S':
        if (!st || !st->stmt_id || !st->stmt_text) {
          ca->sqlcode = kBadStatement;
          return false;
        }
        break;
      case 'R':
        if (!e->current) {
          ca->sqlcode = kNoCurrent;
          return false;
        }
        break;
    }
  }
  return true;
}

bool has_long_item(const sqlda *a) {
  if (!a || !a->sqltype) return false;
  // Scans the sqld columns in use, not the sqln allocated ones. A null SQLDA or one without a type
  // array counts as having no long column.
  for (int i = 0; i < a->sqld; ++i)
    if (is_long(a->sqltype[i])) return true;
  return false;
}

}  // namespace

// Creates the record when *pst is null and otherwise reuses it, resetting the cursor state set
// below. The identifier and text are kept as pointers, not copied, so the caller must keep both
// alive as long as the statement is used.
void sql_env_t::set_cursor(tm_hdl_t *, db_hdl_t *, sql_stmt_t **pst, tpe_uuid__t *stmt_id, int flags, char *text,
                           sqlca_t *ca) {
  tpe_sqlc_clear(ca);
  if (!pst) {
    ca->sqlcode = kBadStatement;
    tpe_check_error(ca);
    return;
  }
  if (!*pst) {
    // Zero-filled, so that the cursor state of a fresh record (end mark,
    // rows) starts clear as well as what is set below.
    *pst = static_cast<sql_stmt_t *>(calloc(1, sizeof(sql_stmt_t)));
    if (!*pst) {
      ca->sqlcode = kNoMemory;
      tpe_check_error(ca);
      return;
    }
    (*pst)->in_sqlda = nullptr;
  }
  sql_stmt_t *st = *pst;
  st->cursor_name[0] = '\0';
  if (stmt_id && text) {
    st->stmt_id = stmt_id;
    st->stmt_text = text;
    st->flags = static_cast<unsigned char>(flags);
  } else {
    // The error does not stop the reset below. A new record then has null identifier and text,
    // which the S step of later requests rejects with the same code; a reused record keeps its
    // earlier ones.
    ca->sqlcode = kBadStatement;
  }
  st->for_update = 0;
  st->out_sqlda = nullptr;
  st->open_deferred = 0;
  // Makes the next fetch run its first-fetch branch, which looks for long columns and settles a
  // deferred open.
  st->first_fetch = 1;
  st->fetch_variant = 0;
  tpe_check_error(ca);
}

// Remembers the input SQLDA in a descriptor owned by the statement. The copy is shallow: the data
// and indicator pointers still refer to the caller's buffers, so they must stay valid and must not
// be released through this descriptor. A null SQLDA that passes the checks leaves the statement as
// it was.
void sql_env_t::declare(tm_hdl_t *, db_hdl_t *conn, sql_stmt_t *st, sqlda *in, sqlca_t *ca) {
  tpe_sqlc_clear(ca);
  if (!conn) {
    ca->sqlcode = kNoConnection;
  } else if (preamble(this, "VS", conn, st, in, ca) && in) {
    // The descriptor is allocated on the first declare and reused afterwards, so its capacity is
    // fixed by the first sqln.
    if (!st->in_sqlda) {
      st->in_sqlda = sqld_alloc(in->sqln, 0);
      if (!st->in_sqlda) ca->sqlcode = kNoMemory;
    }
    // A later declare must bring the same sqln. After a declare with 3 entries, one with 5 would
    // write past the arrays in the loop below, so it is reported as an internal error instead.
    if (st->in_sqlda && st->in_sqlda->sqln != in->sqln) {
      vxsql::panic(22, "tpe_sqldeclare", "task data garbled");
      ca->sqlcode = kInternal;
    } else if (st->in_sqlda) {
      sqlda *s = st->in_sqlda;
      s->sqld = in->sqld;
      s->sqlarrsz = in->sqlarrsz;
      // Copies all sqln entries, not just the sqld in use, so a later declare leaves no pointers
      // from an earlier one behind.
      for (int i = 0; i < in->sqln; ++i) {
        s->sqldata[i] = in->sqldata[i];
        s->sqlind[i] = in->sqlind[i];
        s->sqltype[i] = in->sqltype[i];
        s->sqllen[i] = in->sqllen[i];
        // The buffer length array is optional in the caller's SQLDA; zm_set_sqlda, for one, stores
        // whatever pointer it is given. Zero stands in when it is absent.
        s->sqlbuflen[i] = in->sqlbuflen ? in->sqlbuflen[i] : 0;
      }
    }
  }
  tpe_check_error(ca);
}

void sql_env_t::prepare(tm_hdl_t *tm, db_hdl_t *conn, sql_stmt_t *st, sqlca_t *ca) {
  if (preamble(this, "NCKS", conn, st, nullptr, ca)) conn->prepare(tm, st, ca);
  tpe_check_error(ca);
}

void sql_env_t::execute(tm_hdl_t *tm, db_hdl_t *conn, sql_stmt_t *st, sqlda *in, sqlca_t *ca) {
  if (preamble(this, "NCKVS", conn, st, in, ca)) conn->execute(tm, st, in, ca);
  tpe_check_error(ca);
}

void sql_env_t::executebatch(tm_hdl_t *tm, db_hdl_t *conn, sql_stmt_t *st, sqlda *in, sqlca_t *ca) {
  if (preamble(this, "NCKVS", conn, st, in, ca)) conn->executebatch(tm, st, in, ca);
  tpe_check_error(ca);
}

void sql_env_t::execdirect(tm_hdl_t *tm, db_hdl_t *conn, sql_stmt_t *st, sqlda *in, sqlca_t *ca) {
  if (preamble(this, "NCKSV", conn, st, in, ca)) {
    conn->execdirect(tm, st, in, ca);
    // Both a failure and an immediate end set the end mark, so a following fetch can be answered
    // with 100 without a request. The 100 itself is then turned into 0: the statement succeeded,
    // and the end is left for fetch to report.
    st->end_mark = ca->sqlcode < 0 || ca->sqlcode == 100 ? 100 : 0;
    if (ca->sqlcode == 100) ca->sqlcode = 0;
  }
  tpe_check_error(ca);
}

void sql_env_t::select(tm_hdl_t *tm, db_hdl_t *conn, sql_stmt_t *st, sqlda *in, sqlda *out, sqlca_t *ca) {
  // Only the input SQLDA goes through the V step; the output one is handed on unchecked by this
  // method.
  if (preamble(this, "NCKVS", conn, st, in, ca)) conn->zm_select(tm, st, in, out, ca);
  tpe_check_error(ca);
}

void sql_env_t::open(tm_hdl_t *tm, db_hdl_t *conn, sql_stmt_t *st, sqlda *in, sqlca_t *ca) {
  if (!preamble(this, "NCKV4", conn, st, in, ca)) {
    tpe_check_error(ca);
    return;
  }
  conn->zm_open(tm, st, in, ca);
  // An open that already knows the result is empty still counts as successful. The end is kept in
  // end_mark and the first fetch returns it as 100.
  if (ca->sqlcode == 100) {
    st->end_mark = 100;
    ca->sqlcode = 0;
  } else {
    st->end_mark = 0;
  }
  tpe_check_error(ca);
  // The open's bookkeeping happens whatever its outcome.
  st->for_update = strcmp(ca->command_function, "SELECT FOR UPDATE") == 0 ||
                           strcmp(ca->dynamic_function, "SELECT FOR UPDATE") == 0
                       ? 1
                       : 0;
  // Drops the output description of the previous open, which may not fit the new result. FreeSQLDA
  // accepts null, so a first open needs no test.
  FreeSQLDA(st->out_sqlda);
  st->out_sqlda = nullptr;
  st->positioned = 1;
  st->rows = 0;
}

// Settles a deferred open, answers a known end locally, and otherwise asks the connection for
// rows. fetch_variant is decided on the first fetch and, once 1, also makes close send a real
// close.
void sql_env_t::fetch(tm_hdl_t *tm, db_hdl_t *conn, sql_stmt_t *st, sqlda *out, sqlca_t *ca) {
  if (!preamble(this, "NCKV4R", conn, st, out, ca)) {
    tpe_check_error(ca);
    return;
  }
  if (st->first_fetch == 1) {
    if (has_long_item(out)) st->fetch_variant = 1;
    // A result with a long column opens before its first fetch; otherwise
    // the fetch carries the deferred open.
    if (st->fetch_variant == 1 && st->open_deferred == 1) {
      conn->zm_open(tm, st, out, ca);
      // The early open found no rows. Going back to variant 0 with the end mark set lets the block
      // below return 100 and lets close skip its request.
      if (ca->sqlcode == 100) {
        st->fetch_variant = 0;
        st->end_mark = 100;
      }
    }
  }
  // With flag bit 2 set the end mark is ignored and the fetch goes on to the connection. Without
  // it a marked cursor returns 100 and sends nothing.
  if (!(st->flags & 2) && st->end_mark == 100) {
    ca->sqlcode = 100;
    if (st->first_fetch == 1) {
      st->fetch_variant = 0;
      st->first_fetch = 0;
    }
    // With reset_end_mark at 1 the end is reported once and the next fetch asks the connection
    // again; with 0 the mark stays and repeated fetches keep returning 100.
    if (reset_end_mark == 1) st->end_mark = 0;
    return;
  }
  st->first_fetch = 0;
  // The code can be non-zero here only from the early open above. Its outcome is returned instead
  // of fetching from a cursor that may not be open.
  if (ca->sqlcode != 0) {
    tpe_check_error(ca);
    return;
  }
  conn->fetch(tm, st, out, ca);
  if (ca->sqlcode == 100 && reset_end_mark == 0) st->end_mark = 100;
  // The fetch has carried the deferred open, so a later one must not open again.
  st->open_deferred = 0;
  st->positioned = 1;
  // The full count is saved before the next line may reduce it. If sqlerrd[3] is 5 for an SQLDA
  // with array size 1 on a cursor not for update, rows stays 5 and the caller sees 1. A zero count
  // is left at zero.
  st->rows = ca->sqlerrd[3];
  if (st->for_update == 0 && out && out->sqlarrsz == 1 && ca->sqlerrd[3] != 0) ca->sqlerrd[3] = 1;
  tpe_check_error(ca);
}

void sql_env_t::fetchrid(tm_hdl_t *tm, db_hdl_t *conn, sql_stmt_t *st, sqlda *in, sqlda *out, sqlca_t *ca) {
  // There is no V step, so neither SQLDA is validated here, whatever validate_sqlda says.
  if (preamble(this, "NCKSR", conn, st, nullptr, ca)) conn->fetchrid(tm, st, in, out, ca);
  tpe_check_error(ca);
}

// Returns the cursor to its state before the first fetch, so the record can be opened again. The
// step string has no K, so the connection check is not run.
void sql_env_t::close(tm_hdl_t *tm, db_hdl_t *conn, sql_stmt_t *st, sqlca_t *ca) {
  if (!preamble(this, "NC4R", conn, st, nullptr, ca)) {
    tpe_check_error(ca);
    return;
  }
  // The three conditions mirror those under which fetch answers the end locally. Variant 1 or flag
  // bit 2 leads to an explicit close even when the end mark is set.
  if (st->fetch_variant == 0 && st->end_mark == 100 && !(st->flags & 2)) {
    // The server ended the cursor when it answered the end.
    st->end_mark = 0;
    ca->sqlcode = 0;
    st->fetch_variant = 0;
    st->first_fetch = 1;
    st->open_deferred = 0;
    return;
  }
  conn->zm_close(tm, st, ca);
  FreeSQLDA(st->out_sqlda);
  st->out_sqlda = nullptr;
  st->fetch_variant = 0;
  st->first_fetch = 1;
  st->open_deferred = 0;
  tpe_check_error(ca);
}

void sql_env_t::describe(tm_hdl_t *tm, db_hdl_t *conn, sql_stmt_t *st, sqlda *out, sqlca_t *ca) {
  if (preamble(this, "NCKS", conn, st, nullptr, ca)) conn->describe(tm, st, out, ca);
  tpe_check_error(ca);
}

void sql_env_t::describe_param(tm_hdl_t *tm, db_hdl_t *conn, sql_stmt_t *st, sqlda *out, sqlca_t *ca) {
  if (preamble(this, "NCKS", conn, st, nullptr, ca)) conn->describe_param(tm, st, out, ca);
  tpe_check_error(ca);
}

void sql_env_t::getdata(tm_hdl_t *tm, db_hdl_t *conn, sql_stmt_t *st, int kind, void *source, int length, int offset,
                        void *destination, int *delivered, sqlca_t *ca) {
  if (preamble(this, "NCKSR", conn, st, nullptr, ca))
    conn->getdata(tm, st, kind, source, length, offset, destination, delivered, ca);
  tpe_check_error(ca);
}

// Builds the request itself on the connection's request object rather than calling a method of
// conn. Its string starts with C, so here even a null connection is reported in a cleared SQLCA.
void sql_env_t::putdata(tm_hdl_t *tm, db_hdl_t *conn, sql_stmt_t *st, int kind, void *source, int length, int offset,
                        void *destination, sqlca_t *ca) {
  if (!preamble(this, "CNKSR", conn, st, nullptr, ca)) {
    tpe_check_error(ca);
    return;
  }
  auto *db = slot_of(conn);
  if (!db || !db->rq()) {
    ca->sqlcode = kNoCurrent;
    tpe_check_error(ca);
    return;
  }
  // The initialiser is positional and must follow the member order of sn_dataitem_t: offset,
  // destination, length, source, kind. The kind is narrowed to 16 bits.
  sn_dataitem_t item{offset, destination, length, static_cast<char *>(source), static_cast<int16_t>(kind)};
  // The attach identifier stays the one the connection's requests set.
  db->rq()->cm_rq_sqlexec(SQLM_PUTDATA, rds_env, tm, st->stmt_id, st->cursor_name, st->flags,
                          (st->flags & 1) ? nullptr : st->stmt_text, nullptr, nullptr, &item, ca, nullptr);
  tpe_check_error(ca);
  st->cost = ca->cost;
}

// The numbers are those passed by the VXSQL_CATALOG_PAIR lines below. Primary keys come in as 30
// and take the default branch, as would any number other than 26, 27 and 28.
void sql_env_t::catalog(int which, tm_hdl_t *tm, db_hdl_t *conn, sql_stmt_t *st, const char *a, const char *b,
                        sqlca_t *ca) {
  if (preamble(this, "NCSR", conn, st, nullptr, ca)) {
    switch (which) {
      case 26: conn->sqltables(tm, st, a, b, ca); break;
      case 27: conn->sqlcolumns(tm, st, a, b, ca); break;
      case 28: conn->sqlstatistics(tm, st, a, b, ca); break;
      default: conn->sqlprimarykeys(tm, st, a, b, ca); break;
    }
  }
  tpe_check_error(ca);
}

void sql_env_t::sqlforeignkeys(tm_hdl_t *tm, db_hdl_t *conn, sql_stmt_t *st, const char *a, const char *b,
                               const char *c, const char *d, sqlca_t *ca) {
  if (preamble(this, "NCSR", conn, st, nullptr, ca)) conn->sqlforeignkeys(tm, st, a, b, c, d, ca);
  tpe_check_error(ca);
}

// ---------------------------------------------------------------------
// Workers and wrappers

namespace {

// A caller without an SQLCA still gets the checks: its results go to a
// scratch area.
struct Ca {
  sqlca_t own;
  sqlca_t *p;
  // p may point into the object itself, so a Ca must not be copied. The wrappers build it as a
  // temporary in the call, where it lives until the full expression ends and thus outlasts the
  // member function using it.
  explicit Ca(sqlca_t *ca) : p(ca ? ca : &own) {
    if (!ca) tpe_sqlc_clear(&own);
  }
};

// Creates the shared environment on first use. The tpe_ wrappers that go through here therefore
// need no earlier set-up call.
sql_env_t *process_env() {
  if (!esqlc_env) esqlc_env = new sql_env_t;
  return esqlc_env;
}

// True means stop. The code is stored only if the caller gave an SQLCA; this runs before the
// scratch one exists.
bool no_env(sql_env_t *env, sqlca_t *ca) {
  if (env) return false;
  if (ca) ca->sqlcode = kNoEnv;
  return true;
}

}  // namespace

extern "C" {

void zm_set_cursor(sql_env_t *env, tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t **stmt, tpe_uuid__t *stmt_id, int flags,
                   char *text, sqlca_t *ca) {
  if (no_env(env, ca)) return;
  env->set_cursor(tm, db, stmt, stmt_id, flags, text, Ca(ca).p);
}
void tpe_set_cursor(tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t **stmt, tpe_uuid__t *stmt_id, int flags, char *text,
                    sqlca_t *ca) {
  zm_set_cursor(process_env(), tm, db, stmt, stmt_id, flags, text, ca);
}

// Clears the caller's pointer as well, so passing it to set_cursor again allocates a fresh
// zero-filled record instead of touching the freed one.
void zm_release_cursor(sql_env_t *env, sql_stmt_t **stmt) {
  if (!stmt) return;
  if (env) free(*stmt);
  *stmt = nullptr;
}
void tpe_release_cursor(sql_stmt_t **stmt) { zm_release_cursor(process_env(), stmt); }

void zm_set_cursorname(sql_stmt_t *stmt, const char *name, sqlca_t *ca) {
  if (stmt) {
    // A given name is cut to 64 characters. A null or empty one is replaced by "Sys" and the
    // current time in seconds.
    if (name && *name) snprintf(stmt->cursor_name, sizeof stmt->cursor_name, "%.64s", name);
    else snprintf(stmt->cursor_name, sizeof stmt->cursor_name, "Sys%d", static_cast<int>(time(nullptr)));
  }
  if (ca) ca->sqlcode = 0;
}
void tpe_set_cursorname(sql_stmt_t *stmt, const char *name, sqlca_t *ca) { zm_set_cursorname(stmt, name, ca); }

// Call this after set_cursor, which clears open_deferred. The end mark is cleared too, since one
// left from an earlier result would make the first fetch return 100 before the deferred open was
// ever sent.
void zm_set_open_deferred(sql_stmt_t *stmt, sql_env_t *env) {
  if (!env || !stmt) return;
  stmt->open_deferred = 1;
  stmt->end_mark = 0;
}

void tpe_set_fetchflag(sql_stmt_t *stmt) {
  // Without the mark the next fetch goes to the connection again instead of returning 100 locally.
  if (stmt) stmt->end_mark = 0;
}

// The timeout travels inside the statement identifier. As the record holds a pointer, this changes
// the caller's own identifier, and a later set_cursor with another identifier does not carry it
// over. Null handles give 0; a record without an identifier gives -1.
int zm_set_query_timeout(db_hdl_t *db, sql_stmt_t *stmt, int seconds) {
  if (!db || !stmt) return 0;
  if (!stmt->stmt_id) return -1;
  // The 16-bit member at byte 6 of the identifier.
  stmt->stmt_id->time_hi = static_cast<uint16_t>(seconds);
  return 0;
}

// Defines a zm_ function taking the environment and a tpe_ function that supplies the process one.
// params and args begin with their own comma, written as VXSQL_COMMA because a plain one would
// split the macro arguments; both stay empty for prepare and close.
#define VXSQL_STMT_PAIR(zm, tpe, member, params, args)                                  \
  void zm(sql_env_t *env, tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt params, sqlca_t *ca) { \
    if (no_env(env, ca)) return;                                                         \
    env->member(tm, db, stmt args, Ca(ca).p);                                            \
  }                                                                                      \
  void tpe(tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt params, sqlca_t *ca) {           \
    zm(process_env(), tm, db, stmt args, ca);                                            \
  }
#define VXSQL_COMMA ,

VXSQL_STMT_PAIR(zm_sqldeclare, tpe_sqldeclare, declare, VXSQL_COMMA sqlda *in, VXSQL_COMMA in)
VXSQL_STMT_PAIR(zm_sqlprepare, tpe_sqlprepare, prepare, , )
VXSQL_STMT_PAIR(zm_sqlexecute, tpe_sqlexecute, execute, VXSQL_COMMA sqlda *in, VXSQL_COMMA in)
VXSQL_STMT_PAIR(zm_sqlexecdirect, tpe_sqlexedirect, execdirect, VXSQL_COMMA sqlda *in, VXSQL_COMMA in)
VXSQL_STMT_PAIR(zm_sqlselect, tpe_sqlselect, select, VXSQL_COMMA sqlda *in VXSQL_COMMA sqlda *out,
                VXSQL_COMMA in VXSQL_COMMA out)
VXSQL_STMT_PAIR(zm_sqlopen, tpe_sqlopen, open, VXSQL_COMMA sqlda *in, VXSQL_COMMA in)
VXSQL_STMT_PAIR(zm_sqlfetch, tpe_sqlfetch, fetch, VXSQL_COMMA sqlda *out, VXSQL_COMMA out)
VXSQL_STMT_PAIR(zm_sqlfetchrid, tpe_sqlfetchrid, fetchrid, VXSQL_COMMA sqlda *in VXSQL_COMMA sqlda *out,
                VXSQL_COMMA in VXSQL_COMMA out)
VXSQL_STMT_PAIR(zm_sqlclose, tpe_sqlclose, close, , )
VXSQL_STMT_PAIR(zm_sqldescribe, tpe_sqldescribe, describe, VXSQL_COMMA sqlda *out, VXSQL_COMMA out)
VXSQL_STMT_PAIR(zm_sqldescribe_param, tpe_sqldescribe_param, describe_param, VXSQL_COMMA sqlda *out,
                VXSQL_COMMA out)
VXSQL_STMT_PAIR(zm_sqldescribe_input, tpe_sqldescribe_input, describe_param, VXSQL_COMMA sqlda *out,
                VXSQL_COMMA out)
#undef VXSQL_STMT_PAIR

void zm_sqlexecutebatch(sql_env_t *env, tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt, sqlda *in, sqlca_t *ca) {
  if (no_env(env, ca)) return;
  env->executebatch(tm, db, stmt, in, Ca(ca).p);
}

void zm_sqlgetdata(sql_env_t *env, tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt, int kind, void *source, int length,
                   int offset, void *destination, int *delivered, sqlca_t *ca) {
  if (no_env(env, ca)) return;
  env->getdata(tm, db, stmt, kind, source, length, offset, destination, delivered, Ca(ca).p);
}
void tpe_sqlgetdata(tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt, int kind, void *source, int length, int offset,
                    void *destination, int *delivered, sqlca_t *ca) {
  // Unlike the wrappers that use process_env, this does not create an environment: without one it
  // logs and returns the internal error. Data transfer needs a statement from earlier requests.
  if (!esqlc_env) {
    vxsql::log_panic_err(22, "tpe_sqlgetdata", "no env", kInternal);
    if (ca) ca->sqlcode = kInternal;
    return;
  }
  zm_sqlgetdata(esqlc_env, tm, db, stmt, kind, source, length, offset, destination, delivered, ca);
}
void zm_sqlputdata(sql_env_t *env, tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt, int kind, void *source, int length,
                   int offset, void *destination, sqlca_t *ca) {
  if (no_env(env, ca)) return;
  env->putdata(tm, db, stmt, kind, source, length, offset, destination, Ca(ca).p);
}
void tpe_sqlputdata(tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt, int kind, void *source, int length, int offset,
                    void *destination, sqlca_t *ca) {
  if (!esqlc_env) {
    vxsql::log_panic_err(22, "tpe_sqlputdata", "no env", kInternal);
    if (ca) ca->sqlcode = kInternal;
    return;
  }
  zm_sqlputdata(esqlc_env, tm, db, stmt, kind, source, length, offset, destination, ca);
}

#define VXSQL_CATALOG_PAIR(zm, tpe, which)                                                                  \
  void zm(sql_env_t *env, tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt, const char *a, const char *b,     \
          sqlca_t *ca) {                                                                                    \
    if (no_env(env, ca)) return;                                                                            \
    env->catalog(which, tm, db, stmt, a, b, Ca(ca).p);                                                      \
  }                                                                                                         \
  void tpe(tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt, const char *a, const char *b, sqlca_t *ca) {       \
    zm(process_env(), tm, db, stmt, a, b, ca);                                                              \
  }
VXSQL_CATALOG_PAIR(zm_sqltables, tpe_sqltables, 26)
VXSQL_CATALOG_PAIR(zm_sqlcolumns, tpe_sqlcolumns, 27)
VXSQL_CATALOG_PAIR(zm_sqlstatistics, tpe_sqlstatistics, 28)
VXSQL_CATALOG_PAIR(zm_sqlprimarykeys, tpe_sqlprimarykeys, 30)
#undef VXSQL_CATALOG_PAIR
#undef VXSQL_COMMA

void zm_sqlforeignkeys(sql_env_t *env, tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt, const char *a, const char *b,
                       const char *c, const char *d, sqlca_t *ca) {
  if (no_env(env, ca)) return;
  env->sqlforeignkeys(tm, db, stmt, a, b, c, d, Ca(ca).p);
}
void tpe_sqlforeignkeys(tm_hdl_t *tm, db_hdl_t *db, sql_stmt_t *stmt, const char *a, const char *b, const char *c,
                        const char *d, sqlca_t *ca) {
  zm_sqlforeignkeys(process_env(), tm, db, stmt, a, b, c, d, ca);
}

// Builds an SQLDA shaped like the template, with its own buffers for 10 rows per column; the last
// parameter is ignored. *result is set only once everything is allocated and stays null on failure
// after the argument check. The caller releases it with FreeSQLDA.
int AllocSQLDA(sqlda **result, const sqlda *t, int) {
  if (!result || !t) return kNoMemory;
  *result = nullptr;
  sqlda *a = sqld_alloc(t->sqln, 0);
  if (!a) return kNoMemory;
  for (int i = 0; i < t->sqln; ++i) {
    // A length of 20 gives 10 × 20 = 200 bytes. Zero or negative lengths give 10 × 1 bytes, so the
    // calloc never asks for zero bytes and a null result always means no memory. sqllen itself
    // keeps the template's value.
    const int32_t len = t->sqllen[i] > 0 ? t->sqllen[i] : 0;
    a->sqldata[i] = static_cast<char *>(calloc(10, static_cast<size_t>(len) + (len ? 0 : 1)));
    a->sqlind[i] = static_cast<int16_t *>(calloc(10, sizeof(int16_t)));
    if (!a->sqldata[i] || !a->sqlind[i]) {
      FreeSQLDA(a);
      return kNoMemory;
    }
    if (t->sqlbuflen) a->sqlbuflen[i] = t->sqlbuflen[i];
    a->sqllen[i] = t->sqllen[i];
    a->sqltype[i] = t->sqltype[i];
    if (t->sqlprecision) a->sqlprecision[i] = t->sqlprecision[i];
    if (t->sqlscale) a->sqlscale[i] = t->sqlscale[i];
    if (t->sqlnullable) a->sqlnullable[i] = t->sqlnullable[i];
  }
  a->sqld = t->sqld;
  a->sqlarrsz = 10;
  *result = a;
  return 0;
}

// Frees the column buffers first, over all sqln entries, and then the descriptor holding their
// pointers. Use it only where the SQLDA owns its buffers, as those from AllocSQLDA do.
void FreeSQLDA(sqlda *a) {
  if (!a) return;
  for (int i = 0; i < a->sqln; ++i) {
    free(a->sqldata[i]);
    free(a->sqlind[i]);
  }
  sqld_free(a);
}

// Fills a caller-provided SQLDA with borrowed arrays: nothing is copied or allocated, so the
// arrays must outlive its use and it must not go to FreeSQLDA. The optional arrays are nulled so
// that code testing them, such as AllocSQLDA, skips them.
void zm_set_sqlda(sqlda *a, int n, int arrsz, int16_t *types, int32_t *lengths, int32_t *buflens, char **data,
                  int16_t **indicators, char **xnames1, char **xnames2) {
  if (!a) return;
  a->sqln = a->sqld = a->sqlnalloc = static_cast<int16_t>(n);
  a->sqlarrsz = static_cast<int16_t>(arrsz);
  a->sqltype = types;
  a->sqllen = lengths;
  a->sqlbuflen = buflens;
  a->sqldata = data;
  a->sqlind = indicators;
  a->sqlxname1 = xnames1;
  a->sqlxname2 = xnames2;
  a->sqlnamelen = 0;
  a->sqlprecision = nullptr;
  a->sqlscale = nullptr;
  a->sqlnullable = nullptr;
  a->sqlname = nullptr;
  a->sqlxlen = nullptr;
  a->sqlxattr1 = a->sqlxattr2 = a->sqlxattr3 = a->sqlxattr4 = nullptr;
  a->sqlbasecol = a->sqlbasetab = nullptr;
  a->sqlsearchable = a->sqlupdatable = a->sqlparammode = nullptr;
  a->sqltable = nullptr;
}
void tpe_set_sqlda(sqlda *a, int n, int arrsz, int16_t *types, int32_t *lengths, int32_t *buflens, char **data,
                   int16_t **indicators, char **xnames1, char **xnames2) {
  zm_set_sqlda(a, n, arrsz, types, lengths, buflens, data, indicators, xnames1, xnames2);
}

namespace {
void set_ptrs(void **dst, int n, va_list ap) {
  for (int i = 0; i < n; ++i) {
    // The argument is read even when dst is null, which keeps the list in step. The caller must
    // pass at least n arguments of pointer type; a bare 0 is an int and would be read wrongly.
    void *p = va_arg(ap, void *);
    if (dst) dst[i] = p;
  }
}
}  // namespace

void zm_set_ptrs(void **dst, int n, ...) {
  va_list ap;
  va_start(ap, n);
  set_ptrs(dst, n, ap);
  va_end(ap);
}
void tpe_set_ptrs(void **dst, int n, ...) {
  va_list ap;
  va_start(ap, n);
  set_ptrs(dst, n, ap);
  va_end(ap);
}

void tpe_set_arraysz(int value, int n, ...) {
  va_list ap;
  va_start(ap, n);
  for (int i = 0; i < n; ++i) {
    int32_t *p = va_arg(ap, int32_t *);
    if (p) *p = value;
  }
  va_end(ap);
}

// Picks the rows per fetch, from the buffer when the row size is known and otherwise from the
// requested count. A 65536-byte buffer with 100-byte rows gives 655; results are capped at 32766.
int get_fetch_arrsz(int requested, int buffer_bytes, int row_bytes) {
  if (row_bytes != 0 && row_bytes <= buffer_bytes) {
    int n = buffer_bytes / row_bytes;
    return n > 32766 ? 32766 : n;
  }
  // Reached with a non-zero row size only when a row does not fit the buffer; that and a request
  // of 0 both give the smallest size.
  if (row_bytes != 0 || requested == 0) return 11;
  static const int kSteps[] = {11, 90, 900, 2000, 4000, 9000, 15000, 30000};
  // Returns the step after the first one that covers the request: 11 gives 90, 12 gives 900, 15000
  // gives 30000. The loop stops at index 6 so that i + 1 stays inside the table; anything above
  // 15000 gets 32766.
  for (int i = 0; i < 7; ++i)
    if (kSteps[i] >= requested) return kSteps[i + 1];
  return 32766;
}

}  // extern "C"
