/* The Unicode key request: a field's bytes turned by the server into the
 * key form of one Unicode segment. */
#ifndef VEXEL_VXUNIC_H
#define VEXEL_VXUNIC_H

#include <stdint.h>

#include "vexel/vxgvars.h"
#include "vexel/vxifil.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The most bytes of a field one request carries. */
#define VXUNIC_MAXDATA 16384

/* The bytes from recpos to lstpos (at most VXUNIC_MAXDATA) of a field
 * described by cp (its length, kind and repeat count; null: a plain field
 * of slen bytes) turned into slen key bytes at keytxt for segment segno of
 * index keyno. The conversion block travels in the server's form: six
 * bytes when its attributes have 0x100, else four (1011 for a kind above
 * 255). 0, or the engine error (10 without memory, 540 bad arguments). */
int32_t vxunic(FILNO keyno, int32_t segno, const ConvBlk2 *cp, const unsigned char *recpos,
               const unsigned char *lstpos, int32_t slen, unsigned char *keytxt,
               vxgvars *instance);

#ifdef __cplusplus
}
#endif

#endif
