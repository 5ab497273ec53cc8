/* Indexes added to an open data file and built again (through
 * callifil8), and the index-file and member creates with their create
 * blocks (CREDATX8 is in vxappxsec.c). */
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "internal/vxfile.h"
#include "internal/vxlocal.h"
#include "vexel/vxappx.h"
#include "vexel/vxatrd.h"
#include "vexel/vxidxset.h"
#include "vexel/vxsec.h"

/* ---- indexes of an open data file ---- */

/* PRMIIDX8 and RBLIIDX send a copy whose file name is the empty text; the
 * number the reply gives the copy goes back to the caller. */
static int16_t index_only(int16_t fn, IFIL *ifilptr, XCREblk *x) {
  if (!ifilptr) return callifil8(fn, NULL, NULL, NULL, NULL, 0, NULL, x);
  IFIL copy = *ifilptr;
  copy.pfilnam = (char *)"";
  int16_t err = callifil8(fn, &copy, NULL, NULL, NULL, 0, NULL, x);
  ifilptr->tfilno = copy.tfilno;
  return err;
}

VX_API int16_t PRMIIDX8(IFIL *ifilptr, XCREblk *pxcreblk) {
  int16_t err = 0;
  XCREblk *x = ifilptr ? chkxcre(ifilptr, pxcreblk, &err) : NULL;
  if (err) return err;
  err = index_only(354, ifilptr, x);
  clrxcre(x, pxcreblk);
  return err;
}
VX_API int16_t PRMIIDX(IFIL *ifilptr) { return PRMIIDX8(ifilptr, (XCREblk *)1); }
VX_API int16_t RBLIIDX(IFIL *ifilptr) { return index_only(359, ifilptr, NULL); }

VX_API int16_t TMPIIDXX8(IFIL *ifilptr, LONG permmask, const char *groupid, const char *fileword,
                         XCREblk *pxcreblk) {
  int16_t err = 0;
  XCREblk *x = ifilptr ? chkxcre(ifilptr, pxcreblk, &err) : NULL;
  if (err) return err;
  char *name = ifilptr ? ifilptr->pfilnam : NULL;
  if (ifilptr && !name) ifilptr->pfilnam = (char *)"";
  err = callifil8(355, ifilptr, NULL, NULL, fileword, permmask, groupid, x);
  if (ifilptr) ifilptr->pfilnam = name;
  clrxcre(x, pxcreblk);
  vxgvars *g = vxThrdGet();
  if (!err && ifilptr && g && g->shauxl && !(g->svxusrprf & 0x40)) {
    /* temporary indexes: their conditions are the client's to keep */
    LOCLAUX *la = g->shauxl;
    for (int32_t i = 0; i < ifilptr->dnumidx; i++) {
      int32_t k = ifilptr->tfilno + i;
      if (k >= 0 && k < g->svx_mxfil) la[k].amsk |= 0x20;
    }
  }
  return err;
}
VX_API int16_t TMPIIDXX(IFIL *ifilptr, LONG permmask, const char *groupid, const char *fileword) {
  return TMPIIDXX8(ifilptr, permmask, groupid, fileword, (XCREblk *)1);
}

/* ---- single-file creates ---- */

static void cpynbuf(char *dst, const char *src, size_t size) {
  memset(dst, 0, size);
  if (src) strncpy(dst, src, size - 1);
}

/* The extended block: null a zero block of mode 2, the value 1 a zero
 * block of mode 0x10000, else a copy whose mode gets 2 unless it has
 * 0x10000. */
static void fill_xcre(XCREblk *b, const XCREblk *given) {
  memset(b, 0, sizeof *b);
  if (!given) b->x8mode = 2;
  else if (given == (const XCREblk *)1) b->x8mode = 0x10000;
  else {
    *b = *given;
    if (!(b->x8mode & 0x10000)) b->x8mode |= 2;
  }
}

static int16_t create_call(int16_t fn, FILNO filno, creblk *b) {
  int16_t err = vexel(fn, filno, b, NULL, NULL, NULL, 0);
  vx_wipe(b->fileword, sizeof b->fileword);
  return err;
}

VX_API int16_t CREIDXX8(FILNO keyno, const char *filnam, COUNT keylen, COUNT keytyp, COUNT keydup,
                        COUNT nomemb, UCOUNT xtdsiz, COUNT filmod, LONG permmask, const char *groupid,
                        const char *fileword, const XCREblk *pxcreblk) {
  creblk b;
  memset(&b, 0, sizeof b);
  b.length = (uint16_t)keylen, b.extdsize = xtdsiz, b.filemode = filmod;
  b.keytyp = keytyp, b.keydup = keydup, b.member = nomemb, b.permmask = permmask;
  cpynbuf(b.groupid, groupid, sizeof b.groupid);
  cpynbuf(b.fileword, fileword, sizeof b.fileword);
  cpynbuf(b.filename, filnam, sizeof b.filename);
  fill_xcre(&b.xcreblk, pxcreblk);
  return create_call(8333, keyno, &b);
}
VX_API int16_t CREIDXX(FILNO keyno, const char *filnam, COUNT keylen, COUNT keytyp, COUNT keydup,
                       COUNT nomemb, UCOUNT xtdsiz, COUNT filmod, LONG permmask, const char *groupid,
                       const char *fileword) {
  return CREIDXX8(keyno, filnam, keylen, keytyp, keydup, nomemb, xtdsiz, filmod, permmask, groupid,
                  fileword, (const XCREblk *)1);
}
VX_API int16_t CREIDX(FILNO keyno, const char *filnam, COUNT keylen, COUNT keytyp, COUNT keydup,
                      COUNT nomemb, UCOUNT xtdsiz, COUNT filmod) {
  return CREIDXX(keyno, filnam, keylen, keytyp, keydup, nomemb, xtdsiz, filmod, 0, NULL, NULL);
}

VX_API int16_t CREMEM(FILNO keyno, COUNT keylen, COUNT keytyp, COUNT keydup, COUNT membno) {
  creblk b;
  memset(&b, 0, sizeof b);
  b.length = (uint16_t)keylen, b.keytyp = keytyp, b.keydup = keydup, b.member = membno;
  fill_xcre(&b.xcreblk, NULL);
  return create_call(142, keyno, &b);
}
