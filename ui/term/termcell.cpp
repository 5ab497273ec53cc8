// Cell output, cursor movement and attribute output of the character
// backend: the virtual screen decides what the terminal must be sent.
#include <stdlib.h>
#include <string.h>

#include <string>

#include "kelmo/config.h"
#include "ui/internal/canvas.h"
#include "ui/internal/uicfg.h"
#include "ui/internal/uivars.h"
#include "ui/term/internal/backend.h"
#include "ui/term/internal/common.h"
#include "zakterm/termcap.h"
#include "zakterm/uivars.h"

namespace {

// Longest relative cursor move, in bytes, that relative_move accepts. A longer one makes it return
// false, and Wabs_goto then sends the absolute form.
constexpr int kRelativeBudget = 50;

// A_tputs writes through a routine of one argument: the string it expands
// into while a relative move is built.
std::string *g_collect = nullptr;
int collect(int c) {
  g_collect->push_back(static_cast<char>(c));
  return c;
}
// Appends to out, so repeated calls build up one move. g_collect points at out only while A_tputs
// runs, so collect must not be called at any other time.
void expand(std::string &out, const char *s) {
  if (!s) return;
  g_collect = &out;
  A_tputs(s, 1, collect);
  g_collect = nullptr;
}

// Tests against the screen size, not against the stride and lines of the buffers. Callers that
// index the virtual screen after this test rely on the buffers being at least as large as the
// screen.
bool cell_on_screen(int line, int column) {
  return line >= 0 && column >= 0 && line < Wscreen_lines() && column < Wscreen_columns();
}

// While painting, reads come from the paint buffer, so Wabs_get_map returns what Wabs_putchar has
// just stored there rather than what the terminal shows.
int64_t *vs_cells() { return Wterm.painting && Wterm.paint_cells ? Wterm.paint_cells : Wterm.cells; }
unsigned char *vs_attrs() {
  return Wterm.painting && Wterm.paint_attrs ? Wterm.paint_attrs : Wterm.attrs;
}

void enter_graphics() {
  if (Wterm.graphics) return;
  Wsend_cap(cap(kGO));
  Wterm.graphics = true;
  // With ga set, the switch counts as putting the terminal back to its default attribute.
  // Wsend_attr then compares against that value instead of the one sent before the switch.
  if (Wterm.ga) Wterm.last_attr = Wterm.default_attr;
}

bool v23_graphics() {
  const char *env = getenv("V23_GRAPHICS_CHARACTERS");
  // A non-empty environment value wins over the configuration, even when it is "0". Text that is
  // no number counts as 0 and so as off.
  if (env && *env) return atoi(env) != 0;
  const char *value = ACGetValueRaw("V23_GRAPHICS_CHARACTERS", 0);
  return value && atoi(value) != 0;
}

// Line-drawing and control codes (below 30) as the description sends them.
void send_special(int64_t code, int attribute) {
  const int c = static_cast<int>(code);
  // The cookie cell prints no character here: it forces the full attribute out. On terminals with
  // cookies this is the step that sends more than the intensity, since the attribute routines stop
  // early without force.
  if (c == kGraphicsCookie && WscreenMgrMode < 2) {
    Wsend_attr(attribute, true);
    return;
  }
  if (WscreenMgrMode >= 2 || c < 2) {
    Wputchar(c < 2 ? ' ' : c);
    return;
  }
  const char *gm = cap(kGM);
  if (c <= 14) {
    if (gm) {
      const size_t n = strlen(gm);
      enter_graphics();
      // The string covers codes from 2 up, so code 5 takes its fourth character. A string that is
      // too short gives a blank instead of a read past its end.
      Wputchar(static_cast<size_t>(c - 2) < n ? static_cast<unsigned char>(gm[c - 2]) : ' ');
      return;
    }
    // Without a graphics string the codes fold onto four box characters: 2 and 3 have their own, 4
    // to 7 share the third, and 8 to 14 share the fourth.
    const int index = c == 2 ? 0 : c == 3 ? 1 : c <= 7 ? 2 : 3;
    Wputchar(static_cast<unsigned char>(w_box_chars[index]));
    return;
  }
  if (c >= 16 && c <= 29) {
    const size_t i = static_cast<size_t>(c - 16);
    const char *go_map = cap(kGoGuiMap);
    // An entry of 0x80 marks a code that this map does not provide, so the search goes on to the
    // next map and then to the box characters.
    if (go_map && i < strlen(go_map) && static_cast<unsigned char>(go_map[i]) != 0x80) {
      enter_graphics();
      Wputchar(static_cast<unsigned char>(go_map[i]));
      return;
    }
    const char *gf_map = cap(kGfGuiMap);
    if (gf_map && i < strlen(gf_map) && static_cast<unsigned char>(gf_map[i]) != 0x80) {
      if (gm) Wleave_graphics();
      Wputchar(static_cast<unsigned char>(gf_map[i]));
      return;
    }
    if (c == 17 || c == 18) {
      // Codes 4 and 5 take the branch for codes up to 14, which returns in every case, so this
      // recursion is one level deep.
      send_special(c == 17 ? 4 : 5, attribute);
      return;
    }
    if (gm) Wleave_graphics();
    // Codes 16 to 29 use entries 4 to 17 of the box characters, after the four used for codes 2 to
    // 14.
    Wputchar(static_cast<unsigned char>(w_box_chars[c - 12]));
    return;
  }
  Wputchar(c);
}

// Colour and intensity parts of a terminal attribute byte; hidden text
// turns the foreground to one that shows blanks.
struct AttrParts {
  int fg, bg;
  bool high, underline, blink;
};
AttrParts parts_of(int a) {
  AttrParts p{};
  // Three byte values stand for blinking text and are not split into bits: 0x80 and 0x88 are 7 on
  // 0, 0xF7 is 0 on 7. In other values bit 0x80 means underline: 0x9F is foreground 7 on
  // background 1, high and underlined.
  if (a == 0x80 || a == 0x88) {
    p.fg = 7;
    p.bg = 0;
    p.blink = true;
    p.high = a == 0x88;
  } else if (a == 0xF7) {
    p.fg = 0;
    p.bg = 7;
    p.blink = true;
  } else {
    p.fg = a & 7;
    p.bg = (a >> 4) & 7;
    p.high = (a & 8) != 0;
    p.underline = (a & 0x80) != 0;
  }
  // Equal colours mean hidden text, unless high intensity can set the foreground apart. The flag
  // set here makes Wabs_putchar send blanks, so Wsend_attr must clear it before calling and not
  // after.
  if (p.fg == p.bg && !(p.high && cap(kHI))) {
    Wterm.hidden = true;
    p.fg = p.fg == 7 ? 0 : 7;
  }
  return p;
}

bool is_blink(int a) { return a == 0x80 || a == 0x88 || a == 0xF7; }

// Relies on the eight colour entries following their base in Cap without a gap, in the order of
// the colour numbers.
const char *colour_cap(int base, int colour) {
  return cap(static_cast<Cap>(base + (colour & 7)));
}

// Builds the attribute string from the "AT" template; false on a malformed
// template.
bool from_template(const AttrParts &p, std::string &out) {
  bool reverse = false;
  for (const char *t = Wterm.at; *t; ++t) {
    if (*t != '%') {
      out.push_back(*t);
      continue;
    }
    ++t;
    switch (*t) {
      case '\0': return true;
      case '%': out.push_back('%'); break;
      case '~':
        ++t;
        if (*t < '1' || *t > '8') return false;
        // Reverse affects only the groups that come later in the template, where it satisfies the
        // R condition and swaps the meaning of B and C.
        if (*t - '1' == p.fg) reverse = true;
        break;
      case '[': {
        ++t;
        if (!*t) return false;
        unsigned char byte = static_cast<unsigned char>(*t) & 0x7F;
        for (;;) {
          ++t;
          if (*t == ']') break;
          if (*t == '8') {
            byte |= 0x80;
          } else if (*t == '?') {
            const char condition = *++t;
            if (!condition) return false;
            const char bits = *++t;
            if (!bits) return false;
            const bool holds = (condition == 'H' && p.high) || (condition == 'B' && p.blink) ||
                               (condition == 'R' && reverse) || (condition == 'U' && p.underline);
            if (holds) byte |= static_cast<unsigned char>(bits);
          } else if (*t == 'B' || *t == 'C') {
            const bool background = (*t == 'B') != reverse;
            const char *s = background ? colour_cap(kB1, p.bg) : colour_cap(kC1, p.fg);
            if (s && *s) byte |= static_cast<unsigned char>(*s) & 0x7F;
          } else {
            // A group without its closing bracket ends here too, since the terminating zero
            // matches no item. The loop therefore cannot run past the template.
            return false;
          }
        }
        out.push_back(static_cast<char>(byte));
        break;
      }
      default: out.push_back(*t); break;
    }
  }
  return true;
}

void send_intensity(bool high) { Wsend_cap(high ? cap(kHI) : cap(kLO)); }

void attr_monochrome(int a, bool force) {
  const int last = Wterm.last_attr;
  int b = a & ~8;
  const bool high = (a & 8) != 0;
  const bool cookies = *Aui_wb_has_cookies() != 0;
  const bool intensity_changed = last == 255 || ((last & 8) != 0) != high;
  if (cookies) {
    // With cookies, only a change of intensity is sent at once. The rest waits for a forced call,
    // because the attribute itself belongs to a cookie cell.
    if (intensity_changed && !(force && b == 0x70 && Wterm.cookie_reverse)) send_intensity(high);
    // Without cookies, the intensity string is skipped only when plain text of the same intensity
    // is in effect. Going from 0x70 to 7 sends kLO and nothing more, as case 7 below is silent, so
    // that string alone has to end reverse.
    if (!force) return;
  } else if (last != (7 | (high ? 8 : 0))) {
    send_intensity(high);
  }
  // Foreground equal to background is hidden text. It is mapped to plain reverse or plain normal,
  // and the flag makes Wabs_putchar send blanks.
  if (b == 0x77) {
    Wterm.hidden = true;
    b = 0x70;
  } else if (b == 0) {
    Wterm.hidden = true;
    b = 7;
  }
  switch (b) {
    case 0x70: {
      const bool not_default = Wterm.dl ? high : !high;
      if (cookies && Wterm.cookie_reverse && not_default) Wsend_cap(cap(kRA));
      else Wsend_cap(cap(kRV));
      break;
    }
    case 7:
      if (cookies) Wsend_cap(cap(kNM));
      break;
    case 0x87: Wsend_cap(cap(kUL)); break;
    case 0xF0: Wsend_cap(cap(kRU)); break;
    case 0xF7: Wsend_cap(cap(kRB)); break;
    case 0x80: Wsend_cap(cap(kBL)); break;
    default: break;
  }
}

void attr_colour(int a, bool force) {
  const int last = Wterm.last_attr;
  const AttrParts p = parts_of(a);
  const bool high = (a & 8) != 0 || (a == 0x88);
  const bool intensity_changed = last == 255 || ((last & 8) != 0) != high;
  if (*Aui_wb_has_cookies()) {
    if (intensity_changed) send_intensity(high);
    if (!force) return;
    if (p.blink) Wsend_cap(cap(kBL));
    else Wsend_cap(colour_cap(kC1, p.fg));
    return;
  }
  // After blinking or underlined text, or a change of intensity, the intensity string goes out
  // first and both colours count as lost, so they are sent again even if unchanged.
  const bool reset = intensity_changed || is_blink(last) || (last & 0x80) != 0;
  if (reset) send_intensity(high);
  if (p.blink) Wsend_cap(cap(kBL));
  else if (p.underline) Wsend_cap(cap(kUL));
  const int last_fg = last & 7, last_bg = (last >> 4) & 7;
  if (!Wterm.oc) {
    if (reset || p.fg != last_fg) Wsend_cap(colour_cap(kC1, p.fg));
    if (reset || p.bg != last_bg) Wsend_cap(colour_cap(kB1, p.bg));
    return;
  }
  // With oc set, one colour is sent at most: the foreground if it is not 0, else the background.
  // 0x17 sends foreground 7 only, 0x70 background 7 only.
  if ((reset || p.fg != last_fg) && p.fg != 0) Wsend_cap(colour_cap(kC1, p.fg));
  if (p.fg != 0) return;
  if (reset || p.bg != last_bg) Wsend_cap(colour_cap(kB1, p.bg));
}

// The relative form of a cursor move, or false when none is usable.
bool relative_move(int line, int column, std::string &out) {
  const int dl = line - Wterm.cur_line;
  // Moves of more than seven lines are left to the absolute form. The vertical part is built
  // first, so the horizontal part below already works on the target line.
  if (dl < -7 || dl > 7) return false;
  if (dl < 0) {
    if (!cap(kUp)) return false;
    for (int i = 0; i < -dl; ++i) expand(out, cap(kUp));
  } else if (dl > 0) {
    for (int i = 0; i < dl; ++i) expand(out, cap(kDo));
  }
  if (out.size() > kRelativeBudget) return false;
  const int dc = column - Wterm.cur_col;
  if (dc == 0) return true;
  if (column == 0) {
    if (!*Aui_w_out_file()) out.push_back('\r');
  } else if (dc < 0) {
    if (dc < -7) return false;
    for (int i = 0; i < -dc; ++i) expand(out, cap(kBc));
  } else {
    if (dc > 7) return false;
    // Moving right can be done by sending again the characters the terminal already shows, one
    // byte per column. Going from column 10 to 13 over "abc" sends "abc". This needs the normal
    // character set and single-byte cells, hence the conditions.
    bool reprint = !Wterm.graphics && !Wthai && Wterm.cells;
    for (int k = Wterm.cur_col; reprint && k < column; ++k) {
      const int pos = line * Wterm.stride + k;
      const int64_t c = Wterm.cells[pos];
      const int a = Wterm.attrs[pos];
      // A blank shows no foreground, so a different attribute does not matter as long as neither
      // one has background or 0x80 bits and vb is not set.
      const bool blank_ok =
          c == kBlankCell && !Wterm.vb && !(a & 0xF0) && !(Wterm.last_attr & 0xF0);
      if (c < 30 || c > 255 || (a != Wterm.last_attr && !blank_ok) || Wterm.hidden) reprint = false;
    }
    if (reprint) {
      for (int k = Wterm.cur_col; k < column; ++k)
        out.push_back(static_cast<char>(Wterm.cells[line * Wterm.stride + k]));
    } else {
      if (!cap(kNd)) return false;
      for (int i = 0; i < dc; ++i) expand(out, cap(kNd));
    }
  }
  return out.size() <= kRelativeBudget;
}

}  // namespace

