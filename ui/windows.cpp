// Windows: the current window's geometry and colours, pop-up windows that
// keep the cells they cover in a handle, boxes and lines with their titles,
// joined to the lines already on the screen.
#include "zakterm/windows.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "kelmo/config.h"
#include "kelmo/dbcs.h"
#include "ui/internal/canvas.h"
#include "ui/internal/canvasops.h"
#include "ui/internal/scrmap.h"
#include "ui/internal/scrmgr.h"
#include "ui/term/internal/common.h"
#include "zakterm/canvas.h"
#include "zakterm/output.h"
#include "zakterm/scrmgr.h"
#include "zakterm/termbase.h"
#include "zakterm/uivars.h"

namespace {

// The saved area of a pop-up. The geometry text keeps its fixed fields;
// the area itself is also kept in binary, which is what closing reads, so
// that a screen of 100 lines or more (whose top or lines do not fit their
// two digits) is given back whole and no field is written past its width.
struct SubwinHead {
  // The canvas the pop-up was opened on. Closing gives the cells back to it, and
  // Wfree_canvas_subwins finds the pop-ups of a canvas by it.
  uint32_t canvas;
  char geometry[17];  // cursor line 3, column 3, top 2, left 3, lines 2, columns 3; zero byte
  // The whole parent record, so closing brings back its colours, intensities and flags along with
  // its geometry.
  WIND parent_window;
  int16_t cursor_line, cursor_column, top, left, lines, columns;
};
// Rounded up to a multiple of 8 so that the 8-byte cells behind the head are aligned; a head of 53
// bytes would put them at 56.
constexpr size_t kCellsOffset = (sizeof(SubwinHead) + 7) & ~size_t{7};

int64_t *saved_cells(SubwinHead *s) {
  return reinterpret_cast<int64_t *>(reinterpret_cast<unsigned char *>(s) + kCellsOffset);
}
// The attributes follow the last cell, one byte each. Their place is computed from lines and
// columns, so both must be stored in the head before this is called.
unsigned char *saved_attrs(SubwinHead *s) {
  return reinterpret_cast<unsigned char *>(saved_cells(s) + static_cast<size_t>(s->lines) * s->columns);
}

// A reference into the state record: assigning to it changes the window that all later drawing and
// reading is relative to. Code that needs the old window must copy it first.
WIND &wind() { return *Aui_w_wind(); }

// Writes value into a field of width digits; a value that does not fit
// shows as nines (the binary copy holds it).
void put_field(char *at, int width, int value) {
  // With width 3 the limit is 1000, so 1200 shows as 999, and a negative value shows as 000. Only
  // the digits are copied, without the zero byte, so the next field is not touched.
  char text[16];
  int limit = 1;
  for (int i = 0; i < width; ++i) limit *= 10;
  if (value < 0) value = 0;
  if (value >= limit) value = limit - 1;
  snprintf(text, sizeof text, "%0*d", width, value);
  memcpy(at, text, static_cast<size_t>(width));
}

// Line-drawing classes: 0-10 the special characters, 11-14 one-armed ends.
enum Arm { kUp = 1, kRight = 2, kDown = 4, kLeft = 8 };
// Indexed by class, each entry being the arms its character has. Class 2 is right and down, the
// top left corner; class 10, with all four arms, is the crossing.
constexpr int kArms[15] = {kLeft | kRight, kUp | kDown, kRight | kDown, kLeft | kDown,
                           kUp | kRight, kUp | kLeft, kLeft | kRight | kUp, kUp | kDown | kRight,
                           kLeft | kRight | kDown, kUp | kDown | kLeft, 15, kUp, kRight, kDown, kLeft};

// The inverse of kArms. A single arm gives the full straight line of its direction, so the
// one-armed classes 11 to 14 are never returned.
int class_of_arms(int arms) {
  switch (arms) {
    case kUp: case kDown: case kUp | kDown: return 1;
    case kLeft: case kRight: case kLeft | kRight: return 0;
    default: break;
  }
  for (int i = 2; i <= 10; ++i)
    if (kArms[i] == arms) return i;
  return 0;
}

// The text positions the last drawn sides recorded (1 left, 2 centre,
// 3 right; 0 none).
int g_top_position = 0, g_bottom_position = 0;

// kSingle is a line on its own in either direction. It has no corners, and a title on it is
// recorded in g_top_position even when the line lies below a window.
enum Side { kTop = 0, kRightSide = 1, kBottom = 2, kLeftSide = 3, kSingle = 4 };

struct Piece {
  bool text;
  int64_t value;  // a character for text, else a line-drawing class
};

// One side of a box or a single line: start position, length, direction.
void draw_line(int side, int line, int column, int length, bool vertical, int attribute, int mode) {
  const WIND &w = wind();
  if (length <= 0) return;
  // A side that lies outside the window across its direction is dropped whole. w_window_h relies
  // on this when it passes -1 for a side that has no room on the screen.
  if (vertical ? (column < 0 || column >= w.columns) : (line < 0 || line >= w.lines)) return;
  std::vector<Piece> cells(static_cast<size_t>(length), Piece{false, vertical ? 1 : 0});
  // A length of 1 keeps the plain straight piece, since it has no two ends to shape.
  if (length > 1) {
    int first = -1, last = -1;
    switch (side) {
      case kTop: first = 2; last = 3; break;
      case kBottom: first = 4; last = 5; break;
      case kLeftSide: first = 2; last = 4; break;
      case kRightSide: first = 3; last = 5; break;
      default:
        // Ends of a single line join as one-armed pieces.
        if (mode) {
          // The ends point into the line, so joining adds only that arm. A horizontal line that
          // starts on a vertical one combines right with up and down and gives the tee of class 7.
          first = vertical ? 13 : 12;
          last = vertical ? 11 : 14;
        }
        break;
    }
    if (first >= 0) {
      cells.front().value = first;
      cells.back().value = last;
    }
  }
  // The title or footing of a horizontal line.
  if (!vertical) {
    const char *text = nullptr;
    int position = 0;
    const char *title = *Aui_w_title(), *footing = *Aui_w_footing();
    // Positions 1 to 3 are left, centre and right on the top line, 4 to 6 the same on the bottom
    // line. A footing takes the bottom line before a title placed there.
    if (side == kTop && title && *Aui_w_ttl_position() <= 3) {
      text = title;
      position = *Aui_w_ttl_position();
    } else if (side == kBottom) {
      if (footing && *footing) {
        text = footing;
        position = *Aui_w_foot_position();
      } else if (title && *Aui_w_ttl_position() > 3) {
        text = title;
        position = *Aui_w_ttl_position();
      }
    } else if (side == kSingle && title) {
      text = title;
      position = *Aui_w_ttl_position();
    }
    if (text && *text) {
      const int corners = side == kSingle || length < 2 ? 0 : 1;
      const int room = length - 2 * corners;
      int n = static_cast<int>(strlen(text));
      // Leaves at least two line cells beside the text and its two spaces. In a box side of 20
      // cells the room is 18, so a text of 30 is cut to 14. With a room below 5 nothing is left
      // and the title is omitted.
      if (n >= room - 3) n = room - 4;
      if (n > 0) {
        int at, recorded;
        if (position == 1 || position == 4) {
          at = corners;
          recorded = 1;
        } else if (position == 3 || position == 6) {
          // With length 20, one corner and a text of 5, the text and its spaces take cells 12 to
          // 18, just before the corner at 19. Centred, they would start at 1+(18-7)/2=6.
          at = length - corners - (n + 2);
          recorded = 3;
        } else {
          at = corners + (room - (n + 2)) / 2;
          recorded = 2;
        }
        cells[static_cast<size_t>(at)] = Piece{true, ' '};
        for (int i = 0; i < n; ++i)
          cells[static_cast<size_t>(at + 1 + i)] = Piece{true, static_cast<unsigned char>(text[i])};
        cells[static_cast<size_t>(at + 1 + n)] = Piece{true, ' '};
        if (side == kBottom) g_bottom_position = recorded;
        else g_top_position = recorded;
      }
    }
  }
  // Clip to the window.
  int start = 0, end = length;  // indexes of the cells kept
  // Only the cells inside the window are drawn. An origin of -1 with length 10 in a window of 8
  // columns keeps indexes 1 to 8, which are columns 0 to 7. Corners and text are placed first, so
  // clipping does not move them.
  const int origin = vertical ? line : column, limit = vertical ? w.lines : w.columns;
  if (origin < 0) start = -origin;
  if (origin + length > limit) end = limit - origin;
  if (start >= end) return;
  const int64_t *special = Aui_wb_special();
  std::vector<int64_t> out;
  out.reserve(static_cast<size_t>(end - start));
  for (int i = start; i < end; ++i) {
    const Piece &p = cells[static_cast<size_t>(i)];
    if (p.text) {
      out.push_back(p.value);
      continue;
    }
    int cls = static_cast<int>(p.value);
    if (mode) {
      const int l = vertical ? line + i : line, c = vertical ? column : column + i;
      int64_t found = 0;
      if (Wline_cell(l, c, &found) && found >= 0 && found <= 14) {
        // The new piece takes on the arms of the line already there: a horizontal piece over a
        // vertical one has all four arms and becomes the crossing, class 10.
        cls = class_of_arms(kArms[cls] | kArms[found]);
        // A top side crossing a vertical line would get all four arms; without the one pointing
        // down it is class 6, a tee pointing up. The corners are left out because they need their
        // inward arms.
        if (mode == 256 && side != kSingle && i > 0 && i < length - 1) {
          // The arm that would point into the box is dropped.
          const int inward = side == kTop ? kDown : side == kBottom ? kUp : side == kLeftSide ? kRight : kLeft;
          if (kArms[cls] & inward) cls = class_of_arms(kArms[cls] & ~inward);
        }
      }
    }
    // The one-armed classes served only for joining and have no character of their own; 11 and 13
    // become the vertical line, 12 and 14 the horizontal one.
    if (cls > 10) cls = (cls == 11 || cls == 13) ? 1 : 0;
    out.push_back(special[cls]);
  }
  wb_goto(vertical ? line + start : line, vertical ? column : column + start);
  wb_draw(out.data(), attribute, static_cast<int>(out.size()), vertical ? 1 : 0);
}

// Intensity words of the window options: 0 keeps the parent's.
unsigned char intensity(int bits, unsigned char parent) {
  // The words are one higher than the stored intensities, so that 0 is free to mean the parent's:
  // word 1 stores 0 and word 3 stores 2.
  switch (bits & 3) {
    case 1: return 0;
    case 2: return 1;
    case 3: return 2;
    default: return parent;
  }
}

// The shadow inside the covered area (current window), lines x columns,
// with a bottom line and a right column as there is room for them.
void draw_shadow(int lines, int columns, bool bottom, bool right) {
  const int style = ACGetValueTinyint("SCRN_SHADOW_STYLE", 0);
  const int normal = wb_encode_attr(7);
  const int b = lines - 1, r = columns - 1;
  const int64_t *special = Aui_wb_special();
  // Moves the cursor with every cell, so the caller has to place it again afterwards.
  auto put = [&](int line, int column, int64_t cell, int attribute) {
    wb_goto(line, column);
    wb_draw(&cell, attribute, 1, 0);
  };
  auto cell_at = [](int line, int column) {
    int64_t c = ' ';
    unsigned char a = 0;
    wb_get_map(&c, &a, line, column, 1, 1);
    return c ? c : int64_t{' '};
  };
  auto attr_at = [](int line, int column) {
    int64_t c = ' ';
    unsigned char a = 0;
    wb_get_map(&c, &a, line, column, 1, 1);
    return static_cast<int>(a);
  };
  // The BLACK style's cells keep the background (and its intensity) of the
  // cell they replace, with a black foreground; blink codes count as black.
  auto background_of = [](int attribute) {
    // Returns -1 where there is no background to keep: 0x07 gives -1, while 0x1F gives 0x10.
    if (attribute == 0xF7 || attribute == 0x80 || attribute == 0x88) return -1;
    return (attribute >> 4) & 7 ? attribute & 0xF0 : -1;
  };
  // Without the special character this style falls back to plain spaces in the normal attribute.
  const bool black = style == 2 && special[11] != 0;
  if (bottom)
    for (int c = 1; c <= r; ++c) {
      int64_t ch = ' ';
      int a = normal;
      if (style == 3) {
        ch = special[c == 1 ? 4 : (c == r && right) ? 5 : 0];
      } else if (style == 1) {
        ch = cell_at(b, c);
      } else if (black) {
        const int under = background_of(attr_at(b, c));
        if (under >= 0) {
          ch = special[11];
          a = under;
        }
      }
      put(b, c, ch, a);
    }
  if (right) {
    // The top cell of the right column is changed only where its background differs from that of
    // the cell to its left. r must be above 0 for that neighbour to exist.
    if (style == 2 && special[12] != 0 && r > 0) {
      const int here = attr_at(0, r), left = attr_at(0, r - 1);
      if (((here >> 4) & 0xF) != ((left >> 4) & 0xF)) put(0, r, special[12], here & 0xF0);
    }
    // Stops before the bottom line when there is one, because the loop above has already drawn the
    // corner cell.
    for (int l = 1; l < (bottom ? b : b + 1); ++l) {
      int64_t ch = ' ';
      if (style == 3) ch = special[l == 1 ? 3 : 1];
      else if (style == 1) ch = cell_at(l, r);
      put(l, r, ch, normal);
    }
  }
}

// One cell of the current window; 0 outside the screen's left edge.
int64_t cell_of(int line, int column) {
  int64_t c = ' ';
  unsigned char a = 0;
  wb_get_map(&c, &a, line, column, 1, 1);
  return c;
}

// Tested before the double-byte checks, which take a byte; larger cell values are not halves of a
// character.
bool single_byte(int64_t cell) { return cell >= 0 && cell < 256; }

// Writes spaces over the cells, each keeping the attribute of the first.
void blank_cells(int line, const int *columns, int n) {
  // The order of the list matters: the attribute is read from columns[0] before anything is
  // written, and all the cells get it.
  int64_t c = ' ';
  unsigned char first = 0;
  wb_get_map(&c, &first, line, columns[0], 1, 1);
  const int64_t space = ' ';
  for (int i = 0; i < n; ++i) wb_set_map(&space, &first, line, columns[i], 1, 1);
}

// The double-byte edge repair of the current window (the covered area).
void repair_edges(bool grown_left, bool grown_right, bool shadow, int style) {
  const WIND &a = wind();
  // The current window must be the covered area. Columns -1 and C lie just outside it and are used
  // on purpose, because a cut character has its other half there.
  const int C = a.columns;
  for (int l = 0; l < a.lines; ++l) {
    if (grown_right) {
      const bool shadow_line = style == 1 ? l < a.lines - 1 : l == 0;
      if (shadow && shadow_line && Wcheck_dbc_high(l, C - 2)) {
        const int cols[3] = {C - 1, C - 2, C - 3};
        blank_cells(l, cols, a.left + C > 2 ? 3 : 2);
      }
      if (Wcheck_dbc_high(l, C - 1)) {
        // A first byte in the last column has its second byte outside the area, so both are
        // blanked. The third column is added only if it is on the screen: left + C - 2 must not be
        // negative.
        const int cols[3] = {C, C - 1, C - 2};
        blank_cells(l, cols, a.left + C > 1 ? 3 : 2);
      }
    }
    if (grown_left) {
      if (shadow && l == a.lines - 1) {
        if (style == 1 && Wcheck_dbc_high(l, 0)) {
          const int cols[2] = {1, 0};
          blank_cells(l, cols, 2);
        } else {
          const int cols[1] = {0};
          blank_cells(l, cols, 1);
        }
      }
      // The first half lies left of the area and the second in column 0. Both become spaces, with
      // the attribute of column 0.
      if (Wcheck_dbc_high(l, -1)) {
        const int cols[2] = {0, -1};
        blank_cells(l, cols, 2);
      }
    }
  }
}

int subwin_class() { return *Aui_w_class_subwin(); }

// The canvas operations take the handle itself as their handle word.
void use_canvas(AHandle canvas) {
  w_canvas(CANVAS_USE, reinterpret_cast<void *>(static_cast<uintptr_t>(canvas)), nullptr);
}

}  // namespace

