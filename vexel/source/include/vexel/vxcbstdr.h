/* The COBOL file-system interface's heap: zeroed blocks from the engine's
 * allocator (compatible with the C library's free), and the blank-text
 * test. Every routine may be called from any thread. */
#ifndef VEXEL_VXCBSTDR_H
#define VEXEL_VXCBSTDR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A zeroed block of count * size bytes rounded up to a multiple of 8; null
 * when count or size is 0, when the product does not fit 32 bits, or when
 * memory is exhausted. Free with kobFREE. */
void *kobCALLOC(uint32_t count, uint32_t size);
/* Frees a block of kobCALLOC or kobSTRDUP; null is ignored. */
void kobFREE(void *block);
/* A copy of text to free with kobFREE; null for null or when memory is
 * exhausted. */
char *kobSTRDUP(const char *text);
/* 1 when s is not empty and holds only white space (blank, tab, line feed,
 * vertical tab, form feed, carriage return); 0 otherwise, null included. */
int32_t cbISSPACESTR(const char *s);

#ifdef __cplusplus
}
#endif
#endif
