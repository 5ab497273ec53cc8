// Normalisation of parse trees: lists to arrays, FROM lists to joins,
// filters merged, aggregates collected into GROUP nodes with the sort
// below them, full outer joins as a UNION, IN lists and concatenations.
#include "middleware/engine/internal/zno.h"

#include <cstdio>
#include <cstring>

#include "middleware/engine/internal/znodes.h"
#include "qm/qerr.h"
#include "qm/qnode.h"
#include "qm/qnum.h"
#include "qm/qval.h"

namespace {

// The refusal in add_source spells this limit out as the text "64", so the two must change
// together.
constexpr int kMaxSources = 64;
// The ZN_SORT case of ZNOMAIN reports this limit as the text "32"; change both together.
constexpr int kMaxSortCols = 32;

// Works on tree nodes and list cells alike because each begins with its kind as an int. The
// pointer must not be null.
int kind(const void *n) { return *static_cast<const int *>(n); }

// Bundles the context and the error jump for the helpers below. New nodes and arrays come from
// ctx->parse, and errors leave by longjmp, which runs no destructors, so locals in this code
// should stay plain data.
struct Tree {
  ZCTX *ctx;
  QMBENV env;
  QMBCTX *mb() const { return &ctx->mb; }
  void *node(int k) const { return QNOALOC(mb(), &ctx->parse, k, env); }
  // Returns a reference to the slot, so assigning through it rewires the tree in place.
  void *&kid(void *n, int k) const { return QNOKIDS(mb(), n)[k]; }
  int &attr(void *n, int i) const { return QNOATTR(n)[i]; }
  int &count(void *n, int l) const { return QNOCNT(mb(), n)[l]; }
  void **&array(void *n, int l) const { return QNOLISTS(mb(), n)[l]; }
  // The parser's list of list slot l (count 1, the first cell), or null.
  QNOCELL *cells(void *n, int l) const {
    // Tells the parser's form from a finished array: a one-element array also has count 1, but its
    // item is not a QNO_LIST. Null therefore means either empty or already converted.
    if (count(n, l) != 1 || !array(n, l)[0] || kind(array(n, l)[0]) != QNO_LIST) return nullptr;
    return static_cast<QNOCELL *>(array(n, l)[0]);
  }
  void set_array(void *n, int l, int cnt, void **arr) const {
    count(n, l) = cnt;
    array(n, l) = arr;
  }
  // List slot l from the parser's cells to an array, normalised with coll
  // when norm is set.
  void to_array(void *n, int l, bool norm, int coll) const {
    QNOCELL *c = cells(n, l);
    // Nothing is done to an empty slot or one that is already an array, so a second conversion
    // does no harm.
    if (!c) return;
    const int cnt = QNOLCNT(c);
    set_array(n, l, cnt, ZNOBARR(ctx, cnt, c, norm, coll, env));
  }
  // Makes a new array one longer and leaves the old one as it was. With a null array and count 0
  // it builds a one-element array.
  void **grow(void **arr, int cnt, void *extra) const {
    auto **a = static_cast<void **>(QMBALOC(mb(), &ctx->parse, static_cast<int>(sizeof(void *)) * (cnt + 1), env));
    if (cnt) std::memcpy(a, arr, sizeof(void *) * static_cast<size_t>(cnt));
    a[cnt] = extra;
    return a;
  }
  void *bin(int k, void *l, void *r) const {
    void *n = node(k);
    kid(n, 0) = l;
    kid(n, 1) = r;
    return n;
  }
  // Needed wherever the same expression must stand in two places, because normalisation rewrites
  // nodes in place.
  void *copy(void *n) const { return QNOCOPY(mb(), &ctx->parse, n, 0, nullptr, env); }
  [[noreturn]] void unexpected(void *n, const char *where) const {
    QERR2(mb(), 53, ZNMDA[kind(n)], where, env);
    longjmp(*env, 1);
  }
  [[noreturn]] void internal(const char *text) const {
    QERR1(mb(), QER_INTERNAL, text, env);
    longjmp(*env, 1);
  }
};

// The flattened sources of a FROM list or a join, with the conditions of
// the joins in them.
struct Sources {
  void *items[kMaxSources];
  int n = 0;
  void *cond = nullptr;
};

// Declared ahead because add_source and add_cells call each other for nested joins.
void add_source(const Tree &t, Sources *s, void *src);

void add_cells(const Tree &t, Sources *s, QNOCELL *c) {
  for (; c; c = c->next) add_source(t, s, c->item);
}

void add_source(const Tree &t, Sources *s, void *src) {
  // A join straight from the parser still has cells; one whose sources are already an array is
  // handled by the next branch. Either way its sources are spliced into the outer list and the
  // join node itself is dropped.
  if (kind(src) == ZN_JOIN && t.cells(src, 0)) return add_cells(t, s, t.cells(src, 0));
  if (kind(src) == ZN_JOIN) {
    for (int i = 0; i < t.count(src, 0); ++i) add_source(t, s, t.array(src, 0)[i]);
    return;
  }
  if (kind(src) == ZN_FILTER) {
    // The sources first, so that the conditions read in the text's order.
    add_source(t, s, t.kid(src, 1));
    void *c = t.kid(src, 0);
    // The condition is only collected here, not normalised; the callers of from_join pass the
    // combined condition through ZNOEXPR once.
    s->cond = s->cond ? t.bin(ZN_AND, s->cond, c) : c;
    return;
  }
  // The check counts flattened sources, not entries of the FROM list: the 65th is refused even if
  // it sits in a nested join.
  if (s->n == kMaxSources) {
    QERR1(t.mb(), 27, "64", t.env);
    longjmp(*t.env, 1);
  }
  // A table records its position in the flattened list: for a, (b JOIN c) the three get 0, 1 and
  // 2. Other sources take up a position too, but are normalised as trees of their own.
  if (kind(src) == ZN_TABLE) {
    t.attr(src, 0) = s->n;
  } else {
    src = ZNOMAIN(t.ctx, src, t.env);
  }
  s->items[s->n++] = src;
}

void *make_join(const Tree &t, const Sources &s) {
  void *j = t.node(ZN_JOIN);
  // The sources are copied into parse memory because the Sources object lives on the caller's
  // stack.
  auto **arr = static_cast<void **>(QMBALOC(t.mb(), &t.ctx->parse, static_cast<int>(sizeof(void *)) * s.n, t.env));
  std::memcpy(arr, s.items, sizeof(void *) * static_cast<size_t>(s.n));
  t.set_array(j, 0, s.n, arr);
  return j;
}

// A FROM list (cells) or a parser's JOIN as one JOIN; the ON conditions of
// joins in it are ANDed onto *cond.
void *from_join(const Tree &t, void *from, void **cond) {
  Sources s;
  if (kind(from) == QNO_LIST)
    add_cells(t, &s, static_cast<QNOCELL *>(from));
  else
    add_source(t, &s, from);
  // The caller's condition stays on the left. With WHERE w and joins on c1 and c2 the result is w
  // AND (c1 AND c2).
  if (s.cond) *cond = *cond ? t.bin(ZN_AND, *cond, s.cond) : s.cond;
  return make_join(t, s);
}

// A JOIN read back from a bound tree's XML holds its sources as an array.
bool is_from(const Tree &t, void *n) {
  (void)t;
  return kind(n) == QNO_LIST || kind(n) == ZN_JOIN;
}

// Whether an expression holds an aggregate outside any subquery.
bool has_aggregate(const Tree &t, void *n) {
  if (!n) return false;
  const int k = kind(n);
  if (k == QNO_LIST) {
    for (auto *c = static_cast<QNOCELL *>(n); c; c = c->next)
      if (has_aggregate(t, c->item)) return true;
    return false;
  }
  // Relies on the aggregate kinds being numbered without gaps from ZN_AVG to ZN_SUM.
  if (k >= ZN_AVG && k <= ZN_SUM) return true;
  // The search stops at subqueries, since an aggregate in one belongs to that query's own group.
  if (k == QNO_CONST || k == QNO_IDENT || k == ZN_PROJECT || k == ZN_UNION || k == ZN_SORT || k == ZN_RESTRICT)
    return false;
  if (k < 0 || k >= ZN_NKINDS) return false;
  // ZNDDA has three bytes for each kind; the second gives the number of list slots and the third
  // the number of kids, which lets the walk handle kinds it does not name.
  const unsigned char *d = ZNDDA + 3 * k;
  for (int l = 0; l < d[1]; ++l)
    for (int j = 0; j < t.count(n, l); ++j)
      if (has_aggregate(t, t.array(n, l)[j])) return true;
  for (int i = 0; i < d[2]; ++i)
    if (has_aggregate(t, t.kid(n, i))) return true;
  return false;
}

// The GROUP of a PROJECT's source: the source itself or under a FILTER.
void *group_of(void *src) {
  if (!src) return nullptr;
  if (kind(src) == ZN_GROUP) return src;
  return nullptr;
}

// Finds the first outer join whose attribute is 2, depth first, or null. It does not enter a
// PROJECT or UNION, because ZNOPRJ splits the full joins of each select on its own.
void *full_join(const Tree &t, void *n) {
  if (!n) return nullptr;
  const int k = kind(n);
  if (k == ZN_OJOIN && t.attr(n, 0) == 2) return n;
  if (k == ZN_PROJECT || k == ZN_UNION || k < 0 || k >= ZN_NKINDS || k == QNO_CONST || k == QNO_IDENT)
    return nullptr;
  const unsigned char *d = ZNDDA + 3 * k;
  for (int l = 0; l < d[1]; ++l)
    for (int j = 0; j < t.count(n, l); ++j)
      if (void *f = full_join(t, t.array(n, l)[j])) return f;
  for (int i = 0; i < d[2]; ++i)
    if (void *f = full_join(t, t.kid(n, i))) return f;
  return nullptr;
}

bool holds_ojoin(const Tree &t, void *n) {
  if (!n) return false;
  if (kind(n) == ZN_OJOIN) return true;
  // Only the filtered source is followed, not the condition, so an outer join in a condition's
  // subquery does not count.
  if (kind(n) == ZN_FILTER) return holds_ojoin(t, t.kid(n, 1));
  if (kind(n) == ZN_JOIN)
    for (int j = 0; j < t.count(n, 0); ++j)
      if (holds_ojoin(t, t.array(n, 0)[j])) return true;
  return false;
}

}  // namespace

