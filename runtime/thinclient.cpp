// Stand-in for the thin-client routines that mirror configuration values to
// a display host; the thin-client display replaces it.
#include "runtime/internal/neighbours.h"

void *Athinapp_cfg_short(const char *, AHandle, long, int) { return nullptr; }
void *Athinapp_cfg_bool(const char *, AHandle, long, int) { return nullptr; }
void *Athinapp_cfg_byte(const char *, AHandle, long, int) { return nullptr; }
void *Athinapp_cfg_tinyint(const char *, AHandle, long, int) { return nullptr; }
void *Athinapp_cfg_raw(const char *, AHandle, long, int) { return nullptr; }

// ---- The display-host socket and the routines handed to the screen manager ----
#include "runtime/internal/services.h"

namespace {
void *g_thin_socket = nullptr;
}

void Athin_set_socket(void *socket) { g_thin_socket = socket; }
void Athin_send_saved_config_settings(void) {}
int Athin_is_socket_ready(void) { return 0; }
void Athin_send_host_info(void) {}

// No display host is ever attached yet: the hooks have nothing to send.
#define UI_HOOK(name) \
  void name(void) {}
#define UI_HOOK_CFG(name)
#define UI_HOOK_OTHER(name)
#include "runtime/uihooks.def"
#undef UI_HOOK
#undef UI_HOOK_CFG
#undef UI_HOOK_OTHER

int IsHandleDestructionPending(void) { return 0; }
