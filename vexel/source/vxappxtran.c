/* Transactions, save points, the session lock mode and free file numbers:
 * each call hands one request to the dispatcher; the ends run the
 * conditional-index reset when a condition changed inside the
 * transaction. */
#include <stdlib.h>
#include <string.h>

#include "internal/vxappx.h"
#include "internal/vxfile.h"
#include "internal/vxlocal.h"
#include "vexel/vxappx.h"
#include "vexel/vxatrd.h"
#include "vexel/vxcidx.h"
#include "vexel/vxtran.h"

/* Bit of svxstat2: a condition was changed inside the transaction. */
#define CIDX_CHANGED 0x1
/* Bit of a slot's amsk: its condition changed inside the transaction. */
#define CIDX_SLOT 0x20000

static LONG value_call(int16_t fn, FILNO filno, LONG preset, void *ptr1, int16_t mode) {
  LONG v = preset;
  vexel(fn, filno, ptr1, &v, NULL, NULL, mode);
  return v;
}

VX_API void reset_cidx(vxgvars *g, int32_t clearflags) {
  if (!g || !g->shlocl || !g->shauxl) return;
  LOCLFILE *lb = g->shlocl;
  LOCLAUX *la = g->shauxl;
  for (int32_t i = 0; i < g->svx_mxfil; i++) {
    if (!(la[i].amsk & CIDX_SLOT)) continue;
    if (lb[i].lftyp == 1 || lb[i].lftyp == 17) {
      free(lb[i].lfseg);
      lb[i].lfseg = NULL;
      lb[i].lfvar = 0;
    } else {
      clearcndx(&la[i]);
    }
    if (clearflags) la[i].amsk &= ~CIDX_SLOT;
  }
  if (clearflags) g->svxstat2 &= ~CIDX_CHANGED;
}

/* A transaction end: the reset after success when a condition changed. */
static int16_t tran_end(int16_t fn, FILNO filno, int16_t mode, int32_t clearflags) {
  int16_t err = vexel(fn, filno, NULL, NULL, NULL, NULL, mode);
  vxgvars *g = vxThrdGet();
  if (!err && g && (g->svxstat2 & CIDX_CHANGED)) reset_cidx(g, clearflags);
  return err;
}

VX_API LONG TRANBEG(COUNT mode) {
  vxgvars *g = vxThrdGet();
  if (g && (mode & VXTRN_AUTOSAVE) && !(g->svxusrprf & 0x40) && g->svxsrvver >= -5) {
    g->suerr_cod = 454;
    return 0;
  }
  return value_call(8867, mode, 0, NULL, 0);
}

VX_API int16_t TRANEND(COUNT mode) { return tran_end(8205, mode, 0, 1); }
VX_API int16_t TRANRDY(void) { return tran_end(8250, 0, 0, 1); }
VX_API int16_t TRANABT(void) { return tran_end(8207, 0, 0, 1); }
VX_API int16_t TRANABTX(COUNT mode) { return tran_end(8223, mode, 0, 1); }
/* A rollback to a save point keeps the marks: the transaction goes on. */
VX_API int16_t TRANRST(COUNT savpnt) { return tran_end(8206, savpnt, 0, 0); }
VX_API int16_t TRANCLR(void) { return vexel(8208, 0, NULL, NULL, NULL, NULL, 0); }
VX_API int16_t SAVPCLR(void) { return vexel(8226, 0, NULL, NULL, NULL, NULL, 0); }

VX_API COUNT TRANSAV(void) {
  int16_t n = 0;
  if (vexel(8399, 0, &n, NULL, NULL, NULL, 0)) return 0;
  return n;
}

VX_API LONG SPCLSAV(void) { return value_call(8935, 0, 0, NULL, 0); }
VX_API int16_t TRANISO(COUNT level) { return vexel(8284, level, NULL, NULL, NULL, NULL, 0); }

VX_API LONG TRANBAK(COUNT trnmod, LONG trnval) {
  unsigned char b[4];
  memcpy(b, &trnval, 4);
  return value_call(8912, trnmod, 0, b, 0);
}

VX_API int16_t ivxSetTransactionId(uint64_t transactionId, vxgvars *g) {
  if (!g) return 516;
  g->transactionId = transactionId;
  return 0;
}

VX_API int16_t vxSetTransactionId(uint64_t transactionId) {
  return ivxSetTransactionId(transactionId, vxThrdGet());
}

VX_API int16_t LKISAM(COUNT lokmod) { return vexel(8452, lokmod, NULL, NULL, NULL, NULL, 0); }

VX_API FILNO AVLFILNUM(COUNT numfils) {
  int32_t first = -1;
  if (vexel(8393, numfils, &first, NULL, NULL, NULL, 0)) return -1;
  return first;
}

void *vx_trnfil(vxgvars *g) {
  if (g->svx_mxfil < 0) return NULL;
  if (!g->svx_trnfil || g->svx_trnfilsz < (uint32_t)g->svx_mxfil) {
    free(g->svx_trnfil);
    g->svx_trnfil = calloc((size_t)g->svx_mxfil + 1, 16);
    g->svx_trnfilsz = g->svx_trnfil ? (uint32_t)g->svx_mxfil : 0;
  }
  return g->svx_trnfil;
}
