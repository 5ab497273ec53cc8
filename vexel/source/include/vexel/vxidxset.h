/* Indexes added to an open data file (lasting or temporary) and built
 * again, and the single-file creates with their create blocks. */
#ifndef VEXEL_VXIDXSET_H
#define VEXEL_VXIDXSET_H

#include <stdint.h>

#include "vexel/vxifil.h"
/* TMPIIDXX8 and TMPIIDXX are declared with the file-set calls, CREDATX8
 * and its short forms with the create block they send. */
#include "vexel/vxfile.h"
#include "vexel/vxsec.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The indexes of ifilptr added for good to its open data file dfilno; the
 * first new index's number comes back in tfilno. A definition is sent
 * with an empty file name. pxcreblk: (XCREblk *)1 the default blocks. */
int16_t PRMIIDX8(IFIL *ifilptr, XCREblk *pxcreblk);
int16_t PRMIIDX(IFIL *ifilptr);
/* Builds the indexes of the open data file dfilno again. */
int16_t RBLIIDX(IFIL *ifilptr);

/* One index file or member created alone (the create block of vxsec.h,
 * the extended block at its end: pxcreblk null a zero block of mode 2,
 * (XCREblk *)1 one of mode 0x10000, else a copy whose mode gets 2 unless
 * it has 0x10000). */
int16_t CREIDXX8(FILNO keyno, const char *filnam, COUNT keylen, COUNT keytyp, COUNT keydup,
                 COUNT nomemb, UCOUNT xtdsiz, COUNT filmod, LONG permmask, const char *groupid,
                 const char *fileword, const XCREblk *pxcreblk);
int16_t CREIDXX(FILNO keyno, const char *filnam, COUNT keylen, COUNT keytyp, COUNT keydup,
                COUNT nomemb, UCOUNT xtdsiz, COUNT filmod, LONG permmask, const char *groupid,
                const char *fileword);
int16_t CREIDX(FILNO keyno, const char *filnam, COUNT keylen, COUNT keytyp, COUNT keydup,
               COUNT nomemb, UCOUNT xtdsiz, COUNT filmod);
int16_t CREMEM(FILNO keyno, COUNT keylen, COUNT keytyp, COUNT keydup, COUNT membno);

#ifdef __cplusplus
}
#endif

#endif
