// The backend's writes of rectangles: cells with one or many attributes,
// text on terminals whose attributes take a position, erasing, scrolling
// and the paint bracket. Wherever the terminal allows it one clear or
// scroll string replaces many cell writes.
#include <string.h>

#include <vector>

#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "ui/internal/canvas.h"
#include "ui/internal/uicfg.h"
#include "ui/internal/uivars.h"
#include "ui/term/internal/backend.h"
#include "ui/term/internal/common.h"
#include "zakterm/termcap.h"
#include "zakterm/uivars.h"
#include "zakterm/windows.h"

namespace {

// True when the canvas now drawn to is also the active one; without a current canvas it is false.
bool current_is_active() {
  return Wcurrent_canvas() && *Aui_w_canvas_id() == *Aui_Wactive_canvas();
}

// Says whether a terminal-wide clear or scroll may stand in for cell writes. The canvas test comes
// first and guards the use of c, which may be null. During a paint bracket the answer is false, so
// output goes cell by cell.
bool shown_active() {
  const CANVAS *c = Wcurrent_canvas();
  return current_is_active() && !(c->state & kCanvasHidden) && !Wterm.painting;
}

// A clear string can give the erased cells a background only if Wterm.ac is set. Attribute 0x07
// has no high bits and passes on any terminal; 0x17 passes only with ac.
bool clear_allowed(int attribute) { return !(attribute & 0xF0) || Wterm.ac; }

// Blanks the canvas's own cells that show the screen from a screen
// position on, count cells in screen order within the canvas's bounds.
void canvas_blank(int line, int column, int lines, int columns, int attribute) {
  // No canvas, or one without cells of its own, has nothing to keep in step.
  CANVAS *c = Wcurrent_canvas();
  if (!c || !c->cells) return;
  for (int l = line; l < line + lines; ++l)
    for (int k = column; k < column + columns; ++k) {
      // The loop runs over screen positions while the canvas may cover only part of the screen, so
      // positions outside its frame are skipped before the index is computed.
      if (l < c->frame_top || k < c->frame_left || l >= c->frame_top + c->frame_lines ||
          k >= c->frame_left + c->frame_columns)
        continue;
      const int i = Wcanvas_index(c, l, k);
      c->cells[i] = kBlankCell;
      c->attrs[i] = static_cast<unsigned char>(attribute);
    }
}

// Blanks a rectangle of the virtual screen, clipped to its edges. With a stride of 80, column -3
// and 10 columns, from is 0 and to is 7, so seven cells are blanked in each row.
void vs_blank_rect(int line, int column, int lines, int columns, int attribute) {
  for (int l = line; l < line + lines && l < Wterm.lines; ++l) {
    if (l < 0) continue;
    const int from = column < 0 ? 0 : column;
    int to = column + columns;
    if (to > Wterm.stride) to = Wterm.stride;
    if (to > from) Wvs_blank(l * Wterm.stride + from, to - from, attribute);
  }
}

// Clears the whole screen with "cl" after the attribute.
void clear_screen(int attribute) {
  // The attribute goes out before the clear, so that a terminal with ac fills the screen with its
  // background. Afterwards both buffers are blanked to match what the terminal now shows;
  // blank_run relies on that when it compares cells.
  Wsend_attr(attribute, false);
  Wsend_cap(cap(kCl));
  vs_blank_rect(0, 0, Wterm.lines, Wterm.stride, attribute);
  canvas_blank(0, 0, Wscreen_lines(), Wscreen_columns(), attribute);
  // The "cl" string also homes the cursor, so its position is known without a further goto.
  Wterm.cur_line = Wterm.cur_col = 0;
  Wterm.cur_known = true;
}

// The fast path of one line of blanks: "ce" or "ec"; false when the line
// is to be written cell by cell.
bool blank_run(const int64_t *cells, const unsigned char *attributes, int line, int column,
               int width) {
  // The caller must have checked that the width is positive and Wterm.cells is set: the first
  // attribute is read here and the virtual screen further down, both without a test.
  const int t = attributes[0];
  if (Wterm.painting || line < 0 || line >= Wscreen_lines() || column < 0 || width <= 5 ||
      (t & 0x80) || !clear_allowed(t) || !current_is_active())
    return false;
  const CANVAS *c = Wcurrent_canvas();
  const int screen_width = Wscreen_columns();
  // Both strings act on the terminal's line and know nothing of canvases, so the canvas must reach
  // the right edge of the screen.
  if (c->content_left + c->content_columns < screen_width) return false;
  int differ = 0;
  for (int k = 0; k < width; ++k) {
    // The run must be uniform: blanks, or cells of value 1, which count as blanks here, all with
    // the first cell's attribute.
    if ((cells[k] != kBlankCell && cells[k] != 1) || attributes[k] != t) return false;
    const int pos = line * Wterm.stride + column + k;
    if (column + k < Wterm.stride && (Wterm.cells[pos] != kBlankCell || Wterm.attrs[pos] != t))
      ++differ;
  }
  // With four or fewer cells to change, the cell writes are left to do it; from five on, one
  // string takes over.
  if (differ <= 4) return false;
  bool to_edge = column + width >= screen_width;
  // "ce" erases to the end of the line, beyond the run. That is harmless when the rest is already
  // blank in the same attribute. For a run at columns 10 to 29 of 80, columns 30 to 79 are
  // checked, and the first that differs rules "ce" out.
  if (!to_edge) {
    to_edge = true;
    for (int k = column + width; k < screen_width && to_edge; ++k) {
      const int pos = line * Wterm.stride + k;
      if (Wterm.cells[pos] != kBlankCell || Wterm.attrs[pos] != t) to_edge = false;
    }
  }
  // Cursor and attribute must be in place before the clear string, since it works from the cursor
  // and may use the current background.
  if (to_edge) {
    Wabs_goto(0, line, column);
    Wsend_attr(t, false);
    if (Wterm.xr) {
      Wputchar(' ');
      if (cap(kBc) && *cap(kBc)) Wputchar(static_cast<unsigned char>(*cap(kBc)));
    }
    Wleave_graphics();
    Wsend_cap(cap(kCe));
  } else if (cap(kEc)) {
    Wabs_goto(0, line, column);
    Wsend_attr(t, false);
    // "ec" erases a given number of cells from the cursor on, so what lies to the right of the run
    // does not matter.
    Wsend_cap(A_tgoto(cap(kEc), 0, width));
  } else {
    return false;
  }
  // The virtual screen is a flat array: a run past the stride would spill into the next row, so
  // the end is cut there. Cells that "ce" erased beyond the run need no update, as they were found
  // blank already.
  int end = column + width;
  if (end > Wterm.stride) end = Wterm.stride;
  Wvs_blank(line * Wterm.stride + column, end - column, t);
  canvas_blank(line, column, 1, width, t);
  return true;
}

// A row of the current canvas (or, without one, of the virtual screen).
void read_row(int64_t *cells, unsigned char *attributes, int line, int column, int width) {
  if (Wcurrent_canvas()) {
    // wb_get_map is given the window's own coordinates, Wabs_get_map screen coordinates; that is
    // why only the other branch adds the window origin.
    wb_get_map(cells, attributes, line, column, width, 1);
  } else {
    int l = 0, c = 0;
    Wwindow_origin(&l, &c);
    Wabs_get_map(cells, attributes, l + line, c + column, width, 1);
  }
}

// The attribute that rows opened by a terminal scroll are recorded with: the requested one with
// ac, else the terminal's default.
int vacated_attr(int attribute) { return Wterm.ac ? attribute : Wterm.default_attr; }

// Moves rows of the virtual screen and the canvas after the terminal
// scrolled.
void shift_rows(int top, int lines, int count, bool up, int attribute) {
  const int stride = Wterm.stride;
  CANVAS *c = Wcurrent_canvas();
  // Copies one row in the virtual screen and, when source and target both lie within the canvas
  // frame, in the canvas too. The two rows must differ, because memcpy does not allow overlap; a
  // count of at least 1 sees to that.
  auto move_row = [&](int to, int from) {
    memcpy(Wterm.cells + to * stride, Wterm.cells + from * stride, sizeof(int64_t) * stride);
    memcpy(Wterm.attrs + to * stride, Wterm.attrs + from * stride, static_cast<size_t>(stride));
    if (c && c->cells && to - c->frame_top >= 0 && from - c->frame_top >= 0 &&
        to < c->frame_top + c->frame_lines && from < c->frame_top + c->frame_lines) {
      const int n = c->frame_columns;
      memcpy(c->cells + Wcanvas_index(c, to, c->frame_left),
             c->cells + Wcanvas_index(c, from, c->frame_left), sizeof(int64_t) * n);
      memcpy(c->attrs + Wcanvas_index(c, to, c->frame_left),
             c->attrs + Wcanvas_index(c, from, c->frame_left), static_cast<size_t>(n));
    }
  };
  if (up) {
    // Upwards the copy starts at the top, so each row is read before it is overwritten. With top
    // 0, 24 lines and count 2, rows 2 to 23 move to 0 to 21, and rows 22 and 23 are blanked.
    for (int l = top; l + count < top + lines; ++l) move_row(l, l + count);
    vs_blank_rect(top + lines - count, 0, count, stride, vacated_attr(attribute));
    canvas_blank(top + lines - count, 0, count, Wscreen_columns(), vacated_attr(attribute));
  } else {
    // Downwards it starts at the bottom for the same reason. With top 3, 21 lines and count 2, row
    // 21 goes to 23 first and row 3 to 5 last; then rows 3 and 4 are blanked.
    for (int l = top + lines - 1; l - count >= top; --l) move_row(l, l - count);
    vs_blank_rect(top, 0, count, stride, vacated_attr(attribute));
    canvas_blank(top, 0, count, Wscreen_columns(), vacated_attr(attribute));
  }
}

// While a pop-up closes under a double-byte set, the first and last cells
// of a line are given back only where they cannot cut a character that
// lies outside the area: at the screen's edges, or over a blank.
bool canvas_blank_at(const CANVAS *canvas, int line, int column) {
  // Without a canvas, or outside it, nothing proves the cell blank, so the answer is false and the
  // edge cell is left alone.
  if (!canvas || !canvas->cells || !Wcanvas_bounds(canvas, column, line, 0)) return false;
  return canvas->cells[Wcanvas_index(canvas, line, column)] == kBlankCell;
}

// True means the edge cell is written. For a window at column 10, the first cell of a rectangle at
// its column 0 is written only if the canvas holds a blank there; at a rectangle column above 0 it
// is not written at all.
bool closing_edge_written(bool first, int line, int column, int rect_column, int window_left,
                          const CANVAS *canvas) {
  if (first) {
    return window_left == 0 || (rect_column == 0 && canvas_blank_at(canvas, line, column));
  }
  return column == Wscreen_columns() - 1 || canvas_blank_at(canvas, line, column);
}

}  // namespace