void Wsend_cap(const char *s) {
  if (s && *s) A_tputs(s, 1, Wputchar);
}

void Wsend_text(const char *s) {
  for (; s && *s; ++s) Wputchar(static_cast<unsigned char>(*s));
}

void Wleave_graphics(void) {
  if (!Wterm.graphics) return;
  Wsend_cap(cap(kGF));
  Wterm.graphics = false;
  // As on entry, the default attribute becomes the last known one, so the next different attribute
  // is sent in full comparison with it.
  if (Wterm.ga) Wterm.last_attr = Wterm.default_attr;
}

void Wsend_attr(int a, bool force) {
  a &= 0xFF;
  if (a == Wterm.last_attr && !force) {
    // An unchanged attribute is normally not repeated. With the HP option it is sent again once
    // the cursor is on another line than the last attribute output.
    if (Wterm.cur_line == Wterm.attr_line ||
        !ACGetValueBool("HP_TERMINAL_ATTRIBUTE_HANDLING", 0))
      return;
  }
  Wterm.attr_line = Wterm.cur_line;
  // Nothing is sent and last_attr stays as it was, so the attribute is still seen as different
  // after graphics mode is left.
  if (Wterm.graphics && Wterm.ga) return;
  Wterm.hidden = false;
  if (Wterm.has_at) {
    const AttrParts p = parts_of(a);
    std::string out;
    // A malformed template sends this visible marker instead of the part built so far.
    if (!from_template(p, out)) out = "OOPS";
    for (char c : out) Wputchar(static_cast<unsigned char>(c));
  } else if (!Wterm.colour) {
    attr_monochrome(a, force);
  } else {
    attr_colour(a, force);
  }
  Wterm.last_attr = a;
}

