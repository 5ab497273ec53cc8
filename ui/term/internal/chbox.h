// Boxes, text and scroll bars drawn with characters (positions are screen
// cells; the cells go to the canvas given, or to the current canvas for the
// text and scroll-bar routines).
#pragma once

#include <stdint.h>

struct CANVAS;

// title_position: 1 to 3 top left, centre, right; 4 to 6 bottom; 7 centred
// inside; others as 4. flags: the canvas style bits (0: boxed). sides: bit 1
// full top and bottom, bit 2 end pieces only on the top row, bit 4 no right
// side. fill_percentage -1 for no fill.
void Wdraw_box(int column, int row, int width, int height, const char *title, int title_position,
               int attribute, uint64_t flags, int sides, int fill_percentage, int fill_attribute,
               int second_fill_attribute, CANVAS *canvas);
// length bytes of text from (row, column); the cell at highlight (-1: none)
// in the highlight attribute.
void Wdraw_text(const char *text, int column, int row, int length, int attribute, int highlight,
                int highlight_attribute);
void Wdraw_char(int character, int column, int row, int attribute);
void Wdraw_scroll_bar(int column, int row, int width, int height, int arrow_attribute,
                      int thumb_position, int thumb_size, int track_attribute, int horizontal);
// Cells before the first zero cell, at most limit.
int Wdata_length(const int64_t *cells, int limit);
// 1 when the cell at index is the first half of a double-byte character.
int Wdata_dbc_high(const int64_t *cells, int index);
