/* Bit arrays kept in a caller's byte array: bit n is the bit of value
 * 1 << (n % 8) of byte n / 8. The caller makes the array large enough. */
#ifndef KELMO_BITARRAY_H
#define KELMO_BITARRAY_H

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

KELMO_API void Aset_bit(unsigned char *bytes, long n);
KELMO_API void Azero_bit(unsigned char *bytes, long n);
KELMO_API int Atest_bit(const unsigned char *bytes, long n);
/* Stores the low count bits of value in bits position .. position + count - 1,
 * the most significant of them at position. Count 0 (or above 32) changes
 * nothing. */
KELMO_API void Aset_bits(unsigned char *bytes, long position, unsigned long value, int count);
/* Bits position .. position + count - 1 read most significant first; 0 for
 * count 0 (or above 32). */
KELMO_API unsigned long Aget_bits(const unsigned char *bytes, long position, int count);

KELMO_END_DECLS

#endif