// w_close_h sets this to 1 around the closing when a double-byte character set is active; w_free_h
// does not touch it.
unsigned char w_closing = 0;

// Tells whether the cell holds the first half of a double-byte character. The column is relative
// to the current window and may lie outside it; left of the screen the answer is 0.
int Wcheck_dbc_high(int line, int column) {
  const WIND &w = wind();
  const int screen_column = w.left + column;
  if (screen_column < 0) return 0;
  const int64_t here = cell_of(line, column);
  if (!single_byte(here) || !dbc_high(static_cast<int>(here))) return 0;
  // A byte that can only be a first half needs no look at its neighbours.
  if (!dbc_low(static_cast<int>(here))) return 1;
  // The byte could be either half: it must be followed by a second byte,
  // and pairs counted from the start of the run must land on it.
  if (screen_column >= *Aui_wb_width() - 1) return 0;
  const int64_t next = cell_of(line, column + 1);
  if (!single_byte(next) || !dbc_low(static_cast<int>(next))) return 0;
  // Goes back while the cells could be halves of characters, at most to the screen's left edge, so
  // that the pairs are counted from a known boundary.
  int start = column;
  while (w.left + start > 0) {
    const int64_t before = cell_of(line, start - 1);
    if (!single_byte(before) || (!dbc_high(static_cast<int>(before)) && !dbc_low(static_cast<int>(before)))) break;
    --start;
  }
  int i = start;
  // Example with bytes that could all be either half and a run starting at column 4: i goes 4, 6,
  // 8. Column 6 is met and is a first half; column 7 is jumped over and is a second half.
  while (i < column) {
    const int64_t c = cell_of(line, i), d = cell_of(line, i + 1);
    if (single_byte(c) && dbc_high(static_cast<int>(c)) && single_byte(d) && dbc_low(static_cast<int>(d)))
      i += 2;
    else
      i += 1;
  }
  return i == column ? 1 : 0;
}

