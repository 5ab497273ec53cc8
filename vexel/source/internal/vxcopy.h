/* The dispatcher's side of the copy, temporary-directory, truncate and
 * file-transfer requests (vxappxcopy.c, vxappxxfer.c). */
#ifndef VEXEL_INTERNAL_VXCOPY_H
#define VEXEL_INTERNAL_VXCOPY_H

#include "internal/vxappx.h"
#include "vexel/vxfcp.h"
#include "vexel/vxnpip.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The temporary-directory request packed (not enciphered: it carries no
 * password), with its messages in the block's error buffer. */
int32_t cpttmpdir(TMPDIR *ptmpdir, int32_t flip, char **poutbuf, int32_t *poutlen);

/* Input of subcodes 57, 66 and 85: the packed request. */
int16_t vx_copy_pack(vxgvars *g, reqpb *pb, void *ptr1, vxpieces *pc);
/* Subcodes 57 and 66 before sending: the room for the progress texts and
 * the final message (read from the buffer), the block's error buffer
 * cleared, its progress callback made the instance's. 0, or 634 for a
 * negative error-buffer size. */
int16_t vx_copy_prepare(vxgvars *g, int16_t sub, void *blk, void **pout, int32_t *pbol);
/* The progress replies of 57 and 66 after the first reply: the callback
 * gets each one, its result goes back in pblg (1015 to stop); rb ends as
 * the final reply, whose message lands in the block's error buffer. */
int16_t vx_copy_stream(vxgvars *g, SrvrGbls *G, reqpb *pb, rsppb *rb, void *blk, int16_t sub);

/* Input of subcode 42: the name block on the first request, the piece
 * already in the buffer on the later ones. */
int16_t vx_xfer_pack(vxgvars *g, reqpb *pb, void *ptr1, vxpieces *pc);
/* The whole transfer conversation (in place of one request and reply);
 * rb ends as the server's final reply. */
int16_t vx_xfer_run(vxgvars *g, SrvrGbls *G, reqpb *pb, rsppb *rb, void *ptr1, void *ptr2);

#ifdef __cplusplus
}
#endif

#endif
