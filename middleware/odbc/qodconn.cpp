// Environments and connections: the driver's settings file, connecting
// through the client interface, the settings sent to the engine after
// connect, disconnecting, connection options, transactions, SQLGetInfo and
// SQLGetFunctions.
#include <dlfcn.h>

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "middleware/odbc/qod.h"
#include "qm/qfile.h"
#include "qm/qmem.h"
#include "qm/qutil.h"

#ifndef QOD_KELDRA
#define QOD_KELDRA 0
#endif

namespace qod {

bool keldra_build() { return QOD_KELDRA != 0; }

namespace {

// The settings of one connect.
struct Settings {
  int columns = 0, db_cursors = 0, fetch_buffer_size = 0, logical_cursors = 0;
  int memory_sort_pages = 0, merge_buffer_size = 0, total_sort_pages = 0;
  std::string tmpl;
};

constexpr int kMaxName = 63;

// The home's lib/odbc.ini.
std::string ini_path() {
  const char *home = QUTGETENV("ZELTRA_HOME,VELM_HOME", 0);
  if (!home || !*home) home = ".";
  return std::string(home) + "/lib/odbc.ini";
}

// load_ini: the keyword table with dsn_<name> put in its sorted place.
bool load_ini(Env *e, const std::string &dsn, Settings *st) {
  enum { kColumns, kDbCursors, kFetch, kLogical, kMemSort, kMerge, kTotalSort, kInts };
  const std::string key = "dsn_" + dsn;
  QUTRESWE fixed[] = {{"columns", kColumns | QCFG_INT},
                      {"db_cursors", kDbCursors | QCFG_INT},
                      {"fetch_buffer_size", kFetch | QCFG_INT},
                      {"logical_cursors", kLogical | QCFG_INT},
                      {"memory_sort_pages", kMemSort | QCFG_INT},
                      {"merge_buffer_size", kMerge | QCFG_INT},
                      {"total_sort_pages", kTotalSort | QCFG_INT}};
  QUTRESWE table[8];
  int n = 0;
  bool placed = false;
  for (const QUTRESWE &f : fixed) {
    if (!placed && std::strcmp(key.c_str(), f.text) < 0) {
      table[n++] = {key.c_str(), 0 | QCFG_TEXT};
      placed = true;
    }
    table[n++] = f;
  }
  if (!placed) table[n++] = {key.c_str(), 0 | QCFG_TEXT};
  int ints[kInts] = {};
  char *texts[1] = {nullptr};
  char msg[1100] = {};
  const std::string path = ini_path();
  const int ok = QUTLDCFG(path.c_str(), ints, texts, table, n, 0, msg);
  if (!ok) {
    std::free(texts[0]);
    set_err(e, BADINI, msg);
    return false;
  }
  if (!texts[0]) {
    set_err(e, BADINI, (key + " not found in " + path).c_str());
    return false;
  }
  st->tmpl = texts[0];
  std::free(texts[0]);
  auto dflt = [](int v, int d) { return v != 0 ? v : d; };
  st->columns = dflt(ints[kColumns], 256);
  st->db_cursors = dflt(ints[kDbCursors], 64);
  st->fetch_buffer_size = dflt(ints[kFetch], 4096);
  st->logical_cursors = dflt(ints[kLogical], 256);
  st->memory_sort_pages = dflt(ints[kMemSort], 1000);
  st->merge_buffer_size = dflt(ints[kMerge], 10000);
  st->total_sort_pages = dflt(ints[kTotalSort], 10000);
  return true;
}

// The template with its two "%s" filled; false when it holds any other
// conversion (only "%%" may stand beside them), so that a settings file can
// never make the formatting read or write through a stray conversion.
bool fill_template(const std::string &tmpl, const std::string &uid, const std::string &pwd, std::string *out) {
  out->clear();
  int used = 0;
  for (size_t i = 0; i < tmpl.size(); ++i) {
    if (tmpl[i] != '%') {
      out->push_back(tmpl[i]);
      continue;
    }
    if (i + 1 < tmpl.size() && tmpl[i + 1] == '%') {
      out->push_back('%');
      ++i;
    } else if (i + 1 < tmpl.size() && tmpl[i + 1] == 's' && used < 2) {
      *out += used++ == 0 ? uid : pwd;
      ++i;
    } else {
      return false;
    }
  }
  return used == 2;
}

size_t msg_len(const QDB *q) {
  if (!q->MBP || q->MSL <= 0) return 0;
  return static_cast<size_t>(QUTNLEN(q->MBP, q->MSL));
}

void drop_block(Dbc *c) {
  send(c->q, QDB_FREE, 0, nullptr, 0);
  QDBFREE(c->q);
  c->q = nullptr;
}

void exec_setting(QDB *q, const char *text) { send(q, QDB_EXEC, 0, text, static_cast<int>(std::strlen(text))); }

int env_number(const char *name, int dflt) {
  const char *v = std::getenv(name);
  if (!v || !*v) return dflt;
  return std::atoi(v);
}

}  // namespace

int g_dflt_char = 12, g_dflt_time = 10, g_dflt_number = -1, g_dflt_datetime = 11;

void send(QDB *q, int fnc, int cur, const char *text, int len, unsigned opt) {
  q->FNC = static_cast<unsigned char>(fnc);
  q->CUR = static_cast<short>(cur);
  q->SBP = const_cast<char *>(text);
  q->SBL = text ? len : 0;
  q->PBL = 0;
  q->PDL = 0;
  q->OPT = static_cast<unsigned short>(opt);
  QDBCLNT(q);
}

void command(QDB *q, int cmd, const char *text) {
  q->CMD = static_cast<unsigned char>(cmd);
  send(q, QDB_COMMAND, 0, text, text ? static_cast<int>(std::strlen(text)) : 0);
}

// QODConnect: the block made, CONNECT sent, the engine settings applied.
SQLRETURN connect_dbc(Dbc *c, const std::string &dsn, const std::string &uid, const std::string &pwd,
                      const std::string &dbq) {
  Env *e = c->env;
  if (c->q) disconnect(c);
  Settings st;
  if (!load_ini(e, dsn, &st)) return SQL_ERROR;
  std::string text;
  if (!fill_template(st.tmpl, uid, pwd, &text)) {
    set_err(e, BADINI, ("dsn_" + dsn + ": the connect template may hold two %s and %% only").c_str());
    return SQL_ERROR;
  }
  c->fetch_size = st.fetch_buffer_size;
  char err[400] = {};
  c->q = QDBALOC(kMsgRoom, st.columns, st.db_cursors, st.logical_cursors, st.logical_cursors, nullptr, nullptr, err);
  if (!c->q) {
    set_diag(e, err, nullptr);
    return SQL_ERROR;
  }
  QDB *q = c->q;
  send(q, QDB_CONNECT, 0, text.c_str(), static_cast<int>(text.size()));
  if (q->RET != 0) {
    set_engine_err(e, q);
    drop_block(c);
    return SQL_ERROR;
  }
  const size_t ul = msg_len(q);
  c->user.assign(q->MBP, ul < 30 ? ul : 30);
  if (q->DID != kEngineDriver) {
    disconnect(c);
    set_err(e, GENONLY);
    return SQL_ERROR;
  }
  if (keldra_build()) {
    char cmd[64];
    std::snprintf(cmd, sizeof cmd, "ODBC/%s", kDriverNames[0]);
    command(q, 17, cmd);
    if (q->RET != 0) {
      std::string masked;
      fill_template(st.tmpl, uid, "********", &masked);
      char m[kMsgRoom];
      std::snprintf(m, sizeof m, "[%s]%.*s", masked.c_str(), static_cast<int>(msg_len(q)), q->MBP);
      disconnect(c);
      set_diag(e, m, "S1000");
      return SQL_ERROR;
    }
  }
  c->dsn = dsn;
  c->dbq = dbq;
  try {
    c->stmts.assign(static_cast<size_t>(st.logical_cursors), nullptr);
  } catch (const std::bad_alloc &) {
    disconnect(c);
    set_err(e, NOMEM, nullptr, "S1000");
    return SQL_ERROR;
  }
  c->stmt_limit = st.logical_cursors;
  c->max_cols = st.columns;
  c->total_sort_pages = st.total_sort_pages;
  c->memory_sort_pages = st.memory_sort_pages;
  g_dflt_char = env_number("ZELTRA_ODBC_CHAR", g_dflt_char);
  g_dflt_time = env_number("ZELTRA_ODBC_TIME", g_dflt_time);
  g_dflt_number = env_number("ZELTRA_ODBC_NUMBER", g_dflt_number);
  g_dflt_datetime = env_number("ZELTRA_ODBC_DATETIME", g_dflt_datetime);
  std::snprintf(zlr_opts.mask, sizeof zlr_opts.mask, "%s",
                g_dflt_datetime == 1 ? "YYYY-MM-DD" : "YYYY-MM-DD HH:MI:SS");
  // The engine's settings; their outcomes are not examined.
  command(q, 29, "YES");
  command(q, 21, nullptr);
  char sql[200];
  std::snprintf(sql, sizeof sql, "set option datetime '%s'", zlr_opts.mask);
  exec_setting(q, sql);
  if (const char *opt = std::getenv("OSTRIVA_OPTIMIZE")) {
    std::snprintf(sql, sizeof sql, "set option optimize %.100s", opt);
    exec_setting(q, sql);
  }
  if (keldra_build()) {
    std::snprintf(sql, sizeof sql, "set option sortpages %d %d", st.total_sort_pages, st.memory_sort_pages);
    exec_setting(q, sql);
    exec_setting(q, "set option datetime 1 'YYYY-MM-DD'");
    exec_setting(q, "set option datetime 2 'HH:MI:SS'");
    exec_setting(q, "set option datetime 3 'YYYY-MM-DD HH:MI:SS.UUUUUU'");
  }
  if (c->flags & kAutocommit) command(q, 11, "ON");
  if (!(c->flags & kReadWrite)) command(q, 24, "YES");
  q->RET = 0;
  return SQL_SUCCESS;
}

SQLRETURN disconnect(Dbc *c) {
  if (!c->q) return SQL_SUCCESS;
  // From the top down: a statement drops its companion in slot 1 itself.
  for (size_t i = c->stmts.size(); i-- > 0;)
    if (c->stmts[i]) free_stmt(c->stmts[i], SQL_DROP);
  c->stmts.clear();
  QDB *q = c->q;
  send(q, QDB_RELEASE, 0, nullptr, 0);
  const SQLRETURN rc = q->RET == 2 ? SQL_ERROR : SQL_SUCCESS;
  if (rc != SQL_SUCCESS) set_engine_err(c->env, q, nullptr);
  drop_block(c);
  std::free(c->pbuf.buf);
  c->pbuf = QDBPBUF{0, 0, nullptr};
  return rc;
}

// A text argument's length: SQL_NTS measured, other negative lengths -1.
int arg_len(const SQLCHAR *text, SQLSMALLINT len) {
  if (!text) return 0;
  if (len == SQL_NTS) return static_cast<int>(std::strlen(reinterpret_cast<const char *>(text)));
  return len < 0 ? -1 : len;
}

SQLRETURN set_connect_option(Dbc *c, int option, SQLULEN value) {
  Env *e = c->env;
  if (option >= 0 && option <= 99) {
    SQLRETURN first = SQL_SUCCESS;
    for (Stmt *s : c->stmts) {
      if (!s) continue;
      const SQLRETURN rc = set_stmt_option(s, option, value);
      if (rc != SQL_SUCCESS && first == SQL_SUCCESS) first = rc;
    }
    return first;
  }
  switch (option) {
    case SQL_ACCESS_MODE:
      if (value != 0 && (c->flags & kReadWrite)) {
        c->flags &= ~kReadWrite;
        if (c->q) {
          send(c->q, QDB_COMMIT, 0, nullptr, 0, 0);
          command(c->q, 24, "YES");
        }
      } else if (value == 0 && !(c->flags & kReadWrite)) {
        c->flags |= kReadWrite;
        if (c->q) {
          send(c->q, QDB_COMMIT, 0, nullptr, 0, 2);
          command(c->q, 24, "NO");
        }
      }
      return SQL_SUCCESS;
    case SQL_AUTOCOMMIT:
      if (value == 1)
        c->flags |= kAutocommit;
      else
        c->flags &= ~kAutocommit;
      // Both builds switch the engine's autocommit at once: the generic
      // build turned it on at connect, and left on it would commit every
      // statement that a later ROLLBACK was meant to undo.
      if (c->q) command(c->q, 11, value == 1 ? "ON" : "OFF");
      return SQL_SUCCESS;
    case SQL_LOGIN_TIMEOUT:
      c->login_timeout = value > 600 ? 600 : static_cast<int>(value);
      return SQL_SUCCESS;
    case SQL_TXN_ISOLATION:
      if (value == 1) return SQL_SUCCESS;
      set_err(e, OPTCHG);
      return SQL_SUCCESS_WITH_INFO;
    default:
      set_err(e, NOTCAP);
      return SQL_ERROR;
  }
}

SQLRETURN transact(Dbc *c, int type) {
  if (!c->q) return SQL_INVALID_HANDLE;
  if (type != SQL_COMMIT && type != SQL_ROLLBACK) {
    set_err(c->env, UNXACOPR);
    return SQL_ERROR;
  }
  send(c->q, type == SQL_COMMIT ? QDB_COMMIT : QDB_ROLLBACK, 0, nullptr, 0, 0);
  if (c->q->RET != 0) {
    set_engine_err(c->env, c->q, nullptr);
    return SQL_ERROR;
  }
  return SQL_SUCCESS;
}

}  // namespace qod

