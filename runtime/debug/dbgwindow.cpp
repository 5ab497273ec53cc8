// The debugger's window and command area: the canvas and the bordered
// window over the command area, the 50-line history that every printed
// character goes to, the printing routines and the size commands.
#include <ctype.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kelmo/config.h"
#include "kelmo/dbcs.h"
#include "kelmo/message.h"
#include "kelmo/thai.h"
#include "runtime/debug/dbgcmds.h"
#include "runtime/debug/dbgstate.h"
#include "runtime/debug/dbgsyms.h"
#include "runtime/debug/dbgview.h"
#include "runtime/debug/menubar.h"
#include "runtime/debug/toolbar.h"
#include "runtime/internal/program.h"
#include "runtime/internal/services.h"
#include "zakterm/accept.h"
#include "zakterm/canvas.h"
#include "zakterm/context.h"
#include "zakterm/debugview.h"
#include "zakterm/output.h"
#include "zakterm/uivars.h"
#include "zakterm/windows.h"
#include "runtime/internal/msgtext.h"

int Ascrn_hght = 24;
int AdbgWindSize = 5;
int AdbgContext = 0;
int AdbgWatchLines = 0;
char AdbgCmdChars[kHistoryLines][kDbgColumns];
unsigned char AdbgCmdColors[kHistoryLines][kDbgColumns];
int AdbgHistoryLine = kHistoryLines - 5;
int AdbgHistoryColumn = 0;
int AdbgDialogDepth = 0;

namespace {

constexpr unsigned char kWindowColour = 7;
constexpr int kPrintfBuffer = 400;
// The bordered window over the command area (its saved cells), 0 none.
AHandle g_separator = 0;
bool g_closing = false;
uint32_t g_program_canvas = 0;

void canvas_op(int operation, uint32_t canvas, void *parameter) {
  w_canvas(operation, reinterpret_cast<void *>(static_cast<uintptr_t>(canvas)), parameter);
}

int command_top() { return Ascrn_hght - AdbgWindSize; }

// The history line shown at a row of the command area.
int first_shown() { return kHistoryLines - AdbgWindSize; }

// The vowel and tone marks of a Thai cell, drawn after its base
// character; 0 where a cell has none.
char g_marks[kHistoryLines][kDbgColumns][2];

void put_cell(int line, int column, char c, unsigned char colour) {
  AdbgCmdChars[line][column] = c;
  AdbgCmdColors[line][column] = colour;
  g_marks[line][column][0] = g_marks[line][column][1] = 0;
}

void clear_line(int line) {
  memset(AdbgCmdChars[line], ' ', kDbgColumns);
  memset(g_marks[line], 0, sizeof g_marks[line]);
  memset(AdbgCmdColors[line], kWindowColour, kDbgColumns);
}

// The command area's row of the printing line, or -1 when it is above the
// area (never, once the history has moved up).
int printing_row() { return AdbgHistoryLine - first_shown(); }

void draw_cell(int row, int column) {
  if (row < 0 || row >= AdbgWindSize) return;
  const int line = first_shown() + row;
  const unsigned char colour = AdbgCmdColors[line][column];
  w_goto(row, column);
  w_set_fgbg((colour & 0x0F) + 1, (colour & 0x80) ? 8 : 1);
  w_putc(static_cast<unsigned char>(AdbgCmdChars[line][column]));
  // The screen layer joins the marks to the cell before them under THAI.
  for (const char mark : g_marks[line][column])
    if (mark) w_putc(static_cast<unsigned char>(mark));
}

void history_new_line() {
  AdbgHistoryColumn = 0;
  if (AdbgHistoryLine >= kHistoryLines - 1) {
    memmove(AdbgCmdChars[0], AdbgCmdChars[1], sizeof AdbgCmdChars - kDbgColumns);
    memmove(AdbgCmdColors[0], AdbgCmdColors[1], sizeof AdbgCmdColors - kDbgColumns);
    memmove(g_marks[0], g_marks[1], sizeof g_marks - sizeof g_marks[0]);
    clear_line(kHistoryLines - 1);
    AdbgHistoryLine = kHistoryLines - 1;
    if (Adbg_canvas) AdbgRedrawCommandArea();
  } else {
    ++AdbgHistoryLine;
  }
}

bool screen_ready() { return Adbg_canvas != 0 && g_separator != 0; }

}  // namespace

const char *AdbgText(int number, const char *default_text) { return message_get(number, 0, default_text); }

// The watch window and its separator row stand above the source view.
int AdbgSourceTop(void) { return AdbgWatchLines > 0 ? AdbgWatchLines + 1 : 0; }
int AdbgSourceRows(void) {
  const int rows = Ascrn_hght - AdbgWindSize - AdbgSourceTop() - 1;
  return rows > 0 ? rows : 0;
}

