// The common character backend: screen geometry, the temporary screen, the
// routine every drawn cell passes, cursor and cell editing at the current
// position, and the character terminal's answers to graphical operations.
#include "ui/term/internal/common.h"
#include "zakterm/thinctl.h"

#include <stdio.h>
#include <string.h>

#include <vector>

#include "kelmo/config.h"
#include "kelmo/lstream.h"
#include "kelmo/message.h"
#include "ui/internal/canvas.h"
#include "ui/internal/context.h"
#include "ui/internal/uicfg.h"
#include "ui/internal/uivars.h"
#include "ui/term/internal/backend.h"
#include "zakterm/uivars.h"

// Holds the screen's size and scratch buffer, and carries each drawn cell to the terminal and into
// its canvas. Wcommon_init has to run before the scratch buffer is used, and Wcommon_exit releases
// it. Drawing goes through Wcommon_putchar, which separates what is visible now from what the
// canvas remembers. The editing routines work at the position wb_goto records, reading cells with
// wb_get_map and writing them with wb_set_map. The last part answers font, bitmap and dialog
// requests with fixed values that fit a terminal of equal cells.
int Wscreen_width = 0, Wscreen_height = 0;
int Wscreen_max_width = 0, Wscreen_max_height = 0;
// Counts cells at the maximum size, not bytes and not the current size.
int Wscreen_bytes = 0;
// Owns the block that Wtemp_scrn_attr also points into; the attributes are never freed on their
// own.
int64_t *Wtemp_scrn_ch = nullptr;
unsigned char *Wtemp_scrn_attr = nullptr;
int64_t wb_gui_special[14] = {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29};

namespace {

bool g_initialised = false;
// Where the next character of line output continues.
int g_line_row = -1, g_line_col = 0;
// wb_goto's forced hiding of the cursor.
bool g_cursor_forced = false;
// Holds a meaningful value only while g_cursor_forced is set.
short g_saved_curmode = 0;

// Writes a drawn cell as plain text. A newline goes out whenever the cell does not directly follow
// the previous one: (3,0) and (3,1) join, and (4,0) starts a new line. The tee file gets the same
// bytes and is flushed after each cell.
void line_output(int64_t cell, int line, int column) {
  void *tee = *Aui_w_teefile();
  if (line != g_line_row || column != g_line_col) {
    fputc('\n', stdout);
    if (tee) os_fputc('\n', tee);
  }
  const int c = static_cast<int>(cell & 0xFF);
  fputc(c, stdout);
  if (tee) {
    os_fputc(c, tee);
    os_fflush(tee);
  }
  g_line_row = line;
  g_line_col = column + 1;
}

// The configuration value and Wcurmode are set together so that both describe the same cursor.
void set_cursor_mode(short mode) {
  ACSetValueShort("CURSOR_MODE", 0, mode);
  Wcurmode = mode;
}

}  // namespace

int Wcommon_init(int width, int height, int max_width, int max_height) {
  Wscreen_width = width;
  Wscreen_height = height;
  Wscreen_max_width = max_width;
  Wscreen_max_height = max_height;
  Wscreen_bytes = max_width * max_height;
  // A repeated call drops the earlier buffer first. If the new allocation fails, both pointers are
  // null and the result is 5 with a message.
  Afree_ui(Wtemp_scrn_ch);
  // Nine bytes per cell: eight for the character and one for its attribute. A maximum of 80 by 25
  // needs 18000 bytes, with the attributes starting at byte 16000.
  Wtemp_scrn_ch = static_cast<int64_t *>(Aui_allocate(
      static_cast<unsigned>(Wscreen_bytes) * 9u, __FILE__, __LINE__, "Wtemp_scrn_ch"));
  if (!Wtemp_scrn_ch) {
    snprintf(Aui_w_errmsg(), 80, "%s", message_get(612, 0, "Not enough memory"));
    Wtemp_scrn_attr = nullptr;
    return 5;
  }
  Wtemp_scrn_attr = reinterpret_cast<unsigned char *>(Wtemp_scrn_ch + Wscreen_bytes);
  g_initialised = true;
  return 0;
}

void Wcommon_exit(void) {
  Afree_ui(Wtemp_scrn_ch);
  Wtemp_scrn_ch = nullptr;
  Wtemp_scrn_attr = nullptr;
  g_initialised = false;
}

// The scratch buffer is left alone, as it was sized for the maximum dimensions.
void Wcommon_screen_size(int width, int height) {
  Wscreen_width = width;
  Wscreen_height = height;
  Wcanvas_screen_width(width);
}

int Wcanvas_index(const CANVAS *canvas, int line, int column) {
  return (line - canvas->frame_top) * canvas->stride + (column - canvas->frame_left);
}