using namespace qod;

// The data-source attributes a setup program shows; the driver itself
// doesn't read them.
extern "C" {
struct QODATTR {
  const char *keyword;
  int number;
  int resource;
  int kind;  // 1 text, 0 number
  long min, max, dflt;
};
__attribute__((visibility("default"))) extern const QODATTR QINDA[17];
const QODATTR QINDA[17] = {
    {"DSN", 0, 401, 1, 0, 0, 0},
    {"Description", 1, 402, 1, 0, 0, 0},
    {"ConnectString", 2, 403, 1, 0, 0, 0},
    {"ZeltraDriver", 3, 404, 0, 0, 20, 0},
    {"MaxStatements", 4, 405, 0, 4, 1024, 256},
    {"MaxDBCursors", 5, 408, 0, 4, 256, 64},
    {"MaxColumns", 6, 406, 0, 4, 1024, 256},
    {"FetchBufferSize", 7, 409, 0, 0, 99999999, 4096},
    {"PortNumber", 8, 1023, 0, 0, 65535, 1958},
    {"Host", 9, 1024, 1, 0, 0, 0},
    {"UserID", 10, 1027, 1, 0, 0, 0},
    {"Password", 11, 1001, 1, 0, 0, 0},
    {"DataSource", 12, 1028, 1, 0, 0, 0},
    {"TotalSortPages", 13, 1021, 0, 1000, 99999999, 10000},
    {"MemorySortPages", 14, 1022, 0, 100, 999999, 1000},
    {"MergeBufferSize", 15, 1025, 0, 0, 999999, 10000},
    {"EnvVars", 16, 1030, 1, 0, 0, 0},
};
#if QOD_KELDRA
__attribute__((visibility("default"))) extern const char *const QIN_DRV[3];
const char *const QIN_DRV[3] = {"zakxdbc04", "zakxdbc03", nullptr};
#else
__attribute__((visibility("default"))) extern const char *const QIN_DRV[5];
const char *const QIN_DRV[5] = {"Ostriva", "Net", "Oracle", "AdabasC", nullptr};
#endif
}

