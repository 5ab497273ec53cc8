// Stand-in for the runtime screen handling's change routines and the CGI
// server-extension connection; the screen handling replaces it.
#include "runtime/internal/neighbours.h"

void *set_colormap(const char *, AHandle, long, int) { return nullptr; }
void *set_hot_key(const char *, AHandle, long, int) { return nullptr; }
void *set_keys_and_menu(const char *, AHandle, long, int) { return nullptr; }
void *set_keyboard_mouse_screen(const char *, AHandle, long, int) { return nullptr; }
// No server extension exists yet: the connection never opens.
int ACSEConnect(void) { return 0; }
