/* The low-level file, file-set, record, position and lock calls: each
 * prepares its arguments and hands one request to the dispatcher. */
#include <stdlib.h>
#include <string.h>

#include "internal/vxappx.h"
#include "internal/vxfile.h"
#include "internal/vxlocal.h"
#include "vexel/vxappx.h"
#include "vexel/vxatrd.h"
#include "vexel/vxblock.h"
#include "internal/vxbytes.h"

/* At most size - 1 characters and a zero; a null text becomes zeros. */
static void cpynbuf(char *dst, const char *src, size_t size) {
  memset(dst, 0, size);
  if (src) strncpy(dst, src, size - 1);
}

/* Position-word call: the preset value back on failure. */
static LONG value_call(int16_t fn, FILNO filno, LONG preset, void *ptr1, int16_t mode) {
  LONG v = preset;
  vexel(fn, filno, ptr1, &v, NULL, NULL, mode);
  return v;
}

/* ---- extended create blocks ---- */

/* Physical files of a definition: a named data file, index 0, and each
 * later index with a file name of its own; at least 1. */
VX_API int32_t nismfil(const IFIL *f) {
  int32_t n = f->pfilnam && *f->pfilnam ? 1 : 0;
  for (int i = 0; i < f->dnumidx && f->ix; i++)
    if (i == 0 || f->ix[i].aidxnam) n++;
  return n ? n : 1;
}

/* The extended blocks sent with a file-set request (*perr the error). */
VX_API XCREblk *chkxcre(const IFIL *f, XCREblk *given, int16_t *perr) {
  vxgvars *g = vxThrdGet();
  *perr = 0;
  if (!g) {
    *perr = 129;
    return NULL;
  }
  if (!given) return NULL;
  /* One block per physical file: a definition without a data file name
   * has blocks for its index files only, and the packer sends it in the
   * index-only form, so no block is read past these. */
  int32_t n = nismfil(f);
  XCREblk *b = calloc((size_t)n, sizeof *b);
  if (!b) {
    *perr = 10;
    return NULL;
  }
  for (int32_t i = 0; i < n; i++) {
    if (given == (XCREblk *)1) {
      b[i].x8mode = !g->svxh6flg && (g->svxsrvopt & 0x4000) ? 2 : 0x10000;
      b[i].splval = 0x100;
      continue;
    }
    b[i] = given[i];
    if (b[i].x8mode & 0x10000) {
      if ((b[i].x8mode & 0x315E004A) || b[i].segmax > 1 || b[i].segsiz || b[i].fxtsiz ||
          b[i].lxtsiz || b[i].dskful || b[i].mxfilzhw || b[i].mxfilzlw) {
        free(b);
        *perr = 669;
        g->suerr_cod = 669;
        return NULL;
      }
    } else {
      b[i].x8mode |= 2;
    }
  }
  return b;
}

VX_API void clrxcre(XCREblk *made, const XCREblk *given) {
  if (made && made != given && made != (XCREblk *)1) free(made);
}

/* The rebuild family: the calls that report progress to the rebuild
 * callback while they run. */
int vx_rebuild_call(int16_t fn) {
  return fn == 8542 || fn == 8549 || fn == 354 || fn == 355 || fn == 359;
}

/* One file-set request. A rebuild or compaction of a set numbered below
 * -1 (without 0x4000) needs the server's attribute 0x2. While a rebuild
 * callback is registered the request holds a 12-byte progress block in
 * the instance (its first word 12), freed when the request ends. */