AHandle w_window_h(AHandle handle, int top, int left, int lines, int columns, int options,
                   int background_options) {
  if (Winterrupt) Wdo_interrupt(0, 1);
  // Tested after the pending interrupt has been handled, so a halt that comes with it is noticed
  // before anything is drawn.
  if (Whalted) return 0;
  w_show_cursor(0);
  // A copy, because the current window is replaced several times below and a pop-up must save the
  // original.
  const WIND parent = wind();
  int cursor_line = 0, cursor_column = 0;
  w_here(&cursor_line, &cursor_column);
  WIND w = parent;
  // The canvas remembers that a window moved inside it.
  if (top != parent.top || left != parent.left)
    if (CANVAS *c = Wcurrent_canvas()) c->state |= kCanvasSubwinMoved;
  w.top = static_cast<int16_t>(top);
  w.left = static_cast<int16_t>(left);
  w.lines = static_cast<int16_t>(lines);
  w.columns = static_cast<int16_t>(columns);
  w.reverse = (options & W_REVERSE) ? 1 : 0;
  // Compared with the whole constant, so a part of its bits does not count as boxed.
  w.boxed = (options & W_BOXED) == W_BOXED ? 1 : 0;
  w.scroll = (options & W_NO_SCROLL) ? 0 : 1;
  w.wrap = (options & W_NO_WRAP) ? 0 : 1;
  const bool shadow = (options & W_SHADOW) && ACGetValueTinyint("SCRN_SHADOW_STYLE", 0) != 0;
  // The colour setting is one higher than the stored colour, so that 0 can mean the inherited one.
  if (*Aui_w_foregrnd()) w.foreground = static_cast<unsigned char>(*Aui_w_foregrnd() - 1);
  if (*Aui_w_backgrnd()) w.background = static_cast<unsigned char>(*Aui_w_backgrnd() - 1);
  w.foreground_intensity = intensity(options, parent.foreground_intensity);
  w.background_intensity = intensity(background_options, parent.background_intensity);
  // w_mod_title redraws the title with these colours, whatever has been selected since.
  w.initial_foreground = w.foreground;
  w.initial_background = w.background;
  w.top_text_position = w.bottom_text_position = 0;
  // Clipped to the screen. A window may start on the last line.
  const int height = *Aui_wb_height(), width = *Aui_wb_width();
  // A start outside the screen moves to 0, while a size that is negative or too large is cut at
  // the edge: top 20 with 10 lines on a screen of 25 leaves 5 lines.
  if (w.top < 0 || w.top >= height) w.top = 0;
  if (w.left < 0 || w.left >= width) w.left = 0;
  if (w.lines < 0 || w.top + w.lines > height) w.lines = static_cast<int16_t>(height - w.top);
  if (w.columns < 0 || w.left + w.columns > width) w.columns = static_cast<int16_t>(width - w.left);
  // With these options alone the window is only set, and saved if it is a pop-up; the screen keeps
  // its contents.
  const bool draws = (options & ~(W_SHADOW | W_POPUP | W_NO_SCROLL | W_NO_WRAP)) != 0;
  // The covered area: the window and its decorations where there is room.
  WIND area = w;
  area.boxed = 0;
  bool box_above = false, box_left = false, shadow_right = false, shadow_below = false;
  if (draws && w.boxed) {
    if (area.top > 0) {
      --area.top;
      ++area.lines;
      box_above = true;
    }
    if (area.top + area.lines < height) ++area.lines;
    if (area.left > 0) {
      --area.left;
      ++area.columns;
      box_left = true;
    }
    if (area.left + area.columns < width) ++area.columns;
  }
  if (draws && shadow) {
    if (area.left + area.columns < width) {
      ++area.columns;
      shadow_right = true;
    }
    if (area.top + area.lines < height) {
      ++area.lines;
      shadow_below = true;
    }
  }
  // A double-byte character set adds a column either side, for the
  // characters cut by the window's edges.
  const bool dbcs = Aget_dbc_set() > 0;
  bool dbc_left = false, dbc_right = false;
  // The box and the shadow are drawn relative to this area, so it must be copied before the
  // double-byte columns widen the saved one.
  WIND drawn = area;  // the covered area without the double-byte columns
  if (dbcs) {
    if (area.left > 0) {
      --area.left;
      ++area.columns;
      dbc_left = true;
    }
    if (area.left + area.columns < width) {
      ++area.columns;
      dbc_right = true;
    }
  }
  AHandle result = 0;
  SubwinHead *saved = nullptr;
  if (options & W_POPUP) {
    const size_t n = static_cast<size_t>(area.lines) * static_cast<size_t>(area.columns);
    // Nine bytes for each cell, 8 for the character and 1 for the attribute: an area of 25 by 80
    // needs 18000 bytes after the head.
    const unsigned size = static_cast<unsigned>(kCellsOffset + 9 * n);
    result = handle ? HNEWALIASV(subwin_class(), size, handle, __FILE__, __LINE__, "Pop-up subwindow", "")
                    : HBUILDV(subwin_class(), size, nullptr, __FILE__, __LINE__, "Pop-up subwindow", "");
    saved = result ? static_cast<SubwinHead *>(H_get(result, subwin_class())) : nullptr;
    // Without memory the window still opens, but its covered cells are not kept and the caller
    // gets 0.
    if (!saved) result = 0;
  }
  if (saved) {
    saved->canvas = *Aui_w_canvas_id();
    saved->parent_window = parent;
    saved->cursor_line = static_cast<int16_t>(cursor_line);
    saved->cursor_column = static_cast<int16_t>(cursor_column);
    saved->top = area.top;
    saved->left = area.left;
    // Needed before the cells are read below, since saved_attrs finds its place from these two.
    saved->lines = area.lines;
    saved->columns = area.columns;
    char *g = saved->geometry;
    put_field(g, 3, cursor_line);
    put_field(g + 3, 3, cursor_column);
    put_field(g + 6, 2, area.top);
    put_field(g + 8, 3, area.left);
    put_field(g + 11, 2, area.lines);
    put_field(g + 14, 3, area.columns);
    g[16] = '\0';
    // Makes 0,0 mean the corner of the covered area for the reading that follows.
    wind() = area;
    if (area.lines > 0 && area.columns > 0)
      wb_get_map(saved_cells(saved), saved_attrs(saved), 0, 0, area.columns, area.lines);
  }
  if (Whost().thin) {
    // The display host draws the window, its box and its shadow.
    wind() = w;
    Wlocked = 0;
    using F = int (*)(AHandle, int, int, int, int, int, int);
    // The host gets the caller's unclipped values, not those worked out above.
    Whost().hook<F>(Athinapp_w_window_hFunc)(result, top, left, lines, columns, options, background_options);
    return result;
  }
  // Must come before any drawing: the repair looks for cut characters in the old contents, which
  // clearing, box and shadow overwrite.
  if (dbcs) {
    const int style = ACGetValueTinyint("SCRN_SHADOW_STYLE", 0);
    if (draws && w.boxed) {
      // A first pass for the columns where the box lines cut characters: the window's own columns
      // with one more on either side, over all the drawn lines. The second pass handles the edges
      // of the whole area.
      WIND rows = w;
      rows.top = drawn.top;
      rows.lines = drawn.lines;
      rows.left = static_cast<int16_t>(w.left - (dbc_left ? 1 : 0));
      rows.columns = static_cast<int16_t>(w.columns + (dbc_left ? 1 : 0) + (dbc_right ? 1 : 0));
      wind() = rows;
      repair_edges(dbc_left, dbc_right, false, style);
    }
    wind() = area;
    repair_edges(dbc_left, dbc_right, draws && shadow, style);
  }
  if (draws) {
    wind() = w;
    w_clear();
    if (w.boxed) {
      wind() = drawn;
      // 260 is attribute 4 with mode 256, which joins the box to lines already on the screen.
      // Pop-ups and shadowed windows use mode 0 and are not joined. The value 2 in boxed lets
      // w_mod_title repeat the choice.
      const int style = (options & (W_POPUP | W_SHADOW)) ? 4 : 260;
      if (style == 260) w.boxed = 2;
      g_top_position = g_bottom_position = 0;
      // The size is that of the full box; draw_line drops or clips whatever has no room. The
      // global positions are reset just before, so they hold only what this box records.
      w_box(box_above ? 0 : -1, box_left ? 0 : -1, w.lines + 2, w.columns + 2, style);
      w.top_text_position = static_cast<unsigned char>(g_top_position);
      w.bottom_text_position = static_cast<unsigned char>(g_bottom_position);
    }
    if (shadow) {
      wind() = drawn;
      draw_shadow(drawn.lines, drawn.columns, shadow_below, shadow_right);
    }
  }
  // Assigned again because the drawing ran in other windows and w has since received its box state
  // and title positions.
  wind() = w;
  Wlocked = 0;
  wb_goto(0, 0);
  return result;
}

