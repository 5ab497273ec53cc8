/* The thread layer: the slot and owner tables, the two thread keys, the
 * process mutex, thread start and attachment, and the ring of named
 * instances of each thread. */
#include "vexel/vxatrd.h"

#include <json-c/json.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include "internal/vxcluster.h"
#include "internal/vxlocal.h"
#include "vexel/vxsnta.h"

/* Gives each thread that joins the layer a slot number and a vxgvars block, and lets it hold
   several named blocks linked in a ring. Two parallel tables, guarded by vxcrit, record the
   current block and the owner of each slot, while two thread keys give a thread its own slot and
   block without a lock. vxThrdInit must come first, though vxThrdGet runs it when needed;
   vxThrdSet takes a slot and vxThrdPut gives it back with the whole ring. vxThrdTerm frees the
   blocks still in the table, after which the layer can be set up again. */
enum {
  E_TABLE = 10, E_ATTR = 47, E_MEMORY = 82, E_START = 95, E_SETUP_DONE = 125, E_NOBLOCK = 516,
  E_NONAME = 517, E_DUPNAME = 518, E_NODATA = 535, E_NOSLOT = 600, E_NOLAYER = 738,
};

/* Not recursive: code that holds it must not call vxThrdSet, vxThrdPut, vxThrdNum or vxSetOWNER,
   which lock it themselves. */
pthread_mutex_t vxcrit = PTHREAD_MUTEX_INITIALIZER;

typedef struct Owner {
  pthread_t thread;
  /* Needed because pthread_t has no portable value for "no thread"; thread means something only
     while this is nonzero. */
  int set;
} Owner;

/* One growable table: count is the high-water mark up to which searches run. */
typedef struct Table {
  void *entries;
  size_t size; /* of one entry */
  int32_t cap, count;
} Table;

/* Null entries mean that the layer is not set up. Index i here and in owner_tab describes the same
   slot, so both tables must grow together. */
static Table slot_tab = {NULL, sizeof(vxgvars *), 0, 0};
static Table owner_tab = {NULL, sizeof(Owner), 0, 0};
/* Bit 0 of layer_mode marks a table of fixed size; thread_count is the number of slots taken. */
static int32_t grow_by, layer_mode, thread_count;
static pthread_key_t task_key, gv_key;
/* Guards each use of the keys, since reading a key that was not created is undefined. */
static int keys_made;
static pthread_attr_t thread_attr;
static int attr_made;

/* Expanded at each use because table_step may move the entries; do not keep a pointer into them
   across a call to it. */
#define SLOTS ((vxgvars **)slot_tab.entries)
#define OWNERS ((Owner *)owner_tab.entries)

int32_t vx_thrd_capacity(void) { return slot_tab.cap; }

/* Takes the next entry, growing the table by the increment when full:
 * its index, or -10 when memory runs out. */
static int32_t table_step(Table *t, int32_t grow) {
  if (t->count < t->cap) return t->count++;
  int32_t cap = t->cap + (grow > 0 ? grow : 1);
  /* On failure the old entries remain valid and the table is unchanged. With 5 of 5 entries used
     and grow 5, the capacity becomes 10 and the result is index 5. */
  char *p = realloc(t->entries, (size_t)cap * t->size);
  if (!p) return -E_TABLE;
  /* The new entries must read as null or unset, as the search in vxThrdSet takes a null slot for a
     free one. */
  memset(p + (size_t)t->cap * t->size, 0, (size_t)(cap - t->cap) * t->size);
  t->entries = p;
  t->cap = cap;
  return t->count++;
}

static void table_free(Table *t) {
  free(t->entries);
  t->entries = NULL;
  t->cap = t->count = 0;
}

/* Does nothing when the thread has no block to hold the code, as during the first set-up, before
   the keys exist. */
void vx_set_syserr(int err) {
  if (!keys_made) return;
  vxgvars *gv = pthread_getspecific(gv_key);
  if (gv) gv->ssysiocod = (int16_t)err;
}

