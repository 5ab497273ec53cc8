/* The extended call (function 9899) for the sub-functions the replication
 * client sends: their request data, the reply room they expect, and one
 * helper that fills the argument block and calls the dispatcher. */
#ifndef VEXEL_INTERNAL_VXXCALL_H
#define VEXEL_INTERNAL_VXXCALL_H

#include <stdint.h>

#include "internal/vxappx.h"

/* The argument block: high word to send, long value and size value (in
 * and out), file number. */
typedef struct vxxblk {
  int32_t hghwrd, longval, sizeval, filno;
} vxxblk;

/* Whether a sub-function is the replication reader's (or one of the few
 * services it takes): its request, reply room and returned words are
 * the ones below, also for a server of the other byte order. */
int vx_xcall_reader(int32_t sub);
/* Input kind 59 for a reader's sub-function (mode); 454 for another. */
int16_t vx_xcall_pack(vxgvars *g, reqpb *pb, void *ptr1, int32_t mode, vxpieces *pc);
/* Output kind 60: the reply room a sub-function expects. */
int32_t vx_xcall_outlen(int32_t mode, const int32_t *ps);
/* One extended call; the engine error. blk->longval and blk->sizeval take
 * the reply's position word and length (the length also on errors);
 * *hw, when given, the reply's high word. */
int16_t vx_xcall(int32_t sub, vxxblk *blk, void *in, void *out, int32_t *hw);

#endif
