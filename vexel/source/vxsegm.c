/* Key-segment transforms and key assembly (see include/vexel/vxsegm.h). */
#include "vexel/vxsegm.h"

#include <string.h>

#include "internal/vxkey.h"
#include "internal/vxlocal.h"
#include "vexel/vxatrd.h"
#include "vexel/vxblock.h"
#include "vexel/vxcidx.h"
#include "vexel/vxcrt.h"
#include "vexel/vxcrunx.h"
#include "vexel/vxcvt.h"
#include "vexel/vxfile.h"
#include "vexel/vxjsnkey.h"
#include "vexel/vxksd.h"
#include "vexel/vxschema.h"
#include "vexel/vxsmall.h"
#include "vexel/vxunic.h"

/* Segment mode of a schema field's kind, by kind / 8. */
static const int32_t vxkindkey[35] = {
    0, 0, 8, 0, 8, 1, 8, 1, 8, 1, 1, 9, 9, 11, 9, 1, 0, 8,
    0, 0, 0, 0, 128, 128, 128, 128, 0, 0, 8, 1, 0, 0, 0, 0, 0};
static const int32_t vxkindkeyxtd[3] = {1, 1, 0};

static void reverse(unsigned char *p, int32_t n) {
  for (int32_t i = 0, j = n - 1; i < j; i++, j--) {
    unsigned char t = p[i];
    p[i] = p[j], p[j] = t;
  }
}
static void invert(unsigned char *p, int32_t n) {
  for (int32_t i = 0; i < n; i++) p[i] = (unsigned char)~p[i];
}

VX_API int32_t ucase(int32_t t) { return t >= 'a' && t <= 'z' ? t - 'a' + 'A' : t; }

VX_API int32_t nd_dig(const uint8_t *digbuf, int32_t digno) {
  uint8_t b = digbuf[digno / 2];
  return digno % 2 ? b >> 4 : b & 0x0F;
}
VX_API void nd_digenc(uint8_t *digbuf, int32_t digno, int32_t val) {
  uint8_t *b = &digbuf[digno / 2];
  if (digno % 2) *b = (uint8_t)((*b & 0x0F) | ((val & 0x0F) << 4));
  else *b = (uint8_t)((*b & 0xF0) | (val & 0x0F));
}
VX_API int32_t avail_shifts(const _newdec *dec) {
  int32_t n = 0;
  while (n < 16 && nd_dig(dec->digs, 15 - n) == 0) n++;
  return n;
}
VX_API void lshift(_newdec *dec, int32_t n) {
  if (n <= 0) return;
  for (int32_t d = 15; d >= 0; d--)
    nd_digenc(dec->digs, d, d - n >= 0 ? nd_dig(dec->digs, d - n) : 0);
  dec->scale = (uint8_t)(dec->scale - n);
}

/* The kind of field fldno by the schema's blocks; -1 beyond them. */
static int32_t field_kind(const ConvMap *mp, int32_t fldno) {
  const ConvBlk2 *b = (const ConvBlk2 *)(mp + 1);
  int32_t at = 0;
  for (int32_t i = 0; i < mp->nbrblks; i++) {
    at += b[i].repcnt + 1;
    if (fldno < at) return b[i].kind;
  }
  return -1;
}

/* A schema mode's field kind turned into a base mode (-1: no schema,
 * -2: field beyond it). */
static int32_t schema_mode(const ConvMap *mp, int32_t base, int32_t fldno) {
  if (!mp) return -1;
  if (fldno < 0 || fldno >= mp->nbrflds) return -2;
  int32_t kind = field_kind(mp, fldno), m;
  if (kind < 0) return -2;
  if (kind >= 240 && kind <= 256) kind = VX_STRING;
  if (kind > 259) m = 0;
  else if (kind >= 257) m = vxkindkeyxtd[kind - 257];
  else m = vxkindkey[kind / 8];
  if (m == 0 && (base == VXSEG_USCHSEG || base == VXSEG_UVSCHSEG)) m = VXSEG_UREGSEG;
  return m;
}

static void decimal(unsigned char *p) {
  _newdec d;
  memcpy(&d, p, sizeof d);
  lshift(&d, avail_shifts(&d));
  p[0] = d.sign == 0 ? 1 : 0;
  p[1] = (uint8_t)(d.scale ^ 0x80);
  for (int i = 0; i < 8; i++) p[2 + i] = d.digs[7 - i];
}

