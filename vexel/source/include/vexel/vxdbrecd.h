/* The record API's records: a record handle is a cursor over one open
 * table with a buffer in the table's own record format. Its calls read
 * and set fields converted between every storage type and value type,
 * move through the table by index or in physical order, find by key,
 * add, rewrite, delete and lock records. Every call takes any handle that
 * leads to a record unless it says otherwise; failures are stored on the
 * session (vxdbGetError) and returned. A record handle is released with
 * vxdbFreeRecord; buffers it hands out stay the record's. */
#ifndef VEXEL_VXDBRECD_H
#define VEXEL_VXDBRECD_H

#include <stdint.h>

#include "vexel/vxdbdate.h"
#include "vexel/vxdbval.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Buffer ownership (low 16 bits) and the keep flag. */
#define VXRECBUF_OWNED 0
#define VXRECBUF_CALLER 1
#define VXRECBUF_KEEP 0x10000

/* Find modes; another value is VXDBRET_INVFIND. */
typedef enum { VXFIND_EQ = 0, VXFIND_LT = 1, VXFIND_LE = 2, VXFIND_GT = 3, VXFIND_GE = 4 } VXFIND_MODE;

/* Handles. */
VXHANDLE vxdbAllocRecord(VXHANDLE Handle);
void vxdbFreeRecord(VXHANDLE Handle);
VXHANDLE vxdbDuplicateRecord(VXHANDLE Handle);
VXDBRET vxdbCopyRecordBuffer(VXHANDLE source, VXHANDLE target);
VXDBRET vxdbClearRecord(VXHANDLE Handle);
VXDBRET vxdbResetRecord(VXHANDLE Handle);
VXDBRET vxdbResetAll(VXHANDLE Table);
VXHANDLE vxdbGetRecordHandle(VXHANDLE Handle);
int32_t vxdbGetRecordNbr(VXHANDLE Handle);
VXHANDLE vxdbGetRecord(VXHANDLE Table, int32_t number);
/* The buffer is packed first; it stays the record's. */
void *vxdbGetRecordBuffer(VXHANDLE Handle);
int32_t vxdbGetRecordLength(VXHANDLE Handle);
int32_t vxdbGetRecordSize(VXHANDLE Handle);
int32_t vxdbIsNewRecord(VXHANDLE Handle);
int32_t vxdbIsEditedRecord(VXHANDLE Handle);
VXDBRET vxdbSetNewRecord(VXHANDLE Handle, int32_t flag);
VXDBRET vxdbSetEditedRecord(VXHANDLE Handle, int32_t flag);
/* A caller's buffer stays the caller's; null returns to an owned one. */
VXDBRET vxdbSetRecordBuffer(VXHANDLE Handle, void *buffer, int32_t length, uint32_t mode);
VXDBRET vxdbAssignRecordBuffer(VXHANDLE Handle, const void *data, int32_t length);
VXDBRET vxdbGetRecordPos(VXHANDLE Handle, int64_t *position);
VXDBRET vxdbSetRecordPos(VXHANDLE Handle, int64_t position);
VXDBRET vxdbSetRecordOffset(VXHANDLE Handle, int64_t position);
VXDBRET vxdbGetRecordKeyPos(VXHANDLE Handle, int64_t *position);
int32_t vxdbGetDefaultIndex(VXHANDLE Handle);
/* The name stays the index's. */
const char *vxdbGetDefaultIndexName(VXHANDLE Handle);
VXDBRET vxdbSetDefaultIndex(VXHANDLE Handle, int32_t number);
VXDBRET vxdbSetDefaultIndexByName(VXHANDLE Handle, const char *name);
int32_t vxdbGetErrorIndex(VXHANDLE Handle);
VXDBRET vxdbSwitchContext(VXHANDLE Handle);

