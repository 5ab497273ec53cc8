/* Batches, filters and history sets: the calls, the packing of batch
 * requests (input kind 23), the checks and write-back of batch replies,
 * the partial-key request packer and the byte-order helpers of security
 * blocks and file lists, and the script-file reader. */
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "internal/vxappx.h"
#include "internal/vxbytes.h"
#include "internal/vxfile.h"
#include "internal/vxlocal.h"
#include "vexel/vxappx.h"
#include "vexel/vxatrd.h"
#include "vexel/vxbatch.h"
#include "vexel/vxsegm.h"

_Static_assert(offsetof(PKEYREQ, siglen) == 12 && offsetof(PKEYREQ, target) == 14, "PKEYREQ");
_Static_assert(sizeof(void *) != 8 || (offsetof(pkeyreq2, btotal) == 8 &&
                                       offsetof(pkeyreq2, target) == 32 &&
                                       offsetof(pkeyreq2, bstartoffh) == 72),
               "pkeyreq2");

/* ---- current batch ---- */

/* CHGBAT: the first call sets the mark and asks; the current number again
 * answers at once. */
VX_API int16_t CHGBAT(COUNT batnum) {
  vxgvars *g = vxThrdGet();
  if (g && g->sfrschgbat && g->scurchgbat == batnum) {
    g->suerr_cod = 0, g->sisam_err = 0;
    return 0;
  }
  int16_t err = vexel(8468, batnum, NULL, NULL, NULL, NULL, 0);
  if (!g) return err;
  if (err) g->sfrschgbat = 0;
  else g->sfrschgbat = 1, g->scurchgbat = batnum;
  return err;
}

VX_API int16_t ALCBAT(COUNT numbat) { return vexel(8467, numbat, NULL, NULL, NULL, NULL, 0); }

VX_API int16_t FREBAT(void) {
  vxgvars *g = vxThrdGet();
  if (g) g->sfrschgbat = 0;
  return vexel(8469, 0, NULL, NULL, NULL, NULL, 0);
}

VX_API int16_t FREBATN(COUNT batnum) {
  vxgvars *g = vxThrdGet();
  if (g && g->scurchgbat == batnum) g->sfrschgbat = 0;
  return vexel(8581, batnum, NULL, NULL, NULL, NULL, 0);
}

/* ---- batch calls ---- */

static int16_t batch_call(int16_t fn, FILNO filno, void *request, void *bufptr, VRLEN bufsiz,
                          ULONG mode) {
  vxgvars *g = vxThrdGet();
  if (!g) return 129;
  uint32_t sent = mode;
  if (fn == 1983 && (mode & VXBAT_EXTENDED)) {
    if (!(g->svxsrbytatr & 0x10000)) return uerr(ierr(454, filno));
    const unsigned char *r = request;
    if (mode != VXBAT_EXTENDED || !r) return uerr(ierr(r ? 430 : 540, filno));
    uint32_t flags = vx_le32(r), sixth = vx_le32(r + 20);
    if ((flags & 4) || ((flags & 0x10000) && sixth)) return uerr(ierr(430, filno));
    sent = flags;
  }
  int32_t len = bufsiz;
  if (!bufptr && (sent & 7) != 5 && (sent & 7) != 6) len = 0;
  int32_t lw = (int32_t)mode, sw = len;
  return vexel(fn, filno, request, &lw, bufptr, &sw, (int16_t)sent);
}

VX_API int16_t BATSET(FILNO filno, void *request, void *bufptr, VRLEN bufsiz, ULONG mode) {
  return batch_call(1483, filno, request, bufptr, bufsiz, mode);
}

VX_API int16_t BATSETX(FILNO filno, void *request, void *bufptr, VRLEN bufsiz, ULONG mode) {
  return batch_call(1983, filno, request, bufptr, bufsiz, mode);
}

/* ---- filters and history ---- */