// Writes a rectangle given in window coordinates, its rows packed one after another with width
// cells each. Every row is first offered to blank_run and goes cell by cell if that declines.
void wb_set_map(const int64_t *cells, const unsigned char *attributes, int line, int column,
                int width, int lines) {
  if (width <= 0 || lines <= 0) return;
  int origin_line = 0, origin_column = 0;
  Wwindow_origin(&origin_line, &origin_column);
  CANVAS *canvas = Wcurrent_canvas();
  for (int j = 0; j < lines; ++j) {
    const int r = origin_line + line + j;
    const int64_t *row_cells = cells + j * width;
    const unsigned char *row_attrs = attributes + j * width;
    // While a window closes the fast path is left out, since it would write the edge cells that
    // the test below may have to spare.
    if (!w_closing && Wterm.cells && blank_run(row_cells, row_attrs, r, origin_column + column, width))
      continue;
    for (int k = 0; k < width; ++k) {
      const int c = origin_column + column + k;
      // A rectangle one cell wide has no separate edges and is written in full.
      if (w_closing && width >= 2 && (k == 0 || k == width - 1) &&
          !closing_edge_written(k == 0, r, c, column, origin_column, canvas))
        continue;
      Wcommon_putchar(row_cells[k], row_attrs[k], r, c, canvas ? Wcanvas_index(canvas, r, c) : 0,
                      canvas);
    }
  }
}

