// The grid property cache: per grid control, the cell values (types 37 and
// 4099) and the record texts (split into type-4099 cells at the grid's
// data-column boundaries) that the program set or read, so that a rendering
// display host is not asked again for them. The cache follows the
// operations that move rows. Every block comes from the C heap and belongs
// to the cache.
#include "zakterm/thingrid.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/message.h"
#include "ui/controls/internal/control.h"
#include "ui/internal/scrmgr.h"
#include "ui/thin/internal/gridcache.h"
#include "zakterm/standin.h"

// The runtime's reading of PG_ZAKTHIN_TYPE (-1 not read, 0 another display
// host, 1 the rendering one), shared when the runtime is in the process.
extern int Apg_zakthin_type __attribute__((weak));

// Holds -1 until Athinapp_grid_cache_enable decides it, 0 for no caching, and otherwise the value
// of ORX_GRID_CACHE. Only grid_cache_reset puts it back to -1.
int16_t s_gridCacheMode = -1;

namespace {

// Cached records carry one of two types, kCellValue or kCell. A kRecord text has no record type of
// its own: it is split into kCell cells and joined again from them.
constexpr int kCellValue = 37, kCell = 4099, kInsertRec = 4097, kReset = 4098, kDeleteRec = 4100;
constexpr int kRecord = 4101, kAction = 4105, kInsertRows = 4108, kDataColumns = 5;
constexpr int kWordInsertRow = 4, kWordRow = 11, kWordColumn = 12;
constexpr int kStopNormal = 0;  // the error procedures' ordinary stop

// g_grid_cache: one entry per grid.
GRID_CACHE **g_grid_cache = nullptr;
// g_capacity stays 0 until the first grid is added, starts at 8 slots and then doubles. Entries 0
// to g_count - 1 are in use, without gaps.
int32_t g_count = 0, g_capacity = 0;

// Gives the precision for "%.*s" in the trace lines. Long values are cut at 200 characters, and a
// negative length becomes 0 because printf ignores a negative precision and would read on to a
// terminator.
int clip(int32_t n) { return n < 0 ? 0 : (n > 200 ? 200 : static_cast<int>(n)); }

void free_record(GRID_CACHE_PROP *r) {
  if (!r) return;
  for (GRID_CACHE_CELL &cell : r->cells) free(cell.value);
  free(r);
}

// Removes record i of the cache (the order of the rest is kept).
void drop_record(GRID_CACHE *cache, int32_t i) {
  free_record(cache->records[i]);
  // Only pointers move, so pointers to the other records stay valid. For the last record the moved
  // size is 0.
  memmove(&cache->records[i], &cache->records[i + 1],
          static_cast<size_t>(cache->record_count - i - 1) * sizeof(GRID_CACHE_PROP *));
  --cache->record_count;
}

// The new copy is made before the old value is freed, so a failed allocation leaves the cell as it
// was. An empty text still gets a one-byte block: a non-null value of length 0 means known to be
// empty, while a null value means not known.
bool set_cell(GRID_CACHE_CELL *cell, const char *text, int32_t length) {
  if (length < 0) length = 0;
  char *copy = static_cast<char *>(malloc(static_cast<size_t>(length) + 1));
  if (!copy) return false;
  if (length && text) memcpy(copy, text, static_cast<size_t>(length));
  copy[length] = '\0';
  free(cell->value);
  cell->value = copy;
  cell->length = length;
  return true;
}

// A missing control or a missing word reads as 0, which callers take as row 0, column 0 or no
// insertion row.
int64_t word(WCONTROL *c, int n) {
  const int64_t *w = c ? Wctl_prop_word(c, n) : nullptr;
  return w ? *w : 0;
}
void set_word(WCONTROL *c, int n, int64_t v) {
  if (int64_t *w = c ? Wctl_prop_word(c, n) : nullptr) *w = v;
}

// The width of data column X: the boundary at X less the one before it.
int32_t column_width(const GRID_CACHE *cache, int32_t x) {
  // With boundaries 1, 11, 21 column 2 takes boundaries[1] = 11 and boundaries[2] = 21, so its
  // width is 10. Column 3 has no boundary after it and gives 0, which grid_lookup treats as no
  // padding. The limit of 98 keeps both indexes within the 99 boundaries.
  if (x < 1 || x > 98) return 0;
  const int32_t a = cache->boundaries[x - 1], b = cache->boundaries[x];
  return a && b ? b - a : 0;
}

bool cell_type(int type) { return type == kCellValue || type == kCell; }

// The cached cell (X, Y) of a type, or null.
GRID_CACHE_CELL *find_cell(uint32_t h, WCONTROL *c, GRID_CACHE *cache, int type, int32_t x, int32_t y,
                           GRID_CACHE_PROP **record) {
  // The record is handed out even when the wanted cell is empty, so that the checking mode can
  // tell a row with an unknown cell from a row that is not cached at all.
  GRID_CACHE_PROP *r = Athinapp_grid_cache_get_prop(h, c, cache, type, y);
  if (record) *record = r;
  if (!r || x < 0 || x >= GRID_CACHE_CELLS || !r->cells[x].value) return nullptr;
  return &r->cells[x];
}

}  // namespace

