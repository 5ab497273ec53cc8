/* The thread kit: mutexes, blocks, sleeping, message queues, semaphores on
 * queues and shared critical sections (see include/vexel/vxsnta.h). */
#include "vexel/vxsnta.h"

#include <errno.h>
#include <sched.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "internal/vxlocal.h"

/* E_TIMEOUT is also the answer for a mutex that vxThrdMutexTry finds held, not just for a wait
   that ran out. */
enum {
  E_THREAD_ATTR = 47, E_QHANDLE = 90, E_QMEMORY = 92, E_TIMEOUT = 156, E_QCLOSED = 514,
  E_SETUP = 635, E_LOCK = 636, E_UNLOCK = 637, E_TRUNCATED = 638, E_SEMCOUNT = 639,
  E_SEMSETUP = 640, E_DESTROY = 641, E_SCRIT = 1012, E_RESMEMORY = 82,
};

/* BLOCK_UNSET must stay 0: vxThrdBlockInit zeroes the block, and block_setup takes 0 to mean that
   the pthread objects are still to be created. */
enum { BLOCK_UNSET = 0, BLOCK_OPEN = 1, BLOCK_CLOSED = 2 };

/* Hands the system error to vx_set_syserr and passes the kit's own code through, so a failing call
   can record both in one return statement. */
static int sys_fail(int code, int err) {
  vx_set_syserr(err);
  return code;
}

/* ---- mutexes ---- */

static int mutex_setup(vxMUTEX *m) {
  /* Double-checked set-up on first use. The acquire load pairs with the release store below, so a
     thread that sees the flag set also sees the initialised mutex. The second test under vxcrit
     stops two first users from both initialising it. */
  int rc = 0;
  if (__atomic_load_n(&m->setup, __ATOMIC_ACQUIRE)) return 0;
  pthread_mutex_lock(&vxcrit);
  if (!m->setup) {
    int err = pthread_mutex_init(&m->mutex, NULL);
    if (err) rc = sys_fail(E_SETUP, err);
    /* A failed set-up still counts as done: the next lock reports it. */
    __atomic_store_n(&m->setup, 1, __ATOMIC_RELEASE);
  }
  pthread_mutex_unlock(&vxcrit);
  return rc;
}

/* Creates no pthread mutex, only the zeroed state from which mutex_setup starts at the first lock.
   A static vxMUTEX such as qtab.lock is already zero and needs no call. Must not be used on a
   mutex in use, whose state it would wipe. */
VX_API int vxThrdMutexInit(vxMUTEX *m) {
  memset(m, 0, sizeof *m);
  return 0;
}

VX_API int vxThrdMutexGet(vxMUTEX *m) {
  int rc = mutex_setup(m);
  if (rc) return rc;
  int err = pthread_mutex_lock(&m->mutex);
  return err ? sys_fail(E_LOCK, err) : 0;
}

VX_API int vxThrdMutexTry(vxMUTEX *m) {
  int rc = mutex_setup(m);
  if (rc) return rc;
  int err = pthread_mutex_trylock(&m->mutex);
  if (err == EBUSY) return E_TIMEOUT;
  return err ? sys_fail(E_LOCK, err) : 0;
}

VX_API int vxThrdMutexRel(vxMUTEX *m) {
  int err = pthread_mutex_unlock(&m->mutex);
  return err ? sys_fail(E_UNLOCK, err) : 0;
}

/* A mutex that was never locked has nothing to destroy and gives 0. Clearing setup lets a later
   lock create the mutex anew. */
VX_API int vxThrdMutexCls(vxMUTEX *m) {
  if (!m->setup) return 0;
  int err = pthread_mutex_destroy(&m->mutex);
  m->setup = 0;
  return err ? sys_fail(E_DESTROY, err) : 0;
}

/* ---- blocks ---- */

