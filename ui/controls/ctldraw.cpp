// Drawing controls with characters: the look of every kind a terminal
// shows, the scroll bars of lists and multi-line fields, and the redrawing
// of the controls under an erased rectangle.
#include <string.h>

#include <algorithm>
#include <vector>

#include "kelmo/config.h"
#include "kelmo/dbcs.h"
#include "kelmo/list.h"
#include "ui/controls/internal/control.h"
#include "ui/internal/canvas.h"
#include "ui/internal/uivars.h"
#include "ui/term/internal/backend.h"
#include "ui/term/internal/chbox.h"
#include "ui/term/internal/common.h"
#include "zakterm/uivars.h"
#include "zakterm/windows.h"

namespace {

constexpr int64_t kBlank = ' ';
// Codes start at 16, so gui(22) reads entry 6 of the table; a smaller code would index before its
// start.
int64_t gui(int code) { return wb_gui_special[code - 16]; }

// Row and column count from the content area of the current canvas. Without a canvas they are
// screen positions, and the index passed on is -1.
void put(int64_t cell, int attribute, int row, int col) {
  CANVAS *canvas = Wcurrent_canvas();
  const int line = (canvas ? canvas->content_top : 0) + row;
  const int column = (canvas ? canvas->content_left : 0) + col;
  Wcommon_putchar(cell, attribute, line, column, canvas ? Wcanvas_index(canvas, line, column) : -1, canvas);
}
// The key is an index into the text; -1 matches no position, so no cell gets key_attr. Bytes go
// through unsigned char so that values above 127 do not turn into negative cells.
void put_text(const char *text, int length, int attribute, int row, int col, int key, int key_attr) {
  for (int i = 0; i < length; ++i)
    put(static_cast<unsigned char>(text[i]), i == key ? key_attr : attribute, row, col + i);
}
int screen_row(int row) {
  CANVAS *canvas = Wcurrent_canvas();
  return (canvas ? canvas->content_top : 0) + row;
}
int screen_col(int col) {
  CANVAS *canvas = Wcurrent_canvas();
  return (canvas ? canvas->content_left : 0) + col;
}
bool full_boxes() { return ACGetValueBool("FULL_BOXES", 0) != 0; }
// True when all of 0x20, 0x40 and 0x80 are set; 0x60 alone gives false.
bool three_bits(uint64_t s) { return (s & 0xE0) == 0xE0; }

// Position and size include the border itself. Callers framing a text area therefore pass text_col
// - 1 and text_width + 2, which puts the right side in column text_col + text_width, the cell the
// vertical bar uses.
void box(int row, int col, int height, int width, int attribute, int sides) {
  // Wdraw_box: bit 1 full top and bottom, bit 2 end pieces only on the top
  // row, bit 4 no right side; our box styles: 1 full, 2 joined on top, 4
  // scroll-bar side.
  int flags = 0;
  if (sides & 1) flags |= 1;
  if (sides & 2) flags |= 2;
  if (sides & 4) flags |= 4;
  Wdraw_box(screen_col(col), screen_row(row), width, height, nullptr, 1, attribute, 0, flags, -1, 0, 0,
            Wcurrent_canvas());
}

// The brackets stand outside the text: with text_col 10 and text_width 5 they take columns 9 and
// 15.
void brackets(const WCtlCells &s, int row) {
  put(gui(28), s.attr, row, s.text_col - 1);
  put(gui(29), s.attr, row, s.text_col + s.text_width);
}

// Bit 2 wins when both bits are set. draw_label reads the same bits itself: 2 puts the text at the
// right, 4 in the middle.
int alignment(const WCONTROL *c) { return (c->style & 2) ? 1 : (c->style & 4) ? 2 : 0; }

void draw_label(WCONTROL *c) {
  const WCtlCells &s = c->cells;
  if (s.text_width <= 0) return;
  if (!s.title) {
    for (int k = 0; k < s.text_width; ++k) put(kBlank, s.attr, s.text_row, s.text_col + k);
    return;
  }
  const char *t = s.title;
  // At and rest move together, so at + rest stays equal to title_len and the title is not read
  // past its length.
  int rest = s.title_len, at = 0;
  const bool marks = !(c->style & 0x8);
  std::vector<char> line(static_cast<size_t>(s.text_width));
  for (int r = 0; r < s.text_height && rest > 0; ++r) {
    const bool last_row = r == s.text_height - 1;
    int take = 0, skip = 0;
    // The search stops at the row's width or at the end of the title, whichever comes first, so a
    // line break further on does not shorten this row.
    const char *nl = static_cast<const char *>(memchr(t + at, '\n', static_cast<size_t>(std::min(rest, s.text_width))));
    if (nl) {
      take = static_cast<int>(nl - (t + at));
      skip = 1;
    } else if (rest <= s.text_width) {
      take = rest;
    } else {
      take = s.text_width;
      if (!last_row) {
        // Walks back to a word boundary. With width 8 and "hello world", k stops at 6, the w after
        // the blank, and take becomes 5; the blank itself is skipped below and the next row starts
        // with "world". Reading t[at + k] stays inside the title because rest is larger than the
        // width here.
        int k = s.text_width;
        while (k > 0 && t[at + k] != ' ' && t[at + k - 1] != ' ') --k;
        if (k > 0) take = t[at + k] == ' ' ? k : k - 1;
        // A word longer than the row has no boundary to break at, so it is split at the full
        // width; a take of 0 would make no progress.
        if (take <= 0) take = s.text_width;
      }
      // A row must not end on the first half of a double-byte character; that byte moves to the
      // next row with its partner.
      if (Aget_dbc_set() && take < rest && take > 0 && dbc_high(static_cast<unsigned char>(t[at + take - 1]))) --take;
    }
    std::fill(line.begin(), line.end(), ' ');
    const int spare = s.text_width - take;
    const int lead = (c->style & 2) ? spare : (c->style & 4) ? spare / 2 : 0;
    memcpy(line.data() + lead, t + at, static_cast<size_t>(take));
    int key = -1;
    // The key index counts from the start of the title, so it is turned into a column of this row,
    // and just in the row that holds that character. Style 0x8 turns the marking off.
    if (marks && s.key_index >= at && s.key_index < at + take) key = s.key_index - at + lead;
    put_text(line.data(), s.text_width, s.attr, s.text_row + r, s.text_col, key, s.attr_key);
    at += take + skip;
    rest -= take + skip;
    // Blanks are dropped after a wrapped row but kept after a line break, where they are the
    // indentation of the next line.
    while (rest > 0 && !skip && t[at] == ' ') {
      ++at;
      --rest;
    }
  }
}

// Unlike the kinds that use brackets(), a button has its '<' in text_col itself, so the text
// starts one cell further right and '>' follows at text_col + 1 + text_width.
void draw_button(WCONTROL *c) {
  const WCtlCells &s = c->cells;
  const int a = s.pressed ? s.attr_active : s.attr;
  const int ak = s.pressed ? s.attr_active_key : s.attr_key;
  const int bracket = (c->style & 1) ? ak : a;
  put('<', bracket, s.text_row, s.text_col);
  std::vector<char> text(static_cast<size_t>(std::max(0, s.text_width)), ' ');
  int key = -1;
  if (s.title && s.text_width > 0) {
    const int n = std::min(s.title_len, s.text_width);
    // A title of 2 in a width of 6 gets a lead of 2. A title that is too long starts at the left
    // edge and is cut at the right, and a key letter in the lost part is not marked.
    const int lead = s.title_len >= s.text_width ? 0 : (s.text_width - n) / 2;
    memcpy(text.data() + lead, s.title, static_cast<size_t>(n));
    if (s.key_index >= 0 && s.key_index < n) key = s.key_index + lead;
  }
  put_text(text.data(), s.text_width, a, s.text_row, s.text_col + 1, key, ak);
  put('>', bracket, s.text_row, s.text_col + 1 + s.text_width);
}

// The mark takes three cells from col on, and callers reserve them. Being pressed changes the look
// of these cells alone; draw_check paints the text with the normal attributes.
void draw_mark(WCONTROL *c, int col) {
  const WCtlCells &s = c->cells;
  const int a = s.pressed ? s.attr_active : s.attr;
  const bool radio = c->kind == CTL_RADIO_BUTTON;
  put(radio ? '(' : gui(28), a, s.row, col);
  put(s.number ? '*' : ' ', a, s.row, col + 1);
  put(radio ? ')' : gui(29), a, s.row, col + 2);
}

// Style 2 puts the mark behind the text. With width 10 the text then has 7 cells and the mark
// starts at col + 7; otherwise the mark comes first, a blank follows, and the text has 6 cells
// from col + 4.
void draw_check(WCONTROL *c) {
  const WCtlCells &s = c->cells;
  const int n = s.title ? s.title_len : 0;
  if (c->style & 2) {
    const int room = std::max(0, s.width - 3);
    for (int k = 0; k < room; ++k)
      put(k < n ? static_cast<unsigned char>(s.title[k]) : kBlank, k == s.key_index ? s.attr_key : s.attr, s.row, s.col + k);
    draw_mark(c, s.col + s.width - 3);
    // This cell lies left of the control's own area, hence the test that there is a column before
    // it.
    if (s.width > 3 && s.col > 0) put(kBlank, s.attr, s.row, s.col - 1);
    return;
  }
  draw_mark(c, s.col);
  if (s.width >= 5) put(kBlank, s.attr, s.row, s.col + 3);
  const int room = std::max(0, s.width - 4);
  for (int k = 0; k < room; ++k)
    put(k < n ? static_cast<unsigned char>(s.title[k]) : kBlank, k == s.key_index ? s.attr_key : s.attr, s.row, s.col + 4 + k);
}

void draw_scroll_bar(WCONTROL *c) {
  const WCtlCells &s = c->cells;
  const bool horizontal = (c->style & 1) != 0;
  const int64_t span = s.sb_max - s.sb_min;
  int size = 0, position = 0;
  const int length = horizontal ? s.width : s.height;
  // An empty range leaves size and position at 0 and avoids dividing by zero.
  if (span) {
    size = static_cast<int>(s.sb_page * (length - 2) / span);
    // The position is rounded up. With length 12, a span of 100 and number 50, p is 9 * 50 = 450,
    // which gives 4 and a remainder, so 5. The 64-bit product keeps large values from overflowing
    // before the division.
    const int64_t p = static_cast<int64_t>(length - 3) * s.number;
    position = static_cast<int>(p / span + (p % span ? 1 : 0));
  }
  Wdraw_scroll_bar(screen_col(s.col), screen_row(s.row), s.width, s.height, s.attr, position, size, s.attr_active,
                   horizontal ? 1 : 0);
}

void draw_entry(WCONTROL *c) {
  WCtlCells &s = c->cells;
  if (!(c->style & 0x20)) {
    if (!(c->style & 0x10)) brackets(s, s.text_row);
    // The cells of a field are allocated no later than its first drawing, since the display call
    // below works on them.
    if (!s.value) Wctl_allocate_value(c, -1, -1);
    Wdisplay_entry_field(s.value, s.h_scroll, s.text_row, s.text_col, s.text_width, s.attr, s.sel_start_col,
                         s.sel_end_col, s.attr_active, 0, alignment(c), c);
    return;
  }
  if (!(c->style & 0x10)) {
    // With full boxes the frame lies one cell outside the text on all four sides. Without them no
    // rows above or below are used: the sides stand beside the text rows, and a single row gets
    // brackets.
    if (full_boxes()) box(s.text_row - 1, s.text_col - 1, s.text_height + 2, s.text_width + 2, s.attr, 1 | (three_bits(c->style) ? 4 : 0));
    else if (s.text_height == 1) brackets(s, s.text_row);
    else box(s.text_row, s.text_col - 1, s.text_height, s.text_width + 2, s.attr, three_bits(c->style) ? 4 : 0);
  }
  if (s.scroll_painter) s.scroll_painter(c);
  if (s.lines) {
    // A positive property 4 takes the place of the counted lines as the total given to the text
    // list.
    const int64_t declared = *Wctl_prop_word(c, 4);
    Wdisplay_text_list(s.lines, s.top_item, s.text_row, s.text_col, s.text_height, s.text_width,
                       declared > 0 ? static_cast<int>(declared) : s.line_count, s.attr, s.sel_start_row,
                       s.sel_start_col, s.sel_end_row, s.sel_end_col, s.attr_active, 0, (s.color & 0x200) ? 1 : 0,
                       alignment(c), c);
  }
}

void draw_list(WCONTROL *c) {
  WCtlCells &s = c->cells;
  const bool paged = (c->style & 0x400) != 0;
  bool bar = true;
  if (paged) {
    // Both 0 and -1 mean no bar for a paged list. The answer decides below whether the box keeps
    // its right side.
    const int setting = ACGetValueShort("PAGED_LIST_SCROLL_BAR", 0);
    bar = setting == -1 ? false : setting != 0;  // a character terminal reports no mouse here
  }
  if (!(c->style & 2)) {
    // Bit 4 leaves the right side open where a bar belongs; a paged list without a bar gets a
    // closed box.
    if (full_boxes()) box(s.text_row - 1, s.text_col - 1, s.text_height + 2, s.text_width + 2, s.attr, paged && !bar ? 1 : 5);
    else if (s.text_height == 1) brackets(s, s.text_row);
    else box(s.text_row, s.text_col - 1, s.text_height, s.text_width + 2, s.attr, paged && !bar ? 0 : 4);
  }
  if (!paged && s.scroll_painter) s.scroll_painter(c);
  // last_item is the index of the last item, so -1 stands for an empty list and the count is
  // last_item + 1. An empty list is filled with blanks to wipe rows drawn earlier.
  if (s.lines && s.last_item >= 0)
    Wdisplay_text_list(s.lines, s.top_item, s.text_row, s.text_col, s.text_height, s.text_width, s.last_item + 1,
                       s.attr, s.cur_item, -1, -1, -1, s.attr_active, 0, (s.color & 0x200) ? 1 : 0, 0, c);
  else
    for (int r = 0; r < s.text_height; ++r)
      for (int k = 0; k < s.text_width; ++k) put(kBlank, s.attr, s.text_row + r, s.text_col + k);
}

void draw_combo(WCONTROL *c) {
  WCtlCells &s = c->cells;
  // text_height of an open combo box includes the entry row, so the list part has text_height - 1
  // rows and starts at text_row + 1.
  const bool drop = !(c->style & 2);
  if (s.shown) {
    if (!(c->style & 0x10)) {
      if (full_boxes()) box(s.row, s.text_col - 1, s.text_height + 1, s.text_width + 2, s.attr, 7);
      else if (s.text_height - 1 == 1) brackets(s, s.text_row + 1);
      else if (s.text_height > 1) box(s.row + 1, s.text_col - 1, s.text_height - 1, s.text_width + 2, s.attr, 6);
    }
    if (s.scroll_painter) s.scroll_painter(c);
  } else {
    put(gui(23), s.attr, s.text_row, s.text_col + s.text_width);
  }
  if (!(c->style & 0x10)) {
    put(gui(28), s.attr, s.text_row, s.text_col - 1);
    // A drop-down keeps the cell after the text for the arrow, so its closing bracket moves one
    // cell inward. With text_col 10 and text_width 8 the entry takes 10 to 16, the bracket 17 and
    // the arrow 18; the width below is reduced to match.
    put(gui(29), s.attr, s.text_row, drop ? s.text_col + s.text_width - 1 : s.text_col + s.text_width);
  }
  if (!s.value) Wctl_allocate_value(c, -1, -1);
  const int width = drop && !(c->style & 0x10) ? s.text_width - 1 : s.text_width;
  Wdisplay_entry_field(s.value, s.h_scroll, s.text_row, s.text_col, width, s.attr, s.sel_start_col, s.sel_end_col,
                       s.attr_active, 0, 0, c);
  if (s.shown && s.lines && s.last_item >= 0)
    Wdisplay_text_list(s.lines, s.top_item, s.text_row + 1, s.text_col, s.text_height - 1, s.text_width, s.last_item + 1,
                       s.attr, s.cur_item, -1, -1, -1, s.attr_active, 0, 0, 0, c);
}

void draw_frame(WCONTROL *c) {
  const WCtlCells &s = c->cells;
  // The title comes with a length, while Wdraw_box gets none; the extra cell of the zero-filled
  // copy ends the string.
  std::vector<char> title(static_cast<size_t>(s.title_len) + 1, '\0');
  if (s.title) memcpy(title.data(), s.title, static_cast<size_t>(s.title_len));
  Wdraw_box(screen_col(s.col), screen_row(s.row), s.width, s.height, s.title ? title.data() : nullptr, s.title_position,
            s.attr, 0, 1, s.fill_percent, s.fill_color, s.fill_color2, Wcurrent_canvas());
}

void draw_bar(WCONTROL *c) {
  const WCtlCells &s = c->cells;
  char **title = Aui_w_title();
  // A title waiting for another box is hidden from w_draw_box and put back afterwards, and so is
  // the canvas's count of temporary controls. Both must be restored after the drawing.
  char *saved = *title;
  *title = nullptr;
  CANVAS *canvas = Wcurrent_canvas();
  const uint16_t temporary = canvas ? canvas->temporary_controls : 0;
  if (canvas) canvas->temporary_controls = 0;
  // A height of 1 makes a horizontal bar of the full width; any other height makes a vertical one
  // that is one column wide.
  if (s.text_height == 1) w_draw_box(s.text_row, s.text_col, 1, s.text_width, s.attr, 0);
  else w_draw_box(s.text_row, s.text_col, s.text_height, 1, s.attr, 0);
  *title = saved;
  if (canvas) canvas->temporary_controls = temporary;
}

void tree_frame(WCONTROL *c, bool vertical) {
  const WCtlCells &s = c->cells;
  // The last branch measures by s.row and s.height, because Wctl_horizontal_painter may have
  // shortened text_height by the row its bar takes.
  if (full_boxes()) box(s.text_row - 1, s.text_col - 1, s.text_height + 2, s.text_width + 2, s.attr, vertical ? 5 : 1);
  else if (s.text_height == 1) brackets(s, s.text_row);
  else box(s.row, s.text_col - 1, s.height, s.text_width + 2, s.attr, vertical ? 4 : 0);
}

void draw_tree(WCONTROL *c) {
  WCtlCells &s = c->cells;
  const bool boxed = !(c->style & 2);
  if (!s.tree_items || !s.tree_items->first) {
    if (boxed) tree_frame(c, false);
    return;
  }
  // The rebuild must come first: the tests for both bars read last_item and max_width. In 10 rows,
  // a last_item of 9 still fits and 10 calls for the vertical bar.
  Wtree_rebuild(c, 0, 0);
  const bool vertical = s.last_item >= s.text_height, horizontal = s.text_width < s.max_width;
  auto show = [&] {
    Wdisplay_text_list(s.lines, s.top_item, s.text_row, s.text_col, s.text_height, s.text_width, s.last_item + 1,
                       s.attr, s.cur_item, -1, -1, -1, s.attr_active, 0, 0, 0, c);
  };
  if (boxed && !full_boxes() && s.text_height > 1 && vertical) {
    // Without full boxes the side takes the vertical bar over the whole
    // height, and the bars meet in the corner cell.
    tree_frame(c, true);
    if (horizontal) put(Aui_wb_special()[5], s.attr, s.row + s.height - 1, s.text_col + s.text_width);
    show();
    Wctl_list_painter(c);
    return;
  }
  if (boxed) tree_frame(c, vertical);
  // The bars are painted after the text, because without full boxes the horizontal one covers a
  // row the list may just have filled.
  show();
  if (vertical || horizontal) Wctl_list_painter(c);
}

}  // namespace

