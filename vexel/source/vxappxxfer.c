/* The file transfer (extended call 42): a local file sent to the server
 * or received from it in blocks, one request per acknowledgement interval
 * (the countdown in the request's pbrva, kept by sndblk and rcvblk). The
 * communication buffer grows for the blocks and gets its size back at
 * the end. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "internal/vxappx.h"
#include "internal/vxcopy.h"
#include "internal/vxlocal.h"
#include "vexel/vxatrd.h"
#include "vexel/vxcrt.h"
#include "vexel/vxext.h"
#include "vexel/vxfcp.h"
#include "vexel/vxsmall.h"

enum { V1_SIZE = 48 }; /* a version-1 block: without xfrufn and xfrudt */

VX_API int32_t vxTransferFile(vxxfrfil *pxfr) {
  if (!pxfr) return 540;
  /* a version-1 block is read through a version-2 copy; a version-2
   * block is the one the callbacks see */
  vxxfrfil v2, *x = pxfr;
  if (pxfr->ver == 1) {
    if (pxfr->mode > 255) return 446;
    memset(&v2, 0, sizeof v2);
    memcpy(&v2, pxfr, V1_SIZE);
    v2.ver = 2;
    x = &v2;
  }
  int16_t e = CheckTransferFileParams(x);
  if (e) return e;
  size_t sl = strlen(x->srcnam), dl = strlen(x->dstnam);
  if (sl + dl + 2 > 0x7fff) return 749; /* the length travels in 16 bits */
  char *names = malloc(sl + dl + 2);
  if (!names) return 82;
  memcpy(names, x->srcnam, sl + 1);
  memcpy(names + sl + 1, x->dstnam, dl + 1);
  sepblk b = {x->ver, x->mode, x->blksiz, (int32_t)(sl + dl + 2)};
  int32_t r = vxSEPLNG(42, &b, names, x);
  free(names);
  return r;
}

/* ---- the buffer ------------------------------------------------------------------- */

/* A TCP connection's buffer replaced by one of size bytes (its contents
 * kept as far as they fit); 82 without memory. */
static int16_t resize_buffer(vxgvars *g, int32_t size) {
  lqmsg *q = g->svxlqmsg;
  if (!q || q->lrsvd) return 0; /* shared memory keeps its area */
  if (q->lsize == size && g->svxusrlen == size) return 0;
  unsigned char *nb = calloc(1, (size_t)size + 1);
  if (!nb) return 82;
  int32_t keep = q->lsize < size ? q->lsize : size;
  if (g->svxusrbuf && keep > 0) memcpy(nb, g->svxusrbuf, (size_t)keep);
  free(g->svxusrbuf);
  g->svxusrbuf = q->lctusrbuf = nb;
  q->lsize = g->svxusrlen = size;
  return 0;
}

/* Room for data after the offset in the buffer as it is. */
static int32_t room_after(vxgvars *g, int32_t off) {
  lqmsg *q = g->svxlqmsg;
  int32_t cap = q->lsize < g->svxusrlen || !g->svxusrlen ? q->lsize : g->svxusrlen;
  return cap - off;
}

/* ---- the request data ----------------------------------------------------------------- */

int16_t vx_xfer_pack(vxgvars *g, reqpb *pb, void *ptr1, vxpieces *pc) {
  SrvrGbls *G = g->scommGbls[0];
  if (!ptr1) return 540;
  if (!G || !G->xfrinit) {
    /* the name block: source, zero, destination, zero */
    pc->ref[0] = ptr1, pc->len[0] = pb->pbfl32;
    return 0;
  }
  /* a piece the transfer read into the buffer at the input offset */
  if (pb->pbsz < 0 || pb->pbsz > room_after(g, g->svxinpoff)) return 749;
  pc->ref[0] = ptr1, pc->len[0] = pb->pbsz;
  G->xfrcurbytes += pb->pbsz;
  return 0;
}

/* ---- the conversation ------------------------------------------------------------------ */

