/* Varints and two-word arithmetic (see include/vexel/vxnum.h). */
#include "vexel/vxnum.h"

#include <stdlib.h>
#include <string.h>

#include "internal/vxlocal.h"
#include "vexel/vxcrt.h"

/* Encodes integers as varints, seven bits a byte with the lowest group first, and does arithmetic
   on 64-bit numbers kept as a signed high and an unsigned low word. The two-word functions join
   the halves into one uint64_t, compute there and split the result again, so carries and borrows
   need no code of their own. The last part converts system-time field lists between their
   in-memory form and a packed byte stream, with the size functions giving the room each form
   needs. */
VX_API int32_t vxVarintLen(uint64_t v) {
  int32_t n = 1;
  while (v >= 0x80) v >>= 7, n++;
  return n;
}

/* Counts bytes up to the first with a clear top bit, but at most 10, the same limit vxGetVarint
   keeps. */
VX_API int32_t vxGetVarintLen(const unsigned char *p) {
  int32_t n = 1;
  while ((p[n - 1] & 0x80) && n < 10) n++;
  return n;
}

/* 300 is written as 0xAC 0x02: the low seven bits with the top bit set, then 300 >> 7 = 2. The
   largest values need room for 10 bytes. */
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

/* The order is unsigned, so a high word of -1 ranks above every other high word. */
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
/* A zero divisor gives 0 and does not trap. */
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
  /* From here the divisor has a nonzero high word. Dividing the high words alone is enough when bl
     is 0; a bh of -1 is taken here too, because bh + 1 would be a zero divisor below. */
  int32_t q1 = sdiv(*pah, bh);
  if (bl == 0 || (uint32_t)bh == 0xFFFFFFFFu) {
    *pah = 0, *pal = (uint32_t)q1;
    return;
  }
  /* bh + 1 wraps to the smallest number for bh 0x7FFFFFFF, as the two
   * signed words do. */
  int32_t q0 = sdiv(*pah, (int32_t)((uint32_t)bh + 1u));
  int32_t th = 0;
  /* q1 and q0 are the quotients for bh and bh + 1, and the result is interpolated between them by
     bl. For (9, 0) by (2, 0x80000000) they are 4 and 3; the difference 1 times 0x7FFFFFFF, divided
     by 0xFFFFFFFF, adds 0, which leaves 3. */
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
  /* A remainder below bl fits the low word. With bl 0 the quotient is 0 and the remainder is the
     whole dividend, so a nonzero high word ends up here. */
  if (rh != 0) terr(8970);
  return rl;
}

/* ---- system-time field lists ---- */

_Static_assert(sizeof(A_STFIELD) == 8, "A_STFIELD");
_Static_assert(sizeof(void *) != 8 || sizeof(A_STFIELDS) == 16, "A_STFIELDS");

VX_API int32_t A_STFIELDS_size(int32_t entries) { return entries * 8 + 16; }

VX_API int32_t A_STFIELDS_stream_size(int32_t mode, int32_t entries) {
  return mode == 1 ? entries * 5 + 4 : mode == 2 ? 4 : -1;
}

static void put16(unsigned char *p, uint16_t v, int32_t rev) {
  if (rev) v = (uint16_t)(v << 8 | v >> 8);
  memcpy(p, &v, 2);
}

VX_API int32_t A_STFIELDS2stream(int32_t mode, const A_STFIELDS *pdefs, int32_t bytord,
                                 void **poutbuf, int32_t *poutsize) {
  if (!pdefs || !poutbuf || !poutsize) return 540;
  if (pdefs->verson != 1) return 43;
  if (mode != 1 && mode != 2) return 923;
  int32_t entries = mode == 1 && pdefs->entries > 0 ? pdefs->entries : 0;
  if (entries && !pdefs->fields) return 540;
  /* The mode was checked above, so the -1 for an unknown mode cannot reach the allocation. Two
     entries in mode 1 need 14 bytes. */
  int32_t need = A_STFIELDS_stream_size(mode, entries);
  unsigned char *out = *poutbuf;
  if (!out) {
    /* A buffer allocated here passes to the caller through poutbuf. A caller's buffer that is too
       small gives 153 and the size to retry with. */
    if (!(out = malloc((size_t)need))) return 82;
  } else if (*poutsize < need) {
    *poutsize = need;
    return 153;
  }
  put16(out, (uint16_t)pdefs->verson, bytord);
  /* The list's own count is written, so a mode 2 stream still tells how many fields there are
     although no records follow. */
  put16(out + 2, (uint16_t)pdefs->entries, bytord);
  for (int32_t i = 0; i < entries; i++) {
    uint32_t f = (uint32_t)pdefs->fields[i].fieldno;
    if (bytord) f = f >> 24 | (f >> 8 & 0xFF00) | (f << 8 & 0xFF0000) | f << 24;
    /* Records are 5 bytes long, so field numbers fall on unaligned addresses and have to be copied
       bytewise. */
    memcpy(out + 4 + 5 * i, &f, 4);
    out[8 + 5 * i] = pdefs->fields[i].mode;
  }
  *poutbuf = out;
  *poutsize = need;
  return 0;
}

/* The stream must be in this machine's byte order and hold 4 + 5 bytes per entry, as no input
   length is passed. */
VX_API int32_t stream2A_STFIELDS(const void *inbuf, void *poutbuf, int32_t *poutsize) {
  if (!inbuf || !poutbuf || !poutsize) return 540;
  const unsigned char *in = inbuf;
  int16_t verson, entries;
  memcpy(&verson, in, 2);
  memcpy(&entries, in + 2, 2);
  if (verson != 1) {
    *poutsize = 0;
    return 43;
  }
  int32_t n = entries > 0 ? entries : 0;
  int32_t need = A_STFIELDS_size(n);
  if (*poutsize < need) {
    *poutsize = need;
    return 153;
  }
  A_STFIELDS *h = poutbuf;
  /* The entries sit right behind the 16-byte header in the same buffer, and fields points at them;
     a copy of the buffer would still point into the old one. */
  A_STFIELD *e = (A_STFIELD *)((unsigned char *)poutbuf + 16);
  h->verson = verson;
  h->entries = entries;
  h->fields = e;
  for (int32_t i = 0; i < n; i++) {
    memcpy(&e[i].fieldno, in + 4 + 5 * i, 4);
    e[i].mode = in[8 + 5 * i];
  }
  *poutsize = need;
  return 0;
}