VX_API int16_t SETFLTR(FILNO filno, const char *expression) {
  return vexel(38, filno, (void *)(expression ? expression : ""), NULL, NULL, NULL, 0);
}

VX_API int16_t RESETFLTR(FILNO datno, LONG mode) {
  vxgvars *g = vxThrdGet();
  if (!g) return 129;
  if (!(mode & 7) || mode < 0 || mode >= 8) return uerr(116);
  int on = (g->svxstat3 & 0x400000) != 0;
  if ((mode & 4) && !on) return uerr(749);
  LONG sent = on ? mode + 0x8000 : mode;
  return vexel(625, datno, NULL, &sent, NULL, NULL, 0);
}

VX_API int16_t SETFLTRX(FILNO datno, const char *expr) {
  (void)datno, (void)expr;
  return uerr(454);
}

VX_API int16_t SETFLTRN(FILNO filno, COUNT fltnum, COUNT fltopts, const char *expression) {
  (void)filno, (void)fltnum, (void)fltopts, (void)expression;
  return uerr(454);
}

VX_API int16_t FREHST(void) { return vexel(8225, 0, NULL, NULL, NULL, NULL, 0); }
VX_API int16_t FREHSTN(COUNT hstnum) { return vexel(8327, hstnum, NULL, NULL, NULL, NULL, 0); }
VX_API int16_t CHGHST(COUNT hstnum) { return vexel(8224, hstnum, NULL, NULL, NULL, NULL, 0); }

VX_API LONG VXHIST(FILNO filno, void *target, void *bufptr, LONG recbyt, VRLEN bufsiz, ULONG mode) {
  LONG pos = recbyt;
  VRLEN sz = bufsiz;
  int16_t err = vexel(9951, filno, target, &pos, bufptr, &sz, (int16_t)mode);
  return err ? 0 : pos;
}

/* ---- partial-key requests ---- */

static int16_t pk_err(vxgvars *g, int16_t e) {
  if (g) g->suerr_cod = e;
  return e;
}

static void put32(unsigned char **w, uint32_t v, int differ) {
  vx_put_le32(*w, v);
  if (differ) revlng(*w, 1);
  *w += 4;
}

static void put16(unsigned char **w, uint16_t v, int differ) {
  (*w)[0] = (unsigned char)(differ ? v >> 8 : v);
  (*w)[1] = (unsigned char)(differ ? v : v >> 8);
  *w += 2;
}

/* A target copied, or transformed for a server of the other order. */
static int16_t put_target(vxgvars *g, FILNO filno, const pkeyreq2 *r, const char *key,
                          unsigned char **w, int differ) {
  if (!key) return 0;
  size_t n = (size_t)r->siglen;
  if (differ && !(r->batchmode & 0x800000) && !(g->svxusrprf & 0x1)) {
    char *work = calloc(1, n > 1024 ? n : 1024);
    if (!work) return 82;
    memcpy(work, key, n);
    g->svxautotfrm = 1;
    void *done = TFRMKEY(filno, work);
    g->svxautotfrm = 0;
    if (!done) {
      /* an untransformed key would find the wrong records: nothing goes */
      free(work);
      return g->sisam_err ? g->sisam_err : 80;
    }
    memcpy(*w, work, n);
    free(work);
  } else {
    memcpy(*w, key, n);
  }
  *w += n;
  return 0;
}

