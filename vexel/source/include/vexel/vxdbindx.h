/* The record API's indexes, key segments and full-text indexes as a
 * table definition holds them: adding, inserting, moving and deleting
 * them, their properties, and the full-text dictionaries and options.
 * Nothing here reaches the files: create and alter read the handles and
 * their status bits. Handles stay their table's. */
#ifndef VEXEL_VXDBINDX_H
#define VEXEL_VXDBINDX_H

#include <stdint.h>

#include "vexel/vxasupres.h"
#include "vexel/vxdbval.h"
#include "vexel/vxifil.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Key-type bits (named in vxifil.h); the accepted ones and the getter's
 * failure value. */
typedef int32_t VXDBKEY;
#define VXINDEX_MASK 81900
#define VXINDEX_ERROR 2147483647
typedef int32_t VXSEG_MODE;

/* The special index numbers. */
#define VXDB_RECBYT_INDEX 10000
#define VXDB_ROWID_INDEX 10001
#define VXDB_PHYSICAL_INDEX 10002
#define VXDB_PARTITION_INDEX 10003

/* Option codes of the full-text calls. */
#define VXFTI_OPT_MODE 1
#define VXFTI_OPT_TOKENSIZE 2
#define VXFTI_OPT_TOKENIZER 3
#define VXFTI_OPT_TOKENPARAM 4
#define VXFTI_OPT_TOKENPARAM2 5
#define VXFTI_OPT_TOKENLIB 6
#define VXFTI_OPT_TOKENLIBPARAM 7
#define VXFTI_OPT_SUPERFILE 9
#define VXFTI_OPT_STOPLIST 10
#define VXFTI_OPT_CONDITION 11
#define VXFTI_OPT_BACKGROUND 256

/* Indexes. */
VXHANDLE vxdbAllocIndex(VXHANDLE Handle);
VXHANDLE vxdbAllocSegment(VXHANDLE Handle);
/* Neither takes the handle out of its parent's list. */
VXDBRET vxdbFreeIndex(VXHANDLE Handle);
VXDBRET vxdbFreeSegment(VXHANDLE Handle);
VXHANDLE vxdbGetIndex(VXHANDLE Handle, int32_t IndexNumber);
int32_t vxdbGetIndexNbrByName(VXHANDLE Handle, const char *name);
VXHANDLE vxdbGetIndexByName(VXHANDLE Handle, const char *name);
VXDBRET vxdbGetIndexNbr(VXHANDLE Handle, int32_t *pNumber);
VXDBRET vxdbGetSegmentNbr(VXHANDLE Handle, int32_t *pNumber);
VXDBRET vxdbGetIndexUID(VXHANDLE Handle, const char *Name, uint32_t *puid);
VXHANDLE vxdbGetIndexByUID(VXHANDLE Handle, uint32_t uid);
int32_t vxdbGetIdxno(VXHANDLE Handle);
int32_t vxdbGetIndexSegmentCount(VXHANDLE Handle);
int32_t vxdbGetIndexKeyLength(VXHANDLE Handle);
VXDBKEY vxdbGetIndexKeyType(VXHANDLE Handle);
int32_t vxdbGetIndexEmptyChar(VXHANDLE Handle);
int32_t vxdbGetIndexDuplicateFlag(VXHANDLE Handle);
int32_t vxdbGetIndexNullFlag(VXHANDLE Handle);
int32_t vxdbGetIndexTemporaryFlag(VXHANDLE Handle);
const char *vxdbGetIndexName(VXHANDLE Handle);
const char *vxdbGetIndexFilename(VXHANDLE Handle);
uint32_t vxdbGetIndexStatus(VXHANDLE Handle);
int32_t vxdbGetIndexDistinctKeyCountFlag(VXHANDLE Handle);
VXDBRET vxdbSetIndexKeyType(VXHANDLE Handle, VXDBKEY KeyType);
VXDBRET vxdbSetIndexEmptyChar(VXHANDLE Handle, int32_t EmptyChar);
VXDBRET vxdbSetIndexDuplicateFlag(VXHANDLE Handle, int32_t DupFlag);
VXDBRET vxdbSetIndexNullFlag(VXHANDLE Handle, int32_t NullFlag);
VXDBRET vxdbSetIndexTemporaryFlag(VXHANDLE Handle, int32_t TempFlag);
VXDBRET vxdbSetIndexCndxExpr(VXHANDLE Handle, const char *conditionExpr);
VXDBRET vxdbSetIndexName(VXHANDLE Handle, const char *IndexName);
/* The index's own file: path (null: the table's), filename (null: the
 * table's name) and the table's index extension; both null: the shared
 * index file again. More than 263 characters of name and extension are
 * VXDBRET_TOOBIG. */
