/* COBOL fixed-length fields padded with spaces, digit-string addition and
 * copies into caller buffers of a given size. */
#ifndef KELMO_FIXFIELD_H
#define KELMO_FIXFIELD_H

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

/* Ends the n-byte field after its last byte that is not a space (an all-
 * space field becomes empty); the field has room for n + 1 bytes. Returns
 * the field. */
KELMO_API char *ACblToStr(char *field, int n);
/* The same, but returns null and writes nothing when the field is all
 * spaces or n is 0. */
KELMO_API char *ACblToStrOrNULL(char *field, int n);
/* From the first zero byte within the n bytes on, every byte becomes a
 * space; no terminator. Returns the address of the field's last byte (the
 * field itself for n = 0). */
KELMO_API char *AStrToCbl(char *field, int n);
/* Adds the n-digit decimal addend to the n-digit accumulator in place; a
 * carry out of the leftmost digit is dropped. */
KELMO_API void Aadd_strings(char *accumulator, const char *addend, int n);
/* Copies source into destination of *size bytes: all of it when
 * strlen(source) + 2 <= *size (result 1), else the first *size - 1 bytes and
 * a terminator (result 0). Either way *size becomes strlen(source) + 2. */
KELMO_API int Acopy_string_sized(char *destination, int *size, const char *source);
/* The same convention, for a text that may be null (taken as empty). */
KELMO_API int AStringCopySetLength(char *buffer, int *size, const char *text);

KELMO_END_DECLS

#endif
