// The start and stop of the font, palette and layout classes.
#pragma once

#include <stdint.h>

#include "kelmo/handle.h"
#include "zakterm/font.h"

extern int w_class_palette;

int Winit_font(void);
void Wexit_font(void);
int Winit_palette(void);
void Wexit_palette(void);
int Winit_layout(void);
void Wexit_layout(void);

// The resizing layout's arithmetic on one control, apart from the class so
// that it can be checked alone. Positions and sizes in hundredths of a cell
// unless the unit flags say pixels; growth in pixels.
struct WLAYOUT_PLACE {
  int layout_flags, unit_flags;
  int64_t base_line, base_column, base_width, base_height;
  int64_t min_width, max_width, min_height, max_height;
  int64_t line, column, width, height;  // in: present; out: the new place
};
// Applies the growth (dy, dx pixels) with the cell size; true when the
// place changed.
bool Wlayout_resize_place(WLAYOUT_PLACE *place, int64_t dy, int64_t dx, int cell_height,
                          int cell_width);
