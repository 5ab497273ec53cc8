/* Line input from the console, with or without echo. */
#ifndef KELMO_CONSOLE_H
#define KELMO_CONSOLE_H

#include "kelmo/export.h"

KELMO_BEGIN_DECLS

/* Reads one line of standard input into buffer (size counts the terminator),
 * without its newline (and a carriage return before it); the rest of a line
 * that does not fit is dropped. Null at the end of input (buffer empty). */
KELMO_API char *Agets(char *buffer, int size);
/* Agets with echo switched off on the terminal of standard input. */
KELMO_API char *Agetsilent(char *buffer, int size);

KELMO_END_DECLS

#endif
