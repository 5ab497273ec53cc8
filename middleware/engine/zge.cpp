// The query optimiser over plan records: predicates matched to the keys of
// the fetches below a filter (start and stop lists), trial plans over join
// orders, predicate orders and levels compared by their scores, the OR
// expansion into multi-key fetches, and sorts left out when a key gives
// the order.
#include "middleware/engine/internal/zge.h"

#include <cstdio>
#include <cstring>

#include "middleware/engine/internal/zbi.h"
#include "middleware/engine/internal/zex.h"
#include "middleware/engine/internal/znodes.h"
#include "qm/qerr.h"
#include "qm/qnode.h"

namespace {

constexpr int kMaxPred = 512;
constexpr int kMaxOr = 128;
constexpr int kMaxCand = ZCU_MAXTAB;

// Plans live in the statement chain of the top cursor, with the cursors of
// its subqueries.
QMEHEAP **chain_of(ZCU *cu) {
  while (cu->parent) cu = cu->parent;
  return &cu->chain;
}

int kind(const void *n) { return *static_cast<const int *>(n); }
int &attr(void *n, int i) { return QNOATTR(n)[i]; }
void *kid(ZCTX *ctx, void *n, int k) { return QNOKIDS(&ctx->mb, n)[k]; }

// ---- the permutation tables ----

struct Perms {
  unsigned char row[7][720][6];
  Perms() {
    row[1][0][0] = 0;
    for (int n = 2; n <= 6; ++n) {
      int r = 0;
      static const int kFac[6] = {1, 1, 2, 6, 24, 120};
      for (int p = 0; p < kFac[n - 1]; ++p) {
        // Item n - 1 inserted at each position from the last to the first.
        for (int at = n - 1; at >= 0; --at, ++r) {
          int k = 0;
          for (int pos = 0; pos < n; ++pos) row[n][r][pos] = pos == at ? static_cast<unsigned char>(n - 1) : row[n - 1][p][k++];
        }
      }
    }
  }
};

const Perms &perms() {
  static const Perms p;
  return p;
}

// ---- predicates and columns ----

// The column record an expression names directly in the cursor, or null.
void *column_of(ZCU *cu, void *e) {
  if (!e) return nullptr;
  if (kind(e) == ZN_XDATAREF) {
    const int q = attr(e, ZDR_QNO);
    return q >= 0 && q < cu->NTB ? e : nullptr;
  }
  if (kind(e) == ZN_COLREF) {
    for (int q = 0; q < cu->NTB; ++q)
      for (int c = 0; c < cu->tabs[q]->NCO; ++c)
        if (attr(cu->tabs[q]->cols[c], ZDR_CUI) == attr(e, 0)) return cu->tabs[q]->cols[c];
  }
  return nullptr;
}

int op_of(int k) {
  switch (k) {
    case ZN_LES: return ZK_LT;
    case ZN_LEQ: return ZK_LE;
    case ZN_EQU: return ZK_EQ;
    case ZN_GRT: return ZK_GT;
    case ZN_GEQ: return ZK_GE;
    case ZN_LIKE: return ZK_PREFIX;
    default: return -1;
  }
}

int mirror(int op) {
  switch (op) {
    case ZK_LT: return ZK_GT;
    case ZK_GT: return ZK_LT;
    case ZK_LE: return ZK_GE;
    case ZK_GE: return ZK_LE;
    default: return op;
  }
}

// The class a data-type code compares in: numbers, text, dates.
int type_class(int dty) {
  switch (dty) {
    case QDT_INT: case QDT_INT2: case QDT_NUM: return 0;
    case QDT_CHAR: return 1;
    case QDT_DATE: return 2;
    default: return 3;
  }
}

struct Cand {
  ZPL *fetch;
  int qno;
  int pos;  // join position
};

struct Trial {
  ZKEY acc[kMaxCand];
  bool has[kMaxCand];
  void *left[kMaxPred];
  int nleft;
  int b0, b1, b2, b3, M;
  int order[kMaxCand];  // the join order: indexes into the join's sources
};

// The working state of one search; the engine plans one statement at a
// time.
struct Search {
  ZCTX *ctx;
  ZCU *cu;
  QMBENV env;
  Cand cand[kMaxCand];
  int ncand;
  void *keyable[kMaxPred];
  int nkeyable;
  void *aside[kMaxPred];
  int naside;
  int trials, chosen;
  // One trial's work list and the per-table column counts.
  void *work[kMaxPred];
  bool prefixdone[kMaxPred];
  int nwork;
  int colcount[ZCU_MAXTAB];
  bool likeprefix;
  // The predicate order of the trials: indexes into keyable.
  int porder[kMaxPred];
  int nporder;
  // Groups by key column position (7 or more key-able predicates).
  int ngroups;
  int gstart[16], gsize[16];
  int gitems[kMaxPred];
};

Search g_s;
Trial g_cur, g_best;

int cand_of(int qno) {
  for (int i = 0; i < g_s.ncand; ++i)
    if (g_s.cand[i].qno == qno) return i;
  return -1;
}

// Whether a column is named in some key of its table.
bool keyed(ZCU *cu, void *rec) {
  const ZCUTAB *t = cu->tabs[attr(rec, ZDR_QNO)];
  const int cno = attr(rec, ZDR_CNO);
  for (int k = 0; k < t->NKD; ++k)
    for (int j = 0; j < t->keys[k].NKC && j < 16; ++j)
      if (t->keys[k].KCA[j] == cno) return true;
  return false;
}

// Whether a tree holds a reference to an outer query level.
bool has_scope(ZCTX *ctx, void *e) {
  if (!e) return false;
  const int k = kind(e);
  if (k == ZN_SCOPE) return true;
  if (k == QNO_LIST) {
    for (auto *c = static_cast<QNOCELL *>(e); c; c = c->next)
      if (has_scope(ctx, c->item)) return true;
    return false;
  }
  if (k < 0 || k >= ZN_NKINDS || k == QNO_CONST || k == QNO_IDENT) return false;
  const unsigned char *d = ZNDDA + 3 * k;
  for (int l = 0; l < d[1]; ++l) {
    void **a = QNOLISTS(&ctx->mb, e)[l];
    for (int i = 0; a && i < QNOCNT(&ctx->mb, e)[l]; ++i)
      if (has_scope(ctx, a[i])) return true;
  }
  for (int c = 0; c < d[2]; ++c)
    if (has_scope(ctx, QNOKIDS(&ctx->mb, e)[c])) return true;
  return false;
}

// Whether a subquery (or one inside it) reads columns of outer levels.
bool correlated(ZCTX *ctx, ZCU *sub) {
  if (has_scope(ctx, sub->root)) return true;
  for (int i = 0; i < sub->NSQ; ++i)
    if (sub->subq[i] && correlated(ctx, sub->subq[i])) return true;
  return false;
}

// The highest join position among the columns of the cursor that the
// expression reads (-1 none); false when it holds something a key value
// cannot be (a subquery, an aggregate, a column of no candidate fetch).
bool value_ok(ZCTX *ctx, void *e, int *maxpos) {
  if (!e) return false;
  const int k = kind(e);
  switch (k) {
    case QNO_CONST:
    case ZN_PARM:
    case ZN_SCOPE:
      return true;
    case ZN_XDATAREF:
    case ZN_COLREF: {
      void *rec = column_of(g_s.cu, e);
      if (!rec) return false;
      const int ci = cand_of(attr(rec, ZDR_QNO));
      if (ci < 0) return false;
      if (g_s.cand[ci].pos > *maxpos) *maxpos = g_s.cand[ci].pos;
      return true;
    }
    case ZN_SUBQUERY: {
      // A subquery's value is read when the fetch opens: only one that
      // reads nothing of the rows around it.
      const int idx = attr(e, 1);
      ZCU *cu = g_s.cu;
      return idx >= 0 && idx < cu->NSQ && cu->subq[idx] && !correlated(ctx, cu->subq[idx]);
    }
    case ZN_ADD: case ZN_SUB: case ZN_MUL: case ZN_DIV: case ZN_CONCAT: case ZN_MINUS: case ZN_ABS:
    case ZN_BUILTIN: case ZN_CONVERT: case ZN_DATATYPE:
      break;
    default:
      return false;
  }
  const unsigned char *d = ZNDDA + 3 * k;
  for (int l = 0; l < d[1]; ++l) {
    const int n = QNOCNT(&ctx->mb, e)[l];
    void **a = QNOLISTS(&ctx->mb, e)[l];
    for (int i = 0; i < n; ++i)
      if (!value_ok(ctx, a[i], maxpos)) return false;
  }
  for (int c = 0; c < d[2]; ++c) {
    void *x = QNOKIDS(&ctx->mb, e)[c];
    if (x && !value_ok(ctx, x, maxpos)) return false;
  }
  return true;
}

bool only_columns_and_parms(ZCTX *ctx, void *e) {
  if (!e) return true;
  const int k = kind(e);
  if (k == ZN_PARM || k == ZN_XDATAREF || k == ZN_COLREF || k == ZN_SCOPE) return true;
  if (k == ZN_EQU) return only_columns_and_parms(ctx, kid(ctx, e, 0)) && only_columns_and_parms(ctx, kid(ctx, e, 1));
  return false;
}

// The column side of a key-able predicate (either side), or null.
void *pred_column(ZCTX *ctx, void *p, int side) { return column_of(g_s.cu, kid(ctx, p, side)); }

// A NULL constant (IS [NOT] NULL) matches the blank fields that read as
// NULL, which no key value can find: such a predicate stays a filter.
bool null_constant(ZCTX *ctx, void *p) {
  for (int side = 0; side < 2; ++side) {
    void *e = kid(ctx, p, side);
    if (e && kind(e) == QNO_CONST && static_cast<const QNOCONST *>(e)->len == 0) return true;
  }
  return false;
}

bool is_keyable(ZCTX *ctx, void *p) {
  const int op = op_of(kind(p));
  if (op < 0 || null_constant(ctx, p)) return false;
  for (int side = 0; side < (kind(p) == ZN_LIKE ? 1 : 2); ++side) {
    void *rec = pred_column(ctx, p, side);
    if (rec && cand_of(attr(rec, ZDR_QNO)) >= 0 && keyed(g_s.cu, rec)) return true;
  }
  return false;
}

int kind_rank(ZCTX *ctx, void *p) {
  const int k = kind(p);
  if (k == ZN_EQU) return only_columns_and_parms(ctx, p) ? 0 : 1;
  if (k == ZN_GRT || k == ZN_GEQ) return 2;
  return 3;
}

// The later join position a predicate's columns come from (two columns:
// the later one, above every single column).
int join_rank(ZCTX *ctx, void *p) {
  void *a = pred_column(ctx, p, 0);
  void *b = kind(p) == ZN_LIKE ? nullptr : pred_column(ctx, p, 1);
  auto pos = [](void *rec) {
    const int ci = rec ? cand_of(attr(rec, ZDR_QNO)) : -1;
    return ci < 0 ? -1 : g_s.cand[ci].pos;
  };
  const int pa = pos(a), pb = pos(b);
  if (a && b) return 1000 + (pa > pb ? pa : pb);
  return pa > pb ? pa : pb;
}

void sort_work(ZCTX *ctx, int m) {
  // Stable insertion sorts: ties keep their order.
  auto sort_by = [&](auto better) {
    for (int i = 1; i < g_s.nwork; ++i) {
      void *x = g_s.work[i];
      int j = i;
      while (j > 0 && better(x, g_s.work[j - 1])) {
        g_s.work[j] = g_s.work[j - 1];
        --j;
      }
      g_s.work[j] = x;
    }
  };
  if (m == -1) {
    sort_by([&](void *x, void *y) { return join_rank(ctx, x) > join_rank(ctx, y); });
    return;
  }
  if (m >= 1) {
    for (int i = m - 1, j = g_s.nwork - 1; i < j; ++i, --j) {
      void *t = g_s.work[i];
      g_s.work[i] = g_s.work[j];
      g_s.work[j] = t;
    }
  }
  sort_by([&](void *x, void *y) { return kind_rank(ctx, x) < kind_rank(ctx, y); });
}

// Counts the distinct columns of each table that the work list mentions.
void count_columns(ZCTX *ctx) {
  std::memset(g_s.colcount, 0, sizeof g_s.colcount);
  void *seen[2 * kMaxPred];
  int nseen = 0;
  for (int i = 0; i < g_s.nwork; ++i) {
    for (int side = 0; side < 2; ++side) {
      void *rec = pred_column(ctx, g_s.work[i], side);
      if (!rec) continue;
      bool dup = false;
      for (int j = 0; j < nseen && !dup; ++j)
        dup = attr(seen[j], ZDR_QNO) == attr(rec, ZDR_QNO) && attr(seen[j], ZDR_CNO) == attr(rec, ZDR_CNO);
      if (dup) continue;
      seen[nseen++] = rec;
      ++g_s.colcount[attr(rec, ZDR_QNO)];
    }
  }
}

void lower_count(ZCTX *ctx, void *p) {
  for (int side = 0; side < 2; ++side) {
    void *rec = pred_column(ctx, p, side);
    if (rec && g_s.colcount[attr(rec, ZDR_QNO)] > 0) --g_s.colcount[attr(rec, ZDR_QNO)];
  }
}

// The prefix of a LIKE pattern: false when the pattern is no constant text
// or begins with a wild card; whole is set when it holds none.
bool like_prefix(ZCTX *ctx, void *p, int *len, const unsigned char **data, bool *whole) {
  void *pat = kid(ctx, p, 1);
  if (!pat || kind(pat) != QNO_CONST) return false;
  const auto *c = static_cast<const QNOCONST *>(pat);
  if (c->dty != QDT_CHAR || c->len == 0) return false;
  const int esc = attr(p, 0);
  int n = 0;
  while (n < c->len && c->data[n] != '%' && c->data[n] != '_' && !(esc && c->data[n] == esc)) ++n;
  if (n == 0) return false;
  *len = n;
  *data = c->data;
  *whole = n == c->len;
  return true;
}

// Places one condition on column rec (candidate ci) in the trial; false
// when no key takes it.
bool place(ZCTX *ctx, Trial &t, int ci, void *rec, int op, void *value, void *pred, int level) {
  ZCU *cu = g_s.cu;
  // A fetch that a filter below already gave its key keeps it.
  if (g_s.cand[ci].fetch->key) return false;
  ZCUTAB *tab = cu->tabs[g_s.cand[ci].qno];
  const int cno = attr(rec, ZDR_CNO);
  const bool mkeyop = (ctx->options & ZOPT_MKEYOP) != 0;
  const ZKCOND cond = {attr(rec, ZDR_DTY), op, value, pred};
  if (t.has[ci]) {
    ZKEY &a = t.acc[ci];
    const WDS_KEY k = tab->keys[a.kno];
    bool next = a.n0c < k.NKC && a.n0c < 16 && k.KCA[a.n0c] == cno;
    if (!next && a.n0c < 16) {
      // Another key not taken that starts with the same columns and goes
      // on with this one takes the access over.
      for (int k2 = 0; k2 < tab->NKD && !next; ++k2) {
        WDS_KEY &o = tab->keys[k2];
        if (k2 == a.kno || o.NKC <= a.n0c || o.KCA[a.n0c] != cno || (o.GWA != 0 && o.GWA < level)) continue;
        if (op != ZK_EQ && o.NUL != 0) continue;
        bool same = true;
        for (int j = 0; j < a.n0c && same; ++j) same = o.KCA[j] == k.KCA[j];
        if (!same) continue;
        o.GWA = level;
        t.b2 += o.NKC - k.NKC;
        a.kno = k2;
        next = true;
      }
    }
    int stoppos = -1;
    if (!mkeyop || (k.OPT & 0x10)) {
      if (op == a.fks && next) {
        stoppos = -2;
      } else if (op == a.fks || a.fks == ZK_EQ) {
        return false;
      } else if (k.KCA[0] == cno) {
        stoppos = 0;
      } else {
        return false;
      }
    } else if (next) {
      stoppos = -2;
    } else {
      for (int j = 0; j < a.n0c && stoppos < 0; ++j)
        if (k.KCA[j] == cno) stoppos = j;
      if (stoppos < 0) return false;
    }
    if (stoppos == -2) {
      a.c0[a.n0c++] = cond;
      if (a.n1c > 0 && a.n1c < a.n0c) a.c1[a.n1c++] = cond;
      else ++t.b1;
      return true;
    }
    if (a.n1c == 0) {
      for (int j = 0; j < a.n0c; ++j) a.c1[j] = a.c0[j];
      a.n1c = a.n0c;
    }
    if (stoppos >= a.n1c || a.c1[stoppos].op == ZK_PREFIX) return false;
    // A bound already in the stop list in the same direction is kept.
    if (a.c1[stoppos].pred != a.c0[stoppos].pred) return false;
    a.c1[stoppos] = cond;
    ++t.b1;
    return true;
  }
  const bool rowid = cno == tab->NCO - 1;
  for (int demand = g_s.colcount[g_s.cand[ci].qno]; demand >= 1; --demand) {
    for (int k = 0; k < tab->NKD; ++k) {
      WDS_KEY &key = tab->keys[k];
      if (key.NKC < 1 || key.KCA[0] != cno || key.NKC < demand) continue;
      if (key.GWA != 0 && key.GWA < level) continue;
      if (op != ZK_EQ && (key.NUL != 0 || rowid)) continue;
      key.GWA = level;
      t.b2 += key.NKC;
      ZKEY &a = t.acc[ci];
      std::memset(&a, 0, sizeof a);
      a.kno = k;
      a.fks = op;
      a.fko = mkeyop && !(key.OPT & 0x10) ? -1 : op;
      a.n0c = 1;
      a.c0[0] = cond;
      t.has[ci] = true;
      ++t.b0;
      ++t.b1;
      return true;
    }
    if (demand == 1) break;
  }
  return false;
}

// Tries one orientation of a comparison.
bool try_side(ZCTX *ctx, Trial &t, void *rec, int op, void *value, void *pred, int level) {
  if (!rec) return false;
  const int ci = cand_of(attr(rec, ZDR_QNO));
  if (ci < 0 || !keyed(g_s.cu, rec)) return false;
  int maxpos = -1;
  if (!value_ok(ctx, value, &maxpos) || maxpos >= g_s.cand[ci].pos) return false;
  ZDESC d;
  ZGEEXPR(ctx, value, g_s.cu, &d, g_s.env);
  // Parameters and subqueries are described as text; their values are
  // converted to the key column's type when the fetch opens.
  if (value && kind(value) != ZN_PARM && kind(value) != ZN_SUBQUERY && type_class(d.dty) != type_class(attr(rec, ZDR_DTY)))
    return false;
  return place(ctx, t, ci, rec, op, value, pred, level);
}

// Matches one predicate: 2 absorbed, 1 placed but kept (a LIKE prefix),
// 0 not placed.
int match(ZCTX *ctx, Trial &t, int w, int level) {
  void *p = g_s.work[w];
  const int k = kind(p);
  int op = op_of(k);
  if (op < 0) return 0;
  void *l = kid(ctx, p, 0);
  void *r = kid(ctx, p, 1);
  if (k == ZN_LIKE) {
    int len = 0;
    const unsigned char *data = nullptr;
    bool whole = false;
    void *rec = column_of(g_s.cu, l);
    if (!rec || type_class(attr(rec, ZDR_DTY)) != 1 || !like_prefix(ctx, p, &len, &data, &whole)) return 0;
    if (whole) return try_side(ctx, t, rec, ZK_EQ, r, p, level) ? 2 : 0;
    if (g_s.likeprefix || g_s.prefixdone[w]) return 0;
    void *value = QNOACON(&ctx->mb, chain_of(g_s.cu), QDT_CHAR, len, data, g_s.env);
    if (!try_side(ctx, t, rec, ZK_PREFIX, value, p, level)) return 0;
    g_s.likeprefix = true;
    g_s.prefixdone[w] = true;
    return 1;
  }
  void *cl = column_of(g_s.cu, l);
  void *cr = column_of(g_s.cu, r);
  if (cl && cr && attr(cl, ZDR_QNO) == attr(cr, ZDR_QNO)) return 0;
  // The column side whose table comes later is matched first, so that
  // its value is read from an earlier table.
  bool leftfirst = true;
  if (cl && cr) {
    const int il = cand_of(attr(cl, ZDR_QNO)), ir = cand_of(attr(cr, ZDR_QNO));
    if (il >= 0 && ir >= 0 && g_s.cand[ir].pos > g_s.cand[il].pos) leftfirst = false;
  }
  if (leftfirst) {
    if (try_side(ctx, t, cl, op, r, p, level)) return 2;
    if (try_side(ctx, t, cr, mirror(op), l, p, level)) return 2;
  } else {
    if (try_side(ctx, t, cr, mirror(op), l, p, level)) return 2;
    if (try_side(ctx, t, cl, op, r, p, level)) return 2;
  }
  return 0;
}

// The data source reads only an equality prefix and one bound after it:
// the predicates of conditions past that stay in the filter as well.
void keep_unsafe(Trial &t) {
  for (int ci = 0; ci < g_s.ncand; ++ci) {
    if (!t.has[ci]) continue;
    const ZKEY &a = t.acc[ci];
    for (int list = 0; list < 2; ++list) {
      const ZKCOND *c = list ? a.c1 : a.c0;
      const int n = list ? a.n1c : a.n0c;
      bool eq = true;
      for (int j = 0; j < n; ++j) {
        if (!eq && c[j].pred) {
          bool there = false;
          for (int i = 0; i < t.nleft && !there; ++i) there = t.left[i] == c[j].pred;
          if (!there && t.nleft < kMaxPred) t.left[t.nleft++] = c[j].pred;
        }
        eq = eq && c[j].op == ZK_EQ;
      }
    }
  }
}

// ZGEPRED: key matching of one trial at the level with the start number.
void pred_trial(ZCTX *ctx, Trial &t, int level, int m) {
  for (int i = 0; i < g_s.ncand; ++i) t.has[i] = false;
  t.b0 = t.b1 = t.b2 = t.b3 = t.M = 0;
  g_s.nwork = g_s.nporder;
  for (int i = 0; i < g_s.nwork; ++i) {
    g_s.work[i] = g_s.keyable[g_s.porder[i]];
    g_s.prefixdone[i] = false;
  }
  if (m >= -1) sort_work(ctx, m);
  count_columns(ctx);
  g_s.likeprefix = false;
  for (int i = 0; i < g_s.nwork;) {
    const int r = match(ctx, t, i, level);
    if (r == 2) {
      lower_count(ctx, g_s.work[i]);
      for (int j = i; j + 1 < g_s.nwork; ++j) {
        g_s.work[j] = g_s.work[j + 1];
        g_s.prefixdone[j] = g_s.prefixdone[j + 1];
      }
      --g_s.nwork;
      i = 0;
    } else if (r == 1) {
      i = 0;
    } else {
      ++i;
    }
  }
  t.nleft = 0;
  for (int i = 0; i < g_s.nwork; ++i) t.left[t.nleft++] = g_s.work[i];
  keep_unsafe(t);
  t.b3 = t.nleft;
  // M: fetches fed from the same row buffer by their first condition.
  int buf[kMaxCand];
  int nbuf = 0;
  for (int pos = 0; pos < g_s.ncand; ++pos) {
    for (int ci = 0; ci < g_s.ncand; ++ci) {
      if (g_s.cand[ci].pos != pos || !t.has[ci]) continue;
      void *v = t.acc[ci].c0[0].expr;
      if (v && kind(v) == ZN_CONVERT) v = kid(ctx, v, 0);
      void *rec = column_of(g_s.cu, v);
      if (!rec) continue;
      const int b = attr(rec, ZDR_BNO);
      for (int j = 0; j < nbuf; ++j) t.M += buf[j] == b;
      buf[nbuf++] = b;
    }
  }
}

// Whether trial a beats trial b by OPSTIX.
bool beats(const Trial &a, const Trial &b, int opstix) {
  if (opstix >= 5) return false;
  auto by = [&](int which, int *r) {
    switch (which) {
      case 0: *r = a.b0 == b.b0 ? 0 : a.b0 > b.b0 ? 1 : -1; break;
      case 1: *r = a.b3 == b.b3 ? 0 : a.b3 < b.b3 ? 1 : -1; break;
      case 2: *r = a.b1 == b.b1 ? 0 : a.b1 > b.b1 ? 1 : -1; break;
      case 3: *r = a.M == b.M ? 0 : a.M > b.M ? 1 : -1; break;
      default: *r = a.b2 == b.b2 ? 0 : a.b2 < b.b2 ? 1 : -1; break;
    }
  };
  static const int kFirst[5] = {-1, 1, 2, 3, 4};
  int r = 0;
  if (opstix > 0) {
    by(kFirst[opstix], &r);
    if (r) return r > 0;
  }
  for (int w = 0; w < 5; ++w) {
    by(w, &r);
    if (r) return r > 0;
  }
  return false;
}

void copy_trial(Trial &to, const Trial &from) {
  for (int i = 0; i < g_s.ncand; ++i) {
    to.has[i] = from.has[i];
    if (from.has[i]) to.acc[i] = from.acc[i];
    to.order[i] = from.order[i];
  }
  to.nleft = from.nleft;
  std::memcpy(to.left, from.left, sizeof(void *) * static_cast<size_t>(from.nleft));
  to.b0 = from.b0;
  to.b1 = from.b1;
  to.b2 = from.b2;
  to.b3 = from.b3;
  to.M = from.M;
}

// The fetches of a filter's source that may take keys, with their join
// positions; false when the source holds something else (the search then
// leaves the plan alone). Through the right side of an outer join no
// predicate of a filter above it may go.
bool collect(ZPL *p, bool *reorderable) {
  if (!p) return false;
  switch (p->kind) {
    case ZP_FETCH:
      if (g_s.ncand >= kMaxCand) return false;
      g_s.cand[g_s.ncand] = {p, p->qno, g_s.ncand};
      ++g_s.ncand;
      return true;
    case ZP_JOIN:
      for (int i = 0; i < p->nsrc; ++i) {
        if (p->srcs[i]->kind != ZP_FETCH) *reorderable = false;
        if (!collect(p->srcs[i], reorderable) && p->srcs[i]->kind != ZP_SOURCE) return false;
      }
      return true;
    case ZP_OJOIN:
      *reorderable = false;
      return collect(p->in, reorderable);
    default:
      *reorderable = false;
      return p->kind == ZP_SOURCE;
  }
}

void split_and(ZCTX *ctx, void *c, void **out, int *n) {
  if (!c) return;
  if (kind(c) == ZN_AND) {
    split_and(ctx, kid(ctx, c, 0), out, n);
    split_and(ctx, kid(ctx, c, 1), out, n);
    return;
  }
  if (*n >= kMaxPred) QERR1(&ctx->mb, QER_INTERNAL, "ZGEOROP: Too many ANDs", g_s.env);
  out[(*n)++] = c;
}

void *g_conj[kMaxPred];
int g_nconj;

// The disjuncts of a condition, IN value lists as equalities; false when
// a disjunct is an IN over a subquery.
bool split_or(ZCTX *ctx, ZCU *cu, void *c, void **out, int *n, QMBENV env) {
  if (kind(c) == ZN_OR)
    return split_or(ctx, cu, kid(ctx, c, 0), out, n, env) && split_or(ctx, cu, kid(ctx, c, 1), out, n, env);
  if (kind(c) == ZN_IN) {
    void *list = kid(ctx, c, 1);
    if (!list || kind(list) != ZN_VALLIST) return false;
    const int nv = QNOCNT(&ctx->mb, list)[0];
    if (*n + nv >= kMaxOr) QERR1(&ctx->mb, QER_INTERNAL, "ZGEOROP: Too many ORs", env);
    for (int i = 0; i < nv; ++i) {
      void *e = QNOALOC(&ctx->mb, chain_of(cu), ZN_EQU, env);
      QNOKIDS(&ctx->mb, e)[0] = kid(ctx, c, 0);
      QNOKIDS(&ctx->mb, e)[1] = QNOLISTS(&ctx->mb, list)[0][i];
      out[(*n)++] = e;
    }
    return true;
  }
  if (*n >= kMaxOr) QERR1(&ctx->mb, QER_INTERNAL, "ZGEOROP: Too many ORs", env);
  out[(*n)++] = c;
  return true;
}

void begin(ZCTX *ctx, ZCU *cu, QMBENV env) {
  g_s.ctx = ctx;
  g_s.cu = cu;
  g_s.env = env;
  g_s.ncand = 0;
  g_s.nkeyable = 0;
  g_s.naside = 0;
}

void clear_marks() {
  for (int i = 0; i < g_s.ncand; ++i) {
    ZCUTAB *t = g_s.cu->tabs[g_s.cand[i].qno];
    for (int k = 0; k < t->NKD; ++k) t->keys[k].GWA = 0;
  }
}

// Sets the join positions of the candidates for an order of the join's
// fetch sources.
void set_positions(ZPL *join, const int *order) {
  for (int pos = 0; pos < join->nsrc; ++pos)
    for (int ci = 0; ci < g_s.ncand; ++ci)
      if (g_s.cand[ci].fetch == join->srcs[order[pos]]) g_s.cand[ci].pos = pos;
}

// Whether a predicate's key-able column is the pos-th column of some key
// of its table.
bool at_key_position(ZCTX *ctx, void *p, int pos) {
  for (int side = 0; side < (kind(p) == ZN_LIKE ? 1 : 2); ++side) {
    void *rec = pred_column(ctx, p, side);
    if (!rec || cand_of(attr(rec, ZDR_QNO)) < 0) continue;
    const ZCUTAB *t = g_s.cu->tabs[attr(rec, ZDR_QNO)];
    for (int k = 0; k < t->NKD; ++k)
      if (pos < t->keys[k].NKC && pos < 16 && t->keys[k].KCA[pos] == attr(rec, ZDR_CNO)) return true;
  }
  return false;
}

// The groups of 7 or more key-able predicates by key column position;
// false when they cannot be made (a group of more than 6, more than 16
// groups). The predicates no group takes are set aside.
bool make_groups(ZCTX *ctx) {
  bool taken[kMaxPred] = {};
  int at = 0;
  g_s.ngroups = 0;
  for (int pos = 0;; ++pos) {
    const int start = at;
    for (int i = 0; i < g_s.nkeyable; ++i)
      if (!taken[i] && at_key_position(ctx, g_s.keyable[i], pos)) {
        taken[i] = true;
        g_s.gitems[at++] = i;
      }
    const int size = at - start;
    if (size == 0) break;
    if (size > 6 || g_s.ngroups >= 16) return false;
    g_s.gstart[g_s.ngroups] = start;
    g_s.gsize[g_s.ngroups] = size;
    ++g_s.ngroups;
  }
  // The rest goes aside; the key-able list keeps the grouped ones in the
  // groups' order.
  void *kept[kMaxPred];
  for (int i = 0; i < at; ++i) kept[i] = g_s.keyable[g_s.gitems[i]];
  for (int i = 0; i < g_s.nkeyable; ++i)
    if (!taken[i]) g_s.aside[g_s.naside++] = g_s.keyable[i];
  for (int i = 0; i < at; ++i) {
    g_s.keyable[i] = kept[i];
    g_s.gitems[i] = i;
  }
  g_s.nkeyable = at;
  return true;
}

// The predicate orders tried: every order of 2 to 6 key-able predicates;
// for more, every combination of the groups' orders (the first group
// changing fastest) or, without groups, the start numbers m = -1, 0, ...
enum { PO_SINGLE, PO_PERM, PO_GROUPS, PO_START };
constexpr long kMaxOrders = 100000;

long order_count(int mode) {
  switch (mode) {
    case PO_PERM: return ZPMDA_FAC[g_s.nkeyable];
    case PO_GROUPS: {
      long total = 1;
      for (int g = 0; g < g_s.ngroups && total < kMaxOrders; ++g) total *= ZPMDA_FAC[g_s.gsize[g]];
      return total < kMaxOrders ? total : kMaxOrders;
    }
    case PO_START: return g_s.nkeyable + 1;
    default: return 1;
  }
}

// Sets the predicate order number o; the start number m (-2: unsorted).
int set_order(int mode, long o) {
  g_s.nporder = g_s.nkeyable;
  for (int i = 0; i < g_s.nkeyable; ++i) g_s.porder[i] = i;
  if (mode == PO_PERM) {
    for (int pos = 0; pos < g_s.nkeyable; ++pos) g_s.porder[pos] = ZPMDA(g_s.nkeyable, static_cast<int>(o), pos);
  } else if (mode == PO_GROUPS) {
    for (int g = 0; g < g_s.ngroups; ++g) {
      const int n = g_s.gsize[g];
      const int r = static_cast<int>(o % ZPMDA_FAC[n]);
      o /= ZPMDA_FAC[n];
      for (int pos = 0; pos < n; ++pos) g_s.porder[g_s.gstart[g] + pos] = g_s.gitems[g_s.gstart[g] + ZPMDA(n, r, pos)];
    }
  } else if (mode == PO_START) {
    return static_cast<int>(o) - 1;
  }
  return -2;
}

// The search over the given predicates; the best trial is left in g_best.
void search(ZCTX *ctx, ZPL *src, void **preds, int npred, bool reorderable) {
  g_s.nkeyable = g_s.naside = 0;
  for (int i = 0; i < npred; ++i) {
    if (is_keyable(ctx, preds[i])) g_s.keyable[g_s.nkeyable++] = preds[i];
    else g_s.aside[g_s.naside++] = preds[i];
  }
  g_s.trials = 0;
  g_s.chosen = 1;
  for (int i = 0; i < g_s.ncand; ++i) {
    g_best.has[i] = false;
    g_best.order[i] = i;
  }
  g_best.b0 = g_best.b1 = g_best.M = 0;
  g_best.b2 = g_best.b3 = 255;
  g_best.nleft = 0;
  if (g_s.nkeyable == 0) {
    g_best.b0 = g_best.b1 = g_best.b2 = 0;
    g_best.b3 = 0;
    return;
  }
  const bool join = src->kind == ZP_JOIN && reorderable;
  const int n = join ? src->nsrc : 1;
  int order[kMaxCand];
  for (int i = 0; i < n; ++i) order[i] = i;
  // Join orders: every permutation up to 6 sources, else the given order
  // and every exchange of two sources.
  const int norders = !join ? 1 : n <= 6 ? ZPMDA_FAC[n] : 1 + n * (n - 1) / 2;
  int mode = PO_SINGLE;
  if (ctx->opstix < 10 && g_s.nkeyable >= 2) {
    if (g_s.nkeyable <= 6) mode = PO_PERM;
    else mode = make_groups(ctx) ? PO_GROUPS : PO_START;
  }
  const long norders_p = order_count(mode);
  // The exchanges of a join of more than 6 sources: the first source with
  // each later one, then the second, and so on.
  int xa = 0, xb = 0;
  for (int o = 0; o < norders; ++o) {
    if (join) {
      if (n <= 6) {
        for (int pos = 0; pos < n; ++pos) order[pos] = ZPMDA(n, o, pos);
      } else {
        for (int i = 0; i < n; ++i) order[i] = i;
        if (o > 0) {
          if (o == 1) {
            xa = 0;
            xb = 1;
          } else if (++xb >= n) {
            ++xa;
            xb = xa + 1;
          }
          order[xa] = xb;
          order[xb] = xa;
        }
      }
      set_positions(src, order);
    }
    for (long po = 0; po < norders_p; ++po) {
      const int m = set_order(mode, po);
      clear_marks();
      for (int level = 1; level <= g_s.nkeyable; ++level) {
        pred_trial(ctx, g_cur, level, m);
        for (int i = 0; i < n && join; ++i) g_cur.order[i] = order[i];
        ++g_s.trials;
        if (g_s.trials == 1 || beats(g_cur, g_best, ctx->opstix)) {
          copy_trial(g_best, g_cur);
          g_s.chosen = g_s.trials;
        }
        if (ctx->maxoptloop > 0 && g_s.trials >= ctx->maxoptloop) goto done;
      }
    }
  }
done:
  clear_marks();
  if (join) {
    // The candidates' positions of the chosen order.
    set_positions(src, g_best.order);
  }
}

// A start list whose first bound (after its equalities) is an upper one
// ("<", "<=") changes places with the stop list, so that the start list
// holds the ">"/">=" bounds.
void order_lists(ZKEY *k) {
  if (k->n1c == 0) return;
  int j = 0;
  while (j < k->n0c && k->c0[j].op == ZK_EQ) ++j;
  int e = 0;
  while (e < k->n1c && k->c1[e].op == ZK_EQ) ++e;
  if (j >= k->n0c || e >= k->n1c || k->c0[j].op >= k->c1[e].op) return;
  ZKCOND t[16];
  std::memcpy(t, k->c0, sizeof t);
  std::memcpy(k->c0, k->c1, sizeof t);
  std::memcpy(k->c1, t, sizeof t);
  const int n = k->n0c;
  k->n0c = k->n1c;
  k->n1c = n;
  k->fks = k->c0[0].op;
  if (k->fko >= 0) k->fko = k->fks;
}

// The chosen trial put into the plan: the join's sources in its order,
// the key accesses on the fetches, the filter's predicates.
void apply(ZCTX *ctx, ZPL *filter, ZCU *cu, bool reorderable, QMBENV env) {
  ZPL *src = filter->in;
  if (src->kind == ZP_JOIN && reorderable && g_s.nkeyable > 0) {
    ZPL *was[kMaxCand];
    for (int i = 0; i < src->nsrc; ++i) was[i] = src->srcs[i];
    for (int i = 0; i < src->nsrc; ++i) src->srcs[i] = was[g_best.order[i]];
  }
  for (int ci = 0; ci < g_s.ncand; ++ci) {
    if (!g_best.has[ci]) continue;
    ZKEY *k = static_cast<ZKEY *>(QMBALOC(&ctx->mb, chain_of(cu), static_cast<int>(sizeof(ZKEY)), env));
    *k = g_best.acc[ci];
    order_lists(k);
    g_s.cand[ci].fetch->key = k;
  }
  const int n = g_best.nleft + g_s.naside;
  filter->npred = n;
  filter->preds = static_cast<void **>(QMBALOC(&ctx->mb, chain_of(cu), static_cast<int>(sizeof(void *)) * (n ? n : 1), env));
  for (int i = 0; i < g_best.nleft; ++i) filter->preds[i] = g_best.left[i];
  for (int i = 0; i < g_s.naside; ++i) filter->preds[g_best.nleft + i] = g_s.aside[i];
  cu->optkeys += g_best.b0;
  cu->optcols += g_best.b1;
  cu->optands += n;
  cu->opttrials = g_s.trials > 0 ? g_s.trials : 1;
  cu->optchosen = g_s.chosen;
}

// The source of a filter the optimiser may work on: a fetch or a join.
bool optimisable(ZCTX *ctx, ZPL *filter, ZCU *cu) {
  if (!(ctx->options & ZOPT_OPTIMIZE) || cu->stmtkind != 0) return false;
  return filter->in && (filter->in->kind == ZP_FETCH || filter->in->kind == ZP_JOIN);
}

}  // namespace

