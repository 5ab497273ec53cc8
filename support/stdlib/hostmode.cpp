// The host mode recorded at start-up and its test.
#include "kelmo/hostmode.h"

namespace {
int g_host_mode = 255;
}

extern "C" {

KELMO_API void SetPreferredEnv(int mode) { g_host_mode = mode; }
KELMO_API int HostModeIs(int mode) { return g_host_mode == mode; }

}  // extern "C"
