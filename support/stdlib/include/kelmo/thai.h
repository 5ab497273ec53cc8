/* Thai character cells: TIS-620 bytes grouped into display columns of one,
 * two or three bytes (a base character with vowel and tone marks). */
#ifndef KELMO_THAI_H
#define KELMO_THAI_H

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

/* Byte classes (only the low 8 bits of the argument count); 1 or 0. */
KELMO_API int thai_high(int byte);   /* starts a cell: 0x20-0x7E, 0xA1-0xD0, 0xD2, 0xE0-0xE6 */
KELMO_API int thai_middle(int byte); /* vowel above or below: 0xD1, 0xD4-0xDA */
KELMO_API int thai_low(int byte);    /* tone mark: 0xE8-0xEC */
KELMO_API int thai_low2(int byte);   /* joins the cell before: 0xD1, 0xD4-0xDA, 0xE7-0xEE */

/* A packed cell holds one cell in a 32-bit value: a single byte as itself,
 * two bytes as b0 * 256 + b1, three as b0 * 65536 + b1 * 256 + b2. */

/* Bytes taken by the first `columns` cells of the text; the caller keeps
 * columns within the text. */
KELMO_API int thai_columns2bytes(const char *text, int columns);
/* Cells in the first `length` bytes of a text; a cell only counts as two or
 * three bytes when they all lie within the length. */
KELMO_API int thai_bytes2columns(const char *text, int length);
/* Bytes held by the first n packed cells (the value 255 holds none). */
KELMO_API int thai_adjust_x(const unsigned int *cells, int n);
/* True when the byte cannot follow the previous packed cell. */
KELMO_API int thai_illegal(unsigned int previous, int byte);
/* True when typing the byte after the previous packed cell starts a new
 * column. */
KELMO_API int thai_increment_cursor(unsigned int previous, int byte);

KELMO_END_DECLS

#endif
