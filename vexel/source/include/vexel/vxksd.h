/* Extended key-segment definitions: read from the server (GETKSEGDEF)
 * and cached per index (GETKSEGDEFwrap), the JSON path of a definition
 * of kseg_type 3 parsed with it; released with vxputxksd(ary). */
#ifndef VEXEL_VXKSD_H
#define VEXEL_VXKSD_H

#include <stdint.h>

#include "vexel/vxifil.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The definition of segment segno of filno into pkdef (64 bytes, or
 * kseg_ssiz for kseg_type 3): 0, or the error negated (-153 for a block
 * too small, the size needed then in kseg_rsv1). The definition is also
 * kept in the index's cache. */
LONG GETKSEGDEF(FILNO filno, int32_t segno, keysegdef *pkdef);
/* The cached definition (fetched on a miss) in *ppkdef; it stays the
 * cache's. 540, 22 (keyno), 749 (segno below 0 or from 32), 82, or the
 * server's error. */
int16_t GETKSEGDEFwrap(FILNO keyno, int32_t segno, keysegdef **ppkdef);
/* Frees one cached definition (and its parsed JSON path) and clears the
 * reference; every one of an array of *pnxksd, the array, and the count. */
void vxputxksd(keysegdef **ppxksd);
void vxputxksdary(keysegdef ***ppxksd, int32_t *pnxksd);

#ifdef __cplusplus
}
#endif

#endif
