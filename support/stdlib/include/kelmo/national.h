/* National data: converting text between encoding kinds with padding, and
 * filling an item with one alphanumeric character in its kind. */
#ifndef KELMO_NATIONAL_H
#define KELMO_NATIONAL_H

#include "kelmo/encoding.h"
#include "kelmo/export.h"

KELMO_BEGIN_DECLS

/* Padding of Areencode_string after the stored text. */
#define A_REENCODE_PAD_SPACE 1
#define A_REENCODE_PAD_HIGH  2
#define A_REENCODE_PAD_LOW   4

/* Converts source into destination (both lengths in bytes) and pads the rest
 * of the destination by flags. Returns the number of characters stored
 * (units of the destination's kind; bytes for UTF-8), 0 when a conversion
 * fails. Without ICU it prints "Using NATIONAL data requires ICU
 * libraries." and returns 1. Only whole characters are stored: a character
 * that does not fit whole is left to the padding. Neither descriptor
 * changes. */
KELMO_API int Areencode_string(const EncodedText *destination, const EncodedText *source,
                               int flags);
/* Fills length bytes at area with the alphanumeric character c stored in
 * the kind (space, zero, "0" and 255 as HIGH-VALUES without ICU; any other
 * character is converted, which needs ICU). */
KELMO_API void AuFillA2U(void *area, int length, int c, int kind);

KELMO_END_DECLS

#endif