namespace thin {

// A line longer than the buffer is cut by vsnprintf. The finished line is passed on through "%s",
// so a percent sign inside a cell value is not taken as a format.
void grid_trace(int level, const char *format, ...) {
  if (Agrid_cache_trace < level) return;
  char line[1024];
  va_list ap;
  va_start(ap, format);
  vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  ATrace(0, 0, "%s", line);
}

// Counts hundredths of a second on a clock that setting the system time does not change. For
// example, 1 s and 250000000 ns give 100 + 25 = 125.
int64_t grid_clock() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 100 + t.tv_nsec / 10000000;
}

void grid_time(const char *what, int64_t since) {
  const int64_t elapsed = grid_clock() - since;
  if (Agrid_cache_trace >= 1 && elapsed > 0)
    ATrace(0, 0, "TIME elapsed for %s: %d [sec*100]", what, static_cast<int>(elapsed));
}

// Asking also settles the mode on the first call, so callers need not call
// Athinapp_grid_cache_enable themselves.
bool grid_cached(const WCONTROL *c) {
  Athinapp_grid_cache_enable();
  return s_gridCacheMode != 0 && c && c->kind == CTL_GRID;
}

int32_t grid_x(WCONTROL *c) { return static_cast<int32_t>(word(c, kWordColumn)); }
int32_t grid_y(WCONTROL *c) { return static_cast<int32_t>(word(c, kWordRow)); }

// Returns 1 only when q has been filled from the cache and no request is needed. In checking mode
// it returns 0 even for a hit and leaves the value in *copy as a heap block, which
// Athinapp_grid_cache_check later compares and frees. *record is set whenever the row has a record
// of the matching type.
int grid_lookup(uint32_t h, WCONTROL *c, CONTROL_PROP *q, GRID_CACHE_PROP **record, char **copy,
                int32_t *copy_length) {
  *record = nullptr;
  *copy = nullptr;
  *copy_length = 0;
  GRID_CACHE *cache = Athinapp_grid_cache_get_handle(h);
  // Without a buffer of the caller's there is nothing to answer into.
  if (!cache || !q->text || q->text_length <= 0) return 0;
  const int32_t x = grid_x(c), y = grid_y(c);
  const int64_t start = grid_clock();
  int hit = 0;
  if (cell_type(q->code)) {
    GRID_CACHE_CELL *cell = find_cell(h, c, cache, q->code, x, y, record);
    if (cell) {
      // The value is padded with blanks to its column but not cut to it; only the caller's buffer
      // cuts. "abc" in a column 10 wide gives wanted = 10: a buffer of 64 receives 3 characters
      // and 7 blanks, a buffer of 6 receives 3 and 3.
      const int32_t width = column_width(cache, x);
      const int32_t wanted = cell->length > width ? cell->length : width;
      const int32_t capacity = q->text_length;
      const int32_t n = wanted < capacity ? wanted : capacity;
      const int32_t copied = cell->length < n ? cell->length : n;
      if (Agrid_cache_check) {
        char *b = static_cast<char *>(malloc(static_cast<size_t>(n) + 1));
        if (b) {
          memcpy(b, cell->value, static_cast<size_t>(copied));
          memset(b + copied, ' ', static_cast<size_t>(n - copied));
          b[n] = '\0';
          *copy = b;
          *copy_length = n;
        }
      } else {
        memcpy(q->text, cell->value, static_cast<size_t>(copied));
        memset(q->text + copied, ' ', static_cast<size_t>(n - copied));
        // On entry text_length is the size of the buffer, from here on the length of the answer.
        // No terminator is written after the text.
        q->text_length = n;
        q->index = 1;
        q->by_name = 0;
        grid_trace(2,
                   "> GET_PROP: Found grid property in cache (H=%u, ptype=%d, X=%d, Y=%d, val=%.*s), skipping request",
                   h, q->code, x, y, clip(n), q->text);
        hit = 1;
      }
    }
  } else if (q->code == kRecord) {
    *record = Athinapp_grid_cache_get_prop(h, c, cache, kCell, y);
    if (Agrid_cache_check) {
      // The row is rebuilt in a scratch buffer of the same size, because the request still goes
      // out in this mode and q must keep the caller's buffer and length.
      CONTROL_PROP scratch = *q;
      scratch.text = static_cast<char *>(malloc(static_cast<size_t>(q->text_length) + 1));
      if (scratch.text && Athinapp_grid_cache_get_record(h, c, cache, y, &scratch)) {
        *copy = scratch.text;
        *copy_length = scratch.text_length;
      } else {
        free(scratch.text);
      }
    } else if (Athinapp_grid_cache_get_record(h, c, cache, y, q)) {
      grid_trace(2,
                 "> GET_PROP: Found grid property in cache (H=%u, ptype=%d, X=%d, Y=%d, val=%.*s), skipping request",
                 h, q->code, x, y, clip(q->text_length), q->text);
      hit = 1;
    }
  }
  grid_time("GET_PROP (get from cache)", start);
  return hit;
}

