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
#include "qm/qerr.h"
#include "qm/qmem.h"
#include "qm/qnode.h"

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
  QMBFREE(&ctx->mb, &cu->run, env);
}

}  // namespace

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
  if (cu->root) QNODUMP(&ctx->mb, nullptr, cu->root, 0, "", 0, 0, out, env);
  std::fflush(out);
  if (!bound) return;
  for (int i = 0; i < cu->NSQ; ++i) trees(ctx, stage, bound, cu->subq[i], i, env);
}

void ZPASQL(ZCTX *ctx, ZCU *cu, const char *text, int len, int kind, QMBENV env) {
  ZEXCLOS(ctx, cu, env);
  QMBFREE(&ctx->mb, &ctx->parse, env);
  if (len <= 0) len = static_cast<int>(std::strlen(text));
  ctx->stmt = text;
  ctx->stmtlen = len;
  void *tree = ZPAMAIN(ctx, env);
  cu->state = ZCU_PARSED;
  cu->root = tree;
  const bool traced = (ctx->options & ZOPT_TREE) != 0;
  if (traced) trees(ctx, "Parse", false, cu, 0, env);
  const int root = tree ? *static_cast<int *>(tree) : ZN_NOOP;
  cu->kind = root;
  if (kind == ZPA_SELECT && !ZPAISSEL(root)) ZERRTXT(ctx, QER_INTERNAL, "ZPASQL: Expected a SELECT statement", env);
  if (kind == ZPA_NOTSELECT && ZPAISSEL(root)) ZERRTXT(ctx, QER_INTERNAL, "ZPASQL: Unexpected SELECT", env);
  cu->nparms = zpa.parms;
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
    QMBFREE(&ctx->mb, &ctx->parse, env);
    return;
  }
  ZGEMAIN(ctx, cu, env);
  if (traced) trees(ctx, "Executable", true, cu, 0, env);
  // The plan points into the bound tree: the parse chain stays with the
  // cursor until it is closed.
  cu->tree = ctx->parse;
  ctx->parse = nullptr;
}