const int ZPMDA_FAC[7] = {1, 1, 2, 6, 24, 120, 720};

int ZPMDA(int n, int r, int pos) {
  if (n < 1 || n > 6 || r < 0 || r >= ZPMDA_FAC[n] || pos < 0 || pos >= n) return -1;
  return perms().row[n][r][pos];
}

bool ZGEOROP(ZCTX *ctx, void *cond, bool project, ZPL *filter, ZCU *cu, QMBENV env) {
  begin(ctx, cu, env);
  g_nconj = 0;
  split_and(ctx, cond, g_conj, &g_nconj);
  filter->npred = g_nconj;
  filter->preds = static_cast<void **>(
      QMBALOC(&ctx->mb, chain_of(cu), static_cast<int>(sizeof(void *)) * (g_nconj ? g_nconj : 1), env));
  std::memcpy(filter->preds, g_conj, sizeof(void *) * static_cast<size_t>(g_nconj));
  if (ctx->mergesize == 0 || !project || !filter->in || filter->in->kind != ZP_FETCH) return false;
  int chosen = -1;
  static void *terms[kMaxOr];
  int nterms = 0;
  for (int i = 0; i < g_nconj && chosen < 0; ++i) {
    if (kind(g_conj[i]) != ZN_OR && kind(g_conj[i]) != ZN_IN) continue;
    nterms = 0;
    if (!split_or(ctx, cu, g_conj[i], terms, &nterms, env)) return false;
    if (nterms >= 2) chosen = i;
  }
  if (chosen < 0) return false;
  ZPL *fetch = filter->in;
  if (fetch->key) return false;
  bool reorderable = false;
  collect(fetch, &reorderable);
  static ZKEY keys[kMaxOr];
  static void *preds[kMaxPred];
  for (int d = 0; d < nterms; ++d) {
    int np = 0;
    split_and(ctx, terms[d], preds, &np);
    for (int i = 0; i < g_nconj; ++i) {
      if (i == chosen) continue;
      if (np >= kMaxPred) QERR1(&ctx->mb, QER_INTERNAL, "ZGEOROP: Too many ANDs", env);
      preds[np++] = g_conj[i];
    }
    search(ctx, fetch, preds, np, false);
    if (g_s.naside > 0 || g_best.nleft > 0 || !g_best.has[0]) return false;
    keys[d] = g_best.acc[0];
  }
  // Every disjunct is one keyed read: the fetches run one after the other
  // and a row is returned once, by its row identifier.
  ZCUTAB *t = cu->tabs[fetch->qno];
  void *rid = t->cols[t->NCO - 1];
  attr(rid, ZDR_USE) |= 2;
  t->buf[attr(rid, ZDR_BOF)] = static_cast<unsigned char>(attr(rid, ZDR_DTY));
  ZPL *multi = static_cast<ZPL *>(QMBALOC(&ctx->mb, chain_of(cu), static_cast<int>(sizeof(ZPL)), env));
  std::memset(multi, 0, sizeof *multi);
  multi->kind = ZP_MULTI;
  multi->node = fetch->node;
  multi->qno = fetch->qno;
  multi->rio = attr(rid, ZDR_BOF) + QVAL_HDR;
  multi->ril = attr(rid, ZDR_MXL);
  multi->nsrc = nterms;
  multi->srcs = static_cast<ZPL **>(QMBALOC(&ctx->mb, chain_of(cu), static_cast<int>(sizeof(ZPL *)) * nterms, env));
  for (int d = 0; d < nterms; ++d) {
    ZPL *f = static_cast<ZPL *>(QMBALOC(&ctx->mb, chain_of(cu), static_cast<int>(sizeof(ZPL)), env));
    *f = *fetch;
    f->key = static_cast<ZKEY *>(QMBALOC(&ctx->mb, chain_of(cu), static_cast<int>(sizeof(ZKEY)), env));
    *f->key = keys[d];
    multi->srcs[d] = f;
    cu->optkeys += 1;
    cu->optcols += keys[d].n0c;
  }
  filter->in = multi;
  filter->npred = 0;
  return true;
}

