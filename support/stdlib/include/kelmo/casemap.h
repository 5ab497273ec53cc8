/* Case-insensitive comparison and case mapping that respects double-byte
 * characters, Thai cells and the configured upper/lower pairs of bytes
 * 128-255 (the setting UPPER_LOWER_MAP). */
#ifndef KELMO_CASEMAP_H
#define KELMO_CASEMAP_H

#include "kelmo/export.h"
#include "kelmo/handle.h"

KELMO_BEGIN_DECLS

/* 0 when equal, else the difference of the first differing characters,
 * letters 0-127 taken as upper case; bytes 128-255 compare as signed chars.
 * strnicmp compares at most n characters (n <= 0: 0). */
KELMO_API int stricmp(const char *a, const char *b);
KELMO_API int strnicmp(const char *a, const char *b, int n);
/* The first place in text where the pattern matches regardless of case;
 * null when there is none or the text is empty. */
KELMO_API char *Astristr(const char *text, const char *pattern);

/* Case of one character (only its low 8 bits count): bytes 128-255 through
 * the upper/lower pairs (unchanged without a pair), others through the C
 * library. */
KELMO_API signed char Alower_ch(int c);
KELMO_API signed char Aupper_ch(int c);

/* Copy a text while mapping case; destination may be the source. Double-
 * byte characters and, with the setting THAI on, Thai cells are copied
 * unchanged. */
KELMO_API void Acopy_lower(char *destination, const char *source);
KELMO_API void Acopy_upper(char *destination, const char *source);
/* Every byte through the C library's toupper, in place. */
KELMO_API void Astr_upper(char *text);

/* Change routine of UPPER_LOWER_MAP: replaces the pairs with those of the
 * value text (words taken two by two: upper then lower; a word starting
 * with a digit is a decimal byte, another word its first byte; at most 30
 * pairs). With verbose set, says so on the error output. Returns 0. */
KELMO_API void *ASetUpLowMap(const char *variable, AHandle value, long number, int verbose);

KELMO_END_DECLS

#endif