void *w_window(int top, int left, int lines, int columns, int options) {
  // Background word 1 sets intensity 0 and does not inherit the parent's. Without W_POPUP the
  // handle is 0 and the result is null.
  const AHandle h = w_window_h(0, top, left, lines, columns, options, 1);
  return h ? H_get(h, subwin_class()) : nullptr;
}

void w_close_h_ex(AHandle handle, int restore) {
  if (Winterrupt) Wdo_interrupt(0, 0);
  if (Whalted) return;
  auto *s = static_cast<SubwinHead *>(H_get(handle, subwin_class()));
  if (!s) return;  // not a pop-up of w_window_h: nothing to give back
  w_show_cursor(0);
  WIND &w = wind();
  w.top = s->top;
  w.left = s->left;
  w.lines = s->lines;
  w.columns = s->columns;
  // The canvas may be gone by now; then nothing is drawn, but the handle is still freed below.
  CANVAS *c = Wcanvas_record(s->canvas);
  if (c) {
    if (c != Wcurrent_canvas()) use_canvas(s->canvas);
    const int height = *Aui_wb_height();
    if (w.top + w.lines > height) w.lines = static_cast<int16_t>(height - w.top);
    if (restore && w.lines > 0 && w.columns > 0)
      Wset_map(saved_cells(s), saved_attrs(s), 0, 0, s->columns, w.lines < s->lines ? w.lines : s->lines);
    // Only after the cells are back, because they were written relative to the covered area.
    w = s->parent_window;
    if (w.top + w.lines > height) w.lines = static_cast<int16_t>(height - w.top);
    Wlocked = 0;
    // The saved cursor position is relative to the parent window, so that window must be current
    // again.
    wb_goto(s->cursor_line, s->cursor_column);
  }
  if (Whost().thin) Whost().hook<int (*)(AHandle, int)>(Athinapp_w_close_h_exFunc)(handle, restore);
  H_FREE(handle, __FILE__, __LINE__, "");
}

