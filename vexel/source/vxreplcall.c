/* The engine calls the apply side needs that the library lacked: the
 * data file delete, PUTIFILX8, the identity field's attribute word and
 * the schema change (its descriptor is packed by the extended call's
 * request writer, vxreplxcall.c). */
#include <stddef.h>

#include "internal/vxfile.h"
#include "internal/vxlocal.h"
#include "vexel/vxappx.h"
#include "vexel/vxatrd.h"
#include "vexel/vxblock.h"
#include "vexel/vxext.h"
#include "vexel/vxreplcall.h"

VX_API int16_t DELFIL(FILNO filno) { return vexel(3, filno, NULL, NULL, NULL, NULL, 0); }

VX_API int16_t PUTIFILX8(IFIL *ifilptr, const char *dataextn, const char *indxextn, const char *fileword,
                         XCREblk *pxcreblk) {
  return callifil8(8548, ifilptr, dataextn, indxextn, fileword, 0, NULL, pxcreblk);
}

VX_API int32_t xtdatrIDfield(int32_t datno, int32_t xtdatr) {
  sepblk b = {0, xtdatr, 0, datno};
  return vxSEPLNG(56, &b, NULL, NULL);
}

VX_API int32_t vxAlterSchema(int32_t datno, RCDSC *precdsc) {
  if (!precdsc) return 540;
  sepblk b = {0, 0, 0, datno};
  return vxSEPLNG(64, &b, precdsc, NULL);
}
