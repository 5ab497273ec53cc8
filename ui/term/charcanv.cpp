// The character backend of the canvas class: every canvas is a rectangle
// of cells with its own buffers, drawn over the screen in a stacking chain
// (bottom to top, so a canvas hides those below it). Frames, titles, border
// colours and shadows, the repaint of the screen from the canvases, the
// keyboard window switch and the tests of positions against canvases.
#include <string.h>

#include <vector>

#include "kelmo/config.h"
#include "kelmo/dbcs.h"
#include "ui/internal/canvas.h"
#include "ui/internal/context.h"
#include "ui/internal/uivars.h"
#include "ui/term/internal/backend.h"
#include "ui/term/internal/chbox.h"
#include "ui/term/internal/common.h"
#include "zakterm/canvas.h"
#include "zakterm/events.h"
#include "zakterm/menu.h"
#include "zakterm/mouse.h"
#include "zakterm/output.h"
#include "zakterm/scrinit.h"
#include "zakterm/termbase.h"
#include "zakterm/termkeys.h"
#include "zakterm/uivars.h"

// Keeps canvases in a doubly linked chain, from g_bottom to g_top through their above and below
// handles, and turns that chain into a screen image. wb_canvas dispatches the operations: create
// allocates the cells and links the canvas in at the bottom, activate lifts it with its family to
// the top, and destroy unlinks it. After such a change repaint composes the visible canvases into
// the temporary screen and sends the result out cell by cell, and draw_frame puts the borders over
// it. Moving and choosing work with an outline drawn straight on the screen, whose covered cells
// are saved first and put back afterwards.
unsigned char Wframe_bounds = 1;