static vxgvars *current(void) { return keys_made ? pthread_getspecific(gv_key) : NULL; }

static void set_keys(int32_t slot, vxgvars *gv) {
  pthread_setspecific(gv_key, gv);
  /* Stored plus one so that slot 0 differs from an unset key: slot 0 is kept as 1, and vxOWNER
     turns a null back into -1. */
  pthread_setspecific(task_key, slot < 0 ? NULL : (void *)(intptr_t)(slot + 1));
}

/* Releases what one block owns. pusrvar and psysvar are shared by the instances of a ring and are
   left alone. The caller must already have unlinked the block or be freeing the whole ring. */
static void free_block(vxgvars *gv) {
  free(gv->sssldbglog);
  free(gv->ssslsrvcertfile);
  freeClusterState(&gv->clusterState);
  free(gv->svxcidxStk);
  free(gv->spuksegdef); /* key-segment definitions no creation took (mballc: free) */
  free(gv);
}

/* The starting block goes last because the loop compares against it to find the end. An
   unregistered block has a null pinstance and is freed alone. */
static void free_ring(vxgvars *gv) {
  if (!gv) return;
  vxgvars *p = gv->pinstance;
  while (p && p != gv) {
    vxgvars *next = p->pinstance;
    free_block(p);
    p = next;
  }
  free_block(gv);
}

static void portable_term(void) {
  if (attr_made) pthread_attr_destroy(&thread_attr);
  attr_made = 0;
}

static int portable_init(void) {
  if (attr_made) return 0;
  int err = pthread_attr_init(&thread_attr);
  if (!err) err = pthread_attr_setdetachstate(&thread_attr, PTHREAD_CREATE_DETACHED);
  if (err) {
    vx_set_syserr(err);
    return E_ATTR;
  }
  attr_made = 1;
  return 0;
}

/* Mode 4 only asks whether the layer is set up. Otherwise bit 0 of mode chooses a fixed table of
   numthreads + 1 slots, so numthreads 0 with mode 1 gives 2; without it the table grows by
   numthreads at a time. The caller gets a slot as part of the set-up. */
VX_API int32_t vxThrdInit(int32_t numthreads, int32_t mode, void *cfg) {
  (void)cfg;
  if (mode == 4) return slot_tab.entries != NULL;
  if (slot_tab.entries) return E_SETUP_DONE;
  if (numthreads <= 0) numthreads = 1;
  int rc = portable_init();
  if (rc) return rc;
  pthread_mutex_lock(&vxcrit);
  /* Tested again under the lock, as another thread may have finished the set-up since the first
     test. */
  if (slot_tab.entries) {
    pthread_mutex_unlock(&vxcrit);
    return E_SETUP_DONE;
  }
  layer_mode = mode;
  grow_by = numthreads;
  int32_t size = numthreads + (mode & 1);
  /* Each call also takes entry 0, but its slot stays null, so the search in vxThrdSet hands slot 0
     to the first thread. */
  if (table_step(&slot_tab, size) < 0 || table_step(&owner_tab, size) < 0) {
    table_free(&slot_tab);
    table_free(&owner_tab);
    pthread_mutex_unlock(&vxcrit);
    portable_term();
    return E_TABLE;
  }
  if (pthread_key_create(&task_key, NULL)) {
    rc = E_MEMORY;
  } else if (pthread_key_create(&gv_key, NULL)) {
    pthread_key_delete(task_key);
    rc = E_MEMORY;
  }
  if (rc) {
    table_free(&slot_tab);
    table_free(&owner_tab);
    pthread_mutex_unlock(&vxcrit);
    portable_term();
    return rc;
  }
  keys_made = 1;
  /* A fixed table: slots are only ever searched, never added. */
  if (mode & 1) slot_tab.count = owner_tab.count = size;
  /* Released first because vxThrdSet takes the same mutex. */
  pthread_mutex_unlock(&vxcrit);
  if (!current()) vxThrdSet();
  vxSSLthrdinit();
  vx_bcast_layer_init(); /* the failover broadcast reader, when asked for */
  return 0;
}