static int block_setup(vxBLOCK *b) {
  int rc = 0;
  if (__atomic_load_n(&b->state, __ATOMIC_ACQUIRE) != BLOCK_UNSET) return 0;
  pthread_mutex_lock(&vxcrit);
  if (b->state == BLOCK_UNSET) {
    int err = pthread_mutex_init(&b->mutex, NULL);
    if (!err) {
      pthread_condattr_t ca;
      pthread_condattr_init(&ca);
      /* block_wait computes its deadlines from CLOCK_MONOTONIC, so the condition has to measure by
         the same clock. A change of the wall clock then neither shortens nor stretches a wait. */
      pthread_condattr_setclock(&ca, CLOCK_MONOTONIC);
      err = pthread_cond_init(&b->cond, &ca);
      pthread_condattr_destroy(&ca);
    }
    if (err) rc = sys_fail(E_SETUP, err);
    __atomic_store_n(&b->state, BLOCK_OPEN, __ATOMIC_RELEASE);
  }
  pthread_mutex_unlock(&vxcrit);
  return rc;
}

/* The first use of a zeroed block leaves it open. Code that wants it closed from the start has to
   close it, as queue_open does for an empty queue. */
VX_API int vxThrdBlockInit(vxBLOCK *b) {
  memset(b, 0, sizeof *b);
  return 0;
}

/* Common body of Get and Wait. A negative timeout waits without limit, 0 only tests the state, and
   a positive one waits up to that many milliseconds. With close set, the caller that gets through
   shuts the block behind it under the same mutex, so one release admits one such caller. */
static int block_wait(vxBLOCK *b, int32_t timeout_ms, int close) {
  int rc = block_setup(b);
  if (rc) return rc;
  int err = pthread_mutex_lock(&b->mutex);
  if (err) return sys_fail(E_LOCK, err);
  if (b->state == BLOCK_OPEN) {
    rc = 0;
  } else if (timeout_ms < 0) {
    while (b->state == BLOCK_CLOSED && !err) err = pthread_cond_wait(&b->cond, &b->mutex);
    rc = err ? sys_fail(E_LOCK, err) : 0;
  } else if (timeout_ms == 0) {
    rc = E_TIMEOUT;
  } else {
    struct timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    /* The 60 microseconds keep a wait of n ms from ending just short of n. */
    long long ns = deadline.tv_nsec + (long long)(timeout_ms % 1000) * 1000000 + 60000;
    deadline.tv_sec += timeout_ms / 1000 + ns / 1000000000;
    /* Carries whole seconds out of the nanoseconds. For 2500 ms starting at tv_nsec 700000000, ns
       is 1200060000, so tv_sec grows by 2 + 1 and tv_nsec becomes 200060000. */
    deadline.tv_nsec = ns % 1000000000;
    err = pthread_cond_timedwait(&b->cond, &b->mutex, &deadline);
    if (err == 0 || err == ETIMEDOUT)
      rc = b->state == BLOCK_OPEN ? 0 : E_TIMEOUT;
    else
      rc = sys_fail(E_LOCK, err);
  }
  if (rc == 0 && close) b->state = BLOCK_CLOSED;
  err = pthread_mutex_unlock(&b->mutex);
  if (err && !rc) rc = sys_fail(E_LOCK, err);
  if (rc == 0 && !close) sched_yield();
  return rc;
}

VX_API int vxThrdBlockGet(vxBLOCK *b, int32_t timeout_ms) { return block_wait(b, timeout_ms, 1); }
VX_API int vxThrdBlockWait(vxBLOCK *b, int32_t timeout_ms) { return block_wait(b, timeout_ms, 0); }

VX_API int vxThrdBlockRel(vxBLOCK *b) {
  int rc = block_setup(b);
  if (rc) return rc;
  int err = pthread_mutex_lock(&b->mutex);
  if (err) return sys_fail(E_LOCK, err);
  b->state = BLOCK_OPEN;
  /* Wakes all waiters rather than one, since those from vxThrdBlockWait may all pass, while those
     from vxThrdBlockGet compete for the mutex and the first closes the block again. */
  pthread_cond_broadcast(&b->cond);
  err = pthread_mutex_unlock(&b->mutex);
  return err ? sys_fail(E_LOCK, err) : 0;
}

/* Closes a block without waiting, whatever its state. */
static void block_close(vxBLOCK *b) { vxThrdBlockGet(b, 0); }

VX_API int vxThrdBlockCls(vxBLOCK *b) {
  if (b->state == BLOCK_UNSET) return 0;
  int e1 = pthread_mutex_destroy(&b->mutex);
  int e2 = pthread_cond_destroy(&b->cond);
  b->state = BLOCK_UNSET;
  if (e1 || e2) return sys_fail(E_DESTROY, e1 ? e1 : e2);
  return 0;
}

