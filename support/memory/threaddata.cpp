// Thread-specific data for a library that runs on one system thread: a key
// is one allocated cell holding the single thread's value. Also home of the
// library's two status words (thread data, handles).
#include "kelmo/threaddata.h"

#include "kelmo/alloc.h"

namespace {

// [0] thread-data status, [1] handle status of the last failed handle call.
int g_status[2];

}  // namespace

extern "C" {

KELMO_API AThreadKey Athread_key_create(void) {
  g_status[0] = 0;
  void *cell = Amalloc(sizeof(void *), A_MEM_CLASS_OVERHEAD, __FILE__, __LINE__,
                       "Thread specific data", nullptr);
  if (!cell) g_status[0] = A_THREAD_KEY_FAILED;
  return cell;
}

KELMO_API int Athread_key_delete(AThreadKey key) {
  g_status[0] = 0;
  Afree(key, __FILE__, __LINE__, nullptr);
  return 1;
}

KELMO_API int Athread_setspecific(AThreadKey key, void *value) {
  g_status[0] = 0;
  if (!key) return 0;
  *static_cast<void **>(key) = value;
  return 1;
}

KELMO_API void *Athread_getspecific(AThreadKey key) {
  g_status[0] = 0;
  if (!key) return nullptr;
  return *static_cast<void **>(key);
}

KELMO_API int *Amem_status(void) { return g_status; }

}  // extern "C"
