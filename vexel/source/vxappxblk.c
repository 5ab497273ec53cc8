/* Request and reply messages: the byte-order primitives, the checksum, the
 * record-field rules, and sending a request and reading its reply through
 * the connection's pipe operations. The client's own order is least
 * significant byte first (flavour 2): blocks are laid out in it and turned
 * in place when the server works in the other order. */
#include <stdlib.h>
#include <string.h>

#include "internal/vxappx.h"
#include "internal/vxfile.h"
#include "internal/vxbytes.h"
#include "internal/vxlocal.h"
#include "vexel/vxatrd.h"
#include "vexel/vxcrt.h"

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the engine client's blocks assume a little-endian host (client flavour 2)"
#endif

#define VX_CLIENT_FLAVOUR 2
#define MAX_FILE_NUMBERS 1048576

VX_API void revbyt(void *tp, int32_t wrdcnt) {
  unsigned char *b = tp;
  for (int32_t i = 0; i < wrdcnt; i++, b += 2) {
    unsigned char t = b[0];
    b[0] = b[1], b[1] = t;
  }
}

VX_API void revwrd(void *tp, int32_t wrdcnt) {
  unsigned char *b = tp;
  for (int32_t i = 0; i < wrdcnt; i++, b += 4) {
    unsigned char t0 = b[0], t1 = b[1];
    b[0] = b[2], b[1] = b[3], b[2] = t0, b[3] = t1;
  }
}

VX_API void revlng(void *tp, int32_t n) {
  revbyt(tp, 2 * n);
  revwrd(tp, n);
}

int vx_order_differs(const vxgvars *g) {
  uint8_t mine = g->svx_uflvr ? g->svx_uflvr : VX_CLIENT_FLAVOUR;
  return g->svxsflvr[0] != 0 && g->svxsflvr[0] != mine;
}

/* Checksums need the long form: the short blocks have no checksum field. */
int vx_checksums_on(const vxgvars *g) { return g->svxhugflg && (g->svxsrvopt & 0x80); }

static uint32_t block_sum(const unsigned char *b, int words) {
  uint32_t s = 0;
  for (int i = 0; i < words; i++) s += vx_le16(b + 2 * i);
  return s ? s : 0x12345678u;
}

VX_API int32_t vxcomsum(void *block, int32_t reqflg) {
  unsigned char *b = block;
  vx_put_le32(b + (reqflg ? 36 : 44), block_sum(b, reqflg ? 18 : 22));
  return 0;
}

VX_API int32_t vxcomchk(void *block, int32_t reqflg) {
  const unsigned char *b = block;
  return vx_le32(b + (reqflg ? 36 : 44)) == block_sum(b, reqflg ? 18 : 22) ? 0 : 2;
}

VX_API int32_t vxGETHGH(void) {
  vxgvars *g = vxThrdGet();
  if (!g) return 0;
  int32_t hw = g->svxhghwrd;
  g->svxhghwrd = 0;
  return hw;
}

VX_API int32_t vxSETHGH(int32_t hw) {
  vxgvars *g = vxThrdGet();
  if (g) g->svxhghwrd = hw;
  return 0;
}

/* Field rules of record schemas, by type group (type / 8). */
static const signed char kFixedLen[32] = {0, 1, 1, 1, 2, 2, 4, 4, 4, 4, 4, 4, 8, 19, 0, 0,
                                          0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 0, 0};
static const signed char kSwapWidth[32] = {0, 0, 0, 0, 2, 2,  4,  4, 4, 4, 4, 4, 8, -2, 0, 8,
                                           0, 8, 0, 0, -2, -4, 2, 2, 2, 2, 0, 0, 8, 8, 0, 0};

VX_API int32_t dodaflen(int32_t ft, int32_t fl) {
  if (fl != 0) return fl;
  if (ft == 257) return 8;
  if (ft == 258) return 4;
  if (ft == 259) return 0;
  if (ft > 259 || ft < 0) return -749;
  if (ft < 106 || ft > 230 || ft == 143) return kFixedLen[ft / 8];
  if (ft == 177 || ft == 193 || ft <= 145) return -432;
  return 0;
}