// Turns a cell list into an array of count items, null for a count of 0 or less. The count should
// be the list's own length, as a shorter list would leave the tail unset. coll matters only when
// norm is set.
void **ZNOBARR(ZCTX *ctx, int count, void *list, int norm, int coll, QMBENV env) {
  if (count <= 0) return nullptr;
  auto **arr = static_cast<void **>(QMBALOC(&ctx->mb, &ctx->parse, static_cast<int>(sizeof(void *)) * count, env));
  auto *c = static_cast<QNOCELL *>(list);
  for (int i = 0; i < count && c; ++i, c = c->next) arr[i] = norm ? ZNOEXPR(ctx, c->item, coll, env) : c->item;
  return arr;
}

// Kid 3 is an identifier made from the table's own name, 30 bytes long. The table is read here, so
// it must not be null.
void *ZNOBTAB(ZCTX *ctx, void *db, void *owner, void *table, QMBENV env) {
  Tree t{ctx, env};
  void *n = t.node(ZN_TABLE);
  t.kid(n, 0) = db;
  t.kid(n, 1) = owner;
  t.kid(n, 2) = table;
  t.kid(n, 3) = QNOS2ID(t.mb(), &ctx->parse, static_cast<QNOIDENT *>(table)->name, 30, env);
  return n;
}

