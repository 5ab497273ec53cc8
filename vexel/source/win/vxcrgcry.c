/* The Windows build's AES of the cipher interface, over libgcrypt in place
 * of the TLS library: ECB, CBC, OFB and GCM (GCM without additional data,
 * its tag neither given nor checked), the same entry points and results
 * as the Linux unit. */
#include <gcrypt.h>
#include <string.h>

#include "internal/vxaeskey.h"
#include "internal/vxlocal.h"
#include "vexel/vxcipher.h"

static int algo_of(int32_t keylen) {
  return keylen == 16 ? GCRY_CIPHER_AES128 : keylen == 24 ? GCRY_CIPHER_AES192 : keylen == 32 ? GCRY_CIPHER_AES256 : 0;
}

static int mode_of(int32_t mode) {
  static const int table[4] = {GCRY_CIPHER_MODE_ECB, GCRY_CIPHER_MODE_CBC, GCRY_CIPHER_MODE_OFB,
                               GCRY_CIPHER_MODE_GCM};
  return mode >= 0 && mode <= 3 ? table[mode] : 0;
}

VX_API int32_t vxOpenSSLInit(PXDCTX *c, const unsigned char *key, int32_t keylen, const unsigned char *iv,
                             int32_t ivlen) {
  if (c->type != CIPHER_AES) return CIPHER_INVTYPE;
  c->block = 4;
  if (!algo_of(keylen) || !mode_of(c->mode)) return CIPHER_INVKEYLEN;
  c->context.osl.cipher = NULL;
  return vx_aes_keep_key_iv(c, key, keylen, iv, ivlen);
}

/* The context is made at the first conversion with the key and the
 * vector; a vector set later (c->ivlen) restarts it. GCM takes the
 * 12-byte nonce the Linux unit's default vector length gives. */
static int32_t ready(PXDCTX *c) {
  EVPCTX *o = &c->context.osl;
  static int started = 0;
  if (!started) {
    if (!gcry_check_version(GCRYPT_VERSION)) return CIPHER_OSSLERR;
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    started = 1;
  }
  const size_t ivn = c->mode == CIPHER_GCM ? 12 : 16;
  if (o->ctx) {
    if (c->ivlen) {
      if ((size_t)c->ivlen < ivn) return CIPHER_INVIVLEN;
      if (gcry_cipher_setiv((gcry_cipher_hd_t)o->ctx, c->iv, ivn)) return CIPHER_OSSLERR;
      c->ivlen = 0;
    }
    return CIPHER_OK;
  }
  gcry_cipher_hd_t h;
  if (gcry_cipher_open(&h, algo_of(o->keylen), mode_of(c->mode), 0)) return CIPHER_NOMEMORY;
  if (gcry_cipher_setkey(h, o->key, (size_t)o->keylen) ||
      (c->mode != CIPHER_ECB && gcry_cipher_setiv(h, c->iv, ivn))) {
    gcry_cipher_close(h);
    return CIPHER_OSSLERR;
  }
  c->ivlen = 0;
  o->ctx = h;
  return CIPHER_OK;
}

static int32_t convert(PXDCTX *c, unsigned char *data, int32_t size, int enc) {
  int32_t rc = ready(c);
  if (rc) return rc;
  if ((c->mode == CIPHER_ECB || c->mode == CIPHER_CBC) && size % 16) return CIPHER_INVBLOCKLEN;
  gcry_cipher_hd_t h = (gcry_cipher_hd_t)c->context.osl.ctx;
  gcry_error_t e = enc ? gcry_cipher_encrypt(h, data, (size_t)size, NULL, 0)
                       : gcry_cipher_decrypt(h, data, (size_t)size, NULL, 0);
  return e ? CIPHER_OSSLERR : CIPHER_OK;
}

VX_API int32_t vxOpenSSLEncrypt(PXDCTX *c, unsigned char *data, int32_t size) {
  if (c->mode == CIPHER_GCM && c->type != CIPHER_AES) return CIPHER_INVMODE;
  return convert(c, data, size, 1);
}

VX_API int32_t vxOpenSSLDecrypt(PXDCTX *c, unsigned char *data, int32_t size) { return convert(c, data, size, 0); }

VX_API int32_t vxOpenSSLFinal(PXDCTX *c) {
  if (c && c->context.osl.ctx) {
    gcry_cipher_close((gcry_cipher_hd_t)c->context.osl.ctx);
    c->context.osl.ctx = NULL;
  }
  return 0;
}
