// The character-mode furniture of windows and controls: boxes with titles,
// partial sides, fills and shadows, runs of text with one highlighted
// character, scroll bars, and two measures of cell texts. Every cell goes
// through Wcommon_putchar, so it is clipped to its canvas and drawn only
// where no other canvas covers it.
#include "ui/term/internal/chbox.h"

#include <string.h>

#include <vector>

#include "kelmo/config.h"
#include "kelmo/dbcs.h"
#include "ui/internal/canvas.h"
#include "ui/internal/uivars.h"
#include "ui/term/internal/backend.h"
#include "ui/term/internal/common.h"
#include "zakterm/accept.h"
#include "zakterm/termbase.h"
#include "zakterm/uivars.h"

namespace {

// Line pieces by index as the code below uses them: 0 horizontal, 1 vertical, 2 and 3 the top
// corners, 4 and 5 the bottom corners, 11 and 12 pieces of shadow style 2. gui() reads
// wb_gui_special instead, which holds the window buttons, the title line, the scroll bar and the
// ends of a one-row box.
int64_t special(int i) { return Aui_wb_special()[i]; }
int64_t gui(int i) { return wb_gui_special[i]; }

// Row and column are screen positions. Without a canvas the index is -1, which makes
// Wcommon_putchar draw the cell but store it nowhere.
void put(CANVAS *canvas, int64_t cell, int attribute, int row, int column) {
  Wcommon_putchar(cell, attribute, row, column, canvas ? Wcanvas_index(canvas, row, column) : -1,
                  canvas);
}

// One edge (top or bottom) between its corners, with a title laid out on
// it: lead pieces, a blank, the title, a blank, pieces to the end.
void edge(CANVAS *canvas, int column, int row, int width, int64_t h, const char *title, int lead,
          int attribute) {
  // The corners are left to the caller: width 10 at column 5 fills columns 6 to 13, with the
  // corners at 5 and 14. A width of 2 leaves nothing between them and no loop runs.
  const int end = column + width - 2;  // last cell of the edge
  int k = column + 1;
  if (title && *title) {
    const int n = static_cast<int>(strlen(title));
    // title_lead goes negative when the title is longer than width - 4; such a title starts right
    // behind the corner and is cut.
    if (lead < 0) lead = 0;
    int used = 0;
    for (int i = 0; i < lead && k <= end; ++i, ++used) put(canvas, h, attribute, row, k++);
    if (k <= end) {
      put(canvas, kBlankCell, attribute, row, k++);
      ++used;
    }
    // Stopping at width - 3 keeps one cell for the closing blank. With width 10 and lead 0 there
    // are 8 inner cells: a blank, at most 6 characters, a blank. The cast to unsigned char keeps
    // bytes above 127 from becoming negative cells.
    for (int i = 0; i < n && used < width - 3 && k <= end; ++i, ++used)
      put(canvas, static_cast<unsigned char>(title[i]), attribute, row, k++);
    if (used < width - 2 && k <= end) {
      put(canvas, kBlankCell, attribute, row, k++);
      ++used;
    }
  }
  while (k <= end) put(canvas, h, attribute, row, k++);
}

// The 4 stands for two corners and two blanks. Width 20 and length 6 give a lead of 5 when centred
// (2, 5) and 10 at the right (3, 6); the other positions start at the left.
int title_lead(int position, int width, int length) {
  switch (position) {
    case 2: case 5: return (width - length - 4) / 2;
    case 3: case 6: return width - length - 4;
    default: return 0;
  }
}

int background_part(int encoded) { return wb_decode_attr(encoded) & 0xF0; }

}  // namespace