/* fldno: the schema field of a schema mode, -1 when not known. */
static int32_t tseg(int32_t ipos, int32_t imod, int32_t ilen, unsigned char *tarptr,
                    const COUNT *aq, const ConvMap *mp, int32_t atf, int32_t fldno) {
  if (!tarptr || ilen < 0) return 153;
  unsigned char *p = tarptr + ipos;
  if (imod & 0x480) {
    if (imod & VXSEG_ALTSEG) return 446;
    if (atf) return 0;
    if (imod & VXSEG_UNCSEG) return 694;
    return 0;
  }
  int desc = (imod & VXSEG_DESCENDING) != 0;
  int32_t base = imod & 0x10F;
  for (int pass = 0;; pass++) {
    switch (base) {
      case 0: case 4: case 7:
        break;
      case 1: case 3: case 0x101:
        reverse(p, ilen);
        break;
      case 2: case 5:
        if (atf) break;
        for (int32_t i = 0; i < ilen; i++) p[i] = (unsigned char)ucase(p[i]);
        break;
      case 6:
        if (atf || ilen == 0) break;
        if (p[0] < 16) p[0] |= 0xF0;
        else {
          for (int32_t i = 0; i < ilen; i++) p[i] = (unsigned char)(153 - p[i]);
          p[0] &= 0x0F;
        }
        break;
      case 8: case 9:
        reverse(p, ilen);
        if (atf || ilen == 0) break;
        if (!(p[0] & 0x80)) p[0] |= 0x80;
        else if (base == 8) p[0] &= 0x7F;
        else desc = !desc;
        break;
      case 10:
        if (atf) break;
        if (ilen < 10) return 446;
        decimal(p);
        break;
      case 11: {
        if (ilen < 3) return 528;
        if (atf) {
          reverse(p, 2);
          break;
        }
        uint16_t d;
        memcpy(&d, p, 2);
        if (d > ilen - 2) {
          memmove(p, p + 2, (size_t)ilen - 2);
          p[ilen - 2] = p[ilen - 1] = 0;
        } else {
          memmove(p, p + 2, d);
          memset(p + d, 0, (size_t)(ilen - d));
        }
        break;
      }
      case 12: case 13: case 14: case 15: {
        if (pass) return 446;
        int32_t m = schema_mode(mp, base, fldno);
        if (m == -1) return 199;
        if (m == -2) return 433;
        if (m == 128) return 446;
        base = m;
        continue;
      }
      case 0x100:
        if (atf) terr(7810);
        memset(p, 0, (size_t)ilen);
        if (ilen) p[0] = 68;
        break;
      default:
        return 446;
    }
    break;
  }
  if (atf) return 0;
  if (imod & VXSEG_ENDSEG) {
    unsigned char pad = mp ? mp->padding : ' ';
    int32_t n = ilen;
    while (n > 0 && (p[n - 1] == pad || p[n - 1] == 0)) n--;
    memmove(p + (ilen - n), p, (size_t)n);
    memset(p, pad, (size_t)(ilen - n));
    reverse(p, ilen);
  }
  if ((imod & VXSEG_ALTSEG) && aq)
    for (int32_t i = 0; i < ilen; i++) p[i] = (unsigned char)(aq[p[i]] & 0xFF);
  if (desc) invert(p, ilen);
  return 0;
}

/* The base mode a schema segment on field fldno takes by the field's
 * kind (-1: no schema, -2: no such field); for a server building keys as
 * the client's assembly does. */
VX_API int32_t vxschsegbase(const ConvMap *mp, int32_t base, int32_t fldno) {
  return schema_mode(mp, base, fldno);
}

/* The field number of a schema segment is the segment's offset, which
 * only the index's segment list holds: without it a schema mode is
 * refused (199 without a schema, else 433). */
VX_API int32_t ivxtseg(int32_t ipos, int32_t imod, int32_t ilen, unsigned char *tarptr,
                       const COUNT *aq, const ConvMap *mp, int32_t atf, int32_t keyno,
                       int32_t segno) {
  (void)keyno, (void)segno;
  return tseg(ipos, imod, ilen, tarptr, aq, mp, atf, -1);
}

VX_API int32_t vxtseg(int32_t spos, int32_t mod, int32_t slen, unsigned char *tarptr,
                      const COUNT *aq, const ConvMap *mp) {
  vxgvars *g = vxThrdGet();
  int32_t err = tseg(spos, mod, slen, tarptr, aq, mp, g ? g->svxautotfrm : 0, -1);
  if (err && g) g->suerr_cod = (int16_t)err;
  return err;
}

