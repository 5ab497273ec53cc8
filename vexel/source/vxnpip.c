/* The named-pipe layer: a connection seen as a pipe with a handle, each
 * operation resolved to the session and handed to the calling instance's
 * session operations (TCP or shared memory). */
#include <stdlib.h>
#include <string.h>

#include "internal/vxlocal.h"
#include "vexel/vxatrd.h"
#include "vexel/vxnlib.h"
#include "vexel/vxnpip.h"
#include "vexel/vxsnta.h"

/* Turns calls on a pipe handle into calls through the table of session operations held in the
   calling thread's vxgvars. vxNpOpen starts the layer if needed, has the session built in
   G->cSess[1] and returns handle 1; later calls find the session again from that handle. The value
   below, stored in G->signature, marks a started layer, so a repeated vxNpStart does nothing and
   vxNpStop returns at once when nothing runs. Closing, stopping and a failed open empty the slot
   before the session is disposed of, so it does not keep pointing at released memory. */
#define STARTED 0x43434343

static CmFuncPtrs *ops(void) {
  vxgvars *g = vxThrdGet();
  return g ? &g->svxcommfns : NULL;
}

/* NULL covers both a missing operations table and a handle without a session, so a caller that
   gets a session back can use ops() without testing it. */
static sessblk *valid(SrvrGbls *G, uint16_t h) {
  CmFuncPtrs *o = ops();
  return o && o->CmVALID ? o->CmVALID(G, h) : NULL;
}

VX_API int32_t vxNpInit(SrvrGbls *G) {
  CmFuncPtrs *o = ops();
  if (o && o->CmINIT) o->CmINIT(G);
  return 0;
}

/* The session layer's start returns the packet size. Zero or less gives 143 and leaves the
   signature unset, so the next call tries the start again. */
VX_API int32_t vxNpStart(SrvrGbls *G, char *name, char *commname) {
  (void)name;
  if (G->signature == STARTED) return 0;
  CmFuncPtrs *o = ops();
  int32_t pk = o && o->CmSTART ? o->CmSTART(G, commname) : 0;
  if (pk <= 0) return 143;
  G->maxPacketSize = (uint32_t)pk;
  G->signature = STARTED;
  return 0;
}

VX_API int32_t vxNpClose(SrvrGbls *G, uint16_t h) {
  sessblk *s = valid(G, h);
  /* Closing a handle that has no session counts as success. A session whose id became -1 after a
     failed read still passes this test, so its memory is released here. */
  if (!s || s->hSessionId == 0) return 0;
  CmFuncPtrs *o = ops();
  free(s->shmemdir);
  s->shmemdir = NULL;
  if (o->CmCLOSE) o->CmCLOSE(G, s);
  G->nbrSessions--;
  G->cSess[1] = NULL;
  if (o->CmDISPOSE) o->CmDISPOSE(G, s);
  return 0;
}

VX_API int32_t vxNpStop(SrvrGbls *G) {
  if (G->signature != STARTED) return 0;
  CmFuncPtrs *o = ops();
  if (o && o->CmSTOP) o->CmSTOP(G);
  sessblk *s = G->cSess[1];
  /* vxNpClose ignores a session with id 0, so one that was created but not opened is disposed of
     in the second branch instead. */
  if (s && s->hSessionId) {
    vxNpClose(G, 1);
  } else if (s) {
    G->cSess[1] = NULL;
    free(s->shmemdir);
    if (o && o->CmDISPOSE) o->CmDISPOSE(G, s);
  }
  G->signature = 0, G->maxPacketSize = 0, G->nbrSessions = 0;
  return 0;
}

/* A connect time-out from the environment: 1 to 3599 seconds. */
static int env_timeout(const char *var, uint16_t *out, uint16_t dflt) {
  const char *v = getenv(var);
  if (!v) {
    *out = dflt;
    return 0;
  }
  char *end;
  long n = strtol(v, &end, 10);
  /* The whole text has to be a number: "30s" stops at the s and an empty value reads as 0, so both
     give 749 and not the default. */
  if (*end || n < 1 || n > 3599) return 749;
  *out = (uint16_t)n;
  return 0;
}

