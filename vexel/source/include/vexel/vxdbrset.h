/* The record API's record sets and index ranges: reads of a record limited to the records
 * whose default-index key begins with the first bytes of the key built
 * from its buffer. Every call takes any handle that leads to a record;
 * failures are stored on the session (vxdbGetError). */
#ifndef VEXEL_VXDBRSET_H
#define VEXEL_VXDBRSET_H
#include <stdint.h>
#include "vexel/vxdbval.h"
#ifdef __cplusplus
extern "C" {
#endif
/* length: the significant length of the key, at most the key's length. */
VXDBRET vxdbRecordSetOn(VXHANDLE Handle, int32_t length);
VXDBRET vxdbRecordSetOff(VXHANDLE Handle);
int32_t vxdbIsRecordSetOn(VXHANDLE Handle);
/* Index ranges on the default index: count segments, their lower and
 * upper values in key form (upper may be null) and one operator per
 * segment (the engine's criterion codes). A range is read before a set.
 * Bit 0 of flags is kept as the index-only mark. */
VXDBRET vxdbRecordRangeOn(VXHANDLE Handle, int32_t count, void *lower, void *upper, int32_t *operators);
VXDBRET vxdbRecordRangeXtdOn(VXHANDLE Handle, int32_t count, void *lower, void *upper, int32_t *operators,
                             int32_t flags);
VXDBRET vxdbRecordRangeOff(VXHANDLE Handle);
int32_t vxdbIsRecordRangeOn(VXHANDLE Handle);
#ifdef __cplusplus
}
#endif
#endif
