// The DLL's start-up, entry and exit: the module handle kept for the login
// dialog, WinSock 2.2 and the TLS thread support started once before the
// first ODBC call (the message-buffer lock is made by the SQL client's
// load-time initialiser, which runs before this entry), stop_sockets at
// process exit, and the legacy WEP export.
#include <stdio.h>
#include <stdlib.h>

#include "odbc/win/win_driver.h"
#include "sqlclient/win/win_layer.h"
#include "vexel/vxatrd.h"

namespace {

HINSTANCE g_module = nullptr;
bool g_started = false;

void stop_sockets_at_exit() { vxsql::stop_sockets(); }

}  // namespace

HINSTANCE odbc_module_handle() { return g_module; }

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  g_module = instance;
  if (reason == DLL_PROCESS_ATTACH && !g_started) {
    g_started = true;
    // A version other than 2.2 leaves the sockets unstarted: every connect
    // then fails with -20212 instead of the process being ended here.
    (void)vxsql::start_sockets();
    (void)vxSSLthrdinit();
    atexit(stop_sockets_at_exit);
  }
  return TRUE;
}

// Closes standard output, then standard error; the result of the second
// close.
extern "C" int WEP(void) {
  if (stdout) fclose(stdout);
  return stderr ? fclose(stderr) : 0;
}
