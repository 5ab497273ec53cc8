/* The start and stop of the screen manager, the terminal information, the
 * main window and the flush of the screen. */
#ifndef ZAKTERM_SCRINIT_H
#define ZAKTERM_SCRINIT_H

#include "zakterm/export.h"
#include "zakterm/termbase.h"

ZAKTERM_BEGIN_DECLS

/* 0 on success, -1 when already started, or the first failure of a part:
 * 1 no terminal name, 2 description not readable, 3 no entry, 4 a required
 * capability missing, 5 no memory (1 to 5 with their text in w_errmsg).
 * The text goes to the terminal backend unchanged. */
ZAKTERM_API int w_init(const char *text);
/* Bit 0: leave the cursor on the last line; bit 1: keep the canvases (set
 * even when the screen manager was never started). */
ZAKTERM_API void w_exit(int flags);
/* Hands the terminal back to the system, and takes it again. */
ZAKTERM_API void w_reset_term(void);
ZAKTERM_API void w_set_term(void);
/* Forgets what the terminal shows (after another program used it). */
ZAKTERM_API void w_forget(void);
/* 1 when filled, 0 when halted or not started. */
ZAKTERM_API int w_terminal(WTERMINAL *info);
/* Makes sure that a main window exists; 1. */
ZAKTERM_API int Wdefault_main(void);
/* Mode 256 suppresses flushing, 257 ends that; other modes as the
 * backend's flush. */
ZAKTERM_API void w_flush(int mode);

ZAKTERM_END_DECLS

#endif
