/* Normalising program, file and variable names: case, hyphens, quotes and
 * separators under a set of flags. */
#ifndef KELMO_STDZNAME_H
#define KELMO_STDZNAME_H

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

/* Flags of stdz_name; they combine. */
#define STDZ_QUOTES 1      /* "..." and '...' quote parts copied unchanged; quotes dropped */
#define STDZ_UPPER 2       /* lower-case letters become upper case */
#define STDZ_IN_PLACE 4    /* write the result over the input */
#define STDZ_ALNUM 8       /* every byte that is not a letter or digit becomes '_' */
#define STDZ_SLASH 16      /* '\' becomes '/' */
#define STDZ_KEEP_CASE 32  /* letters keep their case (without 2 or 32: lower case) */

/* Room of the per-thread name buffer: at most this many bytes of a result
 * that is not written in place, plus the terminator. */
#define STDZ_NAME_MAX 60

/* Normalises the name: leading white space is skipped, the name ends at the
 * next white space, a zero byte or after `length` bytes (a negative length:
 * the whole zero-terminated text). Outside quotes a '-' after the first
 * output byte becomes '_'. Returns the normalised, zero-terminated name: with
 * STDZ_IN_PLACE the input itself (which must have room for the terminator),
 * else the calling thread's name buffer, valid until that thread's next call;
 * nobody frees it. Null for a null name, or when the thread's buffer cannot
 * be had. */
KELMO_API char *stdz_name(char *name, int length, int flags);

KELMO_END_DECLS

#endif
