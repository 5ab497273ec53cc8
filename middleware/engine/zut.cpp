// The engine's own catalog statements: the statement queue, internal
// statements run at once, password hashes, and the statements of GRANT,
// REVOKE and SET PASSWORD over the user and rights tables.
#include <crypt.h>
#include <setjmp.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "middleware/engine/internal/zex.h"
#include "middleware/engine/internal/znodes.h"
#include "middleware/engine/internal/zpl.h"
#include "qm/qerr.h"
#include "qm/qnode.h"

namespace {

constexpr int kQueueStep = 4096;
constexpr int kName = 30;

int attr(void *n, int i) { return QNOATTR(n)[i]; }
void *kid(ZCTX *ctx, void *n, int k) { return QNOKIDS(&ctx->mb, n)[k]; }

// A statement text being built; names are far shorter than its room, so
// that only a view piece could come near it.
struct Text {
  char buf[1200];
  int n = 0;
  void add(const char *s) { add(s, static_cast<int>(std::strlen(s))); }
  void add(const char *s, int len) {
    if (n + len >= static_cast<int>(sizeof buf)) len = static_cast<int>(sizeof buf) - 1 - n;
    std::memcpy(buf + n, s, static_cast<size_t>(len));
    n += len;
    buf[n] = '\0';
  }
  // The body of a string literal: each quote byte doubled.
  void lit(const char *s, int len, char quote = '\'') {
    for (int i = 0; i < len && n + 2 < static_cast<int>(sizeof buf); ++i) {
      if (s[i] == quote) buf[n++] = quote;
      buf[n++] = s[i];
    }
    buf[n] = '\0';
  }
  void lit(const char *s) { lit(s, static_cast<int>(std::strlen(s))); }
};

int trimmed(const char *s, int max) {
  int n = max;
  while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\0')) --n;
  return n;
}

// An identifier node's name without trailing blanks, 0-ended.
void ident(const void *node, char out[kName + 1]) {
  const auto *id = static_cast<const QNOIDENT *>(node);
  const int n = trimmed(id->name, kName);
  std::memcpy(out, id->name, static_cast<size_t>(n));
  out[n] = '\0';
}


// A fresh salt: an upper-case letter by the time, a lower-case letter by
// the time mixed with a value that changes at every call.
void fresh_salt(char salt[3]) {
  static std::atomic<unsigned> counter;
  const unsigned t = static_cast<unsigned>(std::time(nullptr));
  const unsigned calls = ++counter;
  salt[0] = static_cast<char>('A' + t % 26);
  salt[1] = static_cast<char>('a' + (t / 26 + calls * 7u) % 26);
  salt[2] = '\0';
}

void new_hash(ZCTX *ctx, const char *password, char out[14], QMBENV env) {
  char salt[3];
  fresh_salt(salt);
  if (!hash_password(password, salt, out)) QERR1(&ctx->mb, QER_INTERNAL, "ZUTAUTH: crypt", env);
}

// Runs an internal statement whose failure is an answer, not an error of
// the request: the block's message and return code are left as they were.
bool try_xsql(ZCTX *ctx, const char *text, int kind, int *got) {
  QDB *q = ctx->qdb;
  const short ret = q ? q->RET : 0, msl = q ? q->MSL : 0;
  const int dec = q ? q->DEC : 0;
  jmp_buf local;
  volatile bool ok = false;
  volatile int rows = 0;
  if (setjmp(local) == 0) {
    rows = ZUTXSQL(ctx, text, kind, &local);
    ok = true;
  }
  ctx->internal = false;
  ctx->mb.errnum = 0;
  if (q) {
    q->RET = ret;
    q->MSL = msl;
    q->DEC = dec;
  }
  if (got) *got = rows;
  return ok;
}

bool is_public(const char *name) { return std::strcmp(name, "PUBLIC") == 0; }

// GRANT and REVOKE of rights: a user row for GRANT … IDENTIFIED BY, the
// right columns set to "Y" or "N" otherwise.
void rights(ZCTX *ctx, void *n, bool grant, QMBENV env) {
  char user[kName + 1];
  ident(kid(ctx, n, 0), user);
  if (is_public(user)) QERR2(&ctx->mb, 15, "Authorization", "GRANT/REVOKE to/from PUBLIC illegal", env);
  const int bits = attr(n, 0);
  Text t;
  void *pw = grant ? kid(ctx, n, 1) : nullptr;
  if (pw) {
    char password[kName + 1];
    ident(pw, password);
    char hash[14];
    new_hash(ctx, password, hash, env);
    std::memset(password, 0, sizeof password);
    t.add("insert into PUBLIC.OSTRIVA_USERS values('");
    t.lit(user);
    t.add("','");
    t.lit(hash);
    char tail[32];
    std::snprintf(tail, sizeof tail, "','%c','%c','%c')", bits & 1 ? 'Y' : 'N', bits & 2 ? 'Y' : 'N',
                  bits & 4 ? 'Y' : 'N');
    t.add(tail);
  } else {
    const char yn = grant ? 'Y' : 'N';
    static const char *const kCols[3] = {"U_DBA='%c',", "U_CONNECT='%c',", "U_RESOURCE='%c',"};
    t.add("update PUBLIC.OSTRIVA_USERS set ");
    for (int b = 0; b < 3; ++b) {
      if (!(bits & (1 << b))) continue;
      char set[32];
      std::snprintf(set, sizeof set, kCols[b], yn);
      t.add(set);
    }
    if (t.buf[t.n - 1] == ',') t.buf[--t.n] = '\0';
    t.add(" where U_NAME='");
    t.lit(user);
    t.add("'");
  }
  ZUTASQL(ctx, t.buf, t.n, env);
  std::memset(t.buf, 0, sizeof t.buf);
}

// SET PASSWORD old new: the old one must hash to the connected user's row.
void password(ZCTX *ctx, void *n, QMBENV env) {
  char oldpw[kName + 1], newpw[kName + 1];
  ident(kid(ctx, n, 0), oldpw);
  ident(kid(ctx, n, 1), newpw);
  Text t;
  t.add("select U_PASSWORD from PUBLIC.OSTRIVA_USERS where U_NAME='");
  t.lit(ctx->user);
  t.add("'");
  int got = 0;
  bool match = false;
  if (try_xsql(ctx, t.buf, ZPA_SELECT, &got) && got) {
    const QVAL *v = ctx->catcur.plan->row[0];
    if (v->len >= 13) {
      char salt[3] = {static_cast<char>(v->data[0]), static_cast<char>(v->data[1]), '\0'};
      char hash[14];
      match = hash_password(oldpw, salt, hash) && std::memcmp(hash, v->data, 13) == 0;
    }
  }
  std::memset(oldpw, 0, sizeof oldpw);
  ZEXCLOS(ctx, &ctx->catcur, env);
  if (!match) {
    std::memset(newpw, 0, sizeof newpw);
    QERR0(&ctx->mb, 41, env);
  }
  char hash[14];
  new_hash(ctx, newpw, hash, env);
  std::memset(newpw, 0, sizeof newpw);
  Text u;
  u.add("update PUBLIC.OSTRIVA_USERS set U_PASSWORD='");
  u.lit(hash);
  u.add("' where U_NAME='");
  u.lit(ctx->user);
  u.add("'");
  ZUTASQL(ctx, u.buf, u.n, env);
}

// GRANT2 and REVOKE2: table privileges changed at once.
void privileges(ZCTX *ctx, void *n, bool grant, QMBENV env) {
  void *table = kid(ctx, n, 0);
  char owner[kName + 1], name[kName + 1];
  if (void *o = kid(ctx, table, 1))
    ident(o, owner);
  else
    std::snprintf(owner, sizeof owner, "%s", ctx->user);
  ident(kid(ctx, table, 2), name);
  const int bits = attr(n, 0);
  const int nu = QNOCNT(&ctx->mb, n)[0];
  void **users = QNOLISTS(&ctx->mb, n)[0];
  for (int i = 0; i < nu; ++i) {
    char user[kName + 1];
    ident(users[i], user);
    Text t;
    if (!is_public(user)) {
      t.add("select 'x' from PUBLIC.OSTRIVA_USERS where U_NAME='");
      t.lit(user);
      t.add("'");
      if (!ZUTXSQL(ctx, t.buf, ZPA_SELECT, env)) QERR1L(&ctx->mb, 36, static_cast<int>(std::strlen(user)), user, env);
    }
    Text where;
    where.add(" where A_USER='");
    where.lit(user);
    where.add("' and A_OWNER='");
    where.lit(owner);
    where.add("'and A_TABLE='");
    where.lit(name);
    where.add("'");
    if (!grant && bits == 15) {
      Text d;
      d.add("delete from PUBLIC.OSTRIVA_AUTHS");
      d.add(where.buf, where.n);
      ZUTXSQL(ctx, d.buf, ZPA_NOTSELECT, env);
      continue;
    }
    if (grant) {
      Text ins;
      ins.add("insert into PUBLIC.OSTRIVA_AUTHS values ('");
      ins.lit(user);
      ins.add("',NULL,'");
      ins.lit(owner);
      ins.add("','");
      ins.lit(name);
      ins.add("','N','N','N','N')");
      try_xsql(ctx, ins.buf, ZPA_NOTSELECT, nullptr);  // a row already there is kept
    }
    static const char *const kCols[4] = {"A_SELECT", "A_INSERT", "A_UPDATE", "A_DELETE"};
    Text u;
    u.add("update PUBLIC.OSTRIVA_AUTHS SET ");
    bool first = true;
    for (int b = 0; b < 4; ++b) {
      if (!(bits & (1 << b))) continue;
      if (!first) u.add(",");
      first = false;
      u.add(kCols[b]);
      u.add(grant ? "='Y'" : "='N'");
    }
    u.add(where.buf, where.n);
    ZUTXSQL(ctx, u.buf, ZPA_NOTSELECT, env);
  }
  ZEXCLOS(ctx, &ctx->catcur, env);
}

}  // namespace

