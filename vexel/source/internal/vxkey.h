/* Key assembly over a segment list the caller holds (the part of it that
 * needs no local file description). */
#ifndef VEXEL_INTERNAL_VXKEY_H
#define VEXEL_INTERNAL_VXKEY_H

#include "vexel/vxifil.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Assembles a key from a record by an index's segment list (word 0 key
 * attributes, word 1 fill character, segments from word 3 as offset,
 * length, mode, ended by an offset of -1): the key length, 0 for no key
 * or an error (*perr), -2 / -3 for a partial / missing key with pflag 1.
 * Fixed-offset segments only: schema, variable-field and serial-map
 * segments give 446. */
int32_t vxasskeyseg(const COUNT *seglst, const ConvMap *mp, const unsigned char *recptr,
                    unsigned char *txt, int32_t txtlen, int32_t datlen, int32_t pflag,
                    int32_t *perr);

/* The parsed JSON path of a key-segment definition, kept in kseg_rsv1
 * (low word) and kseg_rsv2 (high word); null when it has none. */
struct jsnkdsw;
struct jsnkdsw *vxjsnkeydef(const keysegdef *pkdef);
void vxjsnsetkeydef(keysegdef *pkdef, struct jsnkdsw *p);

#ifdef __cplusplus
}
#endif
#endif