// Normalises an expression, mostly in place, and returns the node to use, which may be a different
// one, so the caller must store the result. A negative coll leaves aggregates where they stand.
// Otherwise coll is the number of grouping columns, and each aggregate moves to ctx->aggregates
// with an OUTCOL left in its place.
void *ZNOEXPR(ZCTX *ctx, void *e, int coll, QMBENV env) {
  Tree t{ctx, env};
  if (!e) t.internal("ZNOEXPR: Unexpected nil pointer");
  const int k = kind(e);
  switch (k) {
    case QNO_CONST: case QNO_IDENT: case ZN_COLUMN: case ZN_COLNUM: case ZN_OUTCOL: case ZN_COLALL:
    case ZN_PARM: case ZN_DATATYPE: case ZN_VALLIST:
      return e;
    case ZN_IN:
      t.kid(e, 0) = ZNOEXPR(ctx, t.kid(e, 0), coll, env);
      // A list of values becomes one VALLIST, so IN (1, 2, 3) gets a VALLIST of three items. A
      // subquery on the right takes the other branch and reaches ZNOMAIN.
      if (kind(t.kid(e, 1)) == QNO_LIST) {
        void *v = t.node(ZN_VALLIST);
        const int cnt = QNOLCNT(static_cast<QNOCELL *>(t.kid(e, 1)));
        t.set_array(v, 0, cnt, ZNOBARR(ctx, cnt, t.kid(e, 1), 1, coll, env));
        t.kid(e, 1) = v;
      } else {
        t.kid(e, 1) = ZNOEXPR(ctx, t.kid(e, 1), coll, env);
      }
      return e;
    case ZN_CONCAT:
      // Concatenation joins character texts: each side through TO_CHAR.
      for (int i = 0; i < 2; ++i) {
        void *f = t.node(ZN_BUILTIN);
        t.attr(f, 0) = ZFN_TO_CHAR;
        t.set_array(f, 0, 1, t.grow(nullptr, 0, ZNOEXPR(ctx, t.kid(e, i), coll, env)));
        t.kid(e, i) = f;
      }
      return e;
    case ZN_AVG: case ZN_COUNT: case ZN_MIN: case ZN_MAX: case ZN_SUM: {
      // The argument gets -1, so an aggregate inside an aggregate is not collected into the same
      // group.
      t.kid(e, 0) = ZNOEXPR(ctx, t.kid(e, 0), -1, env);
      if (coll < 0) return e;
      auto *cell = static_cast<QNOCELL *>(QNOALOC(t.mb(), &ctx->parse, QNO_LIST, env));
      cell->item = e;
      cell->next = nullptr;
      if (!ctx->aggregates) {
        ctx->aggregates = cell;
      } else {
        auto *c = static_cast<QNOCELL *>(ctx->aggregates);
        while (c->next) c = c->next;
        // Appending at the tail keeps an aggregate's place in the list equal to its number in
        // aggcount. Equal aggregates are not merged; each occurrence gets its own entry.
        c->next = cell;
      }
      void *o = t.node(ZN_OUTCOL);
      // The group's output is the grouping columns followed by the aggregates. With two grouping
      // columns the third aggregate becomes column 2 + 2 = 4.
      t.attr(o, 0) = coll + ctx->aggcount++;
      return o;
    }
    case ZN_PROJECT: case ZN_UNION: case ZN_SORT: case ZN_RESTRICT:
      // coll is not passed on: a subquery collects its aggregates for itself.
      return ZNOMAIN(ctx, e, env);
    case ZN_BUILTIN:
      t.to_array(e, 0, true, coll);
      return e;
    case ZN_UNQCON:
      t.to_array(e, 0, false, -1);
      return e;
    case ZN_ALIAS:
      t.kid(e, 1) = ZNOEXPR(ctx, t.kid(e, 1), coll, env);
      return e;
    case ZN_SORTCOL:
      t.kid(e, 0) = ZNOEXPR(ctx, t.kid(e, 0), -1, env);
      return e;
    case ZN_MOVE:
      // Only the value is normalised; the target in kid 1 stays as it is.
      t.kid(e, 0) = ZNOEXPR(ctx, t.kid(e, 0), -1, env);
      return e;
    case ZN_COLDEF:
      return e;
    default:
      // This range and the next rest on the numbering of the kinds: two kids from ZN_ADD to ZN_OR,
      // one from ZN_ABS to ZN_EXISTS. A new kind placed inside either must have that shape.
      if (k >= ZN_ADD && k <= ZN_OR) {
        t.kid(e, 0) = ZNOEXPR(ctx, t.kid(e, 0), coll, env);
        t.kid(e, 1) = ZNOEXPR(ctx, t.kid(e, 1), coll, env);
        return e;
      }
      if (k >= ZN_ABS && k <= ZN_EXISTS) {
        t.kid(e, 0) = ZNOEXPR(ctx, t.kid(e, 0), coll, env);
        return e;
      }
      t.unexpected(e, "ZNOEXPR");
  }
}

