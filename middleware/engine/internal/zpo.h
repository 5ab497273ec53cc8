// Pre-optimisation of a bound statement: simple views and inline views
// merged into the statement that reads them.
#ifndef ZLR4_ZPO_H
#define ZLR4_ZPO_H

#include "middleware/engine/internal/zctx.h"

// Merges every view or inline view of the cursor's statement that is a
// projection of one table (with or without a filter) into the statement.
void ZPOMAIN(ZCTX *ctx, ZCU *cu, QMBENV env);

#endif
