/* The key and initial vector an AES context keeps, checked the same way by
 * each cipher back end (the TLS library's on Linux, libgcrypt's on Windows). */
#ifndef VEXEL_INTERNAL_VXAESKEY_H
#define VEXEL_INTERNAL_VXAESKEY_H

#include <string.h>

#include "vexel/vxcipher.h"

/* keylen is 16, 24 or 32 (the caller checked it); GCM takes an initial
 * vector of up to 16 bytes, the other modes exactly 16 (more is cut). */
static inline int32_t vx_aes_keep_key_iv(PXDCTX *c, const unsigned char *key, int32_t keylen,
                                         const unsigned char *iv, int32_t ivlen) {
  memcpy(c->context.osl.key, key, (size_t)keylen);
  c->context.osl.keylen = keylen;
  if (!iv || ivlen == 0) return CIPHER_OK;
  if (c->mode == CIPHER_GCM) {
    if (ivlen > 16) return CIPHER_INVIVLEN;
    memcpy(c->iv, iv, (size_t)ivlen);
    return CIPHER_OK;
  }
  if (ivlen < 16) return CIPHER_INVIVLEN;
  memcpy(c->iv, iv, 16);
  return CIPHER_OK;
}

#endif