void w_close_h(AHandle handle) {
  w_closing = Aget_dbc_set() > 0 ? 1 : 0;
  w_close_h_ex(handle, 1);
  w_closing = 0;
}
void w_free_h(AHandle handle) { w_close_h_ex(handle, 0); }

// Frees the saved areas of one canvas without drawing them back. Pop-ups of other canvases are
// left alone.
void Wfree_canvas_subwins(AHandle canvas) {
  const int cls = subwin_class();
  if (!cls || !canvas) return;
  for (AHandle h = H_next(0, cls); h;) {
    // Fetched first, because a freed handle could not be used to find its successor.
    const AHandle next = H_next(h, cls);
    const auto *s = static_cast<SubwinHead *>(H_get(h, cls));
    if (s && s->canvas == canvas) H_FREE(h, __FILE__, __LINE__, "");
    h = next;
  }
}

namespace {
// Searches the handles of this class for the record that w_window returned. An unknown pointer
// gives 0, and closing or freeing it then does nothing.
AHandle handle_of(void *record) {
  if (!record) return 0;
  for (AHandle h = H_next(0, subwin_class()); h; h = H_next(h, subwin_class()))
    if (H_get(h, subwin_class()) == record) return h;
  return 0;
}
}  // namespace

void w_close(void *record) {
  if (const AHandle h = handle_of(record)) w_close_h(h);  // sets w_closing
}
void w_free(void *record) {
  if (const AHandle h = handle_of(record)) w_free_h(h);
}

