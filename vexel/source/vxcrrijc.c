/* The Rijndael/AES core. Blocks travel as four words, each the
 * little-endian value of four block bytes; the byte tables are computed
 * into each context. RIJInit takes the key reversed end to end (packed
 * order), AESInit as given. */
#include <string.h>

#include "internal/vxlocal.h"
#include "vexel/vxcipher.h"

/* Doubles x in the AES field: a bit shifted out at the top is folded back as 0x1b, so 0x80 gives
   0x1b. */
static unsigned char xtime(unsigned char x) { return (unsigned char)(x << 1 ^ (x & 0x80 ? 0x1b : 0)); }

/* Multiplies by adding logarithms to base 3, modulo 255. For 2 times 3 the logs are 25 and 1, and
   entry 26 of pow_tab is 6. Zero has no logarithm and is handled apart. */
static unsigned char mul(const RIJCTX *c, unsigned char a, unsigned char b) {
  return a && b ? c->pow_tab[(c->log_tab[a] + c->log_tab[b]) % 255] : 0;
}

static void gen_tables(RIJCTX *c) {
  unsigned char p = 1;
  for (int i = 0; i < 256; i++) {
    c->pow_tab[i] = p;
    c->log_tab[p] = (unsigned char)i;
    p ^= xtime(p); /* times 3, a generator */
  }
  /* The powers come back to 1 at i = 255, which leaves 255 as the log of 1; this puts back 0. The
     256th entry of pow_tab is still needed: the inverse of 1 is read from pow_tab[255]. */
  c->log_tab[1] = 0;
  for (int i = 0; i < 256; i++) {
    unsigned char inv = i ? c->pow_tab[255 - c->log_tab[i]] : 0, s = inv, x = inv;
    /* XORs the inverse with its four left rotations. For i = 1 the inverse is 1, s becomes 0x1f,
       and 0x63 turns it into 0x7c. */
    for (int k = 0; k < 4; k++) {
      x = (unsigned char)(x << 1 | x >> 7);
      s ^= x;
    }
    s ^= 0x63;
    c->sbx_tab[i] = s;
    c->isb_tab[s] = (unsigned char)i;
  }
  unsigned char r = 1;
  for (int i = 0; i < 10; i++, r = xtime(r)) c->rco_tab[i] = r;
  c->rij_tab_gen = 1;
}

static int key_setup(RIJCTX *c, const unsigned char *key, int32_t keylen) {
  if (!c || !key || (keylen != 16 && keylen != 24 && keylen != 32)) return 0;
  gen_tables(c);
  /* Keys of 16, 24 and 32 bytes give 10, 12 and 14 rounds, so 44, 52 and 60 schedule words. */
  int nk = keylen / 4, nr = nk + 6, total = 4 * (nr + 1);
  c->rij_k_len = nk;
  /* The schedule is written and read as bytes, so the host's byte order plays no part in it. */
  unsigned char *w = (unsigned char *)c->rij_e_key;
  memcpy(w, key, (size_t)keylen);
  for (int i = nk; i < total; i++) {
    unsigned char t[4];
    memcpy(t, w + 4 * (i - 1), 4);
    if (i % nk == 0) {
      /* t[0] is overwritten first, but its old value is still needed for t[3]. */
      unsigned char t0 = t[0];
      /* The round constant index stays within the ten entries: with a 16-byte key the last use is
         i = 40, index 9. */
      t[0] = (unsigned char)(c->sbx_tab[t[1]] ^ c->rco_tab[i / nk - 1]);
      t[1] = c->sbx_tab[t[2]];
      t[2] = c->sbx_tab[t[3]];
      t[3] = c->sbx_tab[t0];
    } else if (nk > 6 && i % nk == 4) {
      for (int k = 0; k < 4; k++) t[k] = c->sbx_tab[t[k]];
    }
    for (int k = 0; k < 4; k++) w[4 * i + k] = w[4 * (i - nk) + k] ^ t[k];
  }
  /* A plain copy is enough because AESDecrypt adds the round key before it undoes the column mix. */
  memcpy(c->rij_d_key, c->rij_e_key, sizeof c->rij_d_key);
  return 1;
}

VX_API int AESInit(AESCTX *c, const unsigned char *key, int32_t keylen) {
  return key_setup(c, key, keylen);
}

