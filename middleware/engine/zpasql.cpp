// Statements in cursors: the prepare stages a statement text goes through
// in its cursor, the closing of cursors, and the errors raised with a text
// of their own.
#include <cstring>

#include "middleware/engine/internal/zbi.h"
#include "middleware/engine/internal/zex.h"
#include "middleware/engine/internal/zno.h"
#include "middleware/engine/internal/znodes.h"
#include "middleware/engine/internal/zpa.h"
#include "middleware/engine/internal/zpl.h"
#include "middleware/engine/internal/zpo.h"
#include "qm/qerr.h"
#include "qm/qmem.h"
#include "qm/qnode.h"
#include "qm/qxml.h"

void ZERRTXT(ZCTX *ctx, int num, const char *text, QMBENV env) {
  const size_t n = std::strlen(text);
  const size_t k = n < QMB_MSGMAX ? n : QMB_MSGMAX;
  std::memcpy(ctx->mb.msg, text, k);
  ctx->mb.msg[k] = '\0';
  ctx->mb.msglen = static_cast<short>(k);
  ctx->mb.errnum = num;
  (ctx->mb.handler ? ctx->mb.handler : QMBTRAP)(&ctx->mb, env);
  // The handler must not come back: an error has no way to go on.
  QMBTRAP(&ctx->mb, env);
  __builtin_unreachable();
}

bool ZPAISSEL(int kind) {
  return kind == ZN_PROJECT || kind == ZN_SORT || kind == ZN_UNION || kind == ZN_RESTRICT ||
         kind == ZN_DISTINCT;
}

namespace {

// Every data-source cursor a statement's tables hold is closed and its slot
// marked free; the answers are not examined.
void close_slots(ZCTX *ctx, ZCU *cu) {
  for (int i = 0; i < cu->NTB; ++i) {
    ZCUTAB *t = cu->tabs[i];
    if (!t || t->CUR < 0) continue;
    WDS &w = ctx->wds;
    w.FNC = QDB_CLOSE;
    w.CUR = t->CUR;
    w.RET = 0;
    auto entry = reinterpret_cast<void (*)(WDS *)>(w.ENT);
    (entry ? entry : WDSS)(&w);
    w.RET = 0;
    if (t->CUR < 256) ctx->slots[t->CUR] = 255;
    t->CUR = -1;
  }
  for (int i = 0; i < cu->NSQ; ++i)
    if (cu->subq[i]) close_slots(ctx, cu->subq[i]);
}

// The run chains of a statement's subqueries, which live in its chain.
void free_runs(ZCTX *ctx, ZCU *cu, QMBENV env) {
  for (int i = 0; i < cu->NSQ; ++i)
    if (cu->subq[i]) free_runs(ctx, cu->subq[i], env);
  ZEXEOSC(ctx, cu->plan, env);
  QMBFREE(&ctx->mb, &cu->run, env);
}

}  // namespace

