/* The local file table: descriptions built from open and create replies,
 * and the clearing of slots. Every file number and count that comes from
 * the server is checked against the table before anything is written. */
#include <stdlib.h>
#include <string.h>

#include "internal/vxappx.h"
#include "internal/vxbytes.h"
#include "internal/vxfile.h"
#include "internal/vxlocal.h"
#include "vexel/vxappx.h"
#include "vexel/vxatrd.h"
#include "vexel/vxcidx.h"
#include "vexel/vxext.h"
#include "vexel/vxifil.h"
#include "vexel/vxksd.h"

void vx_init_slots(LOCLFILE *lb, LOCLAUX *la, int32_t from, int32_t to) {
  for (int32_t i = from; i < to; i++) {
    memset(&lb[i], 0, sizeof lb[i]);
    memset(&la[i], 0, sizeof la[i]);
    lb[i].lftyp = -1, lb[i].lfrev = -1;
    la[i].relk = -1, la[i].vlen = -1, la[i].curp1 = -1, la[i].curp2 = -1;
  }
}

static int32_t rd32(const unsigned char *p, int differ) {
  uint32_t v = (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
  if (differ) v = (uint32_t)p[3] | (uint32_t)p[2] << 8 | (uint32_t)p[1] << 16 | (uint32_t)p[0] << 24;
  return (int32_t)v;
}

static int16_t rd16(const unsigned char *p, int differ) {
  return (int16_t)(differ ? (p[0] << 8 | p[1]) : (p[0] | p[1] << 8));
}

/* The cached things of a slot, freed (a -1 mark is only cleared). */
static void drop_caches(LOCLFILE *lp, LOCLAUX *ap) {
  free(ap->kseg);
  ap->kseg = NULL;
  vxputxksdary((keysegdef ***)&ap->pxksd, &ap->nxksd);
  free(lp->lfseg);
  lp->lfseg = NULL;
  lp->lfvar = 0;
  if (lp->lfalt != (void *)-1) free(lp->lfalt);
  lp->lfalt = NULL;
}

int32_t build(LOCLFILE *lb, LOCLAUX *la, int16_t fn, void *ptr1, const void *outptr, int32_t len,
              vxgvars *g) {
  const unsigned char *p = outptr;
  int differ = vx_order_differs(g);
  int32_t n = p && len > 0 ? len / 16 : 0, mx = g->svx_mxfil;
  IFIL *set = NULL;
  if (ptr1 && (fn == 354 || fn == 355 || fn == 8543 || fn == 8545)) set = ((IFILBLK *)ptr1)->ptr_ifil;
  for (int32_t i = 0; i < n; i++, p += 16) {
    int32_t fno = rd32(p, differ);
    if (fno < 0 || fno >= mx) continue; /* outside the table: nothing is written */
    LOCLFILE *lp = &lb[fno];
    LOCLAUX *ap = &la[fno];
    drop_caches(lp, ap);
    ap->amsk = 0;
    int16_t typ = rd16(p + 6, differ);
    lp->lflen = (uint16_t)rd16(p + 4, differ);
    lp->lfmod = rd16(p + 8, differ);
    lp->lfkey = rd16(p + 10, differ);
    lp->lfrev = rd32(p + 12, differ);
    if (typ & 0x0800) ap->dres = 2048;
    ap->amsk |= typ & (0x40 | 0x80 | 0x100 | 0x200);
    typ &= (int16_t)~(0x0800 | 0x40 | 0x80 | 0x100 | 0x200);
    lp->lftyp = typ;
    if (typ & 0x10) {
      /* The next number belongs to this file; in the last slot there is
       * no next one to mark. */
      if (fno + 1 < mx) {
        lb[fno + 1].lftyp = 16;
        lb[fno + 1].lflen = lp->lflen;
        lp->lflen = 0;
      }
    }
    if (set && i == 0 && !(typ & 0x10)) set->tfilno = fno;
    else if (set && (typ & 0x10) && i == n - 1 && (fn == 8543 || fn == 8545) && n == 1) set->tfilno = fno;
  }
  g->sisam_fil = n;
  return n;
}

void clear(LOCLFILE *lp, LOCLAUX *ap, int32_t undofils) {
  vxgvars *g = vxThrdGet();
  if (undofils && g && lp->lftyp == 1 && lp->lfrev >= 0 && lp->lfrev < g->svx_mxfil) {
    LOCLFILE *d = (LOCLFILE *)g->shlocl + lp->lfrev;
    LOCLAUX *da = (LOCLAUX *)g->shauxl + lp->lfrev;
    clearcndx(da);
    free(d->lfseg);
    d->lfseg = NULL;
    d->lfvar = 0;
  }
  drop_caches(lp, ap);
  clearcndx(ap);
  lp->lftyp = -1, lp->lfrev = -1, lp->lflen = 0;
  ap->dres = 0, ap->vlen = -1, ap->curp1 = -1, ap->curp2 = -1, ap->amsk = 0, ap->relk = -1;
}

void clear_isam(int32_t mfn, vxgvars *g) {
  if (!g || !g->shlocl || mfn < 0 || mfn >= g->svx_mxfil) return;
  LOCLFILE *lb = g->shlocl;
  LOCLAUX *la = g->shauxl;
  const int32_t *map = vx_key_map(&lb[mfn]);
  if (map) {
    for (int32_t i = 1; i <= g->svxmaxdatkey; i++) {
      int32_t k = map[i];
      if (k == -1) break;
      if (k < 0 || k >= g->svx_mxfil || k == mfn) continue;
      clear(&lb[k], &la[k], 0);
    }
  } else {
    /* No key map fetched: the indexes are the slots naming this data file. */
    for (int32_t k = 0; k < g->svx_mxfil; k++)
      if (k != mfn && lb[k].lftyp == 1 && lb[k].lfrev == mfn) clear(&lb[k], &la[k], 0);
  }
  clear(&lb[mfn], &la[mfn], 0);
}

VX_API int32_t *vxlfmapget(int32_t datno, int32_t numkey, vxgvars *g) {
  if (!g || !g->shlocl || datno < 0 || datno >= g->svx_mxfil) {
    if (g) g->sisam_err = g->suerr_cod = 22;
    return NULL;
  }
  LOCLFILE *lp = (LOCLFILE *)g->shlocl + datno;
  if (numkey == 0 && vx_key_map(lp)) return lp->lfseg;
  int32_t n = (g->svxmaxdatkey > 0 ? g->svxmaxdatkey : 0) + 2 + (g->svxsrvopt & 0x40 ? 1 : 0);
  int32_t *map = calloc((size_t)n, 4);
  if (!map) {
    g->sisam_err = g->suerr_cod = 82;
    return NULL;
  }
  int32_t bytes = 4 * n;
  int16_t e = vexel(3405, datno, map, NULL, NULL, &bytes, 0);
  if (e) {
    g->sisam_err = e;
    free(map);
    return NULL;
  }
  free(lp->lfseg);
  lp->lfseg = map;
  lp->lfvar = 0; /* not a segment list */
  return map;
}

/* The failure mark of vxlfsegget: not a valid reference. */
#define SEG_FAIL ((COUNT *)1)

static void *fail_user(vxgvars *g, int16_t err) {
  if (g) g->suerr_cod = err;
  return SEG_FAIL;
}

/* The swap table of an index (kept in its kseg) for a server of the
 * other order: one entry per segment, set for the Unicode segments; -1
 * when the check fails, with the user error set. */
static int swap_table(vxgvars *g, int32_t keyno, const COUNT *l, LOCLAUX *ap) {
  int32_t *t = NULL;
  for (int s = 0; s < 32 && 5 + 3 * s < 99 && l[3 + 3 * s] != -1; s++) {
    if (!(l[5 + 3 * s] & 0x480)) continue;
    if (!t && !(t = calloc(32, sizeof *t))) {
      fail_user(g, 10);
      return -1;
    }
    /* the extended call tells how the segment's units travel */
    LONG v = vxksegswpchk(keyno, s, l[4 + 3 * s], 0);
    if (v == -1) {
      free(t);
      return -1;
    }
    t[s] = v;
  }
  if (t) {
    free(ap->kseg);
    ap->kseg = t;
  }
  return 0;
}

VX_API COUNT *vxlfsegget(int32_t keyno, int32_t numseg, COUNT **paltseq, vxgvars *g) {
  if (!g || !g->shlocl) return fail_user(g, 129);
  if (keyno < 0 || keyno >= g->svx_mxfil) return fail_user(g, 80);
  LOCLFILE *lp = (LOCLFILE *)g->shlocl + keyno;
  LOCLAUX *ap = (LOCLAUX *)g->shauxl + keyno;
  if (numseg) {
    if (numseg < 0 || numseg > 32) return fail_user(g, 80);
    COUNT *l = calloc((size_t)(3 * numseg + 4), sizeof(COUNT));
    if (!l) return fail_user(g, 10);
    l[3 * numseg + 3] = -1;
    free(lp->lfseg);
    if (lp->lfalt != (void *)-1) free(lp->lfalt);
    lp->lfseg = l, lp->lfvar = 3 * numseg + 4, lp->lfalt = NULL;
    return l;
  }
  int fetch_seq = 0;
  if (lp->lfseg) {
    if (!paltseq) return lp->lfseg;
    fetch_seq = lp->lfalt == (void *)-1;
  } else {
    lp->lfalt = NULL;
    if (ap->dres == 0) {
      if (paltseq) fetch_seq = 1;
      else lp->lfalt = (void *)-1;
    }
    COUNT *l = calloc(99, sizeof(COUNT));
    if (!l) return fail_user(g, 10);
    int32_t bytes = 198;
    if (vexel(3404, keyno, l, NULL, NULL, &bytes, 0)) {
      free(l);
      if (lp->lfalt == (void *)-1) lp->lfalt = NULL;
      return SEG_FAIL;
    }
    l[98] = -1; /* the list ends inside its 99 words whatever came */
    lp->lfseg = l, lp->lfvar = 99;
    if (vx_order_differs(g) && swap_table(g, keyno, l, ap)) {
      free(l);
      lp->lfseg = NULL, lp->lfvar = 0;
      if (lp->lfalt == (void *)-1) lp->lfalt = NULL;
      return SEG_FAIL;
    }
  }
  if (fetch_seq) {
    COUNT *seq = malloc(512);
    if (!seq) return fail_user(g, 10);
    int16_t e = vexel(2098, keyno, seq, NULL, NULL, NULL, 0);
    if (e == 7 || e == 150) {
      free(seq);
      return SEG_FAIL;
    }
    if (e) free(seq), seq = NULL;
    lp->lfalt = seq;
  }
  if (paltseq) *paltseq = lp->lfalt == (void *)-1 ? NULL : lp->lfalt;
  return lp->lfseg;
}

VX_API int16_t vxlfsegput(int32_t keyno, int32_t segno, int32_t pos, int32_t len, int32_t mod) {
  vxgvars *g = vxThrdGet();
  if (!g || !g->shlocl) return uerr(129);
  if (keyno < 0 || keyno >= g->svx_mxfil) return uerr(80);
  LOCLFILE *lp = (LOCLFILE *)g->shlocl + keyno;
  COUNT *l = lp->lfseg;
  if (!l) return uerr(749);
  if (segno & 0x8000) {
    l[0] = (COUNT)pos, l[1] = (COUNT)len;
    lp->lfrev = mod;
    return 0;
  }
  /* Only inside the list vxlfsegget made: its last word ends it. */
  if (segno < 0 || 5 + 3 * segno >= lp->lfvar - 1) return uerr(749);
  l[3 + 3 * segno] = (COUNT)pos, l[4 + 3 * segno] = (COUNT)len, l[5 + 3 * segno] = (COUNT)mod;
  return 0;
}

void undofil(LOCLFILE *lb, LOCLAUX *la, const void *outptr, int32_t len, vxgvars *g) {
  const unsigned char *p = outptr;
  int differ = vx_order_differs(g);
  int32_t at = 0, mx = g->svx_mxfil;
  while (p && len - at >= 6) {
    int16_t typ = rd16(p + at, differ);
    at += 2;
    if (typ == 0) {
      /* a number and a count after the kind: a list cut inside them ends */
      if (len - at < 6) break;
      int32_t fno = rd32(p + at, differ), n = rd16(p + at + 4, differ);
      at += 6;
      /* n + 1 slots, clamped to the table. */
      for (int32_t i = 0; i <= n && fno + i < mx; i++)
        if (fno + i >= 0) clear(&lb[fno + i], &la[fno + i], 1);
    } else if (typ == 1) {
      if (len - at < 16) break;
      build(lb, la, 0, NULL, p + at, 16, g);
      at += 16;
    } else if (typ == 2) {
      if (len - at < 4) break;
      int32_t fno = rd32(p + at, differ);
      at += 4;
      if (fno < 0 || fno >= mx) continue;
      free(la[fno].kseg);
      la[fno].kseg = NULL;
      vxputxksdary((keysegdef ***)&la[fno].pxksd, &la[fno].nxksd);
      free(lb[fno].lfseg);
      lb[fno].lfseg = NULL;
      lb[fno].lfvar = 0;
      la[fno].relk = -1;
    }
  }
}

/* The number of segments of a list (up to its -1 or its end). */
static int32_t seg_count(const LOCLFILE *lp) {
  const COUNT *l = lp->lfseg;
  int32_t words = lp->lfvar, n = 0;
  while (3 + 3 * n + 2 < words && l[3 + 3 * n] != -1 && n < 32) n++;
  return n;
}

VX_API int32_t vxsetnlkey(int32_t keyno, int32_t cidxflg, vxgvars *g) {
  COUNT *l = vxlfsegget(keyno, 0, NULL, g);
  if (l == (COUNT *)1 || !l) return -1;
  if (cidxflg) l[0] = (COUNT)(l[0] | cidxflg);
  else l[0] = (COUNT)(l[0] & ~0x30);
  return 0;
}

VX_API int32_t vxgetseginfo(int32_t keyno, int32_t segno, int32_t mode, vxgvars *g) {
  COUNT *l = vxlfsegget(keyno, 0, NULL, g);
  if (l == (COUNT *)1 || !l || mode < 1 || mode > 3) return -1;
  const LOCLFILE *lp = (LOCLFILE *)g->shlocl + keyno;
  if (segno < 0 || segno >= seg_count(lp)) return -1;
  switch (mode) {
  case 1: return l[4 + 3 * segno];
  case 2: return l[5 + 3 * segno];
  default: return (uint16_t)l[3 + 3 * segno];
  }
}
