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

/* Result sets: a named list of field criteria on a table, turned into a
 * filter for the records it is put on. The criterion operators: */
#define VXCRI_NE 38
#define VXCRI_LT 69
#define VXCRI_GT 130
#define VXCRI_EQ 193
#define VXCRI_GE 195
#define VXCRI_LE 196
#define VXCRI_GT_LT 10  /* greater than low and less than high */
#define VXCRI_GE_LT 72
#define VXCRI_GT_LE 137
#define VXCRI_GE_LE 199
#define VXCRI_LT_GT 43  /* less than low and greater than high */
/* A new result set of the table (null on failure; the table's until
 * vxdbFreeResultSet or the table's release). */
VXHANDLE vxdbAllocateResultSet(VXHANDLE table, const char *name);
VXDBRET vxdbFreeResultSet(VXHANDLE set);
VXHANDLE vxdbGetResultSetByName(VXHANDLE table, const char *name);
/* A criterion of the set on a field of its table: the values are copied
 * (high only for the pairs); null on failure. */
VXHANDLE vxdbAddCriteria(VXHANDLE set, VXHANDLE field, const char *low, const char *high, int32_t op);
VXDBRET vxdbRemoveCriteria(VXHANDLE set, VXHANDLE criterion);
VXDBRET vxdbUpdateCriteria(VXHANDLE criterion, const char *low, const char *high);
/* Puts the set on a record of its table (on non-zero) or takes it off;
 * sort: the record reads through the index that fits the criteria best
 * (locate mode as for vxdbGetBestIndex). */
VXDBRET vxdbResultSetOnOff(VXHANDLE set, VXHANDLE record, int32_t on, int32_t sort, int32_t mode);
VXHANDLE vxdbGetActiveResultSet(VXHANDLE record);

/* Full-text searches: the reads walk the records matching query in the
 * record's full-text index (vxdbSetDefaultFTI, 0 first). */
VXDBRET vxdbFTSearchOn(VXHANDLE record, const char *query, int32_t mode);
VXDBRET vxdbFTSearchOff(VXHANDLE record);
int32_t vxdbIsFTSearchOn(VXHANDLE record);
VXDBRET vxdbSetDefaultFTI(VXHANDLE record, int32_t number);
/* The engine's error type and position in the query of the last start. */
VXDBRET vxdbGetFTSErrorDetails(VXHANDLE record, int32_t *errtype, int32_t *position);

/* Field masks: reads give only the fields added, writes are refused. */
VXDBRET vxdbAddToFieldMask(VXHANDLE record, int32_t field);
VXDBRET vxdbRemoveFieldMask(VXHANDLE record);
int32_t vxdbIsFieldMaskOn(VXHANDLE record);

#ifdef __cplusplus
}
#endif
#endif
