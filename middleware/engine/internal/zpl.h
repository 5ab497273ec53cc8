// The executable plan of a bound statement and the evaluation of its
// expressions. A plan is a tree of ZPL records carved from the statement
// chain; rows of tables live in their entries' row buffers, rows of
// projections, sorts, groups and unions are arrays of values.
#ifndef ZLR4_ZPL_H
#define ZLR4_ZPL_H

#include <cstdint>

#include "middleware/engine/internal/zctx.h"
#include "qm/qval.h"

// The description of an output column (what QDBCOLD carries).
struct ZDESC {
  int dty, dto, dtd, mxl, pre, sca, flg;
  const unsigned char *name;
  int namelen;
};

enum ZPKIND {
  ZP_FETCH, ZP_FILTER, ZP_JOIN, ZP_OJOIN, ZP_PROJECT, ZP_SORT, ZP_GROUP, ZP_UNION, ZP_RESTRICT,
  ZP_DELETE, ZP_UPDATE, ZP_INSERT, ZP_INSERT2, ZP_NOOP, ZP_SOURCE, ZP_DDL, ZP_MULTI
};

// One key condition: the value expression converted to the key column's
// data-type code, compared by the operator (ZK_* of zge.h); the predicate
// it came from.
struct ZKCOND {
  int dty;
  int op;
  void *expr;
  void *pred;
};

// The key access of a fetch: the key's index in the table entry, the first
// operator (-1 when any operator may extend it), the start list and the
// stop list (n1c 0: none), one condition per key column from the first.
struct ZKEY {
  int kno, fko, fks;
  int n0c, n1c;
  ZKCOND c0[16], c1[16];
};

struct QVMDESC;

struct ZPL {
  int kind;
  void *node;          // the bound node it was made from
  ZPL *in, *in2;       // inputs; OJOIN and UNION: left and right
  ZPL **srcs;          // JOIN: the sources in order
  int nsrc;
  int qno;             // FETCH, SOURCE and the writes: the table entry
  void *cond;          // FILTER: the condition
  // Row producers: the current row.
  int ncol;
  QVAL **row;
  // PROJECT: the items and their descriptions; the group whose row the
  // items read (through a FILTER), or null.
  void **items;
  ZDESC *desc;
  ZPL *grp;
  // SORT: keys (expressions, or -1-based positions into the row), their
  // directions, duplicates dropped; the rows stored.
  int nkeys;
  void **keys;
  int *keypos;         // >= 0: the key is that column of the row
  int *asc;
  bool unique;
  // The stored rows: one record of the sort's paged area per row, each
  // value (then each key) a value header and room for its maximum length
  // at voff/koff; the index of record numbers in sorted order; the current
  // row copied out into cur.
  QVMDESC *vm;
  int recsize;
  int *voff, *vmax, *koff, *kmax;
  std::int64_t *index;
  unsigned char *cur;
  // The compact form (COMPSORT over a projection): rows packed into pages
  // of the area, the index holding page * 65536 + offset (up to 32 bits
  // unsigned: 64-bit words, as a long of the i386 build does not hold
  // them); the page being filled and its free offset.
  bool compact;
  long page;
  int pagefree;
  int nrows, cap, pos;
  int state;           // SORT: 0 unsorted, 1 sorted; GROUP: 0, 1, 2; UNION: side; RESTRICT: skipped
  // GROUP: grouping columns (plain expressions of the group list), the
  // aggregates, their accumulators and counts, the input row waiting.
  int ngc, nagg;
  void **gcols;
  void **aggs;
  QVAL **acc;
  int *cnt;
  bool pending;
  int rowsin;
  // RESTRICT.
  int skip, top, done;
  // OJOIN: a right row was found for the current left row.
  bool matched;
  // FETCH: the key access, or null for a full read.
  ZKEY *key;
  // FILTER after the optimiser: its predicates (all must be true), or
  // null while cond is the one condition.
  void **preds;
  int npred;
  // MULTI (the fetches in srcs, one table entry): the row identifier's
  // offset and length in the entry's buffer, the identifiers returned so
  // far in sorted order.
  int rio, ril;
  unsigned char **seen;
  int nseen;
  // CREATE VIEW: the statement's text, kept with the plan.
  char *text;
  int textlen;
};

// The plan of a bound statement's root in its cursor (and of its
// subqueries), with the output descriptions.
void ZGEMAIN(ZCTX *ctx, ZCU *cu, QMBENV env);
// Runs the plan: 1 with a row (or the statement done), 0 at the end.
int ZEXMAIN(ZCTX *ctx, ZPL *p, ZCU *cu, QMBENV env);
// Resets the cursor's scans and states so that its plan runs afresh; the
// sorts' paged areas (and their paging files) are given back.
void ZEXINIT(ZCTX *ctx, ZCU *cu, QMBENV env);
// Gives back the paged areas of the plan's sorts.
void ZEXEOSC(ZCTX *ctx, ZPL *p, QMBENV env);
// The execution plan of the cursor (and its subqueries) into the log.
void ZUTPLAN(ZCTX *ctx, ZCU *cu, QMBENV env);
// The plan that the plan generator made (XSORT, XPROJECT, XFILTER, XFETCH
// and the others, inputs indented), as the "Executable" tree of TREE.
void ZEXTREE(ZCTX *ctx, ZCU *cu, int number);
// A 30-byte blank-padded name without its trailing blanks and a line
// break (the record files of RECORD).
void wrt_QNO_NAM(FILE *stream, const char *name);
// The description of an expression.
void ZGEEXPR(ZCTX *ctx, void *expr, ZCU *cu, ZDESC *d, QMBENV env);

// Expression evaluation: the value of an expression (in the row chain),
// and the truth of a condition (1 true, 0 false, -1 unknown).
QVAL *ZEXEVAL(ZCTX *ctx, void *expr, ZCU *cu, QMBENV env);
int ZEXTRUE(ZCTX *ctx, void *cond, ZCU *cu, QMBENV env);
// A value as a date: text by the connection's date masks in their order
// (an ODBC escape written as data by the ODBC forms), error 10 when none
// fits; other types by the date conversion.
QVAL *ZUTTODA(ZCTX *ctx, const QVAL *v, QMEHEAP **chain, QMBENV env);
// A value converted to another data-type code, or null when it cannot be.
QVAL *ZEXCONV(ZCTX *ctx, const QVAL *v, int dty, QMBENV env);
// Compares two values (-1, 0, 1); -2 when either is NULL.
int ZEXCMP(ZCTX *ctx, const QVAL *a, const QVAL *b, QMBENV env);
// The value of column cno of table entry qno of the cursor.
QVAL *ZEXCOLV(ZCU *cu, int qno, int cno);

// The fetch time limit: the alarm armed for seconds (0 disarms) only sets
// a flag, which the engine looks at whenever the data source returns.
void ZEXALARM(int seconds);
bool ZEXTIMEDOUT();

#endif
