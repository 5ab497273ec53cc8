/* Byte-order and alignment conversion of record images by their schema
 * (vxconvert28) and of packed file-set definitions (convert_ifil28). */
#include <stdlib.h>
#include <string.h>

#include "internal/vxappx.h"
#include "internal/vxlocal.h"
#include "vexel/vxatrd.h"
#include "vexel/vxblock.h"
#include "vexel/vxcrt.h"
#include "vexel/vxifil.h"

/* ---- record images ---- */

/* Bytes of the field of kind k at s (rest bytes left), its prefix
 * already in the client's order; -1 stops the conversion. */
static int64_t field_bytes(int32_t k, int32_t len, const unsigned char *s, int64_t rest,
                           unsigned char delim) {
  uint16_t v16;
  int32_t v32;
  switch (k) {
    case VX_STRING: {
      const unsigned char *d = rest > 0 ? memchr(s, delim, (size_t)rest) : NULL;
      return d ? d - s + 1 : rest;
    }
    case VX_PSTRING:
      return rest >= 1 ? 1 + (int64_t)s[0] : -1;
    case VX_2STRING:
    case 201:
      if (rest < 2) return -1;
      memcpy(&v16, s, 2);
      return 2 + (int64_t)v16;
    case VX_4STRING:
    case VX_JSON:
      if (rest < 4) return -1;
      memcpy(&v32, s, 4);
      return v32 < 0 ? -1 : 4 + (int64_t)v32;
    case 185: {
      int64_t i = 0;
      while (i + 1 < rest && (s[i] || s[i + 1])) i += 2;
      return i + 2 <= rest ? i + 2 : rest;
    }
    default:
      return len;
  }
}

static int prefix_width(int32_t k) {
  return k == VX_2STRING || k == 201 ? 2 : k == VX_4STRING || k == VX_JSON ? 4 : 0;
}

VX_API int32_t vxconvert28(void *src, const ConvMap *smap, const ConvBlk2 *blk, int32_t slen,
                           void *dst, const ConvMap *dmap, int32_t dlen, int32_t mode,
                           int32_t fixlen) {
  if (!src || !dst || !smap || !dmap || smap->nbrflds <= 0) return 0;
  vxgvars *g = vxThrdGet();
  int32_t salign = smap->align, dalign = dmap->align;
  if (g && g->salign_override) salign = dalign = (int32_t)g->salign_override;
  int same = smap->flavor == dmap->flavor;
  if (g && g->svxsflvr[3] == 1 && mode != 0)
    same = g->svxsflvr[0] == (mode == 2 ? smap->flavor : dmap->flavor);
  if (slen < 0) slen = 0;
  if (dlen < 0) dlen = 0;
  if (same && salign == dalign && dlen >= slen) {
    if (src != dst) memmove(dst, src, (size_t)slen);
    return 0;
  }
  if (!blk) blk = (const ConvBlk2 *)(smap + 1);
  int32_t room = smap->maplen > 16 ? (smap->maplen - 16) / (int32_t)sizeof(ConvBlk2) : 0;
  int32_t nblk = smap->nbrblks < room ? smap->nbrblks : room;
  /* Work from a copy: fields move when the alignments differ, and the
   * source may be the destination. */
  unsigned char *s = malloc(slen ? (size_t)slen : 1);
  if (!s) return -82;
  memcpy(s, src, (size_t)slen);
  /* Bytes no field is written to (alignment gaps, a tail the schema does
   * not describe) keep what the destination held: converting in place
   * loses none of the caller's bytes. */
  unsigned char *d = dst;
  int64_t fix = fixlen < 0 ? INT64_MAX : fixlen;
  int64_t sp = 0, dp = 0;
  int32_t bi = 0, rep = 0, bad = 0;
  for (int32_t f = 0; f < smap->nbrflds && bi < nblk && sp < slen && dp < dlen; f++) {
    int32_t k = blk[bi].kind;
    if (sp < fix) {
      sp += vxadjadr(salign, k, (uintptr_t)sp);
      dp += vxadjadr(dalign, k, (uintptr_t)dp);
      if (sp >= slen || dp >= dlen) break;
    }
    int pw = prefix_width(k);
    int64_t rest = slen - sp;
    if (!same && mode == 1 && pw && rest >= pw) revobj(s + sp, pw);
    int64_t n = field_bytes(k, blk[bi].len, s + sp, rest, smap->flddelm);
    if (n < 0) break;
    if (n > rest) n = rest;
    if (!same && n > 0) {
      if (k < 0 || k > 259) bad = 1;
      else if (mode == 1 && pw == 2 && k == 201) revbyt(s + sp + 2, (int32_t)(n - 2) / 2);
      else if (!(mode == 1 && pw)) vxadjfld(k, s + sp, (int32_t)n);
    }
    int64_t m = n < dlen - dp ? n : dlen - dp;
    memcpy(d + dp, s + sp, (size_t)m);
    sp += n, dp += n;
    if (++rep > blk[bi].repcnt) bi++, rep = 0;
  }
  free(s);
  return bad;
}

