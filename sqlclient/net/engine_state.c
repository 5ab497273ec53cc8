/* What the engine client's routines built into this library ask of the
 * engine's per-thread state. The SQL client has no engine instance: no
 * thread holds a state block, system errors stay in errno, the TLS
 * diagnostics go to the TLS debug log only, and the thread number the TLS
 * library's callbacks ask for is the thread's kernel id (its Windows id in
 * the Windows build). */
#include <pthread.h>
#include <time.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "vexel/vxatrd.h"
#include "vexel/vxcrt.h"

pthread_mutex_t vxcrit = PTHREAD_MUTEX_INITIALIZER;

vxgvars *vxThrdGet(void) { return NULL; }

#ifdef _WIN32
int32_t vxOWNER(void) { return (int32_t)GetCurrentThreadId(); }
#else
int32_t vxOWNER(void) { return (int32_t)syscall(SYS_gettid); }
#endif

void vx_set_syserr(int err) { (void)err; }

char *vxdate_r(const time_t *pt, char *buf) {
  struct tm t;
  if (!localtime_r(pt, &t) || !strftime(buf, 26, "%a %b %d %H:%M:%S %Y", &t)) buf[0] = 0;
  return buf;
}

int32_t vxrcvlog(const char *msg, int32_t err) {
  (void)msg;
  return err;
}