// Draws at the window's cursor and moves it. Horizontally the column advances by length.
// Vertically the cursor ends on the last row written, one column to the right: three cells from
// row 5 leave it at row 7.
void wb_draw(const int64_t *cells, int attribute, int length, int vertical) {
  if (length <= 0) return;
  std::vector<unsigned char> attrs(static_cast<size_t>(length), static_cast<unsigned char>(attribute));
  if (!vertical) {
    wb_set_map(cells, attrs.data(), *Aui_wb_row(), *Aui_wb_col(), length, 1);
    *Aui_wb_col() = static_cast<int16_t>(*Aui_wb_col() + length);
    return;
  }
  const int row = *Aui_wb_row();
  for (int i = 0; i < length; ++i) wb_set_map(cells + i, attrs.data(), row + i, *Aui_wb_col(), 1, 1);
  *Aui_wb_row() = static_cast<int16_t>(row + length - 1);
  *Aui_wb_col() = static_cast<int16_t>(*Aui_wb_col() + 1);
}

// Draws text in a field and returns how many of its cells were left out to make room for attribute
// cookies. A cookie is a cell of its own on such terminals, so it competes with the text for
// space.
int wb_display(const int64_t *cells, int attribute, int length, int field_length) {
  *Aui_wb_lead_cookies() = 0;
  if (!*Aui_wb_has_cookies()) {
    wb_draw(cells, attribute, length, 0);
    return 0;
  }
  const int m = ACGetValueTinyint("RESTRICTED_VIDEO_MODE", 0);
  if (m == 0) {
    // Mode 0 spends no cells on cookies: of the attribute only the bright bit survives, so 0x1F is
    // drawn as 0x0F.
    wb_draw(cells, (attribute & 8) | 7, length, 0);
    return 0;
  }
  const int column = *Aui_wb_col();
  // Normal text, 7 or 15, at the line's start has nothing before it to switch off, so it needs no
  // leading cookie unless bit 2 of the mode asks for one.
  if ((attribute & ~8) == 7 && column == 0 && !(m & 2)) {
    wb_draw(cells, attribute, length, 0);
    return 0;
  }
  const int64_t cookie = kGraphicsCookie;
  int shift = 0;
  // With bit 4, or with no column to the left, the cookie takes the first cell and the text shifts
  // by one. Otherwise it goes into the column before the field and the text keeps its place.
  if ((m & 4) || column == 0) {
    wb_draw(&cookie, attribute, 1, 0);  // takes the current column; the text moves right
    shift = 1;
  } else {
    *Aui_wb_col() = static_cast<int16_t>(column - 1);
    wb_draw(&cookie, attribute, 1, 0);
  }
  *Aui_wb_lead_cookies() = static_cast<int16_t>(shift);
  int drop = 0;
  bool trailing = true;
  if (length + shift >= field_length) {
    // The + 1 reserves a cell for the closing cookie. Ten cells in a field of ten with shift 1
    // give overflow 2: with bit 8, eight are written between two cookies; without it, nine are
    // written and the closing cookie is given up.
    const int overflow = length + shift - field_length + 1;
    drop = length < overflow ? length : overflow;
    if (!(m & 8) && drop != 0) {
      drop -= 1;
      trailing = false;
    }
  }
  const int written = length - drop;
  // The leading cookie is already out at this point, even if no text fits.
  if (written <= 0) return drop;
  wb_draw(cells, attribute, written, 0);
  if (trailing) {
    int l = 0, c = 0;
    Wwindow_origin(&l, &c);
    l += *Aui_wb_row();
    c += *Aui_wb_col();
    const bool inside = l >= 0 && c >= 0 && l < Wterm.lines && c < Wterm.stride && Wterm.cells;
    // A cookie already standing behind the text is kept, because it starts the attribute of what
    // follows. A new one returns to normal, and the cursor column is put back since the cookie is
    // not part of the text.
    if (!inside || Wterm.cells[l * Wterm.stride + c] != kGraphicsCookie) {
      const int16_t saved = *Aui_wb_col();
      wb_draw(&cookie, 7 | (Wterm.last_attr & 8), 1, 0);
      *Aui_wb_col() = saved;
    }
  }
  *Aui_wb_col() = static_cast<int16_t>(*Aui_wb_col() + drop);
  // The column has been moved over the dropped cells as well, so it ends where the full text would
  // have ended.
  return drop;
}

