/* Windows of the screen manager: the current window's geometry, pop-up
 * windows that save the cells they cover, boxes, lines and their titles.
 * Coordinates count from 0; window routines take screen positions, the box
 * routines positions in the current window. */
#ifndef ZAKTERM_WINDOWS_H
#define ZAKTERM_WINDOWS_H

#include "kelmo/handle.h"
#include "zakterm/export.h"

ZAKTERM_BEGIN_DECLS

/* Window options (the sixth argument of w_window_h). */
#define W_BOXED 12
#define W_REVERSE 16
#define W_SHADOW 2048
#define W_POPUP 4096
#define W_NO_SCROLL 8192
#define W_NO_WRAP 16384

/* Makes the current window; with W_POPUP also saves the cells it covers and
 * returns the handle of the saved area (class w_class_subwin), else 0. The
 * caller gives the handle back with w_close_h or w_free_h. */
ZAKTERM_API AHandle w_window_h(AHandle handle, int top, int left, int lines, int columns,
                               int options, int background_options);
/* w_window_h with a new handle number; the saved area's record (owned by
 * its handle: give it back with w_close or w_free), or null. */
ZAKTERM_API void *w_window(int top, int left, int lines, int columns, int options);
/* Close a pop-up, putting back (close) or leaving (free) the cells it
 * covered; the parent window and cursor come back in both cases. */
ZAKTERM_API void w_close_h_ex(AHandle handle, int restore);
ZAKTERM_API void w_close_h(AHandle handle);
ZAKTERM_API void w_free_h(AHandle handle);
ZAKTERM_API void w_close(void *record);
ZAKTERM_API void w_free(void *record);

/* A box (or a line when lines or columns is 1 or less) in the current
 * window. style: bits 0-4 the attribute byte (0: the current attribute),
 * 128 or 256 join its lines to lines already on the screen (256 also drops
 * the arms that would point into the box). */
ZAKTERM_API void w_box(int top, int left, int lines, int columns, int style);
/* The same with an encoded terminal attribute and the joining mode. */
ZAKTERM_API void w_draw_box(int top, int left, int lines, int columns, int attribute, int mode);
/* Changes the title of the current boxed window: position 1 to 3 on its top
 * line (left, centre, right), 4 to 6 on its bottom line, 0 where it was. */
ZAKTERM_API void w_mod_title(const char *text, int position);

/* 1 when the cell of the current window starts a double-byte character
 * whose second byte is in the next cell. */
ZAKTERM_API int Wcheck_dbc_high(int line, int column);
/* Set while a pop-up is closed under a double-byte character set. */
ZAKTERM_API extern unsigned char w_closing;

/* Changes the terminal's size (0 or less keeps a dimension) and makes the
 * main window the whole new screen; 1 on success, 0 when the terminal
 * refuses (the old size stays). w_set_width: 132 columns when wide, else
 * 80. */
ZAKTERM_API int w_screen_size(int lines, int columns);
ZAKTERM_API void w_set_width(int wide);

/* The system's sizes (codes 1 and 2 only; else 0) into result; the
 * backend's answer. */
ZAKTERM_API int w_systemsize(int code, int argument, int *result);
/* The window's icon, by name. */
ZAKTERM_API void w_icon(const char *text);

ZAKTERM_END_DECLS

#endif
