// The grid model behind a grid control: rows of tab-separated cells with
// their attributes, the column layout and types, paging, searching and the
// cell-entry protocol. A display backend draws from it; the character
// backend draws no grid.
#include "zakterm/grid.h"

#include <stdio.h>
#include <string.h>

#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "ui/controls/internal/control.h"
#include "ui/internal/uivars.h"
#include "ui/term/internal/backend.h"
#include "zakterm/accept.h"
#include "zakterm/events.h"

namespace {

constexpr int kRowStep = 256;
constexpr int kPositions = kGridPositions;
// Special values of property 39, which otherwise holds the 1-based row of the latest insertion at
// an edge of the page. WgridPagedReadDistance tells them apart from row numbers.
constexpr int64_t kMarkForward = 0x7fff0001, kMarkBackward = 0x7fff0002, kMarkCleared = 0x7fff0003;
constexpr int kMsgBeginEntry = 16392, kMsgFinishEntry = 16393, kMsgCancelEntry = 16394;
constexpr int kMsgGotoCellDrag = 16404, kMsgBeginDrag = 16406, kMsgBeginHeadingDrag = 16408;
constexpr int kMsgColWidthChanged = 16410;
constexpr int kActionGone = 4;

// Returns a reference, so callers both read and assign through it. Row and column numbers kept in
// properties are 1-based, while the functions here take 0-based ones.
int64_t &prop(WGRID *g, int n) { return g->properties[n]; }

// Some properties hold the address of a table as a number; zero gives null. These tables are not
// allocated or released in this code, and their length cannot be checked here.
template <typename T>
T *prop_table(WGRID *g, int n) {
  return reinterpret_cast<T *>(static_cast<uintptr_t>(g->properties[n]));
}

// Null means out of memory; callers store the pointer in the row and test it before they write an
// entry.
template <typename T>
T *alloc_table(int count, T fill, const char *tag) {
  auto *t = static_cast<T *>(Aui_allocate(static_cast<unsigned>(count) * sizeof(T), __FILE__, __LINE__, tag));
  if (t)
    for (int i = 0; i < count; ++i) t[i] = fill;
  return t;
}

void release(void *p) {
  if (p) Afree_ui(p);
}

// The row owns all these blocks, and hidden is a table of separately owned blocks. Zeroing at the
// end leaves null pointers, so the slot can be reused or freed again.
void free_row(WGRID_ROW *r) {
  release(r->text);
  release(r->cell_colors);
  release(r->cell_fonts);
  release(r->bitmaps);
  if (r->hidden) {
    for (int i = 0; i < WGRID_COLUMNS; ++i) release(r->hidden[i]);
    release(r->hidden);
  }
  release(r->protection);
  memset(r, 0, sizeof *r);
}

// Room for rows [0, count); false when the row limit or memory refuses.
bool ensure_rows(WGRID *g, int count) {
  // Capacity grows in steps of 256 but is cut to a positive row limit: 257 rows need 512 slots, or
  // 300 when property 23 is 300. The row records are copied bytewise, so their blocks pass to the
  // new array and only the old array is freed. Any WGRID_ROW pointer taken earlier may be stale
  // after this call.
  if (count <= g->row_capacity) return true;
  const int64_t limit = prop(g, 23);
  if (limit > 0 && count > limit) return false;
  int64_t capacity = (static_cast<int64_t>(count) + kRowStep - 1) / kRowStep * kRowStep;
  if (limit > 0 && capacity > limit) capacity = limit;
  auto *rows = static_cast<WGRID_ROW *>(
      Aui_allocate(static_cast<unsigned>(capacity * static_cast<int64_t>(sizeof(WGRID_ROW))), __FILE__, __LINE__,
                   "grid rows"));
  if (!rows) return false;
  // Unused slots must be all zero, because rows made by raising rows_used are taken to have null
  // pointers and no settings.
  memset(rows, 0, static_cast<size_t>(capacity) * sizeof(WGRID_ROW));
  if (g->rows) {
    memcpy(rows, g->rows, static_cast<size_t>(g->rows_used) * sizeof(WGRID_ROW));
    Afree_ui(g->rows);
  }
  g->rows = rows;
  g->row_capacity = static_cast<int32_t>(capacity);
  return true;
}

// The row for writing, made (with the rows before it) when missing.
WGRID_ROW *row_for_write(WGRID *g, int row) {
  // Rows created on the way have no text at all, so readers must accept a null text in a row that
  // exists.
  if (row < 0 || !ensure_rows(g, row + 1)) return nullptr;
  if (g->rows_used < row + 1) g->rows_used = row + 1;
  return &g->rows[row];
}

WGRID_ROW *row_at(WGRID *g, int row) { return row >= 0 && row < g->rows_used ? &g->rows[row] : nullptr; }

// Makes the row's text hold need bytes: 48 first, then doubled plus 16.
bool text_room(WGRID_ROW *r, size_t need) {
  // Starting from 48, a need of 100 bytes gives 112 and a need of 200 gives 240. When memory fails
  // the old text is still in place. On success the text may have moved, so offsets survive the
  // call but pointers into it do not.
  if (r->text && static_cast<size_t>(r->capacity) >= need) return true;
  int64_t capacity = r->capacity > 0 ? r->capacity : 48;
  while (static_cast<size_t>(capacity) < need) capacity = capacity * 2 + 16;
  char *text = static_cast<char *>(Aui_allocate(static_cast<unsigned>(capacity), __FILE__, __LINE__, "grid row"));
  if (!text) return false;
  text[0] = '\0';
  if (r->text) {
    strcpy(text, r->text);
    Afree_ui(r->text);
  }
  r->text = text;
  r->capacity = static_cast<int32_t>(capacity);
  return true;
}

// A null text is stored as an empty string, which differs from a row whose text was never set.
bool set_text(WGRID_ROW *r, const char *text) {
  const size_t n = text ? strlen(text) : 0;
  if (!text_room(r, n + 1)) return false;
  memcpy(r->text, text ? text : "", n);
  r->text[n] = '\0';
  return true;
}

// The cell's start and length in a row text; false when it has no such cell.
bool find_cell(const char *text, int column, size_t *start, size_t *length) {
  // In "a<tab>bc" column 1 starts at 2 with length 2, and column 2 does not exist. An empty text
  // still has one empty cell, column 0. The outputs are set only on success.
  if (!text || column < 0) return false;
  const char *p = text;
  for (int i = 0; i < column; ++i) {
    const char *tab = strchr(p, '\t');
    if (!tab) return false;
    p = tab + 1;
  }
  const char *end = strchr(p, '\t');
  *start = static_cast<size_t>(p - text);
  *length = end ? static_cast<size_t>(end - p) : strlen(p);
  return true;
}

void zero_row(WGRID *g, int row) { memset(&g->rows[row], 0, sizeof(WGRID_ROW)); }

// The row must exist. After the shift the last slot still holds copies of pointers that now belong
// to the row before it, so it is zeroed and not freed.
void delete_row(WGRID *g, int row) {
  free_row(&g->rows[row]);
  memmove(&g->rows[row], &g->rows[row + 1], static_cast<size_t>(g->rows_used - row - 1) * sizeof(WGRID_ROW));
  zero_row(g, g->rows_used - 1);
  --g->rows_used;
}

// Inserts an empty row at the insertion position (paging applied); the
// row's index, or -1.
int insert_row(WGRID *g) {
  // Property 4 is a 1-based position that serves for one insertion; zero or less means append. It
  // is cleared at once, so a caller inserting several rows must set it again.
  int at = prop(g, 4) > 0 ? static_cast<int>(prop(g, 4) - 1) : g->rows_used;
  prop(g, 4) = 0;
  if (at > g->rows_used) at = g->rows_used;
  const bool paged = (g->flags & WGRID_PAGED) && g->page_size > 0;
  const int headings = WgridNumRowHeadings(g);
  if (paged) {
    // Past the end of the page the first row below the headings makes room. With a page of 10, one
    // heading and 10 rows, appending deletes row 1 and puts the new row at index 9.
    if (at >= g->page_size) {
      if (g->rows_used > headings) delete_row(g, headings);
      at = g->page_size - 1;
      if (at > g->rows_used) at = g->rows_used;
    } else if (g->rows_used >= g->page_size) {
      // An insertion inside a full page pushes the last row out instead.
      delete_row(g, g->rows_used - 1);
    }
  }
  if (!ensure_rows(g, g->rows_used + 1)) return -1;
  // After the shift this slot and the next share the same pointers. Zeroing the slot leaves one
  // owner for each block; without it two rows would free the same text.
  memmove(&g->rows[at + 1], &g->rows[at], static_cast<size_t>(g->rows_used - at) * sizeof(WGRID_ROW));
  zero_row(g, at);
  ++g->rows_used;
  // Remembers on which edge of the page the latest row arrived, which WgridPagedReadDistance turns
  // into a number of records to read.
  if (paged && (at == headings || at == g->rows_used - 1)) prop(g, 39) = at + 1;
  return at;
}

bool valid_column(int column) { return column >= 0 && column < WGRID_COLUMNS; }

// The current cell of properties 11 and 12, 0-based.
int current_row(WGRID *g) { return static_cast<int>(prop(g, 11) - 1); }
int current_column(WGRID *g) { return static_cast<int>(prop(g, 12) - 1); }

bool heading_row(WGRID *g, int row) { return row < WgridNumRowHeadings(g); }
bool heading_column(WGRID *g, int column) { return column < WgridNumColHeadings(g); }

// Fills the colour parts that are still unset from a colour word.
void take_color(int64_t word, int *foreground, int *background) {
  // The low 16 bits are the foreground and the next 16 the background: 0x00020005 gives 5 and 2. A
  // part that is already set is kept, so the order of calls decides which colour wins.
  if (word <= 0) return;
  if (!*foreground) *foreground = static_cast<int>(word & 0xffff);
  if (!*background) *background = static_cast<int>((word >> 16) & 0xffff);
}

// The two ends may come in either order, as a drag or selection can run up or to the left.
bool inside(int value, int a, int b) { return a <= b ? value >= a && value <= b : value >= b && value <= a; }

bool matches(WGRID *g, const char *cell, size_t cell_length, const char *text, int length) {
  const bool exact = (g->search_flags & WGRID_SEARCH_CASE) != 0;
  auto same = [&](const char *a, const char *b, int n) {
    return exact ? memcmp(a, b, static_cast<size_t>(n)) == 0 : Wstrnicmp(a, b, n) == 0;
  };
  // Mode 0 finds the text anywhere in the cell, 1 at its start, 2 only as the whole cell, and 3
  // matches nothing.
  const int mode = (g->search_flags >> WGRID_SEARCH_MATCH_SHIFT) & 3;
  const int n = static_cast<int>(cell_length);
  switch (mode) {
    case 0:
      for (int i = 0; i + length <= n; ++i)
        if (same(cell + i, text, length)) return true;
      return false;
    case 1: return n >= length && same(cell, text, length);
    case 2: return n == length && same(cell, text, length);
    default: return false;
  }
}

bool cell_matches(WGRID *g, int row, int column, const char *text, int length) {
  // 0 searches the visible text, 1 the hidden data and 2 both, visible first.
  const int where = (g->search_flags >> WGRID_SEARCH_WHERE_SHIFT) & 3;
  const WGRID_ROW *r = row_at(g, row);
  if (!r) return false;
  size_t start = 0, n = 0;
  if (where != 1 && find_cell(r->text, column, &start, &n) && matches(g, r->text + start, n, text, length))
    return true;
  if ((where == 1 || where == 2) && r->hidden && r->hidden[column]) {
    const unsigned char *h = r->hidden[column];
    // Hidden data starts with a length byte and has no terminator, so the length has to come from
    // h[0].
    if (matches(g, reinterpret_cast<const char *>(h + 1), h[0], text, length)) return true;
  }
  return false;
}

int send_event(WGRID *g, AHandle control, int event, int row, int column) {
  WCONTROL *c = Wcontrol_record(control);
  if (!c) return kActionGone;
  // The program's handler may destroy the control, and its handle may then name another one. The
  // tag is compared after the event to notice both cases.
  const uint32_t tag = c->tag;
  WEVENT e{};
  e.type = static_cast<int16_t>(event);
  e.window = static_cast<uint32_t>(c->canvas);
  e.control = static_cast<uint32_t>(control);
  e.id = c->id;
  e.data1 = static_cast<int16_t>(column + 1);
  e.data2 = row + 1;
  int action = 0;
  Wevent_with_action(&e, &action);
  WCONTROL *after = Wcontrol_record(control);
  // From here on the grid may no longer exist, so g is not touched, and callers that get
  // kActionGone must leave it alone too.
  if (!after || after->tag != tag) return kActionGone;
  // The program may change the cell in the event record, and its answer becomes the current cell.
  // A width change reports a column without moving to it.
  if (event != kMsgColWidthChanged) {
    prop(g, 11) = e.data2;
    prop(g, 12) = e.data1;
  }
  return action;
}

// Does nothing unless an application host is present. The value is sent through the control, so
// property 42 must be set first.
void echo_result(WGRID *g, AHandle control) {
  if (!*Aui_w_application_host()) return;
  CONTROL_PROP p{};
  p.index = 1;
  p.code = 42;
  p.number = prop(g, 42);
  w_control(CONTROL_SET_PROP, control, &p);
}

}  // namespace