// The temporary index a join could use: the columns of one table that the
// equalities left between two tables compare, asked of the data source.
// True when the data source made it.
bool temp_index(ZCTX *ctx, ZPL *filter, ZCU *cu, QMBENV env) {
  ZPL *join = filter->in;
  int table = -1;
  void *cols[16];
  int ncols = 0;
  for (int i = 0; i < filter->npred; ++i) {
    void *p = filter->preds[i];
    if (kind(p) != ZN_EQU) continue;
    void *a = column_of(cu, kid(ctx, p, 0));
    void *b = column_of(cu, kid(ctx, p, 1));
    if (!a || !b || attr(a, ZDR_QNO) == attr(b, ZDR_QNO)) continue;
    for (int s = join->nsrc - 1; s >= 1; --s) {
      ZPL *f = join->srcs[s];
      if (f->kind != ZP_FETCH || f->key) continue;
      void *col = f->qno == attr(a, ZDR_QNO) ? a : f->qno == attr(b, ZDR_QNO) ? b : nullptr;
      if (!col) continue;
      if (table < 0) {
        // A table whose key already starts with the column is passed over.
        const ZCUTAB *t = cu->tabs[f->qno];
        bool keyed_first = false;
        for (int k = 0; k < t->NKD && !keyed_first; ++k) keyed_first = t->keys[k].KCA[0] == attr(col, ZDR_CNO);
        if (keyed_first) continue;
        table = f->qno;
      }
      if (f->qno != table) continue;
      bool dup = false;
      for (int j = 0; j < ncols && !dup; ++j) dup = attr(cols[j], ZDR_CNO) == attr(col, ZDR_CNO);
      if (!dup && ncols < 16) cols[ncols++] = col;
      break;
    }
  }
  if (table < 0 || ncols == 0) return false;
  const ZCUTAB *t = cu->tabs[table];
  int ol = 30, nl = 30;
  while (ol > 0 && t->owner[ol - 1] == ' ') --ol;
  while (nl > 0 && t->name[nl - 1] == ' ') --nl;
  if (ctx->options & (ZOPT_TREE | ZOPT_PLAN)) {
    FILE *out = ctx->log ? ctx->log : stdout;
    std::fprintf(out, "\nCreating temporary index. Table: %.*s, Columns:", nl, t->name);
    for (int j = 0; j < ncols; ++j) {
      const auto *nm = static_cast<const QNOCONST *>(kid(ctx, cols[j], 0));
      std::fprintf(out, " %.*s", nm ? nm->len : 0, nm ? reinterpret_cast<const char *>(nm->data) : "");
    }
    std::fputc('\n', out);
    std::fflush(out);
  }
  // The request as CREATE INDEX sends it: each column's name blank-padded
  // to 30 bytes and its direction byte.
  static char owner[30], name[30], index[30] = "ZLR4_TMPINDEX";
  std::memcpy(owner, t->owner, 30);
  std::memcpy(name, t->name, 30);
  if (ncols * 31 > ctx->maxcols * 102) return false;
  for (int j = 0; j < ncols; ++j) {
    unsigned char *pair = ctx->descarea + j * 31;
    const auto *nm = static_cast<const QNOCONST *>(kid(ctx, cols[j], 0));
    std::memset(pair, ' ', 30);
    if (nm) std::memcpy(pair, nm->data, nm->len < 30 ? nm->len : 30);
    pair[30] = 1;
  }
  WDS &w = ctx->wds;
  const int vfn = w.VFN;
  w.FNC = WDS_CREIDX;
  w.AX1 = 0;
  w.NCO = ncols;
  w.CDP = ctx->descarea;
  w.OWP = owner;
  w.OWL = ol;
  w.WBP = reinterpret_cast<unsigned char *>(name);
  w.WBL = nl;
  w.W2P = reinterpret_cast<unsigned char *>(index);
  w.W2L = static_cast<int>(std::strlen(index));
  w.RET = 0;
  w.MSL = 0;
  auto entry = reinterpret_cast<void (*)(WDS *)>(w.ENT);
  (entry ? entry : WDSS)(&w);
  const bool made = w.RET == 0;
  w.FNC = vfn;
  w.OWP = nullptr;
  w.WBP = nullptr;
  w.W2P = nullptr;
  w.W2L = 0;
  w.CDP = nullptr;
  w.RET = 0;
  (void)env;
  return made;
}

