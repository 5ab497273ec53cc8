/* Record schemas: the per-file schema cache (vxlfschget), the field-name
 * copy, storing a schema (PUTDODAX with putdodasx and putdodanx over
 * SETDEFBLKX), the received-map adjustment and the small allocation and
 * text-copy helpers the caches use. */
#include <stdlib.h>
#include <string.h>

#include "internal/vxappx.h"
#include "internal/vxlocal.h"
#include "vexel/vxappx.h"
#include "vexel/vxatrd.h"
#include "vexel/vxblock.h"
#include "vexel/vxcrt.h"
#include "vexel/vxfile.h"
#include "vexel/vxifil.h"
#include "vexel/vxschema.h"

VX_API void mbfree(void *p) { free(p); }
VX_API void mbfren(void **pp) {
  if (!pp) return;
  free(*pp);
  *pp = NULL;
}

VX_API int32_t cpyoptstrval(const char *value, char **poutptr) {
  if (!poutptr) return 540;
  char *copy = NULL;
  if (value) {
    size_t n = strlen(value) + 1;
    if (!(copy = malloc(n))) return 82;
    memcpy(copy, value, n);
  }
  free(*poutptr);
  *poutptr = copy;
  return 0;
}

static LOCLFILE *data_slot(vxgvars *g, FILNO datno) {
  if (!g || !g->shlocl || datno < 0 || datno >= g->svx_mxfil) return NULL;
  LOCLFILE *lp = (LOCLFILE *)g->shlocl + datno;
  return lp->lftyp == -1 || lp->lftyp == 1 ? NULL : lp;
}

VX_API ConvMap *vxlfschget(FILNO datno, vxgvars *instance) {
  vxgvars *g = instance ? instance : vxThrdGet();
  if (!g) return NULL;
  g->suerr_cod = 0;
  LOCLFILE *lp = data_slot(g, datno);
  if (!lp) return NULL;
  LOCLAUX *ap = (LOCLAUX *)g->shauxl + datno;
  if (ap->dres) return NULL;
  if (lp->lfalt) return lp->lfalt == (void *)-1 ? NULL : lp->lfalt;
  unsigned char probe[16];
  VRLEN len = GETDODA(datno, 0, probe, 1);
  if (len <= 0) {
    int16_t e = g->suerr_cod;
    if (e == 401 || e == 408 || e == 438 || (!e && len == 0)) {
      lp->lfalt = (void *)-1;
      g->suerr_cod = 0;
    }
    return NULL;
  }
  /* A 4-byte-block map arrives widened to 6-byte blocks: the length
   * asked for is the widened one. */
  if (len > (1 << 20)) {
    g->suerr_cod = 749;
    return NULL;
  }
  ConvMap *m = calloc(1, (size_t)len);
  if (!m) {
    g->suerr_cod = 82;
    return NULL;
  }
  VRLEN got = GETDODA(datno, len, m, 1);
  if (got < (VRLEN)sizeof(ConvMap) || got > len || g->suerr_cod) {
    free(m);
    return NULL;
  }
  /* the blocks a map claims must lie inside what arrived */
  if (m->maplen > got) m->maplen = got;
  lp->lfalt = m;
  return m;
}

VX_API unsigned char *vxgetnames(FILNO datno) {
  vxgvars *g = vxThrdGet();
  if (!g) return NULL;
  VRLEN len = GETDODA(datno, 0, NULL, 2);
  g->suerr_cod = 0;
  if (len <= 0) return NULL;
  if (len > (1 << 20)) return NULL;
  unsigned char *b = calloc(1, (size_t)len + 1);
  if (!b) {
    g->suerr_cod = 435;
    return NULL;
  }
  GETDODA(datno, len, b, 2);
  return b;
}

VX_API int16_t vxlfschcnv(FILNO datno, ConvMap *pCMap) {
  if (!pCMap) return 0;
  LONG reclen = GETFIL(datno, 0);
  if (reclen < 0) {
    vxgvars *g = vxThrdGet();
    return g && g->suerr_cod ? g->suerr_cod : 26;
  }
  ConvBlk2 *b = (ConvBlk2 *)(pCMap + 1);
  int32_t room = pCMap->maplen > 16 ? (pCMap->maplen - 16) / (int32_t)sizeof(ConvBlk2) : 0;
  int32_t n = pCMap->nbrblks < room ? pCMap->nbrblks : room;
  int64_t off = 0;
  int32_t fields = 0;
  for (int32_t i = 0; i < n && fields < pCMap->nbrflds; i++) {
    if (b[i].len == 0) break;
    off += vxadjadr(pCMap->align, b[i].kind, (uintptr_t)off);
    if (off >= reclen) break;
    if (b[i].kind == VX_STRING) b[i].kind = VX_FSTRING;
    off += (int64_t)b[i].len * (b[i].repcnt + 1);
    fields += b[i].repcnt + 1;
  }
  return 0;
}

/* ---- storing a schema ---- */

VX_API int16_t SETDEFBLKX(FILNO datno, defdef *defp, LONG alt) {
  int32_t a = alt;
  return vexel(563, datno, defp, &a, NULL, NULL, 0);
}
VX_API int16_t SETDEFBLK(FILNO datno, defdef *defp) { return SETDEFBLKX(datno, defp, 0); }