/* Typed field access. */
VXDBRET vxdbGetFieldAsBool(VXHANDLE Handle, int32_t field, int32_t *value);
VXDBRET vxdbGetFieldAsSigned(VXHANDLE Handle, int32_t field, int32_t *value);
VXDBRET vxdbGetFieldAsUnsigned(VXHANDLE Handle, int32_t field, uint32_t *value);
VXDBRET vxdbGetFieldAsDate(VXHANDLE Handle, int32_t field, VXDATE *value);
VXDBRET vxdbGetFieldAsTime(VXHANDLE Handle, int32_t field, VXTIME *value);
VXDBRET vxdbGetFieldAsTimeMsec(VXHANDLE Handle, int32_t field, VXTIMEMS *value);
VXDBRET vxdbGetFieldAsDateTime(VXHANDLE Handle, int32_t field, VXDATETIME *value);
VXDBRET vxdbGetFieldAsMoney(VXHANDLE Handle, int32_t field, VXMONEY *value);
VXDBRET vxdbGetFieldAsCurrency(VXHANDLE Handle, int32_t field, VXCURRENCY *value);
VXDBRET vxdbGetFieldAsNumber(VXHANDLE Handle, int32_t field, pVXNUMBER value);
VXDBRET vxdbGetFieldAsFloat(VXHANDLE Handle, int32_t field, double *value);
VXDBRET vxdbGetFieldAsBigint(VXHANDLE Handle, int32_t field, VXBIGINT *value);
VXDBRET vxdbGetFieldAsUnsignedBigint(VXHANDLE Handle, int32_t field, VXUBIGINT *value);
VXDBRET vxdbGetFieldAsString(VXHANDLE Handle, int32_t field, char *buffer, int32_t size);
VXDBRET vxdbGetFieldAsJSON(VXHANDLE Handle, int32_t field, char *buffer, int32_t size);
VXDBRET vxdbGetFieldAsBlob(VXHANDLE Handle, int32_t field, pVXBLOB blob);
VXDBRET vxdbGetFieldAsBinary(VXHANDLE Handle, int32_t field, void *buffer, int32_t size);
VXDBRET vxdbSetFieldAsBool(VXHANDLE Handle, int32_t field, int32_t value);
VXDBRET vxdbSetFieldAsSigned(VXHANDLE Handle, int32_t field, int32_t value);
VXDBRET vxdbSetFieldAsUnsigned(VXHANDLE Handle, int32_t field, uint32_t value);
VXDBRET vxdbSetFieldAsDate(VXHANDLE Handle, int32_t field, VXDATE value);
VXDBRET vxdbSetFieldAsTime(VXHANDLE Handle, int32_t field, VXTIME value);
VXDBRET vxdbSetFieldAsTimeMsec(VXHANDLE Handle, int32_t field, VXTIMEMS value);
VXDBRET vxdbSetFieldAsMoney(VXHANDLE Handle, int32_t field, VXMONEY value);
VXDBRET vxdbSetFieldAsFloat(VXHANDLE Handle, int32_t field, double value);
VXDBRET vxdbSetFieldAsDateTime(VXHANDLE Handle, int32_t field, VXDATETIME value);
VXDBRET vxdbSetFieldAsCurrency(VXHANDLE Handle, int32_t field, VXCURRENCY value);
VXDBRET vxdbSetFieldAsBigint(VXHANDLE Handle, int32_t field, VXBIGINT value);
VXDBRET vxdbSetFieldAsUnsignedBigint(VXHANDLE Handle, int32_t field, VXUBIGINT value);
VXDBRET vxdbSetFieldAsNumber(VXHANDLE Handle, int32_t field, const VXNUMBER *value);
VXDBRET vxdbSetFieldAsString(VXHANDLE Handle, int32_t field, const char *value);
VXDBRET vxdbSetFieldAsJSON(VXHANDLE Handle, int32_t field, const char *value);
VXDBRET vxdbSetFieldAsBlob(VXHANDLE Handle, int32_t field, pVXBLOB value);
VXDBRET vxdbSetFieldAsBinary(VXHANDLE Handle, int32_t field, const void *bytes, int32_t size);

