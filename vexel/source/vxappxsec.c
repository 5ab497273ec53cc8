/* Security settings and superfiles: SECURITY with the packing of its
 * messages, GETMNAME, GETNAM, CREDATX8 and the create block it sends. */
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "internal/vxappx.h"
#include "internal/vxlocal.h"
#include "vexel/vxappx.h"
#include "vexel/vxatrd.h"
#include "vexel/vxbatch.h"
#include "vexel/vxcrt.h"
#include "vexel/vxncmo.h"
#include "vexel/vxsec.h"

#define FN_SECURITY 9294
#define FN_GETMNAME 3146
#define FN_GETNAM 11339
#define FN_CREDATX8 8332

_Static_assert(sizeof(creblk) == 380, "creblk");
_Static_assert(offsetof(creblk, permmask) == 12 && offsetof(creblk, groupid) == 16 &&
                   offsetof(creblk, fileword) == 48 && offsetof(creblk, filename) == 58 &&
                   offsetof(creblk, xcreblk) == 316,
               "creblk layout");

VX_API int16_t SECURITY(FILNO filno, void *bufptr, VRLEN bufsiz, COUNT mode) {
  int32_t sz = bufptr && bufsiz > 0 ? bufsiz : 0;
  return vexel(FN_SECURITY, filno, bufptr, NULL, NULL, &sz, mode);
}

VX_API int16_t GETMNAME(FILNO filno, char *nambuf, VRLEN buflen, COUNT memberNo) {
  if (!nambuf || buflen < 1) return 540;
  int32_t sz = buflen;
  nambuf[0] = 0;
  int16_t err = vexel(FN_GETMNAME, filno, nambuf, NULL, NULL, &sz, memberNo);
  nambuf[buflen - 1] = 0;
  return err;
}

VX_API int16_t GETNAM(FILNO filno, char *nambuf, VRLEN buflen, COUNT mode) {
  if (!nambuf || buflen < 1) return 540;
  int32_t sz = buflen;
  nambuf[0] = 0;
  int16_t err = vexel(FN_GETNAM, filno, nambuf, NULL, NULL, &sz, mode);
  /* the numeric modes' values fill the buffer: no terminator over them */
  if (mode != 136 && mode != 137) nambuf[buflen - 1] = 0;
  return err;
}

VX_API int16_t CREDATX8(FILNO datno, const char *filnam, UCOUNT datlen, UCOUNT xtdsiz, COUNT filmod,
                        LONG permmask, const char *groupid, const char *fileword,
                        XCREblk *pxcreblk) {
  creblk b;
  memset(&b, 0, sizeof b);
  b.length = datlen, b.extdsize = xtdsiz, b.filemode = filmod, b.permmask = permmask;
  cpynbuf(b.groupid, groupid, sizeof b.groupid);
  cpynbuf(b.fileword, fileword, sizeof b.fileword);
  cpynbuf(b.filename, filnam, sizeof b.filename);
  if (!pxcreblk) b.xcreblk.x8mode = 2;
  else if (pxcreblk == (XCREblk *)1) b.xcreblk.x8mode = 0x10000;
  else {
    b.xcreblk = *pxcreblk;
    if (!(b.xcreblk.x8mode & 0x10000)) b.xcreblk.x8mode |= 2;
  }
  int16_t err = vexel(FN_CREDATX8, datno, &b, NULL, NULL, NULL, 0);
  vx_wipe(b.fileword, sizeof b.fileword);
  return err;
}

VX_API int16_t CREDATX(FILNO datno, const char *filnam, UCOUNT datlen, UCOUNT xtdsiz, COUNT filmod,
                       LONG permmask, const char *groupid, const char *fileword) {
  return CREDATX8(datno, filnam, datlen, xtdsiz, filmod, permmask, groupid, fileword, (XCREblk *)1);
}