/* ---- packed file-set definitions ---- */

/* Turns a packed definition of len bytes in place; 198 when its counts
 * lead past len (nothing of the rest is turned). xcmode: 1 the extended
 * blocks follow, 2 those of an index-only form (no data file block). */
int32_t vx_convert_ifil(unsigned char *p, int64_t len, int32_t xcmode, int32_t mode) {
  if (len < 36) return 198;
  /* counts from the client-order copy: before turning when sending */
  int16_t nidx;
  if (mode == 2) memcpy(&nidx, p + 14, 2);
  revobj(p, 4);
  revobj(p + 4, 4);
  revbyt(p + 8, 6);
  for (int i = 0; i < 4; i++) revobj(p + 20 + 4 * i, 4);
  if (mode != 2) memcpy(&nidx, p + 14, 2);
  if (nidx < 0) return 198;
  int64_t at = 36, idx = at;
  if (at + 32 * (int64_t)nidx > len) return 198;
  at += 32 * (int64_t)nidx;
  int16_t *nseg = calloc((size_t)nidx + 1, sizeof *nseg);
  uint32_t *flags = calloc((size_t)nidx + 1, sizeof *flags);
  if (!nseg || !flags) {
    free(nseg), free(flags);
    return 197;
  }
  int32_t err = 0;
  for (int i = 0; i < nidx; i++) {
    unsigned char *r = p + idx + 32 * i;
    if (mode == 2) memcpy(&nseg[i], r + 10, 2);
    revbyt(r, 6);
    if (mode != 2) memcpy(&nseg[i], r + 10, 2);
    for (int w = 0; w < 4; w++) {
      uint32_t v;
      memcpy(&v, r + 16 + 4 * w, 4);
      if (v) flags[i] |= 1u << w;
    }
    if (nseg[i] < 0) err = 198;
  }
  for (int i = 0; !err && i < nidx; i++) {
    if (at + 6 * (int64_t)nseg[i] > len) err = 198;
    else revbyt(p + at, 3 * nseg[i]), at += 6 * (int64_t)nseg[i];
  }
  /* the file name, the two field names */
  if (!err) {
    const unsigned char *z = memchr(p + at, 0, (size_t)(len - at));
    if (!z || (z - p) + 1 + 128 > len) err = 198;
    else at = (z - p) + 1 + 128;
  }
  for (int i = 0; !err && i < nidx; i++) {
    for (int w = 0; !err && w < 2; w++) /* ridxnam, aidxnam */
      if (flags[i] & (1u << w)) {
        const unsigned char *z = at < len ? memchr(p + at, 0, (size_t)(len - at)) : NULL;
        if (!z) err = 198;
        else at = (z - p) + 1;
      }
    if (!err && (flags[i] & 4)) {
      if (at + 512 > len) err = 198;
      else revbyt(p + at, 256), at += 512;
    }
    if (!err && (flags[i] & 8)) at += 4;
  }
  if (!err && xcmode) {
    at += 16; /* the extensions */
    at = (at + 3) & ~(int64_t)3;
    /* the data file's block (not with xcmode 2: an index-only form),
     * index 0's and one per later index file */
    int32_t nblk = (xcmode == 2 ? 0 : 1) + (nidx > 0);
    for (int i = 1; i < nidx; i++)
      if (flags[i] & 2) nblk++;
    if (at + 64 * (int64_t)nblk > len) err = 198;
    else revlng(p + at, 16 * nblk);
  }
  free(nseg), free(flags);
  return err;
}

VX_API int32_t convert_ifil28(void *tp, int32_t xcmode, int32_t mode, vxgvars *instance) {
  if (!tp || !instance) return 540;
  if (!vx_order_differs(instance)) return 0;
  uint32_t keep = instance->salign_override;
  instance->salign_override = 0;
  int32_t e = vx_convert_ifil(tp, INT64_MAX / 2, xcmode, mode);
  instance->salign_override = keep;
  return e;
}
