/* The cipher-context layer: type and mode checks, word order, and the ECB,
 * CBC and OFB modes over the built-in cores. */
#include <string.h>

#include "internal/vxlocal.h"
#include "vexel/vxcipher.h"

#define ATTR_RAW 0x1u
#define ATTR_OSSL 0x2u

/* size counts words, not bytes. The last four bytes become the first word, read big-endian: bytes
   00 to 0f give dw[0] = 0x0c0d0e0f and dw[3] = 0x00010203. _unpack32 is the exact inverse. */
VX_API void _pack32(const unsigned char *data, uint32_t *dw, int32_t size) {
  for (int32_t k = 0; k < size; k++) {
    const unsigned char *b = data + 4 * (size - 1 - k);
    dw[k] = (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3];
  }
}

VX_API void _unpack32(const uint32_t *dw, int32_t size, unsigned char *data) {
  for (int32_t k = 0; k < size; k++) {
    unsigned char *b = data + 4 * (size - 1 - k);
    b[0] = (unsigned char)(dw[k] >> 24), b[1] = (unsigned char)(dw[k] >> 16);
    b[2] = (unsigned char)(dw[k] >> 8), b[3] = (unsigned char)dw[k];
  }
}

/* Needs attr and block to be set already. Raw contexts copy the bytes as they lie; the others go
   through the reversed packed order. */
static void load(const PXDCTX *c, const unsigned char *b, uint32_t *w) {
  if (c->attr & ATTR_RAW) memcpy(w, b, (size_t)c->block * 4);
  else _pack32(b, w, c->block);
}

static void store(const PXDCTX *c, const uint32_t *w, unsigned char *b) {
  if (c->attr & ATTR_RAW) memcpy(b, w, (size_t)c->block * 4);
  else _unpack32(w, c->block, b);
}

VX_API int32_t PXDInit(PXDCTX *c, int32_t type, int32_t mode, const unsigned char *key,
                       int32_t keylen, const unsigned char *iv, int32_t ivlen) {
  if (!c) return CIPHER_INVCONTEXT;
  if (!key) return CIPHER_INVKEYLEN;
  if (type < CIPHER_DES || type > CIPHER_AES) return CIPHER_INVTYPE;
  int ossl = 0, base;
  /* GCM is accepted only together with the OpenSSL flag; without it the range check below turns it
     down. */
  if (mode == (CIPHER_OPENSSL | CIPHER_GCM)) {
    base = CIPHER_GCM;
    ossl = 1;
  } else {
    ossl = (mode & CIPHER_OPENSSL) != 0;
    base = mode & ~CIPHER_OPENSSL;
    if (base < CIPHER_ECB || base > CIPHER_OFB) return CIPHER_INVMODE;
  }
  memset(c, 0, sizeof *c);
  c->type = type;
  c->mode = base;
  /* No key stream is ready yet, so the first OFB byte makes a block. */
  c->scip = -1;
  if (ossl) {
    c->attr = ATTR_OSSL;
    int32_t rc = vxOpenSSLInit(c, key, keylen, iv, ivlen);
    if (rc != CIPHER_INVTYPE) return rc;
    c->attr &= ~ATTR_OSSL; /* the built-in cipher of the type serves it */
  }
  int ok;
  switch (type) {
  case CIPHER_DES:
    c->block = 2;
    ok = DESInit(&c->context.des, key, keylen);
    c->encrypt = DESEncrypt, c->decrypt = DESDecrypt;
    break;
  case CIPHER_BLF:
    c->block = 2;
    ok = keylen >= 8 && BLFInit(&c->context.blf, key, keylen);
    c->encrypt = BLFEncrypt, c->decrypt = BLFDecrypt;
    break;
  case CIPHER_TWF:
    c->block = 4;
    ok = TWFInit(&c->context.twf, key, keylen);
    c->encrypt = TWFEncrypt, c->decrypt = TWFDecrypt;
    break;
  case CIPHER_RIJ:
    c->block = 4;
    ok = RIJInit(&c->context.rij, key, keylen);
    c->encrypt = RIJEncrypt, c->decrypt = RIJDecrypt;
    break;
  case CIPHER_MDC:
    c->block = 4;
    /* MDCInit takes any length and returns 1, so the key length has to be checked here. */
    ok = keylen == 8 || keylen == 16 || keylen == 24 || keylen == 32;
    if (ok) MDCInit(&c->context.mdc, key, keylen);
    c->encrypt = MDCEncrypt, c->decrypt = MDCDecrypt;
    break;
  case CIPHER_AES_2:
  case CIPHER_AES:
    c->block = 4;
    ok = AESInit(&c->context.rij, key, keylen);
    c->attr = ATTR_RAW;
    c->encrypt = AESEncrypt, c->decrypt = AESDecrypt;
    break;
  default:
    return CIPHER_INVTYPE;
  }
  if (!ok) return CIPHER_INVKEYLEN;
  /* Comes after the switch because load depends on the block size and the raw flag set there. The
     vector must fill a block: 8 bytes for DES and BLF, 16 for the rest. Without one, the zeros
     from memset stand. */
  if (iv) {
    if (ivlen / 4 < c->block) return CIPHER_INVIVLEN;
    load(c, iv, c->iv);
  }
  return CIPHER_OK;
}

