// The canvas operations that change a canvas's size and cell size and keep
// its per-cell maps in step, set window properties, keep the application
// host's title copy, attach layouts, keep comments and wrap a canvas.
#include <string.h>

#include <algorithm>

#include "kelmo/handle.h"
#include "ui/internal/canvas.h"
#include "ui/internal/canvasops.h"
#include "ui/internal/font.h"
#include "ui/internal/scrmgr.h"
#include "ui/internal/uivars.h"
#include "ui/term/internal/backend.h"
#include "zakterm/canvas.h"
#include "zakterm/font.h"
#include "zakterm/scrinit.h"
#include "zakterm/scrmgr.h"
#include "zakterm/termbase.h"
#include "zakterm/uivars.h"

namespace {

// On a thin host the operations below update the local record and pass the request on with
// Wcanvas_forward instead of calling the backend or the layout class themselves.
bool app_host() { return Whost().thin; }

// The copy includes the terminating zero. It is null when there is no memory, and the caller owns
// it and releases it with Afree_ui. The text must not be null.
char *copy_text(const char *text, const char *tag) {
  const size_t n = strlen(text);
  char *p = static_cast<char *>(Aui_allocate(static_cast<unsigned>(n + 1), __FILE__, __LINE__, tag));
  if (p) memcpy(p, text, n + 1);
  return p;
}

// A map of lines x columns elements of the given size, the kept part copied
// from the old map (old_columns its row length); null without memory.
template <typename T>
T *resized(const T *old, int new_lines, int old_lines, int new_columns, int old_columns,
           const char *tag) {
  // An empty map still gets one element, so a null result can only mean that memory ran out.
  const size_t n = static_cast<size_t>(std::max(new_lines, 0)) * static_cast<size_t>(std::max(new_columns, 0));
  T *fresh = static_cast<T *>(Aui_allocate(static_cast<unsigned>((n ? n : 1) * sizeof(T)), __FILE__, __LINE__, tag));
  if (!fresh) return nullptr;
  memset(fresh, 0, (n ? n : 1) * sizeof(T));
  if (old) {
    const int lines = std::min(new_lines, old_lines), columns = std::min(new_columns, old_columns);
    for (int l = 0; l < lines; ++l)
      for (int k = 0; k < columns; ++k) fresh[l * new_columns + k] = old[l * old_columns + k];
  }
  return fresh;
}

// Frees the handles of a field map's cells that a resize cuts off.
void free_cut_fields(const AHandle *map, int new_lines, int old_lines, int new_columns,
                     int old_columns) {
  if (!map) return;
  // A cell is cut when either its line or its column falls outside the new size. Shrinking 4 x 10
  // to 4 x 8 frees the handles in columns 8 and 9 of all four lines; empty cells hold 0 and are
  // skipped.
  for (int l = 0; l < old_lines; ++l)
    for (int k = 0; k < old_columns; ++k)
      if ((l >= new_lines || k >= new_columns) && map[l * old_columns + k])
        H_FREE(map[l * old_columns + k], __FILE__, __LINE__, nullptr);
}

// Both new maps are allocated before anything is released, so a false result leaves the canvas
// with its old maps intact.
bool resize_maps(CANVAS *c, int new_lines, int old_lines, int new_columns, int old_columns,
                 const char *tag, const char *field_tag) {
  unsigned char *occupancy = resized(c->occupancy, new_lines, old_lines, new_columns, old_columns, tag);
  if (!occupancy) return false;
  AHandle *fields = nullptr;
  if (c->field_map) {
    fields = resized(c->field_map, new_lines, old_lines, new_columns, old_columns, field_tag);
    if (!fields) {
      Afree_ui(occupancy);
      return false;
    }
    // This has to read the old map, so it comes before that map is released; the handles that
    // still fit are already in the new one.
    free_cut_fields(c->field_map, new_lines, old_lines, new_columns, old_columns);
    Afree_ui(c->field_map);
    c->field_map = fields;
  }
  Afree_ui(c->occupancy);
  c->occupancy = occupancy;
  return true;
}

// Converts a size in cells and hundredths to another cell size by way of the total in the smallest
// unit. 12 cells and 50 hundredths at size 16 make 192 + 8 = 200; at size 8 that is 25 cells and 0
// hundredths, at size 12 it is 16 cells and 8 * 100 / 12 = 66 hundredths.
int split(int cells, int hundredths, int old_size, int new_size, int16_t *new_hundredths) {
  const int total = cells * old_size + old_size * hundredths / 100;
  *new_hundredths = static_cast<int16_t>((total % new_size) * 100 / new_size);
  return total / new_size;
}

}  // namespace

