// The transaction-state words and the transaction log. No log is written
// yet: its calls succeed without touching the log error word.
#include <cstdio>

#include "keldra/keldra.h"

namespace {
short g_in_transaction = 0;
short g_implied_transaction = 0;
short g_in_commit = 0;
}  // namespace

extern "C" {

KELDRA_API short *Akeldra_i_in_transaction(void) { return &g_in_transaction; }
KELDRA_API short *Akeldra_i_implied_transaction(void) { return &g_implied_transaction; }
KELDRA_API short *Akeldra_i_in_commit(void) { return &g_in_commit; }

KELDRA_API int Alog_begin(int) { return 1; }
KELDRA_API int Alog_commit(void) { return 1; }
KELDRA_API int Alog_end_commit(void) { return 1; }
KELDRA_API int Alog_rollback(void) { return 1; }
KELDRA_API int Alog_recover(void) { return 1; }

// The lock file of a device: its name with "/" turned into "_" and ".lck"
// added, so that one directory can hold the lock files of all devices.
KELDRA_API char *Alog_make_lockname(char *buffer, const char *name) {
  if (!buffer) return nullptr;
  size_t n = 0;
  for (const char *p = name ? name : ""; *p && n < 250; ++p) buffer[n++] = *p == '/' ? '_' : *p;
  std::snprintf(buffer + n, 256 - n, ".lck");
  return buffer;
}

KELDRA_API int Alog_shutdown(void) { return 1; }

}  // extern "C"