// Positions 1 to 3 put the title on the top edge, 4 to 6 on the bottom edge and 7 inside. In
// sides, bit 1 asks for whole edges instead of bare corners, bit 2 leaves out the top edge and bit
// 4 the right side where bit 1 is not set. The parts are drawn in an order where later ones may
// overwrite earlier ones.
void Wdraw_box(int column, int row, int width, int height, const char *title, int title_position,
               int attribute, uint64_t flags, int sides, int fill_percentage, int fill_attribute,
               int second_fill_attribute, CANVAS *canvas) {
  if (flags == 0) flags = kStyleBox;
  const int shadow_style = ACGetValueTinyint("SCRN_SHADOW_STYLE", 0);
  const bool shadow = (flags & kStyleShadow) && shadow_style != 0;
  // The caller's width and height include the shadow, so the box gives up one column and one row,
  // and the shadow lands in them.
  if (shadow) {
    --width;
    --height;
  }
  const bool title_line = (flags & kStyleTitleLine) != 0;
  const bool boxed = (flags & kStyleBox) != 0;
  const int64_t h = title_line ? gui(3) : special(0);
  if (title_position < 1 || title_position > 7) title_position = 4;
  const bool has_title = title && *title;
  const int title_length = has_title ? static_cast<int>(strlen(title)) : 0;
  const bool title_on_top = has_title && title_position >= 1 && title_position <= 3;
  // With bits 1 and 2 both set neither branch below draws the top row, while the bottom edge is
  // still drawn whole.
  const bool full_top = (sides & 1) && !(sides & 2);
  // Top row.
  if (width >= 2) {
    if (full_top) {
      int64_t left;
      if (flags & kStyleSystemMenu) left = gui(0);
      else if (height < 2 || !boxed) left = h;
      else left = title_line ? gui(1) : special(2);
      put(canvas, left, attribute, row, column);
      edge(canvas, column, row, width, h, title_on_top ? title : nullptr,
           title_lead(title_position, width, title_length), attribute);
      // This cell is the last one of the edge, so it has to be written after edge() or a line
      // piece would replace it.
      if (flags & kStyleMinimize) put(canvas, gui(4), attribute, row, column + width - 2);
      int64_t right;
      if (flags & kStyleMaximize) right = gui(5);
      else if (height >= 2 && boxed) right = title_line ? gui(2) : special(3);
      else right = h;
      put(canvas, right, attribute, row, column + width - 1);
    } else if (boxed && !(sides & 1)) {
      const bool no_right = (sides & 4) != 0;
      // The box continues above its first row here, so that row gets plain vertical pieces where
      // the corners would be. A height of 1 has its own pair of end pieces.
      if (sides & 2) {
        const int64_t l = height == 1 ? gui(12) : special(1);
        const int64_t r = height == 1 ? gui(13) : special(1);
        put(canvas, l, attribute, row, column);
        if (!no_right) put(canvas, r, attribute, row, column + width - 1);
      } else {
        const int64_t l = height == 1 ? h : special(2);
        const int64_t r = height == 1 ? h : special(3);
        put(canvas, l, attribute, row, column);
        if (!no_right) put(canvas, r, attribute, row, column + width - 1);
      }
    }
  }
  // Fill.
  if (fill_percentage >= 0 && canvas) {
    // A wide box fills from the left, a tall one from the bottom. At 25 percent, width 20 gives
    // split 5 and columns 1 to 4 take fill_attribute; height 20 gives split 15, rows 1 to 14 take
    // the second attribute and rows 15 to 18 the first.
    const bool wide = width >= height;
    const int split = wide ? fill_percentage * width / 100
                           : height - fill_percentage * height / 100;
    for (int r = 1; r <= height - 2; ++r)
      for (int k = 1; k <= width - 2; ++k) {
        int a;
        if (wide) a = split >= 2 && k <= split - 1 ? fill_attribute : second_fill_attribute;
        else a = split >= 2 && r <= split - 1 ? second_fill_attribute : fill_attribute;
        put(canvas, kBlankCell, a, row + r, column + k);
      }
  }
  // A title centred inside the box.
  if (title_position == 7 && has_title) {
    const int lead = (width - title_length) / 2;
    const int start = column + lead;
    const int line = row + height / 2;
    if (fill_percentage < 0) {
      // The blanks run over the two border columns as well. In a boxed control the sides are drawn
      // after this and put the border back.
      for (int k = column; k < start; ++k) put(canvas, kBlankCell, attribute, line, k);
      Wdraw_text(title, start, line, title_length, attribute, -1, 0);
      for (int k = start + title_length; k <= column + width - 1; ++k)
        put(canvas, kBlankCell, attribute, line, k);
    } else {
      int a1 = fill_attribute, a2 = second_fill_attribute;
      if (Wterm.colour) {
        // The title keeps the background of the fill under it and takes its foreground from
        // attribute: 0x1E with attribute 0x07 becomes 0x17.
        a1 = (a1 & 0xF0) | (attribute & 0x0F);
        a2 = (a2 & 0xF0) | (attribute & 0x0F);
      }
      const bool wide = width >= height;
      if (!wide) {
        // The title occupies one row, so in a tall box it lies wholly in one part. Height 20 puts
        // it on row 10: 25 percent gives split 15 and the second attribute, 60 percent gives split
        // 8 and the first.
        const int split = height - fill_percentage * height / 100;
        Wdraw_text(title, start, line, title_length, split <= height / 2 ? a1 : a2, -1, 0);
      } else {
        const int split = fill_percentage * width / 100;
        // The title may straddle the split and is then drawn in two runs. Width 20, 6 characters
        // and 50 percent give lead 7, split 10 and n 4: four characters in a1, two in a2. The
        // clamps cover a split left or right of the whole title.
        int n = split - lead + 1;
        if (n < 0) n = 0;
        if (n > title_length) n = title_length;
        if (n > 0) Wdraw_text(title, start, line, n, a1, -1, 0);
        if (title_length - n > 0)
          Wdraw_text(title + n, start + n, line, title_length - n, a2, -1, 0);
      }
    }
  }
  // Sides and bottom.
  if (height >= 2 && boxed) {
    // The top row above is skipped for width 1, so the first cell of such a box is drawn here, and
    // the box becomes a vertical line.
    if (width == 1) put(canvas, special(1), attribute, row, column);
    for (int r = row + 1; r <= row + height - 2; ++r) {
      put(canvas, special(1), attribute, r, column);
      if (!(sides & 4) && width > 1) put(canvas, special(1), attribute, r, column + width - 1);
    }
    const int bottom = row + height - 1;
    if (!(sides & 1)) {
      put(canvas, special(4), attribute, bottom, column);
      if (!(sides & 4) && width > 1) put(canvas, special(5), attribute, bottom, column + width - 1);
    } else if (width == 1) {
      put(canvas, special(1), attribute, bottom, column);
    } else {
      put(canvas, special(4), attribute, bottom, column);
      // Positions 4 to 6 remain for the bottom edge. A title at position 7 has been drawn inside
      // already and must not appear twice.
      const bool bottom_title = has_title && !title_on_top && title_position != 7;
      edge(canvas, column, bottom, width, special(0), bottom_title ? title : nullptr,
           title_lead(title_position == 5 || title_position == 6 ? title_position : 4, width,
                      title_length),
           attribute);
      put(canvas, special(5), attribute, bottom, column + width - 1);
    }
  }
  // Shadow.
  if (!shadow || !(sides & 1)) return;
  // S and B are the column and row just outside the reduced box, the ones given up for the shadow.
  const int S = column + width, B = row + height;
  const int a7 = wb_encode_attr(7);
  if (shadow_style == 2 && special(12)) {
    int64_t cells[2];
    unsigned char attrs[2];
    // Reads the last cell of the box's top row and its right neighbour. The piece is drawn where
    // their backgrounds differ, and a zero in the table means there is no such piece.
    Wabs_get_map(cells, attrs, row, S - 1, 2, 1);
    if (background_part(attrs[0]) != background_part(attrs[1]))
      put(canvas, special(12), wb_encode_attr(background_part(attrs[1])), row, S);
  }
  // This style draws a line instead of a dark area: a second outline shifted one row down and one
  // column right, of which the right side and the bottom show.
  if (shadow_style == 3) {
    put(canvas, special(3), a7, row + 1, S);
    for (int r = row + 2; r <= B - 1; ++r) put(canvas, special(1), a7, r, S);
    put(canvas, special(4), a7, B, column + 1);
    for (int k = column + 2; k < S; ++k) put(canvas, special(0), a7, B, k);
    put(canvas, special(5), a7, B, S);
    return;
  }
  for (int r = row + 1; r <= B - 1; ++r) {
    int64_t cell = kBlankCell;
    unsigned char a = 0;
    // Style 1 reads the character already on the screen and writes it back in attribute 7, so the
    // text under the shadow stays readable. Cells 0 and 1 become blanks, as do the cells of the
    // other styles.
    Wabs_get_map(&cell, &a, r, S, 1, 1);
    put(canvas, shadow_style == 1 ? (cell < 2 ? kBlankCell : cell) : kBlankCell, a7, r, S);
  }
  for (int k = column + 1; k <= S; ++k) {
    int64_t cell = kBlankCell;
    unsigned char a = 0;
    Wabs_get_map(&cell, &a, B, k, 1, 1);
    if (shadow_style == 1) {
      put(canvas, cell < 2 ? kBlankCell : cell, a7, B, k);
    } else if (shadow_style == 2) {
      const int bg = background_part(a);
      if (bg && special(11)) put(canvas, special(11), wb_encode_attr(bg), B, k);
      else put(canvas, kBlankCell, a7, B, k);
    } else {
      put(canvas, kBlankCell, a7, B, k);
    }
  }
}

