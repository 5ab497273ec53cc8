/* Counted strings: growable NUL-terminated text buffers reached through a
 * handle of the string type; a text may hold NUL-separated pieces. */
#ifndef KELMO_ASTRING_H
#define KELMO_ASTRING_H

#include <stdarg.h>

#include "kelmo/export.h"
#include "kelmo/handle.h"

KELMO_BEGIN_DECLS

/* A new string (free with ASTRINGDelete), or 0. */
KELMO_API AHandle ASTRINGNew(const char *description, unsigned int capacity, const char *file,
                             int line, const char *fmt, ...);
KELMO_API AHandle AStringNew(const char *description, unsigned int capacity, const char *file,
                             int line, const char *fmt, va_list args);
KELMO_API void ASTRINGDelete(AHandle string, const char *file, int line);
/* The text, owned by the string; valid until the string changes. */
KELMO_API char *AStringGet(AHandle string);
KELMO_API unsigned int AStringGetLength(AHandle string);
KELMO_API void AStringClear(AHandle string);
KELMO_API int ASTRINGAppendN(AHandle string, const void *data, unsigned int n, const char *file,
                             int line, const char *fmt, ...);
KELMO_API int AStringAppendN(AHandle string, const void *data, unsigned int n, const char *file,
                             int line, const char *fmt, va_list args);
KELMO_API int ASTRINGAppend(AHandle string, const char *text, const char *file, int line,
                            const char *fmt, ...);
KELMO_API int AStringAppend(AHandle string, const char *text, const char *file, int line,
                            const char *fmt, va_list args);
KELMO_API int ASTRINGAddNSPChar(AHandle string, const char *text, const char *file, int line);
KELMO_API int AStringAddNSString(AHandle destination, AHandle source, const char *file, int line);
KELMO_API int AStringCopy(AHandle destination, AHandle source, const char *file, int line);
/* A new string holding the same text (free with ASTRINGDelete), or 0. */
KELMO_API AHandle ASTRINGDup(AHandle string, const char *file, int line);
KELMO_API int AStringDropHead(AHandle string, unsigned int n);
KELMO_API int AStringDropTail(AHandle string, unsigned int n);
KELMO_API int AStringCountNSStrings(AHandle string);
/* Addresses inside the string's text, valid until the string changes. */
KELMO_API char *AStringGetNSPiece(AHandle string, int index);
KELMO_API char *AStringGetLastNSPiece(AHandle string);
KELMO_API int AStringPrintf(AHandle string, int append, const char *fmt, ...) KELMO_PRINTF(3, 4);
KELMO_API int AStringCmpStr(AHandle string, const char *text);
KELMO_API int AStringCmp(AHandle string, AHandle other);
KELMO_API int AStringICmpStr(AHandle string, const char *text);
KELMO_API int AStringICmp(AHandle string, AHandle other);
KELMO_API int AStringIsValid(AHandle string);

KELMO_END_DECLS

#endif
