// The character-terminal backend: its settings, the start and stop of the
// terminal, the terminal modes as the screen manager switches them, the
// terminal information and the command-line input and output.
#include "ui/term/internal/termbase.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "kelmo/config.h"
#include "kelmo/console.h"
#include "kelmo/message.h"
#include "ui/internal/canvas.h"
#include "ui/internal/scrmgr.h"
#include "ui/internal/uicfg.h"
#include "ui/internal/uivars.h"
#include "ui/term/internal/backend.h"
#include "ui/term/internal/common.h"
#include "ui/term/internal/keys.h"
#include "zakterm/termcap.h"
#include "zakterm/uivars.h"

// Holds the one Wterm record that the character backend's files share, and carries the terminal
// from start to stop. wb_init loads the description into Wterm, settles the screen size and sets
// open last. wb_exit puts the terminal back and releases what the start took. Between the two,
// routines that write outside the cell drawing send their bytes through the output buffer and
// clear cur_known, because the cursor is then no longer where Wterm says. Settings come from
// wb_init_cfg and go away in wb_exit, so a new start must register them again.
TermBackend Wterm;

namespace {

const ACKeyword kAnsiOutput[] = {{"CANVAS", 0}, {"TERMINAL", 1}};

const ACVarDef kBackendVariables[] = {
    {"A_DISPLAY", AC_STRING256, AC_TEXT(""), nullptr, 0, nullptr, 0},
    {"XTERM_PROGRAM", AC_STRING256, AC_TEXT("xterm"), nullptr, 0, nullptr, 0},
    {"ANSI_OUTPUT_IN_DEBUG", AC_SHORT, 0, kAnsiOutput, 2, nullptr, 0},
    {"7_BIT", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"NO_BARE_KEY_LETTERS", AC_BOOL, 0, nullptr, 0, nullptr, 0},
};
constexpr int kBackendVariableCount = sizeof kBackendVariables / sizeof kBackendVariables[0];

struct CapRow {
  const char *name;
  bool required;
};
// The rows must stand in the order of enum Cap, since wb_init stores the value of row i in
// Wterm.cap[i]. A missing value in a required row ends the start with code 4.
const CapRow kCapRows[kCapCount] = {
    {"cm", true},  {"cl", true},  {"ce", true},  {"dl", false}, {"al", false}, {"W3", false},
    {"W8", false}, {"RV", false}, {"LO", false}, {"HI", false}, {"UL", false}, {"BL", false},
    {"RB", false}, {"RU", false}, {"GO", false}, {"GF", false}, {"GM", false}, {"cd", false},
    {"EP", false}, {"DP", false}, {"nd", false}, {"do", false}, {"bc", false}, {"up", false},
    {"NM", false}, {"DI", false}, {"ve", false}, {"vs", false}, {"vi", false}, {"RA", false},
    {"ec", false}, {"C1", false}, {"C2", false}, {"C3", false}, {"C4", false}, {"C5", false},
    {"C6", false}, {"C7", false}, {"C8", false}, {"B1", false}, {"B2", false}, {"B3", false},
    {"B4", false}, {"B5", false}, {"B6", false}, {"B7", false}, {"B8", false},
    {"GO_GUI_MAP", false}, {"GF_GUI_MAP", false},
};

// The defaults of "do" and "bc"; A_BC may point at them.
char kNewline[] = "\n";
char kBackspace[] = "\b";

// The current entry must outlive every lookup of the run.
char g_entry[A_TERMCAP_ENTRY_SIZE + 64];

// A decoded value never exceeds its field, which lies in the entry.
char g_decoded[A_TERMCAP_ENTRY_SIZE + 64];

// The decoded string of a capability, or null.
const char *lookup(const char *name) {
  // Decoding starts at the front of g_decoded each time, so a result holds only until the next
  // lookup. Callers copy it or send it at once.
  char *area = g_decoded;
  return A_tgetstr(name, &area);
}

// Copies the value into the shared store; null when it does not fit, which
// counts as missing.
const char *keep(const char *value) {
  const int n = static_cast<int>(strlen(value)) + 1;
  // With 389 of the 400 bytes used, a value of 17 bytes with its terminator would need 406 and is
  // refused. store_used stays as it was, so a later value of up to 11 bytes still fits.
  if (Wterm.store_used + n > kCapStoreSize) return nullptr;
  char *p = Wterm.store + Wterm.store_used;
  memcpy(p, value, static_cast<size_t>(n));
  Wterm.store_used += n;
  return p;
}

// The message field holds 79 characters: a longer text is cut there.
void set_errmsg(const char *text) {
  constexpr size_t kErrmsgRoom = 80;
  char *m = Aui_w_errmsg();
  const size_t n = strnlen(text, kErrmsgRoom - 1);
  memcpy(m, text, n);
  m[n] = '\0';
}

// A non-empty environment variable replaces the window size even when it is unusable. With LINES
// "0", a window of 40 rows and li#24 the result is 24, not 40. Text that is no number counts as 0
// in the same way.
int screen_size_from(const char *variable, int window, int number, int fallback) {
  int v = window;
  const char *env = getenv(variable);
  if (env && *env) v = atoi(env);
  if (v <= 0) v = number > 0 ? number : fallback;
  return v;
}

void send_is(const char *name) {
  const char *s = lookup(name);
  if (s && *s) A_tputs(s, 1, Wputchar);
}

}  // namespace

