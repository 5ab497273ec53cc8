// The CBL_ screen-buffer routines: a program reads and writes the cells of
// the screen directly, through a copy of the whole screen map taken for
// each call. Direct routines: every argument is an address, the result
// (1 done, 0 nothing done) becomes RETURN-CODE.
#include <stdint.h>
#include <string.h>

#include <initializer_list>

#include "kelmo/alloc.h"
#include "runtime/lib/routines.h"
#include "zakterm/canvas.h"
#include "zakterm/output.h"
#include "zakterm/scrinit.h"
#include "zakterm/termbase.h"
#include "zakterm/uivars.h"

namespace {

constexpr char kTag[] = "runtime/stdlib.c";
using Bytes = unsigned char *;

Bytes bytes(long address) { return reinterpret_cast<Bytes>(address); }

// The two outputs are written only on success; a terminal that cannot be read or reports no rows
// or columns gives 0, and callers stop there.
int rows_and_columns(int *rows, int *columns) {
  WTERMINAL t = {};
  if (!w_terminal(&t) || t.rows <= 0 || t.columns <= 0) return 0;
  *rows = t.rows;
  *columns = t.columns;
  return 1;
}

// Length items are two bytes, high byte first, whatever the machine's byte order: 0x01 0x2C is
// 300, and the largest length is 65535.
unsigned length_of(Bytes p) { return static_cast<unsigned>(p[0]) << 8 | p[1]; }
void set_length(Bytes p, unsigned n) {
  p[0] = static_cast<unsigned char>(n >> 8);
  p[1] = static_cast<unsigned char>(n);
}

// The whole screen's cells and attributes for one call; freed with it.
struct ScreenMap {
  // A map is used in the order take, index, then put if cells were changed. Cells lie row after
  // row, so a run of cells simply continues on the next row.
  int rows = 0, columns = 0, size = 0;
  int64_t *cells = nullptr;
  unsigned char *attrs = nullptr;
  ScreenMap() = default;
  // The destructor frees both arrays, so a copy of the struct would free them a second time.
  ScreenMap(const ScreenMap &) = delete;
  ScreenMap &operator=(const ScreenMap &) = delete;
  // Runs on the callers' early returns too, and copes with a map for which just one of the two
  // arrays was allocated.
  ~ScreenMap() {
    if (cells) Afree(cells, kTag, __LINE__, nullptr);
    if (attrs) Afree(attrs, kTag, __LINE__, nullptr);
  }
  // The write flag merely picks the labels of the allocations. The screen is read in both cases,
  // because put sends back every cell and the ones a call does not change must hold their present
  // contents.
  bool take(bool write) {
    if (!rows_and_columns(&rows, &columns)) return false;
    // Counted in cells: 24 rows of 80 columns give 1920, which takes 15360 bytes for the cells at
    // 8 bytes each and 1920 bytes for the attributes.
    size = rows * columns;
    const char *what = write ? "temp screen buffer" : "Temp screen data buffer";
    cells = static_cast<int64_t *>(Amalloc(static_cast<unsigned>(size) * 8, 0, kTag, __LINE__, what, nullptr));
    attrs = static_cast<unsigned char *>(
        Amalloc(static_cast<unsigned>(size), 0, kTag, __LINE__, write ? what : "Temp screen attr buffer", nullptr));
    if (!cells || !attrs) return false;
    wb_get_map(cells, attrs, 0, 0, columns, rows);
    return true;
  }
  // Needs a successful take before it. The whole map goes back to the screen, not just the changed
  // run.
  void put() {
    wb_set_map(cells, attrs, 0, 0, columns, rows);
    w_flush(1);
  }
  // The cell index of a position (row, column as signed bytes); -1 for a
  // position outside the screen (a column from 128 on reads as negative).
  int index(Bytes position) const {
    const int row = static_cast<signed char>(position[0]);
    const int column = static_cast<signed char>(position[1]);
    // With 80 columns, row 2 and column 5 give 2 * 80 + 5 = 165. Row 0 and rows that read as
    // negative give a cell of the first row.
    if (column < 0 || column >= columns || row >= rows) return -1;
    return row < 1 ? column : row * columns + column;
  }
};

// Cells written before the first window exists would be lost when it is
// made, so the window is made first.
bool usable(std::initializer_list<long> addresses) {
  // With an application host present the routines that ask here do nothing and return 0, before
  // any address is read.
  if (*Aui_w_application_host()) return false;
  for (long a : addresses)
    if (!a) return false;
  w_canvas(CANVAS_INSURE_EXISTS, nullptr, nullptr);
  return true;
}

enum Part { kChars = 1, kAttrs = 2 };

// The parts bits say which buffers take part; an address of 0 is refused just for a part that was
// asked for, so the wrappers can pass 0 for the other one.
long read_cells(long position, long chars, long attrs, long length, int parts) {
  if (!usable({position, length}) || ((parts & kChars) && !chars) || ((parts & kAttrs) && !attrs)) return 0;
  const unsigned n = length_of(bytes(length));
  if (!n) return 0;
  ScreenMap m;
  if (!m.take(false)) return 0;
  const int start = m.index(bytes(position));
  if (start < 0) return 0;
  unsigned done = 0;
  // Reading stops at the last cell of the screen. On a 1920-cell screen, start 1915 with length 10
  // copies 5 cells.
  for (; done < n && start + static_cast<int>(done) < m.size; ++done) {
    if (parts & kChars) bytes(chars)[done] = static_cast<unsigned char>(m.cells[start + done]);
    if (parts & kAttrs) bytes(attrs)[done] = m.attrs[start + done];
  }
  // The program learns of a shortened read from its own length item, which becomes 5 in that case;
  // a full read leaves the item untouched.
  if (done < n) set_length(bytes(length), done);
  return 1;
}

// Writes from buffers (chars, attrs) or with one byte each (fill_char,
// fill_attr: the addresses of single bytes); signed widening for bytes
// copied from buffers, unsigned for fills.
long write_cells(long position, long chars, long attrs, long length, int parts, bool fill_char, bool fill_attr) {
  if (!usable({position, length}) || ((parts & kChars) && !chars) || ((parts & kAttrs) && !attrs)) return 0;
  const unsigned n = length_of(bytes(length));
  if (!n) return 0;
  ScreenMap m;
  // Taken before the position is checked, since index needs the screen's size; on a bad position
  // the destructor frees the map and the screen stays as it was.
  if (!m.take(true)) return 0;
  const int start = m.index(bytes(position));
  if (start < 0) return 0;
  // A run past the last cell is cut there, as in read_cells, but the length item is not changed.
  for (unsigned i = 0; i < n && start + static_cast<int>(i) < m.size; ++i) {
    if (parts & kChars) {
      const unsigned char b = bytes(chars)[fill_char ? 0 : i];
      // A byte 0xE9 from a buffer is stored as -23, while the same byte as a fill is stored as
      // 233.
      m.cells[start + i] = fill_char ? static_cast<int64_t>(b) : static_cast<int64_t>(static_cast<signed char>(b));
    }
    // With kAttrs not set, the attributes taken with the map go back unchanged, so new characters
    // appear in the colours already there.
    if (parts & kAttrs) m.attrs[start + i] = bytes(attrs)[fill_attr ? 0 : i];
  }
  m.put();
  return 1;
}

}  // namespace