static int32_t useg(int32_t spos, int32_t mod, int32_t slen, unsigned char *tarptr,
                    const ConvMap *mp, int32_t fldno) {
  if (!tarptr || slen < 0) return 153;
  unsigned char *p = tarptr + spos;
  int32_t base = mod & 0x10F;
  if (base >= 12 && base <= 15) {
    int32_t m = schema_mode(mp, base, fldno);
    if (m == -1) return 199;
    if (m == -2) return 433;
    base = m;
  }
  int desc = (mod & VXSEG_DESCENDING) != 0;
  if (base == 9 && slen > 0) {
    /* The top bit left by the forward step tells the sign and whether
     * the segment was inverted. */
    int top = (p[0] & 0x80) != 0;
    if (!top) invert(p, slen);
    if (mod & VXSEG_ENDSEG) reverse(p, slen);
    if (top != desc) p[0] ^= 0x80;
    reverse(p, slen);
    return 0;
  }
  if (desc) invert(p, slen);
  if (mod & VXSEG_ENDSEG) reverse(p, slen);
  switch (base) {
    case 8:
      if (slen) p[0] ^= 0x80;
      reverse(p, slen);
      return 0;
    case 1: case 3: case 0x101:
      reverse(p, slen);
      return 0;
    case 10:
      if (slen < 10) return 446;
      return 0;
    case 0: case 2: case 4: case 5:
      return 0;
    default:
      return 446;
  }
}

VX_API int32_t ivxuseg(int32_t spos, int32_t mod, int32_t slen, unsigned char *tarptr,
                       const COUNT *aq, const ConvMap *mp, int32_t keyno, int32_t segno) {
  (void)aq, (void)keyno, (void)segno;
  return useg(spos, mod, slen, tarptr, mp, -1);
}

VX_API int32_t vxuseg(int32_t spos, int32_t mod, int32_t slen, unsigned char *tarptr,
                      const COUNT *aq, const ConvMap *mp) {
  int32_t err = ivxuseg(spos, mod, slen, tarptr, aq, mp, -1, -1);
  vxgvars *g = vxThrdGet();
  if (err && g) g->suerr_cod = (int16_t)err;
  return err;
}

VX_API int32_t padrec(unsigned char *txt, int32_t txtlen, const unsigned char *recpos, int32_t slen,
                      const unsigned char *lstpos, int32_t pbyte, int32_t dbyte) {
  (void)txtlen;
  int32_t avail = lstpos >= recpos ? (int32_t)(lstpos - recpos) + 1 : 0;
  int32_t scan = avail < slen ? avail : slen;
  const unsigned char *d = scan > 0 ? memchr(recpos, dbyte, (size_t)scan) : NULL;
  if (d) {
    int32_t n = (int32_t)(d - recpos);
    memcpy(txt, recpos, (size_t)n);
    memset(txt + n, pbyte, (size_t)(slen - n));
    return slen;
  }
  if (avail < slen) return -2;
  memcpy(txt, recpos, (size_t)slen);
  return slen;
}

VX_API int32_t padrec2(unsigned char *txt, int32_t txtlen, const unsigned char *recpos,
                       int32_t slen, int32_t fl4, int32_t pbyte, const unsigned char *tstpos) {
  (void)txtlen;
  int32_t n = fl4 < slen ? fl4 : slen;
  if (n < 0) n = 0;
  if (tstpos && recpos + n > tstpos) n = tstpos > recpos ? (int32_t)(tstpos - recpos) : 0;
  memcpy(txt, recpos, (size_t)n);
  memset(txt + n, pbyte, (size_t)(slen - n));
  return slen;
}

/* What key assembly needs besides the segment list. Without an instance
 * (`g` null) only fixed-offset segments are assembled. */
typedef struct keyctx {
  vxgvars *g;
  const ConvMap *mp;
  int32_t datno, reclen; /* the data file and its fixed record length */
  unsigned char pad, delim;
  int32_t keyno; /* the index (its extended segment definitions), -1 none */
  COUNT *cache;  /* the index's cached segment list (Unicode marks), or null */
} keyctx;

/* The start of field `nfld` after the fixed part, skipping delimited
 * fields (no schema); -1 beyond the record. */
static int32_t var_field(const unsigned char *rec, int32_t datlen, int32_t fixed, int32_t nfld,
                         unsigned char delim) {
  int32_t at = fixed;
  for (int32_t f = 0; f < nfld; f++) {
    if (at >= datlen) return -1;
    const unsigned char *d = memchr(rec + at, delim, (size_t)(datlen - at));
    if (!d) return -1;
    at = (int32_t)(d - rec) + 1;
  }
  return at < datlen ? at : -1;
}

/* The serial field's offset and length from the data file's key map
 * (dropped and fetched again once when its length is not known). */
static int32_t serial_field(const keyctx *c, int32_t *poff, int32_t *plen) {
  vxgvars *g = c->g;
  if (!(g->svxsrvopt & 0x40)) return 454;
  for (int pass = 0; pass < 2; pass++) {
    const int32_t *map = vxlfmapget(c->datno, pass, g);
    if (!map) return g->sisam_err ? g->sisam_err : 80;
    int32_t n = map[g->svxmaxdatkey + 2];
    if (n >= 0) {
      *poff = map[0] - 1, *plen = n;
      return 0;
    }
  }
  return 634;
}

