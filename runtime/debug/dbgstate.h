// The debugger's process-wide state: the record dbginfo that the
// interpreter, the loader and program management read and set, and the
// exported words around it (A_debug, Adbg_ready, the pending stop's kind
// and parameter words).
#pragma once

#include <stdint.h>

#include "cobexec/export.h"
#include "kelmo/handle.h"

struct BreakpointRecord;
struct ProgramRecord;

// The debugger record. The fields up to option_flags keep their order; the
// ones after it are this runtime's own.
struct DebuggerState {
  int32_t stop_count;               // statement checks left; 1: stop at the next one
  BreakpointRecord *breakpoints;     // entry 0: the temporary stop of "g location"
  unsigned char paragraph_trace;    // "tp"
  unsigned char screen_trace;       // SCREEN_TRACE
  int16_t perform_depth;            // PERFORM depth of the traced program since the stop
  unsigned char until_return;       // "gp": stop once perform_depth is negative
  int32_t step_count;               // statements still to run ("s n", "p n")
  void *monitors;                   // monitor records (88 bytes each)
  int16_t fired_monitor;            // 1-based monitor that caused the stop, 0 none
  unsigned char requested;          // "-d", "-r", "-dbgipc" or a TC_DEBUGGER link
  const ProgramRecord *until_exit_program;  // "ge": stop when it returns
  const ProgramRecord *traced_program;      // what the step and depth count apply to
  unsigned char step_over;          // "p": performed paragraphs are not counted
  uint32_t traced_thread;           // the COBOL thread stepping applies to
  unsigned char all_threads;        // 1: all COBOL threads run (AlockAllThreads is its negation)
  int16_t window_lines;             // the debugger window's height (0: the screen's)
  int16_t window_columns;           // its width (0: 80)
  unsigned char window_position[8];
  void *breakpoint_commands;        // "b" commands remembered by location
  char ide_host[128];
  int32_t ide_port;                 // 0: no IDE
  uint32_t ide_socket;
  int32_t ide_answer;
  // bit 0 playback, 1 own window beside an IDE (negative port), 2 error text
  // to the IDE, 3 traced thread exited, 4 traced thread waits for a
  // message, 5 restore window_position, 6 colour terminal, 7 profiling.
  unsigned char link_flags;
  unsigned char option_flags;       // bit 0: the profiler reports every paragraph ("-p0")

  int breakpoint_count;             // entries of breakpoints
  void *ide_link;                   // the IDE link's socket record, or null
  unsigned char background;         // background debugging (start-up)
  int32_t gened_stmt;               // non-zero: generated statements are not stops
  int32_t profile_sampling;         // 1: the statement markers poll the profiler timer
};

// Variables at namespace scope keep their plain names for the exports.
COBEXEC_API extern DebuggerState dbginfo;
COBEXEC_API extern int A_debug;              // the interpreter looks at the debugger or an interrupt
COBEXEC_API extern unsigned char Adbg_ready; // init_debug has run
COBEXEC_API extern int dnMessage;  // the pending stop: 0 none, 1 error, 2 warning, 4 breakpoint, 5 monitor, 7 plain
COBEXEC_API extern int dneWParam;  // error number of kind 1
COBEXEC_API extern int dnwWParam;  // warning number of kind 2
COBEXEC_API extern unsigned char AdbgNoMsgBox;
COBEXEC_API extern char Adbg_message[201];  // composed message text
COBEXEC_API extern int AlockAllThreads;

// Link flag bits used outside the debugger.
constexpr unsigned char kDbgTracedExited = 0x08;
constexpr unsigned char kDbgProfiling = 0x80;

// The interrupt key while debugging: stop at the next statement of the
// current thread. Always 0.
int Asig_break(void);
// The quit key inside the debugger: ends the run with status 254.
int Asig_quit(void);
// A check's error (kind 1) or warning (kind 2) for the next stop: the text
// (message number, default) goes to Adbg_ldmsg, the number to dneWParam or
// dnwWParam, and the current thread stops at its next statement.
void AdbgSetStopMessage(int kind, int number, int message, const char *default_text, const char *more);
// A COBOL thread started while stepping becomes the traced one; the traced
// thread's end leaves message 1322 and stops in the next thread that runs.
void AdbgThreadStarted(uint32_t thread);
void AdbgThreadEnded(uint32_t thread);