/* Field data and record utilities. */
int32_t vxdbIsNullField(VXHANDLE Handle, int32_t field);
int32_t vxdbGetFieldDataLength(VXHANDLE Handle, int32_t field);
int32_t vxdbGetFieldSize(VXHANDLE Handle, int32_t field);
int32_t vxdbGetFieldOffset(VXHANDLE Handle, int32_t field);
void *vxdbGetFieldAddress(VXHANDLE Handle, int32_t field);
void *vxdbGetFieldData(VXHANDLE Handle, int32_t field);
int32_t vxdbIsVariableField(VXHANDLE Handle, int32_t field);
int32_t vxdbGetFieldNumberByName(VXHANDLE Handle, const char *name);
VXDBRET vxdbClearField(VXHANDLE Handle, int32_t field);
VXDBRET vxdbGetRecordCount(VXHANDLE Handle, VXUBIGINT *count);

/* Reading and finding. */
VXDBRET vxdbFirstRecord(VXHANDLE Handle);
VXDBRET vxdbLastRecord(VXHANDLE Handle);
VXDBRET vxdbNextRecord(VXHANDLE Handle);
VXDBRET vxdbPrevRecord(VXHANDLE Handle);
VXDBRET vxdbJumpToRecord(VXHANDLE Handle, int32_t step);
VXDBRET vxdbReadRecord(VXHANDLE Handle);
VXDBRET vxdbSeekRecord(VXHANDLE Handle, int64_t position);
VXDBRET vxdbFindRecord(VXHANDLE Handle, int32_t mode);
VXDBRET vxdbFindTarget(VXHANDLE Handle, void *key, int32_t mode);
VXDBRET vxdbBuildTargetKey(VXHANDLE Handle, int32_t mode, void *key, int32_t *length);
VXDBRET vxdbFindRowid(VXHANDLE Handle, int64_t rowid, int32_t mode);
VXDBRET vxdbGetRowid(VXHANDLE Handle, int64_t *rowid);
VXDBRET vxdbFirstKey(VXHANDLE Handle, int64_t *position);
VXDBRET vxdbLastKey(VXHANDLE Handle, int64_t *position);
VXDBRET vxdbNextKey(VXHANDLE Handle, int64_t *position);
VXDBRET vxdbPrevKey(VXHANDLE Handle, int64_t *position);
VXDBRET vxdbFindKey(VXHANDLE Handle, int64_t *position, int32_t mode);
VXDBRET vxdbFindTargetKey(VXHANDLE Handle, void *key, int64_t *position, int32_t mode);
/* The key stays the record's. */
void *vxdbGetKeyval(VXHANDLE Handle);
int32_t vxdbGetKeylen(VXHANDLE Handle);
VXDBRET vxdbRecordAtPercentile(VXHANDLE Handle, int32_t percent);
VXDBRET vxdbRecordPosAtOffset(VXHANDLE Handle, int64_t *ordinal);
VXUBIGINT vxdbEstimateSpan(VXHANDLE Handle, void *key1, void *key2);
int32_t vxdbNumberOfKeyEntries(VXHANDLE Handle, int32_t index);
VXDBRET vxdbRecordBlockingReadOn(VXHANDLE Handle, int32_t seconds, const char *condition);
VXDBRET vxdbRecordBlockingReadOff(VXHANDLE Handle);
int32_t vxdbIsRecordBlockingReadOn(VXHANDLE Handle);

/* Writing, deleting and locking. The lock modes are VXLOCK_MODE's
 * (vxdbsess.h). */
VXDBRET vxdbWriteRecord(VXHANDLE Handle);
VXDBRET vxdbDeleteRecord(VXHANDLE Handle);
VXDBRET vxdbLockRecord(VXHANDLE Handle, int32_t mode);
VXDBRET vxdbUnlockRecord(VXHANDLE Handle);
int32_t vxdbGetRecordLock(VXHANDLE Handle);
VXDBRET vxdbCompareRecords(VXHANDLE first, VXHANDLE second);
VXDBRET vxdbSetIdentityOn(VXHANDLE Handle);
VXDBRET vxdbSetIdentityOff(VXHANDLE Handle);
int32_t vxdbIsIdentityOff(VXHANDLE Handle);

#ifdef __cplusplus
}
#endif
#endif
