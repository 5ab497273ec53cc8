/* The later extended services: segment transforms, asynchronous requests,
 * encrypted file names, notifications, wildcards, distinct counts, memory
 * statistics, compression, full text, the replication controls, account
 * expiry, record offsets, file lists and plug-ins; their request data, the
 * output areas they name and their results. */
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "internal/vxappx.h"
#include "internal/vxbytes.h"
#include "internal/vxext.h"
#include "internal/vxlocal.h"
#include "internal/vxsvc.h"
#include "vexel/vxappx.h"
#include "vexel/vxatrd.h"
#include "vexel/vxblock.h"
#include "vexel/vxext.h"
#include "vexel/vxfile.h"
#include "vexel/vxncmo.h"

_Static_assert(sizeof(ftsprm) == 16 && offsetof(ftsprm, bufptr) == 8, "full-text parameter block");
_Static_assert(sizeof(ftsalc) == 32 && offsetof(ftsalc, mode) == 12 && offsetof(ftsalc, query) == 16 &&
                   offsetof(ftsalc, ftserr) == 24,
               "full-text start block");
_Static_assert(sizeof(ftsfre) == 8, "full-text end block");
_Static_assert(sizeof(ftsmov) == 24 && offsetof(ftsmov, recbuf) == 8 && offsetof(ftsmov, plen) == 16,
               "full-text move block");
/* The packers send the numbers of these records from the offsets below:
 * they are the records' wire layout as much as their memory layout. */
_Static_assert(sizeof(FTSCRE) == 32 && offsetof(FTSCRE, pad2) == 4 && offsetof(FTSCRE, datno) == 8 &&
                   offsetof(FTSCRE, calltm) == 12 && offsetof(FTSCRE, opts) == 16 &&
                   offsetof(FTSCRE, mode) == 20 && offsetof(FTSCRE, params) == 24,
               "full-text create record");
_Static_assert(sizeof(FTSDEL) == 40 && offsetof(FTSDEL, datno) == 8 && offsetof(FTSDEL, opts) == 12 &&
                   offsetof(FTSDEL, idxnam) == 16 && offsetof(FTSDEL, tblpath) == 24 &&
                   offsetof(FTSDEL, tblnam) == 32,
               "full-text delete record");
_Static_assert(sizeof(FTSDCT) == 40 && offsetof(FTSDCT, datno) == 4 && offsetof(FTSDCT, dctpath) == 8 &&
                   offsetof(FTSDCT, dctnam) == 16 && offsetof(FTSDCT, buffer) == 24 &&
                   offsetof(FTSDCT, plen) == 32,
               "full-text dictionary record");
_Static_assert(sizeof(FTSREN) == 48 && offsetof(FTSREN, count) == 2 && offsetof(FTSREN, oldpath) == 8 &&
                   offsetof(FTSREN, oldnam) == 16 && offsetof(FTSREN, newdatnam) == 24 &&
                   offsetof(FTSREN, oldnames) == 32 && offsetof(FTSREN, newnames) == 40,
               "full-text rename record");

_Static_assert(sizeof(vxFILELISTREQ) == 280 && offsetof(vxFILELISTREQ, filnam) == 24, "file-list request");
_Static_assert(sizeof(vxPLUGINREQ) == 24 && offsetof(vxPLUGINREQ, inputBuffer) == 16, "plug-in request");

#define FTS_VERSION 1
#define FTS_RENAME_VERSION 3 /* the rename record's own version */
#define FILELIST_VERSION 1
#define PLUGIN_VERSION 1

static int32_t sep(int16_t func, int32_t filno, int32_t longval, int32_t sizeval, int32_t hghwrd, void *in,
                   void *out, sepblk *back) {
  sepblk b = {hghwrd, longval, sizeval, filno};
  int32_t r = vxSEPLNG(func, &b, in, out);
  if (back) *back = b;
  return r;
}

static int32_t user_error(int32_t e) {
  vxgvars *g = vxThrdGet();
  if (g) g->suerr_cod = (int16_t)e;
  return e;
}

static int32_t text_len(const char *s) { return s ? (int32_t)strlen(s) + 1 : 0; }

/* ---- the services ---------------------------------------------------------- */