VX_API int16_t callifil8(int16_t fn, IFIL *ifilptr, const char *dataextn, const char *indxextn,
                         const char *fileword, LONG permmask, const char *groupid,
                         XCREblk *pxcreblk) {
  vxgvars *g = vxThrdGet();
  if ((fn == 8542 || fn == 8549) && ifilptr && g && !(g->svxusrprf & 0x40) && ifilptr->tfilno < -1 &&
      !(ifilptr->tfilno & 0x4000) && !(g->svxsrbytatr & 0x2))
    return ierr(943, ifilptr->tfilno);
  unsigned char *status = NULL;
  if (vx_rebuild_call(fn) && g && g->srblcbfnc) {
    status = calloc(1, 12);
    if (!status) return 82;
    vx_put_le32(status, 12);
    g->srblpcbst = status;
  }
  IFILBLK blk;
  memset(&blk, 0, sizeof blk);
  int32_t filno = 0;
  if (ifilptr && (fn == 352 || fn == 349)) filno = ifilptr->tfilno;
  if (ifilptr && (fn == 354 || fn == 355 || fn == 359)) filno = ifilptr->dfilno;
  blk.permmask = permmask;
  blk.ptr_ifil = ifilptr;
  blk.ptr_xcreblk = pxcreblk;
  cpynbuf(blk.dataextn, dataextn, sizeof blk.dataextn);
  cpynbuf(blk.indxextn, indxextn, sizeof blk.indxextn);
  cpynbuf(blk.fileword, fileword, sizeof blk.fileword);
  cpynbuf(blk.groupid, groupid, sizeof blk.groupid);
  int16_t err = vexel(fn, filno, &blk, NULL, NULL, NULL, 0);
  vx_wipe(blk.fileword, sizeof blk.fileword);
  if (status) {
    if (g->srblpcbst == status) g->srblpcbst = NULL;
    free(status);
  }
  return err;
}

/* The progress replies of a rebuild: each (qbrv not 0) goes to the rebuild
 * callback with its text; its status (up to 12 bytes, after the text when
 * qbrv is 109) goes into the progress block, and the request is sent again
 * with the block's word at offset 8 in pblg. The texts land in buf, of
 * pb->pbol bytes (the communication buffer's room). */
int16_t vx_rebuild_stream(vxgvars *g, SrvrGbls *G, reqpb *pb, rsppb *rb, void *ptr1, unsigned char *buf) {
  vxrblcb cb = (vxrblcb)g->srblcbfnc;
  int16_t err = 0;
  while (!rb->qber && rb->qbrv && cb) {
    int32_t got = rb->qbsz < pb->pbol ? rb->qbsz : pb->pbol;
    if (got < 0) got = 0;
    buf[got] = 0; /* the text ends inside what arrived */
    unsigned char *st = g->srblpcbst;
    if (st) {
      int32_t at = 0;
      if (rb->qbrv == 109) at = (int32_t)strnlen((const char *)buf, (size_t)got) + 1;
      int32_t n = got - at < 12 ? got - at : 12;
      if (n > 0) memcpy(st, buf + at, (size_t)n);
      if (n > 0 && vx_order_differs(g)) {
        revlng(st, 1);
        if ((int32_t)vx_le32(st) > 9) {
          revlng(st + 4, 1);
          revbyt(st + 8, 1);
        }
      }
    }
    cb(rb->qblg, (int8_t)rb->qbrv, (const char *)buf);
    pb->pblg = st ? (int16_t)vx_le16(st + 8) : 0;
    err = sndblk(G, pb, ptr1, pb->pbmd, g);
    if (!err) err = rcvblk(G, pb->pbfn, rb, pb, buf, NULL, g);
    if (err) break;
  }
  return err;
}

/* The remote procedure's log lines: each reply with qbrv 1 carries one
 * line, handed to the thread's message routine; the request goes again,
 * with 997 in pblg when the routine answered non-zero (the server then
 * stops the operation), until the reply that is no line. */
int16_t vx_rpc_stream(vxgvars *g, SrvrGbls *G, reqpb *pb, rsppb *rb, void *ptr1, unsigned char *buf) {
  typedef int32_t (*msgcb)(const char *);
  int16_t err = 0;
  while (!rb->qber && rb->qbrv == 1 && g->skobmsgcbfnc) {
    int32_t got = rb->qbsz < pb->pbol ? rb->qbsz : pb->pbol;
    if (got < 0) got = 0;
    buf[got] = 0; /* the text ends inside what arrived */
    int32_t stop = ((msgcb)g->skobmsgcbfnc)((const char *)buf);
    pb->pblg = stop ? 997 : 0;
    err = sndblk(G, pb, ptr1, pb->pbmd, g);
    if (!err) err = rcvblk(G, pb->pbfn, rb, pb, buf, NULL, g);
    if (err) break;
  }
  return err;
}

