/* The conditional-index table a data file's slot caches (its cndx) and the
 * calls that set, store and read conditions. */
#ifndef VEXEL_VXCIDX_H
#define VEXEL_VXCIDX_H

#include <stdint.h>

#include "vexel/vxfile.h"
#include "vexel/vxgvars.h"
#include "vexel/vxifil.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One condition: the index's relative number in its data file, the
 * length of its text with the zero, its kind (0 an expression tree, 1 a
 * callback filter with a 4-byte use count in front, 5 nothing to free)
 * and the compiled expression. */
typedef struct CCOND {
  COUNT relkey;
  COUNT explen;
  LONG exptyp;
  void *cexpr;
} CCOND;

/* A data file's conditions, the static ones first; conddynm points at
 * the first dynamic one in the same array. */
typedef struct CIFIL {
  COUNT cnumstat;
  COUNT cnumdynm;
  CCOND **condstat;
  CCOND **conddynm;
} CIFIL;

/* What a slot's cndx holds (tflt). */
enum { VXCNDX_TREE = 0, VXCNDX_CALLBACK = 1, VXCNDX_TABLE = 2, VXCNDX_BLOCK = 3, VXCNDX_NONE = 5 };

/* Frees what cndx holds by its kind. */
void vxfreecidx(void *pcifil, int32_t tfilter);
/* relk -1; cndx freed by its kind unless it is the -1 mark, then cleared. */
void clearcndx(LOCLAUX *ap);

#ifdef __cplusplus
}
#endif
#endif
