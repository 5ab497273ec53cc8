/* The engine client's synchronisation kit over POSIX threads: mutexes,
 * blocks (a gate one thread closes and any thread opens), sleeping, message
 * queues, counting semaphores on queues and shared critical sections.
 * Every call returns an engine error number, 0 for success; a failing system
 * call leaves its error number in the calling thread's state block
 * (ssysiocod). Timeouts are milliseconds: -1 waits without limit, 0 does not
 * wait. */
#ifndef VEXEL_VXSNTA_H
#define VEXEL_VXSNTA_H

#include <pthread.h>
#include <signal.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Set up at first use: a zeroed record is a valid, unlocked mutex. */
typedef struct vxMUTEX {
  pthread_mutex_t mutex;
  sigset_t sigmask; /* not used */
  int32_t setup;    /* 0 not set up, 1 set up */
} vxMUTEX;

typedef struct vxBLOCK {
  pthread_mutex_t mutex;
  pthread_cond_t cond;
  sigset_t sigmask; /* not used */
  int32_t state;    /* 0 not set up, 1 open, 2 closed */
} vxBLOCK;

/* A counting semaphore: the handle of its queue and its initial count
 * (0 while not set up). */
typedef struct vxSEMAP {
  int32_t handle;
  int32_t count;
} vxSEMAP;

struct vxSCRITRES;
/* Shared critical section: threads registered with a reservation word run
 * inside together until one claims exclusive entry. A reservation word is
 * 0 (none), 1 (registered, outside), 2 (inside); exclusive entry raises each
 * registered word by one for its duration. */
typedef struct scrit {
  vxBLOCK gate;
  struct vxSCRITRES *list; /* descending order of word addresses */
} scrit;

int vxThrdMutexInit(vxMUTEX *m);
int vxThrdMutexGet(vxMUTEX *m);
int vxThrdMutexTry(vxMUTEX *m);
int vxThrdMutexRel(vxMUTEX *m);
int vxThrdMutexCls(vxMUTEX *m);

int vxThrdBlockInit(vxBLOCK *b);
int vxThrdBlockGet(vxBLOCK *b, int32_t timeout_ms);
int vxThrdBlockWait(vxBLOCK *b, int32_t timeout_ms);
int vxThrdBlockRel(vxBLOCK *b);
int vxThrdBlockCls(vxBLOCK *b);

int vxThrdSleep(int32_t ms);

/* Queue handles: table index in the low 16 bits, instance number above. */
int32_t vxThrdQueueOpen(void);
int vxThrdQueueWrite(int32_t handle, const void *msg, int32_t len);
int vxThrdLIFOWrite(int32_t handle, const void *msg, int32_t len);
/* The reader of a direct message owns the writer's buffer from then on. */
int vxThrdQueueWriteDirect(int32_t handle, void *msg, int32_t len);
int vxThrdQueueRead(int32_t handle, void *buf, int32_t buflen, int32_t timeout_ms);
int vxThrdQueueReadDirect(int32_t handle, void **msg, int32_t *len, int32_t timeout_ms);
int32_t vxThrdQueueMlen(int32_t handle, int32_t timeout_ms);
int32_t vxThrdQueueCount(int32_t handle);
int vxThrdQueueClose(int32_t handle);
void vxThrdQueueTerm(void);

int vxThrdSemapInit(vxSEMAP *s, int32_t count);
int vxThrdSemapGet(vxSEMAP *s);
int vxThrdSemapTry(vxSEMAP *s);
int vxThrdSemapRel(vxSEMAP *s);
int vxThrdSemapCls(vxSEMAP *s);

int vxThrdSharedCriticalInit(scrit *sc);
int vxThrdSharedCriticalTerm(scrit *sc);
int vxThrdSharedCriticalEnter(scrit *sc, volatile uint32_t *word);
int vxThrdSharedCriticalExit(scrit *sc, volatile uint32_t *word);
int vxThrdSharedCriticalEnterExcl(scrit *sc);
int vxThrdSharedCriticalExitExcl(scrit *sc);
int vxThrdSharedCriticalCancelReservation(scrit *sc, volatile uint32_t *word);

#ifdef __cplusplus
}
#endif
#endif
