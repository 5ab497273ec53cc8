/* AES through the TLS library's cipher interface: ECB, CBC, OFB and GCM
 * (GCM without additional data, its tag neither given nor checked). */
#include <openssl/evp.h>
#include <string.h>

#include "internal/vxaeskey.h"
#include "internal/vxlocal.h"
#include "vexel/vxcipher.h"


/* The mode is used directly as the column, so the mode constants must keep the order of the table.
   NULL stands for a bad key length as well as a bad mode. */
static const EVP_CIPHER *choose(int32_t keylen, int32_t mode) {
  static const EVP_CIPHER *(*const table[3][4])(void) = {
      {EVP_aes_128_ecb, EVP_aes_128_cbc, EVP_aes_128_ofb, EVP_aes_128_gcm},
      {EVP_aes_192_ecb, EVP_aes_192_cbc, EVP_aes_192_ofb, EVP_aes_192_gcm},
      {EVP_aes_256_ecb, EVP_aes_256_cbc, EVP_aes_256_ofb, EVP_aes_256_gcm}};
  int k = keylen == 16 ? 0 : keylen == 24 ? 1 : keylen == 32 ? 2 : -1;
  if (k < 0 || mode < 0 || mode > 3) return NULL;
  return table[k][mode]();
}

VX_API int32_t vxOpenSSLInit(PXDCTX *c, const unsigned char *key, int32_t keylen,
                             const unsigned char *iv, int32_t ivlen) {
  /* PXDInit relies on this exact code: it takes it as the sign to go on with a built-in core,
     while any other result is returned to its caller. */
  if (c->type != CIPHER_AES) return CIPHER_INVTYPE;
  c->block = 4;
  const EVP_CIPHER *cipher = choose(keylen, c->mode);
  if (!cipher) return CIPHER_INVKEYLEN;
  c->context.osl.cipher = cipher;
  return vx_aes_keep_key_iv(c, key, keylen, iv, ivlen);
}

/* The library context is made on the first conversion, and that call's enc fixes its direction.
   Later calls reuse it, and a nonzero ivlen tells them that PXDResetIV has left a new vector to
   load. */
static int32_t ready(PXDCTX *c, int enc) {
  EVPCTX *o = &c->context.osl;
  if (o->ctx) {
    if (c->ivlen) {
      if (c->ivlen < EVP_CIPHER_CTX_get_iv_length(o->ctx)) return CIPHER_INVIVLEN;
      /* Null cipher and key keep the ones already set, and -1 keeps the direction; only the vector
         changes. */
      if (!EVP_CipherInit_ex(o->ctx, NULL, NULL, NULL, (const unsigned char *)c->iv, -1))
        return CIPHER_OSSLERR;
      c->ivlen = 0;
    }
    return CIPHER_OK;
  }
  EVP_CIPHER_CTX *x = EVP_CIPHER_CTX_new();
  if (!x) return CIPHER_NOMEMORY;
  int32_t rc = CIPHER_OK;
  /* Initialised in two steps because the key length has to be set after the cipher is known and
     before the key is read. */
  if (!EVP_CipherInit_ex(x, o->cipher, NULL, NULL, NULL, enc)) rc = CIPHER_OSSLERR;
  else if (o->keylen && !EVP_CIPHER_CTX_set_key_length(x, o->keylen)) rc = CIPHER_INVKEYLEN;
  else if (!EVP_CipherInit_ex(x, NULL, NULL, o->key, (const unsigned char *)c->iv, enc))
    rc = CIPHER_OSSLERR;
  if (rc) {
    EVP_CIPHER_CTX_free(x);
    return rc;
  }
  /* With padding on, decryption would hold back the last block and the final step would expect pad
     bytes, so the in-place copy would come up short. */
  EVP_CIPHER_CTX_set_padding(x, 0);
  c->ivlen = 0;
  o->ctx = x;
  return CIPHER_OK;
}

VX_API int32_t vxOpenSSLConvertBlock(EVPCTX *o, unsigned char *data, int32_t size) {
  EVP_CIPHER_CTX *x = o->ctx;
  int bs = EVP_CIPHER_CTX_get_block_size(x);
  /* OFB and GCM report a block size of 1 and take any length; ECB and CBC need whole blocks. */
  if (bs > 1 && size % bs) return CIPHER_INVBLOCKLEN;
  for (int32_t off = 0; off < size;) {
    /* 2048 is a multiple of 16, so in ECB and CBC each piece gives as many bytes as it takes and
       the copy back stays in step. A size of 4112 goes as 2048, 2048 and 16. */
    int piece = size - off > 2048 ? 2048 : size - off, outl = 0;
    if (!EVP_CipherUpdate(x, o->outbuf, &outl, data + off, piece)) return CIPHER_OSSLERR;
    memcpy(data + off, o->outbuf, (size_t)outl);
    off += piece;
  }
  /* GCM runs without its tag: its final step would make or check one. */
  if (EVP_CIPHER_CTX_get_mode(x) == EVP_CIPH_GCM_MODE) return CIPHER_OK;
  int fl = 0;
  /* Whole blocks and no padding: the final step gives no bytes. */
  if (!EVP_CipherFinal_ex(x, o->outbuf, &fl)) return CIPHER_OSSLERR;
  return CIPHER_OK;
}

VX_API int32_t vxOpenSSLEncrypt(PXDCTX *c, unsigned char *data, int32_t size) {
  if (c->mode == CIPHER_GCM && c->type != CIPHER_AES) return CIPHER_INVMODE;
  int32_t rc = ready(c, 1);
  return rc ? rc : vxOpenSSLConvertBlock(&c->context.osl, data, size);
}

VX_API int32_t vxOpenSSLDecrypt(PXDCTX *c, unsigned char *data, int32_t size) {
  int32_t rc = ready(c, 0);
  return rc ? rc : vxOpenSSLConvertBlock(&c->context.osl, data, size);
}

VX_API int32_t vxOpenSSLFinal(PXDCTX *c) {
  if (c && c->context.osl.ctx) {
    EVP_CIPHER_CTX_free(c->context.osl.ctx);
    /* Clearing the pointer makes a second call harmless and lets ready build a new context. */
    c->context.osl.ctx = NULL;
  }
  return 0;
}
