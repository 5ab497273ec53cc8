/* Double-byte character sets: the current set, lead- and trail-byte tests for
 * stepping over two-byte characters, full-width forms and JIS numbering. */
#ifndef KELMO_DBCS_H
#define KELMO_DBCS_H

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

/* Set numbers (-1 until one is chosen):
 *   0  single-byte text only
 *   1  EUC-JP: lead 0xA1-0xFE, 0x8E (half-width kana), 0x8F; trail 0xA1-0xFE
 *   2  Shift-JIS: lead 0x81-0x9F, 0xE0-0xFC; trail 0x40-0xFC except 0x7F
 *   3  any byte with the high bit set, in both positions
 *   4  EUC: lead and trail 0xA1-0xFE
 *   5  Big5: lead 0xA1-0xFE; trail 0x40-0x7E, 0xA1-0xFE
 * Sets above 5 have no lead or trail bytes. */

/* Chooses the set once: only while none is chosen. A negative argument lets
 * LANG decide (beginning with 'j' or 'J': set 1, else 0). */
KELMO_API void dbc_init(int set);
/* Makes n the current set (negative n: nothing) and sets the double-byte
 * space of sets 1 to 5; set 0 and sets above 5 keep the space. */
KELMO_API void Aset_dbc_set(int n);
KELMO_API short Aget_dbc_set(void);
/* Codes are written with the first byte in the high half. */
KELMO_API unsigned short Aget_dbc_space(void);
KELMO_API unsigned short Aget_wide_space(void);
KELMO_API int dbc_is_space(unsigned int code);

/* Lead- and trail-byte tests of the current set: 0 for false; true is 1,
 * or -1 in set 3. Only the low 8 bits of the argument count. */
KELMO_API int dbc_high(int byte);
KELMO_API int dbc_low(int byte);

/* The character after the one at text: text + 2 for a lead byte followed by
 * a trail byte, else text + 1. */
KELMO_API char *dbc_next(const char *text);
/* The start of the last character before end, stepping from start; null
 * when start is not below end. */
KELMO_API char *dbc_prev(const char *start, const char *end);
/* strchr and strrchr that only match bytes starting a character. */
KELMO_API char *Adbc_strchr(const char *text, int byte);
KELMO_API char *Adbc_strrchr(const char *text, int byte);

/* The full-width double-byte form of a single byte (0 for 0, 0xFFFF for
 * 0xFF, the double-byte space for bytes without one). */
KELMO_API unsigned short todbc(int byte);
/* In set 1: the full-width EUC form of an EUC half-width katakana code
 * 0x8EA1-0x8EDF; otherwise 0. */
KELMO_API unsigned short wtodbc(unsigned int code);

/* Internal character numbers n = (row - 1) * 94 + (cell - 1) of JIS X 0208.
 * JIS codes carry the row byte low and the cell byte high; Shift-JIS codes
 * carry the first byte low and the second high. */
KELMO_API unsigned short i2jis(int n);
KELMO_API int jis2i(unsigned int code);
KELMO_API int sjis2i(unsigned int code);
KELMO_API unsigned short i2sjis(int n);

KELMO_END_DECLS

#endif
