// The unpassed-LINKAGE range: address space reserved once with no access
// rights, never backed by memory.
#include "runtime/progmgmt/linkguard.h"

#include <sys/mman.h>

#include "cobexec/runtime.h"
#include "kelmo/errout.h"
#include "kelmo/message.h"
#include "runtime/internal/startup.h"
#include "runtime/internal/stop.h"

namespace {

// Large enough for the offset of any item in a USING parameter a compiler
// lays out; it costs address space only.
constexpr uint64_t kSpan = uint64_t{1} << 26;

unsigned char *g_base = nullptr;
bool g_tried = false;

unsigned char *base() {
  if (!g_tried) {
    g_tried = true;
    void *p = mmap(nullptr, kSpan, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    g_base = p == MAP_FAILED ? nullptr : static_cast<unsigned char *>(p);
  }
  return g_base;
}

}  // namespace

unsigned char *Aunpassed_linkage(uint64_t offset) {
  unsigned char *b = base();
  if (!b) return nullptr;
  return b + (offset < kSpan ? offset : 0);
}

bool Ais_unpassed_linkage(const void *address) {
  const auto *p = static_cast<const unsigned char *>(address);
  return g_base && p >= g_base && p < g_base + kSpan;
}

void Aunpassed_linkage_used() {
  const char *text = message_get(836, 0, "Use of a LINKAGE data item not passed by the caller\n");
  if (Aruntime_initialized) call_error_procedures_2551("%s", text);
  else eputs(text);
  // A stop already under way returns here; the access must not run again.
  os_stop(255);
}
