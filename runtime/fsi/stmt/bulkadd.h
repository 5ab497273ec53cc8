// The callbacks of an indexed OPEN for bulk addition: the library's progress
// reports run the file's progress paragraph, and the records it rejects as
// duplicates run the file's declarative.
#pragma once

#include <stdint.h>

#include "cobexec/export.h"

// The progress record handed to the progress paragraph (read by
// C$KEYPROGRESS): the library's handle of the file, the key being built
// (from 0), the file's number of keys, and the records of that key done so
// far out of the total.
struct ABulkAddStatus {
  void *file;
  int16_t key;
  int32_t next;
  int64_t done;
  int64_t total;
};
extern "C" COBEXEC_API ABulkAddStatus AbulkAddStatus;

// Bit of the thread's file-state byte while a bulk-addition callback runs
// its paragraph (beside kFileStateInDeclarative, which refuses file
// statements there: the library is inside the call that reported).
constexpr unsigned char kFileStateInCallback = 0x20;

namespace cobexec::files {
// Registers both callbacks with the indexed-file library for the current
// file, opened in mode (1 INPUT, 2 OUTPUT, 3 I-O, 6 EXTEND).
void bulk_add_register(int mode);
}  // namespace cobexec::files