namespace {

// Both chain ends are 0 while no canvas is linked. g_active is the canvas whose frame was last
// drawn as active; it is kept apart from g_top, because a canvas can be on top without having been
// activated.
AHandle g_top = 0, g_bottom = 0, g_active = 0;
bool g_quiet = false;
// Set while keyboard_switch runs its key loop and sends its event, so that a nested call returns
// at once instead of starting a second outline.
bool g_in_switch = false;

// Limit on frame lines times stride, the number of cells in one buffer. With a stride of 132 it
// allows 494 lines (65208 cells); 495 lines would need 65340 and are refused.
constexpr int kMaxFrameCells = 65280;

// The outline drawn while a window is moved or chosen, and the cells it
// covers ("BoxData").
struct Outline {
  int left = 0, top = 0, columns = 0, lines = 0;
  // The four vectors run in parallel: entry i is a cell, its attribute and the row and column it
  // came from. Cells off the screen are not stored, so the count can be smaller than the
  // perimeter.
  std::vector<int64_t> cells;
  std::vector<unsigned char> attrs;
  std::vector<int> rows, cols;
};

CANVAS *rec(AHandle h) { return Wcanvas_record(h); }

// Each neighbour takes over the link past h, and an end handle moves only if h was that end. A
// canvas that is not in the chain, with both links 0, passes through without changing anything.
void unlink(AHandle h, CANVAS *c) {
  if (c->above) {
    if (CANVAS *a = rec(c->above)) a->below = c->below;
  } else if (g_top == h) {
    g_top = c->below;
  }
  if (c->below) {
    if (CANVAS *b = rec(c->below)) b->above = c->above;
  } else if (g_bottom == h) {
    g_bottom = c->above;
  }
  c->above = c->below = 0;
}

// The canvas must not be linked already, since its old neighbours are not updated here. Starting
// at the bottom, a new canvas covers none of the others until it is activated.
void link_bottom(AHandle h, CANVAS *c) {
  c->above = g_bottom;
  c->below = 0;
  if (CANVAS *b = rec(g_bottom)) b->below = h;
  g_bottom = h;
  if (!g_top) g_top = h;
}

void link_top(AHandle h, CANVAS *c) {
  c->below = g_top;
  c->above = 0;
  if (CANVAS *t = rec(g_top)) t->above = h;
  g_top = h;
  if (!g_bottom) g_bottom = h;
}

// Moves h to the top and, with family set, then its children in the same way, so that descendants
// end above their parent. For A with children B and C, listed in that order, the top of the chain
// becomes A, B, C.
void raise(AHandle h, CANVAS *c, bool family) {
  unlink(h, c);
  link_top(h, c);
  if (!family) return;
  int n = 0;
  const AHandle *all = Wcanvas_handles(&n);
  // The loop walks its own copy of the handles, because the nested calls ask Wcanvas_handles
  // again.
  const std::vector<AHandle> list(all, all + n);
  for (AHandle other : list) {
    CANVAS *o = rec(other);
    if (o && o != c && o->parent == h) raise(other, o, true);
  }
}

bool dbc_active() { return Aget_dbc_set() != 0; }

// Rows of the temporary screen are Wscreen_max_width apart, not Wscreen_width. The position is not
// checked here, so callers must stay within on_screen.
int64_t *temp_cell(int row, int column) { return Wtemp_scrn_ch + row * Wscreen_max_width + column; }
unsigned char *temp_attr(int row, int column) {
  return Wtemp_scrn_attr + row * Wscreen_max_width + column;
}
// Tests the current screen size and also the size of the temporary buffers, so a position that
// passes can be used as an index into them.
bool on_screen(int row, int column) {
  return row >= 0 && column >= 0 && row < Wscreen_height && column < Wscreen_width &&
         column < Wscreen_max_width && row < Wscreen_max_height;
}

// Only a cell with bits 8 to 15 zero holds a single byte to test; dbc_high then tells whether that
// byte begins a double-byte character.
bool first_byte(int64_t cell) {
  return ((cell >> 8) & 0xFF) == 0 && dbc_high(static_cast<int>(cell & 0xFF));
}

// Paints one canvas into the temporary screen.
void paint(CANVAS *c) {
  if (!c->cells || !Wtemp_scrn_ch) return;
  const int shadow_style = ACGetValueTinyint("SCRN_SHADOW_STYLE", 0);
  // With a shadow style of 0 the shadow's column and row are still part of the frame, but they are
  // painted from the canvas's buffers like other cells.
  const bool shadow = (c->style & kStyleShadow) && shadow_style != 0;
  const int last_col = c->frame_left + c->frame_columns - 1;
  const int last_row = c->frame_top + c->frame_lines - 1;
  for (int r = 0; r < c->frame_lines; ++r) {
    const int row = c->frame_top + r;
    for (int k = 0; k < c->frame_columns; ++k) {
      const int col = c->frame_left + k;
      if (!on_screen(row, col)) continue;
      // Buffer rows are stride cells apart, which can be more than the frame is wide. In a
      // standard canvas of 80 columns with stride 132, row 2, column 5 is at index 269.
      const int i = r * c->stride + k;
      if (shadow && (col == last_col || row == last_row)) {
        // Leaving out the top right and bottom left cells makes the shadow look shifted down and
        // to the right of the frame.
        const bool corner = (col == last_col && row == c->frame_top) ||
                            (row == last_row && col == c->frame_left);
        if (corner) continue;  // the screen shows through
        if (shadow_style == 1) {
          *temp_attr(row, col) = static_cast<unsigned char>(wb_encode_attr(7));
          continue;  // the character under the shadow stays readable
        }
      }
      *temp_cell(row, col) = c->cells[i];
      *temp_attr(row, col) = c->attrs[i];
    }
  }
  // Painting may have covered one half of a double-byte character. This has to run after the cells
  // are in place, because it judges the frame's edges by what is now on either side of them.
  if (dbc_active()) {
    for (int r = 0; r < c->frame_lines; ++r) {
      const int row = c->frame_top + r;
      // A first byte just left of the frame has lost its second half under the canvas, so it is
      // blanked.
      if (on_screen(row, c->frame_left - 1) && first_byte(*temp_cell(row, c->frame_left - 1)))
        *temp_cell(row, c->frame_left - 1) = kBlankCell;
      // A first byte in the frame's last column would join with whatever lies beyond the frame, so
      // the cell after it is blanked.
      if (on_screen(row, last_col + 1) && on_screen(row, last_col) &&
          first_byte(*temp_cell(row, last_col)))
        *temp_cell(row, last_col + 1) = kBlankCell;
    }
  }
}

// Paints the chain from one canvas up to another, both included, into the temporary screen and
// then sends the whole screen out. It does nothing while g_quiet is set or before the screen has a
// size and buffers.
void repaint(AHandle from, AHandle to) {
  if (g_quiet || !Wtemp_scrn_ch || Wscreen_height <= 0 || Wscreen_width <= 0) return;
  // A repaint of the full chain starts from a blank screen. A partial one starts from what the
  // screen shows now, since the canvases below the first one are not painted again.
  const bool whole = from == g_bottom && to == g_top;
  if (whole) {
    for (int r = 0; r < Wscreen_height; ++r)
      for (int k = 0; k < Wscreen_width && k < Wscreen_max_width; ++k) {
        *temp_cell(r, k) = kBlankCell;
        *temp_attr(r, k) = static_cast<unsigned char>(wb_encode_attr(7));
      }
  } else {
    for (int r = 0; r < Wscreen_height; ++r)
      Wabs_get_map(temp_cell(r, 0), temp_attr(r, 0), r, 0,
                   Wscreen_width < Wscreen_max_width ? Wscreen_width : Wscreen_max_width, 1);
  }
  // Going upwards lets each canvas overwrite those below it. Hidden canvases stay in the chain and
  // are only passed over.
  for (AHandle h = from; h;) {
    CANVAS *c = rec(h);
    if (!c) break;
    if (!(c->state & kCanvasHidden)) paint(c);
    if (h == to) break;
    h = c->above;
  }
  // With A_KeepCanvas set, the composed image stays in the temporary buffers and is not sent to
  // the screen.
  if (ACGetValueBool("A_KeepCanvas", 0)) return;
  for (int r = 0; r < Wscreen_height; ++r)
    for (int k = 0; k < Wscreen_width && k < Wscreen_max_width; ++k)
      Wcommon_putchar(*temp_cell(r, k), *temp_attr(r, k), r, k, -1, nullptr);
}

// Blanks the screen cells that a rectangle's edges cut in a double-byte
// character.
void clean_dbc_edges(int left, int top, int columns, int lines, bool interior) {
  if (!dbc_active() || columns <= 0 || lines <= 0) return;
  // The row is read from one cell left of the rectangle to one cell right of it. For left 10 and 5
  // columns that is columns 9 to 15, and column 9 is at index 0.
  const int width = columns + 3;
  std::vector<int64_t> cells(static_cast<size_t>(width));
  std::vector<unsigned char> attrs(static_cast<size_t>(width));
  for (int j = 0; j < lines; ++j) {
    const int row = top + j;
    if (row < 0 || row >= Wscreen_height) continue;
    const int from = left - 1;
    Wabs_get_map(cells.data(), attrs.data(), row, from, width - 1, 1);
    auto cell = [&](int column) { return cells[static_cast<size_t>(column - from)]; };
    auto blank = [&](int column) {
      if (column >= 0 && column < Wscreen_width)
        Wabs_putchar(kBlankCell, attrs[static_cast<size_t>(column - from)], row, column);
    };
    // On the first and last line the border replaces every cell, so only the outer neighbours
    // matter. On the lines between, with interior set, the cells just inside the side borders can
    // be cut as well.
    const bool inner = interior && j != 0 && j != lines - 1;
    // A character that starts left of the border loses its second half, so its first half is
    // blanked. One that starts under the border loses its first half, so the remaining half at
    // left + 1 is blanked.
    if (left > 0 && first_byte(cell(left - 1))) blank(left - 1);
    else if (inner && first_byte(cell(left))) blank(left + 1);
    const int right = left + columns - 1;
    // The same on the right side: with right at 14, a character starting in column 14 leaves a
    // half in 15, and one starting in 13 loses its half in 14.
    if (first_byte(cell(right))) blank(right + 1);
    else if (inner && right >= 2 && first_byte(cell(right - 1))) blank(right - 1);
  }
}

// Draws the frame as if h were the current canvas and with Wframe_bounds off, then puts both back,
// so callers see no change of current canvas. Canvases with neither a title line nor a box are
// left alone.
void draw_frame(AHandle h, CANVAS *c, bool active) {
  if (!(c->style & (kStyleTitleLine | kStyleBox))) return;
  // Must come before the box is drawn, because it looks for characters in the cells that the
  // border is about to replace.
  if (dbc_active()) clean_dbc_edges(c->frame_left, c->frame_top, c->frame_columns, c->frame_lines, true);
  const unsigned char saved = Wframe_bounds;
  Wframe_bounds = 0;
  const AHandle current = *Aui_w_canvas_id();
  CANVAS *current_rec = Wcurrent_canvas();
  *Aui_w_canvas_id() = h;
  *Aui_WpCanvas() = c;
  Wdraw_box(c->frame_left, c->frame_top, c->frame_columns, c->frame_lines, c->backend_title,
            c->title_position ? c->title_position : 2,
            active ? c->active_border : c->inactive_border, c->style, 1, -1, 0, 0, c);
  *Aui_w_canvas_id() = current;
  *Aui_WpCanvas() = current_rec;
  Wframe_bounds = saved;
}

// Turns a configured colour into an attribute by way of the shared foreground and background,
// which are saved and put back. The fallback is returned when the setting is 0 or there is no
// current canvas to assign against.
int border_attr(const char *name, int fallback, AHandle current) {
  const long word = ACGetValueLong(name, 0);
  if (!word) return fallback;
  int fg = 0, bg = 0;
  w_get_fgbg(&fg, &bg);
  w_make_color(word, nullptr, nullptr, 0);
  const int a = current ? wb_encode_attr(Wassign_attr(0, 0, 0, current)) : fallback;
  w_set_fgbg(fg, bg);
  return a;
}

// Works out the geometry, allocates the buffers and title, and fills in the record only when
// nothing can fail any more. On a return of 0 the record and the chain are unchanged. Nothing is
// painted from the new canvas here.
int create(AHandle h, CANVAS *c, CANVAS_PARAMS *p) {
  if (!p) return 0;
  WTERMINAL t;
  memset(&t, 0, sizeof t);
  wb_terminal(&t);
  if (!Wcanvas_list_used() && p->kind != kCanvasStandard) wb_erase(-1, -1, -1, -1, 0);
  const AHandle current_h = *Aui_w_canvas_id();
  const CANVAS *current = Wcurrent_canvas();
  int frame_lines, frame_columns, stride, frame_top, frame_left;
  int top_border = 0, left_border = 0, content_lines, content_columns;
  const int screen_lines = Wscreen_height > 0 ? Wscreen_height : 25;
  const int screen_columns = Wscreen_width > 0 ? Wscreen_width : 80;
  if (p->kind == kCanvasStandard) {
    content_lines = screen_lines;
    content_columns = screen_columns;
    // The rows are at least 132 cells, so that a change to a wide screen
    // keeps its cells.
    frame_lines = content_lines;
    frame_columns = content_columns;
    stride = content_columns > 132 ? content_columns : 132;
    frame_top = frame_left = 0;
    // Sizes in the parameters are hundredths of a cell and must fit 16 bits: 80 columns become
    // 8000, while 400 would give 40000 and are capped at 32700.
    p->lines = static_cast<int16_t>(content_lines * 100 > 32700 ? 32700 : content_lines * 100);
    p->columns = static_cast<int16_t>(content_columns * 100 > 32700 ? 32700 : content_columns * 100);
    p->style = (p->style & ~0xFFFFull) | kStyleModeless;
  } else {
    p->style &= ~0x3C0ull;
    content_lines = p->lines / 100;
    content_columns = p->columns / 100;
    frame_lines = content_lines;
    frame_columns = content_columns;
    // The frame grows around the content: a box adds one cell on each side, a title line without a
    // box adds only a line on top, and a shadow adds one column and one line. Content of 10 by 40
    // with box and shadow gives a frame of 13 by 43.
    if (p->style & kStyleBox) {
      frame_lines += 2;
      frame_columns += 2;
      top_border = left_border = 1;
    } else if (p->style & kStyleTitleLine) {
      frame_lines += 1;
      top_border = 1;
    }
    if (p->style & kStyleShadow) {
      frame_lines += 1;
      frame_columns += 1;
    }
    // -9999 centres the frame: 13 lines on a 25-line screen start at row 6. Otherwise the position
    // given is that of the content, so the border is subtracted. Row 500 with a border of 1 and a
    // current content_top of 2 gives 5 - 1 + 2 = 6, with the content at 7.
    if (p->row == -9999) frame_top = (screen_lines - frame_lines) / 2;
    else if (!current) frame_top = 0;
    else if (p->style & kStyleCellPosition) frame_top = p->row - top_border;
    else frame_top = p->row / 100 - top_border + current->content_top;
    if (p->column == -9999) frame_left = (screen_columns - frame_columns) / 2;
    else if (!current) frame_left = 0;
    else if (p->style & kStyleCellPosition) frame_left = p->column - left_border;
    else frame_left = p->column / 100 - left_border + current->content_left;
    stride = frame_columns;
  }
  if (frame_lines <= 0 || frame_columns <= 0 ||
      static_cast<long>(frame_lines) * stride > kMaxFrameCells)
    return 0;
  const size_t n = static_cast<size_t>(frame_lines) * static_cast<size_t>(stride);
  // One block holds n cells followed by n attribute bytes. The cells come first for their
  // alignment, and freeing the cells pointer releases both, so attrs must never be freed by
  // itself.
  int64_t *cells = static_cast<int64_t *>(
      Aui_allocate(static_cast<unsigned>(n * (sizeof(int64_t) + 1)), __FILE__, __LINE__, "canvas data map"));
  if (!cells) return 0;
  const char *title = p->title ? p->title : p->footing;
  char *title_copy = nullptr;
  if (title) {
    const size_t len = strlen(title);
    title_copy = static_cast<char *>(Aui_allocate(static_cast<unsigned>(len + 1), __FILE__, __LINE__, "canvas title"));
    if (!title_copy) {
      Afree_ui(cells);
      return 0;
    }
    memcpy(title_copy, title, len + 1);
  }
  int fill = Wterm.default_attr;
  // The attribute for the requested colours is computed through the shared foreground and
  // background, which are put back so that the current canvas keeps its colours.
  if (current_h) {
    int fg = 0, bg = 0;
    w_get_fgbg(&fg, &bg);
    w_set_fgbg(p->foreground, p->background);
    fill = wb_encode_attr(Wassign_attr(p->window_flags, 0, 0, current_h));
    w_set_fgbg(fg, bg);
  }
  unsigned char *attrs = reinterpret_cast<unsigned char *>(cells + n);
  for (size_t i = 0; i < n; ++i) {
    cells[i] = kBlankCell;
    attrs[i] = static_cast<unsigned char>(fill);
  }
  c->cells = cells;
  c->attrs = attrs;
  c->stride = stride;
  c->limit_lines = p->limit_lines / 100;
  c->limit_columns = p->limit_columns / 100;
  c->frame_lines = frame_lines;
  c->frame_columns = frame_columns;
  c->frame_top = frame_top;
  c->frame_left = frame_left;
  c->content_lines = content_lines;
  c->content_columns = content_columns;
  c->top_border = top_border;
  c->left_border = left_border;
  c->content_top = frame_top + top_border;
  c->content_left = frame_left + left_border;
  c->backend_created = 1;
  c->self = h;
  c->backend_title = title_copy;
  c->title_position = p->title ? p->title_position : p->footing_position;
  c->fill_attr = static_cast<unsigned char>(fill);
  c->active_border = static_cast<unsigned char>(border_attr("ACTIVE_BORDER_COLOR", fill, current_h));
  c->inactive_border = static_cast<unsigned char>(border_attr("INACTIVE_BORDER_COLOR", fill, current_h));
  // -1 in the four fields means that no region is locked.
  c->lock_left = c->lock_top = c->lock_right = c->lock_bottom = -1;
  c->style = p->style;
  link_bottom(h, c);
  return 1;
}

// A second call finds backend_created at 0 and succeeds without doing anything. The canvas leaves
// the chain before its buffers go, so that the repaint at the end shows what was below it and does
// not reach the freed cells.
int destroy(AHandle h, CANVAS *c) {
  if (!c->backend_created) return 1;
  unlink(h, c);
  Afree_ui(c->cells);
  Afree_ui(c->backend_title);
  c->cells = nullptr;
  c->attrs = nullptr;
  c->backend_title = nullptr;
  c->backend_created = 0;
  if (g_active == h) g_active = 0;
  repaint(g_bottom, g_top);
  return 1;
}

// Builds the new stacking by raising in turn the parent, its other children with their families,
// and last h with its own. With P holding A and B, activating A gives P, B, A. The siblings end up
// in the order of the handle list, not in their former stacking order.
int activate(AHandle h, CANVAS *c) {
  if (g_top != h) {
    if (c->parent) {
      if (CANVAS *p = rec(c->parent)) raise(c->parent, p, false);
    }
    int n = 0;
    const AHandle *all = Wcanvas_handles(&n);
    const std::vector<AHandle> list(all, all + n);
    for (AHandle other : list) {
      CANVAS *o = rec(other);
      if (o && other != h && o->parent == c->parent && o->backend_created) raise(other, o, true);
    }
    raise(h, c, true);
    repaint(g_bottom, g_top);
  }
  // Frames are drawn after the repaint, which would otherwise paint over them. A canvas already on
  // top but not yet active skips the restacking and only has the frames redrawn.
  if (g_active != h) {
    if (CANVAS *old = rec(g_active)) draw_frame(g_active, old, false);
    draw_frame(h, c, true);
    g_active = h;
  }
  return 1;
}

// Frame and content move by the same offset, which keeps the content at frame plus border. The
// screen is not touched, so callers repaint afterwards.
void move_frame(CANVAS *c, int rows, int columns) {
  c->frame_top += rows;
  c->frame_left += columns;
  c->content_top += rows;
  c->content_left += columns;
}

// Saves the cells along the rectangle's edges as the screen shows them. An outline still on the
// screen must be restored first, or its own lines would be saved as background.
void save_outline(Outline &o, int left, int top, int columns, int lines) {
  o.left = left;
  o.top = top;
  o.columns = columns;
  o.lines = lines;
  o.cells.clear();
  o.attrs.clear();
  o.rows.clear();
  o.cols.clear();
  // With double-byte characters, drawing a border can also blank the cell next to it, so one more
  // cell on each side is kept.
  const int extra = dbc_active() ? 1 : 0;
  auto keep = [&](int row, int column) {
    if (!on_screen(row, column)) return;
    int64_t cell = kBlankCell;
    unsigned char a = 0;
    Wabs_get_map(&cell, &a, row, column, 1, 1);
    o.cells.push_back(cell);
    o.attrs.push_back(a);
    o.rows.push_back(row);
    o.cols.push_back(column);
  };
  for (int k = left - extra; k < left + columns + extra; ++k) keep(top, k);
  for (int r = top + 1; r < top + lines - 1; ++r)
    for (int e = -extra; e <= extra; ++e) {
      keep(r, left + e);
      keep(r, left + columns - 1 + e);
    }
  if (lines > 1)
    for (int k = left - extra; k < left + columns + extra; ++k) keep(top + lines - 1, k);
}

void restore_outline(const Outline &o) {
  for (size_t i = 0; i < o.cells.size(); ++i)
    Wcommon_putchar(o.cells[i], o.attrs[i], o.rows[i], o.cols[i], -1, nullptr);
}

// Draws a box at an offset from the frame's present position without changing the record. The box
// style is forced, so a canvas without a border gets an outline too, and the shadow is left out of
// the size.
void draw_outline(CANVAS *c, int rows, int columns) {
  const bool shadow = (c->style & kStyleShadow) && ACGetValueTinyint("SCRN_SHADOW_STYLE", 0);
  const int lines = c->frame_lines - (shadow ? 1 : 0);
  const int width = c->frame_columns - (shadow ? 1 : 0);
  Wdraw_box(c->frame_left + columns, c->frame_top + rows, width, lines, nullptr, 2, c->active_border,
            (c->style | kStyleBox) & ~kStyleShadow, 1, -1, 0, 0, nullptr);
}

void outline_at(Outline &o, CANVAS *c) {
  const bool shadow = (c->style & kStyleShadow) && ACGetValueTinyint("SCRN_SHADOW_STYLE", 0);
  save_outline(o, c->frame_left, c->frame_top, c->frame_columns - (shadow ? 1 : 0),
               c->frame_lines - (shadow ? 1 : 0));
  draw_outline(c, 0, 0);
}

// Finds the next canvas below that is not hidden, going from the bottom back to the top. With A,
// B, C from bottom to top, B leads to A and A to C. It returns from itself when no other is
// visible; the guard ends the loop if from is never met again.
AHandle next_down(AHandle from) {
  AHandle h = from;
  for (int guard = 0; guard < 10000; ++guard) {
    CANVAS *c = rec(h);
    h = c && c->below ? c->below : g_top;
    CANVAS *n = rec(h);
    if (!n) return 0;
    if (!(n->state & kCanvasHidden) || h == from) return h;
  }
  return 0;
}

// Reads until a key arrives. After 1000 tries without one it returns 27, the Escape code, which
// keyboard_switch takes as cancel.
int read_key() {
  int key = 0;
  for (int i = 0; i < 1000; ++i) {
    if (wb_input_as_getkey(&key)) return key;
  }
  return 27;
}

// Lets the user step an outline through the visible canvases, and reports the choice as an event
// instead of activating the window itself. It returns 1 only if Wevent accepted that event.
int keyboard_switch(AHandle h) {
  if (g_top == g_bottom) return 0;
  const CANVAS *active = rec(g_active);
  // An active canvas that is not modeless keeps the user in it, so no switch is offered.
  if (active && !(active->style & kStyleModeless)) return 0;
  AHandle candidate = next_down(h);
  if (!candidate || candidate == h) return 0;
  if (g_in_switch) return 0;
  g_in_switch = true;
  if (CANVAS *a = rec(g_active)) draw_frame(g_active, a, false);
  Outline o;
  outline_at(o, rec(candidate));
  int result = 0;
  for (;;) {
    const int key = read_key();
    if (key == 27) {
      restore_outline(o);
      if (CANVAS *a = rec(g_active)) draw_frame(g_active, a, true);
      break;
    }
    if (key == 13 || key == 10) {
      restore_outline(o);
      if (candidate != h) {
        WEVENT e;
        memset(&e, 0, sizeof e);
        e.type = 6;
        e.window = candidate;
        e.simulated = 1;
        result = Wevent(&e) ? 1 : 0;
      }
      break;
    }
    // This range contains the mouse codes kMouseRelease and kMouseMove, so moving the mouse does
    // not step the choice. Other keys go on to the next canvas.
    if (key >= 19744 && key <= 19834) continue;
    restore_outline(o);
    candidate = next_down(candidate);
    if (!candidate) break;
    outline_at(o, rec(candidate));
  }
  g_in_switch = false;
  return result;
}

void *arg_of(AHandle h) { return reinterpret_cast<void *>(static_cast<uintptr_t>(h)); }

void cursor_back();

// Moves the frame's outline with the cursor keys until Enter; the frame
// keeps at least one column and one line on the screen.
void keyboard_move(CANVAS *c) {
  const bool shadow = (c->style & kStyleShadow) && ACGetValueTinyint("SCRN_SHADOW_STYLE", 0);
  const int columns = c->frame_columns - (shadow ? 1 : 0), lines = c->frame_lines - (shadow ? 1 : 0);
  Outline o;
  outline_at(o, c);
  int rows = 0, cols = 0;
  for (;;) {
    const int key = read_key();
    // A negative key ends the move as Enter does, and the offset reached so far is applied.
    if (key == 13 || key == 10 || key < 0) break;
    int r = rows, k = cols;
    if (key == 27500) --k;
    else if (key == 27506) ++k;
    else if (key == 27509) --r;
    else if (key == 27492) ++r;
    else continue;
    // A step that would push the frame off the screen is dropped. With 80 screen columns, a frame
    // 20 wide can have its left edge from -19, one column showing at the left, to 79.
    if (c->frame_left + k + columns < 1 || c->frame_left + k > Wscreen_width - 1) continue;
    if (c->frame_top + r + lines < 1 || c->frame_top + r > Wscreen_height - 1) continue;
    rows = r;
    cols = k;
    restore_outline(o);
    save_outline(o, c->frame_left + cols, c->frame_top + rows, columns, lines);
    draw_outline(c, rows, cols);
  }
  restore_outline(o);
  // The record changes only now; during the loop just the outline moved. Without an offset, the
  // restored outline cells are all the screen needs.
  if (rows || cols) {
    move_frame(c, rows, cols);
    repaint(g_bottom, g_top);
    cursor_back();
  }
}

// The system menu of the active window: "&Move" and, unless the style
// forbids it, "&Close", shown as a bar drawn only while it runs.
int system_menu() {
  const AHandle h = g_active;
  CANVAS *c = rec(h);
  if (!c) return 0;
  const AHandle previous = static_cast<AHandle>(w_canvas(CANVAS_GET_CURRENT, nullptr, nullptr));
  // The menu calls below take no canvas, so the window is made current for them; the previous
  // canvas is put back at the end.
  if (previous != h) w_canvas(CANVAS_USE, arg_of(h), nullptr);
  W_MENU_OPTIONS kept;
  w_menu(WMENU_GET_CONFIG, 0, 0, 0, reinterpret_cast<const char *>(&kept), 0, 0);
  const uint32_t bar = c->menu_bar;
  if (!bar) {
    W_MENU_OPTIONS o = kept;
    o.bar_mode = 1;
    w_menu(WMENU_SET_CONFIG, 0, 0, 0, reinterpret_cast<const char *>(&o), 0, 0);
  }
  const uint32_t m = static_cast<uint32_t>(w_menu(WMENU_NEW, 0, 0, 0, nullptr, 0, 0));
  int result = 0;
  if (m) {
    w_menu(WMENU_ADD, m, 0, 0, "&Move", 1, 0);
    // Style bit 0x2000 is the one that forbids closing.
    if (!(c->style & 0x2000)) w_menu(WMENU_ADD, m, 0, 0, "&Close", 2, 0);
    w_menu(WMENU_SHOW, m, 0, 0, nullptr, 0, 0);
    const int id = w_menu(WMENU_INPUT, 0, 0, 1, nullptr, 0, 0);
    // The record is fetched again, because the window may have gone while the menu waited for
    // input.
    c = rec(h);
    if (id == 1 && c) {
      keyboard_move(c);
    } else if (id == 2) {
      WEVENT e;
      memset(&e, 0, sizeof e);
      e.type = 16415;  // Msg-Close
      e.window = h;
      int action = 0;
      // Closing takes two events: the first lets a handler answer with action 4 to stop it, and
      // only otherwise is the command event sent, whose acceptance becomes the result.
      Wevent_with_action(&e, &action);
      if (action != 4) {
        memset(&e, 0, sizeof e);
        e.type = 1;  // Cmd-Close
        e.window = h;
        result = Wevent(&e) ? 1 : 0;
      }
    }
    // The window's own bar comes back on its line before the menu goes, so
    // that the line stays reserved.
    w_menu(WMENU_SET_CONFIG, 0, 0, 0, reinterpret_cast<const char *>(&kept), 0, 0);
    if (bar && rec(h)) w_menu(WMENU_SHOW, bar, 0, 0, nullptr, 0, 0);
    else w_menu(WMENU_SHOW, 0, 0, 0, nullptr, 0, 0);
    w_menu(WMENU_DESTROY, m, 0, 0, nullptr, 0, 0);
  }
  // Covers the case where no menu could be created and the block above, with its own restore, was
  // skipped.
  w_menu(WMENU_SET_CONFIG, 0, 0, 0, reinterpret_cast<const char *>(&kept), 0, 0);
  if (previous != h && rec(previous)) w_canvas(CANVAS_USE, arg_of(previous), nullptr);
  return result;
}

// The words are lines first and then columns, in hundredths, the other way round from the position
// operations, which put the column first. A canvas without a parent cannot be resized.
int set_size(AHandle h, CANVAS *c, const int32_t *words) {
  if (!c->parent || !words) return 0;
  // The difference between frame and content is the share of border and shadow, and it carries
  // over: frame 13 with content 10 and a request of 1500 gives 15 + 3 = 18 lines.
  const int lines = words[0] / 100 + (c->frame_lines - c->content_lines);
  const int columns = words[1] / 100 + (c->frame_columns - c->content_columns);
  if (lines <= 0 || columns <= 0 || static_cast<long>(lines) * columns > kMaxFrameCells) return 0;
  const size_t n = static_cast<size_t>(lines) * static_cast<size_t>(columns);
  int64_t *cells = static_cast<int64_t *>(
      Aui_allocate(static_cast<unsigned>(n * (sizeof(int64_t) + 1)), __FILE__, __LINE__, "canvas data map"));
  if (!cells) return 0;
  unsigned char *attrs = reinterpret_cast<unsigned char *>(cells + n);
  for (size_t i = 0; i < n; ++i) {
    cells[i] = kBlankCell;
    attrs[i] = c->fill_attr;
  }
  const int keep_lines = lines < c->frame_lines ? lines : c->frame_lines;
  const int keep_columns = columns < c->frame_columns ? columns : c->frame_columns;
  for (int r = 0; r < keep_lines; ++r)
    for (int k = 0; k < keep_columns; ++k) {
      // Old and new buffers have different strides, so each side needs its own index. What fits is
      // kept from the top left corner; the rest stays blank in the fill attribute.
      cells[r * columns + k] = c->cells[r * c->stride + k];
      attrs[r * columns + k] = c->attrs[r * c->stride + k];
    }
  Afree_ui(c->cells);
  c->cells = cells;
  c->attrs = attrs;
  c->content_lines = words[0] / 100;
  c->content_columns = words[1] / 100;
  c->frame_lines = lines;
  c->frame_columns = columns;
  c->stride = columns;
  repaint(g_bottom, g_top);
  draw_frame(h, c, g_active == h);
  return 1;
}

// Sends the cursor back to the kept row and column, since writing cells elsewhere on the screen
// may have moved it.
void cursor_back() { wb_goto(*Aui_wb_row(), *Aui_wb_col()); }

}  // namespace

