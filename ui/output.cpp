// The output side of the screen manager: fields, characters and strings at
// the cursor of the current window, the cursor, clearing and scrolling, and
// the computation that turns an attribute byte and the current colours into
// a terminal attribute.
#include "zakterm/output.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "kelmo/dbcs.h"
#include "kelmo/thai.h"
#include "ui/internal/canvas.h"
#include "ui/internal/context.h"
#include "ui/internal/scrmap.h"
#include "ui/internal/scrmgr.h"
#include "ui/internal/uicfg.h"
#include "ui/term/internal/backend.h"
#include "ui/term/internal/common.h"
#include "zakterm/accept.h"
#include "zakterm/scrfield.h"
#include "zakterm/scrinit.h"
#include "zakterm/termbase.h"
#include "zakterm/uivars.h"

unsigned char Wlocked = 0;

namespace {

unsigned char g_attr = 0;  // the current attribute byte

WIND &wind() { return *Aui_w_wind(); }
int row() { return *Aui_wb_row(); }
int col() { return *Aui_wb_col(); }

bool wraps() { return ACGetValueBool("WRAP", 0) && wind().wrap; }
bool scrolls() { return ACGetValueBool("SCROLL", 0) && wind().scroll; }

// The encoded attribute of the window's own colours, plain.
int plain_attr() { return wb_encode_attr(Wassign_attr(4, 0, 1, *Aui_w_canvas_id())); }

// The terminal attribute the next cells take: the attribute byte, else the
// current one; with neither, the cell under the cursor keeps its own unless
// a current colour is set (then plain in those colours).
int cell_attr(int attribute) {
  int a = attribute ? attribute : g_attr;
  if (!a && (*Aui_w_foregrnd() || *Aui_w_backgrnd())) a = 4;
  if (a) return wb_encode_attr(Wassign_attr(a, 0, 0, *Aui_w_canvas_id()));
  int64_t cell = 0;
  unsigned char under = static_cast<unsigned char>(Wterm.default_attr);
  wb_get_map(&cell, &under, row(), col(), 1, 1);
  return under;
}

// Column 0 of the next line; on the last line the window scrolls up one
// line when it may.
void new_line() {
  const WIND &w = wind();
  if (row() < w.lines - 1) {
    wb_goto(row() + 1, 0);
    return;
  }
  wb_goto(row(), 0);
  if (scrolls()) wb_scroll(0, 0, w.lines, w.columns, 0, 1, plain_attr());
}

// After output reached the right edge: a new line, or the lock.
void at_edge() {
  if (col() + *Aui_wb_lead_cookies() < wind().columns) return;
  if (wraps()) new_line();
  else Wlocked = 1;
}

bool lead_byte(int64_t c) { return c >= 0 && c < 256 && dbc_high(static_cast<int>(c)); }
bool trail_byte(int64_t c) { return c >= 0 && c < 256 && dbc_low(static_cast<int>(c)); }

// Whether cell k - 1 starts a double-byte character whose second byte is
// cell k, pairs counted from the start of the cells.
bool cut_at(const int64_t *cells, int k) {
  if (Aget_dbc_set() <= 0) return false;
  int i = 0;
  while (i < k - 1) i += lead_byte(cells[i]) && trail_byte(cells[i + 1]) ? 2 : 1;
  return i == k - 1 && lead_byte(cells[k - 1]) && trail_byte(cells[k]);
}

// Writes cells at the cursor, up to the window's right edge at a time.
// Returns the cells left unwritten because output locked.
int write_cells(const int64_t *cells, int n, int attribute) {
  bool first = true;
  while (n > 0) {
    if (Wlocked) return n;
    const int room = wind().columns - col();
    if (room <= 0) {
      at_edge();
      if (Wlocked) return n;
      continue;
    }
    int k = n < room ? n : room;
    // A double-byte character that the edge would cut goes to the next
    // line whole.
    const bool cut = n > room && k > 1 && cut_at(cells, k);
    if (cut) --k;
    // The fields under the written cells go, but that of the first cell,
    // which the DISPLAY itself keeps.
    Wrelease_screen_fields(row(), col(), 1, k, first);
    first = false;
    wb_display(cells, attribute, k, k);
    cells += k;
    n -= k;
    if (cut) {
      if (!wraps()) {
        Wlocked = 1;
        return n;
      }
      new_line();
      continue;
    }
    at_edge();
  }
  return 0;
}

constexpr int64_t kKanaBase = 36352;

// The screen field at the cursor takes the size of this DISPLAY and a copy
// of its text (when the screen keeps fields).
void remember_field(const char *text, int size) {
  if (!Wfield_class) return;
  const AHandle h = WgetScreenField(row(), col());
  auto *f = h ? static_cast<WField *>(H_get(h, Wfield_class)) : nullptr;
  if (!f) return;
  f->size = size;
  if (!text || !*text) return;
  const size_t n = strlen(text);
  auto *copy = static_cast<char *>(Amalloc(static_cast<unsigned>(n + 1), 0, __FILE__, __LINE__, "field text", nullptr));
  if (!copy) return;
  memcpy(copy, text, n + 1);
  if (f->text) Afree(f->text, __FILE__, __LINE__, nullptr);
  f->text = copy;
}

// Colour numbers of the five-bit form: 1 to 31.
constexpr int kLastColourNumber = 31;

int erase_attr(int background) {
  const unsigned char saved = *Aui_w_backgrnd();
  int a;
  // A number the terminal has no colour for (CBL_CLEAR_SCR passes its
  // attribute byte, a space) clears in the window's own colours: taken as
  // a colour it would paint over everything shown later.
  if (background > 0 && background <= kLastColourNumber) {
    *Aui_w_backgrnd() = static_cast<unsigned char>(background);
    a = Wassign_attr(4, 0, 0, *Aui_w_canvas_id());
    *Aui_w_backgrnd() = saved;
  } else {
    a = Wassign_attr(4, 0, 1, *Aui_w_canvas_id());
  }
  return wb_encode_attr(a);
}

}  // namespace

