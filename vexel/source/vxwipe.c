/* Clearing secrets so that the compiler cannot drop the stores. */
#include <string.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include "internal/vxlocal.h"

void vx_wipe(void *p, size_t n) {
#ifdef _WIN32
  if (p && n) SecureZeroMemory(p, n);
#else
  if (p && n) explicit_bzero(p, n);
#endif
}
