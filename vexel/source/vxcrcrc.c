/* CRC-32 over the reflected polynomial 0xEDB88320, in the four forms the
 * client uses, and the word expansion built on it. */
#include "internal/vxlocal.h"
#include "vexel/vxdigest.h"

static uint32_t table[256];
static pthread_once_t table_once = PTHREAD_ONCE_INIT;

static void make_table(void) {
  for (uint32_t n = 0; n < 256; n++) {
    uint32_t c = n;
    for (int k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
}

static inline uint32_t step(unsigned char ch, uint32_t crc) {
  return (crc >> 8) ^ table[(ch ^ crc) & 0xff];
}

VX_API uint32_t vxcrc32(unsigned char ch, uint32_t crc) {
  pthread_once(&table_once, make_table);
  return step(ch, crc);
}

VX_API uint32_t crc32uint(uint32_t value, uint32_t crc) {
  pthread_once(&table_once, make_table);
  for (int i = 0; i < 4; i++) crc = step((unsigned char)(value >> (8 * i)), crc);
  return crc;
}

VX_API uint32_t crc32buffer(const void *ptr, unsigned int size, uint32_t crc) {
  pthread_once(&table_once, make_table);
  const unsigned char *p = ptr;
  crc = ~crc;
  for (unsigned int i = 0; i < size; i++) crc = step(p[i], crc);
  return ~crc;
}

VX_API uint32_t vxc32block(const uint32_t *block, unsigned int size, uint32_t crc) {
  for (unsigned int i = 0; i < size; i++) crc = crc32uint(block[i], crc);
  return crc;
}

VX_API void _expand32(uint32_t value, uint32_t *iv, unsigned int size) {
  unsigned char b[4] = {(unsigned char)value, (unsigned char)(value >> 8),
                        (unsigned char)(value >> 16), (unsigned char)(value >> 24)};
  uint32_t crc = 0;
  /* Each word continues the last: value's bytes once more. */
  for (unsigned int i = 0; i < size; i++) iv[i] = crc = crc32buffer(b, 4, crc);
}