VX_API int32_t vxNpOpen(SrvrGbls *G, char *server, uint16_t *handle, int32_t *action,
                        int32_t cmdsize, int32_t protocol, int32_t openflag, int32_t openmode,
                        void **bufref) {
  (void)openflag, (void)openmode;
  vxgvars *g = vxThrdGet();
  if (!g) return 129;
  /* Cleared first, so that a code found here after a failed CmOPEN belongs to this attempt. */
  g->ssysiocod = 0;
  if (!handle || !action) return 134;
  *handle = 0, *action = 0;
  int32_t e = vxNpStart(G, NULL, NULL);
  if (e) return e;
  char *name = server && *server ? server : "PLEXIDORS";
  CmFuncPtrs *o = &g->svxcommfns;
  if (!o->CmNEW || !o->CmNEW(G, cmdsize, name, protocol, 0, 0, 0)) return 132;
  sessblk *s = o->CmVALID(G, 1);
  s->reserved = (uint64_t)(uintptr_t)bufref;
  s->socktimeout = g->svxsocktimeout;
  const char *dir = getenv("VEXEL_SHMEM_DIRECTORY");
  if (!dir) dir = g->svxshmemdir;
  e = 0;
  if (dir && *dir) {
    size_t n = strlen(dir);
    /* The two extra bytes hold a missing slash and the terminator: "/tmp" takes 6 bytes and
       becomes "/tmp/". */
    s->shmemdir = malloc(n + 2);
    if (!s->shmemdir) e = 82;
    else {
      memcpy(s->shmemdir, dir, n + 1);
      if (dir[n - 1] != '/') s->shmemdir[n] = '/', s->shmemdir[n + 1] = 0;
    }
  }
  if (!e) {
    /* A nonzero setting of the instance wins over the environment variable; 5 applies when neither
       is given. */
    if (g->svxShmemConnectTimeout) s->connTimeOut = (uint16_t)g->svxShmemConnectTimeout;
    else e = env_timeout("VEXEL_SHMEM_CONNECT_TIMEOUT", &s->connTimeOut, 5);
  }
  if (!e) {
    if (g->svxShmemConnectSemTimeout) s->connSemTimeOut = (uint16_t)g->svxShmemConnectSemTimeout;
    else e = env_timeout("VEXEL_SHMEM_CONNECT_SEM_TIMEOUT", &s->connSemTimeOut, 10);
  }
  /* An error collected above skips the open and falls through to the cleanup, which takes back the
     session made by CmNEW. That error (82 or 749) is returned ahead of the system code or 132. */
  if (!e && o->CmOPEN(G, s)) {
    *handle = 1, *action = 1;
    return 0;
  }
  G->cSess[1] = NULL;
  G->nbrSessions--;
  free(s->shmemdir);
  s->shmemdir = NULL;
  if (o->CmDISPOSE) o->CmDISPOSE(G, s);
  if (e) return e;
  return g->ssysiocod ? g->ssysiocod : 132;
}

/* The length rule of reads and writes: total is the length of both parts;
 * one below length 1 transfers only that much of part 1. */
static int32_t transfer(SrvrGbls *G, uint16_t h, void *p1, int32_t l1, void *p2, int32_t total,
                        int32_t *bytes, int write) {
  if (bytes) *bytes = 0;
  sessblk *s = valid(G, h);
  if (!s) return 127;
  int32_t len1 = l1, len2 = 0;
  /* With l1 4096 and total 5096, part 2 gets 1000 bytes; with l1 48 and total 20, part 1 moves 20
     bytes and part 2 is dropped. A total of 0 moves part 1 in full and nothing of part 2. */
  if (total && total < l1) len1 = total, p2 = NULL;
  else len2 = p2 && total ? total - l1 : 0;
  if (len1 <= 0 && len2 <= 0) return 33;
  CmFuncPtrs *o = ops();
  int32_t n = 0;
  int32_t rc = write ? o->CmWRITE(G, s, p1, len1, p2, len2, &n) : o->CmREAD(G, s, p1, len1, p2, len2, &n);
  /* On an error the caller's count stays at the 0 set on entry, whatever n holds. */
  if (!rc && bytes) *bytes = n;
  return rc;
}

VX_API int32_t vxNpRead(SrvrGbls *G, uint16_t h, void *p1, int32_t l1, void *p2, int32_t total,
                        int32_t *bytes) {
  return transfer(G, h, p1, l1, p2, total, bytes, 0);
}

VX_API int32_t vxNpWrite(SrvrGbls *G, uint16_t h, void *p1, int32_t l1, void *p2, int32_t total,
                         int32_t *bytes) {
  return transfer(G, h, p1, l1, p2, total, bytes, 1);
}

/* Attributes 1 and 2 are read through a uint16_t pointer; a null value changes nothing and still
   returns 0. Attribute 3 is a flag that this call can set but not clear, and its value is not
   looked at. */