VX_API int32_t XFMKSEGDEF(int32_t seghnd, void *src, int32_t srclen, int32_t srctyp, void *dest,
                          int32_t destlen) {
  return sep(3, seghnd, (int32_t)((uint32_t)srclen + ((uint32_t)srctyp << 16)), destlen, 0, src, dest, NULL);
}

VX_API int32_t VXASYNC(int32_t handle, int32_t mode, int32_t bufsiz, void *bufptr) {
  return sep(7, 0, handle, bufsiz, mode, NULL, bufptr, NULL);
}

/* The block travels encrypted when it carries a password: name, zero,
 * password, zero (a single zero without a password). */
static int32_t name_word(int16_t sub, const char *filnam, const char *fileword) {
  if (!filnam) return user_error(130);
  size_t nl = strlen(filnam), wl = fileword ? strlen(fileword) : 0;
  if (nl > 0x7ffffff0 - wl) return user_error(749);
  size_t len = nl + 1 + wl + 1;
  char *b = calloc(1, len);
  if (!b) return user_error(10);
  memcpy(b, filnam, nl);
  if (wl) memcpy(b + nl + 1, fileword, wl);
  int32_t r = sep(sub, 0, (int32_t)nl + 1, (int32_t)len, 0, b, NULL, NULL);
  vx_wipe(b, len);
  free(b);
  return r;
}
VX_API int32_t vxCLSNAM(const char *filnam, const char *fileword) { return name_word(11, filnam, fileword); }
VX_API int32_t vxUPDTICU(const char *filnam, const char *fileword) { return name_word(36, filnam, fileword); }

VX_API int32_t vxNotify(int32_t opcode, int32_t objhandle, int32_t qhandle, int32_t contents, int32_t control) {
  unsigned char b[16];
  vx_put_le32(b, (uint32_t)opcode), vx_put_le32(b + 4, (uint32_t)objhandle);
  vx_put_le32(b + 8, (uint32_t)contents), vx_put_le32(b + 12, (uint32_t)control);
  return sep(19, 0, 0, 0, qhandle, b, NULL, NULL);
}

VX_API int32_t vxFILWCD(const char *infilnam, int32_t opcode, char *outfilnam, int32_t *poutfillen) {
  if (!infilnam) return user_error(540);
  sepblk b;
  int32_t r = sep(33, opcode, poutfillen ? *poutfillen : 0, text_len(infilnam), 0, (void *)infilnam,
                  outfilnam, &b);
  if (poutfillen) *poutfillen = b.longval;
  return r;
}

/* Mode 2 keeps data as the logon callback of the instance and sends
 * nothing; mode 1 sends data's low 16 bits. */
VX_API int32_t vxReplMasterControl(int32_t mode, void *data) {
  if (mode == 2) {
    vxgvars *g = vxThrdGet();
    if (!g) return 516;
    g->svxlshfnc = data;
    return 0;
  }
  int32_t v = mode == 1 ? (int16_t)(intptr_t)data : 0;
  return sep(45, mode, v, 0, 0, NULL, NULL, NULL);
}

static int32_t distinct(int16_t sub, int32_t keyno, int32_t action, int32_t nsegs, void *vsegs, int32_t *asegs) {
  sepblk b;
  int32_t r = sep(sub, keyno, 0, nsegs, action, NULL, vsegs, &b);
  vxgvars *g = vxThrdGet();
  if (asegs && g && !g->suerr_cod) *asegs = b.sizeval;
  return r;
}
VX_API int32_t vxDISTINCTestXtd(int32_t keyno, int32_t nsegs, void *vsegs, int32_t *asegs) {
  return distinct(46, keyno, 0, nsegs, vsegs, asegs);
}
VX_API int32_t vxDISTINCTsetXtd(int32_t keyno, int32_t action, int32_t nsegs, void *vsegs, int32_t *asegs) {
  return distinct(47, keyno, action, nsegs, vsegs, asegs);
}

/* Mode 2 reads two 8-byte values into datblk; modes 0, 1 and 4 send it. */
VX_API int32_t vxMEMSTAT(int32_t mode, void *datblk) {
  return sep(54, 0, mode, 0, 0, mode == 2 ? NULL : datblk, mode == 2 ? datblk : NULL, NULL);
}

