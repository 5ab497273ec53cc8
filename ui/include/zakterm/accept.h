/* The field ACCEPT: a field of the current window is edited with the keys
 * of the key map until a terminating key, an event or a time-out ends it;
 * the entered text goes to the caller's data area. Also the small helpers
 * of the editing: cursor places in an edited field, the decimal mark of a
 * numeric entry, and byte comparisons.
 *
 * The data area of an ACCEPT receives the entered text, at most 199
 * characters, and a closing NUL: it must have room for min(width, 199) + 1
 * bytes, where width is the field's width (a negative size: the widest
 * field that fits, Wmax_acpt_size); a cell that keeps a single-shift pair
 * gives back 2 bytes and a Thai cell up to 3, so such fields need
 * min(3 x width, 199) + 1. With flag 0x80 it also supplies the
 * initial text, read up to its NUL. */
#ifndef ZAKTERM_ACCEPT_H
#define ZAKTERM_ACCEPT_H

#include <stdint.h>

#include "zakterm/export.h"
#include "zakterm/uivars.h"

ZAKTERM_BEGIN_DECLS

/* The prompt character shown in empty cells of a field; 0 when none. */
ZAKTERM_API extern int64_t Wprmpt_ch;

/* The cursor place at or next to position that is not a filler (a format
 * character or the prompt) in the zero-terminated cells; back looks left
 * first. */
ZAKTERM_API int Wadjust_loc(const int64_t *cells, int position, int back);
/* Moves the decimal mark (or the end) of a numeric entry back to cell room
 * when it lies at or past it, dropping the cells between: 0; 1 when it fits. */
ZAKTERM_API int Whandle_point(int64_t *cells, int room);
/* 1 when the character is one of the bytes of the zero-terminated set. */
ZAKTERM_API int Win_set(int character, const char *set);
/* Compares count bytes, ASCII letters without case: -1, 0 or 1. */
ZAKTERM_API int Wstrnicmp(const char *a, const char *b, int count);

/* The longest text an ACCEPT hands back (the data area takes a NUL more). */
#define W_ACCEPT_TEXT_MAX 199
/* The nesting levels the ACCEPT keeps. */
#define W_ACCEPT_LEVELS 10

/* Flag word of an ACCEPT: bits 0-4 the attribute; 0x20 left-justified
 * numeric entry, 0x80 update, 0x100 auto-terminate, 0x200 secure, 0x400
 * keep trailing blanks, 0x800 prompt, 0x1000 erase on the first key,
 * 0x2000 numeric. Video flags: 4 events end the ACCEPT, 8 text mode. */
#define W_ACCEPT_UPDATE 0x80
#define W_ACCEPT_AUTO 0x100
#define W_ACCEPT_SECURE 0x200
#define W_ACCEPT_KEEP_BLANKS 0x400
#define W_ACCEPT_PROMPT 0x800
#define W_ACCEPT_ERASE_FIRST 0x1000
#define W_ACCEPT_NUMERIC 0x2000

/* The result of an input step: the termination code (the exception value;
 * -102 an event) and whether a mouse key ended it. */
typedef struct WINPUT_RESULT {
  int32_t code;
  int32_t mouse;
} WINPUT_RESULT;

/* Where the cursor was left between two editing steps (-1: no ACCEPT). */
ZAKTERM_API extern int16_t WacceptRow;
ZAKTERM_API extern int16_t WacceptCol;
/* ACCEPTs started and not yet cancelled. */
ZAKTERM_API extern int16_t WacceptCount;
/* The last ACCEPT ended by itself (zero width, auto-terminate, full). */
ZAKTERM_API extern unsigned char WautoTerminated;
/* The widest field that fits from the last ACCEPT's column. */
ZAKTERM_API extern int16_t Wmax_acpt_size;
/* Width and kind (2 secure, 4 auto-terminate, 8 numeric) of the field. */
ZAKTERM_API extern int32_t W_size;
ZAKTERM_API extern int32_t W_flags;
/* 0 no text selection, 1 selecting, 2 a selection made. */
ZAKTERM_API extern unsigned char Wsel_state;
/* Set while the first display of a field runs. */
ZAKTERM_API extern unsigned char Wstrip_trailing;
/* The mouse shape outside fields. */
ZAKTERM_API extern int64_t Wno_field_shape;

/* Prepares the field ACCEPT: 1 when editing steps follow, 0 when it ended
 * at once (halted: w_exception 1; a zero-width field with auto-terminate).
 * A row or column below 0 is the cursor's; a size below 0 the widest field
 * that fits. data: see above; null for an ACCEPT without a data area. */
ZAKTERM_API int w_begin_accept(char *data, int row, int column, int size, int flags, int video,
                               int exit_attribute, int exit_video);
/* One editing step: 1 while the ACCEPT goes on; 0 when it ended, with the
 * result filled and the text in the data area. */
ZAKTERM_API int Wprocess_accept(WINPUT_RESULT *result);
/* One input step of the current ACCEPT: non-zero while the entry goes on;
 * 0 with the termination code in result (and, when given, the event that
 * ended it). timeout: hundredths, -1 none. */
ZAKTERM_API int w_process_input(int wait, WINPUT_RESULT *result, WEVENT *event, int timeout);
/* Ends the current context's field ACCEPT without a result. */
ZAKTERM_API void w_cancel_accept(void);
/* The whole ACCEPT: the exception value (or the 0 of w_begin_accept). */
ZAKTERM_API int w_xaccept(char *data, int row, int column, int size, int flags, int video,
                          int exit_attribute, int exit_video);
ZAKTERM_API int w_accept(char *data, int row, int column, int size, int flags,
                         int exit_attribute);
/* A line at the cursor: data, or null when the input ended (-1). data needs
 * W_ACCEPT_TEXT_MAX + 1 bytes. */
ZAKTERM_API char *w_gets(char *data);
/* Copies the event that ended the last input step. */
ZAKTERM_API void w_last_event(WEVENT *event);
/* Redraws a rectangle of the screen from the virtual screen. */
ZAKTERM_API void w_refresh(int row, int column, int columns, int lines);
/* After an ACCEPT: WRAP, w_echo and the mouse shape back. */
ZAKTERM_API void Wrestore_config_state(void);
/* Bytes into cells, up to NUL, CR or LF: the cells written (count 0: no
 * limit; with a count, a word wrap). */
ZAKTERM_API int Wcopy_byte_to_wdata(int64_t *cells, const char *text, int count);
/* The low bytes of the cells, up to a 0 cell or count: the bytes written
 * (a single-shift cell gives 0x8E and its byte, so text needs room for
 * twice count); no NUL is added. */
ZAKTERM_API int Wcopy_wdata_to_byte(char *text, const int64_t *cells, int count);
/* Keeps the cursor off the second half of a double-byte character. */
ZAKTERM_API void Wcheck_cursor(int forward);
/* Enters an ACCEPT nesting level: 1, or 0 when the backend refuses. */
ZAKTERM_API int Wenter(int kind);
ZAKTERM_API void Wleave(void);

ZAKTERM_END_DECLS

#endif
