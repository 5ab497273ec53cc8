/* The key-level calls over the dispatcher: index entries added, loaded
 * and deleted; keys found with their record positions (value calls: the
 * position, 0 when nothing was found, the error in the instance); counts
 * and the current key. A key value has the index's key length. */
#ifndef VEXEL_VXKEYCALL_H
#define VEXEL_VXKEYCALL_H

#include <stdint.h>

#include "vexel/vxifil.h"

#ifdef __cplusplus
extern "C" {
#endif

int16_t ADDKEY(FILNO keyno, void *target, LONG recbyt, COUNT typadd);
int16_t LOADKEY(FILNO keyno, void *target, LONG recbyt, COUNT typadd);
int16_t DELCHK(FILNO keyno, void *target, LONG recbyt);
LONG DELBLD(FILNO keyno, void *target);
LONG EQLKEY(FILNO keyno, void *target);
/* The key found goes to idxval. */
LONG GTEKEY(FILNO keyno, void *target, void *idxval);
LONG GTKEY(FILNO keyno, void *target, void *idxval);
LONG LTKEY(FILNO keyno, void *target, void *idxval);
LONG LTEKEY(FILNO keyno, void *target, void *idxval);
LONG FRSKEY(FILNO keyno, void *idxval);
LONG LSTKEY(FILNO keyno, void *idxval);
LONG NXTKEY(FILNO keyno, void *idxval);
LONG PRVKEY(FILNO keyno, void *idxval);
/* The key offset entries away from target (negative: before it). */
LONG ORDKEY(FILNO keyno, void *target, LONG offset, void *idxval);
LONG FRCKEY(FILNO keyno, void *idxval, COUNT fractal);
LONG IDXENT(FILNO keyno);
LONG vxDISTINCTest(FILNO keyno);
LONG vxDISTINCTset(FILNO keyno, COUNT action);
/* The current key into idxval: idxval and its length, or null. */
void *GETCURK(FILNO keyno, void *idxval, VRLEN *plen);
void *GETCURKL(FILNO keyno, void *idxval);
/* The alternate collating sequence of an index: 256 values. */
int16_t SETALTSEQ(FILNO keyno, COUNT *altseq);
int16_t GETALTSEQ(FILNO keyno, COUNT *altseq);
/* The pad bytes of a file (2 bytes). */
int16_t SETVARBYTS(FILNO filno, const unsigned char *pvbyte);

/* Removes index keyno from its data file. */
int16_t vxDROPIDX(FILNO keyno);

#ifdef __cplusplus
}
#endif
#endif
