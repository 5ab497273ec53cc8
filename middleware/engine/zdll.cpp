// The engine's entry: QDBVER and QDBDLL, the engine context kept per QDB
// block, and the dispatch of every function code to the prepare, to the
// data source or to the engine's own answers.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <ctime>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "middleware/engine/internal/zctx.h"
#include "middleware/engine/internal/zex.h"
#include "middleware/engine/internal/znodes.h"
#include "middleware/engine/internal/zbi.h"
#include "middleware/engine/internal/zpl.h"
#include "qm/qnode.h"
#include "qm/qval.h"
#include "qm/qerr.h"
#include "qm/qfile.h"
#include "qm/qmem.h"
#include "qm/qsys.h"
#include "qm/qutil.h"

#define ZLR4_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kVersion = 500;
constexpr const char *kDsVersion = "2.2.1.0";
constexpr const char *kIdent = "@(Q)zlr4.cpp 5.0.0 2026-12-30";
constexpr int kDescEntry = 102;   // bytes of one data-source column description
constexpr int kBufStep = 4096;    // work buffer and statement queue grow by this
constexpr int kConnectMax = 512;  // bytes of a connect text looked at
constexpr int kUserMax = 30;
// The keys a DESCRIBE answers: a count and up to 256 descriptions.
constexpr size_t kKeyArea = 4 + 256 * sizeof(WDS_KEY);

// The data-source libraries by position: "ODS%d" with the position.
const char *const kDrivers[10] = {"SDMS", "DBASE", "CISAM", "VSAM", "KELDRA",
                                  "VEXEL", "ADABASC", "BTREE", "RMS", "LIST"};

using DsEntry = void (*)(WDS *);

void ds_call(ZCTX *ctx, int fnc) {
  ctx->wds.FNC = fnc;
  ctx->wds.RET = 0;
  auto entry = reinterpret_cast<DsEntry>(ctx->wds.ENT);
  (entry ? entry : WDSS)(&ctx->wds);
  if (ctx->wds.RET != 0) {
    QDB *q = ctx->qdb;
    q->RET = static_cast<short>(ctx->wds.RET);
    q->DEC = ctx->wds.DEC;
    q->MSL = static_cast<short>(ctx->wds.MSL);
  }
}

// The data-source library goes back to the built-in stand-in.
void ds_unload(ZCTX *ctx) {
  ctx->wds.ENT = reinterpret_cast<void *>(&WDSS);
  if (ctx->wds.LIB) QDLCLOSE(&ctx->wds.LIB);
  ctx->wds.LIB = nullptr;
  ctx->wds.DRV = nullptr;
}

void ipc_unload(ZCTX *ctx) {
  if (ctx->ipc.handle) QDLCLOSE(&ctx->ipc.handle);
  ctx->ipc = QDBIPCSLOT{};
}

// The message file: OSTRIVA_MSG_FILE, else lib/sql.msg under the first
// home that is set, else ./sql.msg. An absent file leaves the built-in
// texts.
void open_messages(ZCTX *ctx) {
  char path[QFI_PATHMAX];
  const char *name = std::getenv("OSTRIVA_MSG_FILE");
  if (name && *name) {
    std::snprintf(path, sizeof path, "%s", name);
  } else {
    const char *home = QUTGETENV("OSTRIVA_HOME,ZELTRA_HOME,VELM_HOME", 0);
    if (!home || QUTPATH(home, "lib", "sql", "msg", path, sizeof path) < 0)
      std::snprintf(path, sizeof path, "sql.msg");
  }
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  // 64-byte records, message n in record n.
  if (fstat(fd, &st) != 0 || st.st_size < 128) {
    close(fd);
    return;
  }
  ctx->mb.msgfile.fd = fd;
  ctx->mb.msgfile.recsize = 1;
  const long highest = st.st_size / 64 - 1;
  ctx->mb.maxmsg = highest > 32767 ? 32767 : static_cast<int>(highest);
}

void free_context(ZCTX *ctx) {
  jmp_buf env;
  if (setjmp(env) == 0) {
    QMBFREE(&ctx->mb, &ctx->request, &env);
    QMBFREE(&ctx->mb, &ctx->parse, &env);
    if (ctx->cursors) ZUTCLAC(ctx, &env);
    QMBFREE(&ctx->mb, &ctx->rowchain, &env);
  }
  if (ctx->mb.msgfile.fd >= 0) close(ctx->mb.msgfile.fd);
  if (ctx->ownlog && ctx->log) std::fclose(ctx->log);
  std::free(ctx->cursors);
  std::free(ctx->descarea);
  std::free(ctx->work);
  std::free(ctx->queue);
  std::free(ctx->keyarea);
  QMBR2OS(&ctx->mb);
  std::free(ctx);
}

ZCTX *make_context(QDB *q) {
  auto *ctx = reinterpret_cast<ZCTX *>(QMBINIT(sizeof(ZCTX), 0, nullptr));
  if (!ctx) return nullptr;
  ZNOTABS(&ctx->mb);
  ctx->options = ZOPT_PREOPT | ZOPT_COMPSORT | ZOPT_OPTIMIZE;
  ctx->heapblock = 32736;
  ctx->sortpagesize = 8192;
  ctx->sortpages = 10000;
  ctx->sortmempages = 1000;
  ctx->mergesize = 10000;
  ctx->maxoptloop = 0;
  ctx->opstix = 0;
  std::snprintf(ctx->masks[0], sizeof ctx->masks[0], "DD-MON-RR");
  ctx->log = stdout;
  ctx->mb.minblock = ctx->heapblock;
  ctx->ncursors = q->CUR > 0 ? q->CUR : 0;
  ctx->maxcols = q->AUX;
  ctx->wds.C256 = 256;
  ctx->wds.CMAX = q->AUX;
  ctx->wds.ENT = reinterpret_cast<void *>(&WDSS);
  ctx->cursors = static_cast<ZCU *>(std::calloc(static_cast<size_t>(ctx->ncursors) + 1, sizeof(ZCU)));
  ctx->descarea = static_cast<unsigned char *>(std::calloc(static_cast<size_t>(ctx->maxcols) + 1, kDescEntry));
  ctx->work = static_cast<unsigned char *>(std::malloc(kBufStep));
  ctx->queue = static_cast<char *>(std::malloc(kBufStep));
  ctx->keyarea = static_cast<unsigned char *>(std::malloc(kKeyArea));
  if (!ctx->cursors || !ctx->descarea || !ctx->work || !ctx->queue || !ctx->keyarea) {
    free_context(ctx);
    return nullptr;
  }
  ctx->worklen = kBufStep;
  ctx->queuelen = kBufStep;
  ctx->wds.CDP = ctx->descarea;
  open_messages(ctx);
  return ctx;
}

