/* The replication client's layer and connections: start and end for one
 * agent, connect and disconnect, the instance switch, and the small calls
 * (memory, transaction-state keys, excluded files, file status). */
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "internal/vxbytes.h"
#include "internal/vxlocal.h"
#include "internal/vxrepl.h"
#include "vexel/vxadm.h"
#include "vexel/vxappx.h"
#include "vexel/vxext.h"
#include "vexel/vxatrd.h"
#include "vexel/vxfile.h"
#include "vexel/vxgvars.h"
#include "vexel/vxopt.h"
#include "vexel/vxrepl.h"
#include "vexel/vxsess.h"

/* Holds the replication state of an agent and the connections made under it. vxReplInitXtd creates
   two thread keys, one numbering connections and one naming the instance current on the thread.
   vxReplConnect takes a number, registers an instance under it, logs on and keeps the name in
   srvinst. Calls on a connection go through ivxReplSwitchInst, which compares srvinst with the
   thread's recorded name, so that record has to follow each switch. vxReplDisconn logs off,
   unregisters the instance and frees the connection's buffers. */
_Static_assert(offsetof(vxCHGB, opcode) == 48 && offsetof(vxCHGB, flags2) == 51 &&
                   offsetof(vxCHGB, bufsiz) == VXREPL_CHGHDR,
               "change header");
/* Both keys are stored in uint32_t fields, so a wider key type would be cut by the casts. */
_Static_assert(sizeof(pthread_key_t) <= sizeof(uint32_t), "thread key");

/* ---- the layer ---- */

static void free_name(void *p) { free(p); }

VX_API int32_t vxReplInitXtd(_vxrastt *st) {
  if (!st) return 540;
  replAgentGlobal_t *gl = calloc(1, sizeof *gl);
  if (!gl) return 82;
  pthread_key_t id, cur;
  int rc = pthread_key_create(&id, NULL);
  if (rc) {
    free(gl);
    return rc;
  }
  /* This thread numbers its connections from 1; a thread that never set the slot reads NULL and
     starts at 0. */
  rc = pthread_setspecific(id, (void *)(intptr_t)1);
  if (!rc) rc = pthread_key_create(&cur, free_name);
  else pthread_key_delete(id);
  if (rc) {
    free(gl);
    return rc;
  }
  /* The key's destructor is free_name, so the value has to be a heap string and not a literal. */
  char *zero = strdup("0");
  rc = zero ? pthread_setspecific(cur, zero) : 82;
  if (rc) {
    free(zero);
    pthread_key_delete(cur);
    pthread_key_delete(id);
    free(gl);
    return rc;
  }
  gl->tlsiReplCnxId = (uint32_t)id, gl->tlsiReplCnxCur = (uint32_t)cur;
  st->pReplAgentGlobal = gl;
  if (st->srepflags & 0x10) {
    gl->vxreplinit = 1;
    return 0;
  }
  int32_t e = vxThrdInit(3, 0, NULL);
  if (e == 0 || e == 125) {
    /* 125 is accepted too, but recorded as 2: vxReplTermXtd ends the thread layer only for a 1. */
    gl->vxreplinit = e ? 2 : 1;
    return 0;
  }
  pthread_setspecific(cur, NULL);
  free(zero);
  pthread_key_delete(cur);
  pthread_key_delete(id);
  free(gl);
  st->pReplAgentGlobal = NULL;
  return e;
}

VX_API int32_t vxReplInit(void) { return 540; }
VX_API int32_t vxReplTerm(void) { return 0; }

/* With no state left it returns 0, so a second call does nothing. When vxThrdTerm fails the state
   is kept and the call can be repeated. */
VX_API int32_t vxReplTermXtd(_vxrastt *st) {
  if (!st || !st->pReplAgentGlobal) return 0;
  replAgentGlobal_t *gl = st->pReplAgentGlobal;
  if (gl->vxreplinit == 1 && !(st->srepflags & 0x10)) {
    int32_t e = vxThrdTerm();
    if (e) return e;
  }
  pthread_key_t cur = (pthread_key_t)gl->tlsiReplCnxCur;
  /* pthread_key_delete runs no destructors, so this thread's string is freed by hand before the
     key goes. */
  free(pthread_getspecific(cur));
  pthread_setspecific(cur, NULL);
  pthread_key_delete(cur);
  pthread_key_delete((pthread_key_t)gl->tlsiReplCnxId);
  free(gl);
  st->pReplAgentGlobal = NULL;
  return 0;
}