namespace qod {
const char *const kDriverNames[] = {QOD_KELDRA ? "zakxdbc04" : "Ostriva"};
// The build's version strings, kept in the binary.
extern const char kVersion[] = "@(Q)QOD 02.59.00.00";
#if QOD_KELDRA
extern const char kTarget[] = "@(Q)QOD Target: ZakCorp (Keldra)";
#else
extern const char kTarget[] = "@(Q)QOD Target: OSTRIVA generic";
#endif
}  // namespace qod

std::recursive_mutex &qod::serial_lock() {
  static std::recursive_mutex m;
  return m;
}

// The driver's setup entry, which the ODBC installer calls when the driver
// is installed or configured (a driver section whose Setup names this
// library): it tells the driver manager that the driver takes one call at
// a time, Threading 3 (every call of the environment serialised). The
// installer's own SQLWritePrivateProfileString is taken from the installer
// library already loaded in the calling process (which may have loaded it
// with local scope), so the driver does not link it.
extern "C" __attribute__((visibility("default"))) int ConfigDriver(void *, unsigned short request,
                                                                     const char *driver, const char *, char *msg,
                                                                     unsigned short msgmax, unsigned short *msgout) {
  enum { kInstall = 1, kRemove = 2, kConfig = 3 };
  using WriteFn = int (*)(const char *, const char *, const char *, const char *);
  if (msgout) *msgout = 0;
  if (msg && msgmax > 0) msg[0] = '\0';
  if (request == kRemove) return 1;
  if ((request != kInstall && request != kConfig) || !driver || !*driver) return 0;
  void *inst = dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NOLOAD);
  auto write = reinterpret_cast<WriteFn>(dlsym(inst ? inst : RTLD_DEFAULT, "SQLWritePrivateProfileString"));
  const int ok = write && write(driver, "Threading", "3", "ODBCINST.INI") ? 1 : 0;
  if (inst) dlclose(inst);
  return ok;
}