// Copies text into the message buffer, cut to MBL - 1 bytes and 0-ended.
void put_message(QDB *q, const char *text, int len) {
  if (!q->MBP || q->MBL <= 0) {
    q->MSL = 0;
    return;
  }
  if (len > q->MBL - 1) len = q->MBL - 1;
  std::memcpy(q->MBP, text, static_cast<size_t>(len));
  q->MBP[len] = '\0';
  q->MSL = static_cast<short>(len);
}

void do_config(QDB *q) {
  if (q->PBL > 0 && q->PBP) QUTPUTENV(reinterpret_cast<const char *>(q->PBP), q->PBL, nullptr);
  auto *ctx = static_cast<ZCTX *>(q->DRV);
  if (!ctx) {
    ctx = make_context(q);
    if (!ctx) {
      QDBERR(q, "%s", "Out of memory", 0);
      return;
    }
    q->DRV = ctx;
  }
  ctx->qdb = q;
  ctx->wds.MBP = q->MBP;
  ctx->wds.MBL = q->MBL;
  std::memset(ctx->slots, 255, sizeof ctx->slots);
  q->ARS = 4;
  q->NRA = ctx->ncursors * 65536 + kVersion;
  q->MNC = ctx->maxcols;
  put_message(q, kIdent, static_cast<int>(std::strlen(kIdent)));
}

void connect_error(QDB *q, const char *text) { QDBERR(q, "%s", text, 0); }

void do_connect(ZCTX *ctx, QDB *q) {
  char text[kConnectMax + 1];
  int len = q->SBP ? q->SBL : 0;
  if (len > kConnectMax) len = kConnectMax;
  if (len < 0) len = 0;
  if (len) std::memcpy(text, q->SBP, static_cast<size_t>(len));
  text[len] = '\0';
  char *fields[4];
  if (QUTSPLIT(text, len, '/', 4, fields) != 3) {
    connect_error(q, "Invalid connect syntax (uid/pwd/datasource)");
    return;
  }
  const char *user = fields[0];
  const char *password = fields[1];
  const char *source = fields[2];
  if (std::strlen(user) > kUserMax) {
    connect_error(q, "Invalid USERID and/or PASSWORD");
    return;
  }
  char ds[kConnectMax + 1];
  const int colon = QUTFSEP(source, static_cast<int>(std::strlen(source)), ds, ':', 1, 0);
  if (colon < 0) {
    connect_error(q, "No DS driver specified");
    return;
  }
  char lib[kConnectMax + 8];
  std::snprintf(lib, sizeof lib, "%.*s", colon, ds);
  for (int j = 0; j < 10; ++j) {
    if (static_cast<int>(std::strlen(kDrivers[j])) == colon && strncasecmp(ds, kDrivers[j], colon) == 0) {
      std::snprintf(lib, sizeof lib, "ODS%d", j);
      break;
    }
  }
  const char *dsname = ds + colon + 1;

  // A data source loaded by an earlier CONNECT is let go first.
  if (ctx->wds.LIB) {
    ds_call(ctx, QDB_FREE);
    q->RET = 0;
    ds_unload(ctx);
  }
  char loadmsg[320];
  void *handle = QDLOPEN(lib, loadmsg);
  if (!handle) {
    char t[400];
    std::snprintf(t, sizeof t, "DLLLOAD: %s", loadmsg);
    connect_error(q, t);
    return;
  }
  void *entry = QDLSYM(handle, "ODSDLL");
  if (!entry) {
    char t[400];
    std::snprintf(t, sizeof t, "Could not find DS driver entry point %s (handle: %p)", "ODSDLL", handle);
    // A library without the entry is of no use: it is let go at once.
    QDLCLOSE(&handle);
    connect_error(q, t);
    return;
  }
  ctx->wds.ENT = entry;
  ctx->wds.LIB = handle;
  ctx->wds.C256 = 256;
  ctx->wds.CMAX = ctx->maxcols;
  ctx->wds.NRA = 0;
  ctx->wds.WBP = nullptr;
  ctx->wds.WBL = 0;
  ds_call(ctx, QDB_CONFIG);
  if (q->RET != 0) return;
  if (ctx->wds.NRA != WDS_VERSION) {
    const int found = ctx->wds.NRA;
    ds_unload(ctx);
    char t[128];
    std::snprintf(t, sizeof t, "DS version mismatch (expected: %s, found: %d)", kDsVersion, found);
    connect_error(q, t);
    return;
  }
  const int ars = ctx->wds.ARS;
  if (ars & 0x100) ctx->options |= ZOPT_MKEYOP;
  if (ars & 0x200) {
    ctx->mergesize = 0;
    q->ARS = 8;
  }
  ctx->blankcmp = (ars & 0x400) != 0;
  if (!*dsname) {
    connect_error(q, "Data Source name is missing");
    return;
  }
  std::snprintf(ctx->dsname, sizeof ctx->dsname, "%s", dsname);
  char login[3 * kConnectMax + 3];
  const int n = std::snprintf(login, sizeof login, "%s/%s/%s", user, password, dsname);
  ctx->wds.WBP = reinterpret_cast<unsigned char *>(login);
  ctx->wds.WBL = n;
  ctx->wds.NRA = 0;
  ds_call(ctx, QDB_CONNECT);
  ctx->wds.WBP = nullptr;
  ctx->wds.WBL = 0;
  std::memset(login, 0, sizeof login);
  if (q->RET != 0) return;
  int k = 0;
  for (; user[k] && k < kUserMax; ++k) ctx->user[k] = static_cast<char>(std::toupper(static_cast<unsigned char>(user[k])));
  ctx->user[k] = '\0';
  // Without a user table every user has all rights; the check against it
  // follows in check_user.
  ctx->rights = ZRIGHT_DBA | ZRIGHT_CONNECT | ZRIGHT_RESOURCE;
  ctx->hasauths = false;
  put_message(q, ctx->user, k);
}

bool yes(const QVAL *v) { return v->len > 0 && v->data[0] == 'Y'; }

