// The plan generator and the executor: a bound statement made a tree of
// plan records with the descriptions of its output, and the run of that
// tree row by row over the data source's fetches, with sorts, groups,
// unions, joins, outer joins and the writes.
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "middleware/engine/internal/zbi.h"
#include "middleware/engine/internal/zex.h"
#include "middleware/engine/internal/zge.h"
#include "middleware/engine/internal/znodes.h"
#include "middleware/engine/internal/zpl.h"
#include "qm/qdate.h"
#include "qm/qerr.h"
#include "qm/qfmt.h"
#include "qm/qnode.h"
#include "qm/qnum.h"

namespace {

// Written by the signal handler and read by ordinary code, hence the type: a plain store to a
// volatile sig_atomic_t is well defined inside a handler. ZEXALARM clears it both when it arms and
// when it disarms.
volatile sig_atomic_t g_timedout = 0;
// True from ZEXALARM with a positive count until ZEXALARM with zero or less. While it holds,
// g_previous is the action to put back, so a second arming must not save over it.
bool g_armed = false;
struct sigaction g_previous;  // the process's own alarm action while armed

void on_alarm(int) { g_timedout = 1; }

// Relies on a node beginning with its int kind, constants and identifiers included, so a pointer
// can be asked before its type is known. The pointer must not be null, which is why callers test
// it first.
int kind(const void *n) { return *static_cast<const int *>(n); }
int attr(void *n, int i) { return QNOATTR(n)[i]; }
void *kid(ZCTX *ctx, void *n, int k) { return QNOKIDS(&ctx->mb, n)[k]; }
int lcount(ZCTX *ctx, void *n, int l) { return QNOCNT(&ctx->mb, n)[l]; }
// Hands out the node's own list array. Plan records keep these pointers in gcols, aggs and items,
// so the bound tree has to live as long as the plan made from it.
void **larr(ZCTX *ctx, void *n, int l) { return QNOLISTS(&ctx->mb, n)[l]; }

// Plans live in the statement chain of the top cursor, with the cursors of
// its subqueries.
void *salloc(ZCTX *ctx, ZCU *cu, int size, QMBENV env) {
  while (cu->parent) cu = cu->parent;
  // The climb to the top cursor gives the plans of subqueries the same lifetime as the plan that
  // refers to them. The memory comes back zeroed, and plan records count on that: null inputs,
  // state 0 and no paged area without being set one by one.
  void *p = QMBALOC(&ctx->mb, &cu->chain, size, env);
  std::memset(p, 0, static_cast<size_t>(size));
  return p;
}
template <class T>
T *snew(ZCTX *ctx, ZCU *cu, int n, QMBENV env) {
  // A count of zero still gets room for one element, so an empty list yields a usable pointer. No
  // constructor runs; the types made here must be valid as all zero bytes.
  return static_cast<T *>(salloc(ctx, cu, static_cast<int>(sizeof(T)) * (n > 0 ? n : 1), env));
}

// The compiler is told that control does not pass QERR1, so callers write no return after it. The
// error leaves through env.
[[noreturn]] void internal(ZCTX *ctx, const char *text, QMBENV env) {
  QERR1(&ctx->mb, QER_INTERNAL, text, env);
  __builtin_unreachable();
}

// ---- descriptions ----

void fresh(ZDESC *d) {
  *d = ZDESC{};
  // Nullable text of 30 bytes is the fallback for what has no better description: a null
  // expression, a node kind ZGEEXPR has no case for, or an OUTCOL outside a group. Bit 0 of flg
  // means NULL is allowed, as the test in move_into shows.
  d->dty = d->dto = d->dtd = QDT_CHAR;
  d->mxl = 30;
  d->flg = 1;
}

// Leaves flg at 0, which means not nullable. A caller whose result may be NULL sets flg to 1
// afterwards, as SUM does and COUNT does not.
void number(ZDESC *d, int pre, int sca) {
  *d = ZDESC{};
  d->dty = QDT_NUM;
  d->dto = QDT_NUM;
  d->mxl = 22;
  d->pre = pre;
  d->sca = sca;
}

void of_column(ZCTX *ctx, void *rec, ZDESC *d) {
  *d = ZDESC{};
  d->dty = attr(rec, ZDR_DTY);
  d->dto = attr(rec, ZDR_DTO);
  d->dtd = attr(rec, ZDR_DTD);
  d->mxl = attr(rec, ZDR_MXL);
  d->pre = attr(rec, ZDR_PRE);
  d->sca = attr(rec, ZDR_SCA);
  d->flg = attr(rec, ZDR_FLG);
  auto *nm = static_cast<QNOCONST *>(kid(ctx, rec, 0));
  if (nm) {
    // The name is borrowed from the constant node, not copied, and carries a length instead of a
    // terminator. It stays valid as long as the node does.
    d->name = nm->data;
    d->namelen = nm->len;
  }
}

// A linear search over the columns of this cursor's own tables; parents are not searched. Callers
// treat a null result differently: ZGEEXPR raises an error, while gen_sort leaves the key as it
// was.
void *col_by_cui(ZCU *cu, int cui) {
  for (int q = 0; q < cu->NTB; ++q)
    for (int c = 0; c < cu->tabs[q]->NCO; ++c)
      if (QNOATTR(cu->tabs[q]->cols[c])[ZDR_CUI] == cui) return cu->tabs[q]->cols[c];
  return nullptr;
}

// The group whose output an OUTCOL of a projection names, while one is
// being described.
thread_local ZPL *g_descgroup;

// Output columns of a group are numbered with the group columns first and the aggregates after
// them. With ngc = 2 and nagg = 3, positions 0 and 1 are group columns, 2 to 4 are aggs[0] to
// aggs[2], and 5 is an internal error. run_group fills its row in the same order.
void describe_outcol(ZCTX *ctx, int i, ZCU *cu, ZDESC *d, QMBENV env) {
  ZPL *g = g_descgroup;
  if (!g) {
    fresh(d);
    return;
  }
  if (i < g->ngc) {
    ZGEEXPR(ctx, g->gcols[i], cu, d, env);
    return;
  }
  if (i - g->ngc >= g->nagg) internal(ctx, "ZGEEXPR: Expected a XDATAREF", env);
  void *agg = g->aggs[i - g->ngc];
  const int k = kind(agg);
  void *a = kid(ctx, agg, 0);
  // DISTINCT changes which values are aggregated, not their type, so the description is taken from
  // the expression beneath it.
  if (a && kind(a) == ZN_DISTINCT) a = kid(ctx, a, 0);
  if (k == ZN_COUNT) {
    number(d, 10, 0);
    return;
  }
  ZDESC ad;
  if (a && kind(a) == ZN_OUTCOL) {
    // The argument is a column of the sorted rows below the group.
    ZPL *proj = g->in && g->in->kind == ZP_SORT ? g->in->in : nullptr;
    const int pos = attr(a, 0);
    // Only the shape group over sort over projection gives a description here. In other shapes, or
    // with a position out of range, the argument falls back to the default text description.
    if (proj && proj->kind == ZP_PROJECT && pos >= 0 && pos < proj->ncol) {
      ad = proj->desc[pos];
    } else {
      fresh(&ad);
    }
  } else {
    // The argument belongs to the rows below the group, so the group is hidden while it is
    // described. Otherwise an OUTCOL inside it would be looked up among the outputs of this same
    // group. The old value is put back because descriptions nest.
    ZPL *saved = g_descgroup;
    g_descgroup = nullptr;
    ZGEEXPR(ctx, a, cu, &ad, env);
    g_descgroup = saved;
  }
  if (k == ZN_MIN || k == ZN_MAX) {
    *d = ad;
    // MIN and MAX may give NULL even over a column that forbids it: a group with no value, such as
    // an aggregate over no rows, has nothing to return.
    d->flg = 1;
    return;
  }
  // SUM and AVG are given 38 digits and keep the scale of a numeric argument: over a number of
  // scale 2 the result is described as 38 digits with 2 decimals. Other argument types get scale
  // 0.
  number(d, 38, ad.dty == QDT_NUM ? ad.sca : 0);
  d->flg = 1;
}

// A len of -1 with a fixed type means that the type is known but the length has to come from the
// first argument; describe_builtin treats the two fields separately.
struct FnLimit {
  int type, len, pre, sca, fewest, most;
};
constexpr int kAny = 32767;
// ZFN_LIMIT: result type and length of each function code (-1: the first
// argument's), precision, scale (the sub-type of dates), fewest and most
// arguments.
const FnLimit kFnLimit[41] = {
    {2, 22, 16, 6, 1, 1},       {-1, -1, 0, 0, 1, 2},   {-1, -1, 0, 0, 1, 2},  {-1, -1, 0, 0, 1, 2},
    {1, -1, 0, 0, 3, 3},        {1, -1, 0, 0, 2, 3},    {-1, -1, 0, 0, 3, kAny}, {2, 22, 5, 0, 1, 1},
    {1, 1, 0, 0, 1, 1},         {-1, -1, 0, 0, 1, kAny}, {-1, -1, 0, 0, 1, kAny}, {-1, -1, 0, 0, 1, 2},
    {1, -1, 0, 0, 1, 1},        {-1, -1, 0, 0, 2, 2},   {2, 22, 9, 0, 1, 1},   {1, -1, 0, 0, 1, 1},
    {1, -1, 0, 0, 1, 1},        {2, 22, 9, 0, 2, 4},    {1, -1, 0, 0, 2, 2},   {1, -1, 0, 0, 2, 2},
    {2, 22, 9, 0, 1, 1},        {1, -1, 0, 0, 1, 1},    {1, -1, 0, 0, 1, 1},   {12, 10, 0, 4, 0, 0},
    {12, 10, 0, 3, 0, 0},       {12, 10, 0, 7, 0, 0},   {1, 9, 0, 0, 1, 1},    {2, 22, 4, 0, 1, 1},
    {1, 512, 0, 0, 0, 0},       {1, 30, 0, 0, 0, 0},    {-1, -1, 0, 0, 2, 2},  {2, 22, 9, 0, 2, 4},
    {-1, -1, 0, 0, 1, 1},       {1, 78, 0, 0, 1, 1},    {-1, -1, 0, 0, 2, kAny}, {2, 22, 0, 0, 1, 1},
    {2, 22, 9, 0, 2, 2},        {2, 22, 9, 0, 2, 2},    {2, 22, 9, 0, 2, 2},   {1, -1, 0, 0, 3, 3},
    {1, -1, 0, 0, 1, 1},
};

// The first name of a function code.
const char *fn_name(int fn) {
  // The first match wins, so where several names share a code the order of ZFNDA decides which one
  // an error message shows.
  for (const ZFNENT &e : ZFNDA)
    if (e.code == fn) return e.name;
  return fn == ZFN_CASE ? "CASE" : "?";
}

void describe_builtin(ZCTX *ctx, void *f, ZCU *cu, ZDESC *d, QMBENV env) {
  const int fn = attr(f, 0);
  const int na = lcount(ctx, f, 0);
  void **args = larr(ctx, f, 0);
  // The code indexes kFnLimit, so one outside 0 to 40 is answered with the default description
  // before the table is touched.
  if (fn < 0 || fn > 40) {
    fresh(d);
    return;
  }
  const FnLimit &l = kFnLimit[fn];
  // The count is checked before any argument is read. The cases below rely on it when they use
  // args[0] or args[1] without a test, so a new row in the table needs a correct minimum.
  if (na < l.fewest || na > l.most) QERR1(&ctx->mb, 25, fn_name(fn), env);
  // Results of fixed type and length are finished here without describing the arguments at all.
  if (l.type >= 0 && l.len >= 0) {
    *d = ZDESC{};
    d->dty = d->dto = l.type;
    d->mxl = l.len;
    d->pre = l.pre;
    d->sca = l.sca;
    // Date rows of the table carry the sub-type in the scale field, so it is moved to dtd and the
    // scale cleared. A row {12, 10, 0, 4} thus ends with dtd 4 and sca 0.
    if (l.type == QDT_DATE) {
      d->dtd = l.sca;
      d->sca = 0;
    }
    d->flg = 1;
    return;
  }
  ZDESC a;
  if (na > 0)
    ZGEEXPR(ctx, args[0], cu, &a, env);
  else
    fresh(&a);
  *d = a;
  // The description starts as a copy of the first argument's, whose column name must not pass to
  // the function's result.
  d->name = nullptr;
  d->namelen = 0;
  d->flg = 1;
  if (fn == ZFN_DECODE || fn == ZFN_CASE) {
    // The longest result's description.
    const int from = fn == ZFN_DECODE ? 2 : 1;
    // DECODE has results at 2, 4 and so on after the value and the first search item; CASE has
    // them at 1, 3 and so on after each condition. dty stays -1 until a result that is not a NULL
    // constant fixes the type.
    bool first = true;
    int dty = -1;
    for (int i = from; i < na; i += 2) {
      ZDESC r;
      ZGEEXPR(ctx, args[i], cu, &r, env);
      // Every result must have one type; a NULL constant fits any.
      const bool null_const = args[i] && kind(args[i]) == QNO_CONST && static_cast<QNOCONST *>(args[i])->len == 0;
      if (!null_const) {
        if (dty >= 0 && r.dty != dty) QERR0(&ctx->mb, QER_OPERANDS, env);
        dty = r.dty;
      }
      if (first || r.mxl > d->mxl) *d = r;
      first = false;
      // An argument left over after a result is DECODE's default. With six arguments x, s1, r1,
      // s2, r2, d the loop visits 2 and 4, and at 4 the next index, 5, is the last one, so d is
      // described and the loop ends.
      if (fn == ZFN_DECODE && i + 1 == na - 1) {
        ZGEEXPR(ctx, args[na - 1], cu, &r, env);
        if (r.mxl > d->mxl) *d = r;
        break;
      }
    }
    // CASE arguments come in pairs of condition and result, so an odd count means a final ELSE.
    // With five arguments, results are at 1 and 3 and the ELSE is at 4.
    if (fn == ZFN_CASE && na % 2 == 1) {
      ZDESC r;
      ZGEEXPR(ctx, args[na - 1], cu, &r, env);
      if (r.mxl > d->mxl) *d = r;
    }
    d->name = nullptr;
    d->namelen = 0;
    d->flg = 1;
    return;
  }
  // The type is the function's own here, while the length stays that of the first argument until a
  // case below changes it.
  if (l.type >= 0) {
    d->dty = d->dto = l.type;
    d->dtd = 0;
  }
  if (fn == 9 || fn == 10) {
    // LEAST and GREATEST: every argument of the first one's type, the
    // longest one's description.
    for (int i = 1; i < na; ++i) {
      ZDESC r;
      ZGEEXPR(ctx, args[i], cu, &r, env);
      // The types must agree exactly; nothing is converted. Only the length grows, so the rest of
      // the description remains the first argument's.
      if (r.dty != a.dty) QERR0(&ctx->mb, QER_OPERANDS, env);
      if (r.mxl > d->mxl) d->mxl = r.mxl;
    }
    return;
  }
  switch (fn) {
    case ZFN_TO_CHAR: case 15: case 16: case 21: case 22: case 18: case 19: case 5: case 4: case 39: case 40:
      // An argument that is not text is measured by its written form: the length of the date mask
      // for a date, 38 characters for anything else. Text keeps the description already copied.
      if (a.dty != QDT_CHAR) {
        const bool datetime = a.dty == QDT_DATE;
        *d = ZDESC{};
        d->dty = d->dto = d->dtd = QDT_CHAR;
        d->mxl = datetime ? get_ddt_mask() : 38;
        d->flg = 1;
      }
      if (fn == ZFN_TO_CHAR && na > 1) {
        void *f2 = args[1];
        // The result's length has to be known when the plan is made, so the format must be a text
        // constant; a column or parameter in its place is refused.
        if (!f2 || kind(f2) != QNO_CONST || static_cast<QNOCONST *>(f2)->dty != QDT_CHAR) QERR0(&ctx->mb, 30, env);
        auto *c = static_cast<QNOCONST *>(f2);
        int len = c->len;
        if (a.dty == QDT_DATE) {
          char buf[1200];
          // A trial formatting with no date, done only for the length it returns. It also checks
          // the format, so a bad one is reported while planning and not at the first row.
          len = QCVD2SB(nullptr, 0, reinterpret_cast<const char *>(c->data), c->len, buf, sizeof buf);
          if (len < 0) QERR1L(&ctx->mb, QER_BADFORMAT, c->len, reinterpret_cast<const char *>(c->data), env);
        }
        d->mxl = len > 0 ? len : 1;
      }
      // Code 39 gets room for two characters for each one of its argument: 10 becomes 20.
      if (fn == 39) d->mxl *= 2;
      if (fn == 4 && na == 3) {
        ZDESC f2, t2;
        ZGEEXPR(ctx, args[1], cu, &f2, env);
        ZGEEXPR(ctx, args[2], cu, &t2, env);
        if (t2.mxl > f2.mxl && f2.mxl > 0) d->mxl *= t2.mxl / f2.mxl;
      }
      return;
    case 3:
      number(d, 16, 6);
      d->dto = d->dtd = 2;
      d->flg = 1;
      return;
    case 2:
      if (a.dty != QDT_DATE) {
        *d = ZDESC{};
        d->dty = d->dto = QDT_DATE;
        d->dtd = 7;
        d->mxl = 10;
        d->flg = 1;
      }
      return;
    case 11: case 32:
      // Dates and binary integers keep their own description. Other types become a whole number
      // with the argument's precision, or 16 digits when it has none.
      if (a.dty != QDT_DATE && a.dty != QDT_INT) number(d, a.pre ? a.pre : 16, 0), d->flg = 1;
      return;
    case ZFN_CONVERT: {
      int packed = 0;
      // A type node comes from the CAST form and holds type, length and scale as separate
      // attributes. The other form has them packed in one numeric constant and is decoded further
      // down.
      if (na > 1 && args[1] && kind(args[1]) == ZN_DATATYPE) {
        // CAST(x AS type).
        const int t = QNOATTR(args[1])[0], len = QNOATTR(args[1])[1], sc = QNOATTR(args[1])[2];
        if (t == QDT_CHAR) {
          fresh(d);
          d->mxl = len > 0 ? len : 1;
        } else if (t == QDT_DATE) {
          *d = ZDESC{};
          d->dty = d->dto = QDT_DATE;
          d->dtd = 7;
          d->mxl = 10;
        } else {
          number(d, len, sc);
        }
        d->flg = 1;
        return;
      }
      if (na > 1 && args[1] && kind(args[1]) == QNO_CONST) {
        auto *c = static_cast<QNOCONST *>(args[1]);
        if (c->dty == QDT_NUM) {
          int flag = 0;
          packed = QCVN2I4(c->data, c->len, &flag);
        }
      }
      // The packed number holds the type in bits 16 to 23, a middle byte, and a low byte. For
      // numbers the low byte is the precision and the middle byte the scale, so a low half of
      // 0x020A means 10 digits with scale 2. For dates the middle byte is the sub-type.
      const int dty = (packed >> 16) & 0xFF;
      if (dty == QDT_INT) {
        number(d, packed & 0xFF, 0);
      } else if (dty == QDT_CHAR) {
        if (a.dty != QDT_CHAR) {
          fresh(d);
          d->mxl = 38;
        }
      } else if (dty == QDT_DATE) {
        *d = ZDESC{};
        d->dty = d->dto = QDT_DATE;
        d->dtd = (packed >> 8) & 0xFF;
        d->mxl = 10;
      } else {
        number(d, packed & 0xFF, (packed >> 8) & 0xFF);
      }
      d->flg = 1;
      return;
    }
    default:
      return;
  }
}

// ---- plans ----

ZPL *gen(ZCTX *ctx, void *n, ZCU *cu, QMBENV env);

// The input node of the projection being made: a filter there may be read
// by a multi-key fetch.
void *g_project_child;

// Sets only the kind and the node; the rest is zero from snew. A kind with inputs must fill in,
// in2 or srcs itself, since reset, ZEXEOSC and the dumps find children only through those three.
ZPL *make(ZCTX *ctx, ZCU *cu, int k, void *node, QMBENV env) {
  ZPL *p = snew<ZPL>(ctx, cu, 1, env);
  p->kind = k;
  p->node = node;
  return p;
}

// The row buffer of a table entry, with every value header typed: the
// column's code when the statement uses it, 96 otherwise.
void table_buffer(ZCTX *ctx, ZCU *cu, int qno, bool all, QMBENV env) {
  if (qno < 0 || qno >= cu->NTB) internal(ctx, "ZGEMAIN: Unknown table entry", env);
  ZCUTAB *t = cu->tabs[qno];
  // An entry may be asked for more than once, and the buffer made first is kept, along with the
  // type bytes set then.
  if (t->buf) return;
  int len = 0;
  for (int c = 0; c < t->NCO; ++c) {
    // The end of a column is its offset, the value header and its longest value. Offset 40 with
    // length 30 ends at 40 + 4 + 30 = 74, and the furthest end sizes the buffer.
    const int end = attr(t->cols[c], ZDR_BOF) + QVAL_HDR + attr(t->cols[c], ZDR_MXL);
    if (end > len) len = end;
  }
  // The row identifier (last) may take the bytes of the first index's key
  // fields, more than it is described with.
  len = (len + 256 + 7) & ~3;
  // The sum is rounded down to a multiple of 4 after the extra room is added, so a furthest end of
  // 74 gives (74 + 263) & ~3 = 336 bytes.
  t->buflen = len;
  t->buf = static_cast<unsigned char *>(salloc(ctx, cu, len, env));
  bool any = false;
  for (int c = 0; c < t->NCO; ++c) {
    void *rec = t->cols[c];
    unsigned char *h = t->buf + attr(rec, ZDR_BOF);
    // A column counts as used when the caller wants the whole row, when its record is marked, or
    // when the statement refers to it.
    const bool used = all || attr(rec, ZDR_USE) != 0 || t->refs[c] > 0;
    any = any || used;
    h[0] = static_cast<unsigned char>(used ? attr(rec, ZDR_DTY) : 96);
  }
  // The first table of a query that reads columns also reads its row
  // identifier, which a positioned statement takes from the current row.
  if (any && qno == 0 && !cu->parent) t->buf[attr(t->cols[t->NCO - 1], ZDR_BOF)] =
      static_cast<unsigned char>(attr(t->cols[t->NCO - 1], ZDR_DTY));
  // The first fetch on this entry opens it. fetch moves the state on, and reset or the end of the
  // rows brings it back here.
  t->state = QDB_OPENFETCH;
}

// The group a projection's items read from, through a filter.
ZPL *group_below(ZPL *p) {
  // Looks through one filter only, the place of a condition on groups. Anything else in between
  // means that the items read table buffers and not group outputs.
  if (!p) return nullptr;
  if (p->kind == ZP_GROUP) return p;
  if (p->kind == ZP_FILTER && p->in && p->in->kind == ZP_GROUP) return p->in;
  return nullptr;
}

// The projection that gives a row producer its columns.
ZPL *project_of(ZPL *p) {
  // Goes through the nodes that pass rows on unchanged. For a union it follows the left input, so
  // the left projection speaks for both; gen widens its lengths for that reason.
  while (p && p->kind != ZP_PROJECT) {
    if (p->kind == ZP_SORT || p->kind == ZP_RESTRICT || p->kind == ZP_UNION)
      p = p->in;
    else
      return nullptr;
  }
  return p;
}

// Two references are the same column when table entry and column number agree, even if they are
// different nodes. Expressions never match here and are computed as keys of their own.
bool same_column(void *a, void *b) {
  if (!a || !b || kind(a) != ZN_XDATAREF || kind(b) != ZN_XDATAREF) return false;
  return a == b || (QNOATTR(a)[ZDR_QNO] == QNOATTR(b)[ZDR_QNO] && QNOATTR(a)[ZDR_CNO] == QNOATTR(b)[ZDR_CNO]);
}

// The record layout of a sort's rows: every value and key a value header
// and room for its described maximum (a number key 22), 4-aligned.
void sort_layout(ZCTX *ctx, ZPL *s, ZCU *cu, QMBENV env) {
  ZPL *proj = project_of(s->in);
  s->voff = snew<int>(ctx, cu, s->ncol, env);
  s->vmax = snew<int>(ctx, cu, s->ncol, env);
  s->koff = snew<int>(ctx, cu, s->nkeys, env);
  s->kmax = snew<int>(ctx, cu, s->nkeys, env);
  int off = 0;
  for (int i = 0; i < s->ncol; ++i) {
    // Without a projection below there is no description, and a value is given 255 bytes.
    const int mxl = proj && i < proj->ncol ? proj->desc[i].mxl : 255;
    s->voff[i] = off;
    // A slot is never smaller than a number, because sort_key may turn a short integer into one.
    // With lengths 10 and 30 the first slot has 22 bytes and the second starts at (0 + 4 + 22 + 3)
    // & ~3 = 28; the next offset is (28 + 4 + 30 + 3) & ~3 = 64.
    s->vmax[i] = mxl < QNUM_BUFLEN ? QNUM_BUFLEN : mxl;
    off = (off + QVAL_HDR + s->vmax[i] + 3) & ~3;
  }
  for (int i = 0; i < s->nkeys; ++i) {
    int mxl = 255;
    if (s->keypos[i] >= 0) {
      mxl = s->vmax[s->keypos[i]];
    } else if (s->keys[i]) {
      ZDESC d;
      ZPL *saved = g_descgroup;
      // A key may name outputs of the group under the projection, so that group is made current
      // while the key is described, and the former one is put back.
      g_descgroup = proj ? proj->grp : nullptr;
      ZGEEXPR(ctx, s->keys[i], cu, &d, env);
      g_descgroup = saved;
      mxl = d.mxl;
    }
    s->koff[i] = off;
    s->kmax[i] = mxl < QNUM_BUFLEN ? QNUM_BUFLEN : mxl;
    off = (off + QVAL_HDR + s->kmax[i] + 3) & ~3;
  }
  // A row without values or keys still takes 4 bytes, so records have a size.
  s->recsize = off > 0 ? off : 4;
  // The compact form keeps only the real lengths of a projection's values;
  // other inputs (unions, groups) keep the plain records.
  s->compact = (ctx->options & ZOPT_COMPSORT) && s->in && s->in->kind == ZP_PROJECT;
  if (s->compact) s->recsize = ctx->sortpagesize - 1;  // one record of the area is one page
  // cur holds one row copied out of the paged area and row points into it, so a sorted row is
  // valid only until the next one is asked for.
  s->cur = static_cast<unsigned char *>(salloc(ctx, cu, s->recsize, env));
  s->row = snew<QVAL *>(ctx, cu, s->ncol, env);
}

ZPL *unique_sort(ZCTX *ctx, ZCU *cu, ZPL *in, void *node, QMBENV env) {
  ZPL *s = make(ctx, cu, ZP_SORT, node, env);
  s->in = in;
  s->ncol = in->ncol;
  // All columns are keys here, so equal keys mean equal rows and sort_fill may drop the repeats. A
  // sort with its own unique flag compares only the keys it was given.
  s->unique = true;
  s->nkeys = in->ncol;
  s->keys = snew<void *>(ctx, cu, s->nkeys, env);
  s->keypos = snew<int>(ctx, cu, s->nkeys, env);
  s->asc = snew<int>(ctx, cu, s->nkeys, env);
  for (int i = 0; i < s->nkeys; ++i) {
    s->keypos[i] = i;
    s->asc[i] = 1;
  }
  sort_layout(ctx, s, cu, env);
  return s;
}

ZPL *gen_sort(ZCTX *ctx, void *n, ZCU *cu, QMBENV env) {
  ZPL *s = make(ctx, cu, ZP_SORT, n, env);
  s->in = gen(ctx, kid(ctx, n, 0), cu, env);
  // SKIP and TOP count the sorted rows: the RESTRICT goes above the sort.
  ZPL *restrict_above = nullptr;
  // Left below the sort, the RESTRICT would cut the unsorted input: TOP 5 would sort five
  // arbitrary rows instead of giving the first five in order. It is taken out here and put back on
  // top at the end.
  if (s->in->kind == ZP_RESTRICT) {
    restrict_above = s->in;
    s->in = restrict_above->in;
  }
  s->ncol = s->in->ncol;
  s->unique = attr(n, 0) != 0;
  const int nk = lcount(ctx, n, 0);
  s->nkeys = nk;
  s->keys = snew<void *>(ctx, cu, nk, env);
  s->keypos = snew<int>(ctx, cu, nk, env);
  s->asc = snew<int>(ctx, cu, nk, env);
  ZPL *proj = project_of(s->in);
  for (int i = 0; i < nk; ++i) {
    void *k = larr(ctx, n, 0)[i];
    s->asc[i] = 1;
    if (k && kind(k) == ZN_SORTCOL) {
      s->asc[i] = attr(k, 0);
      k = kid(ctx, k, 0);
    }
    s->keys[i] = k;
    // -1 marks a key that must be evaluated for each row. A position from 0 up means that the
    // value already stands in the input row and can be taken from there.
    s->keypos[i] = -1;
    if (k && kind(k) == ZN_OUTCOL) {
      s->keypos[i] = attr(k, 0);
    } else if (k && kind(k) == ZN_COLREF) {
      // A column reference is replaced by its column record, so that the search below can compare
      // it with the projection's items.
      void *rec = col_by_cui(cu, attr(k, 0));
      if (rec) s->keys[i] = k = rec;
    }
    // A key that is also selected is not computed or described a second time. The items are
    // stripped of alias and reference first, since same_column compares column records only.
    if (s->keypos[i] < 0 && proj && k && kind(k) == ZN_XDATAREF) {
      for (int j = 0; j < proj->ncol; ++j) {
        void *it = proj->items[j];
        if (it && kind(it) == ZN_ALIAS) it = kid(ctx, it, 1);
        if (it && kind(it) == ZN_COLREF) it = col_by_cui(cu, attr(it, 0));
        if (same_column(it, k)) {
          s->keypos[i] = j;
          break;
        }
      }
    }
    // An output position past the last column is an error, reported counting from 1: position 4 of
    // a row with three columns is named as 5.
    if (s->keypos[i] >= s->ncol) QERRI(&ctx->mb, 32, 1, s->keypos[i] + 1, 0, 0, env);
  }
  sort_layout(ctx, s, cu, env);
  // What ZGESORT returns stands in for the sort from here on, so the RESTRICT must be attached to
  // that and not to s.
  ZPL *sorted = ZGESORT(ctx, s, cu, env);
  if (!restrict_above) return sorted;
  restrict_above->in = sorted;
  return restrict_above;
}

ZPL *gen(ZCTX *ctx, void *n, ZCU *cu, QMBENV env) {
  if (!n) internal(ctx, "ZGEMAIN: Unexpected nil pointer", env);
  const int k = kind(n);
  switch (k) {
    case ZN_TABLE: {
      ZPL *p = make(ctx, cu, ZP_FETCH, n, env);
      p->qno = attr(n, 0);
      table_buffer(ctx, cu, p->qno, cu->stmtkind == 1, env);
      return p;
    }
    case ZN_FILTER: {
      // Compared before the input is generated, because a projection further down would overwrite
      // g_project_child while the recursion runs.
      const bool project = n == g_project_child;
      ZPL *p = make(ctx, cu, ZP_FILTER, n, env);
      p->in = gen(ctx, kid(ctx, n, 1), cu, env);
      p->cond = kid(ctx, n, 0);
      p->ncol = p->in->ncol;
      // The condition may name outputs of a group directly below; ZEXMAIN passes this group on
      // with the row.
      p->grp = group_below(p->in);
      return ZGEFILT(ctx, p, project, cu, env);
    }
    case ZN_JOIN: {
      const int ns = lcount(ctx, n, 0);
      // A join of one source is just that source, so run_join does not have to deal with a single
      // input.
      if (ns == 1) return gen(ctx, larr(ctx, n, 0)[0], cu, env);
      ZPL *p = make(ctx, cu, ZP_JOIN, n, env);
      p->nsrc = ns;
      p->srcs = snew<ZPL *>(ctx, cu, ns, env);
      for (int i = 0; i < ns; ++i) p->srcs[i] = gen(ctx, larr(ctx, n, 0)[i], cu, env);
      return p;
    }
    case ZN_OJOIN: {
      ZPL *p = make(ctx, cu, ZP_OJOIN, n, env);
      p->in = gen(ctx, kid(ctx, n, 0), cu, env);
      p->in2 = gen(ctx, kid(ctx, n, 1), cu, env);
      return p;
    }
    case ZN_GROUP: {
      ZPL *p = make(ctx, cu, ZP_GROUP, n, env);
      p->in = gen(ctx, kid(ctx, n, 0), cu, env);
      p->ngc = lcount(ctx, n, 1);
      // The lists are shared with the tree node, not copied.
      p->gcols = larr(ctx, n, 1);
      p->nagg = lcount(ctx, n, 0);
      p->aggs = larr(ctx, n, 0);
      p->ncol = p->ngc + p->nagg;
      // row, acc and cnt are allocated once with the plan and used again for each group; the
      // values they point to are made during the run.
      p->row = snew<QVAL *>(ctx, cu, p->ncol, env);
      p->acc = snew<QVAL *>(ctx, cu, p->nagg, env);
      p->cnt = snew<int>(ctx, cu, p->nagg, env);
      p->keys = snew<void *>(ctx, cu, p->nagg, env);  // seen values of DISTINCT aggregates
      return p;
    }
    case ZN_PROJECT: {
      ZPL *p = make(ctx, cu, ZP_PROJECT, n, env);
      g_project_child = kid(ctx, n, 0);
      p->in = gen(ctx, kid(ctx, n, 0), cu, env);
      p->ncol = lcount(ctx, n, 0);
      p->items = larr(ctx, n, 0);
      p->grp = group_below(p->in);
      p->row = snew<QVAL *>(ctx, cu, p->ncol, env);
      p->desc = snew<ZDESC>(ctx, cu, p->ncol, env);
      ZPL *saved = g_descgroup;
      // The items are described with the group below as the current one, so OUTCOL can find its
      // columns. The input is generated first because its plan is what group_below looks at.
      g_descgroup = p->grp;
      for (int i = 0; i < p->ncol; ++i) ZGEEXPR(ctx, p->items[i], cu, &p->desc[i], env);
      g_descgroup = saved;
      return p;
    }
    case ZN_SORT:
      return gen_sort(ctx, n, cu, env);
    case ZN_DISTINCT: {
      ZPL *in = gen(ctx, kid(ctx, n, 0), cu, env);
      return unique_sort(ctx, cu, in, n, env);
    }
    case ZN_UNION: {
      ZPL *p = make(ctx, cu, ZP_UNION, n, env);
      p->in = gen(ctx, kid(ctx, n, 0), cu, env);
      p->in2 = gen(ctx, kid(ctx, n, 1), cu, env);
      // Both sides must have the same number of columns and, where both projections are known, the
      // same types. Lengths may differ.
      if (p->in->ncol != p->in2->ncol) QERR0(&ctx->mb, 39, env);
      ZPL *l = project_of(p->in);
      ZPL *r = project_of(p->in2);
      if (l && r) {
        for (int i = 0; i < l->ncol; ++i) {
          if (l->desc[i].dty != r->desc[i].dty) QERR0(&ctx->mb, 39, env);
          // The left description is widened in place because it describes the union's result, and
          // a sort above sizes its slots from it. With 10 on the left and 25 on the right it
          // becomes 25.
          if (r->desc[i].mxl > l->desc[i].mxl) l->desc[i].mxl = r->desc[i].mxl;
        }
      }
      p->ncol = p->in->ncol;
      // A non-zero attribute asks for distinct rows, done by a unique sort over the plain union;
      // zero keeps duplicates.
      if (attr(n, 0) != 0) return unique_sort(ctx, cu, p, n, env);
      return p;
    }
    case ZN_RESTRICT: {
      ZPL *p = make(ctx, cu, ZP_RESTRICT, n, env);
      p->in = gen(ctx, kid(ctx, n, 0), cu, env);
      p->ncol = p->in->ncol;
      p->skip = attr(n, 0);
      p->top = attr(n, 1);
      return p;
    }
    case ZN_DELETE:
    case ZN_UPDATE: {
      ZPL *p = make(ctx, cu, k == ZN_DELETE ? ZP_DELETE : ZP_UPDATE, n, env);
      p->in = gen(ctx, kid(ctx, n, 0), cu, env);
      // The entry to write is noted in the cursor and need not be found again in the input plan.
      // Its buffer was made when the input's table was generated.
      p->qno = cu->writeqno;
      if (k == ZN_UPDATE) {
        p->ncol = lcount(ctx, n, 0);
        p->items = larr(ctx, n, 0);
      }
      return p;
    }
    case ZN_INSERT: {
      ZPL *p = make(ctx, cu, ZP_INSERT, n, env);
      void *target = kid(ctx, n, 0);
      p->qno = target && kind(target) == ZN_TABLE ? attr(target, 0) : cu->NTB - 1;
      // The whole row is wanted for a write, so every column is given its type, whether or not the
      // statement mentions it.
      table_buffer(ctx, cu, p->qno, true, env);
      p->ncol = lcount(ctx, n, 1);
      p->items = larr(ctx, n, 1);
      return p;
    }
    case ZN_INSERT2: {
      ZPL *p = make(ctx, cu, ZP_INSERT2, n, env);
      p->qno = attr(kid(ctx, n, 0), 0);
      table_buffer(ctx, cu, p->qno, true, env);
      p->in = gen(ctx, kid(ctx, n, 1), cu, env);
      return p;
    }
    case ZN_NOOP:
      return make(ctx, cu, ZP_NOOP, n, env);
    case ZN_CREVIEW: {
      ZPL *p = make(ctx, cu, ZP_DDL, n, env);
      p->in = gen(ctx, kid(ctx, n, 1), cu, env);
      // The text is copied into the statement chain, so the plan no longer depends on ctx->stmt.
      // The extra byte is already zero and ends the string.
      p->textlen = ctx->stmt && ctx->stmtlen > 0 ? ctx->stmtlen : 0;
      p->text = snew<char>(ctx, cu, p->textlen + 1, env);
      if (p->textlen) std::memcpy(p->text, ctx->stmt, static_cast<size_t>(p->textlen));
      return p;
    }
    case ZN_CRETAB:
    case ZN_DROP:
    case ZN_CREIDX:
    case ZN_CRESYN:
    case ZN_GRANT:
    case ZN_REVOKE:
    case ZN_GRANT2:
    case ZN_REVOKE2:
    case ZN_PASSWORD:
      return make(ctx, cu, ZP_DDL, n, env);
    case ZN_SOURCE: {
      ZPL *p = make(ctx, cu, ZP_SOURCE, n, env);
      p->qno = attr(n, 0);
      table_buffer(ctx, cu, p->qno, true, env);
      p->in = gen(ctx, kid(ctx, n, 1), cu, env);
      return p;
    }
    default:
      // The kind is checked against the range before it is used as an index into the name table.
      QERR2(&ctx->mb, 53, k >= 0 && k < ZN_NKINDS ? ZNMDA[k] : "?", "ZGEMAIN", env);
      return nullptr;
  }
}

// ---- running ----

// A plan node and its inputs made to run from the start: tables are
// opened again, sorts filled again.
void reset(ZCU *cu, ZPL *p) {
  // Puts the whole subtree back to its start without freeing anything. index and seen are only
  // forgotten, since they lie in the run chain, and a sort's paged area is kept for sort_fill to
  // free. Joins call this for each outer row.
  if (!p) return;
  if (p->kind == ZP_FETCH) cu->tabs[p->qno]->state = QDB_OPENFETCH;
  p->state = 0;
  p->pos = 0;
  p->nrows = 0;
  p->cap = 0;
  p->index = nullptr;
  p->pending = false;
  p->done = 0;
  p->matched = false;
  p->rowsin = 0;
  p->seen = nullptr;
  p->nseen = 0;
  reset(cu, p->in);
  reset(cu, p->in2);
  for (int i = 0; i < p->nsrc; ++i) reset(cu, p->srcs[i]);
}

// The per-row temporaries of the top statement are let go between rows.
void row_done(ZCTX *ctx, ZCU *cu, QMBENV env) {
  // A subquery runs while an expression of its parent is half evaluated, and the parent's
  // temporaries are in the same chain. Only the top statement may therefore empty it; values that
  // must last longer belong in the run chain.
  if (cu->level == 0 && !cu->parent) QMBFREE(&ctx->mb, &ctx->rowchain, env);
}

// Common way into the data source. The caller has filled the WDS block, and an entry point stored
// in it takes precedence over WDSS.
void call_ds(ZCTX *ctx, QMBENV env) {
  WDS &w = ctx->wds;
  auto entry = reinterpret_cast<void (*)(WDS *)>(w.ENT);
  (entry ? entry : WDSS)(&w);
  // The fetch limit's alarm only sets a flag; it is looked at whenever the
  // data source comes back.
  if (ZEXTIMEDOUT()) ZERRTXT(ctx, 1, "Fetch timed out", env);
  // A non-zero RET leaves through the trap at env, with the error number cleared first. Callers
  // therefore handle only the successful outcome.
  if (w.RET != 0) {
    ctx->mb.errnum = 0;
    QMBTRAP(&ctx->mb, env);
  }
}

// The values of a key access's lists, converted to the key columns' types,
// into the data source's start and end ranges. A NULL value goes too: the
// data source knows which of its fields read as NULL, which "=" with a NULL
// matches.
void key_ranges(ZCTX *ctx, const ZKEY *k, ZCU *cu, WDS_KRANGE *r, QMBENV env) {
  // List 0 fills the start range and list 1 the end range. nseg grows with each value taken, so it
  // is right even when the loop stops early, and at most 16 segments are filled.
  for (int list = 0; list < 2; ++list) {
    const ZKCOND *c = list ? k->c1 : k->c0;
    const int n = list ? k->n1c : k->n0c;
    r[list].key = k->kno;
    r[list].nseg = 0;
    for (int j = 0; j < n && j < 16; ++j) {
      // The order marker of a sort left out reads the whole key in order.
      if (c[j].dty == QDT_RAW) break;
      QVAL *v = ZEXEVAL(ctx, c[j].expr, cu, env);
      // The data source converts numbers and text into the key's fields.
      const int from = v->dty == QDT_INT2 ? QDT_INT : v->dty;
      // An empty value is passed on unconverted. Where ZEXCONV gives nothing, the value goes in
      // its own type. The range stores the pointer, so the value must stay alive until the data
      // source has been called.
      if (v->len != 0 && from != c[j].dty) {
        QVAL *cv = ZEXCONV(ctx, v, c[j].dty, env);
        if (cv) v = cv;
      }
      r[list].cmp[j] = static_cast<unsigned char>(c[j].op);
      r[list].val[j] = v;
      r[list].nseg = j + 1;
    }
  }
}

int fetch(ZCTX *ctx, ZPL *p, ZCU *cu, QMBENV env) {
  ZCUTAB *t = cu->tabs[p->qno];
  WDS &w = ctx->wds;
  // The table entry, not the plan node, remembers whether the cursor is open. A rerun after reset
  // therefore opens again and computes its key values anew, which lets an inner table follow the
  // current outer row.
  const int fnc = t->state == QDB_FETCH ? QDB_FETCH : QDB_OPENFETCH;
  // The key values first: a subquery among them uses the block too.
  WDS_KRANGE ranges[2];
  const bool keyed = fnc == QDB_OPENFETCH && p->key;
  if (keyed) key_ranges(ctx, p->key, cu, ranges, env);
  w.FNC = fnc;
  w.W2P = keyed ? reinterpret_cast<unsigned char *>(ranges) : nullptr;
  // W2L counts the ranges passed: 2 when the key has end conditions, 1 when it has start
  // conditions only, 0 without a key.
  w.W2L = keyed ? (p->key->n1c > 0 ? 2 : 1) : 0;
  w.CUR = t->CUR;
  w.WBP = t->buf;
  w.WBL = t->buflen;
  w.RET = 0;
  w.NRA = 0;
  w.ARS = 0;
  // Moved on before the call; the test for the end of the rows sets it back.
  t->state = QDB_FETCH;
  call_ds(ctx, env);
  // The ranges are local to this function, so the block must not go on pointing at them.
  w.W2P = nullptr;
  w.W2L = 0;
  if (ctx->options & ZOPT_TRACE) {
    std::fprintf(ctx->log, "XFETCH: FNC: %d, CUR: %d, ARS: %d, RET: %d, NRA: %d\n", fnc, w.CUR, w.ARS, w.RET, w.NRA);
    std::fflush(ctx->log);
  }
  if (w.ARS == 1 || w.NRA == 0) {
    // After the last row the entry is set to open again, so asking once more would start from the
    // first row. Nodes above keep a state of their own for this reason, as run_group and the union
    // do.
    t->state = QDB_OPENFETCH;
    return 0;
  }
  return 1;
}

// Every table below a plan node: its values cleared (the NULL side of an
// outer join).
void null_tables(ZCU *cu, ZPL *p) {
  if (!p) return;
  if (p->kind == ZP_FETCH || p->kind == ZP_SOURCE) {
    ZCUTAB *t = cu->tabs[p->qno];
    for (int c = 0; c < t->NCO; ++c) {
      unsigned char *h = t->buf + QNOATTR(t->cols[c])[ZDR_BOF];
      // Bytes 2 and 3 of the value header are its length, and length 0 is NULL. The type byte
      // stays, so the buffer is still usable for the next fetch.
      h[2] = h[3] = 0;
    }
    // A view's entry has its own buffer, which is what expressions above it read, so the tables of
    // its query need no clearing.
    return;
  }
  null_tables(cu, p->in);
  null_tables(cu, p->in2);
  for (int i = 0; i < p->nsrc; ++i) null_tables(cu, p->srcs[i]);
}

// Gives expression evaluation the row and group that its output references read. Callers set it
// just before evaluating and clear it right after, so a pointer to an old row is not left behind.
void set_frame(ZCU *cu, QVAL **row, int n, ZPL *grp) {
  cu->frow = row;
  cu->fncol = n;
  cu->fgrp = grp;
}

// For values that must outlive row_done, such as accumulators and group columns. They stay in the
// run chain until ZEXINIT empties it.
QVAL *keep(ZCTX *ctx, ZCU *cu, QVAL *v, QMBENV env) { return QDACOPY(&ctx->mb, &cu->run, v, env); }

[[noreturn]] void sort_overflow(ZCTX *ctx, ZPL *s, QMBENV env) {
  // The paged area does not belong to a memory chain, so it is given back before the error leaves
  // this function.
  QVMFREE(&ctx->mb, &s->vm, env);
  internal(ctx, "ZEXMAIN: Sort buffer overflow", env);
}

// A value into its slot of a sort record.
void put_slot(ZCTX *ctx, ZPL *s, unsigned char *rec, int off, int room, const QVAL *v, QMBENV env) {
  // Slots have a fixed size, so a value longer than its description would run into the next slot;
  // it ends the sort with an error.
  if (v->len > room) sort_overflow(ctx, s, env);
  std::memcpy(rec + off, v, QVAL_HDR);
  std::memcpy(rec + off + QVAL_HDR, v->data, v->len);
}

// The keys count from first to last, and the first difference decides. AB against ABC is equal
// over two bytes and the shorter comes first, giving -1, or 1 when the key is descending. NULL is
// thus first ascending and last descending.
int compare_keys(ZPL *s, const unsigned char *a, const unsigned char *b) {
  for (int i = 0; i < s->nkeys; ++i) {
    const QVAL *x = reinterpret_cast<const QVAL *>(a + s->koff[i]);
    const QVAL *y = reinterpret_cast<const QVAL *>(b + s->koff[i]);
    // Bytes compare as unsigned; the shorter (a NULL is empty) first.
    const int n = x->len < y->len ? x->len : y->len;
    int c = std::memcmp(x->data, y->data, static_cast<size_t>(n));
    if (c == 0) c = x->len < y->len ? -1 : (x->len > y->len ? 1 : 0);
    if (c != 0) {
      c = c < 0 ? -1 : 1;
      return s->asc[i] ? c : -c;
    }
  }
  return 0;
}

// A compact row: ncol + nkeys 16-bit offsets from the row's start, one per
// column and then one per key (a key that is a column's value as it stands
// shares that column's offset), then the items, each a value header (type,
// flag, 16-bit length) and its bytes, padded to an even length so that
// every header is 2-aligned. Rows start at even offsets of their page.
unsigned short compact_off(const unsigned char *row, int i) {
  // Read with memcpy so that no assumption about alignment is made.
  unsigned short v;
  std::memcpy(&v, row + 2 * i, sizeof v);
  return v;
}

// Header and bytes rounded up to even: a value of 3 bytes takes (4 + 3 + 1) & ~1 = 8, one of 4
// bytes also 8, and one of 5 bytes 10.
int compact_item_size(const QVAL *v) { return (QVAL_HDR + v->len + 1) & ~1; }

// ZEXSOR3: the compact rows' keys in order, as the plain comparison does.
int compare_compact(ZPL *s, const unsigned char *a, const unsigned char *b) {
  for (int i = 0; i < s->nkeys; ++i) {
    const QVAL *x = reinterpret_cast<const QVAL *>(a + compact_off(a, s->ncol + i));
    const QVAL *y = reinterpret_cast<const QVAL *>(b + compact_off(b, s->ncol + i));
    const int n = x->len < y->len ? x->len : y->len;
    int c = std::memcmp(x->data, y->data, static_cast<size_t>(n));
    if (c == 0) c = x->len < y->len ? -1 : (x->len > y->len ? 1 : 0);
    if (c != 0) {
      c = c < 0 ? -1 : 1;
      return s->asc[i] ? c : -c;
    }
  }
  return 0;
}

int compare_records(ZCTX *ctx, ZPL *s, std::int64_t a, std::int64_t b, QMBENV env) {
  if (s->compact) {
    // In compact form an index word is page times 65536 plus the offset in the page: 196648 is
    // page 3, offset 40. In plain form it is simply the record number.
    const long pa = static_cast<long>(a >> 16), pb = static_cast<long>(b >> 16);
    auto *x = static_cast<unsigned char *>(QVMTAG(&ctx->mb, s->vm, pa, 0, env));
    // Both pages must stay resident together: the second tag may not evict
    // the first while it is held.
    auto *y = pb == pa ? x : static_cast<unsigned char *>(QVMTAG(&ctx->mb, s->vm, pb, 0, env));
    const int c = compare_compact(s, x + (a & 0xFFFF), y + (b & 0xFFFF));
    // Each tag is matched by one release. When both rows lie on one page it was tagged once, so it
    // is released once.
    QVMREL(s->vm, pa);
    if (pb != pa) QVMREL(s->vm, pb);
    return c;
  }
  auto *x = static_cast<unsigned char *>(QVMTAG(&ctx->mb, s->vm, a, 0, env));
  auto *y = static_cast<unsigned char *>(QVMTAG(&ctx->mb, s->vm, b, 0, env));
  const int c = compare_keys(s, x, y);
  QVMREL(s->vm, a);
  QVMREL(s->vm, b);
  return c;
}

// One row packed into the page being filled, or into a fresh page when it
// does not fit the free part; returns the row's index word.
std::int64_t put_compact(ZCTX *ctx, ZPL *s, const QVAL *const *vals, const QVAL *const *keys, QMBENV env) {
  const int nitems = s->ncol + s->nkeys;
  // The size is worked out before anything is written: two bytes of offset per item, then the
  // items. Two columns of 5 and 3 bytes with one key that is the first column take 6 + 10 + 8 = 24
  // bytes. The test for a shared key must match the one used when writing.
  int size = 2 * nitems;
  for (int i = 0; i < s->ncol; ++i) size += compact_item_size(vals[i]);
  for (int i = 0; i < s->nkeys; ++i)
    if (s->keypos[i] < 0 || keys[i] != vals[s->keypos[i]]) size += compact_item_size(keys[i]);
  // A row never spans pages, so one larger than a whole page cannot be stored.
  if (size > s->recsize) sort_overflow(ctx, s, env);
  if (s->page < 0 || s->pagefree + size > s->recsize) {
    // A fresh page is limited by the configured number of pages, and its number is also held to 16
    // bits.
    if (s->page + 1 >= static_cast<long>(ctx->sortpages) || s->page + 1 > 0xFFFF) sort_overflow(ctx, s, env);
    ++s->page;
    s->pagefree = 0;
  }
  auto *pg = static_cast<unsigned char *>(QVMTAG(&ctx->mb, s->vm, s->page, 1, env));
  unsigned char *row = pg + s->pagefree;
  int at = 2 * nitems;
  // Records where the item starts, then copies header and bytes and moves on by the padded size.
  // Offsets count from the row's start and so stay valid wherever the row is copied, which
  // sort_next uses.
  auto put = [&](int slot, const QVAL *v) {
    const unsigned short off = static_cast<unsigned short>(at);
    std::memcpy(row + 2 * slot, &off, sizeof off);
    std::memcpy(row + at, v, QVAL_HDR);
    std::memcpy(row + at + QVAL_HDR, v->data, v->len);
    at += compact_item_size(v);
  };
  for (int i = 0; i < s->ncol; ++i) put(i, vals[i]);
  for (int i = 0; i < s->nkeys; ++i) {
    // The comparison is of pointers: sort_key returns its argument unless it converted it, so the
    // same pointer means the same value. A converted integer key is a new value and is stored on
    // its own.
    if (s->keypos[i] >= 0 && keys[i] == vals[s->keypos[i]]) {
      const unsigned short off = compact_off(row, s->keypos[i]);
      std::memcpy(row + 2 * (s->ncol + i), &off, sizeof off);
    } else {
      put(s->ncol + i, keys[i]);
    }
  }
  QVMREL(s->vm, s->page);
  const std::int64_t word = static_cast<std::int64_t>(s->page) * 65536 + s->pagefree;
  s->pagefree += size;  // size is even: the next row starts at an even offset
  return word;
}

// Integers sort by their bytes only in the QNUM form.
const QVAL *sort_key(ZCTX *ctx, const QVAL *v, QMBENV env) {
  // The bytes of a binary integer do not follow its numeric order, and the comparison looks at
  // bytes only. NULL has no bytes to convert and passes through.
  if ((v->dty == QDT_INT || v->dty == QDT_INT2) && v->len) return ZEXCONV(ctx, v, QDT_NUM, env);
  return v;
}

// Sorts the index words and leaves the rows where they are. The two halves can share tmp because
// they are sorted one after the other; it needs room for n words. On a tie the left element is
// taken, so equal rows stay in order of arrival.
void merge_sort(ZCTX *ctx, ZPL *s, std::int64_t *a, std::int64_t *tmp, int n, QMBENV env) {
  if (n < 2) return;
  const int h = n / 2;
  merge_sort(ctx, s, a, tmp, h, env);
  merge_sort(ctx, s, a + h, tmp, n - h, env);
  int i = 0, j = h, k = 0;
  while (i < h && j < n) tmp[k++] = compare_records(ctx, s, a[j], a[i], env) < 0 ? a[j++] : a[i++];
  while (i < h) tmp[k++] = a[i++];
  while (j < n) tmp[k++] = a[j++];
  std::memcpy(a, tmp, sizeof *a * static_cast<size_t>(n));
}

// All rows of the sort's input stored in its paged area, then sorted.
void sort_fill(ZCTX *ctx, ZPL *s, ZCU *cu, QMBENV env) {
  ZPL *in = s->in;
  ZPL *proj = project_of(in);
  // A rerun through reset still owns the area of the former run, so that is freed before a new one
  // is made.
  QVMFREE(&ctx->mb, &s->vm, env);
  s->page = -1;
  s->pagefree = 0;
  if (!s->compact && s->recsize >= ctx->sortpagesize) internal(ctx, "ZEXMAIN: Sort buffer overflow", env);
  char name[32];
  std::snprintf(name, sizeof name, "ZEX%d", ctx->sortfiles++);
  const int frames = ctx->sortmempages < ctx->sortpages ? ctx->sortmempages : ctx->sortpages;
  // A compact area's record is a page of the size the plan was made for.
  const int pagesize = s->compact ? s->recsize + 1 : ctx->sortpagesize;
  // QVMALOC returns how many records fit, which bounds the plain form. The compact form is bounded
  // in put_compact, by pages.
  const long capacity = QVMALOC(&ctx->mb, &s->vm, pagesize, s->recsize, 0, ctx->sortpages,
                                frames > 0 ? frames : 1, name, env);
  while (ZEXMAIN(ctx, in, cu, env)) {
    if (!s->compact && s->nrows >= capacity) sort_overflow(ctx, s, env);
    if (s->nrows == s->cap) {
      // The index doubles when full: 256, 512, 1024. Old arrays are not freed one by one but stay
      // in the run chain until it is emptied.
      const int cap = s->cap ? s->cap * 2 : 256;
      auto *index = static_cast<std::int64_t *>(
          QMBALOC(&ctx->mb, &cu->run, static_cast<int>(sizeof(std::int64_t)) * cap, env));
      if (s->nrows) std::memcpy(index, s->index, sizeof *index * static_cast<size_t>(s->nrows));
      s->index = index;
      s->cap = cap;
    }
    const long r = s->nrows;
    // The keys are computed first: an expression may allocate.
    set_frame(cu, in->row, in->ncol, proj && proj == in ? proj->grp : nullptr);
    const QVAL **keys = static_cast<const QVAL **>(
        QMBALOC(&ctx->mb, &ctx->rowchain, static_cast<int>(sizeof(QVAL *)) * (s->nkeys + 1), env));
    for (int i = 0; i < s->nkeys; ++i)
      keys[i] = sort_key(ctx, s->keypos[i] >= 0 ? in->row[s->keypos[i]] : ZEXEVAL(ctx, s->keys[i], cu, env), env);
    set_frame(cu, nullptr, 0, nullptr);
    if (s->compact) {
      // The row is packed before row_done, since the keys and perhaps the input values live in the
      // row chain that it empties.
      s->index[s->nrows++] = put_compact(ctx, s, in->row, keys, env);
      row_done(ctx, cu, env);
      continue;
    }
    // The last argument is 1 where a record is written; the places that only read pass 0.
    auto *rec = static_cast<unsigned char *>(QVMTAG(&ctx->mb, s->vm, r, 1, env));
    for (int i = 0; i < s->ncol; ++i) put_slot(ctx, s, rec, s->voff[i], s->vmax[i], in->row[i], env);
    for (int i = 0; i < s->nkeys; ++i) put_slot(ctx, s, rec, s->koff[i], s->kmax[i], keys[i], env);
    QVMREL(s->vm, r);
    s->index[s->nrows++] = r;
    row_done(ctx, cu, env);
  }
  if (s->nrows > 1) {
    auto *tmp = static_cast<std::int64_t *>(
        QMBALOC(&ctx->mb, &cu->run, static_cast<int>(sizeof(std::int64_t)) * s->nrows, env));
    merge_sort(ctx, s, s->index, tmp, s->nrows, env);
  }
  if (s->unique && s->nrows > 1) {
    // Equal rows are neighbours after sorting. Each is compared with the last one kept, so A A B B
    // C shrinks to A B C with k = 3, and the stable sort means that the earliest arrival of each
    // is the one kept.
    int k = 1;
    for (int i = 1; i < s->nrows; ++i)
      if (compare_records(ctx, s, s->index[i], s->index[k - 1], env) != 0) s->index[k++] = s->index[i];
    s->nrows = k;
  }
  // State 1 tells ZEXMAIN that the rows are ready, so further calls only step through the index.
  s->state = 1;
  s->pos = 0;
}

// The next sorted row, copied out of the paged area into the sort's row.
int sort_next(ZCTX *ctx, ZPL *s, QMBENV env) {
  if (s->pos >= s->nrows) return 0;
  const std::int64_t r = s->index[s->pos++];
  if (s->compact) {
    // The row's items are copied out whole: the values keep their own
    // types and lengths.
    const long page = static_cast<long>(r >> 16);
    const int off = static_cast<int>(r & 0xFFFF);
    const auto *pg = static_cast<const unsigned char *>(QVMTAG(&ctx->mb, s->vm, page, 0, env));
    const unsigned char *row = pg + off;
    // Finds the end of the row as the furthest end of its items, because its size is not stored.
    // Shared keys point back at a column, so the last slot need not be the last item.
    int size = 2 * (s->ncol + s->nkeys);
    for (int i = 0; i < s->ncol + s->nkeys; ++i) {
      const int at = compact_off(row, i);
      const int end = at + compact_item_size(reinterpret_cast<const QVAL *>(row + at));
      if (end > size) size = end;
    }
    std::memcpy(s->cur, row, static_cast<size_t>(size));
    QVMREL(s->vm, page);
    // The pointers go into the copy, not into the page, which may be evicted once it is released.
    for (int i = 0; i < s->ncol; ++i) s->row[i] = reinterpret_cast<QVAL *>(s->cur + compact_off(s->cur, i));
    return 1;
  }
  const void *rec = QVMTAG(&ctx->mb, s->vm, r, 0, env);
  std::memcpy(s->cur, rec, static_cast<size_t>(s->recsize));
  QVMREL(s->vm, r);
  for (int i = 0; i < s->ncol; ++i) s->row[i] = reinterpret_cast<QVAL *>(s->cur + s->voff[i]);
  return 1;
}

// The duplicate table of a DISTINCT aggregate: 9973 chains of kept values
// in the run chain, a value's chain by the product of its first, last and
// middle bytes and its length; NULL is remembered by a flag.
constexpr int kHashChains = 9973;
// One kept value and its link. Both node and value come from the run chain and are not freed
// singly.
struct Seen {
  QVAL *v;
  Seen *next;
};
struct SeenTable {
  bool null_seen;
  int entries, used, longest;  // for the HASH option's trace
  Seen *chains[kHashChains];
};

// 1 when the value was in the table already, 0 when it was added.
int ZUTHASH(ZCTX *ctx, ZCU *cu, SeenTable **table, const QVAL *v, QMBENV env) {
  // Made at the first value, so a DISTINCT aggregate that never sees one costs no table.
  if (!*table) {
    *table = static_cast<SeenTable *>(QMBALOC(&ctx->mb, &cu->run, static_cast<int>(sizeof(SeenTable)), env));
    std::memset(*table, 0, sizeof(SeenTable));
  }
  SeenTable *t = *table;
  // A NULL has no bytes to hash, and data[len - 1] would lie before the value, so it must be dealt
  // with first.
  if (v->len == 0) {
    const bool seen = t->null_seen;
    t->null_seen = true;
    return seen;
  }
  // For AB the bytes are 65 first, 66 last and 66 in the middle, with length 2: 65 * 66 * 66 * 2 =
  // 566280, and the remainder by 9973 is chain 7792. A product that overflows simply wraps, as the
  // arithmetic is unsigned.
  const unsigned h = static_cast<unsigned>(v->data[0]) * v->data[v->len - 1] * v->data[v->len / 2] *
                     static_cast<unsigned>(v->len);
  Seen **chain = &t->chains[h % kHashChains];
  int length = 0;
  // Equality means the same length and the same bytes; the types are not compared. length ends as
  // the number of values already in the chain, which the statistics below use.
  for (Seen *s = *chain; s; s = s->next, ++length)
    if (s->v->len == v->len && std::memcmp(s->v->data, v->data, v->len) == 0) return 1;
  auto *s = static_cast<Seen *>(QMBALOC(&ctx->mb, &cu->run, static_cast<int>(sizeof(Seen)), env));
  s->v = QDACOPY(&ctx->mb, &cu->run, v, env);
  s->next = *chain;
  *chain = s;
  ++t->entries;
  if (length == 0) ++t->used;
  if (length + 1 > t->longest) {
    t->longest = length + 1;
    if (ctx->options & ZOPT_HASH) {
      std::fprintf(ctx->log, "HASH(%p,%04d): Entries: %d, Buckets used: %d of %d, Max chain: %d\n",
                   static_cast<void *>(t), static_cast<int>(h % kHashChains), t->entries, t->used, kHashChains,
                   t->longest);
      std::fflush(ctx->log);
    }
  }
  return 0;
}

bool seen_before(ZCTX *ctx, ZCU *cu, ZPL *g, int i, QVAL *v, QMBENV env) {
  return ZUTHASH(ctx, cu, reinterpret_cast<SeenTable **>(&g->keys[i]), v, env) != 0;
}

void accumulate(ZCTX *ctx, ZPL *g, ZCU *cu, QMBENV env) {
  ZPL *in = g->in;
  // With group columns the input is a sorted projection and the arguments are positions in its
  // row. Without them the arguments are read straight from the table buffers, so no row is set.
  if (g->ngc > 0)
    set_frame(cu, in->row, in->ncol, nullptr);
  else
    set_frame(cu, nullptr, 0, nullptr);
  // Counts all rows, while cnt counts only the values used. For 10, 20 and NULL, rowsin is 3 and
  // cnt is 2.
  ++g->rowsin;
  for (int i = 0; i < g->nagg; ++i) {
    void *agg = g->aggs[i];
    const int k = kind(agg);
    void *a = kid(ctx, agg, 0);
    bool distinct = false;
    if (a && kind(a) == ZN_DISTINCT) {
      distinct = true;
      a = kid(ctx, a, 0);
    }
    if (k == ZN_COUNT && a && kind(a) == ZN_COLALL) continue;  // counted at the end
    QVAL *v = ZEXEVAL(ctx, a, cu, env);
    if (v->len == 0) continue;
    // Looked up after the NULL test, so NULLs neither enter the table nor count as a distinct
    // value.
    if (distinct && seen_before(ctx, cu, g, i, v, env)) continue;
    ++g->cnt[i];
    QVAL *acc = g->acc[i];
    switch (k) {
      case ZN_COUNT:
        break;
      case ZN_MIN:
      case ZN_MAX: {
        const int c = acc ? ZEXCMP(ctx, v, acc, env) : 0;
        // The first value is taken without comparing. It is copied to the run chain, because v may
        // vanish with the row's temporaries.
        if (!acc || (k == ZN_MIN ? c < 0 : c > 0)) g->acc[i] = keep(ctx, cu, v, env);
        break;
      }
      default: {
        // SUM and AVG both keep a running sum here; AVG is divided only in group_end.
        QVAL *n = ZEXCONV(ctx, v, QDT_NUM, env);
        if (!n) QERR0(&ctx->mb, QER_OPERANDS, env);
        if (!acc) {
          g->acc[i] = keep(ctx, cu, n, env);
        } else {
          unsigned char r[QNUM_BUFLEN + 2];
          // The sum goes to a local buffer first and then becomes a new value in the run chain. A
          // failed addition raises an error instead of keeping a partial sum.
          const int lr = QINADD(acc->data, acc->len, n->data, n->len, r);
          if (lr <= 0 || lr == QNUM_FAIL) QERR2(&ctx->mb, QER_ERROR, "Arithmetic", "numeric overflow", env);
          g->acc[i] = QDAALOC(&ctx->mb, &cu->run, QDT_NUM, lr, r, env);
        }
      }
    }
  }
  set_frame(cu, nullptr, 0, nullptr);
}

void group_start(ZCTX *ctx, ZPL *g, ZCU *cu, QMBENV env) {
  for (int i = 0; i < g->nagg; ++i) {
    g->acc[i] = nullptr;
    g->cnt[i] = 0;
    // A DISTINCT aggregate's duplicate table is emptied for the group.
    if (g->keys[i]) std::memset(g->keys[i], 0, sizeof(SeenTable));
  }
  g->rowsin = 0;
  // The group columns are copied, since the input's row changes with the next row read while
  // same_group still needs the old values.
  for (int i = 0; i < g->ngc; ++i) g->row[i] = keep(ctx, cu, g->in->row[i], env);
}

QVAL *count_value(ZCTX *ctx, ZCU *cu, long long n, QMBENV env) {
  unsigned char b[QNUM_BUFLEN];
  return QDAALOC(&ctx->mb, &cu->run, QDT_NUM, QCVI82N(n, b), b, env);
}

// Turns the accumulators into outputs after the group columns. COUNT gives 0 for no values, while
// the other aggregates give an empty value, that is NULL.
void group_end(ZCTX *ctx, ZPL *g, ZCU *cu, QMBENV env) {
  for (int i = 0; i < g->nagg; ++i) {
    void *agg = g->aggs[i];
    const int k = kind(agg);
    void *a = kid(ctx, agg, 0);
    QVAL *out;
    if (k == ZN_COUNT) {
      out = count_value(ctx, cu, a && kind(a) == ZN_COLALL ? g->rowsin : g->cnt[i], env);
    } else if (k == ZN_AVG) {
      if (!g->acc[i] || g->cnt[i] == 0) {
        out = QDAALOC(&ctx->mb, &cu->run, QDT_NUM, 0, nullptr, env);
      } else {
        QVAL *c = count_value(ctx, cu, g->cnt[i], env);
        unsigned char r[QNUM_BUFLEN + 2];
        // The average divides by the values counted, not by the rows: 10, 20 and NULL give 30 / 2
        // = 15.
        const int lr = QINDIV(g->acc[i]->data, g->acc[i]->len, c->data, c->len, r);
        out = QDAALOC(&ctx->mb, &cu->run, QDT_NUM, lr > 0 && lr != QNUM_FAIL ? lr : 0, r, env);
      }
    } else {
      out = g->acc[i] ? g->acc[i] : QDAALOC(&ctx->mb, &cu->run, k == ZN_SUM ? QDT_NUM : QDT_CHAR, 0, nullptr, env);
    }
    g->row[g->ngc + i] = out;
  }
}

// Compares only with the group at hand, so the input must bring the rows of a group together, with
// the group columns in front. Two NULLs count as equal here, so all NULL rows form one group.
bool same_group(ZCTX *ctx, ZPL *g, QMBENV env) {
  for (int i = 0; i < g->ngc; ++i) {
    const QVAL *a = g->row[i];
    const QVAL *b = g->in->row[i];
    if (a->len == 0 && b->len == 0) continue;
    if (ZEXCMP(ctx, a, b, env) != 0) return false;
  }
  return true;
}

int run_group(ZCTX *ctx, ZPL *g, ZCU *cu, QMBENV env) {
  // States: 0 nothing read yet, 1 running, 2 finished. pending says that the input holds a row
  // read but not yet counted. State 2 must be tested first, as calling a finished input again
  // could start it over.
  if (g->state == 2) return 0;
  if (g->state == 0) {
    g->state = 1;
    if (!ZEXMAIN(ctx, g->in, cu, env)) {
      g->state = 2;
      // No row at all: one row only when every output is an aggregate.
      if (g->ngc > 0) return 0;
      group_start(ctx, g, cu, env);
      group_end(ctx, g, cu, env);
      return 1;
    }
    g->pending = true;
  }
  if (!g->pending) {
    g->state = 2;
    return 0;
  }
  // The end of a group shows only in the first row of the next one, which then waits as pending.
  // For A A B the first call counts both A rows, reads B and returns A; the second counts B, meets
  // the end and clears pending; the third returns 0.
  group_start(ctx, g, cu, env);
  for (;;) {
    accumulate(ctx, g, cu, env);
    if (g->ngc == 0) row_done(ctx, cu, env);
    if (!ZEXMAIN(ctx, g->in, cu, env)) {
      g->pending = false;
      break;
    }
    if (g->ngc > 0 && !same_group(ctx, g, env)) break;
  }
  group_end(ctx, g, cu, env);
  return 1;
}

// A multi-key fetch: its fetches one after the other, each row once by its
// row identifier (the identifiers seen kept in order in the run chain).
int run_multi(ZCTX *ctx, ZPL *p, ZCU *cu, QMBENV env) {
  const unsigned char *buf = cu->tabs[p->qno]->buf;
  while (p->state < p->nsrc) {
    // state is the number of the fetch being read. When one ends the next takes over, so rows come
    // in the order of the fetches and not of the identifiers.
    if (!fetch(ctx, p->srcs[p->state], cu, env)) {
      ++p->state;
      continue;
    }
    const unsigned char *id = buf + p->rio;
    unsigned short idlen = 0;
    // rio is the offset of the identifier's bytes; its value header lies just before them, with
    // the length in its last two bytes. At most ril bytes are used.
    std::memcpy(&idlen, buf + p->rio - QVAL_HDR + 2, sizeof idlen);
    const int len = idlen < p->ril ? idlen : p->ril;
    int lo = 0, hi = p->nseen;
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      const unsigned char *s = p->seen[mid];
      // An identifier is kept as two length bytes, low byte first, and then its bytes. The order
      // is by bytes, then by length.
      const int sl = s[0] | s[1] << 8;
      const int n = sl < len ? sl : len;
      int c = std::memcmp(s + 2, id, static_cast<size_t>(n));
      if (c == 0) c = sl - len;
      if (c == 0) {
        // -1 marks an identifier already seen, and the row is skipped. Otherwise lo is the place
        // to insert: with A and C kept, looking for B ends at lo = 1.
        lo = -1;
        break;
      }
      if (c < 0) lo = mid + 1;
      else hi = mid;
    }
    if (lo < 0) continue;
    // The array is allocated once with mergesize entries and does not grow, so the limit is
    // checked before each insertion.
    if (p->nseen >= ctx->mergesize) QERR2(&ctx->mb, 15, "Resource", "MERGESIZE overflow", env);
    if (!p->seen)
      p->seen = static_cast<unsigned char **>(
          QMBALOC(&ctx->mb, &cu->run, static_cast<int>(sizeof(unsigned char *)) * ctx->mergesize, env));
    auto *copy = static_cast<unsigned char *>(QMBALOC(&ctx->mb, &cu->run, len + 2, env));
    copy[0] = static_cast<unsigned char>(len & 0xff);
    copy[1] = static_cast<unsigned char>(len >> 8);
    std::memcpy(copy + 2, id, static_cast<size_t>(len));
    // Moves the larger identifiers up by one to make room; the ranges overlap, hence memmove.
    std::memmove(p->seen + lo + 1, p->seen + lo, sizeof(unsigned char *) * static_cast<size_t>(p->nseen - lo));
    p->seen[lo] = copy;
    ++p->nseen;
    return 1;
  }
  return 0;
}