static int32_t rd16(const unsigned char *p) {
  uint16_t v;
  memcpy(&v, p, 2);
  return v;
}
static int32_t rd32(const unsigned char *p) {
  int32_t v;
  memcpy(&v, p, 4);
  return v < 0 ? INT32_MAX : v;
}

/* The variable field nfld (from 0 after the fixed part) walked by the
 * schema's blocks: its offset and block, -1 when the record ends before
 * it, -433 when the schema describes no such field. */
static int32_t var_field_schema(const keyctx *c, const unsigned char *rec, int32_t datlen,
                                int32_t nfld, const ConvBlk2 **pblk) {
  const ConvMap *mp = c->mp;
  const ConvBlk2 *b = (const ConvBlk2 *)(mp + 1);
  int32_t room = mp->maplen > 16 ? (mp->maplen - 16) / (int32_t)sizeof(ConvBlk2) : 0;
  int32_t nblk = mp->nbrblks < room ? mp->nbrblks : room, bi = 0, rep = 0;
  int64_t p = 0;
  while (bi < nblk && p < c->reclen) {
    p += vxadjadr(mp->align, b[bi].kind, (uintptr_t)p) + b[bi].len;
    if (++rep > b[bi].repcnt) bi++, rep = 0;
  }
  int32_t at = c->reclen;
  for (int32_t f = 0;; f++) {
    if (bi >= nblk) return -433;
    if (at >= datlen) return -1;
    if (f == nfld) break;
    int32_t w = vxwalkfld(&b[bi], rec + at, rec + datlen - 1, c->delim, datlen - at);
    if (w <= 0) return -1;
    at += w;
    if (++rep > b[bi].repcnt) bi++, rep = 0;
  }
  *pblk = &b[bi];
  return at;
}

/* A variable field copied into the key by its kind. */
static int32_t copy_var(const keyctx *c, unsigned char *txt, int32_t room,
                        const unsigned char *fld, int32_t len, const unsigned char *end,
                        const ConvBlk2 *blk) {
  int32_t k = blk->kind;
  if (k == 177 || k == 185) {
    int32_t wl = vxwalkfld(blk, fld, end - 1, 0, (int32_t)(end - fld));
    return padrecu(txt, room, fld, len, wl, c->pad, end);
  }
  if (k == 193 || k == 201) {
    if (end - fld < 2) return -2;
    return padrecu(txt, room, fld + 2, len, rd16(fld), c->pad, end);
  }
  return padrec(txt, room, fld, len, end - 1, c->pad, c->delim);
}

/* A schema field (modes 12 to 15) copied into the key by its kind; -2
 * when it does not fit the record, another negative value an error. */
/* A JSON field: the value the index's extended definition of the segment
 * names, as its kind wants it, zero-filled to the segment; a missing
 * value is a missing field (-2). */
static int32_t copy_json(const keyctx *c, int32_t segno, unsigned char *txt, int32_t room,
                         const unsigned char *fld, int32_t len, int64_t rest) {
  if (c->keyno < 0) return -446;
  keysegdef *d = NULL;
  int16_t e = GETKSEGDEFwrap(c->keyno, segno, &d);
  if (e) return -e;
  int32_t isnull = 0, out = 0, sys = 0;
  int32_t n = len < room ? len : room;
  e = JSNgetkeyval(d, fld, rest > INT32_MAX ? INT32_MAX : (int32_t)rest, txt, n, 0, &isnull, &out, &sys);
  if (e) return -e;
  if (isnull) return -2;
  if (out < n) memset(txt + out, 0, (size_t)(n - out));
  return len;
}

static int32_t copy_schema_field(const keyctx *c, int32_t base, unsigned char *txt, int32_t room,
                                 const unsigned char *fld, int32_t len, const unsigned char *end,
                                 int32_t kind, int32_t segno) {
  int64_t rest = end - fld;
  if (kind >= 177 && kind <= 207) return -446; /* Unicode: the server's conversion */
  if (kind == VX_JSON) return copy_json(c, segno, txt, room, fld, len, rest);
  if (kind == VX_STRING || (kind == VX_FSTRING && (base == VXSEG_VSCHSEG || base == VXSEG_UVSCHSEG)))
    return padrec(txt, room, fld, len, end - 1, c->pad, c->delim);
  if (kind == VX_PSTRING || kind == VX_FPSTRING)
    return padrec2(txt, room, fld + 1, len, fld[0], c->pad, end);
  if (kind == VX_2STRING || kind == VX_F2STRING)
    return rest < 2 ? -2 : padrec2(txt, room, fld + 2, len, rd16(fld), c->pad, end);
  if (kind == VX_4STRING || kind == VX_F4STRING)
    return rest < 4 ? -2 : padrec2(txt, room, fld + 4, len, rd32(fld), c->pad, end);
  if (len > rest) return -2;
  memcpy(txt, fld, (size_t)len);
  return len;
}

