// The runtime dump: a text report of every thread, call stack and data
// item, written when the run stops on an error and ZAK_DUMP is set.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "kelmo/handle.h"
#include "runtime/internal/operand.h"

struct DebugSymbol;

// Writes the dump (reason: the stop message): 1, with the file's name in
// name_out (at least 1024 bytes); 0 when the file could not be made (its
// name and the system error are reported) or a fault ended the dump.
int AdumpRuntimeState(const char *reason, char *name_out);
// The thread report's line writer: the line and a line feed.
void AdumpThreadLine(const char *line);
// The call stack of one thread, program by program, with their items.
void AdumpThreadDetail(AHandle thread);

// The pieces, for tests: the dump's settings, the line of one item value
// (prefix already formed) and the guard that ends a body on a fault.
struct DumpSettings {
  int width;        // ZAK_DUMP_WIDTH, 79 to 2048
  long table_limit; // ZAK_DUMP_TABLE_LIMIT, at least 1
};
DumpSettings Adump_settings(void);
// Writes the lines of one item (its prefix "%02d %-30s = " given) to out.
void Adump_item_value(FILE *out, const char *prefix, const OperandRecord &op, int width);
// The dump's file opened as its template asks ("+" appends to the user's
// own regular file, never through a link; otherwise a new file of mode
// 0600, numbered .1, .2 when the name without %p is taken); null with errno
// set when it cannot be. The name goes into name (size bytes).
FILE *Adump_open(const char *template_text, char *name, size_t size);
// Runs body(argument) with SIGSEGV, SIGBUS and SIGFPE turned into a return
// of 0; 1 when it ran to its end. Bodies hold no objects with destructors.
int Adump_guarded(void (*body)(void *), void *argument);