// Returns 1 for success and 0 for failure or an unknown operation. The first switch comes before
// the test of the record, so the operations that need no work on a terminal succeed even for a
// handle without one.
int wb_canvas(int operation, AHandle h, void *parameter) {
  CANVAS *c = rec(h);
  int32_t *words = static_cast<int32_t *>(parameter);
  switch (operation) {
    case CANVAS_VALIDATE_IO: case CANVAS_USE: case CANVAS_ENABLE: case CANVAS_DISABLE:
    case CANVAS_MAXIMIZE: case CANVAS_MINIMIZE: case CANVAS_SET_PROP: case CANVAS_RELEASE_MAIN:
    case CANVAS_SET_PALETTE: case CANVAS_SET_FOCUS: case CANVAS_SET_FOREGROUND:
      return 1;
    default: break;
  }
  if (!c) return 0;
  switch (operation) {
    case CANVAS_CREATE: return create(h, c, static_cast<CANVAS_PARAMS *>(parameter));
    case CANVAS_DESTROY: return destroy(h, c);
    case CANVAS_ACTIVATE: return activate(h, c);
    // The hidden flag is not set here. repaint reads it from the state, so it must already be set
    // for the canvas to disappear.
    case CANVAS_HIDE: repaint(g_bottom, g_top); return 1;
    // What lies below h is on the screen already, so painting starts at h.
    case CANVAS_SHOW: repaint(h, g_top); return 1;
    case CANVAS_DISPLAY:
      if (c->kind == kCanvasBar) c->state |= kCanvasHidden;  // no bars on a terminal
      return 1;
    case CANVAS_GET_TITLE:
      // The caller gets the canvas's own string, which stays valid only until the title is set
      // again or the canvas is destroyed.
      if (parameter) *static_cast<char **>(parameter) = c->backend_title;
      return 1;
    case CANVAS_SET_TITLE: {
      const char *title = parameter ? *static_cast<const char *const *>(parameter) : nullptr;
      if (!title) return 1;
      const size_t len = strlen(title);
      char *copy = static_cast<char *>(Aui_allocate(static_cast<unsigned>(len + 1), __FILE__, __LINE__, "canvas title"));
      if (!copy) return 0;
      // Copied before the old title is freed, so that passing in the string obtained from
      // CANVAS_GET_TITLE works, and a failed allocation keeps the old title.
      memcpy(copy, title, len + 1);
      Afree_ui(c->backend_title);
      c->backend_title = copy;
      draw_frame(h, c, g_active == h);
      return 1;
    }
    case CANVAS_GET_SCREEN_POS:
      if (words) {
        words[0] = c->content_left;
        words[1] = c->content_top;
      }
      return 1;
    case CANVAS_SET_SCREEN_POS:
      if (!words) return 0;
      // The words hold column and then row, in whole cells, while move_frame takes rows first.
      move_frame(c, words[1] - c->content_top, words[0] - c->content_left);
      repaint(g_bottom, g_top);
      cursor_back();
      return 1;
    case CANVAS_SET_SIZE: return set_size(h, c, words);
    case CANVAS_GET_POSITION: {
      if (!words) return 0;
      const CANVAS *p = rec(c->parent);
      int column = p ? (c->content_left - p->content_left) * 100 : 0;
      int row = p ? (c->content_top - p->content_top) * 100 : 0;
      // CANVAS_SET_POSITION reads -100 as leaving that axis unchanged, so an offset of exactly one
      // cell to the left or above is reported as -99.
      words[0] = column == -100 ? -99 : column;
      words[1] = row == -100 ? -99 : row;
      return 1;
    }
    case CANVAS_SET_POSITION: {
      const CANVAS *p = rec(c->parent);
      if (!p || !words) return 1;
      if (words[0] != -100) {
        // The position is that of the content inside the parent's content. A word of 1000 with a
        // left border of 1 and the parent's content at 5 puts the frame at 10 - 1 + 5 = 14 and the
        // content at 15.
        const int left = words[0] / 100 - c->left_border + p->content_left;
        move_frame(c, 0, left - c->frame_left);
      }
      if (words[1] != -100) {
        const int top = words[1] / 100 - c->top_border + p->content_top;
        move_frame(c, top - c->frame_top, 0);
      }
      repaint(g_bottom, g_top);
      return 1;
    }
    // Acts on the active canvas, whatever handle was passed.
    case CANVAS_ACTIVATE_SYSTEM_MENU: return system_menu();
    case CANVAS_SWITCH: return keyboard_switch(h);
    default: return 0;
  }
}