void grid_event(uint32_t control, int type, int data1, int data2) {
  // Events outside this range are turned away before the control is looked up. Those inside it
  // that have no case below change nothing.
  if (type < 16392 || type > 16424) return;
  WCONTROL *c = control ? Wcontrol_record(control) : nullptr;
  if (!grid_cached(c)) return;
  GRID_CACHE *cache = Athinapp_grid_cache_get_handle(control);
  const int64_t start = grid_clock();
  switch (type) {
    case 16423:  // Msg-Paged-First
    case 16424:  // Msg-Paged-Last
      Athinapp_grid_cache_invalidate(control, cache, -1, -1, -1);
      // A paged list reloads its page from the first row: the cache is
      // marked empty, so rows added next start at 1 again.
      if (cache && ACGetValueBool("ECN_2425", 0)) {
        // With two records added next_row is 3. Without this rule it stays 3 after the event
        // although the records are gone; with it the next record added becomes row 1.
        cache->next_row = 1;
        grid_trace(2, "Athinapp_grid_cache_invalidate: paged list, next row 1 (H=%u)", control);
      }
      break;
    case 16392:  // Msg-Begin-Entry
    case 16393:  // Msg-Finish-Entry: the row and the column of the cell
      // The event carries the row in data1 and the column in data2, while the invalidation takes
      // the column first. An event with 1 and 2 therefore empties column 2 of row 1, for both cell
      // types.
      Athinapp_grid_cache_invalidate(control, cache, data2, data1, -1);
      break;
    case 16395:  // Msg-Goto-Cell
    case 16396:  // Msg-Goto-Cell-Mouse
      // Nothing is dropped here. The words are moved because later gets and sets find their cell
      // through them, by way of grid_x and grid_y.
      set_word(c, kWordRow, data1);
      set_word(c, kWordColumn, data2);
      break;
    default:
      break;
  }
  grid_time("QUEUE_EVENT (invalidate cache)", start);
}

// Pointers obtained from Athinapp_grid_cache_get_handle are dead after this. The mode becomes
// undecided, so the next use reads the settings again, but a display host type already stored in
// Apg_zakthin_type is kept.
void grid_cache_reset() {
  for (int32_t i = 0; i < g_count; ++i) {
    GRID_CACHE *cache = g_grid_cache[i];
    for (int32_t k = 0; k < cache->record_count; ++k) free_record(cache->records[k]);
    free(cache->records);
    free(cache);
  }
  free(g_grid_cache);
  g_grid_cache = nullptr;
  g_count = g_capacity = 0;
  s_gridCacheMode = -1;
}

}  // namespace thin

using thin::grid_trace;

void Athinapp_grid_cache_enable(void) {
  // The decision is made once. A later change of either setting has no effect until
  // grid_cache_reset.
  if (s_gridCacheMode != -1) return;
  int rendering;
  // The symbol is weak: its address is null when nothing in the process defines it, so the address
  // has to be tested before the value is read.
  if (&Apg_zakthin_type && Apg_zakthin_type >= 0) {
    rendering = Apg_zakthin_type;
  } else {
    const char *type = ACGetValueRaw("PG_ZAKTHIN_TYPE", 0);
    rendering = type && strcasecmp(type, "rendering") == 0 ? 1 : 0;
    // The answer is shared with the runtime, which then finds a value other than -1 and agrees
    // with the cache on the display host.
    if (&Apg_zakthin_type) Apg_zakthin_type = rendering;
  }
  s_gridCacheMode = rendering ? ACGetValueShort("ORX_GRID_CACHE", 0) : 0;
}

