/* File-set definitions in their packed transfer form (see
 * include/vexel/vxifil.h), their deep copies, and the instance's error
 * setters. The packed form is laid out in the client's own order; the
 * request layer turns it for a server of the other order. */
#include <stdlib.h>
#include <string.h>

#include "internal/vxappx.h"
#include "internal/vxlocal.h"
#include "vexel/vxatrd.h"
#include "vexel/vxifil.h"

VX_API int16_t uerr(int16_t err) {
  vxgvars *g = vxThrdGet();
  if (g) g->suerr_cod = err;
  return err;
}

VX_API int16_t ierr(int16_t err, int32_t filno) {
  vxgvars *g = vxThrdGet();
  if (g) g->sisam_err = err, g->sisam_fil = filno;
  return err;
}

enum { HDR = 36, IDXREC = 32, FLDNAM = 64, EXTN = 8, XBLK = 64 };

static void put16(unsigned char *p, int v) {
  int16_t x = (int16_t)v;
  memcpy(p, &x, 2);
}
static void put32(unsigned char *p, int32_t v) { memcpy(p, &v, 4); }
static int16_t get16(const unsigned char *p) {
  int16_t x;
  memcpy(&x, p, 2);
  return x;
}
static int32_t get32(const unsigned char *p) {
  int32_t x;
  memcpy(&x, p, 4);
  return x;
}
/* A text into a fixed field: at most size - 1 characters, zero-filled. */
static void put_text(unsigned char *p, const char *s, size_t size) {
  if (!s) return;
  size_t n = strnlen(s, size - 1);
  memcpy(p, s, n);
}

static int32_t pad4(int32_t n) { return (n + 3) & ~3; }

/* Whether an index starts a physical index file of its own. */
static int own_file(const IIDX *ix, int i) { return i == 0 || ix[i].aidxnam; }

