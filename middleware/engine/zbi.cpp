// The binder: table references described by the data source and turned
// into table entries with their column records, column names resolved
// through the query levels, select lists expanded, subqueries of
// expressions bound into cursors of their own, and the rights a statement
// needs checked.
#include <cstdint>
#include <cstring>

#include "middleware/engine/internal/zbi.h"
#include "middleware/engine/internal/zex.h"
#include "middleware/engine/internal/znodes.h"
#include "middleware/engine/internal/zno.h"
#include "middleware/engine/internal/zpa.h"
#include "middleware/engine/internal/zpl.h"
#include "qm/qerr.h"
#include "qm/qmem.h"
#include "qm/qnode.h"
#include "qm/qutil.h"
#include "qm/qnum.h"
#include "qm/qval.h"

namespace {

// The width of an identifier: blank-padded, with no terminating NUL. Names are matched by memcmp
// over the full 30 bytes, so both sides must be padded alike; an entry name stored without pad30
// would not be found.
constexpr int kName = 30;
// The upper bound on the key count taken from the key area in ZBITAB; a larger count is cut to it
// before the keys are copied.
constexpr int kMaxKeys = 256;
// Bytes per column used to size the description area: maxcols times this bounds the column records
// plus the names that follow them.
constexpr int kDescEntry = 102;

QMBCTX *mb(ZCTX *ctx) { return &ctx->mb; }
int kind(const void *n) { return *static_cast<const int *>(n); }
// The accessors from here to list return references into the node, so they serve as assignment
// targets: storing through kid replaces a child, storing through list swaps the whole array. A new
// list needs its count stored too.
int &attr(void *n, int i) { return QNOATTR(n)[i]; }
void *&kid(ZCTX *ctx, void *n, int k) { return QNOKIDS(mb(ctx), n)[k]; }
int &count(ZCTX *ctx, void *n, int l) { return QNOCNT(mb(ctx), n)[l]; }
void **&list(ZCTX *ctx, void *n, int l) { return QNOLISTS(mb(ctx), n)[l]; }

// The 30 blank-padded characters of an identifier node, or null.
const char *ident(const void *n) {
  // Null stands for "this part was not written": callers skip the owner or table comparison on it,
  // so a child of another kind is treated like a missing one.
  if (!n || kind(n) != QNO_IDENT) return nullptr;
  return static_cast<const QNOIDENT *>(n)->name;
}

// The length without trailing blanks and NULs; 0 when nothing else is there. The text itself is
// not changed.
int rtrim(const char *s, int n) {
  while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\0')) --n;
  return n;
}

// The output needs room for 30 bytes and gets no terminator. Longer text is cut; a length of 0 or
// less leaves the output blank without reading the text.
void pad30(char *out, const char *text, int len) {
  std::memset(out, ' ', kName);
  if (len > kName) len = kName;
  if (len > 0) std::memcpy(out, text, static_cast<size_t>(len));
}

// The outermost cursor of a statement, reached over the parent links that rewrite sets for
// subqueries.
ZCU *top(ZCU *cu) {
  while (cu->parent) cu = cu->parent;
  return cu;
}

// DBA satisfies both forms of the check; RESOURCE is enough only when dba_only is false. Otherwise
// error 40 names the missing right.
void need_right(ZCTX *ctx, bool dba_only, QMBENV env) {
  if (ctx->rights & ZRIGHT_DBA) return;
  if (!dba_only && (ctx->rights & ZRIGHT_RESOURCE)) return;
  QERR1(mb(ctx), 40, dba_only ? "DBA" : "RESOURCE", env);
}

// Buffer numbers are handed out by the outermost cursor, so a subquery's entries get numbers
// different from those of the query around it. The limit ZCU_NBUF therefore holds for the
// statement as a whole, not per cursor.
int take_buffer(ZCTX *ctx, ZCU *cu, QMBENV env) {
  ZCU *t = top(cu);
  if (t->nbuf >= ZCU_NBUF) QERR1(mb(ctx), QER_INTERNAL, "Too many buffers", env);
  return t->nbuf++;
}

// A column record's name (the constant of its NMP).
const QNOCONST *colname(ZCTX *ctx, void *rec) { return static_cast<const QNOCONST *>(kid(ctx, rec, 0)); }

// The qualified name of a column reference, of the parts given.
int qualified(const void *owner, const void *table, const void *name, char *out, int room) {
  // Parts that are null are left out together with their dot: owner SCOTT and table EMP without a
  // column give "SCOTT.EMP", a column alone gives just its name. When the buffer is too small the
  // text is cut and room - 1 is returned, which is the length snprintf left.
  int k = 0;
  const void *parts[3] = {owner, table, name};
  for (const void *p : parts) {
    const char *s = ident(p);
    if (!s) continue;
    const int n = rtrim(s, kName);
    k += std::snprintf(out + k, static_cast<size_t>(room - k), "%s%.*s", k ? "." : "", n, s);
    if (k >= room) return room - 1;
  }
  return k;
}

// Binds the columns of an entry into an array: the select list's "*".
void add_columns(ZCU *cu, ZCUTAB *t, void **out, int *n) {
  (void)cu;
  // The last column of an entry is its row identifier, which "*" leaves out: with NCO 4, columns 0
  // to 2 are added. The use bits and reference counts are set here because these records do not
  // pass through ZBICOL, which sets them for named columns.
  for (int i = 0; i < t->NCO - 1; ++i) {
    attr(t->cols[i], ZDR_USE) |= ZBI_SELECT;
    ++t->refs[i];
    out[(*n)++] = t->cols[i];
  }
}

// Binds the items in place when there is no "*"; otherwise it builds a new array and swaps it in.
// The query's source must be bound before, since both the expansion and the name lookup read the
// cursor's entries.
void bind_select_list(ZCTX *ctx, void *proj, ZCU *cu, QMBENV env) {
  const int n = count(ctx, proj, 0);
  void **items = list(ctx, proj, 0);
  bool any_all = false;
  for (int i = 0; i < n; ++i)
    if (items[i] && kind(items[i]) == ZN_COLALL) any_all = true;
  if (any_all) {
    // Every "*" or t.* grows the list by its table's columns.
    int room = n;
    for (int q = 0; q < cu->NTB; ++q) room += cu->tabs[q]->NCO;
    auto **out = static_cast<void **>(QMBALOC(mb(ctx), &ctx->parse, static_cast<int>(sizeof(void *)) * room, env));
    int k = 0;
    for (int i = 0; i < n; ++i) {
      void *it = items[i];
      if (!it || kind(it) != ZN_COLALL) {
        out[k++] = ZBIEXPR(ctx, it, cu, ZBI_SELECT, env);
        continue;
      }
      // Both names are null for a bare "*", which then takes the columns of each entry in scope,
      // in entry order.
      const char *own = ident(kid(ctx, it, 0));
      const char *tab = ident(kid(ctx, it, 1));
      bool found = false;
      for (int q = 0; q < cu->NTB; ++q) {
        ZCUTAB *t = cu->tabs[q];
        // A cursor also holds the tables inside its views and inline views. They have scopes of
        // their own and must not show up in this query's "*".
        if (t->scope != cu->scope) continue;
        if (tab && (std::memcmp(t->name, tab, kName) != 0 || (own && std::memcmp(t->owner, own, kName) != 0)))
          continue;
        add_columns(cu, t, out, &k);
        found = true;
        // A qualified t.* stands for one table, so the search ends at the first match.
        if (tab) break;
      }
      // Error 23 is for a qualifier that matches no entry in scope. A bare "*" is not checked
      // here.
      if (tab && !found) {
        char q[100];
        const int ql = qualified(kid(ctx, it, 0), kid(ctx, it, 1), nullptr, q, sizeof q);
        QERR1L(mb(ctx), 23, ql, q, env);
      }
    }
    list(ctx, proj, 0) = out;
    count(ctx, proj, 0) = k;
  } else {
    for (int i = 0; i < n; ++i) items[i] = ZBIEXPR(ctx, items[i], cu, ZBI_SELECT, env);
  }
  // From here on the cursor knows its output columns: rewrite can resolve ORDER BY names to
  // aliases, the SORT case can check column positions, and ZBICOL answers references of this level
  // with COLREF nodes. Setting outbound earlier would turn the select items themselves into
  // COLREFs.
  cu->outcols = list(ctx, proj, 0);
  cu->NOC = count(ctx, proj, 0);
  cu->outbound = true;
}

// A write through a view: its query must be a projection of one table,
// directly or through a filter; the view's columns are mapped to that
// table's through the projection.
struct ViewTarget {
  void *table;   // the base TABLE node
  void **items;  // the view's select items
  int nitems;
};

// Descends a bound tree through filters and one-source joins to a SOURCE node. Null means the
// write goes to a table directly, or to a shape with no single source; callers then leave the
// columns unmapped.
void *find_source(ZCTX *ctx, void *n) {
  if (!n) return nullptr;
  const int k = kind(n);
  if (k == ZN_SOURCE) return n;
  if (k == ZN_FILTER) return find_source(ctx, kid(ctx, n, 1));
  if (k == ZN_JOIN && count(ctx, n, 0) == 1) return find_source(ctx, list(ctx, n, 0)[0]);
  return nullptr;
}

// Accepts a PROJECT over a TABLE, with an optional FILTER and then an optional one-source JOIN
// between them. Everything else raises error 15, including a view over another view, since a
// SOURCE stands where the TABLE is expected. The query must be bound already, because the table's
// entry number is read later from its first attribute.
void view_target(ZCTX *ctx, void *src, ViewTarget *vt, QMBENV env) {
  void *q = kid(ctx, src, 1);
  void *from = q && kind(q) == ZN_PROJECT ? kid(ctx, q, 0) : nullptr;
  if (from && kind(from) == ZN_FILTER) from = kid(ctx, from, 1);
  if (from && kind(from) == ZN_JOIN && count(ctx, from, 0) == 1) from = list(ctx, from, 0)[0];
  if (!from || kind(from) != ZN_TABLE) QERR2(mb(ctx), 15, "INSERT/VIEW", "View is too complex", env);
  vt->table = from;
  vt->items = list(ctx, q, 0);
  vt->nitems = count(ctx, q, 0);
}

// The base table's column behind a view column.
void *view_column(ZCTX *ctx, const ViewTarget &vt, void *dst, QMBENV env) {
  // The column number of the view's record is the index of the select item behind it. For a view
  // selecting B and A+1, column 0 leads to the record of B, while column 1 is an expression and
  // raises error 15. The entry number is compared as well, so that the item is a column of the
  // base table itself.
  const int i = dst && kind(dst) == ZN_XDATAREF ? attr(dst, ZDR_CNO) : -1;
  void *it = i >= 0 && i < vt.nitems ? vt.items[i] : nullptr;
  if (it && kind(it) == ZN_ALIAS) it = kid(ctx, it, 1);
  if (!it || kind(it) != ZN_XDATAREF || attr(it, ZDR_QNO) != attr(vt.table, 0))
    QERR2(mb(ctx), 15, "INSERT/VIEW", "Contains virtual columns", env);
  return it;
}

// An INSERT's moves through a view become moves into its base table,
// placed by the base table's column numbers; the others take NULL.
void map_insert(ZCTX *ctx, void *n, ZCU *cu, void *src, QMBENV env) {
  // Example: a base table has A, B, C and the view selects C, A. Values 1, 2 arrive as view
  // columns 0 and 1 and are stored in moves 2 and 0; B keeps its NULL. The source values are moved
  // over unchanged, already bound.
  ViewTarget vt;
  view_target(ctx, src, &vt, env);
  ZCUTAB *b = cu->tabs[attr(vt.table, 0)];
  const int nb = b->NCO - 1;
  auto **all = static_cast<void **>(QMBALOC(mb(ctx), &ctx->parse, static_cast<int>(sizeof(void *)) * (nb + 1), env));
  // A constant of length 0 is the NULL of its type. Filling each position first means the loop
  // below has to place just the values that were given.
  for (int c = 0; c < nb; ++c) {
    void *m = QNOALOC(mb(ctx), &ctx->parse, ZN_MOVE, env);
    kid(ctx, m, 0) = QNOACON(mb(ctx), &ctx->parse, attr(b->cols[c], ZDR_DTY), 0, nullptr, env);
    kid(ctx, m, 1) = b->cols[c];
    all[c] = m;
  }
  // The index i counts view columns here: bind_insert hands over the moves in the order of the
  // view's columns, for both forms of INSERT. Another order would pair a value with the wrong
  // select item.
  for (int i = 0; i < count(ctx, n, 1); ++i) {
    void *m = list(ctx, n, 1)[i];
    void *src_value = kid(ctx, m, 0);
    // Columns the statement leaves NULL need not be columns of the table.
    void *item = i < vt.nitems ? vt.items[i] : nullptr;
    if (item && kind(item) == ZN_ALIAS) item = kid(ctx, item, 1);
    if (src_value && kind(src_value) == QNO_CONST && static_cast<QNOCONST *>(src_value)->len == 0 &&
        (!item || kind(item) != ZN_XDATAREF))
      continue;
    void *col = view_column(ctx, vt, kid(ctx, m, 1), env);
    kid(ctx, all[attr(col, ZDR_CNO)], 0) = src_value;
  }
  list(ctx, n, 1) = all;
  count(ctx, n, 1) = nb;
  // The target becomes the base TABLE, matching the new moves; the SOURCE node drops out of the
  // statement.
  kid(ctx, n, 0) = vt.table;
}

void bind_insert(ZCTX *ctx, void *n, ZCU *cu, QMBENV env) {
  // Set before the target is bound, because ZBITAB reads stmtkind to ask the data source for write
  // access.
  cu->stmtkind = 1;
  kid(ctx, n, 0) = ZBIMAIN(ctx, kid(ctx, n, 0), cu, ZBI_AINSERT, env);
  if (cu->NTB == 0) return;
  void *target = kid(ctx, n, 0);
  // A view's own entry is made before those of the tables in its query, so the last entry would be
  // a base table; the SOURCE node carries the right number. For a plain table the entry just added
  // is the last one.
  ZCUTAB *t = cu->tabs[target && kind(target) == ZN_SOURCE ? attr(target, 0) : cu->NTB - 1];
  const int ncols = t->NCO - 1;
  const int named = count(ctx, n, 0);
  const int nval = count(ctx, n, 1);
  void **moves = list(ctx, n, 1);
  // Without a column list the values must match the columns in number, the row identifier not
  // counted; otherwise error 24.
  if (named == 0) {
    if (nval != ncols) QERR0(mb(ctx), 24, env);
    for (int i = 0; i < nval; ++i) {
      kid(ctx, moves[i], 0) = ZBIEXPR(ctx, kid(ctx, moves[i], 0), cu, ZBI_SELECT, env);
      if (target && kind(target) == ZN_SOURCE) {
        // Value i goes to the view's column i.
        kid(ctx, moves[i], 1) = t->cols[i];
        continue;
      }
      kid(ctx, moves[i], 1) = ZBICOL(ctx, kid(ctx, moves[i], 1), cu, ZBI_TARGET, 0, env);
    }
    // Runs after the moves are bound to the view's columns, since the mapping starts from those.
    if (target && kind(target) == ZN_SOURCE) map_insert(ctx, n, cu, target, env);
    return;
  }
  if (named > ncols) QERR0(mb(ctx), 24, env);
  // Every column is written: those not named take the NULL of their type.
  auto **all = static_cast<void **>(QMBALOC(mb(ctx), &ctx->parse, static_cast<int>(sizeof(void *)) * (ncols + 1), env));
  for (int c = 0; c < ncols; ++c) {
    void *m = QNOALOC(mb(ctx), &ctx->parse, ZN_MOVE, env);
    kid(ctx, m, 0) = QNOACON(mb(ctx), &ctx->parse, attr(t->cols[c], ZDR_DTY), 0, nullptr, env);
    kid(ctx, m, 1) = t->cols[c];
    all[c] = m;
  }
  // Each value replaces the NULL at its column's position. For columns A, B, C and INSERT (C, A)
  // VALUES (1, 2), positions 2 and 0 get 1 and 2, and B stays NULL.
  for (int i = 0; i < nval; ++i) {
    void *dst = ZBICOL(ctx, kid(ctx, moves[i], 1), cu, ZBI_TARGET, 0, env);
    void *src = ZBIEXPR(ctx, kid(ctx, moves[i], 0), cu, ZBI_SELECT, env);
    if (kind(dst) != ZN_XDATAREF) continue;
    const int cno = attr(dst, ZDR_CNO);
    if (cno >= 0 && cno < ncols) kid(ctx, all[cno], 0) = src;
  }
  list(ctx, n, 1) = all;
  count(ctx, n, 1) = ncols;
  if (target && kind(target) == ZN_SOURCE) map_insert(ctx, n, cu, target, env);
}

// The column record of a name searched in one cursor's current scope.
void *find_column(ZCTX *ctx, void *col, ZCU *cu, ZCUTAB **tab, int *cno) {
  // Missing qualifiers match every entry; the first entry in order that has the column supplies
  // it. On success tab and cno are set along with the result; on null they keep what the caller
  // put there.
  const char *own = ident(kid(ctx, col, 0));
  const char *tname = ident(kid(ctx, col, 1));
  const char *name = ident(kid(ctx, col, 2));
  if (!name) return nullptr;
  const int nlen = rtrim(name, kName);
  for (int q = 0; q < cu->NTB; ++q) {
    ZCUTAB *t = cu->tabs[q];
    // Keeps tables inside a view or inline view, or in another branch of a UNION, out of reach by
    // name.
    if (t->scope != cu->scope) continue;
    if (own && std::memcmp(t->owner, own, kName) != 0) continue;
    if (tname && std::memcmp(t->name, tname, kName) != 0) continue;
    // Runs up to the last column, the row identifier, so that it can be named like the others;
    // ZBICOL decides whether the reference is allowed.
    for (int c = 0; c < t->NCO; ++c) {
      const QNOCONST *cn = colname(ctx, t->cols[c]);
      if (cn->len == nlen && std::memcmp(cn->data, name, static_cast<size_t>(nlen)) == 0) {
        *tab = t;
        *cno = c;
        return t->cols[c];
      }
    }
  }
  return nullptr;
}

// Expression nodes, each before its children; in the select list's
// context only the item's top node takes context 2, the rest 4.
void *rewrite(ZCTX *ctx, void *n, ZCU *cu, int bctx, QMBENV env) {
  // The result replaces n and must be stored by the caller, as column references and subqueries
  // come back as different nodes.
  if (!n) return n;
  const int k = kind(n);
  // The descriptor table is indexed by kind, so kinds outside its range must stop here; constants
  // and identifiers have nothing to bind.
  if (k < 0 || k >= ZN_NKINDS || k == QNO_CONST || k == QNO_IDENT) return n;
  if (k == ZN_COLUMN) {
    // An unqualified ORDER BY name is tried against the select list's aliases before the tables,
    // so an alias wins over a table column of the same name. With SAL*12 AS PAY as the first item,
    // ORDER BY PAY becomes OUTCOL 0.
    if (bctx == ZBI_ORDER && !kid(ctx, n, 0) && !kid(ctx, n, 1) && cu->outcols) {
      const char *name = ident(kid(ctx, n, 2));
      for (int i = 0; name && i < cu->NOC; ++i) {
        void *it = cu->outcols[i];
        if (!it || kind(it) != ZN_ALIAS) continue;
        const char *alias = ident(kid(ctx, it, 0));
        if (alias && std::memcmp(alias, name, kName) == 0) {
          void *o = QNOALOC(mb(ctx), &ctx->parse, ZN_OUTCOL, env);
          attr(o, 0) = i;
          return o;
        }
      }
    }
    return ZBICOL(ctx, n, cu, bctx, 0, env);
  }
  if (k == ZN_COLNUM) return ZBICOL(ctx, n, cu, bctx, 0, env);
  // DISTINCT over a query is a subquery; an aggregate's DISTINCT x is not.
  const bool query_distinct = k == ZN_DISTINCT && kid(ctx, n, 0) && (kind(kid(ctx, n, 0)) == ZN_PROJECT ||
                                                                     kind(kid(ctx, n, 0)) == ZN_UNION);
  if (query_distinct || k == ZN_UNION || k == ZN_PROJECT) {
    // The limit counts the subqueries directly under one cursor; deeper ones count in the cursors
    // that own them.
    if (cu->NSQ >= ZCU_MAXSUBQ) QERRI(mb(ctx), 37, 2, cu->level, ZCU_MAXSUBQ, 0, env);
    auto *sub = static_cast<ZCU *>(QMBALOC(mb(ctx), ctx->stmtchain, static_cast<int>(sizeof(ZCU)), env));
    *sub = ZCU{};
    // The parent link is what lets ZBICOL climb from a correlated subquery to the columns of the
    // queries around it. The fresh scope number keeps its tables apart from those bound so far.
    sub->parent = cu;
    sub->level = cu->level + 1;
    sub->scope = ++ctx->scopectr;
    const int idx = cu->NSQ;
    cu->subq[cu->NSQ++] = sub;
    sub->root = ZBIMAIN(ctx, n, sub, ZBI_ASELECT, env);
    cu->bctx = bctx;
    // The query's tree now hangs on the sub-cursor's root; the expression keeps just the owning
    // cursor's level and the index into its subq array.
    void *s = QNOALOC(mb(ctx), &ctx->parse, ZN_SUBQUERY, env);
    attr(s, 0) = cu->level;
    attr(s, 1) = idx;
    return s;
  }
  const int inner = bctx == ZBI_SELECT ? ZBI_NESTED : bctx;
  const unsigned char *d = ctx->mb.ntdesc + 3 * k;
  // Lists first, then single children, as many as the kind's descriptor gives. Results are written
  // back into the same slots, so the tree is changed in place.
  for (int l = 0; l < d[1]; ++l) {
    void **arr = list(ctx, n, l);
    for (int j = 0; arr && j < count(ctx, n, l); ++j) arr[j] = rewrite(ctx, arr[j], cu, inner, env);
  }
  // These are results of an earlier binding; their single children are not bound a second time.
  if (k == ZN_XDATAREF || k == ZN_SCOPE) return n;
  for (int s = 0; s < d[2]; ++s) kid(ctx, n, s) = rewrite(ctx, kid(ctx, n, s), cu, inner, env);
  return n;
}


// Binds a query at a scope of its own in the cursor (a view's or an inline
// view's), leaving the cursor's own select-list state as it was.
void *bind_inner(ZCTX *ctx, void *query, ZCU *cu, QMBENV env) {
  // The inner query uses the same cursor, so its tables are added to the same entry array, but the
  // scope and the select-list state belong to one query at a time. Without the reset, an outer
  // grouping would make inner columns fail with error 29, and inner output columns would be taken
  // for the outer ones.
  const int scope = cu->scope;
  const bool groupctx = cu->groupctx, outbound = cu->outbound;
  void **outcols = cu->outcols;
  const int noc = cu->NOC, total = cu->totalcols, bctx = cu->bctx;
  cu->scope = ++ctx->scopectr;
  cu->groupctx = false;
  cu->outbound = false;
  cu->outcols = nullptr;
  void *bound = ZBIMAIN(ctx, query, cu, ZBI_ASELECT, env);
  cu->scope = scope;
  cu->groupctx = groupctx;
  cu->outbound = outbound;
  cu->outcols = outcols;
  cu->NOC = noc;
  // Restored so that the inner tables' columns do not count in the outer total; source_columns
  // adds the output columns instead.
  cu->totalcols = total;
  cu->bctx = bctx;
  cu->hassources = true;
  return bound;
}

// The text of a view, its pieces read back in order through the engine's
// view reader; the length, the text in the request chain.
int view_text(ZCTX *ctx, const char *owner, int ol, const char *name, int nl, char **text, QMBENV env) {
  ZCU *vc = &ctx->viewcur;
  // The reader must be ready to run with its two values, owner and name; it is not prepared here.
  if (vc->state != ZCU_EXECUTABLE || !vc->plan || vc->nparms != 2)
    QERR1(mb(ctx), QER_INTERNAL, "ZBIVIEW: view reader not prepared", env);
  vc->parms[0] = QDAALOC(mb(ctx), &ctx->request, QDT_CHAR, ol, owner, env);
  vc->parms[1] = QDAALOC(mb(ctx), &ctx->request, QDT_CHAR, nl, name, env);
  int len = 0;
  int room = 1024;
  char *buf = static_cast<char *>(QMBALOC(mb(ctx), &ctx->request, room, env));
  // Resets the reader before the run, as it is one cursor shared by the views of a statement; the
  // second reset after the loop closes the run.
  ZEXINIT(ctx, vc, env);
  while (ZEXMAIN(ctx, vc->plan, vc, env)) {
    const QVAL *v = vc->plan->row[0];
    // One byte is kept for the final NUL. With 1000 bytes read and a piece of 100, 1101 exceeds
    // 1024 and the buffer grows to 2202. The old buffer stays in the request chain.
    if (len + v->len + 1 > room) {
      room = (len + v->len + 1) * 2;
      char *n = static_cast<char *>(QMBALOC(mb(ctx), &ctx->request, room, env));
      std::memcpy(n, buf, static_cast<size_t>(len));
      buf = n;
    }
    std::memcpy(buf + len, v->data, v->len);
    len += v->len;
    // The piece has been copied, so the row's values can go; v must not be used after this.
    QMBFREE(mb(ctx), &ctx->rowchain, env);
  }
  ZEXINIT(ctx, vc, env);
  // No text at all is reported as error 23 with the view's name.
  if (len == 0) QERR1L(mb(ctx), 23, nl, name, env);
  buf[len] = '\0';
  *text = buf;
  return len;
}

// A view's query: its text parsed and normalised into the parse chain.
void *view_query(ZCTX *ctx, const char *owner, int ol, const char *name, int nl, QMBENV env) {
  char *text = nullptr;
  const int len = view_text(ctx, owner, ol, name, nl, &text, env);
  // The parser reads its input from the context, so the view's text is put in place of the
  // statement for the call and the statement is put back afterwards. The outer statement has been
  // parsed by now, which matters as the parser keeps one state in statics.
  const char *stmt = ctx->stmt;
  const int stmtlen = ctx->stmtlen;
  ctx->stmt = text;
  ctx->stmtlen = len;
  void *tree = ZPAMAIN(ctx, env);
  ctx->stmt = stmt;
  ctx->stmtlen = stmtlen;
  if (!tree || !ZPAISSEL(*static_cast<int *>(tree))) QERR1(mb(ctx), QER_INTERNAL, "ZBIVIEW: Invalid VIEW select statement", env);
  return ZNOMAIN(ctx, tree, env);
}

// Fixes the layout other functions rely on: attribute 0 is the entry number, child 0 the
// correlation name (may be null), child 1 the bound query that view_target inspects.
void *make_source(ZCTX *ctx, int qno, void *corr, void *bound, QMBENV env) {
  void *src = QNOALOC(mb(ctx), &ctx->parse, ZN_SOURCE, env);
  attr(src, 0) = qno;
  kid(ctx, src, 0) = corr;
  kid(ctx, src, 1) = bound;
  return src;
}

// The column records of an entry laid out in its row buffer.
void layout_columns(ZCTX *ctx, ZCUTAB *t, int qno, const ZDESC *d, int n, QMBENV env) {
  // One more than the n output columns, for the row identifier. Code that walks the real columns
  // therefore stops at NCO - 1. Records and arrays come from the statement chain, unlike the nodes
  // of the tree, which come from the parse chain.
  t->NCO = n + 1;
  t->cols = static_cast<void **>(QMBALOC(mb(ctx), ctx->stmtchain, static_cast<int>(sizeof(void *)) * t->NCO, env));
  t->refs = static_cast<int *>(QMBALOC(mb(ctx), ctx->stmtchain, static_cast<int>(sizeof(int)) * t->NCO, env));
  std::memset(t->refs, 0, sizeof(int) * static_cast<size_t>(t->NCO));
  int off = 0;
  for (int i = 0; i <= n; ++i) {
    void *rec = QNOALOC(mb(ctx), ctx->stmtchain, ZN_XDATAREF, env);
    char nm[16];
    const unsigned char *name;
    int nl;
    ZDESC c;
    // An output column without a name is called by its 0-based position: the third one becomes
    // EXPR2, and that is the name an outer query can use for it.
    if (i < n) {
      c = d[i];
      if (c.name && c.namelen) {
        name = c.name;
        nl = c.namelen;
      } else {
        nl = std::snprintf(nm, sizeof nm, "EXPR%d", i);
        name = reinterpret_cast<const unsigned char *>(nm);
      }
    } else {
      // Every entry ends with its row identifier, which a source has not.
      c = ZDESC{};
      c.dty = c.dto = ZBI_ROWID_DTY;
      c.mxl = 4;
      nl = 5;
      name = reinterpret_cast<const unsigned char *>("ROWID");
    }
    attr(rec, ZDR_BNO) = t->BNO;
    attr(rec, ZDR_BOF) = off;
    attr(rec, ZDR_QNO) = qno;
    attr(rec, ZDR_CNO) = i;
    // A number unique among the column records made in this context; a COLREF refers to its record
    // by it.
    attr(rec, ZDR_CUI) = ctx->cuictr++;
    attr(rec, ZDR_DTY) = c.dty;
    attr(rec, ZDR_DTO) = c.dto;
    attr(rec, ZDR_DTD) = c.dtd;
    attr(rec, ZDR_MXL) = c.mxl;
    attr(rec, ZDR_PRE) = c.pre;
    attr(rec, ZDR_SCA) = c.sca;
    attr(rec, ZDR_FLG) = 1;
    kid(ctx, rec, 0) = QNOACON(mb(ctx), ctx->stmtchain, QDT_CHAR, nl, name, env);
    t->cols[i] = rec;
    // Leaves four bytes beyond the maximum length and rounds up to a multiple of 4. A column of
    // length 10 at offset 0 puts the next one at 17 & ~3 = 16; one of length 4 there puts the next
    // at 27 & ~3 = 24.
    off = (off + c.mxl + 7) & ~3;
  }
  t->MTL = off;
}

// The select items of a bound query (through sorts, unions and a
// RESTRICT to its first projection).
void *first_project(ZCTX *ctx, void *q) {
  // Child 0 is followed throughout, so for a UNION the left branch supplies the names and types of
  // the output columns. Null when another kind of node is met.
  while (q) {
    const int k = kind(q);
    if (k == ZN_PROJECT) return q;
    if (k == ZN_SORT || k == ZN_RESTRICT || k == ZN_DISTINCT || k == ZN_UNION)
      q = kid(ctx, q, 0);
    else
      return nullptr;
  }
  return nullptr;
}

// The columns of a view's or inline view's entry: the output columns of its
// bound query.
void source_columns(ZCTX *ctx, ZCU *cu, ZCUTAB *t, int qno, void *bound, QMBENV env) {
  void *proj = first_project(ctx, bound);
  if (!proj) QERR1(mb(ctx), QER_INTERNAL, "ZBISRC: Expected a query", env);
  const int nout = count(ctx, proj, 0);
  // The row identifier needs a place too, hence at most maxcols - 1 output columns.
  if (nout < 1 || nout >= (ctx->maxcols > 0 ? ctx->maxcols : 1))
    QERR1(mb(ctx), QER_INTERNAL, "ZBITAB: column count out of range", env);
  ZDESC *d = static_cast<ZDESC *>(QMBALOC(mb(ctx), &ctx->parse, static_cast<int>(sizeof(ZDESC)) * (nout + 1), env));
  for (int i = 0; i < nout; ++i) ZGEEXPR(ctx, list(ctx, proj, 0)[i], cu, &d[i], env);
  layout_columns(ctx, t, qno, d, nout, env);
  cu->totalcols += nout;
}

// An inline view: its query bound at a scope of its own, and an entry whose
// columns are the query's output columns.
void *bind_source(ZCTX *ctx, void *n, ZCU *cu, QMBENV env) {
  if (cu->NTB >= ZCU_MAXTAB) QERR1(mb(ctx), QER_INTERNAL, "ZBITAB: Too many table references", env);
  void *bound = bind_inner(ctx, kid(ctx, n, 1), cu, env);
  auto *t = static_cast<ZCUTAB *>(QMBALOC(mb(ctx), ctx->stmtchain, static_cast<int>(sizeof(ZCUTAB)), env));
  std::memset(t, 0, sizeof *t);
  // Taken after bind_inner, which has added the inner query's own tables; the number of an inline
  // view's entry is therefore higher than theirs.
  const int qno = cu->NTB;
  cu->tabs[cu->NTB++] = t;
  t->CUR = -1;
  t->scope = cu->scope;
  const char *corr = ident(kid(ctx, n, 0));
  // Without a correlation name the entry's name is blank, and its columns can be reached just by
  // unqualified names.
  pad30(t->name, corr ? corr : "", corr ? rtrim(corr, kName) : 0);
  std::memset(t->owner, ' ', kName);
  std::memset(t->dbname, ' ', kName);
  t->BNO = take_buffer(ctx, cu, env);
  source_columns(ctx, cu, t, qno, bound, env);
  return make_source(ctx, qno, kid(ctx, n, 0), bound, env);
}

// The table privilege a statement needs, from the rights table: the
// question, prepared in the catalog cursor before the statement was parsed
// (CONNECT only notes that the table is described), is asked with the
// user, owner and table as values. A rights table that could not be read
// grants nothing.
void ZUTATAB(ZCTX *ctx, const char *owner, int ol, const char *table, int tl, int access, QMBENV env) {
  const int ul = static_cast<int>(std::strlen(ctx->user));
  // Owners need no grant on their own tables, so the rights table is not asked.
  if (ol == ul && QUTNCMPI(owner, ctx->user, ul) == 0) return;
  // Reading a table of PUBLIC is open to everybody; writing to one still goes through the question
  // below.
  if (access == ZBI_ASELECT && ol == 6 && std::memcmp(owner, "PUBLIC", 6) == 0) return;
  ZCU *cc = &ctx->catcur;
  char q[80];
  std::snprintf(q, sizeof q, "Table %.*s.%.*s", ol, owner, tl, table);
  if (cc->state != ZCU_EXECUTABLE || !cc->plan || cc->nparms != 3) QERR2(mb(ctx), 15, "Authorization", q, env);
  cc->parms[0] = QDAALOC(mb(ctx), &ctx->request, QDT_CHAR, ul, ctx->user, env);
  cc->parms[1] = QDAALOC(mb(ctx), &ctx->request, QDT_CHAR, ol, owner, env);
  cc->parms[2] = QDAALOC(mb(ctx), &ctx->request, QDT_CHAR, tl, table, env);
  // The question returns the four privileges as columns: 0 for select, 1 insert, 2 update, 3
  // delete.
  const int col = access == ZBI_AINSERT ? 1 : access == ZBI_AUPDATE ? 2 : access == ZBI_ADELETE ? 3 : 0;
  bool granted = false;
  ZEXINIT(ctx, cc, env);
  // Several rows may answer, and one with 'Y' in the wanted column is enough. NULL has length 0
  // and does not grant.
  while (!granted && ZEXMAIN(ctx, cc->plan, cc, env)) {
    const QVAL *v = cc->plan->row[col];
    granted = v->len > 0 && v->data[0] == 'Y';
  }
  // The scan is ended before the outcome is acted on, since the error leaves the function and the
  // catalog cursor is used again for the next table. The row values are freed after the last look
  // at them.
  ZEXINIT(ctx, cc, env);
  QMBFREE(mb(ctx), &ctx->rowchain, env);
  if (granted) return;
  QERR2(mb(ctx), 15, "Authorization", q, env);
}

}  // namespace