void w_set_attr(int attribute) {
  g_attr = static_cast<unsigned char>(attribute);
  if (Whost().thin) Whost().hook<int (*)(int)>(Athinapp_w_set_attrFunc)(attribute);
}
int w_get_attr(void) { return g_attr; }

void w_set_fgbg(int foreground, int background) {
  if (foreground >= 0) *Aui_w_foregrnd() = static_cast<unsigned char>(foreground);
  if (background >= 0) *Aui_w_backgrnd() = static_cast<unsigned char>(background);
  if (Whost().thin) Whost().hook<int (*)(int, int)>(Athinapp_w_set_fgbgFunc)(foreground, background);
}

void w_get_fgbg(int *foreground, int *background) {
  if (foreground) *foreground = *Aui_w_foregrnd();
  if (background) *background = *Aui_w_backgrnd();
}

int getPalColors(int64_t word, int *foreground, int *background, int palette) {
  int fg = static_cast<int>(word & 31), bg = static_cast<int>((word >> 5) & 31), r = 0;
  if (palette && (word & (1LL << 30))) {
    fg = static_cast<int>(word & 0xFF);
    bg = static_cast<int>((word >> 16) & 0xFF);
    r = 1;
  } else if (palette) {
    r = fg > 16 || bg > 16;
  }
  if (foreground) *foreground = fg;
  if (background) *background = bg;
  return r;
}

void w_make_color(int64_t word, int *attribute, int *background_flags, int64_t options) {
  int a = attribute ? *attribute : 0;
  int b = background_flags ? *background_flags : 0;
  if (word & 1024) a |= 0x10;
  // Low intensity wins over high, blink over underline.
  if (word & 4096) a = (a & ~3) | 3;
  if (word & 2048) a = (a & ~3) | 2;
  if (word & 8192) a = (a & ~0xC) | 8;
  if (word & 16384) a = (a & ~0xC) | 0xC;
  if (word & 131072) b = (b & ~3) | 3;
  if (word & 65536) b = (b & ~3) | 2;
  int fg = 0, bg = 0;
  if ((word & (1LL << 30)) && (options & (1LL << 23))) {
    fg = static_cast<int>(word & 65535);
    bg = static_cast<int>((word >> 16) & ~(1 << 14) & 0x3FFF);
  } else {
    getPalColors(word, &fg, &bg, 0);
  }
  w_set_fgbg(fg, bg);
  if (attribute) *attribute = a;
  if (background_flags) *background_flags = b;
}