VX_API uint32_t vxadjadr(int32_t alignment, int32_t fkind, uintptr_t fadr) {
  uint32_t tmask;
  if (fkind == 257) tmask = 7;
  else if (fkind == 258) tmask = 3;
  else if (fkind == 259) tmask = 0;
  else if (fkind > 259 || fkind < 0) return 0;
  else {
    uint32_t v = (uint32_t)fkind & 7;
    tmask = v == 0 || v == 2 ? 0 : v == 4 ? 7 : v;
  }
  uint32_t m = (uint32_t)(alignment - 1) & tmask;
  if (!m) return 0;
  uint32_t a = (uint32_t)(fadr & 15);
  return ((m + a) & ~m) - a;
}

VX_API int32_t vxadjfld(int32_t fkind, void *tp, int32_t flen) {
  if (fkind == 257 || fkind == 258 || fkind == 259) {
    revobj(tp, fkind == 257 ? 8 : 4);
    return 1;
  }
  if (fkind > 259 || fkind < 0) return 0;
  int w = kSwapWidth[fkind / 8];
  if (!w) return 0;
  int32_t width = (w < 0 || flen == 0) ? abs(w) : flen;
  if (fkind >= 177 && fkind <= 207) revbyt(tp, width / 2);
  else revobj(tp, width);
  return 1;
}

static int16_t rec(vxgvars *g, int err) {
  g->suerr_cod = (int16_t)err;
  return (int16_t)err;
}

/* The request block in the client's order, then turned for the server:
 * every 16-bit unit, then the halves of each 32-bit field. */
static void put_request(const vxgvars *g, reqpb *pb, unsigned char *b, int differ) {
  vx_put_le16(b + 0, (uint16_t)pb->pbfn), vx_put_le16(b + 2, (uint16_t)pb->pbfl);
  vx_put_le32(b + 4, (uint32_t)pb->pblg), vx_put_le32(b + 8, (uint32_t)pb->pbsz);
  vx_put_le32(b + 12, (uint32_t)pb->pbol);
  vx_put_le16(b + 16, (uint16_t)pb->pbmd), vx_put_le16(b + 18, (uint16_t)pb->pbvr);
  vx_put_le16(b + 20, (uint16_t)pb->pbna), vx_put_le16(b + 22, pb->pbmp);
  int huge = g->svxreqsiz >= 48;
  if (huge) {
    vx_put_le32(b + 24, (uint32_t)pb->pblg2), vx_put_le32(b + 28, (uint32_t)pb->pbrva);
    vx_put_le32(b + 32, (uint32_t)pb->pbrvb), vx_put_le32(b + 36, 0);
    vx_put_le32(b + 40, (uint32_t)pb->pbfl32), vx_put_le32(b + 44, (uint32_t)pb->pbmd32);
    if (vx_checksums_on(g)) {
      vxcomsum(b, 1);
      pb->pbchk = vx_le32(b + 36);
    }
  }
  if (differ) {
    revbyt(b, g->svxreqsiz / 2);
    revwrd(b + 4, 3);
    if (huge) revwrd(b + 24, 6);
  }
}

static void get_reply(const vxgvars *g, const unsigned char *src, rsppb *rb, int differ) {
  unsigned char b[56];
  int huge = g->svxrspsiz >= 56;
  memcpy(b, src, huge ? 56 : 32);
  if (differ) {
    revbyt(b, (huge ? 56 : 32) / 2);
    revwrd(b + 4, 4);
    revwrd(b + 28, 1);
    if (huge) revwrd(b + 32, 6);
  }
  rb->qbfn = (int16_t)vx_le16(b), rb->qbfl = (int16_t)vx_le16(b + 2);
  rb->qblg = (int32_t)vx_le32(b + 4), rb->qbrv = (int32_t)vx_le32(b + 8);
  rb->qbr3 = (int32_t)vx_le32(b + 12), rb->qbsz = (int32_t)vx_le32(b + 16);
  rb->qbsh = (int16_t)vx_le16(b + 20), rb->qber = (int16_t)vx_le16(b + 22);
  rb->qbef = (int16_t)vx_le16(b + 24), rb->qbio = (int16_t)vx_le16(b + 26);
  rb->qbat = vx_le32(b + 28);
  if (huge) {
    rb->qblg2 = (int32_t)vx_le32(b + 32), rb->qbrv2 = (int32_t)vx_le32(b + 36);
    rb->qbr32 = (int32_t)vx_le32(b + 40), rb->qbchk = vx_le32(b + 44);
    rb->qbfl32 = (int32_t)vx_le32(b + 48), rb->qbef32 = (int32_t)vx_le32(b + 52);
  }
}