/* The name of this thread's current replication instance ("" when none). */
static const char *cur_name(const replAgentGlobal_t *gl) {
  const char *s = pthread_getspecific((pthread_key_t)gl->tlsiReplCnxCur);
  return s ? s : "";
}
/* The old name is freed only once the new one is stored; if the copy or the store fails, the old
   name stays in force. */
static void set_cur_name(const replAgentGlobal_t *gl, const char *name) {
  pthread_key_t k = (pthread_key_t)gl->tlsiReplCnxCur;
  char *old = pthread_getspecific(k), *n = strdup(name ? name : "");
  if (n && pthread_setspecific(k, n) == 0) free(old);
  else free(n);
}

/* Both modes lead to the same instance; mode is only checked for validity. When the recorded name
   already equals srvinst, SWTVEXEL is skipped, which is right only while set_cur_name is called
   after every change of instance. */
int32_t ivxReplSwitchInst(vxCNXH *cnx, int32_t mode) {
  if (mode != VXREPL_INST_SRV && mode != VXREPL_INST_LOC) return 749;
  _vxrastt *st = cnx ? cnx->pvrepstt : NULL;
  if (!st || !st->pReplAgentGlobal) return 540;
  if (!cnx->srvinst) return 129;
  if (strcmp(cur_name(st->pReplAgentGlobal), cnx->srvinst) == 0) return 0;
  int16_t e = SWTVEXEL(cnx->srvinst);
  if (!e) set_cur_name(st->pReplAgentGlobal, cnx->srvinst);
  return e;
}

/* ---- connections ---- */

static int32_t user_profile(int32_t t) {
  /* For example, 0x0005 gives 0x2000 | 0x0400 = 0x2400, and 0x0002 alone gives 0x4001. The bits
     0x0004 and 0x0040 count only together with 0x0001. */
  int32_t p = (t & 0x0002) ? 0x4001 : 0x2000;
  if ((t & 0x0001) && (t & 0x0004)) p |= 0x0400;
  if ((t & 0x0001) && (t & 0x0040)) p |= 0x0200;
  return p;
}

/* The batching rules of an extract session; the profile may gain 0x0800. */
static void batching(vxCNXI *info, vxCNXH *cnx, int32_t *prof) {
  /* With 0x0008 set, a size of 100 becomes 8192, 20000 stays, and 0 turns batching off below.
     Without 0x0008 batching is switched on at 8192, so a caller who wants none must set the bit
     and pass a size of 0 or less. The caller's info is changed as well. */
  if (!(cnx->sesstype & 0x0001)) return;
  if (cnx->sesstype & 0x0008) {
    if (info->batsiz >= 1 && info->batsiz < 8192) info->batsiz = 8192;
  } else {
    info->sesstype |= 0x0008, cnx->sesstype |= 0x0008;
    info->batsiz = 8192;
  }
  if (info->batsiz <= 0) {
    info->sesstype &= ~0x0008, cnx->sesstype &= ~0x0008;
  } else {
    *prof |= 0x0800;
  }
  cnx->batsiz = info->batsiz;
}