// The user's password against the user table: the stored hash's first two
// characters are the salt of the upper-case password's hash. The user's
// rights come from the row; false when there is none or the hash differs,
// or when the user may not connect.
bool ZUTAUTH(ZCTX *ctx, const char *password, QMBENV env) {
  ZCU *cu = &ctx->catcur;
  ctx->internal = true;
  // The name reaches the statement as a value, never as part of its text.
  ZPASQL(ctx, cu, "select U_PASSWORD,U_DBA,U_CONNECT,U_RESOURCE from PUBLIC.OSTRIVA_USERS where U_NAME=?", 0,
         ZPA_SELECT, env);
  if (cu->nparms != 1) QERR1(&ctx->mb, QER_INTERNAL, "ZUTAUTH: user query", env);
  cu->parms[0] = QDAALOC(&ctx->mb, &ctx->request, QDT_CHAR, static_cast<int>(std::strlen(ctx->user)), ctx->user, env);
  ZEXINIT(ctx, cu, env);
  const int got = ZEXMAIN(ctx, cu->plan, cu, env);
  ctx->internal = false;
  if (!got) return false;
  QVAL **row = cu->plan->row;
  if (row[0]->len < 13) return false;
  char salt[3] = {static_cast<char>(row[0]->data[0]), static_cast<char>(row[0]->data[1]), '\0'};
  char hash[14];
  if (!hash_password(password, salt, hash) || std::memcmp(hash, row[0]->data, 13) != 0) return false;
  ctx->rights = (yes(row[1]) ? ZRIGHT_DBA : 0) | (yes(row[2]) ? ZRIGHT_CONNECT : 0) | (yes(row[3]) ? ZRIGHT_RESOURCE : 0);
  return (ctx->rights & (ZRIGHT_DBA | ZRIGHT_CONNECT)) != 0;
}

// Whether the catalog names the table: a source that cannot answer the
// question has none.
bool catalog_has(ZCTX *ctx, QDB *q, const char *text) {
  jmp_buf local;
  volatile bool found = false;
  const short msl = q->MSL;
  if (setjmp(local) == 0) found = ZUTXSQL(ctx, text, ZPA_SELECT, &local);
  ctx->internal = false;
  ctx->mb.errnum = 0;
  if (setjmp(local) == 0) ZEXCLOS(ctx, &ctx->catcur, &local);
  q->RET = 0;
  q->MSL = msl;
  return found;
}

// The user catalog's check of a CONNECT: with a user table the password
// must match; whether the rights table is described is noted (for users who
// are not DBA), its question prepared by the binder when a statement needs
// it, so that a catalog without the rights file still lets users connect.
void check_user(ZCTX *ctx, QDB *q, QMBENV env) {
  if (!catalog_has(ctx, q, "select 'x' from PUBLIC.OSTRIVA_TABLES where T_NAME = 'OSTRIVA_USERS'")) return;
  ctx->hasauths = catalog_has(ctx, q, "select 'x' from PUBLIC.OSTRIVA_TABLES where T_NAME = 'OSTRIVA_AUTHS'");
  char text[kConnectMax + 1];
  int len = q->SBP ? q->SBL : 0;
  if (len > kConnectMax) len = kConnectMax;
  if (len < 0) len = 0;
  if (len) std::memcpy(text, q->SBP, static_cast<size_t>(len));
  text[len] = '\0';
  char *fields[4];
  const bool ok = QUTSPLIT(text, len, '/', 4, fields) == 3 && ZUTAUTH(ctx, fields[1], env);
  std::memset(text, 0, sizeof text);
  ZEXCLOS(ctx, &ctx->catcur, env);
  if (!ok) {
    ctx->rights = 0;
    ctx->hasauths = false;
    ZUTCLAC(ctx, env);
    ctx->wds.OPT = 0;
    ds_call(ctx, QDB_ROLLBACK);
    ds_call(ctx, QDB_RELEASE);
    QDBERR(q, "%s", "Invalid USERID and/or PASSWORD", 0);
    return;
  }
  if (ctx->rights & ZRIGHT_DBA) ctx->hasauths = false;
}

// The view reader, prepared once per connection in its internal cursor. A
// catalog that cannot answer it leaves views unreadable, and the CONNECT
// goes on with its own answer.
void prepare_view_reader(ZCTX *ctx, QDB *q) {
  static const char kReader[] =
      "select V_TEXT from PUBLIC.OSTRIVA_VIEWS where V_OWNER=? and V_NAME=? order by V_SEQ";
  const short msl = q->MSL;
  char saved[64];
  const int keep = msl > 0 && msl < static_cast<int>(sizeof saved) && q->MBP ? msl : 0;
  if (keep) std::memcpy(saved, q->MBP, static_cast<size_t>(keep));
  jmp_buf local;
  ctx->internal = true;
  if (setjmp(local) == 0) {
    ZPASQL(ctx, &ctx->viewcur, kReader, 0, ZPA_SELECT, &local);
  } else if (setjmp(local) == 0) {
    ZEXCLOS(ctx, &ctx->viewcur, &local);
  }
  ctx->internal = false;
  ctx->mb.errnum = 0;
  q->RET = 0;
  q->DEC = 0;
  if (keep) std::memcpy(q->MBP, saved, static_cast<size_t>(keep));
  if (q->MBP && q->MBL > keep) q->MBP[keep] = '\0';
  q->MSL = static_cast<short>(keep);
}

int run_statement(ZCTX *ctx, ZCU *cu, QMBENV env);

// INITSQL: each line of the file is run in the internal cursor; the first
// failure ends the CONNECT with it.
void run_initsql(ZCTX *ctx, QDB *q, QMBENV env) {
  const char *name = std::getenv("OSTRIVA_INITSQL");
  if (!name || !*name) return;
  FILE *f = std::fopen(name, "r");
  if (!f) {
    QDBERR(q, "Could not open INITSQL file '%s'", name, 0);
    return;
  }
  // The file is closed on the error path by the caller's handler.
  ctx->initsql = f;
  char line[512];
  ZCU *cu = ZCURSOR(ctx, -1);
  while (std::fgets(line, sizeof line, f)) {
    int n = static_cast<int>(std::strlen(line));
    if (n > 0 && line[n - 1] == '\n') line[--n] = '\0';
    if (n == 0) continue;
    ZPASQL(ctx, cu, line, n, ZPA_NOTSELECT, env);
    if (cu->state == ZCU_EXECUTABLE) run_statement(ctx, cu, env);
  }
  ctx->initsql = nullptr;
  std::fclose(f);
  ZEXCLOS(ctx, cu, env);
}