VX_API int16_t CREIFILX8(IFIL *ifilptr, const char *dataextn, const char *indxextn, LONG permmask,
                         const char *groupid, const char *fileword, XCREblk *pxcreblk) {
  int16_t err = 0;
  XCREblk *x = ifilptr ? chkxcre(ifilptr, pxcreblk, &err) : NULL;
  if (err) return err;
  err = callifil8(8543, ifilptr, dataextn, indxextn, fileword, permmask, groupid, x);
  clrxcre(x, pxcreblk);
  return err;
}

VX_API int16_t CREIFILX(IFIL *ifilptr, const char *dataextn, const char *indxextn, LONG permmask,
                        const char *groupid, const char *fileword) {
  return CREIFILX8(ifilptr, dataextn, indxextn, permmask, groupid, fileword, (XCREblk *)1);
}

VX_API int16_t CREIFIL(IFIL *ifilptr) { return CREIFILX(ifilptr, NULL, NULL, 0, NULL, NULL); }

VX_API int16_t OPNIFILX(IFIL *ifilptr, const char *dataextn, const char *indxextn,
                        const char *fileword) {
  return callifil8(8545, ifilptr, dataextn, indxextn, fileword, 0, NULL, NULL);
}

VX_API int16_t OPNIFIL(IFIL *ifilptr) { return OPNIFILX(ifilptr, NULL, NULL, NULL); }
VX_API int16_t CLIFIL(IFIL *ifilptr) { return callifil8(352, ifilptr, NULL, NULL, NULL, 0, NULL, NULL); }
/* The open set tfilno names takes the definition's names. */
VX_API int16_t RENIFILX(IFIL *ifilptr, const char *dataextn, const char *indxextn) {
  return callifil8(8562, ifilptr, dataextn, indxextn, NULL, 0, NULL, NULL);
}
VX_API int16_t RENIFIL(IFIL *ifilptr) { return RENIFILX(ifilptr, NULL, NULL); }
VX_API int16_t vxRENFIL(FILNO filno, const char *newname) {
  if (!newname) return uerr(540);
  return vexel(36, filno, (void *)newname, NULL, NULL, NULL, 0);
}
VX_API int16_t DELIFIL(IFIL *ifilptr) { return callifil8(349, ifilptr, NULL, NULL, NULL, 0, NULL, NULL); }

/* Rebuilds and compactions of a set; the forms without 8 make the default
 * extended blocks (CMPIFILX none). */
static int16_t rebuild_set(int16_t fn, IFIL *ifilptr, const char *dataextn, const char *indxextn,
                           LONG permmask, const char *groupid, const char *fileword, XCREblk *pxcreblk) {
  int16_t err = 0;
  XCREblk *x = ifilptr ? chkxcre(ifilptr, pxcreblk, &err) : NULL;
  if (err) return err;
  err = callifil8(fn, ifilptr, dataextn, indxextn, fileword, permmask, groupid, x);
  clrxcre(x, pxcreblk);
  return err;
}
VX_API int16_t RBLIFILX8(IFIL *ifilptr, const char *dataextn, const char *indxextn, LONG permmask,
                         const char *groupid, const char *fileword, XCREblk *pxcreblk) {
  return rebuild_set(8542, ifilptr, dataextn, indxextn, permmask, groupid, fileword, pxcreblk);
}
VX_API int16_t RBLIFILX(IFIL *ifilptr, const char *dataextn, const char *indxextn, LONG permmask,
                        const char *groupid, const char *fileword) {
  return RBLIFILX8(ifilptr, dataextn, indxextn, permmask, groupid, fileword, (XCREblk *)1);
}
VX_API int16_t RBLIFIL(IFIL *ifilptr) { return RBLIFILX(ifilptr, NULL, NULL, 0, NULL, NULL); }
VX_API int16_t CMPIFILX8(IFIL *ifilptr, const char *dataextn, const char *indxextn, LONG permmask,
                         const char *groupid, const char *fileword, XCREblk *pxcreblk) {
  return rebuild_set(8549, ifilptr, dataextn, indxextn, permmask, groupid, fileword, pxcreblk);
}
VX_API int16_t CMPIFILX(IFIL *ifilptr, const char *dataextn, const char *indxextn, LONG permmask,
                        const char *groupid, const char *fileword) {
  return CMPIFILX8(ifilptr, dataextn, indxextn, permmask, groupid, fileword, NULL);
}
VX_API int16_t CMPIFIL(IFIL *ifilptr) { return CMPIFILX(ifilptr, NULL, NULL, 0, NULL, NULL); }
/* The definition stored as a resource of its data file. */
VX_API int16_t PUTIFILX(IFIL *ifilptr, const char *dataextn, const char *indxextn, const char *fileword) {
  int16_t err = 0;
  XCREblk *x = ifilptr ? chkxcre(ifilptr, (XCREblk *)1, &err) : NULL;
  if (err) return err;
  err = callifil8(8548, ifilptr, dataextn, indxextn, fileword, 0, NULL, x);
  clrxcre(x, NULL);
  return err;
}
VX_API int16_t PUTIFIL(IFIL *ifilptr) { return PUTIFILX(ifilptr, NULL, NULL, NULL); }
/* The open mode of an open file becomes filmod. */
VX_API int16_t PUTFIL(FILNO filno, COUNT filmod) { return vexel(1, filno, NULL, NULL, NULL, NULL, filmod); }

