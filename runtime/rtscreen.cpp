// Stand-in for the runtime screen handling's change routines and the CGI
// server-extension connection; the screen handling replaces it.
#include "runtime/internal/neighbours.h"

void *set_hot_key(const char *, AHandle, long, int) { return nullptr; }
void *set_keys_and_menu(const char *, AHandle, long, int) { return nullptr; }
void *set_keyboard_mouse_screen(const char *, AHandle, long, int) { return nullptr; }
// No server extension exists yet: the connection never opens.
int ACSEConnect(void) { return 0; }

// ---- Stop messages in CGI mode, console data and the screen hooks ----
#include "kelmo/errout.h"
#include "runtime/internal/services.h"

void ACSEExit(void) {}
// No HTML page writer yet: the message goes to the error output.
void Ahtml_msg(const char *text) {
  eputs(text);
  eputs("\n");
}
int AtestWindowActivation(void) { return 1; }
int Actl_event_proc(void) { return 0; }

// ---- ACCEPT in line mode ----
// Until the screen's ACCEPT exists the field form of ACCEPT reads one line
// through the screen manager's command line into the item.
#include <stdio.h>
#include <string.h>

#include "runtime/internal/interp.h"
#include "runtime/internal/rtscreen.h"
#include "zakterm/scrmgr.h"

namespace {
constexpr int kDisplayMax = 2048;
}

int Aaccept(int noOperand, int, int) {
  char line[kDisplayMax + 2];
  if (!w_cmd_in(line, sizeof line)) line[0] = '\0';
  size_t n = strcspn(line, "\n");
  line[n] = '\0';
  if (noOperand || !opA.address || opA.size <= 0) return 1;
  // The text goes in from the left, the rest of the item becomes spaces.
  const size_t size = static_cast<size_t>(opA.size);
  if (n > size) n = size;
  memcpy(opA.address, line, n);
  memset(opA.address + n, ' ', size - n);
  return 1;
}

