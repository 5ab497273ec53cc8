// Normalisation: the pass between parsing and binding that turns the
// parser's lists into arrays, merges and flattens filters and joins,
// collects aggregates into their groups and rewrites full outer joins,
// IN lists and concatenations.
#ifndef ZLR4_ZNO_H
#define ZLR4_ZNO_H

#include "middleware/engine/internal/zctx.h"

// The normalised form of a statement's node (the root, or a sub-statement).
void *ZNOMAIN(ZCTX *ctx, void *node, QMBENV env);
// The normalised expression; coll -1 leaves aggregates in place, 0 or more
// collects them into the context's list, each replaced by an OUTCOL
// numbered coll plus its position in the list.
void *ZNOEXPR(ZCTX *ctx, void *expr, int coll, QMBENV env);
// An array of the count nodes of the cell list, each normalised by
// ZNOEXPR with coll when norm is set; null for count 0.
void **ZNOBARR(ZCTX *ctx, int count, void *list, int norm, int coll, QMBENV env);
// A TABLE node with NUM 0 and the table name as its correlation name.
void *ZNOBTAB(ZCTX *ctx, void *db, void *owner, void *table, QMBENV env);
void *ZNOFIL(ZCTX *ctx, void *filter, QMBENV env);
void *ZNOGRP(ZCTX *ctx, void *group, QMBENV env);
void *ZNOPRJ(ZCTX *ctx, void *project, QMBENV env);

#endif
