/* The character-terminal backend: the terminal's capabilities, the virtual
 * screen (a copy of every cell the terminal shows), cell and cursor output
 * with the shortest sequences the description allows, the screen writes,
 * the output buffer and the terminal modes.
 *
 * One thread: the backend state and the virtual screen are process-wide.
 * Positions of the Wabs_ routines count from the screen's top-left cell;
 * the wb_ routines that take a line and column count from the origin of the
 * current window in the current canvas. Screen output never fails loudly. */
#ifndef ZAKTERM_TERMBASE_H
#define ZAKTERM_TERMBASE_H

#include <stdint.h>

#include "zakterm/export.h"

ZAKTERM_BEGIN_DECLS

/* The terminal information that w_terminal fills. */
typedef struct WTERMINAL {
  const char *name;
  unsigned char reverse;     /* "RV" */
  unsigned char blink;       /* "BL" */
  unsigned char reserved1;   /* always 0 */
  unsigned char underline;   /* "UL" */
  unsigned char intensities; /* both "LO" and "HI" */
  unsigned char graphics;    /* "GM" */
  unsigned char wide;        /* "W3" */
  unsigned char printer;     /* "EP" */
  unsigned char reserved2;   /* always 0 */
  unsigned char colour;
  int16_t rows;
  int16_t columns;
  unsigned char cookies;
  unsigned char graphical;   /* 0 on a character terminal */
  int16_t physical_rows;
  int16_t physical_columns;
  int16_t physical_rows2;
  int16_t physical_columns2;
  unsigned char thin_client;
} WTERMINAL;

/* The descriptors of the terminal: those of the separate display terminal
 * while one is open, else standard input and output. */
ZAKTERM_API extern int Aterminal_infd;
ZAKTERM_API extern int Aterminal_outfd;
/* Opens a separate display terminal for background debugging: kind 1 an
 * emulator window on a pseudo-terminal of its own (XTERM_PROGRAM, titled),
 * kind 2 the display runtime waiting on the terminal device named by
 * wb_background_debugging_device. 1 when open; 0 when it cannot be opened,
 * one is open already or for another kind. */
ZAKTERM_API int Aterminal_new(const char *title, int kind);
/* Closes it (kills the emulator window); safe when none is open. */
ZAKTERM_API void Aterminal_free(void);
/* The display runtime ("--wait"): makes the pipes for this terminal, waits
 * for an application runtime, starts the screen manager here and relays
 * until the application stops. 0 then; 8 when a pipe cannot be made or the
 * output pipe opened, 9 when the input pipe cannot be opened; w_init's code
 * when the screen manager cannot start. */
ZAKTERM_API int wb_input_to_pipe(void);

/* The terminal's erase and kill characters, taken by Wset_term. */
ZAKTERM_API extern unsigned char WB_erase_ch;
ZAKTERM_API extern unsigned char WB_kill_ch;

/* ---- Start and stop ---- */
/* 0, or 1 no terminal name, 2 description not readable, 3 no entry, 4 a
 * required capability missing, 5 no memory, 7 no separate display terminal
 * (1 to 5 leave their text in w_errmsg). The argument is not used. */
ZAKTERM_API int wb_init(const char *argument);
/* Stops the backend; restore moves to the last line first and leaves the
 * attribute kept by wb_reset_term. */
ZAKTERM_API void wb_exit(int restore);
/* Screen mode on (skipped for output to a file). */
ZAKTERM_API void wb_set_term(void);
/* Sends the attribute, flushes and gives the terminal its normal mode back;
 * the attribute is the one left at exit. */
ZAKTERM_API void wb_reset_term(int attribute);

/* ---- Cells and cursor ---- */
ZAKTERM_API void Wabs_putchar(int64_t cell, int attribute, int line, int column);
/* canvas: the canvas handle whose visibility counts, 0 for none. */
ZAKTERM_API void Wabs_goto(unsigned int canvas, int line, int column);
ZAKTERM_API void Wabs_get_map(int64_t *cells, unsigned char *attributes, int line, int column,
                              int width, int lines);
ZAKTERM_API void Wget_screen(int64_t *cells, unsigned char *attributes);
ZAKTERM_API void wb_forget(void);
/* Bit 0 moves the cursor to the current position first; bit 1 asks for a
 * delayed flush. */
ZAKTERM_API void wb_flush(int flags);
ZAKTERM_API int wb_size_screen(int lines, int columns);
ZAKTERM_API void wb_terminal(WTERMINAL *info);
ZAKTERM_API void wb_beep(void);
ZAKTERM_API int wb_set_print(int mode);
ZAKTERM_API void wb_cursor(int shape);
ZAKTERM_API void wb_putchar(int character);
ZAKTERM_API int wb_encode_attr(int flags);
ZAKTERM_API int wb_decode_attr(int byte);
ZAKTERM_API int wb_palette(int operation, void *data);

/* Copies lines x width cells from a position of the current window. */
ZAKTERM_API void wb_get_map(int64_t *cells, unsigned char *attributes, int line, int column, int width,
                            int lines);
/* ---- Screen writes ---- */
ZAKTERM_API void wb_set_map(const int64_t *cells, const unsigned char *attributes, int line,
                            int column, int width, int lines);
ZAKTERM_API int wb_display(const int64_t *cells, int attribute, int length, int field_length);
ZAKTERM_API void wb_draw(const int64_t *cells, int attribute, int length, int vertical);
ZAKTERM_API void wb_erase(int line, int column, int lines, int columns, int attribute);
ZAKTERM_API void wb_scroll(int top, int left, int lines, int columns, int direction, int count,
                           int attribute);
ZAKTERM_API void wb_refresh(int line, int column, int columns, int lines);
ZAKTERM_API void w_begin_paint(void);
ZAKTERM_API void w_end_paint(void);

/* ---- Output buffer and terminal modes ---- */
ZAKTERM_API int Wputchar(int byte);
ZAKTERM_API void Wflush(void);
ZAKTERM_API int Wdelay_flush(void);
ZAKTERM_API int Wset_term(void);
ZAKTERM_API int Wreset_term(void);
/* The window size of the output descriptor; 0 and 0 with the error result
 * when it cannot be read. */
ZAKTERM_API int Wgeometry(int *rows, int *columns);

ZAKTERM_END_DECLS

#endif
