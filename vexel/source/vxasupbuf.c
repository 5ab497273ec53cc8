/* The communication buffer's size on the server side: asked for in whole
 * packets before a message larger than the server's buffer is sent. */
#include <string.h>

#include "internal/vxappx.h"
#include "internal/vxlocal.h"
#include "vexel/vxcrt.h"

VX_API void *recommbuf(SrvrGbls *G, int32_t len, int32_t olen, vxgvars *g) {
  if (olen < 0) {
    g->suerr_cod = 634;
    return NULL;
  }
  int32_t want;
  if (g->svxsrvlen >= len) {
    if (g->svxsrvlen >= olen) return g->svxusrbuf;
    want = olen;
  } else {
    want = len > olen ? len : olen;
  }
  lqmsg *q = g->svxlqmsg;
  if (!q || !q->lhdl) terr(-5000);
  if (!q->lcommcmds->NpPACKSIZ || !q->lcommcmds->NpPACKSIZ(G, want, &want)) return NULL;
  reqpb pb;
  rsppb rb;
  memset(&pb, 0, sizeof pb);
  memset(&rb, 0, sizeof rb);
  rb.qblg2 = -1;
  pb.pbfn = 9922;
  pb.pbfl = -1;
  pb.pbsz = want;
  pb.pbna = vxfunc[194].numarg;
  pb.pbvr = vxi_apvr;
  /* The request itself fits any server buffer: it carries no data. */
  int32_t keep = g->svxsrvlen;
  g->svxsrvlen = 0x7fffffff;
  int16_t e = sndblk(G, &pb, NULL, 0, g);
  if (!e) e = rcvblk(G, pb.pbfn, &rb, &pb, NULL, NULL, g);
  g->svxsrvlen = keep;
  if (e || rb.qber) {
    if (!e) g->suerr_cod = rb.qber;
    return NULL;
  }
  g->svxsrvlen = rb.qbsz > 0 ? rb.qbsz : want;
  return g->svxusrbuf;
}