VX_API void *cptifilx(const void *ifilp, void *buf, VRLEN *plen, const char *dext,
                      const char *iext, const XCREblk *pxcreblk, int32_t pndidx,
                      const CptIfilParams *pCptIfilParams, int32_t outFilnoBytes) {
  const IFIL *f = pndidx > 0 ? NULL : (const IFIL *)ifilp;
  const IIDX *ix = pndidx > 0 ? (const IIDX *)ifilp : (f ? f->ix : NULL);
  int32_t nidx = pndidx > 0 ? pndidx : (f ? f->dnumidx : 0);
  int whole = pndidx <= 0;
  if (!ifilp || (outFilnoBytes != 2 && outFilnoBytes != 4) || (whole && !f->pfilnam) ||
      nidx < 0 || (nidx > 0 && !ix)) {
    ierr(198, 0);
    return NULL;
  }
  int64_t len = whole ? HDR + (int64_t)strlen(f->pfilnam) + 1 + 2 * FLDNAM + 2 * EXTN : 0;
  for (int32_t i = 0; i < nidx; i++) {
    if (!ix[i].seg || ix[i].inumseg < 0) {
      ierr(198, 0);
      return NULL;
    }
    len += IDXREC + 6 * (int64_t)ix[i].inumseg;
    if (ix[i].ridxnam) len += (int64_t)strlen(ix[i].ridxnam) + 1;
    if (ix[i].aidxnam) len += (int64_t)strlen(ix[i].aidxnam) + 1;
    if (ix[i].altseq) len += 512;
    if (ix[i].pvbyte) len += 4;
  }
  int skipdat = pCptIfilParams && pCptIfilParams->xcreblkIndexOnly;
  int32_t nblk = 0;
  if (whole && pxcreblk) {
    nblk = skipdat ? 0 : 1;
    for (int32_t i = 0; i < nidx; i++) nblk += own_file(ix, i);
    len = pad4((int32_t)len) + (int64_t)XBLK * nblk;
  }
  if (len > 0x7fffffff - 0x10000) {
    ierr(198, 0);
    return NULL;
  }
  int32_t pre = pCptIfilParams ? pCptIfilParams->preLength : 0;
  int32_t post = pCptIfilParams ? pCptIfilParams->postLength : 0;
  if (pre < 0 || post < 0) {
    ierr(198, 0);
    return NULL;
  }
  unsigned char *b = buf;
  if (!b && !(b = calloc(1, (size_t)len + (size_t)pre + (size_t)post + 1))) {
    ierr(197, 0);
    return NULL;
  }
  unsigned char *p = b + pre, *q = p;
  memset(p, 0, (size_t)len);
  if (whole) {
    put32(q, 1);
    if (outFilnoBytes == 4) put32(q + 4, f->dfilno), q += 8;
    else put16(q + 4, f->dfilno), q += 6;
    put16(q, f->dreclen), put16(q + 2, f->dxtdsiz), put16(q + 4, f->dfilmod & ~0x1000);
    put16(q + 6, f->dnumidx), put16(q + 8, f->ixtdsiz), put16(q + 10, f->ifilmod & ~0x1000);
    q = p + 20;
    put32(q, f->ix != NULL), put32(q + 4, f->rfstfld != NULL), put32(q + 8, f->rlstfld != NULL);
    put32(q + 12, outFilnoBytes == 4 ? f->tfilno : (int32_t)(int16_t)f->tfilno);
    q = p + HDR;
  }
  for (int32_t i = 0; i < nidx; i++, q += IDXREC) {
    const IIDX *x = &ix[i];
    put16(q, x->ikeylen), put16(q + 2, x->ikeytyp), put16(q + 4, x->ikeydup);
    put16(q + 6, x->inulkey), put16(q + 8, x->iempchr), put16(q + 10, x->inumseg);
    put32(q + 12, 1), put32(q + 16, x->ridxnam != NULL), put32(q + 20, x->aidxnam != NULL);
    put32(q + 24, x->altseq != NULL), put32(q + 28, x->pvbyte != NULL);
  }
  for (int32_t i = 0; i < nidx; i++)
    for (int s = 0; s < ix[i].inumseg; s++, q += 6)
      put16(q, ix[i].seg[s].soffset), put16(q + 2, ix[i].seg[s].slength),
          put16(q + 4, ix[i].seg[s].segmode);
  if (whole) {
    size_t n = strlen(f->pfilnam) + 1;
    memcpy(q, f->pfilnam, n), q += n;
    put_text(q, f->rfstfld, FLDNAM), put_text(q + FLDNAM, f->rlstfld, FLDNAM), q += 2 * FLDNAM;
  }
  for (int32_t i = 0; i < nidx; i++) {
    const IIDX *x = &ix[i];
    if (x->ridxnam) {
      size_t n = strlen(x->ridxnam) + 1;
      memcpy(q, x->ridxnam, n), q += n;
    }
    if (x->aidxnam) {
      size_t n = strlen(x->aidxnam) + 1;
      memcpy(q, x->aidxnam, n), q += n;
    }
    if (x->altseq) {
      for (int k = 0; k < 256; k++) put16(q + 2 * k, x->altseq[k]);
      q += 512;
    }
    if (x->pvbyte) *q = *x->pvbyte, q += 4;
  }
  if (whole) {
    put_text(q, dext, EXTN), put_text(q + EXTN, iext, EXTN), q += 2 * EXTN;
    if (pxcreblk) {
      q = p + pad4((int32_t)(q - p));
      const XCREblk *xb = pxcreblk;
      if (!skipdat) memcpy(q, xb, XBLK), q += XBLK;
      xb++;
      for (int32_t i = 0; i < nidx; i++)
        if (own_file(ix, i)) memcpy(q, xb++, XBLK), q += XBLK;
    }
  }
  if (plen) *plen = (VRLEN)len;
  return b;
}

/* ---- unpacking ---- */

typedef struct reader {
  const unsigned char *b;
  int32_t len, pos;
} reader;

/* A zero-terminated text at the reader's place; -1 when it runs past. */
static int32_t text_len(const reader *r) {
  const void *z = memchr(r->b + r->pos, 0, (size_t)(r->len - r->pos));
  return z ? (int32_t)((const unsigned char *)z - (r->b + r->pos)) : -1;
}

static void *fail(int err, int32_t fil) {
  ierr((int16_t)err, fil);
  return NULL;
}

static size_t alignp(size_t n) { return (n + 7) & ~(size_t)7; }