/* ---- single files ---- */

typedef struct openblk {
  int16_t filemode;
  char fileword[10];
  char filename[256];
} openblk;

static void fill_open(openblk *b, const char *filnam, COUNT filmod, const char *fileword) {
  memset(b, 0, sizeof *b);
  b->filemode = filmod;
  cpynbuf(b->fileword, fileword, sizeof b->fileword);
  cpynbuf(b->filename, filnam, sizeof b->filename);
}

VX_API int16_t OPNFILX(FILNO filno, const char *filnam, COUNT filmod, const char *fileword) {
  openblk b;
  fill_open(&b, filnam, filmod, fileword);
  int16_t err = vexel(8394, filno, &b, NULL, NULL, NULL, 0);
  vx_wipe(b.fileword, sizeof b.fileword);
  return err;
}

VX_API int16_t OPNFIL(FILNO filno, const char *filnam, COUNT filmod) {
  return OPNFILX(filno, filnam, filmod, NULL);
}

VX_API FILNO OPNRFILX(FILNO filno, const char *filnam, COUNT filmod, const char *fileword) {
  openblk b;
  fill_open(&b, filnam, filmod, fileword);
  LONG v = -1;
  int16_t err = vexel(9156, filno, &b, &v, NULL, NULL, 0);
  vx_wipe(b.fileword, sizeof b.fileword);
  return err ? -1 : v;
}

/* A file name and its password in an open block of mode 0. */
static int16_t name_call(int16_t fn, const char *filnam, const char *fileword) {
  openblk b;
  fill_open(&b, filnam, 0, fileword);
  int16_t err = vexel(fn, 0, &b, NULL, NULL, NULL, 0);
  vx_wipe(b.fileword, sizeof b.fileword);
  return err;
}
VX_API int16_t VXSBLDX(const char *filnam, const char *fileword) {
  return name_call(8384, filnam, fileword);
}
VX_API int16_t CLNIDXX(const char *filnam, const char *fileword) {
  return name_call(8403, filnam, fileword);
}

VX_API int16_t PTADMIN(FILNO datno, const char *partdesc, LONG prawno, COUNT ptmode) {
  LONG v = prawno;
  return vexel(641, datno, (void *)partdesc, &v, NULL, NULL, ptmode);
}

VX_API int16_t SetXtdFileOpenMode(LONG mode) {
  vxgvars *g = vxThrdGet();
  if (g) g->sxtdopnmod = mode;
  return 0;
}

VX_API int16_t ivxSetCurrentSuperfileHost(int32_t hstno, vxgvars *instance) {
  if (!instance) return 516;
  if (hstno < -1) return 749;
  instance->scursuphstno = hstno == -1 ? 0 : (hstno | 0x8000);
  return 0;
}
VX_API int16_t vxSetCurrentSuperfileHost(int32_t hstno) {
  return ivxSetCurrentSuperfileHost(hstno, vxThrdGet());
}