void wb_init_cfg(void) { ACDefineVariables(kBackendVariables, kBackendVariableCount, 0); }

void wb_signal(int, void *) {}

// Returns 0, or 7 when the debugger's terminal cannot be made, 1 without TERM, 2 when the
// description file cannot be read, 3 without an entry, 4 for a required capability and 5 without
// memory; other non-zero codes come from Wcommon_init and wb_menu_init. A failure after Wterm is
// cleared leaves open false, so wb_exit then sends nothing but still releases memory.
int wb_init(const char *) {
  if (Whost().thin) return 0;
  if (*Aui_wb_background_debugging() == 1 &&
      !Aterminal_new("ZAKCOBOL-NX Debugger", 1))
    return 7;
  if (*Aui_wb_background_debugging() == 2 && !Aterminal_new(nullptr, 2)) return 7;
  if (*Aui_wb_background_debugging()) {
    *Aui_w_in_file() = 0;
    *Aui_w_out_file() = 0;
  } else {
    *Aui_w_out_file() = isatty(Aterminal_outfd) ? 0 : 1;
    *Aui_w_in_file() = isatty(Aterminal_infd) ? 0 : 1;
  }
  if (*Aui_w_out_file()) {
    fflush(stdout);
    setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  }
  int64_t *special = Aui_wb_special();
  // Gives the thirteen line-drawing cells the codes 2 to 14.
  for (int i = 0; i < 13; ++i) special[i] = i + 2;

  const char *name = A_getTERM();
  if (!name) return 1;
  const int found = A_tgetent(g_entry, name);
  if (found < 0) return 2;
  if (found == 0) return 3;

  // The old screen must be released before the memset wipes the pointers to its blocks. stride and
  // lines are carried across the wipe.
  Wvs_free();
  const int stride = Wterm.stride, lines = Wterm.lines;
  memset(&Wterm, 0, sizeof Wterm);
  Wterm.stride = stride;
  Wterm.lines = lines;
  for (int i = 0; i < kCapCount; ++i) {
    const char *v = lookup(kCapRows[i].name);
    Wterm.cap[i] = v ? keep(v) : nullptr;
    if (!Wterm.cap[i] && kCapRows[i].required) {
      char line[A_MESSAGE_BUFFER];
      msprintf(line,
               message_get(1109, 0, "Missing required termcap function `%1' in entry for `%2'"), 2,
               kCapRows[i].name, name);
      set_errmsg(line);
      return 4;
    }
  }
  Wkeys_init();
  // These defaults are set after the loop and point at static strings, so they take no room in the
  // store.
  if (!Wterm.cap[kDo]) Wterm.cap[kDo] = kNewline;
  if (!Wterm.cap[kBc]) Wterm.cap[kBc] = kBackspace;

  // Sent only once the required capabilities are there: a start that ends with code 4 has written
  // nothing to the terminal.
  send_is("is");
  send_is("is1");
  send_is("is2");
  const char *at = lookup("AT");
  // A template that does not fit its buffer counts as missing.
  if (at && strlen(at) < kAttrTemplateSize) {
    strcpy(Wterm.at, at);
    Wterm.has_at = true;
  }
  // Both pointers lead into Wterm.store or to kBackspace, and A_UP may be null. The store's text
  // lasts until the next wb_init clears it.
  A_BC = const_cast<char *>(Wterm.cap[kBc]);
  A_UP = const_cast<char *>(Wterm.cap[kUp]);

  Wterm.dl = A_tgetflag("DL");
  Wterm.ns = A_tgetflag("NS");
  Wterm.oc = A_tgetflag("OC");
  Wterm.ga = A_tgetflag("GA");
  Wterm.gx = A_tgetflag("GX");
  Wterm.ac = A_tgetflag("AC");
  Wterm.xr = A_tgetflag("XR");
  Wterm.vb = A_tgetflag("VB");
  Wterm.colour = cap(kC1) != nullptr;
  Wterm.cookie_reverse = cap(kRV) && cap(kRA);
  *Aui_wb_dflt_low() = Wterm.dl;
  *Aui_wb_safe_corner() = Wterm.ns;
  const char *gm = cap(kGM);
  const size_t gm_length = gm ? strlen(gm) : 0;
  // Code c is drawn with character c - 2 of "GM", so 12 characters reach only up to code 13 and
  // code 14 is switched off. With fewer, or without "GM", code 13 goes too.
  if (gm_length < 12) {
    special[11] = 0;
    special[12] = 0;
  } else if (gm_length == 12) {
    special[12] = 0;
  }
  // A bare "sg" without a number also means that attributes take a cell, while "sg#0" means that
  // they do not.
  const int sg = A_tgetnum("sg");
  *Aui_wb_has_cookies() = (sg > 0 || (sg < 0 && A_tgetflag("sg"))) ? 1 : 0;

  int rows = 0, columns = 0;
  Wgeometry(&rows, &columns);
  const int height = screen_size_from("LINES", rows, A_tgetnum("li"), 24);
  const int width = screen_size_from("COLUMNS", columns, A_tgetnum("co"), 80);
  *Aui_wb_height() = static_cast<int16_t>(height);
  *Aui_wb_width() = static_cast<int16_t>(width);
  *Aui_wb_row() = static_cast<int16_t>(height - 1);
  *Aui_wb_col() = 0;

  // 7 with the "DL" flag, otherwise 15, which adds the high-intensity bit.
  Wterm.default_attr = 7 | (Wterm.dl ? 0 : 8);
  if (!Wvs_alloc(width, height)) {
    set_errmsg(message_get(612, 0, "Not enough memory"));
    return 5;
  }
  // A terminal just started shows its default attribute and cursor.
  Wterm.last_attr = Wterm.default_attr;
  Wterm.attr_line = -1;
  Wterm.exit_attr = -1;
  // Shape 0 counts as already shown, so wb_cursor(0) sends nothing until the recorded shape
  // changes.
  Wterm.cursor_shape = 0;
  Wterm.cur_known = false;

  // Must follow Wvs_alloc, because the stride and line count it settled are passed on as the
  // largest screen size.
  int r = Wcommon_init(width, height, Wterm.stride, Wterm.lines);
  if (r) return r;
  r = wb_menu_init();
  if (r) return r;
  Wterm.open = true;
  return 0;
}