// The record files of the RECORD option: the bound tree as XML, and the
// cursor with its table entries, column records and keys as text. A file
// that cannot be made is left out.
static void ZUTREC(ZCTX *ctx, ZCU *cu, QMBENV env) {
  const int n = ctx->records++;
  char name[32];
  std::snprintf(name, sizeof name, "ZLR4_%d.zno", n);
  if (FILE *f = std::fopen(name, "w")) {
    if (cu->root) QNOPUTX(&ctx->mb, cu->root, 0, f, env);
    std::fclose(f);
  }
  std::snprintf(name, sizeof name, "ZLR4_%d.zcu", n);
  FILE *f = std::fopen(name, "w");
  if (!f) return;
  std::fprintf(f, "------- ZCU -------\nNOC NUC OBL NSQ NTB\n%d %d %d %d %d\n", cu->NOC, cu->NUC, cu->OBL, cu->NSQ,
               cu->NTB);
  for (int q = 0; q < cu->NTB; ++q) {
    const ZCUTAB *t = cu->tabs[q];
    std::fprintf(f, "----- ZCU_TAB -----\nCUR BNO MTL NCO NKD\n%d %d %d %d %d\n", t->CUR, t->BNO, t->MTL, t->NCO,
                 t->NKD);
    wrt_QNO_NAM(f, t->dbname);
    wrt_QNO_NAM(f, t->owner);
    wrt_QNO_NAM(f, t->name);
    for (int c = 0; c < t->NCO; ++c) {
      void *rec = t->cols[c];
      std::fprintf(f, "----- ZCU_COL -----\n----- QNO_XDR -----\n"
                      "BNO BOF QNO CNO CUI USE DTY DTO DTD MXL PRE SCA FLG NMP\n");
      for (int i = 0; i < 13; ++i) std::fprintf(f, "%d ", QNOATTR(rec)[i]);
      const auto *nm = static_cast<const QNOCONST *>(QNOKIDS(&ctx->mb, rec)[0]);
      std::fprintf(f, "%.*s\nREF\n%d\n", nm ? nm->len : 0, nm ? reinterpret_cast<const char *>(nm->data) : "",
                   t->refs[c]);
    }
    for (int k = 0; k < t->NKD; ++k) {
      const WDS_KEY &key = t->keys[k];
      const int nk = key.NKC < 0 ? 0 : key.NKC > 16 ? 16 : key.NKC;
      std::fprintf(f, "----- WDS_KEY -----\nNKC UNQ NUL GWA OPT KNU\n%d %d %d %d %d %d\nKCA\n", key.NKC, key.UNQ,
                   key.NUL, key.GWA, key.OPT, key.KNU);
      for (int i = 0; i < nk; ++i) std::fprintf(f, "%d ", key.KCA[i]);
      std::fprintf(f, "\nDTY\n");
      for (int i = 0; i < nk; ++i) std::fprintf(f, "%d ", key.DTY[i]);
      std::fprintf(f, "\nASC\n");
      for (int i = 0; i < nk; ++i) std::fprintf(f, "%d ", key.ASC[i]);
      std::fprintf(f, "\n");
    }
  }
  std::fclose(f);
}