VX_API FILNO OPNRFIL(FILNO filno, const char *filnam, COUNT filmod) {
  return OPNRFILX(filno, filnam, filmod, NULL);
}

VX_API int16_t CLSFIL(FILNO filno, COUNT filmod) {
  (void)filmod;
  return vexel(12, filno, NULL, NULL, NULL, NULL, 0);
}

VX_API int16_t CLRFIL(FILNO datno) { return vexel(273, datno, NULL, NULL, NULL, NULL, 0); }
VX_API int16_t DELRFIL(FILNO datno) { return vexel(274, datno, NULL, NULL, NULL, NULL, 0); }
VX_API LONG GETFIL(FILNO filno, COUNT mode) { return value_call(682, filno, -1, NULL, mode); }

VX_API VRLEN GETDODAX(FILNO datno, VRLEN bufsiz, void *bufptr, COUNT mode, VRLEN dodaNUM) {
  int32_t room = bufsiz, size = dodaNUM;
  int16_t e = vexel(3767, datno, bufptr, &room, NULL, &size, mode);
  return e && e != 404 ? 0 : size;
}
/* The dispatcher unpacks the definition in place when it fits. */
VX_API VRLEN GETIFILX(FILNO datno, VRLEN bufsiz, void *bufptr, VRLEN ifilNUM) {
  int32_t room = bufsiz, size = ifilNUM;
  int16_t e = vexel(4022, datno, bufptr, &room, NULL, &size, 0);
  return e ? 0 : size;
}
VX_API VRLEN GETIFIL(FILNO datno, VRLEN bufsiz, void *bufptr) {
  return GETIFILX(datno, bufsiz, bufptr, 0);
}
VX_API VRLEN GETDODA(FILNO datno, VRLEN bufsiz, void *bufptr, COUNT mode) {
  return GETDODAX(datno, bufsiz, bufptr, mode, 0);
}

VX_API int16_t PUTHDR(FILNO filno, LONG hdrval, COUNT mode) {
  return vexel(728, filno, NULL, &hdrval, NULL, NULL, mode);
}

/* ---- records ---- */

VX_API int16_t ADDREC(FILNO datno, void *recptr) { return vexel(296, datno, recptr, NULL, NULL, NULL, 0); }
VX_API int16_t RWTREC(FILNO datno, void *recptr) { return vexel(297, datno, recptr, NULL, NULL, NULL, 0); }
VX_API int16_t DELREC(FILNO datno) { return vexel(261, datno, NULL, NULL, NULL, NULL, 0); }

VX_API int16_t EQLREC(FILNO keyno, void *target, void *recptr) {
  return vexel(338, keyno, target, NULL, recptr, NULL, 0);
}
VX_API int16_t GTEREC(FILNO keyno, void *target, void *recptr) {
  return vexel(339, keyno, target, NULL, recptr, NULL, 0);
}
VX_API int16_t GTREC(FILNO keyno, void *target, void *recptr) {
  return vexel(341, keyno, target, NULL, recptr, NULL, 0);
}
VX_API int16_t LTEREC(FILNO keyno, void *target, void *recptr) {
  return vexel(340, keyno, target, NULL, recptr, NULL, 0);
}
VX_API int16_t LTREC(FILNO keyno, void *target, void *recptr) {
  return vexel(342, keyno, target, NULL, recptr, NULL, 0);
}

VX_API int16_t NXTREC(FILNO filno, void *recptr) { return vexel(2346, filno, recptr, NULL, NULL, NULL, 0); }
VX_API int16_t PRVREC(FILNO filno, void *recptr) { return vexel(2347, filno, recptr, NULL, NULL, NULL, 0); }
VX_API int16_t FRSREC(FILNO filno, void *recptr) { return vexel(2348, filno, recptr, NULL, NULL, NULL, 0); }
VX_API int16_t LSTREC(FILNO filno, void *recptr) { return vexel(2349, filno, recptr, NULL, NULL, NULL, 0); }
VX_API int16_t RRDREC(FILNO datno, void *recptr) { return vexel(2350, datno, recptr, NULL, NULL, NULL, 0); }