// Drawing and storing are decided separately. A cell that is covered or off the screen is still
// kept in the canvas, so its contents stay complete; one outside the canvas bounds is dropped
// altogether. An index of -1 stores nothing.
void Wcommon_putchar(int64_t cell, int attribute, int line, int column, int index,
                     CANVAS *canvas) {
  if (canvas && !Wcanvas_bounds(canvas, column, line, Wframe_bounds)) return;
  const bool on_screen =
      column >= 0 && column < Wscreen_width && line >= 0 && line < Wscreen_height;
  bool draw = on_screen;
  // Inside the lock region (the control being drawn) the cell is written
  // without asking whether another canvas covers it.
  const bool locked = canvas && canvas->lock_left >= 0 && column >= canvas->lock_left &&
                      column <= canvas->lock_right && line >= canvas->lock_top &&
                      line <= canvas->lock_bottom;
  if (draw && canvas && !locked && !Wcanvas_visible(canvas->self, line, column)) draw = false;
  if (draw) {
    if (*Aui_w_out_file() && ACGetValueBool("LINE_OUTPUT", 0)) line_output(cell, line, column);
    else Wabs_putchar(cell, attribute, line, column);
  }
  if (canvas && canvas->cells && index >= 0 && index < canvas->stride * canvas->frame_lines) {
    canvas->cells[index] = cell;
    canvas->attrs[index] = static_cast<unsigned char>(attribute);
  }
}

// Line and column count from the current window inside the canvas borders. The result is packed
// with length cells per row, and positions outside the canvas come back as blanks in the default
// attribute, so the buffers are filled completely.
void wb_get_map(int64_t *cells, unsigned char *attributes, int line, int column, int length,
                int lines) {
  const CANVAS *c = Wcurrent_canvas();
  const WIND *w = Aui_w_wind();
  if (!c) {
    // No canvas yet: what the terminal shows.
    Wabs_get_map(cells, attributes, line + w->top, column + w->left, length, lines);
    return;
  }
  for (int j = 0; j < lines; ++j) {
    const int row = line + w->top + j + c->top_border;
    for (int k = 0; k < length; ++k) {
      const int col = column + w->left + c->left_border + k;
      const bool inside = c->cells && row >= 0 && col >= 0 && row < c->frame_lines &&
                          col < c->stride;
      cells[j * length + k] = inside ? c->cells[row * c->stride + col] : kBlankCell;
      attributes[j * length + k] =
          inside ? c->attrs[row * c->stride + col] : static_cast<unsigned char>(Wterm.default_attr);
    }
  }
}

void wb_goto(int line, int column) {
  const CANVAS *c = Wcurrent_canvas();
  const WIND *w = Aui_w_wind();
  const int l = (c ? c->content_top : 0) + w->top + line;
  const int k = (c ? c->content_left : 0) + w->left + column;
  if (l >= 0 && k >= 0 && k < Wscreen_width && l < Wscreen_height) {
    // The cursor has come back onto the screen, so the mode it had before the hiding returns.
    if (g_cursor_forced) {
      set_cursor_mode(g_saved_curmode);
      g_cursor_forced = false;
    }
  } else {
    // The mode is saved on the first step off the screen only. Saving it again on a second step
    // would record the hidden mode 2 and lose the user's own.
    if (!g_cursor_forced) {
      g_saved_curmode = Wcurmode;
      set_cursor_mode(2);
      g_cursor_forced = true;
    }
    Wabs_goto(0, c ? c->content_top : 0, c ? c->content_left : 0);
  }
  *Aui_wb_row() = static_cast<int16_t>(line);
  *Aui_wb_col() = static_cast<int16_t>(column);
}

// Puts the cell at the current position and steps one column right, without wrapping at the end of
// the row.
void wb_modify(int64_t cell, int attribute) {
  const unsigned char a = static_cast<unsigned char>(attribute);
  const int row = *Aui_wb_row(), col = *Aui_wb_col();
  wb_set_map(&cell, &a, row, col, 1, 1);
  wb_goto(row, col + 1);
}

// Shifts within count cells and leaves the recorded position alone. Count 5 at column 10 moves
// columns 10 to 13 to 11 to 14, loses the old cell at 14 and writes the new one at 10. Copying
// through buffers keeps the overlapping ranges from overwriting each other.
void wb_insert(int count, int64_t cell, int attribute) {
  if (count < 1) return;
  const unsigned char a = static_cast<unsigned char>(attribute);
  const int row = *Aui_wb_row(), col = *Aui_wb_col();
  if (count >= 2 && Wcurrent_canvas()) {
    std::vector<int64_t> cells(static_cast<size_t>(count) + 1);
    std::vector<unsigned char> attrs(static_cast<size_t>(count) + 1);
    wb_get_map(cells.data(), attrs.data(), row, col, count - 1, 1);
    wb_set_map(cells.data(), attrs.data(), row, col + 1, count - 1, 1);
  }
  wb_set_map(&cell, &a, row, col, 1, 1);
}