VX_API int16_t cptPKEYREQ2(FILNO filno, const pkeyreq2 *r, int32_t bytord, void **poutbuf,
                           int32_t *pmsglen, vxgvars *g) {
  if (!r || !poutbuf || !pmsglen) return pk_err(g, 540);
  int differ = bytord != 0;
  int marker = g && (g->svxsrbytatr & 0x200000);
  int kind = (int)(r->batchmode & 7);
  size_t need;
  int form;
  if ((r->batchmode & 0x10000) && !marker) {
    form = 0, need = 28;
  } else if (kind == 2) {
    form = 2, need = (size_t)marker + 20;
  } else if (kind == 1) {
    form = 1, need = (size_t)marker + 8;
  } else {
    if (r->target ? (r->nsegs && r->siglen <= 0) : (r->siglen || r->nsegs)) return pk_err(g, 430);
    if (r->utarget && !r->nsegs) return pk_err(g, 430);
    if (!r->fldmask != !r->nfields || r->nfields < 0) return pk_err(g, 430);
    if (!r->operators != !r->nsegs || r->nsegs < 0 || r->siglen < 0) return pk_err(g, 430);
    size_t flt = r->filter ? strlen(r->filter) + 1 : 0;
    if (flt > 0xFFFF) return pk_err(g, 430);
    form = 3;
    need = (size_t)marker + 26 + ((r->batchmode & 0x10000) ? 8 : 0) + 6 +
           (r->target ? (size_t)r->siglen : 0) + (r->utarget ? (size_t)r->siglen : 0) + flt +
           4 * (size_t)r->nfields + 4 * (size_t)r->nsegs;
  }
  unsigned char *buf = malloc(need), *w = buf;
  if (!buf) return pk_err(g, 82);
  if (marker && form) *w++ = 1;
  put32(&w, r->batchmode, differ);
  put32(&w, r->batchmode2, differ);
  if (form != 1) {
    put32(&w, (uint32_t)r->btotal, differ);
    put32(&w, (uint32_t)r->bavail, differ);
    put32(&w, (uint32_t)r->breturn, differ);
  }
  if (form == 0) {
    put32(&w, (uint32_t)r->bstartoffh, differ);
    put32(&w, (uint32_t)r->bstartoff, differ);
  }
  if (form == 3) {
    put16(&w, (uint16_t)r->siglen, differ);
    put16(&w, (uint16_t)r->nsegs, differ);
    put16(&w, (uint16_t)r->nfields, differ);
    if (r->batchmode & 0x10000) {
      put32(&w, (uint32_t)r->bstartoffh, differ);
      put32(&w, (uint32_t)r->bstartoff, differ);
    }
    size_t flt = r->filter ? strlen(r->filter) + 1 : 0;
    put16(&w, (uint16_t)(r->target ? r->siglen : 0), differ);
    put16(&w, (uint16_t)(r->utarget ? r->siglen : 0), differ);
    put16(&w, (uint16_t)flt, differ);
    int16_t e = put_target(g, filno, r, r->target, &w, differ);
    if (!e) e = put_target(g, filno, r, r->utarget, &w, differ);
    if (e) {
      free(buf);
      return pk_err(g, e);
    }
    if (flt) memcpy(w, r->filter, flt), w += flt;
    for (int i = 0; i < r->nfields; i++) put32(&w, r->fldmask[i], differ);
    for (int i = 0; i < r->nsegs; i++) put32(&w, (uint32_t)r->operators[i], differ);
  }
  *poutbuf = buf;
  *pmsglen = (int32_t)(w - buf);
  return 0;
}

/* ---- input kind 23 ---- */

/* The keys of a key list (n keys of klen bytes from at) put in the
 * server's order by the index's segment transforms, as the partial-key
 * request's targets are. */
static int16_t turn_keys(vxgvars *g, int32_t keyno, unsigned char *at, int32_t n, int32_t klen) {
  for (int32_t i = 0; i < n; i++) {
    g->svxautotfrm = 1;
    void *done = TFRMKEY(keyno, at + (size_t)i * (size_t)klen);
    g->svxautotfrm = 0;
    if (!done) return g->sisam_err ? g->sisam_err : 80;
  }
  return 0;
}

/* The entries of an insert (kind 6) or update (kind 5) after the 20-byte
 * head, as many as its count (the head's third word): a position field (inserts
 * without 0x200000, 4 or 8 bytes), for a data file with a variable part a
 * 4-byte length, then the record; with 0x200000 a fixed-length entry is
 * the bare record. Lengths and positions are turned to the server's
 * order, records through the schema unless raw. An entry announced past
 * the request's bytes is refused (749). */