VX_API void *makifilx(void *buf, char *dext, char *iext, int32_t defwrd, VRLEN rlen, VRLEN *plen,
                      int32_t mode, XCREblk **ppxcreblk, int32_t pndidx, int32_t inFilnoBytes,
                      int32_t outFilnoBytes) {
  if (ppxcreblk) *ppxcreblk = NULL;
  if (!(defwrd & 1)) {
    uerr(515);
    return fail(515, 0);
  }
  int nodat = (mode & 4) != 0;
  mode &= ~4;
  int whole = pndidx <= 0;
  if (!buf || rlen < 0 || (inFilnoBytes != 2 && inFilnoBytes != 4) ||
      (outFilnoBytes != 2 && outFilnoBytes != 4) || mode == 1 || (mode == 0 && !plen))
    return fail(198, 0);
  reader r = {buf, rlen, 0};
  int32_t nidx = pndidx;
  unsigned char h[HDR];
  if (whole) {
    if (rlen < HDR) return fail(198, 0);
    memcpy(h, r.b, HDR);
    int off = inFilnoBytes == 4 ? 8 : 6;
    nidx = get16(h + off + 6);
    r.pos = HDR;
  }
  if (nidx < 0 || (int64_t)rlen < (int64_t)IDXREC * nidx) return fail(198, 0);
  if ((int64_t)r.pos + (int64_t)IDXREC * nidx > rlen) return fail(198, 0);
  const unsigned char *recs = r.b + r.pos;
  r.pos += IDXREC * nidx;
  int64_t nseg = 0;
  for (int32_t i = 0; i < nidx; i++) {
    int16_t n = get16(recs + IDXREC * i + 10);
    if (n < 0) return fail(198, 0);
    nseg += n;
  }
  if (r.pos + 6 * nseg > rlen) return fail(198, 0);
  const unsigned char *segs = r.b + r.pos;
  r.pos += (int32_t)(6 * nseg);
  /* Texts: measure and check them first. */
  int32_t namepos = r.pos, namelen = 0, fldpos = 0;
  if (whole) {
    if ((namelen = text_len(&r)) < 0) return fail(198, 0);
    r.pos += namelen + 1;
    if (rlen - r.pos < 2 * FLDNAM) return fail(198, 0);
    fldpos = r.pos;
    r.pos += 2 * FLDNAM;
  }
  int32_t idxtext = r.pos;
  size_t textbytes = 0;
  for (int32_t i = 0; i < nidx; i++) {
    const unsigned char *x = recs + IDXREC * i;
    for (int k = 0; k < 2; k++)
      if (get32(x + 16 + 4 * k)) {
        int32_t n = text_len(&r);
        if (n < 0) return fail(198, 0);
        r.pos += n + 1, textbytes += (size_t)n + 1;
      }
    if (get32(x + 24)) {
      if (rlen - r.pos < 512) return fail(198, 0);
      r.pos += 512;
    }
    if (get32(x + 28)) {
      if (rlen - r.pos < 4) return fail(198, 0);
      r.pos += 4;
    }
  }
  int32_t extpos = -1, nblk = 0, blkpos = 0;
  if (whole && rlen - r.pos >= 2 * EXTN) {
    extpos = r.pos;
    r.pos += 2 * EXTN;
    int32_t want = nodat ? 0 : 1;
    for (int32_t i = 0; i < nidx; i++)
      want += i == 0 || get32(recs + IDXREC * i + 20);
    blkpos = pad4(r.pos);
    if (want > 0 && blkpos <= rlen && (int64_t)(rlen - blkpos) >= (int64_t)XBLK * want)
      nblk = want;
  }
  /* The result block: head, index array, segments, texts, sequences,
   * pad bytes, extended blocks. */
  size_t headsz = whole ? (outFilnoBytes == 4 ? sizeof(IFIL) : sizeof(ifil)) : 0;
  size_t o_ix = alignp(headsz), o_seg = alignp(o_ix + sizeof(IIDX) * (size_t)nidx);
  size_t o_alt = alignp(o_seg + sizeof(ISEG) * (size_t)nseg);
  size_t nalt = 0, npv = 0;
  for (int32_t i = 0; i < nidx; i++)
    nalt += get32(recs + IDXREC * i + 24) != 0, npv += get32(recs + IDXREC * i + 28) != 0;
  size_t o_blk = alignp(o_alt + 512 * nalt);
  size_t o_txt = o_blk + XBLK * (size_t)nblk;
  size_t o_pv = o_txt + (whole ? (size_t)namelen + 1 + 2 * FLDNAM : 0) + textbytes;
  size_t total = alignp(o_pv + npv);
  if (mode == 0 && (int64_t)*plen < (int64_t)total) {
    *plen = (VRLEN)total;
    return fail(153, 0);
  }
  unsigned char *res = calloc(1, total);
  if (!res) return fail(197, 0);
  /* Built in the new block as if it lived at "base"; mode 0 moves it. */
  unsigned char *base = mode == 0 ? (unsigned char *)buf : res;
#define AT(o) ((void *)(base + (o)))
  IIDX *ix = (IIDX *)(res + o_ix);
  ISEG *sg = (ISEG *)(res + o_seg);
  size_t tpos = o_txt, apos = o_alt, ppos = o_pv, spos = 0;
  char *pfil = NULL, *rf = NULL, *rl = NULL;
  if (whole) {
    memcpy(res + tpos, r.b + namepos, (size_t)namelen + 1), pfil = AT(tpos);
    tpos += (size_t)namelen + 1;
    memcpy(res + tpos, r.b + fldpos, 2 * FLDNAM);
    res[tpos + FLDNAM - 1] = res[tpos + 2 * FLDNAM - 1] = 0;
    if (res[tpos]) rf = AT(tpos);
    if (res[tpos + FLDNAM]) rl = AT(tpos + FLDNAM);
    tpos += 2 * FLDNAM;
  }
  r.pos = idxtext;
  for (int32_t i = 0; i < nidx; i++) {
    const unsigned char *x = recs + IDXREC * i;
    IIDX *d = &ix[i];
    d->ikeylen = get16(x), d->ikeytyp = get16(x + 2), d->ikeydup = get16(x + 4);
    d->inulkey = get16(x + 6), d->iempchr = get16(x + 8), d->inumseg = get16(x + 10);
    d->seg = AT(o_seg + sizeof(ISEG) * spos);
    for (int s = 0; s < d->inumseg; s++, spos++) {
      const unsigned char *z = segs + 6 * spos;
      sg[spos].soffset = get16(z), sg[spos].slength = get16(z + 2), sg[spos].segmode = get16(z + 4);
    }
    for (int k = 0; k < 2; k++)
      if (get32(x + 16 + 4 * k)) {
        int32_t n = text_len(&r);
        memcpy(res + tpos, r.b + r.pos, (size_t)n + 1);
        if (k == 0) d->ridxnam = AT(tpos);
        else d->aidxnam = AT(tpos);
        tpos += (size_t)n + 1, r.pos += n + 1;
      }
    if (get32(x + 24)) {
      memcpy(res + apos, r.b + r.pos, 512), d->altseq = AT(apos);
      apos += 512, r.pos += 512;
    }
    if (get32(x + 28)) {
      res[ppos] = r.b[r.pos], d->pvbyte = AT(ppos);
      ppos++, r.pos += 4;
    }
  }
  if (nblk) memcpy(res + o_blk, r.b + blkpos, XBLK * (size_t)nblk);
  if (whole) {
    int off = inFilnoBytes == 4 ? 8 : 6;
    int32_t dfil = inFilnoBytes == 4 ? get32(h + 4) : get16(h + 4);
    int32_t tfil = get32(h + 32);
    IIDX *ixp = get32(h + 20) ? AT(o_ix) : NULL;
    if (outFilnoBytes == 4) {
      IFIL *d = (IFIL *)res;
      d->pfilnam = pfil, d->dfilno = dfil, d->tfilno = tfil, d->ix = ixp;
      d->dreclen = (UCOUNT)get16(h + off), d->dxtdsiz = (UCOUNT)get16(h + off + 2);
      d->dfilmod = get16(h + off + 4), d->dnumidx = get16(h + off + 6);
      d->ixtdsiz = (UCOUNT)get16(h + off + 8), d->ifilmod = get16(h + off + 10);
      d->rfstfld = rf, d->rlstfld = rl;
    } else {
      ifil *d = (ifil *)res;
      d->pfilnam = pfil, d->dfilno = (COUNT)dfil, d->tfilno = (COUNT)tfil, d->ix = ixp;
      d->dreclen = (UCOUNT)get16(h + off), d->dxtdsiz = (UCOUNT)get16(h + off + 2);
      d->dfilmod = get16(h + off + 4), d->dnumidx = get16(h + off + 6);
      d->ixtdsiz = (UCOUNT)get16(h + off + 8), d->ifilmod = get16(h + off + 10);
      d->rfstfld = rf, d->rlstfld = rl;
    }
    if (extpos >= 0) {
      if (dext) memcpy(dext, r.b + extpos, EXTN), dext[EXTN - 1] = 0;
      if (iext) memcpy(iext, r.b + extpos + EXTN, EXTN), iext[EXTN - 1] = 0;
    }
  }
#undef AT
  if (ppxcreblk && nblk) *ppxcreblk = (XCREblk *)(base + o_blk);
  if (mode == 0) {
    memcpy(buf, res, total);
    free(res);
    *plen = (VRLEN)total;
    return buf;
  }
  if (whole) free(buf);
  if (plen) *plen = (VRLEN)total;
  return res;
}