VX_API int32_t vxSETCOMPRESS(int32_t comptype, int32_t compvrsn, const char *dllname, const void *attrstr,
                             int32_t attrlen) {
  if (attrstr && attrlen <= 0) return user_error(946);
  if (!attrstr || attrlen < 0) attrlen = 0;
  size_t nl = dllname ? strlen(dllname) : 0;
  if (nl > 0x7ffffff0 - (size_t)attrlen) return user_error(749);
  size_t len = nl + 1 + (size_t)attrlen;
  unsigned char *b = calloc(1, len);
  if (!b) return user_error(10);
  if (nl) memcpy(b, dllname, nl);
  if (attrlen) memcpy(b + nl + 1, attrstr, (size_t)attrlen);
  int32_t r = sep(55, comptype, compvrsn, (int32_t)len, 0, b, NULL, NULL);
  free(b);
  return r;
}

/* ---- full text ----------------------------------------------------------------- */

/* Whether a dictionary read's record can be trusted with its length
 * reference: the checks the request passed before it was sent. */
static int dictionary_record(const ftsprm *p) {
  const FTSDCT *d = p->bufptr;
  return p->verson == FTS_VERSION && p->opcode == 6 && d && p->bufsiz >= (int32_t)sizeof *d &&
         d->verson == FTS_VERSION && d->buffer && d->plen;
}

VX_API int32_t vxFullText(ftsprm *pftsp) {
  if (!pftsp) return user_error(540);
  sepblk b;
  int32_t r = sep(63, 0, pftsp->opcode, 0, 0, pftsp, NULL, &b);
  vxgvars *g = vxThrdGet();
  if (pftsp->opcode == 4 && pftsp->bufptr) {
    ftsmov *m = pftsp->bufptr;
    if (m->plen && g && (!g->suerr_cod || g->svxsrvver < -2)) *m->plen = b.sizeval;
  } else if (dictionary_record(pftsp) && g && (!g->suerr_cod || g->suerr_cod == 153)) {
    /* the definition's length, or on 153 the room it needs */
    *((FTSDCT *)pftsp->bufptr)->plen = b.sizeval;
  }
  return r;
}

VX_API int32_t AllocFTSearch(int32_t datno, int32_t FTSno, const char *query, int32_t mode, ftserrinf *pftserr) {
  if (!query) return user_error(540);
  ftsalc a;
  memset(&a, 0, sizeof a);
  a.verson = FTS_VERSION, a.datno = datno, a.FTSno = FTSno, a.mode = (int16_t)mode, a.query = query;
  ftsprm p = {FTS_VERSION, 2, (int32_t)sizeof a, &a};
  vxFullText(&p);
  if (pftserr) *pftserr = a.ftserr;
  vxgvars *g = vxThrdGet();
  return g ? g->suerr_cod : 129;
}

VX_API int32_t FreeFTSearch(int32_t datno) {
  ftsfre f = {FTS_VERSION, 0, datno};
  ftsprm p = {FTS_VERSION, 3, (int32_t)sizeof f, &f};
  sep(63, datno, 3, 0, 0, &p, NULL, NULL);
  vxgvars *g = vxThrdGet();
  return g ? g->suerr_cod : 129;
}

VX_API int32_t imovfts(int32_t datno, int32_t opcode, void *recptr, int32_t *plen) {
  if (!recptr || !plen) return user_error(540);
  ftsmov m = {FTS_VERSION, (int16_t)opcode, datno, recptr, plen};
  ftsprm p = {FTS_VERSION, 4, (int32_t)sizeof m, &m};
  sepblk b;
  sep(63, datno, 4, 0, 0, &p, NULL, &b);
  vxgvars *g = vxThrdGet();
  if (!g) return 129;
  if (!g->suerr_cod || g->svxsrvver < -2) *plen = b.sizeval;
  return g->suerr_cod;
}
VX_API int32_t FirstInFT(int32_t datno, void *recptr, int32_t *plen) { return imovfts(datno, 1, recptr, plen); }
VX_API int32_t LastInFT(int32_t datno, void *recptr, int32_t *plen) { return imovfts(datno, 2, recptr, plen); }
VX_API int32_t NextInFT(int32_t datno, void *recptr, int32_t *plen) { return imovfts(datno, 3, recptr, plen); }
VX_API int32_t PrevInFT(int32_t datno, void *recptr, int32_t *plen) { return imovfts(datno, 4, recptr, plen); }