// A negative thumb_row asks for the thumb to be worked out from top_item; otherwise it is a row of
// the content area. Fewer than two rows have no space for both arrows, so nothing is painted.
void Wctl_vertical_painter(WCONTROL *c, int thumb_row) {
  const WCtlCells &s = c->cells;
  if (s.hidden) return;
  if (c->kind == CTL_ENTRY_FIELD && !three_bits(c->style)) return;
  if (c->kind == CTL_TREE_VIEW && s.last_item < s.text_height) return;
  const int first = c->kind == CTL_COMBO_BOX ? s.text_row + 1 : s.text_row;
  const int rows = c->kind == CTL_COMBO_BOX ? s.text_height - 1 : s.text_height;
  if (rows < 2) return;
  const int col = s.text_col + s.text_width;
  int thumb = thumb_row;
  // With first 5, 10 rows, last_item 29 and top_item 10 the thumb lands on 5 + 1 + 10 * 8 / 20 =
  // 10. At top_item 20 the sum is 14 and is held at 13, above the lower arrow. When everything
  // fits, the thumb stays negative and matches no row.
  if (thumb < 0 && s.last_item >= rows) {
    thumb = first + 1 + s.top_item * (rows - 2) / std::max(1, s.last_item - rows + 1);
    if (thumb > first + rows - 2) thumb = first + rows - 2;
  }
  for (int r = 0; r < rows; ++r) {
    const int row = first + r;
    const int64_t cell = r == 0 ? gui(22) : r == rows - 1 ? gui(23) : row == thumb ? gui(27) : gui(26);
    put(cell, s.attr_active, row, col);
  }
}