void wb_exit(int restore) {
  Wexit_canvas();
  Wexit_control();
  if (Whost().thin) return;
  wb_menu_exit();
  if (Wterm.open) {
    // A file keeps its last line where the text ended.
    if (restore && !*Aui_w_out_file()) {
      const int last = Wscreen_lines() - 1;
      Wabs_goto(0, last, 0);
      *Aui_wb_row() = static_cast<int16_t>(last);
      *Aui_wb_col() = 0;
      if (!*Aui_w_out_file()) Wputchar('\r');
      Wputchar('\n');
      Wterm.cur_known = false;
      // The attribute last given to wb_reset_term wins; without one the terminal is left in plain
      // 7.
      Wsend_attr(Wterm.exit_attr >= 0 ? Wterm.exit_attr : wb_encode_attr(7), false);
    }
    wb_cursor(0);
    Wsend_cap(cap(kDI));
    // The buffer has to be emptied while the terminal is still held, before Aterminal_free.
    Wflush();
  }
  Aterminal_free();
  Wvs_free();
  Wcommon_exit();
  Wterm.open = false;
  ACUndefineVariables(kBackendVariables, kBackendVariableCount, 0);
}

void wb_set_term(void) {
  if (!*Aui_w_out_file()) Wset_term();
  Wkeys_set_term();
}

// The attribute is sent and flushed before the modes go back, because the normal mode may alter
// output, for example by turning a line feed into CR LF. It is kept for wb_exit even when output
// goes to a file.
void wb_reset_term(int attribute) {
  Wleave_graphics();
  const bool file = *Aui_w_out_file() != 0;
  if (!file) Wsend_attr(attribute, false);
  Wflush();
  if (!file) Wreset_term();
  Wterm.exit_attr = attribute;
}

char *wb_stdin(char *buffer, int size) {
  if (!Wterm.open || *Aui_wb_background_debugging()) return Agets(buffer, size);
  Wleave_graphics();
  if (!*Aui_w_out_file()) Wsync_cursor();
  Wflush();
  const bool file = *Aui_w_out_file() != 0;
  // The line is read in the terminal's normal mode, so that its own echo and line editing work.
  // The flush before it makes a waiting prompt visible first.
  if (!file) Wreset_term();
  char *r = Agets(buffer, size);
  if (!file) Wset_term();
  // The echo of the line moved the cursor.
  Wterm.cur_known = false;
  return r;
}

