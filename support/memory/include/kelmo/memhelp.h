/* Byte-area moves, fills and collated comparison. */
#ifndef KELMO_MEMHELP_H
#define KELMO_MEMHELP_H

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

/* Copies n bytes first to last (safe when destination lies below source). */
KELMO_API void A_moveleft(void *destination, const void *source, long n);
/* Copies n bytes last to first (safe when destination lies above source). */
KELMO_API void A_moveright(void *destination, const void *source, long n);
KELMO_API void A_fillch(void *destination, long n, int c);
KELMO_API void A_generic_fill(void *destination, long count, long size, const void *pattern);
KELMO_API int A_memCmpCollate(const void *a, const void *b, long n, const unsigned char *table);

KELMO_END_DECLS

#endif