int Wcanvas_set_prop(AHandle h, CANVAS *c, CANVAS_PROP *prop) {
  if (!prop) return 0;
  const int n = prop->property;
  if ((n < 1 || n > 6) && n != 16391) return 0;
  // Property 6 is an action and is never stored. Each value runs only if the window's style allows
  // it, and restoring is allowed by either the minimize or the maximize style.
  if (n == 6) {
    const int64_t v = prop->value;
    if (v == 21 && (c->style & kStyleMaximize)) return w_canvas(CANVAS_MAXIMIZE, reinterpret_cast<void *>(static_cast<uintptr_t>(h)), nullptr);
    if (v == 22 && (c->style & (kStyleMinimize | kStyleMaximize)))
      return w_canvas(CANVAS_RESTORE, reinterpret_cast<void *>(static_cast<uintptr_t>(h)), nullptr);
    if (v == 20 && (c->style & kStyleMinimize)) return w_canvas(CANVAS_MINIMIZE, reinterpret_cast<void *>(static_cast<uintptr_t>(h)), nullptr);
    return 0;
  }
  const int r = Wcanvas_forward(CANVAS_SET_PROP, h, prop);
  // The record changes only after the request was accepted. Property 16391 is passed on but has no
  // slot in the array.
  if (r && n <= 5) c->properties[n - 1] = prop->value;
  return r;
}

int Wcanvas_set_title(AHandle h, CANVAS *c, void *parameter) {
  // The parameter is the address of a text pointer, not the text itself.
  const char *title = parameter ? *static_cast<const char *const *>(parameter) : nullptr;
  if (!app_host()) return wb_canvas(CANVAS_SET_TITLE, h, parameter);
  if (title) {
    // An unchanged title is not sent again, and the result is 0 although nothing failed.
    if (c->title_copy && strcmp(c->title_copy, title) == 0) return 0;
    char *copy = copy_text(title, "canvas title");
    if (!copy) return 0;
    Afree_ui(c->title_copy);
    c->title_copy = copy;
  }
  return Wcanvas_forward(CANVAS_SET_TITLE, h, parameter);
}

// The words are new lines, old lines, new columns, old columns. Only the maps change; the size in
// the record stays as it is.
int Wcanvas_resize_map(CANVAS *c, const int32_t *words) {
  if (!words) return 0;
  return resize_maps(c, words[0], words[1], words[2], words[3], "temp canvas resize map",
                     "resize field map")
             ? 1
             : 0;
}

// The words are width, then height, the reverse of the lines-first order used for sizes. Both must
// be positive because split divides by them. A canvas that already has controls is refused.
int Wcanvas_set_cell_size(CANVAS *c, const int32_t *words) {
  if (!words || words[0] <= 0 || words[1] <= 0) return 0;
  if (c->first_control) return 0;
  const int old_lines = c->lines, old_columns = c->columns;
  int16_t line_h = 0, column_h = 0;
  const int lines = split(c->lines, c->line_hundredths, c->cell_height, words[1], &line_h);
  const int columns = split(c->columns, c->column_hundredths, c->cell_width, words[0], &column_h);
  c->cell_width = static_cast<int16_t>(words[0]);
  c->cell_height = static_cast<int16_t>(words[1]);
  c->lines = static_cast<int16_t>(lines);
  c->columns = static_cast<int16_t>(columns);
  c->line_hundredths = line_h;
  c->column_hundredths = column_h;
  // Without memory the maps stay as they were.
  (void)resize_maps(c, lines, old_lines, columns, old_columns, "temp canvas resize map",
                    "resize field map");
  return 1;
}