void w_box(int top, int left, int lines, int columns, int style) {
  if (Whost().thin) {
    Whost().hook<int (*)(int, int, int, int, int)>(Athinapp_w_boxFunc)(top, left, lines, columns, style);
    return;
  }
  w_show_cursor(0);
  // The style holds an attribute in its low five bits and the join mode in bits 128 and 256: 260
  // gives mode 256 and attribute 4.
  const int mode = style & 384;
  int a = style & 31;
  // No attribute in the style means the current one; if none of the bits 0x1C is set, 4 is added.
  if (!a) a = w_get_attr();
  if (!(a & 0x1C)) a |= 4;
  int terminal = Wassign_attr(a, 0, 0, *Aui_w_canvas_id());
  if (ACGetValueBool("3D_LINES", 0)) terminal += 1024;
  w_draw_box(top, left, lines, columns, wb_encode_attr(terminal), mode);
}

void w_draw_box(int top, int left, int lines, int columns, int attribute, int mode) {
  Wtranslate_joints();
  if (lines > 1 && columns > 1) {
    // Each corner is drawn by two sides that give it the same class, so joining the second to the
    // first does not change it.
    draw_line(kTop, top, left, columns, false, attribute, mode);
    draw_line(kLeftSide, top, left, lines, true, attribute, mode);
    draw_line(kRightSide, top, left + columns - 1, lines, true, attribute, mode);
    draw_line(kBottom, top + lines - 1, left, columns, false, attribute, mode);
  } else if (lines > 0) {
    draw_line(kSingle, top, left, lines, true, attribute, mode);
  } else if (columns > 0) {
    draw_line(kSingle, top, left, columns, false, attribute, mode);
  }
}