void wb_erase(int line, int column, int lines, int columns, int attribute) {
  if (!Wterm.open) return;
  attribute &= 0xFF;
  // A negative line count clears the whole terminal, whatever the position, window or active
  // canvas.
  if (lines < 0) {
    Wsend_attr(Wterm.default_attr, false);
    Wsend_cap(cap(kCl));
    vs_blank_rect(0, 0, Wterm.lines, Wterm.stride, attribute);
    canvas_blank(0, 0, Wscreen_lines(), Wscreen_columns(), attribute);
    Wterm.cur_line = Wterm.cur_col = 0;
    Wterm.cur_known = true;
    return;
  }
  Wleave_graphics();
  int origin_line = 0, origin_column = 0;
  Wwindow_origin(&origin_line, &origin_column);
  // The size tests below compare with the whole screen, so the window's coordinates are turned
  // into screen coordinates first.
  const int l = origin_line + line, c = origin_column + column;
  const int height = Wscreen_lines(), width = Wscreen_columns();
  if (shown_active() && clear_allowed(attribute)) {
    if (l == 0 && c == 0 && lines >= height && columns >= width) {
      clear_screen(attribute);
      Wctl_redisplay(line, column, lines, columns);
      return;
    }
    // "cd" clears from the cursor to the end of the screen, so the rectangle must start at column
    // 0 and reach both the right edge and the bottom: on 24 lines, row 20 with 4 lines qualifies,
    // with 3 it does not.
    if (c == 0 && columns >= width && l + lines >= height && cap(kCd) && l >= 0) {
      Wabs_goto(0, l, 0);
      Wsend_attr(attribute, false);
      Wsend_cap(cap(kCd));
      vs_blank_rect(l, 0, Wterm.lines - l, Wterm.stride, attribute);
      canvas_blank(l, 0, height - l, width, attribute);
      Wctl_redisplay(line, column, lines, columns);
      return;
    }
  }
  if (columns > 0 && lines > 0) {
    // A row as wide as the rectangle: the stride bounds what is visible, the
    // rest of a wider rectangle is written in further pieces.
    const int piece = columns < Wterm.stride ? columns : Wterm.stride;
    std::vector<int64_t> cells(static_cast<size_t>(piece), kBlankCell);
    std::vector<unsigned char> attrs(static_cast<size_t>(piece), static_cast<unsigned char>(attribute));
    // With a stride of 80, a rectangle 200 columns wide is written in pieces of 80, 80 and 40 per
    // row. wb_set_map can still turn a piece into a single clear string.
    for (int j = 0; j < lines; ++j)
      for (int k = 0; k < columns; k += piece) {
        const int n = columns - k < piece ? columns - k : piece;
        wb_set_map(cells.data(), attrs.data(), line + j, column + k, n, 1);
      }
  }
  Wctl_redisplay(line, column, lines, columns);
}