VX_API int vxThrdSleep(int32_t ms) {
  if (ms <= 0) {
    sched_yield();
    return 0;
  }
  struct timespec ts = {ms / 1000, (long)(ms % 1000) * 1000000};
  /* nanosleep writes the time still left back into ts, so a sleep interrupted by a signal goes on
     with the remainder instead of starting over. */
  while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
  }
  return 0;
}

/* ---- queues ---- */

typedef struct QMsg {
  struct QMsg *next;
  void *direct; /* the writer's buffer when passed by reference */
  int32_t len;
  /* Copied bytes live in the same allocation as the node, so one free releases both. Nothing is
     stored here for a message passed by reference. */
  unsigned char data[];
} QMsg;

/* With bit 31 set the count is negative as an int32_t, so the one signed test in queue_get turns
   away closing, closed and half-opened queues alike. */
#define QCLOSING 0x80000000u
/* Keeps the index within the low 16 bits of a handle; the high 16 bits carry the instance. */
#define QMAX 65535
#define QGROW 16

/* An entry stays allocated after its queue is closed and is freed only by vxThrdQueueTerm. That is
   why queue_get may go on using the pointer once it has released the table lock. */
typedef struct vxQ {
  QMsg *head, *tail;
  vxMUTEX lock;
  vxBLOCK control; /* closed while there is nothing to read */
  int32_t count;
  uint32_t refs; /* 2 at rest while open; bit 31 while closing */
  int32_t semaphore;
  uint16_t instance;
} vxQ;

/* Holds pointers, so growing the array moves no vxQ that another thread is using. */
static struct {
  vxQ **q;
  int32_t cap, count;
  int32_t closed; /* entries free for reuse: spares the search when none */
  vxMUTEX lock;
} qtab;

/* Returns a handle, or a negated error code: -736 when the table is full, -10 when memory runs
   out. A closed entry is reused before the table grows. */
static int32_t queue_open(int semaphore, int32_t initial) {
  vxThrdMutexGet(&qtab.lock);
  int32_t i;
  vxQ *q = NULL;
  for (i = 0; __atomic_load_n(&qtab.closed, __ATOMIC_ACQUIRE) > 0 && i < qtab.count; i++)
    if (__atomic_load_n(&qtab.q[i]->refs, __ATOMIC_ACQUIRE) == 0) break;
  /* The closed test is needed here too: when no entry is free the search does not run, and i stays
     0, which would otherwise look like a hit on the first entry. */
  if (i < qtab.count && qtab.closed > 0) {
    q = qtab.q[i];
    __atomic_sub_fetch(&qtab.closed, 1, __ATOMIC_ACQ_REL);
  } else {
    i = qtab.count;
    if (qtab.count >= QMAX) {
      vxThrdMutexRel(&qtab.lock);
      return -736;
    }
    if (qtab.count == qtab.cap) {
      vxQ **grown = realloc(qtab.q, (size_t)(qtab.cap + QGROW) * sizeof *grown);
      if (!grown) {
        vxThrdMutexRel(&qtab.lock);
        return -10;
      }
      qtab.q = grown;
      qtab.cap += QGROW;
    }
    q = calloc(1, sizeof *q);
    if (!q) {
      vxThrdMutexRel(&qtab.lock);
      return -10;
    }
    qtab.q[qtab.count++] = q;
  }
  /* At 1 the entry is no longer free for reuse, yet queue_get still refuses it. The second
     increment, after all fields are set, opens the queue to other threads. */
  __atomic_add_fetch(&q->refs, 1, __ATOMIC_ACQ_REL);
  q->head = q->tail = NULL;
  q->count = 0;
  q->semaphore = semaphore;
  vxThrdMutexInit(&q->lock);
  vxThrdBlockInit(&q->control);
  /* A semaphore is a queue without messages: count holds its free units, and the control block is
     open while there are some. */
  if (semaphore) {
    q->count = initial;
    vxThrdBlockRel(&q->control);
  } else {
    block_close(&q->control);
  }
  __atomic_add_fetch(&q->refs, 1, __ATOMIC_ACQ_REL);
  vxThrdMutexRel(&qtab.lock);
  return (int32_t)((uint32_t)i | ((uint32_t)q->instance << 16));
}