static void put_seglen(unsigned char *hdr, int idx, int32_t len, int differ) {
  vx_put_le32(hdr + 4 * idx, (uint32_t)len);
  if (differ) revlng(hdr + 4 * idx, 1);
}

static const FNARRAY *row_of(int16_t fn) { return &vxfunc[(fn & 0xff) <= 231 ? fn & 0xff : 0]; }

/* The thread's local server (vx_local_server) and whether it holds the
 * reply to the request it served last. */
static _Thread_local struct {
  vxgvars *g;
  vxlocalsrv srv;
  int pending;
} t_local;

VX_API void vx_local_server(vxgvars *g, const vxlocalsrv *srv) {
  t_local.pending = 0;
  if (srv && srv->serve && srv->take) t_local.g = g, t_local.srv = *srv;
  else memset(&t_local, 0, sizeof t_local);
}

/* Whether a request of instance g may go to the local server: not one of
 * a transfer, whose acknowledgements the connection counts, nor one in
 * the other byte order or over shared memory, whose buffers the
 * connection's form decides. */
static int local_for(const vxgvars *g, const SrvrGbls *G, const lqmsg *q, int differ) {
  return t_local.g == g && t_local.srv.serve && !differ && !q->lrsvd && !(G && G->xfrmode);
}

/* local: the request may be served by the thread's local server. */
static int16_t send_block(SrvrGbls *G, reqpb *pb, void *ptr1, int32_t mode, vxgvars *g, int local) {
  lqmsg *q = g->svxlqmsg;
  if (G && (G->xfrmode & 0x2) && G->xfrinit && G->xfrackn) {
    if (pb->pbrva) {
      pb->pbrva--;
      return rec(g, 0);
    }
    pb->pbrva = G->xfrackn;
  }
  const FNARRAY *row = row_of(pb->pbfn);
  int high = (row->spltyp & 0x1000) && g->svxhugflg;
  int differ = vx_order_differs(g);
  if (row->inptyp > 63 || row->outtyp > 63 || !vx_kinds_built(pb->pbfn)) {
    if (high) g->svxhghwrd = 0;
    return rec(g, row->inptyp > 63 || row->outtyp > 63 ? 538 : 454);
  }
  if (!q || !q->lcommcmds || !q->lcommcmds->NpWRITE) return rec(g, 129);
  vxpieces pc;
  memset(&pc, 0, sizeof pc);
  if (!ptr1) {
    if ((pb->pbfn & 0xff) == 171 && mode == 70) return rec(g, 540);
  } else {
    int16_t e = vx_pack(g, pb, ptr1, mode, &pc);
    if (e) {
      free(pc.scratch);
      if (high) g->svxhghwrd = 0;
      return rec(g, e);
    }
  }
  pb->pbmp = g->svxrecur < 2 ? (uint16_t)(g->svxops & 0xe4) : 0;
  unsigned char *buf =
      recommbuf(G, pc.len[0] + g->svxinpoff + pc.len[1], pb->pbol + g->svxoutoff, g);
  if (!buf) {
    vx_unpack_input(g, pb, ptr1, &pc);
    free(pc.scratch);
    if (high) g->svxhghwrd = 0;
    return rec(g, g->suerr_cod ? g->suerr_cod : 82);
  }
  if (high) {
    pb->pblg2 = g->svxhghwrd;
    g->svxhghwrd = 0;
  } else if (g->sxtdopnmod && (pb->pbfn == 8394 || pb->pbfn == 9156 || pb->pbfn == 8545)) {
    pb->pblg2 = g->sxtdopnmod;
  }

  int32_t l0 = pc.len[0] > 0 ? pc.len[0] : 0, l1 = l0 && pc.len[1] > 0 ? pc.len[1] : 0;
  if (local && local_for(g, G, q, differ) &&
      t_local.srv.serve(t_local.srv.ctx, pb, pc.ref[0], l0, pc.ref[1], l1)) {
    t_local.pending = 1;
    vx_unpack_input(g, pb, ptr1, &pc);
    free(pc.scratch);
    return rec(g, 0);
  }
  /* Lay out block and pieces; what passes the buffer's capacity is written
   * from the caller's memory. Only one contiguous remainder can follow the
   * buffer, so two pieces that both pass it are joined in a scratch copy
   * (the bytes on the wire are the same). */
  int32_t cap = q->lsize < g->svxusrlen || !g->svxusrlen ? q->lsize : g->svxusrlen;
  memset(buf, 0, VX_MSGHDR);
  put_request(g, pb, buf + VX_MSGHDR, differ);
  int32_t T = g->svxreqsiz;
  put_seglen(buf, 0, T, differ);
  if (l0) put_seglen(buf, 1, pc.join ? l0 + l1 : l0, differ);
  if (l1 && !pc.join) put_seglen(buf, 2, l1, differ);
  int32_t room = cap - VX_MSGHDR - T;
  unsigned char *overflow = NULL, *joined = NULL;
  int32_t n0 = l0 < room ? l0 : room;
  if (n0 < 0) n0 = 0;
  /* a transfer piece read straight into the buffer is already in place */
  if (n0 && pc.ref[0] != buf + VX_MSGHDR + T) memcpy(buf + VX_MSGHDR + T, pc.ref[0], (size_t)n0);
  if (n0 < l0) {
    if (l1) {
      joined = malloc((size_t)(l0 - n0 + l1));
      if (!joined) {
        vx_unpack_input(g, pb, ptr1, &pc);
        free(pc.scratch);
        return rec(g, 82);
      }
      memcpy(joined, pc.ref[0] + n0, (size_t)(l0 - n0));
      memcpy(joined + (l0 - n0), pc.ref[1], (size_t)l1);
      overflow = joined;
    } else {
      overflow = pc.ref[0] + n0;
    }
  } else if (l1) {
    int32_t r1 = room - l0;
    int32_t n1 = l1 < r1 ? l1 : r1;
    memcpy(buf + VX_MSGHDR + T + l0, pc.ref[1], (size_t)n1);
    if (n1 < l1) overflow = pc.ref[1] + n1;
  }
  T += l0 + l1;
  int32_t written = 0;
  int32_t rc = q->lcommcmds->NpWRITE(G, q->lhdl, buf, cap, overflow, T + VX_MSGHDR, &written);
  int16_t err = rc == 0 ? (written > 0 ? 0 : 127) : rc == 128 ? 127 : (int16_t)rc;
  free(joined);
  vx_unpack_input(g, pb, ptr1, &pc);
  free(pc.scratch);
  return rec(g, err);
}

