/* Digests and checksums of the engine client: MD5 (with MD5Round, which
 * pads and mixes without ending the context), SHA-256 and SHA-512, CRC-32 in
 * four forms, and standard Base64 with "=" padding. */
#ifndef VEXEL_VXDIGEST_H
#define VEXEL_VXDIGEST_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct MD5CTX {
  uint32_t state[4];
  uint32_t count[2]; /* bits added so far, low word first */
  unsigned char buffer[64];
} MD5CTX;

typedef struct SHA2CTX {
  uint64_t state8[8]; /* SHA-512 */
  uint64_t count8[2];
  uint32_t state[8]; /* SHA-256 */
  uint32_t count[2];
  unsigned char buffer[128];
  int32_t keylen; /* 32: SHA-256, 64: SHA-512 */
} SHA2CTX;

void MD5Init(MD5CTX *context);
void MD5Update(MD5CTX *context, const unsigned char *input, unsigned int inputLen);
/* digest may be null; the context is cleared either way. */
void MD5Final(unsigned char digest[16], MD5CTX *context);
void MD5Round(MD5CTX *context);

/* 0, or 1 for a length other than 32 and 64 (the context is left unset). */
int SHA2Init(SHA2CTX *context, int keylen);
void SHA2Update(SHA2CTX *context, const unsigned char *data, unsigned int size);
void SHA2Final(unsigned char *digest, SHA2CTX *context);

uint32_t vxcrc32(unsigned char ch, uint32_t crc);
uint32_t crc32uint(uint32_t value, uint32_t crc);
/* Continues the CRC-32 of earlier bytes: crc32buffer(p, n, 0) is that of p. */
uint32_t crc32buffer(const void *ptr, unsigned int size, uint32_t crc);
uint32_t vxc32block(const uint32_t *block, unsigned int size, uint32_t crc);
/* Word i of iv: the CRC-32 of the four bytes of value repeated i + 1 times. */
void _expand32(uint32_t value, uint32_t *iv, unsigned int size);

/* *outlen: the buffer's size on entry, the bytes written (with the ending
 * zero) or the size needed on return. Null on failure. */
char *Base64Encode(const unsigned char *inputBuffer, unsigned int inlen, char *outBuffer,
                   unsigned int *outlen);
unsigned char *Base64Decode(const char *inputBuffer, unsigned char *outbuf,
                            unsigned int *outsize);

#ifdef __cplusplus
}
#endif
#endif
