/* Error output: the one channel for diagnostics of the runtime family. */
#ifndef KELMO_ERROUT_H
#define KELMO_ERROUT_H

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

/* Formats like printf and passes the text to eputs. */
KELMO_API int eprintf(const char *fmt, ...) KELMO_PRINTF(1, 2);
/* Writes text (no newline added) to the error output. */
KELMO_API int eputs(const char *text);

KELMO_END_DECLS

#endif