void *ZNOFIL(ZCTX *ctx, void *f, QMBENV env) {
  Tree t{ctx, env};
  void *src = t.kid(f, 1);
  if (is_from(t, src)) {
    // Starts from the WHERE condition so that from_join can add the ON conditions to it; the whole
    // is then normalised once.
    void *cond = t.kid(f, 0);
    t.kid(f, 1) = from_join(t, src, &cond);
    t.kid(f, 0) = ZNOEXPR(ctx, cond, -1, env);
    return f;
  }
  // The check reads the grouping columns as parser cells, so it must run before ZNOGRP turns them
  // into an array.
  if (kind(src) == ZN_GROUP) {
    // A HAVING: its grouping columns named with a conflicting qualifier
    // among the select list's columns are refused.
    for (QNOCELL *g = t.cells(src, 1); g; g = g->next) {
      void *gc = g->item;
      if (kind(gc) != ZN_COLUMN) continue;
      for (QNOCELL *h = static_cast<QNOCELL *>(ctx->havingcols); h; h = h->next) {
        void *c = h->item;
        // Kid 2 is the column's own name, compared over its full 30 bytes; kids 0 and 1 are its
        // qualifiers.
        if (std::memcmp(static_cast<QNOIDENT *>(t.kid(c, 2))->name, static_cast<QNOIDENT *>(t.kid(gc, 2))->name, 30))
          continue;
        for (int part = 0; part < 2; ++part) {
          auto *a = static_cast<QNOIDENT *>(t.kid(gc, part));
          auto *b = static_cast<QNOIDENT *>(t.kid(c, part));
          // A conflict needs both qualifiers present and different: GROUP BY a.x against a
          // selected b.x is refused, while a plain x matches either.
          if (a && b && std::memcmp(a->name, b->name, 30) != 0) {
            char name[96];
            int n = 0;
            // Joins the parts with dots and trims their trailing blanks. Three parts of 30, two
            // dots and the terminator need 93 bytes, which fits in name.
            for (int p = 0; p < 3; ++p) {
              auto *id = static_cast<QNOIDENT *>(t.kid(gc, p));
              if (!id) continue;
              int len = 30;
              while (len > 0 && id->name[len - 1] == ' ') --len;
              n += std::snprintf(name + n, sizeof name - static_cast<size_t>(n), "%s%.*s", n ? "." : "", len, id->name);
            }
            QERR1(t.mb(), 28, name, env);
            longjmp(*env, 1);
          }
        }
      }
    }
    // ZNOPRJ has set groupcols and already normalised the select list, so the aggregates here are
    // numbered after those. With one grouping column and SUM(x) selected as column 1, a COUNT in
    // the HAVING becomes column 2.
    t.kid(f, 0) = ZNOEXPR(ctx, t.kid(f, 0), ctx->groupcols, env);
    t.kid(f, 1) = ZNOGRP(ctx, src, env);
    return f;
  }
  t.kid(f, 1) = ZNOMAIN(ctx, src, env);
  t.kid(f, 0) = ZNOEXPR(ctx, t.kid(f, 0), -1, env);
  return f;
}

