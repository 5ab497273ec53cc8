/* Fonts and palettes of the screen manager as handles: the start and stop
 * of their classes, the six standard font slots and the system palette. */
#ifndef ZAKTERM_FONT_H
#define ZAKTERM_FONT_H

#include <stdint.h>

#include "kelmo/handle.h"
#include "zakterm/export.h"

ZAKTERM_BEGIN_DECLS

#define FONT_SUPPORTED 1
#define FONT_CHOOSE_FONT 2
#define FONT_GET_STANDARD 100
#define FONT_CREATE 101
#define FONT_CREATE_CLOSEST 102
#define FONT_DESTROY 103
#define FONT_GET_SIZES 104
#define FONT_GET_TEXTSIZE 105
#define FONT_DESCRIBE 106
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

/* The records of FONT_CHOOSE_FONT, FONT_CREATE, FONT_CREATE_CLOSEST,
 * FONT_GET_TEXTSIZE and FONT_DESCRIBE are THIN_FONT_DESC (zakterm/thinctl.h),
 * the form the display host takes too: id the kind, face the name, the
 * first three attribute bytes the style, extra the angle in tenths of a
 * degree; for the text size the canvas handle in measure_member, the text,
 * and the answer in sizes (width in hundredths twice, width in cells) and
 * small_sizes (height in hundredths twice, height in cells). */
/* The code's result; 0 for an unknown code or a handle that is not a
 * font. */
ZAKTERM_API int w_font(int code, AHandle font, void *record);

#define PALETTE_CREATE 100
#define PALETTE_DESTROY 101
/* PALETTE_CREATE: the new handle, or 0 when the backend refuses it (a
 * character terminal keeps no palettes); PALETTE_DESTROY: 1. */
ZAKTERM_API int w_palette2(int code, AHandle palette, void *record);

#define WPALETTE_SUPPORTED 1
#define WPALETTE_NUM_COLORS 2
#define WPALETTE_GET_COLOR 3
#define WPALETTE_SET_COLOR 4
#define WPALETTE_UPDATE 5
#define WPALETTE_CHOOSE_COLOR 6
#define WPALETTE_SET_USER_COLOR 7
#define WPALETTE_FIND_COLOR 8
/* The class operations of palettes; the backend's or the host's answer. */
ZAKTERM_API int w_palette(int code, void *record);

#define LAYOUT_CLONE_STANDARD 100
#define LAYOUT_CREATE 101
#define LAYOUT_DESTROY 102
#define LAYOUT_ATTACH 103
#define LAYOUT_DO_LAYOUT 104
#define LAYOUT_CONTROL 105
/* The record of the layout operations: the kind of a clone (0 the resizing
 * layout, 1 one that does nothing), the canvas to attach, the control. */
typedef struct WLAYOUT_PARAMS {
  int32_t kind;
  AHandle canvas;
  AHandle control;
} WLAYOUT_PARAMS;
/* LAYOUT_CLONE_STANDARD: the new handle; the others 1, or 0 for a handle
 * that is not a layout, no attached canvas or an unknown code. */
ZAKTERM_API int w_layout(int code, AHandle layout, void *record);

#define WBITMAP_DISPLAY 1
#define WBITMAP_DESTROY 2
#define WBITMAP_LOAD 3
#define WBITMAP_SHOW 4
#define WBITMAP_LOAD_IMAGELIST 5
#define WBITMAP_DESTROY_IMAGELIST 6
#define WBITMAP_CAPTURE_IMAGE 7
#define WBITMAP_CAPTURE_DESKTOP 8
#define WBITMAP_CAPTURE_CLIPBOARD 9
#define WBITMAP_LOAD_PICTURE 10
#define WBITMAP_RESOURCE 101
/* The bitmap request is THIN_BITMAP_REC (zakterm/thinctl.h): the bitmap
 * handle, a 16-bit value, line and column in tenths (0-based), the file
 * name (a C string or null) and two 32-bit values. */
/* Above 0 a bitmap (or the host's) result; 0 or below a failure: -2 no
 * handle could be made, -3 a handle that is not a bitmap. */
ZAKTERM_API int w_bitmap(int code, AHandle bitmap, void *record);

#define OPENSAVE_SUPPORTED 1
#define OPENSAVE_OPEN_BOX 2
#define OPENSAVE_SAVE_BOX 3
#define OPENSAVE_BROWSE_FOLDER 4
/* The open/save request is THIN_OPENSAVE (zakterm/thinctl.h): number1 the
 * flags, text1 the default extension, text2 the title, text3 the filters,
 * number2 the filter index, text4 the initial directory, number3 the file
 * buffer's capacity; the chosen name comes back in file. */
/* The dialog's result: above 0 a name was chosen; a character terminal has
 * no dialog (0). */
ZAKTERM_API int w_opensave(int operation, void *record);

/* The ruled-line routines of the library table (name, argument count,
 * arguments, cancel state): 0, or the run stops on a wrong count. */
struct ArgumentDescriptor;
ZAKTERM_API int Akeisen(const char *name, int argc, struct ArgumentDescriptor *args, int cancel_state);
ZAKTERM_API int Akeisen1(const char *name, int argc, struct ArgumentDescriptor *args, int cancel_state);
ZAKTERM_API int Akeisen2(const char *name, int argc, struct ArgumentDescriptor *args, int cancel_state);
ZAKTERM_API int Akeisen_select(const char *name, int argc, struct ArgumentDescriptor *args,
                               int cancel_state);
ZAKTERM_API int Akeisen_sysid(const char *name, int argc, struct ArgumentDescriptor *args,
                              int cancel_state);

ZAKTERM_END_DECLS

#endif