// Direction 0 moves the text up, anything else down; count rows are vacated and filled with
// attribute. The terminal scrolls by itself where it can, otherwise the rows are read back and
// rewritten.
void wb_scroll(int top, int left, int lines, int columns, int direction, int count,
               int attribute) {
  attribute &= 0xFF;
  Wleave_graphics();
  if (lines <= 0 || columns <= 0 || count <= 0) return;
  // Scrolling by more than the height amounts to erasing the rectangle, and the cap keeps the
  // vacated rows inside it.
  if (count > lines) count = lines;
  int origin_line = 0, origin_column = 0;
  Wwindow_origin(&origin_line, &origin_column);
  const int t = origin_line + top, l = origin_column + left;
  const int height = Wscreen_lines(), width = Wscreen_columns();
  const CANVAS *c = Wcurrent_canvas();
  // The terminal's strings move full lines down to the bottom of the screen. They are used only if
  // the canvas covers the screen and the area spans the full width and reaches the last line.
  const bool whole = Wterm.open && Wterm.cells && shown_active() && c->content_top <= 0 &&
                     c->content_left <= 0 && c->content_top + c->content_lines >= height &&
                     c->content_left + c->content_columns >= width && t + lines >= height &&
                     l == 0 && l + columns >= width && t >= 0;
  const char *string = nullptr;
  bool by_newline = false;
  if (whole) {
    // From row 0 upwards a newline on the last line is enough. Any other start needs "dl" or "al";
    // if the terminal lacks the string, it stays null and the copying below takes over.
    if (direction == 0 && t == 0) by_newline = true;
    else if (direction == 0) string = cap(kDl);
    else if (direction == 1) string = cap(kAl);
  }
  if (by_newline || string) {
    if (by_newline) {
      Wabs_goto(0, height - 1, 0);
      Wsend_attr(attribute, false);
      for (int i = 0; i < count; ++i) {
        if (!*Aui_w_out_file()) Wputchar('\r');
        Wputchar('\n');
      }
    } else {
      Wabs_goto(0, t, 0);
      Wsend_attr(attribute, false);
      // Each string moves the text by one line, so it is sent count times with the cursor left on
      // the top row.
      for (int i = 0; i < count; ++i) Wsend_cap(string);
    }
    const int bottom_lines = height - t;
    // The terminal has already moved its rows; the buffers follow here without any output.
    shift_rows(t, bottom_lines, count, direction == 0, attribute);
    // Without ac the terminal opened the new rows in its default background, so the coloured ones
    // are painted again. clear_allowed refuses a clear for such an attribute, so wb_erase writes
    // cells.
    if ((attribute & 0xF0) && !Wterm.ac) {
      if (direction == 0) wb_erase(top + lines - count, left, count, columns, attribute);
      else wb_erase(top, left, count, columns, attribute);
    }
    return;
  }
  // By copying: row buffers as wide as the rectangle, within the stride.
  const int width_used = columns < Wterm.stride ? columns : Wterm.stride;
  std::vector<int64_t> cells(static_cast<size_t>(width_used));
  std::vector<unsigned char> attrs(static_cast<size_t>(width_used));
  if (direction == 0) {
    // The same order rule as in shift_rows: with 5 lines and count 2, rows 2, 3, 4 go to 0, 1, 2
    // and rows 3 and 4 are erased. If count equals lines, the loop does not run and everything is
    // erased.
    for (int j = 0; j + count < lines; ++j) {
      read_row(cells.data(), attrs.data(), top + j + count, left, width_used);
      wb_set_map(cells.data(), attrs.data(), top + j, left, width_used, 1);
    }
    wb_erase(top + lines - count, left, count, columns, attribute);
  } else {
    // Downwards, rows 2, 1, 0 go to 4, 3, 2 in that order, and rows 0 and 1 are erased.
    for (int j = lines - 1; j - count >= 0; --j) {
      read_row(cells.data(), attrs.data(), top + j - count, left, width_used);
      wb_set_map(cells.data(), attrs.data(), top + j, left, width_used, 1);
    }
    wb_erase(top, left, count, columns, attribute);
  }
}

