// The statement count with its screen flush, and the file trace's line per
// statement.
#include "runtime/fsi/stmt/stmtprologue.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "kelmo/errout.h"
#include "runtime/fsi/stmt/filedesc.h"
#include "runtime/internal/rtvars.h"
#include "runtime/internal/thread.h"
#include "zakterm/scrinit.h"

namespace cobexec::files {
namespace {
// Statements since the last flush made here; the count is kept, not cleared, while the setting is
// 0 or less.
int statements = 0;
}

void count_statement() {
  AIOFlushCount = A_io_flush_count;
  if (AIOFlushCount <= 0) return;
  // With a setting of 3, successive calls leave 1, 2, then 0 with a flush; >= also catches a
  // setting lowered below the running count.
  if (++statements >= AIOFlushCount) {
    statements = 0;
    w_flush(2);  // as after a DISPLAY
  }
}

void trace_statement(const char *format, ...) {
  if (!f_trace || !file_ptr) return;
  // vsnprintf cuts longer text to 255 characters and the terminating zero.
  char text[256];
  va_list ap;
  va_start(ap, format);
  vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  const unsigned thread = static_cast<unsigned>(AhCurThread);
  eprintf("%s: %s (thread %u)\n", open_name().c_str(), text, thread);
}

// Unlike trace_statement, this needs no current file.
void trace_translation(const char *from, const char *to) {
  if (f_trace && strcmp(from, to) != 0) eprintf(">>>translated name = %s\n", to);
}

}  // namespace cobexec::files