void Wwindow_origin(int *line, int *column) {
  const WIND *w = Aui_w_wind();
  const CANVAS *c = Wcurrent_canvas();
  *line = w->top + (c ? c->content_top : 0);
  *column = w->left + (c ? c->content_left : 0);
}

void Wsync_cursor(void) {
  // The syncing flag keeps cursor output from starting another synchronisation while a move or a
  // cell is being sent.
  if (Wterm.syncing || !Wcurrent_canvas()) return;
  int line = 0, column = 0;
  Wwindow_origin(&line, &column);
  line += *Aui_wb_row();
  column += *Aui_wb_col();
  if (Wterm.cur_known && Wterm.cur_line == line && Wterm.cur_col == column) return;
  Wterm.syncing = true;
  Wabs_goto(0, line, column);
  Wterm.syncing = false;
}

// The screen's size (the current canvas may be a smaller window).
int Wscreen_lines(void) { return Wscreen_height > 0 ? Wscreen_height : *Aui_wb_height(); }
int Wscreen_columns(void) { return Wscreen_width > 0 ? Wscreen_width : *Aui_wb_width(); }

void Wabs_goto(unsigned int canvas, int line, int column) {
  if (Wterm.graphics && Wterm.gx) Wleave_graphics();
  if (!cell_on_screen(line, column)) return;
  // Canvas 0 skips the visibility test. A position that the given canvas does not show sends the
  // cursor to the top left corner instead.
  if (canvas && !Wcanvas_visible(canvas, line, column)) line = column = 0;
  // The old value is restored at the end rather than cleared, since Wsync_cursor and Wabs_putchar
  // call this with the flag already set.
  const bool was_syncing = Wterm.syncing;
  Wterm.syncing = true;
  std::string absolute;
  expand(absolute, A_tgoto(cap(kCm), column, line));
  std::string relative;
  bool use_relative = false;
  // A relative move needs a known starting point. It is used only when strictly shorter than the
  // absolute one, or when there is no absolute one.
  if (Wterm.cur_known && WscreenMgrMode == 0) {
    use_relative = relative_move(line, column, relative) &&
                   (relative.size() < absolute.size() || absolute.empty());
  }
  const std::string &out = use_relative ? relative : absolute;
  for (char c : out) Wputchar(static_cast<unsigned char>(c));
  Wterm.cur_line = line;
  Wterm.cur_col = column;
  Wterm.cur_known = true;
  Wterm.syncing = was_syncing;
}