// Sends part of the virtual screen out again. The positions are screen positions, with no window
// origin added, and the column count comes before the line count.
void wb_refresh(int line, int column, int columns, int lines) {
  if (!Wterm.cells) return;
  const short saved = WscreenMgrMode;
  // The mode is set only for these writes and put back before the flush.
  WscreenMgrMode = 1;
  const int height = Wscreen_lines(), width = Wscreen_columns();
  for (int l = line; l < line + lines && l < height; ++l)
    for (int k = column; k < column + columns && k < width; ++k) {
      if (l < 0 || k < 0) continue;
      const int pos = l * Wterm.stride + k;
      // The null canvas keeps the rewrite from touching any canvas's cells.
      Wcommon_putchar(Wterm.cells[pos], Wterm.attrs[pos], l, k, 0, nullptr);
    }
  WscreenMgrMode = saved;
  wb_flush(1);
}

// Opens the paint bracket on a copy of the virtual screen. Brackets do not nest: a second call
// does nothing, and the first w_end_paint closes the bracket.
void w_begin_paint(void) {
  if (Wterm.painting || !Wterm.cells) return;
  const size_t n = static_cast<size_t>(Wterm.stride) * static_cast<size_t>(Wterm.lines);
  int64_t *cells = static_cast<int64_t *>(Aui_allocate(static_cast<unsigned>(n * sizeof(int64_t)),
                                                       __FILE__, __LINE__, "virtual screen data"));
  unsigned char *attrs = cells ? static_cast<unsigned char *>(Aui_allocate(
                                     static_cast<unsigned>(n), __FILE__, __LINE__,
                                     "virtual screen attr"))
                               : nullptr;
  // If either buffer cannot be had, the bracket is not opened, drawing goes on directly and the
  // matching w_end_paint returns at once.
  if (!cells || !attrs) {
    Afree_ui(cells);
    return;
  }
  // The copy starts with the present contents, so cells that nobody draws during the bracket come
  // out unchanged at its end.
  memcpy(cells, Wterm.cells, n * sizeof(int64_t));
  memcpy(attrs, Wterm.attrs, n);
  Wterm.paint_cells = cells;
  Wterm.paint_attrs = attrs;
  // Set last, when both buffers are filled and in place. From here on blank_run and shown_active
  // refuse the terminal's shortcuts.
  Wterm.painting = true;
}

