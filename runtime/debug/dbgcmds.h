// The debugger's breakpoint, monitor and data commands: the breakpoint
// table and its location syntax, conditions, the monitor table with the
// watch window, and the display and change of values.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "cobexec/export.h"
#include "kelmo/handle.h"
#include "runtime/internal/dbghooks.h"
#include "runtime/internal/operand.h"

struct ProgramRecord;

// ---- Breakpoints (breakpoints.cpp) ----
// Makes the table with its zeroed entry 0 (init_debug) and frees it with
// its file-name strings and the remembered commands (shutdown).
void AdbgInitBreakpoints(void);
void AdbgFreeBreakpoints(void);
// A location into a zeroed record; the cursor moves past it. 2 paragraph,
// 1 address, 0 none, -1 unknown paragraph or no symbols, -2 no line
// information, -3 unknown file, -4 no statement for the line. A file:line
// location leaves the cursor in a text of the parser's own (the address
// form followed by the rest), valid until the next call.
int AdbgParseLocation(char **cursor, BreakpointRecord *record, int required);
// The breakpoint command: 1 set, 0 not (status 0, 1, 8, 9, 10 or 12).
int DBGBreakpointCommand(const char *argument, int quiet, int *status);
// The user breakpoint at an address of a program, or -1.
int AdbgFindBreakpoint(unsigned long address, const char *program);
// Appends a copy of a record as a new entry (the settings file): 1, or 0
// when the table cannot grow.
int AdbgAppendBreakpoint(const BreakpointRecord &record);
// The list line of entry index (from 1): "+" or a blank, the address, the
// program, the paragraph while its program runs, the skip count and the
// condition, all in lower case. 0 for a free or missing entry.
int AdbgBreakpointLine(int index, char *line, size_t size);
// The number of user breakpoints (entries from 1 in use).
int AdbgUserBreakpoints(void);
// Removes entry i (from 1): its file-name string is freed, the entry is free.
void AdbgClearBreakpoint(int index);
// "c" and "ca": 1 (the prompt again).
int AdbgClearCommand(const char *argument);
int AdbgClearAllCommand(void);
// The command loop's "b": a file:line command is remembered first.
int AdbgBreakCommand(const char *argument);
// A file:line text as the remembered commands key it: the line and the
// file name ("Debugger filename"), or null; free with AdbgFreePendingKey.
struct PendingKey {
  long line;
  AHandle file;
};
PendingKey *AdbgPendingKey(const char *text);
void AdbgFreePendingKey(PendingKey *key);
// The loader: the remembered file:line commands are issued again, quietly
// and without IDE replies.
void AdbgReissueBreakpoints(void);
// The source view drawn again with its breakpoint marks, its place kept.
void AdbgRedrawMarks(void);
// Whether a source-view line carries a user breakpoint (its mark).
int AdbgLineHasBreakpoint(long line);
// Entry 0 as a stop at a code address of the running program, once.
void AdbgTemporaryBreakpoint(unsigned long address, long count);
// A 2-byte status to the IDE, when one is attached and replies are on.
void AdbgSendStatus(int status);

// ---- Monitors and the watch window (monitors.cpp) ----
struct MonitorRecord {
  char *text;
  char *call_name;
  unsigned char *saved;
  char program[32];
  int16_t size;
  unsigned char *address;  // null while the program is not loaded
  unsigned char breaks;
  uint32_t handle;
  unsigned char changed;   // bit 0: changed since the last resume
};
static_assert(sizeof(MonitorRecord) == (sizeof(void *) == 8 ? 88 : 64), "monitor record");
constexpr int kMonitorMax = 16383;
extern int Adbg_monitor_count;
COBEXEC_API extern unsigned char Adbg_global_monitor;
extern int AdbgMaxWatchWinSize;
extern int AdbgWatchLines;  // rows of the watch window, 0 none

int DBGSetMonitor(const char *argument, int record_only);
void AdbgMonitorLine(int index);
void AdbgWatchWindow(int lines);
void AdbgWatchRefresh(void);
// Control-N and -P: the watch window's list one monitor down or up.
void AdbgWatchScroll(int direction);
// "ww n": at most n watch lines (0 closes the window); 1.
int AdbgWatchSizeCommand(const char *argument);
// "cm", "cw", "cma": 1.
int AdbgClearMonitorCommand(const char *argument);
// The debugger resumes: copies refreshed, change bits and fired_monitor
// cleared.
void AdbgMonitorsResume(void);
void AdbgFreeMonitors(void);
// The loader and CANCEL.
void AdbgMonitorsLoaded(ProgramRecord *program);
void AdbgMonitorsCancelled(ProgramRecord *program);
// Both steps of a load while debugging: waiting monitors, then the
// remembered breakpoints.
void AdbgProgramLoaded(ProgramRecord *program);
// Memory for the debugger: never null (out of memory stops the run).
void *Adbgalloc(unsigned size);

// ---- Values (datacmds.cpp) ----
void AdbgPrintN(const char *text, int length);
void AdbgShowValue(OperandRecord *op, int whole_area);
void AdbgModifyValue(OperandRecord *op);
// "d", "a", "D%", "A%"; the name prefix when the command came from a menu.
int AdbgDisplayCommand(const char *argument, int with_name);
int AdbgAcceptCommand(const char *argument, int with_name);
int AdbgShowConfigCommand(const char *argument);
int AdbgSetConfigCommand(const char *argument);
// "nv reference" and "nc H:n": an IDE handle made or freed.
int AdbgNewHandleCommand(const char *argument);
int AdbgFreeHandleCommand(const char *argument);
// "nn H:n type": a handle of the item related to a handle's item.
int AdbgNavigateCommand(const char *argument);
// "x": the symbol dump of every loaded program.
int AdbgSymbolDumpCommand(const char *argument);
// F7: the next data name of the cursor line.
void AdbgDisplayNextName(void);
