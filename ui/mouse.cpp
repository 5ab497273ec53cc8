// The mouse operations of the screen manager: pointer moves in the units a
// program gives, the rest handed to the backend or, on an application host,
// kept and forwarded.
#include "zakterm/mouse.h"

#include <string.h>

#include "ui/internal/scrmgr.h"
#include "ui/term/internal/common.h"
#include "zakterm/termkeys.h"
#include "zakterm/uivars.h"

namespace {

// What an application host keeps of the display's mouse.
W_MOUSE g_last;
// The record last given with operation 5 or 6, handed back by operation 7.
W_MOUSE g_shape;
// While set, operation 1 reports a pointer outside the window at the nearest edge cell instead of
// as -1, -1.
bool g_captured = false;

int clamp(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

int forward(int operation, void *record) {
  using F = int (*)(int, void *);
  return Whost().hook<F>(Athinapp_w_mouseFunc)(operation, record);
}

// A character cell is one device unit high and wide.
int move(int operation, W_MOUSE *m) {
  if (!m) return 0;
  int line = 0, column = 0;
  switch (operation) {
    case 3: case 4: line = m->line; column = m->column; break;
    // Hundredths are cut to whole cells: 1250 becomes 12.
    case 23: case 24: line = m->line_hundredths / 100; column = m->column_hundredths / 100; break;
    default: line = m->line_units; column = m->column_units; break;
  }
  if (line < 0) line = 0;
  if (column < 0) column = 0;
  if (operation == 3 || operation == 23 || operation == 25) {
    const WIND &w = *Aui_w_wind();
    line = clamp(line, 0, w.lines > 0 ? w.lines - 1 : 0) + w.top;
    column = clamp(column, 0, w.columns > 0 ? w.columns - 1 : 0) + w.left;
  }
  // Applied to window moves too, as a window's offset could carry the position past the screen.
  line = clamp(line, 0, Wscreen_height > 0 ? Wscreen_height - 1 : 0);
  column = clamp(column, 0, Wscreen_width > 0 ? Wscreen_width - 1 : 0);
  // The caller's record is changed, and whichever operation came in, it goes on as 26 with screen
  // units.
  m->line_units = line;
  m->column_units = column;
  if (Whost().thin) {
    g_last = *m;
    return forward(26, m);
  }
  return wb_mouse(26, m);
}

// Returns 1 for every operation; the results of forwarded calls are dropped.
int host(int operation, W_MOUSE *m) {
  switch (operation) {
    case 1:
    case 2:
      if (!m) return 1;
      *m = g_last;
      if (operation == 1) {
        const WIND &w = *Aui_w_wind();
        int line = g_last.line - w.top, column = g_last.column - w.left;
        const bool inside = line >= 0 && line < w.lines && column >= 0 && column < w.columns;
        if (!inside && !g_captured) {
          line = -1;
          column = -1;
        } else if (!inside) {
          line = clamp(line, 0, w.lines - 1);
          column = clamp(column, 0, w.columns - 1);
        }
        m->line = static_cast<int16_t>(line);
        m->column = static_cast<int16_t>(column);
      }
      return 1;
    case 5:
    case 6:
      if (m) g_shape = *m;
      forward(operation, m);
      return 1;
    case 7:
      if (m) *m = g_shape;
      return 1;
    case 8:
      // Without a current canvas nothing is captured or forwarded, though the result is still 1.
      if (*Aui_w_canvas_id()) {
        g_captured = true;
        forward(8, m);
      }
      return 1;
    case 9:
      g_captured = false;
      forward(9, m);
      return 1;
    case 21:
      // Replaces the kept position from which operations 1 and 2 answer.
      if (m) g_last = *m;
      return 1;
    default:
      return 1;
  }
}

}  // namespace

int w_mouse(int operation, void *record) {
  W_MOUSE *m = static_cast<W_MOUSE *>(record);
  switch (operation) {
    // Moves are taken out before the host check because move() itself chooses between forwarding
    // and the backend.
    case 3: case 4: case 23: case 24: case 25: case 26:
      return move(operation, m);
    default:
      break;
  }
  if (Whost().thin) return host(operation, m);
  // Operation 19 has no effect on a character terminal.
  if (operation == 19) return 1;
  return wb_mouse(operation, record);
}
