/* Varints and two-word arithmetic (see include/vexel/vxnum.h). */
#include "vexel/vxnum.h"

#include "internal/vxlocal.h"
#include "vexel/vxcrt.h"

VX_API int32_t vxVarintLen(uint64_t v) {
  int32_t n = 1;
  while (v >= 0x80) v >>= 7, n++;
  return n;
}

VX_API int32_t vxGetVarintLen(const unsigned char *p) {
  int32_t n = 1;
  while ((p[n - 1] & 0x80) && n < 10) n++;
  return n;
}

VX_API int32_t vxPutVarint(unsigned char *p, uint64_t v) {
  int32_t n = 0;
  while (v >= 0x80) p[n++] = (unsigned char)(v | 0x80), v >>= 7;
  p[n++] = (unsigned char)v;
  return n;
}

/* The tenth byte ends the number whatever its top bit. */
VX_API int32_t vxGetVarint(const unsigned char *p, uint64_t *v) {
  uint64_t r = 0;
  int32_t n = 0;
  for (;;) {
    unsigned char b = p[n];
    r |= (uint64_t)(b & 0x7f) << (7 * n);
    n++;
    if (!(b & 0x80) || n == 10) break;
  }
  *v = r;
  return n;
}

static uint64_t join(int32_t h, uint32_t l) { return ((uint64_t)(uint32_t)h << 32) | l; }
static void split(uint64_t v, int32_t *ph, uint32_t *pl) {
  *ph = (int32_t)(uint32_t)(v >> 32);
  *pl = (uint32_t)v;
}

VX_API int32_t vxcmpdlng(int32_t ah, uint32_t al, int32_t bh, uint32_t bl) {
  uint64_t a = join(ah, al), b = join(bh, bl);
  return a < b ? -1 : a > b;
}
VX_API void vxadddlng(int32_t *pah, uint32_t *pal, int32_t bh, uint32_t bl) {
  split(join(*pah, *pal) + join(bh, bl), pah, pal);
}
VX_API void vxsubdlng(int32_t *pah, uint32_t *pal, int32_t bh, uint32_t bl) {
  split(join(*pah, *pal) - join(bh, bl), pah, pal);
}
VX_API void vxincdlng(int32_t *pah, uint32_t *pal) { vxadddlng(pah, pal, 0, 1); }
VX_API void vxdecdlng(int32_t *pah, uint32_t *pal) { vxsubdlng(pah, pal, 0, 1); }
VX_API void vxmuldlng(int32_t *pah, uint32_t *pal, uint32_t bl) {
  split(join(*pah, *pal) * bl, pah, pal);
}
VX_API void vxdivdlng(int32_t *pah, uint32_t *pal, uint32_t bl) {
  split(bl ? join(*pah, *pal) / bl : 0, pah, pal);
}

/* Signed 32-bit quotient; the one overflowing case wraps. */
static int32_t sdiv(int32_t a, int32_t b) {
  if (!b) return 0;
  if (a == INT32_MIN && b == -1) return INT32_MIN;
  return a / b;
}

VX_API void vxdiv64(int32_t *pah, uint32_t *pal, int32_t bh, uint32_t bl) {
  if (bh == 0) {
    vxdivdlng(pah, pal, bl);
    return;
  }
  if (*pah == 0) {
    *pal = 0;
    return;
  }
  int32_t q1 = sdiv(*pah, bh);
  if (bl == 0 || (uint32_t)bh == 0xFFFFFFFFu) {
    *pah = 0, *pal = (uint32_t)q1;
    return;
  }
  /* bh + 1 wraps to the smallest number for bh 0x7FFFFFFF, as the two
   * signed words do. */
  int32_t q0 = sdiv(*pah, (int32_t)((uint32_t)bh + 1u));
  int32_t th = 0;
  uint32_t tl = (uint32_t)q1 - (uint32_t)q0;
  vxmuldlng(&th, &tl, 0xFFFFFFFFu - bl);
  vxadddlng(&th, &tl, 0, *pal);
  vxdivdlng(&th, &tl, 0xFFFFFFFFu);
  *pah = 0, *pal = (uint32_t)q0 + tl;
}

VX_API uint32_t vxmoddlng(int32_t ah, uint32_t al, int32_t bl) {
  if (bl < 0) terr(8971);
  int32_t qh = ah;
  uint32_t ql = al;
  vxdivdlng(&qh, &ql, (uint32_t)bl);
  vxmuldlng(&qh, &ql, (uint32_t)bl);
  int32_t rh = ah;
  uint32_t rl = al;
  vxsubdlng(&rh, &rl, qh, ql);
  if (rh != 0) terr(8970);
  return rl;
}
