// The debugger's break test: the heap check, the step count of the thread
// the debugger follows, and the breakpoints with their conditions and pass
// counts. The debugger's own record (dbginfo) holds the state.
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "kelmo/alloc.h"
#include "runtime/debug/dataref.h"
#include "runtime/internal/dbghooks.h"
#include "runtime/internal/neighbours.h"
#include "runtime/internal/services.h"
#include "runtime/internal/program.h"
#include "runtime/internal/thread.h"
#include "cobexec/interp.h"
#include "runtime/internal/interp.h"
#include "support/library/internal/objfile.h"
#include "runtime/internal/perform.h"
#include "runtime/internal/startup.h"
#include "kelmo/ptimer.h"
#include "kelmo/errout.h"
#include "zakterm/keyboard.h"

namespace {

int stop_with(int number, const char *text, const char *more) {
  dbginfo.stop_message = number;
  snprintf(dbginfo.stop_text, sizeof dbginfo.stop_text, "%s%s", text, more ? more : "");
  return 1;
}

}  // namespace

// The debugger stand-in cannot evaluate conditions: every one holds. Each
// condition starts the literal area of its operands anew.
int AconditionTrue(const char *) {
  AdbgResetLiteralArea();
  return 1;
}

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

namespace {

bool profiling() { return (dbginfo.profile_flags & 0x80) != 0; }

// The paragraph at APgmPC is entered: the profiler's count, the trace line,
// then the debugger's stop test; the new A_debug, or 0 without a stop.
int paragraph_entered() {
  if (profiling()) AcountParaEntry();
  if (dbginfo.paragraph_trace) pgh_trace();
  if (!A_debug) return 0;
  if (ApPTInfo) ApPTInfo->saved_pc = APgmPC;
  if (!check_stop()) return 0;
  A_debug = debugger(nullptr);
  return A_debug;
}

// A statement of native code at APgmPC: the profiler's poll, the data
// monitors and the stop test. The step count is the stop test's to lower.
int statement_reached() {
  if (ApPTInfo) ApPTInfo->saved_pc = APgmPC;
  // Native code has no thousandth-instruction check: its statement
  // markers are its safe points for either profile type.
  if (profiling()) Aprofile_poll();
  if (!A_debug) return A_debug;
  check_monitors();
  if (check_stop()) A_debug = debugger(nullptr);
  return A_debug;
}

bool follows_this_program() {
  return dbginfo.follow_thread == AhCurThread && dbginfo.follow_program == Apgm;
}
bool uses_perform_stack() {
  return Apgm && (Apgm->cvt.flags & kelmo::obj::kCvtPerformStack) && ApCurThread && ApCurThread->perform_stack &&
         Arca.perfTop - kPerformEntrySize >= static_cast<unsigned char *>(ApCurThread->perform_stack);
}

// The watch table: up to two opcodes, each with its count and the time its
// count began.
struct RepeatEntry {
  int opcode;
  int count;
  int64_t start;
};
RepeatEntry g_repeats[2];
int g_repeats_used = 0;

}  // namespace

void Arepeat_watch_reset(void) { g_repeats_used = 0; }

void Arepeat_watch_at(int opcode, int64_t now) {
  RepeatEntry *e = nullptr;
  for (int i = 0; i < g_repeats_used; ++i)
    if (g_repeats[i].opcode == opcode) e = &g_repeats[i];
  if (!e) {
    if (g_repeats_used >= 2) return;
    e = &g_repeats[g_repeats_used++];
    *e = RepeatEntry{opcode, 0, now};
  }
  if (++e->count <= 49 || now - e->start < 1) return;
  ATrace(0, 7, "sensible opcode found: opcode %d repeated %d in %d seconds\n", opcode, e->count,
         static_cast<int>(now - e->start));
  (void)w_key_avail();
  e->count = 0;
  e->start = now;
}

void Arepeat_watch(int opcode) {
  if (!*Aui_w_application_host()) return;
  Arepeat_watch_at(opcode, static_cast<int64_t>(time(nullptr)));
}

// The DbgEnterPara instruction of both loops: APgmPC is at the paragraph.
void Aparagraph_hooks(void) { (void)paragraph_entered(); }

extern "C" {

int dbgStatement(int codeOffset) {
  if (!A_debug && !profiling()) return A_debug;
  if (!Acseg_base) return A_debug;
  APgmPC = Acseg_base + codeOffset;
  return statement_reached();
}

// A statement the compiler generated is a stop only while the debugger has
// not been told to pass over them.
int dbgGenedStmt(int codeOffset) {
  if (!A_debug || dbginfo.gened_stmt || !Acseg_base) return A_debug;
  APgmPC = Acseg_base + codeOffset;
  return statement_reached();
}

// Paragraph entry of native code: the paragraph becomes the position, then
// the hooks of an entered paragraph.
int dbgEnterPara(int codeOffset) {
  if (!A_debug && !profiling() && !dbginfo.paragraph_trace) return 0;
  if (!Acseg_base) return 0;
  APgmPC = Acseg_base + codeOffset;
  return paragraph_entered();
}

// The debugger's PERFORM depth, kept while it follows this thread and
// program (step-over stops on its way back below 0). On the PERFORM stack
// the entry just pushed remembers that the debugger saw it, and which
// paragraph it performs, so that only its own end lowers the depth again.
void dbgPerform(int paragraph) {
  if (!A_debug) return;
  if (uses_perform_stack()) {
    unsigned char *top = Arca.perfTop - kPerformEntrySize;
    top[kPerformMarkAt] = 1;
    const uint16_t p = static_cast<uint16_t>(paragraph);
    memcpy(top + kPerformDebugParagraphAt, &p, 2);
  }
  if (follows_this_program()) ++dbginfo.perform_depth;
}

void dbgEndPerform(int paragraph) {
  if (!A_debug || !follows_this_program()) return;
  bool active;
  if (uses_perform_stack()) {
    const unsigned char *top = Arca.perfTop - kPerformEntrySize;
    uint16_t p;
    memcpy(&p, top + kPerformDebugParagraphAt, 2);
    active = p == static_cast<uint16_t>(paragraph);
  } else {
    // The slot form: a paragraph end whose return slot holds an address.
    const ProgramThreadInfo *r = ApPTInfo;
    active = r && r->program && r->stack && paragraph >= 0 &&
             static_cast<uint32_t>(paragraph) < r->program->stack_word && r->stack[paragraph] != 0;
  }
  if (active) --dbginfo.perform_depth;
}

}  // extern "C"