int run_project(ZCTX *ctx, ZPL *p, ZCU *cu, QMBENV env) {
  if (!ZEXMAIN(ctx, p->in, cu, env)) return 0;
  ZPL *g = p->grp;
  // Over a group the items read the group's output row. Otherwise no row is set and they read the
  // table buffers that the input has just filled.
  set_frame(cu, g ? g->row : nullptr, g ? g->ncol : 0, g);
  for (int i = 0; i < p->ncol; ++i) p->row[i] = ZEXEVAL(ctx, p->items[i], cu, env);
  set_frame(cu, nullptr, 0, nullptr);
  return 1;
}

int run_join(ZCTX *ctx, ZPL *p, ZCU *cu, QMBENV env) {
  // state: the sources 0 .. state-1 hold a row.
  int i = p->state == 0 ? 0 : p->nsrc - 1;
  if (p->state == 0) p->state = 1;
  while (i >= 0) {
    if (ZEXMAIN(ctx, p->srcs[i], cu, env)) {
      if (i == p->nsrc - 1) return 1;
      ++i;
      // An inner source starts over for each row of the one before it. With rows 1, 2 outside and
      // a, b inside the order is 1a, 1b, 2a, 2b. An inner source without rows just steps back to
      // the outer one.
      reset(cu, p->srcs[i]);
      continue;
    }
    --i;
  }
  // All combinations have been given; state 0 is the start again for a reset join.
  p->state = 0;
  return 0;
}