void do_command(ZCTX *ctx, QDB *q) {
  ctx->wds.AX1 = q->CMD;
  int v = 0;
  switch (q->CMD) {
    case 11:
      if (!QDBPARO(q, 1, &v)) return;
      if (v) {
        ctx->txmode = ZTX_AUTOCOMMIT;
        if (ctx->txopen) {
          ctx->wds.OPT = 0;
          ctx->wds.WBP = reinterpret_cast<unsigned char *>(q->SBP);
          ctx->wds.WBL = q->SBL;
          ds_call(ctx, QDB_COMMIT);
          ctx->txopen = false;
        }
      } else {
        ctx->txmode = ZTX_EXPLICIT;
      }
      return;
    case 19:
      if (QDBPARO(q, 0, &v)) ctx->fetchlimit = v;
      return;
    case 21:
      q->RET = 1;
      return;
    case 28: {
      char host[256] = "localhost";
      char sys[256];
      if (gethostname(sys, sizeof sys) == 0) {
        sys[sizeof sys - 1] = '\0';
        std::snprintf(host, sizeof host, "%s", sys);
      }
      const int n = static_cast<int>(std::strlen(host));
      put_message(q, host, n);
      if (q->MBP && q->MBL > n) q->MSL = static_cast<short>(n + 1);
      return;
    }
    case 29:
      if (QDBPARO(q, 1, &v)) ctx->qualified = v != 0;
      return;
    default:
      ctx->wds.WBP = reinterpret_cast<unsigned char *>(q->SBP);
      ctx->wds.WBL = q->SBL;
      ds_call(ctx, QDB_COMMAND);
  }
}

// A closed transaction is opened at the data source before a statement
// that reads or writes.
void open_transaction(ZCTX *ctx) {
  if (ctx->txopen) return;
  const int opt = ctx->wds.OPT;
  const short ret = ctx->qdb->RET;
  ctx->wds.OPT = 3;
  ds_call(ctx, QDB_COMMIT);
  // Its answer is not examined.
  ctx->qdb->RET = ret;
  ctx->wds.OPT = opt;
  ctx->txopen = true;
}

void finish_autocommit(ZCTX *ctx, int fnc) {
  if (ctx->txmode != ZTX_AUTOCOMMIT) return;
  ctx->wds.OPT = 0;
  ds_call(ctx, fnc);
  ctx->txopen = false;
}

bool cursor_ok(ZCTX *ctx, QDB *q, ZCU **cu) {
  *cu = ZCURSOR(ctx, q->CUR);
  if (*cu) return true;
  QDBERR(q, "%s", "INVCUR: Invalid cursor", 0);
  return false;
}

// Binds the first parameter set of the block into the cursor's values;
// false (with the answer set) when the descriptor does not match.
bool bind_first(ZCTX *ctx, QDB *q, ZCU *cu, QMBENV env) {
  if (q->PDL == 0) {
    if (cu->nparms > 0) {
      QDBERR(q, "%s", "Expected parameters", 0);
      return false;
    }
    return true;
  }
  if (q->PDL < static_cast<int>(sizeof(QDBPHDR)) || !q->PDP) {
    QDBERR(q, "%s", "Parameter count mismatch", 0);
    return false;
  }
  QDBPHDR h;
  std::memcpy(&h, q->PDP, sizeof h);
  if (h.n != cu->nparms) {
    QDBERR(q, "%s", "Parameter count mismatch", 0);
    return false;
  }
  if (cu->nparms == 0) return true;
  // A statement reopened with new values binds them where the last ones
  // went: its chain does not grow with every execution.
  int size = cu->parmarea ? cu->parmsize : 1024;
  for (;;) {
    auto *area = cu->parmarea && size == cu->parmsize
                     ? cu->parmarea
                     : static_cast<unsigned char *>(QMBALOC(&ctx->mb, &cu->chain, size, env));
    cu->parmarea = area;
    cu->parmsize = size;
    const int r = QDBBIND(q, cu->nparms, cu->parms, 0, size, area);
    if (r >= 0) return true;
    if (r == -2) {
      QDBERR(q, "%s", "Parameter count mismatch", 0);
      return false;
    }
    size += 1024;
  }
}

// The QDBCOLD descriptions of the cursor's output columns and their names
// into out (room bytes); the column count.
int ZEXDESC(ZCU *cu, bool qualified, unsigned char *out, int room) {
  const int n = cu->nout;
  int names = n * static_cast<int>(sizeof(QDBCOLD));
  if (names > room) return -1;
  for (int i = 0; i < n; ++i) {
    const ZDESC &d = cu->outdesc[i];
    char name[100];
    int nl;
    void *it = nullptr;
    ZPL *proj = cu->plan;
    while (proj && proj->kind != ZP_PROJECT) proj = proj->in;
    if (proj && i < proj->ncol) it = proj->items[i];
    if (qualified && it && *static_cast<int *>(it) == ZN_XDATAREF && d.name) {
      const ZCUTAB *t = cu->tabs[QNOATTR(it)[ZDR_QNO]];
      char q[100];
      const int ol = QUTRLEN(t->owner, 30);
      const int tl = QUTRLEN(t->name, 30);
      std::snprintf(q, sizeof q, "%.*s", d.namelen, reinterpret_cast<const char *>(d.name));
      nl = std::snprintf(name, sizeof name, "%.*s%s%.*s.%s", ol, t->owner, ol ? "." : "", tl, t->name, q);
    } else if (d.name && d.namelen > 0) {
      nl = std::snprintf(name, sizeof name, "%.*s", d.namelen, reinterpret_cast<const char *>(d.name));
    } else {
      nl = std::snprintf(name, sizeof name, "EXPR%d", i);
    }
    if (nl > 92) nl = 92;
    if (names + nl > room) return -1;
    QDBCOLD c{};
    c.dty = static_cast<unsigned char>(d.dty == QDT_UNICODE ? QDT_UTF8 : d.dty);
    c.sdty = static_cast<unsigned char>(d.dto);
    c.len = static_cast<unsigned short>(d.mxl);
    c.subtype = static_cast<short>(d.dtd);
    c.prec = static_cast<unsigned char>(d.pre);
    c.scale = static_cast<unsigned char>(d.sca);
    c.flags = static_cast<unsigned char>(d.flg);
    c.namelen = static_cast<unsigned char>(nl);
    std::memcpy(out + sizeof(QDBCOLD) * static_cast<size_t>(i), &c, sizeof c);
    std::memcpy(out + names, name, static_cast<size_t>(nl));
    names += nl;
  }
  return names;
}

