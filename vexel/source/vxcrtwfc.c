/* Twofish: a 128-bit block as four words (word i the little-endian value of
 * block bytes 4i to 4i+3), keys of 16, 24 or 32 bytes. The fixed tables
 * (the q permutations and the MDS columns over them) are computed once per
 * process; the key-dependent S-boxes live in the context. */
#include <pthread.h>
#include <string.h>

#include "internal/vxlocal.h"
#include "vexel/vxcipher.h"

/* The 4-bit tables the two q permutations are built from. */
static const unsigned char QT[2][4][16] = {
  {{0x8, 0x1, 0x7, 0xD, 0x6, 0xF, 0x3, 0x2, 0x0, 0xB, 0x5, 0x9, 0xE, 0xC, 0xA, 0x4},
   {0xE, 0xC, 0xB, 0x8, 0x1, 0x2, 0x3, 0x5, 0xF, 0x4, 0xA, 0x6, 0x7, 0x0, 0x9, 0xD},
   {0xB, 0xA, 0x5, 0xE, 0x6, 0xD, 0x9, 0x0, 0xC, 0x8, 0xF, 0x3, 0x2, 0x4, 0x7, 0x1},
   {0xD, 0x7, 0xF, 0x4, 0x1, 0x2, 0x6, 0xE, 0x9, 0xB, 0x3, 0x0, 0x8, 0x5, 0xC, 0xA}},
  {{0x2, 0x8, 0xB, 0xD, 0xF, 0x7, 0x6, 0xE, 0x3, 0x1, 0x9, 0x4, 0x0, 0xA, 0xC, 0x5},
   {0x1, 0xE, 0x2, 0xB, 0x4, 0xC, 0x3, 0x7, 0x6, 0xD, 0xA, 0x5, 0xF, 0x9, 0x0, 0x8},
   {0x4, 0xC, 0x7, 0x5, 0x1, 0x6, 0x9, 0xA, 0x0, 0xE, 0xD, 0x8, 0x2, 0xB, 0x3, 0xF},
   {0xB, 0x9, 0x5, 0x1, 0xC, 0x3, 0xD, 0xE, 0x6, 0x4, 0x7, 0xF, 0x2, 0x0, 0x8, 0xA}}};

/* The MDS matrix (over GF(2^8) modulo x^8+x^6+x^5+x^3+1) and the
 * Reed-Solomon matrix that makes the S key words (modulo
 * x^8+x^6+x^3+x^2+1). */
static const unsigned char MDS[4][4] = {
  {0x01, 0xEF, 0x5B, 0x5B}, {0x5B, 0xEF, 0xEF, 0x01}, {0xEF, 0x5B, 0x01, 0xEF}, {0xEF, 0x01, 0xEF, 0x5B}};
static const unsigned char RS[4][8] = {
  {0x01, 0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E},
  {0xA4, 0x56, 0x82, 0xF3, 0x1E, 0xC6, 0x68, 0xE5},
  {0x02, 0xA1, 0xFC, 0xC1, 0x47, 0xAE, 0x3D, 0x19},
  {0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E, 0x03}};

/* Both tables are written only by make_tables, which runs under tab_once; any reader must come
   after that call. */
static unsigned char q_tab[2][256];
static uint32_t m_tab[4][256]; /* MDS column j times byte x */
static pthread_once_t tab_once = PTHREAD_ONCE_INIT;

/* Multiplies by shifting and XORing, and folds x back with poly whenever bit 8 appears. With
   0x169, doubling 0x80 gives 0x100 ^ 0x169 = 0x69. */
static unsigned char gmul(unsigned char a, unsigned char b, unsigned poly) {
  unsigned r = 0, x = a;
  for (; b; b >>= 1) {
    if (b & 1) r ^= x;
    x <<= 1;
    if (x & 0x100) x ^= poly;
  }
  return (unsigned char)r;
}

/* Rotates a 4-bit value right by one, so 1 becomes 8. */
static unsigned char ror4(unsigned x) { return (unsigned char)(((x >> 1) | (x << 3)) & 0xF); }

