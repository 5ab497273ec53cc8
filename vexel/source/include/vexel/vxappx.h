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
/* The instance's logon callback (vxReplMasterControl mode 2): given the
 * server's 68-byte challenge, it fills the 72-byte answer area (nothing
 * beyond it) for the logon's user id and password; a non-zero result
 * ends the logon with that result. */
typedef int32_t (*vxlogoncb)(const uint8_t *challenge, uint8_t *answer, const char *userid,
                             const char *userword);
/* The older logon: the transport named by the protocol text ("F_TCPIP",
 * "TCPIP" for an empty name) into slots[index], no TLS, no second block;
 * a positive version word is the result (the server's refusal). */
int32_t ntlogon0(void **slots, int32_t index, char *servname, lqmsg *msg, void *logon, vxgvars *state);
/* Closes the files of a connection another process inherited without
 * touching the connection: the close-all is not sent and the socket is
 * not shut down, so the other process goes on using it; 0 also without a
 * connection. */
int16_t CLCONN(void);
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