// The shortened text_height stays in the record. It is taken from s.height and not from its own
// old value, so painting again does not shrink it further.
void Wctl_horizontal_painter(WCONTROL *c, int thumb_col) {
  WCtlCells &s = c->cells;
  if (s.hidden || c->kind != CTL_TREE_VIEW || s.text_width >= s.max_width) return;
  // Without full boxes the bar takes the text area's last row.
  if (!full_boxes()) s.text_height = s.height - 1;
  if (s.text_width < 2) return;
  const int row = full_boxes() ? s.text_row + s.text_height : s.row + s.height - 1;
  const int first = s.text_col, last = s.text_col + s.text_width - 1;
  int thumb = thumb_col;
  if (thumb < 0) {
    // With first 2, text_width 20, max_width 50 and h_scroll 15 the thumb is 3 + 15 * 18 / 30 =
    // 12; at the far end it is held one cell before the right arrow.
    thumb = first + 1 + s.h_scroll * (s.text_width - 2) / std::max(1, s.max_width - s.text_width);
    if (thumb > last - 1) thumb = last - 1;
  }
  // The output position is saved and restored around the painting, so callers find it where it
  // was.
  const int save_row = *Aui_wb_row(), save_col = *Aui_wb_col();
  for (int col = first; col <= last; ++col) {
    const int64_t cell = col == first ? gui(24) : col == last ? gui(25) : col == thumb ? gui(27) : gui(26);
    put(cell, s.attr_active, row, col);
  }
  wb_goto(save_row, save_col);
}