static unsigned char qperm(int n, unsigned x) {
  unsigned a = x >> 4, b = x & 0xF;
  for (int t = 0; t < 4; t += 2) {
    /* The mask keeps only the lowest bit of a from 8 * a. For n = 0 and x = 0 the first pass gives
       a = 8, b = 0xE and the second a = 9, b = 0xA, so the result is 0xA9. */
    unsigned a1 = a ^ b, b1 = (a ^ ror4(b) ^ (8 * a)) & 0xF;
    a = QT[n][t][a1], b = QT[n][t + 1][b1];
  }
  return (unsigned char)(b << 4 | a);
}

static void make_tables(void) {
  for (unsigned x = 0; x < 256; x++) {
    q_tab[0][x] = qperm(0, x), q_tab[1][x] = qperm(1, x);
    for (int j = 0; j < 4; j++) {
      uint32_t w = 0;
      /* Row i of the matrix lands in byte i of the word, so one lookup gives a whole column's
         product. */
      for (int i = 0; i < 4; i++) w |= (uint32_t)gmul(MDS[i][j], (unsigned char)x, 0x169) << (8 * i);
      m_tab[j][x] = w;
    }
  }
}

#define BYTE(w, n) (((w) >> (8 * (n))) & 0xff)

static uint32_t rol(uint32_t x, int n) { return x << n | x >> (32 - n); }
static uint32_t ror(uint32_t x, int n) { return x >> n | x << (32 - n); }

/* The q stages of h for byte position j of the word x, under the k words of
 * l (l[0] applied last). */
static unsigned char hbyte(int j, unsigned y, const uint32_t *l, int k) {
  static const unsigned char first[2][4] = {{1, 0, 0, 1}, {1, 1, 0, 0}}; /* k=4, k>=3 */
  static const unsigned char last[3][4] = {{0, 1, 0, 1}, {0, 0, 1, 1}, {1, 0, 1, 0}};
  /* Longer keys add stages in front: k = 4 runs all of them, k = 3 enters at the next line, and k
     = 2 runs only the common ones. */
  if (k == 4) y = q_tab[first[0][j]][y] ^ BYTE(l[3], j);
  if (k >= 3) y = q_tab[first[1][j]][y] ^ BYTE(l[2], j);
  y = q_tab[last[0][j]][y] ^ BYTE(l[1], j);
  y = q_tab[last[1][j]][y] ^ BYTE(l[0], j);
  return q_tab[last[2][j]][y];
}

static uint32_t h(uint32_t x, const uint32_t *l, int k) {
  uint32_t z = 0;
  /* XORing the four column products completes the matrix multiplication. */
  for (int j = 0; j < 4; j++) z ^= m_tab[j][hbyte(j, BYTE(x, j), l, k)];
  return z;
}

/* Returns 1 when the context is ready and 0, without touching it, for a null argument or another
   key length. */
VX_API int TWFInit(TWFCTX *s, const unsigned char *key, int32_t keylen) {
  if (!s || !key || (keylen != 16 && keylen != 24 && keylen != 32)) return 0;
  /* Must come before the first use of h, which reads both tables; pthread_once lets several
     threads start here together. */
  pthread_once(&tab_once, make_tables);
  int k = keylen / 8;
  uint32_t me[4], mo[4], sk[4];
  for (int i = 0; i < k; i++) {
    const unsigned char *m = key + 8 * i;
    me[i] = (uint32_t)m[0] | (uint32_t)m[1] << 8 | (uint32_t)m[2] << 16 | (uint32_t)m[3] << 24;
    mo[i] = (uint32_t)m[4] | (uint32_t)m[5] << 8 | (uint32_t)m[6] << 16 | (uint32_t)m[7] << 24;
    uint32_t w = 0;
    for (int r = 0; r < 4; r++) {
      unsigned char v = 0;
      for (int c = 0; c < 8; c++) v ^= gmul(RS[r][c], m[c], 0x14D);
      w |= (uint32_t)v << (8 * r);
    }
    /* The S words are stored in reverse: with a 16-byte key, the first 8 bytes make sk[1] and the
       last 8 make sk[0]. */
    sk[k - 1 - i] = w;
  }
  s->twf_k_len = k;
  for (int i = 0; i < 20; i++) {
    /* The product repeats 2i in all four bytes, and b uses 2i + 1: for i = 3 these are 0x06060606
       and 0x07070707. */
    uint32_t a = h(0x02020202u * (uint32_t)i, me, k);
    uint32_t b = rol(h(0x02020202u * (uint32_t)i + 0x01010101u, mo, k), 8);
    /* Of the 40 subkeys, 0 to 3 whiten the input, 4 to 7 the output, and 8 to 39 serve the 16
       rounds in pairs. */
    s->twf_l_key[2 * i] = a + b;
    s->twf_l_key[2 * i + 1] = rol(a + 2 * b, 9);
  }
  memcpy(s->twf_s_key, sk, sizeof sk);
  /* Folding the S words into full tables here reduces g to four lookups, whatever the key length. */
  for (int j = 0; j < 4; j++)
    for (unsigned x = 0; x < 256; x++) s->twf_mk_tab[j][x] = m_tab[j][hbyte(j, x, sk, k)];
  vx_wipe(me, sizeof me), vx_wipe(mo, sizeof mo), vx_wipe(sk, sizeof sk);
  return 1;
}