// Tests the content area, or with content 0 the whole frame with border and shadow. The far edges
// are excluded: left 10 with 5 columns covers 10 to 14.
int Wcanvas_bounds(const CANVAS *c, int column, int row, int content) {
  if (!c) return 0;
  if (content)
    return column >= c->content_left && column < c->content_left + c->content_columns &&
           row >= c->content_top && row < c->content_top + c->content_lines;
  return column >= c->frame_left && column < c->frame_left + c->frame_columns &&
         row >= c->frame_top && row < c->frame_top + c->frame_lines;
}

// Tells whether a screen position is free of canvases stacked above this one. It does not check
// that the position lies within the canvas itself, and an unknown handle counts as visible.
int Wcanvas_visible(AHandle canvas, int line, int column) {
  const CANVAS *c = rec(canvas);
  if (!c) return 1;
  if (c->state & kCanvasHidden) return 0;
  if (g_top == canvas || !c->backend_created) return 1;
  for (AHandle h = c->above; h;) {
    const CANVAS *a = rec(h);
    if (!a) break;
    if (!(a->state & kCanvasHidden) && Wcanvas_bounds(a, column, line, 0)) return 0;
    h = a->above;
  }
  return 1;
}

// A negative column removes the lock. The stored edges are inclusive: column 2 with 10 columns, in
// a canvas whose content starts at 5, gives 7 to 16.
void Wcanvas_lock_region(AHandle canvas, int column, int row, int columns, int lines) {
  CANVAS *c = rec(canvas);
  if (!c) return;
  if (column < 0) {
    c->lock_left = c->lock_top = c->lock_right = c->lock_bottom = -1;
    return;
  }
  // The whole region in screen positions, so that a canvas away from the
  // screen's origin does not skip the visibility test outside it.
  c->lock_left = column + c->content_left;
  c->lock_top = row + c->content_top;
  c->lock_right = c->lock_left + columns - 1;
  c->lock_bottom = c->lock_top + lines - 1;
}