int Wcanvas_set_size(AHandle h, CANVAS *c, const int32_t *words, bool local) {
  if (!words) return 0;
  // A zero word is replaced by the present size in hundredths. With 12.5 x 20 cells, the request
  // 1000, 0 becomes 1000, 2000, and the backend receives these completed values.
  int lines = words[0] ? words[0] : c->lines * 100 + c->line_hundredths;
  int columns = words[1] ? words[1] : c->columns * 100 + c->column_hundredths;
  if (lines < 0 || columns < 0 || lines >= 20100 || columns >= 30100) return 0;
  int32_t request[4] = {lines, columns, words[2], words[3]};
  if (!app_host()) {
    const int r = wb_canvas(CANVAS_SET_SIZE, h, request);
    // A refusal by the backend ends the call only without a display host and with semantics below
    // 52; otherwise the record still takes the new size.
    if (!r && !*Aui_w_display_host() && *Aui_w_semantics() < 52) return 0;
  }
  const int old_lines = c->lines, old_columns = c->columns;
  c->lines = static_cast<int16_t>(lines / 100);
  c->columns = static_cast<int16_t>(columns / 100);
  c->line_hundredths = static_cast<int16_t>(lines % 100);
  c->column_hundredths = static_cast<int16_t>(columns % 100);
  if (c == Wcurrent_canvas()) {
    *Aui_wb_height() = c->lines;
    *Aui_wb_width() = c->columns;
  }
  c->more_state |= kCanvasLayoutPending;
  // The window and erase calls below act on the current canvas, so h is made current here and the
  // previous one is put back near the end.
  const AHandle previous = *Aui_w_canvas_id();
  Wcanvas_use(h, true);
  const WIND kept = *Aui_w_wind();
  WIND *w = Aui_w_wind();
  w->top = 0;
  w->left = 0;
  w->lines = c->lines;
  w->columns = c->columns;
  w->background = static_cast<unsigned char>(c->background_colour - 1);
  if (words[2] != 2 && !app_host()) {
    const int attr = (c->more_state & kCanvasAltErase)
                         ? wb_encode_attr((c->background_index << 8) + 0x80000)
                         : wb_encode_attr(c->background_index << 4);
    if (c->columns > old_columns)
      wb_erase(0, old_columns, c->lines, c->columns - old_columns, attr);
    if (c->lines > old_lines) wb_erase(old_lines, 0, c->lines - old_lines, c->columns, attr);
  }
  // The occupancy map starts afresh; temporary controls, once they exist,
  // are placed again on it.
  unsigned char *occupancy = resized<unsigned char>(nullptr, c->lines, 0, c->columns, 0, "temp control map");
  if (occupancy) {
    Afree_ui(c->occupancy);
    c->occupancy = occupancy;
  }
  // Unlike the occupancy map, the field map keeps its contents, because its cells hold handles
  // that would otherwise be lost.
  if (c->field_map) {
    AHandle *fields = resized(c->field_map, c->lines, old_lines, c->columns, old_columns, "resize field map");
    if (fields) {
      free_cut_fields(c->field_map, c->lines, old_lines, c->columns, old_columns);
      Afree_ui(c->field_map);
      c->field_map = fields;
    }
  }
  // A nonzero fourth word keeps the former window, fitted to the new size; otherwise the window
  // covers the whole canvas. The origin is limited first because the extent is measured from it:
  // on 10 x 40, a window at 12, 5 of 5 x 60 becomes 9, 5 of 1 x 35.
  if (words[3]) {
    WIND k = kept;
    if (k.top > c->lines - 1) k.top = static_cast<int16_t>(c->lines - 1);
    if (k.left > c->columns - 1) k.left = static_cast<int16_t>(c->columns - 1);
    if (k.lines > c->lines - k.top) k.lines = static_cast<int16_t>(c->lines - k.top);
    if (k.columns > c->columns - k.left) k.columns = static_cast<int16_t>(c->columns - k.left);
    *Aui_w_wind() = k;
  }
  if (previous && previous != h) {
    // The window is saved in the record while h is still current, since the global one then
    // belongs to the other canvas.
    c->window = *Aui_w_wind();
    Wcanvas_use(previous, true);
  }
  // A local call changes only this side's record and is not passed on.
  if (app_host() && !local) return Wcanvas_forward(CANVAS_SET_SIZE, h, request);
  return 1;
}

int Wcanvas_set_layout(AHandle h, CANVAS *c, const int32_t *words) {
  // Null words or a zero handle leave the canvas without a layout.
  c->layout = words ? static_cast<AHandle>(words[0]) : 0;
  if (app_host()) return Wcanvas_forward(CANVAS_SET_LAYOUT, h, const_cast<int32_t *>(words));
  if (c->layout) {
    WLAYOUT_PARAMS attach = {0, h, 0};
    w_layout(LAYOUT_ATTACH, c->layout, &attach);
    c->more_state |= kCanvasLayoutPending;
  }
  return 1;
}

