/* The record API's batches: many records read, deleted, inserted or
 * updated per exchange with the server through one record handle. Every
 * call takes any handle that leads to a record; failures are stored on
 * the session (vxdbGetError) except where a call says otherwise. */
#ifndef VEXEL_VXDBBTCH_H
#define VEXEL_VXDBBTCH_H
#include <stdint.h>
#include "vexel/vxdbval.h"
#ifdef __cplusplus
extern "C" {
#endif

/* A batch mode: the operation in the low byte, flags above it. */
typedef uint32_t VXBATCH_MODE;
#define VXBATCH_READKEY 1   /* records whose default-index key begins with the target */
#define VXBATCH_READINDEX 2 /* every record of the default index */
#define VXBATCH_READPHYS 3  /* every record in physical order */
#define VXBATCH_DELETE 4    /* deletes the records whose key begins with the target */
#define VXBATCH_INSERT 5    /* collects records to add */
#define VXBATCH_UPDATE 6    /* collects records to rewrite through the default index */
#define VXBATCH_AUTOBUF 0x80000 /* the block grows when a record does not fit */
#define VXBATCH_LEAN 0x200000   /* read blocks carry positions only; bare entries */

/* targetLen: the significant length of the key built from the buffer
 * (key reads and deletes); bufferLen: the block's size, 0 for 128 fixed
 * records with VXBATCH_AUTOBUF added to the mode. */
VXDBRET vxdbSetBatch(VXHANDLE Handle, VXBATCH_MODE mode, int32_t targetLen, int32_t bufferLen);
/* The next record of a read batch into the buffer; 428 after the last. */
VXDBRET vxdbNextBatch(VXHANDLE Handle);
/* The buffer's record added to an insert or update batch. */
VXDBRET vxdbInsertBatch(VXHANDLE Handle);
/* Ends the batch, sending pending entries first; 0 without a batch. */
VXDBRET vxdbEndBatch(VXHANDLE Handle);
/* The counts of a read batch (0 for other batches or none); -4024 for a
 * handle that is no record. */
int32_t vxdbBatchTotal(VXHANDLE Handle);
int32_t vxdbBatchLocked(VXHANDLE Handle);
int32_t vxdbBatchLoaded(VXHANDLE Handle);
VXBATCH_MODE vxdbBatchMode(VXHANDLE Handle);
int32_t vxdbIsBatchActive(VXHANDLE Handle);
/* A filter text of the next batches (empty or null removes it); these
 * three return their code without storing it on the session. */
VXDBRET vxdbSetBatchFilter(VXHANDLE Handle, const char *filter);
/* A range of the next batches: count segments, the lower and upper key
 * (each of the default index's key length; upper may be null) and one
 * operator a segment, all copied. */
VXDBRET vxdbSetBatchRangeOn(VXHANDLE Handle, int32_t segcount, void *lower, void *upper, int32_t *operators);
VXDBRET vxdbSetBatchRangeOff(VXHANDLE Handle);

#ifdef __cplusplus
}
#endif
#endif
