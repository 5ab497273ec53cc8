/* DES and triple DES (two- and three-key encrypt-decrypt-encrypt). A block
 * travels as two words: the left half, big-endian, in word 0. Each key
 * schedule holds 16 round keys of 48 bits as two words (high 16, low 32). */
#include "internal/vxlocal.h"
#include "vexel/vxcipher.h"

static const unsigned char IP[64]={58,50,42,34,26,18,10,2,60,52,44,36,28,20,12,4,62,54,46,38,30,22,14,6,64,56,48,40,32,24,16,8,57,49,41,33,25,17,9,1,59,51,43,35,27,19,11,3,61,53,45,37,29,21,13,5,63,55,47,39,31,23,15,7};
static const unsigned char FP[64]={40,8,48,16,56,24,64,32,39,7,47,15,55,23,63,31,38,6,46,14,54,22,62,30,37,5,45,13,53,21,61,29,36,4,44,12,52,20,60,28,35,3,43,11,51,19,59,27,34,2,42,10,50,18,58,26,33,1,41,9,49,17,57,25};
static const unsigned char E[48]={32,1,2,3,4,5,4,5,6,7,8,9,8,9,10,11,12,13,12,13,14,15,16,17,16,17,18,19,20,21,20,21,22,23,24,25,24,25,26,27,28,29,28,29,30,31,32,1};
static const unsigned char P[32]={16,7,20,21,29,12,28,17,1,15,23,26,5,18,31,10,2,8,24,14,32,27,3,9,19,13,30,6,22,11,4,25};
static const unsigned char PC1[56]={57,49,41,33,25,17,9,1,58,50,42,34,26,18,10,2,59,51,43,35,27,19,11,3,60,52,44,36,63,55,47,39,31,23,15,7,62,54,46,38,30,22,14,6,61,53,45,37,29,21,13,5,28,20,12,4};
static const unsigned char PC2[48]={14,17,11,24,1,5,3,28,15,6,21,10,23,19,12,4,26,8,16,7,27,20,13,2,41,52,31,37,47,55,30,40,51,45,33,48,44,49,39,56,34,53,46,42,50,36,29,32};
static const unsigned char SH[16]={1,1,2,2,2,2,2,2,1,2,2,2,2,2,2,1};
static const unsigned char S[8][64]={
{14,4,13,1,2,15,11,8,3,10,6,12,5,9,0,7,0,15,7,4,14,2,13,1,10,6,12,11,9,5,3,8,4,1,14,8,13,6,2,11,15,12,9,7,3,10,5,0,15,12,8,2,4,9,1,7,5,11,3,14,10,0,6,13},
{15,1,8,14,6,11,3,4,9,7,2,13,12,0,5,10,3,13,4,7,15,2,8,14,12,0,1,10,6,9,11,5,0,14,7,11,10,4,13,1,5,8,12,6,9,3,2,15,13,8,10,1,3,15,4,2,11,6,7,12,0,5,14,9},
{10,0,9,14,6,3,15,5,1,13,12,7,11,4,2,8,13,7,0,9,3,4,6,10,2,8,5,14,12,11,15,1,13,6,4,9,8,15,3,0,11,1,2,12,5,10,14,7,1,10,13,0,6,9,8,7,4,15,14,3,11,5,2,12},
{7,13,14,3,0,6,9,10,1,2,8,5,11,12,4,15,13,8,11,5,6,15,0,3,4,7,2,12,1,10,14,9,10,6,9,0,12,11,7,13,15,1,3,14,5,2,8,4,3,15,0,6,10,1,13,8,9,4,5,11,12,7,2,14},
{2,12,4,1,7,10,11,6,8,5,3,15,13,0,14,9,14,11,2,12,4,7,13,1,5,0,15,10,3,9,8,6,4,2,1,11,10,13,7,8,15,9,12,5,6,3,0,14,11,8,12,7,1,14,2,13,6,15,0,9,10,4,5,3},
{12,1,10,15,9,2,6,8,0,13,3,4,14,7,5,11,10,15,4,2,7,12,9,5,6,1,13,14,0,11,3,8,9,14,15,5,2,8,12,3,7,0,4,10,1,13,11,6,4,3,2,12,9,5,15,10,11,14,1,7,6,0,8,13},
{4,11,2,14,15,0,8,13,3,12,9,7,5,10,6,1,13,0,11,7,4,9,1,10,14,3,5,12,2,15,8,6,1,4,11,13,12,3,7,14,10,15,6,8,0,5,9,2,6,11,13,8,1,4,10,7,9,5,0,15,14,2,3,12},
{13,2,8,4,6,15,11,1,10,9,3,14,5,0,12,7,1,15,13,8,10,3,7,4,12,5,6,11,0,14,9,2,7,11,4,1,9,12,14,2,0,6,10,13,15,3,5,8,2,1,14,7,4,10,8,13,15,12,9,0,3,5,6,11}};

