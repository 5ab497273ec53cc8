/* Key input of the character terminal: the bytes of the terminal turned
 * into key codes (function keys from the description's sequences, the Alt
 * prefix, mouse reports), and the byte reader with its time-outs. Times are
 * in hundredths of a second. One thread. */
#ifndef ZAKTERM_TERMKEYS_H
#define ZAKTERM_TERMKEYS_H

#include <stdint.h>

#include "zakterm/export.h"

ZAKTERM_BEGIN_DECLS

/* Rows of the key-sequence table; a sequence has at most 7 bytes. */
#define WB_KEY_ROWS 76
#define WB_KEY_SEQUENCE 7

/* A key delivered before anything is read; 0 when none. */
ZAKTERM_API extern int16_t wb_next_key;
/* Set by the controls: the next read gives them a left press first. */
ZAKTERM_API extern unsigned char WduplicateMouseEvent;

/* The mouse record of wb_mouse: position, then the left, middle and right
 * button flags. */
typedef struct WB_MOUSE {
  int16_t line;
  int16_t column;
  unsigned char left;
  unsigned char middle;
  unsigned char right;
} WB_MOUSE;

/* 1 when a byte is waiting (kept for the next Wgetchar), else 0. */
ZAKTERM_API int Wtestch(void);
/* One byte (NUL as 128); -2 when w_timeout ran out, 0 when the rest of an
 * escape sequence did not come within FAST_ESCAPE (escape non-zero), -1 at
 * the end of input or on a read error. w_timeout is -1 afterwards. */
ZAKTERM_API int Wgetchar(int escape);
/* 1 with a key, 0 when the bytes made no key (read again). */
ZAKTERM_API int wb_input_as_getkey(int *key);
/* 1 when bytes are pending, else Wtestch. */
ZAKTERM_API int wb_keyavail(void);
/* Mouse operations 0, 1, 2, 8, 9, 10, 14, 15, 18, 20; the record is a
 * WB_MOUSE (operations 14 and 15: six bytes of the mouse state). */
ZAKTERM_API int wb_mouse(int operation, void *record);
/* The sequence of a row and its key code (tests, traces); null past the
 * table. */
ZAKTERM_API const char *wb_key_row(int row, int *code);

ZAKTERM_END_DECLS

#endif