// Draws on the current canvas. The text need not end with a zero byte, since exactly length bytes
// are copied and a zero is added; Wdraw_char relies on this. A highlight below 0 marks nothing.
void Wdraw_text(const char *text, int column, int row, int length, int attribute, int highlight,
                int highlight_attribute) {
  if (!text || length <= 0) return;
  std::vector<char> bytes(text, text + length);
  bytes.push_back('\0');
  std::vector<int64_t> cells(static_cast<size_t>(length) + 1, 0);
  const int n = Wcopy_byte_to_wdata(cells.data(), bytes.data(), length);
  if (n <= 0) return;
  // A final cell that counts as a first half has lost its second half to the length, so a blank
  // replaces it. The cell array is one longer and zeroed because the test looks at the next cell.
  if (Wdata_dbc_high(cells.data(), n - 1)) cells[static_cast<size_t>(n - 1)] = kBlankCell;
  CANVAS *canvas = Wcurrent_canvas();
  int mark = highlight;
  // highlight counts bytes, but a cell with bits 8 to 15 set holds two of them. Each such cell
  // before the mark moves it back by one: byte 3 after one double character is cell 2.
  if (mark >= 0 && Aget_dbc_set() == 1)
    for (int i = 0; i < n && i < mark; ++i)
      if ((cells[static_cast<size_t>(i)] >> 8) & 0xFF) --mark;
  for (int i = 0; i < n; ++i) {
    const int a = mark >= 0 && i == mark ? highlight_attribute : attribute;
    put(canvas, cells[static_cast<size_t>(i)], a, row, column + i);
  }
}

