// The runtime's words that the runtime tests change and the test main's
// listener puts back after each test (besides the configuration values and
// the environment it keeps for every program): the switch record and the
// options' flags of the command line, the debugger's flag, the switch
// periods, the fast statements' switch and the modes a loaded program
// turns on for the rest of its run, and the register area's pending
// reference modification (a function's text result leaves one for the
// instruction that uses it; a test that calls the function alone leaves it
// for the next program's first operand). The thread count is put back when a
// test set it by hand (the thread list is as it was): tests that start or
// end threads leave the count that goes with the list. The screen manager's
// display-host flag goes back too: on a display host the settings' change
// routines go to the thin client.
#include <string.h>

#include "cobexec/xconfig.h"
#include "kelmo/mpe.h"
#include "runtime/internal/fastpath.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/options.h"
#include "runtime/internal/program.h"
#include "runtime/internal/rtchecks.h"
#include "runtime/internal/services.h"
#include "runtime/internal/thread.h"
#include "support/stdlib/internal/testlisten.h"
#include "zakterm/uivars.h"

namespace {

// Only the options' flags and numbers: the lists and sockets it points at
// are owned by the run that made them.
struct OptionFlags {
  unsigned char cgi_mode, wait_mode, restart, no_zaksw, app_host, called_from_cics, no_save_debug,
      embedded_config, keep_time, dump_core, profiling, secured_plugin, zakconnect_server,
      debug_using_thin;
  int version_level, app_host_port, import_mode, cgi_server_port, memory_debug_flags;
};

struct Words {
  XconfigRecord xconfig;
  OptionFlags options;
  int debug;
  uint16_t display_period, io_period, switch_period;
  int thread_count, listed_threads;
  bool fast;
  unsigned char hp_compat, implied_starts;
  RegisterArea pending_ref;  // only the PENDING_REF words
  unsigned char application_host;
};
Words g_saved;

#define OPTION_FLAGS(X)                                                                        \
  X(cgi_mode) X(wait_mode) X(restart) X(no_zaksw) X(app_host) X(called_from_cics)              \
  X(no_save_debug) X(embedded_config) X(keep_time) X(dump_core) X(profiling) X(secured_plugin) \
  X(zakconnect_server) X(debug_using_thin) X(version_level) X(app_host_port) X(import_mode)    \
  X(cgi_server_port) X(memory_debug_flags)

// The register area's words of a pending reference modification.
#define PENDING_REF(X) X(refstart) X(refsize) X(refstart2) X(refsize2) X(refmod) X(elemsize)

int listed_threads() {
  int n = 0;
  for (const AListNode *t = AThreadList ? AThreadList->first : nullptr; t; t = t->next) ++n;
  return n;
}

void save() {
  memcpy(&g_saved.xconfig, &Xconfig, sizeof Xconfig);
#define SAVE(f) g_saved.options.f = Aoptions.f;
  OPTION_FLAGS(SAVE)
#undef SAVE
  g_saved.debug = A_debug;
  g_saved.display_period = Adisplay_switch_period;
  g_saved.io_period = Aio_switch_period;
  g_saved.switch_period = Aswitch_period;
  g_saved.thread_count = AThreadCount;
  g_saved.listed_threads = listed_threads();
  g_saved.fast = cobexec::fast::g_enabled;
  g_saved.hp_compat = hp3000cobol;
  g_saved.implied_starts = Aimplied_starts;
#define SAVE(f) g_saved.pending_ref.f = Arca.f;
  PENDING_REF(SAVE)
#undef SAVE
  g_saved.application_host = *Aui_w_application_host();
}

void restore() {
  memcpy(&Xconfig, &g_saved.xconfig, sizeof Xconfig);
#define RESTORE(f) Aoptions.f = g_saved.options.f;
  OPTION_FLAGS(RESTORE)
#undef RESTORE
  A_debug = g_saved.debug;
  Adisplay_switch_period = g_saved.display_period;
  Aio_switch_period = g_saved.io_period;
  Aswitch_period = g_saved.switch_period;
  if (listed_threads() == g_saved.listed_threads) AThreadCount = g_saved.thread_count;
  cobexec::fast::g_enabled = g_saved.fast;
  hp3000cobol = g_saved.hp_compat;
  Aimplied_starts = g_saved.implied_starts;
#define RESTORE(f) Arca.f = g_saved.pending_ref.f;
  PENDING_REF(RESTORE)
#undef RESTORE
  *Aui_w_application_host() = g_saved.application_host;
}

const bool g_registered = kelmo::testing::add_state_keeper({"the runtime's words", save, restore});

}  // namespace