VX_API IFIL *makifil(void *buf, char *dext, char *iext, int32_t defwrd, VRLEN rlen, VRLEN *plen,
                     int32_t mode) {
  return makifilx(buf, dext, iext, defwrd, rlen, plen, mode, NULL, 0, 4, 4);
}

VX_API int16_t copyIFIL(const IFIL *f, const char *dataExtension, const char *indexExtension,
                        int32_t defwrd, int32_t mode, IFIL **pIfilCopy) {
  if (!pIfilCopy) return 540;
  VRLEN len = 0;
  void *packed = cptifilx(f, NULL, &len, dataExtension, indexExtension, NULL, 0, NULL, 4);
  vxgvars *g = vxThrdGet();
  if (!packed) return g ? g->sisam_err : 198;
  VRLEN out = 0;
  IFIL *copy = makifilx(packed, NULL, NULL, defwrd, len, &out, mode == 0 ? 2 : mode, NULL, 0, 4, 4);
  if (!copy) {
    free(packed);
    return g ? g->sisam_err : 198;
  }
  *pIfilCopy = copy;
  return 0;
}

/* The index array is unpacked into a new block (mode 2): the packed
 * stream stays the caller's when asked for. */
VX_API int16_t copyIIDX(const IIDX *iidx, int32_t numidx, IIDX **pIidxCopy, void **pIidxStream) {
  if (!pIidxCopy) return 540;
  if (numidx < 1) return 634;
  VRLEN len = 0;
  vxgvars *g = vxThrdGet();
  void *packed = cptifilx(iidx, NULL, &len, NULL, NULL, NULL, numidx, NULL, 4);
  if (!packed) return g ? g->sisam_err : 198;
  VRLEN out = 0;
  IIDX *copy = makifilx(packed, NULL, NULL, 1, len, &out, 2, NULL, numidx, 4, 4);
  if (!copy) {
    free(packed);
    return g ? g->sisam_err : 198;
  }
  *pIidxCopy = copy;
  if (pIidxStream) *pIidxStream = packed;
  else free(packed);
  return 0;
}

