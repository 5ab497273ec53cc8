/* The dispatcher's side of the extended call (vxappxext.c). */
#ifndef VEXEL_INTERNAL_VXEXT_H
#define VEXEL_INTERNAL_VXEXT_H

#include "internal/vxappx.h"
#include "vexel/vxnpip.h"

/* BLKIREC's record (output kind 60, in both orders) turned into the
 * client's layout through the data file's schema, inside what arrived. */
int16_t vx_ext_record(vxgvars *g, const reqpb *pb, const rsppb *rb, unsigned char *out);

/* The count callback records a server listed in buf (size bytes, as
 * they arrived; differ: in the other byte order) rebuilt in place: their
 * numbers in the client's order, their references set to the texts
 * behind the records, each record's array of function-name references
 * after the last text. 0; 198 when a length or text does not lie inside
 * the buffer; 153 with the size needed in *need when the arrays do not
 * fit (the records are left as they came). */
int16_t vx_rucb_rebuild(unsigned char *buf, int32_t size, int32_t count, int differ, int32_t *need);

/* vx_ext_prepare's answer for a call that ends there with success. */
#define VX_EXT_DONE (-1)
/* Drops the key-segment definitions waiting for a file-set creation. */
void vx_ksegdef_release(vxgvars *g);

/* Input kind 59: the pieces of subcode pb->pbmd; an engine error. */
int16_t vx_ext_pack(vxgvars *g, reqpb *pb, void *ptr1, vxpieces *pc);
/* Before the request: the expected output length (*pbol) of the subcode,
 * or the error the call ends with before anything is sent. */
int16_t vx_ext_prepare(vxgvars *g, int16_t sub, int32_t filno, void *ptr1, int32_t *pl,
                       int32_t *ps, void *ptr2, int32_t *pbol);
/* After the final reply: the position and length words by subcode (ok:
 * the reply carried no error). */
void vx_ext_done(vxgvars *g, int16_t sub, int32_t filno, int32_t *pl, int32_t *ps, const rsppb *rb,
                 int ok);

/* dyndmp with a dump callback: the reply room (sdyndmpcbsiz raised to at
 * least 65540, 1 MiB for 0) in a buffer for the caller to free, and the
 * stream run after the first reply. */
int16_t vx_dump_prepare(vxgvars *g, reqpb *pb, unsigned char **out);
int16_t vx_dump_stream(vxgvars *g, SrvrGbls *G, reqpb *pb, rsppb *rb, unsigned char *out);

/* Output kind 60: the reply of subcode pb->pbmd turned from the other
 * byte order, inside what arrived; 0. */
int16_t vx_ext_unpack(const reqpb *pb, const rsppb *rb, unsigned char *p, int32_t ol);

/* After the output length is known, before the request: TRANUSR's two
 * words into the block; vxVERIFYidx's flag byte, callbacks and reply room
 * (*buf for the caller to free, *real the result block's length). The
 * verification conversation runs after the first reply. */
int16_t vx_ext_before(vxgvars *g, int16_t sub, void *ptr1, void *ptr2, reqpb *pb,
                      unsigned char **buf, int32_t *real);
int16_t vx_verify_stream(vxgvars *g, SrvrGbls *G, reqpb *pb, rsppb *rb, unsigned char *buf,
                         void *ptr1, void *out, int32_t real);

#endif
