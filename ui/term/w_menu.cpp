// Menus drawn with characters: a menu table whose entries hold item lists,
// the menu bar on a canvas's reserved top line (or drawn only while it has
// the keyboard), pull-downs and sub-menus as boxed canvases of their own up
// to four levels deep, hot keys, checking and disabling, and the keyboard
// and mouse loop that picks an item.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "kelmo/handle.h"
#include "kelmo/message.h"
#include "ui/internal/canvas.h"
#include "ui/internal/context.h"
#include "ui/internal/uicfg.h"
#include "ui/internal/uivars.h"
#include "ui/term/internal/backend.h"
#include "ui/term/internal/common.h"
#include "zakterm/canvas.h"
#include "zakterm/keyboard.h"
#include "zakterm/menu.h"
#include "zakterm/mouse.h"
#include "zakterm/output.h"
#include "zakterm/termbase.h"
#include "zakterm/termkeys.h"
#include "zakterm/uivars.h"

// wb_menu takes an opcode and sends it to the table functions, the bar functions or the input
// loop. A caller's menu handle leads through entry_of to a slot in g_table, whose linked items
// draw_bar and pulldown stamp with screen positions. The hit tests and the placing of pull-downs
// read those positions, so drawing has to come before input. During input, run_bar owns the bar
// and calls pulldown, which calls itself for sub-menus; a chosen item travels back up as the
// return value, an unhandled key through *pass.
W_MENU_OPTIONS w_menu_options = {
    0, '*', 0, '>', 0, {0x81, 0x2081, 0x1088, 0x48, 0x2048, 0x1048, 0x88, 0x88, 0x88},
    {0x101, 0x2101, 0x1101, 0x28, 0x2028, 0x1028, 0x8101, 0x101, 0x101}};

