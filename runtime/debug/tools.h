// The debugger's tool commands: the traces, the threads, the key recorder,
// the shell, memory use and help (tools.cpp).
#pragma once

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
// The IDE's query "thread [n]": counted strings, each line printed too.
int AdbgThreadQuery(const char *argument);
// The user thread number of the current thread (from 1), 0 unknown.
int AdbgCurrentThreadNumber(void);
