/* The logon's cluster step and the failover broadcast reader, as the
 * dispatcher, the logon and the thread layer reach them (vxcluster.c,
 * vxbcast.c). */
#ifndef VEXEL_INTERNAL_VXCLUSTER_H
#define VEXEL_INTERNAL_VXCLUSTER_H

#include <stddef.h>
#include <stdint.h>

#include "internal/vxappx.h"
#include "vexel/vxgvars.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Input of subcode 84: the request's 16 bytes and its text, in a scratch
 * copy; an engine error (43 for a version other than 1). */
int16_t vx_cluster_pack(vxgvars *g, void *ptr1, vxpieces *pc);

/* Reports the server choice to the instance's diagnostic callback. */
void vx_cluster_diag(vxgvars *g, int32_t opcode, const char *serverName);

/* The logon call in progress on this thread: its arguments and the local
 * copy of the password, kept for the repeated logons of a redirection or
 * a failover during the logon. */
void vx_logon_keep(int16_t fn, int32_t filno, void *ptr1, int32_t *pl, void *ptr2, int32_t *ps,
                   int16_t mode, const unsigned char *password);
/* Puts the kept password back into the logon block (64 bytes). */
void vx_logon_restore_password(unsigned char *userword);
/* 1 once, for a logon started again by a redirection (the attempted marks
 * stay and the first server is not reported again). */
int vx_logon_redirected(void);
/* Wipes what vx_logon_keep kept; run when the logon call ends. */
void vx_logon_forget(void);

/* After a successful logon reply: the identity-field probe, the cluster
 * list and a redirection; the error the logon call ends with. */
int16_t vx_cluster_after_logon(vxgvars *g, unsigned char *lb);

/* The JSON server list of len bytes (not necessarily terminated) taken
 * into the instance's cluster state. 1 when a redirection is wanted;
 * problems go to ssysiocod. */
int vx_cluster_take_list(vxgvars *g, const char *text, size_t len);

/* The thread layer's start and end of the broadcast reader. */
void vx_bcast_layer_init(void);
void vx_bcast_layer_term(void);

/* Opens one broadcast datagram of got bytes in buf (512 bytes of room)
 * with the server's public key (an EVP_PKEY) and the 32-byte AES key.
 * 1 with the event name (at most 127 bytes and a terminator) and the
 * identifier (at most 36 and a terminator); 0 when the datagram carries
 * no information. */
int vx_bcast_open(unsigned char *buf, int32_t got, void *pkey, const unsigned char *aeskey,
                  char *name, char *id);

#ifdef __cplusplus
}
#endif
#endif