static int16_t send_body(FILNO datno, void *body, VRLEN len, COUNT num, VRLEN dodaNUM) {
  defdef d;
  memset(&d, 0, sizeof d);
  d.ddefptr = body, d.ddeflen = d.ddeftot = len, d.ddefnum = num, d.ddeftyp = 1;
  return SETDEFBLKX(datno, &d, dodaNUM);
}

VX_API int16_t putdodasx(FILNO datno, const DATOBJ *doda, VRLEN numfld, VRLEN dodaNUM) {
  vxgvars *g = vxThrdGet();
  if (!g) return 129;
  if (dodaNUM != 0 && (dodaNUM < 200 || dodaNUM > 299)) return uerr(446);
  if (!doda || numfld < 0 || numfld > 0x7FFF) return uerr(540);
  int wide = (g->svxsrbytatr & 0x100) != 0;
  size_t bs = wide ? sizeof(ConvBlk2) : sizeof(ConvBlk);
  size_t len = sizeof(ConvMap) + bs * (size_t)numfld;
  unsigned char *body = calloc(1, len);
  if (!body) return uerr(435);
  ConvMap *h = (ConvMap *)body;
  uint8_t mine = g->svx_uflvr ? g->svx_uflvr : 2;
  uint8_t decl = g->svxsflvr[0];
  h->flavor = decl ? (g->svxsflvr[3] == 1 ? (uint8_t)(3 - decl) : decl) : mine;
  h->align = (uint8_t)(g->sappalign ? g->sappalign : g->svx_ualgn ? g->svx_ualgn : 8);
  LONG dl = GETFIL(datno, 15), pd = GETFIL(datno, 16);
  g->suerr_cod = 0;
  h->flddelm = (uint8_t)(dl < 0 ? 0 : dl);
  h->padding = (uint8_t)(pd < 0 ? ' ' : pd);
  h->maplen = (VRLEN)len, h->nbrflds = h->nbrblks = numfld;
  for (VRLEN i = 0; i < numfld; i++) {
    int32_t t = doda[i].ftype ? doda[i].ftype : VX_STRING;
    int32_t fl = dodaflen(t, doda[i].flen);
    if (fl < 0) {
      free(body);
      return uerr((int16_t)-fl);
    }
    if (wide) {
      ConvBlk2 *b = (ConvBlk2 *)(body + sizeof(ConvMap)) + i;
      b->len = (UCOUNT)fl, b->kind = (UCOUNT)t;
    } else {
      if (t > 256) {
        free(body);
        return uerr(1011);
      }
      ConvBlk *b = (ConvBlk *)(body + sizeof(ConvMap)) + i;
      b->len = (UCOUNT)fl, b->kind = (uint8_t)t;
    }
  }
  int16_t e = send_body(datno, body, (VRLEN)len, 1, dodaNUM);
  free(body);
  return e;
}

VX_API int16_t putdodanx(FILNO datno, const DATOBJ *doda, VRLEN numfld, VRLEN dodaNUM) {
  if (dodaNUM != 0 && (dodaNUM < 200 || dodaNUM > 299)) return uerr(446);
  if (!doda || numfld < 0 || numfld > 0x7FFF) return uerr(540);
  size_t len = 0;
  int named = 0;
  for (VRLEN i = 0; i < numfld; i++) {
    size_t n = doda[i].fsymb ? strlen(doda[i].fsymb) : 0;
    if (n > 253) return uerr(749); /* its length byte holds name + 2 */
    if (doda[i].fsymb) named = 1, len += n + 2;
    else len += 1;
  }
  unsigned char *body = calloc(1, len ? len : 1);
  if (!body) return uerr(435);
  size_t at = 0;
  for (VRLEN i = 0; named && i < numfld; i++) {
    if (!doda[i].fsymb) {
      body[at++] = 1;
      continue;
    }
    size_t n = strlen(doda[i].fsymb);
    body[at] = (unsigned char)(n + 2);
    memcpy(body + at + 1, doda[i].fsymb, n + 1);
    at += n + 2;
  }
  int16_t e = send_body(datno, body, (VRLEN)at, 2, dodaNUM);
  free(body);
  return e;
}

VX_API int16_t PUTDODAX(FILNO datno, const DATOBJ *doda, VRLEN numfld, VRLEN dodaNUM) {
  vxgvars *g = vxThrdGet();
  if (!g) return 129;
  int16_t e = putdodasx(datno, doda, numfld, dodaNUM);
  if (!e) e = putdodanx(datno, doda, numfld, dodaNUM);
  if (e) return g->suerr_cod ? g->suerr_cod : e;
  LOCLFILE *lp = data_slot(g, datno);
  if (lp) {
    if (lp->lfalt && lp->lfalt != (void *)-1) free(lp->lfalt);
    lp->lfalt = NULL;
    ((LOCLAUX *)g->shauxl + datno)->dres = 0;
  }
  return 0;
}

VX_API int16_t PUTDODA(FILNO datno, const DATOBJ *doda, VRLEN numfld) {
  return PUTDODAX(datno, doda, numfld, 0);
}