static int16_t turn_entries(vxgvars *g, const reqpb *pb, unsigned char *copy, int32_t len,
                            int32_t count) {
  const int32_t lg = pb->pblg, filno = pb->pbfl32;
  LOCLFILE *lp = (LOCLFILE *)g->shlocl + filno;
  if (lp->lftyp == 1) return 0;
  const int var = (lp->lfmod & 0x4) != 0, raw = (g->svxusrprf & 0x20) != 0;
  LOCLAUX *ap = g->shauxl ? (LOCLAUX *)g->shauxl + filno : NULL;
  int32_t possz = 0;
  if (!(lg & 0x200000) && (lg & 7) == 6) possz = ap && (ap->amsk & 0x140) ? 8 : 4;
  const int64_t fixed = lp->lflen;
  if (!var && fixed <= 0) return 0;
  int64_t at = 20;
  for (int32_t i = 0; i < count; i++) {
    if (at + possz + (var ? 4 : 0) > len) return 749;
    revlng(copy + at, possz / 4);
    at += possz;
    int64_t rl = fixed;
    if (var) {
      rl = (int32_t)vx_le32(copy + at);
      if (rl < 0 || at + 4 + rl > len) return 749;
      revlng(copy + at, 1);
      at += 4;
    } else if (at + rl > len) {
      return 749;
    }
    if (!raw && rl > 0) {
      int16_t e = vx_turn_record(g, filno, copy + at, (int32_t)rl, 2);
      if (e) return e;
    }
    at += rl;
  }
  return 0;
}

/* A request for a server of the other order: a scratch copy of its len
 * bytes with the words of its form reversed (the caller's block keeps its
 * own order), the keys of a key list transformed and, for inserts and
 * updates, the entries turned. */
static int16_t turn_request(vxgvars *g, reqpb *pb, vxpieces *pc, unsigned char *p, int32_t len,
                            int32_t words, int keyreq, int32_t nkeys) {
  unsigned char *copy = pc->scratch;
  if (!copy) {
    copy = malloc((size_t)len);
    if (!copy) return 82;
    memcpy(copy, p, (size_t)len);
    pc->scratch = copy;
  }
  const int32_t count = len >= 12 ? (int32_t)vx_le32(copy + 8) : 0; /* an insert or update head's third word */
  revlng(copy, words);
  if (keyreq) revbyt(copy + 12, 1);
  int32_t lg = pb->pblg;
  LOCLFILE *lp = (LOCLFILE *)g->shlocl + pb->pbfl32;
  if (nkeys > 0 && lp->lftyp == 1 && !(lg & 0x800000) && !(g->svxusrprf & 0x1)) {
    int16_t e = turn_keys(g, pb->pbfl32, copy + 12, nkeys, lp->lflen);
    if (e) return e;
  }
  if (((lg & 7) == 5 || (lg & 7) == 6) && !(lg & 0x800000)) {
    int16_t e = turn_entries(g, pb, copy, len, count);
    if (e) return e;
  }
  pc->ref[0] = copy, pc->len[0] = len;
  return 0;
}

