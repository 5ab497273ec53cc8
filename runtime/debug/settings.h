// The debugger's settings file (settings.cpp).
#pragma once

#include <stddef.h>

#include "cobexec/export.h"

struct BreakpointRecord;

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