VX_API int RIJInit(RIJCTX *c, const unsigned char *key, int32_t keylen) {
  unsigned char rev[32];
  /* key_setup turns these down without reading the key; the test here keeps the loop below within
     rev. */
  if (!key || keylen < 0 || keylen > 32) return key_setup(c, key, keylen);
  for (int i = 0; i < keylen; i++) rev[i] = key[keylen - 1 - i];
  int ok = key_setup(c, rev, keylen);
  vx_wipe(rev, sizeof rev);
  return ok;
}

static void to_bytes(const uint32_t *w, unsigned char *b) {
  for (int i = 0; i < 16; i++) b[i] = (unsigned char)(w[i / 4] >> (8 * (i % 4)));
}
static void to_words(const unsigned char *b, uint32_t *w) {
  for (int i = 0; i < 4; i++)
    w[i] = (uint32_t)b[4 * i] | (uint32_t)b[4 * i + 1] << 8 | (uint32_t)b[4 * i + 2] << 16 |
           (uint32_t)b[4 * i + 3] << 24;
}

static void add_key(unsigned char s[16], const unsigned char *k) {
  for (int i = 0; i < 16; i++) s[i] ^= k[i];
}

VX_API int AESEncrypt(void *state, const uint32_t *in, uint32_t *out) {
  RIJCTX *c = state;
  const unsigned char *k = (const unsigned char *)c->rij_e_key;
  int nr = c->rij_k_len + 6;
  unsigned char s[16], t[16];
  to_bytes(in, s);
  add_key(s, k);
  for (int r = 1; r <= nr; r++) {
    /* Byte i lies in row i % 4, and each row moves left by its own number: t[1] comes from s[5]
       and t[13] from s[1]. */
    for (int i = 0; i < 16; i++) t[i] = c->sbx_tab[s[(i + 4 * (i % 4)) % 16]]; /* sub + shift */
    if (r < nr)
      for (int col = 0; col < 4; col++) {
        unsigned char *a = t + 4 * col, a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
        unsigned char all = a0 ^ a1 ^ a2 ^ a3;
        /* Equals 2*a0 ^ 3*a1 ^ a2 ^ a3 with a single doubling. The saved a0 to a3 are needed
           because the column is overwritten as it goes. */
        a[0] ^= all ^ xtime(a0 ^ a1);
        a[1] ^= all ^ xtime(a1 ^ a2);
        a[2] ^= all ^ xtime(a2 ^ a3);
        a[3] ^= all ^ xtime(a3 ^ a0);
      }
    memcpy(s, t, 16);
    add_key(s, k + 16 * r);
  }
  to_words(s, out);
  return 0;
}

VX_API int AESDecrypt(void *state, const uint32_t *in, uint32_t *out) {
  RIJCTX *c = state;
  const unsigned char *k = (const unsigned char *)c->rij_d_key;
  int nr = c->rij_k_len + 6;
  unsigned char s[16], t[16];
  to_bytes(in, s);
  for (int r = nr; r >= 1; r--) {
    add_key(s, k + 16 * r);
    /* The last encryption round has no column mix, so the first one here has none to undo. */
    if (r < nr)
      for (int col = 0; col < 4; col++) {
        unsigned char *a = s + 4 * col, a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
        a[0] = mul(c, a0, 14) ^ mul(c, a1, 11) ^ mul(c, a2, 13) ^ mul(c, a3, 9);
        a[1] = mul(c, a0, 9) ^ mul(c, a1, 14) ^ mul(c, a2, 11) ^ mul(c, a3, 13);
        a[2] = mul(c, a0, 13) ^ mul(c, a1, 9) ^ mul(c, a2, 14) ^ mul(c, a3, 11);
        a[3] = mul(c, a0, 11) ^ mul(c, a1, 13) ^ mul(c, a2, 9) ^ mul(c, a3, 14);
      }
    /* Writes to the index that encryption reads from: s[1] goes back to t[5]. */
    for (int i = 0; i < 16; i++) t[(i + 4 * (i % 4)) % 16] = c->isb_tab[s[i]]; /* inverse shift + sub */
    memcpy(s, t, 16);
  }
  add_key(s, k);
  to_words(s, out);
  return 0;
}

/* The same core serves both types: the reversal lies in RIJInit for the key and in _pack32 for the
   blocks, so the two must change together. */
VX_API int RIJEncrypt(void *state, const uint32_t *in, uint32_t *out) {
  return AESEncrypt(state, in, out);
}
VX_API int RIJDecrypt(void *state, const uint32_t *in, uint32_t *out) {
  return AESDecrypt(state, in, out);
}