int16_t vx_pack_batch(vxgvars *g, reqpb *pb, void *ptr1, vxpieces *pc) {
  unsigned char *p = ptr1;
  const int differ = vx_order_differs(g);
  if (pb->pblg == VXBAT_EXTENDED) {
    if (vx_le32(p) & (0x200 | 0x400)) return 430;
    void *out = NULL;
    int32_t len = 0;
    int16_t e = cptPKEYREQ2(pb->pbfl32, ptr1, differ, &out, &len, g);
    if (e) return e;
    pc->scratch = out;
    pc->ref[0] = out, pc->len[0] = len;
    return 0;
  }
  int32_t md = pb->pbmd, lg = pb->pblg, len;
  int keyreq = 0, nkeys = 0;
  int32_t words = 3; /* reversed for a server of the other order */
  if ((md & 7) == 2) len = 12;
  else if (md & 0x200) {
    LOCLAUX *ap = g->shauxl ? (LOCLAUX *)g->shauxl + pb->pbfl32 : NULL;
    int32_t each = ap && (ap->amsk & 0x140) ? 8 : 4, n = (int32_t)vx_le32(p);
    if (n < 0 || (int64_t)n * each > 0x100000) return 749;
    len = 12 + n * each;
    if (!(lg & 0x800000)) words = len / 4;
  } else if (md & 0x400) {
    LOCLFILE *lp = (LOCLFILE *)g->shlocl + pb->pbfl32;
    int32_t n = (int32_t)vx_le32(p);
    if (n < 0 || (int64_t)n * lp->lflen > 0x100000) return 749;
    len = 12 + n * lp->lflen;
    nkeys = n;
  } else if ((md & 0x100) || (lg & 0x40000)) keyreq = 1;
  else if (lg & 0x10000) len = 20, words = 5;
  else if ((lg & 7) == 5 || (lg & 7) == 6) len = 20 + (pb->pbsz > 0 ? pb->pbsz : 0), words = 5;
  else if (lg & 0x20000) len = 12;
  else if ((md & 7) == 1) len = 0, words = 0; /* a cancel sends no data */
  else if ((md & 7) == 3 || (md & 7) == 4) keyreq = 1; /* a key request by default */
  else len = 12;
  if (keyreq) {
    int16_t k = (int16_t)(p[12] | p[13] << 8);
    if (k < 0) return 749;
    len = k >= 1024 ? 1040 : 14 + k;
    LOCLFILE *lp = (LOCLFILE *)g->shlocl + pb->pbfl32;
    if (differ && lp->lftyp == 1 && !(lg & 0x800000) && (md & 7) != 1 && !(g->svxusrprf & 0x1)) {
      /* The target goes in the server's order, as a key list's keys do;
       * the caller's copy stays as given. */
      unsigned char *copy = calloc(1, 14 + 1024 + (size_t)lp->lflen);
      if (!copy) return 82;
      memcpy(copy, p, (size_t)len);
      pc->scratch = copy, p = copy;
      int16_t e = turn_keys(g, pb->pbfl32, copy + 14, 1, lp->lflen);
      if (e) return e;
    }
  }
  if (differ && len > 0) return turn_request(g, pb, pc, p, len, words, keyreq, nkeys);
  pc->ref[0] = p, pc->len[0] = len;
  return 0;
}

/* ---- batch replies ---- */

static int32_t reclen_of(vxgvars *g, int32_t filno, int *var) {
  LOCLFILE *lb = g->shlocl;
  if (!lb || filno < 0 || filno >= g->svx_mxfil) return 0;
  LOCLFILE *lp = &lb[filno];
  if (lp->lftyp == 1 && lp->lfrev >= 0 && lp->lfrev < g->svx_mxfil) lp = &lb[lp->lfrev];
  *var = (lp->lfmod & 0x4) != 0;
  return lp->lflen;
}