void *ZBIEXPR(ZCTX *ctx, void *expr, ZCU *cu, int bctx, QMBENV env) {
  // Notes the context in the cursor and binds the expression. The result must be stored in place
  // of expr, except that an alias node stays itself with its child replaced, which keeps the name
  // available for ORDER BY.
  cu->bctx = bctx;
  if (expr && kind(expr) == ZN_ALIAS) {
    // The alias is the item; its expression is the item's top.
    kid(ctx, expr, 1) = rewrite(ctx, kid(ctx, expr, 1), cu, bctx, env);
    return expr;
  }
  return rewrite(ctx, expr, cu, bctx, env);
}

// Resolves a column to its record in three steps: find it, at this level or an outer one; check
// that it may be used in this context; note the use. The result is the record itself, a COLREF
// once the select list is bound, or a SCOPE around the record for an outer column.
void *ZBICOL(ZCTX *ctx, void *col, ZCU *cu, int bctx, int level, QMBENV env) {
  ZCUTAB *t = nullptr;
  int cno = -1;
  void *rec = nullptr;
  int climbed = 0;
  // A column given by number is 0-based here and refers to the first entry, without its row
  // identifier. Outer levels are not searched for it.
  if (kind(col) == ZN_COLNUM) {
    const int num = attr(col, 0);
    if (cu->NTB > 0 && num >= 0 && num < cu->tabs[0]->NCO - 1) {
      t = cu->tabs[0];
      cno = num;
      rec = t->cols[num];
    }
  } else {
    // The counter also steps past the level where the column was found, hence the decrement. Found
    // one level up: the loop ends with climbed 2, corrected to 1; found at home: 1, corrected to
    // 0.
    for (ZCU *c = cu; c && !rec; c = c->parent, ++climbed) rec = find_column(ctx, col, c, &t, &cno);
    if (rec) --climbed;
  }
  if (!rec) {
    char q[100];
    int ql;
    if (kind(col) == ZN_COLNUM)
      ql = std::snprintf(q, sizeof q, "%d", attr(col, 0));
    else
      ql = qualified(kid(ctx, col, 0), kid(ctx, col, 1), kid(ctx, col, 2), q, sizeof q);
    QERR1L(mb(ctx), 28, ql, q, env);
  }
  const int dty = attr(rec, ZDR_DTY);
  auto fail28 = [&]() {
    const QNOCONST *cn = colname(ctx, rec);
    QERR1L(mb(ctx), 28, cn->len, reinterpret_cast<const char *>(cn->data), env);
  };
  // An inline view's entry does not have bound set, so its made-up row identifier cannot be
  // referenced.
  if (dty == ZBI_ROWID_DTY && !t->bound) fail28();
  // Once grouping is in force, a column of this level must carry bit 32 in its use mask, or error
  // 29 follows. Columns of outer levels are exempt, as they are fixed while this query runs.
  if (cu->groupctx && !(attr(rec, ZDR_USE) & 32) && climbed == 0) QERR0(mb(ctx), 29, env);
  if (bctx == ZBI_TARGET && dty == ZBI_ROWID_DTY) fail28();
  // Context 0 resolves the name without counting as a use. The record is shared by the references
  // to the column, so its mask gathers the contexts of them all.
  if (bctx != 0) {
    ++t->refs[cno];
    attr(rec, ZDR_USE) |= bctx;
  }
  (void)level;
  void *out = rec;
  if (climbed == 0 && cu->outbound) {
    out = QNOALOC(mb(ctx), &ctx->parse, ZN_COLREF, env);
    attr(out, 0) = attr(rec, ZDR_CUI);
  }
  // The number of levels to climb is stored with the reference, so that the evaluation can find
  // the cursor whose row holds the value.
  if (climbed > 0) {
    void *s = QNOALOC(mb(ctx), &ctx->parse, ZN_SCOPE, env);
    attr(s, 0) = climbed;
    kid(ctx, s, 0) = out;
    out = s;
  }
  return out;
}