VX_API int16_t REDIREC(FILNO datno, LONG recbyt, void *recptr) {
  return vexel(2903, datno, recptr, &recbyt, NULL, NULL, 0);
}

VX_API LONG DATENT(FILNO datno) { return value_call(672, datno, 0, NULL, 0); }
VX_API LONG SERIALNUM(FILNO datno) { return value_call(674, datno, 0, NULL, 0); }
VX_API LONG GETCURP(FILNO datno) { return value_call(926, datno, 0, NULL, 0); }

VX_API int16_t LOKREC(FILNO datno, COUNT lokmod, LONG recbyt) {
  return vexel(716, datno, NULL, &recbyt, NULL, NULL, lokmod);
}

VX_API int16_t ADDVREC(FILNO datno, void *recptr, VRLEN varlen) {
  return vexel(1400, datno, recptr, NULL, NULL, &varlen, 0);
}
VX_API int16_t RWTVREC(FILNO datno, void *recptr, VRLEN varlen) {
  return vexel(1401, datno, recptr, NULL, NULL, &varlen, 0);
}
VX_API int16_t DELVREC(FILNO datno) { return vexel(264, datno, NULL, NULL, NULL, NULL, 0); }

VX_API int16_t REDIVREC(FILNO datno, LONG recbyt, void *recptr, VRLEN *plen) {
  return vexel(3041, datno, recptr, &recbyt, NULL, plen, 0);
}

VX_API int16_t NXTVREC(FILNO filno, void *recptr, VRLEN *plen) {
  return vexel(2408, filno, recptr, NULL, NULL, plen, 0);
}
VX_API int16_t PRVVREC(FILNO filno, void *recptr, VRLEN *plen) {
  return vexel(2409, filno, recptr, NULL, NULL, plen, 0);
}
VX_API int16_t FRSVREC(FILNO filno, void *recptr, VRLEN *plen) {
  return vexel(2410, filno, recptr, NULL, NULL, plen, 0);
}
VX_API int16_t LSTVREC(FILNO filno, void *recptr, VRLEN *plen) {
  return vexel(2411, filno, recptr, NULL, NULL, plen, 0);
}
VX_API int16_t EQLVREC(FILNO keyno, void *target, void *recptr, VRLEN *plen) {
  return vexel(325, keyno, target, NULL, recptr, plen, 0);
}
VX_API int16_t GTEVREC(FILNO keyno, void *target, void *recptr, VRLEN *plen) {
  return vexel(326, keyno, target, NULL, recptr, plen, 0);
}

VX_API VRLEN GETVLEN(FILNO datno) {
  VRLEN v = 0;
  LONG pos = 0;
  if (vexel(1461, datno, NULL, &pos, NULL, &v, 0)) return 0;
  return v;
}

/* ---- records by position, current positions ---- */

VX_API int16_t vxaddusr(FILNO datno, void *recptr) { return vexel(295, datno, recptr, NULL, NULL, NULL, 0); }
VX_API int16_t UPDCURI(FILNO datno, COUNT mode) { return vexel(258, datno, NULL, NULL, NULL, NULL, mode); }
VX_API int16_t TESTHUGE(FILNO filno) { return vexel(35, filno, NULL, NULL, NULL, NULL, 0); }

/* The index is positioned at (hw, pntr): the high word goes first. */
VX_API int16_t reset_cur(FILNO keyno, LONG hw, LONG pntr, void *recptr) {
  vxSETHGH(hw);
  return vexel(2883, keyno, recptr, &pntr, NULL, NULL, 0);
}
VX_API int16_t reset_cur2(FILNO keyno, LONG hw, LONG recbyt, void *recptr, VRLEN *plen) {
  vxSETHGH(hw);
  return vexel(3042, keyno, recptr, &recbyt, NULL, plen, 0);
}