void Athinapp_grid_cache_hcreate(uint32_t handle) {
  // A second call for the same handle keeps the existing cache and its contents, so there is at
  // most one entry per handle.
  if (Athinapp_grid_cache_get_handle(handle)) return;
  if (!g_grid_cache) {
    g_grid_cache = static_cast<GRID_CACHE **>(calloc(8, sizeof(GRID_CACHE *)));
    if (!g_grid_cache) {
      grid_trace(0, "Athinapp_grid_cache_hcreate: Can't initialize g_grid_cache: not enough memory");
      return;
    }
    g_capacity = 8;
  }
  GRID_CACHE *cache = static_cast<GRID_CACHE *>(calloc(1, sizeof(GRID_CACHE)));
  if (!cache) {
    grid_trace(0, "Athinapp_grid_cache_hcreate: Can't initialize grid_prop_cache for handle %u: not enough memory",
               handle);
    return;
  }
  cache->records = static_cast<GRID_CACHE_PROP **>(calloc(16, sizeof(GRID_CACHE_PROP *)));
  if (!cache->records) {
    grid_trace(0, "Athinapp_grid_cache_hcreate: Can't initialize item->grid_prop list for handle %u: not enough memory",
               handle);
    free(cache);
    return;
  }
  // The capacity must not be 0, because Athinapp_grid_cache_add_prop grows the list by doubling
  // it.
  cache->record_capacity = 16;
  cache->handle = handle;
  cache->next_row = 1;
  // Room is made before the entry is stored. If realloc fails the old table is still valid, so the
  // new cache alone is given up and the other grids keep theirs.
  if (g_count == g_capacity) {
    auto *grown = static_cast<GRID_CACHE **>(realloc(g_grid_cache, 2 * static_cast<size_t>(g_capacity) * sizeof(GRID_CACHE *)));
    if (!grown) {
      grid_trace(0, "Athinapp_grid_cache_hcreate: Can't append cdata to g_grid_cache");
      free(cache->records);
      free(cache);
      return;
    }
    g_grid_cache = grown;
    g_capacity *= 2;
  }
  g_grid_cache[g_count++] = cache;
  grid_trace(2, "Athinapp_grid_cache_hcreate: new handle (%u) added to g_grid_cache", handle);
}

void Athinapp_grid_cache_hremove(uint32_t handle) {
  for (int32_t i = 0; i < g_count; ++i) {
    GRID_CACHE *cache = g_grid_cache[i];
    if (cache->handle != handle) continue;
    grid_trace(2, "Athinapp_grid_cache_hremove: destroying all prop linked to handle %u", handle);
    for (int32_t k = 0; k < cache->record_count; ++k) free_record(cache->records[k]);
    free(cache->records);
    free(cache);
    // Closes the gap and keeps the order. The table itself stays allocated, even when its last
    // entry goes, and is used again by the next grid.
    memmove(&g_grid_cache[i], &g_grid_cache[i + 1], static_cast<size_t>(g_count - i - 1) * sizeof(GRID_CACHE *));
    --g_count;
    grid_trace(2, "Athinapp_grid_cache_hremove: handle %u destroyed", handle);
    return;
  }
}

// Null means that the grid is not cached. A pointer found here survives growth of the table, since
// the table holds pointers, and is valid until Athinapp_grid_cache_hremove or grid_cache_reset.
GRID_CACHE *Athinapp_grid_cache_get_handle(uint32_t handle) {
  for (int32_t i = 0; i < g_count; ++i)
    if (g_grid_cache[i]->handle == handle) return g_grid_cache[i];
  return nullptr;
}

// Type and row together are the key of a record, so one row can have two records: one of type 37
// and one of type 4099.
int Athinapp_grid_cache_prop_compare(const GRID_CACHE_PROP *record, int32_t type, int32_t row) {
  return record && record->type == type && record->row == row;
}

GRID_CACHE_PROP *Athinapp_grid_cache_get_prop(uint32_t, void *, GRID_CACHE *cache, int32_t type, int32_t row) {
  if (!cache) return nullptr;
  for (int32_t i = 0; i < cache->record_count; ++i)
    if (Athinapp_grid_cache_prop_compare(cache->records[i], type, row)) return cache->records[i];
  return nullptr;
}

