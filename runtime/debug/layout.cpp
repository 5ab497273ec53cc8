// The debugger's screen as a whole: the window, the watch window and the
// source view laid out again when a size changes, the whole screen drawn
// again, the program's own screen shown in its place, and the "w" command,
// whose size forms change the layout and whose other forms move the source
// view.
#include "runtime/debug/layout.h"

#include <ctype.h>
#include <stdint.h>
#include <stdlib.h>

#include "runtime/debug/dbgcmds.h"
#include "runtime/debug/dbgstate.h"
#include "runtime/debug/dbgview.h"
#include "runtime/debug/menubar.h"
#include "zakterm/accept.h"
#include "zakterm/canvas.h"
#include "zakterm/context.h"
#include "zakterm/output.h"
#include "zakterm/scrinit.h"
#include "zakterm/uivars.h"

int AdbgSetCommandSize(const char *argument) {
  if (argument) {
    const char *p = argument;
    while (*p == ' ') ++p;
    if (!isdigit(static_cast<unsigned char>(*p))) {
      if (!AdbgCommandError(p)) AdbgPrint(AdbgText(759, "Invalid size\n"));
      return 1;
    }
    char *end = nullptr;
    const long size = strtol(p, &end, 10);
    const char *rest = end;
    while (*rest == ' ') ++rest;
    if (*rest) {
      AdbgCommandError(end);
      return 1;
    }
    if (size < 2 || size > 14) {
      AdbgPrint(AdbgText(759, "Invalid size\n"));
      return 1;
    }
    // The printing line keeps its place in the history; the area shows more
    // or fewer of the lines above it.
    AdbgWindSize = static_cast<int>(size);
  }
  if (AdbgSourceRows() <= 1) AdbgFitCanvas();
  AdbgDropCommandWindow();
  AdbgView.redraw_all = 1;
  AdbgShowScreen(nullptr);
  AdbgShowCurrent();
  AdbgRedrawCommandArea();
  return 1;
}

void AdbgCanvasResized(void) {
  if (!Adbg_canvas) return;
  int32_t size[2] = {0, 0};
  if (!w_canvas(CANVAS_GET_SIZE, reinterpret_cast<void *>(static_cast<uintptr_t>(Adbg_canvas)), size) || size[0] < 100)
    return;
  // The new height in whole rows, less the menu bar's; the layout follows.
  Ascrn_hght = size[0] / 100 - (AdbgMenuBar() ? AdbgMenuRows() : 0);
  dbginfo.window_lines = static_cast<int16_t>(Ascrn_hght);
  AdbgSetCommandSize(nullptr);
}

int AdbgViewProgramScreen(int program_context) {
  // The program's own screen: its main window, or a window other than the
  // debugger's that it had current at the stop.
  const uint32_t main = static_cast<uint32_t>(w_canvas(CANVAS_GET_MAIN, nullptr, nullptr));
  if (!main && (!AdbgProgramCanvas() || AdbgProgramCanvas() == Adbg_canvas)) return 0;
  DBGclose_windows(1);
  if (program_context) w_context(CONTEXT_USE, program_context, nullptr);
  w_flush(1);
  char data[2] = {0, 0};
  WINPUT_RESULT result = {0, 0};
  const auto saved_okay = *Aui_w_exc_okay();
  *Aui_w_exc_okay() = 1;
  int row = 0, column = 0;
  w_here(&row, &column);
  if (w_begin_accept(data, row, column, 1, W_ACCEPT_AUTO | W_ACCEPT_KEEP_BLANKS, 0, 0, 0)) {
    while (w_process_input(1, &result, nullptr, -1)) {
    }
  }
  *Aui_w_exc_okay() = saved_okay;
  if (AdbgContext) w_context(CONTEXT_USE, AdbgContext, nullptr);
  AdbgView.redraw_all = 1;
  AdbgShowScreen(nullptr);
  AdbgShowCurrent();
  AdbgRedrawCommandArea();
  return 1;
}

void AdbgRedrawScreen(void) {
  AdbgView.redraw_all = 1;
  AdbgShowScreen(nullptr);
  AdbgShowCurrent();
  AdbgWatchRefresh();
  AdbgRedrawCommandArea();
}

int AdbgViewCommand(const char *argument) {
  const char *a = argument ? argument : "";
  while (*a == ' ') ++a;
  const char c = AdbgViewLetter(a);
  if (c == 'S') return AdbgSetCommandSize(a + 1);
  if (c == 'W') return AdbgWatchSizeCommand(a + 1);
  return AdbgViewSource(a);
}
