/* Cipher contexts of the engine client: one record and five calls that
 * convert a buffer in place with a block cipher in ECB, CBC or OFB mode
 * (and AES-GCM through the TLS library), the exported cores, and the
 * names of the engine's file-encryption modes. */
#ifndef VEXEL_VXCIPHER_H
#define VEXEL_VXCIPHER_H

#include <stdint.h>

#include "vexel/vxdigest.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum _CIPHER_TYPES {
  CIPHER_CAM = 1,
  CIPHER_DES = 2,
  CIPHER_BLF = 3,
  CIPHER_TWF = 4,
  CIPHER_RIJ = 5,
  CIPHER_MDC = 6,
  CIPHER_AES_2 = 7,
  CIPHER_AES = 8,
  CIPHER_LAST = 9
} _CIPHER_TYPES;

typedef enum _CIPHER_MODE {
  CIPHER_ECB = 0,
  CIPHER_CBC = 1,
  CIPHER_OFB = 2,
  CIPHER_GCM = 3,
  CIPHER_OPENSSL = 0x10000000
} _CIPHER_MODE;

typedef enum _CIPHER_ERROR {
  CIPHER_OK = 0,
  CIPHER_INVCONTEXT = 1,
  CIPHER_INVTYPE = 2,
  CIPHER_INVMODE = 3,
  CIPHER_INVKEYLEN = 4,
  CIPHER_INVIVLEN = 5,
  CIPHER_INVBLOCKLEN = 6,
  CIPHER_NULARG = 7,
  CIPHER_NOMEMORY = 8,
  CIPHER_UNKNOWN = 9,
  CIPHER_OSSLERR = 10
} _CIPHER_ERROR;

/* Rijndael/AES state; the byte tables are computed into each context. */
typedef struct RIJCTX {
  unsigned char pow_tab[256], log_tab[256], sbx_tab[256], isb_tab[256];
  uint32_t rco_tab[10];
  uint32_t ft_tab[4][256], it_tab[4][256], fl_tab[4][256], il_tab[4][256];
  int32_t rij_k_len; /* in words */
  uint32_t rij_e_key[64], rij_d_key[64];
  int32_t rij_tab_gen;
  int32_t mode;
} RIJCTX, AESCTX;

typedef struct DESCTX {
  uint32_t ek[3][32], dk[3][32];
  int32_t mode; /* 0 single, 1 two-key triple, 2 three-key triple */
} DESCTX;

typedef struct BLFCTX {
  int32_t keylen;
  unsigned char key[56];
  uint32_t bf_P[18];
  uint32_t bf_S[4][256];
} BLFCTX;

typedef struct TWFCTX {
  int32_t twf_k_len;
  uint32_t twf_l_key[40];
  uint32_t twf_s_key[4];
  uint32_t twf_mk_tab[4][256]; /* key-dependent S-boxes */
} TWFCTX;

typedef struct MDCCTX {
  MD5CTX mdx;
} MDCCTX;

/* The TLS library's AES: its cipher, its context (made at the first
 * conversion), the key and a staging buffer. */
typedef struct EVPCTX {
  const void *cipher;
  void *ctx;
  unsigned char key[64];
  int32_t keylen;
  unsigned char outbuf[2064];
} EVPCTX;

typedef int (*PXDBLOCKFN)(void *state, const uint32_t *in, uint32_t *out);

typedef struct PXDCTX {
  int32_t type;
  int32_t mode; /* without the OpenSSL flag */
  int32_t block; /* in 32-bit words */
  int32_t ivlen; /* a vector set by PXDResetIV not yet handed to the TLS library */
  uint32_t iv[4];
  unsigned char ek[16];
  int32_t scip;
  PXDBLOCKFN encrypt, decrypt;
  uint32_t attr; /* 0x1 raw word order, 0x2 TLS-library backed */
  union {
    DESCTX des;
    BLFCTX blf;
    TWFCTX twf;
    RIJCTX rij;
    MDCCTX mdc;
    EVPCTX osl;
  } context;
} PXDCTX;

int32_t PXDInit(PXDCTX *ctx, int32_t type, int32_t mode, const unsigned char *key,
                int32_t keylen, const unsigned char *iv, int32_t ivlen);
int32_t PXDEncrypt(PXDCTX *ctx, unsigned char *data, int32_t size);
int32_t PXDDecrypt(PXDCTX *ctx, unsigned char *data, int32_t size);
/* At most 16 bytes are taken. */
void PXDResetIV(PXDCTX *context, const unsigned char *iv, int32_t ivlen);
int32_t PXDFinal(PXDCTX *ctx);
int32_t PXDEncCBC(PXDCTX *ctx, unsigned char *data, int32_t size);
int32_t PXDEncOFB(PXDCTX *ctx, unsigned char *data, int32_t size);

int32_t vxOpenSSLInit(PXDCTX *ctx, const unsigned char *key, int32_t keylen,
                      const unsigned char *iv, int32_t ivlen);
int32_t vxOpenSSLEncrypt(PXDCTX *pxctx, unsigned char *data, int32_t size);
int32_t vxOpenSSLDecrypt(PXDCTX *pxctx, unsigned char *data, int32_t size);
int32_t vxOpenSSLConvertBlock(EVPCTX *hdl, unsigned char *data, int32_t size);
int32_t vxOpenSSLFinal(PXDCTX *ctx);

/* Packed word order: word k of an n-word block is the big-endian value of
 * bytes 4(n-1-k) to 4(n-1-k)+3. */
void _pack32(const unsigned char *data, uint32_t *dw, int32_t size);
void _unpack32(const uint32_t *dw, int32_t size, unsigned char *data);

int DESInit(DESCTX *state, const unsigned char *key, int32_t keylen);
int DESEncrypt(void *state, const uint32_t *in, uint32_t *out);
int DESDecrypt(void *state, const uint32_t *in, uint32_t *out);
/* Blowfish keys of 1 to 56 bytes (a context takes 8 to 56). */
int BLFInit(BLFCTX *state, const unsigned char *key, int32_t keylen);
int BLFEncrypt(void *state, const uint32_t *in, uint32_t *out);
int BLFDecrypt(void *state, const uint32_t *in, uint32_t *out);
int TWFInit(TWFCTX *state, const unsigned char *key, int32_t keylen);
int TWFEncrypt(void *state, const uint32_t *in, uint32_t *out);
int TWFDecrypt(void *state, const uint32_t *in, uint32_t *out);
int RIJInit(RIJCTX *state, const unsigned char *key, int32_t keylen);
int RIJEncrypt(void *state, const uint32_t *in, uint32_t *out);
int RIJDecrypt(void *state, const uint32_t *in, uint32_t *out);
int AESInit(AESCTX *state, const unsigned char *key, int32_t keylen);
int AESEncrypt(void *state, const uint32_t *in, uint32_t *out);
int AESDecrypt(void *state, const uint32_t *in, uint32_t *out);
int MDCInit(MDCCTX *state, const unsigned char *key, int32_t keylen);
int MDCEncrypt(void *state, const uint32_t *in, uint32_t *out);
int MDCDecrypt(void *state, const uint32_t *in, uint32_t *out);

/* The engine's file-encryption modes by name, ended by a null name. */
typedef struct VXCONFMODE {
  const char *str;
  int32_t mode;
} VXCONFMODE;
extern const VXCONFMODE encryptTYPES[];

#ifdef __cplusplus
}
#endif
#endif