int Wassign_attr(int attribute, int background_flags, int window_only, AHandle canvas) {
  CANVAS *c = Wcanvas_record(canvas);
  if (!c) return 0;
  const WIND &w = c == Wcurrent_canvas() ? wind() : c->window;
  bool reverse = ((attribute >> 4) & 1) != 0;
  if (w.reverse) reverse = !reverse;
  const int style = (attribute >> 2) & 3;
  const int extra = style == 3 ? 256 : style == 2 ? 512 : 0;
  int fg = w.foreground & 7, bg = w.background & 7;
  if (!window_only) {
    if (*Aui_w_foregrnd()) fg = (*Aui_w_foregrnd() - 1) & 7;
    if (*Aui_w_backgrnd()) bg = (*Aui_w_backgrnd() - 1) & 7;
  }
  if (!Wterm.colour || Wmonochrome) {
    const bool both = fg && bg && fg != bg;
    if (fg) fg = 7;
    if (bg) bg = 7;
    if (both) bg = 0;
  }
  if (reverse) {
    const int t = fg;
    fg = bg;
    bg = t;
  }
  const bool mono = *Aui_wb_mono_inten() != 0;
  int bi = 0;
  if (!mono) {
    const int bf = background_flags & 3;
    int mode = bf >= 2 ? bf : w.background_intensity;
    if (!mode && !(c->state & 8)) mode = Wbg_inten;
    if (bf == 3) bi = 1;
    else if (bf == 2) bi = 0;
    else if (mode == 2) bi = bg != 0;
    else if (mode == 1) bi = 0;
    else bi = *Aui_wb_back_inten() && bg != 0;
  }
  int fi;
  const int intensity = attribute & 3;
  if (intensity == 3) fi = 1;
  else if (intensity == 2) fi = 0;
  else {
    fi = fg != 0 || mono;
    int mode = Wfg_inten;
    if (Wwindow_intensity && w.foreground_intensity) mode = w.foreground_intensity;
    if (mode == 1) fi = 0;
    else if (mode == 0 && *Aui_wb_dflt_low()) fi = 0;
  }
  // Colour translation, and the intensity adjustments that follow it.
  bool translated = false;
  auto exchange = [&] {
    const int t = fg;
    fg = bg;
    bg = t;
    translated = true;
  };
  const bool black_white_f = fg == 0 || fg == 7, black_white_b = bg == 0 || bg == 7;
  switch (Wcolor_trans) {
    case 1: exchange(); break;
    case 2:
      translated = black_white_f || black_white_b;
      if (black_white_f) fg = 7 - fg;
      if (black_white_b) bg = 7 - bg;
      break;
    case 3: if (black_white_f && black_white_b) exchange(); break;
    case 4: if (bg == 0) exchange(); break;
    case 5: if (fg == 7 && bg == 0) exchange(); break;
    default: break;
  }
  const int flags = Wintensity_flags;
  if (translated && (flags & 1) && !mono) {
    const int t = fi;
    fi = bi;
    bi = t;
  }
  if (translated || (flags & 0x10)) {
    if (flags & 2) fi = !fi;
    if ((flags & 4) && (fg != 0 || mono)) fi = 1;
    if (flags & 8) fi = 0;
  }
  if ((translated || (flags & 0x100)) && !mono) {
    if ((flags & 0x20) && bg != 0) bi = 1;
    if (flags & 0x40) bi = 0;
    if ((flags & 0x80) && bg == 0) bi = 1;
  }
  const int index = fg + 8 * fi + 16 * (bg + 8 * bi);
  const unsigned char *table = *Aui_w_clr_tbl();
  return (table ? table[index] : index) + extra;
}

void w_goto(int line, int column) {
  if (Whost().thin) {
    Whost().hook<int (*)(int, int)>(Athinapp_w_gotoFunc)(line, column);
    return;
  }
  const WIND &w = wind();
  if (line < 0) line = row();
  if (column < 0) column = col();
  if (line == row() && column == col() && !Wlocked) return;
  if (line >= w.lines || column >= w.columns) {
    Wlocked = 1;
    return;
  }
  Wlocked = 0;
  wb_goto(line, column);
}

void w_here(int *line, int *column) {
  if (!line || !column) return;
  *line = row();
  *column = col();
}

void w_show_cursor(int show) {
  int shape = show ? 0 : 2;
  if (Wcurmode == 2) shape = 2;
  if (shape != Wcursor_shape) {
    wb_cursor(shape);
    Wcursor_shape = shape;
  }
}