// A tree read from XML is the application's input: before normalisation
// it must hold parse nodes only, a statement at its root, the children
// that the later stages read without looking, list items everywhere a
// list has them and function codes that exist. Anything else is refused
// with "Bad format in tree"; the highest parameter number is found on
// the way (-1 for none).
namespace {

bool statement_kind(int k) {
  switch (k) {
    case ZN_DELETE: case ZN_INSERT: case ZN_INSERT2: case ZN_UPDATE: case ZN_CRETAB: case ZN_CREIDX:
    case ZN_CREVIEW: case ZN_CRESYN: case ZN_ALTER: case ZN_DROP: case ZN_RENAME: case ZN_COMMIT:
    case ZN_ROLLBACK: case ZN_GRANT: case ZN_REVOKE: case ZN_GRANT2: case ZN_REVOKE2: case ZN_PASSWORD:
    case ZN_USTAT: case ZN_NOOP:
      return true;
    default:
      return ZPAISSEL(k);
  }
}

// The single children a node kind must have, one bit each.
unsigned required_children(int k) {
  if (k >= ZN_ADD && k <= ZN_OR) return 3;
  if (k >= ZN_ABS && k <= ZN_EXISTS) return 1;
  switch (k) {
    case ZN_TABLE: case ZN_INDEX: case ZN_VIEW: case ZN_SYNONYM: case ZN_COLUMN:
      return 4;
    case ZN_ALIAS: case ZN_FILTER: case ZN_OJOIN: case ZN_UNION: case ZN_INSERT2: case ZN_CREIDX: case ZN_CREVIEW:
    case ZN_RENAME:
      return 3;
    case ZN_SORTCOL: case ZN_GROUP: case ZN_PROJECT: case ZN_SORT: case ZN_DELETE: case ZN_INSERT: case ZN_UPDATE:
    case ZN_CRETAB: case ZN_CRESYN: case ZN_DROP: case ZN_RESTRICT:
      return 1;
    default:
      return 0;
  }
}

// A tree read back from a bound tree's XML names its columns by column
// records, whose numbers point into table entries that do not exist yet:
// each becomes a COLUMN of its name, qualified by the name of the TABLE
// numbered like the record's entry, and is bound again.
struct Unbind {
  ZCTX *ctx;
  QMBENV env;
  void *tables[ZCU_MAXTAB];
  void *records[256];  // by column id
};

void find_tables(ZCTX *ctx, void *n, Unbind *u) {
  if (!n) return;
  const int k = *static_cast<int *>(n);
  if (k == QNO_LIST) {
    for (auto *c = static_cast<QNOCELL *>(n); c; c = c->next) find_tables(ctx, c->item, u);
    return;
  }
  if (k < 0 || k >= ZN_NKINDS || k == QNO_CONST || k == QNO_IDENT) return;
  if (k == ZN_TABLE && QNOATTR(n)[0] >= 0 && QNOATTR(n)[0] < ZCU_MAXTAB && !u->tables[QNOATTR(n)[0]])
    u->tables[QNOATTR(n)[0]] = n;
  if (k == ZN_XDATAREF && QNOATTR(n)[ZDR_CUI] >= 0 && QNOATTR(n)[ZDR_CUI] < 256) u->records[QNOATTR(n)[ZDR_CUI]] = n;
  const unsigned char *d = ctx->mb.ntdesc + 3 * k;
  for (int l = 0; l < d[1]; ++l) {
    void **arr = QNOLISTS(&ctx->mb, n)[l];
    for (int i = 0; arr && i < QNOCNT(&ctx->mb, n)[l]; ++i) find_tables(ctx, arr[i], u);
  }
  for (int c = 0; c < d[2]; ++c) find_tables(ctx, QNOKIDS(&ctx->mb, n)[c], u);
}

[[noreturn]] void bad_tree(ZCTX *ctx, QMBENV env) {
  QERR1(&ctx->mb, QER_INTERNAL, "Bad format in tree", env);
  __builtin_unreachable();
}

// The COLUMN a column record stands for.
void *as_column(Unbind *u, void *rec) {
  ZCTX *ctx = u->ctx;
  const int q = QNOATTR(rec)[ZDR_QNO];
  void *table = q >= 0 && q < ZCU_MAXTAB ? u->tables[q] : nullptr;
  const auto *nm = static_cast<const QNOCONST *>(QNOKIDS(&ctx->mb, rec)[0]);
  if (!table || !nm || nm->type != QNO_CONST || nm->len == 0 || nm->len > 30) bad_tree(ctx, u->env);
  void *col = QNOALOC(&ctx->mb, &ctx->parse, ZN_COLUMN, u->env);
  void *corr = QNOKIDS(&ctx->mb, table)[3];
  QNOKIDS(&ctx->mb, col)[1] = corr ? corr : QNOKIDS(&ctx->mb, table)[2];
  QNOKIDS(&ctx->mb, col)[2] = QNOS2ID(&ctx->mb, &ctx->parse, reinterpret_cast<const char *>(nm->data), nm->len, u->env);
  return col;
}

// The highest parameter; in_list: the node is an item of a list, or the
// source of a query, where the parser's cells may stand. Column records are replaced in their
// slots.
int check_xml(Unbind *u, void **slot, bool in_list) {
  ZCTX *ctx = u->ctx;
  QMBENV env = u->env;
  void *n = *slot;
  if (!n) return -1;
  const int k = *static_cast<int *>(n);
  if (k == QNO_LIST) {
    if (!in_list) bad_tree(ctx, env);
    int best = -1;
    for (auto *c = static_cast<QNOCELL *>(n); c; c = c->next) {
      if (!c->item || *static_cast<int *>(c->item) == QNO_LIST) bad_tree(ctx, env);
      const int p = check_xml(u, &c->item, false);
      if (p > best) best = p;
    }
    return best;
  }
  if (k == ZN_XDATAREF) {
    *slot = as_column(u, n);
    return -1;
  }
  if (k == ZN_COLREF) {
    const int cui = QNOATTR(n)[0];
    if (cui < 0 || cui >= 256 || !u->records[cui]) bad_tree(ctx, env);
    *slot = as_column(u, u->records[cui]);
    return -1;
  }
  // Parse nodes only (a RESTRICT too), no other kind of the plans.
  if (k < 0 || (k > ZN_BUILTIN && k != ZN_RESTRICT)) bad_tree(ctx, env);
  if (k == QNO_CONST || k == QNO_IDENT) return -1;
  if (k == ZN_PARM) {
    if (QNOATTR(n)[0] < 0) bad_tree(ctx, env);
    return QNOATTR(n)[0];
  }
  if (k == ZN_BUILTIN && (QNOATTR(n)[0] < 0 || QNOATTR(n)[0] > 40)) bad_tree(ctx, env);
  const unsigned char *d = ctx->mb.ntdesc + 3 * k;
  int best = -1;
  for (int l = 0; l < d[1]; ++l) {
    void **arr = QNOLISTS(&ctx->mb, n)[l];
    const int cnt = QNOCNT(&ctx->mb, n)[l];
    if (cnt > 0 && !arr) bad_tree(ctx, env);
    for (int i = 0; i < cnt; ++i) {
      if (!arr[i]) bad_tree(ctx, env);
      const int p = check_xml(u, &arr[i], true);
      if (p > best) best = p;
    }
  }
  const unsigned need = required_children(k);
  for (int c = 0; c < d[2]; ++c) {
    void **x = &QNOKIDS(&ctx->mb, n)[c];
    if (!*x && (need & (1u << c))) bad_tree(ctx, env);
    // The source of a query as the parser leaves it: the FROM list's cells.
    const bool source = (k == ZN_FILTER && c == 1) || ((k == ZN_GROUP || k == ZN_PROJECT) && c == 0);
    const int p = check_xml(u, x, source);
    if (p > best) best = p;
  }
  return best;
}

}  // namespace