// The column record a node names (an XDATAREF, or a COLREF by its id), or
// null; a conversion of a column names that column.
void *column_of(ZCTX *ctx, ZCU *cu, void *n) {
  if (!n) return nullptr;
  const int k = *static_cast<int *>(n);
  if (k == ZN_XDATAREF) return n;
  if (k == ZN_COLREF) {
    for (int q = 0; q < cu->NTB; ++q)
      for (int c = 0; c < cu->tabs[q]->NCO; ++c)
        if (QNOATTR(cu->tabs[q]->cols[c])[ZDR_CUI] == QNOATTR(n)[0]) return cu->tabs[q]->cols[c];
    return nullptr;
  }
  if (k == ZN_BUILTIN && QNOCNT(&ctx->mb, n)[0] >= 1) {
    const int fn = QNOATTR(n)[0];
    if (fn == ZFN_CONVERT || fn == ZFN_TO_CHAR || fn == 2 || fn == 3)
      return column_of(ctx, cu, QNOLISTS(&ctx->mb, n)[0][0]);
  }
  return nullptr;
}

void describe_parm(void *col, void *parm, QDBCOLD *d, int n) {
  if (!col || !parm || *static_cast<int *>(parm) != ZN_PARM) return;
  const int i = QNOATTR(parm)[0];
  if (i < 0 || i >= n) return;
  const int *a = QNOATTR(col);
  d[i].dty = static_cast<unsigned char>(a[ZDR_DTY]);
  d[i].sdty = static_cast<unsigned char>(a[ZDR_DTO]);
  d[i].subtype = static_cast<short>(a[ZDR_DTD]);
  d[i].len = static_cast<unsigned short>(a[ZDR_MXL]);
  d[i].prec = static_cast<unsigned char>(a[ZDR_PRE]);
  d[i].scale = static_cast<unsigned char>(a[ZDR_SCA]);
  d[i].flags = static_cast<unsigned char>(a[ZDR_FLG]);
}

// Every parameter standing next to a column in the tree takes the
// column's description.
void parms_next_to_columns(ZCTX *ctx, ZCU *cu, void *n, QDBCOLD *d, int np) {
  if (!n) return;
  const int k = *static_cast<int *>(n);
  if (k < 0 || k >= ZN_NKINDS || k == QNO_CONST || k == QNO_IDENT || k == ZN_XDATAREF) return;
  void **kids = QNOKIDS(&ctx->mb, n);
  if ((k >= ZN_LES && k <= ZN_GEQ) || k == ZN_LIKE || k == ZN_MOVE || k == ZN_IN) {
    void *l = kids[0];
    void *r = kids[1];
    describe_parm(column_of(ctx, cu, l), r, d, np);
    describe_parm(column_of(ctx, cu, r), l, d, np);
    if (k == ZN_IN && r && *static_cast<int *>(r) == ZN_VALLIST)
      for (int i = 0; i < QNOCNT(&ctx->mb, r)[0]; ++i)
        describe_parm(column_of(ctx, cu, l), QNOLISTS(&ctx->mb, r)[0][i], d, np);
  }
  const unsigned char *desc = ctx->mb.ntdesc + 3 * k;
  for (int l = 0; l < desc[1]; ++l) {
    void **arr = QNOLISTS(&ctx->mb, n)[l];
    for (int i = 0; arr && i < QNOCNT(&ctx->mb, n)[l]; ++i) parms_next_to_columns(ctx, cu, arr[i], d, np);
  }
  for (int c = 0; c < desc[2]; ++c) parms_next_to_columns(ctx, cu, kids[c], d, np);
}

void parms_of_cursor(ZCTX *ctx, ZCU *cu, QDBCOLD *d, int np) {
  parms_next_to_columns(ctx, cu, cu->root, d, np);
  for (int i = 0; i < cu->NSQ; ++i)
    if (cu->subq[i]) parms_of_cursor(ctx, cu->subq[i], d, np);
}

// One description per parameter: text of 240 with the name "Parm%d",
// unless it stands next to a column, whose description it takes.
int ZUTDEPA(ZCTX *ctx, ZCU *cu, unsigned char *out, int room, QMBENV env) {
  const int n = cu->nparms;
  int names = n * static_cast<int>(sizeof(QDBCOLD));
  if (names > room) return -1;
  auto *d = static_cast<QDBCOLD *>(QMBALOC(&ctx->mb, &ctx->request, static_cast<int>(sizeof(QDBCOLD)) * (n + 1), env));
  for (int i = 0; i < n; ++i) {
    d[i] = QDBCOLD{};
    d[i].dty = QDT_CHAR;
    d[i].sdty = QDT_CHAR;
    d[i].len = 240;
    d[i].flags = 1;
  }
  parms_of_cursor(ctx, cu, d, n);
  for (int i = 0; i < n; ++i) {
    char name[16];
    const int nl = std::snprintf(name, sizeof name, "Parm%d", i);
    if (names + nl > room) return -1;
    d[i].namelen = static_cast<unsigned char>(nl);
    std::memcpy(out + sizeof(QDBCOLD) * static_cast<size_t>(i), &d[i], sizeof d[i]);
    std::memcpy(out + names, name, static_cast<size_t>(nl));
    names += nl;
  }
  return names;
}

void do_open(ZCTX *ctx, QDB *q, ZCU *cu, QMBENV env) {
  if (ctx->txmode == ZTX_EXPLICIT) open_transaction(ctx);
  ZPASQL(ctx, cu, q->SBP, q->SBL, ZPA_SELECT, env);
  if (cu->nout > ctx->maxcols) {
    const int n = cu->nout;
    ZEXCLOS(ctx, cu, env);
    QDBERR(q, QECQDB(27), "", n);
    return;
  }
  const int used = q->RBP ? ZEXDESC(cu, ctx->qualified, q->RBP, q->RBS) : 0;
  if (used < 0) {
    ZEXCLOS(ctx, cu, env);
    QDBERR(q, QECQDB(27), "", cu->nout);
    return;
  }
  q->NCO = static_cast<short>(cu->nout);
  q->RBL = used;
  if (q->FNC == QDB_DESCRIBE) {
    ZEXCLOS(ctx, cu, env);
    return;
  }
  q->NRA = q->RBS;
  if (bind_first(ctx, q, cu, env)) ZEXINIT(ctx, cu, env);
}