/* The first use sets up a growing table and gives the caller a slot. Later threads get null until
   they take one through vxThrdSet, vxThrdAttach or vxThrdCreate. */
VX_API vxgvars *vxThrdGet(void) {
  if (!slot_tab.entries) vxThrdInit(3, 0, NULL);
  return current();
}

/* Runs under vxcrit, on an index that exists in both tables. */
static void fill_slot(int32_t i, vxgvars *gv) {
  gv->vx_taskid = (uint64_t)i;
  SLOTS[i] = gv;
  OWNERS[i].thread = pthread_self();
  OWNERS[i].set = 1;
  set_keys(i, gv);
  thread_count++;
}

/* Takes the lowest free slot, so a slot given back is used before the table grows. It does not
   look for a block the thread already has; callers test current() first or run on a new thread. */
VX_API int32_t vxThrdSet(void) {
  if (!slot_tab.entries) return E_NOLAYER;
  pthread_mutex_lock(&vxcrit);
  int32_t rc = 0, i;
  for (i = 0; i < slot_tab.count; i++)
    if (!SLOTS[i]) break;
  if (i == slot_tab.count) {
    if (layer_mode & 1) {
      rc = E_NOSLOT;
    } else {
      /* Both tables step at once and must yield the same index. Memory failure comes back as -10
         and is negated to 10. */
      int32_t a = table_step(&slot_tab, grow_by), b = table_step(&owner_tab, grow_by);
      if (a < 0 || b < 0) rc = -(a < 0 ? a : b);
      else if (a != b) rc = E_NOSLOT;
      i = a;
    }
  }
  if (!rc) {
    /* If this fails, the slot remains null and the next search finds it again. */
    vxgvars *gv = calloc(1, sizeof *gv);
    if (gv) fill_slot(i, gv);
    else rc = E_MEMORY;
  }
  pthread_mutex_unlock(&vxcrit);
  return rc;
}

VX_API int32_t vxOWNER(void) {
  if (!keys_made) return -1;
  return (int32_t)(intptr_t)pthread_getspecific(task_key) - 1;
}

/* The slot is emptied before the ring is freed, so vxThrdTerm cannot reach the same blocks through
   the table and free them twice. */
VX_API void vxThrdPut(void) {
  int32_t slot = vxOWNER();
  vxgvars *gv = current();
  pthread_mutex_lock(&vxcrit);
  if (slot >= 0 && slot < slot_tab.count) {
    SLOTS[slot] = NULL;
    OWNERS[slot].set = 0;
    thread_count--;
  }
  pthread_mutex_unlock(&vxcrit);
  free_ring(gv);
  if (keys_made) set_keys(-1, NULL);
}

VX_API int32_t vxThrdNum(void) {
  pthread_mutex_lock(&vxcrit);
  int32_t n = thread_count;
  pthread_mutex_unlock(&vxcrit);
  return n;
}

/* Clears the block in place, because the slot table, the key and the ring neighbours hold its
   address. Only the fields copied back below survive, so a new setting that must outlast a clear
   belongs in that list. A block with shlocl set is returned untouched, and a thread without a
   block gets a new one. */
