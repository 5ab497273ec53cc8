/* The record API's table handles: allocation and release, names, path,
 * extensions, extents, pad characters and the other properties a caller
 * sets before a create or reads from an open table, and the enumerations
 * the table operations share. Every call takes any handle that leads to
 * a table; texts handed out stay the table's. */
#ifndef VEXEL_VXDBTABL_H
#define VEXEL_VXDBTABL_H

#include <stdint.h>

#include "vexel/vxdbsess.h"
#include "vexel/vxdbval.h"
#include "vexel/vxifil.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
  VXCREATE_NORMAL = 0, VXCREATE_PREIMG = 1, VXCREATE_TRNLOG = 2, VXCREATE_WRITETHRU = 4,
  VXCREATE_CHECKLOCK = 8, VXCREATE_VRLEN = 16, VXCREATE_NORECBYT = 32, VXCREATE_NOROWID = 64,
  VXCREATE_CHECKREAD = 128, VXCREATE_HUGEFILE = 256, VXCREATE_NODELFLD = 512,
  VXCREATE_NONULFLD = 1024, VXCREATE_PARTAUTO = 2048, VXCREATE_V8DELFLD = 4096,
  VXCREATE_COMPRESS = 8192, VXCREATE_NOFLUSH = 16384, VXCREATE_DYNPARTHOST = 32768,
  VXCREATE_FLEXREC = 65536, VXCREATE_AUTOMKDIR = 524288, VXCREATE_NOCLSADD = 1048576
} VXCREATE_MODE;

typedef enum {
  VXOPEN_NORMAL = 0, VXOPEN_EXCLUSIVE = 1, VXOPEN_PERMANENT = 2, VXOPEN_CORRUPT = 4,
  VXOPEN_CHECKLOCK = 8, VXOPEN_CHECKREAD = 16, VXOPEN_READONLY = 32, VXOPEN_DATAONLY = 64,
  VXOPEN_UNLOCKONCLOSE = 128, VXOPEN_RAW = 288
} VXOPEN_MODE;

typedef enum {
  VXSTATE_NONE = 0, VXSTATE_CREATETABLE = 1, VXSTATE_OPENTABLE = 2, VXSTATE_ALTERTABLE = 3
} VXSTATE;

typedef enum {
  VXDB_TABLE_NONE = 0, VXDB_TABLE_SESSION_DICT = 1, VXDB_TABLE_DATABASE_DICT = 2,
  VXDB_TABLE_SQL_CATALOG = 3, VXDB_TABLE_USER = 4
} VXDB_TABLE_TYPE;

typedef enum { VTABLE_UNDEFINED = 0, VTABLE_MRT = 65536 } VTABLE_TYPE;

/* How a name given to open carries its extension. */
typedef enum {
  EXT_DETECT = 0, EXT_PRESENT = 1, EXT_MISSING = 2, EXT_PRESENT_L = 3, EXT_PRESENT_P = 4
} EXT_INFO;

/* Allocation and release. A table is allocated under the database or
 * session Handle leads to (null when none) and released with
 * vxdbFreeTable, which closes it first; its records stay allocated
 * without a table. */
VXHANDLE vxdbAllocTable(VXHANDLE Handle);
VXDBRET vxdbFreeTable(VXHANDLE Handle);

/* Properties. Getters return 0, -1 or null when Handle leads to no
 * table; the texts are the table's own. */