/* ---- replication controls, accounts, record offsets, file lists, plug-ins ---------- */

VX_API int32_t vxReplLogFileResync(const char *resyncData) {
  return sep(67, 0, 0, 0, 0, (void *)resyncData, NULL, NULL);
}
VX_API int32_t vxSyncReplControl(const char *operation) {
  return sep(72, 0, 0, 0, 0, (void *)operation, NULL, NULL);
}

/* Two 8-byte times: the account's and the password's expiry (each only
 * when asked for). */
VX_API int32_t vxGetAccountExpirationTime(const char *userid, int64_t *pactexp, int64_t *pupwexp) {
  if (!userid || (!pactexp && !pupwexp)) return user_error(540);
  unsigned char t[16];
  memset(t, 0, sizeof t);
  int32_t r = sep(68, 0, 0, 0, 0, (void *)userid, t, NULL);
  if (!r) {
    if (pactexp) memcpy(pactexp, t, 8);
    if (pupwexp) memcpy(pupwexp, t + 8, 8);
  }
  return r;
}

VX_API int32_t UpdateRecordOffsetForKey(int32_t keyno, void *target, int64_t recbyt8) {
  return sep(70, keyno, (int32_t)(uint32_t)recbyt8, 0, (int32_t)((uint64_t)recbyt8 >> 32), target, NULL, NULL);
}

VX_API int32_t vxFILELIST(const char *filnam, int32_t *pvalue, int32_t *pmember, int32_t *pscale, int32_t list,
                          int32_t action) {
  if (!filnam) return user_error(540);
  vxFILELISTREQ q;
  memset(&q, 0, sizeof q);
  q.structVersion = FILELIST_VERSION;
  q.value = pvalue ? *pvalue : 0, q.member = pmember ? *pmember : 0, q.scale = pscale ? *pscale : 0;
  q.list = list, q.action = action;
  strncpy(q.filnam, filnam, sizeof q.filnam - 1);
  return sep(80, 0, 0, 0, 0, &q, NULL, NULL);
}

/* The output's first byte is cleared before the request; the size the
 * server gives comes back in *pOutputBufferSize. */
VX_API int32_t vxPlugin(int32_t command, const char *inputBuffer, char *outputBuffer, int32_t *pOutputBufferSize) {
  vxPLUGINREQ q;
  memset(&q, 0, sizeof q);
  q.structVersion = PLUGIN_VERSION, q.command = command;
  q.outputBufferSize = pOutputBufferSize ? *pOutputBufferSize : 0;
  q.inputBuffer = inputBuffer;
  if (outputBuffer && q.outputBufferSize > 0) outputBuffer[0] = 0;
  sepblk b;
  int32_t r = sep(87, 0, 0, q.outputBufferSize, 0, &q, outputBuffer, &b);
  if (pOutputBufferSize) *pOutputBufferSize = b.sizeval;
  return r;
}

/* ---- the dispatcher's side ------------------------------------------------------- */

static void turn32(unsigned char *p, int n) {
  for (int i = 0; i < n; i++, p += 4) vx_put_le32(p, __builtin_bswap32(vx_le32(p)));
}
static void turn16(unsigned char *p) { vx_put_le16(p, __builtin_bswap16(vx_le16(p))); }

static int16_t scratch(vxpieces *pc, size_t len, unsigned char **b) {
  if (len > 0x7fffffff) return 749;
  *b = calloc(1, len ? len : 1);
  if (!*b) return 82;
  pc->scratch = *b;
  pc->ref[0] = *b, pc->len[0] = (int32_t)len;
  return 0;
}

/* The checks every parameter record of operations 1, 5, 6 and 7 passes:
 * present, of its version, and the block naming at least its size. */
static int16_t fts_record(const ftsprm *c, size_t size, int16_t version) {
  if (!c->bufptr) return 540;
  int16_t v;
  memcpy(&v, c->bufptr, sizeof v);
  if (v != version) return 43;
  if (c->bufsiz < 0 || (size_t)c->bufsiz < size) return 153;
  return 0;
}

static unsigned char *put_text(unsigned char *d, const char *t) {
  size_t n = strlen(t) + 1;
  memcpy(d, t, n);
  return d + n;
}

