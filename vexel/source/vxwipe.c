/* Clearing secrets so that the compiler cannot drop the stores. */
#include <string.h>

#include "internal/vxlocal.h"

void vx_wipe(void *p, size_t n) {
  if (p && n) explicit_bzero(p, n);
}