int run_ojoin(ZCTX *ctx, ZPL *p, ZCU *cu, QMBENV env) {
  for (;;) {
    // State 1 means that an outer row is held and its inner rows are being read. matched records
    // whether any inner row was returned for it.
    if (p->state == 0) {
      if (!ZEXMAIN(ctx, p->in, cu, env)) return 0;
      p->state = 1;
      p->matched = false;
      reset(cu, p->in2);
    }
    if (ZEXMAIN(ctx, p->in2, cu, env)) {
      p->matched = true;
      return 1;
    }
    // Set before the unmatched row is returned, so that the next call reads a new outer row and
    // the NULL row comes out once only.
    p->state = 0;
    if (!p->matched) {
      null_tables(cu, p->in2);
      return 1;
    }
  }
}

// A value put into a table's row buffer, converted to the column's type.
// A value for the data source's write carries a non-zero flag byte: an
// UPDATE leaves out the slots without it.
void move_into(ZCTX *ctx, ZCU *cu, void *dst, QVAL *v, QMBENV env, bool checked = true, bool for_write = false) {
  if (!dst || kind(dst) != ZN_XDATAREF) internal(ctx, "ZEXMOVE: Unknown destination", env);
  ZCUTAB *t = cu->tabs[attr(dst, ZDR_QNO)];
  const int dty = attr(dst, ZDR_DTY);
  const int mxl = attr(dst, ZDR_MXL);
  // The NULL check applies only where checked is set: filling a view's entry turns it off, while
  // the writes keep it.
  if (checked && v->len == 0 && !(attr(dst, ZDR_FLG) & 1)) QERR0(&ctx->mb, 47, env);
  // NULL needs no conversion, and a value already of the column's type is used as it is.
  QVAL *c = v->len == 0 || v->dty == dty ? v : ZEXCONV(ctx, v, dty, env);
  if (!c) QERR0(&ctx->mb, QER_OPERANDS, env);
  // A date and time put into a date column keeps its date.
  if (dty == QDT_DATE && mxl == 4 && c->len > 4) c = QDAALOC(&ctx->mb, &ctx->rowchain, QDT_DATE, 4, c->data, env);
  // Checked after conversion, since only the converted length counts against the column. A value
  // too long is an error and is not cut.
  if (c->len > mxl) {
    char m[16];
    std::snprintf(m, sizeof m, "%d", mxl);
    QERR1(&ctx->mb, 42, m, env);
  }
  unsigned char *h = t->buf + attr(dst, ZDR_BOF);
  if (ctx->options & ZOPT_EXPR) {
    char line[160];
    QDADUMP(c, line, nullptr);
    std::fprintf(ctx->log, "DEST(%s): bno: %d, bof: %3d, cno: %2d, %s\n", ZNMDA[ZN_XDATAREF], attr(dst, ZDR_BNO),
                 attr(dst, ZDR_BOF), attr(dst, ZDR_CNO), line);
  }
  // The order matters to the reader of the buffer: type, flag, two length bytes, then the data.
  // The length goes by memcpy because a slot need not be aligned.
  h[0] = static_cast<unsigned char>(dty);
  h[1] = for_write ? 1 : 0;
  const unsigned short len = c->len;
  std::memcpy(h + 2, &len, 2);
  std::memcpy(h + 4, c->data, c->len);
}

