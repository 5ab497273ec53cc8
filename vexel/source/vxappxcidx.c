/* The conditional-index table of a data file: freeing what a slot's cndx
 * holds by its kind. */
#include <stdlib.h>

#include "internal/vxlocal.h"
#include "vexel/vxcidx.h"
#include "vexel/vxcrun.h"

/* A callback filter's block: a 4-byte use count, then the filter. */
static void release_callback(void *blk) {
  if (!blk) return;
  int32_t *count = blk;
  if (*count < 2) free(blk);
  else (*count)--;
}

VX_API void vxfreecidx(void *p, int32_t tfilter) {
  if (!p || p == (void *)-1) return;
  switch (tfilter) {
  case VXCNDX_TREE:
    ptDestroy(p);
    return;
  case VXCNDX_CALLBACK:
    release_callback(p);
    return;
  case VXCNDX_BLOCK:
    free(p);
    return;
  case VXCNDX_NONE:
    return;
  default: {
    CIFIL *t = p;
    int32_t n = (int32_t)t->cnumstat + t->cnumdynm;
    CCOND **all = t->condstat ? t->condstat : t->conddynm;
    for (int32_t i = n - 1; all && i >= 0; i--) {
      CCOND *c = all[i];
      if (!c) continue;
      if (c->exptyp == 1) release_callback(c->cexpr);
      else if (c->exptyp != 5 && c->cexpr) ptDestroy(c->cexpr);
      free(c);
    }
    free(all);
    free(t);
  }
  }
}

VX_API void clearcndx(LOCLAUX *ap) {
  if (!ap) return;
  ap->relk = -1;
  if (ap->cndx != (void *)-1) vxfreecidx(ap->cndx, ap->tflt);
  ap->cndx = NULL;
}
