/* The regular-expression library: POSIX extended expressions of the C
 * library behind numbered handles.
 *
 * Conventions: expressions and matches are 32-bit handles issued from one
 * table per process, never 0; a handle of the wrong kind or one already
 * released is refused (0 or -1) and never read. Positions are byte offsets
 * from 0: a match or group reports its first byte and its last byte (an
 * empty match reports end = start - 1). A call that fails records the
 * library's last error number (ARegExp_LastError). One thread; no locks. */
#ifndef ZREGEX_AREGEXP_H
#define ZREGEX_AREGEXP_H

#include <stdint.h>

#define ZREGEX_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t ARegExpHandle;

/* The level this library reports: its calls and flag bits as listed here. */
#define AREGEXP_LEVEL 1

/* Flag bits of ARegExp_Compile; every other bit is ignored. */
#define AREGEXP_ICASE   0x01 /* letters match either case */
#define AREGEXP_NEWLINE 0x02 /* "." and bracket lists miss a line feed; ^ and $ match at line ends */

/* Groups a match keeps: group 0 is the whole match, 1 to 10 the first ten
 * parenthesised groups. */
#define AREGEXP_MAX_GROUPS 10

/* Error numbers of ARegExp_LastError besides the C library's REG_ codes
 * (1 to 16 on glibc). */
#define AREGEXP_OK        0
#define AREGEXP_E_HANDLE  100 /* not a live handle of the kind the call takes */
#define AREGEXP_E_MEMORY  101 /* no memory, or the handle table is full */
#define AREGEXP_E_ARGUMENT 102 /* a null text or a negative length */

ZREGEX_API int32_t ARegExp_RegExpLevel(void);
/* Compiles the zero-terminated pattern (the library keeps its own copy).
 * The expression's handle, released with ARegExp_Release, or 0. */
ZREGEX_API ARegExpHandle ARegExp_Compile(const char *pattern, int32_t flags);
/* Searches the first length bytes of text (a zero byte among them ends the
 * text there). On a match, the match's handle (released with
 * ARegExp_ReleaseMatch) and the whole match's first and last byte in *start
 * and *end (either may be null); without one, 0 with both set to -1. */
ZREGEX_API ARegExpHandle ARegExp_Match(ARegExpHandle regex, const char *text, int32_t length,
                                       int32_t *start, int32_t *end);
/* Number of parenthesised groups of the expression, at most
 * AREGEXP_MAX_GROUPS; -1 for a bad handle. */
ZREGEX_API int32_t ARegExp_NumGroups(ARegExpHandle regex);
/* Group n of a match (0 the whole match): 1 with its first and last byte,
 * or 0 with both -1 when the group took no part, is beyond the expression's
 * groups or the handle is bad. */
ZREGEX_API int32_t ARegExp_GetMatch(ARegExpHandle match, int32_t group, int32_t *start, int32_t *end);
/* Releasing a bad handle does nothing. Releasing an expression leaves its
 * matches valid. */
ZREGEX_API void ARegExp_ReleaseMatch(ARegExpHandle match);
ZREGEX_API void ARegExp_Release(ARegExpHandle regex);
/* The error number of the last call that failed, 0 after one that did not. */
ZREGEX_API int32_t ARegExp_LastError(void);
/* The C library's text for the last error ("No error" when none). */
ZREGEX_API const char *ARegExp_LastErrorText(void);

#ifdef __cplusplus
}
#endif

#endif