void *ZBITAB(ZCTX *ctx, void *table, ZCU *cu, int describe_only, int access, QMBENV env) {
  if (cu->NTB >= ZCU_MAXTAB) QERR1(mb(ctx), QER_INTERNAL, "ZBITAB: Too many table references", env);
  // A statement sent as a tree may leave out its table node.
  if (!table) QERR1(mb(ctx), QER_INTERNAL, "ZBITAB: table without a name", env);
  const char *db = ident(kid(ctx, table, 0));
  const char *own = ident(kid(ctx, table, 1));
  const char *tab = ident(kid(ctx, table, 2));
  const char *corr = ident(kid(ctx, table, 3));
  if (!tab) QERR1(mb(ctx), QER_INTERNAL, "ZBITAB: table without a name", env);
  // The correlation name hides the table name: FROM EMP E can be qualified by E, not by EMP.
  const char *entryname = corr ? corr : tab;
  // Names must differ within one scope, and the owner is not compared: two tables EMP of different
  // owners need a correlation name for one of them. The same table inside a view or subquery does
  // not collide.
  for (int q = 0; q < cu->NTB; ++q) {
    if (cu->tabs[q]->scope == cu->scope && std::memcmp(cu->tabs[q]->name, entryname, kName) == 0)
      QERR1L(mb(ctx), 34, rtrim(entryname, kName), entryname, env);
  }
  int slot = -1;
  // A slot value of 255 means free; a slot in use holds its own number. The lowest free slot is
  // taken and becomes the data source's cursor number. A describe-only call takes none and passes
  // -1.
  if (!describe_only) {
    int len = 0;
    while (len < 255 && ctx->slots[len] != 255) ++len;
    if (len >= 255) QERR0(mb(ctx), 50, env);
    slot = len;
    ctx->slots[len] = static_cast<unsigned char>(len);
  }
  // The entry holds the slot from here on, so that closing the cursor
  // gives it back whatever happens to the DESCRIBE.
  auto *t = static_cast<ZCUTAB *>(QMBALOC(mb(ctx), ctx->stmtchain, static_cast<int>(sizeof(ZCUTAB)), env));
  std::memset(t, 0, sizeof *t);
  const int qno = cu->NTB;
  cu->tabs[cu->NTB++] = t;
  t->CUR = slot;
  // The driver may answer the owner and name it found under: areas of 30.
  char owner[kName + 1] = {};
  char name[kName + 1] = {};
  const int ol = own ? rtrim(own, kName) : 0;
  const int nl = rtrim(tab, kName);
  if (own) std::memcpy(owner, own, static_cast<size_t>(ol));
  std::memcpy(name, tab, static_cast<size_t>(nl));
  WDS &w = ctx->wds;
  w.FNC = WDS_DESCRIBE;
  w.CUR = slot;
  // The for-update flag: the data source opens the file for input and
  // output so that the statement can write it.
  w.AX1 = (cu->forupdate || cu->stmtkind == 1) ? 1 : 0;
  w.AX2 = 0;
  std::memset(w.DDB, ' ', sizeof w.DDB);
  w.DDL = db ? rtrim(db, kName) : 0;
  if (db) std::memcpy(w.DDB, db, static_cast<size_t>(w.DDL));
  w.OWP = owner;
  w.OWL = ol;
  w.WBP = reinterpret_cast<unsigned char *>(name);
  w.WBL = nl;
  w.CDP = ctx->descarea;
  w.W2P = ctx->keyarea;
  w.NCO = 0;
  w.RET = 0;
  // The area starts with the key count. It is cleared so that a data source that writes no keys
  // leaves 0 rather than the count of the table described before.
  if (ctx->keyarea) std::memset(ctx->keyarea, 0, 4);
  auto entry = reinterpret_cast<void (*)(WDS *)>(w.ENT);
  (entry ? entry : WDSS)(&w);
  // Both pointers lead to local arrays and must not outlive this function in the shared block.
  w.OWP = nullptr;
  w.WBP = nullptr;
  if (w.RET != 0) {
    // The driver's own message stands: error 0.
    ctx->mb.errnum = 0;
    QMBTRAP(mb(ctx), env);
  }
  // AX1 is also an output of DESCRIBE: 'V' says that the name is a view.
  if (w.AX1 == 'V' && !describe_only) {
    // A view reads no data-source cursor of its own: its query, expanded
    // from the stored text at every reference, does; the entry's columns
    // are the query's output columns.
    if (slot >= 0) ctx->slots[slot] = 255;
    t->CUR = -1;
    t->scope = cu->scope;
    pad30(t->dbname, w.DDB, w.DDL);
    const int vol = w.OWL > 0 ? (w.OWL < kName ? w.OWL : kName) : 0;
    pad30(t->owner, owner, vol);
    pad30(t->name, entryname, rtrim(entryname, kName));
    t->BNO = take_buffer(ctx, cu, env);
    // The name length the driver answered is used when it lies in 1 to 30, otherwise the length
    // that was asked for.
    const int vnl = w.WBL > 0 && w.WBL <= kName ? w.WBL : nl;
    // The right to the view is checked before its text is read, with the access the statement
    // wants. Tables inside the view are bound with ZBI_ASELECT by bind_inner.
    if (ctx->hasauths && !ctx->internal && !(ctx->rights & ZRIGHT_DBA))
      ZUTATAB(ctx, owner, vol, name, vnl, access, env);
    void *query = view_query(ctx, owner, vol, name, vnl, env);
    void *bound = bind_inner(ctx, query, cu, env);
    source_columns(ctx, cu, t, qno, bound, env);
    t->bound = 1;
    attr(table, 0) = qno;
    return make_source(ctx, qno, kid(ctx, table, 3), bound, env);
  }
  const int ncols = w.NCO;
  if (ncols < 1 || ncols > (ctx->maxcols > 0 ? ctx->maxcols : 1))
    QERR1(mb(ctx), QER_INTERNAL, "ZBITAB: column count out of range", env);
  t->scope = cu->scope;
  pad30(t->dbname, w.DDB, w.DDL);
  const int rol = w.OWL > 0 ? (w.OWL < kName ? w.OWL : kName) : 0;
  pad30(t->owner, owner, rol);
  pad30(t->name, entryname, rtrim(entryname, kName));
  int nkeys = 0;
  if (ctx->keyarea) {
    int32_t k;
    std::memcpy(&k, ctx->keyarea, sizeof k);
    // A negative count becomes 0 and one above 256 becomes 256, so the allocation and the copy
    // below work on a bounded number.
    nkeys = k < 0 ? 0 : k > kMaxKeys ? kMaxKeys : k;
  }
  t->NKD = nkeys;
  if (nkeys) {
    t->keys = static_cast<WDS_KEY *>(
        QMBALOC(mb(ctx), ctx->stmtchain, static_cast<int>(sizeof(WDS_KEY)) * nkeys, env));
    std::memcpy(t->keys, ctx->keyarea + 4, sizeof(WDS_KEY) * static_cast<size_t>(nkeys));
  }
  // Writing to a table owned by PUBLIC takes the DBA right whatever the rights table says;
  // internal statements are exempt.
  if (access != ZBI_ASELECT && !(ctx->rights & ZRIGHT_DBA) && !ctx->internal && rol == 6 &&
      std::memcmp(owner, "PUBLIC", 6) == 0)
    QERR1(mb(ctx), 40, "DBA", env);
  const int bno = take_buffer(ctx, cu, env);
  t->BNO = bno;
  t->NCO = ncols;
  t->cols = static_cast<void **>(QMBALOC(mb(ctx), ctx->stmtchain, static_cast<int>(sizeof(void *)) * ncols, env));
  t->refs = static_cast<int *>(QMBALOC(mb(ctx), ctx->stmtchain, static_cast<int>(sizeof(int)) * ncols, env));
  std::memset(t->refs, 0, sizeof(int) * static_cast<size_t>(ncols));
  const int area = ctx->maxcols * kDescEntry;
  // The names stand one after the other behind the column records, without separators. This offset
  // moves on by each name's length, so the columns must be read in order.
  int names = ncols * static_cast<int>(sizeof(QDBCOLD));
  int off = 0;
  int last = 0;
  for (int i = 0; i < ncols; ++i) {
    QDBCOLD d;
    std::memcpy(&d, ctx->descarea + sizeof(QDBCOLD) * static_cast<size_t>(i), sizeof d);
    // Checked before the name is read, so that a wrong length from the driver does not lead past
    // the description area.
    if (names + d.namelen > area) QERR1(mb(ctx), QER_INTERNAL, "ZBITAB: description out of range", env);
    void *rec = QNOALOC(mb(ctx), ctx->stmtchain, ZN_XDATAREF, env);
    attr(rec, ZDR_BNO) = bno;
    attr(rec, ZDR_BOF) = off;
    attr(rec, ZDR_QNO) = qno;
    attr(rec, ZDR_CNO) = i;
    attr(rec, ZDR_CUI) = ctx->cuictr++;
    attr(rec, ZDR_USE) = 0;
    attr(rec, ZDR_DTY) = d.dty;
    attr(rec, ZDR_DTO) = d.sdty;
    attr(rec, ZDR_DTD) = d.subtype;
    // A number's value takes up to 22 bytes whatever digits the source
    // describes; the source lays its row buffer out the same way.
    const int room = d.dty == QDT_INT || d.dty == QDT_NUM ? QNUM_BUFLEN : d.len;
    attr(rec, ZDR_MXL) = room;
    attr(rec, ZDR_PRE) = d.prec;
    attr(rec, ZDR_SCA) = d.scale;
    attr(rec, ZDR_FLG) = d.flags;
    kid(ctx, rec, 0) = QNOACON(mb(ctx), ctx->stmtchain, QDT_CHAR, d.namelen, ctx->descarea + names, env);
    names += d.namelen;
    t->cols[i] = rec;
    // Keeps the offset of the last column: its length may still grow below, and the row length is
    // worked out from this offset.
    last = off;
    off = (off + room + 7) & ~3;
  }
  // The row identifier of an indexed file holds the first key's field
  // bytes, which may be more than it is described with.
  void *rid = t->cols[ncols - 1];
  if (attr(rid, ZDR_DTY) == ZBI_ROWID_DTY && nkeys > 0) {
    int klen = 0;
    const WDS_KEY &k0 = t->keys[0];
    // A numeric key column counts its precision plus 1, the others their maximum length: a text of
    // 10 and a number of precision 5 make 16. Column numbers out of range, and the row identifier
    // itself, are skipped.
    for (int j = 0; j < k0.NKC && j < 16; ++j) {
      const int c = k0.KCA[j];
      if (c < 0 || c >= ncols - 1) continue;
      const int dty = attr(t->cols[c], ZDR_DTY);
      klen += dty == QDT_INT || dty == QDT_NUM ? attr(t->cols[c], ZDR_PRE) + 1 : attr(t->cols[c], ZDR_MXL);
    }
    // The sum is capped at 256 and can lengthen the row identifier but not shorten it. No other
    // column moves, since the identifier is the last one.
    if (klen > 256) klen = 256;
    if (klen > attr(rid, ZDR_MXL)) attr(rid, ZDR_MXL) = klen;
  }
  t->MTL = last + attr(t->cols[ncols - 1], ZDR_MXL) + 4;
  cu->totalcols += ncols - 1;
  // Ties the tree to the entry; view_target's callers compare columns and choose the entry to
  // write by this number.
  attr(table, 0) = qno;
  t->bound = 1;
  if (ctx->options & (ZOPT_TREE | ZOPT_PLAN)) ZUTKEYS(ctx, cu, qno);
  if (ctx->hasauths && !ctx->internal && !(ctx->rights & ZRIGHT_DBA) && !describe_only)
    ZUTATAB(ctx, owner, rol, name, w.WBL > 0 && w.WBL <= kName ? w.WBL : nl, access, env);
  return table;
}

