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

#ifdef __cplusplus
}
#endif
#endif