void Wabs_putchar(int64_t cell, int attribute, int line, int column) {
  attribute &= 0xFF;
  const CANVAS *canvas = Wcurrent_canvas();
  // The shift must come before the test for 1 below: code 0 becomes 1 and then a blank, while code
  // 1 becomes 2, the first line-drawing code.
  if (canvas && !(canvas->state & kCanvasRuntimeOwned) && cell >= 0 && cell <= 13 &&
      v23_graphics())
    cell += 1;  // the table's 14 entries: codes 0 to 13 become 1 to 14
  if (cell == 1) cell = kBlankCell;
  if (!Wterm.cells || !cell_on_screen(line, column)) return;
  const int pos = line * Wterm.stride + column;
  // While painting, the cell is only stored and the terminal receives nothing.
  if (Wterm.painting && Wterm.paint_cells) {
    Wterm.paint_cells[pos] = cell;
    Wterm.paint_attrs[pos] = static_cast<unsigned char>(attribute);
    return;
  }
  if (WscreenMgrMode == 0 && Wterm.cells[pos] == cell) {
    const int old = Wterm.attrs[pos];
    // The cell already looks right on the terminal. Two blanks whose attributes differ only in
    // foreground or intensity count as equal unless vb is set.
    if (old == attribute ||
        (cell == kBlankCell && !Wterm.vb && !((old | attribute) & 0xF0)))
      return;
  }
  // Writing the bottom right corner can scroll the display. Without ns the cell is not sent, and
  // the virtual screen is left unchanged to match the terminal.
  if (!Wterm.ns && line == Wscreen_lines() - 1 && column == Wscreen_columns() - 1) return;
  const bool was_syncing = Wterm.syncing;
  Wterm.syncing = true;
  if (!Wterm.cur_known || Wterm.cur_line != line || Wterm.cur_col != column)
    Wabs_goto(0, line, column);
  // Must precede Wsend_attr, which sends nothing while graphics mode is on and ga is set. Codes
  // below 30 keep the mode, so a run of line drawing switches once.
  if (cell >= 30 && Wterm.graphics) Wleave_graphics();
  Wsend_attr(attribute, false);
  if (cell < 30) {
    send_special(cell, attribute);
  } else if (Wterm.hidden) {
    Wputchar(' ');
  } else {
    // A Thai cell packs up to three bytes, sent from the highest down: 0xA1D1 goes out as A1, D1.
    // The lowest byte is sent by the common line below.
    if (Wthai && cell >= 256) {
      if (cell <= 65535) {
        Wputchar(static_cast<int>((cell >> 8) & 0xFF));
      } else {
        Wputchar(static_cast<int>((cell >> 16) & 0xFF));
        Wputchar(static_cast<int>((cell >> 8) & 0xFF));
      }
    }
    Wputchar(static_cast<int>(cell & 0xFF));
  }
  Wterm.syncing = was_syncing;
  // Past the last column the cursor's place depends on how the terminal wraps, so it counts as
  // unknown and the next move is absolute.
  if (++Wterm.cur_col >= Wscreen_columns()) Wterm.cur_known = false;
  // The real cell is stored even if hidden text went out as a blank, so Wabs_get_map still returns
  // the text.
  Wterm.cells[pos] = cell;
  Wterm.attrs[pos] = static_cast<unsigned char>(attribute);
}

