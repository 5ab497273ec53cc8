/* The dispatcher's side of the later extended services (vxappxsvc.c). */
#ifndef VEXEL_INTERNAL_VXSVC_H
#define VEXEL_INTERNAL_VXSVC_H

#include "internal/vxappx.h"

/* Input kind 59 of the services built in vxappxsvc.c: 1 when the subcode
 * is one of them (its pieces made, or *err the error), 0 otherwise. */
int vx_svc_pack(vxgvars *g, reqpb *pb, void *ptr1, vxpieces *pc, int16_t *err);
/* Before the request: the output area a service's block names (*out, its
 * room in *pbol), or the error the call ends with. */
int16_t vx_svc_prepare(vxgvars *g, int16_t sub, void *ptr1, void **out, int32_t *pbol);

#endif