/* The bytes of a field sent for its Unicode conversion: a terminated
 * wide string through its zero unit, a counted one with its 2-byte
 * length, a delimited string up to its delimiter, any other its block
 * length; never past the record's end. */
static int32_t unicode_extent(int32_t kind, const unsigned char *fld, int32_t ln,
                              const unsigned char *end, unsigned char delim) {
  int64_t rest = end - fld;
  if (rest <= 0) return 0;
  if (kind == 177 || kind == 185) {
    int64_t i = 0;
    while (i + 1 < rest && (fld[i] || fld[i + 1])) i += 2;
    return (int32_t)(i + 2 <= rest ? i + 2 : rest);
  }
  if (kind == 193 || kind == 201) {
    if (rest < 2) return (int32_t)rest;
    int64_t n = 2 + (int64_t)rd16(fld);
    return (int32_t)(n < rest ? n : rest);
  }
  if (kind == VX_STRING) {
    const unsigned char *d = memchr(fld, delim, (size_t)rest);
    return (int32_t)(d ? d - fld : rest);
  }
  return (int32_t)(ln > 0 && ln < rest ? ln : rest);
}

/* A Unicode segment: the field's bytes turned into key bytes by the
 * server; 0, or the error. */
static int32_t unicode_seg(const keyctx *c, int32_t segno, int32_t kind, const unsigned char *fld,
                           int32_t ln, const unsigned char *end, unsigned char *txt, int32_t len) {
  if (c->keyno < 0) return 446;
  int32_t n = unicode_extent(kind, fld, ln, end, c->delim);
  ConvBlk2 b = {(UCOUNT)(ln > 0 ? ln : n), (UCOUNT)kind, 0, 0};
  return vxunic(c->keyno, segno, &b, fld, n ? fld + n - 1 : NULL, len, txt, c->g);
}

/* Marks a segment of the cached list Unicode: a schema field that turns
 * out to be of a wide-character kind. */
static void mark_unicode(const keyctx *c, int32_t segno) {
  if (c->cache) c->cache[5 + 3 * segno] |= VXSEG_UNCSEG;
}

static int32_t assemble(const keyctx *c, const COUNT *seglst, const unsigned char *recptr,
                        unsigned char *txt, int32_t txtlen, int32_t datlen, int32_t pflag,
                        int32_t *perr) {
  *perr = 0;
  if (!seglst || !txt || !recptr) return *perr = 80, 0;
  if (datlen == 0) return *perr = 445, 0;
  if (datlen < 0) return *perr = 634, 0;
  int part = pflag & 3;
  int32_t klen = 0, present = 0, missing = 0;
  for (int s = 0; s < 32 && seglst[3 + 3 * s] != -1; s++) {
    int32_t off = (uint16_t)seglst[3 + 3 * s], len = seglst[4 + 3 * s], mode = seglst[5 + 3 * s];
    int32_t base = mode & 0x10F;
    if (len < 0) return *perr = 446, 0;
    if (klen + len > txtlen) return *perr = 153, 0;
    int full = c->g != NULL;
    if (base >= 12 && base <= 15) {
      if (!full) return *perr = 446, 0;
      if (!c->mp) return *perr = 199, 0;
      if (off >= c->mp->nbrflds) return *perr = 433, 0;
      int32_t ln = 0, vf = 0, kind = 0;
      int16_t keep = c->g->suerr_cod;
      c->g->suerr_cod = 0;
      unsigned char *fa = vxfldadr((unsigned char *)recptr, c->mp, &ln, &vf, datlen, c->reclen,
                                   off, &kind);
      int16_t fe = c->g->suerr_cod;
      c->g->suerr_cod = keep;
      int wide = kind >= 177 && kind <= 201;
      if (fa && wide && !(mode & 0x480)) mark_unicode(c, s), mode |= VXSEG_UNCSEG;
      if (fa && (mode & 0x480)) {
        int32_t e = unicode_seg(c, s, kind, fa, ln, recptr + datlen, txt + klen, len);
        if (e) return *perr = e, 0;
        present++;
        klen += len;
        continue;
      }
      int32_t r = fa ? copy_schema_field(c, base, txt + klen, txtlen - klen, fa, len,
                                         recptr + datlen, kind, s)
                     : fe == 445 ? -2 : -(fe ? fe : 433);
      if (r == -2) {
        if (part == 0) return *perr = 445, 0;
        missing++;
        klen += len;
        continue;
      }
      if (r < 0) return *perr = -r, 0;
      present++;
      klen += len;
      continue;
    }
    if ((mode & 0x480) && (!full || base == VXSEG_SCHSRL)) return *perr = 446, 0;
    if (base == VXSEG_SCHSRL) {
      if (!full) return *perr = 446, 0;
      if (!c->mp) return *perr = 199, 0;
      int32_t soff, slen;
      int32_t e = serial_field(c, &soff, &slen);
      if (e) return *perr = e, 0;
      (void)slen;
      off = soff;
    } else if (base == VXSEG_VARSEG || base == VXSEG_UVARSEG) {
      if (!full) return *perr = 446, 0;
      const ConvBlk2 *vb = NULL;
      int32_t at = c->mp ? var_field_schema(c, recptr, datlen, off, &vb)
                         : var_field(recptr, datlen, c->reclen, off, c->delim);
      if (at < -1) return *perr = -at, 0;
      if (at < 0) {
        if (part == 0) return *perr = 445, 0;
        missing++;
        klen += len;
        continue;
      }
      if (mode & 0x480) {
        /* a Unicode field: its bytes go to the server for conversion */
        int32_t e = unicode_seg(c, s, vb ? vb->kind : VX_STRING, recptr + at, vb ? vb->len : 0,
                                recptr + datlen, txt + klen, len);
        if (e) return *perr = e, 0;
        present++;
        klen += len;
        continue;
      }
      int32_t r = vb ? copy_var(c, txt + klen, txtlen - klen, recptr + at, len, recptr + datlen, vb)
                     : padrec(txt + klen, txtlen - klen, recptr + at, len, recptr + datlen - 1,
                              c->pad, c->delim);
      if (r < 0) return *perr = 445, 0;
      present++;
      klen += len;
      continue;
    }
    if (off < 0 || off + len > datlen) {
      if (part == 0) return *perr = 445, 0;
      missing++;
      klen += len; /* with pflag 2 the bytes stay as they are */
      continue;
    }
    if (mode & 0x480) {
      int32_t e = unicode_seg(c, s, 0, recptr + off, len, recptr + off + len, txt + klen, len);
      if (e) return *perr = e, 0;
    } else {
      memcpy(txt + klen, recptr + off, (size_t)len);
    }
    present++;
    klen += len;
  }
  if (part == 1 && missing) return present ? -2 : -3;
  if ((seglst[0] & 0x0F) == 1) {
    int32_t i = 0;
    while (i < klen && txt[i] == (unsigned char)seglst[1]) i++;
    if (i == klen) return 0;
  }
  return klen;
}