// Binds a statement node and returns what takes its place, which may be another node, as when a
// view's TABLE becomes a SOURCE. For the query nodes, bctx is the access wanted and is handed down
// to the tables, where it selects the privilege checked. Sources are bound before the expressions
// over them, since names are looked up in the entries.
void *ZBIMAIN(ZCTX *ctx, void *n, ZCU *cu, int bctx, QMBENV env) {
  if (!n) return n;
  const int k = kind(n);
  switch (k) {
    case ZN_TABLE:
      return ZBITAB(ctx, n, cu, 0, bctx, env);
    case ZN_FILTER:
      kid(ctx, n, 1) = ZBIMAIN(ctx, kid(ctx, n, 1), cu, bctx, env);
      kid(ctx, n, 0) = ZBIEXPR(ctx, kid(ctx, n, 0), cu, ZBI_WHERE, env);
      return n;
    case ZN_GROUP: {
      kid(ctx, n, 0) = ZBIMAIN(ctx, kid(ctx, n, 0), cu, bctx, env);
      void **vals = list(ctx, n, 0);
      for (int i = 0; vals && i < count(ctx, n, 0); ++i) vals[i] = ZBIEXPR(ctx, vals[i], cu, ZBI_SELECT, env);
      void **gcols = list(ctx, n, 1);
      for (int i = 0; gcols && i < count(ctx, n, 1); ++i)
        gcols[i] = ZBIEXPR(ctx, gcols[i], cu, ZBI_GROUPCOL, env);
      // Set after the aggregates and grouping columns are bound, as both may name columns freely.
      // What is bound above the group, such as HAVING and the select list, falls under the check
      // in ZBICOL.
      cu->groupctx = true;
      return n;
    }
    case ZN_JOIN: {
      void **srcs = list(ctx, n, 0);
      for (int i = 0; srcs && i < count(ctx, n, 0); ++i) srcs[i] = ZBIMAIN(ctx, srcs[i], cu, bctx, env);
      return n;
    }
    case ZN_OJOIN:
      kid(ctx, n, 0) = ZBIMAIN(ctx, kid(ctx, n, 0), cu, bctx, env);
      kid(ctx, n, 1) = ZBIMAIN(ctx, kid(ctx, n, 1), cu, bctx, env);
      // Runs after both sides are bound, so entry numbers keep the written order. L RIGHT JOIN R
      // ON c arrives as L and FILTER(c, R) and leaves as R and FILTER(c, L).
      if (attr(n, 0) == 1) {
        // The preserved side is always the left one. The ON condition is a
        // FILTER over the written right side: it stays with the side that
        // may find no partner, which is now the left table.
        void *l = kid(ctx, n, 0);
        void *r = kid(ctx, n, 1);
        if (r && kind(r) == ZN_FILTER) {
          void *preserved = kid(ctx, r, 1);
          kid(ctx, r, 1) = l;
          kid(ctx, n, 0) = preserved;
          kid(ctx, n, 1) = r;
        } else {
          kid(ctx, n, 0) = r;
          kid(ctx, n, 1) = l;
        }
        attr(n, 0) = 0;
      }
      return n;
    case ZN_UNION:
      kid(ctx, n, 0) = ZBIMAIN(ctx, kid(ctx, n, 0), cu, bctx, env);
      // The right branch is a query of its own: a new scope lets it name the same tables as the
      // left one, and grouping or output columns of the left must not affect it.
      cu->scope = ++ctx->scopectr;
      cu->groupctx = false;
      cu->outbound = false;
      cu->totalcols = 0;
      kid(ctx, n, 1) = ZBIMAIN(ctx, kid(ctx, n, 1), cu, bctx, env);
      return n;
    case ZN_PROJECT:
      attr(n, 0) = cu->scope;
      kid(ctx, n, 0) = ZBIMAIN(ctx, kid(ctx, n, 0), cu, bctx, env);
      bind_select_list(ctx, n, cu, env);
      return n;
    case ZN_SORT: {
      kid(ctx, n, 0) = ZBIMAIN(ctx, kid(ctx, n, 0), cu, bctx, env);
      void **keys = list(ctx, n, 0);
      for (int i = 0; keys && i < count(ctx, n, 0); ++i) {
        void *sc = keys[i];
        void *key = sc && kind(sc) == ZN_SORTCOL ? kid(ctx, sc, 0) : sc;
        if (key && kind(key) == ZN_COLNUM) {
          // ORDER BY n: the n-th output column, counted from 1.
          const int num = attr(key, 0);
          // ORDER BY 2 becomes OUTCOL 1. Numbers below 1, or above the count of output columns
          // when these are known, raise error 32.
          if (num < 1 || (cu->outbound && num > cu->NOC)) QERRI(mb(ctx), 32, 1, num, 0, 0, env);
          void *o = QNOALOC(mb(ctx), &ctx->parse, ZN_OUTCOL, env);
          attr(o, 0) = num - 1;
          if (sc == key)
            keys[i] = o;
          else
            kid(ctx, sc, 0) = o;
          continue;
        }
        if (sc && kind(sc) == ZN_SORTCOL)
          kid(ctx, sc, 0) = ZBIEXPR(ctx, kid(ctx, sc, 0), cu, ZBI_ORDER, env);
        else
          keys[i] = ZBIEXPR(ctx, sc, cu, ZBI_ORDER, env);
      }
      return n;
    }
    case ZN_DISTINCT:
    case ZN_RESTRICT:
      kid(ctx, n, 0) = ZBIMAIN(ctx, kid(ctx, n, 0), cu, bctx, env);
      return n;
    case ZN_DELETE: {
      cu->stmtkind = 1;
      kid(ctx, n, 0) = ZBIMAIN(ctx, kid(ctx, n, 0), cu, ZBI_ADELETE, env);
      // Through a view the rows are its base table's.
      if (void *src = find_source(ctx, kid(ctx, n, 0))) {
        ViewTarget vt;
        view_target(ctx, src, &vt, env);
        // Tells the cursor which entry is written, since the view's own entry has no data-source
        // cursor.
        cu->writeqno = attr(vt.table, 0);
      }
      return n;
    }
    case ZN_UPDATE: {
      cu->stmtkind = 1;
      kid(ctx, n, 0) = ZBIMAIN(ctx, kid(ctx, n, 0), cu, ZBI_AUPDATE, env);
      void *src = find_source(ctx, kid(ctx, n, 0));
      ViewTarget vt{};
      if (src) {
        view_target(ctx, src, &vt, env);
        cu->writeqno = attr(vt.table, 0);
      }
      void **sets = list(ctx, n, 0);
      for (int i = 0; sets && i < count(ctx, n, 0); ++i) {
        void *m = sets[i];
        kid(ctx, m, 0) = ZBIEXPR(ctx, kid(ctx, m, 0), cu, ZBI_SELECT, env);
        // The target is first resolved as a column of the view, then mapped to the base table's
        // column below. The new value is bound against the view and keeps reading its columns.
        kid(ctx, m, 1) = ZBICOL(ctx, kid(ctx, m, 1), cu, ZBI_TARGET, 0, env);
        if (src) kid(ctx, m, 1) = view_column(ctx, vt, kid(ctx, m, 1), env);
      }
      return n;
    }
    case ZN_INSERT:
      bind_insert(ctx, n, cu, env);
      return n;
    case ZN_INSERT2:
      cu->stmtkind = 1;
      kid(ctx, n, 0) = ZBIMAIN(ctx, kid(ctx, n, 0), cu, ZBI_AINSERT, env);
      // The new scope hides the target from the query, so INSERT INTO T SELECT ... FROM T can list
      // T again without error 34, and the query's names do not resolve to the target.
      cu->scope = ++ctx->scopectr;
      cu->outbound = false;
      kid(ctx, n, 1) = ZBIMAIN(ctx, kid(ctx, n, 1), cu, ZBI_ASELECT, env);
      return n;
    case ZN_CRETAB:
    case ZN_DROP:
      need_right(ctx, false, env);
      cu->stmtkind = 2;
      return n;
    case ZN_CREIDX: {
      need_right(ctx, false, env);
      cu->stmtkind = 2;
      // Described without a slot: the index needs the column records, not a scan of the table.
      kid(ctx, n, 1) = ZBITAB(ctx, kid(ctx, n, 1), cu, 1, ZBI_ASELECT, env);
      void **cols = list(ctx, n, 0);
      for (int i = 0; cols && i < count(ctx, n, 0); ++i) {
        void *c = cols[i];
        if (c && kind(c) == ZN_SORTCOL)
          kid(ctx, c, 0) = ZBICOL(ctx, kid(ctx, c, 0), cu, ZBI_INDEX, 0, env);
        else if (c)
          cols[i] = ZBICOL(ctx, c, cu, ZBI_INDEX, 0, env);
      }
      return n;
    }
    case ZN_CREVIEW:
      need_right(ctx, false, env);
      cu->stmtkind = 2;
      // Binding the query here makes a view that names unknown tables or columns fail when it is
      // created.
      kid(ctx, n, 1) = ZBIMAIN(ctx, kid(ctx, n, 1), cu, ZBI_ASELECT, env);
      return n;
    case ZN_CRESYN:
      need_right(ctx, false, env);
      cu->stmtkind = 2;
      kid(ctx, n, 0) = ZBITAB(ctx, kid(ctx, n, 0), cu, 1, ZBI_ASELECT, env);
      return n;
    case ZN_GRANT:
    case ZN_REVOKE:
      // These two need the DBA right, while the forms for a table below just have it described
      // here.
      need_right(ctx, true, env);
      return n;
    case ZN_GRANT2:
    case ZN_REVOKE2:
      kid(ctx, n, 0) = ZBITAB(ctx, kid(ctx, n, 0), cu, 1, ZBI_ASELECT, env);
      return n;
    case ZN_SOURCE:
      return bind_source(ctx, n, cu, env);
    case ZN_NOOP:
    case ZN_PASSWORD:
      return n;
    default:
      // The kind's name is looked up only when it lies in the table's range; other values are
      // shown as "?".
      QERR2(mb(ctx), 53, k >= 0 && k < ZN_NKINDS ? ZNMDA[k] : "?", "ZBIMAIN", env);
      return n;
  }
}

