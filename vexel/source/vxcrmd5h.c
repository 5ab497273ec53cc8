/* MD5 of the engine client, with MD5Round: the padding and length step of
 * the final call applied to a context that stays in use. */
#include <string.h>

#include "internal/vxlocal.h"
#include "vexel/vxdigest.h"

#define F(x, y, z) (((x) & (y)) | (~(x) & (z)))
#define G(x, y, z) (((x) & (z)) | ((y) & ~(z)))
#define H(x, y, z) ((x) ^ (y) ^ (z))
#define I(x, y, z) ((y) ^ ((x) | ~(z)))
#define ROTL(x, n) (((x) << (n)) | ((x) >> (32 - (n))))
/* Expands to two statements, so it must not be the lone body of an unbraced if or loop. The
   callers rotate the roles of the four words instead of moving their values: after a step updates
   a, the next passes d in its place. */
#define STEP(f, a, b, c, d, x, s, ac) \
  (a) += f((b), (c), (d)) + (x) + (uint32_t)(ac); \
  (a) = ROTL((a), (s)) + (b)

static void transform(uint32_t st[4], const unsigned char block[64]) {
  uint32_t a = st[0], b = st[1], c = st[2], d = st[3], x[16];
  /* Words are put together byte by byte, so the result depends neither on the host's byte order
     nor on the alignment of block. */
  for (int i = 0; i < 16; i++)
    x[i] = (uint32_t)block[4 * i] | (uint32_t)block[4 * i + 1] << 8 |
           (uint32_t)block[4 * i + 2] << 16 | (uint32_t)block[4 * i + 3] << 24;
  STEP(F, a, b, c, d, x[0], 7, 0xd76aa478); STEP(F, d, a, b, c, x[1], 12, 0xe8c7b756);
  STEP(F, c, d, a, b, x[2], 17, 0x242070db); STEP(F, b, c, d, a, x[3], 22, 0xc1bdceee);
  STEP(F, a, b, c, d, x[4], 7, 0xf57c0faf); STEP(F, d, a, b, c, x[5], 12, 0x4787c62a);
  STEP(F, c, d, a, b, x[6], 17, 0xa8304613); STEP(F, b, c, d, a, x[7], 22, 0xfd469501);
  STEP(F, a, b, c, d, x[8], 7, 0x698098d8); STEP(F, d, a, b, c, x[9], 12, 0x8b44f7af);
  STEP(F, c, d, a, b, x[10], 17, 0xffff5bb1); STEP(F, b, c, d, a, x[11], 22, 0x895cd7be);
  STEP(F, a, b, c, d, x[12], 7, 0x6b901122); STEP(F, d, a, b, c, x[13], 12, 0xfd987193);
  STEP(F, c, d, a, b, x[14], 17, 0xa679438e); STEP(F, b, c, d, a, x[15], 22, 0x49b40821);
  STEP(G, a, b, c, d, x[1], 5, 0xf61e2562); STEP(G, d, a, b, c, x[6], 9, 0xc040b340);
  STEP(G, c, d, a, b, x[11], 14, 0x265e5a51); STEP(G, b, c, d, a, x[0], 20, 0xe9b6c7aa);
  STEP(G, a, b, c, d, x[5], 5, 0xd62f105d); STEP(G, d, a, b, c, x[10], 9, 0x02441453);
  STEP(G, c, d, a, b, x[15], 14, 0xd8a1e681); STEP(G, b, c, d, a, x[4], 20, 0xe7d3fbc8);
  STEP(G, a, b, c, d, x[9], 5, 0x21e1cde6); STEP(G, d, a, b, c, x[14], 9, 0xc33707d6);
  STEP(G, c, d, a, b, x[3], 14, 0xf4d50d87); STEP(G, b, c, d, a, x[8], 20, 0x455a14ed);
  STEP(G, a, b, c, d, x[13], 5, 0xa9e3e905); STEP(G, d, a, b, c, x[2], 9, 0xfcefa3f8);
  STEP(G, c, d, a, b, x[7], 14, 0x676f02d9); STEP(G, b, c, d, a, x[12], 20, 0x8d2a4c8a);
  STEP(H, a, b, c, d, x[5], 4, 0xfffa3942); STEP(H, d, a, b, c, x[8], 11, 0x8771f681);
  STEP(H, c, d, a, b, x[11], 16, 0x6d9d6122); STEP(H, b, c, d, a, x[14], 23, 0xfde5380c);
  STEP(H, a, b, c, d, x[1], 4, 0xa4beea44); STEP(H, d, a, b, c, x[4], 11, 0x4bdecfa9);
  STEP(H, c, d, a, b, x[7], 16, 0xf6bb4b60); STEP(H, b, c, d, a, x[10], 23, 0xbebfbc70);
  STEP(H, a, b, c, d, x[13], 4, 0x289b7ec6); STEP(H, d, a, b, c, x[0], 11, 0xeaa127fa);
  STEP(H, c, d, a, b, x[3], 16, 0xd4ef3085); STEP(H, b, c, d, a, x[6], 23, 0x04881d05);
  STEP(H, a, b, c, d, x[9], 4, 0xd9d4d039); STEP(H, d, a, b, c, x[12], 11, 0xe6db99e5);
  STEP(H, c, d, a, b, x[15], 16, 0x1fa27cf8); STEP(H, b, c, d, a, x[2], 23, 0xc4ac5665);
  STEP(I, a, b, c, d, x[0], 6, 0xf4292244); STEP(I, d, a, b, c, x[7], 10, 0x432aff97);
  STEP(I, c, d, a, b, x[14], 15, 0xab9423a7); STEP(I, b, c, d, a, x[5], 21, 0xfc93a039);
  STEP(I, a, b, c, d, x[12], 6, 0x655b59c3); STEP(I, d, a, b, c, x[3], 10, 0x8f0ccc92);
  STEP(I, c, d, a, b, x[10], 15, 0xffeff47d); STEP(I, b, c, d, a, x[1], 21, 0x85845dd1);
  STEP(I, a, b, c, d, x[8], 6, 0x6fa87e4f); STEP(I, d, a, b, c, x[15], 10, 0xfe2ce6e0);
  STEP(I, c, d, a, b, x[6], 15, 0xa3014314); STEP(I, b, c, d, a, x[13], 21, 0x4e0811a1);
  STEP(I, a, b, c, d, x[4], 6, 0xf7537e82); STEP(I, d, a, b, c, x[11], 10, 0xbd3af235);
  STEP(I, c, d, a, b, x[2], 15, 0x2ad7d2bb); STEP(I, b, c, d, a, x[9], 21, 0xeb86d391);
  /* Adding to the old state, rather than replacing it, chains this block to those before it. */
  st[0] += a, st[1] += b, st[2] += c, st[3] += d;
}

