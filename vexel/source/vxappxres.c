/* Resource calls, the segment-definition resource and vxSETSEG, and the
 * file-encryption setting: each builds its block and hands one request to
 * the dispatcher, which packs and turns it (vxappxpack.c). */
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "internal/vxlocal.h"
#include "vexel/vxappx.h"
#include "vexel/vxatrd.h"
#include "vexel/vxres.h"

_Static_assert(offsetof(RESSEGM, resnam) == 8, "RESSEGM layout");
_Static_assert(offsetof(RESSEGM, reslen) == 32, "RESSEGM layout");
_Static_assert(offsetof(RESSEGM, reskey) == 40, "RESSEGM layout");
_Static_assert(sizeof(SEGMDEF) == 2 * sizeof(void *), "SEGMDEF layout");

/* A resource holds at least its type and number. */
VX_API int16_t ADDRES(FILNO datno, void *resptr, VRLEN varlen) {
  if (!resptr) return uerr(540);
  if (varlen < 8) return uerr(749);
  return vexel(1150, datno, resptr, NULL, NULL, &varlen, 0);
}
VX_API int16_t UPDRES(FILNO datno, void *resptr, VRLEN varlen) {
  if (!resptr) return uerr(540);
  if (varlen < 8) return uerr(749);
  return vexel(1149, datno, resptr, NULL, NULL, &varlen, 0);
}
VX_API int16_t DELRES(FILNO datno, void *resptr) {
  if (!resptr) return uerr(540);
  return vexel(123, datno, resptr, NULL, NULL, NULL, 0);
}
VX_API int16_t ENARES(FILNO datno) { return vexel(124, datno, NULL, NULL, NULL, NULL, 0); }

VX_API LONG GETRES(FILNO datno, void *resptr, void *bufptr, VRLEN bufsiz, COUNT resmode) {
  LONG pos = 0;
  VRLEN room = bufsiz;
  if (vexel(1702, datno, resptr, &pos, bufptr, &room, resmode)) return 0;
  return pos;
}

/* ---- segment definitions ---- */

static RESSEGM *seg_fail(vxgvars *g, int16_t err) {
  if (g) g->suerr_cod = err;
  return NULL;
}

VX_API RESSEGM *vxstrsegmdef(int32_t aseg, int32_t nseg, const SEGMDEF *pseg, vxgvars *g) {
  if (!pseg || nseg < 1) return seg_fail(g, 540);
  size_t extra = 0;
  if (aseg) {
    for (int32_t i = 0; i < nseg; i++) {
      if (i + 1 < nseg && pseg[i].sgsize <= 0) return seg_fail(g, 679);
      if (i > 0 && (!pseg[i].sgname || !*pseg[i].sgname)) return seg_fail(g, 678);
      extra += (pseg[i].sgname ? strlen(pseg[i].sgname) : 0) + 1 + 12;
    }
  } else if (pseg[0].sgsize == 0) {
    return seg_fail(g, 679);
  }
  RESSEGM *r = calloc(1, sizeof *r + extra);
  if (!r) return seg_fail(g, 82);
  r->restyp = 0, r->resnum = 7, r->resflg = 1, r->restot = nseg;
  if (!aseg) {
    r->resact = pseg[0].sgsize;
    r->reslen = 40;
    return r;
  }
  memcpy(r->resnam, "PX!SEGM", 8);
  r->resact = aseg;
  char *p = r->reskey;
  for (int32_t i = 0; i < nseg; i++) {
    size_t n = pseg[i].sgname ? strlen(pseg[i].sgname) : 0;
    if (n) memcpy(p, pseg[i].sgname, n);
    p += n;
    *p++ = 0;
    p += snprintf(p, 12, "%d", (int)pseg[i].sgsize) + 1;
  }
  *p = 0; /* the closing zero */
  r->reslen = (int32_t)(41 + (p - r->reskey));
  return r;
}

VX_API int16_t vxSETSEG(FILNO filno, int32_t aseg, int32_t tseg, const SEGMDEF *pseg) {
  vxgvars *g = vxThrdGet();
  if (!g) return 129;
  int named = pseg && pseg[0].sgname && *pseg[0].sgname;
  int ok = aseg == 0 ? tseg >= 2 : aseg > 0 && pseg && aseg <= tseg + (named ? 1 : 0);
  if (!ok) return uerr(446);
  RESSEGM *r = vxstrsegmdef(aseg, tseg, pseg, g);
  if (!r) return g->suerr_cod;
  int16_t err = vexel(8309, filno, r, NULL, NULL, NULL, 0);
  free(r);
  return err;
}

/* ---- file encryption ---- */

/* Whether a text reads as the decimal number v (a text without leading
 * digits reads as 0). */
static int reads_as(const char *t, long v) { return strtol(t, NULL, 10) == v; }

VX_API int16_t vxSETENCRYPT(const char *mod, const char *key, int32_t keylen) {
  if (keylen < 0) keylen = 0;
  size_t mlen = mod ? strlen(mod) : 0, klen = (size_t)keylen, tail = 0;
  int numbered = mod && reads_as(mod, 98);
  if (numbered) {
    if (keylen > 2) return uerr(116);
    if (!key) return uerr(540);
    if (!*key) return uerr(749);
    klen = strlen(key);
    tail = 5; /* the key's zero and keylen as a 4-byte word */
  } else if (!key && keylen > 0) {
    if (!mod || reads_as(mod, 0)) return uerr(540);
    klen = 1; /* the name with one zero key byte */
  }
  size_t len = mlen + 1 + klen + tail;
  unsigned char *b = calloc(1, len);
  if (!b) return uerr(82);
  if (mlen) memcpy(b, mod, mlen);
  if (key && klen) memcpy(b + mlen + 1, key, klen);
  if (numbered) {
    int32_t v = keylen;
    memcpy(b + mlen + 1 + klen + 1, &v, 4);
  }
  VRLEN blen = (VRLEN)len;
  int16_t err = vexel(9444, 0, b, NULL, NULL, &blen, 0);
  vx_wipe(b, len);
  free(b);
  return err;
}