void write_row(ZCTX *ctx, ZCU *cu, int fnc, int qno, QMBENV env) {
  // The values must already be in the table's buffer. The entry's own cursor is passed, so an
  // update or delete acts through the cursor that fetched the row. rows is raised only when the
  // call came back without error.
  ZCUTAB *t = cu->tabs[qno];
  WDS &w = ctx->wds;
  w.FNC = fnc;
  w.CUR = t->CUR;
  w.WBP = t->buf;
  w.WBL = t->buflen;
  w.RET = 0;
  call_ds(ctx, env);
  ++cu->rows;
}

int run_dml(ZCTX *ctx, ZPL *p, ZCU *cu, QMBENV env) {
  // A write node does its whole work in one call and returns 1, unlike the row producers, which
  // give one row per call.
  switch (p->kind) {
    case ZP_INSERT:
      for (int i = 0; i < p->ncol; ++i) {
        void *m = p->items[i];
        move_into(ctx, cu, kid(ctx, m, 1), ZEXEVAL(ctx, kid(ctx, m, 0), cu, env), env, true, true);
      }
      write_row(ctx, cu, WDS_INSERT, p->qno, env);
      return 1;
    case ZP_INSERT2: {
      ZCUTAB *t = cu->tabs[p->qno];
      while (ZEXMAIN(ctx, p->in, cu, env)) {
        // The last column of an entry is the row identifier, which is not inserted, so the query
        // must give one value fewer than NCO.
        if (p->in->ncol != t->NCO - 1) QERR0(&ctx->mb, 24, env);
        for (int i = 0; i < p->in->ncol; ++i) move_into(ctx, cu, t->cols[i], p->in->row[i], env, true, true);
        write_row(ctx, cu, WDS_INSERT, p->qno, env);
      }
      return 1;
    }
    case ZP_DELETE:
      while (ZEXMAIN(ctx, p->in, cu, env)) {
        write_row(ctx, cu, WDS_DELETE, p->qno, env);
        row_done(ctx, cu, env);
      }
      return 1;
    default:
      while (ZEXMAIN(ctx, p->in, cu, env)) {
        // The values are computed from the old row before any is changed.
        QVAL **vals = static_cast<QVAL **>(QMBALOC(&ctx->mb, &ctx->rowchain, static_cast<int>(sizeof(QVAL *)) * (p->ncol + 1), env));
        for (int i = 0; i < p->ncol; ++i)
          vals[i] = QDACOPY(&ctx->mb, &ctx->rowchain, ZEXEVAL(ctx, kid(ctx, p->items[i], 0), cu, env), env);
        for (int i = 0; i < p->ncol; ++i) move_into(ctx, cu, kid(ctx, p->items[i], 1), vals[i], env, true, true);
        write_row(ctx, cu, WDS_UPDATE, p->qno, env);
        row_done(ctx, cu, env);
      }
      return 1;
  }
}