void Wdraw_char(int character, int column, int row, int attribute) {
  const char c = static_cast<char>(character);
  Wdraw_text(&c, column, row, 1, attribute, -1, 0);
}

void Wdraw_scroll_bar(int column, int row, int width, int height, int arrow_attribute,
                      int thumb_position, int thumb_size, int track_attribute, int horizontal) {
  CANVAS *canvas = Wcurrent_canvas();
  const int s = thumb_size ? thumb_size : 1;
  const int length = horizontal ? width : height;
  put(canvas, gui(horizontal ? 8 : 6), arrow_attribute, row, column);
  // The thumb position counts from the cell behind the first arrow, and a size of 0 still shows
  // one cell. Position 3 with size 2 makes cells 4 and 5 the thumb.
  for (int i = 1; i <= length - 2; ++i) {
    const bool thumb = i >= thumb_position + 1 && i <= thumb_position + s;
    const int64_t cell = gui(thumb ? 11 : 10);
    if (horizontal) put(canvas, cell, track_attribute, row, column + i);
    else put(canvas, cell, track_attribute, row + i, column);
  }
  if (horizontal) put(canvas, gui(9), arrow_attribute, row, column + width - 1);
  else put(canvas, gui(7), arrow_attribute, row + height - 1, column);
}

int Wdata_length(const int64_t *cells, int limit) {
  if (!cells || limit <= 0) return 0;
  int n = 0;
  while (n < limit && cells[n]) ++n;
  return n;
}

// Tells whether the cell is the first half of a double-byte character kept as two cells. Cells
// with bits 8 to 15 set are already whole and answer 0. The array must be readable at index + 1.
int Wdata_dbc_high(const int64_t *cells, int index) {
  auto plain = [&](int i) { return ((cells[i] >> 8) & 0xFF) == 0; };
  auto byte = [&](int i) { return static_cast<int>(cells[i] & 0xFF); };
  if (!cells || index < 0) return 0;
  if (!plain(index) || !dbc_high(byte(index))) return 0;
  if (!dbc_low(byte(index))) return 1;
  // From here the byte could be either half. It can only be a first half if a possible second half
  // follows.
  if (!cells[index + 1] || !plain(index + 1) || !dbc_low(byte(index + 1))) return 0;
  if (index == 0) return 1;
  if (plain(index - 1) && dbc_low(byte(index - 1)) && !dbc_high(byte(index - 1))) return 1;
  // The possible first halves directly before this cell pair up from the left. Three of them
  // before index 3 pair as 0-1 and 2-3, so an odd count makes this cell a second half, and an even
  // count makes it a first half.
  int count = 0;
  for (int i = index - 1; i >= 0 && plain(i) && dbc_high(byte(i)); --i) ++count;
  return count % 2 == 0 ? 1 : 0;
}
