/* The engine call dispatcher and the session end of a connection. */
#ifndef VEXEL_VXAPPX_H
#define VEXEL_VXAPPX_H

#include <stdint.h>

#include "vexel/vxblock.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Called with begin 1 when an outermost call starts and 0 when it ends;
 * for the extended call the code is the negated sub-function. */
typedef void (*VXAPICALLBACK)(int32_t begin, int32_t code, vxgvars *instance);

/* One engine call: function code, file number, buffer 1, position word,
 * buffer 2, length word, mode. The engine error, also in suerr_cod. */
int16_t vexel(int16_t fn, int32_t filno, void *ptr1, int32_t *plong, void *ptr2, int32_t *psize,
              int16_t mode);

/* Connects the instance to the server named (name[@host][^protocol]) and
 * logs on with the logon block; an engine code. */
int32_t ntlogon(void **slot, char *servname, lqmsg *msg, void *logon, vxgvars *state);
/* The password exchange; with state (vxgvars *)1 it only computes the
 * answer to the challenge in logon (written at byte 68). */
int16_t logonhash(void *pGlobals, lqmsg *msg, void *logon, vxgvars *state);
/* 1 when the host is this machine. */
int32_t chkloclconn(const char *host);
/* Loads a transport by name into the slot (the record, its pipe table and
 * service callbacks; freed by vxCommUnload); null for an unknown name. */
SrvrGbls *vxCommLoad(void **slot, const char *name);
void vxCommUnload(void **slot);

/* Closes the connection's pipe and unloads its transport; 0. */
int32_t ntlogoff(void **slot, lqmsg *msg, vxgvars *state);

#ifdef __cplusplus
}
#endif
#endif