VX_API void MD5Init(MD5CTX *c) {
  c->count[0] = c->count[1] = 0;
  c->state[0] = 0x67452301;
  c->state[1] = 0xefcdab89;
  c->state[2] = 0x98badcfe;
  c->state[3] = 0x10325476;
}

VX_API void MD5Update(MD5CTX *c, const unsigned char *in, unsigned int len) {
  unsigned int index = (c->count[0] >> 3) & 0x3f, i = 0;
  /* The count is in bits, low word first. A sum smaller than what was added has wrapped, so it
     carries; the next line adds the three bits that len << 3 drops. For len 0x20000000 the shift
     gives 0 and len >> 29 gives 1. */
  if ((c->count[0] += len << 3) < (len << 3)) c->count[1]++;
  c->count[1] += len >> 29;
  unsigned int part = 64 - index;
  /* With 60 bytes waiting and len 100, part is 4: the buffer is completed and hashed, one block is
     hashed straight from in at offset 4, and the last 32 bytes go to the start of the buffer. */
  if (len >= part) {
    memcpy(&c->buffer[index], in, part);
    transform(c->state, c->buffer);
    for (i = part; i + 63 < len; i += 64) transform(c->state, &in[i]);
    index = 0;
  }
  if (len > i) memcpy(&c->buffer[index], &in[i], len - i);
}

/* The padding and the bit count as they stood before the padding. */
static void pad(MD5CTX *c) {
  static const unsigned char padding[64] = {0x80};
  unsigned char bits[8];
  for (int i = 0; i < 8; i++) bits[i] = (unsigned char)(c->count[i / 4] >> (8 * (i % 4)));
  unsigned int index = (c->count[0] >> 3) & 0x3f;
  /* Fills up to 56 modulo 64, leaving room for the 8 count bytes. Index 3 takes 53 bytes; index 60
     takes 60 and runs into another block. The most is 64, at index 56, which is the size of the
     padding array. */
  MD5Update(c, padding, index < 56 ? 56 - index : 120 - index);
  MD5Update(c, bits, 8);
}

/* Afterwards the buffered length is 0 and state covers all input so far. The padding stays in the
   count: 16 bytes of input become 64, and later updates go on from there. */
VX_API void MD5Round(MD5CTX *c) { pad(c); }

VX_API void MD5Final(unsigned char digest[16], MD5CTX *c) {
  pad(c);
  /* A null digest skips the output, but the context is still padded and wiped. */
  if (digest)
    for (int i = 0; i < 16; i++) digest[i] = (unsigned char)(c->state[i / 4] >> (8 * (i % 4)));
  vx_wipe(c, sizeof *c);
}