/* Grows both local file tables to n entries; 0 when memory runs out (the
 * old tables stay). */
static int grow_tables(vxgvars *g, int32_t n, void **plp) {
  if (n > MAX_FILE_NUMBERS) return 0;
  unsigned char *loc = calloc((size_t)n, 32), *aux = calloc((size_t)n, 64);
  if (!loc || !aux) {
    free(loc);
    free(aux);
    return 0;
  }
  int32_t old = g->svx_mxfil > 0 ? g->svx_mxfil : 0;
  if (g->shlocl) memcpy(loc, g->shlocl, (size_t)old * 32);
  if (g->shauxl) memcpy(aux, g->shauxl, (size_t)old * 64);
  if (plp && *plp && g->shlocl) {
    ptrdiff_t at = (unsigned char *)*plp - (unsigned char *)g->shlocl;
    if (at >= 0 && at < (ptrdiff_t)old * 32) *plp = loc + at;
  }
  free(g->shlocl);
  free(g->shauxl);
  vx_init_slots((LOCLFILE *)loc, (LOCLAUX *)aux, old, n);
  g->shlocl = loc, g->shauxl = aux, g->svx_mxfil = n;
  return 1;
}

VX_API int16_t sndblk(SrvrGbls *G, reqpb *pb, void *ptr1, int32_t mode, vxgvars *g) {
  return send_block(G, pb, ptr1, mode, g, 0);
}

/* local: the reply may be the one the local server kept for the request
 * send_block handed it. */
