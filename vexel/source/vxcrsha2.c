/* SHA-256 and SHA-512 behind one context, the digest length choosing. */
#include <string.h>

#include "internal/vxlocal.h"
#include "vexel/vxdigest.h"

/* Each entry equals the upper 32 bits of the K512 entry with the same index; K256[0] is 0x428a2f98
   and K512[0] starts with the same digits. */
static const uint32_t K256[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
    0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
    0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
    0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
    0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
    0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
    0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
    0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
    0xc67178f2};

static const uint64_t K512[80] = {
    0x428a2f98d728ae22ULL, 0x7137449123ef65cdULL, 0xb5c0fbcfec4d3b2fULL, 0xe9b5dba58189dbbcULL,
    0x3956c25bf348b538ULL, 0x59f111f1b605d019ULL, 0x923f82a4af194f9bULL, 0xab1c5ed5da6d8118ULL,
    0xd807aa98a3030242ULL, 0x12835b0145706fbeULL, 0x243185be4ee4b28cULL, 0x550c7dc3d5ffb4e2ULL,
    0x72be5d74f27b896fULL, 0x80deb1fe3b1696b1ULL, 0x9bdc06a725c71235ULL, 0xc19bf174cf692694ULL,
    0xe49b69c19ef14ad2ULL, 0xefbe4786384f25e3ULL, 0x0fc19dc68b8cd5b5ULL, 0x240ca1cc77ac9c65ULL,
    0x2de92c6f592b0275ULL, 0x4a7484aa6ea6e483ULL, 0x5cb0a9dcbd41fbd4ULL, 0x76f988da831153b5ULL,
    0x983e5152ee66dfabULL, 0xa831c66d2db43210ULL, 0xb00327c898fb213fULL, 0xbf597fc7beef0ee4ULL,
    0xc6e00bf33da88fc2ULL, 0xd5a79147930aa725ULL, 0x06ca6351e003826fULL, 0x142929670a0e6e70ULL,
    0x27b70a8546d22ffcULL, 0x2e1b21385c26c926ULL, 0x4d2c6dfc5ac42aedULL, 0x53380d139d95b3dfULL,
    0x650a73548baf63deULL, 0x766a0abb3c77b2a8ULL, 0x81c2c92e47edaee6ULL, 0x92722c851482353bULL,
    0xa2bfe8a14cf10364ULL, 0xa81a664bbc423001ULL, 0xc24b8b70d0f89791ULL, 0xc76c51a30654be30ULL,
    0xd192e819d6ef5218ULL, 0xd69906245565a910ULL, 0xf40e35855771202aULL, 0x106aa07032bbd1b8ULL,
    0x19a4c116b8d2d0c8ULL, 0x1e376c085141ab53ULL, 0x2748774cdf8eeb99ULL, 0x34b0bcb5e19b48a8ULL,
    0x391c0cb3c5c95a63ULL, 0x4ed8aa4ae3418acbULL, 0x5b9cca4f7763e373ULL, 0x682e6ff3d6b2b8a3ULL,
    0x748f82ee5defb2fcULL, 0x78a5636f43172f60ULL, 0x84c87814a1f0ab72ULL, 0x8cc702081a6439ecULL,
    0x90befffa23631e28ULL, 0xa4506cebde82bde9ULL, 0xbef9a3f7b2c67915ULL, 0xc67178f2e372532bULL,
    0xca273eceea26619cULL, 0xd186b8c721c0c207ULL, 0xeada7dd6cde0eb1eULL, 0xf57d4f7fee6ed178ULL,
    0x06f067aa72176fbaULL, 0x0a637dc5a2c898a6ULL, 0x113f9804bef90daeULL, 0x1b710b35131c471bULL,
    0x28db77f523047d84ULL, 0x32caab7b40c72493ULL, 0x3c9ebe0a15c9bebcULL, 0x431d67c49c100d4cULL,
    0x4cc5d4becb3e42b6ULL, 0x597f299cfc657e2aULL, 0x5fcb6fab3ad6faecULL, 0x6c44198c4a475817ULL};

