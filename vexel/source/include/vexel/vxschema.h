/* Record schemas of data files: the client's cache of each file's schema
 * map, the field-name list, and storing a schema on the server. */
#ifndef VEXEL_VXSCHEMA_H
#define VEXEL_VXSCHEMA_H

#include <stdint.h>

#include "vexel/vxgvars.h"
#include "vexel/vxifil.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The cached schema of data file datno in the client's order, fetched on
 * first use (the cache owns it until the slot is cleared or a schema is
 * stored); null when the file has none. */
ConvMap *vxlfschget(FILNO datno, vxgvars *instance);
/* A fresh copy of the file's field names (free with free); null when
 * there are none. */
unsigned char *vxgetnames(FILNO datno);
/* Turns the delimited-string blocks of a received map inside the fixed
 * record into fixed strings; 0 or the user error of GETFIL. */
int16_t vxlfschcnv(FILNO datno, ConvMap *pCMap);

/* Stores a definition block (ddefnum 1 a schema, 2 field names) with the
 * alternate number alt. */
int16_t SETDEFBLKX(FILNO datno, defdef *defp, LONG alt);
int16_t SETDEFBLK(FILNO datno, defdef *defp);
/* Stores the schema of numfld fields and then their names (dodaNUM 0 the
 * file's own, 200-299 an alternate); the cached schema is dropped. 0 or
 * the user error (446, 1011, 435, the field-length error). */
int16_t putdodasx(FILNO datno, const DATOBJ *doda, VRLEN numfld, VRLEN dodaNUM);
int16_t putdodanx(FILNO datno, const DATOBJ *doda, VRLEN numfld, VRLEN dodaNUM);
int16_t PUTDODAX(FILNO datno, const DATOBJ *doda, VRLEN numfld, VRLEN dodaNUM);
int16_t PUTDODA(FILNO datno, const DATOBJ *doda, VRLEN numfld);

/* Replaces *poutptr by a copy of value (null stays null), freeing the old
 * text; 0 or 82. */
int32_t cpyoptstrval(const char *value, char **poutptr);
/* Frees p; frees *pp and clears it. */
void mbfree(void *p);
void mbfren(void **pp);

#ifdef __cplusplus
}
#endif
#endif
