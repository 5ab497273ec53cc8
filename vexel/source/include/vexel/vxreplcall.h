/* Engine calls the replication apply side carries out on a target: a
 * data file deleted, a definition stored with its data file, an identity
 * field's attributes, a schema change. */
#ifndef VEXEL_VXREPLCALL_H
#define VEXEL_VXREPLCALL_H

#include <stdint.h>

#include "vexel/vxifil.h"
#include "vexel/vxrplpay.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Deletes the open data file filno (function 3). */
int16_t DELFIL(FILNO filno);
/* Stores ifilptr as a resource of its data file (function 8548). */
int16_t PUTIFILX8(IFIL *ifilptr, const char *dataextn, const char *indxextn, const char *fileword,
                  XCREblk *pxcreblk);
/* Sets the attribute word of datno's identity field; -1 on failure (the
 * user error in the instance). */
int32_t xtdatrIDfield(int32_t datno, int32_t xtdatr);
/* Changes datno's record schema by the descriptor; 540 for a null one. */
int32_t vxAlterSchema(int32_t datno, RCDSC *precdsc);

#ifdef __cplusplus
}
#endif
#endif
