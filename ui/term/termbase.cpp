// The character-terminal backend: its settings and the command-line input
// and output used while no terminal is open.
#include "ui/term/internal/termbase.h"

#include <stdio.h>

#include "kelmo/config.h"
#include "kelmo/console.h"

namespace {

const ACKeyword kAnsiOutput[] = {{"CANVAS", 0}, {"TERMINAL", 1}};

const ACVarDef kBackendVariables[] = {
    {"A_DISPLAY", AC_STRING256, AC_TEXT(""), nullptr, 0, nullptr, 0},
    {"XTERM_PROGRAM", AC_STRING256, AC_TEXT("xterm"), nullptr, 0, nullptr, 0},
    {"ANSI_OUTPUT_IN_DEBUG", AC_SHORT, 0, kAnsiOutput, 2, nullptr, 0},
    {"7_BIT", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"NO_BARE_KEY_LETTERS", AC_BOOL, 0, nullptr, 0, nullptr, 0},
};

}  // namespace

void wb_init_cfg(void) {
  ACDefineVariables(kBackendVariables, sizeof kBackendVariables / sizeof kBackendVariables[0], 0);
}

void wb_signal(int, void *) {}

// The terminal is never open yet, so both go straight to the standard
// streams.
char *wb_stdin(char *buffer, int size) { return Agets(buffer, size); }

void wb_stdout(const char *text, int flags) {
  if (text) fputs(text, stdout);
  if (flags & 1) fputc('\n', stdout);
  if (flags & 3) fflush(stdout);
}
