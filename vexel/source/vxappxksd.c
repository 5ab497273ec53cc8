/* Extended key-segment definitions: GETKSEGDEF through the extended call
 * (sub-function 2), the per-index cache in pxksd/nxksd with the parsed
 * JSON path of kind-3 definitions, and their release. */
#include <stdlib.h>
#include <string.h>

#include "internal/vxappx.h"
#include "vexel/vxblock.h"
#include "internal/vxkey.h"
#include "internal/vxlocal.h"
#include "vexel/vxappx.h"
#include "vexel/vxatrd.h"
#include "vexel/vxfile.h"
#include "vexel/vxjsnkey.h"
#include "vexel/vxksd.h"

enum { KSD = 64, MAXKSD = 1 << 20 };

/* The parsed path is reached through the definition, so it must be released before the block is
   freed. Nulling the caller's pointer makes a second call harmless. */
VX_API void vxputxksd(keysegdef **ppxksd) {
  if (!ppxksd || !*ppxksd) return;
  if ((*ppxksd)->kseg_type == 3) JSNfreekeydef(vxjsnkeydef(*ppxksd));
  free(*ppxksd);
  *ppxksd = NULL;
}

VX_API void vxputxksdary(keysegdef ***ppxksd, int32_t *pnxksd) {
  if (!ppxksd) return;
  int32_t n = pnxksd ? *pnxksd : 0;
  for (int32_t i = 0; *ppxksd && i < n; i++) vxputxksd(&(*ppxksd)[i]);
  free(*ppxksd);
  *ppxksd = NULL;
  if (pnxksd) *pnxksd = 0;
}

/* The reply kept in the index's cache at segno (a kind-3 definition with
 * its path parsed); 0 or an error number. */
static int16_t keep(vxgvars *g, FILNO filno, int32_t segno, const keysegdef *got, int32_t len) {
  if (filno < 0 || filno >= g->svx_mxfil) return 22;
  LOCLAUX *ap = (LOCLAUX *)g->shauxl + filno;
  /* The copy holds at least KSD bytes and otherwise no more than the reply buffer: kseg_ssiz 10
     gives 64, and 200 with len 100 gives 100. */
  int32_t size = got->kseg_ssiz > KSD ? got->kseg_ssiz : KSD;
  if (got->kseg_ssiz < 0) return 634;
  if (size > len) size = len < KSD ? KSD : len;
  keysegdef *d = calloc(1, (size_t)size + 1); /* a text in a kind-3 body ends inside */
  if (!d) return 82;
  memcpy(d, got, (size_t)(size < len ? size : len));
  d->kseg_rsv1 = d->kseg_rsv2 = 0;
  if (d->kseg_type == 3) {
    jsnkdsw *w = NULL;
    int16_t e = JSNparsekeydef(d->kseg_desc, &w);
    if (e) {
      free(d);
      return e;
    }
    vxjsnsetkeydef(d, w);
  }
  keysegdef **a = ap->pxksd;
  /* With nxksd 1 and segno 3 the array grows to 4 slots. Slots 1 to 3 must be nulled, since
     vxputxksd reads the slot before it is filled. */
  if (segno >= ap->nxksd) {
    keysegdef **b = realloc(a, (size_t)(segno + 1) * sizeof *b);
    if (!b) {
      vxputxksd(&d);
      return 82;
    }
    for (int32_t i = ap->nxksd; i <= segno; i++) b[i] = NULL;
    ap->pxksd = a = b, ap->nxksd = segno + 1;
  }
  vxputxksd(&a[segno]);
  a[segno] = d;
  return 0;
}

/* A kind-3 caller states its buffer size in kseg_ssiz; other kinds use KSD bytes. Failures come
   back as negated error numbers. */
VX_API LONG GETKSEGDEF(FILNO filno, int32_t segno, keysegdef *pkdef) {
  vxgvars *g = vxThrdGet();
  if (!g) return -129;
  if (!pkdef) return -(LONG)uerr(540);
  int32_t size = pkdef->kseg_type == 3 ? pkdef->kseg_ssiz : KSD;
  if (pkdef->kseg_type == 3 && size < KSD) return -(LONG)uerr(153);
  if (size > MAXKSD) return -(LONG)uerr(749);
  unsigned char req[4 + KSD];
  memcpy(req, &segno, 4);
  memcpy(req + 4, pkdef, KSD);
  LONG longval = 0;
  int32_t sizeval = size;
  vxSETHGH(0);
  int16_t err = vexel(9899, filno, req, &longval, pkdef, &sizeval, 2);
  /* A negative segno is not cached. A failure in keep fails the whole call, although pkdef is
     already filled. */
  if (!err && segno >= 0) err = keep(g, filno, segno, pkdef, size);
  if (err) {
    g->suerr_cod = err;
    return -(LONG)err;
  }
  return longval;
}

/* The pointer handed out belongs to the cache: the caller must not free it, and a later GETKSEGDEF
   of the same segment replaces it. */
VX_API int16_t GETKSEGDEFwrap(FILNO keyno, int32_t segno, keysegdef **ppkdef) {
  vxgvars *g = vxThrdGet();
  if (!ppkdef) return ierr(540, keyno);
  *ppkdef = NULL;
  if (!g || !g->shlocl) return 129;
  if (keyno < 0 || keyno >= g->svx_mxfil) return ierr(22, keyno);
  if (segno < 0 || segno >= 32) return ierr(749, keyno);
  LOCLAUX *ap = (LOCLAUX *)g->shauxl + keyno;
  keysegdef **a = ap->pxksd;
  if (!a || segno >= ap->nxksd || !a[segno]) {
    keysegdef probe;
    memset(&probe, 0, sizeof probe);
    /* The first try offers only KSD bytes. If the server answers 153 and asks for 200, a 200-byte
       buffer is sent in a second try; a need outside the limits leaves 153 as the result. */
    probe.kseg_type = 3, probe.kseg_ssiz = KSD;
    LONG r = GETKSEGDEF(keyno, segno, &probe);
    /* the server told the size the definition needs (an error reply is
     * not turned to our order) */
    int32_t need = probe.kseg_rsv1;
    if (vx_order_differs(g)) revlng(&need, 1);
    if (r == -153 && need > KSD && need <= MAXKSD) {
      keysegdef *big = calloc(1, (size_t)need);
      if (!big) return ierr(82, keyno);
      big->kseg_type = 3, big->kseg_ssiz = need;
      r = GETKSEGDEF(keyno, segno, big);
      free(big);
    }
    if (r < 0) return ierr((int16_t)-r, keyno);
    /* keep may have moved the array with realloc, so the pointer is read again. */
    a = ap->pxksd;
    if (!a || segno >= ap->nxksd || !a[segno]) return ierr(540, keyno);
  }
  *ppkdef = a[segno];
  return 0;
}