int32_t vxasskeyseg(const COUNT *seglst, const ConvMap *mp, const unsigned char *recptr,
                    unsigned char *txt, int32_t txtlen, int32_t datlen, int32_t pflag,
                    int32_t *perr) {
  int32_t dummy;
  keyctx c = {NULL, mp, -1, 0, ' ', 0, -1, NULL};
  return assemble(&c, seglst, recptr, txt, txtlen, datlen, pflag, perr ? perr : &dummy);
}

/* The data file's cached schema, when one is held (null: none). */
static const ConvMap *cached_schema(vxgvars *g, int32_t datno) {
  if (datno < 0 || datno >= g->svx_mxfil) return NULL;
  void *p = ((LOCLFILE *)g->shlocl)[datno].lfalt;
  if (p == (void *)-1) return NULL;
  if (p) return p;
  /* fetched on first use; a failed fetch assembles as without one */
  int16_t keep = g->suerr_cod;
  const ConvMap *m = vxlfschget(datno, g);
  g->suerr_cod = keep;
  return m;
}

/* The index's segment list, data file, key length and the data file's
 * schema, checked against the local table; the error number, 0 if all is
 * there. */
static int32_t index_of(vxgvars *g, int32_t keyno, const COUNT **pl, int32_t *pdat,
                        int32_t *pkeylen, const ConvMap **pmp) {
  if (!g || !g->shlocl) return 129;
  if (keyno < 0 || keyno >= g->svx_mxfil) return 80;
  LOCLFILE *lp = (LOCLFILE *)g->shlocl + keyno;
  if (lp->lftyp != 1 || lp->lfrev < 0 || lp->lfrev >= g->svx_mxfil) return 80;
  const COUNT *l = vxlfsegget(keyno, 0, NULL, g);
  if (l == (COUNT *)1 || !l) return g->suerr_cod ? g->suerr_cod : 80;
  *pl = l, *pdat = lp->lfrev, *pkeylen = lp->lflen;
  *pmp = cached_schema(g, lp->lfrev);
  return 0;
}

/* The number of segments of a cached list, bounded by the words it has. */
static int32_t nsegs(vxgvars *g, int32_t keyno, const COUNT *l) {
  int32_t words = ((LOCLFILE *)g->shlocl)[keyno].lfvar, n = 0;
  while (n < 32 && 5 + 3 * n < words && l[3 + 3 * n] != -1) n++;
  return n;
}

/* Whether the record belongs to a conditional index (word 0 of its list
 * with 0x30): 1 yes, 0 no, negative on failure (the user error set). The
 * index's own filter (0x20) decides, else the data file's condition table
 * at the index's relative key number. */