static int32_t ecb(PXDCTX *c, unsigned char *data, int32_t size, int enc) {
  int32_t bs = c->block * 4;
  /* Checked before the first block, so a refused call leaves data unchanged. */
  if (size % bs) return CIPHER_INVBLOCKLEN;
  uint32_t in[4], out[4];
  for (int32_t off = 0; off < size; off += bs) {
    load(c, data + off, in);
    (enc ? c->encrypt : c->decrypt)(&c->context, in, out);
    store(c, out, data + off);
  }
  return CIPHER_OK;
}

VX_API int32_t PXDEncCBC(PXDCTX *c, unsigned char *data, int32_t size) {
  int32_t bs = c->block * 4;
  if (size % bs) return CIPHER_INVBLOCKLEN;
  uint32_t in[4], out[4];
  for (int32_t off = 0; off < size; off += bs) {
    load(c, data + off, in);
    for (int i = 0; i < c->block; i++) in[i] ^= c->iv[i];
    c->encrypt(&c->context, in, out);
    /* The last cipher block stays in iv, so the chain runs on across calls: two calls of 16 bytes
       give the same as one of 32. */
    memcpy(c->iv, out, (size_t)bs);
    store(c, out, data + off);
  }
  return CIPHER_OK;
}

static int32_t dec_cbc(PXDCTX *c, unsigned char *data, int32_t size) {
  int32_t bs = c->block * 4;
  if (size % bs) return CIPHER_INVBLOCKLEN;
  uint32_t in[4], out[4];
  for (int32_t off = 0; off < size; off += bs) {
    load(c, data + off, in);
    c->decrypt(&c->context, in, out);
    for (int i = 0; i < c->block; i++) out[i] ^= c->iv[i];
    /* data is overwritten in place, so the chain takes the cipher block from the copy in in. */
    memcpy(c->iv, in, (size_t)bs);
    store(c, out, data + off);
  }
  return CIPHER_OK;
}

/* Serves both directions, since XOR with the same key stream undoes itself. Any size will do: with
   16-byte blocks, a call of 20 bytes leaves scip at 4 and the next call goes on from ek[4]. */
VX_API int32_t PXDEncOFB(PXDCTX *c, unsigned char *data, int32_t size) {
  int32_t bs = c->block * 4;
  for (int32_t i = 0; i < size; i++) {
    /* Both -1 (fresh) and 0 (wrapped after a full block) mean that ek is used up. */
    if (c->scip <= 0) {
      uint32_t out[4];
      c->encrypt(&c->context, c->iv, out);
      store(c, out, c->ek);
      /* The cipher's output, not the data, is fed back as the next input. */
      memcpy(c->iv, out, (size_t)bs);
      c->scip = 0;
    }
    data[i] ^= c->ek[c->scip];
    c->scip = (c->scip + 1) % bs;
  }
  return CIPHER_OK;
}

static int32_t convert(PXDCTX *c, unsigned char *data, int32_t size, int enc) {
  if (!c) return CIPHER_INVCONTEXT;
  if (!data) return CIPHER_NULARG;
  if (size < 1) return CIPHER_INVBLOCKLEN;
  /* Must come before the encrypt test: the OpenSSL path never sets the function pointers, so its
     contexts would be turned down there. */
  if (c->attr & ATTR_OSSL) return enc ? vxOpenSSLEncrypt(c, data, size) : vxOpenSSLDecrypt(c, data, size);
  if (!c->encrypt) return CIPHER_INVCONTEXT;
  switch (c->mode) {
  case CIPHER_ECB: return ecb(c, data, size, enc);
  case CIPHER_CBC: return enc ? PXDEncCBC(c, data, size) : dec_cbc(c, data, size);
  case CIPHER_OFB: return PXDEncOFB(c, data, size);
  default: return CIPHER_INVMODE;
  }
}

VX_API int32_t PXDEncrypt(PXDCTX *c, unsigned char *data, int32_t size) { return convert(c, data, size, 1); }
VX_API int32_t PXDDecrypt(PXDCTX *c, unsigned char *data, int32_t size) { return convert(c, data, size, 0); }

VX_API void PXDResetIV(PXDCTX *c, const unsigned char *iv, int32_t ivlen) {
  if (!c || !iv) return;
  /* The vector area holds 16 bytes: more is not taken. */
  if (ivlen > 16) ivlen = 16;
  /* A negative length would become a huge size_t in the memcpy below. */
  if (ivlen < 0) ivlen = 0;
  /* The OpenSSL path takes a nonzero ivlen as a vector waiting to be loaded, and clears it once
     used. */
  c->ivlen = ivlen;
  if (c->type == CIPHER_AES) {
    memcpy(c->iv, iv, (size_t)ivlen);
  } else {
    _pack32(iv, c->iv, ivlen / 4);
  }
}

VX_API int32_t PXDFinal(PXDCTX *c) {
  if (!c) return CIPHER_INVCONTEXT;
  /* Must come before the wipe, which would lose the only pointer to the library context. */
  if (c->attr & ATTR_OSSL) vxOpenSSLFinal(c);
  vx_wipe(c, sizeof *c);
  return CIPHER_OK;
}