void ZGEPRE2(ZCTX *ctx, ZPL *filter, ZCU *cu, bool tmpindex, QMBENV env) {
  begin(ctx, cu, env);
  bool reorderable = true;
  if (!collect(filter->in, &reorderable)) return;
  static void *preds[kMaxPred];
  const int n = filter->npred;
  std::memcpy(preds, filter->preds, sizeof(void *) * static_cast<size_t>(n));
  search(ctx, filter->in, preds, n, reorderable);
  const bool weak = g_best.b3 != 0 || g_best.b0 == 0;
  apply(ctx, filter, cu, reorderable, env);
  // A join the keys serve badly may ask for a temporary index; when the
  // data source makes one, the request starts again so that the table's
  // description holds it. A request is started again once: its second
  // plan goes on without.
  if (tmpindex && (ctx->options & ZOPT_TMPINDEX) && !ctx->tmprestarted && filter->in->kind == ZP_JOIN &&
      filter->in->nsrc >= 2 && reorderable && weak && filter->npred > 0 && temp_index(ctx, filter, cu, env)) {
    ctx->tmprestarted = true;
    ctx->mb.errnum = -1;
    QMBTRAP(&ctx->mb, env);
  }
}

ZPL *ZGEFILT(ZCTX *ctx, ZPL *filter, bool project, ZCU *cu, QMBENV env) {
  if (!optimisable(ctx, filter, cu)) return filter;
  if (!ZGEOROP(ctx, filter->cond, project, filter, cu, env)) ZGEPRE2(ctx, filter, cu, true, env);
  if (filter->npred == 0) return filter->in;
  return filter;
}