static int32_t key_condition(vxgvars *g, int32_t keyno, int32_t datno, const void *rec,
                             int32_t datlen, const ConvMap *mp, int32_t fixlen, COUNT word0) {
  LOCLAUX *la = g->shauxl;
  if (!vxlfmapget(datno, 0, g)) return -1;
  if (la[datno].relk != -2) vxlfrelkget(datno, g);
  if (!mp) {
    g->suerr_cod = 199;
    ierr(199, datno);
    return -1;
  }
  if (word0 & 0x20) {
    LOCLAUX *ia = &la[keyno];
    void *flt = ia->cndx == (void *)-1 ? NULL : ia->cndx;
    if (flt && ia->tflt != 0) {
      int32_t r = clbkeval(flt, ia->tflt, datno, rec, mp, fixlen, datlen);
      if (r == 0 && g->scndxerr) {
        g->suerr_cod = g->scndxerr;
        return -1;
      }
      return r != 0;
    }
    return vxevalcidx(flt, datno, -105, rec, mp, fixlen, datlen);
  }
  CIFIL *t = vxlfcidxget(datno, g);
  if (!t) {
    if (!g->suerr_cod) g->suerr_cod = 598;
    return -1;
  }
  return vxevalcidx(t, datno, (COUNT)la[keyno].relk, rec, mp, fixlen, datlen);
}

VX_API int32_t ivxasskey(FILNO keyno, FILNO datno, void *knum, void *vxnum, void *recptr,
                         void *txt, int32_t txtlen, int32_t datlen, int32_t pflag) {
  (void)datno, (void)knum, (void)vxnum;
  vxgvars *g = vxThrdGet();
  if (!txt) return ierr(80, keyno), 0;
  const COUNT *l;
  keyctx c = {g, NULL, -1, 0, ' ', 0, keyno, NULL};
  int32_t keylen, err = index_of(g, keyno, &l, &c.datno, &keylen, &c.mp);
  if (err) return ierr((int16_t)err, keyno), 0;
  c.cache = (COUNT *)l;
  c.reclen = ((LOCLFILE *)g->shlocl)[c.datno].lflen;
  if (c.mp) c.pad = c.mp->padding, c.delim = c.mp->flddelm;
  if (txtlen == -1) txtlen = keylen;
  if (datlen == 0 || datlen < 0) return ierr(datlen ? 634 : 445, keyno), 0;
  if ((l[0] & 0x30) && !(pflag & 0x4)) {
    int32_t in = key_condition(g, keyno, c.datno, recptr, datlen, c.mp, c.reclen, l[0]);
    if (in == 0) return 0; /* outside the index: no key, no error */
    if (in < 0) return ierr(g->suerr_cod ? g->suerr_cod : 598, keyno), 0;
  }
  /* A list cut short by its words ends where they end. */
  COUNT seglst[3 + 3 * 32 + 1];
  int32_t n = nsegs(g, keyno, l);
  memcpy(seglst, l, (size_t)(3 + 3 * n) * sizeof(COUNT));
  seglst[3 + 3 * n] = -1;
  int32_t r = assemble(&c, seglst, recptr, txt, txtlen, datlen, pflag, &err);
  if (err) ierr((int16_t)err, keyno);
  return r;
}

VX_API int32_t vxasskey(FILNO keyno, void *recptr, void *txt, int32_t datlen, int32_t pflag) {
  return ivxasskey(keyno, -1, NULL, NULL, recptr, txt, -1, datlen, pflag);
}

static void put_be32(unsigned char *p, uint32_t v) {
  p[0] = (unsigned char)(v >> 24), p[1] = (unsigned char)(v >> 16);
  p[2] = (unsigned char)(v >> 8), p[3] = (unsigned char)v;
}

/* A Unicode segment for a server that transforms keys: its 16-bit units
 * swapped as the index's swap table says (-8: up to a zero unit; v: v / 2
 * units, v no larger than the segment). */
static void swap_units(unsigned char *p, int32_t len, int32_t v) {
  int32_t units = v == -8 ? len / 2 : v > 0 && v <= len ? v / 2 : 0;
  for (int32_t i = 0; i < units; i++, p += 2) {
    if (v == -8 && !p[0] && !p[1]) break;
    unsigned char c = p[0];
    p[0] = p[1], p[1] = c;
  }
}

