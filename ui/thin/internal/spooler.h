// The spooler's operations as the spooler file system uses them, and what
// it keeps between calls. Private to ui/thin.
#pragma once

#include <stdint.h>

namespace thin {

// The printer routine's job codes.
constexpr int kSpoolOpen = 101;
constexpr int kSpoolClose = 102;
constexpr int kSpoolAdvance = 103;
constexpr int kSpoolWrite = 104;

// One printer-routine operation sent to the display host (the body of
// Athinapp_spooler); record is the caller's, bounded by count (or number
// when count is 0).
int spooler_call(int code, int64_t number, int64_t count, void *record);
// The advance not sent yet (0: none).
int32_t pending_advance();
// Forget the pending advance and the kept job (a new connection, tests).
void forget_spooler();
void forget_kept_job();

}  // namespace thin