// Removes count cells from a span and fills the gap at its end. Span 10 and count 3 at column 5
// move columns 8 to 14 to 5 to 11 and fill 12 to 14. If count reaches the span nothing moves, and
// the fill starts at the current column.
void wb_delete(int span, int64_t fill, int attribute, int count) {
  const int row = *Aui_wb_row(), col = *Aui_wb_col();
  const int moved = span - count;
  if (moved > 0 && Wcurrent_canvas()) {
    std::vector<int64_t> cells(static_cast<size_t>(moved));
    std::vector<unsigned char> attrs(static_cast<size_t>(moved));
    wb_get_map(cells.data(), attrs.data(), row, col + count, moved, 1);
    if (Wthai && cells[0] == 211) cells[0] = 210;
    wb_set_map(cells.data(), attrs.data(), row, col, moved, 1);
  }
  if (count > 0) {
    std::vector<int64_t> cells(static_cast<size_t>(count), fill);
    std::vector<unsigned char> attrs(static_cast<size_t>(count), static_cast<unsigned char>(attribute));
    wb_set_map(cells.data(), attrs.data(), row, col + (moved > 0 ? moved : 0), count, 1);
  }
}

// The current context's entry state around nested ACCEPTs, one slot per
// nesting level: an ACCEPT inside an event procedure must not leave the
// outer control entry's activation behind.
namespace {
struct EntrySlot {
  int32_t activation;
  int16_t control_input_mode;
  unsigned char activation_flags;  // bits 0 and 1 only
};
constexpr int kEntryLevels = 10;
EntrySlot g_entry_slots[kEntryLevels];
constexpr unsigned char kKeptActivationFlags = 0x3;
}  // namespace

// Entering a level again overwrites its slot, so each wb_leave must match the latest wb_enter of
// the same level. A level outside the slots saves nothing, yet the result is still 1.
int wb_enter(void *, int level) {
  const WCONTEXT *c = *Aui_WpContext();
  if (c && level >= 0 && level < kEntryLevels) {
    EntrySlot &s = g_entry_slots[level];
    s.activation = c->activation;
    s.control_input_mode = c->control_input_mode;
    s.activation_flags = c->activation_flags & kKeptActivationFlags;
  }
  return 1;
}

void wb_leave(int level) {
  WCONTEXT *c = *Aui_WpContext();
  if (!c || level < 0 || level >= kEntryLevels) return;
  const EntrySlot &s = g_entry_slots[level];
  c->activation = s.activation;
  c->control_input_mode = s.control_input_mode;
  // Merges instead of copying: current flags 0xF1 with saved bits 0x02 give 0xF2.
  c->activation_flags =
      static_cast<unsigned char>((c->activation_flags & ~kKeptActivationFlags) | s.activation_flags);
}

// Replaces the earlier reservation instead of adding to it. With 2 lines reserved, a border of 3
// and 20 content lines, asking for 3 first goes back to 1 and 22, then on to 4 and 19. The
// returned 2 lets the caller restore the former state.
int wb_reserve_top(int lines) {
  CANVAS *c = Wcurrent_canvas();
  if (!c) return 0;
  const int previous = c->reserved_top;
  c->top_border -= previous;
  c->content_lines += previous;
  c->lines += previous;
  *Aui_wb_height() = static_cast<int16_t>(*Aui_wb_height() + previous);
  c->top_border += lines;
  c->content_top = c->frame_top + c->top_border;
  c->content_lines -= lines;
  c->lines -= lines;
  *Aui_wb_height() = static_cast<int16_t>(*Aui_wb_height() - lines);
  c->reserved_top = lines;
  return previous;
}

// No message box on a character terminal yet: the caller writes the text
// to the error output.
int wb_context(int operation, AHandle, void *) { return operation == 100 ? 1 : 0; }

int wb_font(int code, void *font, void *record) {
  switch (code) {
    case 1: return 0;
    case 100:
      if (font) *static_cast<unsigned char *>(font) = 1;
      return 1;
    case 104:
      if (record) {
        int16_t *sizes = static_cast<int16_t *>(record);
        sizes[0] = 1;
        sizes[1] = 1;
        sizes[2] = 1;
        sizes[3] = 0;
      }
      return 1;
    case 105:
      // A cell per character: the widths in hundredths, the width in cells,
      // the heights of one line.
      if (record) {
        THIN_FONT_DESC *d = static_cast<THIN_FONT_DESC *>(record);
        // A missing text or a length of 0 or less measures as nothing. Twelve characters give
        // 1200, 1200 and 12.
        const int32_t n = d->text && d->text_length > 0 ? d->text_length : 0;
        d->sizes[0] = n * 100;
        d->sizes[1] = n * 100;
        d->sizes[2] = n;
        d->small_sizes[0] = 100;
        d->small_sizes[1] = 100;
        d->small_sizes[2] = 1;
      }
      return 1;
    default: return 1;
  }
}
void wb_init_font(void) {}
int wb_bitmap(int, AHandle, void *) { return 0; }
int wb_icon(const char *) { return 1; }
int wb_palette2(int, AHandle, void *) { return 0; }
void *wb_opensave(int, void *) { return nullptr; }
// Codes other than 1 and 2 return 0 and leave words untouched. With null words the result still
// tells whether the code is known.
int wb_systemsize(int code, int argument, int *words) {
  if (code != 1 && code != 2) return 0;
  if (words) {
    words[1] = 1;
    words[0] = argument ? 100 : 0;
  }
  return 1;
}
int wb_progress_dialog(int, AHandle, void *) { return 0; }
