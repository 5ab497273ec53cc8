/* Shared-memory sessions of the engine client: a server on this machine
 * reached through a logon socket and one System V segment per connection,
 * with two flag words and a two-semaphore set for waking the other side. */
#ifndef VEXEL_VXSHM_H
#define VEXEL_VXSHM_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The header at the start of every connection segment (native order). */
typedef struct vxshmhdr {
  int32_t shmId;   /* this segment; after a move, the new one */
  int32_t memSize; /* bytes of the communication area */
  int32_t msgSize; /* length of the message in the area */
  uint8_t memChange; /* 0 none, 1 moved, 2 peer going away, 3 stop spinning, 4 spin again */
  uint8_t padding[3];
  int32_t var[2]; /* 0: reply flag (server to client), 1: request flag (client to server) */
} vxshmhdr;

/* The logon messages over the Unix-domain socket. */
typedef struct vxclgnmsg {
  int32_t versn, status, pid, tid, uid, seqnum;
} vxclgnmsg;
typedef struct vxslgnmsg {
  int32_t versn, status, semId, shmId, pid, tid, ntOWNR, uid;
} vxslgnmsg;

/* The server's logon segment starts with the shared-memory message header;
 * the client reads and writes these offsets of it. */
#define VXSHM_LQ_SIZE 152
#define VXSHM_LQ_SEQNUM 4  /* lmlen[1] */
#define VXSHM_LQ_CTUSRBUF 16
#define VXSHM_LQ_CLNTPID 40
#define VXSHM_LQ_CPID 56
#define VXSHM_LQ_MEMU 64

/* Session data of one shared-memory session. */
typedef struct vxshmsess {
  unsigned char *pLqMsg;       /* private 152-byte header */
  unsigned char *pCommArea;    /* the connection segment (its header) */
  unsigned char *pOldCommArea; /* previous segment during a send that moved */
  int32_t shmId, semId;
  int32_t remotePid; /* 0: the connection is dead */
  int32_t remoteTid, remoteUid;
  int32_t sockfd;
  int16_t pbfn;
  size_t segSize, oldSegSize; /* real sizes of the attached segments */
  unsigned char *pPrevArea;   /* the area before the last move */
  unsigned char *pCallerArea; /* the area when the last receive ended */
} vxshmsess;

void SHMat_CommunicationInit(void *globals);
int32_t SHMat_CommunicationStart(void *globals, char *commname);
int32_t SHMat_CommunicationStop(void *globals);
int32_t SHMat_SessionMake(void *globals, void *session);
int32_t SHMat_SessionConnect(void *globals, void *session);
int32_t SHMat_SessionDisconnect(void *globals, void *session);
int32_t SHMat_CommunicationPolice(void *globals);
int32_t SHMat_SessionReceive(void *globals, void *session, void *buf1, int32_t len1, void *buf2,
                             int32_t len2, int32_t *got);
int32_t SHMat_SessionSend(void *globals, void *session, void *buf1, int32_t len1, void *buf2,
                          int32_t len2, int32_t *sent);
/* 1 when connected, 0 on failure (the debug log says why; 841 in the
 * instance's system error for another protocol version). */
int32_t SHMat_SessionOpen(void *globals, void *session);
int32_t SHMat_SessionClose(void *globals, void *session);
void SHMat_SessionDispose(void *globals, void *session);
int32_t SHMat_SessionNew(void *globals, int32_t cmdsize, char *server, int32_t attributes,
                         int32_t servernum, int32_t rcvtimeout, int32_t sndtimeout);
void *SHMat_SessionValidate(void *globals, int32_t session);

/* Moves the conversation to a new segment of size bytes (owner-only, given
 * to the server's user): 0, 6 without a session, 128 when none can be made
 * (the connection is then dead). */
int32_t at_SessionReallocCommBuffer(void *globals, void *session, int32_t size);
/* what 0: server process id, 1: its thread id, 2: its user id; -1 else. */
int32_t GetRemoteInfo(void *session, int32_t what);
/* 1 when the calling process opened the connection. */
int32_t IsConnectionAlive(void *sessiondata);
/* 1 when pid is not 0 and the process exists. */
int32_t IsPIDAlive(int32_t pid);

/* System V semaphores (seconds 0: no limit): 0, or 1 on failure. */
int32_t vxsemwt(int32_t set, int32_t n, int32_t seconds, int32_t reset);
int32_t vxsemdec(int32_t set, int32_t n, int32_t seconds);
int32_t vxseminc(int32_t set, int32_t n);
int32_t vxsemrl(int32_t set, int32_t n);

/* One read of up to length bytes once fd is readable within seconds;
 * -1 with EAGAIN on time-out. */
ptrdiff_t shmtimedread(int fd, void *buffer, size_t length, int32_t seconds);
/* Appends a dated line to the file named by VXCLIENT_DEBUG_LOG. */
void SHMclientDebugLog(const char *format, ...) __attribute__((format(printf, 1, 2)));

#ifdef __cplusplus
}
#endif
#endif
