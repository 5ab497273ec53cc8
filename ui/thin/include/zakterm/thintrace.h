/* The thin client's trace file ("app.<pid>.trc" in an application host,
 * "disp.<pid>.trc" in a display host) and the time prefix of its lines in
 * the runtime trace. */
#ifndef ZAKTERM_THINTRACE_H
#define ZAKTERM_THINTRACE_H

#include <stddef.h>

#include "zakterm/export.h"

ZAKTERM_BEGIN_DECLS

/* Bit mask: 1 handshake and request log, 2 mouse positions of events; above
 * 3 also the socket layer's own trace. */
ZAKTERM_API extern int g_nTraceLevel;
/* ORX_TC_TRACE: 1 and above write the request lines into the runtime
 * trace, 2 and above with the time of day. */
ZAKTERM_API extern short Atc_trace;

/* Writes "[%c] %s: %s\n" (role, time of day, text) when level shares a bit
 * with g_nTraceLevel. The file is created on the first line, exclusively,
 * mode 0600 and never through a link; when it cannot be created the line is
 * lost and the next one tries again. */
ZAKTERM_API void Athin_trace(const char *text, int level);
/* Closes the trace file (the next line creates a new one). */
ZAKTERM_API void Athin_trace_close(void);
/* The leading text of runtime-trace lines: the time of day from an
 * ORX_TC_TRACE of 2 on, else "". */
ZAKTERM_API void Athin_tc_time(char *buffer, size_t size);

ZAKTERM_END_DECLS

#endif
