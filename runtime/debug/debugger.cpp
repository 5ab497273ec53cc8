// Stand-in for the debugger's record and change routine; the debugger and
// diagnostics replace it.
#include "runtime/internal/neighbours.h"

DebuggerInfo dbginfo = {};
// The debugger's lock of all COBOL threads: never taken until it exists.
int AlockAllThreads = 0;

void *Aset_trace_vars(const char *, AHandle, long, int) { return nullptr; }

// ---- Start, stop, dump and profiler ----
#include "runtime/internal/services.h"
#include <stdio.h>

#include "kelmo/errout.h"
#include "runtime/internal/dbghooks.h"
#include "runtime/internal/program.h"
#include "runtime/internal/thread.h"

// The debugger cannot start yet.
int init_debug(void) { return 0; }
void shutdown_debug(void) {}
int AdumpRuntimeState(const char *, char *name_out) {
  if (name_out) name_out[0] = '\0';
  return 0;
}
int Atranslate_address(void *, char *file_out, int *line_out, int) {
  if (file_out) file_out[0] = '\0';
  if (line_out) *line_out = 0;
  return 0;
}
void AprofileTickOccurred(int) {}
// Without the profile tables and the paragraph names of the debug symbols
// the stand-ins count entries and name the paragraph by its address.
long Aprofile_para_entries = 0;
void AcountParaEntry(void) { ++Aprofile_para_entries; }
void pgh_trace(void) {
  char where[16];
  snprintf(where, sizeof where, "%06lX", AgetCurrentAddr() & 0xFFFFFFul);
  eprintf("%s: %s, Thread %u\n", Apgm ? Apgm->name : "", where, static_cast<unsigned>(AhCurThread));
}
// No profiler timer and no debugger step exist yet to go on with.
void AprofileResume(void) {}
void AarmThreadStep(AHandle) {}
const char *AGetProfileFilename(const char *, int, int) { return ""; }
void AprintProfileHeader(void) {}
void AfinishProfile(void) {}
// No data monitor can be set yet: there is nothing to check.
void check_monitors(void) {}

// ---- Taking over at STOP literal ----
#include "runtime/internal/operand.h"

// No debugger can take over yet: the program goes on, A_debug unchanged.
int debugger(OperandRecord *) { return A_debug; }