// The layout runs only if a size change or an attachment marked it pending. The mark is cleared
// even when there was nothing to run.
int Wcanvas_do_layout(AHandle, CANVAS *c) {
  if (!app_host() && (c->more_state & kCanvasLayoutPending) && c->layout)
    w_layout(LAYOUT_DO_LAYOUT, c->layout, nullptr);
  c->more_state &= static_cast<unsigned char>(~kCanvasLayoutPending);
  return 1;
}

int Wcanvas_comment(AHandle h, CANVAS *c, CANVAS_COMMENT *comment, bool set) {
  if (!comment) return 0;
  char **slots = Wcanvas_comments(c);
  if (!*Aui_WimportMode() || !slots) {
    // Without comment storage, setting reports success and keeps nothing, while getting reports
    // none.
    if (set) return 1;
    comment->text = nullptr;
    comment->length = 0;
    return 0;
  }
  // Only the 36 slots exist.
  if (comment->slot < 1 || comment->slot > kCanvasComments) return 0;
  char *&slot = slots[comment->slot - 1];
  if (set) {
    if (app_host()) {
      Wcanvas_forward(CANVAS_SET_COMMENT, h, comment);
      return 1;
    }
    // A null text or a length of zero or less stores an empty string, so the slot counts as set
    // and reads back with result 1 and length 0.
    const int n = comment->text && comment->length > 0 ? comment->length : 0;
    char *copy = static_cast<char *>(Aui_allocate(static_cast<unsigned>(n + 1), __FILE__, __LINE__, "control comment"));
    if (!copy) return 0;
    if (n) memcpy(copy, comment->text, static_cast<size_t>(n));
    copy[n] = '\0';
    Afree_ui(slot);
    slot = copy;
    return 1;
  }
  // The caller gets the slot's own pointer, valid until the slot is set again. The length is
  // counted up to the first zero byte, so it can be shorter than the length given when setting.
  comment->text = slot;
  comment->length = slot ? static_cast<int32_t>(strlen(slot)) : 0;
  return slot ? 1 : 0;
}

int Wcanvas_wrap(void *parameter) {
  // A character terminal has no host window to wrap: the backend always
  // refuses, so nothing is kept.
  const int cls = *Aui_w_class_canvas();
  if (!cls || !parameter) return 0;
  const bool import = *Aui_WimportMode() != 0;
  // In import mode the comment pointers follow the record in the same block; the offset to them is
  // 0 otherwise.
  const unsigned size = static_cast<unsigned>(sizeof(CANVAS)) +
                        (import ? static_cast<unsigned>(sizeof(char *) * kCanvasComments) : 0u);
  const AHandle h = HBUILDV(cls, size, nullptr, __FILE__, __LINE__, "wrapped canvas", nullptr);
  CANVAS *c = Wcanvas_record(h);
  if (!c) return 0;
  memset(c, 0, size);
  c->record_size = static_cast<uint16_t>(size);
  c->comments_offset = import ? static_cast<uint16_t>(sizeof(CANVAS)) : 0;
  c->extra_offset = static_cast<uint16_t>(size);
  c->state |= kCanvasWrapped;
  c->palette = WhSysPalette;
  const int16_t *cells = static_cast<const int16_t *>(parameter);
  c->cell_height = cells[0] > 0 ? cells[0] : 1;
  c->cell_width = cells[1] > 0 ? cells[1] : 1;
  if (!wb_canvas(CANVAS_WRAP, h, parameter)) {
    // The canvas is not yet in the list or current, so freeing the handle undoes everything.
    H_FREE(h, __FILE__, __LINE__, nullptr);
    return 0;
  }
  c->lines = *Aui_wb_height();
  c->columns = *Aui_wb_width();
  Wcanvas_list_append(h);
  Wcanvas_use(h, false);
  return static_cast<int>(h);
}

int Wcanvas_unwrap(AHandle h, CANVAS *c) {
  // The subwindows go first, while the canvas handle they belong to still exists.
  Wfree_canvas_subwins(h);
  wb_canvas(CANVAS_UNWRAP, h, nullptr);
  Wcanvas_list_remove(h);
  (void)c;
  H_FREE(h, __FILE__, __LINE__, nullptr);
  // Without this the current-canvas globals would go on referring to the freed record.
  if (*Aui_w_canvas_id() == h) {
    *Aui_w_canvas_id() = 0;
    *Aui_WpCanvas() = nullptr;
  }
  return 1;
}