// The highest parameter number of a statement read from XML (-1 for
// none), after its checks.
static int highest_parm(ZCTX *ctx, void **tree, QMBENV env) {
  if (!*tree || !statement_kind(*static_cast<int *>(*tree))) bad_tree(ctx, env);
  Unbind u{ctx, env, {}, {}};
  find_tables(ctx, *tree, &u);
  return check_xml(&u, tree, false);
}

void ZEXCLOS(ZCTX *ctx, ZCU *cu, QMBENV env) {
  if (cu->state == ZCU_FREE && !cu->chain) return;
  close_slots(ctx, cu);
  free_runs(ctx, cu, env);
  QMBFREE(&ctx->mb, &cu->chain, env);
  QMBFREE(&ctx->mb, &cu->tree, env);
  *cu = ZCU{};
}

void ZUTCLAC(ZCTX *ctx, QMBENV env) {
  for (int i = 0; i <= ctx->ncursors; ++i) ZEXCLOS(ctx, &ctx->cursors[i], env);
  ZEXCLOS(ctx, &ctx->viewcur, env);
  ZEXCLOS(ctx, &ctx->catcur, env);
}

void trees(ZCTX *ctx, const char *stage, bool bound, ZCU *cu, int number, QMBENV env) {
  FILE *out = ctx->log ? ctx->log : stdout;
  std::fprintf(out, "\n%s tree. Level: %d, Number: %d\n\n", stage, cu->level, number);
  if (cu->root && (ctx->options & ZOPT_XML))
    QNOPUTX(&ctx->mb, cu->root, 0, out, env);
  else if (cu->root)
    QNODUMP(&ctx->mb, nullptr, cu->root, 0, "", 0, 0, out, env);
  std::fflush(out);
  if (!bound) return;
  for (int i = 0; i < cu->NSQ; ++i) trees(ctx, stage, bound, cu->subq[i], i, env);
}