bool hash_password(const char *password, const char *salt, char out[14]) {
  char upper[kName + 1];
  int n = 0;
  for (; password[n] && n < kName; ++n)
    upper[n] = static_cast<char>(std::toupper(static_cast<unsigned char>(password[n])));
  while (n > 0 && upper[n - 1] == ' ') --n;
  upper[n] = '\0';
  // crypt_rn rather than crypt_r: the same hash, null on failure, and not
  // one the sanitizers' runtime intercepts, whose interceptor has no real
  // function to call when libcrypt arrives later with this library.
  struct crypt_data data;
  std::memset(&data, 0, sizeof data);
  const char *hash = crypt_rn(upper, salt, &data, static_cast<int>(sizeof data));
  std::memset(upper, 0, sizeof upper);
  const bool ok = hash && std::strlen(hash) == 13;
  if (ok) std::memcpy(out, hash, 14);
  std::memset(&data, 0, sizeof data);
  return ok;
}

void ZUTASQL(ZCTX *ctx, const char *text, int len, QMBENV env) {
  if (len == 0) len = static_cast<int>(std::strlen(text));
  if (ctx->queueused + len + 1 > ctx->queuelen) {
    const int want = ctx->queueused + len + 1 + kQueueStep;
    char *grown = static_cast<char *>(std::realloc(ctx->queue, static_cast<size_t>(want)));
    if (!grown) QERR0(&ctx->mb, 1, env);
    ctx->queue = grown;
    ctx->queuelen = want;
  }
  std::memcpy(ctx->queue + ctx->queueused, text, static_cast<size_t>(len));
  ctx->queueused += len;
  ctx->queue[ctx->queueused++] = '\0';
}