VX_API vxgvars *vxThrdClr(void) {
  vxgvars *gv = current();
  if (!gv) return vxThrdSet() == 0 ? current() : NULL;
  if (gv->shlocl) return gv;
  vxgvars keep = *gv;
  memset(gv, 0, sizeof *gv);
  gv->svxsocktimeout = keep.svxsocktimeout;
  gv->svxSocketWaitInterval = keep.svxSocketWaitInterval;
  gv->svxshmemdir = keep.svxshmemdir;
  gv->svxshmemprm = keep.svxshmemprm;
  gv->svxlshfnc = keep.svxlshfnc;
  gv->spcidblk = keep.spcidblk;
  gv->scidblklen = keep.scidblklen;
  gv->pusrvar = keep.pusrvar;
  gv->psysvar = keep.psysvar;
  gv->sapicallback = keep.sapicallback;
  gv->spvrepstt = keep.spvrepstt;
  gv->sreploptions = keep.sreploptions;
  gv->sconnoptions = keep.sconnoptions;
  gv->ssslsrvcertfile = keep.ssslsrvcertfile;
  gv->sssldbglog = keep.sssldbglog;
  gv->clusterState = keep.clusterState;
  gv->skobdrvflavor = keep.skobdrvflavor;
  gv->vxusraflg = keep.vxusraflg;
  gv->vx_taskid = keep.vx_taskid;
  gv->snocamocomm = keep.snocamocomm;
  memcpy(gv->instname, keep.instname, sizeof gv->instname);
  /* A cleared block always forms a ring. */
  gv->pinstance = keep.pinstance ? keep.pinstance : gv;
  return gv;
}

VX_API void *vxThrdData(void) {
  vxgvars *gv = current();
  return gv ? gv->pusrvar : NULL;
}

/* Writes to the whole ring, so the pointer stays the same when the thread switches instances. */
VX_API int32_t vxThrdDataSet(void *user_var) {
  vxgvars *gv = current();
  if (!gv) return E_NODATA;
  vxgvars *p = gv;
  do {
    p->pusrvar = user_var;
    p = p->pinstance;
  } while (p && p != gv);
  return 0;
}

typedef struct StartRec {
  long (*function)(void *);
  void *argument;
  void *user_var;
  vxBLOCK ready;
  int32_t rc;
} StartRec;

/* Runs first on the new thread and reports through rec->rc whether it got a slot. It does not give
   the slot back when function returns; function must do so through vxThrdExit or vxThrdPut. */
static void *vxThrdStub(void *p) {
  StartRec *rec = p;
  rec->rc = vxThrdSet();
  if (rec->rc) {
    vxThrdBlockRel(&rec->ready);
    return (void *)(intptr_t)rec->rc;
  }
  current()->pusrvar = rec->user_var;
  long (*function)(void *) = rec->function;
  void *argument = rec->argument;
  vxThrdBlockRel(&rec->ready); /* rec belongs to the creator from here */
  return (void *)function(argument);
}

/* Waits until the new thread has its slot, or has failed to get one, and returns that result. A 0
   does not mean that function has finished or even begun. */
VX_API int32_t vxThrdCreate(long (*function)(void *), void *argument_list, void *user_var,
                            int32_t mode) {
  (void)mode;
  if (!slot_tab.entries) return E_NOLAYER;
  StartRec *rec = calloc(1, sizeof *rec);
  if (!rec) return E_MEMORY;
  rec->function = function;
  rec->argument = argument_list;
  rec->user_var = user_var;
  vxThrdBlockInit(&rec->ready);
  /* Taken here so that the second vxThrdBlockGet below waits until the stub releases it. */
  vxThrdBlockGet(&rec->ready, -1);
  pthread_t t;
  int err = pthread_create(&t, attr_made ? &thread_attr : NULL, vxThrdStub, rec);
  if (err) {
    vx_set_syserr(err);
    vxThrdBlockRel(&rec->ready);
    vxThrdBlockCls(&rec->ready);
    free(rec);
    return E_START;
  }
  if (!attr_made) pthread_detach(t);
  vxThrdBlockGet(&rec->ready, -1);
  vxThrdBlockCls(&rec->ready);
  int32_t rc = rec->rc;
  free(rec);
  return rc;
}

VX_API void vxThrdExit(void) {
  vxThrdPut();
  pthread_exit(NULL);
}

/* The mark 2 in vxusraflg tells vxThrdDetach that the slot came from here. Attaching again changes
   nothing and is not counted, so one detach ends it. */
VX_API int32_t vxThrdAttach(void) {
  if (!slot_tab.entries) return E_NOLAYER;
  if (current()) return 0;
  int32_t rc = vxThrdSet();
  if (rc) return rc;
  current()->vxusraflg = 2;
  return 0;
}

