/* Screen fields (what a DISPLAY left at a screen cell), reading characters
 * back from the screen, and printing instead of the screen. Positions are
 * in the current window, from 0. */
#ifndef ZAKTERM_SCRFIELD_H
#define ZAKTERM_SCRFIELD_H

#include "kelmo/handle.h"
#include "zakterm/export.h"

ZAKTERM_BEGIN_DECLS

/* The screen-field handle at the position, made when there is none; 0 when
 * the screen keeps no fields (the field class is not registered) or the
 * handle cannot be made. The field belongs to its cell. */
ZAKTERM_API AHandle WgetScreenField(int line, int column);
/* Stores comment number (1 to 36; others are ignored) of the field at the
 * position (negative: the last display position); length < 0: the text's
 * own length. Positions without a field are ignored. */
ZAKTERM_API void w_comment(int line, int column, int number, const char *text, int length);
/* Reads up to length characters from the position (negative: the cursor's)
 * into buffer, cut at the window's right edge; line-drawing cells read as
 * their class plus 2. The number of bytes stored; 0 outside the window. */
ZAKTERM_API int w_read(int line, int column, int length, char *buffer);
/* The same without the window check of the line; count gets the result. */
ZAKTERM_API int w_read_wide(int line, int column, int length, char *buffer, int *count);
/* 2 starts printing, 0 stops it; 1 on success. */
ZAKTERM_API int w_set_print(int mode);

ZAKTERM_END_DECLS

#endif