VX_API int32_t vxThrdQueueOpen(void) { return queue_open(0, 0); }

/* Resolves a handle and takes a reference for the time of one operation. */
static int queue_get(int32_t handle, vxQ **out) {
  uint32_t h = (uint32_t)handle, index = h & 0xffff;
  vxThrdMutexGet(&qtab.lock);
  if (index >= (uint32_t)qtab.count) {
    vxThrdMutexRel(&qtab.lock);
    return E_QHANDLE;
  }
  vxQ *q = qtab.q[index];
  vxThrdMutexRel(&qtab.lock);
  if (q->instance != (h >> 16)) return E_QCLOSED;
  uint32_t w = __atomic_load_n(&q->refs, __ATOMIC_ACQUIRE);
  do {
    /* A failed exchange reloads w, so this test runs again on the new value and no reference can
       be taken once closing has begun. */
    if ((int32_t)w <= 1) return E_QCLOSED;
  } while (!__atomic_compare_exchange_n(&q->refs, &w, w + 1, 0, __ATOMIC_ACQ_REL,
                                        __ATOMIC_ACQUIRE));
  *out = q;
  return 0;
}

static void queue_put(vxQ *q) { __atomic_sub_fetch(&q->refs, 1, __ATOMIC_ACQ_REL); }

enum { WRITE_FIFO, WRITE_LIFO, WRITE_DIRECT };

/* Messages are built before the list lock is taken, so allocation and copying do not hold up other
   threads. On a semaphore queue, msg and len are ignored and one unit is added. */
static int queue_write(int32_t handle, const void *msg, int32_t len, int how) {
  vxQ *q;
  int rc = queue_get(handle, &q);
  if (rc) return rc;
  if (q->semaphore) {
    vxThrdMutexGet(&q->lock);
    /* Only the step from 0 to 1 needs to open the block. Doing it under the list lock keeps it in
       order with the reader that closes the block on taking the last unit. */
    if (q->count++ == 0) vxThrdBlockRel(&q->control);
    vxThrdMutexRel(&q->lock);
    queue_put(q);
    return 0;
  }
  if (len < 0) len = 0;
  size_t copied = how == WRITE_DIRECT ? 0 : (size_t)len;
  /* The header's padding can reach past the start of the data: never
     allocate less than the whole header. */
  QMsg *m = malloc(sizeof(QMsg) + copied);
  if (!m) {
    queue_put(q);
    return E_QMEMORY;
  }
  m->next = NULL;
  m->direct = NULL;
  m->len = len;
  if (how == WRITE_DIRECT) {
    /* Only the pointer is queued, so the writer's buffer must stay valid until the reader has
       finished with it. */
    m->direct = (void *)msg;
    if (!msg) m->len = 0;
  } else if (msg) {
    memcpy(m->data, msg, copied);
  } else {
    /* A null msg with a positive len sends that many zero bytes. */
    memset(m->data, 0, copied);
  }
  vxThrdMutexGet(&q->lock);
  int was_empty = q->head == NULL;
  q->count++;
  if (how == WRITE_LIFO) {
    m->next = q->head;
    q->head = m;
    /* The first message of an empty queue is also its last; without this a later FIFO write would
       find no tail and overwrite head. */
    if (!q->tail) q->tail = m;
  } else {
    if (q->tail) q->tail->next = m;
    else q->head = m;
    q->tail = m;
  }
  if (was_empty) vxThrdBlockRel(&q->control);
  vxThrdMutexRel(&q->lock);
  queue_put(q);
  return 0;
}

VX_API int vxThrdQueueWrite(int32_t h, const void *msg, int32_t len) {
  return queue_write(h, msg, len, WRITE_FIFO);
}
VX_API int vxThrdLIFOWrite(int32_t h, const void *msg, int32_t len) {
  return queue_write(h, msg, len, WRITE_LIFO);
}
VX_API int vxThrdQueueWriteDirect(int32_t h, void *msg, int32_t len) {
  return queue_write(h, msg, len, WRITE_DIRECT);
}

/* Waits for the head message; takes it off the queue when take is set.
 * Returns with the list mutex held on success (*m the message, or NULL for a
 * semaphore unit). */