// The current output row of the cursor, each value converted to its
// column's described type, encoded into out (room bytes): the length, or
// -1 when it does not fit.
int encode_row(ZCTX *ctx, ZCU *cu, unsigned char *out, int room, QMBENV env) {
  ZPL *p = cu->plan;
  int pos = 0;
  for (int i = 0; i < cu->nout; ++i) {
    const ZDESC &d = cu->outdesc[i];
    QVAL *v = p->row[i];
    if (v->len && v->dty != d.dty && !(v->dty == QDT_INT2 && d.dty == QDT_INT)) {
      QVAL *c = ZEXCONV(ctx, v, d.dty, env);
      if (!c) {
        char t[128];
        std::snprintf(t, sizeof t, "ZEXMOVE: Desc(dty: %d, len: %d), Act(dty: %d, len: %d)", d.dty, d.mxl, v->dty, v->len);
        QERR1(&ctx->mb, QER_INTERNAL, t, env);
      }
      v = c;
    }
    if (v->len > d.mxl) {
      char t[128];
      std::snprintf(t, sizeof t, "ZEXMOVE: Desc(dty: %d, len: %d), Act(dty: %d, len: %d)", d.dty, d.mxl, v->dty, v->len);
      QERR1(&ctx->mb, QER_INTERNAL, t, env);
    }
    if (ctx->options & ZOPT_EXPR) std::fprintf(ctx->log, "DEST(%s): dty: %d\n", ZNMDA[ZN_XOUTCOL], d.dty);
    if (!QDBRPUT(out, room, &pos, v->len ? v->data : nullptr, v->len)) return -1;
  }
  return pos;
}

// The bytes a row takes at most: each value its length and 3 length bytes.
int row_room(ZCU *cu) {
  int n = 0;
  for (int i = 0; i < cu->nout; ++i) n += cu->outdesc[i].mxl + 3;
  return n;
}

void do_fetchnext(ZCTX *ctx, QDB *q, ZCU *cu, QMBENV env) {
  if (cu->state != ZCU_EXECUTABLE || ZPAISSEL(cu->kind) == false || !cu->plan) {
    QDBERR(q, "%s", "Cursor not fetchable (DDL auto-closed?)", 0);
    return;
  }
  if (!cu->started) ZEXINIT(ctx, cu, env);
  q->NRA = 0;
  q->RBL = 0;
  const int room = q->RBP ? q->RBS : 0;
  int used = 0;
  int rows = 0;
  int limit = ctx->fetchlimit;
  bool full = false;
  if (cu->pend) {
    if (cu->pendlen > room) {
      QDBERR(q, "%s", "FETCHOVER: Fetch buffer overflow", 0);
      return;
    }
    std::memcpy(q->RBP, cu->pend, static_cast<size_t>(cu->pendlen));
    used = cu->pendlen;
    cu->pend = nullptr;
    cu->pendlen = 0;
    ++rows;
  }
  while (rows < q->NRE && !cu->ended) {
    const time_t start = time(nullptr);
    const bool timed = limit > 0 && rows == 0;
    if (timed) ZEXALARM(limit);
    const int got = ZEXMAIN(ctx, cu->plan, cu, env);
    if (timed) ZEXALARM(0);
    if (!got) {
      cu->ended = true;
      break;
    }
    int n = encode_row(ctx, cu, q->RBP + used, room - used, env);
    if (n < 0) {
      // The row is kept for the next FETCHNEXT; alone it must fit.
      const int want = row_room(cu);
      auto *buf = static_cast<unsigned char *>(QMBALOC(&ctx->mb, &cu->run, want, env));
      n = encode_row(ctx, cu, buf, want, env);
      if (rows == 0 || n > room) {
        QDBERR(q, "%s", "FETCHOVER: Fetch buffer overflow", 0);
        return;
      }
      cu->pend = buf;
      cu->pendlen = n;
      full = true;
      QMBFREE(&ctx->mb, &ctx->rowchain, env);
      break;
    }
    used += n;
    ++rows;
    QMBFREE(&ctx->mb, &ctx->rowchain, env);
    if (ctx->fetchlimit > 0) {
      limit -= static_cast<int>(time(nullptr) - start);
      if (limit <= 0) {
        full = true;
        break;
      }
    }
  }
  q->NRA = rows;
  q->RBL = used;
  if (rows < q->NRE && !full) {
    q->ARS = 1;
    ZEXEOSC(ctx, cu->plan, env);
    QMBFREE(&ctx->mb, &cu->run, env);
  } else {
    q->ARS = 0;
  }
}

// The cursor's statement run once: its rows affected.
int run_statement(ZCTX *ctx, ZCU *cu, QMBENV env) {
  ZEXINIT(ctx, cu, env);
  if (cu->plan) ZEXMAIN(ctx, cu->plan, cu, env);
  QMBFREE(&ctx->mb, &ctx->rowchain, env);
  return cu->rows;
}

// Binds parameter set number k of the block into the work buffer, which
// grows until the set fits; the offset of the next set, or -2.
int bind_set(ZCTX *ctx, QDB *q, ZCU *cu, int pos) {
  for (;;) {
    const int r = QDBBIND(q, cu->nparms, cu->parms, pos, ctx->worklen, ctx->work);
    if (r != -1) return r;
    if (!QMEGROW(reinterpret_cast<void **>(&ctx->work), ctx->worklen, ctx->worklen + kBufStep)) return -3;
    ctx->worklen += kBufStep;
  }
}

void do_exec2(ZCTX *ctx, QDB *q, ZCU *cu, bool pexec, QMBENV env, void *rowid = nullptr) {
  if (cu->state != ZCU_EXECUTABLE) {
    QDBERR(q, "%s", "Cursor not executable (DDL auto-closed?)", 0);
    return;
  }
  if (ctx->txmode != ZTX_NONE) open_transaction(ctx);
  QDBPHDR h{};
  if (q->PDL >= static_cast<int>(sizeof h) && q->PDP) std::memcpy(&h, q->PDP, sizeof h);
  const int given = pexec ? cu->nparms - 1 : cu->nparms;
  if (q->PDL != 0 && !pexec && h.n != cu->nparms) {
    QDBERR(q, "%s", "Parameter count mismatch", 0);
    return;
  }
  if (q->PDL == 0 && given > 0) {
    QDBERR(q, "%s", "Expected parameters", 0);
    return;
  }
  if (cu->stmtkind == 2) {
    // A data-definition statement closes every other cursor first.
    for (int i = 0; i < ctx->ncursors; ++i)
      if (&ctx->cursors[i + 1] != cu) ZEXCLOS(ctx, &ctx->cursors[i + 1], env);
  }
  int total = 0;
  const int sets = q->PDL != 0 && given > 0 ? (h.dims > 0 ? h.dims : 1) : 1;
  int pos = 0;
  for (int s = 0; s < sets; ++s) {
    if (q->PDL != 0 && given > 0) {
      const int saved = cu->nparms;
      cu->nparms = given;
      const int r = bind_set(ctx, q, cu, pos);
      cu->nparms = saved;
      if (r == -3) {
        QDBERR(q, "%s", "Out of memory", 0);
        return;
      }
      if (r < 0) {
        QDBERR(q, "%s", "Parameter count mismatch", 0);
        return;
      }
      pos = r;
    }
    if (rowid && cu->nparms > 0) cu->parms[cu->nparms - 1] = rowid;
    total += run_statement(ctx, cu, env);
  }
  cu->rows = total;
  q->NRA = total;
  // Statements the request left behind run in the same cursor.
  if (ctx->queueused > 0) {
    int at = 0;
    while (at < ctx->queueused) {
      const char *text = ctx->queue + at;
      const int len = static_cast<int>(std::strlen(text));
      at += len + 1;
      ctx->internal = true;
      ZPASQL(ctx, cu, text, len, ZPA_NOTSELECT, env);
      run_statement(ctx, cu, env);
    }
    ctx->internal = false;
    ctx->queueused = 0;
    ZEXCLOS(ctx, cu, env);
  }
  finish_autocommit(ctx, QDB_COMMIT);
}