SQLRETURN SQL_API SQLAllocEnv(SQLHENV *out) {
  QOD_SERIAL();
  if (!out) return SQL_ERROR;
  Env *e = new (std::nothrow) Env;
  *out = e;
  return e ? SQL_SUCCESS : SQL_ERROR;
}

SQLRETURN SQL_API SQLFreeEnv(SQLHENV henv) {
  QOD_SERIAL();
  Env *e = env_of(henv);
  if (!e) return SQL_INVALID_HANDLE;
  // Its connections live in its memory: they go with it.
  for (Dbc *c : e->slots)
    if (c) SQLFreeConnect(c);
  e->h.tag = 0;
  delete e;
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLAllocConnect(SQLHENV henv, SQLHDBC *out) {
  QOD_SERIAL();
  Env *e = env_of(henv);
  if (!e) return SQL_INVALID_HANDLE;
  if (out) *out = nullptr;
  int slot = 0;
  while (slot < kConnSlots && e->slots[slot]) ++slot;
  if (slot == kConnSlots) {
    set_err(e, MANYCONN);
    return SQL_ERROR;
  }
  Dbc *c = new (std::nothrow) Dbc;
  if (!c) {
    set_err(e, NOMEM, nullptr, nullptr);
    return SQL_ERROR;
  }
  c->env = e;
  c->slot = slot;
  e->slots[slot] = c;
  ++e->count;
  if (out) *out = c;
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLFreeConnect(SQLHDBC hdbc) {
  QOD_SERIAL();
  Dbc *c = dbc_of(hdbc);
  if (!c) return SQL_INVALID_HANDLE;
  if (c->q) disconnect(c);
  c->env->slots[c->slot] = nullptr;
  --c->env->count;
  c->h.tag = 0;
  delete c;
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLConnect(SQLHDBC hdbc, SQLCHAR *dsn, SQLSMALLINT dsnlen, SQLCHAR *uid, SQLSMALLINT uidlen,
                             SQLCHAR *pwd, SQLSMALLINT pwdlen) {
  QOD_SERIAL();
  Dbc *c = dbc_of(hdbc);
  if (!c) return SQL_INVALID_HANDLE;
  const int l[3] = {arg_len(dsn, dsnlen), arg_len(uid, uidlen), arg_len(pwd, pwdlen)};
  for (int n : l) {
    if (n < 0 || n > kMaxName) {
      set_err(c->env, INVBUFLEN);
      return SQL_ERROR;
    }
  }
  auto str = [](const SQLCHAR *t, int n) { return t ? std::string(reinterpret_cast<const char *>(t), static_cast<size_t>(n)) : std::string(); };
  return connect_dbc(c, str(dsn, l[0]), str(uid, l[1]), str(pwd, l[2]), "");
}

SQLRETURN SQL_API SQLDriverConnect(SQLHDBC hdbc, SQLHWND, SQLCHAR *in, SQLSMALLINT inlen, SQLCHAR *out,
                                   SQLSMALLINT outsize, SQLSMALLINT *outlen, SQLUSMALLINT completion) {
  QOD_SERIAL();
  Dbc *c = dbc_of(hdbc);
  if (!c) return SQL_INVALID_HANDLE;
  int n = in ? (inlen == SQL_NTS ? static_cast<int>(std::strlen(reinterpret_cast<const char *>(in))) : (inlen < 0 ? 0 : inlen)) : 0;
  const std::string s(reinterpret_cast<const char *>(in ? in : reinterpret_cast<SQLCHAR *>(const_cast<char *>(""))),
                      static_cast<size_t>(n));
  std::string dsn, uid, pwd, dbq;
  bool has[3] = {false, false, false};
  size_t at = 0;
  while (at < s.size()) {
    size_t end = s.find(';', at);
    if (end == std::string::npos) end = s.size();
    const std::string part = s.substr(at, end - at);
    at = end + 1;
    const size_t eq = part.rfind('=');
    if (eq == std::string::npos) break;
    const size_t k0 = part.find_first_not_of(' ');
    std::string key = part.substr(k0 == std::string::npos ? 0 : k0, 3);
    for (char &ch : key) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const std::string value = part.substr(eq + 1);
    if (key == "DSN") dsn = value, has[0] = true;
    else if (key == "UID") uid = value, has[1] = true;
    else if (key == "PWD") pwd = value, has[2] = true;
    else if (key == "DBQ") dbq = value;
  }
  if (dsn.size() > 63 || uid.size() > 63 || pwd.size() > 63) {
    set_err(c->env, INVBUFLEN);
    return SQL_ERROR;
  }
  Settings st;
  if (!load_ini(c->env, dsn, &st)) return SQL_ERROR;
  if (completion != SQL_DRIVER_NOPROMPT && !(has[0] && has[1] && has[2])) {
    set_err(c->env, NOTCAP);
    return SQL_ERROR;
  }
  const SQLRETURN rc = connect_dbc(c, dsn, uid, pwd, dbq);
  if (rc != SQL_SUCCESS) return rc;
  const std::string done = "DSN=" + dsn + ";UID=" + uid + ";PWD=" + pwd;
  if (outlen) *outlen = static_cast<SQLSMALLINT>(done.size());
  return text_out(c->env, done.data(), done.size(), out, outsize);
}

SQLRETURN SQL_API SQLBrowseConnect(SQLHDBC hdbc, SQLCHAR *, SQLSMALLINT, SQLCHAR *, SQLSMALLINT, SQLSMALLINT *) {
  QOD_SERIAL();
  Dbc *c = dbc_of(hdbc);
  if (!c) return SQL_INVALID_HANDLE;
  set_err(c->env, NOTCAP);
  return SQL_ERROR;
}

SQLRETURN SQL_API SQLDisconnect(SQLHDBC hdbc) {
  QOD_SERIAL();
  Dbc *c = dbc_of(hdbc);
  if (!c) return SQL_INVALID_HANDLE;
  return disconnect(c);
}

SQLRETURN SQL_API SQLSetConnectOption(SQLHDBC hdbc, SQLUSMALLINT option, SQLULEN value) {
  QOD_SERIAL();
  Dbc *c = dbc_of(hdbc);
  if (!c) return SQL_INVALID_HANDLE;
  return set_connect_option(c, option, value);
}

SQLRETURN SQL_API SQLGetConnectOption(SQLHDBC hdbc, SQLUSMALLINT option, SQLPOINTER out) {
  QOD_SERIAL();
  Dbc *c = dbc_of(hdbc);
  if (!c) return SQL_INVALID_HANDLE;
  SQLUINTEGER v = 0;
  switch (option) {
    case SQL_ACCESS_MODE: v = (c->flags & kReadWrite) ? 0 : 1; break;
    case SQL_AUTOCOMMIT: v = c->flags & kAutocommit; break;
    case SQL_LOGIN_TIMEOUT: v = static_cast<SQLUINTEGER>(c->login_timeout); break;
    case SQL_OPT_TRACE:
    case SQL_QUIET_MODE: v = 0; break;
    case SQL_OPT_TRACEFILE:
      if (out) std::strcpy(static_cast<char *>(out), "\\sql.log");
      return SQL_SUCCESS;
    case SQL_TXN_ISOLATION: v = 1; break;
    case SQL_ODBC_CURSORS: v = 2; break;
    case SQL_PACKET_SIZE: v = 4096; break;
    default:
      set_err(c->env, NOTCAP);
      return SQL_ERROR;
  }
  if (out) std::memcpy(out, &v, sizeof v);
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLTransact(SQLHENV henv, SQLHDBC hdbc, SQLUSMALLINT type) {
  QOD_SERIAL();
  if (hdbc) {
    Dbc *c = dbc_of(hdbc);
    if (!c) return SQL_INVALID_HANDLE;
    return transact(c, type);
  }
  Env *e = env_of(henv);
  if (!e) return SQL_INVALID_HANDLE;
  SQLRETURN rc = SQL_SUCCESS;
  for (Dbc *c : e->slots)
    if (c && c->q && transact(c, type) == SQL_ERROR) rc = SQL_ERROR;
  return rc;
}

SQLRETURN SQL_API SQLGetFunctions(SQLHDBC hdbc, SQLUSMALLINT fn, SQLUSMALLINT *out) {
  QOD_SERIAL();
  Dbc *c = dbc_of(hdbc);
  if (!c) return SQL_INVALID_HANDLE;
  auto flag = [](int f) -> SQLUSMALLINT {
    return (f >= 1 && f <= 23) || (f >= 40 && f <= 55) || (f >= 57 && f <= 59) || (f >= 61 && f <= 65) ||
           f == 69 || f == 71 || f == 72;
  };
  if (fn == 0) {
    if (!out) {
      set_err(c->env, INVARG);
      return SQL_ERROR;
    }
    for (int i = 0; i < 100; ++i) out[i] = flag(i);
    return SQL_SUCCESS;
  }
  if (fn > 72) {
    set_err(c->env, INVARG, nullptr, "S1095");
    return SQL_ERROR;
  }
  if (out) *out = flag(fn);
  return SQL_SUCCESS;
}

namespace {

const char kKeywords[] =
    "ADD,ALL,ALTER,AND,ANY,AS,ASC,AVG,BETWEEN,BY,CASE,CAST,CHAR,CHARACTER,CHECK,COLUMN,COMMIT,CONCAT,CONNECT,"
    "CONVERT,COUNT,CREATE,DATE,DATETIME,DBA,DEC,DECIMAL,DELETE,DESC,DISTINCT,DOUBLE,DROP,ELSE,END,ESCAPE,EXISTS,"
    "FLOAT,FOR,FROM,FULL,GRANT,GROUP,HAVING,IDENTIFIED,IN,INDEX,INNER,INSERT,INT,INTEGER,INTO,IS,JOIN,KEY,LEFT,"
    "LIKE,MAX,MIN,NCHAR,NOT,NULL,NUMBER,NUMERIC,NVARCHAR,OF,OFF,ON,OPTION,OR,ORDER,OUTER,PASSWORD,POSITION,"
    "PRECISION,PRIMARY,PRIVILEGES,PROCEDURE,REAL,RENAME,RESOURCE,REVOKE,RIGHT,ROLLBACK,SELECT,SET,SKIP,SMALLINT,"
    "SOME,SUM,SYNONYM,SYSDATE,TABLE,THEN,TIME,TIMESTAMP,TO,TOP,UNION,UNIQUE,UPDATE,VALUES,VARCHAR,VARYING,VIEW,"
    "WHEN,WHERE,WITH,WORK,ASCII,CHAR,CHARACTER_LENGTH,CHAR_LENGTH,CHR,CURDATE,CURTIME,DATABASE,DAYNAME,DECODE,"
    "DUMP,GREATEST,HOUR,IFNULL,INITCAP,INSTR,LCASE,LEAST,LEFT,LENGTH,LOCATE,LTRIM,NOW,NVL,RIGHT,ROUND,RTRIM,"
    "SQRT,SUBSTR,SUBSTRING,TO_CHAR,TO_DATE,TO_NUMBER,TRANSLATE,TRUNC,TRUNCATE,UCASE,USER,SQL_BIGINT,SQL_BIT,"
    "SQL_CHAR,SQL_DATE,SQL_DECIMAL,SQL_DOUBLE,SQL_FLOAT,SQL_INTEGER,SQL_NUMERIC,SQL_REAL,SQL_SMALLINT,SQL_TIME,"
    "SQL_TIMESTAMP,SQL_TINYINT,SQL_VARCHAR";

enum InfoKind { kText, kU16, kU32 };
struct Info {
  int type;
  InfoKind kind;
  const char *text;
  unsigned value;
};

const Info kInfo[] = {
    {SQL_ACTIVE_CONNECTIONS, kU16, nullptr, 1024},
    {SQL_DATABASE_NAME, kText, "", 0},
    {SQL_QUALIFIER_NAME_SEPARATOR, kText, "", 0},
    {SQL_QUALIFIER_TERM, kText, "", 0},
    {SQL_DRIVER_NAME, kText, "qod32.dll", 0},
    {SQL_DRIVER_VER, kText, "02.59.00.00", 0},
    {SQL_DBMS_VER, kText, "02.59.00.00", 0},
    {SQL_DRIVER_ODBC_VER, kText, "02.50", 0},
    {SQL_SEARCH_PATTERN_ESCAPE, kText, "\\", 0},
    {SQL_DBMS_NAME, kText, "OSTRIVA", 0},
    {SQL_IDENTIFIER_QUOTE_CHAR, kText, "\"", 0},
    {SQL_OWNER_TERM, kText, "owner", 0},
    {SQL_PROCEDURE_TERM, kText, "procedure", 0},
    {SQL_TABLE_TERM, kText, "table", 0},
    {SQL_OUTER_JOINS, kText, "F", 0},
    {SQL_SPECIAL_CHARACTERS, kText, "_#$:@", 0},
    {SQL_KEYWORDS, kText, kKeywords, 0},
    {SQL_ROW_UPDATES, kText, "N", 0},
    {SQL_ACCESSIBLE_TABLES, kText, "N", 0},
    {SQL_ACCESSIBLE_PROCEDURES, kText, "N", 0},
    {SQL_PROCEDURES, kText, "N", 0},
    {SQL_DATA_SOURCE_READ_ONLY, kText, "N", 0},
    {SQL_EXPRESSIONS_IN_ORDERBY, kText, "N", 0},
    {SQL_MULT_RESULT_SETS, kText, "N", 0},
    {SQL_ODBC_SQL_OPT_IEF, kText, "N", 0},
    {SQL_ORDER_BY_COLUMNS_IN_SELECT, kText, "N", 0},
    {SQL_MULTIPLE_ACTIVE_TXN, kText, "Y", 0},
    {SQL_COLUMN_ALIAS, kText, "Y", 0},
    {SQL_MAX_ROW_SIZE_INCLUDES_LONG, kText, "Y", 0},
    {SQL_NEED_LONG_DATA_LEN, kText, "Y", 0},
    {SQL_LIKE_ESCAPE_CLAUSE, kText, "Y", 0},
    {SQL_ODBC_API_CONFORMANCE, kU16, nullptr, 1},
    {SQL_ODBC_SQL_CONFORMANCE, kU16, nullptr, 1},
    {SQL_IDENTIFIER_CASE, kU16, nullptr, 1},
    {SQL_NON_NULLABLE_COLUMNS, kU16, nullptr, 1},
    {SQL_NULL_COLLATION, kU16, nullptr, 1},
    {SQL_CURSOR_COMMIT_BEHAVIOR, kU16, nullptr, 2},
    {SQL_CURSOR_ROLLBACK_BEHAVIOR, kU16, nullptr, 2},
    {SQL_TXN_CAPABLE, kU16, nullptr, 2},
    {SQL_CORRELATION_NAME, kU16, nullptr, 2},
    {SQL_GROUP_BY, kU16, nullptr, 2},
    {SQL_QUOTED_IDENTIFIER_CASE, kU16, nullptr, 3},
    {30, kU16, nullptr, 30}, {31, kU16, nullptr, 30}, {32, kU16, nullptr, 30},
    {33, kU16, nullptr, 30}, {34, kU16, nullptr, 30}, {35, kU16, nullptr, 30},
    {SQL_MAX_USER_NAME_LEN, kU16, nullptr, 30},
    {SQL_MAX_COLUMNS_IN_GROUP_BY, kU16, nullptr, 32},
    {SQL_MAX_COLUMNS_IN_ORDER_BY, kU16, nullptr, 32},
    {SQL_ODBC_SAG_CLI_CONFORMANCE, kU16, nullptr, 0},
    {SQL_CONCAT_NULL_BEHAVIOR, kU16, nullptr, 0},
    {SQL_FILE_USAGE, kU16, nullptr, 0},
    {SQL_MAX_COLUMNS_IN_INDEX, kU16, nullptr, 0},
    {SQL_MAX_COLUMNS_IN_SELECT, kU16, nullptr, 0},
    {SQL_MAX_COLUMNS_IN_TABLE, kU16, nullptr, 0},
    {SQL_MAX_TABLES_IN_SELECT, kU16, nullptr, 0},
    {SQL_QUALIFIER_LOCATION, kU16, nullptr, 0},
    {SQL_FETCH_DIRECTION, kU32, nullptr, 1},
    {SQL_DEFAULT_TXN_ISOLATION, kU32, nullptr, 1},
    {SQL_SCROLL_OPTIONS, kU32, nullptr, 1},
    {SQL_CONVERT_FUNCTIONS, kU32, nullptr, 1},
    {SQL_SCROLL_CONCURRENCY, kU32, nullptr, 3},
    {SQL_TXN_ISOLATION_OPTION, kU32, nullptr, 3},
    {SQL_UNION, kU32, nullptr, 3},
    {SQL_SYSTEM_FUNCTIONS, kU32, nullptr, 7},
    {SQL_GETDATA_EXTENSIONS, kU32, nullptr, 11},
    {SQL_OWNER_USAGE, kU32, nullptr, 13},
    {SQL_SUBQUERIES, kU32, nullptr, 31},
    {SQL_NUMERIC_FUNCTIONS, kU32, nullptr, 0x404000},
    {SQL_STRING_FUNCTIONS, kU32, nullptr, 0x17E7C},
    {SQL_TIMEDATE_FUNCTIONS, kU32, nullptr, 0x8603},
    {53, kU32, nullptr, 0x3F1FF}, {55, kU32, nullptr, 0x3F1FF}, {56, kU32, nullptr, 0x3F1FF},
    {57, kU32, nullptr, 0x3F1FF}, {58, kU32, nullptr, 0x3F1FF}, {59, kU32, nullptr, 0x3F1FF},
    {60, kU32, nullptr, 0x3F1FF}, {61, kU32, nullptr, 0x3F1FF}, {63, kU32, nullptr, 0x3F1FF},
    {64, kU32, nullptr, 0x3F1FF}, {65, kU32, nullptr, 0x3F1FF}, {66, kU32, nullptr, 0x3F1FF},
    {67, kU32, nullptr, 0x3F1FF}, {68, kU32, nullptr, 0x3F1FF}, {70, kU32, nullptr, 0x3F1FF},
    {54, kU32, nullptr, 0}, {62, kU32, nullptr, 0}, {69, kU32, nullptr, 0}, {71, kU32, nullptr, 0},
    {SQL_LOCK_TYPES, kU32, nullptr, 0}, {SQL_POS_OPERATIONS, kU32, nullptr, 0},
    {SQL_BOOKMARK_PERSISTENCE, kU32, nullptr, 0}, {SQL_QUALIFIER_USAGE, kU32, nullptr, 0},
    {SQL_MAX_INDEX_SIZE, kU32, nullptr, 0}, {SQL_MAX_ROW_SIZE, kU32, nullptr, 0},
    {SQL_TIMEDATE_ADD_INTERVALS, kU32, nullptr, 0}, {SQL_TIMEDATE_DIFF_INTERVALS, kU32, nullptr, 0},
    {SQL_MAX_BINARY_LITERAL_LEN, kU32, nullptr, 0}, {SQL_POSITIONED_STATEMENTS, kU32, nullptr, 0},
    {SQL_STATIC_SENSITIVITY, kU32, nullptr, 0}, {SQL_ALTER_TABLE, kU32, nullptr, 0},
    {SQL_MAX_STATEMENT_LEN, kU32, nullptr, 0}, {SQL_MAX_CHAR_LITERAL_LEN, kU32, nullptr, 0},
    {65003, kU32, nullptr, 119},
};

}  // namespace

SQLRETURN SQL_API SQLGetInfo(SQLHDBC hdbc, SQLUSMALLINT type, SQLPOINTER out, SQLSMALLINT size,
                             SQLSMALLINT *outlen) {
  QOD_SERIAL();
  Dbc *c = dbc_of(hdbc);
  if (!c) return SQL_INVALID_HANDLE;
  if (!c->q && type != SQL_DRIVER_ODBC_VER) {
    set_err(c->env, NOCONN);
    return SQL_ERROR;
  }
  std::string dyn;
  const Info *info = nullptr;
  Info tmp{type, kText, nullptr, 0};
  switch (type) {
    case SQL_ACTIVE_STATEMENTS: tmp = {type, kU16, nullptr, static_cast<unsigned>(c->stmt_limit)}; info = &tmp; break;
    case SQL_DATA_SOURCE_NAME: dyn = c->dsn; break;
    case SQL_USER_NAME: dyn = c->user; break;
    case SQL_SERVER_NAME:
      command(c->q, 28, nullptr);
      dyn.assign(c->q->MBP, static_cast<size_t>(c->q->MSL > 0 ? QUTNLEN(c->q->MBP, c->q->MSL) : 0));
      break;
    case SQL_MAX_INDEX_SIZE:
      if (keldra_build()) {
        tmp = {type, kU32, nullptr, 256};
        info = &tmp;
      }
      break;
    default: break;
  }
  if (!info && tmp.kind == kText && (type == SQL_DATA_SOURCE_NAME || type == SQL_USER_NAME || type == SQL_SERVER_NAME)) {
    tmp.text = dyn.c_str();
    info = &tmp;
  }
  if (!info)
    for (const Info &i : kInfo)
      if (i.type == type) info = &i;
  if (!info) {
    set_err_num(c->env, UNINTYP, type);
    return SQL_ERROR;
  }
  if (info->kind == kText) {
    const size_t n = std::strlen(info->text);
    if (outlen) *outlen = static_cast<SQLSMALLINT>(n);
    return size > 0 ? text_out(c->env, info->text, n, out, size) : SQL_SUCCESS;
  }
  if (info->kind == kU16) {
    const SQLUSMALLINT v = static_cast<SQLUSMALLINT>(info->value);
    if (out && size >= 0) std::memcpy(out, &v, sizeof v);
    if (outlen) *outlen = sizeof v;
  } else {
    const SQLUINTEGER v = info->value;
    if (out && size >= 0) std::memcpy(out, &v, sizeof v);
    if (outlen) *outlen = sizeof v;
  }
  return SQL_SUCCESS;
}
