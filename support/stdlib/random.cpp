// Random numbers. The generator is the subtractive lagged-Fibonacci sequence
// X[n] = (X[n-100] - X[n-37]) mod 2^30, seeded so that different seeds give
// sequences far apart; numbers are produced in blocks of 1009, of which all
// are handed out (the first 100 of each block become the lag state of the
// next, which the generator advances separately).
#include "kelmo/random.h"

#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>

#include "kelmo/alloc.h"
#include "support/stdlib/internal/clock.h"

namespace {

constexpr int kLong = 100;      // the long lag
constexpr int kShort = 37;      // the short lag
constexpr long kMod = 1L << 30; // all numbers are below this
constexpr int kBlock = 1009;    // numbers made per refill
constexpr int kSeedRounds = 70; // bits of the seed shift register walk

long sub_mod(long a, long b) { return (a - b) & (kMod - 1); }

}  // namespace

struct RngState {
  long lag[kLong];   // the last 100 values of the sequence
  long *block;       // kBlock numbers
  int next;          // index of the next number in block
};

namespace {

// Fills out[0..n) (n >= kLong) with the next n values and advances the lag
// state past them.
void generate(RngState *s, long *out, int n) {
  int i, j;
  for (j = 0; j < kLong; ++j) out[j] = s->lag[j];
  for (; j < n; ++j) out[j] = sub_mod(out[j - kLong], out[j - kShort]);
  for (i = 0; i < kShort; ++i, ++j) s->lag[i] = sub_mod(out[j - kLong], out[j - kShort]);
  for (; i < kLong; ++i, ++j) s->lag[i] = sub_mod(out[j - kLong], s->lag[i - kShort]);
}

// Sets the lag state from a seed: a start polynomial built from the seed's
// bits is raised by repeated squaring (and multiplication by x for each set
// bit of the seed) modulo the characteristic polynomial x^100 + x^37 + 1, so
// that different seeds land far apart in the sequence; ten passes of the
// generator then warm the state up.
void seed_state(RngState *s, unsigned long seed) {
  long x[kLong + kLong - 1];
  long bits = static_cast<long>((seed + 2) & static_cast<unsigned long>(kMod - 2));
  for (int j = 0; j < kLong; ++j) {
    x[j] = bits;
    bits <<= 1;  // a cyclic shift of 29 bits
    if (bits >= kMod) bits -= kMod - 2;
  }
  x[1]++;  // only x[1] is odd
  long ss = static_cast<long>(seed & static_cast<unsigned long>(kMod - 1));
  for (int t = kSeedRounds - 1; t;) {
    // Square the polynomial ...
    for (int j = kLong - 1; j > 0; --j) {
      x[j + j] = x[j];
      x[j + j - 1] = 0;
    }
    // ... and reduce it modulo x^100 + x^37 + 1.
    for (int j = kLong + kLong - 2; j >= kLong; --j) {
      x[j - (kLong - kShort)] = sub_mod(x[j - (kLong - kShort)], x[j]);
      x[j - kLong] = sub_mod(x[j - kLong], x[j]);
    }
    if (ss & 1) {  // multiply by x
      for (int j = kLong; j > 0; --j) x[j] = x[j - 1];
      x[0] = x[kLong];
      x[kShort] = sub_mod(x[kShort], x[kLong]);
    }
    if (ss)
      ss >>= 1;
    else
      --t;
  }
  for (int j = 0; j < kShort; ++j) s->lag[j + kLong - kShort] = x[j];
  for (int j = kShort; j < kLong; ++j) s->lag[j - kShort] = x[j];
  for (int j = 0; j < 10; ++j) generate(s, x, kLong + kLong - 1);
}

bool g_srand_done = false;

}  // namespace

extern "C" {

KELMO_API unsigned int Agood_seed(void) {
  struct timeval tv = kelmo::clock_now();
  unsigned int pid = static_cast<unsigned int>(getpid());
  return ((pid << 15) | pid) ^ static_cast<unsigned int>(tv.tv_sec) ^
         static_cast<unsigned int>(tv.tv_usec);
}

KELMO_API void Asrand_once(unsigned int seed) {
  if (g_srand_done) return;
  g_srand_done = true;
  srand(seed ? seed : Agood_seed());
}

KELMO_API RngState *RNGseed(unsigned int seed) {
  auto *s = static_cast<RngState *>(
      Amalloc(sizeof(RngState), 0, __FILE__, __LINE__, "RNG state struct", nullptr));
  if (!s) return nullptr;
  s->block = static_cast<long *>(
      Amalloc(kBlock * sizeof(long), 0, __FILE__, __LINE__, "RNG buf", nullptr));
  if (!s->block) {
    Afree(s, __FILE__, __LINE__, nullptr);
    return nullptr;
  }
  seed_state(s, seed);
  generate(s, s->block, kBlock);
  s->next = 0;
  return s;
}

KELMO_API long RNGnext(RngState *s) {
  if (!s) return 0;
  if (s->next >= kBlock) {
    generate(s, s->block, kBlock);
    s->next = 0;
  }
  return s->block[s->next++];
}

KELMO_API void RNGfree(RngState *s) {
  if (!s) return;
  Afree(s->block, __FILE__, __LINE__, nullptr);
  Afree(s, __FILE__, __LINE__, nullptr);
}

}  // extern "C"