VX_API int16_t CREDAT(FILNO datno, const char *filnam, UCOUNT datlen, UCOUNT xtdsiz, COUNT filmod) {
  return CREDATX(datno, filnam, datlen, xtdsiz, filmod, 0, NULL, NULL);
}

/* The bytes after the terminated text at the start of a buffer of len
 * bytes; -1 when the text does not end inside it. */
static int32_t after_text(const unsigned char *p, int32_t len) {
  const unsigned char *z = memchr(p, 0, (size_t)len);
  return z ? (int32_t)(z - p) + 1 : -1;
}

/* Whether the byte-order conversion of a message of mode m stays inside
 * its len bytes. */
static int secbuf_fits(int32_t m, const unsigned char *p, int32_t len) {
  int32_t need = 0, t;
  switch (m) {
  case 13: need = 256 + 60; break;
  case 14: case 15: need = 8; break;
  case 18: case 23:
    t = after_text(p, len);
    need = t < 0 ? len + 1 : t + 8;
    break;
  case 19: need = 42 + 60; break;
  case 20: need = 34 + 12; break;
  case 21: need = 4; break;
  case 24: need = 8; break;
  case 25: case 26:
    t = after_text(p, len);
    need = t < 0 ? len + 1 : t + 4;
    break;
  default: break;
  }
  return need <= len;
}

int16_t vx_pack_security(vxgvars *g, reqpb *pb, void *ptr1, vxpieces *pc) {
  int32_t m = pb->pbmd, len = pb->pbsz > 0 ? pb->pbsz : 0;
  if (m >= 13 && m <= 23 && g->svxsrvver > -9) {
    g->sisam_err = 925;
    return 925;
  }
  if (len && !ptr1) return 540;
  /* Conversions and the wrapping work in a copy, so the caller's buffer
   * stays as it was. */
  unsigned char *c = malloc((size_t)len + 1);
  if (!c) return 82;
  if (len) memcpy(c, ptr1, (size_t)len);
  if (vx_order_differs(g) && len) {
    if (m == 3) {
      int32_t t = after_text(c, len);
      if (t >= 0 && t + 4 <= len) revobj(c + t, 4);
    } else if (m == 5 || m == 7 || m == 8) {
      revobj(c, len);
    } else if (m >= 13 && m <= 26) {
      if (!secbuf_fits(m, c, len)) {
        free(c);
        return 749;
      }
      revsecbuf(m, c);
    }
  }
  if (m == 1 || m == 13 || m == 17 || m == 24 || m == 27) {
    char *out = NULL;
    int32_t olen = 0;
    int16_t e = encmsgbuf((const char *)c, 1, len, &out, &olen, g);
    vx_wipe(c, (size_t)len);
    free(c);
    if (e) return e;
    pc->scratch = out;
    pc->ref[0] = (unsigned char *)out, pc->len[0] = olen;
    pb->pbsz = olen;
    return 0;
  }
  pc->scratch = c;
  pc->ref[0] = c, pc->len[0] = len;
  return 0;
}

int16_t vx_pack_creblk(vxgvars *g, void *ptr1, vxpieces *pc) {
  if (!ptr1) return 540;
  unsigned char b[380];
  memcpy(b, ptr1, sizeof b);
  uint32_t x8mode;
  memcpy(&x8mode, b + 316, 4);
  if (!g->svxhugflg && x8mode != 0x10000) {
    vx_wipe(b, sizeof b);
    return 454;
  }
  if (vx_order_differs(g)) {
    revbyt(b, 6);          /* the six 16-bit numbers */
    revobj(b + 12, 4);     /* permmask */
    revlng(b + 316, 16);   /* the extended create block */
  }
  char *out = NULL;
  int32_t olen = 0;
  int16_t e = encmsgbuf((const char *)b, b[48] ? 1 : 0, 380, &out, &olen, g);
  vx_wipe(b, sizeof b);
  if (e) return e;
  pc->scratch = out;
  pc->ref[0] = (unsigned char *)out, pc->len[0] = olen;
  return 0;
}
