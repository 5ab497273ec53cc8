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
/* Frees an expression work area (the instance's svxcidxStk) and clears
 * the pointer. */
void vxfcidxstk(void **pstk);

/* Sets (text) or removes (empty or null) the condition of index keyno;
 * a transaction-controlled file's caches are dropped again at the end of
 * the transaction. */
int16_t UPDCIDX(FILNO keyno, const char *condexpr);
/* Stores the conditional-index resource (varlen bytes) of datno. */
int16_t PUTCRES(FILNO datno, void *idxcnd, VRLEN varlen);
/* Reads the resource (GETCRES) or the expressions (GETCIDX) into idxcnd
 * of bufsiz bytes; the length, or with bufsiz 0 the size needed; 0 on
 * failure. */
VRLEN GETCRES(FILNO datno, VRLEN bufsiz, void *idxcnd);
VRLEN GETCIDX(FILNO datno, VRLEN bufsiz, void *idxcnd);
/* Compiles a resource of reslen bytes into a table (freed with
 * vxfreecidx, kind 2); null with 596 (no schema or names), 597 (a
 * resource announcing more than it holds, or a text that does not
 * compile) or 435 (memory) as the user error. */
CIFIL *vxinitcidx(FILNO datno, const void *idxcnd, int32_t reslen, const ConvMap *schema,
                  const unsigned char *names);
/* Evaluates the condition of relative index relkey (-105: pcifil is one
 * expression tree) on a record image: non-zero when the record belongs,
 * -598 on failure. */
int32_t vxevalcidx(void *pcifil, FILNO datno, COUNT relkey, const void *recptr,
                   const ConvMap *schema, int32_t fixlen, int32_t datlen);

/* Compiles a condition against data file datno's schema and names: 1,
 * with the tree in *ptree (null: only checked, the tree freed) and its
 * kind in *ptfilter; 0 with the user error (597 when none was set). */
int32_t testparse(FILNO datno, const char *condexpr, void **ptree, int32_t *ptfilter);
/* The data file's condition table fetched and compiled (not cached). */
CIFIL *vxigetcidx(FILNO datno);
/* The cached table, fetched on first use; null when the file has none. */
CIFIL *vxlfcidxget(FILNO datno, vxgvars *instance);

#ifdef __cplusplus
}
#endif
#endif
