// Stand-ins of the external sort module: starting a sort through it stops
// the run until a module is linked in.
#include "cobexec/runtime.h"
#include "kelmo/message.h"
#include "runtime/internal/sortstmt.h"

namespace {
[[noreturn]] void no_extsm() {
  stop_runtime(255, 0, "%s", message_get(1794, 0, "No EXTSM routine linked in!\n"));
  // The stop returns when the runtime is not started or a stop is already
  // under way; the process ends here then rather than run on.
  os_stop(255);
}
}  // namespace

extern "C" {
void Aextsm_init_sort(SortInfo *) { no_extsm(); }
void Aextsm_init_merge(SortInfo *) { no_extsm(); }
void Aextsm_do_release(SortInfo *) { no_extsm(); }
void Aextsm_do_return(SortInfo *) { no_extsm(); }
int Aextsm_sort_input(void) { return 0; }
int Aextsm_sort_output(void) { return 0; }
int Aextsm_prime_merge(void) { return 0; }
int Aextsm_merge_input(void) { return 0; }
void Aextsm_do_sort(SortInfo *) {}
void Aextsm_end(SortInfo *) {}
}
