// Screen fields (per screen cell, what a DISPLAY left there and its
// comments), reading characters back from the screen, and printing.
#include "zakterm/scrfield.h"

#include <stdint.h>
#include <string.h>

#include <vector>

#include "kelmo/alloc.h"
#include "ui/internal/canvas.h"
#include "ui/internal/context.h"
#include "ui/internal/scrmap.h"
#include "ui/internal/scrmgr.h"
#include "ui/term/internal/common.h"
#include "zakterm/output.h"
#include "zakterm/termbase.h"
#include "zakterm/uivars.h"

namespace {

constexpr int kComments = 36;

// The field map of the current canvas: one handle per screen cell, made
// with the first field and dropped when the canvas or the screen size
// changes. A stale number is never used: each lookup checks the handle
// and its position.
struct FieldMap {
  const CANVAS *canvas = nullptr;
  int width = 0, height = 0;
  std::vector<AHandle> cells;
};
FieldMap g_map;

AHandle *map_slot(int line, int column, bool make) {
  const CANVAS *c = Wcurrent_canvas();
  if (!c || !Wfield_class) return nullptr;
  const WIND &w = *Aui_w_wind();
  const int width = *Aui_wb_width(), height = *Aui_wb_height();
  const int l = w.top + line, k = w.left + column;
  if (l < 0 || k < 0 || l >= height || k >= width) return nullptr;
  if (g_map.canvas != c || g_map.width != width || g_map.height != height) {
    if (!make) return nullptr;
    g_map.canvas = c;
    g_map.width = width;
    g_map.height = height;
    g_map.cells.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  }
  return &g_map.cells[static_cast<size_t>(l) * static_cast<size_t>(width) + static_cast<size_t>(k)];
}

WField *field_at(AHandle *slot, int line, int column) {
  if (!slot || !*slot) return nullptr;
  auto *f = static_cast<WField *>(H_get(*slot, Wfield_class));
  const WIND &w = *Aui_w_wind();
  if (!f || f->line != w.top + line || f->column != w.left + column) {
    *slot = 0;
    return nullptr;
  }
  return f;
}

int read_cells(int line, int column, int length, char *buffer) {
  const int room = Aui_w_wind()->columns - column;
  if (length > room) length = room;
  if (length <= 0 || !buffer) return 0;
  for (int i = 0; i < length; ++i) {
    int64_t code = 0;
    buffer[i] = Wline_cell(line, column + i, &code) ? static_cast<char>(code + 2)
                                                    : static_cast<char>(code & 0xFF);
  }
  return length;
}

}  // namespace

void Wrelease_screen_fields(int line, int column, int lines, int columns, int keep_first) {
  if (!Wfield_class || lines <= 0 || columns <= 0) return;
  for (int l = line; l < line + lines; ++l)
    for (int k = column; k < column + columns; ++k) {
      if (keep_first && l == line && k == column) continue;
      AHandle *slot = map_slot(l, k, false);
      if (!slot || !*slot) continue;
      const AHandle h = *slot;
      *slot = 0;
      if (H_get(h, Wfield_class)) H_FREE(h, __FILE__, __LINE__, nullptr);
    }
}

AHandle WgetScreenField(int line, int column) {
  AHandle *slot = map_slot(line, column, true);
  if (!slot) return 0;
  if (field_at(slot, line, column)) return *slot;
  const AHandle h = HBUILDV(Wfield_class, 0, nullptr, __FILE__, __LINE__, "screen field", nullptr);
  auto *f = h ? static_cast<WField *>(H_get(h, Wfield_class)) : nullptr;
  if (!f) return 0;
  const WIND &w = *Aui_w_wind();
  f->line = w.top + line;
  f->column = w.left + column;
  *slot = h;
  return h;
}

void w_comment(int line, int column, int number, const char *text, int length) {
  // Only 36 comment slots exist: another number would write outside them.
  if (number < 1 || number > kComments || !text) return;
  if (Whost().thin)
    Whost().hook<int (*)(int, int, int, const char *, int)>(Athinapp_w_commentFunc)(line, column, number, text, length);
  if (line < 0 || column < 0) {
    if (const WCONTEXT *c = *Aui_WpContext()) {
      line = c->last_display_line;
      column = c->last_display_column;
    } else {
      w_here(&line, &column);
    }
  }
  WField *f = field_at(map_slot(line, column, false), line, column);
  if (!f) return;
  if (length < 0) length = static_cast<int>(strlen(text));
  void *&slot = f->buffers[number - 1];
  if (slot) Afree(slot, __FILE__, __LINE__, nullptr);
  slot = nullptr;
  auto *copy = static_cast<char *>(Amalloc(static_cast<size_t>(length) + 1, 0, __FILE__, __LINE__, "field comment", nullptr));
  if (!copy) return;
  memcpy(copy, text, static_cast<size_t>(length));
  copy[length] = '\0';
  slot = copy;
}

int w_read(int line, int column, int length, char *buffer) {
  if (Whalted) return 0;
  if (Whost().thin)
    return Whost().hook<int (*)(int, int, int, char *)>(Athinapp_w_readFunc)(line, column, length, buffer);
  int l = 0, c = 0;
  w_here(&l, &c);
  if (line < 0) line = l;
  if (column < 0) column = c;
  const WIND &w = *Aui_w_wind();
  if (line >= w.lines || column >= w.columns) return 0;
  return read_cells(line, column, length, buffer);
}

int w_read_wide(int line, int column, int length, char *buffer, int *count) {
  int n = 0;
  if (!Whalted && Whost().thin) {
    using F = int (*)(int, int, int, char *, int *);
    return Whost().hook<F>(Athinapp_w_read_wideFunc)(line, column, length, buffer, count);
  }
  if (!Whalted) {
    int l = 0, c = 0;
    w_here(&l, &c);
    if (line < 0) line = l;
    if (column < 0) column = c;
    n = read_cells(line, column, length, buffer);
  }
  if (count) *count = n;
  return n;
}

int w_set_print(int mode) {
  unsigned char *printing = Aui_w_print_mode();
  if (mode == 2) {
    if (*printing || !wb_set_print(2)) return 0;
    *printing = 1;
    return 1;
  }
  if (mode == 0) {
    wb_set_print(0);
    *printing = 0;
    wb_forget();
    wb_goto(0, 0);
    return 1;
  }
  return 0;
}