void w_end_paint(void) {
  if (!Wterm.painting) return;
  // Cleared before any output: shown_active is false while painting is set, and the single clear
  // below would never be chosen.
  Wterm.painting = false;
  int64_t *cells = Wterm.paint_cells;
  unsigned char *attrs = Wterm.paint_attrs;
  Wterm.paint_cells = nullptr;
  Wterm.paint_attrs = nullptr;
  const int height = Wscreen_lines(), width = Wscreen_columns();
  if (!attrs) ATrace(0, 7, "Error in w_end_paint(): Temp_scrn_attr is NULL\n");
  if (height < 1 || width < 1)
    ATrace(0, 7, "Error in w_end_paint(): Invalid screen_height==%d and screen_width==%d\n", height,
           width);
  if (cells && attrs && height > 0 && width > 0) {
    const int t = attrs[0];
    // If the finished picture is blank throughout in one attribute, one clear string replaces a
    // write per cell; with 24 by 80 that saves 1920 of them.
    bool blank = shown_active() && clear_allowed(t);
    for (int l = 0; l < height && blank; ++l)
      for (int k = 0; k < width && blank; ++k) {
        const int pos = l * Wterm.stride + k;
        if (cells[pos] != kBlankCell || attrs[pos] != t) blank = false;
      }
    if (blank) {
      clear_screen(t);
    } else {
      for (int l = 0; l < height; ++l)
        for (int k = 0; k < width; ++k) {
          const int pos = l * Wterm.stride + k;
          Wabs_putchar(cells[pos], attrs[pos], l, k);
        }
    }
  }
  // The buffers belong to the bracket and are released here whether or not the picture could be
  // drawn; Wterm no longer points to them.
  Afree_ui(cells);
  Afree_ui(attrs);
}
