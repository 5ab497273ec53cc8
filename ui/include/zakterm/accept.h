/* The small helpers of the field ACCEPT: cursor places in an edited field,
 * the decimal mark of a numeric entry, and byte comparisons. */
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

/* The result of an input step: the value that ended the entry and whether
 * a mouse key ended it. */
typedef struct WACCEPT_RESULT {
  int32_t value;
  int32_t mouse;
} WACCEPT_RESULT;

/* Starts the ACCEPT of a field of size characters at row and column (below
 * 0: the cursor's) in data (null: no data area; else room for min(size,
 * 199) + 1 bytes): 1 when the field is ready for input steps, 0 when the
 * ACCEPT ended at once. */
ZAKTERM_API int w_begin_accept(char *data, int row, int column, int size, int flags, int video,
                               int exit_attribute, int exit_video);
/* One input step of the current ACCEPT: 1 while it goes on; 0 when it
 * ended, with the result, the text in the data area and, when event is
 * not null, the event that ended it. timeout in hundredths, -1 none. */
ZAKTERM_API int w_process_input(int wait, WACCEPT_RESULT *result, WEVENT *event, long timeout);

ZAKTERM_END_DECLS

#endif