void ZPASQL(ZCTX *ctx, ZCU *cu, const char *text, int len, int kind, QMBENV env) {
  // The binder asks the rights question of the catalog cursor; it cannot be
  // prepared in the middle of this statement's parse.
  if (!ctx->internal && ctx->hasauths && !(ctx->rights & ZRIGHT_DBA)) ZUTRIGHTQ(ctx);
  ZEXCLOS(ctx, cu, env);
  QMBFREE(&ctx->mb, &ctx->parse, env);
  if (len <= 0) len = static_cast<int>(std::strlen(text));
  ctx->stmt = text;
  ctx->stmtlen = len;
  int lead = 0;
  while (lead < len && (text[lead] == ' ' || text[lead] == '\n' || text[lead] == '\t' || text[lead] == '\r')) ++lead;
  void *tree;
  int nparms;
  if (lead < len && text[lead] == '<') {
    // A statement given as the XML form of its tree.
    tree = QNOGETX(&ctx->mb, &ctx->parse, nullptr, text + lead, len - lead, env);
    nparms = highest_parm(ctx, &tree, env) + 1;
  } else {
    tree = ZPAMAIN(ctx, env);
    nparms = zpa.parms;
  }
  cu->state = ZCU_PARSED;
  cu->root = tree;
  const bool traced = (ctx->options & ZOPT_TREE) != 0;
  if (traced) trees(ctx, "Parse", false, cu, 0, env);
  const int root = tree ? *static_cast<int *>(tree) : ZN_NOOP;
  cu->kind = root;
  if (kind == ZPA_SELECT && !ZPAISSEL(root)) ZERRTXT(ctx, QER_INTERNAL, "ZPASQL: Expected a SELECT statement", env);
  if (kind == ZPA_NOTSELECT && ZPAISSEL(root)) ZERRTXT(ctx, QER_INTERNAL, "ZPASQL: Unexpected SELECT", env);
  cu->nparms = nparms;
  if (cu->nparms > 0) {
    cu->parms = static_cast<void **>(
        QMBALOC(&ctx->mb, &cu->chain, static_cast<int>(sizeof(void *)) * cu->nparms, env));
    std::memset(cu->parms, 0, sizeof(void *) * static_cast<size_t>(cu->nparms));
  }
  if (root == ZN_NOOP) {
    // SET OPTION did its work while it was parsed: nothing is left to run.
    cu->state = ZCU_EXECUTABLE;
    QMBFREE(&ctx->mb, &ctx->parse, env);
    return;
  }
  tree = ZNOMAIN(ctx, tree, env);
  cu->state = ZCU_NORMALISED;
  cu->root = tree;
  if (traced) trees(ctx, "Semantic", false, cu, 0, env);
  ctx->stmtchain = &cu->chain;
  ctx->scopectr = 0;
  ctx->cuictr = 0;
  cu->root = ZBIMAIN(ctx, tree, cu, 0, env);
  cu->state = ZCU_BOUND;
  if (traced) trees(ctx, "Bound", true, cu, 0, env);
  if (kind == ZPA_ANY) {
    // Described, not run: the bound tree stays for the parameters'
    // descriptions.
    cu->tree = ctx->parse;
    ctx->parse = nullptr;
    return;
  }
  if (ctx->options & ZOPT_RECORD) ZUTREC(ctx, cu, env);
  if (cu->hassources && (ctx->options & ZOPT_PREOPT)) {
    ZPOMAIN(ctx, cu, env);
    cu->state = ZCU_PREOPT;
    if (traced) trees(ctx, "Pre-optimized", true, cu, 0, env);
  }
  ZGEMAIN(ctx, cu, env);
  if (traced) ZEXTREE(ctx, cu, 0);
  if (ctx->options & ZOPT_PLAN) ZUTPLAN(ctx, cu, env);
  // The plan points into the bound tree: the parse chain stays with the
  // cursor until it is closed.
  cu->tree = ctx->parse;
  ctx->parse = nullptr;
}
