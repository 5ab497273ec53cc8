// Stand-in for the runtime screen handling's change routines and the CGI
// server-extension connection; the screen handling replaces it.
#include "runtime/internal/neighbours.h"

void *set_colormap(const char *, AHandle, long, int) { return nullptr; }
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
void Aclear_conio_data(void) {}
int AtestWindowActivation(void) { return 1; }
int Actl_event_proc(void) { return 0; }
int AcancelAcceptBeforeTime(void) { return 0; }