VXDBRET vxdbSetIndexFilename(VXHANDLE Handle, const char *path, const char *filename);
VXDBRET vxdbSetIndexDistinctKeyCountFlag(VXHANDLE Handle, int32_t Flag);
/* The engine's estimate of the index's distinct keys (of its first nsegs
 * segments with the caller's segment vectors) into *pCount. */
VXDBRET vxdbEstimateNumberOfDistinctKeyEntries(VXHANDLE Handle, int32_t nsegs, void *vsegs,
                                               int32_t *asegs, int64_t *pCount);
VXDBRET vxdbSetIndexKSeg(VXHANDLE Handle, void *pKSeg);
VXDBRET vxdbGetIndexKSeg(VXHANDLE Handle, void *pKSeg);
VXHANDLE vxdbAddIndex(VXHANDLE Handle, const char *name, VXDBKEY KeyType,
                      int32_t AllowDuplicates, int32_t NullFlag);
VXDBRET vxdbDelIndex(VXHANDLE Handle, int32_t IndexNumber);

/* Segments. */
VXHANDLE vxdbAddSegment(VXHANDLE Handle, VXHANDLE FieldHandle, VXSEG_MODE SegMode);
VXHANDLE vxdbAddSegmentByNbr(VXHANDLE Handle, int32_t IndexNbr, int32_t FieldNbr,
                             VXSEG_MODE SegMode);
VXHANDLE vxdbAddSegmentByName(VXHANDLE Handle, int32_t IndexNbr, const char *FieldName,
                              VXSEG_MODE SegMode);
VXHANDLE vxdbAddSegmentEx(VXHANDLE Handle, int32_t offset, int32_t length, VXSEG_MODE SegMode);
VXHANDLE vxdbAddRowIdSegment(VXHANDLE Handle);
VXHANDLE vxdbAddJSONSegment(VXHANDLE Handle, VXHANDLE FieldHandle, const char *key,
                            int32_t type, int32_t size);
VXHANDLE vxdbInsSegment(VXHANDLE Handle, int32_t SegNumber, VXHANDLE FieldHandle,
                        VXSEG_MODE SegMode);
VXHANDLE vxdbInsSegmentByNbr(VXHANDLE Handle, int32_t IndexNbr, int32_t SegNumber,
                             int32_t FieldNbr, VXSEG_MODE SegMode);
VXHANDLE vxdbInsSegmentByName(VXHANDLE Handle, int32_t IndexNbr, int32_t SegNumber,
                              const char *FieldName, VXSEG_MODE SegMode);
VXHANDLE vxdbInsSegmentEx(VXHANDLE Handle, int32_t SegNumber, int32_t offset, int32_t length,
                          VXSEG_MODE SegMode);
VXHANDLE vxdbGetSegment(VXHANDLE Handle, int32_t SegNumber);
VXDBRET vxdbDelSegment(VXHANDLE Handle, int32_t SegNumber);
VXDBRET vxdbDelSegmentEx(VXHANDLE Handle);
VXDBRET vxdbMoveSegment(VXHANDLE Handle, int32_t newIndex);
/* Both return 0 and keep a refusal as the session's error. */
VXDBRET vxdbSetSegmentField(VXHANDLE Handle, VXHANDLE field);
VXDBRET vxdbSetJSONSegmentField(VXHANDLE Handle, VXHANDLE field, const char *key, int32_t type,
                                int32_t size);
/* *pKey is the segment's own text. */
VXDBRET vxdbGetJSONSegmentProperties(VXHANDLE Handle, const char **pKey, int32_t *pType,
                                     int32_t *pSize);