static int16_t request(vxgvars *g, SrvrGbls *G, reqpb *pb, rsppb *rb, void *data) {
  /* the block's version goes with the first request alone */
  if (G->xfrinit) g->svxhghwrd = 0;
  int16_t e = sndblk(G, pb, data, 42, g);
  if (!e) e = rcvblk(G, pb->pbfn, rb, pb, NULL, NULL, g);
  return e;
}

/* The reply data that arrived, at most the block size. */
static int32_t delivered(vxgvars *g, const rsppb *rb, int32_t bs) {
  lqmsg *q = g->svxlqmsg;
  int32_t n = q->lmlen[3];
  if (rb->qbsz >= 0 && rb->qbsz < n) n = rb->qbsz;
  if (n > bs) n = bs;
  return n > 0 ? n : 0;
}

/* Sending: the next piece into the buffer at the input offset; its
 * length, or -1 with the status set. */
static int32_t next_piece(vxgvars *g, SrvrGbls *G, vxxfrfil *x, const char *src, FILE **pfp,
                          int32_t want, int16_t *status, int16_t *sys) {
  unsigned char *at = (unsigned char *)g->svxusrbuf + g->svxinpoff;
  if ((x->mode & 0x40) && x->xfrfnc) {
    int32_t n = want;
    int32_t r = x->xfrfnc(x, at, &n);
    if (r) return *status = (int16_t)r, -1;
    return n < 0 ? 0 : n > want ? want : n;
  }
  if (!*pfp) {
    *pfp = fopen(src, "rb");
    if (!*pfp) return *sys = (int16_t)errno, *status = 871, -1;
    struct stat st;
    if (fstat(fileno(*pfp), &st) != 0) return *sys = (int16_t)errno, *status = 1016, -1;
    G->xfrtotbytes = st.st_size;
  }
  size_t n = fread(at, 1, (size_t)want, *pfp);
  if (n < (size_t)want && ferror(*pfp)) return *sys = (int16_t)errno, *status = 873, -1;
  return (int32_t)n;
}

/* Progress of a send: the per cent done for the callback. */
static int32_t progress(SrvrGbls *G, vxxfrfil *x) {
  if (!(x->mode & 0x100) || !x->xfrufn || !x->xfrudt) return 0;
  int64_t pct = G->xfrtotbytes ? G->xfrcurbytes * 100 / G->xfrtotbytes : 100;
  int16_t v = (int16_t)(pct > 100 ? 100 : pct);
  memcpy((unsigned char *)x->xfrudt + 16, &v, 2);
  return ((vxxfrprg)x->xfrufn)(x, x->xfrudt);
}

