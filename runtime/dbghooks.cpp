// The debugger's break test: the heap check, the step count of the thread
// the debugger follows, and the breakpoints with their conditions and pass
// counts. The debugger's own record (dbginfo) holds the state.
#include <stdio.h>
#include <string.h>

#include "kelmo/alloc.h"
#include "runtime/internal/dbghooks.h"
#include "runtime/internal/neighbours.h"
#include "runtime/internal/services.h"
#include "runtime/internal/program.h"
#include "runtime/internal/thread.h"
#include "cobexec/interp.h"
#include "runtime/internal/interp.h"

namespace {

int stop_with(int number, const char *text, const char *more) {
  dbginfo.stop_message = number;
  snprintf(dbginfo.stop_text, sizeof dbginfo.stop_text, "%s%s", text, more ? more : "");
  return 1;
}

}  // namespace

// The debugger stand-in cannot evaluate conditions: every one holds.
int AconditionTrue(const char *) { return 1; }

int check_stop(void) {
  const ProgramRecord *p = Apgm;
  if (p && p->no_debug_stop) return 0;
  if (dbg_test("In check_stop()") > 0) return stop_with(0, "Memory corruption error", nullptr);
  if (dbginfo.follow_thread == AhCurThread && dbginfo.step_count != 0) {
    if (--dbginfo.step_count == 0) return stop_with(0, "", nullptr);
    if (dbginfo.step_over && dbginfo.perform_depth < 0) return stop_with(0, "", nullptr);
  }
  if (!dbginfo.breakpoints || dbginfo.breakpoint_count <= 0 || !p) return 0;
  const unsigned long here = AgetCurrentAddr();
  for (int i = 0; i < dbginfo.breakpoint_count; ++i) {
    DebugBreakpoint &b = dbginfo.breakpoints[i];
    if (b.disabled || b.offset != (here & 0xFFFFu) || b.segment != ((here >> 16) & 0xFFFFu)) continue;
    if (strncmp(b.program, p->name, sizeof b.program) != 0) continue;
    if (b.condition[0]) {
      const int holds = AconditionTrue(b.condition);
      if (holds < 0) return stop_with(1293, "Illegal breakpoint condition\n", b.condition);
      if (holds == 0) continue;
    }
    if (b.pass_count == 0) continue;
    if (b.pass_count > 1) {
      --b.pass_count;
      continue;
    }
    if (i == 0) return stop_with(0, "", nullptr);
    return stop_with(1287, "Stopped at breakpoint", nullptr);
  }
  return 0;
}

extern "C" {

// Paragraph entry: with the debugger active the paragraph becomes the
// program thread's position, and the break test may hand over to the
// debugger; the new A_debug, or 0.
int dbgEnterPara(int codeOffset) {
  if (!A_debug || !Acseg_base) return 0;
  APgmPC = Acseg_base + codeOffset;
  if (ApPTInfo) ApPTInfo->saved_pc = APgmPC;
  if (!check_stop()) return 0;
  A_debug = debugger(nullptr);
  return A_debug;
}

// The debugger's PERFORM depth, kept while it follows this thread and
// program (step-over stops on its way back below 0).
void dbgPerform(int) {
  if (A_debug && dbginfo.follow_thread == AhCurThread && dbginfo.follow_program == Apgm)
    ++dbginfo.perform_depth;
}
void dbgEndPerform(int) {
  if (A_debug && dbginfo.follow_thread == AhCurThread && dbginfo.follow_program == Apgm)
    --dbginfo.perform_depth;
}

}  // extern "C"
