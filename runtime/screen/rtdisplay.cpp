// DISPLAY of fields: the statement's position in the current window, its
// erase and scroll requests, its colours, and the text drawn by the screen
// manager.
#include <stdio.h>
#include <string.h>

#include "cobexec/runtime.h"
#include "kelmo/config.h"
#include "kelmo/hostmode.h"
#include "kelmo/message.h"
#include "runtime/debug/dbgstate.h"
#include "zakterm/debugview.h"
#include "runtime/convert/convert.h"
#include "runtime/internal/conio.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/program.h"
#include "runtime/internal/rtaccept.h"
#include "runtime/internal/rtscreen.h"
#include "zakterm/canvas.h"
#include "zakterm/context.h"
#include "zakterm/output.h"
#include "zakterm/standin.h"
#include "zakterm/uivars.h"

namespace {

constexpr int kDisplayMax = 2048;

bool compat_mode_1() { return Apgm && Apgm->compat == 1; }
bool numeric(int type) { return (type >= 14 && type <= 31) || type == 39 || type == 40; }
bool numeric_edited(int type) { return type == 0 || type == 1 || type == 48; }

// The slot of colormap for the five low attribute bits.
const unsigned char kAttributeClass[32] = {0,  0,  3,  2,  0,  0,  3,  2,  18, 18, 14,
                                           13, 5,  5,  10, 9,  1,  1,  7,  6,  1,  1,
                                           7,  6,  15, 15, 17, 16, 8,  8,  12, 11};

// Moves the text left over its leading blanks (SCRN_JUSTIFY), keeping its
// length.
void justify(char *text, int n) {
  const int rule = ACGetValueTinyint("SCRN_JUSTIFY", 0);
  const bool left = rule == 1 || (rule == 0 && compat_mode_1() && *Aui_w_semantics() > 3);
  if (!left) return;
  int lead = 0;
  while (lead < n && text[lead] == ' ') ++lead;
  if (!lead) return;
  memmove(text, text + lead, static_cast<size_t>(n - lead));
  memset(text + n - lead, ' ', static_cast<size_t>(lead));
}

// The display text of the item in opA.
int display_text(char *text) {
  const OperandRecord &item = opA;
  const bool convert = (conio.attributes & 0x8000) != 0;
  int n = 0;
  if ((numeric(item.type) && convert) || item.type == 40) {
    char work[kDisplayMax + 1];
    OperandRecord r = item;
    const char *t = Aconv_output(&r, work, cobexec::running_cvt());
    // The text runs from the start of the work buffer, with the blanks that
    // took the place of leading zeros: the item keeps its width, and the
    // justification step decides whether it moves left.
    if (t && t > work && t <= work + kDisplayMax && !memchr(work, '\0', static_cast<size_t>(t - work))) t = work;
    n = t ? static_cast<int>(strlen(t)) : 0;
    // A field narrower than the text (the point takes a place the item's
    // bytes do not have) loses leading blanks, never digits.
    if (conio.size > 0 && n > conio.size) {
      int drop = n - static_cast<int>(conio.size);
      while (drop > 0 && *t == ' ') {
        ++t;
        --n;
        --drop;
      }
    }
    if (n > kDisplayMax) n = kDisplayMax;
    if (n) memcpy(text, t, static_cast<size_t>(n));
    justify(text, n);
  } else if (item.type == 2) {
    int64_t want = conio.size > 0 ? conio.size : item.size;
    if (want > kDisplayMax) want = kDisplayMax;
    const int64_t unit = item.size;
    if (item.address && unit > 0)
      for (; n < want; ++n) text[n] = static_cast<char>(item.address[n % unit]);
  } else if (item.address) {
    const int64_t size = item.size < kDisplayMax ? item.size : kDisplayMax;
    for (int64_t i = 0; i < size; ++i)
      if (item.address[i] != 0) text[n++] = static_cast<char>(item.address[i]);
    if (convert && numeric_edited(item.type) && *Aui_w_semantics() > 4) justify(text, n);
  }
  text[n] = '\0';
  return n;
}

// The window record of the current window.
const WIND &wind() { return *Aui_w_wind(); }

}  // namespace

// The debugger's screen goes before the program's own comes back.
void DBGclose_windows(int hide);

int Aon_screen(void) {
  if (Adbg_ready && !WdebugActive) DBGclose_windows(1);
  int64_t line = static_cast<int64_t>(conio.line) - 1;
  int64_t column = conio.column - 1;
  int row = 0, col = 0;
  w_here(&row, &col);
  if (compat_mode_1() && (conio.attributes & 0x5000) == 0x1000) row = col = 0;
  if (line < 0) {
    line = row;
    if (column < 0) column = col;
  } else if (column == -1) {
    column = 0;
  } else if (column < 0) {
    column = col;
  }
  const WIND &w = wind();
  if (w.columns > 0 && column >= w.columns) {
    if (ACGetValueBool("WRAP", 0) && w.wrap) {
      line += column / w.columns;
      column %= w.columns;
    } else {
      conio.line = static_cast<int32_t>(line);
      conio.column = column;
      w_goto(static_cast<int>(line), static_cast<int>(column));
      return 0;
    }
  }
  conio.line = static_cast<int32_t>(line);
  conio.column = column;
  if (line < w.lines) return 1;
  if (!ACGetValueBool("SCROLL", 0) || !w.scroll) {
    w_goto(static_cast<int>(line), static_cast<int>(column));
    return 0;
  }
  if (conio.scroll_count == 0) conio.scroll_count = 1;
  conio.line = w.lines - 1;
  return 1;
}

