// Stand-in for the screen manager's routines and data that program
// management uses; the screen manager library replaces it.
#include "runtime/fsi/fstable.h"  // GetWSPLDispatchTable
#include "runtime/internal/neighbours.h"

short Agrid_cache_trace = 0;
unsigned char Agrid_cache_check = 0;
unsigned char Agrid_cache_haltonerr = 0;
unsigned char ArespId_wait = 0;
short Atc_trace = 0;

namespace {
void *g_teefile = nullptr;
}

void w_icon(const char *) {}
// No spooler table yet: the version check refuses, the entry stays as it is.
extern "C" int GetWSPLDispatchTable(FileTableEntry *) { return 1; }
void w_puts(const char *) {}
void w_flush(int) {}
int w_canvas(int, void *, void *) { return 0; }
void w_reset_term(void) {}
void wb_set_term(void) {}
void w_refresh(int, int, int, int) {}
void w_set_fgbg(int, int) {}
void **Aui_w_teefile(void) { return &g_teefile; }

// ---- Start and end, the hook table, the message box and the UI state ----
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kelmo/errout.h"
#include "runtime/internal/services.h"

namespace {

const char *const kHookNames[] = {
#define UI_HOOK(name) #name,
#define UI_HOOK_CFG(name) #name,
#define UI_HOOK_OTHER(name) #name,
#include "runtime/uihooks.def"
#undef UI_HOOK
#undef UI_HOOK_CFG
#undef UI_HOOK_OTHER
    "w_timer_cancelled", "w_set_obj_exception", "w_activate_ok", "w_error_text",
    "w_immediate_shutdown",
};
constexpr int kHookCount = sizeof kHookNames / sizeof kHookNames[0];
void *g_hooks[kHookCount];

unsigned char g_plugin = 0;
unsigned char g_activex = 0;
char g_application_host[256];
char g_main_title[256];
char g_errmsg[256];
int g_file_io = 0;
int g_next_context = 0;
void *g_signal_handlers[3];

// No window system: every box answers that it could not be shown, so the
// caller writes the text to the error output.
int no_box(const char *, int, void *) { return 0; }

int hook_index(const char *name) {
  for (int i = 0; i < kHookCount; ++i)
    if (strcmp(kHookNames[i], name) == 0) return i;
  return -1;
}

}  // namespace

void *AUIRegisterProcedure(const char *name, void *routine) {
  if (!name) {
    for (int i = 0; i < kHookCount; ++i)
      if (!g_hooks[i]) return const_cast<char *>(kHookNames[i]);
    return nullptr;
  }
  const int i = hook_index(name);
  if (i < 0) return nullptr;
  void *previous = g_hooks[i];
  g_hooks[i] = routine;
  return previous;
}

int w_init(const char *) {
  const char *term = getenv("TERM");
  if (!term || !*term) return 1;
  w_register_message_box(no_box);
  return 0;
}

void w_init_cfg(void) {}
void w_terminal(TerminalInfo *info) {
  if (info) memset(info, 0, sizeof *info);
}
void w_mouse(int, int) {}
int w_keybuf(int, const char *name, int) {
  // The keystroke file must at least be readable.
  FILE *f = name ? fopen(name, "r") : nullptr;
  if (!f) return 0;
  fclose(f);
  return 1;
}
void w_set_wind_fg(int) {}
void w_set_wind_bg(int) {}
void w_set_print(int) {}
int w_menu(int, void *) { return 0; }
int w_context(int operation, int, int) {
  return (operation == 1 || operation == 100) ? ++g_next_context : 0;
}
void w_exit(int) { w_register_message_box(nullptr); }
void *w_signal(int index, void *handler) {
  if (index < 0 || index > 2) return nullptr;
  void *previous = g_signal_handlers[index];
  if (handler == reinterpret_cast<void *>(2)) g_signal_handlers[index] = nullptr;
  else g_signal_handlers[index] = handler;
  return previous;
}
int w_check_message(int) { return 0; }
int wb_input_to_pipe(void) { return 0; }
const char *Aui_w_errmsg(void) { return g_errmsg; }
unsigned char *Aui_w_plugin(void) { return &g_plugin; }
unsigned char *Aui_w_activex(void) { return &g_activex; }
char *Aui_w_application_host(void) { return g_application_host; }
char *Aui_w_main_title(void) { return g_main_title; }
void **Aui_w_timer_cancelled(void) { return &g_hooks[hook_index("w_timer_cancelled")]; }
void **Aui_w_set_obj_exception(void) { return &g_hooks[hook_index("w_set_obj_exception")]; }
void **Aui_w_activate_ok(void) { return &g_hooks[hook_index("w_activate_ok")]; }
void **Aui_w_error_text(void) { return &g_hooks[hook_index("w_error_text")]; }
void **Aui_w_immediate_shutdown(void) { return &g_hooks[hook_index("w_immediate_shutdown")]; }
void Aui_w_set_file_io(int on) { g_file_io = on; }
void *Aui_hook(const char *name) {
  const int i = name ? hook_index(name) : -1;
  return i < 0 ? nullptr : g_hooks[i];
}
int w_font(void) { return 0; }
