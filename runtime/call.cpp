// Stand-in for the CALL settings' change routine and the CALL name index:
// a plain table searched by name until the hashed index is built.
#include <string.h>

#include "runtime/internal/neighbours.h"

namespace {
CallIndexEntry *g_entries = nullptr;
int g_count = 0;
}  // namespace

int ASetCallVariables(const char *, AHandle, long, int) { return 0; }

void Acall_index_set(CallIndexEntry *entries, int count) {
  g_entries = entries;
  g_count = entries ? count : 0;
}

CallIndexEntry *Acall_index_find(const char *name) {
  if (!name || !*name) return nullptr;
  // Library direct routines first, as the hashed index finds them.
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i < g_count; ++i) {
      CallIndexEntry &e = g_entries[i];
      if ((pass == 0) != (e.kind == CALL_INDEX_LIB_DIRECT)) continue;
      if (e.name && strcmp(e.name, name) == 0) return &e;
    }
  return nullptr;
}