// ---- data definition sent to the data source ----

int trimmed30(const char *s) {
  // Names are fields of 30 bytes without a terminator, padded by blanks or zeros. A blank name
  // gives 0.
  int n = 30;
  while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\0')) --n;
  return n;
}

// ZUTSOWN: the owner of a definition into the WDS block, the connection's
// own when none is written; a user who is not DBA may only define in it.
void set_owner(ZCTX *ctx, void *owner, char *area, QMBENV env) {
  WDS &w = ctx->wds;
  // id stays null when no owner is written, which is also what exempts the statement from the DBA
  // check below.
  const auto *id = owner && kind(owner) == QNO_IDENT ? static_cast<const QNOIDENT *>(owner) : nullptr;
  int n;
  if (id) {
    n = trimmed30(id->name);
    std::memcpy(area, id->name, static_cast<size_t>(n));
  } else {
    n = w.DOL > 0 && w.DOL <= 30 ? w.DOL : 0;
    std::memcpy(area, w.DOB, static_cast<size_t>(n));
  }
  // The block points at the caller's area, which must last until the data source has been called.
  w.OWP = area;
  w.OWL = n;
  const int own = w.DOL > 0 && w.DOL <= 30 ? w.DOL : 0;
  // A written owner that equals the connection's own passes; the right is needed only when length
  // or bytes differ.
  if (!(ctx->rights & ZRIGHT_DBA) && id && (n != own || std::memcmp(area, w.DOB, static_cast<size_t>(n)) != 0))
    QERR1(&ctx->mb, 40, "DBA", env);
}

