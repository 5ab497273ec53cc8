/* The key-level calls: index entries added, loaded and deleted, keys
 * found with their record positions, counts and the current key. Value
 * calls return the position word, 0 when nothing was found (the error in
 * the instance). */
#include <stddef.h>

#include "internal/vxlocal.h"
#include "vexel/vxappx.h"
#include "vexel/vxkeycall.h"

/* vexel leaves the position in v through its fourth argument, and v is returned only when the
   error code is 0. ptr2 follows v, so a call with both a search target and a result buffer passes
   the target as ptr1 and the buffer as ptr2. */
static LONG key_value(int16_t fn, FILNO keyno, void *ptr1, void *ptr2, int32_t *psize, int16_t mode) {
  LONG v = 0;
  int16_t e = vexel(fn, keyno, ptr1, &v, ptr2, psize, mode);
  return e ? 0 : v;
}

/* recbyt is copied because vexel takes the position by address. typadd travels as the mode word,
   and the result is an error number, not a position. */
VX_API int16_t ADDKEY(FILNO keyno, void *target, LONG recbyt, COUNT typadd) {
  LONG v = recbyt;
  return vexel(642, keyno, target, &v, NULL, NULL, typadd);
}
VX_API int16_t LOADKEY(FILNO keyno, void *target, LONG recbyt, COUNT typadd) {
  LONG v = recbyt;
  return vexel(643, keyno, target, &v, NULL, NULL, typadd);
}
VX_API int16_t DELCHK(FILNO keyno, void *target, LONG recbyt) {
  LONG v = recbyt;
  return vexel(644, keyno, target, &v, NULL, NULL, 0);
}
/* DELCHK is given the position and returns an error number; this returns a position, so 0 is not
   success here. */
VX_API LONG DELBLD(FILNO keyno, void *target) { return key_value(666, keyno, target, NULL, NULL, 0); }
VX_API LONG EQLKEY(FILNO keyno, void *target) { return key_value(667, keyno, target, NULL, NULL, 0); }
VX_API LONG GTEKEY(FILNO keyno, void *target, void *idxval) {
  return key_value(17046, keyno, target, idxval, NULL, 0);
}
VX_API LONG GTKEY(FILNO keyno, void *target, void *idxval) {
  return key_value(17047, keyno, target, idxval, NULL, 0);
}
VX_API LONG LTKEY(FILNO keyno, void *target, void *idxval) {
  return key_value(17048, keyno, target, idxval, NULL, 0);
}
VX_API LONG LTEKEY(FILNO keyno, void *target, void *idxval) {
  return key_value(17049, keyno, target, idxval, NULL, 0);
}
/* With no search target, the result buffer itself goes in ptr1. */
VX_API LONG FRSKEY(FILNO keyno, void *idxval) { return key_value(19100, keyno, idxval, NULL, NULL, 0); }
VX_API LONG LSTKEY(FILNO keyno, void *idxval) { return key_value(19101, keyno, idxval, NULL, NULL, 0); }
VX_API LONG NXTKEY(FILNO keyno, void *idxval) { return key_value(19108, keyno, idxval, NULL, NULL, 0); }
VX_API LONG PRVKEY(FILNO keyno, void *idxval) { return key_value(19109, keyno, idxval, NULL, NULL, 0); }
VX_API LONG ORDKEY(FILNO keyno, void *target, LONG offset, void *idxval) {
  /* The offset travels through the size pointer, so it has to sit in an int32_t. */
  int32_t off = offset;
  return key_value(1749, keyno, target, idxval, &off, 0);
}
VX_API LONG FRCKEY(FILNO keyno, void *idxval, COUNT fractal) {
  return key_value(19144, keyno, idxval, NULL, NULL, fractal);
}
VX_API LONG IDXENT(FILNO keyno) { return key_value(673, keyno, NULL, NULL, NULL, 0); }
VX_API LONG vxDISTINCTest(FILNO keyno) { return key_value(680, keyno, NULL, NULL, NULL, 0); }
VX_API LONG vxDISTINCTset(FILNO keyno, COUNT action) {
  return key_value(687, keyno, NULL, NULL, NULL, action);
}
VX_API void *GETCURK(FILNO keyno, void *idxval, VRLEN *plen) {
  int32_t len = 0;
  int16_t e = vexel(3517, keyno, idxval, NULL, NULL, &len, 0);
  if (plen) *plen = e ? 0 : len;
  /* A length of 0 counts as no key even without an error: 12 bytes give *plen 12 and idxval, an
     empty reply gives *plen 0 and NULL. */
  return e || len == 0 ? NULL : idxval;
}
/* idxval comes back whatever vexel returned, so a non-null result does not show that a key was
   found. */
VX_API void *GETCURKL(FILNO keyno, void *idxval) {
  vexel(2238, keyno, idxval, NULL, NULL, NULL, 0);
  return idxval;
}

VX_API int16_t SETALTSEQ(FILNO keyno, COUNT *altseq) {
  return vexel(49, keyno, altseq, NULL, NULL, NULL, 0);
}
VX_API int16_t GETALTSEQ(FILNO keyno, COUNT *altseq) {
  return vexel(2098, keyno, altseq, NULL, NULL, NULL, 0);
}
VX_API int16_t SETVARBYTS(FILNO filno, const unsigned char *pvbyte) {
  return vexel(54, filno, (void *)pvbyte, NULL, NULL, NULL, 0);
}

/* The index leaves its data file; the dispatcher clears its slot with
 * undo. */
VX_API int16_t vxDROPIDX(FILNO keyno) { return vexel(143, keyno, NULL, NULL, NULL, NULL, 0); }