void wb_stdout(const char *text, int flags) {
  if (!Wterm.open || *Aui_wb_background_debugging()) {
    if (text) fputs(text, stdout);
    if (flags & 1) fputc('\n', stdout);
    if (flags & 3) fflush(stdout);
    return;
  }
  Wleave_graphics();
  // A file has no cursor to put in place: its lines stay plain text.
  if (!*Aui_w_out_file()) Wsync_cursor();
  if (text)
    for (const char *p = text; *p; ++p) Wputchar(static_cast<unsigned char>(*p));
  if (flags & 1) {
    // Screen mode does not add a carriage return to a line feed, so the terminal needs one here; a
    // file gets the line feed alone.
    if (!*Aui_w_out_file()) Wputchar('\r');
    Wputchar('\n');
  }
  Wterm.cur_known = false;
  if (flags & 3) Wflush();
}

void wb_terminal(WTERMINAL *info) {
  memset(info, 0, sizeof *info);
  info->name = A_getTERM();
  info->reverse = cap(kRV) != nullptr;
  info->blink = cap(kBL) != nullptr;
  info->underline = cap(kUL) != nullptr;
  info->intensities = cap(kLO) && cap(kHI);
  info->graphics = cap(kGM) != nullptr;
  info->wide = cap(kW3) != nullptr;
  info->printer = cap(kEP) != nullptr;
  info->colour = Wterm.colour;
  int rows = 0, columns = 0;
  // Without a usable window size, the size the backend runs with stands in for the physical one.
  if (Wgeometry(&rows, &columns) != 0 || rows <= 0 || columns <= 0) {
    rows = *Aui_wb_height();
    columns = *Aui_wb_width();
  }
  const CANVAS *c = Wcurrent_canvas();
  // If a 24 by 80 start is followed by a window of 40 by 100, a runtime-owned canvas is told 40 by
  // 100 and others 24 by 80; the physical size is 40 by 100 for both.
  if (c && (c->state & kCanvasRuntimeOwned)) {
    info->rows = static_cast<int16_t>(rows);
    info->columns = static_cast<int16_t>(columns);
  } else {
    info->rows = *Aui_wb_height();
    info->columns = *Aui_wb_width();
  }
  info->cookies = *Aui_wb_has_cookies();
  info->physical_rows = info->physical_rows2 = static_cast<int16_t>(rows);
  info->physical_columns = info->physical_columns2 = static_cast<int16_t>(columns);
}

// Only the width can change. The switch string goes out even when the width is already right, and
// the result says whether the request fits: 100 columns with "W3" give 132 and 1, while 30 lines
// on a 24-line screen give 0.
int wb_size_screen(int lines, int columns) {
  int width = *Aui_wb_width();
  if (columns <= 80) {
    if (cap(kW8)) {
      Wsend_cap(cap(kW8));
      width = 80;
      wb_forget();
    }
  } else if (cap(kW3)) {
    Wsend_cap(cap(kW3));
    width = 132;
    wb_forget();
  }
  const int height = *Aui_wb_height();
  if (width != *Aui_wb_width()) {
    if (!Wvs_alloc(width, height)) width = *Aui_wb_width();
    *Aui_wb_width() = static_cast<int16_t>(width);
    Wcommon_screen_size(width, height);
  }
  return height >= lines && width >= columns ? 1 : 0;
}

void wb_beep(void) {
  Wputchar(7);
  Wflush();
}

// Mode 0 sends "DP" and mode 2 "EP". Another mode, or a missing capability, sends nothing and
// returns 0. The string waits in the buffer for a flush.
int wb_set_print(int mode) {
  const char *s = mode == 0 ? cap(kDP) : mode == 2 ? cap(kEP) : nullptr;
  if (!s) return 0;
  Wsend_cap(s);
  return 1;
}

void wb_cursor(int shape) {
  if (shape == Wterm.cursor_shape) return;
  const char *s = nullptr;
  switch (shape) {
    case 1: s = cap(kVs) ? cap(kVs) : cap(kVe); break;
    case 2: s = cap(kVi); break;
    default: s = cap(kVe); break;
  }
  // A file shows no cursor.
  if (!*Aui_w_out_file()) Wsend_cap(s);
  // Recorded even when nothing could be sent, so repeated calls with the same shape return early.
  Wterm.cursor_shape = shape;
}

void wb_putchar(int character) { Wputchar(character); }

void wb_flush(int flags) {
  if ((flags & 1) && !*Aui_w_out_file()) {
    int line = 0, column = 0;
    // wb_row and wb_col count from the current window's origin: with the origin at (5, 10), row 2
    // and column 3 address (7, 13).
    Wwindow_origin(&line, &column);
    Wabs_goto(0, line + *Aui_wb_row(), column + *Aui_wb_col());
  }
  if (flags & 2) Wdelay_flush();
  else Wflush();
}

int wb_palette(int operation, void *) {
  // Operation 2 asks for the number of colours; the others are answered with 0.
  if (operation == 2) return Wterm.colour ? 16 : 2;
  return 0;
}

void wb_popup_debug(void) {}
void wb_close_debug(void) {}