long cbl_read_scr_chars(long position, long chars, long length) { return read_cells(position, chars, 0, length, kChars); }
long cbl_read_scr_attrs(long position, long attrs, long length) { return read_cells(position, 0, attrs, length, kAttrs); }
long cbl_read_scr_chattrs(long position, long chars, long attrs, long length) {
  return read_cells(position, chars, attrs, length, kChars | kAttrs);
}
long cbl_write_scr_chars(long position, long chars, long length) {
  return write_cells(position, chars, 0, length, kChars, false, false);
}
long cbl_write_scr_attrs(long position, long attrs, long length) {
  return write_cells(position, 0, attrs, length, kAttrs, false, false);
}
long cbl_write_scr_chattrs(long position, long chars, long attrs, long length) {
  return write_cells(position, chars, attrs, length, kChars | kAttrs, false, false);
}
// The characters come from a buffer of the given length, while the single attribute byte is
// repeated for every cell written.
long cbl_write_scr_chars_attr(long position, long chars, long attr, long length) {
  return write_cells(position, chars, attr, length, kChars | kAttrs, false, true);
}
long cbl_write_scr_n_char(long position, long character, long length) {
  return write_cells(position, character, 0, length, kChars, true, false);
}
long cbl_write_scr_n_attr(long position, long attr, long length) {
  return write_cells(position, 0, attr, length, kAttrs, false, true);
}
long cbl_write_scr_n_chattr(long position, long character, long attr, long length) {
  return write_cells(position, character, attr, length, kChars | kAttrs, true, true);
}