int ZUTXSQL(ZCTX *ctx, const char *text, int kind, QMBENV env) {
  ZCU *cu = &ctx->catcur;
  ctx->internal = true;
  ZPASQL(ctx, cu, text, 0, kind, env);
  ZEXINIT(ctx, cu, env);
  const int got = ZEXMAIN(ctx, cu->plan, cu, env);
  ctx->internal = false;
  return got;
}

namespace {

// A frame of its own for the setjmp: no local of the caller lives across it.
void prepare_rights(ZCTX *ctx) {
  jmp_buf local;
  QDB *q = ctx->qdb;
  const short msl = q ? q->MSL : 0;
  if (setjmp(local) == 0) {
    ctx->internal = true;
    ZPASQL(ctx, &ctx->catcur,
           "select A_SELECT, A_INSERT, A_UPDATE, A_DELETE from PUBLIC.OSTRIVA_AUTHS "
           "where (A_USER = ? or A_USER = 'PUBLIC') and A_OWNER = ? and A_TABLE = ?",
           0, ZPA_SELECT, &local);
    ctx->internal = false;
    return;
  }
  // The rights table described but not readable (a catalog made without
  // its file): the question stays unprepared and the binder refuses what
  // needs a privilege; the statement itself goes on.
  ctx->internal = false;
  ctx->mb.errnum = 0;
  if (setjmp(local) == 0) ZEXCLOS(ctx, &ctx->catcur, &local);
  if (q) {
    q->RET = 0;
    q->MSL = msl;
  }
}

}  // namespace

