/* The ICU layer: conversions between encoding kinds and native 16-bit units,
 * string helpers and regular expressions. The library builds without ICU;
 * then, and until AicuInit has loaded it, every routine here returns 0,
 * false or null and does nothing (AicuEndianIsBig excepted). */
#ifndef KELMO_ICUWRAP_H
#define KELMO_ICUWRAP_H

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

/* One 16-bit unit of ICU text in host byte order (the native unit kind:
 * UTF-16LE on a little-endian host, UTF-16BE on a big-endian one). */
typedef unsigned short AUChar;

/* Loads ICU and opens the converters (flags: 0). True when loaded; a second
 * call returns the first result. */
KELMO_API int AicuInit(int flags);
KELMO_API int AicuIsLoaded(void);
/* Closes the converters; AicuInit may load again afterwards. */
KELMO_API void AicuExit(void);
/* Makes name (an ICU converter name, such as "ISO-8859-1" or "windows-1252")
 * the encoding of alphanumeric data (kind 0); true when accepted, false and
 * no change otherwise. Until then kind 0 is ISO-8859-1. */
KELMO_API int AicuSetCnv(const char *name);
/* Selector 0: the alphanumeric encoding's name as set; 1: ICU's canonical
 * name of that converter. Static text; null without ICU. */
KELMO_API const char *AicuGetCnv(int selector);
/* Clears the error state before a conversion. */
KELMO_API void AicuInitError(void);
/* True with *text (static) naming the last ICU error, "U_ZERO_ERROR" when
 * there was none. */
KELMO_API int AicuGetError(const char **text);
/* True on a big-endian host (with or without ICU). */
KELMO_API int AicuEndianIsBig(void);

/* Text of `kind` (length in bytes) to native units in destination (room for
 * capacity units); returns the units stored, 0 on failure or when the
 * result does not fit. */
KELMO_API int AECtoUChar(AUChar *destination, int capacity, const void *source, int length,
                         int kind);
/* Native units (length in units) to text of `kind` in destination (room for
 * capacity bytes); returns the bytes stored, 0 on failure or when the result
 * does not fit. */
KELMO_API int AUChartoEC(void *destination, int capacity, const AUChar *source, int length,
                         int kind);

/* Zero-terminated native unit strings. */
KELMO_API int AicuStrcmp(const AUChar *first, const AUChar *second);
KELMO_API int AicuStrlen(const AUChar *text);
KELMO_API AUChar *AicuStrstr(const AUChar *text, const AUChar *sub);
/* The first unit equal to the 7-bit character c. */
KELMO_API AUChar *AicuStrAChr(const AUChar *text, int c);

/* Regular expressions over native units. */
#define AICU_REGEX_ICASE     1 /* case-insensitive */
#define AICU_REGEX_MULTILINE 2 /* ^ and $ match at line ends */
#define AICU_REGEX_DOTALL    4 /* . matches a line end */
#define AICU_REGEX_GROUPS   10 /* groups reported, the whole match included */

/* Where a match lies, in units from the start of the text: group 0 is the
 * whole match, groups 1 to count - 1 the capture groups (-1, -1 for a group
 * that took no part). count is 0 when nothing matched. */
typedef struct AicuRegexMatchInfo {
  int count;
  int start[AICU_REGEX_GROUPS];
  int end[AICU_REGEX_GROUPS];
} AicuRegexMatchInfo;

/* A compiled expression (free with AicuRegexRelease), or null with the error
 * state set. length -1: pattern is zero-terminated. */
KELMO_API void *AicuRegexCompile(const AUChar *pattern, int length, int flags);
/* Searches text (length units, -1: zero-terminated) from unit offset start;
 * true when found, with match filled. The text need not outlive the call. */
KELMO_API int AicuRegexMatch(void *regex, const AUChar *text, int length, int start,
                             AicuRegexMatchInfo *match);
KELMO_API void AicuRegexRelease(void *regex);

KELMO_END_DECLS

#endif
