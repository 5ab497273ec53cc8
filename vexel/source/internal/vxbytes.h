/* Little- and big-endian loads and stores on byte buffers: the one place
 * where wire integers are read and written. */
#ifndef VEXEL_INTERNAL_VXBYTES_H
#define VEXEL_INTERNAL_VXBYTES_H

#include <stdint.h>

static inline uint16_t vx_le16(const void *p) {
  const unsigned char *b = (const unsigned char *)p;
  return (uint16_t)(b[0] | b[1] << 8);
}
static inline uint32_t vx_le32(const void *p) {
  const unsigned char *b = (const unsigned char *)p;
  return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}
static inline void vx_put_le16(void *p, uint16_t v) {
  unsigned char *b = (unsigned char *)p;
  b[0] = (unsigned char)v, b[1] = (unsigned char)(v >> 8);
}
static inline void vx_put_le32(void *p, uint32_t v) {
  unsigned char *b = (unsigned char *)p;
  b[0] = (unsigned char)v, b[1] = (unsigned char)(v >> 8);
  b[2] = (unsigned char)(v >> 16), b[3] = (unsigned char)(v >> 24);
}
static inline uint32_t vx_be32(const void *p) {
  const unsigned char *b = (const unsigned char *)p;
  return (uint32_t)b[0] << 24 | (uint32_t)b[1] << 16 | (uint32_t)b[2] << 8 | b[3];
}
static inline void vx_put_be32(void *p, uint32_t v) {
  unsigned char *b = (unsigned char *)p;
  b[0] = (unsigned char)(v >> 24), b[1] = (unsigned char)(v >> 16);
  b[2] = (unsigned char)(v >> 8), b[3] = (unsigned char)v;
}

#endif
