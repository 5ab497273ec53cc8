// Stand-ins for the parts of the diagnostics that later work replaces (the
// debugger itself is dbgentry.cpp and its neighbours).
#include "runtime/internal/neighbours.h"

// ---- Start, stop, dump and profiler ----
#include "runtime/internal/services.h"
#include <stdio.h>

#include "kelmo/errout.h"
#include "runtime/internal/dbghooks.h"
#include "runtime/internal/program.h"
#include "runtime/internal/thread.h"

int AdumpRuntimeState(const char *, char *name_out) {
  if (name_out) name_out[0] = '\0';
  return 0;
}
void AprofileTickOccurred(int) {}
// Without the profile tables the stand-in counts entries.
long Aprofile_para_entries = 0;
void AcountParaEntry(void) { ++Aprofile_para_entries; }
// No profiler timer and no debugger step exist yet to go on with.
void AprofileResume(void) {}
void AarmThreadStep(AHandle) {}
const char *AGetProfileFilename(const char *, int, int) { return ""; }
void AprintProfileHeader(void) {}
void AfinishProfile(void) {}
// No data monitor can be set yet: there is nothing to check.
void check_monitors(void) {}