void w_xdisplay(const char *text, int line, int column, int size, int options, int background_flags) {
  if (Whost().thin) {
    using F = int (*)(const char *, int, int, int, int, int);
    Whost().hook<F>(Athinapp_w_xdisplayFunc)(text, line, column, size, options, background_flags);
    return;
  }
  int attribute = options & 0x1F;
  int64_t pad = ' ';
  if (options & 0x800) {
    // Bytes above 127 are prompt characters too, not negative values.
    const int p = static_cast<unsigned char>(ACGetValueByte("SCRN_PROMPT", 0));
    pad = p ? p : '_';
    const int pa = static_cast<unsigned char>(ACGetValueByte("SCRN_PROMPT_ATTR", 0));
    if (pa) attribute = pa;
  }
  const bool justify = (options & 0x60) != 0;
  int start = 0, length = text ? static_cast<int>(strlen(text)) : 0;
  if (text && justify) {
    while (start < length && text[start] == ' ') ++start;
    while (length > start && text[length - 1] == ' ') --length;
  } else if (text && ((options & 0x800) || *Aui_w_print_mode())) {
    while (length > 0 && text[length - 1] == ' ') --length;
  }
  const int text_length = length - start;
  if (size <= 0) size = text ? text_length : 0;
  w_show_cursor(0);
  w_goto(line, column);
  if (Wlocked) return;
  if (WCONTEXT *c = *Aui_WpContext()) {
    int l = 0, at_column = 0;
    w_here(&l, &at_column);
    c->last_display_line = l;
    c->last_display_column = at_column;
  }
  int a = attribute ? attribute : g_attr;
  if (!a && (*Aui_w_foregrnd() || *Aui_w_backgrnd())) a = 4;
  std::vector<int64_t> cells;
  cells.reserve(static_cast<size_t>(size));
  if (!text) {
    // The cells keep their characters and take the new attribute.
    std::vector<int64_t> under(static_cast<size_t>(size), kBlankCell);
    std::vector<unsigned char> attrs(static_cast<size_t>(size));
    const int n = size < wind().columns - col() ? size : wind().columns - col();
    if (n > 0) wb_get_map(under.data(), attrs.data(), row(), col(), n, 1);
    const int at = a ? wb_encode_attr(Wassign_attr(a, background_flags, 0, *Aui_w_canvas_id()))
                     : cell_attr(0);
    remember_field(nullptr, size);
    Wmax_acpt_size = static_cast<int16_t>(Wmax_acpt_size - write_cells(under.data(), size, at));
    return;
  }
  const int at = a ? wb_encode_attr(Wassign_attr(a, background_flags, 0, *Aui_w_canvas_id()))
                   : cell_attr(0);
  remember_field(text, size);
  // The text's cells: one a byte, but a half-width kana pair of the EUC-JP
  // set and a Thai base with its marks make one cell each.
  std::vector<int64_t> glyphs;
  glyphs.reserve(static_cast<size_t>(length - start));
  const bool kana = Aget_dbc_set() == 1;
  for (int i = start; i < length; ++i) {
    const int ch = static_cast<unsigned char>(text[i]);
    const int next = i + 1 < length ? static_cast<unsigned char>(text[i + 1]) : 0;
    const int after = i + 2 < length ? static_cast<unsigned char>(text[i + 2]) : 0;
    if (kana && ch == 142 && next >= 160 && next <= 223) {
      glyphs.push_back(kKanaBase + next);
      ++i;
    } else if (Wthai && ch > 126 && thai_high(ch) && next && thai_middle(next) && after && thai_low(after)) {
      glyphs.push_back(static_cast<int64_t>(ch) * 65536 + next * 256 + after);
      i += 2;
    } else if (Wthai && ch > 126 && thai_high(ch) && next && thai_low2(next)) {
      glyphs.push_back(static_cast<int64_t>(ch) * 256 + next);
      ++i;
    } else {
      glyphs.push_back(ch);
    }
  }
  const int width = static_cast<int>(glyphs.size());
  int front = 0;
  if (options & 0x40) {
    front = size - (width < size ? width : size);
    if ((options & 0x60) == 0x60) front /= 2;
  }
  int written = 0;  // cells of the size used, also those already written
  for (int i = 0; i < front; ++i) cells.push_back(pad);
  written = front;
  size_t g = 0;
  if (options & 0x4000)
    for (; g < glyphs.size() && glyphs[g] == ' ' && written < size; ++g, ++written) cells.push_back(pad);
  for (; g < glyphs.size() && written < size; ++g) {
    const int64_t glyph = glyphs[g];
    if (glyph == '\t') {
      do {
        cells.push_back(' ');
        ++written;
      } while ((col() + static_cast<int>(cells.size())) % 8 != 0 && written < size);
      continue;
    }
    if (glyph == 12 && Wform_feed) {
      // What is gathered is written, then the window starts afresh.
      Wmax_acpt_size = static_cast<int16_t>(Wmax_acpt_size - write_cells(cells.data(), static_cast<int>(cells.size()), at));
      cells.clear();
      w_clear();
      continue;
    }
    cells.push_back(glyph);
    ++written;
  }
  while (written < size) {
    cells.push_back(pad);
    ++written;
  }
  // Cells that a locked output left unwritten are no room for an ACCEPT.
  Wmax_acpt_size = static_cast<int16_t>(Wmax_acpt_size - write_cells(cells.data(), static_cast<int>(cells.size()), at));
}

