// TC_DEBUGGER: a run that serves a CGI server shows its debugger on a
// display host named by the setting. The connection is made here; the
// start-up hands it to the thin client later, as it does a display host's
// socket of "--app-host".
#include "runtime/progmgmt/thindbg.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kelmo/ags.h"
#include "kelmo/alloc.h"
#include "kelmo/hosttype.h"
#include "runtime/internal/neighbours.h"
#include "runtime/internal/options.h"
#include "runtime/internal/rtvars.h"
#include "runtime/internal/startup.h"
#include "zakterm/uivars.h"

namespace {

constexpr int kThinBackground = 3;     // the debugger drawn by a display host
constexpr int kMemoryDebugFlag = 0x40;  // as the debugger's own start sets it

}  // namespace

int Aconnect_thin_debugger(int cgi_server_port, const char *value) {
  if (cgi_server_port <= 0 || !value || Aoptions.thin_socket) return 0;
  char host[256];
  if (snprintf(host, sizeof host, "%s", value) >= static_cast<int>(sizeof host)) return 0;
  char *colon = strrchr(host, ':');
  if (!colon || colon == host) return 0;
  *colon = '\0';
  char *end = nullptr;
  const long port = strtol(colon + 1, &end, 10);
  if (end == colon + 1 || *end || port <= 0 || port > 65535) return 0;
  AGS_startup();
  const AHandle connection = AGS_clnt_make_conn(static_cast<unsigned short>(port), host, nullptr);
  if (!connection) return 0;
  void *socket = Asocket_from_connection(connection);
  if (!socket) {
    AGS_close_socket(connection);
    return 0;
  }
  Aoptions.thin_socket = socket;
  Aset_host_type(0, A_HOST_APPLICATION);
  *Aui_wb_background_debugging() = kThinBackground;
  dbginfo.background = kThinBackground;
  Ano_console = 0;
  dbginfo.requested = 1;
  Aset_memory_debug_flag(Aget_memory_debug_flag() | kMemoryDebugFlag);
  // The runtime's variables now mirror to the display host like any
  // application host's.
  Aset_thin_mirroring(1);
  return 1;
}