int32_t vxdbIsActiveTable(VXHANDLE Handle);
const char *vxdbGetTableName(VXHANDLE Handle);
const char *vxdbGetTablePath(VXHANDLE Handle);
const char *vxdbGetTableExtension(VXHANDLE Handle);
const char *vxdbGetIndexExtension(VXHANDLE Handle);
const char *vxdbGetTablePassword(VXHANDLE Handle);
const char *vxdbGetTableGroupid(VXHANDLE Handle);
const char *vxdbGetTableOwner(VXHANDLE Handle);
int32_t vxdbGetTablePermission(VXHANDLE Handle);
int32_t vxdbGetTableOpenMode(VXHANDLE Handle);
int32_t vxdbGetTableCreateMode(VXHANDLE Handle);
int32_t vxdbGetTableDefaultDataExtentSize(VXHANDLE Handle);
int32_t vxdbGetTableDefaultIndexExtentSize(VXHANDLE Handle);
int32_t vxdbGetTableFirstDataExtentSize(VXHANDLE Handle);
int32_t vxdbGetTableFirstIndexExtentSize(VXHANDLE Handle);
VXDBRET vxdbSetTableDefaultDataExtentSize(VXHANDLE Handle, int32_t size);
VXDBRET vxdbSetTableDefaultIndexExtentSize(VXHANDLE Handle, int32_t size);
VXDBRET vxdbSetTableFirstDataExtentSize(VXHANDLE Handle, int32_t size);
VXDBRET vxdbSetTableFirstIndexExtentSize(VXHANDLE Handle, int32_t size);
VXDBRET vxdbSetTablePermission(VXHANDLE Handle, int32_t permmask);
int32_t vxdbGetTableIndexCount(VXHANDLE Handle);
int32_t vxdbGetTableFieldCount(VXHANDLE Handle);
void *vxdbGetTableObjptr(VXHANDLE Handle);
VXDBRET vxdbSetTableObjptr(VXHANDLE Handle, void *ptr);
int32_t vxdbHasNullFieldSupport(VXHANDLE Handle);
int32_t vxdbHasDelField(VXHANDLE Handle);
int32_t vxdbHasRecbyt(VXHANDLE Handle);
int32_t vxdbHasRowid(VXHANDLE Handle);
int32_t vxdbGetRebuildProgress(VXHANDLE Handle);
void *vxdbGetTableSuperFile(VXHANDLE Handle);
VXDBRET vxdbSetTableSuperFile(VXHANDLE Handle, void *pSuper);
VXDBRET vxdbClearTableSuperFile(VXHANDLE Handle);
VXDB_TABLE_TYPE vxdbGetTableType(VXHANDLE Handle);
int32_t vxdbGetDatno(VXHANDLE Handle);
int32_t vxdbGetIdxnoByNumber(VXHANDLE Handle, int32_t index);
int32_t vxdbGetIdxnoByName(VXHANDLE Handle, const char *indexname);
VXDBRET vxdbGetActiveTableUID(VXHANDLE Handle, uint32_t *puid);
VXHANDLE vxdbGetTable(VXHANDLE Handle, int32_t index);
int32_t vxdbGetTableNbr(VXHANDLE Handle);
VXHANDLE vxdbGetActiveTableByUID(VXHANDLE Handle, uint32_t uid);
/* "dir|mirror": the text after the first "|" is the mirror's directory. */
VXDBRET vxdbSetTablePath(VXHANDLE Handle, const char *Path);
/* Null or empty: one blank, the file has no extension. */
VXDBRET vxdbSetTableExtension(VXHANDLE Handle, const char *fExt);
/* Null: ".idx"; an empty text stays empty. */
VXDBRET vxdbSetIndexExtension(VXHANDLE Handle, const char *ext);
VXDBRET vxdbSetTablePassword(VXHANDLE Handle, const char *password);
VXDBRET vxdbSetTableGroupid(VXHANDLE Handle, const char *groupid);
VXDBRET vxdbSetTableOwner(VXHANDLE Handle, const char *owner);
VXDBRET vxdbGetPadChar(VXHANDLE Handle, char *pPadChar, char *pDmlChar);
VXDBRET vxdbSetPadChar(VXHANDLE Handle, char padchar, char dmlchar);
/* Writes both characters into the open table's pad resource only. */
VXDBRET vxdbUpdatePadChar(VXHANDLE Handle, char padchar, char dmlchar, int32_t rebuild);
/* The open table's pad resource read into pPad (VXDB_PADRES_SIZE bytes,
 * the caller's; cleared first), locked when LockIt: type, number, the
 * name "PX!DPAD", then 32-bit words in the client's order: version, the
 * resource's position (high, low), pad and delimiter characters. 0 when
 * the table has one, 408 when it has none. */
#define VXDB_PADRES_SIZE 256
VXDBRET _vxdbGetPadResource(VXHANDLE Handle, void *pPad, int32_t LockIt);
VXDBRET vxdbUnlockTable(VXHANDLE Handle);
VXDBRET vxdbUnlockTableWriteLocks(VXHANDLE Handle);
VXDBRET vxdbSetTableKSeg(VXHANDLE Handle, void *pKSeg);
VXDBRET vxdbGetTableKSeg(VXHANDLE Handle, void *pKSeg);

/* Creates the files of the table TableName ("name|mirror") from the
 * handle's fields and indexes; the handle is reset afterwards (opened
 * again with vxdbOpenTable), except with VXCREATE_NOCLSADD, which leaves
 * it open on the new files. */
VXDBRET vxdbCreateTable(VXHANDLE Handle, const char *TableName, VXCREATE_MODE CreateMode);
/* Opens the session table TableName with the handle's own path; the
 * handle's extension hint says how much of the name is the file's name.
 * An open table is closed and VXDBRET_ISACTIVE returned. */
VXDBRET vxdbOpenTable(VXHANDLE Handle, const char *TableName, VXOPEN_MODE OpenMode);
/* A database's table by the uid of its dictionary entry; an open table
 * gives 0 at once. */
VXDBRET vxdbOpenTableByUID(VXHANDLE Handle, uint32_t uid, VXOPEN_MODE OpenMode);
/* A copy of the open table srcHandle without its records, created as
 * tarTableName on tarHandle and closed again; not entered in a
 * dictionary. */
VXDBRET vxdbCloneTable(VXHANDLE tarHandle, const char *tarTableName, VXHANDLE srcHandle);
/* A session table handle on the data file datno that the caller opened
 * with engine calls: the schema (nbrfields entries at dodaptr) and the
 * file-set definition (ifilptr) as given, or, when not given, as the file
 * holds them. The file stays the caller's (vxdbDetachTable). */
VXDBRET vxdbAttachTableXtd(VXHANDLE Handle, int32_t datno, int32_t nbrfields, DATOBJ *dodaptr, IFIL *ifilptr);
VXDBRET vxdbAttachTable(VXHANDLE Handle, int32_t datno);
/* Closes the files and returns the handle to its initial values; 817 and
 * 820 (from the engine or the close callback) keep it open. */
VXDBRET vxdbCloseTable(VXHANDLE Handle);
/* As the close, but the data file stays open in the engine. */
VXDBRET vxdbDetachTable(VXHANDLE Handle);
/* The table's extension hint for the open (EXT_DETECT to EXT_MISSING;
 * VXDBRET_INVARG beyond); the getter gives -1 for a handle without table. */
VXDBRET vxdbSetExtensionHint(VXHANDLE Handle, EXT_INFO hint);
int32_t vxdbGetExtensionHint(VXHANDLE Handle);

#ifdef __cplusplus
}
#endif
#endif