static void swap2(unsigned char *p) {
  unsigned char t = p[0];
  p[0] = p[1], p[1] = t;
}
static void swap4(unsigned char *p) {
  unsigned char t = p[0];
  p[0] = p[3], p[3] = t, t = p[1], p[1] = p[2], p[2] = t;
}

/* A conversion map between the client's order and the server's: mode 1
 * after receiving, 2 before sending (the counts are read from the
 * client-order copy). The blocks turned never pass the map's own
 * length. */
VX_API void convert_imap(void *tp, int32_t mode, int32_t convblkver, vxgvars *instance) {
  if (!tp || !instance || !vx_order_differs(instance)) return;
  unsigned char *p = tp;
  ConvMap h;
  if (mode == 2) memcpy(&h, p, sizeof h);
  for (int i = 0; i < 3; i++) swap4(p + 4 + 4 * i);
  if (mode != 2) memcpy(&h, p, sizeof h);
  int32_t bs = convblkver == 2 ? 6 : 4;
  int32_t room = h.maplen > 16 ? (h.maplen - 16) / bs : 0;
  int32_t n = h.nbrblks < 0 ? 0 : (h.nbrblks < room ? h.nbrblks : room);
  for (int32_t i = 0; i < n; i++) {
    unsigned char *b = p + 16 + bs * i;
    swap2(b);
    if (bs == 6) swap2(b + 2);
  }
}