// Searches from the top down, so the first canvas whose frame holds the position is the one the
// user sees there. Returns 0 when there is none.
AHandle Wcanvas_click(int line, int column) {
  for (AHandle h = g_top; h;) {
    const CANVAS *c = rec(h);
    if (!c) break;
    if (!(c->state & kCanvasHidden) && Wcanvas_bounds(c, column, line, 0)) return h;
    h = c->below;
  }
  return 0;
}

namespace {

constexpr int kMouseRelease = 19788, kMouseMove = 19830;

// Reads keys until the left button comes up: false at the end of input.
bool wait_for_release() {
  for (int i = 0; i < 100000; ++i) {
    int key = 0;
    if (!wb_input_as_getkey(&key)) continue;
    if (key == kMouseRelease) return true;
    if (key < 0) return false;
  }
  return false;
}

// Moves a window by its title line: the outline follows the mouse from the
// pressed cell until the release; the frame moves by the final offset.
void mouse_move(CANVAS *c, int row, int column) {
  Outline o;
  outline_at(o, c);
  const bool shadow = (c->style & kStyleShadow) && ACGetValueTinyint("SCRN_SHADOW_STYLE", 0);
  const int columns = c->frame_columns - (shadow ? 1 : 0), lines = c->frame_lines - (shadow ? 1 : 0);
  int rows = 0, cols = 0;
  for (int i = 0; i < 100000; ++i) {
    int key = 0;
    if (!wb_input_as_getkey(&key)) continue;
    // Negative keys are let through, so that the end of input can stop the loop below.
    if (key != kMouseMove && key != kMouseRelease && key >= 0) continue;
    W_MOUSE m;
    memset(&m, 0, sizeof m);
    w_mouse(18, &m);
    // Offsets are counted from the pressed cell, not from the last position: pressed at column 12
    // and now at 20 gives 8.
    int r = m.line - row, k = m.column - column;
    // At least one column and one line of the frame stay on the screen.
    if (c->frame_left + k + columns < 1 || c->frame_left + k > Wscreen_width - 1) k = cols;
    // An axis that would leave the screen keeps its last good offset, while the other goes on
    // following the mouse.
    if (c->frame_top + r + lines < 1 || c->frame_top + r > Wscreen_height - 1) r = rows;
    if (key < 0) break;
    if (r != rows || k != cols) {
      rows = r;
      cols = k;
      restore_outline(o);
      save_outline(o, c->frame_left + cols, c->frame_top + rows, columns, lines);
      draw_outline(c, rows, cols);
      w_flush(1);
    }
    // Tested after the outline has moved, so the position at the release counts too.
    if (key == kMouseRelease) break;
  }
  restore_outline(o);
  if (rows || cols) {
    move_frame(c, rows, cols);
    repaint(g_bottom, g_top);
    cursor_back();
  }
}

}  // namespace

