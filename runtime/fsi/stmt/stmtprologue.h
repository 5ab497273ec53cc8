// What every file statement but UNLOCK and DELETE FILE does first: the
// statement count that flushes the screen output every IO_FLUSH_COUNT
// statements, and the statement's line in the file trace.
#pragma once

namespace cobexec::files {

// Counts one statement; every IO_FLUSH_COUNT-th (0 or less: never) flushes
// the screen output.
void count_statement();
// With FILE_TRACE on: "NAME: TEXT (thread N)", NAME the current file's
// (translated, when open) name. TEXT is a printf format.
void trace_statement(const char *format, ...) __attribute__((format(printf, 1, 2)));
// With FILE_TRACE on, the name translation's result when it changed the name.
void trace_translation(const char *from, const char *to);

}  // namespace cobexec::files
