/* The canvas class of the screen manager: the standard (main) window,
 * floating windows, owned windows and bars, each a handle with its own
 * cells, geometry, cursor and controls. Positions and sizes that cross
 * this interface are in hundredths of a cell. */
#ifndef ZAKTERM_CANVAS_H
#define ZAKTERM_CANVAS_H

#include <stdint.h>

#include "zakterm/export.h"
#include "zakterm/uivars.h"

ZAKTERM_BEGIN_DECLS

/* Operations on the class (below 100). */
#define CANVAS_LAST_ACTIVE 1
#define CANVAS_GET_CURRENT 2
#define CANVAS_GET_MAIN 3
#define CANVAS_ACTIVATE_CONTEXT 4
#define CANVAS_GET_ACTIVE_CONTROLLER 5
#define CANVAS_GET_ACTIVE_IN_CONTEXT 6
#define CANVAS_SUBWIN_MOVED 7
#define CANVAS_INSURE_EXISTS 8
#define CANVAS_VALIDATE_IO 9
#define CANVAS_DO_PENDING_LAYOUTS 10
#define CANVAS_WRAP 99
#define CANVAS_CREATE 100
/* Operations on one canvas handle (101 on). */
#define CANVAS_DESTROY 101
#define CANVAS_USE 102
#define CANVAS_ACTIVATE 103
#define CANVAS_ENABLE 104
#define CANVAS_DISABLE 105
#define CANVAS_MAXIMIZE 106
#define CANVAS_HIDE 107
#define CANVAS_SHOW 108
#define CANVAS_MINIMIZE 109
#define CANVAS_SET_PROP 110
#define CANVAS_DESTROY_CONTROLS 111
#define CANVAS_DISPLAY 112
#define CANVAS_RELEASE_MAIN 113
#define CANVAS_GET_TITLE 114
#define CANVAS_SET_TITLE 115
#define CANVAS_GET_SCREEN_POS 116
#define CANVAS_SET_SCREEN_POS 117
#define CANVAS_RESIZE_MAP 118
#define CANVAS_GET_PALETTE 119
#define CANVAS_SET_PALETTE 120
#define CANVAS_ACTIVATE_SYSTEM_MENU 121
#define CANVAS_GET_CONTROLLER 122
#define CANVAS_GET_STYLE 123
#define CANVAS_SET_CONTROLLER 124
#define CANVAS_GET_SIZE 125
#define CANVAS_SET_SIZE 126
#define CANVAS_GET_POSITION 127
#define CANVAS_SET_POSITION 128
#define CANVAS_SET_FOCUS 129
#define CANVAS_SWITCH 130
#define CANVAS_GET_POPUP_MENU 131
#define CANVAS_SET_POPUP_MENU 132
#define CANVAS_GET_SYSTEM_HANDLE 133
#define CANVAS_GET_HIDDEN_STATE 134
#define CANVAS_GET_CELL_SIZE 135
#define CANVAS_SET_COMMENT 136
#define CANVAS_GET_COMMENT 137
#define CANVAS_SET_FOREGROUND 138
#define CANVAS_IS_A_CANVAS 139
#define CANVAS_SET_EVENT_PROC 140
#define CANVAS_GET_EVENT_PROC 141
#define CANVAS_GET_EXTRA_DATA 142
#define CANVAS_SET_EXTRA_DATA 143
#define CANVAS_UNWRAP 144
#define CANVAS_RESTORE 145
#define CANVAS_SET_CELL_SIZE 146
#define CANVAS_SET_CTL_FONT 147
#define CANVAS_NO_IMPORT 148
#define CANVAS_USE_LOCAL 149
#define CANVAS_GET_ACTIVATABLE 150
#define CANVAS_GET_LAYOUT 151
#define CANVAS_SET_LAYOUT 152
#define CANVAS_DO_LAYOUT 153
#define CANVAS_ENABLE_LOCAL 154
#define CANVAS_DISABLE_LOCAL 155
#define CANVAS_SET_SIZE_LOCAL 156

/* The creation record of CANVAS_CREATE and CANVAS_DISPLAY, filled by the
 * caller (zero: not given). Positions and sizes in hundredths of a cell; a
 * row or column of -9999 centres the window. The texts stay the caller's. */
typedef struct CANVAS_PARAMS {
  int16_t version; /* 1 */
  int16_t kind;    /* 1 owned, 2 floating, 3 standard window, 4 bar */
  int16_t row, column;
  int16_t lines, columns;
  int16_t limit_lines, limit_columns;
  int16_t cell_height, cell_width;
  int16_t window_flags; /* of the window that DISPLAY opens over the canvas */
  int16_t window_colour;
  uint64_t style;
  uint32_t font, control_font, popup_menu;
  int64_t event_procedure;
  const char *title;
  const char *footing;
  uint32_t menu_bar;
  int16_t extra_size; /* bytes of caller data kept with the canvas */
  unsigned char title_position, footing_position;
  unsigned char foreground, background;
  unsigned char visibility; /* bit 0 hidden, bit 1 runtime-owned */
  uint64_t units;
  void *initial_block; /* 256 bytes copied, or null */
} CANVAS_PARAMS;

/* The parameter of CANVAS_SET_PROP: 1, the property number (1 to 6, 16391),
 * the value and the rest of a 24-byte value record. */
typedef struct CANVAS_PROP {
  int32_t one;
  int32_t property;
  int64_t value;
  unsigned char rest[16];
} CANVAS_PROP;

/* The parameter of CANVAS_GET_EXTRA_DATA and CANVAS_SET_EXTRA_DATA: the
 * caller's buffer and the part of the canvas's extra data it reads or
 * writes (a part beyond the extra data is refused whole). */
typedef struct CANVAS_EXTRA {
  void *buffer;
  int16_t offset;
  int16_t length;
} CANVAS_EXTRA;

/* A window's event procedure: CANVAS_SET_EVENT_PROC takes it as its
 * parameter (null removes it), CANVAS_GET_EVENT_PROC stores it into the
 * 64-bit word its parameter points to, CANVAS_PARAMS's event_procedure word
 * holds it. Called with each admitted event of the window; its result is
 * the event's action. */
typedef int (*W_EVENT_PROC)(WEVENT *event);

/* The operation's result. handle is a canvas handle number in the pointer
 * word (for CANVAS_CREATE the handle number to use, or 0); from code 101 on
 * a handle that is not a canvas gives 0. parameter's form depends on the
 * code (the creation record for CANVAS_CREATE and CANVAS_DISPLAY). A
 * canvas is freed by CANVAS_DESTROY (never the main window) or at w_exit. */
ZAKTERM_API int w_canvas(int operation, void *handle, void *parameter);

/* Shows the canvas's pop-up menu; the chosen item's id, or 0. */
ZAKTERM_API int WcanvasPopupMenu(uint32_t canvas);
/* Reports a chosen menu item of the window; 1 when the program took it. */
ZAKTERM_API int WcanvasMenuMsg(uint32_t window, int item);

ZAKTERM_END_DECLS

#endif