VX_API void *iTFRMKEY(FILNO keyno, void *tarptr, LONG pntr, int32_t unctry, int32_t numseg) {
  int32_t hw = vxGETHGH();
  vxgvars *g = vxThrdGet();
  if (!tarptr) return ierr(80, keyno), NULL;
  if (numseg < 0) return tarptr;
  const COUNT *l;
  const ConvMap *mp;
  int32_t datno, keylen, err = index_of(g, keyno, &l, &datno, &keylen, &mp);
  if (err) return ierr((int16_t)err, keyno), NULL;
  int32_t n = nsegs(g, keyno, l), alt = 0, total = 0;
  if (numseg > 0 && numseg < n) n = numseg;
  for (int32_t s = 0; s < n; s++) {
    alt |= l[5 + 3 * s] & VXSEG_ALTSEG;
    if (l[4 + 3 * s] < 0) return ierr(446, keyno), NULL;
    total += l[4 + 3 * s];
  }
  /* The target is a key of the index: segments that claim more than its
   * length are not transformed past it. */
  if (total > keylen) return ierr(153, keyno), NULL;
  COUNT *aq = NULL;
  if (alt) {
    /* The sequence is asked for only when a segment uses it. */
    l = vxlfsegget(keyno, 0, &aq, g);
    if (l == (COUNT *)1) return ierr(g->suerr_cod ? g->suerr_cod : 80, keyno), NULL;
  }
  int32_t atf = g->svxautotfrm, pos = 0;
  for (int32_t s = 0; s < n; s++) {
    int32_t mode = l[5 + 3 * s], len = l[4 + 3 * s];
    /* Unicode segments: a server that transforms keys gets their units
     * in its order (the index's swap table); otherwise the server turns
     * the segment in place. */
    const int32_t *swp = ((LOCLAUX *)g->shauxl)[keyno].kseg;
    if ((mode & 0x480) && atf && unctry && swp) swap_units((unsigned char *)tarptr + pos, len, swp[s]);
    if ((mode & 0x480) && !atf && unctry) {
      unsigned char *at = (unsigned char *)tarptr + pos;
      err = len ? vxunic(keyno, s, NULL, at, at + len - 1, len, at, g) : 0;
      if (err) return ierr((int16_t)err, keyno), NULL;
    }
    err = tseg(pos, mode, len, tarptr, aq, mp, atf, (uint16_t)l[3 + 3 * s]);
    if (err) return ierr((int16_t)err, keyno), NULL;
    pos += len;
  }
  if (numseg == 0 && !atf) {
    /* An index with duplicates orders equal keys by position: the
     * position follows the segments, where the key length leaves room. */
    LONG dup = GETFIL(keyno, 6);
    if (dup == -1) return ierr(g->suerr_cod ? g->suerr_cod : 80, keyno), NULL;
    if (dup) {
      LONG fm = GETFIL(keyno, 26);
      unsigned char *p = (unsigned char *)tarptr + pos;
      int wide = fm != -1 && (fm & 0x40);
      if (pos + (wide ? 8 : 4) <= keylen) {
        if (wide) put_be32(p, (uint32_t)hw), p += 4;
        put_be32(p, (uint32_t)pntr);
      }
    }
    g->suerr_cod = 0, g->sisam_err = 0;
  }
  return tarptr;
}

VX_API void *TFRMKEY(FILNO keyno, void *tarptr) {
  vxSETHGH(0);
  return iTFRMKEY(keyno, tarptr, 0, 1, 0);
}

VX_API void *uTFRMKEY(FILNO keyno, void *tarptr) {
  vxgvars *g = vxThrdGet();
  if (!tarptr) return ierr(80, keyno), NULL;
  const COUNT *l;
  const ConvMap *mp;
  int32_t datno, keylen, err = index_of(g, keyno, &l, &datno, &keylen, &mp);
  if (err) return ierr((int16_t)err, keyno), NULL;
  int32_t n = nsegs(g, keyno, l), pos = 0;
  for (int32_t s = 0; s < n; s++) {
    int32_t len = l[4 + 3 * s];
    if (len < 0 || pos + len > keylen) {
      err = len < 0 ? 446 : 153;
      break;
    }
    err = useg(pos, l[5 + 3 * s], len, tarptr, mp, (uint16_t)l[3 + 3 * s]);
    if (err) break;
    pos += len;
  }
  if (err) {
    g->suerr_cod = (int16_t)err;
    ierr((int16_t)err, keyno);
    return NULL;
  }
  return tarptr;
}

VX_API void *iuTFRMKEY(FILNO keyno, void *tarptr) { return uTFRMKEY(keyno, tarptr); }

VX_API int32_t frmkey(FILNO keyno, void *recptr, void *txt, LONG pntr, int32_t datlen) {
  return frmkeyx(keyno, recptr, txt, pntr, datlen, 0);
}

VX_API int32_t frmkeyx(FILNO keyno, void *recptr, void *txt, LONG pntr, int32_t datlen,
                       int32_t mode) {
  int32_t len = vxasskey(keyno, recptr, txt, datlen, (mode & 0x1) ? 4 : 0);
  if (len > 0 && !iTFRMKEY(keyno, txt, pntr, 0, 0)) return 0;
  return len;
}
