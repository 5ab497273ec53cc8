/* Message wrapping with the logon key, and the settings-file scramble and
 * its writer. */
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "internal/vxlocal.h"
#include "internal/vxsettings.h"
#include "vexel/vxcipher.h"
#include "vexel/vxncmo.h"

/* The scramble key: any fixed words, shared by writer and reader. */
static const uint32_t scramble_key[4] = {0x5a3c96e1u, 0x0f1e2d3cu, 0xa55ac33cu, 0x7e81b24du};

const uint32_t vx_settings_marker = 0x56584c53u;

VX_API void vxncmo_vxenc(void *dp, int32_t len) {
  unsigned char *p = dp;
  const unsigned char *kb = (const unsigned char *)scramble_key;
  if (!p || len <= 0) return;
  if (len < 5) {
    for (int32_t i = 0; i < len; i++) p[i] ^= kb[i];
    return;
  }
  int32_t a = (int32_t)((4 - ((uintptr_t)p & 3)) & 3), i = 0;
  for (; i < a; i++) p[i] ^= kb[i];
  for (; i + 4 <= len; i += 4) {
    uint32_t w;
    memcpy(&w, p + i, 4);
    w ^= scramble_key[a];
    memcpy(p + i, &w, 4);
  }
  for (int32_t k = 0; i < len; i++, k++) p[i] ^= kb[4 * a + k];
}

VX_API void vxCommEnc(void *m1, int32_t l1, void *m2, int32_t l2) {
  vxncmo_vxenc(m1, l1);
  if (l2) vxncmo_vxenc(m2, l2);
}
VX_API void vxCommDec(void *m1, int32_t l1, void *m2, int32_t l2) { vxCommEnc(m1, l1, m2, l2); }

VX_API int16_t encmsgbuf(const char *buf, int32_t mode, int32_t bufsiz, char **poutbuf,
                         int32_t *poutlen, vxgvars *gv) {
  if (!gv) return 516;
  if (!poutbuf || !poutlen) return 540;
  if (!(gv->svxsrbytatr & 0x8)) return 962;
  if (bufsiz < 0) bufsiz = 0;
  if (mode == 0) {
    char *out = malloc((size_t)bufsiz + 1);
    if (!out) return 82;
    out[0] = 1;
    if (bufsiz) memcpy(out + 1, buf, (size_t)bufsiz);
    *poutbuf = out;
    *poutlen = bufsiz + 1;
    return 0;
  }
  int32_t blocks = (bufsiz + 15) / 16, len = 16 * blocks + 49;
  unsigned char *out = malloc((size_t)len);
  PXDCTX *cx = malloc(sizeof *cx);
  MD5CTX *md = malloc(sizeof *md);
  if (!out || !cx || !md) {
    free(out), free(cx), free(md);
    return 82;
  }
  out[0] = 2;
  memcpy(out + 1, gv->svxurn, 32);
  int16_t rc = 0;
  if (PXDInit(cx, CIPHER_AES, CIPHER_OPENSSL | CIPHER_CBC, gv->svxuhp, 32, NULL, 0) != 0) rc = 606;
  MD5Init(md);
  unsigned char *o = out + 33;
  for (int32_t b = 0; !rc && b < blocks; b++, o += 16) {
    int32_t n = bufsiz - 16 * b < 16 ? bufsiz - 16 * b : 16;
    memset(o, 0, 16);
    memcpy(o, buf + 16 * b, (size_t)n);
    MD5Update(md, o, 16);
    if (PXDEncrypt(cx, o, 16) != 0) rc = 606;
  }
  if (!rc) {
    MD5Final(o, md);
    if (PXDEncrypt(cx, o, 16) != 0) rc = 606;
  }
  PXDFinal(cx);
  vx_wipe(md, sizeof *md);
  free(cx), free(md);
  if (rc) {
    free(out);
    return rc;
  }
  *poutbuf = (char *)out;
  *poutlen = len;
  return 0;
}

static void msg(char *buf, int32_t len, const char *fmt, ...) {
  if (!buf || len <= 0) return;
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, (size_t)len, fmt, ap);
  va_end(ap);
}

VX_API int32_t vxCreateAuthFile(const char *sn, char *outfile, int32_t outsiz, char *errbuf,
                                int32_t errbuflen) {
  FILE *f = fopen(sn, "rb");
  if (!f) {
    msg(errbuf, errbuflen, "could not open script file %s: system error code %d", sn, errno);
    return 12;
  }
  long L = fseek(f, 0, SEEK_END) == 0 ? ftell(f) : -1;
  if (L < 0 || fseek(f, 0, SEEK_SET) != 0) {
    msg(errbuf, errbuflen, "could not get script file length: system error code %d", errno);
    fclose(f);
    return 35;
  }
  unsigned char *data = malloc((size_t)L + 4);
  if (!data) {
    msg(errbuf, errbuflen, "could not allocate buffer");
    fclose(f);
    return 10;
  }
  if (fread(data, 1, (size_t)L, f) != (size_t)L) {
    msg(errbuf, errbuflen, "could not read script %s: system error code %d", sn, errno);
    fclose(f);
    free(data);
    return 36;
  }
  fclose(f);
  size_t stem = strcspn(sn, ".");
  char *name = malloc(stem + 5);
  if (!name) {
    msg(errbuf, errbuflen, "could not allocate buffer");
    free(data);
    return 10;
  }
  memcpy(name, sn, stem);
  memcpy(name + stem, ".set", 5);
  /* The marker, its bytes in the reverse of the client's order. */
  for (int i = 0; i < 4; i++) data[L + i] = (unsigned char)(vx_settings_marker >> (8 * i));
  for (int i = 0; i < 2; i++) {
    unsigned char t = data[L + i];
    data[L + i] = data[L + 3 - i];
    data[L + 3 - i] = t;
  }
  vxCommEnc(data, (int32_t)(L + 4), NULL, 0);
  int32_t rc = 0;
  FILE *o = fopen(name, "wb");
  if (!o) {
    msg(errbuf, errbuflen, "could not create special script file %s: system error code %d", name, errno);
    rc = 17;
  } else {
    if (fwrite(data, 1, (size_t)L + 4, o) != (size_t)L + 4) {
      msg(errbuf, errbuflen, "could not write special script file %s: system error code %d", name, errno);
      rc = 37;
    }
    if (fclose(o) != 0 && !rc) {
      msg(errbuf, errbuflen, "could not write special script file %s: system error code %d", name, errno);
      rc = 37;
    }
  }
  if (!rc) {
    if (!outfile || strlen(name) + 1 > (size_t)(outsiz > 0 ? outsiz : 0)) {
      msg(errbuf, errbuflen, "output buffer too small");
      rc = 153;
    } else {
      memcpy(outfile, name, strlen(name) + 1);
    }
  }
  vx_wipe(data, (size_t)L + 4);
  free(data);
  free(name);
  return rc;
}