void AdbgClearHistory(void) {
  for (int i = 0; i < kHistoryLines; ++i) clear_line(i);
  AdbgHistoryLine = kHistoryLines - AdbgWindSize;
  AdbgHistoryColumn = 0;
}

void AdbgCommandWindow(void) {
  w_window_h(0, command_top(), 0, AdbgWindSize, kDbgColumns, W_NO_WRAP | W_NO_SCROLL, 0);
}

void AdbgRedrawCommandArea(void) {
  if (!screen_ready()) return;
  AdbgCommandWindow();
  for (int row = 0; row < AdbgWindSize; ++row)
    for (int column = 0; column < kDbgColumns; ++column) {
      // The last cell of the screen would scroll a terminal without margins.
      if (row == AdbgWindSize - 1 && column == kDbgColumns - 1 && command_top() + row == Ascrn_hght - 1) continue;
      draw_cell(row, column);
    }
  w_goto(printing_row() < 0 ? 0 : printing_row(), AdbgHistoryColumn);
}

void AdbgNewLine(void) {
  history_new_line();
  if (screen_ready()) {
    AdbgCommandWindow();
    w_goto(printing_row(), 0);
  }
}

namespace {

// The bytes of one printed character at text (n bytes left): a lead byte
// and its trail byte under a double-byte set take two columns, a Thai base
// character and its marks under THAI one; any other byte one.
int character_bytes(const unsigned char *text, int n, bool dbc, bool thai, int *columns) {
  *columns = 1;
  if (dbc && n >= 2 && dbc_high(text[0]) && dbc_low(text[1])) {
    *columns = 2;
    return 2;
  }
  int k = 1;
  if (thai && thai_high(text[0]))
    while (k < 3 && k < n && thai_low2(text[k])) ++k;
  return k;
}

// Prints n bytes; a line feed starts a new line when lines is set, and a
// character never straddles the end of a line.
void print_bytes(const unsigned char *text, int n, bool lines, bool dbc, bool thai) {
  if (screen_ready()) AdbgCommandWindow();
  for (int i = 0; i < n;) {
    if (lines && text[i] == '\n') {
      AdbgNewLine();
      ++i;
      continue;
    }
    if (lines && text[i] == '\r') {
      ++i;
      continue;
    }
    int columns = 1;
    const int k = character_bytes(text + i, n - i, dbc, thai, &columns);
    if (AdbgHistoryColumn + columns > kDbgColumns) AdbgNewLine();
    const int line = AdbgHistoryLine;
    for (int c = 0; c < columns; ++c) put_cell(line, AdbgHistoryColumn + c, static_cast<char>(text[i + c]), kWindowColour);
    for (int m = 1; m < k && columns == 1; ++m) g_marks[line][AdbgHistoryColumn][m - 1] = static_cast<char>(text[i + m]);
    if (screen_ready())
      for (int c = 0; c < columns; ++c) draw_cell(printing_row(), AdbgHistoryColumn + c);
    AdbgHistoryColumn += columns;
    i += k;
  }
  if (screen_ready()) w_goto(printing_row(), AdbgHistoryColumn < kDbgColumns ? AdbgHistoryColumn : kDbgColumns - 1);
}

bool thai_on() { return ACGetValueBool("THAI", 0) != 0; }

}  // namespace

void AdbgPrint(const char *text) {
  if (!text) return;
  print_bytes(reinterpret_cast<const unsigned char *>(text), static_cast<int>(strlen(text)), true,
              Aget_dbc_set() != 0, thai_on());
}

void AdbgPrintN(const char *text, int length) {
  if (!text || length <= 0) return;
  const bool dbc = Aget_dbc_set() != 0;
  const bool thai = thai_on();
  // Control bytes are shown as a full stop unless a double-byte set or
  // THAI gives the bytes below 32 a meaning of their own.
  unsigned char chunk[kDbgColumns];
  for (int i = 0; i < length;) {
    int n = length - i < kDbgColumns ? length - i : kDbgColumns;
    // A chunk never ends inside a character.
    while (n < length - i && n > 1 && ((dbc && dbc_high(static_cast<unsigned char>(text[i + n - 1]))) ||
                                       (thai && thai_low2(static_cast<unsigned char>(text[i + n])))))
      --n;
    for (int j = 0; j < n; ++j) {
      const unsigned char c = static_cast<unsigned char>(text[i + j]);
      chunk[j] = c < 32 && !dbc && !thai ? '.' : c;
    }
    print_bytes(chunk, n, false, dbc, thai);
    i += n;
  }
}

void AdbgPrintf(const char *format, ...) {
  // A longer text is cut at the buffer's end.
  char buffer[kPrintfBuffer];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  AdbgPrint(buffer);
}

void AdbgMessage(const char *text) {
  // No dialogs exist yet to hold a message box: the command area takes it.
  AdbgPrint(text);
}

