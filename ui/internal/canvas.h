// The canvas class: the record behind a canvas handle, its creation
// parameters and the entries that the rest of the library and the
// character backend share. Public operation codes are in zakterm/canvas.h.
#pragma once

#include <stdint.h>

#include "kelmo/handle.h"
#include "zakterm/canvas.h"
#include "zakterm/uivars.h"

// State bits of a canvas.
constexpr unsigned char kCanvasDisabled = 0x1;
constexpr unsigned char kCanvasHidden = 0x2;
constexpr unsigned char kCanvasOddCell = 0x4;       // cell size differs from the font's
constexpr unsigned char kCanvasRuntimeOwned = 0x8;  // the debugger's and the runtime's own
constexpr unsigned char kCanvasModalDisabled = 0x20;
constexpr unsigned char kCanvasSubwinMoved = 0x40;
constexpr unsigned char kCanvasWrapped = 0x80;
// More-state bits.
constexpr unsigned char kCanvasNoImport = 0x1;
constexpr unsigned char kCanvasLayoutPending = 0x2;
constexpr unsigned char kCanvasAltErase = 0x4;
constexpr unsigned char kCanvasLayoutManaged = 0x8;  // a resizing layout is attached

// Canvas kinds.
constexpr int kCanvasOwned = 1, kCanvasFloating = 2, kCanvasStandard = 3, kCanvasBar = 4;
constexpr int kCanvasMaxBars = 5;
constexpr int kCanvasComments = 36;

// Style bits the class and the backend test.
constexpr uint64_t kStyleTitleLine = 0x1, kStyleModeless = 0x2, kStyleBox = 0xC,
                   kStyleSystemMenu = 0x30, kStyleMinimize = 0x40, kStyleMaximize = 0x80,
                   kStyleShadow = 0x800, kStyleCellPosition = 0x40000;

struct CANVAS {
  WIND window;  // saved while another canvas is current
  unsigned char *occupancy;  // one byte per cell: 1 where a temporary control starts
  AHandle *field_map;        // one handle per cell, only in import mode 2
  uint16_t record_size;
  uint16_t temporary_controls;
  int16_t lines, columns;
  int16_t line_hundredths, column_hundredths;
  int16_t cursor_row, cursor_col;
  uint64_t style;
  int16_t cell_height, cell_width;
  AHandle font, control_font;
  AHandle parent;
  AHandle bars[kCanvasMaxBars];
  AHandle first_control, last_control;
  AHandle palette;
  AHandle menu_bar;
  AHandle popup_menu;
  AHandle controller;  // the window context current at creation
  AHandle layout;
  int64_t event_procedure;
  unsigned char created;
  unsigned char kind;
  unsigned char background_index;
  unsigned char background_colour;
  unsigned char bar_count;
  char *title_copy;      // application host only
  unsigned char *initial_block;
  unsigned char state;
  unsigned char more_state;
  // The character backend's part, in whole cells and screen positions.
  int64_t *cells;  // frame lines x stride, the attributes behind them
  unsigned char *attrs;
  int stride;
  int limit_lines, limit_columns;
  int frame_lines, frame_columns, frame_top, frame_left;
  int content_lines, content_columns, content_top, content_left;
  int top_border, left_border;
  AHandle self;  // the canvas's own handle
  unsigned char backend_created;
  char *backend_title;
  unsigned char active_border, inactive_border;
  int32_t menu_bar_number;
  int32_t menu_config[4];
  AHandle above, below;  // the stacking chain
  int lock_left, lock_top, lock_right, lock_bottom;  // lock_left -1: none
  unsigned char fill_attr;
  unsigned char title_position;
  int reserved_top;
  int64_t properties[6];  // slots 1 to 6; slot 1 the label offset
  // Behind the fixed part: the comment slots (import mode only), the
  // extra data, the 256-byte initial block.
  uint16_t extra_size;
  uint16_t extra_offset;     // from the record's start
  uint16_t comments_offset;  // 0: no comment slots
};


// The parameter of CANVAS_SET_COMMENT and CANVAS_GET_COMMENT.
struct CANVAS_COMMENT {
  int32_t unused;
  int32_t slot;  // 1 to 36
  const char *text;
  int32_t length;
};

// The current canvas's record, null when none.
CANVAS *Wcurrent_canvas(void);
// The record behind a canvas handle, null when it is not one.
CANVAS *Wcanvas_record(AHandle canvas);
// True when the canvas list holds a canvas.
bool Wcanvas_list_used(void);
// The live canvases in creation order (count into *count).
const AHandle *Wcanvas_handles(int *count);
int Winit_canvas(void);
void Wexit_canvas(void);
// Gives the main window the new width (Wcommon_screen_size).
void Wcanvas_screen_width(int width);
// The canvas's comment slots (null without import mode) and extra data.
char **Wcanvas_comments(CANVAS *canvas);
unsigned char *Wcanvas_extra(CANVAS *canvas);

// The character backend of the class (ui/term/charcanv.cpp).
int wb_canvas(int operation, AHandle canvas, void *parameter);
// 1 when the screen cell lies in the canvas's content (content non-zero)
// or frame.
int Wcanvas_bounds(const CANVAS *canvas, int column, int row, int content);
// 1 when the screen cell of the canvas is not covered by a shown canvas
// above it; 0 for a hidden canvas or a covered cell.
int Wcanvas_visible(AHandle canvas, int line, int column);
// Output inside the region skips the visibility test (the control drawn).
void Wcanvas_lock_region(AHandle canvas, int column, int row, int columns, int lines);
// The topmost shown canvas whose frame holds the screen cell, or 0.
AHandle Wcanvas_click(int line, int column);
// A mouse press on the screen: 0 (the caller goes on with it), -3 (an
// activation was queued or the system menu acted) or -2 (used up).
int Wcanvas_system(void);
// Repaints the screen from the whole stacking chain.
void Wcanvas_repaint_all(void);
// The backend's module state (tests).
AHandle Wcanvas_chain_top(void);
AHandle Wcanvas_chain_bottom(void);
void Wcanvas_backend_reset(void);
// While set, destruction repaints nothing (the class is being torn down).
void Wcanvas_backend_quiet(bool quiet);

// The frame-bounds switch of Wcanvas_bounds: 1 tests the content, 0 the
// frame (the box drawing writes on the frame).
extern unsigned char Wframe_bounds;