// The horizontal painter goes first because it may cut text_height, which the vertical painter
// then uses for its length; the other way round the vertical bar would run into the corner.
void Wctl_list_painter(WCONTROL *c) {
  if (c->kind == CTL_TREE_VIEW) Wctl_horizontal_painter(c, -1);
  Wctl_vertical_painter(c, -1);
}

int Wctl_draw(AHandle h, WCONTROL *c) {
  if (c->cells.hidden || (c->state & kCtlHidden && c->cells.hidden)) return 1;
  CANVAS *canvas = Wcanvas_record(c->canvas);
  // While another control of the same canvas is drawn, the active control's rectangle is locked. A
  // closed combo box counts as one row, since its list is not on the screen. The call with -1
  // after the switch ends this, so no path between may return early.
  if (WCONTROL *active = Wcontrol_record(WlooksActiveControl)) {
    if (WlooksActiveControl != h && active->canvas == c->canvas && canvas) {
      const WCtlCells &a = active->cells;
      const int height = active->kind == CTL_COMBO_BOX && !a.shown ? 1 : a.height;
      Wcanvas_lock_region(c->canvas, screen_col(a.col), screen_row(a.row), a.width, height);
    }
  }
  switch (c->kind) {
    case CTL_LABEL: draw_label(c); break;
    case CTL_ENTRY_FIELD: draw_entry(c); break;
    case CTL_PUSH_BUTTON: draw_button(c); break;
    case CTL_CHECK_BOX:
    case CTL_RADIO_BUTTON: draw_check(c); break;
    case CTL_SCROLL_BAR: draw_scroll_bar(c); break;
    case CTL_LIST_BOX: draw_list(c); break;
    case CTL_COMBO_BOX: draw_combo(c); break;
    case CTL_FRAME: draw_frame(c); break;
    case CTL_BAR: draw_bar(c); break;
    case CTL_TREE_VIEW: draw_tree(c); break;
    default: break;
  }
  if (canvas) Wcanvas_lock_region(c->canvas, -1, -1, -1, -1);
  return 1;
}

// The rectangle is in screen positions, so each control's place is converted before comparing.
// Edges that merely touch do not count: a control in rows 5 to 7 is left alone when the rectangle
// starts at row 8.
void Wctl_redisplay(int line, int column, int lines, int columns) {
  CANVAS *canvas = Wcurrent_canvas();
  if (!canvas || !*Aui_w_class_control()) return;
  // The window is made the whole screen during the drawing and restored as a full copy; leaving
  // the loop by break also passes the restoring line.
  WIND saved = *Aui_w_wind();
  WIND *w = Aui_w_wind();
  w->top = w->left = 0;
  w->lines = static_cast<int16_t>(Wscreen_height);
  w->columns = static_cast<int16_t>(Wscreen_width);
  for (AHandle o = canvas->first_control; o;) {
    WCONTROL *c = Wcontrol_record(o);
    if (!c) break;
    const WCtlCells &s = c->cells;
    const int top = screen_row(s.row), left = screen_col(s.col);
    if (top < line + lines && top + s.height > line && left < column + columns && left + s.width > column)
      Wctl_draw(o, c);
    o = c->next;
  }
  *Aui_w_wind() = saved;
}