void w_display(const char *text, int line, int column, int size, int options) {
  w_xdisplay(text, line, column, size, options, 0);
}

void Wdisplay_rdp(const char *text, int line, int column, int size, int attribute, int video) {
  if (!text) {
    w_xdisplay(nullptr, line, column, size, attribute, video);
    return;
  }
  // The entry's internal decimal mark is shown as the numeric characters'
  // decimal point.
  std::string shown(text);
  const char mark = *Aui_w_intdec();
  const char *chars = *Aui_w_num_chars();
  if (mark && chars && chars[0])
    for (char &c : shown)
      if (c == mark) c = chars[0];
  w_xdisplay(shown.c_str(), line, column, size, attribute, video);
}

void w_putch(int code) {
  if (Whost().thin) {
    Whost().hook<int (*)(int)>(Athinapp_w_putchFunc)(code);
    return;
  }
  if (*Aui_w_print_mode()) {
    wb_putchar(code);
    return;
  }
  switch (code) {
    case 7:
      wb_beep();
      return;
    case 8:
      if (col() > 0) wb_goto(row(), col() - 1);
      else if (wraps() && row() > 0) wb_goto(row() - 1, wind().columns - 1);
      return;
    case 9: {
      const int a = cell_attr(0);
      do {
        if (Wlocked) return;
        const int64_t blank = ' ';
        write_cells(&blank, 1, a);
      } while (col() % 8 != 0);
      return;
    }
    case 10:
      new_line();
      w_flush(3);
      return;
    case 13:
      wb_goto(row(), 0);
      return;
    default: {
      if (Wlocked) return;
      const int64_t cell = code < 0 ? (code & 0xFF) : code;
      write_cells(&cell, 1, cell_attr(0));
    }
  }
}

namespace {
// Bytes kept by w_putc until they make a whole cell: a kana lead byte, or a
// Thai base and its upper mark.
int g_kept[2];
int g_kept_count = 0;

void flush_kept() {
  const int n = g_kept_count;
  g_kept_count = 0;
  if (n == 2 && g_kept[0] != 142) w_putch(g_kept[0] * 256 + g_kept[1]);
  else
    for (int i = 0; i < n; ++i) w_putch(g_kept[i]);
}
}  // namespace

void w_putc(int byte) {
  byte &= 0xFF;
  if (g_kept_count == 1 && g_kept[0] == 142) {
    g_kept_count = 0;
    w_putch(static_cast<int>(kKanaBase) + byte);
    return;
  }
  if (Wthai && g_kept_count == 1) {
    if (thai_middle(byte)) {
      g_kept[g_kept_count++] = byte;
      return;
    }
    if (thai_low2(byte)) {
      g_kept_count = 0;
      w_putch(g_kept[0] * 256 + byte);
      return;
    }
  } else if (Wthai && g_kept_count == 2 && thai_low(byte)) {
    g_kept_count = 0;
    w_putch(g_kept[0] * 65536 + g_kept[1] * 256 + byte);
    return;
  }
  if (g_kept_count) flush_kept();
  if (byte == 142 && Aget_dbc_set() == 1) {
    g_kept[0] = byte;
    g_kept_count = 1;
    return;
  }
  if (Wthai && byte > 126 && thai_high(byte)) {
    g_kept[0] = byte;
    g_kept_count = 1;
    return;
  }
  w_putch(byte);
}

