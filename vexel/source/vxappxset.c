/* Key-prefix sets over the dispatcher (see include/vexel/vxset.h). The
 * instance keeps whether a set was chosen (sfrschgset) and which one
 * (scurchgset). */
#include <stddef.h>

#include "internal/vxlocal.h"
#include "vexel/vxappx.h"
#include "vexel/vxatrd.h"
#include "vexel/vxset.h"

VX_API int16_t FRSSET(FILNO keyno, void *target, void *recptr, COUNT siglen) {
  return vexel(336, keyno, target, NULL, recptr, NULL, siglen);
}
VX_API int16_t LSTSET(FILNO keyno, void *target, void *recptr, COUNT siglen) {
  return vexel(337, keyno, target, NULL, recptr, NULL, siglen);
}
VX_API int16_t MIDSET(FILNO keyno, void *recptr, COUNT siglen) {
  return vexel(2356, keyno, recptr, NULL, NULL, NULL, siglen);
}
VX_API int16_t NXTSET(FILNO keyno, void *recptr) {
  return vexel(2351, keyno, recptr, NULL, NULL, NULL, 0);
}
VX_API int16_t PRVSET(FILNO keyno, void *recptr) {
  return vexel(2352, keyno, recptr, NULL, NULL, NULL, 0);
}
VX_API int16_t FRSVSET(FILNO keyno, void *target, void *recptr, COUNT siglen, VRLEN *plen) {
  return vexel(311, keyno, target, NULL, recptr, plen, siglen);
}
VX_API int16_t LSTVSET(FILNO keyno, void *target, void *recptr, COUNT siglen, VRLEN *plen) {
  return vexel(312, keyno, target, NULL, recptr, plen, siglen);
}
VX_API int16_t MIDVSET(FILNO keyno, void *recptr, COUNT siglen, VRLEN *plen) {
  return vexel(2361, keyno, recptr, NULL, NULL, plen, siglen);
}
VX_API int16_t NXTVSET(FILNO keyno, void *recptr, VRLEN *plen) {
  return vexel(2412, keyno, recptr, NULL, NULL, plen, 0);
}
VX_API int16_t PRVVSET(FILNO keyno, void *recptr, VRLEN *plen) {
  return vexel(2413, keyno, recptr, NULL, NULL, plen, 0);
}
VX_API int16_t ALCSET(COUNT numset) { return vexel(8454, numset, NULL, NULL, NULL, NULL, 0); }

VX_API int16_t FRESET(void) {
  vxgvars *g = vxThrdGet();
  if (g) g->sfrschgset = 0;
  return vexel(8459, 0, NULL, NULL, NULL, NULL, 0);
}

VX_API int16_t FRESETN(COUNT setnum) {
  vxgvars *g = vxThrdGet();
  if (g && g->sfrschgset && g->scurchgset == setnum) g->sfrschgset = 0;
  return vexel(8582, setnum, NULL, NULL, NULL, NULL, 0);
}

VX_API int16_t CHGSET(COUNT setnum) {
  vxgvars *g = vxThrdGet();
  if (!g) return 129;
  if (g->sfrschgset && g->scurchgset == setnum) {
    g->suerr_cod = 0, g->sisam_err = 0;
    return 0;
  }
  g->sfrschgset = 1;
  int16_t e = vexel(8455, setnum, NULL, NULL, NULL, NULL, 0);
  if (e) g->sfrschgset = 0;
  else g->scurchgset = setnum;
  return e;
}
