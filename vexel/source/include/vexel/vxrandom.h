/* The engine client's random generator: AES-256 in the style of X9.31,
 * seeded from the system's random source and re-seeded every 16 blocks;
 * and the FIPS 140-1 statistical tests of a 2,500-byte sample. */
#ifndef VEXEL_VXRANDOM_H
#define VEXEL_VXRANDOM_H

#include <stdint.h>

#include "vexel/vxcipher.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct RNGCTX {
  uint32_t counter;  /* blocks produced since RNGInit */
  uint32_t input[4]; /* the hidden state V */
  AESCTX cipher;     /* keyed with the current seed */
} RNGCTX;

/* 1, or 0 for a null context or when no 32-byte seed can be had. */
int RNGInit(RNGCTX *rnx);
/* 1, or 0 for a null context or buffer, or a failed re-seeding. */
int RNGRead(RNGCTX *rnx, unsigned char *bytes, int numbytes);
void RNGFinal(RNGCTX *rnx);
int GenSessionKey(RNGCTX *rnx, unsigned char *SessionKey, int keylen);
/* 1 when all four tests pass, else -3 monobit, -2 poker, -1 runs, 0 long run. */
int FIPS_140_1(const unsigned char *bit_string);

#ifdef __cplusplus
}
#endif
#endif
