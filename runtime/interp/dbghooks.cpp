// The debugger's break test: the heap check, the step count of the thread
// the debugger follows, and the breakpoints with their conditions and pass
// counts (the conditions are the debugger's). The debugger's own record
// (dbginfo) holds the state.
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
#include "kelmo/message.h"
#include "runtime/debug/dbgstate.h"
#include "runtime/debug/dbgsyms.h"
#include "zakterm/keyboard.h"

int (*Adebugger_entry_hook)(OperandRecord *) = nullptr;

namespace {

// The program that "ge" waits for is no longer on the traced thread's call
// list: it has returned to its caller.
bool exit_program_returned() {
  const ProgramRecord *waited = dbginfo.until_exit_program;
  for (const ProgramThreadInfo *r = ApPTInfo; r; r = r->next)
    if (r->program == waited) return false;
  return true;
}

// Tests stand in for the debugger's screen here.
int enter_debugger() { return Adebugger_entry_hook ? Adebugger_entry_hook(nullptr) : debugger(nullptr); }

// Before the first stop no thread is traced yet: the first one to run is.
bool on_traced_thread() {
  if (dbginfo.traced_thread == 0) dbginfo.traced_thread = static_cast<uint32_t>(AhCurThread);
  return dbginfo.traced_thread == static_cast<uint32_t>(AhCurThread);
}

}  // namespace

int check_stop(void) {
  const ProgramRecord *p = Apgm;
  if (!Adbg_ready || !p || p->no_debug_stop) return 0;
  if (dbg_test("In check_stop()") > 0) {
    AdbgSetStopMessage(1, 5, 0, "Memory corruption error", nullptr);
    dbginfo.stop_count = 0;
    return 1;
  }
  if (dbginfo.link_flags & kDbgTracedExited) {
    // The traced thread ended: the next thread that runs is stopped in.
    dbginfo.link_flags &= static_cast<unsigned char>(~kDbgTracedExited);
    dbginfo.traced_thread = static_cast<uint32_t>(AhCurThread);
    return 1;
  }
  if (on_traced_thread()) {
    if (dbginfo.stop_count > 0 && dbginfo.stop_count-- == 1) return 1;
    if (dbginfo.until_return && dbginfo.perform_depth < 0) return 1;
    if (dbginfo.until_exit_program && exit_program_returned()) {
      dbginfo.until_exit_program = nullptr;
      return 1;
    }
  }
  if (!dbginfo.breakpoints || dbginfo.breakpoint_count <= 0) return 0;
  // The loop of intermediate code from version 50 on stands one byte past
  // the marker; breakpoints name the marker's own address.
  unsigned long here = AgetCurrentAddr();
  if (p->kind == 0 && p->version >= 50 && (here & 0xFFFFu) > 0) --here;
  for (int i = 0; i < dbginfo.breakpoint_count; ++i) {
    BreakpointRecord &b = dbginfo.breakpoints[i];
    if (b.skip == 0 || b.disabled) continue;
    if (b.offset != (here & 0xFFFFu) || static_cast<uint16_t>(b.segment) != ((here >> 16) & 0xFFFFu)) continue;
    if (strncmp(b.program, p->name, sizeof b.program) != 0) continue;
    if (b.condition[0]) {
      char error[200] = "";
      const int holds = AconditionTrue(b.condition, error);
      if (holds < 0) {
        AdbgSetStopMessage(2, 2, 1293, "Illegal breakpoint condition\n", error);
        return 1;
      }
      if (holds == 0) continue;
    }
    if (b.skip > 1) {
      --b.skip;
      continue;
    }
    if (i == 0) return 1;
    dnMessage = 4;
    AdbgNoMsgBox = 1;
    snprintf(Adbg_ldmsg, sizeof Adbg_ldmsg, "%s", message_get(1287, 0, "Stopped at breakpoint"));
    return 1;
  }
  return 0;
}

void Astatement_check(void) {
  if (!Adbg_ready) return;
  if (on_traced_thread() && dbginfo.step_count != 0 && (!dbginfo.step_over || dbginfo.perform_depth < 1)) {
    if (--dbginfo.step_count == 0) dbginfo.stop_count = 1;
  }
  check_monitors();
  if (check_stop()) A_debug = enter_debugger();
}

namespace {

bool profiling() { return (dbginfo.link_flags & kDbgProfiling) != 0; }

// The paragraph at APgmPC is entered: the profiler's count, the trace line,
// then the debugger's stop test; the new A_debug, or 0 without a stop.
int paragraph_entered() {
  if (profiling()) AcountParaEntry();
  if (dbginfo.paragraph_trace) pgh_trace();
  if (!A_debug) return 0;
  if (ApPTInfo) ApPTInfo->saved_pc = APgmPC;
  if (!check_stop()) return 0;
  A_debug = enter_debugger();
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
  Astatement_check();
  return A_debug;
}

bool follows_this_program() {
  return dbginfo.traced_thread == static_cast<uint32_t>(AhCurThread) && dbginfo.traced_program == Apgm;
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
  if (!A_debug || dbginfo.gened_stmt != 0 || !Acseg_base) return A_debug;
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