static int queue_wait_head(vxQ *q, int32_t timeout_ms, int take, QMsg **out) {
  for (;;) {
    /* Waits without closing the block, because other messages may remain and a peek takes nothing.
       The block is closed below, under the list lock, once nothing is left. */
    int rc = vxThrdBlockWait(&q->control, timeout_ms);
    if (rc) return rc;
    /* vxThrdQueueClose opens the block to wake sleeping readers, so getting through does not prove
       that there is a message. */
    if (__atomic_load_n(&q->refs, __ATOMIC_ACQUIRE) & QCLOSING) return E_QCLOSED;
    vxThrdMutexGet(&q->lock);
    if (q->semaphore) {
      if (q->count > 0) {
        if (take && --q->count == 0) block_close(&q->control);
        *out = NULL;
        return 0;
      }
    } else if (q->head) {
      QMsg *m = q->head;
      if (take) {
        q->head = m->next;
        if (!q->head) q->tail = NULL;
        q->count--;
        if (!q->head) block_close(&q->control);
      }
      *out = m;
      return 0;
    }
    /* Another reader emptied it first. */
    block_close(&q->control);
    vxThrdMutexRel(&q->lock);
  }
}

/* A message is used up even when it doesn't fit. With 10 bytes queued and a 4-byte buffer, the
   first 4 are copied, the rest is dropped and 638 is returned. */
VX_API int vxThrdQueueRead(int32_t handle, void *buf, int32_t buflen, int32_t timeout_ms) {
  vxQ *q;
  QMsg *m;
  int rc = queue_get(handle, &q);
  if (rc) return rc;
  rc = queue_wait_head(q, timeout_ms, 1, &m);
  if (rc) {
    queue_put(q);
    return rc;
  }
  vxThrdMutexRel(&q->lock);
  if (m) {
    if (m->len > 0) {
      int32_t n = m->len;
      if (!buf || buflen < n) {
        rc = E_TRUNCATED;
        n = buf && buflen > 0 ? buflen : 0;
      }
      if (n) memcpy(buf, m->direct ? m->direct : (void *)m->data, (size_t)n);
    }
    free(m);
  }
  queue_put(q);
  return rc;
}

/* Counterpart of vxThrdQueueWriteDirect: hands over the writer's pointer without copying. For a
   message written by copy, *msg becomes NULL. A semaphore unit leaves both outputs untouched. */
VX_API int vxThrdQueueReadDirect(int32_t handle, void **msg, int32_t *len, int32_t timeout_ms) {
  vxQ *q;
  QMsg *m;
  int rc = queue_get(handle, &q);
  if (rc) return rc;
  rc = queue_wait_head(q, timeout_ms, 1, &m);
  if (rc) {
    queue_put(q);
    return rc;
  }
  vxThrdMutexRel(&q->lock);
  if (m) {
    if (msg) *msg = m->direct;
    if (len) *len = m->len;
    free(m);
  }
  queue_put(q);
  return 0;
}

/* Peeks at the head message and leaves it queued. Errors come back negated to tell them from
   lengths, so a timeout gives -156. */
VX_API int32_t vxThrdQueueMlen(int32_t handle, int32_t timeout_ms) {
  vxQ *q;
  QMsg *m;
  int rc = queue_get(handle, &q);
  if (rc) return -rc;
  rc = queue_wait_head(q, timeout_ms, 0, &m);
  if (rc) {
    queue_put(q);
    return -rc;
  }
  /* Read before the list lock is released, since another reader could take and free the message
     right afterwards. */
  int32_t len = m ? m->len : 0;
  vxThrdMutexRel(&q->lock);
  queue_put(q);
  return len;
}

VX_API int32_t vxThrdQueueCount(int32_t handle) {
  vxQ *q;
  int rc = queue_get(handle, &q);
  if (rc) return -rc;
  int32_t n = __atomic_load_n(&q->count, __ATOMIC_ACQUIRE);
  queue_put(q);
  return n;
}

static void queue_free_messages(vxQ *q) {
  for (QMsg *m = q->head, *next; m; m = next) {
    next = m->next;
    free(m);
  }
  q->head = q->tail = NULL;
  q->count = 0;
  q->semaphore = 0;
}

