/* Logon and logoff of a connection. */
#include <stdlib.h>

#include "internal/vxappx.h"
#include "internal/vxlocal.h"
#include "vexel/vxappx.h"

int16_t vx_logon_call(vxgvars *g, int16_t fn, int32_t filno, void *ptr1, int32_t *pl, void *ptr2,
                      int32_t *ps, int16_t mode) {
  (void)g, (void)fn, (void)filno, (void)ptr1, (void)pl, (void)ptr2, (void)ps, (void)mode;
  return 454; /* the logon exchange is not part of this client yet */
}

VX_API int32_t ntlogoff(void **slot, lqmsg *msg, vxgvars *state) {
  (void)state;
  SrvrGbls *G = slot ? *slot : NULL;
  if (msg && msg->lcommcmds && msg->lcommcmds->NpCLOSE) msg->lcommcmds->NpCLOSE(G, msg->lhdl);
  if (G) {
    if (G->com_cmds) {
      if (G->com_cmds->NpSTOP) G->com_cmds->NpSTOP(G);
      free(G->com_cmds);
    }
    free(G->srv_callBackCmds);
    free(G);
    *slot = NULL;
  }
  return 0;
}