void ZUTRIGHTQ(ZCTX *ctx) {
  const ZCU &cc = ctx->catcur;
  if (cc.state == ZCU_EXECUTABLE && cc.plan && cc.nparms == 3) return;
  prepare_rights(ctx);
}

bool ZEXCAT(ZCTX *ctx, void *n, QMBENV env) {
  switch (*static_cast<const int *>(n)) {
    case ZN_GRANT: rights(ctx, n, true, env); return true;
    case ZN_REVOKE: rights(ctx, n, false, env); return true;
    case ZN_PASSWORD: password(ctx, n, env); return true;
    case ZN_GRANT2: privileges(ctx, n, true, env); return true;
    case ZN_REVOKE2: privileges(ctx, n, false, env); return true;
    default: return false;
  }
}

namespace {

// A name of the catalog statements: blank-padded entry fields trimmed.
void owner_name(Text &t, const char *owner, int ol, const char *sep, const char *name, int nl) {
  t.lit(owner, ol);
  t.add(sep);
  t.lit(name, nl);
}

// Finds the first "SELECT" of the text regardless of case; len when none.
int select_at(const char *text, int len) {
  for (int i = 0; i + 6 <= len; ++i) {
    int k = 0;
    while (k < 6 && std::toupper(static_cast<unsigned char>(text[i + k])) == "SELECT"[k]) ++k;
    if (k == 6) return i;
  }
  return len;
}

}  // namespace

