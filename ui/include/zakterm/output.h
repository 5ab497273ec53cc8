/* The output side of the screen manager: fields, characters and strings at
 * the cursor of the current window, the cursor, clearing and scrolling, and
 * the attributes and colours that turn into terminal attributes.
 * Positions count from 0 at the current window's top-left cell. */
#ifndef ZAKTERM_OUTPUT_H
#define ZAKTERM_OUTPUT_H

#include <stdint.h>

#include "kelmo/handle.h"
#include "zakterm/export.h"

ZAKTERM_BEGIN_DECLS

/* Set while output may not go on (the cursor was sent outside the window,
 * or output passed the last column with wrapping off); cleared by a
 * successful w_goto. */
ZAKTERM_API extern unsigned char Wlocked;

/* The current attribute byte: bits 0-1 intensity (3 high, 2 low), bits 2-3
 * 1 plain, 2 underline, 3 blink, bit 4 reverse; 0 none. */
ZAKTERM_API void w_set_attr(int attribute);
ZAKTERM_API int w_get_attr(void);
/* Current colours, numbers from 1 (0 none); a negative value keeps one. */
ZAKTERM_API void w_set_fgbg(int foreground, int background);
ZAKTERM_API void w_get_fgbg(int *foreground, int *background);
/* Decodes a statement's colour word into the attribute byte's bits, the
 * background intensity bits (0x3) and the current colours. */
ZAKTERM_API void w_make_color(int64_t word, int *attribute, int *background_flags, int64_t options);
/* The colour numbers of a colour word; 1 when they are palette colours. */
ZAKTERM_API int getPalColors(int64_t word, int *foreground, int *background, int palette);
/* The terminal attribute value (colour-table byte + 256 blink + 512
 * underline) of an attribute byte in the canvas's current window; 0 for a
 * handle that is not a canvas. */
ZAKTERM_API int Wassign_attr(int attribute, int background_flags, int window_only, AHandle canvas);

/* A field: text (null for none), position (negative: the cursor's), size
 * (0: the text's length), options (bits 0-4 attribute byte, 5-6
 * justification, 11 prompt, 14 leading spaces as prompt characters). */
ZAKTERM_API void w_xdisplay(const char *text, int line, int column, int size, int options,
                            int background_flags);
ZAKTERM_API void w_display(const char *text, int line, int column, int size, int options);
/* w_xdisplay of an entry's text, its internal decimal mark shown as the
 * first of the numeric characters. */
ZAKTERM_API void Wdisplay_rdp(const char *text, int line, int column, int size, int attribute, int video);

ZAKTERM_API void w_putc(int byte);
ZAKTERM_API void w_putch(int code);
ZAKTERM_API void w_puts(const char *text);
ZAKTERM_API void w_printf(const char *format, ...);
ZAKTERM_API void w_putwc(int code);

ZAKTERM_API void w_goto(int line, int column);
ZAKTERM_API void w_here(int *line, int *column);
ZAKTERM_API void w_show_cursor(int show);

/* background: a colour number from 1, 0 for the window's own colours. */
ZAKTERM_API void w_clear(void);
ZAKTERM_API void w_clear2(int background);
ZAKTERM_API void w_clreol(void);
ZAKTERM_API void w_clreol2(int background);
ZAKTERM_API void w_clrend(void);
ZAKTERM_API void w_clrend2(int background);
ZAKTERM_API void w_scl_up(void);
ZAKTERM_API void w_scl_down(void);
ZAKTERM_API void w_set_semantics(int level);
/* The current window's own colours, numbers from 0. */
ZAKTERM_API void w_set_wind_fg(int colour);
ZAKTERM_API void w_set_wind_bg(int colour);

ZAKTERM_END_DECLS

#endif