// CREATE TABLE and DROP: the definition is the data source's work.
void run_ddl(ZCTX *ctx, ZPL *p, ZCU *cu, QMBENV env) {
  void *n = p->node;
  // ZEXCAT is tried first, and a true result means that the statement is finished; the rest go to
  // the data source here.
  if (ZEXCAT(ctx, n, env)) return;
  WDS &w = ctx->wds;
  char owner[32] = {};
  char name[32] = {};
  char second[32] = {};
  if (kind(n) == ZN_CREIDX) {
    void *table = kid(ctx, n, 1);
    set_owner(ctx, kid(ctx, table, 1), owner, env);
    const auto *tn = static_cast<const QNOIDENT *>(kid(ctx, table, 2));
    const int nl = trimmed30(tn->name);
    std::memcpy(name, tn->name, static_cast<size_t>(nl));
    const auto *in = static_cast<const QNOIDENT *>(kid(ctx, n, 0));
    const int il = trimmed30(in->name);
    std::memcpy(second, in->name, static_cast<size_t>(il));
    // Each key column: its name blank-padded to 30 bytes, then the
    // direction byte (1 ascending).
    constexpr int kPair = 31;
    void **cols = larr(ctx, n, 0);
    const int nc = lcount(ctx, n, 0);
    // The pairs are written to descarea, whose size is maxcols * 102 bytes, so the total is
    // checked before the first one. Three columns take 93 bytes.
    if (nc <= 0 || nc * kPair > ctx->maxcols * 102) QERR1(&ctx->mb, QER_INTERNAL, "ZEXMAIN: index columns", env);
    for (int i = 0; i < nc; ++i) {
      void *c = cols[i];
      int asc = 1;
      if (kind(c) == ZN_SORTCOL) {
        asc = attr(c, 0) ? 1 : 0;
        c = kid(ctx, c, 0);
      }
      if (kind(c) != ZN_XDATAREF) QERR1(&ctx->mb, QER_INTERNAL, "ZEXMAIN: index column", env);
      const auto *cn = static_cast<const QNOCONST *>(kid(ctx, c, 0));
      // The name is padded with blanks first and then overwritten from the left, with anything
      // beyond 30 bytes left off.
      unsigned char *pair = ctx->descarea + static_cast<size_t>(i) * kPair;
      std::memset(pair, ' ', 30);
      std::memcpy(pair, cn->data, cn->len < 30 ? cn->len : 30);
      pair[30] = static_cast<unsigned char>(asc);
    }
    w.FNC = WDS_CREIDX;
    w.AX1 = attr(n, 0) ? 1 : 0;
    w.NCO = nc;
    w.CDP = ctx->descarea;
    w.WBP = reinterpret_cast<unsigned char *>(name);
    w.WBL = nl;
    w.W2P = reinterpret_cast<unsigned char *>(second);
    w.W2L = il;
  } else if (kind(n) == ZN_CREVIEW) {
    ZPL *proj = project_of(p->in);
    if (!proj || proj->ncol != cu->NOC) QERR1(&ctx->mb, 5, "ZEXMAIN: Invalid VIEW select statement", env);
    const int nl = lcount(ctx, n, 0);
    void **names = larr(ctx, n, 0);
    // A written column list must name every column of the query; without one the names come from
    // the projection.
    if (nl > 0 && nl != proj->ncol) QERRI(&ctx->mb, 46, 2, nl, proj->ncol, 0, env);
    if (proj->ncol > ctx->maxcols) QERR1(&ctx->mb, QER_INTERNAL, "ZEXMAIN: too many columns", env);
    const int area = ctx->maxcols * 102;
    // descarea holds the fixed column records first, followed by all names without separators. at
    // is where the next name goes, and each record's namelen tells where its name ends.
    int at = proj->ncol * static_cast<int>(sizeof(QDBCOLD));
    for (int i = 0; i < proj->ncol; ++i) {
      const ZDESC &d = proj->desc[i];
      char cname[32];
      int cl;
      if (nl > 0) {
        const auto *id = static_cast<const QNOIDENT *>(names[i]);
        cl = trimmed30(id->name);
        std::memcpy(cname, id->name, static_cast<size_t>(cl));
      } else if (d.name && d.namelen > 0) {
        cl = d.namelen > 30 ? 30 : d.namelen;
        std::memcpy(cname, d.name, static_cast<size_t>(cl));
      } else {
        // A column with neither a written nor a described name is called by its position from 0,
        // so the third one becomes EXPR2.
        cl = std::snprintf(cname, sizeof cname, "EXPR%d", i);
      }
      QDBCOLD c{};
      c.dty = static_cast<unsigned char>(d.dty == QDT_UNICODE ? QDT_UTF8 : d.dty);
      c.len = static_cast<unsigned short>(d.mxl);
      c.subtype = static_cast<short>(d.dtd);
      c.prec = static_cast<unsigned char>(d.pre);
      c.scale = static_cast<unsigned char>(d.sca);
      c.flags = static_cast<unsigned char>(d.flg);
      c.namelen = static_cast<unsigned char>(cl);
      if (at + cl > area) QERR1(&ctx->mb, QER_INTERNAL, "ZEXMAIN: description area overflow", env);
      std::memcpy(ctx->descarea + sizeof(QDBCOLD) * static_cast<size_t>(i), &c, sizeof c);
      std::memcpy(ctx->descarea + at, cname, static_cast<size_t>(cl));
      at += cl;
    }
    void *view = kid(ctx, n, 0);
    set_owner(ctx, kid(ctx, view, 1), owner, env);
    const auto *vn = static_cast<const QNOIDENT *>(kid(ctx, view, 2));
    const int vl = trimmed30(vn->name);
    std::memcpy(name, vn->name, static_cast<size_t>(vl));
    ZUTVIEW(ctx, cu, owner, w.OWL, name, vl, p->text, p->textlen, env);
    w.FNC = WDS_CRETAB;
    w.AX1 = 'V';
    w.NCO = proj->ncol;
    w.CDP = ctx->descarea;
    w.WBP = reinterpret_cast<unsigned char *>(name);
    w.WBL = vl;
  } else if (kind(n) == ZN_CRESYN) {
    void *table = kid(ctx, n, 0);
    set_owner(ctx, kid(ctx, table, 1), owner, env);
    const auto *tn = static_cast<const QNOIDENT *>(kid(ctx, table, 2));
    const int nl = trimmed30(tn->name);
    std::memcpy(name, tn->name, static_cast<size_t>(nl));
    const auto *sn = static_cast<const QNOIDENT *>(kid(ctx, table, 3));
    const int sl = trimmed30(sn->name);
    std::memcpy(second, sn->name, static_cast<size_t>(sl));
    w.FNC = WDS_CRESYN;
    w.WBP = reinterpret_cast<unsigned char *>(name);
    w.WBL = nl;
    w.W2P = reinterpret_cast<unsigned char *>(second);
    w.W2L = sl;
  } else if (kind(n) == ZN_CRETAB) {
    void *table = kid(ctx, n, 0);
    const auto *tn = static_cast<const QNOIDENT *>(kid(ctx, table, 2));
    set_owner(ctx, kid(ctx, table, 1), owner, env);
    const int nl = trimmed30(tn->name);
    std::memcpy(name, tn->name, static_cast<size_t>(nl));
    void **elems = larr(ctx, n, 0);
    const int ne = lcount(ctx, n, 0);
    // Only column definitions are counted, as the list may hold other elements. The count has to
    // be known first because the names start after the last record.
    int ncols = 0;
    for (int i = 0; i < ne; ++i)
      if (elems[i] && kind(elems[i]) == ZN_COLDEF) ++ncols;
    const int area = ctx->maxcols * 102;
    if (ncols > ctx->maxcols) QERR1(&ctx->mb, QER_INTERNAL, "ZEXMAIN: too many columns", env);
    int names = ncols * static_cast<int>(sizeof(QDBCOLD));
    int c = 0;
    for (int i = 0; i < ne; ++i) {
      void *def = elems[i];
      if (!def || kind(def) != ZN_COLDEF) continue;
      const auto *cn = static_cast<const QNOIDENT *>(kid(ctx, def, 1));
      const int cl = trimmed30(cn->name);
      for (int j = 0; j < i; ++j) {
        void *o = elems[j];
        if (!o || kind(o) != ZN_COLDEF) continue;
        const auto *on = static_cast<const QNOIDENT *>(kid(ctx, o, 1));
        // Each column is compared with the ones before it, over the full 30 bytes of the name.
        if (std::memcmp(on->name, cn->name, 30) == 0) QERR1L(&ctx->mb, 33, cl, cn->name, env);
      }
      void *type = kid(ctx, def, 0);
      QDBCOLD d{};
      d.dty = static_cast<unsigned char>(attr(type, 0));
      if (d.dty == QDT_NUM) {
        d.len = QNUM_BUFLEN;
        d.prec = static_cast<unsigned char>(attr(type, 1));
        d.scale = static_cast<unsigned char>(attr(type, 2));
      } else {
        d.len = static_cast<unsigned short>(attr(type, 1));
        // A binary integer's digits, those its every value has room for:
        // the column is described as INTEGER or SMALLINT by its catalog row
        // and by a query's result alike.
        if (d.dty == QDT_INT) d.prec = d.len == 2 ? 4 : 9;
      }
      d.sdty = attr(def, 1) ? 1 : 0;
      d.flags = attr(def, 0) ? 1 : 0;
      d.namelen = static_cast<unsigned char>(cl);
      if (names + cl > area) QERR1(&ctx->mb, QER_INTERNAL, "ZEXMAIN: description area overflow", env);
      std::memcpy(ctx->descarea + sizeof(QDBCOLD) * static_cast<size_t>(c), &d, sizeof d);
      std::memcpy(ctx->descarea + names, cn->name, static_cast<size_t>(cl));
      names += cl;
      ++c;
    }
    w.FNC = WDS_CRETAB;
    w.AX1 = 'T';
    w.NCO = ncols;
    w.CDP = ctx->descarea;
    w.WBP = reinterpret_cast<unsigned char *>(name);
    w.WBL = nl;
  } else {
    void *obj = kid(ctx, n, 0);
    const int k = obj ? kind(obj) : -1;
    if (k != ZN_TABLE && k != ZN_VIEW && k != ZN_INDEX && k != ZN_SYNONYM)
      QERR2(&ctx->mb, 53, ZNMDA[ZN_DROP], "ZEXMAIN", env);
    const auto *on = static_cast<const QNOIDENT *>(kid(ctx, obj, 2));
    set_owner(ctx, kid(ctx, obj, 1), owner, env);
    const int nl = trimmed30(on->name);
    std::memcpy(name, on->name, static_cast<size_t>(nl));
    // Views and tables share the drop code and are told apart by AX1; synonyms and indexes have
    // codes of their own.
    w.FNC = k == ZN_INDEX ? WDS_DROPIDX : k == ZN_SYNONYM ? WDS_DROPSYN : WDS_DROPTAB;
    w.AX1 = k == ZN_VIEW ? 'V' : 'T';
    w.WBP = reinterpret_cast<unsigned char *>(name);
    w.WBL = nl;
    // A catalog whose view texts cannot be read keeps no views to drop.
    if ((k == ZN_TABLE || k == ZN_VIEW) && ctx->viewcur.plan) {
      // The catalog rows of the object and of the views over it go even
      // when the data source refuses the drop.
      const int from = ctx->queueused;
      ZUTVIEW(ctx, nullptr, owner, w.OWL, name, nl, nullptr, 0, env);
      jmp_buf local;
      // The data source's error lands here first: the queued catalog work is done, and then the
      // same error is passed on to the caller's env.
      if (setjmp(local) != 0) {
        ZUTDROPQ(ctx, from);
        QMBTRAP(&ctx->mb, env);
      }
      w.RET = 0;
      call_ds(ctx, &local);
      w.OWP = nullptr;
      w.WBP = nullptr;
      return;
    }
  }
  w.RET = 0;
  call_ds(ctx, env);
  // owner, name and second are local buffers, so the pointers to them are taken out of the block
  // before returning.
  w.OWP = nullptr;
  w.WBP = nullptr;
  w.W2P = nullptr;
  w.W2L = 0;
  (void)cu;
}

