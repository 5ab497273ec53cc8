// The debugger's break test and its breakpoint records (the records are the
// debugger's; the test runs at statements and paragraph entries).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "kelmo/handle.h"
#include "runtime/internal/operand.h"

// One breakpoint. The layout is the one the debugger's settings file
// writes byte for byte; the reserved bytes stay zero.
struct BreakpointRecord {
  int64_t line_index;      // source-view line, valid when has_line is set
  uint16_t offset;         // code offset of the statement
  int16_t segment;
  int16_t skip;            // 0 free, 1 stops, n > 1 passes n - 1 hits first
  char reserved1[61];
  char condition[201];     // the WHEN text, empty: none
  unsigned char has_line;
  unsigned char reserved2;
  unsigned char disabled;
  char program[33];        // PROGRAM-ID of the address
  int32_t file_line;       // the line of a file:line location
  uint32_t file_name;      // string handle of its file name, 0 none
};
static_assert(sizeof(BreakpointRecord) == 320, "breakpoint record");
static_assert(offsetof(BreakpointRecord, condition) == 75, "breakpoint record");
static_assert(offsetof(BreakpointRecord, program) == 279, "breakpoint record");
static_assert(offsetof(BreakpointRecord, file_line) == 312, "breakpoint record");

// 1 when execution must stop in the debugger now.
int check_stop(void);
// The check at a statement marker: the step count of the traced thread,
// the monitors, then the break test (which enters the debugger).
void Astatement_check(void);
// A breakpoint condition: 1 true, 0 false, -1 not understood (the reason
// in error, at least 200 bytes).
int AconditionTrue(const char *condition, char *error);
// The debugger takes over (the literal of STOP literal, or null); the new
// A_debug.
extern "C" int debugger(OperandRecord *literal);
// Set by tests: the break test enters this instead of the debugger.
extern int (*Adebugger_entry_hook)(OperandRecord *literal);

// The profiler's count of a paragraph entry and the paragraph-trace line,
// both for the paragraph at APgmPC.
void AcountParaEntry(void);
void pgh_trace(void);
// A method call resumes the profiler's timer, and arms a step the debugger
// is waiting to make in that COBOL thread (stand-ins: nothing to do yet).
void AprofileResume(void);
void AarmThreadStep(AHandle thread);
// The DbgEnterPara instruction's hooks, APgmPC at the paragraph.
void Aparagraph_hooks(void);

// The repeated-statement watch of a thin client's application host, run
// before each DISPLAY and File instruction: a statement repeated more than
// 49 times over at least a second lets the display host see whether a key
// is waiting. Arepeat_watch_at takes the time (seconds) from its caller.
void Arepeat_watch(int opcode);
void Arepeat_watch_at(int opcode, int64_t now);
void Arepeat_watch_reset(void);

extern "C" {
// The native statement markers (offset from the current code-segment
// base); the new A_debug.
int dbgStatement(int codeOffset);
int dbgGenedStmt(int codeOffset);
// The native entries of the paragraph and PERFORM hooks.
int dbgEnterPara(int codeOffset);
void dbgPerform(int paragraph);
void dbgEndPerform(int paragraph);
}