void ZUTVIEW(ZCTX *ctx, ZCU *cu, const char *owner, int ol, const char *name, int nl, const char *text, int len,
             QMBENV env) {
  static const char kQuote = 30;  // the second string quote of the lexer
  if (cu) {
    // The view text in pieces of 240 bytes, numbered from 0.
    constexpr int kPiece = 240;
    const int from = select_at(text, len);
    for (int at = from, seq = 0; at < len; at += kPiece, ++seq) {
      const int n = len - at < kPiece ? len - at : kPiece;
      Text t;
      t.add("insert into PUBLIC.OSTRIVA_VIEWS values(NULL,'");
      owner_name(t, owner, ol, "','", name, nl);
      char num[32];
      std::snprintf(num, sizeof num, "',%d,%c", seq, kQuote);
      t.add(num);
      t.lit(text + at, n, kQuote);
      const char tail[3] = {kQuote, ')', '\0'};
      t.add(tail);
      ZUTASQL(ctx, t.buf, t.n, env);
    }
    // A dependency row for each table or view the query reads.
    for (int i = 0; i < cu->NTB; ++i) {
      const ZCUTAB *e = cu->tabs[i];
      const int tl = trimmed(e->name, kName);
      if (tl == 0) continue;  // an inline view
      int eol = trimmed(e->owner, kName);
      const char *eo = e->owner;
      if (eol == 0) {
        eo = ctx->user;
        eol = static_cast<int>(std::strlen(ctx->user));
      }
      Text t;
      t.add("insert into PUBLIC.OSTRIVA_DEPENDS values(NULL,'");
      owner_name(t, owner, ol, "','", name, nl);
      t.add("',NULL,'");
      owner_name(t, eo, eol, "','", e->name, tl);
      t.add("')");
      ZUTASQL(ctx, t.buf, t.n, env);
    }
    return;
  }
  // A drop: the object's own rows, then those of the views over it.
  auto queue = [&](const char *head, const char *mid, const char *tailtext) {
    Text t;
    t.add(head);
    owner_name(t, owner, ol, mid, name, nl);
    t.add(tailtext);
    ZUTASQL(ctx, t.buf, t.n, env);
  };
  queue("delete from PUBLIC.OSTRIVA_VIEWS where V_OWNER='", "'and V_NAME='", "'");
  queue("delete from PUBLIC.OSTRIVA_DEPENDS where D_OWNER='", "' and D_NAME='", "'");
  static const char kDeps[] = " in(select D_OWNER|D_NAME from PUBLIC.OSTRIVA_DEPENDS where D_OWNER2='";
  char head[256];
  std::snprintf(head, sizeof head, "delete from PUBLIC.OSTRIVA_COLUMNS where C_OWNER|C_TABLE%s", kDeps);
  queue(head, "'and D_NAME2='", "')");
  std::snprintf(head, sizeof head, "delete from PUBLIC.OSTRIVA_TABLES where T_OWNER|T_NAME%s", kDeps);
  queue(head, "'and D_NAME2='", "')");
  std::snprintf(head, sizeof head, "delete from PUBLIC.OSTRIVA_VIEWS where V_OWNER|V_NAME%s", kDeps);
  queue(head, "'and D_NAME2='", "')");
  // The dependency rows of the views over the object. A delete whose
  // subquery reads the table it deletes from loses its place in it, so
  // the views are read first and their rows deleted one view at a time.
  {
    Text t;
    t.add("select D_OWNER, D_NAME from PUBLIC.OSTRIVA_DEPENDS where D_OWNER2='");
    owner_name(t, owner, ol, "'and D_NAME2='", name, nl);
    t.add("'");
    ZCU *cc = &ctx->catcur;
    const WDS drop = ctx->wds;  // the drop the caller has set up
    ctx->internal = true;
    ZPASQL(ctx, cc, t.buf, t.n, ZPA_SELECT, env);
    ZEXINIT(ctx, cc, env);
    while (ZEXMAIN(ctx, cc->plan, cc, env)) {
      QVAL **row = cc->plan->row;
      const int vol = trimmed(reinterpret_cast<const char *>(row[0]->data), row[0]->len);
      const int vnl = trimmed(reinterpret_cast<const char *>(row[1]->data), row[1]->len);
      Text d;
      d.add("delete from PUBLIC.OSTRIVA_DEPENDS where D_OWNER='");
      owner_name(d, reinterpret_cast<const char *>(row[0]->data), vol, "'and D_NAME='",
                 reinterpret_cast<const char *>(row[1]->data), vnl);
      d.add("'");
      ZUTASQL(ctx, d.buf, d.n, env);
    }
    ctx->internal = false;
    ZEXCLOS(ctx, cc, env);
    ctx->wds = drop;
  }
  queue("delete from PUBLIC.OSTRIVA_DEPENDS where D_OWNER2='", "' and D_NAME2='", "'");
}

// Closes the catalog cursor where an error in it jumps back here and is
// dropped (the rights question is prepared again when a statement needs
// it); a frame of its own, so that no local of the caller lives across the
// setjmp.
static void close_catalog_quietly(ZCTX *ctx) {
  jmp_buf local;
  if (setjmp(local) == 0) ZEXCLOS(ctx, &ctx->catcur, &local);
}

void ZUTDROPQ(ZCTX *ctx, int from) {
  QDB *q = ctx->qdb;
  const WDS wds = ctx->wds;  // the data source's answer to the drop
  const int errnum = ctx->mb.errnum;
  char saved[512];
  int keep = 0;
  if (q && q->MBP && q->MSL > 0) {
    keep = q->MSL < static_cast<int>(sizeof saved) ? q->MSL : static_cast<int>(sizeof saved);
    std::memcpy(saved, q->MBP, static_cast<size_t>(keep));
  }
  int at = from;
  while (at < ctx->queueused) {
    const char *text = ctx->queue + at;
    at += static_cast<int>(std::strlen(text)) + 1;
    try_xsql(ctx, text, ZPA_NOTSELECT, nullptr);
  }
  ctx->queueused = from;
  close_catalog_quietly(ctx);
  ctx->internal = false;
  ctx->mb.errnum = errnum;
  ctx->wds = wds;
  if (keep) {
    std::memcpy(q->MBP, saved, static_cast<size_t>(keep));
    if (q->MBL > keep) q->MBP[keep] = '\0';
  }
}
