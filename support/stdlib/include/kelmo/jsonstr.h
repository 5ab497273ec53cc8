/* Texts put into and taken out of JSON strings. */
#ifndef KELMO_JSONSTR_H
#define KELMO_JSONSTR_H

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

/* Writes the length bytes of text with backspace, tab, line feed, form feed,
 * carriage return, quotation mark, solidus and backslash written as their
 * backslash pairs, then a terminator, into destination of size bytes (room
 * for the terminator included). A character or pair that does not fit ends
 * the result there. Returns the length written without the terminator. */
KELMO_API int AJsonStringEscape(char *destination, int size, const char *text, int length);
/* Writes the length bytes of text with its JSON escapes decoded, then a
 * terminator. \uXXXX gives the byte of a code point up to 0xFF and '?' for
 * any other (a surrogate pair gives one '?'); a backslash that starts no
 * valid escape is copied as it is. The result is never longer than the text,
 * so a destination of length + 1 bytes always holds it. Returns the length
 * written without the terminator. */
KELMO_API int AJsonStringUnescape(char *destination, int size, const char *text, int length);

KELMO_END_DECLS

#endif
