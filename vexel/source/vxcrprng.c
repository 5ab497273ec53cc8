/* The random generator. Seeds come from getrandom(2), else from
 * "/dev/urandom"; when neither gives 32 bytes the generator fails rather
 * than fall back to guessable machine state. */
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <time.h>
#ifdef _WIN32
#include <windows.h>
#include <bcrypt.h>
#else
#include <sys/random.h>
#include <unistd.h>
#endif

#include "internal/vxlocal.h"
#include "vexel/vxrandom.h"

#ifdef _WIN32
/* The system's preferred generator. */
static int system_seed(unsigned char *seed, size_t n) {
  return BCryptGenRandom(NULL, seed, (ULONG)n, BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}
#else
static int system_seed(unsigned char *seed, size_t n) {
  size_t got = 0;
  while (got < n) {
    /* getrandom may give fewer bytes than asked or be interrupted by a signal, so the loop goes on
       from what it has. */
    ssize_t r = getrandom(seed + got, n - got, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += (size_t)r;
  }
  if (got == n) return 1;
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  /* Starts again at 0: bytes from a partial getrandom are overwritten, not kept. */
  for (got = 0; got < n;) {
    ssize_t r = read(fd, seed + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += (size_t)r;
  }
  close(fd);
  return got == n;
}
#endif

/* Where seeds come from: replaced by tests to make the sources fail. */
int (*vx_rng_seed_source)(unsigned char *seed, size_t n) = system_seed;

/* The 32 bytes become an AES-256 key. On failure the old key schedule stays in place, and the
   caller has to stop. Only the key changes here: the running value in input carries over. */
static int reseed(RNGCTX *r) {
  unsigned char seed[32];
  int ok = vx_rng_seed_source(seed, sizeof seed);
  if (ok) AESInit(&r->cipher, seed, 32);
  vx_wipe(seed, sizeof seed);
  return ok;
}

VX_API int RNGInit(RNGCTX *r) {
  if (!r) return 0;
  memset(r, 0, sizeof *r);
  if (!reseed(r)) {
    vx_wipe(r, sizeof *r);
    return 0;
  }
  return 1;
}

static void put_le32(unsigned char *p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = (unsigned char)(v >> (8 * i));
}

/* Each turn makes up to 16 bytes from the encrypted time digest I: R = E(input ^ I) is the output,
   and E(R ^ I) becomes the next input. Returns 1 without writing when numbytes is 0 or less. On a
   failed reseed it returns 0, and blocks already written stay in bytes. */
VX_API int RNGRead(RNGCTX *r, unsigned char *bytes, int numbytes) {
  if (!r || !bytes) return 0;
  for (int done = 0; done < numbytes;) {
    /* The counter goes up before the test, so after RNGInit the first reseed comes before block
       16, then every 16 blocks. It counts blocks, not bytes: a 1-byte read uses up a whole one. */
    if (++r->counter % 16 == 0 && !reseed(r)) return 0;
    /* DT: a digest of the time and the processor clock. */
    unsigned char stamp[24] = {0}, dt[16];
    struct timespec now, cpu;
    clock_gettime(CLOCK_REALTIME, &now);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    put_le32(stamp + 16, (uint32_t)now.tv_sec);
    put_le32(stamp + 20, (uint32_t)(cpu.tv_sec * 1000000000ULL + (uint64_t)cpu.tv_nsec) ^
                             (uint32_t)now.tv_nsec);
    MD5CTX md;
    MD5Init(&md);
    MD5Update(&md, stamp, sizeof stamp);
    MD5Final(dt, &md);
    uint32_t I[4], R[4], t[4];
    memcpy(t, dt, 16);
    AESEncrypt(&r->cipher, t, I);
    for (int i = 0; i < 4; i++) r->input[i] ^= I[i];
    AESEncrypt(&r->cipher, r->input, R);
    for (int i = 0; i < 4; i++) t[i] = R[i] ^ I[i];
    AESEncrypt(&r->cipher, t, r->input);
    /* The last block may be cut: for 20 bytes the turns copy 16 and 4, and the other 12 are
       dropped. */
    int n = numbytes - done < 16 ? numbytes - done : 16;
    memcpy(bytes + done, R, (size_t)n);
    done += n;
    vx_wipe(R, sizeof R);
    vx_wipe(t, sizeof t);
  }
  return 1;
}

VX_API void RNGFinal(RNGCTX *r) {
  if (r) vx_wipe(r, sizeof *r);
}

VX_API int GenSessionKey(RNGCTX *r, unsigned char *key, int keylen) {
  return RNGRead(r, key, keylen);
}

static int bit(const unsigned char *s, int i) { return (s[i / 8] >> (i % 8)) & 1; }

/* Reads 2500 bytes from s. Only 1 means that every test passed: 0 is a run of 34 or more equal
   bits, and the failures below 0 are nonzero too, so compare the result with 1. */
VX_API int FIPS_140_1(const unsigned char *s) {
  enum { BITS = 20000 };
  int ones = 0;
  for (int i = 0; i < BITS; i++) ones += bit(s, i);
  if (ones <= 9654 || ones >= 10346) return -3;
  long counts[16] = {0};
  for (int k = 0; k < 5000; k++)
    counts[bit(s, 4 * k) | bit(s, 4 * k + 1) << 1 | bit(s, 4 * k + 2) << 2 | bit(s, 4 * k + 3) << 3]++;
  double sum = 0;
  for (int v = 0; v < 16; v++) sum += (double)counts[v] * (double)counts[v];
  double x = 16.0 / 5000.0 * sum - 5000.0;
  /* Too even a spread fails as well: if each of the 16 values came up 312.5 times, sum would be
     1562500 and x would be 0. */
  if (!(x > 1.03 && x < 57.4)) return -2;
  static const int lo[6] = {2267, 1079, 502, 223, 90, 90}, hi[6] = {2733, 1421, 748, 402, 223, 223};
  int runs[2][6] = {{0}}, longest = 0;
  for (int i = 0; i < BITS;) {
    int b = bit(s, i), len = 0;
    while (i < BITS && bit(s, i) == b) i++, len++;
    if (len > longest) longest = len;
    /* Runs of 6 bits or more share the last slot. */
    runs[b][len > 6 ? 5 : len - 1]++;
  }
  for (int b = 0; b < 2; b++)
    for (int k = 0; k < 6; k++)
      if (runs[b][k] < lo[k] || runs[b][k] > hi[k]) return -1;
  if (longest >= 34) return 0;
  return 1;
}
