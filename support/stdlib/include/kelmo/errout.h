/* Error output: the one channel for diagnostics of the runtime family, the
 * trace lines, the hex dump, the system log and the message-box fallback. */
#ifndef KELMO_ERROUT_H
#define KELMO_ERROUT_H

#include "kelmo/export.h"
#include "kelmo/handle.h"

KELMO_BEGIN_DECLS

/* Receives every error-output text once registered. */
typedef int (*AEPrintfFunc)(const char *text);
/* The screen manager's message box. */
typedef int (*AMessageBoxFunc)(const char *text, int kind, void *extra);

/* Trace level that ATrace compares with (0 at start). */
KELMO_API extern short f_trace;

/* Formats like printf and passes the whole text to eputs. */
KELMO_API int eprintf(const char *fmt, ...) KELMO_PRINTF(1, 2);
/* Writes text (no newline added) to the registered function, else to the
 * standard error record of the stream layer; the function's result or the
 * bytes written. */
KELMO_API int eputs(const char *text);
/* Sends every later text to function; returns the previous one. */
KELMO_API AEPrintfFunc RegisterEPrintf(AEPrintfFunc function);
/* A length at least that of the formatted text (the format's length plus its
 * "%s" arguments, 900 for a conversion it does not know, never below the
 * real length). */
KELMO_API int AformatLength(const char *fmt, ...) KELMO_PRINTF(1, 2);
/* One indented trace line when f_trace >= level: nest 1 opens a level, -1
 * closes one, other values stay. Returns the depth (see the README). */
KELMO_API int ATrace(int nest, int level, const char *fmt, ...) KELMO_PRINTF(3, 4);
/* Hex dump, 16 bytes a line, to a layer stream or (null) the error output. */
KELMO_API void Afhexdump(void *stream, int id, const void *buffer, int length);
/* Change routine of FILE_TRACE_FLUSH, MAX_ERROR_LINES, FILE_TRACE_TIMESTAMP
 * and TRACE_STYLE; value is the variable's text handle (0: no value). */
KELMO_API void *Aeprintf_config(const char *name, AHandle value, long number, int show);

KELMO_API void Aopenlog(const char *host, const char *ident, int daemon);
KELMO_API void Asyslog(int level, const char *fmt, ...) KELMO_PRINTF(2, 3);
KELMO_API void Acloselog(void);

/* The registered message box's result, else the text and a newline on the
 * error output and 1. */
KELMO_API int w_message_box(const char *text, int kind, void *extra);
KELMO_API void w_register_message_box(AMessageBoxFunc function);
/* Reports failed allocations (system log, error output, signal 11) when the
 * environment variable NO_MEMORY_EXCEPTION is a non-zero number. */
KELMO_API void AsetNoMemoryException(void);
/* The runtime core's error-file receiver: writes text to stream (a layer
 * stream or a standard stream) as it is; the terminal flag tells whether the
 * stream is a terminal. The bytes written, or -1. */
KELMO_API int Awrite_to_errorfile(void *stream, const char *text, int terminal);

KELMO_END_DECLS

#endif