GRID_CACHE_PROP *Athinapp_grid_cache_add_prop(GRID_CACHE *cache, const CONTROL_PROP *property, int32_t column,
                                              int32_t row) {
  // This does not look for an existing record of the same type and row. Callers must have tried
  // Athinapp_grid_cache_get_prop first, otherwise the row would get a second record that lookups
  // do not reach.
  if (!cache || !property || column < 0 || column >= GRID_CACHE_CELLS) return nullptr;
  if (cache->record_count == cache->record_capacity) {
    auto *grown = static_cast<GRID_CACHE_PROP **>(
        realloc(cache->records, 2 * static_cast<size_t>(cache->record_capacity) * sizeof(GRID_CACHE_PROP *)));
    if (!grown) return nullptr;
    cache->records = grown;
    cache->record_capacity *= 2;
  }
  auto *r = static_cast<GRID_CACHE_PROP *>(calloc(1, sizeof(GRID_CACHE_PROP)));
  if (!r) return nullptr;
  // Records are kept as 4099 cells.
  r->type = property->code == kCellValue ? kCellValue : kCell;
  r->row = row;
  if (!set_cell(&r->cells[column], property->text, property->text ? property->text_length : 0)) {
    // No cell has a value yet, so freeing the record alone is enough.
    free(r);
    return nullptr;
  }
  cache->records[cache->record_count++] = r;
  grid_trace(2, "Athinapp_grid_cache_add_prop: added property (H=%u, ptype=%d, X=%d, Y=%d, val=%.*s, valptr=%p)",
             cache->handle, r->type, column, row, clip(r->cells[column].length), r->cells[column].value,
             static_cast<void *>(r->cells[column].value));
  return r;
}

int Athinapp_grid_cache_update_prop(GRID_CACHE *cache, GRID_CACHE_PROP *record, const char *text, int32_t length,
                                    int32_t column, int32_t row) {
  // The row serves the trace only; the record already decides where the text goes. On a result of
  // 0 the cell keeps its former value.
  if (!cache || !record || column < 0 || column >= GRID_CACHE_CELLS) return 0;
  if (!set_cell(&record->cells[column], text, length)) return 0;
  grid_trace(2, "Athinapp_grid_cache_update_prop: updated property (H=%u, ptype=%d, X=%d, Y=%d, val=%.*s, valptr=%p)",
             cache->handle, record->type, column, row, clip(record->cells[column].length), record->cells[column].value,
             static_cast<void *>(record->cells[column].value));
  return 1;
}

void Athinapp_grid_cache_setDataColumns(GRID_CACHE *cache, const CONTROL_PROP *property) {
  // Boundaries arrive one per call and are kept in the order of arrival; the number 0 clears them
  // all, and those beyond the table's size are dropped. Cells already cached are not split again
  // when the boundaries change.
  if (!cache || !property) return;
  if (property->number == 0) {
    memset(cache->boundaries, 0, sizeof cache->boundaries);
    cache->boundary_count = 0;
    return;
  }
  if (cache->boundary_count >= GRID_CACHE_BOUNDARIES) return;
  cache->boundaries[cache->boundary_count++] = static_cast<int16_t>(property->number);
}

void Athinapp_grid_cache_split_rec(uint32_t handle, void *control, GRID_CACHE *cache, int32_t row,
                                   const CONTROL_PROP *property) {
  if (!cache || !property) return;
  const char *text = property->text;
  const int32_t length = text && property->text_length > 0 ? property->text_length : 0;
  GRID_CACHE_PROP *record = nullptr;
  bool cut = false;
  // One piece [from, from + n) of the text into column `column`, both
  // bounded by the text; the first piece makes the row's record.
  auto store = [&](int32_t column, int32_t from, int32_t n) {
    // A text that reaches past the last cell cannot be held completely. The row is marked, and
    // Athinapp_grid_cache_get_record then refuses to rebuild it.
    if (column >= GRID_CACHE_CELLS) {
      cut = true;
      return;
    }
    if (from < 0) from = 0;
    if (from > length) from = length;
    if (n < 0) n = 0;
    if (n > length - from) n = length - from;
    // The lookup is needed until a record is known; later pieces reuse the pointer, which stays
    // valid when the cache's list grows because the list holds pointers.
    if (!record) record = Athinapp_grid_cache_get_prop(handle, control, cache, kCell, row);
    if (!record) {
      CONTROL_PROP piece{};
      piece.code = kCell;
      piece.text = const_cast<char *>(text ? text + from : nullptr);
      piece.text_length = n;
      record = Athinapp_grid_cache_add_prop(cache, &piece, column, row);
    } else {
      Athinapp_grid_cache_update_prop(cache, record, text ? text + from : nullptr, n, column, row);
    }
  };
  // Position is the 1-based start of the current piece. With boundaries 1 and 11 and the text
  // "0123456789abc", boundary 11 stores offset 0, length 10 in column 1, and the rest, 13 - 11 + 1
  // = 3 characters from offset 10, goes to column 2. Without boundaries the whole text lands in
  // column 1.
  int32_t position = 1, column = 1;
  for (int32_t i = 0; i < cache->boundary_count; ++i) {
    const int32_t b = cache->boundaries[i];
    // A boundary of 1 starts the first column and ends none. Taking it as an end would store an
    // empty piece in column 1 and push the others one column on.
    if (b == 1) continue;
    store(column, position - 1, b - position);
    ++column;
    position = b;
  }
  const int32_t rest = length - position + 1;
  if (rest > 0) store(column, position - 1, rest);
  if (record && cut) record->cut = 1;
}