void wb_forget(void) {
  // Wabs_putchar turns code 1 into kBlankCell before it compares, so this value marks cells whose
  // display is unknown and has them sent again.
  if (Wterm.cells)
    for (int i = 0; i < Wterm.stride * Wterm.lines; ++i) Wterm.cells[i] = 1;
  Wterm.cur_known = false;
  // The attribute routines take 255 as unknown and then send the intensity, whatever it was.
  Wterm.last_attr = 255;
  Wterm.cursor_shape = -1;
}

void Wabs_get_map(int64_t *cells, unsigned char *attributes, int line, int column, int width,
                  int lines) {
  const int64_t *vc = vs_cells();
  const unsigned char *va = vs_attrs();
  if (!vc) return;
  for (int j = 0; j < lines; ++j)
    for (int k = 0; k < width; ++k) {
      const int l = line + j, c = column + k;
      // Positions outside the buffers yield blanks with the default attribute, so a rectangle may
      // overlap the edges. Without a virtual screen the caller's arrays stay untouched.
      const bool inside = l >= 0 && c >= 0 && l < Wterm.lines && c < Wterm.stride;
      cells[j * width + k] = inside ? vc[l * Wterm.stride + c] : kBlankCell;
      attributes[j * width + k] =
          inside ? va[l * Wterm.stride + c] : static_cast<unsigned char>(Wterm.default_attr);
    }
}