void w_mod_title(const char *text, int position) {
  char **title = Aui_w_title();
  WIND &w = wind();
  if (position < 0) {
    // A floating window's title: -1 the main window's, else the current
    // canvas's.
    const int canvas = w_canvas(position == -1 ? CANVAS_GET_MAIN : CANVAS_GET_CURRENT, nullptr, nullptr);
    // A variable of its own, because the canvas call takes the address of the pointer.
    const char *word = text;
    if (canvas)
      w_canvas(CANVAS_SET_TITLE, reinterpret_cast<void *>(static_cast<uintptr_t>(canvas)), &word);
    return;
  }
  if (Whalted || !w.boxed || !text) {
    *title = nullptr;
    return;
  }
  // Position 0 keeps the place of the present title: a recorded bottom position 1 becomes 4, the
  // bottom left, and with nothing recorded the title goes to the top centre.
  if (position == 0)
    position = w.top_text_position > 0 ? w.top_text_position
               : w.bottom_text_position > 0 ? w.bottom_text_position + 3 : 2;
  if (position > 6) position = 2;
  const WIND saved = w;
  int line = 0, column = 0;
  w_here(&line, &column);
  int fg = 0, bg = 0;
  w_get_fgbg(&fg, &bg);
  const int16_t saved_position = *Aui_w_ttl_position();
  w_set_fgbg(w.initial_foreground + 1, w.initial_background + 1);
  // The box lines lie outside the window, where drawing would be clipped, so the whole screen is
  // made the current window meanwhile.
  WIND screen = w;
  screen.top = screen.left = 0;
  screen.lines = *Aui_wb_height();
  screen.columns = *Aui_wb_width();
  screen.boxed = 0;
  w = screen;
  // The title setting is a pointer to changeable text, so it points into this copy. It must be
  // cleared again before the function returns and the copy goes away.
  std::string copy(text);
  *title = copy.data();
  g_top_position = g_bottom_position = 0;
  const int style = saved.boxed == 2 ? 260 : 4;
  // A single line over the box's top or bottom line, inside its corners.
  if (position <= 3) {
    *Aui_w_ttl_position() = static_cast<int16_t>(position);
    w_box(saved.top - 1, saved.left, 0, saved.columns, style);
  } else {
    *Aui_w_ttl_position() = static_cast<int16_t>(position - 3);
    // The title is drawn as a single line, which knows only left, centre and right; 5 therefore
    // becomes 2.
    w_box(saved.top + saved.lines, saved.left, 0, saved.columns, style);
  }
  *title = nullptr;
  *Aui_w_ttl_position() = saved_position;
  // Before the new position is stored, which this assignment would otherwise overwrite.
  w = saved;
  if (position <= 3) w.top_text_position = static_cast<unsigned char>(g_top_position);
  else w.bottom_text_position = static_cast<unsigned char>(g_top_position);
  w_set_fgbg(fg, bg);
  // Comes last, since the cursor position is relative to the restored window.
  wb_goto(line, column);
}