/* Gives the same result as h(x, sk, k) for the key set up by TWFInit. */
static uint32_t g(const TWFCTX *s, uint32_t x) {
  return s->twf_mk_tab[0][BYTE(x, 0)] ^ s->twf_mk_tab[1][BYTE(x, 1)] ^ s->twf_mk_tab[2][BYTE(x, 2)] ^
         s->twf_mk_tab[3][BYTE(x, 3)];
}

/* state must come from TWFInit. in is read completely before out is written, so both may be the
   same block. */
VX_API int TWFEncrypt(void *state, const uint32_t *in, uint32_t *out) {
  const TWFCTX *s = state;
  const uint32_t *K = s->twf_l_key;
  uint32_t r0 = in[0] ^ K[0], r1 = in[1] ^ K[1], r2 = in[2] ^ K[2], r3 = in[3] ^ K[3];
  for (int r = 0; r < 16; r++) {
    uint32_t t0 = g(s, r0), t1 = g(s, rol(r1, 8));
    uint32_t n0 = ror(r2 ^ (t0 + t1 + K[2 * r + 8]), 1);
    uint32_t n1 = rol(r3, 1) ^ (t0 + 2 * t1 + K[2 * r + 9]);
    r2 = r0, r3 = r1, r0 = n0, r1 = n1;
  }
  /* Taking r2 and r3 first undoes the swap made at the end of the last round. */
  out[0] = r2 ^ K[4], out[1] = r3 ^ K[5], out[2] = r0 ^ K[6], out[3] = r1 ^ K[7];
  return 1;
}

VX_API int TWFDecrypt(void *state, const uint32_t *in, uint32_t *out) {
  const TWFCTX *s = state;
  const uint32_t *K = s->twf_l_key;
  uint32_t r2 = in[0] ^ K[4], r3 = in[1] ^ K[5], r0 = in[2] ^ K[6], r1 = in[3] ^ K[7];
  /* Rounds run backwards, so subkeys 38 and 39 are used first. */
  for (int r = 15; r >= 0; r--) {
    /* These halves passed through the round unchanged, so g yields the same t0 and t1 as in
       encryption. */
    uint32_t p0 = r2, p1 = r3;
    uint32_t t0 = g(s, p0), t1 = g(s, rol(p1, 8));
    /* Each rotation is undone in mirrored order: r2 was rotated after its XOR and is turned back
       before it, while r3 was rotated before and is turned back after. */
    r2 = rol(r0, 1) ^ (t0 + t1 + K[2 * r + 8]);
    r3 = ror(r1 ^ (t0 + 2 * t1 + K[2 * r + 9]), 1);
    r0 = p0, r1 = p1;
  }
  out[0] = r0 ^ K[0], out[1] = r1 ^ K[1], out[2] = r2 ^ K[2], out[3] = r3 ^ K[3];
  return 1;
}
