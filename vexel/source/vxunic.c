/* The Unicode key request (extended subcode 4): the server turns a field's
 * bytes into the key form of one Unicode segment of an index. */
#include <stdlib.h>
#include <string.h>

#include "internal/vxappx.h"
#include "internal/vxbytes.h"
#include "internal/vxlocal.h"
#include "vexel/vxappx.h"
#include "vexel/vxatrd.h"
#include "vexel/vxext.h"
#include "vexel/vxunic.h"

#define FIXED_DATA 256

VX_API int32_t vxunic(FILNO keyno, int32_t segno, const ConvBlk2 *cp, const unsigned char *recpos,
                      const unsigned char *lstpos, int32_t slen, unsigned char *keytxt,
                      vxgvars *instance) {
  vxgvars *g = instance ? instance : vxThrdGet();
  if (!g) return 129;
  if (!keytxt || slen < 0 || (!recpos && lstpos)) return g->suerr_cod = 540;
  int64_t n = recpos && lstpos >= recpos ? lstpos - recpos + 1 : 0;
  if (n > VXUNIC_MAXDATA) n = VXUNIC_MAXDATA;
  uint16_t len = cp ? cp->len : (uint16_t)slen, kind = cp ? cp->kind : 0;
  uint8_t rep = cp ? cp->repcnt : 0;
  int wide = (g->svxsrbytatr & 0x100) != 0;
  /* the short form holds a kind of one byte */
  if (!wide && kind > 255) return g->suerr_cod = 1011;
  int32_t head = wide ? 8 : 4;
  int32_t size = head + 8 + (n <= FIXED_DATA ? FIXED_DATA : (int32_t)n);
  unsigned char *req = calloc(1, (size_t)size);
  if (!req) return g->suerr_cod = 10;
  memcpy(req, &len, 2);
  if (wide) {
    memcpy(req + 2, &kind, 2);
    req[4] = rep;
  } else {
    req[2] = (unsigned char)kind, req[3] = rep;
  }
  vx_put_le32(req + head, (uint32_t)segno);
  vx_put_le32(req + head + 4, (uint32_t)n);
  if (n) memcpy(req + head + 8, recpos, (size_t)n);
  sepblk b = {0, size, slen, keyno};
  vxSEPLNG(4, &b, req, keytxt);
  free(req);
  return g->suerr_cod;
}