VXDBRET vxdbSetSegmentMode(VXHANDLE Handle, VXSEG_MODE SegMode);
VXSEG_MODE vxdbGetSegmentMode(VXHANDLE Handle);
int32_t vxdbGetSegmentLength(VXHANDLE Handle);
uint32_t vxdbGetSegmentStatus(VXHANDLE Handle);
VXHANDLE vxdbGetSegmentField(VXHANDLE Handle);
const char *vxdbGetSegmentFieldName(VXHANDLE Handle);
VXHANDLE vxdbGetSegmentPartialField(VXHANDLE Handle);
VXDBRET vxdbSetSegmentKSeg(VXHANDLE Handle, const keysegdef *pKSeg);
VXDBRET vxdbGetSegmentKSeg(VXHANDLE Handle, keysegdef *pKSeg);
VXDBRET vxdbSetKSegDefaults(keysegdef *pKSeg);
int32_t vxdbIsExtSegment(VXSEG_MODE SegMode);
/* status receives the 120-byte record of the table's background load. */
VXDBRET vxdbCheckIndexBackgroundLoad(VXHANDLE Handle, BGLDINF *status);

/* Full-text indexes and their dictionaries. */
VXHANDLE vxdbAllocFTI(VXHANDLE table);
VXDBRET vxdbFreeFTI(VXHANDLE index);
VXHANDLE vxdbAllocFTIDict(VXHANDLE handle);
VXDBRET vxdbFreeFTIDict(VXHANDLE dictionary);
VXHANDLE vxdbAddFTI(VXHANDLE table, const char *name);
VXDBRET vxdbDelFTI(VXHANDLE table, int32_t Number);
VXDBRET vxdbAddFTIField(VXHANDLE index, VXHANDLE field, int32_t mode);
VXDBRET vxdbAddFTIFieldByName(VXHANDLE table, int32_t Number, const char *FieldName,
                              int32_t mode);
VXDBRET vxdbSetFTIDictOption(VXHANDLE dictionary, int32_t option, const void *pvalue,
                             int32_t lvalue);
VXDBRET vxdbSetFTIOption(VXHANDLE handle, int32_t option, const void *pvalue, int32_t lvalue);
VXHANDLE vxdbGetFTI(VXHANDLE Handle, int32_t Number);
int32_t vxdbGetTableFTICount(VXHANDLE Handle);
int32_t vxdbGetFTINbrByName(VXHANDLE Handle, const char *name);
VXHANDLE vxdbGetFTIByName(VXHANDLE Handle, const char *name);
VXDBRET vxdbGetFTINbr(VXHANDLE Handle, int32_t *pNumber);
VXHANDLE vxdbGetFTIByUID(VXHANDLE Handle, uint32_t uid);
const char *vxdbGetFTIName(VXHANDLE Handle);
uint32_t vxdbGetFTIStatus(VXHANDLE Handle);
int32_t vxdbGetFTIFieldCount(VXHANDLE Handle);
VXHANDLE vxdbGetFTIField(VXHANDLE Handle, int32_t FieldNumber);
int32_t vxdbGetFTIFieldMode(VXHANDLE Handle, int32_t FieldNumber);
VXDBRET vxdbSetFTICndxExpr(VXHANDLE Handle, const char *conditionExpr);
/* status receives the 120-byte record of the index's background load;
 * VXDBRET_NOLOAD when there is none. */
VXDBRET vxdbCheckFTIBackgroundLoad(VXHANDLE pFTI, BGLDINF *status);
VXDBRET vxdbFTICheckBackgroundLoad(VXHANDLE pFTI, BGLDINF *status);
/* Queues the background load of a full-text index ("$FTS$" and its name
 * as the callback, "$LDR$" and its name as the load); the engine's
 * answer, also recorded on the index's session. */
VXDBRET vxdbStartFTIBackgroundLoad(VXHANDLE pFTI);
VXDBRET vxdbFTIStartBackgroundLoad(VXHANDLE pFTI);

#ifdef __cplusplus
}
#endif
#endif