int16_t vx_xfer_run(vxgvars *g, SrvrGbls *G, reqpb *pb, rsppb *rb, void *ptr1, void *ptr2) {
  vxxfrfil *x = ptr2;
  lqmsg *q = g->svxlqmsg;
  if (!G || !q || !x || !ptr1) return 540;
  const char *src = ptr1;
  size_t sl = strnlen(src, (size_t)(pb->pbfl32 > 0 ? pb->pbfl32 : 0));
  if ((int32_t)sl + 1 >= pb->pbfl32) return 540;
  const char *dst = src + sl + 1;
  int32_t mode = pb->pblg;
  int sending = (mode & 0x1) != 0;

  G->xfrcbsz = g->svxusrlen, G->xfrsbsz = g->svxsrvlen;
  G->xfrcurbytes = G->xfrtotbytes = 0;
  int32_t bs = pb->pbsz < 4096 ? 4096 : pb->pbsz;
  int16_t err = 0;
  if (sending) {
    /* the pieces take the largest message the server takes */
    if (!recommbuf(G, g->svxinpoff + bs, 0, g)) err = g->suerr_cod ? g->suerr_cod : 82;
    if (!err && g->svxsrvlen > room_after(g, 0)) err = resize_buffer(g, g->svxsrvlen);
    if (!err) {
      bs = room_after(g, g->svxinpoff);
      if (bs > g->svxsrvlen - g->svxinpoff) bs = g->svxsrvlen - g->svxinpoff;
    }
  } else {
    if (!recommbuf(G, 0, g->svxoutoff + bs, g)) err = g->suerr_cod ? g->suerr_cod : 82;
    if (!err && room_after(g, g->svxoutoff) < bs) err = resize_buffer(g, g->svxoutoff + bs);
    /* an area that could not grow carries smaller blocks */
    if (!err && room_after(g, g->svxoutoff) < bs) bs = room_after(g, g->svxoutoff);
    pb->pbol = bs;
  }
  if (bs <= 0 && !err) err = 749;
  int16_t status = 0, sys = 0;
  FILE *fp = NULL;
  if (!err) {
    pb->pbsz = bs;
    G->xfrmode = mode, G->xfrinit = 0;
    G->xfrackn = G->ntpProtocol == 100 && x->ackint > 1 ? x->ackint - 1 : 0;
    pb->pbrva = G->xfrackn;
    err = request(g, G, pb, rb, ptr1);
    G->xfrinit = 1;
  }
  int sent = 0;
  while (!err && !rb->qber && rb->qblg) {
    if (sending) {
      int32_t n = -1;
      if (sent && progress(G, x)) status = 1015;
      if (!status) n = next_piece(g, G, x, src, &fp, bs, &status, &sys);
      if (!status && n == 0) status = 101;
      int real = 0;
      if (status) {
        /* the status alone; the server's answer ends the transfer */
        pb->pblg = status, pb->pbrvb = sys, pb->pbsz = 0, pb->pbrva = 0;
        err = request(g, G, pb, rb, NULL);
        break;
      }
      pb->pblg = 0, pb->pbrvb = 0, pb->pbsz = n;
      if (n < bs) pb->pbrva = 0; /* a short piece is answered */
      real = pb->pbrva == 0;
      err = request(g, G, pb, rb, (unsigned char *)g->svxusrbuf + g->svxinpoff);
      if (real) pb->pbrva = G->xfrackn;
      sent = 1;
    } else {
      int32_t n = delivered(g, rb, bs), wrote = 0;
      status = vxClientRecvFile(x, dst, n, x->mode, &wrote);
      /* the empty block ends the file also when a block callback took it */
      if (!status && n == 0) status = 101;
      if (status && status != 101) {
        /* replies the server sent ahead of this one are dropped: they
         * follow only a full block, at most the rest of the interval */
        while (!err && pb->pbrva > 0 && rb->qblg && n == bs) {
          err = rcvblk(G, pb->pbfn, rb, pb, NULL, NULL, g);
          pb->pbrva--;
          n = delivered(g, rb, bs);
        }
        if (err) break;
      }
      if (status) pb->pbrva = 0; /* the status goes out at once */
      pb->pblg = status, pb->pbrvb = g->ssysiocod, pb->pbsz = 0;
      err = request(g, G, pb, rb, NULL);
      if (status) break;
    }
  }
  if (fp) fclose(fp);
  if (!sending && status != 101 && g->svxfilexfrfp) {
    /* the server ended without the empty block: the local file is
     * complete and is closed (a failure has closed it already) */
    int16_t r = vxClientRecvFile(x, dst, 0, x->mode, NULL);
    if (r != 101 && !status) status = r;
  }
  if (!err && !rb->qber && status && status != 101) rb->qber = status;
  if (!err && rb->qber) g->ssysiocod = rb->qbio;
  /* the buffer and the largest message size as before the transfer */
  int16_t re = resize_buffer(g, G->xfrcbsz);
  g->svxsrvlen = G->xfrsbsz;
  G->xfrmode = G->xfrinit = G->xfrackn = 0;
  G->xfrcbsz = G->xfrsbsz = 0;
  G->xfrtotbytes = G->xfrcurbytes = 0;
  return err ? err : re;
}