static int16_t receive_block(SrvrGbls *G, int16_t fn, rsppb *rb, reqpb *pb, void *outptr, void **plp,
                             vxgvars *g, int local) {
  if (G && (G->xfrmode & 0x1) && G->xfrinit && pb->pbrva) {
    pb->pbrva--;
    rb->qblg = 1;
    rb->qbfn = fn;
    return rec(g, 0);
  }
  lqmsg *q = g->svxlqmsg;
  if (!q || !q->lcommcmds || !q->lcommcmds->NpREAD || !g->svxusrbuf) return rec(g, 129);
  const FNARRAY *row = row_of(fn);
  int high = (row->spltyp & 0x2000) && g->svxhugflg;
  int differ = vx_order_differs(g);
  int32_t cap = q->lsize < g->svxusrlen || !g->svxusrlen ? q->lsize : g->svxusrlen;
  int32_t pbol = pb->pbol > 0 ? pb->pbol : 0;
  int32_t want = g->svxoutoff + pbol;
  /* Reply data past the buffer lands straight where it belongs in the
   * caller's area; without an area the reply must fit the buffer. */
  unsigned char *part2 = outptr && want > cap ? (unsigned char *)outptr + (cap - g->svxoutoff) : NULL;
  int32_t R = 0;
  const int taken = local && t_local.pending && t_local.g == g;
  if (taken) {
    /* The data lies where the message's would: the buffer past the reply
     * head, then the caller's area. */
    t_local.pending = 0;
    int32_t room = cap - g->svxoutoff;
    rsppb was = *rb;
    int32_t rc = t_local.srv.take(t_local.srv.ctx, rb, g->svxusrbuf + g->svxoutoff, room > 0 ? room : 0, part2,
                                  part2 ? pbol - room : 0, &R);
    /* a short reply head leaves the long one's fields as they were */
    if (g->svxrspsiz < 56) memcpy((unsigned char *)rb + 32, (unsigned char *)&was + 32, sizeof *rb - 32);
    if (rc) {
      if (high) g->svxhghwrd = 0;
      return rec(g, rc);
    }
  } else {
    int32_t got = 0;
    int32_t rc = q->lcommcmds->NpREAD(G, q->lhdl, g->svxusrbuf, cap, part2, part2 ? want : (want < cap ? want : cap), &got);
    if (rc || got < g->svxoutoff) {
      if (high) g->svxhghwrd = 0;
      return rec(g, rc == 0 || rc == 127 ? 128 : rc);
    }
    if (q->lrsvd && q->lctusrbuf) g->svxusrbuf = q->lctusrbuf;
    if (differ) revlng(g->svxusrbuf + 12, 1);
    R = got - g->svxoutoff;
    get_reply(g, g->svxusrbuf + VX_MSGHDR, rb, differ);
  }
  unsigned char *buf = g->svxusrbuf;
  q->lmlen[3] = R; /* what arrived: streamed replies are read only inside it */
  if (outptr) {
    int32_t n = R < cap - g->svxoutoff ? R : cap - g->svxoutoff;
    if (n > pbol) n = pbol;
    if (n > 0) memcpy(outptr, buf + g->svxoutoff, (size_t)n);
  }
  if (!taken && vx_checksums_on(g) && vxcomchk(rb, 0)) return rec(g, 691);
  if (rb->qbat & 0x400000) {
    rb->qbat &= ~0x400000u;
    if (rb->qbr3 >= g->svx_mxfil && !grow_tables(g, rb->qbr3, plp)) rb->qbat |= 0x400000u;
  }
  int16_t err = 0;
  if (rb->qber == 0 || rb->qber == 404) err = vx_unpack_output(g, fn, rb, pb, outptr);
  if (high) g->svxhghwrd = rb->qber == 0 || rb->qber == 404 ? rb->qblg2 : 0;
  return rec(g, err);
}

VX_API int16_t rcvblk(SrvrGbls *G, int16_t fn, rsppb *rb, reqpb *pb, void *outptr, void **plp,
                      vxgvars *g) {
  return receive_block(G, fn, rb, pb, outptr, plp, g, 0);
}

int16_t vx_exchange(SrvrGbls *G, int16_t fn, reqpb *pb, rsppb *rb, void *ptr1, int32_t mode, void *outptr,
                    vxgvars *g) {
  int16_t err = send_block(G, pb, ptr1, mode, g, 1);
  return err ? err : receive_block(G, fn, rb, pb, outptr, NULL, g, 1);
}

VX_API void vxClientSkipMessages(SrvrGbls *G, reqpb *pbp, rsppb *qbp, int32_t curred,
                                 int32_t redblksiz) {
  vxgvars *g = vxThrdGet();
  if (!g || !pbp || !qbp) return;
  if (pbp->pbrva-- == 0) return;
  int16_t err = 0;
  while (err == 0 && qbp->qblg != 0 && curred == redblksiz && pbp->pbrva > 0) {
    err = rcvblk(G, qbp->qbfn, qbp, pbp, NULL, NULL, g);
    if (err || !qbp->qblg || (int32_t)vx_le32((unsigned char *)g->svxusrbuf + 12) != curred) break;
    pbp->pbrva--;
  }
}