VX_API int32_t vxReplConnect(vxCNXI *info, vxCNXH *cnx) {
  if (!info || !cnx) return 540;
  /* The memset below would wipe these fields. The agent pointer is always put back; the sequence
     number returns only for a log-read thread and the file tables only for an apply thread. */
  void *st_keep = cnx->pvrepstt;
  void **filbhl = cnx->filbhl, **fnmbhl = cnx->fnmbhl;
  int32_t filhCount = cnx->filhCount, filhbins = cnx->filhbins, fnmhbins = cnx->fnmhbins;
  uint64_t ptsn = cnx->parallelTransactionSequenceNumber;
  memset(cnx, 0, sizeof *cnx);
  cnx->pvrepstt = st_keep;
  _vxrastt *st = st_keep;
  if (!st) return 540;
  int kept_tables = 0;
  if (st->threadType == REPLAGENT_LOGREAD_THREAD) cnx->parallelTransactionSequenceNumber = ptsn;
  if (st->threadType == REPLAGENT_APPLY_THREAD) {
    cnx->filbhl = filbhl, cnx->fnmbhl = fnmbhl, cnx->filhCount = filhCount;
    cnx->filhbins = filhbins, cnx->fnmhbins = fnmhbins;
    kept_tables = 1;
  }
  replAgentGlobal_t *gl = st->pReplAgentGlobal;
  if (!gl) return 540;

  pthread_key_t idk = (pthread_key_t)gl->tlsiReplCnxId;
  intptr_t n = (intptr_t)pthread_getspecific(idk);
  char name[24];
  snprintf(name, sizeof name, "%d", (int)n);
  /* The number moves on before anything can fail, so a failed attempt uses up its name. */
  pthread_setspecific(idk, (void *)(n + 1));

  cnx->sesstype = info->sesstype;
  int32_t prof = user_profile(info->sesstype);
  batching(info, cnx, &prof);

  /* a thread that has not called the client yet gets its block here */
  if (!vxThrdGet() && vxThrdSet()) return 129;
  /* Once this succeeds the instance is registered, and later errors must leave through fail to
     have it unregistered. */
  int16_t e = REGVEXEL(name);
  if (e) return e;
  vxgvars *g = vxThrdGet();
  int logged_on = 0;
  if (!g) {
    e = 516;
    goto fail;
  }
  if (info->sesstype & 0x0010) g->svxsocktimeout = info->socktimeout;
  if (info->sesstype & 0x0020) g->sapicallback = (void *)info->vxapicallback;
  g->spvrepstt = st;
  /* The option bits add up: 0x0080 with 0x0400 gives 2 | 0x10 = 0x12. */
  g->sreploptions = (info->sesstype & 0x0080) ? 2 : 0;
  if (info->sesstype & 0x0200) g->sreploptions |= 0x08;
  if (info->sesstype & 0x0400) g->sreploptions |= 0x10;
  if (info->sesstype & 0x0800) g->sreploptions |= 0x20;
  if (info->TLScertSet && (e = (int16_t)vxSetCommProtocolOption(1, info->TLScert))) goto fail;
  if ((e = (int16_t)vxSetCommProtocolOption(6, "yes"))) goto fail;
  e = INTISAMX4(100, 32, 64, 100, prof, info->uid, info->pwd, info->svn);
  if (e) goto fail;
  /* Tells fail that there is a session to end with STPUSR. */
  logged_on = 1;
  if ((info->sesstype & 0x0001) && st->threadType == REPLAGENT_LOGREAD_THREAD) {
    /* the log-read thread's own task number, from its user statistics;
     * a server that has none leaves taskid as it was */
    unsigned char ums[VXGUMS_SIZE];
    memset(ums, 0, sizeof ums);
    /* The task number is optional, so the error codes are saved and restored around the query; a
       server without it must not make a good connection look failed. */
    int16_t ue = g->suerr_cod, ie = g->sisam_err, se = g->ssysiocod;
    if (vxSNAPSHOT(26, NULL, ums, (int32_t)sizeof ums) == 0) st->taskid = (int32_t)vx_le32(ums + VXGUMS_OWNR);
    g->suerr_cod = ue, g->sisam_err = ie, g->ssysiocod = se;
  }
  if ((info->sesstype & 0x0001) && !(g->svxsrbytatr & 0x1000)) {
    e = 43;
    goto fail;
  }
  if (st->threadType == REPLAGENT_APPLY_THREAD && st->sunqid[0]) {
    vxxblk b = {0, 0, 0, 1};
    char id[34];
    /* The copy gets its own terminator, whether or not the 33 bytes hold one. */
    memcpy(id, st->sunqid, 33);
    id[33] = 0;
    if ((e = vx_xcall(98, &b, id, NULL, NULL))) goto fail;
  }
  if (info->logpath[0]) {
    char node[VXREPL_NAMLEN + 1];
    memcpy(node, info->logpath, VXREPL_NAMLEN);
    node[VXREPL_NAMLEN] = 0;
    if ((e = SETNODE(node))) goto fail;
  }
  if (info->sesstype & 0x0002) SETOPS(0x40000, 2);

  cnx->srvinst = strdup(name);
  if (!cnx->srvinst) {
    e = 82;
    goto fail;
  }
  set_cur_name(gl, name);
  cnx->ophbins = cnx->trnhbins = 100;
  if (!kept_tables) {
    cnx->filbhl = NULL;
    cnx->filhbins = cnx->fnmhbins = 100;
  }
  /* -1 means not open; the 0 left by the memset would pass for a file number. */
  cnx->trnfil = cnx->opsfil = cnx->tflfil = cnx->tfnfil = cnx->tcmtfil = -1;
  if ((cnx->sesstype & 0x0001) && (cnx->sesstype & 0x0008) && cnx->batsiz > 0) {
    cnx->batbuf = vxReplAllocMem(cnx->batsiz);
    if (!cnx->batbuf) {
      e = 82;
      /* The fail path only clears srvinst, so the string has to be freed here. */
      free(cnx->srvinst);
      cnx->srvinst = NULL;
      goto fail;
    }
    cnx->batpos = cnx->batbuf;
  } else {
    cnx->batbuf = cnx->batpos = NULL;
    cnx->batsiz = cnx->batnum = cnx->batnxtsiz = 0;
  }
  SWTVEXEL(name);
  return 0;

fail:;
  /* g belongs to the instance that is about to be unregistered, so its codes are copied out first. */
  int32_t u = g ? g->suerr_cod : e, i = g ? g->sisam_err : 0, sys = g ? g->ssysiocod : 0;
  if (g && logged_on) STPUSR();
  UNRVEXEL(name);
  /* the codes go to the instance current now: the one before, or the
   * thread's only block, kept unregistered */
  vxgvars *now_g = vxThrdGet();
  /* A failure that set no code in the block, such as the 82 for lack of memory, is recorded as e. */
  if (now_g) now_g->suerr_cod = u ? u : e, now_g->sisam_err = i, now_g->ssysiocod = sys;
  cnx->srvinst = NULL;
  const char *now = WCHVEXEL();
  set_cur_name(gl, now ? now : "");
  return e;
}

