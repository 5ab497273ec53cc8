// The least canvas layer: one main window the screen's size, with its cell
// and attribute buffers, kept in a canvas list. The full canvas class with
// floating windows, bars and controls replaces it.
#pragma once

#include <stdint.h>

#include "kelmo/handle.h"
#include "zakterm/uivars.h"

// State bits of a canvas.
constexpr unsigned char kCanvasHidden = 0x2;
constexpr unsigned char kCanvasRuntimeOwned = 0x8;  // the debugger's and the runtime's own

struct CANVAS {
  WIND window;            // saved while another canvas is current
  int16_t lines, columns;
  int16_t cursor_row, cursor_col;
  uint64_t style;
  AHandle controller;     // the window context current at creation
  unsigned char kind;
  unsigned char state;
  // The character backend's part.
  int64_t *cells;
  unsigned char *attrs;
  int stride;
  int frame_lines, frame_columns, frame_top, frame_left;
  int content_lines, content_columns, content_top, content_left;
  int top_border, left_border;
  int lock_top, lock_left, lock_bottom, lock_right;  // lock_left -1: none
  unsigned char fill_attr;
  int reserved_top;
};

// The creation record of the main window (the fields this layer reads).
struct CANVAS_PARAMS {
  int16_t version;
  int16_t kind;
  int16_t row, column;
  int16_t lines, columns;
  int16_t limit_lines, limit_columns;
  int16_t cell_height, cell_width;
  int16_t window_flags;
  int16_t window_colour;
  uint64_t style;
  AHandle font, control_font, popup_menu;
  int64_t event_procedure;
  const char *title;
  const char *footing;
  AHandle menu_bar;
  int16_t extra_size;
  unsigned char title_position, footing_position;
  unsigned char foreground, background;
  unsigned char visibility;
  uint64_t units;
  void *initial_block;
};

// The current canvas's record, null when none.
CANVAS *Wcurrent_canvas(void);
// The record behind a canvas handle, null when it is not one.
CANVAS *Wcanvas_record(AHandle canvas);
// Whether the cell is not covered by another canvas: with one window,
// always.
int Wcanvas_visible(AHandle canvas, int line, int column);
// The canvas at a screen position: the main window.
AHandle Wcanvas_click(int line, int column);
// True when the canvas list holds a canvas.
bool Wcanvas_list_used(void);
int Winit_canvas(void);
void Wexit_canvas(void);
// Gives the main window the new width (Wcommon_screen_size).
void Wcanvas_screen_width(int width);
