/* Random numbers: the C library's generator seeded once per process, and a
 * lagged-Fibonacci generator (lags 100 and 37, modulus 2^30) with its own
 * state, handing out its numbers in blocks of 1009. */
#ifndef KELMO_RANDOM_H
#define KELMO_RANDOM_H

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

typedef struct RngState RngState;

/* (pid << 15 | pid) ^ seconds ^ microseconds of the current time. */
KELMO_API unsigned int Agood_seed(void);
/* Seeds srand() on the first call only (seed 0: Agood_seed()). */
KELMO_API void Asrand_once(unsigned int seed);

/* A new generator seeded with seed; null when memory runs out. Free it with
 * RNGfree. */
KELMO_API RngState *RNGseed(unsigned int seed);
/* The next number, 0 .. 2^30 - 1. */
KELMO_API long RNGnext(RngState *state);
/* Frees the state; null is ignored. */
KELMO_API void RNGfree(RngState *state);

KELMO_END_DECLS

#endif
