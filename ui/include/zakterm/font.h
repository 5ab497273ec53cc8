/* Fonts and palettes of the screen manager as handles: the start and stop
 * of their classes, the six standard font slots and the system palette. */
#ifndef ZAKTERM_FONT_H
#define ZAKTERM_FONT_H

#include <stdint.h>

#include "kelmo/handle.h"
#include "zakterm/export.h"

ZAKTERM_BEGIN_DECLS

#define FONT_SUPPORTED 1
#define FONT_GET_STANDARD 100
#define FONT_CREATE 101
#define FONT_CREATE_CLOSEST 102
#define FONT_DESTROY 103
#define FONT_GET_SIZES 104
#define FONT_SET_STANDARD 107

/* The record of FONT_GET_STANDARD and FONT_SET_STANDARD. */
typedef struct WFONT_INDEX {
  int32_t index; /* 0 to 5 */
} WFONT_INDEX;
/* The record of FONT_GET_SIZES: height, width, line height (cells) and the
 * cell separation. */
typedef struct WFONT_SIZES {
  int16_t height;
  int16_t width;
  int16_t line_height;
  int16_t separation;
} WFONT_SIZES;

/* The code's result; 0 for an unknown code or a handle that is not a
 * font. */
ZAKTERM_API int w_font(int code, AHandle font, void *record);

#define PALETTE_CREATE 100
#define PALETTE_DESTROY 101
/* PALETTE_CREATE: the new handle, or 0 when the backend refuses it (a
 * character terminal keeps no palettes); PALETTE_DESTROY: 1. */
ZAKTERM_API int w_palette2(int code, AHandle palette, void *record);

ZAKTERM_END_DECLS

#endif