/* The full-text request: the 8-byte head of the parameter block, then the
 * operation's numbers and texts. */
static int16_t pack_fts(vxgvars *g, reqpb *pb, const ftsprm *c, vxpieces *pc) {
  if (!c) return 540;
  if (c->verson != FTS_VERSION) return 43;
  int differ = vx_order_differs(g);
  unsigned char *b;
  size_t len;
  int16_t e;
  switch (c->opcode) {
  case 1: { /* create: 24 bytes of numbers, the parameter text */
    const FTSCRE *k = c->bufptr;
    if ((e = fts_record(c, sizeof *k, FTS_VERSION))) return e;
    if (!k->params) return 540;
    if ((e = scratch(pc, 8 + 24 + strlen(k->params) + 1, &b))) return e;
    unsigned char *d = b + 8;
    vx_put_le16(d, (uint16_t)k->verson);
    vx_put_le32(d + 8, (uint32_t)k->datno), vx_put_le32(d + 12, (uint32_t)k->calltm);
    vx_put_le32(d + 16, (uint32_t)k->opts), vx_put_le32(d + 20, (uint32_t)k->mode);
    put_text(d + 24, k->params);
    if (differ) turn16(d), turn32(d + 8, 4);
    break;
  }
  case 5: { /* delete: 16 bytes of numbers, the index, path and table */
    const FTSDEL *k = c->bufptr;
    if ((e = fts_record(c, sizeof *k, FTS_VERSION))) return e;
    if (!k->idxnam || !k->tblpath || !k->tblnam) return 540;
    len = 8 + 16 + strlen(k->idxnam) + strlen(k->tblpath) + strlen(k->tblnam) + 3;
    if ((e = scratch(pc, len, &b))) return e;
    unsigned char *d = b + 8;
    vx_put_le16(d, (uint16_t)k->verson);
    vx_put_le32(d + 8, (uint32_t)k->datno), vx_put_le32(d + 12, (uint32_t)k->opts);
    put_text(put_text(put_text(d + 16, k->idxnam), k->tblpath), k->tblnam);
    if (differ) turn16(d), turn32(d + 8, 2);
    break;
  }
  case 6: { /* dictionary: 8 bytes, path and name, the room of the buffer */
    const FTSDCT *k = c->bufptr;
    if ((e = fts_record(c, sizeof *k, FTS_VERSION))) return e;
    if (!k->dctpath || !k->dctnam || !k->buffer || !k->plen) return 540;
    if (*k->plen < 0) return 634;
    len = 8 + 8 + strlen(k->dctpath) + strlen(k->dctnam) + 2 + 4;
    if ((e = scratch(pc, len, &b))) return e;
    unsigned char *d = b + 8;
    vx_put_le16(d, (uint16_t)k->verson), vx_put_le32(d + 4, (uint32_t)k->datno);
    unsigned char *room = put_text(put_text(d + 8, k->dctpath), k->dctnam);
    vx_put_le32(room, (uint32_t)*k->plen);
    if (differ) turn16(d), turn32(d + 4, 1), turn32(room, 1);
    break;
  }
  case 7: { /* rename: version and count, three texts, the names' length, the names */
    const FTSREN *k = c->bufptr;
    if ((e = fts_record(c, sizeof *k, FTS_RENAME_VERSION))) return e;
    if (k->count < 0) return 634;
    if (!k->oldpath || !k->oldnam || !k->newdatnam || !k->oldnames || !k->newnames) return 540;
    size_t names = 0;
    for (int i = 0; i < k->count; i++) {
      if (!k->oldnames[i] || !k->newnames[i]) return 540;
      names += strlen(k->oldnames[i]) + strlen(k->newnames[i]) + 2;
      if (names > 0x7fffffff) return 749; /* the length travels as 32 bits */
    }
    len = 8 + 4 + strlen(k->oldpath) + strlen(k->oldnam) + strlen(k->newdatnam) + 3 + 4 + names;
    if ((e = scratch(pc, len, &b))) return e;
    unsigned char *d = b + 8;
    vx_put_le16(d, (uint16_t)k->verson), vx_put_le16(d + 2, (uint16_t)k->count);
    unsigned char *total = put_text(put_text(put_text(d + 4, k->oldpath), k->oldnam), k->newdatnam);
    vx_put_le32(total, (uint32_t)names);
    unsigned char *t = total + 4;
    for (int i = 0; i < k->count; i++) t = put_text(t, k->oldnames[i]);
    for (int i = 0; i < k->count; i++) t = put_text(t, k->newnames[i]);
    if (differ) turn16(d), turn16(d + 2), turn32(total, 1);
    break;
  }
  case 2: {
    const ftsalc *a = c->bufptr;
    if (!a) return 540;
    if (c->bufsiz < (int32_t)sizeof *a) return 153;
    if (a->verson != FTS_VERSION) return 43;
    if (!a->query) return 540;
    len = 8 + 14 + strlen(a->query) + 1;
    if ((e = scratch(pc, len, &b))) return e;
    unsigned char *d = b + 8;
    vx_put_le16(d, (uint16_t)a->verson), vx_put_le16(d + 2, 0);
    vx_put_le32(d + 4, (uint32_t)a->datno), vx_put_le32(d + 8, (uint32_t)a->FTSno);
    vx_put_le16(d + 12, (uint16_t)a->mode);
    memcpy(d + 14, a->query, strlen(a->query) + 1);
    if (differ) turn16(d), turn32(d + 4, 2), turn16(d + 12);
    break;
  }
  case 3: {
    const ftsfre *f = c->bufptr;
    if (!f) return 540;
    if (c->bufsiz < (int32_t)sizeof *f) return 153;
    if (f->verson != FTS_VERSION) return 43;
    len = 16;
    if ((e = scratch(pc, len, &b))) return e;
    vx_put_le16(b + 8, (uint16_t)f->verson), vx_put_le32(b + 12, (uint32_t)f->datno);
    if (differ) turn16(b + 8), turn32(b + 12, 1);
    break;
  }
  case 4: {
    const ftsmov *m = c->bufptr;
    if (!m) return 540;
    if (c->bufsiz < (int32_t)sizeof *m) return 153;
    if (m->verson != FTS_VERSION) return 43;
    if (!m->recbuf || !m->plen) return 540;
    len = 8 + 12;
    if ((e = scratch(pc, len, &b))) return e;
    unsigned char *d = b + 8;
    vx_put_le16(d, (uint16_t)m->verson), vx_put_le16(d + 2, (uint16_t)m->opcode);
    vx_put_le32(d + 4, (uint32_t)m->datno), vx_put_le32(d + 8, (uint32_t)*m->plen);
    if (differ) turn16(d), turn16(d + 2), turn32(d + 4, 2);
    pb->pbfl32 = m->datno;
    break;
  }
  default:
    return 446;
  }
  vx_put_le16(b, (uint16_t)c->verson), vx_put_le16(b + 2, (uint16_t)c->opcode);
  vx_put_le32(b + 4, (uint32_t)c->bufsiz);
  if (differ) turn16(b), turn16(b + 2), turn32(b + 4, 1);
  return 0;
}

