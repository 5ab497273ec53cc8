// Stand-in for the runtime screen handling's change routines and the CGI
// server-extension connection; the screen handling replaces it.
#include "runtime/internal/neighbours.h"

int set_colormap(const char *, AHandle, long, int) { return 0; }
int set_hot_key(const char *, AHandle, long, int) { return 0; }
int set_keys_and_menu(const char *, AHandle, long, int) { return 0; }
int set_keyboard_mouse_screen(const char *, AHandle, long, int) { return 0; }
// No server extension exists yet: the connection never opens.
int ACSEConnect(void) { return 0; }