/* Whether qbr3 entries of the reply's form fit the got bytes delivered. */
static int entries_fit(vxgvars *g, int32_t filno, uint32_t M, const rsppb *rb,
                       const unsigned char *out, int32_t got) {
  int32_t n = rb->qbr3;
  if (n < 0) return 0;
  if (!n || (M & 0x80)) return 1;
  int var = 0;
  int32_t reclen = reclen_of(g, filno, &var);
  LOCLAUX *ap = g->shauxl ? (LOCLAUX *)g->shauxl + filno : NULL;
  int64_t possz = ap && (ap->amsk & 0x140) ? 8 : 4, at = 0;
  if (M & 0x40) return n * possz <= got;
  if (M & 0x28) {
    for (int32_t i = 0; i < n; i++) {
      at += possz;
      int64_t len = reclen;
      if (var || (M & 0x8)) {
        if (at + 4 > got) return 0;
        len = (int32_t)vx_le32(out + at);
        at += 4;
        if (len < 0) return 0;
      }
      at += len;
      if (at > got) return 0;
    }
    return 1;
  }
  if (!(rb->qblg2 & 0x200000)) return 1;
  for (int32_t i = 0; i < n; i++) {
    int64_t len = reclen;
    if (var) {
      if (at + 10 > got) return 0;
      len = (int32_t)vx_le32(out + at + 6);
      at += 10;
      if (len < 0) return 0;
    }
    at += len;
    if (at > got) return 0;
  }
  return 1;
}

/* A reply of a server of the other order turned in the output area:
 * positions and length words reversed, records turned through the schema;
 * only entries lying inside the got bytes are touched. */
static void turn_reply(vxgvars *g, int32_t filno, uint32_t M, const rsppb *rb, unsigned char *out,
                       int32_t got) {
  int32_t n = rb->qbr3;
  if (n <= 0 || (M & 0x80) || (rb->qblg2 & 0x400000)) return;
  int var = 0;
  int32_t reclen = reclen_of(g, filno, &var);
  LOCLAUX *ap = g->shauxl ? (LOCLAUX *)g->shauxl + filno : NULL;
  int32_t possz = ap && (ap->amsk & 0x140) ? 8 : 4;
  int64_t at = 0;
  if (M & 0x40) {
    int64_t bytes = (int64_t)n * possz;
    revlng(out, (int32_t)((bytes < got ? bytes : got) / 4));
    return;
  }
  if (M & 0x28) {
    int early = (g->svxsrbytatr & 0x10000) && rb->qbsh; /* records in our layout already */
    for (int32_t i = 0; i < n && at + possz <= got; i++) {
      revlng(out + at, possz / 4);
      at += possz;
      int64_t len = reclen;
      if (!early && (var || (M & 0x8))) {
        if (at + 4 > got) return;
        revlng(out + at, 1);
        len = (int32_t)vx_le32(out + at);
        at += 4;
      }
      if (len < 0 || at + len > got) return;
      if (!early) vx_turn_record(g, filno, out + at, (int32_t)len, 1);
      at += len;
    }
    return;
  }
  if (!(rb->qblg2 & 0x200000)) return;
  for (int32_t i = 0; i < n; i++) {
    int64_t len = reclen;
    if (var) {
      if (at + 10 > got) return;
      revlng(out + at + 2, 2);
      len = (int32_t)vx_le32(out + at + 6);
      at += 10;
    }
    if (len < 0 || at + len > got) return;
    vx_turn_record(g, filno, out + at, (int32_t)len, 1);
    at += len;
  }
}

void vx_batch_done(vxgvars *g, int32_t filno, void *request, int32_t lg, const reqpb *pb,
                   const rsppb *rb, const void *out, int32_t got, int16_t *err) {
  int kind = pb->pbmd & 7;
  if (kind >= 4 && kind <= 6 && g->shlocl && filno >= 0 && filno < g->svx_mxfil) {
    /* Deletes, updates and inserts leave no current record behind. */
    LOCLFILE *lp = (LOCLFILE *)g->shlocl + filno;
    int32_t dat = lp->lftyp == 1 ? lp->lfrev : filno;
    if (dat >= 0 && dat < g->svx_mxfil) {
      LOCLAUX *ap = (LOCLAUX *)g->shauxl + dat;
      ap->curp1 = ap->curp2 = -1;
    }
  }
  if (!(*err == 0 || *err == 101 || *err == 428 || *err == 429 || kind == 5)) return;
  uint32_t M = (uint32_t)pb->pbmd | ((uint32_t)rb->qblg2 & 0xFFFF);
  if (out && vx_order_differs(g)) turn_reply(g, filno, M, rb, (unsigned char *)out, got > 0 ? got : 0);
  if (*err == 0 && out && !entries_fit(g, filno, M, rb, out, got > 0 ? got : 0)) {
    /* A reply announcing more than it holds: nothing of it is taken. */
    *err = 749;
    return;
  }
  if (!request) return;
  unsigned char *r = request;
  int ext = lg == VXBAT_EXTENDED;
  size_t at = ext ? 8 : 0;
  vx_put_le32(r + at, (uint32_t)rb->qblg);
  vx_put_le32(r + at + 4, (uint32_t)rb->qbrv);
  vx_put_le32(r + at + 8, (uint32_t)rb->qbr3);
  if ((rb->qblg2 & 0x10000) || kind == 5) {
    size_t more = !ext ? 12 : (*err == 0 && (rb->qblg2 & 0x10000)) ? 72 : 20;
    vx_put_le32(r + more, (uint32_t)rb->qbrv2);
    vx_put_le32(r + more + 4, (uint32_t)rb->qbr32);
  }
}

