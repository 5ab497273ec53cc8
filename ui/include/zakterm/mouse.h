/* The mouse of the screen: its state, capture, shape and pointer moves. */
#ifndef ZAKTERM_MOUSE_H
#define ZAKTERM_MOUSE_H

#include <stdint.h>

#include "zakterm/export.h"

ZAKTERM_BEGIN_DECLS

/* The mouse record: the cell (-1 and -1 outside), the left, middle and
 * right buttons, the position in hundredths of cells and in device units.
 * Its first seven bytes are the backend's WB_MOUSE. */
typedef struct W_MOUSE {
  int16_t line;
  int16_t column;
  unsigned char left;
  unsigned char middle;
  unsigned char right;
  int32_t line_hundredths;
  int32_t column_hundredths;
  int32_t line_units;
  int32_t column_units;
} W_MOUSE;

/* Operations 3 and 4 (cells), 23 and 24 (hundredths of cells), 25 and 26
 * (device units) move the pointer to the record's position, relative to the
 * current window (3, 23, 25) or the screen; the others are the backend's
 * (1 the state in the window, 2 on the screen, 8 capture, 9 release, 10
 * enable, ...). The record may be null where the operation takes none. */
ZAKTERM_API int w_mouse(int operation, void *record);

ZAKTERM_END_DECLS

#endif