VX_API int32_t vxNpSetAttribute(SrvrGbls *G, uint16_t h, int32_t attribute, void *value) {
  sessblk *s = valid(G, h);
  if (!s) return 6;
  switch (attribute) {
  case 1:
    if (value) s->recTimeOut = *(uint16_t *)value;
    return 0;
  case 2:
    if (value) s->sndTimeOut = *(uint16_t *)value;
    return 0;
  case 3:
    s->clistate |= 0x1;
    return 0;
  default:
    return 2;
  }
}

VX_API int32_t vxNpGetAttribute(SrvrGbls *G, uint16_t h, int32_t attribute, void *value) {
  sessblk *s = valid(G, h);
  if (!s) return 6;
  uint16_t v;
  switch (attribute) {
  case 1: v = s->recTimeOut; break;
  case 2: v = s->sndTimeOut; break;
  case 3: v = (uint16_t)(s->clistate & 0x1); break;
  default: return 2;
  }
  if (value) *(uint16_t *)value = v;
  return 0;
}

VX_API int32_t vxNpPackSiz(SrvrGbls *G, int32_t size, int32_t *result) {
  if (vxNpStart(G, NULL, NULL)) return 0;
  int32_t pk = (int32_t)G->maxPacketSize;
  /* Gives the next multiple strictly above size: with packets of 4096, 5000 gives 8192, and so
     does 4096 itself. The modulo needs pk above zero, which a successful vxNpStart ensures. */
  if (result) *result = size + pk - size % pk;
  return pk;
}

VX_API int32_t vxNpPolice(SrvrGbls *G) {
  CmFuncPtrs *o = ops();
  if (o && o->CmPOLICE) o->CmPOLICE(G);
  return 0;
}

/* The listening side is for servers built on this layer; the client does
 * not listen. */
VX_API int32_t vxNpMakeNmPipe(SrvrGbls *G, char *name, uint16_t *handle, int32_t openmode,
                              int32_t users, int32_t cmdsize, int32_t protocol, uint32_t timeouts,
                              char *servname) {
  (void)G, (void)openmode, (void)users, (void)cmdsize, (void)protocol, (void)timeouts, (void)servname;
  if (!handle || !name) return 2;
  return 509;
}

/* Blocks the calling thread: the connect is repeated after a pause for as long as it returns 4,
   and any other code goes back to the caller. */
VX_API int32_t vxNpConnectNmPipe(SrvrGbls *G, uint16_t h) {
  sessblk *s = valid(G, h);
  if (!s) return 6;
  CmFuncPtrs *o = ops();
  int32_t rc;
  while ((rc = o->CmCONNECT(G, s)) == 4) vxThrdSleep(500);
  return rc;
}

VX_API int32_t vxNpDisconnectNmPipe(SrvrGbls *G, uint16_t h, int32_t mode) {
  sessblk *s = valid(G, h);
  if (!s) return 2;
  CmFuncPtrs *o = ops();
  o->CmDISCONNECT(G, s);
  /* Mode 1 also gives up the session and its slot; after any other mode it stays there under the
     same handle. */
  if (mode == 1) {
    G->cSess[1] = NULL;
    if (G->nbrSessions > 0) G->nbrSessions--;
    if (o->CmDISPOSE) o->CmDISPOSE(G, s);
  }
  return 0;
}

VX_API CommFuncStruct *vxNpGlobals(SrvrGbls *G) {
  if (!G) return NULL;
  /* Allocated once per G and refilled on each call, so a pointer handed out earlier stays good.
     vxNpStop does not free it; that is left to the owner of G. */
  if (!G->com_cmds && !(G->com_cmds = calloc(1, sizeof *G->com_cmds))) return NULL;
  static const CommFuncStruct np = {
      .NpINIT = vxNpInit,
      .NpSTART = vxNpStart,
      .NpSTOP = vxNpStop,
      .NpMAKE = vxNpMakeNmPipe,
      .NpCONNECT = vxNpConnectNmPipe,
      .NpDISCONNECT = vxNpDisconnectNmPipe,
      .NpREAD = vxNpRead,
      .NpWRITE = vxNpWrite,
      .NpSETATTR = vxNpSetAttribute,
      .NpGETATTR = vxNpGetAttribute,
      .NpOPEN = vxNpOpen,
      .NpCLOSE = vxNpClose,
      .NpPACKSIZ = vxNpPackSiz,
      .NpPOLICE = vxNpPolice,
  };
  *G->com_cmds = np;
  return G->com_cmds;
}