// Resizes through the main canvas, then returns to the canvas that was current. A size of 0 or
// less keeps the present one; the result is 1 on success and 0 if there is no main canvas or the
// backend refuses.
int w_screen_size(int lines, int columns) {
  if (Whost().thin) return Whost().hook<int (*)(int, int)>(Athinapp_w_screen_sizeFunc)(lines, columns);
  AHandle main = Wmain_canvas;
  CANVAS *previous = Wcurrent_canvas();
  AHandle previous_id = *Aui_w_canvas_id();
  if (!main || !Wcanvas_record(main)) return 0;
  if (previous != Wcanvas_record(main)) use_canvas(main);
  if (lines <= 0) lines = *Aui_wb_height();
  if (columns <= 0) columns = *Aui_wb_width();
  // The backend also gives the main canvas its new width.
  if (!wb_size_screen(lines, columns)) {
    if (previous && previous != Wcurrent_canvas()) use_canvas(previous_id);
    return 0;
  }
  // w_window would reset the background intensity to 0; word 2 keeps an intensity of 1.
  if (wind().background_intensity == 1) w_window_h(0, 0, 0, lines, columns, 0, 2);
  else w_window(0, 0, lines, columns, 0);
  w_clear();
  if (previous && previous != Wcurrent_canvas()) use_canvas(previous_id);
  return 1;
}

void w_set_width(int wide) { w_screen_size(0, wide ? 132 : 80); }

int w_systemsize(int code, int argument, int *result) {
  // Other codes give 0 without reaching the host or the backend, and the result is left unwritten.
  if (code != 1 && code != 2) return 0;
  if (Whost().thin) return Whost().hook<int (*)(int, int, int *)>(Athinapp_w_systemsizeFunc)(code, argument, result);
  return wb_systemsize(code, argument, result);
}

void w_icon(const char *text) {
  if (text && Whost().thin) Whost().hook<int (*)(const char *)>(Athinapp_w_iconFunc)(text);
  else if (text) wb_icon(text);
}