int AdbgCommandError(const char *text) {
  if (!text) return 0;
  while (*text == ' ') ++text;
  if (!*text) return 0;
  char line[kPrintfBuffer];
  cobexec::fill_message_cut(line, sizeof line, AdbgText(734, "Command error: %1\n"), text);
  AdbgMessage(line);
  return 1;
}

void AdbgOpenWindow(void) {
  g_program_canvas = static_cast<uint32_t>(w_canvas(CANVAS_GET_CURRENT, nullptr, nullptr));
  if (Adbg_canvas) return;
  Wpopup_debug();
  const int height = dbginfo.window_lines > 0 ? dbginfo.window_lines : *Aui_wb_height();
  Ascrn_hght = height > 0 ? height : 24;
  CANVAS_PARAMS p;
  memset(&p, 0, sizeof p);
  p.version = 1;
  p.kind = 2;
  p.row = 0;
  p.column = 0;
  p.lines = static_cast<int16_t>(Ascrn_hght * 100);
  p.columns = static_cast<int16_t>((dbginfo.window_columns > 0 ? dbginfo.window_columns : kDbgColumns) * 100);
  p.title = AdbgText(757, "ZAKCOBOL-NX Debugger");
  Adbg_canvas = static_cast<uint32_t>(w_canvas(CANVAS_CREATE, nullptr, &p));
  if (Adbg_canvas && AdbgMenuBar()) {
    // The menu bar takes the canvas's top line.
    canvas_op(CANVAS_USE, Adbg_canvas, nullptr);
    AdbgShowMenuBar();
    Ascrn_hght -= AdbgMenuRows();
  }
  if (Adbg_canvas) (void)AcreateDebugToolbar();
  if (dbginfo.link_flags & 0x20) dbginfo.link_flags &= static_cast<unsigned char>(~0x20);
  AdbgClearHistory();
}

void AdbgShowScreen(OperandRecord *) {
  AdbgOpenWindow();
  if (!Adbg_canvas) return;
  canvas_op(CANVAS_USE, Adbg_canvas, nullptr);
  canvas_op(CANVAS_SHOW, Adbg_canvas, nullptr);
  if (!g_separator) {
    // On a text terminal the bordered window's top edge is the separator.
    w_window_h(0, 0, 0, Ascrn_hght, kDbgColumns, 0, 0);
    w_set_fgbg(kWindowColour + 1, 1);
    g_separator = w_window_h(0, command_top(), 0, AdbgWindSize, kDbgColumns, W_BOXED | W_POPUP, 0);
    w_mod_title(AdbgText(757, "ZAKCOBOL-NX Debugger"), 0);
  }
  AdbgRedrawCommandArea();
}

void AdbgDropCommandWindow(void) {
  if (!g_separator) return;
  w_close_h(g_separator);
  g_separator = 0;
}

uint32_t AdbgProgramCanvas(void) { return g_program_canvas; }

void DBGclose_windows(int hide) {
  if (g_closing || !Adbg_canvas || (hide && !g_separator)) return;
  g_closing = true;
  if (hide) {
    if (g_separator) {
      w_close_h(g_separator);
      g_separator = 0;
    }
    canvas_op(CANVAS_HIDE, Adbg_canvas, nullptr);
    (void)Wclose_debug();
  }
  if (g_program_canvas) canvas_op(CANVAS_USE, g_program_canvas, nullptr);
  g_closing = false;
}

void AdbgDestroyWindow(void) {
  AdbgDestroyToolbar();
  if (g_separator) {
    w_free_h(g_separator);
    g_separator = 0;
  }
  if (Adbg_canvas) {
    canvas_op(CANVAS_DESTROY, Adbg_canvas, nullptr);
    Adbg_canvas = 0;
  }
}

void AdbgFitCanvas(void) {
  const int minimum = AdbgWindSize + 3 + AdbgSourceTop();
  if (Ascrn_hght < minimum) Ascrn_hght = minimum;
  dbginfo.window_lines = static_cast<int16_t>(Ascrn_hght);
  dbginfo.window_columns = kDbgColumns;
}

int AdbgFindText(const char *name, const char *text) {
  if (!name || !text) return -1;
  const size_t n = strlen(name);
  if (n == 0) return 0;
  for (size_t i = 0; text[i]; ++i) {
    size_t k = 0;
    while (k < n && text[i + k] &&
           tolower(static_cast<unsigned char>(text[i + k])) == tolower(static_cast<unsigned char>(name[k])))
      ++k;
    if (k == n) return static_cast<int>(i);
  }
  return -1;
}

int AdbgLengthPrefix(char *buffer) {
  const size_t n = strlen(buffer);
  memmove(buffer + 2, buffer, n + 1);
  buffer[0] = static_cast<char>(((n + 1) >> 8) & 0xFF);
  buffer[1] = static_cast<char>((n + 1) & 0xFF);
  return static_cast<int>(n + 3);
}
