// The debugger's process-wide state and the small routines that the
// interpreter, the thread layer and the checks call to hand it a stop.
#include "runtime/debug/dbgstate.h"

#include <stdio.h>

#include "kelmo/config.h"
#include "kelmo/message.h"
#include "runtime/debug/dbgsyms.h"
#include "runtime/debug/dbgview.h"
#include "runtime/internal/services.h"
#include "runtime/internal/stop.h"
#include "runtime/internal/thread.h"

COBEXEC_API DebuggerState dbginfo = {};
COBEXEC_API int A_debug = 0;
COBEXEC_API unsigned char Adbg_ready = 0;
COBEXEC_API int dnMessage = 0;
COBEXEC_API int dneWParam = 0;
COBEXEC_API int dnwWParam = 0;
COBEXEC_API unsigned char AdbgNoMsgBox = 0;
COBEXEC_API char Adbg_message[201] = {};
// The debugger's lock of all COBOL threads: the negation of all_threads.
COBEXEC_API int AlockAllThreads = 0;
// The monitor table's length: the IDE link reports a fired monitor by its
// number within it.
int Adbg_monitor_count = 0;
// The debugger's canvas: its window, menu bar and toolbar are drawn on it.
uint32_t Adbg_canvas = 0;

int Asig_break(void) {
  if (A_debug) {
    dbginfo.stop_count = 1;
    dbginfo.traced_thread = static_cast<uint32_t>(AhCurThread);
  }
  return 0;
}

int Asig_quit(void) {
  ACSetValueBool("QUIT_TO_EXIT", 0, 0);
  AcobolExitCode = 8;
  stop_runtime(254, A_STOP_NORMAL, nullptr);
  return 0;
}

void AdbgSetStopMessage(int kind, int number, int message, const char *default_text, const char *more) {
  dnMessage = kind;
  if (kind == 1) dneWParam = number;
  else dnwWParam = number;
  const char *text = message ? message_get(message, 0, default_text) : default_text;
  snprintf(Adbg_ldmsg, sizeof Adbg_ldmsg, "%s%s", text ? text : "", more ? more : "");
  dbginfo.stop_count = 1;
  dbginfo.traced_thread = static_cast<uint32_t>(AhCurThread);
}

void AdbgThreadStarted(uint32_t thread) {
  if ((dbginfo.step_count > 0 || dbginfo.stop_count > 0) && !dbginfo.step_over) dbginfo.traced_thread = thread;
}

void AdbgThreadEnded(uint32_t thread) {
  if (thread != dbginfo.traced_thread) return;
  dnMessage = 2;
  dnwWParam = 4;
  snprintf(Adbg_ldmsg, sizeof Adbg_ldmsg, "%s", message_get(1322, 0, "Traced thread has exited\n"));
  dbginfo.link_flags |= kDbgTracedExited;
}
