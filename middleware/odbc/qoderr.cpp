// The driver's error texts, the environment's shared diagnostic and
// SQLError, which reads it once.
#include <cstdio>
#include <cstring>

#include "middleware/odbc/qod.h"

namespace qod {

namespace {

struct ErrText {
  const char *text;
  const char *state;
};

const ErrText kTexts[kNumErrs] = {
    {"UNKNOWN: @(Q)QECQOD Tue Aug 23 11:31:30 PDT 2005", nullptr},
    {"BADCONV: Data conversion failed", nullptr},
    {"BADDID: This version only supports ZELTRA for %s", nullptr},
    {"BADINI: %s", "S1000"},
    {"CANCEL: Operation cancelled", "S1008"},
    {"CANFREE: Cancel treated as SQLFreeStmt with SQL_CLOSE", "01S05"},
    {"CURDUP: Duplicate cursor name", "3C000"},
    {"DATATRUNC: Data truncated", "01004"},
    {"DIALOG: Dailog box failed", nullptr},
    {"FUNCSEQ: Function sequence error", "S1010"},
    {"GENONLY: This version only supports OSTRIVA", "S1000"},
    {"INVARG: Invalid argument", "S1009"},
    {"INVAUTH: Invalid authorization", nullptr},
    {"INVBUFLEN: Invalid string or buffer length", "S1090"},
    {"INVCOLNUM: Invalid column number", "S1002"},
    {"INVCURNAM: Invalid cursor name", "34000"},
    {"INVCURSTA: Invalid cursor state", "24000"},
    {"INVDATA: Invalid data", "22003"},
    {"MANYCONN: Too many connections", nullptr},
    {"MANYSTMT: Too many statements", "S1000"},
    {"MISSENV: Missing environment variable", nullptr},
    {"MISSINDV: Data is NULL, but no indicator variable supplied", "22002"},
    {"NOCONN: Not connected", "08003"},
    {"NOCURNAM: No cursor name available", nullptr},
    {"NODRV: ZELTRA driver not specified", nullptr},
    {"NODSN: No DSN specified", nullptr},
    {"NOMEM: Out of memory", "S1001"},
    {"NOTCAP: Driver not capable", "S1C00"},
    {"NOTIMP: '%s' not implemented", "IM001"},
    {"NOWHDL: No window handle available", nullptr},
    {"OPTCHG: Option value changed", "01S02"},
    {"PARMCNT: Wrong number of parameters", "07001"},
    {"PARMDTY: Invalid parameter data type", "S1003"},
    {"PARMNUM: Invalid parameter number", "S1093"},
    {"SYNLEV: Insufficient OSTRIVA syntax level", nullptr},
    {"TIDUSED: Statement already in use", "01000"},
    {"UNDESTYP: Unknown descriptor type", "S1091"},
    {"UNFETTYP: Unknown fetch type", "S1106"},
    {"UNINTYP: Unsupported InfoType: %u", "S1096"},
    {"UNOPT: Unknown option", "S1092"},
    {"UNUNOPT: Unknown Uniqueness option", nullptr},
    {"UNXACOPR: Unknown transaction operation", "S1012"},
};

Head *head_of(void *h) { return static_cast<Head *>(h); }

}  // namespace

const char *QECQOD_text(int n) { return kTexts[n >= 0 && n < kNumErrs ? n : 0].text; }

Env *env_of(void *h) {
  Head *p = head_of(h);
  return p && p->tag == kTag && p->kind == kEnvKind ? reinterpret_cast<Env *>(p) : nullptr;
}
Dbc *dbc_of(void *h) {
  Head *p = head_of(h);
  return p && p->tag == kTag && p->kind == kDbcKind ? reinterpret_cast<Dbc *>(p) : nullptr;
}
Stmt *stmt_of(void *h) {
  Head *p = head_of(h);
  return p && p->tag == kTag && p->kind == kStmtKind ? reinterpret_cast<Stmt *>(p) : nullptr;
}

void set_diag(Env *e, const char *text, const char *state) {
  if (text) std::snprintf(e->msg, sizeof e->msg, "%s", text);
  if (state) std::snprintf(e->state, sizeof e->state, "%s", state);
  e->has_diag = true;
}

void set_err(Env *e, int err, const char *arg, const char *state) {
  char text[kMsgRoom];
  const char *fmt = QECQOD_text(err);
  if (std::strstr(fmt, "%s"))
    std::snprintf(text, sizeof text, fmt, arg ? arg : "");
  else
    std::snprintf(text, sizeof text, "%s", fmt);
  set_diag(e, text, state ? state : kTexts[err].state);
}

void set_err_num(Env *e, int err, unsigned num) {
  char text[kMsgRoom];
  std::snprintf(text, sizeof text, QECQOD_text(err), num);
  set_diag(e, text, kTexts[err].state);
}

void set_engine_err(Env *e, QDB *q, const char *state) {
  char text[kMsgRoom];
  const int n = q->MSL > 0 && q->MBP ? (q->MSL < kMsgRoom ? q->MSL : kMsgRoom - 1) : 0;
  std::memcpy(text, q->MBP, static_cast<size_t>(n));
  text[n] = '\0';
  set_diag(e, text, state);
}

bool copy_out(const char *text, size_t len, void *out, SQLLEN size) {
  if (!out || size <= 0) return len > 0;
  char *o = static_cast<char *>(out);
  const size_t room = static_cast<size_t>(size) - 1;
  const size_t n = len < room ? len : room;
  if (n > 0) std::memcpy(o, text, n);
  o[n] = '\0';
  return n < len;
}

SQLRETURN text_out(Env *e, const char *text, size_t len, void *out, SQLLEN size) {
  if (!out || !copy_out(text, len, out, size)) return SQL_SUCCESS;
  set_err(e, DATATRUNC);
  return SQL_SUCCESS_WITH_INFO;
}

}  // namespace qod