/* Both rotations need an unsigned operand of exactly the named width and n above 0 and below that
   width, because a shift by the full width is undefined. x is evaluated twice, so it must have no
   side effects. */
#define R32(x, n) (((x) >> (n)) | ((x) << (32 - (n))))
#define R64(x, n) (((x) >> (n)) | ((x) << (64 - (n))))

/* Folds one 64-byte block into h. p may have any alignment, since it is read byte by byte. The
   eighth working variable is called k because h already names the state. */
static void block256(uint32_t h[8], const unsigned char *p) {
  uint32_t w[64], a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
  /* Words are loaded big-endian whatever the host order: bytes 61 62 63 80 give 0x61626380. The
     casts keep a byte of 0x80 or more from being shifted into the sign bit of an int. */
  for (int i = 0; i < 16; i++)
    w[i] = (uint32_t)p[4 * i] << 24 | (uint32_t)p[4 * i + 1] << 16 | (uint32_t)p[4 * i + 2] << 8 |
           p[4 * i + 3];
  for (int i = 16; i < 64; i++)
    w[i] = w[i - 16] + (R32(w[i - 15], 7) ^ R32(w[i - 15], 18) ^ (w[i - 15] >> 3)) + w[i - 7] +
           (R32(w[i - 2], 17) ^ R32(w[i - 2], 19) ^ (w[i - 2] >> 10));
  for (int i = 0; i < 64; i++) {
    uint32_t t1 = k + (R32(e, 6) ^ R32(e, 11) ^ R32(e, 25)) + ((e & f) ^ (~e & g)) + K256[i] + w[i];
    uint32_t t2 = (R32(a, 2) ^ R32(a, 13) ^ R32(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    /* The comma order matters: each variable takes its neighbour's old value before that neighbour
       is overwritten. In particular e needs the old d, and a is set last because b needs the old
       a. */
    k = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
  }
  /* The result is added to the old state, not stored over it, so each block's outcome depends on
     all blocks before it. */
  h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += k;
}

/* The 128-byte counterpart of block256, with 64-bit words, 80 rounds and its own rotation counts. */
static void block512(uint64_t h[8], const unsigned char *p) {
  uint64_t w[80], a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
  for (int i = 0; i < 16; i++) {
    w[i] = 0;
    /* Eight shifts by 8 push the first byte up to the top, which gives a big-endian load. */
    for (int j = 0; j < 8; j++) w[i] = w[i] << 8 | p[8 * i + j];
  }
  for (int i = 16; i < 80; i++)
    w[i] = w[i - 16] + (R64(w[i - 15], 1) ^ R64(w[i - 15], 8) ^ (w[i - 15] >> 7)) + w[i - 7] +
           (R64(w[i - 2], 19) ^ R64(w[i - 2], 61) ^ (w[i - 2] >> 6));
  for (int i = 0; i < 80; i++) {
    uint64_t t1 = k + (R64(e, 14) ^ R64(e, 18) ^ R64(e, 41)) + ((e & f) ^ (~e & g)) + K512[i] + w[i];
    uint64_t t2 = (R64(a, 28) ^ R64(a, 34) ^ R64(a, 39)) + ((a & b) ^ (a & c) ^ (b & c));
    k = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
  }
  h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += k;
}

/* keylen is the digest length in bytes and selects the algorithm for the later calls. Any value
   but 32 or 64 returns 1 and leaves the context untouched. */
VX_API int SHA2Init(SHA2CTX *c, int keylen) {
  static const uint32_t iv256[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                    0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  static const uint64_t iv512[8] = {0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL,
                                    0x3c6ef372fe94f82bULL, 0xa54ff53a5f1d36f1ULL,
                                    0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL,
                                    0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL};
  if (keylen != 32 && keylen != 64) return 1;
  /* The counters must start at zero, since SHA2Update derives its position in the buffer from
     them. */
  memset(c, 0, sizeof *c);
  c->keylen = keylen;
  if (keylen == 32) memcpy(c->state, iv256, sizeof iv256);
  else memcpy(c->state8, iv512, sizeof iv512);
  return 0;
}

/* Bytes added so far, from the counts of the running algorithm. */
static uint64_t bytes_of(const SHA2CTX *c) {
  /* For SHA-512 this is only the low 64 bits of the count. That is enough for the position in a
     block, as 128 divides 2^64; SHA2Final reads the high word itself. */
  return c->keylen == 32 ? ((uint64_t)c->count[1] << 32 | c->count[0]) : c->count8[0];
}

static void add_bytes(SHA2CTX *c, uint64_t n) {
  if (c->keylen == 32) {
    uint64_t t = bytes_of(c) + n;
    c->count[0] = (uint32_t)t;
    c->count[1] = (uint32_t)(t >> 32);
  } else {
    /* An unsigned sum smaller than what was added has wrapped, so a carry is due: 2^64 - 1 plus 2
       gives 1, which is below 2. */
    if ((c->count8[0] += n) < n) c->count8[1]++;
  }
}

VX_API void SHA2Update(SHA2CTX *c, const unsigned char *data, unsigned int size) {
  unsigned bs = c->keylen == 32 ? 64 : 128;
  /* This must be read before add_bytes moves the count on. After 70 bytes of SHA-256 input, 70 %
     64 = 6 bytes are waiting in the buffer. */
  unsigned used = (unsigned)(bytes_of(c) % bs);
  add_bytes(c, size);
  while (size) {
    unsigned n = bs - used < size ? bs - used : size;
    memcpy(c->buffer + used, data, n);
    used += n, data += n, size -= n;
    /* A full block is compressed at once, so between calls the buffer holds less than one block.
       SHA2Final relies on that when it works out the padding. */
    if (used == bs) {
      if (bs == 64) block256(c->state, c->buffer);
      else block512(c->state8, c->buffer);
      used = 0;
    }
  }
}

/* digest must have room for keylen bytes. With a null digest nothing is written, but the context
   is still finished and wiped. */
VX_API void SHA2Final(unsigned char *digest, SHA2CTX *c) {
  unsigned bs = c->keylen == 32 ? 64 : 128, lenbytes = bs / 8;
  /* Taken before the padding goes through SHA2Update, which would otherwise be counted as message
     bytes. */
  uint64_t bytes = bytes_of(c);
  unsigned char tail[16] = {0};
  /* The bit count, big-endian, in the last 8 (SHA-256) or 16 bytes. */
  uint64_t hi = c->keylen == 32 ? 0 : (c->count8[1] << 3 | bytes >> 61);
  /* Three message bytes are 24 bits, so tail[15] becomes 0x18 and the rest stay 0. */
  for (int i = 0; i < 8; i++) tail[15 - i] = (unsigned char)((bytes << 3) >> (8 * i));
  /* hi carries the three bits that bytes << 3 pushes out, below the high count word. */
  for (int i = 0; i < 8; i++) tail[7 - i] = (unsigned char)(hi >> (8 * i));
  static const unsigned char pad[128] = {0x80};
  unsigned used = (unsigned)(bytes % bs);
  /* The padding ends just where the length field begins. For SHA-256, 3 used bytes need 53 (3 + 53
     + 8 = 64), while 56 used bytes leave no room and need 64, running into a second block. The
     result lies between 1 and 128, so the 0x80 byte is always written and pad is long enough. */
  unsigned padlen = used < bs - lenbytes ? bs - lenbytes - used : 2 * bs - lenbytes - used;
  SHA2Update(c, pad, padlen);
  /* SHA-256 takes only the last 8 bytes of tail, SHA-512 all 16. */
  SHA2Update(c, tail + 16 - lenbytes, lenbytes);
  if (digest) {
    if (c->keylen == 32)
      for (int i = 0; i < 32; i++) digest[i] = (unsigned char)(c->state[i / 4] >> (24 - 8 * (i % 4)));
    else
      for (int i = 0; i < 64; i++) digest[i] = (unsigned char)(c->state8[i / 8] >> (56 - 8 * (i % 8)));
  }
  /* The wipe covers the whole context, so keylen is saved and put back. The starting state is not
     reloaded; a new message needs SHA2Init first. */
  int keylen = c->keylen;
  vx_wipe(c, sizeof *c);
  c->keylen = keylen;
}
