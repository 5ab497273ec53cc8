/* Variable-length integers (7 bits a byte, least significant group first)
 * and 64-bit numbers kept as a high and a low 32-bit word. */
#ifndef VEXEL_VXNUM_H
#define VEXEL_VXNUM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

int32_t vxVarintLen(uint64_t v);
int32_t vxGetVarintLen(const unsigned char *p);
int32_t vxPutVarint(unsigned char *p, uint64_t v);
int32_t vxGetVarint(const unsigned char *p, uint64_t *v);

/* -1, 0 or 1, unsigned. */
int32_t vxcmpdlng(int32_t ah, uint32_t al, int32_t bh, uint32_t bl);
void vxadddlng(int32_t *pah, uint32_t *pal, int32_t bh, uint32_t bl);
void vxsubdlng(int32_t *pah, uint32_t *pal, int32_t bh, uint32_t bl);
void vxincdlng(int32_t *pah, uint32_t *pal);
void vxdecdlng(int32_t *pah, uint32_t *pal);
void vxmuldlng(int32_t *pah, uint32_t *pal, uint32_t bl);
/* Quotients in place; a zero divisor leaves a quotient of 0. vxdiv64 is
 * an estimate for divisors of 2^32 or more. */
void vxdivdlng(int32_t *pah, uint32_t *pal, uint32_t bl);
void vxdiv64(int32_t *pah, uint32_t *pal, int32_t bh, uint32_t bl);
/* The remainder; a negative divisor or a remainder beyond 32 bits ends
 * the process (8971, 8970). */
uint32_t vxmoddlng(int32_t ah, uint32_t al, int32_t bl);

/* An automatic system-time field list. */
typedef struct A_STFIELD {
  int32_t fieldno;
  uint8_t mode;
} A_STFIELD;
typedef struct A_STFIELDS {
  int16_t verson; /* 1 */
  int16_t entries;
  A_STFIELD *fields;
} A_STFIELDS;

/* Bytes of the unpacked form (the record and its entries), and of the
 * stream of mode 1 (header and 5 bytes an entry) or 2 (header); -1 for
 * another mode. */
int32_t A_STFIELDS_size(int32_t entries);
int32_t A_STFIELDS_stream_size(int32_t mode, int32_t entries);
/* Writes the stream of pdefs (bytord non-zero: numbers byte-reversed).
 * *poutbuf null: allocated (free with free); otherwise *poutsize must
 * hold its length (153 with the length in *poutsize). 540, 43 (version),
 * 923 (mode), 82 (memory). */
int32_t A_STFIELDS2stream(int32_t mode, const A_STFIELDS *pdefs, int32_t bytord, void **poutbuf,
                          int32_t *poutsize);
/* Reads a mode-1 stream into the unpacked form at poutbuf (*poutsize its
 * room on entry, its size on return). 540, 43, 153. */
int32_t stream2A_STFIELDS(const void *inbuf, void *poutbuf, int32_t *poutsize);

#ifdef __cplusplus
}
#endif
#endif