static int16_t pack_encrypted(vxgvars *g, reqpb *pb, const unsigned char *p, vxpieces *pc) {
  if (!p) return 540;
  if (pb->pbsz < 2) return 749;
  char *enc = NULL;
  int32_t elen = 0;
  int16_t e = encmsgbuf((const char *)p, pb->pblg != pb->pbsz - 1 ? 1 : 0, pb->pbsz, &enc, &elen, g);
  if (e) return e;
  pc->scratch = enc;
  pc->ref[0] = (unsigned char *)enc, pc->len[0] = elen;
  return 0;
}

int vx_svc_pack(vxgvars *g, reqpb *pb, void *ptr1, vxpieces *pc, int16_t *err) {
  unsigned char *p = ptr1, *b;
  int differ = vx_order_differs(g);
  *err = 0;
  switch (pb->pbmd) {
  case 3: /* the value to transform: its length is the long value's low half */
    if (!p) return *err = 540, 1;
    pc->ref[0] = p, pc->len[0] = pb->pblg & 0xffff;
    return 1;
  case 11: case 36:
    *err = pack_encrypted(g, pb, p, pc);
    return 1;
  case 19:
    if (!p) return *err = 540, 1;
    if ((*err = scratch(pc, 16, &b))) return 1;
    memcpy(b, p, 16);
    if (differ) turn32(b, 4);
    return 1;
  case 54: {
    int32_t m = pb->pblg;
    if (m != 0 && m != 1 && m != 4) return 1; /* no data */
    if (!p) return *err = 540, 1;
    size_t at = m == 4 ? 0 : 16;
    size_t tl = strnlen((const char *)p + at, 4096);
    if ((*err = scratch(pc, at + tl + 1, &b))) return 1;
    memcpy(b, p, at + tl);
    if (differ && at) {
      for (int i = 0; i < 2; i++) {
        uint64_t v;
        memcpy(&v, b + 8 * i, 8);
        v = __builtin_bswap64(v);
        memcpy(b + 8 * i, &v, 8);
      }
    }
    return 1;
  }
  case 55:
    if (pb->pbsz < 0) return *err = 634, 1;
    if (pb->pbsz && !p) return *err = 540, 1;
    pc->ref[0] = p, pc->len[0] = pb->pbsz;
    return 1;
  case 63:
    *err = pack_fts(g, pb, ptr1, pc);
    return 1;
  case 70: {
    if (pb->pbfl32 < 0 || pb->pbfl32 >= g->svx_mxfil) return *err = 22, 1;
    if (!p) return *err = 540, 1;
    LOCLFILE *lp = (LOCLFILE *)g->shlocl + pb->pbfl32;
    pc->ref[0] = p, pc->len[0] = lp->lflen;
    return 1;
  }
  case 80: {
    const vxFILELISTREQ *q = ptr1;
    if (!q) return *err = 540, 1;
    if (q->structVersion != FILELIST_VERSION) return *err = 43, 1;
    size_t nl = strnlen(q->filnam, sizeof q->filnam - 1);
    if ((*err = scratch(pc, 24 + nl + 1, &b))) return 1;
    vx_put_le16(b, q->structVersion);
    vx_put_le32(b + 4, (uint32_t)q->value), vx_put_le32(b + 8, (uint32_t)q->member);
    vx_put_le32(b + 12, (uint32_t)q->scale), vx_put_le32(b + 16, (uint32_t)q->list);
    vx_put_le32(b + 20, (uint32_t)q->action);
    memcpy(b + 24, q->filnam, nl);
    if (differ) turn16(b), turn32(b + 4, 5);
    return 1;
  }
  case 87: {
    const vxPLUGINREQ *q = ptr1;
    if (!q) return *err = 540, 1;
    if (q->structVersion != PLUGIN_VERSION) return *err = 43, 1;
    size_t tl = q->inputBuffer ? strlen(q->inputBuffer) : 0;
    if ((*err = scratch(pc, 16 + tl + 1, &b))) return 1;
    vx_put_le16(b, q->structVersion);
    vx_put_le32(b + 4, (uint32_t)q->command), vx_put_le32(b + 8, (uint32_t)q->outputBufferSize);
    if (tl) memcpy(b + 16, q->inputBuffer, tl);
    if (differ) turn16(b), turn32(b + 4, 2);
    return 1;
  }
  default:
    return 0;
  }
}

int16_t vx_svc_prepare(vxgvars *g, int16_t sub, void *ptr1, void **out, int32_t *pbol) {
  (void)g;
  if (sub != 63) return 0;
  const ftsprm *c = ptr1;
  if (!c) return 540;
  if (c->verson != FTS_VERSION) return 43;
  if (c->opcode == 4) {
    const ftsmov *m = c->bufptr;
    if (!m || !m->recbuf || !m->plen) return 540;
    if (*m->plen < 0) return 634;
    *out = m->recbuf, *pbol = *m->plen;
  } else if (c->opcode == 6) {
    /* the definition lands in the record's buffer */
    const FTSDCT *d = c->bufptr;
    int16_t e = fts_record(c, sizeof *d, FTS_VERSION);
    if (e) return e;
    if (!d->buffer || !d->plen) return 540;
    if (*d->plen < 0) return 634;
    *out = d->buffer, *pbol = *d->plen;
  } else if (c->opcode == 2) {
    ftsalc *a = c->bufptr;
    if (!a) return 540;
    if (a->verson == FTS_VERSION) {
      memset(&a->ftserr, 0, sizeof a->ftserr);
      *out = &a->ftserr, *pbol = (int32_t)sizeof a->ftserr;
    }
  }
  return 0;
}