// The plan nodes' names, in the order of their kinds.
const char *const kPlanNames[] = {"XFETCH", "XFILTER", "XJOIN",  "XOJOIN", "XPROJECT", "XSORT",   "XGROUP",
                                  "XUNION", "RESTRICT", "XDELETE", "XUPDATE", "XINSERT", "XINSERT", "NOOP", "SOURCE",
                                  "DDL",    "XMULTI"};

void trace_node(ZCTX *ctx, ZPL *p) {
  // The kind is used as an index directly, so a new plan kind needs its name in the table at the
  // same position.
  std::fprintf(ctx->log, "***** ZEXMAIN, node: %s [ %d %d ] [ %d ]\n", kPlanNames[p->kind], p->state, p->ncol,
               p->nsrc);
}

// One node of the plan and, indented, its inputs.
void plan_tree(ZCTX *ctx, const ZPL *p, const ZCU *cu, int depth, FILE *out) {
  if (!p) return;
  const bool named = p->kind >= 0 && p->kind < static_cast<int>(sizeof kPlanNames / sizeof kPlanNames[0]);
  std::fprintf(out, "%*s%s", 2 * depth, "", named ? kPlanNames[p->kind] : "?");
  if ((p->kind == ZP_FETCH || p->kind == ZP_SOURCE) && p->qno >= 0 && p->qno < cu->NTB) {
    const ZCUTAB *t = cu->tabs[p->qno];
    int ol = 30, nl = 30;
    while (ol > 0 && t->owner[ol - 1] == ' ') --ol;
    while (nl > 0 && t->name[nl - 1] == ' ') --nl;
    // Key -1 stands for a fetch without a key, which reads the table as a whole.
    std::fprintf(out, " %.*s%s%.*s, key %d", ol, t->owner, ol ? "." : "", nl, t->name, p->key ? p->key->kno : -1);
  } else if (p->kind == ZP_SORT) {
    std::fprintf(out, " keys %d%s", p->nkeys, p->unique ? ", unique" : "");
  } else if (p->kind == ZP_PROJECT) {
    std::fprintf(out, " columns %d", p->ncol);
  }
  std::fputc('\n', out);
  plan_tree(ctx, p->in, cu, depth + 1, out);
  plan_tree(ctx, p->in2, cu, depth + 1, out);
  for (int i = 0; i < p->nsrc; ++i) plan_tree(ctx, p->srcs[i], cu, depth + 1, out);
}

}  // namespace

namespace {

const char *const kKeyOps[6] = {"<", "<=", "=", "sub =", ">", ">="};

// One key condition of the plan dump: its operator and its value's form.
void dump_condition(ZCTX *ctx, int seg, const ZKCOND &c, int fko, ZCU *cu) {
  FILE *out = ctx->log;
  // A condition whose own operator is outside 0 to 5 is shown with the key's common one.
  const int op = c.op >= 0 && c.op < 6 ? c.op : fko;
  std::fprintf(out, "  KeySeg %d oper .. %s\n", seg, op >= 0 && op < 6 ? kKeyOps[op] : "?");
  void *v = c.expr;
  if (v && kind(v) == ZN_SCOPE) {
    std::fprintf(out, "  Scope level .... %d\n", attr(v, 0));
    v = kid(ctx, v, 0);
  }
  const int k = v ? kind(v) : -1;
  if (k == QNO_CONST) {
    std::fprintf(out, "   Constant ...... ");
    // A constant node holds a value header beginning at its dty field, so that part can be dumped
    // as an ordinary value.
    QDADUMP(reinterpret_cast<const QVAL *>(&static_cast<QNOCONST *>(v)->dty), nullptr, out);
  } else if (k == ZN_PARM) {
    std::fprintf(out, "   Parameter ..... %d\n", attr(v, 0));
  } else if (k == ZN_SUBQUERY) {
    std::fprintf(out, "   Subquery ...... %d\n", attr(v, 1));
  } else if (k == ZN_XDATAREF || k == ZN_COLREF) {
    void *rec = k == ZN_COLREF ? col_by_cui(cu, attr(v, 0)) : v;
    if (!rec) rec = v;
    std::fprintf(out, "   Dataref ....... Buffer#/offset: %d/%-3d ", attr(rec, ZDR_BNO), attr(rec, ZDR_BOF));
    const QNOCONST *nm = kind(rec) == ZN_XDATAREF ? static_cast<const QNOCONST *>(kid(ctx, rec, 0)) : nullptr;
    if (nm && nm->len > 0)
      std::fprintf(out, "Column#/Name: %d/'%.*s'", attr(rec, ZDR_CNO), nm->len, reinterpret_cast<const char *>(nm->data));
    std::fputc('\n', out);
  } else if (k >= 0 && k < ZN_NKINDS) {
    std::fprintf(out, "   Expression .... %s\n", ZNMDA[k]);
  } else {
    std::fprintf(out, "   Unknown ....... TYP: %d\n", k);
  }
}

// The block of one table fetch in the plan dump.
void find_XFE(ZCTX *ctx, ZPL *p, ZCU *cu) {
  FILE *out = ctx->log;
  const ZCUTAB *t = cu->tabs[p->qno];
  int ol = 30, nl = 30;
  while (ol > 0 && t->owner[ol - 1] == ' ') --ol;
  while (nl > 0 && t->name[nl - 1] == ' ') --nl;
  std::fprintf(out, "\nFetch node for table: '%.*s%s%.*s'\n", ol, t->owner, ol ? "." : "", nl, t->name);
  std::fprintf(out, " Cursor# ......... %d\n Buffer# ......... %d\n Table# .......... %d\n", t->CUR, t->BNO, p->qno);
  const ZKEY *k = p->key;
  // A missing key or a key number outside the table's list is printed as NONE, before the list is
  // indexed.
  if (!k || k->kno < 0 || k->kno >= t->NKD) {
    std::fprintf(out, " Pushed key# ..... NONE\n");
    return;
  }
  const WDS_KEY &key = t->keys[k->kno];
  std::fprintf(out, " Pushed key# ..... %d, Col/Dty/Dir/Name:", k->kno);
  for (int j = 0; j < key.NKC && j < 16; ++j) {
    const int cno = key.KCA[j];
    void *rec = cno >= 0 && cno < t->NCO ? t->cols[cno] : nullptr;
    const QNOCONST *nm = rec ? static_cast<const QNOCONST *>(kid(ctx, rec, 0)) : nullptr;
    std::fprintf(out, " %d/%d/%c/%.*s", cno, rec ? attr(rec, ZDR_DTY) : key.DTY[j], key.ASC[j] ? 'A' : 'D',
                 nm ? nm->len : 0, nm ? reinterpret_cast<const char *>(nm->data) : "");
  }
  std::fputc('\n', out);
  if (k->n1c > 0) std::fprintf(out, "  Key-start\n");
  // The start conditions get a heading only when there are end conditions as well; alone they
  // describe the whole access.
  for (int j = 0; j < k->n0c; ++j) dump_condition(ctx, j, k->c0[j], k->fks, cu);
  if (k->n1c > 0) {
    std::fprintf(out, "  Key-end\n");
    for (int j = 0; j < k->n1c; ++j) dump_condition(ctx, j, k->c1[j], k->fks, cu);
  }
}

void plan_fetches(ZCTX *ctx, ZPL *p, ZCU *cu) {
  if (!p) return;
  if (p->kind == ZP_FETCH) find_XFE(ctx, p, cu);
  plan_fetches(ctx, p->in, cu);
  plan_fetches(ctx, p->in2, cu);
  for (int i = 0; i < p->nsrc; ++i) plan_fetches(ctx, p->srcs[i], cu);
}

}  // namespace

