// The binder: names of a normalised statement resolved against the data
// source's descriptions into table entries and column records.
#ifndef ZLR4_ZBI_H
#define ZLR4_ZBI_H

#include "middleware/engine/internal/zctx.h"

// Binding contexts of expressions (and access types of table references).
enum {
  ZBI_INDEX = 0,
  ZBI_WHERE = 1,
  ZBI_SELECT = 2,
  ZBI_NESTED = 4,
  ZBI_ORDER = 8,
  ZBI_TARGET = 16,
  ZBI_GROUPCOL = 34,
};
// Access types of a table reference.
enum { ZBI_ASELECT = 0, ZBI_AINSERT = 2, ZBI_AUPDATE = 4, ZBI_ADELETE = 8 };

// The data type of row identifiers: never assignable.
enum { ZBI_ROWID_DTY = 98 };

// Attribute numbers of a column record (XDATAREF).
enum { ZDR_BNO, ZDR_BOF, ZDR_QNO, ZDR_CNO, ZDR_CUI, ZDR_USE, ZDR_DTY, ZDR_DTO, ZDR_DTD, ZDR_MXL, ZDR_PRE,
       ZDR_SCA, ZDR_FLG };

// Binds node in the cursor with the binding context (access type for a
// table reference); returns the bound node, which may replace it.
void *ZBIMAIN(ZCTX *ctx, void *node, ZCU *cu, int bctx, QMBENV env);
// A table reference: the entry made from the data source's DESCRIBE.
void *ZBITAB(ZCTX *ctx, void *table, ZCU *cu, int describe_only, int access, QMBENV env);
// A column reference: a column record, a COLREF or a SCOPE node.
void *ZBICOL(ZCTX *ctx, void *col, ZCU *cu, int bctx, int level, QMBENV env);
// An expression bound in the context.
void *ZBIEXPR(ZCTX *ctx, void *expr, ZCU *cu, int bctx, QMBENV env);
// The keys of a table entry written to the log.
void ZUTKEYS(ZCTX *ctx, ZCU *cu, int entry);

#endif