/* The buffers are freed before srvinst is tested, so a handle that never connected gives them up
   too, and a second call returns 0. */
VX_API int32_t vxReplDisconn(vxCNXH *cnx) {
  if (!cnx) return 540;
  free(cnx->recbuf);
  cnx->recbuf = NULL, cnx->bufsiz = 0;
  vxReplFreeMem(cnx->batbuf);
  cnx->batbuf = cnx->batpos = NULL, cnx->batsiz = cnx->batnum = cnx->batnxtsiz = 0;
  if (!cnx->srvinst) return 0;
  int32_t e = ivxReplSwitchInst(cnx, VXREPL_INST_SRV);
  /* If the switch fails there is no log-off, since it would hit another instance, but the instance
     is still unregistered and the handle cleared. */
  if (!e) e = STPUSR();
  UNRVEXEL(cnx->srvinst);
  _vxrastt *st = cnx->pvrepstt;
  if (st && st->pReplAgentGlobal) {
    const char *now = WCHVEXEL();
    set_cur_name(st->pReplAgentGlobal, now ? now : "");
  }
  free(cnx->srvinst);
  cnx->srvinst = NULL;
  cnx->trnfil = -1;
  return e;
}

/* ---- small calls ---- */

VX_API void *vxReplAllocMem(int32_t size) { return size > 0 ? calloc(1, (size_t)size) : NULL; }
VX_API void vxReplFreeMem(void *p) { free(p); }

/* The key is 16 big-endian bytes: log number, log position, then the transaction number with its
   high word first. Words 1 and 2 at offsets 8 and 12 give 0x100000002. */