static uint64_t perm(uint64_t in, int inbits, const unsigned char *t, int n) {
  uint64_t o = 0;
  for (int i = 0; i < n; i++) o = o << 1 | ((in >> (inbits - t[i])) & 1);
  return o;
}

static void schedule(const unsigned char *k8, uint32_t *ks) {
  uint64_t k = 0;
  for (int i = 0; i < 8; i++) k = k << 8 | k8[i];
  uint64_t cd = perm(k, 64, PC1, 56);
  uint32_t c = (uint32_t)(cd >> 28), d = (uint32_t)(cd & 0xfffffff);
  for (int r = 0; r < 16; r++) {
    for (int s = 0; s < SH[r]; s++) {
      c = ((c << 1) | (c >> 27)) & 0xfffffff;
      d = ((d << 1) | (d >> 27)) & 0xfffffff;
    }
    uint64_t sub = perm((uint64_t)c << 28 | d, 56, PC2, 48);
    ks[2 * r] = (uint32_t)(sub >> 32);
    ks[2 * r + 1] = (uint32_t)sub;
  }
}

static uint32_t feistel(uint32_t r, uint64_t k) {
  uint64_t x = perm(r, 32, E, 48) ^ k;
  uint32_t o = 0;
  for (int i = 0; i < 8; i++) {
    int b = (int)((x >> (42 - 6 * i)) & 63);
    int row = (b & 32) >> 4 | (b & 1), col = (b >> 1) & 15;
    o = o << 4 | S[i][row * 16 + col];
  }
  return (uint32_t)perm(o, 32, P, 32);
}

static uint64_t crypt1(uint64_t blk, const uint32_t *ks, int dec) {
  uint64_t x = perm(blk, 64, IP, 64);
  uint32_t l = (uint32_t)(x >> 32), r = (uint32_t)x;
  for (int i = 0; i < 16; i++) {
    int k = dec ? 15 - i : i;
    uint32_t t = r;
    r = l ^ feistel(r, (uint64_t)ks[2 * k] << 32 | ks[2 * k + 1]);
    l = t;
  }
  return perm((uint64_t)r << 32 | l, 64, FP, 64);
}

VX_API int DESInit(DESCTX *c, const unsigned char *key, int32_t keylen) {
  if (!c || !key || (keylen != 8 && keylen != 16 && keylen != 24)) return 0;
  c->mode = keylen == 8 ? 0 : keylen == 16 ? 1 : 2;
  for (int i = 0; i < 3; i++) {
    /* K3 is K1 for a 16-byte key; single DES uses K1 only. */
    const unsigned char *k = key + 8 * (keylen == 8 ? 0 : (i == 2 && keylen == 16) ? 0 : i);
    schedule(k, c->ek[i]);
    for (int j = 0; j < 32; j++) c->dk[i][j] = c->ek[i][j];
  }
  return 1;
}

static int run(DESCTX *c, const uint32_t *in, uint32_t *out, int dec) {
  uint64_t b = (uint64_t)in[0] << 32 | in[1];
  if (c->mode == 0) {
    b = crypt1(b, c->ek[0], dec);
  } else if (!dec) {
    b = crypt1(crypt1(crypt1(b, c->ek[0], 0), c->ek[1], 1), c->ek[2], 0);
  } else {
    b = crypt1(crypt1(crypt1(b, c->dk[2], 1), c->dk[1], 0), c->dk[0], 1);
  }
  out[0] = (uint32_t)(b >> 32);
  out[1] = (uint32_t)b;
  return 0;
}

VX_API int DESEncrypt(void *state, const uint32_t *in, uint32_t *out) { return run(state, in, out, 0); }
VX_API int DESDecrypt(void *state, const uint32_t *in, uint32_t *out) { return run(state, in, out, 1); }