ZPL *ZGESORT(ZCTX *ctx, ZPL *s, ZCU *cu, QMBENV env) {
  (void)env;
  if (!(ctx->options & ZOPT_OPTIMIZE) || cu->stmtkind != 0 || s->nkeys < 1) return s;
  ZPL *proj = s->in;
  if (!proj || proj->kind != ZP_PROJECT || proj->grp) return s;
  ZPL *f = proj->in;
  while (f && f->kind == ZP_FILTER) f = f->in;
  if (!f || f->kind != ZP_FETCH) return s;
  ZCUTAB *t = cu->tabs[f->qno];
  // The sort's columns as columns of the fetched table.
  int cols[16];
  if (s->nkeys > 16) return s;
  for (int i = 0; i < s->nkeys; ++i) {
    void *k = s->keypos[i] >= 0 && s->keypos[i] < proj->ncol ? proj->items[s->keypos[i]] : s->keys[i];
    if (k && kind(k) == ZN_ALIAS) k = kid(ctx, k, 1);
    void *rec = column_of(cu, k);
    if (!rec || attr(rec, ZDR_QNO) != f->qno) return s;
    cols[i] = attr(rec, ZDR_CNO);
  }
  for (int kn = 0; kn < t->NKD; ++kn) {
    const WDS_KEY &k = t->keys[kn];
    if (k.NKC < s->nkeys || k.NUL != 0 || k.KCA[0] == t->NCO - 1) continue;
    if (s->unique && !(k.UNQ && k.NKC == 1)) continue;
    bool fits = true;
    for (int i = 0; i < s->nkeys && fits; ++i)
      fits = k.KCA[i] == cols[i] && (k.ASC[i] != 0) == (s->asc[i] != 0);
    if (!fits) continue;
    const bool asc = s->asc[0] != 0;
    if (f->key) {
      const ZKEY &a = *f->key;
      const bool dir = asc ? (a.fks == ZK_GT || a.fks == ZK_GE) : (a.fks == ZK_LT || a.fks == ZK_LE);
      if (a.kno != kn || a.n0c != 1 || a.n1c != 0 || !dir) return s;
    } else {
      ZKEY *a = static_cast<ZKEY *>(QMBALOC(&ctx->mb, chain_of(cu), static_cast<int>(sizeof(ZKEY)), env));
      std::memset(a, 0, sizeof *a);
      a->kno = kn;
      a->fks = a->fko = asc ? ZK_GE : ZK_LE;
      a->n0c = 1;
      const unsigned char edge = asc ? 0 : 255;
      a->c0[0] = {QDT_RAW, a->fks, QNOACON(&ctx->mb, chain_of(cu), QDT_RAW, 1, &edge, env), nullptr};
      f->key = a;
      ++cu->optkeys;
    }
    return proj;
  }
  return s;
}
