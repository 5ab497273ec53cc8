// The support library's start, its per-thread record and the runtime
// variables kept by number.
#include "kelmo/libthread.h"

#include <cstring>

#include "kelmo/alloc.h"
#include "kelmo/threaddata.h"
#include "support/stdlib/internal/libthread.h"

namespace kelmo {
namespace {

// Null means the library is not started: Astdlib_start creates the key and Astdlib_shutdown
// deletes it and sets this back to null.
AThreadKey g_key = nullptr;
bool g_started = false;
// Handed out when no record can be made, so a caller still gets a usable address; threads that
// fall back share it.
StdlibThreadData g_fallback;
constexpr int kRuntimeVars = 16;
intptr_t g_runtime_vars[kRuntimeVars];

StdlibThreadData *thread_data() {
  if (!Astdlib_start()) return nullptr;
  auto *td = static_cast<StdlibThreadData *>(Athread_getspecific(g_key));
  if (td) return td;
  td = static_cast<StdlibThreadData *>(Amalloc(sizeof(StdlibThreadData), A_MEM_CLASS_OVERHEAD,
                                               __FILE__, __LINE__, "Stdlib thread data", nullptr));
  if (!td) return nullptr;
  // A record that cannot be stored under the key could not be found by the next call, so it is
  // freed and the caller gets null.
  if (!Athread_setspecific(g_key, td)) {
    Afree(td, __FILE__, __LINE__, nullptr);
    return nullptr;
  }
  g_thread_record = td;
  return td;
}

}  // namespace

StdlibThreadData *g_thread_record = nullptr;

// Never returns null.
StdlibThreadData *make_thread_data_or_fallback() {
  StdlibThreadData *td = thread_data();
  return td ? td : &g_fallback;
}

// Only looks: it neither starts the library nor makes a record, and gives 12 when there is none.
int thread_code() {
  StdlibThreadData *td = g_key ? static_cast<StdlibThreadData *>(Athread_getspecific(g_key)) : nullptr;
  return td ? td->code : 12;
}

}  // namespace kelmo

using kelmo::g_key;

extern "C" {

// May be called repeatedly; an existing key is kept.
KELMO_API int Astdlib_start(void) {
  if (!g_key) g_key = Athread_key_create();
  if (!g_key) return 0;
  kelmo::g_started = true;
  return 1;
}

KELMO_API void *Astdlib_thread_data(void) { return kelmo::thread_data(); }

KELMO_API void free_stdlib_thread_data(void) {
  if (!g_key) return;
  auto *td = static_cast<kelmo::StdlibThreadData *>(Athread_getspecific(g_key));
  if (!td) return;
  // The slot is cleared before the frees so that no later lookup finds the freed record, and a
  // repeated call returns early.
  Athread_setspecific(g_key, nullptr);
  kelmo::g_thread_record = nullptr;
  Afree(td->owned, __FILE__, __LINE__, nullptr);
  Afree(td, __FILE__, __LINE__, nullptr);
}

// Records are not freed here, and without the key they can no longer be looked up, so
// free_stdlib_thread_data has to come first.
KELMO_API int Astdlib_shutdown(void) {
  if (!g_key) return 0;
  int rc = Athread_key_delete(g_key);
  g_key = nullptr;
  kelmo::g_thread_record = nullptr;
  kelmo::g_started = false;
  return rc;
}

KELMO_API void set_runtime_var(int number, intptr_t value) {
  if (number >= 0 && number < kelmo::kRuntimeVars) kelmo::g_runtime_vars[number] = value;
}

// A number outside 0 to 15 reads as 0, just like a variable never set.
KELMO_API intptr_t get_runtime_var(int number) {
  return number >= 0 && number < kelmo::kRuntimeVars ? kelmo::g_runtime_vars[number] : 0;
}

}  // extern "C"
