// Expression evaluation: column values from the row buffers and the rows
// of the plan, parameters, arithmetic of integers, numbers and dates,
// comparisons with the NULL rules, LIKE, IN and quantified comparisons,
// subqueries, and the scalar functions.
#include <cctype>
#include <cstring>
#include <ctime>

#include "middleware/engine/internal/zbi.h"
#include "middleware/engine/internal/znodes.h"
#include "middleware/engine/internal/zpl.h"
#include "qm/qdate.h"
#include "qm/qerr.h"
#include "qm/qfmt.h"
#include "qm/qnode.h"
#include "qm/qnum.h"

namespace {

// Each node starts with an int holding its kind, so any node pointer can be read this way before
// its real type is known. It does not check for null, so callers test optional nodes first.
int kind(const void *n) { return *static_cast<const int *>(n); }
int attr(void *n, int i) { return QNOATTR(n)[i]; }
void *kid(ZCTX *ctx, void *n, int k) { return QNOKIDS(&ctx->mb, n)[k]; }
int lcount(ZCTX *ctx, void *n, int l) { return QNOCNT(&ctx->mb, n)[l]; }
void **larr(ZCTX *ctx, void *n, int l) { return QNOLISTS(&ctx->mb, n)[l]; }
// QDT_INT2 is folded into QDT_INT, so type tests must go through code() rather than look at dty
// directly.
int code(int dty) { return dty == QDT_INT2 ? QDT_INT : dty; }

// The value is allocated on the row chain and lives only as long as that chain. Callers pass stack
// buffers and fields of ctx as data, so they rely on the new value holding its own copy.
QVAL *alloc(ZCTX *ctx, int dty, int len, const void *data, QMBENV env) {
  return QDAALOC(&ctx->mb, &ctx->rowchain, dty, len, data, env);
}
// Length 0 is what marks a NULL throughout the evaluator, whatever the type; an empty string is
// therefore a NULL too.
QVAL *null_of(ZCTX *ctx, int dty, QMBENV env) { return alloc(ctx, dty, 0, nullptr, env); }
QVAL *num_of(ZCTX *ctx, const unsigned char *n, int len, QMBENV env) { return alloc(ctx, QDT_NUM, len, n, env); }
QVAL *int_num(ZCTX *ctx, long long x, QMBENV env) {
  unsigned char n[QNUM_BUFLEN];
  return num_of(ctx, n, QCVI82N(x, n), env);
}
// Maps three-valued truth to a value: 1 and 0 become numbers, and a negative (unknown) truth
// becomes a NULL number.
QVAL *truth_value(ZCTX *ctx, int t, QMBENV env) {
  if (t < 0) return null_of(ctx, QDT_NUM, env);
  return int_num(ctx, t, env);
}
// The bytes are copied rather than read through an int pointer, so the data needs no alignment. A
// value shorter than 4 bytes, a NULL included, reads as 0, so callers for whom NULL matters test
// len first.
int get_int(const QVAL *v) {
  int x = 0;
  if (v->len >= 4) std::memcpy(&x, v->data, 4);
  return x;
}

// Climbs to the outermost cursor, the one whose parms array ZN_PARM reads; a nested subquery thus
// sees the statement's parameters.
ZCU *top(ZCU *cu) {
  while (cu->parent) cu = cu->parent;
  return cu;
}

// A value made a QNUM (for arithmetic).
QVAL *as_num(ZCTX *ctx, const QVAL *v, QMBENV env) { return QFMTONU(&ctx->mb, v, nullptr, &ctx->rowchain, env); }

// Adapter that lets QCVCMP call back into ZEXCONV. The cast only works while mb sits at the very
// start of ZCTX, so that member must not be moved.
QVAL *conv_cb(QMBCTX *mb, const QVAL *v, int dty, QMBENV env) {
  return ZEXCONV(reinterpret_cast<ZCTX *>(mb), v, dty, env);
}

// Integer arithmetic is exact: a result outside 32 bits becomes a number.
QVAL *int_arith(ZCTX *ctx, int op, long long a, long long b, QMBENV env) {
  // Operands are 32-bit values widened to 64 bits, so no sum, difference or product can overflow
  // here: 100000 * 100000 gives 10000000000, which fails the range test below and is returned as a
  // number.
  long long r = 0;
  switch (op) {
    case ZN_ADD: r = a + b; break;
    case ZN_SUB: r = a - b; break;
    default: r = a * b; break;
  }
  if (r >= -2147483648LL && r <= 2147483647LL) {
    const int x = static_cast<int>(r);
    return alloc(ctx, QDT_INT, 4, &x, env);
  }
  return int_num(ctx, r, env);
}

// Picks one of three paths by operand type: exact integers, dates computed as numbers, or plain
// number arithmetic. The NULL test comes first, so the later paths work on operands that have
// data.
QVAL *arith(ZCTX *ctx, int op, QVAL *a, QVAL *b, QMBENV env) {
  const int ca = code(a->dty);
  const int cb = code(b->dty);
  if (a->len == 0 || b->len == 0) {
    const int t = (ca == QDT_DATE || cb == QDT_DATE) && op != ZN_SUB ? QDT_DATE : QDT_NUM;
    return null_of(ctx, t, env);
  }
  // Division must stay out of this path: int_arith has no case for it and its default branch
  // multiplies. Two integers are therefore divided as numbers.
  if (ca == QDT_INT && cb == QDT_INT && op != ZN_DIV) return int_arith(ctx, op, get_int(a), get_int(b), env);
  // Dates: a date plus or minus days, a date minus a date.
  if (ca == QDT_DATE || cb == QDT_DATE) {
    // Both operands are brought to number form in local buffers, a date through QCVD2N and
    // anything else through as_num, so one add or subtract serves every mix of date and days.
    unsigned char x[QNUM_BUFLEN + 2], y[QNUM_BUFLEN + 2], r[QNUM_BUFLEN + 2];
    int lx, ly;
    if (ca == QDT_DATE) {
      lx = QCVD2N(a->data, a->len, x);
    } else {
      QVAL *n = as_num(ctx, a, env);
      std::memcpy(x, n->data, n->len);
      lx = n->len;
    }
    if (cb == QDT_DATE) {
      ly = QCVD2N(b->data, b->len, y);
    } else {
      QVAL *n = as_num(ctx, b, env);
      std::memcpy(y, n->data, n->len);
      ly = n->len;
    }
    int lr = 0;
    // Allowed are date + days, days + date, date - days and date - date. Two dates added, a date
    // subtracted from a number, and any product or quotient with a date raise QER_OPERANDS.
    if (op == ZN_ADD && !(ca == QDT_DATE && cb == QDT_DATE))
      lr = QINADD(x, lx, y, ly, r);
    else if (op == ZN_SUB && ca == QDT_DATE)
      lr = QINSUB(x, lx, y, ly, r);
    else
      QERR0(&ctx->mb, QER_OPERANDS, env);
    // The difference of two dates stays a number of days; the other allowed forms are turned back
    // into a date below.
    if (op == ZN_SUB && ca == QDT_DATE && cb == QDT_DATE) return num_of(ctx, r, lr, env);
    unsigned char d[16];
    const int dl = QCVN2D(r, lr, d);
    return alloc(ctx, QDT_DATE, dl, d, env);
  }
  QVAL *x = as_num(ctx, a, env);
  QVAL *y = as_num(ctx, b, env);
  unsigned char r[QNUM_BUFLEN + 2];
  int lr = 0;
  switch (op) {
    case ZN_ADD: lr = QINADD(x->data, x->len, y->data, y->len, r); break;
    case ZN_SUB: lr = QINSUB(x->data, x->len, y->data, y->len, r); break;
    case ZN_MUL: lr = QINMUL(x->data, x->len, y->data, y->len, r); break;
    default: lr = QINDIV(x->data, x->len, y->data, y->len, r); break;
  }
  // QNUM_FAIL is tested before the general length test so that it gets its own message; any other
  // length of 0 or less is reported as overflow.
  if (lr == QNUM_FAIL) QERR0(&ctx->mb, QER_DIVZERO, env);
  if (lr <= 0) QERR2(&ctx->mb, QER_ERROR, "Arithmetic", "numeric overflow", env);
  return num_of(ctx, r, lr, env);
}

QVAL *text_of(ZCTX *ctx, QVAL *v, QMBENV env) { return QFMTOCH(&ctx->mb, QDT_CHAR, v, nullptr, &ctx->rowchain, env); }

// The next row of a subquery's cursor from its start (first) or on.
int sub_row(ZCTX *ctx, ZCU *sub, bool first, QMBENV env) {
  // Restarting on the first call lets the same subquery be evaluated again for the next outer row,
  // or after a loop that stopped early, without leftovers from the previous run.
  if (first) ZEXINIT(ctx, sub, env);
  return ZEXMAIN(ctx, sub->plan, sub, env);
}

ZCU *subq(ZCTX *ctx, void *n, ZCU *cu, QMBENV env) {
  const int idx = attr(n, 1);
  // The node carries only an index into the cursor's subquery table. The callers rely on the error
  // not returning, since they use the cursor and its plan without another check.
  if (idx < 0 || idx >= cu->NSQ || !cu->subq[idx] || !cu->subq[idx]->plan)
    QERR1(&ctx->mb, QER_INTERNAL, "ZEXEVAL: Unknown sub-query", env);
  return cu->subq[idx];
}

// The first column of a subquery's current row, copied into the row chain.
QVAL *sub_value(ZCTX *ctx, ZCU *sub, QMBENV env) {
  // The value is copied because plan->row belongs to the subquery's plan and is replaced as the
  // cursor moves on or restarts.
  QVAL *v = sub->plan->row ? sub->plan->row[0] : nullptr;
  if (!v) return null_of(ctx, QDT_CHAR, env);
  return QDACOPY(&ctx->mb, &ctx->rowchain, v, env);
}

// A comparison's truth: the NULL rule first (two NULLs are equal and
// nothing else, a NULL against a value is unequal and nothing else), then
// the operator over the values' order. Never unknown.
int compare_truth(ZCTX *ctx, int op, const QVAL *a, const QVAL *b, QMBENV env) {
  // Worked cases: NULL = NULL is 1, NULL <> 5 is 1, while NULL < 5 and NULL <= NULL are both 0.
  // Past this line both values have data, so ZEXCMP does not report its NULL result for them.
  if (a->len == 0 || b->len == 0) return a->len == 0 && b->len == 0 ? op == ZN_EQU : op == ZN_NEQ;
  const int c = ZEXCMP(ctx, a, b, env);
  switch (op) {
    case ZN_LES: return c < 0;
    case ZN_LEQ: return c <= 0;
    case ZN_EQU: return c == 0;
    case ZN_NEQ: return c != 0;
    case ZN_GRT: return c > 0;
    default: return c >= 0;
  }
}

// A comparison with ANY or ALL of a subquery's rows.
int quantified(ZCTX *ctx, int op, QVAL *left, void *q, ZCU *cu, QMBENV env) {
  const bool all = kind(q) == ZN_ALL;
  void *s = kid(ctx, q, 0);
  if (!s || kind(s) != ZN_SUBQUERY) QERR1(&ctx->mb, QER_INTERNAL, "ZEXEVAL: Expected a sub-query", env);
  ZCU *sub = subq(ctx, s, cu, env);
  // This is the answer when no row decides, which includes a subquery with no rows: ALL is then
  // true and ANY false.
  int result = all ? 1 : 0;
  for (bool first = true; sub_row(ctx, sub, first, env); first = false) {
    const int t = compare_truth(ctx, op, left, sub->plan->row[0], env);
    // One failing row settles ALL and one matching row settles ANY. For 5 > ANY (7, 3) the first
    // row gives 0 and the loop goes on, then the second gives 1 and ends it.
    if (all && t == 0) return 0;
    if (!all && t == 1) return 1;
  }
  return result;
}

// IN is "=" with any-semantics, under the same NULL rule.
int in_truth(ZCTX *ctx, void *n, ZCU *cu, QMBENV env) {
  // The left side is evaluated once and compared with each candidate until one matches, so list
  // items after a match are not evaluated.
  QVAL *left = ZEXEVAL(ctx, kid(ctx, n, 0), cu, env);
  void *r = kid(ctx, n, 1);
  if (r && kind(r) == ZN_VALLIST) {
    for (int i = 0; i < lcount(ctx, r, 0); ++i)
      if (compare_truth(ctx, ZN_EQU, left, ZEXEVAL(ctx, larr(ctx, r, 0)[i], cu, env), env)) return 1;
    // No match is a plain 0 even if the list holds a NULL: 5 IN (1, NULL) is 0, and NOT over it is
    // 1. A NULL on the left does match a NULL in the list.
    return 0;
  }
  if (r && kind(r) == ZN_SUBQUERY) {
    ZCU *sub = subq(ctx, r, cu, env);
    for (bool first = true; sub_row(ctx, sub, first, env); first = false)
      if (compare_truth(ctx, ZN_EQU, left, sub->plan->row[0], env)) return 1;
    return 0;
  }
  // A right side that is neither a list nor a subquery is treated as a single value, which makes
  // IN a simple equality.
  return compare_truth(ctx, ZN_EQU, left, ZEXEVAL(ctx, r, cu, env), env);
}

int like_truth(ZCTX *ctx, void *n, ZCU *cu, QMBENV env) {
  QVAL *t = ZEXEVAL(ctx, kid(ctx, n, 0), cu, env);
  QVAL *p = ZEXEVAL(ctx, kid(ctx, n, 1), cu, env);
  if (t->len == 0 || p->len == 0) return 0;  // LIKE with a NULL is false
  t = text_of(ctx, t, env);
  p = text_of(ctx, p, env);
  // Under blankcmp the trailing blanks of the text are left out by shortening a local length; the
  // value itself is untouched. The pattern keeps its blanks, so 'ab  ' matches 'ab' but a pattern
  // 'ab ' needs the blank.
  int tl = t->len;
  if (ctx->blankcmp)
    while (tl > 0 && t->data[tl - 1] == ' ') --tl;
  return QFNLIKE(reinterpret_cast<const char *>(t->data), tl, reinterpret_cast<const char *>(p->data), p->len, '%',
                 '_', attr(n, 0));
}

// Built-in functions.
QVAL *arg(ZCTX *ctx, void *f, int i, ZCU *cu, QMBENV env) {
  // The index is not checked against the argument count, so each function calls need() before it
  // asks for an argument.
  return ZEXEVAL(ctx, larr(ctx, f, 0)[i], cu, env);
}

// Only the ASCII letters change; every other byte, including those of 128 and above, is copied as
// it is. A NULL is handed back unchanged, with its own type.
QVAL *case_map(ZCTX *ctx, QVAL *v, bool upper, QMBENV env) {
  if (v->len == 0) return v;
  QVAL *t = text_of(ctx, v, env);
  auto *buf = static_cast<unsigned char *>(QMBALOC(&ctx->mb, &ctx->rowchain, t->len + 1, env));
  for (int i = 0; i < t->len; ++i) {
    const unsigned char c = t->data[i];
    buf[i] = upper ? (c >= 'a' && c <= 'z' ? c - 32 : c) : (c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  return alloc(ctx, QDT_CHAR, t->len, buf, env);
}

// Dispatches on the function number in the node. Arguments are not evaluated up front: each case
// asks for those it needs, and that is what lets DECODE, CASE and function 13 leave unused
// branches unevaluated.
QVAL *builtin(ZCTX *ctx, void *f, ZCU *cu, QMBENV env) {
  const int fn = attr(f, 0);
  const int na = lcount(ctx, f, 0);
  QMBCTX *mb = &ctx->mb;
  QMEHEAP **ch = &ctx->rowchain;
  // Checks the argument count against an inclusive range and raises an error naming the function.
  // The name is looked up in ZFNDA only on failure; CASE has a fallback name in case the table has
  // no entry for its code.
  auto need = [&](int lo, int hi) {
    if (na >= lo && na <= hi) return;
    const char *name = fn == ZFN_CASE ? "CASE" : "?";
    for (const ZFNENT &e : ZFNDA)
      if (e.code == fn) {
        name = e.name;
        break;
      }
    QERR1(mb, 25, name, env);
  };
  switch (fn) {
    case ZFN_TO_CHAR:
      need(1, 2);
      return QFMTOCH(mb, QDT_CHAR, arg(ctx, f, 0, cu, env), na > 1 ? arg(ctx, f, 1, cu, env) : nullptr, ch, env);
    case 2:
      need(1, 2);
      return QFMTODA(mb, arg(ctx, f, 0, cu, env), na > 1 ? arg(ctx, f, 1, cu, env) : nullptr, ch, env);
    case 3:
      need(1, 2);
      return QFMTONU(mb, arg(ctx, f, 0, cu, env), na > 1 ? arg(ctx, f, 1, cu, env) : nullptr, ch, env);
    case 4:
      need(3, 3);
      return QFNTRAN(mb, arg(ctx, f, 0, cu, env), arg(ctx, f, 1, cu, env), arg(ctx, f, 2, cu, env), ch, env);
    case 5: {
      need(2, 3);
      QVAL *t = arg(ctx, f, 0, cu, env);
      QVAL *s = arg(ctx, f, 1, cu, env);
      QVAL *l = na > 2 ? arg(ctx, f, 2, cu, env) : nullptr;
      // A NULL in any argument given makes the result NULL. An omitted length is different: l
      // stays null and the flag passed below tells QFNSUBS so, which keeps it apart from an
      // explicit length of 0.
      if (t->len == 0 || s->len == 0 || (l && l->len == 0)) return null_of(ctx, QDT_CHAR, env);
      return QFNSUBS(mb, t, QFM2INT(mb, s, env), l ? QFM2INT(mb, l, env) : 0, l != nullptr, ch, env);
    }
    case ZFN_DECODE: {
      need(3, 32767);
      QVAL *v = arg(ctx, f, 0, cu, env);
      // After the first argument come search/result pairs, then an optional default. With 4
      // arguments the pair at 1 and 2 is tried, i becomes 3 and argument 3 is the default; with 5
      // there are two pairs, i ends at 5 and the result is NULL. A NULL search value matches a
      // NULL, by the rule in compare_truth.
      int i = 1;
      for (; i + 1 < na; i += 2)
        if (compare_truth(ctx, ZN_EQU, v, arg(ctx, f, i, cu, env), env)) return arg(ctx, f, i + 1, cu, env);
      return i < na ? arg(ctx, f, i, cu, env) : null_of(ctx, QDT_CHAR, env);
    }
    case 9:
    case 10: {
      need(1, 32767);
      QVAL *best = arg(ctx, f, 0, cu, env);
      for (int i = 1; i < na; ++i) {
        QVAL *v = arg(ctx, f, i, cu, env);
        const int c = ZEXCMP(ctx, v, best, env);
        // ZEXCMP returns -2 when either side is NULL, so one NULL among several arguments makes
        // the whole result NULL. This must be tested before the sign, or function 9 would take -2
        // for "less". On a tie the earlier argument is kept.
        if (c == -2) return null_of(ctx, best->dty, env);
        if ((fn == 9 && c < 0) || (fn == 10 && c > 0)) best = v;
      }
      return best;
    }
    case 11: {
      need(1, 2);
      QVAL *v = arg(ctx, f, 0, cu, env);
      // A date is rounded by an optional format argument, anything else by a count of digits that
      // defaults to 0, so the second argument is read differently depending on the type of the
      // first.
      if (code(v->dty) == QDT_DATE) return QFNROUD(mb, v, na > 1 ? arg(ctx, f, 1, cu, env) : nullptr, ch, env);
      const int digits = na > 1 ? QFM2INT(mb, arg(ctx, f, 1, cu, env), env) : 0;
      return QFNROUN(mb, v, digits, ch, env);
    }
    case 13: {
      need(2, 2);
      QVAL *v = arg(ctx, f, 0, cu, env);
      // The second argument is evaluated only when the first is NULL.
      return v->len ? v : arg(ctx, f, 1, cu, env);
    }
    case 14:
    case 20: {
      need(1, 1);
      QVAL *v = arg(ctx, f, 0, cu, env);
      if (v->len == 0) return null_of(ctx, QDT_NUM, env);
      // The length is that of the text form in bytes, so an integer such as 125 counts as 3.
      return int_num(ctx, text_of(ctx, v, env)->len, env);
    }
    case 15:
    case 16:
      need(1, 1);
      return case_map(ctx, arg(ctx, f, 0, cu, env), fn == 16, env);
    case ZFN_INSTR:
    case 31: {
      need(2, 4);
      QVAL *a = arg(ctx, f, 0, cu, env);
      QVAL *b = arg(ctx, f, 1, cu, env);
      // After the swap a is the text and b the string searched for in both functions, so the rest
      // of the case is shared. Start and occurrence both default to 1.
      if (fn == 31) {
        QVAL *t = a;  // LOCATE(search, text)
        a = b;
        b = t;
      }
      const int start = na > 2 ? QFM2INT(mb, arg(ctx, f, 2, cu, env), env) : 1;
      const int occ = na > 3 ? QFM2INT(mb, arg(ctx, f, 3, cu, env), env) : 1;
      if (a->len == 0 || b->len == 0) return null_of(ctx, QDT_NUM, env);
      a = text_of(ctx, a, env);
      b = text_of(ctx, b, env);
      return int_num(ctx,
                     QFNINST(reinterpret_cast<const char *>(a->data), a->len, reinterpret_cast<const char *>(b->data),
                             b->len, start, occ),
                     env);
    }
    case 18:
    case 19: {
      need(2, 2);
      QVAL *t = arg(ctx, f, 0, cu, env);
      QVAL *n = arg(ctx, f, 1, cu, env);
      if (t->len == 0 || n->len == 0) return null_of(ctx, QDT_CHAR, env);
      t = text_of(ctx, t, env);
      int k = QFM2INT(mb, n, env);
      // The count is clamped to 0..len, because it is used both as a copy length and as an offset.
      // On 'abc' a count of 10 becomes 3; function 19 with a count of 2 starts at 3 - 2 = 1 and
      // returns 'bc'. A count of 0 gives length 0, that is a NULL.
      if (k < 0) k = 0;
      if (k > t->len) k = t->len;
      return alloc(ctx, QDT_CHAR, k, fn == 18 ? t->data : t->data + t->len - k, env);
    }
    case 21:
    case 22:
      need(1, 2);
      return QFNSTRP(mb, arg(ctx, f, 0, cu, env), na > 1 ? arg(ctx, f, 1, cu, env) : nullptr, fn == 22, ch, env);
    case 29:
      need(0, 0);
      return alloc(ctx, QDT_CHAR, static_cast<int>(std::strlen(ctx->user)), ctx->user, env);
    case 28:
      need(0, 0);
      return alloc(ctx, QDT_CHAR, static_cast<int>(std::strlen(ctx->dsname)), ctx->dsname, env);
    case ZFN_CONVERT: {
      need(2, 2);
      QVAL *v = arg(ctx, f, 0, cu, env);
      // The node is inspected before evaluation, since a ZN_DATATYPE describes a type and is no
      // expression that ZEXEVAL could handle.
      void *target = larr(ctx, f, 0)[1];
      int dty, pre, sca;
      if (target && kind(target) == ZN_DATATYPE) {
        // CAST(x AS type): the DATATYPE node's code, length and scale.
        dty = attr(target, 0);
        pre = attr(target, 1);
        sca = attr(target, 2);
        if (dty == QDT_CHAR) {
          QVAL *t = QFMTOCH(mb, QDT_CHAR, v, nullptr, ch, env);
          // The text is cut to the declared length only if it is longer and the length is
          // positive; shorter text is not padded.
          return t->len > pre && pre > 0 ? alloc(ctx, QDT_CHAR, pre, t->data, env) : t;
        }
        // A whole number of up to 10 digits is handled like an integer, which sends it to the
        // rounding below instead of the plain number conversion.
        if (dty == QDT_NUM && sca == 0 && pre <= 10) dty = QDT_INT;
      } else {
        // The target type arrives packed in one integer: the low byte is pre, the next sca, the
        // third dty. For example 0x02050A unpacks to dty 2, sca 5 and pre 10.
        const int packed = QFM2INT(mb, arg(ctx, f, 1, cu, env), env);
        dty = (packed >> 16) & 0xFF;
        pre = packed & 0xFF;
        sca = (packed >> 8) & 0xFF;
      }
      // Integer targets are rounded to 0 digits through QFNROUN.
      if (dty == QDT_INT || (dty == QDT_NUM && pre == 19 && sca == 0)) return QFNROUN(mb, v, 0, ch, env);
      if (dty == QDT_CHAR) return QFMTOCH(mb, QDT_CHAR, v, nullptr, ch, env);
      if (dty == QDT_DATE) return ZUTTODA(ctx, v, ch, env);
      return QFMTONU(mb, v, nullptr, ch, env);
    }
    case 32:
      need(1, 1);
      return QFNTRNC(mb, arg(ctx, f, 0, cu, env), ch, env);
    case ZFN_CASE: {
      // WHEN cond THEN value pairs and an optional ELSE.
      need(2, 32767);
      int i = 0;
      // Conditions are tried in order and only the result of the first one that is exactly 1 is
      // evaluated; false and unknown both move on. An odd argument count leaves the last one as
      // the ELSE, otherwise the result is NULL.
      for (; i + 1 < na; i += 2)
        if (ZEXTRUE(ctx, larr(ctx, f, 0)[i], cu, env) == 1) return arg(ctx, f, i + 1, cu, env);
      return i < na ? arg(ctx, f, i, cu, env) : null_of(ctx, QDT_CHAR, env);
    }
    case 35: {
      need(1, 1);
      QVAL *v = as_num(ctx, arg(ctx, f, 0, cu, env), env);
      if (v->len == 0) return v;
      QVAL *zero = int_num(ctx, 0, env);
      // A negative value is subtracted from zero, so -3 becomes 0 - (-3) = 3; others are returned
      // as converted.
      return ZEXCMP(ctx, v, zero, env) < 0 ? arith(ctx, ZN_SUB, zero, v, env) : v;
    }
    case 0: {
      need(1, 1);
      QVAL *v = as_num(ctx, arg(ctx, f, 0, cu, env), env);
      if (v->len == 0) return v;
      unsigned char r[QNUM_BUFLEN + 2];
      const int n = QINSQRT(v->data, v->len, r);
      if (n == QNUM_FAIL || n <= 0) QERR0(mb, QER_SQRTNEG, env);
      return num_of(ctx, r, n, env);
    }
    case 7: {
      need(1, 1);
      QVAL *t = text_of(ctx, arg(ctx, f, 0, cu, env), env);
      if (t->len == 0) return null_of(ctx, QDT_NUM, env);
      // Yields the code of the first byte only: 'Abc' gives 65.
      return int_num(ctx, t->data[0], env);
    }
    case 8: {
      need(1, 1);
      QVAL *v = arg(ctx, f, 0, cu, env);
      if (v->len == 0) return null_of(ctx, QDT_CHAR, env);
      // The cast keeps only the low 8 bits, so 321 gives the same character as 65.
      const unsigned char c = static_cast<unsigned char>(QFM2INT(mb, v, env));
      return alloc(ctx, QDT_CHAR, 1, &c, env);
    }
    case 12: {
      need(1, 1);
      QVAL *t = text_of(ctx, arg(ctx, f, 0, cu, env), env);
      auto *buf = static_cast<unsigned char *>(QMBALOC(mb, ch, t->len + 1, env));
      bool start = true;
      for (int i = 0; i < t->len; ++i) {
        unsigned char c = t->data[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        // A letter that starts a word is raised and the others are lowered. Digits continue a word
        // while any other byte ends it, so "o'neil 2nd" becomes "O'Neil 2nd": the quote sets start
        // again, but the 2 clears it before the n.
        if (letter) c = start ? (c >= 'a' ? c - 32 : c) : (c <= 'Z' ? c + 32 : c);
        start = !letter && !(c >= '0' && c <= '9');
        buf[i] = c;
      }
      return alloc(ctx, QDT_CHAR, t->len, buf, env);
    }
    case 23:
    case 24:
    case ZFN_NOW: {
      need(0, 0);
      // The clock is read at each evaluation, so two uses in one statement can differ. The local
      // time is written as 14 digits, matching the mask below, and parsed by the same routine that
      // reads date text; function 23 passes 4 as the length and the others 7.
      const time_t now = std::time(nullptr);
      struct tm tmv;
      localtime_r(&now, &tmv);
      char text[32];
      const int n = static_cast<int>(std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &tmv));
      unsigned char d[16];
      const int dl = QCVS2D(d, fn == 23 ? 4 : 7, "YYYYMMDDHHMISS", 14, text, n);
      return alloc(ctx, QDT_DATE, dl, d, env);
    }
    case 26: {
      need(1, 1);
      QVAL *v = QFMTODA(mb, arg(ctx, f, 0, cu, env), nullptr, ch, env);
      if (v->len == 0) return null_of(ctx, QDT_CHAR, env);
      char text[160];
      // The name may come back filled with blanks, so the loop below drops them before the value
      // is built.
      int n = QCVD2S(v->data, v->len, "DAY", 3, text);
      while (n > 0 && text[n - 1] == ' ') --n;
      return alloc(ctx, QDT_CHAR, n, text, env);
    }
    case 27: {
      need(1, 1);
      QVAL *v = QFMTODA(mb, arg(ctx, f, 0, cu, env), nullptr, ch, env);
      if (v->len == 0) return null_of(ctx, QDT_NUM, env);
      // The hour is the fifth byte of a date of 7 bytes or more, plus one.
      const unsigned char *bytes = reinterpret_cast<const unsigned char *>(v) + QVAL_HDR;
      // A date of fewer than 7 bytes is given hour 0; otherwise a stored byte of 15 means hour 14.
      return int_num(ctx, v->len >= 7 ? bytes[4] - 1 : 0, env);
    }
    case 33: {
      need(1, 1);
      char text[160];
      QDADUMP(arg(ctx, f, 0, cu, env), text, nullptr);
      const int n = static_cast<int>(std::strlen(text));
      // The description is cut to at most 78 characters.
      return alloc(ctx, QDT_CHAR, n < 78 ? n : 78, text, env);
    }
    case 36:
    case 37:
    case 38: {
      need(2, 2);
      QVAL *a = arg(ctx, f, 0, cu, env);
      QVAL *b = arg(ctx, f, 1, cu, env);
      if (a->len == 0 || b->len == 0) return null_of(ctx, QDT_NUM, env);
      const unsigned x = static_cast<unsigned>(QFM2INT(mb, a, env));
      const unsigned y = static_cast<unsigned>(QFM2INT(mb, b, env));
      // The bits are combined as unsigned and turned back into a signed integer, so a result with
      // the top bit set is negative: -1 | 0 gives -1, not 4294967295. For 6 and 3 the three
      // functions give 2, 7 and 5.
      const unsigned r = fn == 36 ? (x & y) : fn == 37 ? (x | y) : (x ^ y);
      return int_num(ctx, static_cast<int>(r), env);
    }
    case 39: {
      need(2, 3);
      QVAL *t = arg(ctx, f, 0, cu, env);
      if (t->len == 0) return null_of(ctx, QDT_CHAR, env);
      t = text_of(ctx, t, env);
      QVAL *w = text_of(ctx, arg(ctx, f, 1, cu, env), env);
      // Without a third argument the replacement is empty, so every occurrence is removed.
      QVAL *r = na > 2 ? text_of(ctx, arg(ctx, f, 2, cu, env), env) : null_of(ctx, QDT_CHAR, env);
      // An empty search string must be caught here: below, its length is a divisor, and the loop
      // would match it without moving forward.
      if (w->len == 0) return t;
      // Every occurrence, left to right, not overlapping.
      const int most = t->len / w->len * (r->len > w->len ? r->len : w->len) + t->len + 1;
      auto *buf = static_cast<unsigned char *>(QMBALOC(mb, ch, most, env));
      int k = 0;
      for (int i = 0; i < t->len;) {
        // The length test must come first so that memcmp does not read past the end of the text.
        if (i + w->len <= t->len && std::memcmp(t->data + i, w->data, w->len) == 0) {
          std::memcpy(buf + k, r->data, r->len);
          k += r->len;
          i += w->len;
        } else {
          buf[k++] = t->data[i++];
        }
      }
      if (k > 65535) QERR1(mb, 42, "65535", env);
      return alloc(ctx, QDT_CHAR, k, buf, env);
    }
    case 40: {
      need(1, 1);
      QVAL *t = text_of(ctx, arg(ctx, f, 0, cu, env), env);
      auto *buf = static_cast<unsigned char *>(QMBALOC(mb, ch, t->len + 1, env));
      // The order is reversed byte by byte, so a character stored in several bytes does not stay
      // intact.
      for (int i = 0; i < t->len; ++i) buf[i] = t->data[t->len - 1 - i];
      return alloc(ctx, QDT_CHAR, t->len, buf, env);
    }
    default:
      QERR1(mb, 51, fn >= 0 && fn < 44 ? "built-in" : "?", env);
      return nullptr;
  }
}

// The column record of a column id among the cursor's tables.
void *col_by_cui(ZCU *cu, int cui) {
  // Only this cursor's own tables are searched, not those of its parents; a column of an enclosing
  // query is reached through a ZN_SCOPE node, which switches the cursor first.
  for (int q = 0; q < cu->NTB; ++q) {
    ZCUTAB *t = cu->tabs[q];
    for (int c = 0; c < t->NCO; ++c)
      if (QNOATTR(t->cols[c])[ZDR_CUI] == cui) return t->cols[c];
  }
  return nullptr;
}

// Reads a column from one of two places: while fgrp is set, a grouping column comes from the
// group's row; everything else comes from the table's row buffer.
QVAL *column(ZCTX *ctx, void *rec, ZCU *cu, QMBENV env) {
  ZPL *g = cu->fgrp;
  if (g) {
    // Over a group a grouping column is read from the group's row.
    for (int i = 0; i < g->ngc; ++i) {
      void *gc = g->gcols[i];
      // A grouping column may be held as a reference by id or as the column record itself.
      // References are resolved first; then the same record, or one with the same table and column
      // numbers, counts as a match.
      if (gc && kind(gc) == ZN_COLREF) gc = col_by_cui(cu, attr(gc, 0));
      if (gc == rec || (gc && kind(gc) == ZN_XDATAREF && attr(gc, ZDR_QNO) == attr(rec, ZDR_QNO) &&
                        attr(gc, ZDR_CNO) == attr(rec, ZDR_CNO)))
        return g->row[i];
    }
  }
  QVAL *v = ZEXCOLV(cu, attr(rec, ZDR_QNO), attr(rec, ZDR_CNO));
  if (!v) QERR1(&ctx->mb, QER_INTERNAL, "ZEXEVAL: Unknown column", env);
  return v;
}

}  // namespace

// Returns null for a table or column number out of range and for a table without a buffer;
// column() turns that into an error. The result points into the row buffer, so it must be copied
// if it is to outlast the current row.
QVAL *ZEXCOLV(ZCU *cu, int qno, int cno) {
  if (qno < 0 || qno >= cu->NTB) return nullptr;
  ZCUTAB *t = cu->tabs[qno];
  if (!t->buf || cno < 0 || cno >= t->NCO) return nullptr;
  return reinterpret_cast<QVAL *>(t->buf + QNOATTR(t->cols[cno])[ZDR_BOF]);
}

// Turns a value into a date, with text read by the connection's masks. A value that is already a
// date is returned itself rather than copied, so the caller must not change the result or assume
// it is on the chain.
QVAL *ZUTTODA(ZCTX *ctx, const QVAL *v, QMEHEAP **chain, QMBENV env) {
  QMBCTX *mb = &ctx->mb;
  const int from = code(v->dty);
  if (from == QDT_DATE) return const_cast<QVAL *>(v);
  if (v->len == 0) return QDAALOC(mb, chain, QDT_DATE, 0, nullptr, env);
  if (from != QDT_CHAR && from != QDT_TOCHAR) return QFMTODA(mb, v, nullptr, chain, env);
  const char *t = reinterpret_cast<const char *>(v->data);
  int a = 0;
  while (a < v->len && t[a] == ' ') ++a;
  const char *s = t + a;
  int len = v->len - a;
  unsigned char out[16];
  int n = 0;
  // The second character tells an escape such as {d '...'} or {ts '...'} from ordinary text; the
  // letter must follow the brace directly and may be in either case.
  const char lead = len >= 2 ? static_cast<char>(std::tolower(static_cast<unsigned char>(s[1]))) : 0;
  if (len >= 2 && s[0] == '{' && (lead == 'd' || lead == 't')) {
    // An ODBC escape written as data: the part between its quotes, read
    // by the ODBC forms.
    static const char *const kOdbc[4] = {"YYYY-MM-DD HH:MI:SS", "YYYY-MM-DD", "HH:MI:SS",
                                         "YYYY-MM-DD HH:MI:SS.UUUUUU"};
    const char *q1 = static_cast<const char *>(std::memchr(s, '\'', static_cast<size_t>(len)));
    const char *q2 = q1 ? static_cast<const char *>(std::memchr(q1 + 1, '\'', static_cast<size_t>(s + len - q1 - 1)))
                        : nullptr;
    // If either quote is missing, n stays 0 and the text is rejected below. Otherwise the forms
    // are tried in order until one yields a positive length.
    if (q2)
      for (int i = 0; i < 4 && n <= 0; ++i)
        n = QCVS2D(out, 10, kOdbc[i], static_cast<int>(std::strlen(kOdbc[i])), q1 + 1,
                   static_cast<int>(q2 - q1 - 1));
  } else {
    // The first mask that fits wins, so the order of ctx->masks decides how an ambiguous text is
    // read. Empty mask slots are skipped.
    for (int i = 0; i < ZCTX_NMASKS && n <= 0; ++i) {
      const int ml = static_cast<int>(std::strlen(ctx->masks[i]));
      if (ml > 0) n = QCVS2D(out, 10, ctx->masks[i], ml, s, len);
    }
  }
  // The message shows the original text with its leading blanks; 21 is the length of the literal
  // that follows it.
  if (n <= 0) QERR2L(mb, QER_BADDATA, v->len, t, 21, "Default Datetime Mask", env);
  return QDAALOC(mb, chain, QDT_DATE, n, out, env);
}

// Converts a value for a comparison. A null pointer means that the pair of types is not
// convertible here, which is different from a NULL value. If the types already agree, the input
// itself is returned.
QVAL *ZEXCONV(ZCTX *ctx, const QVAL *v, int dty, QMBENV env) {
  QMBCTX *mb = &ctx->mb;
  const int from = code(v->dty);
  const int to = code(dty);
  if (from == to) return const_cast<QVAL *>(v);
  // A NULL converts to a NULL of any target type, even for pairs the switch below turns down.
  if (v->len == 0) return null_of(ctx, to, env);
  switch (to) {
    case QDT_CHAR:
      if (from == QDT_INT || from == QDT_NUM || from == QDT_DATE || from == QDT_TOCHAR)
        return QFMTOCH(mb, QDT_CHAR, v, nullptr, &ctx->rowchain, env);
      return nullptr;
    case QDT_NUM:
      if (from == QDT_INT || from == QDT_CHAR || from == QDT_DATE) return QFMTONU(mb, v, nullptr, &ctx->rowchain, env);
      return nullptr;
    case QDT_INT:
      // A number is never cut to an integer for a comparison; the integer
      // side is widened instead.
      if (from == QDT_CHAR) return QFMTOIB(mb, v, &ctx->rowchain, env);
      return nullptr;
    case QDT_DATE:
      // Text is read by the connection's date masks.
      if (from == QDT_CHAR) return ZUTTODA(ctx, v, &ctx->rowchain, env);
      if (from == QDT_NUM || from == QDT_INT) return QFMTODA(mb, v, nullptr, &ctx->rowchain, env);
      return nullptr;
    default:
      return nullptr;
  }
}

// Returns the order of two values, or -2 if either is NULL. Callers must deal with -2 before they
// look at the sign.
int ZEXCMP(ZCTX *ctx, const QVAL *a, const QVAL *b, QMBENV env) {
  if (a->len == 0 || b->len == 0) return -2;
  // With blankcmp set, trailing blanks do not count between two texts: 'ab  ' equals 'ab'. If the
  // common part is equal the shorter text sorts first, so 'ab' is below 'abc'.
  if (ctx->blankcmp && code(a->dty) == QDT_CHAR && code(b->dty) == QDT_CHAR) {
    int la = a->len, lb = b->len;
    while (la > 0 && a->data[la - 1] == ' ') --la;
    while (lb > 0 && b->data[lb - 1] == ' ') --lb;
    const int n = la < lb ? la : lb;
    const int c = std::memcmp(a->data, b->data, static_cast<size_t>(n));
    if (c) return c < 0 ? -1 : 1;
    return la < lb ? -1 : la > lb;
  }
  // Characters against numbers compare as numbers.
  if (code(a->dty) == QDT_CHAR && (code(b->dty) == QDT_NUM || code(b->dty) == QDT_INT))
    a = QFMTONU(&ctx->mb, a, nullptr, &ctx->rowchain, env);
  else if (code(b->dty) == QDT_CHAR && (code(a->dty) == QDT_NUM || code(a->dty) == QDT_INT))
    b = QFMTONU(&ctx->mb, b, nullptr, &ctx->rowchain, env);
  // This must follow the text step: comparing '10' with the integer 9 first makes '10' a number,
  // and only then is the 9 widened to match, so 10 is greater.
  if (code(a->dty) == QDT_INT && code(b->dty) == QDT_NUM) a = QFMTONU(&ctx->mb, a, nullptr, &ctx->rowchain, env);
  if (code(b->dty) == QDT_INT && code(a->dty) == QDT_NUM) b = QFMTONU(&ctx->mb, b, nullptr, &ctx->rowchain, env);
  return QCVCMP(&ctx->mb, a, b, conv_cb, env);
}

// Evaluates a node as a condition: 1 true, 0 false, -1 unknown. A missing condition counts as
// true, so an absent filter lets every row through.
int ZEXTRUE(ZCTX *ctx, void *n, ZCU *cu, QMBENV env) {
  if (!n) return 1;
  const int k = kind(n);
  switch (k) {
    case ZN_AND: {
      const int a = ZEXTRUE(ctx, kid(ctx, n, 0), cu, env);
      // A false left side settles AND without evaluating the right side. An unknown one does not,
      // since a false right side still makes the result 0.
      if (a == 0) return 0;
      const int b = ZEXTRUE(ctx, kid(ctx, n, 1), cu, env);
      if (b == 0) return 0;
      return a == 1 && b == 1 ? 1 : -1;
    }
    case ZN_OR: {
      const int a = ZEXTRUE(ctx, kid(ctx, n, 0), cu, env);
      // The mirror of AND: true on the left settles OR, while unknown still needs the right side.
      if (a == 1) return 1;
      const int b = ZEXTRUE(ctx, kid(ctx, n, 1), cu, env);
      if (b == 1) return 1;
      return a == 0 && b == 0 ? 0 : -1;
    }
    case ZN_NOT: {
      const int a = ZEXTRUE(ctx, kid(ctx, n, 0), cu, env);
      return a < 0 ? -1 : !a;
    }
    case ZN_LES: case ZN_LEQ: case ZN_EQU: case ZN_NEQ: case ZN_GRT: case ZN_GEQ: {
      void *r = kid(ctx, n, 1);
      QVAL *a = ZEXEVAL(ctx, kid(ctx, n, 0), cu, env);
      // IS [NOT] NULL is "=" or "<>" with a NULL constant: the NULL rule.
      if (r && (kind(r) == ZN_ANY || kind(r) == ZN_ALL)) return quantified(ctx, k, a, r, cu, env);
      return compare_truth(ctx, k, a, ZEXEVAL(ctx, r, cu, env), env);
    }
    case ZN_LIKE:
      return like_truth(ctx, n, cu, env);
    case ZN_IN:
      return in_truth(ctx, n, cu, env);
    case ZN_EXISTS: {
      void *s = kid(ctx, n, 0);
      if (!s || kind(s) != ZN_SUBQUERY) QERR1(&ctx->mb, QER_INTERNAL, "ZEXEVAL: Expected a sub-query", env);
      // Fetching a single row from a restarted cursor is enough; its columns are not looked at.
      return sub_row(ctx, subq(ctx, s, cu, env), true, env);
    }
    default: {
      QVAL *v = ZEXEVAL(ctx, n, cu, env);
      if (v->len == 0) return 0;  // a NULL is false
      if (code(v->dty) == QDT_INT) return get_int(v) != 0;
      // A number equal to zero is the single byte QNUM_ZERO; any other number is true. Text and
      // dates are not accepted as conditions and raise an error.
      if (code(v->dty) == QDT_NUM) return !(v->len == 1 && v->data[0] == QNUM_ZERO);
      QERR0(&ctx->mb, 49, env);
      return 0;
    }
  }
}

// Evaluates a node to a value. The result may be shared storage, such as a constant in the tree, a
// bound parameter or a row buffer, so callers treat it as read-only and build new values on the
// row chain.
QVAL *ZEXEVAL(ZCTX *ctx, void *n, ZCU *cu, QMBENV env) {
  if (!n) QERR1(&ctx->mb, QER_INTERNAL, "ZEXEVAL: Unexpected nil pointer", env);
  const int k = kind(n);
  switch (k) {
    case QNO_CONST:
      // A constant's value is stored inside its node starting at dty, so that part of the node is
      // returned in place as a QVAL.
      return reinterpret_cast<QVAL *>(&static_cast<QNOCONST *>(n)->dty);
    case ZN_XDATAREF:
      return column(ctx, n, cu, env);
    case ZN_COLREF: {
      void *rec = col_by_cui(cu, attr(n, 0));
      if (!rec) QERRI(&ctx->mb, 32, 1, attr(n, 0), 0, 0, env);
      return column(ctx, rec, cu, env);
    }
    case ZN_OUTCOL: {
      const int i = attr(n, 0);
      // Output columns can be read only while the cursor has frow set; fncol bounds the index.
      if (!cu->frow || i < 0 || i >= cu->fncol) QERR1(&ctx->mb, QER_INTERNAL, "ZEXEVAL: Output column out of range", env);
      return cu->frow[i];
    }
    case ZN_ALIAS:
      return ZEXEVAL(ctx, kid(ctx, n, 1), cu, env);
    case ZN_PARM: {
      ZCU *t = top(cu);
      const int i = attr(n, 0);
      if (i < 0 || i >= t->nparms || !t->parms[i]) QERR1(&ctx->mb, QER_INTERNAL, "ZEXEVAL: Parameter not bound", env);
      return static_cast<QVAL *>(t->parms[i]);
    }
    case ZN_SCOPE: {
      ZCU *c = cu;
      // Climbs as many parents as the node says, stopping at the outermost cursor, and evaluates
      // the inner expression there, so its columns and subqueries resolve against that cursor.
      for (int lev = attr(n, 0); lev > 0 && c->parent; --lev) c = c->parent;
      return ZEXEVAL(ctx, kid(ctx, n, 0), c, env);
    }
    case ZN_SUBQUERY: {
      ZCU *sub = subq(ctx, n, cu, env);
      // A subquery used as a value restarts on each evaluation and gives the first column of its
      // first row, or a NULL if there is no row.
      if (!sub_row(ctx, sub, true, env)) return null_of(ctx, QDT_CHAR, env);
      return sub_value(ctx, sub, env);
    }
    case ZN_ADD: case ZN_SUB: case ZN_MUL: case ZN_DIV:
      // C++ does not fix the order in which these two operands are evaluated, so neither may
      // depend on the other having run.
      return arith(ctx, k, ZEXEVAL(ctx, kid(ctx, n, 0), cu, env), ZEXEVAL(ctx, kid(ctx, n, 1), cu, env), env);
    case ZN_CONCAT: {
      QVAL *a = text_of(ctx, ZEXEVAL(ctx, kid(ctx, n, 0), cu, env), env);
      QVAL *b = text_of(ctx, ZEXEVAL(ctx, kid(ctx, n, 1), cu, env), env);
      const int len = a->len + b->len;
      // The limit is checked before the buffer is allocated. There is no NULL test: an operand
      // whose text has length 0 simply adds no bytes.
      if (len > 65535) QERR1(&ctx->mb, 42, "65535", env);
      auto *buf = static_cast<unsigned char *>(QMBALOC(&ctx->mb, &ctx->rowchain, len + 1, env));
      std::memcpy(buf, a->data, a->len);
      std::memcpy(buf + a->len, b->data, b->len);
      return alloc(ctx, QDT_CHAR, len, buf, env);
    }
    case ZN_MINUS: {
      QVAL *v = ZEXEVAL(ctx, kid(ctx, n, 0), cu, env);
      // Going through int_arith covers the one integer whose negation does not fit: -2147483648
      // becomes the number 2147483648. A NULL and other types go to arith.
      if (code(v->dty) == QDT_INT && v->len) return int_arith(ctx, ZN_SUB, 0, get_int(v), env);
      return arith(ctx, ZN_SUB, int_num(ctx, 0, env), v, env);
    }
    case ZN_ABS: {
      QVAL *v = ZEXEVAL(ctx, kid(ctx, n, 0), cu, env);
      if (v->len == 0) return v;
      if (code(v->dty) == QDT_INT) {
        const long long x = get_int(v);
        // Adding 0 changes nothing but applies int_arith's range test, so the absolute value of
        // -2147483648 comes back as a number.
        return int_arith(ctx, ZN_ADD, x < 0 ? -x : x, 0, env);
      }
      QVAL *zero = int_num(ctx, 0, env);
      return ZEXCMP(ctx, v, zero, env) < 0 ? arith(ctx, ZN_SUB, zero, v, env) : v;
    }
    case ZN_BUILTIN:
      return builtin(ctx, n, cu, env);
    case ZN_LES: case ZN_LEQ: case ZN_EQU: case ZN_NEQ: case ZN_GRT: case ZN_GEQ: case ZN_AND: case ZN_OR:
    case ZN_NOT: case ZN_LIKE: case ZN_IN: case ZN_EXISTS:
      // A condition used as a value yields the number 1 or 0, or a NULL if unknown. ZEXTRUE in
      // turn calls ZEXEVAL for kinds it does not know, so a new condition kind must be added in
      // both switches.
      return truth_value(ctx, ZEXTRUE(ctx, n, cu, env), env);
    default:
      QERR2(&ctx->mb, 53, k >= 0 && k < ZN_NKINDS ? ZNMDA[k] : "?", "ZEXEVAL", env);
      return nullptr;
  }
}
