/* The expression language's tree printer, record-filter callbacks and the
 * record API's registration of user-defined functions. */
#ifndef VEXEL_VXCRUNX_H
#define VEXEL_VXCRUNX_H

#include <stdint.h>
#include <stdio.h>

#include "vexel/vxcrun.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Writes the tree into "ptree.txt" in the current directory (truncated). */
void ptPrint(pTREE Tree);
/* One line per node, indented by level columns. */
void ptPrintTree(pTREE Tree, FILE *fd, int32_t level);

/* The default record-filter callbacks: each prints one line and gives 1. */
int32_t vxfiltercb_init(const char *Clbk, void *instance);
int32_t vxfiltercb(const char *Clbk, const void *Recptr, const ConvMap *Schema, int32_t fixlen,
                   int32_t datlen, void *instance);
int32_t vxfiltercb_uninit(const char *Clbk, void *instance);
/* A callback filter (the "@name" text) on a record: clbkrun gives the
 * callback's answer, clbkeval 0 for a negative one (its negation left in
 * scndxerr). */
int32_t clbkrun(const char *Clbk, int32_t typflt, FILNO datno, const void *Recptr,
                const ConvMap *Schema, int32_t fixlen, int32_t datlen);
int32_t clbkeval(const char *Clbk, int32_t typflt, FILNO datno, const void *Recptr,
                 const ConvMap *Schema, int32_t fixlen, int32_t datlen);
/* Prepares the callback filters of a filter (kind 1) or a conditional-
 * index table (kind 2): their count; 0 with 454 for a kind-5 condition. */
int32_t vxclbkinit(const char *filnam, void *expr, int32_t flttyp);

/* Registers a user-defined function for a record API table handle; 4003
 * when the handle has no session. */
int32_t vxdbAddUserDefFunc(void *Handle, const char *funcName, VXUDFFUNC funcPointer,
                           int32_t funcRetType, const int32_t *funcArgTypes, int32_t funcArgCount);

#ifdef __cplusplus
}
#endif
#endif