using namespace qod;

// The text of an error number; numbers 42 and above give text 0.
extern "C" const char *QECQOD(int n) { return QECQOD_text(n); }

SQLRETURN SQL_API SQLError(SQLHENV henv, SQLHDBC hdbc, SQLHSTMT hstmt, SQLCHAR *state, SQLINTEGER *native,
                           SQLCHAR *text, SQLSMALLINT size, SQLSMALLINT *outlen) {
  QOD_SERIAL();
  Env *e = nullptr;
  Dbc *c = nullptr;
  if (hstmt) {
    Stmt *s = stmt_of(hstmt);
    if (!s) return SQL_INVALID_HANDLE;
    c = s->dbc;
    e = c->env;
  } else if (hdbc) {
    c = dbc_of(hdbc);
    if (!c) return SQL_INVALID_HANDLE;
    e = c->env;
  } else {
    e = env_of(henv);
    if (!e) return SQL_INVALID_HANDLE;
  }
  if (!e->has_diag) {
    if (text && size > 0) text[0] = '\0';
    if (outlen) *outlen = 0;
    if (state) std::memcpy(state, "00000", 6);
    if (native) *native = -1;
    return SQL_NO_DATA_FOUND;
  }
  QDB *q = c ? c->q : nullptr;
  char prefix[64];
  if (q && q->MSL != 0)
    std::snprintf(prefix, sizeof prefix, "[QOD][ODBC][%s]", q->DID == kEngineDriver ? "OSTRIVA" : "Unknown");
  else
    std::snprintf(prefix, sizeof prefix, "[QOD][ODBC Driver]");
  const size_t plen = std::strlen(prefix), mlen = std::strlen(e->msg);
  SQLRETURN rc = SQL_SUCCESS;
  if (text && size > 0) {
    const size_t room = static_cast<size_t>(size) - 1;
    char *o = reinterpret_cast<char *>(text);
    if (plen > room) {
      std::memcpy(o, prefix, room);
      o[room] = '\0';
      rc = SQL_SUCCESS_WITH_INFO;
    } else {
      std::memcpy(o, prefix, plen);
      const size_t m = mlen < room - plen ? mlen : room - plen;
      std::memcpy(o + plen, e->msg, m);
      o[plen + m] = '\0';
      if (m < mlen) rc = SQL_SUCCESS_WITH_INFO;
    }
  }
  if (outlen) *outlen = static_cast<SQLSMALLINT>(plen + mlen);
  if (native) *native = q && q->RET != 0 ? q->DEC : -1;
  if (state) std::memcpy(state, e->state[0] ? e->state : "00000", 6);
  e->has_diag = false;
  e->msg[0] = '\0';
  std::memcpy(e->state, "00000", 6);
  return rc;
}