// The positioned cursor's current row identifier (the last column of its
// first table's row buffer), which the statement's last parameter takes.
void *QDBBRID(ZCU *pos, ZCU *stmt) {
  if (pos->NTB == 0 || stmt->nparms == 0) return nullptr;
  ZCUTAB *t = pos->tabs[0];
  return ZEXCOLV(pos, 0, t->NCO - 1);
}

void do_pexec(ZCTX *ctx, QDB *q, QMBENV env) {
  ZCU *pos = nullptr;
  if (!cursor_ok(ctx, q, &pos)) return;
  if (pos->state == ZCU_FREE) {
    QDBERR(q, "%s", "PEXEC cursor not valid", 0);
    return;
  }
  int n = 0;
  if (q->PDL >= static_cast<int>(sizeof(QDBPHDR)) && q->PDP) {
    QDBPHDR h;
    std::memcpy(&h, q->PDP, sizeof h);
    n = h.n;
  }
  char tail[32];
  const int tl = std::snprintf(tail, sizeof tail, " where ROWID=:%d", n + 1);
  const int sl = q->SBP && q->SBL > 0 ? q->SBL : 0;
  // The text and its clause must fit the work buffer, which grows for it.
  if (sl + tl + 1 > ctx->worklen) {
    const int want = (sl + tl + 1 + kBufStep - 1) / kBufStep * kBufStep;
    if (!QMEGROW(reinterpret_cast<void **>(&ctx->work), ctx->worklen, want)) {
      QDBERR(q, "%s", "Out of memory", 0);
      return;
    }
    ctx->worklen = want;
  }
  char *text = reinterpret_cast<char *>(ctx->work);
  if (sl) std::memcpy(text, q->SBP, static_cast<size_t>(sl));
  std::memcpy(text + sl, tail, static_cast<size_t>(tl) + 1);
  ZCU *cu = ZCURSOR(ctx, -1);
  ctx->wds.AX2 = pos->NTB > 0 ? pos->tabs[0]->CUR : -1;
  ZPASQL(ctx, cu, text, sl + tl, ZPA_NOTSELECT, env);
  do_exec2(ctx, q, cu, true, env, QDBBRID(pos, cu));
}

// The send part of the block into the log, with the passwords of a
// CONNECT text and of SET PASSWORD and IDENTIFIED BY as asterisks.
void dump_request(ZCTX *ctx, const QDB *q) {
  QDB copy = *q;
  char masked[4096];
  if (q->SBP && q->SBL > 0 && q->SBL < static_cast<int>(sizeof masked)) {
    std::memcpy(masked, q->SBP, static_cast<size_t>(q->SBL));
    masked[q->SBL] = '\0';
    auto blank_word = [&](char *p) {
      while (*p == ' ') ++p;
      while (*p && *p != ' ' && *p != ';') *p++ = '*';
    };
    if (q->FNC == QDB_CONNECT) {
      char *a = std::strchr(masked, '/');
      char *b = a ? std::strchr(a + 1, '/') : nullptr;
      if (b)
        for (char *p = a + 1; p < b; ++p) *p = '*';
    } else {
      for (char *p = masked; *p; ++p) {
        if (strncasecmp(p, "IDENTIFIED BY", 13) == 0) blank_word(p + 13);
        if (strncasecmp(p, "SET PASSWORD", 12) == 0) {
          // SET PASSWORD old new: both words hidden.
          char *w = p + 12;
          while (*w == ' ') ++w;
          blank_word(w);
          while (*w && *w != ' ') ++w;
          blank_word(w);
        }
      }
    }
    copy.SBP = masked;
  } else if (q->FNC == QDB_CONNECT) {
    copy.SBP = nullptr;
    copy.SBL = 0;
  }
  QDBDUMP(&copy, ctx->log, 1);
}

// The answer of an engine error that jumped back to the request.
void report_error(ZCTX *ctx, QDB *q) {
  const int num = ctx->mb.errnum;
  if (num == 0) {
    q->RET = static_cast<short>(ctx->wds.RET);
    q->DEC = ctx->wds.DEC;
    q->MSL = static_cast<short>(ctx->wds.MSL);
  } else {
    q->RET = 2;
    q->DEC = -num;
    put_message(q, ctx->mb.msg, ctx->mb.msglen);
  }
  if ((ctx->options & ZOPT_ERROR) && ctx->log) {
    std::fprintf(ctx->log, "%.*s\n\n", q->MSL, q->MBP ? q->MBP : "");
    std::fflush(ctx->log);
  }
  if (ctx->txmode == ZTX_AUTOCOMMIT) {
    const short ret = q->RET;
    const int dec = q->DEC;
    const short msl = q->MSL;
    ctx->wds.OPT = 0;
    ctx->wds.FNC = QDB_ROLLBACK;
    auto entry = reinterpret_cast<DsEntry>(ctx->wds.ENT);
    (entry ? entry : WDSS)(&ctx->wds);
    ctx->txopen = false;
    q->RET = ret;
    q->DEC = dec;
    q->MSL = msl;
  }
}

