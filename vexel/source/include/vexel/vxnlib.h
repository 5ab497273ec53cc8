/* TCP sessions of the engine client: the session block, the choice of the
 * session operations by protocol, and the TCP operations themselves. */
#ifndef VEXEL_VXNLIB_H
#define VEXEL_VXNLIB_H

#include <stdint.h>

#include "vexel/vxgvars.h"
#include "vexel/vxnpip.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct sessblk {
  int64_t hSessionId; /* the socket; -1 or 0: none */
  int64_t hSessionData;
  uint16_t recTimeOut, sndTimeOut, connTimeOut, connSemTimeOut;
  char remoteName[255]; /* server name, optionally @host */
  char localName[255];
  uint16_t localSid, srvSid, maxCmdSz, msgSize;
  uint32_t lsttick;
  uint32_t attributes;
  uint64_t reserved;
  uint32_t clistate; /* 0x1 keep the socket open at close, 0x2 close abortively */
  SrvrGbls *pGlobals;
  void *ssldata;
  int32_t ntOWNR;
  int32_t deadClient; /* 2: the server sends heartbeat words */
  int32_t socktimeout; /* seconds, 0 none */
  uint32_t socketWaitInterval;
  char *shmemdir;
  int32_t shmemprm;
  int32_t sendctr;
} sessblk;

/* Fills the table with the operations of protocol 100 (TCP) or 400
 * (shared memory, vexel/vxshm.h); any other protocol leaves it unchanged. */
void vxsetcommfnptrs(CmFuncPtrs *table, int32_t protocol);

/* The port of a server name (the part before '@'). */
int32_t DerivePortNumber(const char *name);
/* kind 0 readable, 1 writable: 0 ready, 2 other conditions, 3 time-out,
 * 4 no socket, 1 failed poll. */
int32_t vxSocket_select(int64_t sock, int32_t kind, int32_t seconds);

void at_CommunicationInit(void *globals);
int32_t at_CommunicationStart(void *globals, char *commname);
int32_t at_CommunicationStop(void *globals);
int32_t at_SessionMake(void *globals, void *session);
int32_t at_SessionConnect(void *globals, void *session);
int32_t at_SessionDisconnect(void *globals, void *session);
int32_t at_SessionReceive(void *globals, void *session, void *buf1, int32_t len1, void *buf2,
                          int32_t len2, int32_t *got);
int32_t at_SessionSend(void *globals, void *session, void *buf1, int32_t len1, void *buf2,
                       int32_t len2, int32_t *sent);
int32_t at_SessionOpen(void *globals, void *session);
int32_t at_SessionClose(void *globals, void *session);
/* Starts TLS on the session's socket (the server's host checked against
 * its certificate): 0, or 1104 with the TLS result in sslError. */
int32_t at_SessionSSLOpen(void *globals, void *session);
int32_t at_CommunicationPolice(void *globals);
void at_SessionDispose(void *globals, void *session);
int32_t at_SessionNew(void *globals, int32_t cmdsize, char *server, int32_t attributes,
                      int32_t servernum, int32_t rcvtimeout, int32_t sndtimeout);
void *at_SessionValidate(void *globals, int32_t session);

#ifdef __cplusplus
}
#endif
#endif
