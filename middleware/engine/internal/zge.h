// The query optimiser: which predicates of a filter become key conditions
// of which table fetch, the order of a join's sources, disjunctions read
// as several key fetches whose rows are merged, and sorts a key already
// delivers. It works on the plan records while the plan generator builds
// them.
#ifndef ZLR4_ZGE_H
#define ZLR4_ZGE_H

#include "middleware/engine/internal/zpl.h"

// Operator codes of key conditions.
enum { ZK_LT = 0, ZK_LE = 1, ZK_EQ = 2, ZK_PREFIX = 3, ZK_GT = 4, ZK_GE = 5 };

// The permutation tables for 1 to 6 items: row r of n items lists, for
// every position, the index of the item placed there.
extern const int ZPMDA_FAC[7];
// The item at position pos of row r of the permutations of n items.
int ZPMDA(int n, int r, int pos);

// A filter just made over its source (a fetch or a join): its condition
// split into predicates, the OR expansion tried first (below a projection
// when project is set), else the trial search; the fetches get their key
// accesses. Returns the plan that replaces the filter: the filter itself,
// or its source when no predicate is left.
ZPL *ZGEFILT(ZCTX *ctx, ZPL *filter, bool project, ZCU *cu, QMBENV env);
// ZGEOROP: the OR expansion; true when the filter's source became a
// multi-key fetch. The predicates are stored into the filter either way.
bool ZGEOROP(ZCTX *ctx, void *cond, bool project, ZPL *filter, ZCU *cu, QMBENV env);
// ZGEPRE2: the trial search over the filter's predicates.
void ZGEPRE2(ZCTX *ctx, ZPL *filter, ZCU *cu, bool tmpindex, QMBENV env);
// ZGESORT: the sort, or the plan below it when a key gives its order.
ZPL *ZGESORT(ZCTX *ctx, ZPL *sort, ZCU *cu, QMBENV env);

#endif