void dispatch(ZCTX *ctx, QDB *q, QMBENV env) {
  ZCU *cu = nullptr;
  switch (q->FNC) {
    case QDB_CONFIG:
      do_config(q);
      return;
    case QDB_CONNECT:
      ZEXCLOS(ctx, &ctx->viewcur, env);
      ZEXCLOS(ctx, &ctx->catcur, env);
      do_connect(ctx, q);
      if (q->RET != 0) return;
      check_user(ctx, q, env);
      if (q->RET != 0) return;
      put_message(q, ctx->user, static_cast<int>(std::strlen(ctx->user)));
      prepare_view_reader(ctx, q);
      run_initsql(ctx, q, env);
      return;
    case QDB_RELEASE:
      ipc_unload(ctx);
      ZUTCLAC(ctx, env);
      ds_call(ctx, QDB_RELEASE);
      return;
    case QDB_COMMIT:
    case QDB_ROLLBACK:
      ctx->txopen = (q->OPT & 3) != 0;
      ds_call(ctx, q->FNC);
      return;
    case QDB_OPEN:
    case QDB_POPEN:
    case QDB_DESCRIBE:
      if (!cursor_ok(ctx, q, &cu)) return;
      do_open(ctx, q, cu, env);
      return;
    case QDB_OPENFETCH:
      if (!cursor_ok(ctx, q, &cu)) return;
      if (ctx->txmode == ZTX_EXPLICIT) open_transaction(ctx);
      if (cu->state == ZCU_EXECUTABLE && !bind_first(ctx, q, cu, env)) return;
      if (cu->state == ZCU_EXECUTABLE) ZEXINIT(ctx, cu, env);
      do_fetchnext(ctx, q, cu, env);
      return;
    case QDB_FETCH:
    case QDB_FETCHNEXT:
      if (!cursor_ok(ctx, q, &cu)) return;
      if (q->FNC == QDB_FETCH && ctx->txmode == ZTX_EXPLICIT) open_transaction(ctx);
      if (q->FNC == QDB_FETCH && cu->state == ZCU_EXECUTABLE) ZEXINIT(ctx, cu, env);
      do_fetchnext(ctx, q, cu, env);
      return;
    case QDB_CLOSE:
      if (!cursor_ok(ctx, q, &cu)) return;
      ZEXCLOS(ctx, cu, env);
      return;
    case QDB_EXEC:
      if (!cursor_ok(ctx, q, &cu)) return;
      ZPASQL(ctx, cu, q->SBP, q->SBL, ZPA_NOTSELECT, env);
      do_exec2(ctx, q, cu, false, env);
      return;
    case QDB_EXEC2:
      if (!cursor_ok(ctx, q, &cu)) return;
      do_exec2(ctx, q, cu, false, env);
      return;
    case QDB_PEXEC:
      do_pexec(ctx, q, env);
      return;
    case QDB_COMMAND:
      do_command(ctx, q);
      return;
    case QDB_DESCPARMS:
      if (!cursor_ok(ctx, q, &cu)) return;
      ZPASQL(ctx, cu, q->SBP, q->SBL, ZPA_ANY, env);
      q->NCO = static_cast<short>(cu->nparms);
      q->RBL = q->RBP ? ZUTDEPA(ctx, cu, q->RBP, q->RBS, env) : 0;
      if (q->RBL < 0) {
        q->RBL = 0;
        QDBERR(q, QECQDB(27), "", cu->nparms);
      }
      return;
    case QDB_IPC:
      QDBIPC(q, &ctx->ipc);
      return;
    default:
      // CANCEL, EXIO, EXIO2, BLOB, FILE and the data-source codes.
      ctx->wds.WBL = q->SBL;
      ctx->wds.WBP = reinterpret_cast<unsigned char *>(q->SBP);
      ds_call(ctx, q->FNC);
      return;
  }
}

void do_free(ZCTX *ctx, QDB *q, QMBENV env) {
  ipc_unload(ctx);
  // The cursors go while the data source is still there to close them.
  ZUTCLAC(ctx, env);
  ds_call(ctx, QDB_FREE);
  ds_unload(ctx);
  free_context(ctx);
  q->DRV = nullptr;
}

}  // namespace

ZLR4_EXPORT int QDBVER(void) { return kVersion; }

ZLR4_EXPORT int QDBDLL(QDB *q) {
  if (!q) return 0;
  // The engine keeps process-wide state (the optimiser's work lists, the
  // parser, the alarm): one request at a time in the process, whichever
  // thread or driver sends it.
  static std::recursive_mutex serial;
  std::lock_guard<std::recursive_mutex> hold(serial);
  auto *ctx = static_cast<ZCTX *>(q->DRV);
  if (!ctx) {
    if (q->FNC != QDB_CONFIG) {
      QDBERR(q, "%s", "Not configured", 0);
      return 0;
    }
    q->MSL = 0;
    q->ARS = 0;
    q->NCO = 0;
    q->RET = 0;
    q->RBL = 0;
    do_config(q);
    return 0;
  }
  // Every request starts afresh; a negative error number (a retry asked
  // for by the optimiser) comes back here, once.
  ctx->tmprestarted = false;
  for (;;) {
    ctx->qdb = q;
    ctx->wds.FNC = q->FNC;
    ctx->wds.VFN = q->FNC;
    ctx->wds.OPT = q->OPT;
    ctx->wds.MBP = q->MBP;
    ctx->wds.MBL = q->MBL;
    ctx->mb.errnum = 0;
    ctx->internal = false;
    ctx->queueused = 0;
    if (ctx->options & ZOPT_QDB) dump_request(ctx, q);
    jmp_buf env;
    q->MSL = 0;
    q->ARS = 0;
    q->NCO = 0;
    q->RET = 0;
    q->RBL = 0;
    if (setjmp(env) == 0) {
      QMBFREE(&ctx->mb, &ctx->request, &env);
      if (q->FNC == QDB_FREE) {
        do_free(ctx, q, &env);
        return 0;
      }
      dispatch(ctx, q, &env);
      if (q->RET == 2 && ctx->txmode == ZTX_AUTOCOMMIT && q->FNC != QDB_ROLLBACK) {
        // A failed request of the dispatch itself.
        const short ret = q->RET;
        const int dec = q->DEC;
        const short msl = q->MSL;
        ctx->wds.OPT = 0;
        ctx->wds.FNC = QDB_ROLLBACK;
        (reinterpret_cast<DsEntry>(ctx->wds.ENT))(&ctx->wds);
        ctx->txopen = false;
        q->RET = ret;
        q->DEC = dec;
        q->MSL = msl;
      }
      return 0;
    }
    // A fetch that failed under its time limit leaves no alarm behind.
    ZEXALARM(0);
    QMBFREE(&ctx->mb, &ctx->rowchain, &env);
    if (ctx->initsql) {
      std::fclose(ctx->initsql);
      ctx->initsql = nullptr;
    }
    if (ctx->mb.errnum < 0) continue;
    report_error(ctx, q);
    return 0;
  }
}