// Builds GROUP over SORT over PROJECT over the source. ZNOPRJ depends on exactly this shape when
// it adds the aggregates' arguments to the PROJECT. Without grouping columns no sort is put in and
// the source stays directly below.
void *ZNOGRP(ZCTX *ctx, void *g, QMBENV env) {
  Tree t{ctx, env};
  t.kid(g, 0) = ZNOMAIN(ctx, t.kid(g, 0), env);
  t.to_array(g, 1, true, -1);
  const int ngc = t.count(g, 1);
  if (ngc > 0) {
    // The rows reach the group sorted by every grouping column.
    void *prj = t.node(ZN_PROJECT);
    void **cols = static_cast<void **>(QMBALOC(t.mb(), &ctx->parse, static_cast<int>(sizeof(void *)) * ngc, env));
    void **keys = static_cast<void **>(QMBALOC(t.mb(), &ctx->parse, static_cast<int>(sizeof(void *)) * ngc, env));
    for (int i = 0; i < ngc; ++i) {
      // The PROJECT and the sort keys each get their own copy, so the same column node is not
      // shared between three places of the tree.
      cols[i] = t.copy(t.array(g, 1)[i]);
      keys[i] = t.node(ZN_SORTCOL);
      t.attr(keys[i], 0) = 1;
      t.kid(keys[i], 0) = t.copy(t.array(g, 1)[i]);
    }
    t.set_array(prj, 0, ngc, cols);
    t.kid(prj, 0) = t.kid(g, 0);
    void *sort = t.node(ZN_SORT);
    t.set_array(sort, 0, ngc, keys);
    t.kid(sort, 0) = prj;
    t.kid(g, 0) = sort;
  }
  return g;
}