namespace {

// A node of a menu's doubly linked list. The node and its text are separate heap blocks, so
// growing the menu table never moves them.
struct Item {
  Item *prev, *next;
  char *text;  // none for a separator
  int32_t id;
  uint16_t flags;
  // Handle of the sub-menu, 0 for none. It is looked up through entry_of at each use rather than
  // held as a pointer, because table slots can move.
  uint32_t sub;
  int16_t row, col;  // screen cell of the text when last drawn
  // The character after the first '&' of the text, 0 when there is none.
  unsigned char hot;
  // Cells the text needs, with the first '&' left out and a tab counted as one.
  int width;
};

// A slot of g_table. new_menu may move the whole table when it grows, so an Entry pointer holds
// only until then; the canvas and the handle's object refer to a menu by slot number instead.
struct Entry {
  Item *first;
  unsigned char used;
  AHandle handle;
  // Canvas of the open pull-down, 0 while it is closed; remove_bar and WMENU_DESTROY use it to
  // close one that is still up.
  AHandle pulldown;
  int16_t row, col;
  // Margin cells on either side of the text: 1, or 2 when a pull-down also needs a column for
  // check marks (left) or sub-menu marks (right).
  int left, right;
  int reserved;  // top lines reserved when shown; -1 drawn only during input
};

// Keys the loop reads.
constexpr int kEnter = 13, kLineFeed = 10, kSpace = 32, kEscape = 27;
constexpr int kLeft = 27500, kRight = 27506, kUp = 27509, kDown = 27492;
// Besides being keys, these two are the values pulldown hands back in *pass to ask the bar to move
// on to a neighbour.
constexpr int kNextBar = 22642, kPrevBar = 23106;
constexpr int kPress = 19820, kPress2 = 19761, kDrag = 19830, kRelease = 19788;
constexpr int kMaxLevel = 4;

// Slot 0 is never handed out, so menu number 0 can mean "no bar" on a canvas.
Entry *g_table = nullptr;
int g_capacity = 0;
bool g_inited = false;
bool g_colour = true;
bool g_second_word = false;  // hot-key underline decoded from the second word
// A nesting count, not a flag: each block needs its own unblock before input runs again, unless
// WMENU_SET_BLOCK overwrites it.
int g_blocked = 0;
int g_pending = 0;
bool g_running = false;  // WMENU_INPUT has the keyboard

// Prefers the message found for the number and falls back on the given text; the result is cut to
// 79 characters plus the terminator.
void error(int number, const char *text) {
  const char *m = message_get(number, 0, text);
  snprintf(Aui_w_errmsg(), 80, "%s", m ? m : text);
}

int menu_class() { return *Aui_w_class_menu(); }

// The handle's object holds a slot number, which is checked against the table's range and the used
// mark before it is trusted. Callers get null for handle 0, for a missing object and for a slot
// already released.
Entry *entry_of(uint32_t menu) {
  if (!menu || !menu_class()) return nullptr;
  const int32_t *n = static_cast<int32_t *>(H_get(menu, menu_class()));
  if (!n || *n <= 0 || *n >= g_capacity || !g_table[*n].used) return nullptr;
  return &g_table[*n];
}

int entry_number(const Entry *e) { return static_cast<int>(e - g_table); }

// Accepts null, so results of item_at, hot_item or step can be tested directly.
bool enabled(const Item *i) { return i && !(i->flags & (WMENU_DISABLED | WMENU_SEPARATOR)); }

// False for handle 0, for a menu that can't be looked up and for one without items alike.
bool has_items(uint32_t sub) {
  const Entry *e = entry_of(sub);
  return e && e->first;
}

// The item with the id in the menu or, depth first, its sub-menus.
Item *find(Entry *e, int32_t id, Entry **owner, int depth = 0) {
  // The depth limit ends the search when menus refer to each other in a ring.
  if (!e || depth > 16) return nullptr;
  for (Item *i = e->first; i; i = i->next) {
    // An item is tested before its own sub-menu, and the first match wins when an id occurs twice.
    // Separators are passed over, whatever id they carry.
    if (!(i->flags & WMENU_SEPARATOR) && i->id == id) {
      if (owner) *owner = e;
      return i;
    }
    if (i->sub)
      if (Item *f = find(entry_of(i->sub), id, owner, depth + 1)) return f;
  }
  return nullptr;
}

int upper(int c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

// Keys outside 1 to 255 are special keys, mouse events or negative codes and never match. Letters
// match in either case, and since disabled items are skipped, a later enabled item with the same
// letter can still answer.
Item *hot_item(Entry *e, int key) {
  if (!e || key <= 0 || key >= 256) return nullptr;
  for (Item *i = e->first; i; i = i->next)
    if (enabled(i) && i->hot && upper(i->hot) == upper(key)) return i;
  return nullptr;
}

// The caller owns the copy and releases it with Afree_ui. Null comes back both for null text and
// for a failed allocation, so callers must tell the two apart beforehand.
char *copy_text(const char *text) {
  if (!text) return nullptr;
  const size_t n = strlen(text);
  char *p = static_cast<char *>(Aui_allocate(static_cast<unsigned>(n) + 1u, __FILE__, __LINE__, "menu text"));
  if (p) memcpy(p, text, n + 1);
  return p;
}

void measure(Item *i) {
  i->hot = 0;
  i->width = 0;
  if (!i->text) return;
  i->width = static_cast<int>(strlen(i->text));
  // Only the first '&' marks a hot key: "&File" has five characters, giving width 4 and hot 'F'. A
  // '&' at the very end takes the terminator as its key, which means none.
  if (const char *amp = strchr(i->text, '&')) {
    --i->width;
    i->hot = static_cast<unsigned char>(amp[1]);
  }
}

void free_items(Entry *e, int depth);

void destroy_entry(Entry *e, int depth) {
  if (!e || depth > 16) return;
  free_items(e, depth);
  // The handle is copied out before the slot is wiped. Wiping also clears the used mark, which
  // makes the slot available to new_menu again.
  const AHandle h = e->handle;
  memset(e, 0, sizeof *e);
  if (h) H_FREE(h, __FILE__, __LINE__, nullptr);
}

// A menu owns its sub-menus: freeing the items destroys each menu they open as well. The successor
// is read first because the node is gone by the end of the turn.
void free_items(Entry *e, int depth) {
  for (Item *i = e->first; i;) {
    Item *next = i->next;
    if (i->sub && i->sub != e->handle) destroy_entry(entry_of(i->sub), depth + 1);
    Afree_ui(i->text);
    Afree_ui(i);
    i = next;
  }
  e->first = nullptr;
}

// ---- Colours and drawing ----

const uint16_t *colour_set() { return g_colour ? w_menu_options.colour : w_menu_options.mono; }

// The terminal attribute of a colour word on the canvas.
int attribute_of(uint16_t word, AHandle canvas) {
  // The high bits of the word build the attribute number, the low five bits are the foreground and
  // the next five the background. For 0x2048, bit 0x2000 gives 8, the foreground is 8 and the
  // background 2. A word without attribute bits, such as 0x88, ends up as 4.
  int a = (word & 0x2000) ? 8 : 0;
  if (word & 0x4000) a = 12;
  if (word & 0x400) a += 16;
  if (word & 0x1000) a += 3;
  if (word & 0x800) a = (a & ~3) + 2;
  if (a == 0) a = 4;
  int fg = 0, bg = 0;
  // The colours are set only around the Wassign_attr call and then put back, so drawing a menu
  // leaves the caller's colours alone. A colour field of 0 is passed on as -1.
  w_get_fgbg(&fg, &bg);
  const int f = word & 0x1F, b = (word >> 5) & 0x1F;
  w_set_fgbg(f ? f : -1, b ? b : -1);
  const int t = wb_encode_attr(Wassign_attr(a, 0, 0, canvas));
  w_set_fgbg(fg, bg);
  return t;
}

// A colour set is three groups of three words, one group per item state: text, hot key and
// alternative hot key. The highlighted state 1 therefore uses words 3, 4 and 5. The alternative is
// taken only if it is nonzero and the first hot word carries bit 0x2000.
int hot_attribute(int state, AHandle canvas) {
  const uint16_t *set = colour_set();
  const uint16_t word = set[state * 3 + 1], second = set[state * 3 + 2];
  if (g_second_word && (word & 0x2000) && second) return attribute_of(second, canvas);
  return attribute_of(word, canvas);
}

// Menus also write outside a canvas's content: separators reach into the frame columns and a
// reserved bar lies above the content. Wframe_bounds is held at zero for this one character and
// then restored.
void put(CANVAS *c, int64_t cell, int attr, int line, int column) {
  const unsigned char bounds = Wframe_bounds;
  Wframe_bounds = 0;
  Wcommon_putchar(cell, attr, line, column, Wcanvas_index(c, line, column), c);
  Wframe_bounds = bounds;
}

// One item at its row and column in width cells of text, with the margins
// of its menu; state 0 normal, 1 highlighted (2 disabled is the item's).
void draw_item(CANVAS *c, const Entry *e, const Item *i, int width, bool highlighted) {
  if (!c || !i->text) return;
  const int state = !enabled(i) ? 2 : (highlighted ? 1 : 0);
  const uint16_t text_word = colour_set()[state * 3];
  const int attr = attribute_of(text_word, c->self), hot = hot_attribute(state, c->self);
  const bool parens = state == 2 && (text_word & 0x8000);
  // i->col is where the text begins, so drawing starts left of it by the margin: an optional check
  // cell, then a blank or opening parenthesis, then the text.
  int col = i->col - e->left;
  if (e->left > 1) put(c, (i->flags & WMENU_CHECKED) ? w_menu_options.check_mark : ' ', attr, i->row, col++);
  put(c, parens ? '(' : ' ', attr, i->row, col++);
  int used = 0;
  bool hot_done = false;
  for (const char *p = i->text; *p && used < width; ++p) {
    // The first '&' takes no cell and turns the next character into the hot key; later ones are
    // drawn as ordinary characters, which agrees with the width from measure.
    if (*p == '&' && !hot_done) {
      hot_done = true;
      if (p[1]) {
        ++p;
        put(c, static_cast<unsigned char>(*p), hot, i->row, col++);
        ++used;
      }
      continue;
    }
    if (*p == '\t') {
      // A tab pushes the rest of the text to the right edge.
      const int rest = static_cast<int>(strlen(p + 1)) - (strchr(p + 1, '&') && !hot_done ? 1 : 0);
      while (used < width - rest && used < width) {
        put(c, ' ', attr, i->row, col++);
        ++used;
      }
      continue;
    }
    put(c, static_cast<unsigned char>(*p), attr, i->row, col++);
    ++used;
  }
  if (parens && used < width) {
    put(c, ')', attr, i->row, col++);
    ++used;
  }
  // Padding to the full width makes the highlight cover the whole row and overwrites what was
  // there before.
  for (; used < width; ++used) put(c, ' ', attr, i->row, col++);
  if (e->right > 1) put(c, i->sub ? w_menu_options.submenu_mark : ' ', attr, i->row, col++);
  else put(c, ' ', attr, i->row, col++);
}

// The screen line of the bar on its canvas.
int bar_line(const CANVAS *c, const Entry *e) {
  // A reserved bar lies just above the content. A bar drawn only during input has reserved -1 and
  // covers the first content line.
  return e->reserved > 0 ? c->content_top - e->reserved : c->content_top;
}

// Sets the row and column of each item it lays out; item_at and level-1 pull-downs depend on them.
// Text starts at column 2 and each item advances by its width plus two margin cells, so "&File"
// and "&Edit" have their text at 2 and 8.
void draw_bar(CANVAS *c, Entry *e) {
  e->left = e->right = 1;
  const int line = bar_line(c, e);
  const int attr = attribute_of(colour_set()[0], c->self);
  int col = 2;
  for (int k = 0; k < c->content_columns; ++k) put(c, ' ', attr, line, c->content_left + k);
  for (Item *i = e->first; i; i = i->next) {
    if (i->flags & WMENU_SEPARATOR) continue;
    i->row = static_cast<int16_t>(line);
    i->col = static_cast<int16_t>(c->content_left + col);
    // An item that would run past the line is not painted, though its position is still recorded.
    if (col + i->width < c->content_columns) draw_item(c, e, i, i->width, false);
    col += i->width + 2;
  }
}

// Moves the canvas's content rows by one: down (the top row freed) or up
// (the last row blank).
void shift_rows(CANVAS *c, int first, int last, bool down) {
  if (!c->cells || last <= first) return;
  const size_t n = static_cast<size_t>(c->stride);
  int64_t *cells = c->cells;
  unsigned char *attrs = c->attrs;
  if (down) {
    // Copying goes from the bottom up, so each row is read before it is overwritten. The old last
    // row is lost, and the first row keeps its content until the caller draws over it.
    for (int r = last; r > first; --r) {
      memcpy(cells + r * n, cells + (r - 1) * n, n * sizeof *cells);
      memcpy(attrs + r * n, attrs + (r - 1) * n, n);
    }
  } else {
    // Here the copying goes from the top down for the same reason, and the last row, otherwise
    // left as a duplicate, is blanked.
    for (int r = first; r < last; ++r) {
      memcpy(cells + r * n, cells + (r + 1) * n, n * sizeof *cells);
      memcpy(attrs + r * n, attrs + (r + 1) * n, n);
    }
    for (size_t k = 0; k < n; ++k) {
      cells[last * n + k] = ' ';
      attrs[last * n + k] = c->fill_attr;
    }
  }
}

void fit_window(CANVAS *c) {
  WIND *w = Aui_w_wind();
  // Shrinks only a window that reaches below the content, and never to fewer than one line.
  if (w->top + w->lines > c->content_lines) w->lines = static_cast<int16_t>(std::max(1, c->content_lines - w->top));
}

// Takes the canvas's reserved bar line: the content moves down one line.
void reserve_bar(CANVAS *c) {
  if (c->reserved_top > 0) return;
  // The rows are worked out and shifted while the content still has its full height, before
  // wb_reserve_top takes the line away.
  const int first = c->top_border, last = c->top_border + c->content_lines - 1;
  shift_rows(c, first, last, true);
  wb_reserve_top(1);
  fit_window(c);
  int line = 0, col = 0;
  w_here(&line, &col);
  // The cursor follows its text one line down, unless it is already on the window's last line.
  if (line < Aui_w_wind()->lines - 1) w_goto(line + 1, col);
}

// Gives the reserved line back: the content moves up one line.
void release_bar(CANVAS *c) {
  if (c->reserved_top <= 0) return;
  const int reserved = c->reserved_top;
  // The reverse order of reserve_bar: the line is given back first, so the shift covers the
  // regained row too.
  wb_reserve_top(0);
  shift_rows(c, c->top_border, c->top_border + c->content_lines - 1, false);
  WIND *w = Aui_w_wind();
  // Only a window that ended exactly at the bottom of the smaller content grows again. With one
  // reserved line and 24 content lines afterwards, a window at top 0 with 23 lines gets 24.
  if (w->top + w->lines == c->content_lines - reserved) w->lines = static_cast<int16_t>(w->lines + reserved);
  Wcanvas_repaint_all();
}

void remove_bar(CANVAS *c) {
  Entry *old = c->menu_bar_number > 0 && c->menu_bar_number < g_capacity ? &g_table[c->menu_bar_number] : nullptr;
  // The open pull-down is closed before the bar's line is given back and the canvas forgets the
  // menu's number.
  if (old && old->used && old->pulldown) {
    w_canvas(CANVAS_DESTROY, reinterpret_cast<void *>(static_cast<uintptr_t>(old->pulldown)), nullptr);
    old->pulldown = 0;
  }
  if (old && old->used) old->reserved = 0;
  release_bar(c);
  c->menu_bar_number = 0;
}

int show(uint32_t menu) {
  CANVAS *c = Wcurrent_canvas();
  if (!c) {
    error(1089, "No current menu\n\r");
    return 0;
  }
  // Showing menu 0 means taking the current bar away.
  if (!menu) {
    remove_bar(c);
    return 1;
  }
  Entry *e = entry_of(menu);
  if (!e) {
    error(1084, "Invalid Handle\n\r");
    return 0;
  }
  // The bar being replaced is marked as not shown, so redraw_shown no longer treats it as
  // occupying a line.
  if (c->menu_bar_number && c->menu_bar_number != entry_number(e)) {
    Entry *old = &g_table[c->menu_bar_number];
    if (c->menu_bar_number < g_capacity && old->used) old->reserved = 0;
  }
  // Making the canvas current again while its bar runs changes nothing.
  if (g_running && c->menu_bar_number == entry_number(e)) return 1;
  c->menu_bar_number = entry_number(e);
  // In this mode no line is kept for the bar; input draws it over the content and puts the content
  // back afterwards.
  if (w_menu_options.bar_mode) {
    release_bar(c);
    e->reserved = -1;
    return 1;
  }
  // reserve_bar has to come first: draw_bar finds its line from e->reserved and the canvas's
  // content top.
  reserve_bar(c);
  e->reserved = c->reserved_top;
  draw_bar(c, e);
  return 1;
}

// ---- The menu loop ----

int next_key() {
  if (g_pending) {
    const int k = g_pending;
    g_pending = 0;
    return k;
  }
  return w_getc();
}

// Walks in a ring past disabled items and separators. From null it begins at the first item going
// forward and at the last going back. If nothing else is enabled it returns the starting item,
// which move_to ignores.
Item *step(Entry *e, Item *from, bool forward) {
  if (!e->first) return nullptr;
  Item *i = from;
  // With a null start and no enabled item the walk never meets its starting point, so the count
  // ends it.
  for (int guard = 0; guard < 10000; ++guard) {
    if (forward) {
      i = i && i->next ? i->next : e->first;
    } else {
      if (i && i->prev) {
        i = i->prev;
      } else {
        i = e->first;
        while (i->next) i = i->next;
      }
    }
    if (enabled(i)) return i;
    if (i == from) return from;
  }
  return from;
}

Item *first_enabled(Entry *e) {
  for (Item *i = e ? e->first : nullptr; i; i = i->next)
    if (enabled(i)) return i;
  return nullptr;
}

// A rectangle of screen cells; top and left are inside it, top + lines and left + columns are just
// outside.
struct Area {
  int top, left, lines, columns;
  bool holds(int line, int col) const {
    return line >= top && line < top + lines && col >= left && col < left + columns;
  }
};

void mouse_at(int *line, int *col) {
  W_MOUSE m;
  memset(&m, 0, sizeof m);
  w_mouse(2, &m);
  *line = m.line;
  *col = m.column;
}

Item *item_at(Entry *e, int line, int col, int width) {
  for (Item *i = e->first; i; i = i->next) {
    if (!i->text || (i->flags & WMENU_SEPARATOR)) continue;
    // A width of 0 means a bar, where each item has its own width; a pull-down passes its common
    // text width so the whole row counts. The margins belong to the item: text at column 8, 4 wide
    // with margins of 1, answers to columns 7 to 12. Disabled items are returned too, so callers
    // test enabled.
    const int w = width > 0 ? width : i->width;
    if (line == i->row && col >= i->col - e->left && col < i->col + w + e->right) return i;
  }
  return nullptr;
}

Item *pulldown(Entry *e, int level, const Item *opener, CANVAS *bar_canvas, int *pass);

// Runs a pull-down menu at a level; the item chosen, or null with the key
// to hand back to the level below in *pass (0 for none).
Item *pulldown(Entry *e, int level, const Item *opener, CANVAS *owner, int *pass) {
  *pass = 0;
  // An empty menu or too deep a level looks to the caller like Escape: null with *pass at 0.
  if (!e || !e->first || level > kMaxLevel) return nullptr;
  int widest = 0, count = 0;
  bool checkable = false, subs = false;
  for (Item *i = e->first; i; i = i->next) {
    ++count;
    // An item with a tab gets two extra columns, so its two parts stay visibly apart.
    if (i->text) widest = std::max(widest, i->width + (strchr(i->text, '\t') ? 2 : 0));
    if (i->flags & WMENU_CHECKED) checkable = true;
    if (i->sub) subs = true;
  }
  // A check mark may come later: any item counts as checkable once one is.
  e->left = checkable ? 2 : 1;
  e->right = subs ? 2 : 1;
  // The 4 is two frame columns plus one blank margin on each side. With widest 9 and a check
  // column this gives 14, of which 12 are content; less margins of 2 and 1, that leaves the 9 for
  // text.
  const int frame_columns = widest + (checkable ? 1 : 0) + (subs ? 1 : 0) + 4;
  const int frame_lines = count + 2;
  int top, left;
  if (level == 1) {
    // A first-level box hangs just below its opener. Frame and margin take two columns, so without
    // a check column its text lines up with the opener's; near the right edge the box is pushed
    // left until it fits.
    top = opener->row + 1;
    left = opener->col - 2;
    if (left + frame_columns > Wscreen_width) left = Wscreen_width - frame_columns;
  } else {
    // The frame starts one row above the opener, which puts the first sub-menu item level with it.
    // The box goes right of the owner's frame: content at 5 with 12 columns has its frame at 17,
    // so the box starts at 18. If it does not fit there it goes to the left, and failing that to
    // the screen's right edge, over the owner.
    top = opener->row - 1;
    const int right_side = owner->content_left + owner->content_columns + 1;
    const int left_side = owner->frame_left - frame_columns;
    if (right_side + frame_columns <= Wscreen_width) left = right_side;
    else if (left_side >= 0) left = left_side;
    else left = Wscreen_width - frame_columns;
  }
  if (left < 0) left = 0;
  // A box too tall for the space below is moved up, at most to the top line.
  if (top + frame_lines > Wscreen_height) top = std::max(0, Wscreen_height - frame_lines);
  // Remembered as a handle, because this canvas must become current again on both ways out, and at
  // the end it is looked up anew in case it has gone.
  const AHandle previous = static_cast<AHandle>(w_canvas(CANVAS_GET_CURRENT, nullptr, nullptr));
  CANVAS *prev = Wcanvas_record(previous);
  CANVAS_PARAMS p;
  memset(&p, 0, sizeof p);
  p.version = 1;
  p.kind = 1;
  p.row = static_cast<int16_t>(top + 1);
  p.column = static_cast<int16_t>(left + 1);
  // Canvas sizes are passed as hundredths: five items make 500.
  p.lines = static_cast<int16_t>(count * 100);
  p.columns = static_cast<int16_t>((frame_columns - 2) * 100);
  p.window_flags = 1;
  p.style = 0x4 | kStyleCellPosition;
  p.title = "";
  int fg = 0, bg = 0;
  w_get_fgbg(&fg, &bg);
  p.foreground = static_cast<unsigned char>(fg);
  p.background = static_cast<unsigned char>(bg);
  if (prev && (prev->state & kCanvasRuntimeOwned)) p.visibility |= 2;
  const AHandle h = static_cast<AHandle>(w_canvas(CANVAS_CREATE, nullptr, &p));
  CANVAS *c = Wcanvas_record(h);
  // Without a canvas the earlier one is made current again, and the caller sees the same result as
  // for Escape.
  if (!c) {
    if (previous) w_canvas(CANVAS_USE, reinterpret_cast<void *>(static_cast<uintptr_t>(previous)), nullptr);
    return nullptr;
  }
  // Recorded while open so that the box can be found and closed from outside this loop.
  e->pulldown = h;
  e->row = static_cast<int16_t>(c->content_top);
  e->col = static_cast<int16_t>(c->content_left);
  const int text_width = c->content_columns - e->left - e->right;
  const Area area{c->content_top, c->content_left, c->content_lines, c->content_columns};
  int line = c->content_top;
  const int line_attr = attribute_of(colour_set()[0], h);
  for (Item *i = e->first; i; i = i->next, ++line) {
    i->row = static_cast<int16_t>(line);
    i->col = static_cast<int16_t>(c->content_left + e->left);
    if (i->flags & WMENU_SEPARATOR || !i->text) {
      // Runs from -1 to content_columns inclusive, so the line joins the left and right frame
      // columns with their own characters.
      for (int k = -1; k <= c->content_columns; ++k)
        put(c, k < 0 ? Aui_wb_special()[5] : (k == c->content_columns ? Aui_wb_special()[4] : Aui_wb_special()[0]),
            line_attr, line, c->content_left + k);
      continue;
    }
    draw_item(c, e, i, text_width, false);
  }
  Item *cur = first_enabled(e);
  if (cur) draw_item(c, e, cur, text_width, true);
  // Null or the current item changes nothing, which lets callers pass the result of step or
  // item_at without redrawing needlessly.
  auto move_to = [&](Item *to) {
    if (!to || to == cur) return;
    if (cur) draw_item(c, e, cur, text_width, false);
    cur = to;
    draw_item(c, e, cur, text_width, true);
  };
  Item *chosen = nullptr;
  for (bool done = false; !done;) {
    int key = next_key();
    // The switch only decides: act asks for the highlighted item to be opened or picked below,
    // done closes this level.
    bool act = false;
    switch (key) {
      case kEnter: case kLineFeed: case kSpace: act = true; break;
      case kEscape: done = true; break;
      case kUp: move_to(step(e, cur, false)); break;
      case kDown: move_to(step(e, cur, true)); break;
      case kRight: case kNextBar:
        // Right enters a sub-menu if there is one to enter; otherwise the key goes down through
        // the levels and moves the bar.
        if (enabled(cur) && cur->sub && has_items(cur->sub) && level < kMaxLevel) {
          act = true;
        } else {
          *pass = kNextBar;
          done = true;
        }
        break;
      case kLeft: case kPrevBar:
        // Only the first level sends Left on to the bar. A deeper level closes with *pass at 0,
        // which leaves its parent open.
        if (level == 1) *pass = kPrevBar;
        done = true;
        break;
      case kPress: case kPress2: case kDrag: case kRelease: {
        int ml = 0, mc = 0;
        mouse_at(&ml, &mc);
        if (area.holds(ml, mc)) {
          Item *i = item_at(e, ml, mc, text_width);
          // A press opens a sub-menu or picks a plain item at once, a release does the same, and a
          // drag only moves the highlight. A press outside both box and opener closes this level
          // and is handed down; drags and releases out there are ignored.
          if (enabled(i)) {
            move_to(i);
            if (key == kRelease || (i->sub && key != kDrag)) act = true;
            else if (key == kPress || key == kPress2) act = !i->sub;
          }
        } else if (opener && ml == opener->row && mc >= opener->col - 1 && mc <= opener->col + opener->width) {
          // Over the item that opened this level: the level stays.
        } else if (key == kPress || key == kPress2) {
          *pass = key;
          done = true;
        }
        break;
      }
      default:
        // A negative key closes every level in turn and ends the menu without a choice.
        if (key < 0) {
          *pass = key;
          done = true;
        } else if (Item *i = hot_item(e, key)) {
          move_to(i);
          act = true;
        }
        break;
    }
    // Also covers a menu with no enabled item, where cur is null.
    if (!act || !enabled(cur)) continue;
    // An item whose sub-menu has no items falls to the other branch and is picked like a plain
    // one.
    if (cur->sub && has_items(cur->sub)) {
      if (level >= kMaxLevel) continue;  // no fifth level
      int child_pass = 0;
      // A null result with child_pass 0 means the child was merely closed, and this level goes on
      // reading keys. A request to move the bar, a negative key or an outside press closes this
      // level as well.
      Item *r = pulldown(entry_of(cur->sub), level + 1, cur, c, &child_pass);
      if (r) {
        chosen = r;
        done = true;
      } else if (child_pass == kNextBar || child_pass < 0 || child_pass == kPress || child_pass == kPress2) {
        *pass = child_pass;
        done = true;
      }
    } else {
      chosen = cur;
      done = true;
    }
  }
  // Cleared before the canvas is destroyed, so no one finds a handle to a box that is going away.
  // The chosen item belongs to the menu, not to the box, and outlives it.
  e->pulldown = 0;
  w_canvas(CANVAS_DESTROY, reinterpret_cast<void *>(static_cast<uintptr_t>(h)), nullptr);
  if (previous && Wcanvas_record(previous))
    w_canvas(CANVAS_USE, reinterpret_cast<void *>(static_cast<uintptr_t>(previous)), nullptr);
  return chosen;
}

// The bar level: left and right along the bar, pull-downs below it.
Item *run_bar(CANVAS *c, Entry *e, Item *cur, bool open) {
  if (!cur) return nullptr;
  const int width = 0;
  draw_item(c, e, cur, cur->width, true);
  auto move_to = [&](Item *to) {
    if (!to || to == cur) return;
    draw_item(c, e, cur, cur->width, false);
    cur = to;
    draw_item(c, e, cur, cur->width, true);
  };
  (void)width;
  for (;;) {
    if (open && enabled(cur)) {
      // open is a request for one turn: it is cleared here and has to be set again for another
      // pull-down to appear.
      open = false;
      if (!cur->sub) {
        draw_item(c, e, cur, cur->width, false);
        return cur;
      }
      // On the bar, unlike in a pull-down, an item with an empty sub-menu is not picked; the loop
      // goes back to reading keys.
      if (!has_items(cur->sub)) continue;
      int pass = 0;
      // The canvas is looked up again by handle after the pull-down has run. If it no longer
      // exists, nothing more is drawn and the result is returned as it is.
      const AHandle self = c->self;
      Item *r = pulldown(entry_of(cur->sub), 1, cur, c, &pass);
      c = Wcanvas_record(self);
      if (!c) return r;
      if (r) {
        draw_item(c, e, cur, cur->width, false);
        return r;
      }
      if (pass == kNextBar) {
        move_to(step(e, cur, true));
        open = true;
      } else if (pass == kPrevBar) {
        move_to(step(e, cur, false));
        open = true;
      } else if (pass < 0) {
        draw_item(c, e, cur, cur->width, false);
        return nullptr;
      } else if (pass == kPress || pass == kPress2) {
        // The press that closed the pull-down may have hit another bar item, which is then opened.
        // Anywhere else the menu ends and the press goes into wb_next_key for whoever reads keys
        // next.
        int ml = 0, mc = 0;
        mouse_at(&ml, &mc);
        Item *i = item_at(e, ml, mc, 0);
        if (enabled(i)) {
          move_to(i);
          open = true;
        } else {
          draw_item(c, e, cur, cur->width, false);
          wb_next_key = static_cast<int16_t>(pass);
          return nullptr;
        }
      }
      continue;
    }
    const int key = next_key();
    switch (key) {
      case kEnter: case kLineFeed: case kSpace: open = true; break;
      case kEscape: draw_item(c, e, cur, cur->width, false); return nullptr;
      case kLeft: case kPrevBar: move_to(step(e, cur, false)); break;
      case kRight: case kNextBar: move_to(step(e, cur, true)); break;
      // Down acts only on an item with a sub-menu, while Enter and Space also pick a plain one.
      case kDown: if (cur->sub) open = true; break;
      case kUp: break;
      case kPress: case kPress2: case kRelease: case kDrag: {
        int ml = 0, mc = 0;
        mouse_at(&ml, &mc);
        Item *i = item_at(e, ml, mc, 0);
        if (enabled(i)) {
          move_to(i);
          // Dragging along a closed bar moves the highlight without opening anything.
          if (key != kDrag) open = true;
        } else if (key == kPress || key == kPress2) {
          draw_item(c, e, cur, cur->width, false);
          wb_next_key = static_cast<int16_t>(key);
          return nullptr;
        }
        break;
      }
      default:
        if (key < 0) {
          draw_item(c, e, cur, cur->width, false);
          return nullptr;
        }
        if (Item *i = hot_item(e, key)) {
          move_to(i);
          open = true;
        }
        break;
    }
  }
}

// start_key is 0, a mouse press or a hot key. Unless direct is set, the chosen id is first offered
// to WcanvasMenuMsg, and 0 is returned when that reports it taken. Cursor position, echo, colours
// and attribute are saved before the bar runs and restored afterwards.
int input(int start_key, int direct) {
  CANVAS *c = Wcurrent_canvas();
  Entry *e = c && c->menu_bar_number > 0 && c->menu_bar_number < g_capacity ? &g_table[c->menu_bar_number] : nullptr;
  if (!c || !e || !e->used) {
    error(1089, "No current menu\n\r");
    return 0;
  }
  if (g_blocked > 0) {
    wb_beep();
    return 0;
  }
  // Kept as a handle because the canvas may be gone when the loop returns; it is looked up again
  // before anything is restored.
  const AHandle canvas = c->self;
  int line = 0, col = 0;
  w_here(&line, &col);
  const unsigned char echo = *Aui_w_echo();
  *Aui_w_echo() = 0;
  int fg = 0, bg = 0;
  w_get_fgbg(&fg, &bg);
  const int attr = w_get_attr();
  // In bar mode the bar covers the top content line while it runs.
  int64_t *saved_cells = nullptr;
  unsigned char *saved_attrs = nullptr;
  if (e->reserved <= 0) {
    e->reserved = -1;
    // One line of content is saved, eight bytes per cell plus one attribute byte: 640 and 80 bytes
    // for 80 columns.
    const size_t n = static_cast<size_t>(c->content_columns);
    saved_cells = static_cast<int64_t *>(Aui_allocate(static_cast<unsigned>(n * 8), __FILE__, __LINE__, "menu bar"));
    saved_attrs = static_cast<unsigned char *>(Aui_allocate(static_cast<unsigned>(n), __FILE__, __LINE__, "menu bar"));
    if (saved_cells && saved_attrs && c->cells) {
      const int at = Wcanvas_index(c, c->content_top, c->content_left);
      memcpy(saved_cells, c->cells + at, n * 8);
      memcpy(saved_attrs, c->attrs + at, n);
    }
  }
  // Must precede the mouse test below, which relies on the item positions set here.
  draw_bar(c, e);
  WCONTEXT *context = *Aui_WpContext();
  // The old value is kept and put back rather than cleared, so an outer menu that is still running
  // stays marked.
  const unsigned char running = context ? context->menu_running : 0;
  if (context) context->menu_running = 1;
  Item *start = nullptr;
  bool open = false;
  if (start_key == kPress) {
    int ml = 0, mc = 0;
    mouse_at(&ml, &mc);
    start = item_at(e, ml, mc, 0);
    // A press opens the item under the mouse only if it has a sub-menu; otherwise the item is just
    // highlighted.
    open = start && start->sub;
  } else if (start_key) {
    start = hot_item(e, start_key);
    // A hot key counts as activation, so an item without a sub-menu is picked immediately.
    open = true;
  } else {
    // Without a key the first item's pull-down opens at once.
    start = first_enabled(e);
    open = start && start->sub;
  }
  Item *chosen = nullptr;
  // If the key or the press matched no enabled item, the loop is skipped and the result is 0.
  if (start && enabled(start)) {
    w_show_cursor(0);
    // While this is set, show returns early for the same bar, so making the canvas current again
    // after a pull-down does not redraw it.
    g_running = true;
    chosen = run_bar(c, e, start, open);
    g_running = false;
  }
  if (context) context->menu_running = running;
  c = Wcanvas_record(canvas);
  if (c && saved_cells && saved_attrs) {
    const int at = Wcanvas_index(c, c->content_top, c->content_left);
    for (int k = 0; k < c->content_columns; ++k)
      put(c, saved_cells[k], saved_attrs[k], c->content_top, c->content_left + k);
    (void)at;
  } else if (c && chosen) {
    draw_bar(c, e);
  }
  Afree_ui(saved_cells);
  Afree_ui(saved_attrs);
  w_set_fgbg(fg, bg);
  w_set_attr(attr);
  *Aui_w_echo() = echo;
  w_goto(line, col);
  w_show_cursor(1);
  const int id = chosen ? chosen->id : 0;
  if (!direct && id > 0 && WcanvasMenuMsg(canvas, id)) return 0;
  return id;
}

int new_menu() {
  if (!menu_class()) return 0;
  int n = 0;
  // The lowest free slot is reused before the table grows.
  for (int i = 1; i < g_capacity; ++i)
    if (!g_table[i].used) {
      n = i;
      break;
    }
  if (!n) {
    // The first growth gives ten slots with nine usable, since slot 0 stays empty, and hands out
    // 1; the next gives twenty and hands out 10.
    const int capacity = g_capacity ? g_capacity + 10 : 10;
    // The result goes into its own variable, so that a failed realloc leaves the old table in
    // place. Only the added slots are cleared, as realloc does not do so.
    Entry *grown = static_cast<Entry *>(realloc(g_table, static_cast<size_t>(capacity) * sizeof(Entry)));
    if (!grown) {
      error(1083, "Insufficient memory\n\r");
      return 0;
    }
    memset(grown + g_capacity, 0, static_cast<size_t>(capacity - g_capacity) * sizeof(Entry));
    n = g_capacity ? g_capacity : 1;
    g_table = grown;
    g_capacity = capacity;
  }
  const AHandle h = HBUILDV(menu_class(), 64, nullptr, __FILE__, __LINE__, "menu", nullptr);
  int32_t *object = h ? static_cast<int32_t *>(H_get(h, menu_class())) : nullptr;
  if (!object) {
    error(1083, "Insufficient memory\n\r");
    return 0;
  }
  *object = n;
  Entry &e = g_table[n];
  // The slot is marked used only once the handle exists, so the failures above leave it free for
  // the next call.
  memset(&e, 0, sizeof e);
  e.used = 1;
  e.handle = h;
  e.left = e.right = 1;
  return static_cast<int>(h);
}

int add(Entry *e, int32_t position, uint16_t flags, const char *text, int32_t id, uint32_t sub) {
  if (!(flags & WMENU_SEPARATOR)) {
    if (!text) {
      error(1088, "NULL text pointer\n\r");
      return 0;
    }
    // An item with id 0 is accepted only as the opener of a sub-menu, because 0 is also the answer
    // for "nothing chosen".
    if (!id && !sub) {
      error(1085, "Invalid Value\n\r");
      return 0;
    }
  }
  // The sub-menu must already exist and must not be the menu itself.
  if (sub && (!entry_of(sub) || sub == e->handle)) {
    error(1086, "Invalid Sub-menu\n\r");
    return 0;
  }
  Item *i = static_cast<Item *>(Aui_allocate(sizeof(Item), __FILE__, __LINE__, "menu item"));
  if (!i) {
    error(1083, "Insufficient memory\n\r");
    return 0;
  }
  memset(i, 0, sizeof *i);
  i->flags = flags;
  i->id = id;
  i->sub = sub;
  if (!(flags & WMENU_SEPARATOR)) {
    i->text = copy_text(text);
    if (!i->text) {
      Afree_ui(i);
      error(1083, "Insufficient memory\n\r");
      return 0;
    }
  }
  measure(i);
  Entry *owner = nullptr;
  // position is the id of the item to insert before: adding at 2 to items 1, 2, 3 gives 1, new, 2,
  // 3. The search includes sub-menus, so the new item may land in the list of owner rather than of
  // e. Position 0 or an unknown id appends to e.
  Item *before = position ? find(e, position, &owner) : nullptr;
  if (before) {
    i->next = before;
    i->prev = before->prev;
    if (before->prev) before->prev->next = i;
    else owner->first = i;
    before->prev = i;
  } else if (!e->first) {
    e->first = i;
  } else {
    Item *last = e->first;
    while (last->next) last = last->next;
    last->next = i;
    i->prev = last;
  }
  return 1;
}

// Id 0 is refused without a search. On success owner is the menu that really holds the item,
// possibly a sub-menu, and its list head is the one to change.
Item *item_or_error(Entry *e, int32_t id, Entry **owner) {
  Item *i = id ? find(e, id, owner) : nullptr;
  if (!i) error(1087, "Invalid Position\n\r");
  return i;
}

void redraw_shown(Entry *e) {
  CANVAS *c = Wcurrent_canvas();
  // Only a bar with a reserved line on the current canvas needs repainting; others are drawn
  // afresh when input or a pull-down starts.
  if (c && e && c->menu_bar_number == entry_number(e) && e->reserved > 0) draw_bar(c, e);
}

}  // namespace

// A pop-up menu: the menu as a pull-down whose box has its top-left cell
// at the screen position (negative: at the cursor); the id chosen, or 0.
int popup(uint32_t menu, int line, int column) {
  Entry *e = entry_of(menu);
  if (!e) {
    error(1084, "Invalid Handle\n\r");
    return 0;
  }
  CANVAS *c = Wcurrent_canvas();
  if (!c) {
    error(1089, "No current menu\n\r");
    return 0;
  }
  if (g_blocked > 0) {
    wb_beep();
    return 0;
  }
  if (line < 0 || column < 0) {
    int l = 0, k = 0;
    w_here(&l, &k);
    const WIND *w = Aui_w_wind();
    line = c->content_top + w->top + l;
    column = c->content_left + w->left + k;
  }
  // The pull-down opens one line below and two columns left of its
  // opener's text: an opener just above the wanted corner.
  Item anchor;
  memset(&anchor, 0, sizeof anchor);
  anchor.row = static_cast<int16_t>(line - 1);
  anchor.col = static_cast<int16_t>(column + 2);
  WCONTEXT *context = *Aui_WpContext();
  const unsigned char running = context ? context->menu_running : 0;
  if (context) context->menu_running = 1;
  int l = 0, k = 0;
  w_here(&l, &k);
  w_show_cursor(0);
  int pass = 0;
  Item *chosen = pulldown(e, 1, &anchor, c, &pass);
  // The press that dismissed the menu is put back, so the program can still react to it.
  if (pass == kPress || pass == kPress2) wb_next_key = static_cast<int16_t>(pass);
  if (context) context->menu_running = running;
  w_goto(l, k);
  w_show_cursor(1);
  return chosen ? chosen->id : 0;
}

int wb_menu(int code, uint32_t menu, int64_t a, int64_t b, const char *text, int64_t c, int64_t d) {
  // Pop-up menus are made like the others and run as a lone pull-down.
  if (code == WMENU_NEW_POPUP) return new_menu();
  if (code == WMENU_POPUP) return popup(menu, static_cast<int>(a), static_cast<int>(b));
  if (code < 1 || code > 24) {
    error(1082, "Invalid Opcode\n\r");
    return 0;
  }
  switch (code) {
    case WMENU_NEW: return new_menu();
    case WMENU_SHOW: return show(menu);
    // The menu argument is not always a handle: here it is the starting key, for WMENU_SET_BLOCK
    // the count and for WMENU_TEST_INPUT the key to test.
    case WMENU_INPUT: return input(static_cast<int>(menu), static_cast<int>(a));
    case WMENU_BLOCK: ++g_blocked; return 1;
    case WMENU_UNBLOCK: if (g_blocked > 0) --g_blocked; return 1;
    case WMENU_GET_BLOCK: return g_blocked;
    case WMENU_SET_BLOCK: g_blocked = static_cast<int>(menu); return 1;
    case WMENU_GET_CONFIG:
      // text serves as a raw buffer in both configuration calls and must have room for a whole
      // W_MENU_OPTIONS; null is ignored.
      if (text) memcpy(const_cast<char *>(text), &w_menu_options, sizeof w_menu_options);
      return 1;
    case WMENU_SET_CONFIG:
      if (text) memcpy(&w_menu_options, text, sizeof w_menu_options);
      return 1;
    case WMENU_RELEASE: {
      CANVAS *cv = Wcurrent_canvas();
      if (!cv) return 0;
      remove_bar(cv);
      return 1;
    }
    case WMENU_TEST_INPUT: {
      CANVAS *cv = Wcurrent_canvas();
      Entry *e = cv && cv->menu_bar_number > 0 && cv->menu_bar_number < g_capacity ? &g_table[cv->menu_bar_number]
                                                                                    : nullptr;
      // Tells whether the key is the hot key of an enabled item on the current bar, without
      // starting input.
      return e && e->used && hot_item(e, static_cast<int>(menu)) ? 1 : 0;
    }
    default: break;
  }
  // The codes from here on work on an existing menu, so the handle is checked once for all of
  // them.
  Entry *e = entry_of(menu);
  if (!e) {
    error(1084, "Invalid Handle\n\r");
    return 0;
  }
  Entry *owner = nullptr;
  switch (code) {
    case WMENU_DESTROY: {
      CANVAS *cv = Wcurrent_canvas();
      // The bar is removed while the slot is still filled in, because remove_bar reads it. That
      // call also zeroes the pull-down handle, so the next line does not destroy the same canvas
      // twice.
      if (cv && cv->menu_bar_number == entry_number(e)) remove_bar(cv);
      if (e->pulldown) w_canvas(CANVAS_DESTROY, reinterpret_cast<void *>(static_cast<uintptr_t>(e->pulldown)), nullptr);
      destroy_entry(e, 0);
      return 1;
    }
    case WMENU_ADD: {
      // For this code a is the position, b the flags, c the id and d the sub-menu.
      const int r = add(e, static_cast<int32_t>(a), static_cast<uint16_t>(b), text, static_cast<int32_t>(c),
                        static_cast<uint32_t>(d));
      if (r) redraw_shown(e);
      return r;
    }
    case WMENU_CHANGE: {
      Item *i = item_or_error(e, static_cast<int32_t>(a), &owner);
      if (!i) return 0;
      const uint16_t flags = static_cast<uint16_t>(b);
      // The new text is copied before the old one is freed, so running out of memory leaves the
      // item as it was.
      char *t = (flags & WMENU_SEPARATOR) || !text ? nullptr : copy_text(text);
      if (!(flags & WMENU_SEPARATOR) && text && !t) {
        error(1083, "Insufficient memory\n\r");
        return 0;
      }
      Afree_ui(i->text);
      i->text = t;
      i->id = static_cast<int32_t>(c);
      i->flags = flags;
      i->sub = static_cast<uint32_t>(d);
      redraw_shown(e);
      return 1;
    }
    case WMENU_DELETE: {
      Item *i = item_or_error(e, static_cast<int32_t>(a), &owner);
      if (!i) return 0;
      // The list head is changed in owner, since the item may have been found inside a sub-menu.
      if (i->prev) i->prev->next = i->next;
      else owner->first = i->next;
      if (i->next) i->next->prev = i->prev;
      // Deleting the opener destroys the sub-menu and everything below it.
      if (i->sub) destroy_entry(entry_of(i->sub), 1);
      Afree_ui(i->text);
      Afree_ui(i);
      redraw_shown(e);
      return 1;
    }
    case WMENU_CHECK: case WMENU_UNCHECK: {
      Item *i = item_or_error(e, static_cast<int32_t>(a), &owner);
      if (!i) return 0;
      // No redraw is needed: a bar has no check column, and a pull-down is drawn anew each time it
      // opens.
      if (code == WMENU_CHECK) i->flags |= WMENU_CHECKED;
      else i->flags &= static_cast<uint16_t>(~WMENU_CHECKED);
      return 1;
    }
    case WMENU_ENABLE: case WMENU_DISABLE: {
      auto set = [code](Item *i) {
        if (code == WMENU_DISABLE) i->flags |= WMENU_DISABLED;
        else i->flags &= static_cast<uint16_t>(~WMENU_DISABLED);
      };
      // Id 0 means all items of this menu, but not those of its sub-menus.
      if (a == 0) {
        for (Item *i = e->first; i; i = i->next) set(i);
      } else {
        Item *i = item_or_error(e, static_cast<int32_t>(a), &owner);
        if (!i) return 0;
        set(i);
      }
      redraw_shown(e);
      return 1;
    }
    default:
      error(1082, "Invalid Opcode\n\r");
      return 0;
  }
}

int wb_menu_init(void) {
  // Returns 1 if already initialised and 0 after doing the work.
  if (g_inited) return 1;
  g_inited = true;
  WTERMINAL t;
  memset(&t, 0, sizeof t);
  wb_terminal(&t);
  g_colour = t.colour && !Wmonochrome;
  // A terminal without any attribute shows hot keys and disabled items by
  // their own words.
  if (!t.colour && !t.reverse && !t.underline && !t.blink && !t.intensities) {
    // Replaces the normal hot-key word, the disabled text word and the disabled hot-key word. The
    // value 32897 is 0x8081, whose bit 0x8000 makes draw_item put disabled items in parentheses.
    uint16_t *set = g_colour ? w_menu_options.colour : w_menu_options.mono;
    set[1] = 225;
    set[6] = 32897;
    set[7] = 225;
  }
  // Without underlining a hot key shows in its second colour word.
  g_second_word = !t.underline;
  return 0;
}

void wb_menu_exit(void) {
  // The used mark is tested afresh for each slot because destroying one menu also empties the
  // slots of its sub-menus.
  for (int i = 1; i < g_capacity; ++i)
    if (g_table[i].used) destroy_entry(&g_table[i], 0);
  // The table came from realloc, so it goes back through free, unlike items and texts, which use
  // Afree_ui. Resetting the globals lets wb_menu_init run again.
  free(g_table);
  g_table = nullptr;
  g_capacity = 0;
  g_inited = false;
  g_blocked = 0;
  g_pending = 0;
}