void wrt_QNO_NAM(FILE *stream, const char *name) {
  int n = 30;
  while (n > 0 && (name[n - 1] == ' ' || name[n - 1] == '\0')) --n;
  std::fprintf(stream, "%.*s\n", n, name);
}

void ZEXTREE(ZCTX *ctx, ZCU *cu, int number) {
  FILE *out = ctx->log ? ctx->log : stdout;
  std::fprintf(out, "\nExecutable tree. Level: %d, Number: %d\n\n", cu->level, number);
  plan_tree(ctx, cu->plan, cu, 0, out);
  std::fflush(out);
  // Subqueries follow their parent, numbered from 0 within it, so the level and the number
  // together tell them apart.
  for (int i = 0; i < cu->NSQ; ++i) ZEXTREE(ctx, cu->subq[i], i);
}

void ZUTPLAN(ZCTX *ctx, ZCU *cu, QMBENV env) {
  FILE *out = ctx->log ? ctx->log : stdout;
  if (cu->NTB > 0) {
    std::fprintf(out, "\nExecution plan\n--------------\nTables ........... %d\n", cu->NTB);
    if (ctx->options & ZOPT_OPTIMIZE)
      std::fprintf(out, "Keys used ........ %d\nColumns pushed ... %d\nANDs not pushed .. %d\nPlan chosen ...... %d of %d\n",
                   cu->optkeys, cu->optcols, cu->optands, cu->optchosen > 0 ? cu->optchosen : 1,
                   cu->opttrials > 0 ? cu->opttrials : 1);
    else
      std::fprintf(out, "No optimization attempted!\n");
    plan_fetches(ctx, cu->plan, cu);
  }
  for (int i = 0; i < cu->NSQ; ++i) {
    std::fprintf(out, "\nSubquery %d\n", i);
    ZUTPLAN(ctx, cu->subq[i], env);
  }
  std::fflush(out);
}

void ZEXALARM(int seconds) {
  if (seconds > 0) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_alarm;
    sigemptyset(&sa.sa_mask);
    // Interrupted system calls are resumed, so the alarm does not break into the data source's
    // work; the timeout takes effect when call_ds looks at the flag.
    sa.sa_flags = SA_RESTART;
    // Only the first arming saves the old action. A second one would save on_alarm itself, and
    // disarming could no longer restore the process's own.
    if (!g_armed) sigaction(SIGALRM, &sa, &g_previous);
    g_timedout = 0;
    g_armed = true;
    alarm(static_cast<unsigned>(seconds));
    return;
  }
  if (g_armed) {
    // The pending alarm is cancelled before the old action returns. In the other order a late
    // signal could reach that action, which by default ends the process.
    alarm(0);
    sigaction(SIGALRM, &g_previous, nullptr);
  }
  g_armed = false;
  g_timedout = 0;
}

// Both flags are needed, so a run without a limit never reports a timeout.
bool ZEXTIMEDOUT() { return g_armed && g_timedout; }

void ZGEEXPR(ZCTX *ctx, void *e, ZCU *cu, ZDESC *d, QMBENV env) {
  // Starts from the default, so that kinds without a case below and a null expression still leave
  // a complete description.
  fresh(d);
  if (!e) return;
  const int k = kind(e);
  switch (k) {
    case QNO_CONST: {
      auto *c = static_cast<QNOCONST *>(e);
      *d = ZDESC{};
      if (c->dty == QDT_NUM) {
        // A whole number is described as one of 10 digits.
        char t[96];
        const int n = QCVN2S(c->data, c->len, t, 80, 0);
        // The number is written out and searched for a point: 42 becomes 10 digits with scale 0,
        // while 4.2 becomes 16 digits with scale 6.
        const bool whole = std::memchr(t, '.', static_cast<size_t>(n)) == nullptr;
        number(d, whole ? 10 : 16, whole ? 0 : 6);
      } else {
        d->dty = d->dto = c->dty;
        d->mxl = c->len > 0 ? c->len : 1;
        if (c->len == 0) d->flg = 1;
      }
      return;
    }
    case ZN_XDATAREF:
      of_column(ctx, e, d);
      return;
    case ZN_COLREF: {
      void *rec = col_by_cui(cu, attr(e, 0));
      if (!rec) QERRI(&ctx->mb, 32, 1, attr(e, 0), 0, 0, env);
      of_column(ctx, rec, d);
      return;
    }
    case ZN_SCOPE: {
      ZCU *c = cu;
      // Climbs one cursor per level, so that the column is looked up among the tables of the outer
      // statement it belongs to, and stops at the top one.
      for (int lev = attr(e, 0); lev > 0 && c->parent; --lev) c = c->parent;
      ZGEEXPR(ctx, kid(ctx, e, 0), c, d, env);
      return;
    }
    case ZN_OUTCOL:
      describe_outcol(ctx, attr(e, 0), cu, d, env);
      return;
    case ZN_ALIAS: {
      ZGEEXPR(ctx, kid(ctx, e, 1), cu, d, env);
      auto *id = static_cast<QNOIDENT *>(kid(ctx, e, 0));
      if (id) {
        int n = 30;
        while (n > 0 && id->name[n - 1] == ' ') --n;
        // The alias replaces the name and leaves the rest of the description alone. It points into
        // the identifier node.
        d->name = reinterpret_cast<const unsigned char *>(id->name);
        d->namelen = n;
      }
      return;
    }
    case ZN_ADD: case ZN_SUB: case ZN_MUL: case ZN_DIV: case ZN_MINUS: case ZN_ABS: {
      ZDESC a, b;
      ZGEEXPR(ctx, kid(ctx, e, 0), cu, &a, env);
      // Relies on the order of the kinds: those up to ZN_DIV have two operands, MINUS and ABS only
      // one.
      if (k <= ZN_DIV) {
        ZGEEXPR(ctx, kid(ctx, e, 1), cu, &b, env);
        if ((a.dty == QDT_DATE) != (b.dty == QDT_DATE) && (k == ZN_ADD || k == ZN_SUB)) {
          *d = a.dty == QDT_DATE ? a : b;
          d->name = nullptr;
          d->namelen = 0;
          return;
        }
      }
      number(d, 16, 6);
      return;
    }
    case ZN_CONCAT: {
      ZDESC a, b;
      ZGEEXPR(ctx, kid(ctx, e, 0), cu, &a, env);
      ZGEEXPR(ctx, kid(ctx, e, 1), cu, &b, env);
      fresh(d);
      d->mxl = a.mxl + b.mxl;
      // Lengths add up, 10 and 20 giving 30, with a ceiling at 65535, the largest that 16 bits
      // hold.
      if (d->mxl > 65535) d->mxl = 65535;
      return;
    }
    case ZN_BUILTIN:
      describe_builtin(ctx, e, cu, d, env);
      return;
    default:
      return;
  }
}

void ZGEMAIN(ZCTX *ctx, ZCU *cu, QMBENV env) {
  // Subqueries first: their plans must exist when the parent's
  // descriptions are made.
  for (int i = 0; i < cu->NSQ; ++i) {
    ZCU *sub = cu->subq[i];
    ZGEMAIN(ctx, sub, env);
    // A subquery is used as a single value, so its plan must give one column.
    if (sub->plan && sub->plan->ncol != 1) QERR0(&ctx->mb, 38, env);
  }
  // An error that leaves in the middle of a description skips the line that restores this, so it
  // is cleared before each plan is made.
  g_descgroup = nullptr;
  cu->plan = gen(ctx, cu->root, cu, env);
  ZPL *proj = project_of(cu->plan);
  if (proj && ZPAISSEL(cu->kind)) {
    // The caller sees the descriptions kept in the projection itself, including lengths widened by
    // a union. Only SELECT statements have output columns.
    cu->nout = proj->ncol;
    cu->outdesc = proj->desc;
  }
  cu->state = ZCU_EXECUTABLE;
}

// Gives back the paged areas of all sorts in the tree. They are not part of a memory chain, so
// dropping the plan alone would not release them. Calling it again does nothing.
void ZEXEOSC(ZCTX *ctx, ZPL *p, QMBENV env) {
  if (!p) return;
  if (p->vm) QVMFREE(&ctx->mb, &p->vm, env);
  ZEXEOSC(ctx, p->in, env);
  ZEXEOSC(ctx, p->in2, env);
  for (int i = 0; i < p->nsrc; ++i) ZEXEOSC(ctx, p->srcs[i], env);
}

// The groups' duplicate tables, which live in the run chain, forgotten
// when the chain is emptied.
static void forget_tables(ZPL *p) {
  if (!p) return;
  if (p->kind == ZP_GROUP)
    for (int i = 0; i < p->nagg; ++i) p->keys[i] = nullptr;
  forget_tables(p->in);
  forget_tables(p->in2);
  for (int i = 0; i < p->nsrc; ++i) forget_tables(p->srcs[i]);
}

void ZEXINIT(ZCTX *ctx, ZCU *cu, QMBENV env) {
  // The order matters: the areas are freed while the plan still knows them, then the run chain is
  // emptied, and then the pointers into it are forgotten. If forget_tables were left out,
  // group_start would clear memory already given back.
  ZEXEOSC(ctx, cu->plan, env);
  QMBFREE(&ctx->mb, &cu->run, env);
  forget_tables(cu->plan);
  reset(cu, cu->plan);
  // reset reaches only tables that some fetch reads; this loop also covers entries such as the
  // target of an INSERT.
  for (int i = 0; i < cu->NTB; ++i)
    if (cu->tabs[i]) cu->tabs[i]->state = QDB_OPENFETCH;
  cu->rows = 0;
  cu->pend = nullptr;
  cu->pendlen = 0;
  cu->ended = false;
  cu->started = true;
}

// One step of any node: 1 means that a row is ready, in p->row or in the table buffers, and 0 that
// there are no more. For writes and definitions 1 means that the work is done. Apart from a sort,
// which reads all its input, nodes pull from their inputs as needed.
int ZEXMAIN(ZCTX *ctx, ZPL *p, ZCU *cu, QMBENV env) {
  if (!p) return 0;
  if (ctx->options & ZOPT_TRACE) trace_node(ctx, p);
  switch (p->kind) {
    case ZP_NOOP:
      return 1;
    case ZP_DDL:
      run_ddl(ctx, p, cu, env);
      return 1;
    case ZP_FETCH:
      return fetch(ctx, p, cu, env);
    case ZP_MULTI:
      return run_multi(ctx, p, cu, env);
    case ZP_FILTER:
      for (;;) {
        if (!ZEXMAIN(ctx, p->in, cu, env)) return 0;
        ZPL *in = p->in;
        // Tables and joins leave their rows in the table buffers and have no row array, so the
        // frame is then empty.
        const bool rows = in->row != nullptr;
        set_frame(cu, rows ? in->row : nullptr, rows ? in->ncol : 0, p->grp);
        int t = 1;
        if (!p->preds) {
          t = ZEXTRUE(ctx, p->cond, cu, env);
        } else {
          // The conditions are tried in order and the first that is not 1 ends the test, so a
          // later one is not evaluated for a row already rejected.
          for (int i = 0; i < p->npred && t == 1; ++i) t = ZEXTRUE(ctx, p->preds[i], cu, env);
        }
        set_frame(cu, nullptr, 0, nullptr);
        if (t == 1) {
          // The row array is passed up without copying, so it is good only until the input is
          // asked again.
          p->row = in->row;
          return 1;
        }
        row_done(ctx, cu, env);
      }
    case ZP_JOIN:
      return run_join(ctx, p, cu, env);
    case ZP_OJOIN:
      return run_ojoin(ctx, p, cu, env);
    case ZP_PROJECT:
      return run_project(ctx, p, cu, env);
    case ZP_SORT:
      // The first call reads the whole input and sorts it; after that rows only come from the
      // index.
      if (p->state == 0) sort_fill(ctx, p, cu, env);
      return sort_next(ctx, p, env);
    case ZP_GROUP:
      return run_group(ctx, p, cu, env);
    case ZP_SOURCE: {
      // A row of the view's query becomes the row of its entry.
      if (!ZEXMAIN(ctx, p->in, cu, env)) return 0;
      ZCUTAB *t = cu->tabs[p->qno];
      const int n = p->in->ncol < t->NCO - 1 ? p->in->ncol : t->NCO - 1;
      // Only as many columns as both sides have are filled. The entry's last column, its row
      // identifier, has no counterpart in the query.
      for (int i = 0; i < n; ++i) move_into(ctx, cu, t->cols[i], p->in->row[i], env, false);
      return 1;
    }
    case ZP_UNION:
      if (p->state == 0) {
        if (ZEXMAIN(ctx, p->in, cu, env)) {
          p->row = p->in->row;
          return 1;
        }
        // Noted so that the left input is not asked again, since a finished fetch would start over
        // from its first row. State 2 protects the right one in the same way.
        p->state = 1;
      }
      if (p->state == 1 && ZEXMAIN(ctx, p->in2, cu, env)) {
        p->row = p->in2->row;
        return 1;
      }
      p->state = 2;
      return 0;
    case ZP_RESTRICT:
      if (p->state == 0) {
        p->state = 1;
        // The skipped rows are read once, on the first call. With skip 10 and top 5 the rows
        // returned are the 11th to the 15th.
        for (int i = 0; i < p->skip; ++i)
          if (!ZEXMAIN(ctx, p->in, cu, env)) return 0;
      }
      // A top of 0 means no limit. The count is tested before reading, so no row beyond the limit
      // is fetched.
      if (p->top > 0 && p->done >= p->top) return 0;
      if (!ZEXMAIN(ctx, p->in, cu, env)) return 0;
      ++p->done;
      p->row = p->in->row;
      return 1;
    default:
      return run_dml(ctx, p, cu, env);
  }
}