void *ZNOPRJ(ZCTX *ctx, void *p, QMBENV env) {
  Tree t{ctx, env};
  void *src = t.kid(p, 0);
  void *group = group_of(src);
  // With a HAVING, a FILTER stands between the PROJECT and its GROUP.
  if (!group && src && kind(src) == ZN_FILTER) group = group_of(t.kid(src, 1));
  QNOCELL *items = t.cells(p, 0);
  // Aggregates without a GROUP BY, as in SELECT SUM(x) FROM t, get a GROUP without columns over
  // the whole source, including any WHERE filter. src is updated too, so that the code below takes
  // the ZNOGRP path.
  if (!group && has_aggregate(t, items)) {
    group = t.node(ZN_GROUP);
    t.kid(group, 0) = src;
    t.kid(p, 0) = src = group;
  }
  // The flag is to report a full join of this select only, so the outer select's value is put
  // aside and restored below.
  const bool ojfull = ctx->ojfull;
  ctx->ojfull = false;
  if (group) {
    // The collecting state is shared through ctx, and a subquery can get here while the outer
    // select is still collecting, so it is saved and later restored.
    void *saved = ctx->aggregates;
    const int savedcount = ctx->aggcount, savedcols = ctx->groupcols;
    void *savedhaving = ctx->havingcols;
    ctx->aggregates = nullptr;
    ctx->aggcount = 0;
    // Counted now, while the grouping columns are still cells; ZNOGRP converts them later.
    ctx->groupcols = t.cells(group, 1) ? QNOLCNT(t.cells(group, 1)) : 0;
    ctx->havingcols = nullptr;
    // The select list's plain columns, against which a HAVING's grouping
    // columns are checked.
    for (QNOCELL *c = items; c; c = c->next) {
      void *it = kind(c->item) == ZN_ALIAS ? t.kid(c->item, 1) : c->item;
      if (kind(it) != ZN_COLUMN) continue;
      auto *cell = static_cast<QNOCELL *>(QNOALOC(t.mb(), &ctx->parse, QNO_LIST, env));
      cell->item = it;
      // Adding at the front reverses the order, which does not matter as ZNOFIL only searches the
      // list.
      cell->next = static_cast<QNOCELL *>(ctx->havingcols);
      ctx->havingcols = cell;
    }
    const int ngc = ctx->groupcols;
    // The select list goes first, so its aggregates take the lower numbers and those of a HAVING
    // follow.
    t.to_array(p, 0, true, ngc);
    t.kid(p, 0) = kind(src) == ZN_FILTER ? ZNOFIL(ctx, src, env) : ZNOGRP(ctx, src, env);
    // Read only now, because normalising the HAVING may have added aggregates.
    const int nagg = ctx->aggcount;
    t.set_array(group, 0, nagg, ZNOBARR(ctx, nagg, ctx->aggregates, 0, -1, env));
    if (ngc > 0) {
      void *sort = t.kid(group, 0);
      if (!sort || kind(sort) != ZN_SORT || !t.kid(sort, 0) || kind(t.kid(sort, 0)) != ZN_PROJECT)
        t.internal("ZNOPRJ: Expected a SORT node");
      // The sort's rows carry the aggregates' arguments after the grouping
      // values; each aggregate then reads its argument from there.
      void *inner = t.kid(sort, 0);
      for (int i = 0; i < nagg; ++i) {
        void *agg = t.array(group, 0)[i];
        // The node whose kid 0 is the argument: the aggregate itself, or for COUNT(DISTINCT x) the
        // DISTINCT below it, which must stay in place.
        void *holder = agg;
        void *arg = t.kid(agg, 0);
        if (arg && kind(arg) == ZN_DISTINCT) {
          holder = arg;
          arg = t.kid(arg, 0);
        }
        // COUNT(*) counts rows: its place holds a constant, and it keeps
        // its "*".
        const bool star = arg && kind(arg) == ZN_COLALL;
        void *item = arg;
        if (star) {
          unsigned char one[QNUM_BUFLEN];
          const int n = QCVI42N(1, one);
          item = QNOACON(t.mb(), &ctx->parse, QDT_NUM, n, one, env);
        }
        // Each aggregate adds one column, so argument i lands at ngc + i. GROUP BY a with SUM(x)
        // and COUNT(*) gives the inner columns a, x and 1, and SUM then reads column 1. The
        // constant for COUNT(*) keeps this numbering without gaps.
        const int pos = t.count(inner, 0);
        t.set_array(inner, 0, pos + 1, t.grow(t.array(inner, 0), pos, item));
        if (!star) {
          void *o = t.node(ZN_OUTCOL);
          t.attr(o, 0) = pos;
          t.kid(holder, 0) = o;
        }
      }
    }
    ctx->aggregates = saved;
    ctx->aggcount = savedcount;
    ctx->groupcols = savedcols;
    ctx->havingcols = savedhaving;
  } else {
    // Without a group, the -1 below leaves nothing to collect.
    t.kid(p, 0) = ZNOMAIN(ctx, src, env);
    t.to_array(p, 0, true, -1);
  }
  const bool full = ctx->ojfull;
  ctx->ojfull = ojfull;
  if (!full) return p;
  // A full outer join: the rows of the left join and of the right join
  // (the same join with its sides read the other way), duplicates removed.
  void *right = t.copy(p);
  t.attr(full_join(t, t.kid(p, 0)), 0) = 0;
  t.attr(full_join(t, t.kid(right, 0)), 0) = 1;
  void *u = t.bin(ZN_UNION, p, right);
  t.attr(u, 0) = 1;
  return u;
}