void w_puts(const char *text) {
  const CANVAS *c = Wcurrent_canvas();
  if (!text || !c || (c->state & 4)) return;
  if (Whost().thin) {
    Whost().hook<int (*)(const char *)>(Athinapp_w_putsFunc)(text);
    return;
  }
  for (; *text; ++text) w_putc(static_cast<unsigned char>(*text));
  // The text's last cell is not held back for a mark that will not come.
  if (g_kept_count) flush_kept();
}

void w_printf(const char *format, ...) {
  const CANVAS *c = Wcurrent_canvas();
  if (!format || !c || (c->state & 4)) return;
  char local[281];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = vsnprintf(local, sizeof local, format, args);
  va_end(args);
  if (n < 0) {
    va_end(again);
    return;
  }
  if (n < static_cast<int>(sizeof local)) {
    va_end(again);
    w_puts(local);
    return;
  }
  // Sized from the formatted length; without the memory nothing is written.
  char *big = static_cast<char *>(Amalloc(static_cast<unsigned>(n) + 1, A_MEM_NOCLEAR, __FILE__, __LINE__,
                                          "printf text", nullptr));
  if (big) {
    vsnprintf(big, static_cast<size_t>(n) + 1, format, again);
    w_puts(big);
    Afree(big, __FILE__, __LINE__, nullptr);
  }
  va_end(again);
}

void w_putwc(int code) {
  const CANVAS *c = Wcurrent_canvas();
  if (c && (c->state & 4)) return;
  w_putch(code & 0xFF);
}

void w_clear2(int background) {
  const WIND &w = wind();
  Wrelease_screen_fields(0, 0, w.lines, w.columns, 0);
  if (Whost().thin) {
    Wlocked = 0;
    Whost().hook<int (*)(int)>(Athinapp_w_clearFunc)(background);
    return;
  }
  wb_erase(0, 0, w.lines, w.columns, erase_attr(background));
  wb_goto(0, 0);
  Wlocked = 0;
}
void w_clear(void) { w_clear2(0); }

void w_clreol2(int background) {
  if (Whost().thin) {
    Whost().hook<int (*)(int)>(Athinapp_w_clreolFunc)(background);
    return;
  }
  const int n = wind().columns - col();
  if (n <= 0) return;
  Wrelease_screen_fields(row(), col(), 1, n, 0);
  wb_erase(row(), col(), 1, n, erase_attr(background));
}
void w_clreol(void) { w_clreol2(0); }

void w_clrend2(int background) {
  if (Whost().thin) {
    Whost().hook<int (*)(int)>(Athinapp_w_clrendFunc)(background);
    return;
  }
  const WIND &w = wind();
  const int a = erase_attr(background);
  if (col() == 0) {
    Wrelease_screen_fields(row(), 0, w.lines - row(), w.columns, 0);
    wb_erase(row(), 0, w.lines - row(), w.columns, a);
    return;
  }
  Wrelease_screen_fields(row(), col(), 1, w.columns - col(), 0);
  wb_erase(row(), col(), 1, w.columns - col(), a);
  if (row() + 1 < w.lines) {
    Wrelease_screen_fields(row() + 1, 0, w.lines - row() - 1, w.columns, 0);
    wb_erase(row() + 1, 0, w.lines - row() - 1, w.columns, a);
  }
}
void w_clrend(void) { w_clrend2(0); }

void w_scl_up(void) {
  if (Whost().thin) Whost().hook<int (*)(void)>(Athinapp_w_scl_upFunc)();
  else wb_scroll(0, 0, wind().lines, wind().columns, 0, 1, plain_attr());
}
void w_scl_down(void) {
  if (Whost().thin) Whost().hook<int (*)(void)>(Athinapp_w_scl_downFunc)();
  else wb_scroll(0, 0, wind().lines, wind().columns, 1, 1, plain_attr());
}

void w_set_semantics(int level) {
  if (level > 0 && level != *Aui_w_semantics()) *Aui_w_semantics() = static_cast<unsigned char>(level);
  if (Whost().thin) Whost().hook<int (*)(int)>(Athinapp_w_set_semanticsFunc)(level);
}

void w_set_wind_fg(int colour) {
  wind().foreground = static_cast<unsigned char>(colour & 7);
  if (Whost().thin) Whost().hook<int (*)(int)>(Athinapp_w_set_wind_fgFunc)(colour);
}
void w_set_wind_bg(int colour) {
  wind().background = static_cast<unsigned char>(colour & 7);
  if (Whost().thin) Whost().hook<int (*)(int)>(Athinapp_w_set_wind_bgFunc)(colour);
}