VX_API void vxReplGetTranStateKeyValue(const unsigned char *key, vxLOGP *pos, uint64_t *tranno) {
  if (!key || !pos || !tranno) return;
  pos->lognum = (int32_t)vx_be32(key);
  pos->logpos = vx_be32(key + 4);
  *tranno = (uint64_t)vx_be32(key + 8) << 32 | vx_be32(key + 12);
}

VX_API void vxReplSetTranStateKeyValue(unsigned char *key, const vxLOGP *pos, uint64_t tranno) {
  if (!key) return;
  /* A null pos writes a zero position, while the transaction number is still stored. */
  vx_put_be32(key, pos ? (uint32_t)pos->lognum : 0);
  vx_put_be32(key + 4, pos ? pos->logpos : 0);
  vx_put_be32(key + 8, (uint32_t)(tranno >> 32));
  vx_put_be32(key + 12, (uint32_t)tranno);
}

VX_API int32_t vxReplCheckExcludedFiles(const char *filnam) {
  static const char *const sys[] = {"REPLSTATEDT.PXD", "DFRKSTATEDT.PXD", "SYSLOGDT.PXD",
                                    "PLEXIDOR.PXD"};
  if (!filnam) return 0;
  size_t n = strlen(filnam);
  for (size_t i = 0; i < sizeof sys / sizeof sys[0]; i++) {
    size_t k = strlen(sys[i]);
    /* Only the tail is compared, with case, so a path in front does not matter:
       "data/SYSLOGDT.PXD" gives 1. The test n >= k keeps the start of the comparison inside the
       name. */
    if (n >= k && memcmp(filnam + n - k, sys[i], k) == 0) return 1;
  }
  return 0;
}

VX_API int32_t vxReplSetFileStatus(vxCNXH *cnx, const char *filnam, int32_t status) {
  if (!cnx || !filnam) return 540;
  int32_t e = ivxReplSwitchInst(cnx, VXREPL_INST_LOC);
  if (e) return e;
  FILNO f = OPNRFIL(0, filnam, 0);
  if (f < 0) return vxThrdGet()->sisam_err;
  e = PUTHDR(f, status, 24);
  CLRFIL(f);
  return e == -734 ? 734 : e;
}

VX_API int32_t vxReplGetFileStatus(vxCNXH *cnx, const char *filnam, int32_t *status) {
  if (!cnx || !filnam || !status) return 540;
  int32_t e = ivxReplSwitchInst(cnx, VXREPL_INST_LOC);
  if (e) return e;
  FILNO f = OPNRFIL(0, filnam, 1);
  if (f < 0) return vxThrdGet()->sisam_err;
  LONG a = GETFIL(f, 34);
  vxgvars *g = vxThrdGet();
  /* -1 may also be a header value, so it is an error only when suerr_cod is set as well. On error
     *status is left alone. */
  e = a == -1 && g->suerr_cod ? g->suerr_cod : 0;
  if (!e) *status = (a & 0x08) ? 1 : 0;
  CLRFIL(f);
  return e;
}

/* Calls the server-side library has and the client library has not. */
VX_API int32_t vxReplAgentSetCallback(void *a, void *b) { (void)a, (void)b; return 454; }
VX_API int32_t vxReplAgentSetState(void *a, void *b) { (void)a, (void)b; return 454; }
VX_API int32_t vxReplAgentSetArgs(void *a, void *b) { (void)a, (void)b; return 454; }
VX_API int32_t vxReplGetNextChangeDirect(vxCNXH *cnx, vxCHGB *chg, int32_t timeout) {
  (void)cnx, (void)chg, (void)timeout;
  return 454;
}
/* The value pointer is not written, so callers must look at the 454 first. */
VX_API int32_t vxConnStateAlloc(int32_t mode, int32_t size, void **value) {
  (void)mode, (void)size, (void)value;
  return 454;
}
VX_API int32_t vxConnStateFree(int32_t mode) { (void)mode; return 454; }
VX_API int32_t vxConnStateGet(int32_t mode, void **value) { (void)mode, (void)value; return 454; }