void apply_erase_and_scroll(void) {
  for (int i = 0; i < conio.scroll_count; ++i) w_scl_up();
  for (int i = 0; i > conio.scroll_count; --i) w_scl_down();
  conio.scroll_count = 0;
  const uint32_t erase = conio.attributes & 0x7000;
  if ((erase & 0x3000) == 0) return;
  const int fill = (conio.extra_attributes & 0x2000) ? static_cast<int>((conio.color >> 5) & 31) : 0;
  const int line = conio.line, column = static_cast<int>(conio.column);
  if (erase & 0x2000) {
    w_goto(line, (erase & 0x4000) ? column : 0);
    w_clreol2(fill);
  } else if (erase & 0x4000) {
    w_goto(line, column);
    w_clrend2(fill);
  } else {
    w_clear2(fill);
  }
}

void apply_statement_colors(void) {
  conio.color &= ~0x8000ULL;
  int attributes = static_cast<int>(conio.attributes);
  int extra = conio.extra_attributes;
  w_make_color(static_cast<int64_t>(conio.color), &attributes, &extra, static_cast<int64_t>(conio.style));
  conio.attributes = static_cast<uint32_t>(attributes);
  conio.extra_attributes = extra;
  int fg = 0, bg = 0;
  w_get_fgbg(&fg, &bg);
  if (fg || bg) return;
  const int slot = kAttributeClass[conio.attributes & 0x1F];
  if (slot == 0) return;
  if (colormap[slot][0]) {
    w_set_fgbg(colormap[slot][0], colormap[slot][1]);
    return;
  }
  // A character terminal cannot show blinking colours: no fall-back then.
  if ((conio.attributes & 0xC) == 0xC) return;
  int fallback = -1;
  if (conio.attributes & 0x10) fallback = 1;
  else if ((conio.attributes & 3) == 3) fallback = 2;
  else if ((conio.attributes & 3) == 2) fallback = 3;
  if (fallback > 0 && colormap[fallback][0]) w_set_fgbg(colormap[fallback][0], colormap[fallback][1]);
}

void apply_statement_titles(int window_defaults, char *title, char *footing) {
  if (window_defaults) {
    if (conio.size <= 0) conio.size = 32760;
    if (conio.lines <= 0) conio.lines = 32760;
  }
  struct {
    ConioText &t;
    char *buffer;
    char **target;
    int16_t *position;
  } const kinds[2] = {{Aconio_texts.title, title, Aui_w_title(), Aui_w_ttl_position()},
                      {Aconio_texts.footing, footing, Aui_w_footing(), Aui_w_foot_position()}};
  for (const auto &k : kinds) {
    if (!k.t.text || !k.buffer) continue;
    if (k.t.length > 299) k.t.length = 299;
    memcpy(k.buffer, k.t.text, static_cast<size_t>(k.t.length));
    k.buffer[k.t.length] = '\0';
    *k.target = k.buffer;
    *k.position = static_cast<int16_t>(k.t.position);
  }
  apply_statement_colors();
}

int Adisplay(int noOperand) {
  if (HostModeIs(8)) {
    ACSetValueBool("CGI", 0, 0);
    stop_runtime(255, A_STOP_NORMAL, "%s", message_get(1644, 0, "Method not supported in CGI mode\n"));
    return 0;
  }
  if (conio.control_text_length > 0) Ado_control(0);
  if (!Aon_screen()) return 0;
  if ((conio.given & kGivenBell) && ACGetValueBool("BELL", 0)) w_putc(7);
  char text[kDisplayMax + 1];
  int n = 0;
  if (!noOperand) n = display_text(text);
  (void)n;
  apply_erase_and_scroll();
  apply_statement_colors();
  int flags = static_cast<int>(conio.attributes & 0xFFF);
  // A screen ACCEPT showing all its input fields prompted: blanks and
  // leading blanks take the prompt character, a secure field excepted.
  if (Aprompting && !(conio.attributes & 0x200)) flags |= 0x4800;
  const int line = conio.line, column = static_cast<int>(conio.column);
  const int size = static_cast<int>(conio.size);
  if (noOperand) {
    if (size < 1) w_goto(line, column);
    else w_xdisplay(nullptr, line, column, size, flags, conio.extra_attributes);
  } else {
    w_xdisplay(text, line, column, size > 0 ? size : 0, flags, conio.extra_attributes);
  }
  w_set_fgbg(0, 0);
  return 1;
}