void Wget_screen(int64_t *cells, unsigned char *attributes) {
  Wabs_get_map(cells, attributes, 0, 0, Wscreen_columns(), Wscreen_lines());
}

int wb_encode_attr(int flags) {
  const bool hi = cap(kHI) != nullptr;
  // Blinking text keeps only three forms: 0x170 becomes 0xF7, 0x107 becomes 0x80 and 0x10F, where
  // kHI exists, 0x88. Other colours are lost.
  if ((flags & 0x100) && cap(kBL)) {
    if ((flags & 7) == 0) return 0xF7;
    if (hi && (flags & 8)) return 0x88;
    return 0x80;
  }
  int a = flags & 0x7F;
  if (!hi) a = Wterm.dl ? (a & ~8) : (a | 8);
  const int colour = a & 0x77;
  // Colours 0 and 0x77 get no underline bit, because the result would be 0x80, 0x88 or 0xF7, the
  // values that mean blinking.
  if ((flags & 0x200) && cap(kUL) && colour != 0 && colour != 0x77) a |= 0x80;
  return a;
}

// Turns a terminal byte back into flags, testing the blinking values before the underline bit:
// 0x88 gives 0x10F, while 0x87 gives 0x207.
int wb_decode_attr(int byte) {
  byte &= 0xFF;
  if (byte == 0xF7) return 0x170;
  if (byte == 0x80 || byte == 0x88) return 0x107 | (byte & 8);
  return (byte & 0x7F) | ((byte & 0x80) ? 0x200 : 0);
}

