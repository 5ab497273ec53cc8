/* Locale entry points; this build answers with fixed values. */
#ifndef KELMO_ALOCALE_H
#define KELMO_ALOCALE_H

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

/* Does nothing; 0. */
KELMO_API int ASetLocale(const char *text, int length, int category);
/* Does nothing. */
KELMO_API void AGetLocale(void);
/* The C library's current locale name for the category (static text). */
KELMO_API const char *AGetLocalePtr(int category);
/* 0: the decimal point that the C library's formatted input and output use;
 * 1: ","; other values: null. Static text. */
KELMO_API const char *AGetOSLocaleParam(int which);
/* Writes "Startup locale info: Not supported" to the error output. */
KELMO_API void AShowStartupLocale(void);

KELMO_END_DECLS

#endif