// Exchanges the program's buffers with the screen from the position on: the old cells end up in
// chars and attrs, the former buffer contents on the screen. All four addresses are needed.
long cbl_swap_scr_chattrs(long position, long chars, long attrs, long length) {
  if (!usable({position, chars, attrs, length})) return 0;
  const unsigned n = length_of(bytes(length));
  if (!n) return 0;
  ScreenMap m;
  if (!m.take(false)) return 0;
  const int start = m.index(bytes(position));
  if (start < 0) return 0;
  // The old cells are collected here first, so the program's buffers change only after the loop
  // has read them, and neither buffers nor screen change when an allocation fails.
  unsigned char *old_chars = static_cast<unsigned char *>(Amalloc(n, 0, kTag, __LINE__, "Temp screen data buffer", nullptr));
  unsigned char *old_attrs = static_cast<unsigned char *>(Amalloc(n, 0, kTag, __LINE__, "Temp screen data buffer", nullptr));
  long result = 0;
  if (old_chars && old_attrs) {
    unsigned done = 0;
    for (; done < n && start + static_cast<int>(done) < m.size; ++done) {
      old_chars[done] = static_cast<unsigned char>(m.cells[start + done]);
      old_attrs[done] = m.attrs[start + done];
      m.cells[start + done] = static_cast<signed char>(bytes(chars)[done]);
      m.attrs[start + done] = bytes(attrs)[done];
    }
    // When the screen ends early, just the exchanged bytes are copied back; the rest of both
    // buffers keeps its contents and the length item tells how many were exchanged.
    if (done < n) set_length(bytes(length), done);
    memcpy(bytes(chars), old_chars, done);
    memcpy(bytes(attrs), old_attrs, done);
    m.put();
    result = 1;
  }
  if (old_chars) Afree(old_chars, kTag, __LINE__, nullptr);
  if (old_attrs) Afree(old_attrs, kTag, __LINE__, nullptr);
  return result;
}

// Writes text at the cursor, scrolling the screen up when it would run past the end, and leaves
// the cursor behind the text.
long cbl_write_scr_tty(long chars, long length) {
  if (!usable({chars, length})) return 0;
  unsigned n = length_of(bytes(length));
  if (!n) return 0;
  int rows = 0, columns = 0;
  if (!rows_and_columns(&rows, &columns)) return 0;
  const int size = rows * columns;
  const unsigned char *text = bytes(chars);
  // A text longer than the screen leaves only its last screenful.
  if (static_cast<int>(n) > size) {
    // On a 1920-cell screen, 2000 bytes of text lose their first 80.
    text += n - static_cast<unsigned>(size);
    n = static_cast<unsigned>(size);
  }
  int line = 0, column = 0;
  w_here(&line, &column);
  // A cursor outside the screen is brought back before it is turned into a cell index: to column
  // 0, or to the last row.
  if (column < 0 || column >= columns) column = 0;
  if (line < 0 || line >= rows) line = rows - 1;
  int start = line < 1 ? column : line * columns + column;
  if (start + static_cast<int>(n) > size) {
    // On 24 by 80, start 1900 with 30 bytes runs 10 cells over, so 10 / 80 + 1 = 1 line is
    // scrolled and start becomes 1820, the same column one row higher.
    for (int k = (start + static_cast<int>(n) - size) / columns + 1; k > 0; --k) {
      w_scl_up();
      start -= columns;
    }
    // A full screenful started at cell 5 scrolls one line and would start at -75; it begins at the
    // top left cell instead.
    if (start < 0) start = 0;
  }
  // Taken after the scrolling: a map from before it would put the unscrolled lines back on the
  // screen.
  ScreenMap m;
  if (!m.take(true)) return 0;
  for (unsigned i = 0; i < n && start + static_cast<int>(i) < m.size; ++i)
    m.cells[start + i] = static_cast<signed char>(text[i]);
  // The flush is left until the cursor has moved, so put, which flushes at once, is not used here.
  wb_set_map(m.cells, m.attrs, 0, 0, m.columns, m.rows);
  const int end = start + static_cast<int>(n);
  // In the example above the text ends at 1850, which is row 23, column 10.
  w_goto(end / columns, end % columns);
  w_flush(1);
  return 1;
}

long cbl_clear_scr(long character, long attr) {
  if (!usable({character, attr})) return 0;
  const unsigned char c = bytes(character)[0], a = bytes(attr)[0];
  // A blank fill with a blank attribute is left to the terminal layer's own clear and needs no
  // map.
  if (c == ' ' && a == ' ') {
    w_clear2(32);
    return 1;
  }
  ScreenMap m;
  if (!m.take(false)) return 0;
  for (int i = 0; i < m.size; ++i) {
    m.cells[i] = c;
    m.attrs[i] = a;
  }
  m.put();
  return 1;
}

long cbl_get_csr_pos(long position) {
  if (!position) return 0;
  int line = 0, column = 0;
  w_here(&line, &column);
  bytes(position)[0] = static_cast<unsigned char>(line);
  bytes(position)[1] = static_cast<unsigned char>(column);
  return 1;
}

// Both bytes are read as signed, just as index reads a position; the window is not created first
// here.
long cbl_set_csr_pos(long position) {
  if (!position) return 0;
  w_goto(static_cast<signed char>(bytes(position)[0]), static_cast<signed char>(bytes(position)[1]));
  return 1;
}

long cbl_get_scr_size(long rows, long columns) {
  if (!rows || !columns) return 0;
  int r = 0, c = 0;
  if (!rows_and_columns(&r, &c)) return 0;
  // Each size is stored in a single byte, so 132 columns appear as 0x84.
  bytes(rows)[0] = static_cast<unsigned char>(r);
  bytes(columns)[0] = static_cast<unsigned char>(c);
  return 1;
}
