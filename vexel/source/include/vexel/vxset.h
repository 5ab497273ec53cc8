/* Key-prefix sets: the records of an index whose keys share their first
 * siglen bytes with a target, read first, last, middle, next and
 * previous; the set buffers and the current set. Results are engine
 * errors; the variable-length forms take the buffer size in *plen and
 * give back the record length. */
#ifndef VEXEL_VXSET_H
#define VEXEL_VXSET_H

#include <stdint.h>

#include "vexel/vxifil.h"

#ifdef __cplusplus
extern "C" {
#endif

int16_t FRSSET(FILNO keyno, void *target, void *recptr, COUNT siglen);
int16_t LSTSET(FILNO keyno, void *target, void *recptr, COUNT siglen);
int16_t MIDSET(FILNO keyno, void *recptr, COUNT siglen);
int16_t NXTSET(FILNO keyno, void *recptr);
int16_t PRVSET(FILNO keyno, void *recptr);
int16_t FRSVSET(FILNO keyno, void *target, void *recptr, COUNT siglen, VRLEN *plen);
int16_t LSTVSET(FILNO keyno, void *target, void *recptr, COUNT siglen, VRLEN *plen);
int16_t MIDVSET(FILNO keyno, void *recptr, COUNT siglen, VRLEN *plen);
int16_t NXTVSET(FILNO keyno, void *recptr, VRLEN *plen);
int16_t PRVVSET(FILNO keyno, void *recptr, VRLEN *plen);
int16_t ALCSET(COUNT numset);
int16_t FRESET(void);
int16_t FRESETN(COUNT setnum);
/* The set asked for again while current: 0 without a request. */
int16_t CHGSET(COUNT setnum);

#ifdef __cplusplus
}
#endif
#endif