int Athinapp_grid_cache_get_record(uint32_t handle, void *control, GRID_CACHE *cache, int32_t row,
                                   CONTROL_PROP *output) {
  if (!cache || !output || !output->text || output->text_length <= 0) return 0;
  GRID_CACHE_PROP *r = Athinapp_grid_cache_get_prop(handle, control, cache, kCell, row);
  // Without boundaries the number of columns is not known, so a row is not rebuilt even if column
  // 1 holds its whole text.
  if (!r || r->cut || cache->boundary_count < 1) return 0;
  const int32_t last = cache->boundary_count < GRID_CACHE_CELLS - 1 ? cache->boundary_count : GRID_CACHE_CELLS - 1;
  // The columns are checked before anything is written: a miss must leave the output untouched,
  // since grid_lookup passes the caller's own property, which is then still to be requested.
  for (int32_t x = 1; x <= last; ++x)
    if (!r->cells[x].value) return 0;
  const int32_t capacity = output->text_length;
  int32_t at = 0;
  for (int32_t x = 1; x <= last && at < capacity; ++x) {
    // The last piece is cut to what is left of the buffer: "0123456789" and "abc" into 8 bytes
    // give "01234567", and the loop ends before column 2.
    int32_t n = r->cells[x].length;
    if (n > capacity - at) n = capacity - at;
    memcpy(output->text + at, r->cells[x].value, static_cast<size_t>(n));
    at += n;
  }
  output->index = 1;
  output->by_name = 0;
  output->text_length = at;
  return 1;
}

void Athinapp_grid_cache_shift_row(uint32_t handle, GRID_CACHE *cache, int32_t from_row, int32_t delta, int32_t type) {
  // Only the row numbers change; cells and list order stay. The row from_row itself moves too, and
  // a type of -1 means both types. With a negative delta the caller must first have removed the
  // rows that would be run over.
  if (!cache) return;
  for (int32_t i = 0; i < cache->record_count; ++i) {
    GRID_CACHE_PROP *r = cache->records[i];
    if (r->row < from_row || (type != -1 && r->type != type)) continue;
    grid_trace(2, "Athinapp_grid_cache_shift_row: shifting grid cache row (H=%u, ptype=%d, X=*, Y=%d)", handle, r->type,
               r->row);
    r->row += delta;
  }
}

void Athinapp_grid_cache_invalidate(uint32_t handle, GRID_CACHE *cache, int32_t column, int32_t row, int32_t type) {
  // A value of -1 stands for every column, row or type. Without a column whole records are
  // dropped; with one only that cell is emptied and the rest of the row stays known. Neither
  // next_row nor the boundaries are touched, so callers set next_row themselves.
  if (!cache) return;
  if (column == -1 && row == -1 && type == -1) {
    grid_trace(2, "Athinapp_grid_cache_invalidate (ALL X,Y)");
    while (cache->record_count > 0) drop_record(cache, cache->record_count - 1);
    return;
  }
  if (column == -1) {
    grid_trace(2, "Athinapp_grid_cache_invalidate (ROW=%d)", row);
    // Runs backwards because drop_record moves the later entries down by one; going forwards would
    // skip the entry after each dropped one.
    for (int32_t i = cache->record_count - 1; i >= 0; --i) {
      const GRID_CACHE_PROP *r = cache->records[i];
      if ((row == -1 || r->row == row) && (type == -1 || r->type == type)) drop_record(cache, i);
    }
    return;
  }
  if (column < 0 || column >= GRID_CACHE_CELLS) return;
  for (int32_t i = 0; i < cache->record_count; ++i) {
    GRID_CACHE_PROP *r = cache->records[i];
    if ((row != -1 && r->row != row) || (type != -1 && r->type != type)) continue;
    GRID_CACHE_CELL &cell = r->cells[column];
    grid_trace(2, "Athinapp_grid_cache_invalidate: Invalidating grid cache element (H=%u, ptype=%d, X=%d, Y=%d) value=%.*s",
               handle, r->type, column, r->row, clip(cell.value ? cell.length : 0), cell.value ? cell.value : "");
    free(cell.value);
    cell.value = nullptr;
    cell.length = 0;
  }
}