// ---- The virtual screen ----

void Wvs_free(void) {
  Afree_ui(Wterm.cells);
  Afree_ui(Wterm.attrs);
  Afree_ui(Wterm.paint_cells);
  Afree_ui(Wterm.paint_attrs);
  Wterm.cells = nullptr;
  Wterm.attrs = nullptr;
  Wterm.paint_cells = nullptr;
  Wterm.paint_attrs = nullptr;
  // Stride and lines keep their values, so a later Wvs_alloc makes buffers at least as large as
  // these were.
  Wterm.painting = false;
}

// The buffers never shrink: each dimension is the largest of the old size, the minimum and the
// request. On failure the old buffers stay in place and false is returned.
bool Wvs_alloc(int width, int height) {
  int stride = Wterm.stride > kMinStride ? Wterm.stride : kMinStride;
  int lines = Wterm.lines > kMinLines ? Wterm.lines : kMinLines;
  if (width > stride) stride = width;
  if (height > lines) lines = height;
  if (Wterm.cells && stride == Wterm.stride && lines == Wterm.lines) return true;
  const size_t n = static_cast<size_t>(stride) * static_cast<size_t>(lines);
  int64_t *cells = static_cast<int64_t *>(
      Aui_allocate(static_cast<unsigned>(n * sizeof(int64_t)), __FILE__, __LINE__, "screen data"));
  unsigned char *attrs = cells ? static_cast<unsigned char *>(Aui_allocate(
                                     static_cast<unsigned>(n), __FILE__, __LINE__, "screen attr"))
                               : nullptr;
  if (!cells || !attrs) {
    Afree_ui(cells);
    return false;
  }
  for (size_t i = 0; i < n; ++i) {
    cells[i] = kBlankCell;
    attrs[i] = static_cast<unsigned char>(Wterm.default_attr);
  }
  if (Wterm.cells) {
    // What the terminal shows stays known where the screens overlap.
    for (int l = 0; l < Wterm.lines && l < lines; ++l)
      for (int c = 0; c < Wterm.stride && c < stride; ++c) {
        // Copied cell by cell, since a new stride moves every line after the first to another
        // index.
        cells[l * stride + c] = Wterm.cells[l * Wterm.stride + c];
        attrs[l * stride + c] = Wterm.attrs[l * Wterm.stride + c];
      }
  }
  Afree_ui(Wterm.cells);
  Afree_ui(Wterm.attrs);
  Wterm.cells = cells;
  Wterm.attrs = attrs;
  Wterm.stride = stride;
  Wterm.lines = lines;
  return true;
}

void Wvs_blank(int from, int count, int attribute) {
  // from is an index into the cells and must not be negative. The range may run over line ends and
  // is cut at the end of the buffer. Nothing is sent to the terminal.
  for (int i = from; i < from + count && i < Wterm.stride * Wterm.lines; ++i) {
    Wterm.cells[i] = kBlankCell;
    Wterm.attrs[i] = static_cast<unsigned char>(attribute);
  }
}
