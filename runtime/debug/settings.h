// The debugger's settings file and the commands of its tools: the traces,
// the threads, the key recorder, the shell, memory use and help.
#pragma once

#include <stddef.h>

#include "cobexec/export.h"

struct BreakpointRecord;

// ---- The settings file (settings.cpp) ----
// Layout, numbers little-endian: "DBGS", 3, 8, the 2-byte count of
// breakpoint entries (entry 0 included), the 320-byte records 1 to
// count - 1, all_threads (1 byte), window_lines and window_columns (2
// bytes each), the command-area lines (4 bytes).
constexpr size_t kSettingsRecord = 320;
constexpr size_t kSettingsPathSize = 200;
// Set: the settings file is read and written ("-no-save-debug" clears
// the runtime option that also switches it off).
COBEXEC_API extern unsigned char AdebugAdbFile;
// The file's name: 1, or 0 when it cannot be formed.
int AdbgSettingsPath(char *buffer, size_t size);
// Writes the file through a new file beside it renamed over it; a link or
// another user's file under the name is left alone. 1 written, 0 not.
int AdbgWriteSettingsFile(const char *path);
// Reads a file: 1 taken, 0 missing or not a settings file (nothing
// changes then).
int AdbgReadSettingsFile(const char *path);
// Shutdown and start-up.
void AsaveDebuggerSettings(void);
void AloadDebuggerSettings(void);

// ---- Tools (tools.cpp) ----
// "t...", "st", "ra", "<", ">", "!", "u", "h": 1 (the prompt again).
int AdbgTraceCommand(const char *rest);
int AdbgThreadCommand(const char *rest);
int AdbgRunAllCommand(const char *rest);
int AdbgPlayCommand(const char *rest);
int AdbgRecordCommand(const char *rest, int typed);
int AdbgShellCommand(const char *rest);
int AdbgMemoryCommand(void);
void Ado_help(void);
// A recording in progress is written out and closed (shutdown).
void AdbgRecorderFlush(void);
int AdbgRecording(void);
// "st" onto a thread that waited: leaving the debugger returns into the
// scheduler (the flag is read and cleared).
int AdbgTakeThreadSwitch(void);
// The recorder's file name while it records, else null.
const char *AdbgRecorderName(void);
// "vp": the PERFORM stack window.
int AdbgPerformStackCommand(void);
// A PERFORM stack frame's kind by its mark: the list's text ("(perform)",
// "(before proc)", ...) and the number the IDE's stack query sends.
const char *AdbgFrameKindText(int mark);
int AdbgFrameQueryKind(int mark);
// The status text of a frame of that mark with its value ("File status =
// 05", "Event = ..."); empty for kinds without one. Its length.
int AdbgFrameStatusText(int mark, int value, char *out, size_t size);
// The status text of the entry at depth below the PERFORM stack's top.
int AdbgStatusText(int depth, char *out, size_t size);
// The IDE's queries "stack" and "thread [n]": counted strings, each line
// printed too.
int AdbgStackQuery(void);
int AdbgThreadQuery(const char *argument);
// The user thread number of the current thread (from 1), 0 unknown.
int AdbgCurrentThreadNumber(void);