VX_API int16_t REDREC(FILNO datno, LONG recbyt, void *recptr) {
  return vexel(2622, datno, recptr, &recbyt, NULL, NULL, 0);
}
VX_API int16_t WRTREC(FILNO datno, LONG recbyt, void *recptr) {
  return vexel(575, datno, recptr, &recbyt, NULL, NULL, 0);
}
VX_API int16_t RETREC(FILNO datno, LONG recbyt) { return vexel(577, datno, NULL, &recbyt, NULL, NULL, 0); }
VX_API int16_t RETVREC(FILNO datno, LONG recbyt) { return vexel(578, datno, NULL, &recbyt, NULL, NULL, 0); }
VX_API LONG NEWREC(FILNO datno) { return value_call(671, datno, 0, NULL, 0); }

VX_API int16_t WRTVREC(FILNO datno, LONG recbyt, void *recptr, VRLEN varlen) {
  return vexel(1596, datno, recptr, &recbyt, NULL, &varlen, 0);
}
VX_API int16_t RDVREC(FILNO datno, LONG recbyt, void *recptr, VRLEN bufsiz) {
  return vexel(3645, datno, recptr, &recbyt, NULL, &bufsiz, 0);
}
/* Positions of variable-length space: 0 on failure. */
static LONG vspace_call(int16_t fn, FILNO datno, LONG recbyt, VRLEN varlen) {
  LONG v = recbyt;
  VRLEN n = varlen;
  if (vexel(fn, datno, NULL, &v, NULL, &n, 0)) return 0;
  return v;
}
VX_API LONG NEWVREC(FILNO datno, VRLEN varlen) { return vspace_call(1742, datno, 0, varlen); }
VX_API LONG TSTVREC(FILNO datno, VRLEN varlen) { return vspace_call(1729, datno, 0, varlen); }
VX_API VRLEN GTVLEN(FILNO datno, LONG recbyt) {
  VRLEN v = 0;
  if (vexel(1716, datno, NULL, &recbyt, NULL, &v, 0)) return 0;
  return v;
}

/* ---- key counts ---- */

/* ESTKEY and RNGENT: two 1,024-byte key fields; a missing lower bound is
 * the start of the index, a missing upper bound its end. A key longer
 * than a field cannot be sent: 153 without a request. */
static LONG key_range(int16_t fn, FILNO keyno, const void *idxval1, const void *idxval2) {
  LONG klen = GETFIL(keyno, 1);
  if (klen < 0 || (klen & 0x8000)) return 0;
  if (klen > 1024) {
    vxgvars *g = vxThrdGet();
    if (g) g->suerr_cod = 153, g->sisam_err = 153, g->sisam_fil = keyno;
    return 0;
  }
  unsigned char *blk = calloc(1, 2048);
  if (!blk) return 0;
  if (idxval1) memcpy(blk, idxval1, (size_t)klen);
  if (idxval2) memcpy(blk + 1024, idxval2, (size_t)klen);
  else memset(blk + 1024, 0xFF, (size_t)klen);
  LONG v = 0;
  vexel(fn, keyno, blk, &v, NULL, NULL, 0);
  free(blk);
  return v;
}

VX_API LONG ESTKEY(FILNO keyno, void *idxval1, void *idxval2) { return key_range(717, keyno, idxval1, idxval2); }
VX_API LONG RNGENT(FILNO keyno, void *idxval1, void *idxval2) { return key_range(724, keyno, idxval1, idxval2); }

/* ---- index contexts ---- */

/* One open context, in one of six chains by its number. */
typedef struct vxicon {
  struct vxicon *next;
  int16_t number;
  int16_t filno;
} vxicon;

static int chain_of(int32_t ctx) { return (int)(((ctx % 6) + 6) % 6); }

VX_API int32_t vxl_geticon(int32_t contextid, vxgvars *g) {
  if (!g) return -1;
  for (vxicon *c = g->svxhicon[chain_of(contextid)]; c; c = c->next)
    if (c->number == contextid) return c->filno;
  return -1;
}

VX_API int16_t CLSICON(int32_t contextid) {
  int16_t err = vexel(8476, contextid, NULL, NULL, NULL, NULL, 0);
  vxgvars *g = vxThrdGet();
  if (!g) return err;
  vxicon **pp = (vxicon **)&g->svxhicon[chain_of(contextid)];
  while (*pp && (*pp)->number != contextid) pp = &(*pp)->next;
  if (*pp) {
    vxicon *gone = *pp;
    *pp = gone->next;
    free(gone);
  }
  return err;
}