void Athinapp_grid_cache_new_entry(uint32_t handle, void *control, int operation, const CONTROL_PROP *property) {
  // The control's row and column words must already name the cell that the property belongs to.
  // The operation is used for the trace only.
  GRID_CACHE *cache = Athinapp_grid_cache_get_handle(handle);
  if (!cache) {
    grid_trace(0, "Athinapp_grid_cache_new_entry: ERROR handle NOT found in grid_cache!");
    return;
  }
  if (!property) return;
  WCONTROL *c = static_cast<WCONTROL *>(control);
  const int32_t x = thin::grid_x(c), y = thin::grid_y(c);
  const int32_t number = static_cast<int32_t>(property->number);
  switch (property->code) {
    case kDataColumns:
      Athinapp_grid_cache_setDataColumns(cache, property);
      break;
    case kCellValue:
    case kCell: {
      if (x < 0 || x >= GRID_CACHE_CELLS) break;
      const char *text = property->text;
      const int32_t length = text && property->text_length > 0 ? property->text_length : 0;
      GRID_CACHE_PROP *r = Athinapp_grid_cache_get_prop(handle, control, cache, property->code, y);
      if (r) {
        GRID_CACHE_CELL &cell = r->cells[x];
        // An unchanged value keeps its block. The test for length 0 comes before memcmp because
        // the text may then be null.
        if (cell.value && cell.length == length && (length == 0 || memcmp(cell.value, text, static_cast<size_t>(length)) == 0)) {
          grid_trace(2,
                     "Athinapp_grid_cache_new_entry: METHOD=%d grid property ALREADY in cache (H=%u, ptype=%d, X=%d, "
                     "Y=%d, val=%.*s), current val=%.*s",
                     operation, handle, property->code, x, y, clip(length), text ? text : "", clip(cell.length),
                     cell.value);
          break;
        }
        Athinapp_grid_cache_update_prop(cache, r, text, length, x, y);
      } else {
        CONTROL_PROP value = *property;
        value.text_length = length;
        Athinapp_grid_cache_add_prop(cache, &value, x, y);
      }
      // next_row is the row that an appended record will get: a cell stored in row 5 of an empty
      // grid makes it 6.
      if (y >= cache->next_row) cache->next_row = y + 1;
      break;
    }
    case kInsertRec: {
      const int32_t insert = static_cast<int32_t>(word(c, kWordInsertRow));
      int32_t row;
      if (insert > 0) {
        // Shifting comes before the split, which would otherwise find the old record of that row
        // and overwrite its cells. With rows 1 to 4 and insertion row 3, rows 3 and 4 become 4 and
        // 5, the new record is row 3 and next_row goes from 5 to 6.
        Athinapp_grid_cache_shift_row(handle, cache, insert, 1, -1);
        // The insertion row counts for one insertion; once it is 0 the next record is appended.
        set_word(c, kWordInsertRow, 0);
        row = insert;
      } else {
        row = cache->next_row;
      }
      Athinapp_grid_cache_split_rec(handle, control, cache, row, property);
      if (row < cache->next_row) ++cache->next_row;
      else cache->next_row = row + 1;
      break;
    }
    case kReset:
      // The data-column boundaries survive a reset, so records added afterwards are split as
      // before.
      Athinapp_grid_cache_invalidate(handle, cache, -1, -1, -1);
      cache->next_row = 1;
      break;
    case kDeleteRec:
      // The deleted row goes first and the rows below move up afterwards. In the other order the
      // row below would take the deleted number and be dropped with it.
      Athinapp_grid_cache_invalidate(handle, cache, -1, number, -1);
      Athinapp_grid_cache_shift_row(handle, cache, number + 1, -1, -1);
      // The floor of 1 keeps the first row right when a row is deleted from an empty grid.
      cache->next_row = cache->next_row > 1 ? cache->next_row - 1 : 1;
      break;
    case kRecord:
      // Both types of the row are dropped before the split. Otherwise a shorter record would leave
      // old cells in columns it does not reach, and a mark for a cut row would stay set.
      Athinapp_grid_cache_invalidate(handle, cache, -1, y, -1);
      Athinapp_grid_cache_split_rec(handle, control, cache, y, property);
      if (y >= cache->next_row) cache->next_row = y + 1;
      break;
    case kAction:
      Athinapp_grid_cache_invalidate(handle, cache, -1, -1, -1);
      cache->next_row = 1;
      grid_trace(2, "Athinapp_grid_cache_new_entry: Set Grp_ACTION, cache invalidated for H=%u", handle);
      break;
    case kInsertRows: {
      const int32_t insert = static_cast<int32_t>(word(c, kWordInsertRow));
      if (insert > 0) {
        // The new rows get no records, so reading them is a miss. Three rows inserted at row 2
        // move a cached row 2 to row 5, and next_row goes from 5 to 8. Without an insertion row
        // only next_row changes.
        Athinapp_grid_cache_shift_row(handle, cache, insert, number, -1);
        set_word(c, kWordInsertRow, 0);
      }
      cache->next_row += number;
      break;
    }
    default:
      break;
  }
}