extern "C" {

// The pointer leads into the row itself and lasts until the text is enlarged or the row is
// removed. Null can mean a missing row or a row without text.
const char *WgridGetRec(WGRID *g, int row) {
  const WGRID_ROW *r = row_at(g, row);
  return r ? r->text : nullptr;
}

// Copies at most size - 1 bytes and ends them with a zero byte. The result counts the bytes
// copied, so a missing cell and an empty one both give 0.
int WgridGetCell(WGRID *g, int row, int column, char *buffer, int size) {
  if (buffer && size > 0) buffer[0] = '\0';
  const WGRID_ROW *r = row_at(g, row);
  size_t start = 0, n = 0;
  if (!r || !buffer || size <= 0 || !find_cell(r->text, column, &start, &n)) return 0;
  if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
  memcpy(buffer, r->text + start, n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

int WgridGetCellSize(WGRID *g, int row, int column) {
  const WGRID_ROW *r = row_at(g, row);
  size_t start = 0, n = 0;
  return r && find_cell(r->text, column, &start, &n) ? static_cast<int>(n) : 0;
}

// Creates the row if needed. The text must not point into this row, because making room can free
// the old text before the value is copied.
int WgridSetCell(WGRID *g, int row, int column, const char *text) {
  if (column < 0 || column >= WgridNumCols(g) || row < 0) return 0;
  if ((g->flags & WGRID_PAGED) && g->page_size > 0 && row >= g->page_size) return 0;
  WGRID_ROW *r = row_for_write(g, row);
  if (!r || (!r->text && !set_text(r, ""))) return 0;
  // Missing cells before this one become empty cells.
  int cells = 1;
  for (const char *p = r->text; *p; ++p) cells += *p == '\t';
  const size_t value_length = text ? strlen(text) : 0;
  const size_t old_length = strlen(r->text);
  // In "a<tab>b" there are two cells, so writing "x" to column 3 adds two tabs and gives
  // "a<tab>b<tab><tab>x".
  const size_t missing = column >= cells ? static_cast<size_t>(column - cells + 1) : 0;
  if (!text_room(r, old_length + missing + value_length + 1)) return 0;
  for (size_t i = 0; i < missing; ++i) strcat(r->text, "\t");
  size_t start = 0, n = 0;
  find_cell(r->text, column, &start, &n);
  const size_t total = strlen(r->text);
  // Moves the rest of the row, terminator included, to fit the new value. The regions overlap,
  // hence memmove.
  memmove(r->text + start + value_length, r->text + start + n, total - start - n + 1);
  if (value_length) memcpy(r->text + start, text, value_length);
  return 1;
}

// The insertion stands even when there is no memory for the text: the result is 0 but the row
// remains, empty.
int WgridAddRec(WGRID *g, const char *text) {
  const int at = insert_row(g);
  return at >= 0 && set_text(&g->rows[at], text) ? 1 : 0;
}

int WgridSetRec(WGRID *g, const char *text) {
  const int row = current_row(g);
  if (row < 0) return 0;
  if (WGRID_ROW *r = row_at(g, row)) return set_text(r, text) ? 1 : 0;
  // A current row past the end goes through the insertion position, which is cut to the end of the
  // data: setting row 10 of a three-row grid makes a fourth row, not a gap.
  prop(g, 4) = row + 1;
  return WgridAddRec(g, text);
}

int WgridInsertRecs(WGRID *g, int count) {
  const int64_t at = prop(g, 4);
  for (int i = 0; i < count; ++i) {
    // insert_row clears the position, so it is restored for the next round and the new rows stay
    // together. With 0 each row is appended. Rows already inserted stay if a later one fails.
    prop(g, 4) = at;
    if (insert_row(g) < 0) return 0;
  }
  prop(g, 4) = 0;
  return 1;
}

int WgridDeleteRec(WGRID *g, int row) {
  if (!row_at(g, row)) return 0;
  delete_row(g, row);
  return 1;
}

void WgridClearAll(WGRID *g, int keep_headings) {
  const int headings = WgridNumRowHeadings(g);
  // With keep_headings the heading rows that exist keep their contents; the rows after them lose
  // text and attributes alike.
  const int keep = keep_headings && g->rows_used > 0 ? (headings < g->rows_used ? headings : g->rows_used) : 0;
  for (int i = keep; i < g->rows_used; ++i) free_row(&g->rows[i]);
  g->rows_used = keep_headings && g->rows_used > 0 ? headings : 0;
  if (g->rows_used > keep && !ensure_rows(g, g->rows_used)) g->rows_used = keep;
  // Until another paged insertion sets the mark, the read distance is 0 in both directions.
  prop(g, 39) = kMarkCleared;
}

// Leaves an empty grid with null pointers, so a repeated call is harmless. Tables whose addresses
// are in properties are not released here.
void WgridDestroyData(WGRID *g) {
  for (int i = 0; i < g->rows_used; ++i) free_row(&g->rows[i]);
  release(g->rows);
  release(g->undo);
  g->rows = nullptr;
  g->undo = nullptr;
  g->row_capacity = g->rows_used = g->undo_size = 0;
}

// Gives the 1-based number of the last row with something other than spaces and tabs, or 0. With
// heading columns the first cell is skipped, so a row holding just its heading counts as blank.
int WgridLastRow(WGRID *g) {
  const bool skip_first = (g->flags & WGRID_HEADING_COLUMNS) != 0;
  for (int row = g->rows_used - 1; row >= 0; --row) {
    const char *p = g->rows[row].text;
    if (!p) continue;
    if (skip_first) {
      p = strchr(p, '\t');
      if (!p) continue;
    }
    for (; *p; ++p)
      if (*p != ' ' && *p != '\t') return row + 1;
  }
  return 0;
}

int WgridNumCols(WGRID *g) {
  // The counts are cached until WGRID_RECOUNT is set. Starting positions {1, 10, 20, 1, 15, 0}
  // give 5 columns and 2 physical rows per record, because a 1 after the first entry begins a new
  // row and a value of zero or less ends the table.
  if (g->columns == 0 || (g->flags & WGRID_RECOUNT)) {
    const int16_t *positions = prop_table<int16_t>(g, 6);
    int n = 0, starts = 0;
    if (positions)
      for (int i = 0; i < kPositions && positions[i] > 0 && n < WGRID_COLUMNS; ++i) {
        ++n;
        if (i > 0 && positions[i] == 1) ++starts;
      }
    g->columns = n > 0 ? n : 1;
    g->rows_per_record = static_cast<int16_t>(1 + starts);
    g->flags &= static_cast<uint8_t>(~WGRID_RECOUNT);
  }
  return g->columns;
}

int WgridRowsPerRec(WGRID *g) {
  // Called for its side effect: it refreshes rows_per_record when a recount is due.
  WgridNumCols(g);
  return g->rows_per_record > 0 ? g->rows_per_record : 1;
}

int WgridGetColumnRow(WGRID *g, int column) {
  if (column < 0 || column > 99) return -1;
  const int16_t *positions = prop_table<int16_t>(g, 6);
  if (!positions) return column == 0 ? 0 : -1;
  if (column >= kPositions || positions[column] < 1) return -1;
  int row = 0;
  // Counting begins at the second entry, since the first column's own 1 opens row 0. With {1, 10,
  // 20, 1, 15} column 4 is in row 1.
  for (int i = 1; i <= column; ++i) row += positions[i] == 1;
  return row;
}

int WgridSetColWidth(WGRID *g, uint64_t style, int column, int width) {
  int16_t *positions = prop_table<int16_t>(g, 6);
  const int columns = WgridNumCols(g);
  if (!positions || column < 0 || column >= columns) return 0;
  const bool last_in_row = column + 1 >= columns || positions[column + 1] == 1;
  // Nothing follows the last column of a physical row: it changes only the
  // grid's total width, which style 0x8 lets it do.
  if (last_in_row) return (style & 0x8) && width > 0 ? 1 : 0;
  const int current = positions[column + 1] - positions[column];
  const int change = width - current;
  if (change == 0) return 0;
  // Shifts the columns to the right in the same physical row and stops where the next one starts.
  // With {1, 10, 20}, widening column 0 from 9 to 12 gives {1, 13, 23}.
  for (int i = column + 1; i < columns && positions[i] != 1; ++i) positions[i] = static_cast<int16_t>(positions[i] + change);
  return 1;
}

// The style flag guarantees at least one heading column even if property 46 gives none; a larger
// number there is kept.
int WgridNumColHeadings(WGRID *g) {
  const int n = static_cast<int>(prop(g, 46));
  return (g->flags & WGRID_HEADING_COLUMNS) && n < 1 ? 1 : n;
}

int WgridNumRowHeadings(WGRID *g) {
  const int n = static_cast<int>(prop(g, 40));
  return (g->flags & WGRID_HEADING_ROWS) && n < 1 ? 1 : n;
}

void WgridSetStyle(WGRID *g, uint64_t style) {
  if (style & 0x10) g->flags |= WGRID_HEADING_ROWS;
  else g->flags &= static_cast<uint8_t>(~WGRID_HEADING_ROWS);
  if (style & 0x20) g->flags |= WGRID_HEADING_COLUMNS;
  else g->flags &= static_cast<uint8_t>(~WGRID_HEADING_COLUMNS);
}

int WgridTotalRowDividers(WGRID *g) { return g->rows_used * WgridRowsPerRec(g); }

int WgridVScrollRange(WGRID *g) {
  const int64_t limit = prop(g, 23);
  if (limit > 0) return static_cast<int>(limit > g->rows_used ? limit : g->rows_used);
  // A limit of -1 adds one row to the range, beyond the rows in use.
  if (limit == -1) return g->rows_used + 1;
  return g->rows_used;
}

int WgridRowColorPatternSize(WGRID *g) { return g->pattern_size; }

// Handles the work that follows from a property; row and cell values apply to the cell in
// properties 11 and 12, which must be set beforehand. Returns 0 for unusable input or lack of
// memory and 1 otherwise, also for codes that need nothing here.
int WgridSetProp(WGRID *g, const CONTROL_PROP *p) {
  if (!p) return 0;
  const int row = current_row(g), column = current_column(g);
  switch (p->code) {
    // The new table is counted at the next WgridNumCols, not now.
    case 6: g->flags |= WGRID_RECOUNT; return 1;
    case 10: {
      // The table holds at most 10 entries and a negative one ends it. The size is stored because
      // WgridCellColor divides by it.
      const int64_t *pattern = prop_table<int64_t>(g, 10);
      int n = 0;
      while (pattern && n < 10 && pattern[n] >= 0) ++n;
      g->pattern_size = static_cast<int16_t>(n);
      return 1;
    }
    case 35:
      if (p->number == 0) {
        g->sel_first_row = g->sel_last_row = g->sel_first_column = g->sel_last_column = -1;
        g->sel_color = 0;
        return 1;
      }
      g->sel_first_row = row;
      // The opposite corner is read from properties 33 and 34, so these must be set before the
      // selection colour.
      g->sel_last_row = static_cast<int32_t>(prop(g, 33) - 1);
      g->sel_first_column = column;
      g->sel_last_column = static_cast<int32_t>(prop(g, 34) - 1);
      g->sel_color = static_cast<int32_t>(p->number);
      return 1;
    case 4107: {
      // Backward, no wrap, case, match mode, where, from the current
      // cell, short result, then the search column (5 digits).
      const char *t = p->text;
      // A short string changes the options it reaches and leaves the others alone. "001200100003"
      // means forward, wrapping, exact case, whole cell, visible text, not from the current cell,
      // short result, column 3.
      const int n = t ? p->text_length : 0;
      auto flag = [&](int i) { return i < n && t[i] != '0'; };
      auto bits = [&](int i) { return i < n ? (t[i] - '0') & 3 : -1; };
      if (n > 0) g->flags = static_cast<uint8_t>(flag(0) ? g->flags | WGRID_SEARCH_BACKWARD : g->flags & ~WGRID_SEARCH_BACKWARD);
      if (n > 1) g->flags = static_cast<uint8_t>(flag(1) ? g->flags | WGRID_SEARCH_NO_WRAP : g->flags & ~WGRID_SEARCH_NO_WRAP);
      auto set = [&](int i, uint8_t mask, bool on) {
        if (i < n) g->search_flags = static_cast<uint8_t>(on ? g->search_flags | mask : g->search_flags & ~mask);
      };
      set(2, WGRID_SEARCH_CASE, flag(2));
      if (n > 3) g->search_flags = static_cast<uint8_t>((g->search_flags & ~(3 << WGRID_SEARCH_MATCH_SHIFT)) | bits(3) << WGRID_SEARCH_MATCH_SHIFT);
      if (n > 4) g->search_flags = static_cast<uint8_t>((g->search_flags & ~(3 << WGRID_SEARCH_WHERE_SHIFT)) | bits(4) << WGRID_SEARCH_WHERE_SHIFT);
      set(5, WGRID_SEARCH_FROM_CURRENT, n > 5 && ((t[5] - '0') & 1));
      set(6, WGRID_SEARCH_SHORT_RESULT, n > 6 && ((t[6] - '0') & 1));
      // The column changes only when all five digits are present; a character that is no digit
      // counts as 0.
      if (n >= 12) {
        int column_number = 0;
        for (int i = 7; i < 12; ++i) column_number = column_number * 10 + (t[i] >= '0' && t[i] <= '9' ? t[i] - '0' : 0);
        g->search_column = column_number;
      }
      return 1;
    }
    default: break;
  }
  if (!valid_column(column)) return 1;  // columns above 100 are ignored
  // From here the row is created if it is missing. A current row of 0 becomes index -1 and is
  // refused.
  WGRID_ROW *r = row_for_write(g, row);
  if (!r) return 0;
  switch (p->code) {
    case 14: r->color = p->number; return 1;
    case 15:
      // The table is made at the first use with one entry for each possible column, so a valid
      // column number needs no further check.
      if (!r->cell_colors && !(r->cell_colors = alloc_table<int64_t>(WGRID_COLUMNS, 0, "grid cell color table")))
        return 0;
      r->cell_colors[column] = p->number;
      return 1;
    case 17: r->font = static_cast<int32_t>(p->number); return 1;
    case 18:
      if (!r->cell_fonts && !(r->cell_fonts = alloc_table<int32_t>(WGRID_COLUMNS, 0, "grid cell font table")))
        return 0;
      r->cell_fonts[column] = static_cast<int32_t>(p->number);
      return 1;
    case 19:
    case 20:
    case 21:
    case 22: {
      if (!r->bitmaps && !(r->bitmaps = alloc_table<WGRID_BITMAP>(WGRID_COLUMNS, WGRID_BITMAP{}, "grid bitmap area")))
        return 0;
      // The four codes fill parts of one entry. The bitmap number arrives 1-based and is kept
      // 0-based: 3 is stored as 2, and 1 or less as 0.
      WGRID_BITMAP &b = r->bitmaps[column];
      if (p->code == 19) b.handle = static_cast<AHandle>(p->number);
      else if (p->code == 20) b.number = static_cast<int16_t>(p->number > 1 ? p->number - 1 : 0);
      else if (p->code == 21) b.value1 = static_cast<int16_t>(p->number);
      else b.flag = p->number ? 1 : 0;
      return 1;
    }
    case 37: {
      // The length must fit in the single byte in front of the data, hence the limit of 255.
      if (!p->text || p->text_length < 0 || p->text_length > 255) return 0;
      if (!r->hidden && !(r->hidden = alloc_table<unsigned char *>(WGRID_COLUMNS, nullptr, "grid hidden data row")))
        return 0;
      auto *h = static_cast<unsigned char *>(
          Aui_allocate(static_cast<unsigned>(p->text_length) + 1, __FILE__, __LINE__, "grid hidden cell data"));
      if (!h) return 0;
      h[0] = static_cast<unsigned char>(p->text_length);
      memcpy(h + 1, p->text, static_cast<size_t>(p->text_length));
      // The old block goes only after the new one is filled, so a failed allocation leaves the old
      // data in place.
      release(r->hidden[column]);
      r->hidden[column] = h;
      return 1;
    }
    // Stored plus one, so the zero of a fresh row means "not set". An explicit 0 is stored as 1
    // and can thus lift the protection of the column.
    case 44: r->row_protection = static_cast<uint8_t>(p->number + 1); return 1;
    case 45:
      if (!r->protection && !(r->protection = alloc_table<unsigned char>(WGRID_COLUMNS, 0, "grid cell protection")))
        return 0;
      r->protection[column] = static_cast<unsigned char>(p->number + 1);
      return 1;
    default: return 1;
  }
}

// Colour sources are asked from the strongest to the weakest: cursor, drag, selection, cell,
// heading, row, column, record pattern. Each fills what is still unset, so foreground and
// background can come from different sources. A part still 0 at the end has no colour of its own.
void WgridCellColor(WGRID *g, int row, int column, int record_index, int with_cursor, int *foreground,
                    int *background, int *inverted, const void *) {
  int fg = 0, bg = 0;
  if (inverted) *inverted = 0;
  if (with_cursor && row == prop(g, 24) - 1 && column == prop(g, 25) - 1) take_color(prop(g, 29), &fg, &bg);
  if ((g->search_flags & WGRID_DRAG_SHOWING) && WgridIsDragColoredCell(g, row, column)) take_color(prop(g, 41), &fg, &bg);
  if (g->sel_first_row >= 0 && inside(row, g->sel_first_row, g->sel_last_row) &&
      inside(column, g->sel_first_column, g->sel_last_column)) {
    // Selection colour -1 asks for inversion. take_color ignores the negative value, so the cell's
    // other colours still apply.
    if (g->sel_color == -1 && inverted) *inverted = 1;
    take_color(g->sel_color, &fg, &bg);
  }
  const WGRID_ROW *r = row_at(g, row);
  if (r && r->cell_colors && valid_column(column)) take_color(r->cell_colors[column], &fg, &bg);
  const bool heading = heading_row(g, row) || heading_column(g, column);
  if (heading) take_color(prop(g, 30), &fg, &bg);
  // Heading columns do not take the row's colour, though they can still get the column or pattern
  // colour.
  if (r && !heading_column(g, column)) take_color(r->color, &fg, &bg);
  if (const int64_t *columns = prop_table<int64_t>(g, 13); columns && valid_column(column)) take_color(columns[column], &fg, &bg);
  // The pattern repeats over the records: with 3 entries record 7 takes entry 1.
  if (const int64_t *pattern = prop_table<int64_t>(g, 10); pattern && record_index >= 0 && g->pattern_size > 0)
    take_color(pattern[record_index % g->pattern_size], &fg, &bg);
  if (foreground) *foreground = fg;
  if (background) *background = bg;
}

// The first font that is not 0 wins, in the order cell, heading, row, column. A result of 0 means
// none is set.
int32_t WgridCellFont(WGRID *g, int row, int column) {
  const WGRID_ROW *r = row_at(g, row);
  if (r && r->cell_fonts && valid_column(column) && r->cell_fonts[column]) return r->cell_fonts[column];
  if ((heading_row(g, row) || heading_column(g, column)) && prop(g, 31)) return static_cast<int32_t>(prop(g, 31));
  if (r && r->font) return r->font;
  const int32_t *columns = prop_table<int32_t>(g, 16);
  return columns && valid_column(column) ? columns[column] : 0;
}

// The cell's setting decides before the row's, and the row's before the column's. The first two
// are stored plus one, hence the subtraction; negative column entries count as 0.
int WgridCellProtection(WGRID *g, int row, int column) {
  const WGRID_ROW *r = row_at(g, row);
  if (r && r->protection && valid_column(column) && r->protection[column]) return r->protection[column] - 1;
  if (r && r->row_protection) return r->row_protection - 1;
  const int16_t *columns = prop_table<int16_t>(g, 43);
  if (columns && valid_column(column)) return columns[column] > 0 ? columns[column] : 0;
  return 0;
}

// The data may contain any byte and gets no terminator; the caller must use the returned length.
// Data longer than the buffer is cut.
int WgridGetHidden(WGRID *g, int row, int column, char *buffer, int size) {
  const WGRID_ROW *r = row_at(g, row);
  if (!r || !r->hidden || !valid_column(column) || !r->hidden[column] || !buffer || size <= 0) return 0;
  const int n = r->hidden[column][0] < size ? r->hidden[column][0] : size;
  memcpy(buffer, r->hidden[column] + 1, static_cast<size_t>(n));
  return n;
}

// Replaces all parts of the entry at once and stores the number as given, without the 1-based
// adjustment of property 20.
int WgridSetBitmapArea(WGRID *g, int row, int column, const WGRID_BITMAP *bitmap) {
  if (!bitmap || !valid_column(column)) return 0;
  WGRID_ROW *r = row_for_write(g, row);
  if (!r || (!r->bitmaps && !(r->bitmaps = alloc_table<WGRID_BITMAP>(WGRID_COLUMNS, WGRID_BITMAP{}, "grid bitmap area"))))
    return 0;
  r->bitmaps[column] = *bitmap;
  return 1;
}

AHandle WgridCellBitmap(WGRID *g, int row, int column, int *number) {
  const WGRID_ROW *r = row_at(g, row);
  if (number) *number = 0;
  if (!r || !r->bitmaps || !valid_column(column)) return 0;
  if (number) *number = r->bitmaps[column].number;
  return r->bitmaps[column].handle;
}

// Writes straight into the table whose address is in property 13, so it fails when no such table
// has been set. The column is the current one of property 12.
int WgridSetColumnColor(WGRID *g, const CONTROL_PROP *p) {
  int64_t *t = prop_table<int64_t>(g, 13);
  const int column = current_column(g);
  if (!t || !p || !valid_column(column)) return 0;
  t[column] = p->number;
  return 1;
}

int WgridSetColumnFont(WGRID *g, const CONTROL_PROP *p) {
  int32_t *t = prop_table<int32_t>(g, 16);
  const int column = current_column(g);
  if (!t || !p || !valid_column(column)) return 0;
  t[column] = static_cast<int32_t>(p->number);
  return 1;
}

int WgridSetColumnProtection(WGRID *g, const CONTROL_PROP *p) {
  int16_t *t = prop_table<int16_t>(g, 43);
  const int column = current_column(g);
  if (!t || !p || !valid_column(column)) return 0;
  t[column] = static_cast<int16_t>(p->number);
  return 1;
}

// Packs the type and length as type * 65536 + length: "9(5)" gives 7 * 65536 + 5 = 458757. Null or
// an unknown letter gives type 1, and without a parenthesis the length is 0.
int64_t WgridEncodeDataType(const char *text) {
  if (!text) return 65536;
  while (*text == ' ') ++text;
  int type = 1;
  switch (*text) {
    case '9': type = 7; break;
    case 'D': case 'd': type = 8; break;
    case 'E': case 'e': type = 9; break;
    case 'I': case 'i': type = 5; break;
    case 'L': case 'l': type = 2; break;
    case 'P': case 'p': type = 6; break;
    case 'U': case 'u': type = 3; break;
    case 'Z': case 'z': type = 4; break;
    default: break;
  }
  int64_t length = 0;
  if (*text) {
    const char *p = text + 1;
    while (*p == ' ') ++p;
    if (*p == '(') {
      ++p;
      while (*p == ' ') ++p;
      const bool negative = *p == '-';
      if (negative) ++p;
      while (*p >= '0' && *p <= '9' && length < 32767) length = length * 10 + (*p++ - '0');
      // A negative or too large length becomes 32767. The loop stops as soon as that value is
      // reached, so the sum cannot overflow.
      if (length > 32767 || negative) length = 32767;
    }
  }
  return static_cast<int64_t>(type) * 65536 + length;
}

// Undoes the packing of WgridEncodeDataType; an unset entry or a column outside the table reads as
// type 1 with length 0.
int WgridGetDataType(WGRID *g, int column, int *length) {
  const int64_t *t = prop_table<int64_t>(g, 28);
  const int64_t code = t && column >= 0 && column <= 99 ? t[column] : 0;
  if (length) *length = code ? static_cast<int>(code % 65536) : 0;
  return code ? static_cast<int>(code / 65536) : 1;
}

// Takes the type numbers of WgridEncodeDataType and returns null for those without a list. The
// lists for types 4 and 7 are shared static buffers, so the caller must not change or free them.
const char *WgridLegalCharacters(int type) {
  // Built once; the decimal point and currency sign are taken at each call.
  static char edited[] = "$., 0123456789+-*/$%";
  static char number[] = ". 0123456789+-";
  const char point = *Aui_w_intdec() ? *Aui_w_intdec() : '.';
  switch (type) {
    case 4: edited[0] = '$'; return edited;
    case 5: return " 0123456789+-";
    case 6: return " 0123456789";
    case 7: number[0] = point; return number;
    case 8: return " 0123456789-/";
    case 9: return " 0123456789-/.";
    default: return nullptr;
  }
}

void WgridShowDragColor(WGRID *g, int on) {
  if (on) g->search_flags |= WGRID_DRAG_SHOWING;
  else g->search_flags &= static_cast<uint8_t>(~WGRID_DRAG_SHOWING);
}

int WgridIsDragColorShowing(WGRID *g) { return (g->search_flags & WGRID_DRAG_SHOWING) != 0; }

int WgridIsDragColoredCell(WGRID *g, int row, int column) {
  if (!WgridIsDragColorShowing(g)) return 0;
  // The coloured block spans from the cell where the drag began to the current cell, so it follows
  // properties 11 and 12 as they change.
  return inside(row, g->drag_row, current_row(g)) && inside(column, g->drag_column, current_column(g));
}

void WgridSetPaging(WGRID *g, int on, int rows) {
  if (!on) {
    g->flags &= static_cast<uint8_t>(~WGRID_PAGED);
    g->page_size = 0;
    return;
  }
  g->flags |= WGRID_PAGED;
  const int headings = WgridNumRowHeadings(g);
  // Rows are dropped from the end, but heading rows are kept even when the page is smaller.
  const int keep = rows > headings ? rows : headings;
  while (g->rows_used > keep) delete_row(g, g->rows_used - 1);
  // Without a positive page size the rows left after trimming become the page. If none are left
  // the size is 0, and insert_row then does no paging.
  g->page_size = rows > 0 ? rows : g->rows_used;
}

void WgridSetPageSize(WGRID *g, int size) {
  if (!(g->flags & WGRID_PAGED) || size < 0) return;
  while (g->rows_used > size) delete_row(g, g->rows_used - 1);
  g->page_size = size;
}

int WgridPagedReadDistance(WGRID *g, int forward) {
  const int64_t mark = prop(g, 39);
  const int headings = WgridNumRowHeadings(g);
  // The number of rows below the headings plus one.
  const int64_t span = g->rows_used - (headings - 1);
  int64_t d;
  if (mark == kMarkForward) d = forward ? span : 0;
  else if (mark == kMarkBackward) d = forward ? 0 : span;
  else if (mark == kMarkCleared) d = 0;
  else d = forward ? g->rows_used - mark + 1 : mark - (headings - 1) - 1;
  return static_cast<int>(d);
}

int WgridGetSearchOptions(WGRID *g, char *buffer) {
  char text[32];
  snprintf(text, sizeof text, "%1d%1d%1d%1d%1d%1d%1d%05d", (g->flags & WGRID_SEARCH_BACKWARD) ? 1 : 0,
           (g->flags & WGRID_SEARCH_NO_WRAP) ? 1 : 0, (g->search_flags & WGRID_SEARCH_CASE) ? 1 : 0,
           (g->search_flags >> WGRID_SEARCH_MATCH_SHIFT) & 3, (g->search_flags >> WGRID_SEARCH_WHERE_SHIFT) & 3,
           (g->search_flags & WGRID_SEARCH_FROM_CURRENT) ? 1 : 0, (g->search_flags & WGRID_SEARCH_SHORT_RESULT) ? 1 : 0,
           g->search_column % 100000);
  // Writes exactly 12 bytes without a terminator, in the order property 4107 reads, so the options
  // can be saved and set again.
  if (buffer) memcpy(buffer, text, 12);
  return 12;
}

int WgridSearch(WGRID *g, const char *text, int length) {
  if (!text || length <= 0 || g->rows_used <= 0) return 0;
  const int columns = WgridNumCols(g);
  const int first_row = WgridNumRowHeadings(g), first_column = WgridNumColHeadings(g);
  if (first_row >= g->rows_used || first_column >= columns) return 0;
  const bool backward = (g->flags & WGRID_SEARCH_BACKWARD) != 0;
  // A search column outside the grid means all columns below no heading. A valid one limits the
  // search to itself, even if it is a heading column.
  const int only = g->search_column > 0 && g->search_column <= columns ? g->search_column - 1 : -1;
  const int low = only >= 0 ? only : first_column, high = only >= 0 ? only : columns - 1;
  int row = current_row(g), column = current_column(g);
  // A current cell among the headings or past the data is replaced by the first cell in the search
  // direction.
  if (row < first_row || row >= g->rows_used) row = backward ? g->rows_used - 1 : first_row;
  if (column < low || column > high) column = backward ? high : low;
  const int start_row = row, start_column = column;
  bool wrapped = false;
  // The next cell in the search direction; false past the end without wrap.
  auto step = [&]() {
    // Moves one cell along the row, and at its end on to the next row in the search direction.
    if (backward ? --column < low : ++column > high) {
      column = backward ? high : low;
      row += backward ? -1 : 1;
      if (row < first_row || row >= g->rows_used) {
        if (g->flags & WGRID_SEARCH_NO_WRAP) return false;
        row = backward ? g->rows_used - 1 : first_row;
        wrapped = true;
      }
    }
    return true;
  };
  // The starting cell is tested only on request; otherwise a repeated search would find the same
  // cell again.
  bool found = (g->search_flags & WGRID_SEARCH_FROM_CURRENT) && cell_matches(g, row, column, text, length);
  while (!found) {
    // Returning to the starting cell means the whole range has been visited, which ends a search
    // without a match. Properties 11 and 12 are then unchanged.
    if (!step() || (row == start_row && column == start_column)) return 0;
    found = cell_matches(g, row, column, text, length);
  }
  prop(g, 11) = row + 1;
  prop(g, 12) = column + 1;
  const int result = wrapped ? 2 : 1;
  // 1 is a match and 2 a match after wrapping; the long form adds 128, giving 129 or 130.
  return (g->search_flags & WGRID_SEARCH_SHORT_RESULT) ? result : result + 128;
}

int WgridGenerateEvent(WGRID *g, AHandle control, int event, int row, int column) {
  if (event == kMsgBeginDrag) {
    // The anchor is kept apart from the current cell, which moves on during the drag.
    g->drag_row = row;
    g->drag_column = column;
    WgridShowDragColor(g, 1);
    prop(g, 33) = row + 1;
    prop(g, 34) = column + 1;
  } else if (event == kMsgBeginHeadingDrag) {
    prop(g, 33) = row + 1;
    prop(g, 34) = column + 1;
  } else if (event == kMsgGotoCellDrag && *Aui_w_application_host()) {
    return 0;
  }
  // The current cell is set before the event, so a handler that reads the properties sees the new
  // cell.
  if (event != kMsgColWidthChanged) {
    prop(g, 11) = row + 1;
    prop(g, 12) = column + 1;
  }
  return send_event(g, control, event, row, column);
}

// Returns 1 when entry may begin. Protection is checked before the event, so the program hears
// nothing of a refused cell.
int WgridStartEntry(WGRID *g, int row, int column, AHandle control) {
  if (WgridCellProtection(g, row, column) > 0) {
    if (ACGetValueBool("SCRN_WARN", 0)) wb_beep();
    return 0;
  }
  const int answer = send_event(g, control, kMsgBeginEntry, row, column);
  if (answer == kActionGone) return 0;
  WgridShowDragColor(g, 0);
  // The cell is saved after the event, so changes the program made in its handler are part of what
  // a cancel restores.
  const int n = WgridGetCellSize(g, row, column);
  const int need = n + 1 > 64 ? n + 1 : 64;
  // The buffer is reused between entries and has at least 64 bytes. The old one is released only
  // once its replacement exists.
  if (!g->undo || g->undo_size < need) {
    char *undo = static_cast<char *>(Aui_allocate(static_cast<unsigned>(need), __FILE__, __LINE__, "grid undo buffer"));
    if (!undo) return 0;
    release(g->undo);
    g->undo = undo;
    g->undo_size = need;
  }
  WgridGetCell(g, row, column, g->undo, g->undo_size);
  return 1;
}

int WgridFinishEntry(WGRID *g, int row, int column, const char *text, int cancelled, AHandle control, int result) {
  if (!cancelled) {
    bool blank = true;
    for (const char *p = text ? text : ""; *p; ++p) blank = blank && *p == ' ';
    // Blank input on a row past the data counts as cancelled, with result -1, unless the row is
    // still below the limit of property 23. Without a positive limit this holds for any such row.
    if (blank && row >= g->rows_used && row >= prop(g, 23)) {
      cancelled = 1;
      result = -1;
    }
  }
  if (!cancelled) {
    WgridSetCell(g, row, column, text);
    // The result is stored and passed on before the event, so the handler can already read it.
    prop(g, 42) = result;
    echo_result(g, control);
    return send_event(g, control, kMsgFinishEntry, row, column) == kActionGone ? 0 : 1;
  }
  if (g->undo) WgridSetCell(g, row, column, g->undo);
  // A cancelled entry never reports 0: without a reason from the caller the result is -1.
  prop(g, 42) = result ? result : -1;
  echo_result(g, control);
  send_event(g, control, kMsgCancelEntry, row, column);
  return 1;
}

}  // extern "C"