// Handles a mouse press on the canvases' frames. It returns 0 when the press is left for the
// caller to treat as ordinary input, -3 when an event was queued, and -2 when the press is used
// up, is blocked or hits no canvas.
int Wcanvas_system(void) {
  W_MOUSE m;
  memset(&m, 0, sizeof m);
  w_mouse(18, &m);
  const int row = m.line, column = m.column;
  const AHandle h = Wcanvas_click(row, column);
  CANVAS *c = rec(h);
  if (!c) return -2;
  bool queued = false;
  if (h != g_active) {
    const CANVAS *a = rec(g_active);
    if (a && !(a->style & kStyleModeless)) return -2;
    WEVENT e;
    memset(&e, 0, sizeof e);
    e.type = 6;
    e.window = h;
    e.simulated = 1;
    queued = Wevent(&e) != 0;
    // The window comes to the front whether or not the event was accepted. If it was, the press
    // ends here and starts no menu or move.
    activate(h, c);
    if (queued) return -3;
  }
  if (row == c->frame_top) {
    if ((c->style & kStyleSystemMenu) && column == c->frame_left) {
      // The system-menu corner opens the menu once the button is up.
      if (!wait_for_release()) return -2;
      return system_menu() ? -3 : -2;
    }
    // Presses on the minimize and maximize cells are used up without action. They are tested
    // before the title line, so they do not start a move.
    if (column == c->frame_left + c->frame_columns - 2 && (c->style & kStyleMinimize)) return -2;
    if (column == c->frame_left + c->frame_columns - 1 && (c->style & kStyleMaximize)) return -2;
    if (c->style & kStyleTitleLine) {
      mouse_move(c, row, column);
      return queued ? -3 : -2;
    }
  }
  return queued ? -3 : 0;
}

void Wcanvas_repaint_all(void) { repaint(g_bottom, g_top); }
AHandle Wcanvas_chain_top(void) { return g_top; }
AHandle Wcanvas_chain_bottom(void) { return g_bottom; }
// Forgets the chain without freeing buffers or clearing the links in the records, and leaves
// g_quiet as it is.
void Wcanvas_backend_reset(void) {
  g_top = g_bottom = g_active = 0;
  Wframe_bounds = 1;
  g_in_switch = false;
}
// Switching quiet off draws nothing; changes made meanwhile show at the next repaint, for instance
// through Wcanvas_repaint_all.
void Wcanvas_backend_quiet(bool quiet) { g_quiet = quiet; }
