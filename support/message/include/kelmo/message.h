/* The numbered message catalog: texts from the installed message file, else
 * the caller's built-in default; positional formatting with %1 to %6. */
#ifndef KELMO_MESSAGE_H
#define KELMO_MESSAGE_H

#include <stdarg.h>

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

/* The message file: big-endian header of magic and version, then per
 * message a 4-byte offset and a 2-byte line count at 6 + 6 * n. */
#define A_MESSAGE_MAGIC     0x4156016DUL
#define A_MESSAGE_VERSION   271
#define A_MESSAGE_NO_TEXT   0xFFFFFFFFUL
#define A_MESSAGE_LINE_MAX  1024 /* a line and its terminator */
#define A_MESSAGE_FILE      "/etc/zakcobol.msg"

/* The size of the destination of mvsprintf and msprintf. */
#define A_MESSAGE_BUFFER    1024

/* Opens the message file named by A_MESSAGE (else the default file).
 * Returns 1 when the catalog is usable, with or without a file; 0 with a
 * message written into error_text (at least A_MESSAGE_BUFFER bytes). */
KELMO_API int message_init(char *error_text);
/* Line `line` (from 0) of message `number`: a buffer of the calling thread's
 * ring of ten, valid until ten further texts, or default_text itself when
 * the catalog has no text for it. Nobody frees the result. */
KELMO_API const char *message_get(int number, int line, const char *default_text);
KELMO_API int message_lines(int number);
KELMO_API void message_exit(void);

/* Positional formatting: %1 to %6 are replaced by the text arguments of that
 * number, %% by %; any other % sequence is copied as it stands. `count` is
 * the number of texts the caller passes (0 to 6): a placeholder beyond them
 * is copied as it stands too, since a message file may hold any text and the
 * argument list cannot tell its own length. The destination holds
 * A_MESSAGE_BUFFER bytes; a longer result is cut and ends in "...".
 * Return the length of the destination's text. */
KELMO_API int mvsprintf(char *destination, const char *format, int count, va_list args);
KELMO_API int msprintf(char *destination, const char *format, int count, ...);
/* Formats as msprintf, then writes to a layer stream (null: the error
 * output); an unresolved message "#n" prints as "Message #n". Return the
 * bytes written or -1. */
KELMO_API int mvfprintf(void *stream, const char *format, int count, va_list args);
KELMO_API int mfprintf(void *stream, const char *format, int count, ...);
KELMO_API int mprintf(const char *format, int count, ...);

/* Fills *description, when it is still null, with the text of an exception
 * of kind `name` and code `code`. A text of the exception-code table is
 * static; any other is a new block the caller frees with Afree. */
KELMO_API void AformatError(int code, const char *name, char **description);

KELMO_END_DECLS

#endif
