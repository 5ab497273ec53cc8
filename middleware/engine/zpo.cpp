// Pre-optimisation: a view or inline view that is a plain projection of
// one table (with or without a filter) is merged into the statement that
// reads it: its SOURCE becomes the table (under the view's filter) and
// every reference to the view's column i becomes the view's expression i.
#include "middleware/engine/internal/zbi.h"
#include "middleware/engine/internal/znodes.h"
#include "middleware/engine/internal/zpo.h"
#include "qm/qerr.h"
#include "qm/qnode.h"

namespace {

int kind(const void *n) { return *static_cast<const int *>(n); }

struct Merge {
  ZCUTAB *view;    // the view's entry
  void **items;    // its query's select items
  int nitems;
};

constexpr int kMaxMerges = 64;

struct State {
  ZCTX *ctx;
  Merge merges[kMaxMerges];
  int n = 0;
};

QMBCTX *mb(ZCTX *ctx) { return &ctx->mb; }

// The replacement of a SOURCE that can be merged, or null.
void *simple_view(ZCTX *ctx, void *src, void ***items, int *nitems) {
  void *q = QNOKIDS(mb(ctx), src)[1];
  if (!q || kind(q) != ZN_PROJECT) return nullptr;
  void *from = QNOKIDS(mb(ctx), q)[0];
  void *filter = nullptr;
  if (from && kind(from) == ZN_FILTER) {
    filter = from;
    from = QNOKIDS(mb(ctx), from)[1];
  }
  if (from && kind(from) == ZN_JOIN && QNOCNT(mb(ctx), from)[0] == 1) from = QNOLISTS(mb(ctx), from)[0][0];
  if (!from || kind(from) != ZN_TABLE) return nullptr;
  *items = QNOLISTS(mb(ctx), q)[0];
  *nitems = QNOCNT(mb(ctx), q)[0];
  if (!filter) return from;
  QNOKIDS(mb(ctx), filter)[1] = from;
  return filter;
}

// Whether the tree names the view's row identifier, which a merge cannot
// give.
bool names_rowid(ZCTX *ctx, void *n, const ZCUTAB *view) {
  if (!n) return false;
  const int k = kind(n);
  if (k == ZN_XDATAREF) return n == view->cols[view->NCO - 1];
  if (k == ZN_COLREF) return QNOATTR(n)[0] == QNOATTR(view->cols[view->NCO - 1])[ZDR_CUI];
  if (k < 0 || k >= ZN_NKINDS || k == QNO_CONST || k == QNO_IDENT) return false;
  const unsigned char *d = mb(ctx)->ntdesc + 3 * k;
  for (int l = 0; l < d[1]; ++l) {
    void **arr = QNOLISTS(mb(ctx), n)[l];
    for (int i = 0; arr && i < QNOCNT(mb(ctx), n)[l]; ++i)
      if (names_rowid(ctx, arr[i], view)) return true;
  }
  for (int c = 0; c < d[2]; ++c)
    if (names_rowid(ctx, QNOKIDS(mb(ctx), n)[c], view)) return true;
  return false;
}

bool cursor_names_rowid(ZCTX *ctx, ZCU *cu, const ZCUTAB *view) {
  if (names_rowid(ctx, cu->root, view)) return true;
  for (int i = 0; i < cu->NSQ; ++i)
    if (cu->subq[i] && cursor_names_rowid(ctx, cu->subq[i], view)) return true;
  return false;
}

// SOURCE children of the statement's nodes replaced where they merge.
void merge_sources(State &s, ZCU *top, void *n) {
  if (!n) return;
  const int k = kind(n);
  if (k < 0 || k >= ZN_NKINDS || k == QNO_CONST || k == QNO_IDENT || k == ZN_XDATAREF) return;
  ZCTX *ctx = s.ctx;
  const unsigned char *d = mb(ctx)->ntdesc + 3 * k;
  auto visit = [&](void *&slot) {
    void *c = slot;
    if (c && kind(c) == ZN_SOURCE && s.n < kMaxMerges) {
      const int qno = QNOATTR(c)[0];
      ZCUTAB *view = qno >= 0 && qno < top->NTB ? top->tabs[qno] : nullptr;
      void **items = nullptr;
      int nitems = 0;
      if (view && !cursor_names_rowid(ctx, top, view)) {
        if (void *with = simple_view(ctx, c, &items, &nitems)) {
          s.merges[s.n++] = Merge{view, items, nitems};
          slot = with;
          merge_sources(s, top, with);
          return;
        }
      }
    }
    merge_sources(s, top, c);
  };
  for (int l = 0; l < d[1]; ++l) {
    void **arr = QNOLISTS(mb(ctx), n)[l];
    for (int i = 0; arr && i < QNOCNT(mb(ctx), n)[l]; ++i) visit(arr[i]);
  }
  for (int c = 0; c < d[2]; ++c) visit(QNOKIDS(mb(ctx), n)[c]);
}

// The view expression a reference stands for, or null.
void *replacement(State &s, ZCU *top, void *n) {
  const int k = kind(n);
  for (int m = 0; m < s.n; ++m) {
    const Merge &g = s.merges[m];
    for (int i = 0; i < g.nitems && i < g.view->NCO - 1; ++i) {
      void *rec = g.view->cols[i];
      if (n == rec || (k == ZN_COLREF && QNOATTR(n)[0] == QNOATTR(rec)[ZDR_CUI])) return g.items[i];
    }
  }
  (void)top;
  return nullptr;
}

void substitute(State &s, ZCU *top, void *n) {
  if (!n) return;
  const int k = kind(n);
  if (k < 0 || k >= ZN_NKINDS || k == QNO_CONST || k == QNO_IDENT || k == ZN_XDATAREF) return;
  ZCTX *ctx = s.ctx;
  const unsigned char *d = mb(ctx)->ntdesc + 3 * k;
  auto visit = [&](void *&slot) {
    if (!slot) return;
    const int ck = kind(slot);
    if (ck == ZN_XDATAREF || ck == ZN_COLREF) {
      if (void *r = replacement(s, top, slot)) slot = r;
      return;
    }
    substitute(s, top, slot);
  };
  for (int l = 0; l < d[1]; ++l) {
    void **arr = QNOLISTS(mb(ctx), n)[l];
    for (int i = 0; arr && i < QNOCNT(mb(ctx), n)[l]; ++i) visit(arr[i]);
  }
  for (int c = 0; c < d[2]; ++c) visit(QNOKIDS(mb(ctx), n)[c]);
}

void substitute_cursor(State &s, ZCU *top, ZCU *cu) {
  substitute(s, top, cu->root);
  for (int i = 0; i < cu->NSQ; ++i)
    if (cu->subq[i]) substitute_cursor(s, top, cu->subq[i]);
}

}  // namespace

void ZPOMAIN(ZCTX *ctx, ZCU *cu, QMBENV env) {
  (void)env;
  State s;
  s.ctx = ctx;
  // The root itself is never a SOURCE; its children are visited.
  merge_sources(s, cu, cu->root);
  if (s.n == 0) return;
  // The view's own expressions name its table, never another view column,
  // so one pass replaces every reference.
  substitute_cursor(s, cu, cu);
  // A SELECT list item that now is a view's expression keeps its place in
  // the cursor's output array.
  if (cu->outcols)
    for (int i = 0; i < cu->NOC; ++i)
      if (cu->outcols[i] && (kind(cu->outcols[i]) == ZN_XDATAREF || kind(cu->outcols[i]) == ZN_COLREF))
        if (void *r = replacement(s, cu, cu->outcols[i])) cu->outcols[i] = r;
}