// Normalises a statement or a source of rows. The result may be another node than n, such as a
// JOIN for a FROM list or a UNION for a select with a full join, so callers store what it returns.
void *ZNOMAIN(ZCTX *ctx, void *n, QMBENV env) {
  Tree t{ctx, env};
  if (!n) t.internal("ZNOEXPR: Unexpected nil pointer");
  const int k = kind(n);
  if (is_from(t, n)) {
    void *cond = nullptr;
    void *j = from_join(t, n, &cond);
    // A filter is added only if joins in the list brought conditions; a plain list of tables
    // becomes a bare JOIN.
    if (!cond) return j;
    void *f = t.bin(ZN_FILTER, ZNOEXPR(ctx, cond, -1, env), j);
    return f;
  }
  switch (k) {
    case ZN_FILTER:
      // Filters stacked directly (a view's and its query's) become one.
      while (kind(t.kid(n, 1)) == ZN_FILTER) {
        void *inner = t.kid(n, 1);
        // The outer condition stays on the left: filters a, b and c from the outside in become (a
        // AND b) AND c over the innermost source.
        t.kid(n, 0) = t.bin(ZN_AND, t.kid(n, 0), t.kid(inner, 0));
        t.kid(n, 1) = t.kid(inner, 1);
      }
      return ZNOFIL(ctx, n, env);
    case ZN_GROUP:
      return ZNOGRP(ctx, n, env);
    case ZN_PROJECT:
      return ZNOPRJ(ctx, n, env);
    case ZN_SORT: {
      QNOCELL *c = t.cells(n, 0);
      // Tested before the conversion below, while the columns can still be counted as cells.
      if (c && QNOLCNT(c) > kMaxSortCols) {
        QERR1(t.mb(), 31, "32", env);
        longjmp(*env, 1);
      }
      t.kid(n, 0) = ZNOMAIN(ctx, t.kid(n, 0), env);
      t.to_array(n, 0, true, -1);
      return n;
    }
    case ZN_OJOIN:
      // Only the right side is searched: outer joins may be chained on the left, but one on the
      // right needs the ZOPT_OJNESTON option.
      if (!(ctx->options & ZOPT_OJNESTON) && holds_ojoin(t, t.kid(n, 1))) {
        QERR0(t.mb(), 35, env);
        longjmp(*env, 1);
      }
      t.kid(n, 0) = ZNOMAIN(ctx, t.kid(n, 0), env);
      t.kid(n, 1) = ZNOMAIN(ctx, t.kid(n, 1), env);
      // Tells the enclosing ZNOPRJ to split its select into a union of two.
      if (t.attr(n, 0) == 2) ctx->ojfull = true;
      return n;
    case ZN_UNION:
      t.kid(n, 0) = ZNOMAIN(ctx, t.kid(n, 0), env);
      t.kid(n, 1) = ZNOMAIN(ctx, t.kid(n, 1), env);
      return n;
    case ZN_RESTRICT: case ZN_DISTINCT: case ZN_DELETE: case ZN_CRESYN:
      t.kid(n, 0) = ZNOMAIN(ctx, t.kid(n, 0), env);
      return n;
    case ZN_INSERT: {
      t.kid(n, 0) = ZNOMAIN(ctx, t.kid(n, 0), env);
      QNOCELL *cols = t.cells(n, 0);
      QNOCELL *vals = t.cells(n, 1);
      const int ncol = cols ? QNOLCNT(cols) : 0;
      const int nval = vals ? QNOLCNT(vals) : 0;
      // The counts are compared only if columns are named; without a column list each value goes
      // by its position.
      if (cols && ncol != nval) {
        QERR0(t.mb(), 24, env);
        longjmp(*env, 1);
      }
      t.set_array(n, 0, ncol, ZNOBARR(ctx, ncol, cols, 0, -1, env));
      void **moves = ZNOBARR(ctx, nval, vals, 1, -1, env);
      for (int i = 0; i < nval; ++i) {
        void *dst = cols ? t.array(n, 0)[i] : nullptr;
        // Without a column list the target is the column's number from 0: VALUES (7, 8) moves 7 to
        // column 0 and 8 to column 1.
        if (!dst) {
          dst = t.node(ZN_COLNUM);
          t.attr(dst, 0) = i;
        }
        moves[i] = t.bin(ZN_MOVE, moves[i], dst);
      }
      t.set_array(n, 1, nval, moves);
      return n;
    }
    case ZN_INSERT2:
      t.kid(n, 1) = ZNOMAIN(ctx, t.kid(n, 1), env);
      // The column list is converted but its items are left as written, unlike the values of a
      // ZN_INSERT.
      t.to_array(n, 0, false, -1);
      return n;
    case ZN_UPDATE:
      t.kid(n, 0) = ZNOMAIN(ctx, t.kid(n, 0), env);
      // Each item goes through ZNOEXPR, where a MOVE has its new value normalised and its target
      // left alone.
      t.to_array(n, 0, true, -1);
      return n;
    case ZN_CRETAB:
      t.to_array(n, 0, true, -1);
      return n;
    case ZN_CREIDX:
      t.to_array(n, 0, true, -1);
      return n;
    case ZN_CREVIEW:
      t.to_array(n, 0, false, -1);
      t.kid(n, 1) = ZNOMAIN(ctx, t.kid(n, 1), env);
      return n;
    case ZN_ALTER:
      if (t.kid(n, 0) && kind(t.kid(n, 0)) == ZN_COLDEF) t.kid(n, 0) = ZNOEXPR(ctx, t.kid(n, 0), -1, env);
      return n;
    case ZN_GRANT2: case ZN_REVOKE2:
      t.to_array(n, 0, false, -1);
      return n;
    case ZN_SOURCE:
      t.kid(n, 1) = ZNOMAIN(ctx, t.kid(n, 1), env);
      return n;
    case ZN_TABLE: case ZN_NOOP: case ZN_DROP: case ZN_GRANT: case ZN_REVOKE: case ZN_PASSWORD:
      return n;
    default:
      // Does not return: the error is raised and control jumps to env.
      t.unexpected(n, "ZNOMAIN");
  }
}