VX_API int vxThrdQueueClose(int32_t handle) {
  vxQ *q;
  int rc = queue_get(handle, &q);
  if (rc) return rc;
  /* From here queue_get refuses new operations, and the loop below only has to wait for those
     already under way. */
  __atomic_or_fetch(&q->refs, QCLOSING, __ATOMIC_ACQ_REL);
  vxThrdBlockRel(&q->control);
  /* Wait until only the two resting references and ours are left. */
  for (unsigned tries = 0; __atomic_load_n(&q->refs, __ATOMIC_ACQUIRE) != QCLOSING + 3;) {
    /* An operation already past its closing check may close the block again, so it is reopened
       from time to time to free any reader left waiting. */
    if (++tries % 1000 == 0) vxThrdBlockRel(&q->control);
    sched_yield();
  }
  /* Value 1 holds the entry during teardown: too low for queue_get, and not yet the 0 that
     queue_open looks for. Only after the lock and block are gone does it drop to 0. */
  __atomic_store_n(&q->refs, 1, __ATOMIC_RELEASE);
  queue_free_messages(q);
  vxThrdMutexCls(&q->lock);
  vxThrdBlockCls(&q->control);
  __atomic_store_n(&q->refs, 0, __ATOMIC_RELEASE);
  __atomic_add_fetch(&qtab.closed, 1, __ATOMIC_ACQ_REL);
  return 0;
}

/* Walks and frees the table without taking its lock, so no other thread may be using queues by
   then. Queues still open are closed first. */
VX_API void vxThrdQueueTerm(void) {
  for (int32_t i = 0; i < qtab.count; i++) {
    uint32_t w = __atomic_load_n(&qtab.q[i]->refs, __ATOMIC_ACQUIRE);
    if ((int32_t)w > 1) vxThrdQueueClose(i | (int32_t)((uint32_t)qtab.q[i]->instance << 16));
    free(qtab.q[i]);
  }
  free(qtab.q);
  qtab.q = NULL;
  qtab.cap = qtab.count = qtab.closed = 0;
  vxThrdMutexCls(&qtab.lock);
}

/* ---- semaphores ---- */

VX_API int vxThrdSemapInit(vxSEMAP *s, int32_t count) {
  /* The record must start zeroed: a count other than 0 is taken as a semaphore already set up. */
  if (count <= 0) return E_SEMCOUNT;
  if (s->count != 0) return E_SEMSETUP;
  int32_t h = queue_open(1, count);
  if (h < 0) return -h;
  s->handle = h;
  s->count = count;
  return 0;
}

/* Units carry no data, so a read without a buffer takes one. Get waits without limit; Try returns
   156 at once when none is free. */
VX_API int vxThrdSemapGet(vxSEMAP *s) { return vxThrdQueueRead(s->handle, NULL, 0, -1); }
VX_API int vxThrdSemapTry(vxSEMAP *s) { return vxThrdQueueRead(s->handle, NULL, 0, 0); }
VX_API int vxThrdSemapRel(vxSEMAP *s) { return vxThrdQueueWrite(s->handle, NULL, 0); }
/* The record keeps its count: setting it up again is refused with 640. */
VX_API int vxThrdSemapCls(vxSEMAP *s) { return vxThrdQueueClose(s->handle); }

/* ---- shared critical sections ---- */

struct vxSCRITRES {
  /* One node for each registered word, linked from scrit.list in descending order of the word's
     address. */
  struct vxSCRITRES *next;
  volatile uint32_t *word;
};

VX_API int vxThrdSharedCriticalInit(scrit *sc) {
  memset(sc, 0, sizeof *sc);
  return vxThrdBlockRel(&sc->gate);
}

VX_API int vxThrdSharedCriticalTerm(scrit *sc) {
  for (struct vxSCRITRES *r = sc->list, *next; r; r = next) {
    next = r->next;
    free(r);
  }
  sc->list = NULL;
  return vxThrdBlockCls(&sc->gate);
}

/* The word counts claims: 0 is unregistered, 1 free, 2 entered or claimed exclusively, and 3
   entered with an exclusive claim waiting. The first entry registers the word; after that, an
   uncontended entry is a single exchange from 1 to 2 that never touches the gate. */
