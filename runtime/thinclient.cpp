// Stand-in for the thin-client routines that mirror configuration values to
// a display host; the thin-client display replaces it.
#include "runtime/internal/neighbours.h"

int Athinapp_cfg_short(const char *, AHandle, long, int) { return 0; }
int Athinapp_cfg_bool(const char *, AHandle, long, int) { return 0; }
int Athinapp_cfg_byte(const char *, AHandle, long, int) { return 0; }
int Athinapp_cfg_tinyint(const char *, AHandle, long, int) { return 0; }
int Athinapp_cfg_raw(const char *, AHandle, long, int) { return 0; }