/* ---- byte-order helpers ---- */

static void rev_at(unsigned char *b, size_t off, int words) { revlng(b + off, words); }
static void rev16_at(unsigned char *b, size_t off) {
  unsigned char t = b[off];
  b[off] = b[off + 1], b[off + 1] = t;
}

VX_API void revsecbuf(int32_t mode, void *buf) {
  unsigned char *b = buf;
  if (!b) return;
  switch (mode) {
  case 13:
    rev_at(b, 0, 3), rev16_at(b, 12), rev_at(b, 46, 3), rev16_at(b, 222), rev_at(b, 256, 15);
    break;
  case 14: case 15:
    rev_at(b, 0, 2);
    break;
  case 18: case 23:
    rev_at(b, strlen((char *)b) + 1, 2);
    break;
  case 19:
    rev_at(b, 0, 2), rev16_at(b, 8), rev_at(b, 42, 15);
    break;
  case 20:
    rev16_at(b, 0), rev_at(b, 34, 3);
    break;
  case 21:
    rev_at(b, 0, 1);
    break;
  case 24:
    rev_at(b, 0, 2);
    break;
  case 25: case 26:
    rev_at(b, strlen((char *)b) + 1, 1);
    break;
  default:
    break;
  }
}

/* The reply's own length word (after turning) bounds the walk: entries
 * and names are taken only inside it. */
VX_API void revGFLSdata(void *pctgfls) {
  unsigned char *b = pctgfls;
  if (!b) return;
  revlng(b, 4);
  uint32_t length = vx_le32(b + 8), n = vx_le32(b + 12);
  size_t at = 16;
  for (uint32_t i = 0; i < n && at + 12 <= length; i++) {
    revlng(b + at, 3);
    at += 12;
    const void *z = memchr(b + at, 0, length > at ? length - at : 0);
    if (!z) break;
    at = ((size_t)((const unsigned char *)z - b) + 1 + 3) & ~(size_t)3;
  }
}

VX_API int16_t cliscrdmp(const char *sname, char **poutptr, int32_t *poutlen) {
  if (!sname || !poutptr || !poutlen) return 540;
  FILE *f = fopen(sname, "rb");
  if (!f) return 12;
  long size = fseek(f, 0, SEEK_END) == 0 ? ftell(f) : -1;
  fclose(f);
  if (size < 0 || size > 0x7FFFFFFE) return 35;
  char *buf = malloc((size_t)size + 1);
  if (!buf) return 10;
  f = fopen(sname, "r");
  if (!f) {
    free(buf);
    return 12;
  }
  size_t got = fread(buf, 1, (size_t)size, f);
  int bad = ferror(f);
  fclose(f);
  if (bad) {
    free(buf);
    return 36;
  }
  buf[got] = 0;
  *poutptr = buf;
  *poutlen = (int32_t)got + 1;
  return 0;
}