void Athinapp_grid_cache_check(uint32_t handle, GRID_CACHE_PROP *record, const CONTROL_PROP *received, char *cached,
                               int32_t cached_length, int32_t type, int32_t column, int32_t row) {
  // Takes over the cached block, which may be null, and frees it at the end. The received text is
  // handled by its length, with a missing text counted as empty.
  const char *text = received && received->text ? received->text : "";
  const int32_t length = received && received->text && received->text_length > 0 ? received->text_length : 0;
  const bool known = type == kCellValue || type == kCell || type == kRecord;
  if (!known) {
    ATrace(0, 0, "Athinapp_grid_cache_check: H=%u ANOTHER_PROP type = %d", handle, type);
  } else if (record && !cached) {
    // A record without the asked cell (or a row that could not be rebuilt).
    if (type == kRecord)
      ATrace(0, 0, "Athinapp_grid_cache_check: (%d) H=%u NOT_FOUND, text = '%.*s'", type, handle, clip(length), text);
  } else if (cached) {
    // Only the received length is compared, because the cached copy may be padded to its column:
    // "abc" and 7 blanks match a received "abc". A received text longer than the cached one is a
    // mismatch.
    const bool same = cached_length >= length && memcmp(cached, text, static_cast<size_t>(length)) == 0;
    if (same) {
      ATrace(0, 0, "Athinapp_grid_cache_check: (%d) H=%u (X=%d, Y=%d) FOUND text = '%.*s' [c.len=%u, i.len=%u]", type,
             handle, column, row, clip(length), text, static_cast<unsigned>(cached_length),
             static_cast<unsigned>(length));
    } else {
      ATrace(0, 0, "Athinapp_grid_cache_check: (%d) H=%u (X=%d, Y=%d) ERROR '%.*s' != '%.*s' [c.len=%u, i.len=%u]",
             type, handle, column, row, clip(cached_length), cached, clip(length), text,
             static_cast<unsigned>(cached_length), static_cast<unsigned>(length));
      if (Agrid_cache_haltonerr && call_error_proceduresFunc) {
        // The message text may come from the message file: it is formatted
        // by position, never used as a printf format.
        const std::string a = std::to_string(type), b = std::to_string(column), d = std::to_string(row);
        // Both strings are built from their lengths, since a rebuilt record has no terminator
        // after its text.
        const std::string e(cached, static_cast<size_t>(cached_length)), f(text, static_cast<size_t>(length));
        const std::string g = std::to_string(static_cast<long>(getpid()));
        char message[A_MESSAGE_BUFFER];
        msprintf(message,
                 message_get(2056, 0,
                             "Grid cache data mismatch Prop.Type (%1) (X,Y)=%2,%3 cached_value=%4 get_value=%5\n"
                             "PID=%6\n"),
                 6, a.c_str(), b.c_str(), d.c_str(), e.c_str(), f.c_str(), g.c_str());
        using F = void (*)(int, int, const char *, ...);
        // The registered pointer is cast to the variadic type it is called with. Passing the
        // message through "%s" keeps a percent sign in a cell value as plain text.
        reinterpret_cast<F>(call_error_proceduresFunc)(255, kStopNormal, "%s", message);
      }
    }
  } else {
    ATrace(0, 0, "Athinapp_grid_cache_check: (%d) H=%u NOT_FOUND, text = '%.*s'", type, handle, clip(length), text);
  }
  free(cached);
}