VX_API int32_t OPNICON(FILNO filno, FILNO keyno, int32_t contextid) {
  int16_t number = -1;
  LONG key = keyno;
  vexel(982, filno, &number, &key, NULL, NULL, (int16_t)contextid);
  if (number == -1) return -1;
  vxgvars *g = vxThrdGet();
  vxicon *c = g ? malloc(sizeof *c) : NULL;
  if (!c) {
    CLSICON(number);
    if (g) g->suerr_cod = 435;
    return -1;
  }
  c->number = number, c->filno = (int16_t)filno;
  c->next = g->svxhicon[chain_of(number)];
  g->svxhicon[chain_of(number)] = c;
  return number;
}

VX_API int16_t CHGICON(int32_t contextid) { return vexel(8475, contextid, NULL, NULL, NULL, NULL, 0); }

/* ---- key ranges and the remaining record calls ---- */

/* The range of keyno (ALCRNG) walked in index order; the variable forms
 * take *plen as the buffer size and give back the record length (also
 * with 598 or 938, a buffer too small). */
VX_API int16_t FRERNG(FILNO keyno) { return vexel(393, keyno, NULL, NULL, NULL, NULL, 0); }
VX_API int16_t FRSRNG(FILNO keyno, void *recptr) { return vexel(2442, keyno, recptr, NULL, NULL, NULL, 0); }
VX_API int16_t LSTRNG(FILNO keyno, void *recptr) { return vexel(2448, keyno, recptr, NULL, NULL, NULL, 0); }
VX_API int16_t NXTRNG(FILNO keyno, void *recptr) { return vexel(2450, keyno, recptr, NULL, NULL, NULL, 0); }
VX_API int16_t PRVRNG(FILNO keyno, void *recptr) { return vexel(2452, keyno, recptr, NULL, NULL, NULL, 0); }
VX_API int16_t FRSVRNG(FILNO keyno, void *recptr, VRLEN *plen) {
  return vexel(2443, keyno, recptr, NULL, NULL, plen, 0);
}
VX_API int16_t LSTVRNG(FILNO keyno, void *recptr, VRLEN *plen) {
  return vexel(2449, keyno, recptr, NULL, NULL, plen, 0);
}
VX_API int16_t NXTVRNG(FILNO keyno, void *recptr, VRLEN *plen) {
  return vexel(2451, keyno, recptr, NULL, NULL, plen, 0);
}
VX_API int16_t PRVVRNG(FILNO keyno, void *recptr, VRLEN *plen) {
  return vexel(2453, keyno, recptr, NULL, NULL, plen, 0);
}

/* The position recbyt becomes datno's current record; with a record
 * image (datlen bytes, 0: the fixed length) it goes along. */
VX_API int16_t SETCURI(FILNO datno, LONG recbyt, void *recptr, VRLEN datlen) {
  if (recptr) return vexel(1856, datno, recptr, &recbyt, NULL, &datlen, 0);
  return vexel(1860, datno, NULL, &recbyt, NULL, NULL, 0);
}

/* The current variable-length record again, at most bufsiz bytes (153
 * when it is longer). */
VX_API int16_t REDVREC(FILNO datno, void *recptr, VRLEN bufsiz) {
  return vexel(3450, datno, recptr, NULL, NULL, &bufsiz, 0);
}

VX_API int16_t GTVREC(FILNO keyno, void *target, void *recptr, VRLEN *plen) {
  return vexel(328, keyno, target, NULL, recptr, plen, 0);
}
VX_API int16_t LTEVREC(FILNO keyno, void *target, void *recptr, VRLEN *plen) {
  return vexel(327, keyno, target, NULL, recptr, plen, 0);
}
VX_API int16_t LTVREC(FILNO keyno, void *target, void *recptr, VRLEN *plen) {
  return vexel(329, keyno, target, NULL, recptr, plen, 0);
}

/* The current variable-length record's first varlen bytes replaced by
 * recptr's, the rest kept. */
VX_API int16_t RWTPREC(FILNO datno, void *recptr, VRLEN varlen) {
  return vexel(1399, datno, recptr, NULL, NULL, &varlen, 0);
}