VX_API int32_t vxThrdDetach(void) {
  if (!slot_tab.entries) return E_NOLAYER;
  vxgvars *gv = current();
  if (gv && gv->vxusraflg == 2) vxThrdPut();
  return 0;
}

VX_API int32_t vxThrdHandle(void) { return slot_tab.entries ? vxOWNER() : -1; }

/* Binds the calling thread to an existing slot and its block, or to none for -1; other values out
   of range are ignored. Nothing is allocated or freed, and thread_count stays as it is. */
VX_API void vxSetOWNER(int32_t sOWNR) {
  if (!keys_made) return;
  pthread_mutex_lock(&vxcrit);
  int32_t prev = vxOWNER();
  pthread_t self = pthread_self();
  /* The old entry is cleared only if it still names this thread, since another may have taken the
     slot over. */
  int prev_mine = prev >= 0 && prev < owner_tab.count && OWNERS[prev].set &&
                  pthread_equal(OWNERS[prev].thread, self);
  if (sOWNR >= 0 && sOWNR < slot_tab.count) {
    if (prev_mine && prev != sOWNR) OWNERS[prev].set = 0;
    OWNERS[sOWNR].thread = self;
    OWNERS[sOWNR].set = 1;
    set_keys(sOWNR, SLOTS[sOWNR]);
  } else if (sOWNR == -1) {
    if (prev_mine) OWNERS[prev].set = 0;
    set_keys(-1, NULL);
  }
  pthread_mutex_unlock(&vxcrit);
}

/* Frees the blocks of all threads, so no other thread may still be using the layer. */
VX_API int32_t vxThrdTerm(void) {
  if (!slot_tab.entries) return E_NOLAYER;
  vxThrdQueueTerm();
  vx_bcast_layer_term();
  pthread_mutex_lock(&vxcrit);
  table_free(&owner_tab);
  for (int32_t i = 0; i < slot_tab.count; i++) free_ring(SLOTS[i]);
  table_free(&slot_tab);
  thread_count = layer_mode = grow_by = 0;
  pthread_mutex_unlock(&vxcrit);
  set_keys(-1, NULL);
  /* Reset before the keys are deleted, so that current() and vxOWNER stop reading them. */
  keys_made = 0;
  pthread_key_delete(task_key);
  pthread_key_delete(gv_key);
  vxSSLthrdterm();
  portable_term();
  return 0;
}

/* Stores 1, 2, 4 or 8; another value only asks. On a new block 3 returns 0, then 8 returns 8, and
   5 still returns 8. */
VX_API uint32_t vxotAlign(uint32_t align) {
  vxgvars *gv = current();
  if (!gv) return 0;
  if (align == 1 || align == 2 || align == 4 || align == 8) gv->salign_override = align;
  return gv->salign_override;
}

VX_API void freeServerList(vxClusterState *cs) {
  if (!cs) return;
  json_object_put(cs->serverListJsonObject); /* the parsed list is the JSON library's */
  free(cs->serverList);
  free(cs->serverConnectionAttempted);
  cs->serverListJsonObject = NULL;
  cs->serverList = cs->serverConnectionAttempted = NULL;
  cs->currentServer = cs->currentDbEngine = cs->redirectedDbEngine = 0;
}

VX_API void freeClusterState(vxClusterState *cs) {
  if (!cs) return;
  freeServerList(cs);
  free(cs->serverRequirements);
  cs->serverRequirements = NULL;
}

/* ---- named instances ---- */

static const char *name_of(const char *regid) { return regid ? regid : ""; }

/* A name too long for instname is cut to fit, and strncpy alone would then leave it unterminated. */
static void set_name(vxgvars *gv, const char *regid) {
  strncpy(gv->instname, name_of(regid), sizeof gv->instname - 1);
  gv->instname[sizeof gv->instname - 1] = 0;
}

