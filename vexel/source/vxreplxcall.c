/* The extended call's requests for the replication reader and the few
 * services the replication client needs (lock time-out, identity field,
 * file users, connection attribute), and the helper that sends one. */
#include <stdlib.h>
#include <string.h>

#include "internal/vxbytes.h"
#include "internal/vxlocal.h"
#include "internal/vxxcall.h"
#include "vexel/vxappx.h"
#include "vexel/vxatrd.h"
#include "vexel/vxbatch.h"
#include "vexel/vxblock.h"
#include "vexel/vxrplpay.h"

/* A copy of n bytes handed to the pieces (released after the write). */
static int16_t piece_copy(const void *p, int32_t n, vxpieces *pc, unsigned char **copy) {
  unsigned char *b = malloc(n > 0 ? (size_t)n : 1);
  if (!b) return 82;
  memcpy(b, p, (size_t)n);
  pc->scratch = b;
  pc->ref[0] = b, pc->len[0] = n;
  *copy = b;
  return 0;
}

int vx_xcall_reader(int32_t sub) {
  switch (sub) {
  case 23: case 24: case 25: case 26: case 27: case 35: case 41: case 62: case 65: case 79:
  case 81: case 83: case 86: case 98:
  case 64: /* the schema change of an applied alter-schema change */
    return 1;
  default:
    return 0;
  }
}

int16_t vx_xcall_pack(vxgvars *g, reqpb *pb, void *ptr1, int32_t mode, vxpieces *pc) {
  unsigned char *p = ptr1, *b = NULL;
  int differ = vx_order_differs(g);
  switch (mode) {
  case 62:
    if (p[0] == '<') {
      /* a filter script: its text goes in place of the name */
      char *buf = NULL;
      int32_t len = 0;
      int16_t e = cliscrdmp((const char *)p + 1, &buf, &len);
      if (e) return e;
      pc->scratch = buf;
      pc->ref[0] = (unsigned char *)buf, pc->len[0] = len;
      pb->pbsz = len;
      return 0;
    }
    pc->ref[0] = p, pc->len[0] = (int32_t)strlen((const char *)p) + 1;
    return 0;
  case 24:
    pc->ref[0] = p, pc->len[0] = (int32_t)strlen((const char *)p) + 1;
    return 0;
  case 98:
    if (pb->pbfl32 != 1) return 446;
    pc->ref[0] = p, pc->len[0] = (int32_t)strlen((const char *)p) + 1;
    return 0;
  case 26: {
    /* the synchronous agent's block: its length is its first word */
    int32_t n = (int32_t)vx_le32(p);
    if (n < 4 || n > 4096) return 749;
    int16_t e = piece_copy(p, n, pc, &b);
    if (!e && differ) revlng(b, n / 4);
    return e;
  }
  case 27:
    if (pb->pblg == 0x80) {
      if (pb->pbsz < 0) return 634;
      int16_t e = piece_copy(p, pb->pbsz, pc, &b);
      if (!e && differ && pb->pbsz >= 40) revlng(b + 32, 2);
      return e;
    }
    pc->ref[0] = p, pc->len[0] = (int32_t)strlen((const char *)p) + 1;
    return 0;
  case 41: case 65:
    if (pb->pblg < 0) return 634;
    pc->ref[0] = p, pc->len[0] = pb->pblg;
    return 0;
  case 81: case 83: {
    int32_t n = mode == 81 ? 20 : 12;
    if (vx_le16(p) != 1) return 43;
    int16_t e = piece_copy(p, n, pc, &b);
    if (!e && differ) {
      revbyt(b, 1);
      revlng(b + 4, (n - 4) / 4);
    }
    return e;
  }
  case 64: {
    /* the record descriptor, packed (and turned for the other order) */
    char *buf = NULL;
    int32_t len = 0;
    if (!p) return 540;
    int32_t e = cptAlterSchema((const RCDSC *)p, differ, &buf, &len);
    if (e) return (int16_t)e;
    pc->scratch = buf;
    pc->ref[0] = (unsigned char *)buf, pc->len[0] = len;
    pb->pbsz = len;
    return 0;
  }
  case 23: case 25: case 35: case 79: case 86:
    return 0; /* everything in the block */
  default:
    return 454;
  }
}

int32_t vx_xcall_outlen(int32_t mode, const int32_t *ps) {
  switch (mode) {
  case 23: case 24: case 25: case 26: case 41: case 62: case 65: case 79: case 81: case 86:
    return ps && *ps > 0 ? *ps : 0;
  case 83:
    return 12;
  default:
    return 0;
  }
}

int16_t vx_xcall(int32_t sub, vxxblk *blk, void *in, void *out, int32_t *hw) {
  vxSETHGH(blk->hghwrd);
  int16_t e = vexel(9899, blk->filno, in, &blk->longval, out, &blk->sizeval, (int16_t)sub);
  int32_t h = vxGETHGH();
  if (hw) *hw = h;
  return e;
}