VX_API int vxThrdSharedCriticalEnter(scrit *sc, volatile uint32_t *word) {
  if (__atomic_load_n(word, __ATOMIC_ACQUIRE) == 0) {
    struct vxSCRITRES *r = malloc(sizeof *r);
    if (!r) return E_RESMEMORY;
    r->word = word;
    /* Holding the gate keeps the list still, as vxThrdSharedCriticalEnterExcl walks it with the
       gate closed. */
    vxThrdBlockGet(&sc->gate, -1);
    __atomic_store_n(word, 1, __ATOMIC_RELEASE);
    struct vxSCRITRES **at = &sc->list;
    while (*at && (uintptr_t)(*at)->word > (uintptr_t)word) at = &(*at)->next;
    r->next = *at;
    *at = r;
    vxThrdBlockRel(&sc->gate);
  }
  for (;;) {
    uint32_t expect = 1;
    if (__atomic_compare_exchange_n(word, &expect, 2, 0, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
      return 0;
    /* An exclusive owner keeps the gate closed and has raised the word, so the entry waits here
       and then tries the exchange again. */
    int rc = vxThrdBlockWait(&sc->gate, -1);
    if (rc) return rc;
  }
}

VX_API int vxThrdSharedCriticalExit(scrit *sc, volatile uint32_t *word) {
  (void)sc;
  /* Lowers 2 to 1, or 3 to 2 when an exclusive claimant is waiting, which is the value it polls
     for. A word at 0 or 1 was not entered and gives 1012. */
  uint32_t w = __atomic_load_n(word, __ATOMIC_ACQUIRE);
  do {
    if (w <= 1) return E_SCRIT;
  } while (!__atomic_compare_exchange_n(word, &w, w - 1, 0, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE));
  return 0;
}

/* Closes the gate, then adds a claim to each registered word: a free one goes from 1 to 2 and
   blocks new entries, an entered one from 2 to 3. Success leaves the gate closed until
   vxThrdSharedCriticalExitExcl. */
VX_API int vxThrdSharedCriticalEnterExcl(scrit *sc) {
  int rc = vxThrdBlockGet(&sc->gate, -1);
  if (rc) return rc;
  for (struct vxSCRITRES *r = sc->list; r; r = r->next) {
    if (__atomic_add_fetch(r->word, 1, __ATOMIC_ACQ_REL) > 3) {
      /* A word out of range: undo what was raised and reopen the gate, so
       * that no thread stays blocked behind a failed claim. */
      for (struct vxSCRITRES *u = sc->list;; u = u->next) {
        __atomic_sub_fetch(u->word, 1, __ATOMIC_ACQ_REL);
        if (u == r) break;
      }
      vxThrdBlockRel(&sc->gate);
      return E_SCRIT;
    }
  }
  for (struct vxSCRITRES *r = sc->list; r; r = r->next) {
    /* Waits for each thread still inside to leave, which takes its word from 3 to 2. Words that
       were free are at 2 already. */
    for (unsigned polls = 0; __atomic_load_n(r->word, __ATOMIC_ACQUIRE) != 2;)
      if (++polls % 4096 == 0) sched_yield();
  }
  return 0;
}

VX_API int vxThrdSharedCriticalExitExcl(scrit *sc) {
  int rc = 0;
  for (struct vxSCRITRES *r = sc->list; r; r = r->next) {
    uint32_t expect = 2;
    /* The words go back to 1 before the gate opens, so threads released by it can enter at once. */
    if (!__atomic_compare_exchange_n(r->word, &expect, 1, 0, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
      rc = E_SCRIT;
  }
  /* Reopened also after a failure: the threads blocked behind it go on. */
  vxThrdBlockRel(&sc->gate);
  return rc;
}

/* Takes the word off the list with the gate held, so no exclusive claim is walking it. The word
   returns to 0, and the next entry registers it again. A word not on the list is left alone and
   gives 1012. */
VX_API int vxThrdSharedCriticalCancelReservation(scrit *sc, volatile uint32_t *word) {
  vxThrdBlockGet(&sc->gate, -1);
  struct vxSCRITRES **at = &sc->list;
  while (*at && (*at)->word != word) at = &(*at)->next;
  struct vxSCRITRES *r = *at;
  if (r) {
    *at = r->next;
    __atomic_store_n(word, 0, __ATOMIC_RELEASE);
  }
  vxThrdBlockRel(&sc->gate);
  free(r);
  return r ? 0 : E_SCRIT;
}