/* Makes gv the thread's current block (under vxcrit). */
static void make_current(vxgvars *gv) {
  int32_t slot = vxOWNER();
  /* The table must follow the key, or it could keep pointing to a block that UNRVEXEL frees. */
  if (slot >= 0 && slot < slot_tab.count) SLOTS[slot] = gv;
  pthread_setspecific(gv_key, gv);
}

/* Compares the full regid with the stored name. A name registered with 40 characters is stored as
   31, so only those first 31 find it. */
static vxgvars *find(vxgvars *from, const char *regid) {
  vxgvars *p = from;
  do {
    if (strcmp(p->instname, name_of(regid)) == 0) return p;
    p = p->pinstance;
  } while (p && p != from);
  return NULL;
}

/* The first registration names the existing block and closes the ring on itself. Later ones insert
   a new block after the current one and make it current: A, then B, then C gives A -> B -> C -> A. */
VX_API int16_t REGVEXEL(const char *regid) {
  vxgvars *gv = current();
  if (!gv) return E_NOBLOCK;
  if (!gv->pinstance) {
    gv->pinstance = gv;
    gv->vx_taskid = (uint64_t)vxOWNER();
    set_name(gv, regid);
    return 0;
  }
  if (find(gv, regid)) return E_DUPNAME; /* the current block stays current */
  vxgvars *n = calloc(1, sizeof *n);
  if (!n) return E_MEMORY;
  pthread_mutex_lock(&vxcrit);
  set_name(n, regid);
  n->pinstance = gv->pinstance;
  gv->pinstance = n;
  n->vx_taskid = gv->vx_taskid;
  n->pusrvar = gv->pusrvar;
  n->psysvar = gv->psysvar;
  n->vxusraflg = gv->vxusraflg;
  make_current(n);
  pthread_mutex_unlock(&vxcrit);
  return 0;
}

VX_API vxgvars *GETVEXEL(const char *regid) {
  vxgvars *gv = current();
  if (!gv || !gv->pinstance) return NULL;
  return find(gv, regid);
}

VX_API int16_t SWTVEXEL(const char *regid) {
  vxgvars *gv = current();
  if (!gv || !gv->pinstance) return E_NOBLOCK;
  pthread_mutex_lock(&vxcrit);
  vxgvars *hit = find(gv, regid);
  if (hit) make_current(hit);
  pthread_mutex_unlock(&vxcrit);
  return hit ? 0 : E_NONAME;
}

VX_API char *WCHVEXEL(void) {
  vxgvars *gv = current();
  return gv ? gv->instname : NULL;
}

VX_API int16_t UNRVEXEL(const char *regid) {
  pthread_mutex_lock(&vxcrit);
  vxgvars *gv = current();
  if (!gv || !gv->pinstance) {
    pthread_mutex_unlock(&vxcrit);
    return E_NOBLOCK;
  }
  /* The current block's own name is compared last. */
  vxgvars *prev = gv, *look;
  for (;;) {
    look = prev->pinstance;
    if (strcmp(look->instname, name_of(regid)) == 0) break;
    if (look == gv) {
      pthread_mutex_unlock(&vxcrit);
      return E_NONAME;
    }
    prev = look;
  }
  /* Happens only in a ring of one. Its block stays because the thread still needs one. */
  if (look == prev) {
    look->pinstance = NULL; /* the only block: kept, unregistered, current */
  } else {
    prev->pinstance = look->pinstance;
    /* Done before the free, so neither key nor table refers to a freed block. If B is removed from
       A -> B -> C while current, A takes over; removing another block leaves the current one in
       place. */
    make_current(look == gv ? prev : gv);
    free_block(look);
  }
  pthread_mutex_unlock(&vxcrit);
  return 0;
}

/* In a ring of one this returns the block's own name. The text lies inside the block and is valid
   only as long as the block is. */
VX_API char *NXTVEXEL(void) {
  vxgvars *gv = current();
  if (!gv || !gv->pinstance) return NULL;
  pthread_mutex_lock(&vxcrit);
  vxgvars *n = gv->pinstance;
  make_current(n);
  pthread_mutex_unlock(&vxcrit);
  return n->instname;
}
