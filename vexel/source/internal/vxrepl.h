/* What the replication units share: the instance switch, the extended
 * call, the agent's callbacks reached safely. */
#ifndef VEXEL_INTERNAL_VXREPL_H
#define VEXEL_INTERNAL_VXREPL_H

#include "internal/vxxcall.h"
#include "vexel/vxrepl.h"

/* Makes the connection's instance current (mode 1 or 2, else 749); 540
 * without agent state. */
int32_t ivxReplSwitchInst(vxCNXH *cnx, int32_t mode);

/* The largest change or batch a server may ask the reader to make room
 * for; a larger announced size is refused (749). */
#define VXREPL_MAXBUF (64 * 1024 * 1024)

/* Whether a change's declared lengths fit the v bytes of variable part
 * that arrived (for a record change: key, old key, images, schema id). */
int ivxReplChangeFits(const vxCHGB *chg, int64_t v);
/* A batch of got bytes: 0 and its entry count when the count and every
 * entry lie inside it, else 749. */
int32_t ivxReplCheckBatch(const unsigned char *b, int64_t got, int differ, int32_t *count);
/* The user statistics block of snapshot 26 and where its server task
 * number (slOWNR, 32 bits in the client's order) lies. */
#define VXGUMS_SIZE 576
#define VXGUMS_OWNR 0

void ivxReplPassOn(vxfilh *fh);
void ivxReplCloseAllHandles(vxfilh *fh);
/* The superfile host of a member name opened through the agent's list
 * (or found there); and a host closed and taken off the list. */
int32_t ivxReplOpenHost(_vxrastt *st, vxfilh *fh, const char *name, superfileHostListEntry_t **out);
void ivxReplCloseHost(_vxrastt *st, superfileHostListEntry_t *e);

#endif
