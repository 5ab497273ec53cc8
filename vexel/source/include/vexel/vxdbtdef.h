/* Table-level definitions the record API keeps beside fields and indexes:
 * partitioned files, identity fields, virtual tables described in a
 * parent table's resources, and expressions over a table's record. */
#ifndef VEXEL_VXDBTDEF_H
#define VEXEL_VXDBTDEF_H

#include <stdint.h>

#include "vexel/vxdbsess.h"
#include "vexel/vxdbtabl.h"
#include "vexel/vxdbval.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Partitions ---- */

/* Partition administration modes (bits); the administration calls add 1
 * (by name), 2 (by key) or 4 (by number). */
typedef enum {
  VXPART_PURGE = 16, VXPART_ADD = 32, VXPART_ARCHIVE = 64, VXPART_BASE = 128,
  VXPART_NUMBER = 256, VXPART_REUSE = 512, VXPART_ACTIVATE = 1024, VXPART_STATUS = 2048,
  VXPART_MULTI = 4096, VXPART_BASE_RAW = 132
} VXPART_MODE_E;

/* The partition index of a table to be created: idxno an index of the
 * table, -1 none (VXCREATE_PARTAUTO leaves the create mode). Setting one
 * resets number bits, maximum members and base to 0. */
VXDBRET vxdbSetTablePartitionIndexNbr(VXHANDLE Handle, int32_t idxno);
/* The partition index's number, -1 without one. */
int32_t vxdbGetTablePartitionIndexNbr(VXHANDLE Handle);
/* The partition number bits; VXDBRET_NOTTABLE before a partition index. */
VXDBRET vxdbSetTablePartitionNumberBits(VXHANDLE Handle, int32_t bitno);
VXDBRET vxdbSetTablePartitionMaximumActive(VXHANDLE Handle, int32_t max);
VXDBRET vxdbSetTablePartitionBase(VXHANDLE Handle, int32_t base);
/* The rule text is copied; null: no rule. */
VXDBRET vxdbSetTablePartitionRule(VXHANDLE Handle, const char *expr);
/* The dynamic members' descriptor, applied at the next open: the text
 * stays the caller's and must live until then. */
VXDBRET vxdbSetTablePartitionDynMbrs(VXHANDLE Handle, char *partdesc);
/* The engine's partition administration on the open table's data file;
 * with VXPART_STATUS the partition's status goes to *partstatus. keyval
 * holds a key of the partition index's key length. */
VXDBRET vxdbPartAdminByName(VXHANDLE Handle, const char *partname, int32_t partmode, int32_t *partstatus);
VXDBRET vxdbPartAdminByKey(VXHANDLE Handle, void *keyval, int32_t partmode, int32_t *partstatus);
VXDBRET vxdbPartAdminByNumber(VXHANDLE Handle, int32_t partno, int32_t partmode, int32_t *partstatus);
/* The first and last partition of the open table; -1 when not open. */
int32_t vxdbGetFirstPartition(VXHANDLE Handle);
int32_t vxdbGetLastPartition(VXHANDLE Handle);

/* ---- Identity fields ---- */

/* The identity field of a table to be created, its seed and increment. */
VXDBRET vxdbSetIdentityField(VXHANDLE Handle, const char *FieldName, int64_t seed, int64_t increment);
/* The open table's identity field name (the table's text), null without. */
const char *vxdbGetIdentityField(VXHANDLE Handle);
const char *vxdbGetIdentityFieldDetails(VXHANDLE Handle, int64_t *seed, int64_t *increment);
/* The value given to the last record added: the engine's next value less
 * the increment. */
VXDBRET vxdbGetLastIdentity(VXHANDLE Handle, int64_t *value);

/* ---- Virtual tables ---- */

typedef enum { MRT_IDX_INVALID = -1, MRT_IDX_SET = 0, MRT_IDX_RNG = 1 } MRT_IDX_METHOD;

/* One virtual table of a parent: its number, type and name. */
typedef struct tagVTABLEOBJ {
  uint16_t id;
  VTABLE_TYPE type;
  char *name; /* 128 bytes, the list's */
} VTABLEOBJ, *pVTABLEOBJ;

/* The virtual tables found in a parent; actual_elements counts those
 * found beyond the capacity too. */
typedef struct tagVXDBVTABLEINFO {
  VXHANDLE hTable;
  pVTABLEOBJ data;
  uint16_t data_elements;
  uint16_t actual_elements;
} VXDBVTABLEINFO, *pVXDBVTABLEINFO;

/* Registers Child in the open Parent's resources and gives it its
 * number (0 to 198). */
VXDBRET vxdbAddVTableResource(VXHANDLE Parent, VXHANDLE Child);
VXDBRET vxdbRemoveVTableResource(VXHANDLE Parent, int32_t number);
/* A list of size entries for table's virtual tables; release with
 * vxdbFreeVTableInfo. */
pVXDBVTABLEINFO vxdbAllocVTableInfo(VXHANDLE table, int32_t size);
void vxdbFreeVTableInfo(pVXDBVTABLEINFO info);
VXDBRET vxdbGetVTableInfoFromTable(pVXDBVTABLEINFO info);
int32_t vxdbIsVTable(VXHANDLE table);
int32_t vxdbGetVTableNumber(VXHANDLE table);
VXDBRET vxdbSetMRTTableFilter(VXHANDLE table, const char *condition);
VXDBRET vxdbSetMRTTableDefaultIndex(VXHANDLE table, int32_t idxno, const void *min, int32_t minlen,
                                    const void *max, int32_t maxlen, MRT_IDX_METHOD method);

/* ---- Record expressions ---- */

/* Compiles expr over the table's record and keeps it in the table's
 * expression list at *exprIdx; *exprType the result's field type. */
VXDBRET vxdbParseRecordExpr(VXHANDLE table, const char *expr, int32_t *exprType, int32_t *exprIdx);

#ifdef __cplusplus
}
#endif
#endif