void ZUTKEYS(ZCTX *ctx, ZCU *cu, int entry) {
  // The listing goes to the statement log, or to standard output when there is none.
  FILE *out = ctx->log ? ctx->log : stdout;
  const ZCUTAB *t = cu->tabs[entry];
  char q[100];
  const int ol = rtrim(t->owner, kName);
  const int nl = rtrim(t->name, kName);
  std::snprintf(q, sizeof q, "%.*s%s%.*s", ol, t->owner, ol ? "." : "", nl, t->name);
  std::fprintf(out, "\n%s has %d keys, Table/Buffer: %d/%d\n", q, t->NKD, entry, t->BNO);
  if (t->NKD > 0) {
    std::fprintf(out, "Key NKC Unq Nul Col/Dty/Dir/Name\n");
    std::fprintf(out, "------------------------------------------------\n");
  }
  for (int k = 0; k < t->NKD; ++k) {
    const WDS_KEY &key = t->keys[k];
    std::fprintf(out, "%2d  %2d   %c   %c ", k, key.NKC, key.UNQ ? 'Y' : 'N', key.NUL ? 'Y' : 'N');
    // The column count is held to 0 to 16 before the key's arrays are indexed, while the line
    // above prints the count as it was reported.
    const int nk = key.NKC < 0 ? 0 : key.NKC > 16 ? 16 : key.NKC;
    for (int c = 0; c < nk; ++c) {
      const int cno = key.KCA[c];
      std::fprintf(out, " %d/%d/%c/", cno, key.DTY[c], key.ASC[c] ? 'A' : 'D');
      // A column number outside the entry is printed without a name, since it has no record to
      // take one from.
      if (cno >= 0 && cno < t->NCO) {
        const QNOCONST *cn = static_cast<const QNOCONST *>(QNOKIDS(&ctx->mb, t->cols[cno])[0]);
        std::fprintf(out, "%.*s", cn->len, reinterpret_cast<const char *>(cn->data));
      }
    }
    std::fprintf(out, "\n");
  }
  std::fflush(out);
}
