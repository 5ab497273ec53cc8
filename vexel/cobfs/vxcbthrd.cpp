// Thread services of the interface: error-checking mutexes (so that a
// release by a thread that does not hold the mutex is refused, not
// undefined), the calling thread's id and a millisecond sleep.
#include "vexel/vxcbthrd.h"

#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "internal/vxlocal.h"

extern "C" VX_API int32_t vxcbThrdMtxInit(pthread_mutex_t *mtx) {
  if (!mtx) return -1;
  pthread_mutexattr_t a;
  int rc = pthread_mutexattr_init(&a);
  if (rc) return rc;
  rc = pthread_mutexattr_settype(&a, PTHREAD_MUTEX_ERRORCHECK);
  if (!rc) rc = pthread_mutex_init(mtx, &a);
  pthread_mutexattr_destroy(&a);
  return rc;
}

extern "C" VX_API int32_t vxcbThrdMtxGet(pthread_mutex_t *mtx) {
  return mtx ? pthread_mutex_lock(mtx) : -1;
}

extern "C" VX_API int32_t vxcbThrdMtxRel(pthread_mutex_t *mtx) {
  return mtx ? pthread_mutex_unlock(mtx) : -1;
}

extern "C" VX_API int32_t vxcbThrdMtxClose(pthread_mutex_t *mtx) {
  return mtx ? pthread_mutex_destroy(mtx) : -1;
}

extern "C" VX_API int32_t vxcbThrdHandle(void) {
  return static_cast<int32_t>(syscall(SYS_gettid));
}

extern "C" VX_API void vxcbThrdSleep(int32_t msec) {
  if (msec <= 0) {
    sched_yield();
    return;
  }
  struct timespec ts = {msec / 1000, static_cast<long>(msec % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}
