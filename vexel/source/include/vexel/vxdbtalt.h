/* The record API's changes to a table's files: how much work the changes
 * made to an open table's definition need (the change bits), altering the
 * files to match, rebuilding and compacting them, moving, renaming,
 * removing and truncating tables, and the small table services these
 * lean on. Every call takes any handle that leads to a table unless it
 * says otherwise; errors are kept as the table's last error. */
#ifndef VEXEL_VXDBTALT_H
#define VEXEL_VXDBTALT_H

#include <stdint.h>

#include "vexel/vxdbsess.h"
#include "vexel/vxdbtabl.h"
#include "vexel/vxdbval.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Change bits: what the files need to match the handle. */
#define VXDB_CHANGE_DODA 0x001        /* the stored schema only */
#define VXDB_CHANGE_RESOURCE 0x002    /* field properties only */
#define VXDB_CHANGE_ADDINDEX 0x004    /* indexes to add, or whole index files to drop */
#define VXDB_CHANGE_INDEX 0x008       /* every index built again */
#define VXDB_CHANGE_FULL 0x010        /* records copied into new files */
#define VXDB_CHANGE_DISTINCT 0x020    /* an index's distinct-count option */
#define VXDB_CHANGE_IDENTITY 0x040    /* the identity field */
#define VXDB_CHANGE_FTI 0x080         /* full-text indexes added, changed or deleted */
#define VXDB_CHANGE_FTIALL 0x100      /* every full-text index built again */
#define VXDB_CHANGE_FLEX 0x200        /* a flexible-record file converted in place */
#define VXDB_CHANGE_ADDONLY 0x400     /* with VXDB_CHANGE_ADDINDEX: indexes only added */
#define VXDB_CHANGE_AUTOSYSTIME 0x800 /* the automatic time stamps written again */

/* Alter kinds (the low byte of the action) and options. */
#define VXDB_ALTER_NORMAL 0
#define VXDB_ALTER_INDEX 1
#define VXDB_ALTER_FULL 3
#define VXDB_ALTER_FTI 4
#define VXDB_ALTER_INPLACE 8
#define VXDB_ALTER_V8DELFLD 0x0100
#define VXDB_ALTER_PURGEDUP 0x1000
#define VXDB_ALTER_TRUNCATE 0x2000
#define VXDB_ALTER_RESETOWNER 0x4000
#define VXDB_ALTER_KEEPTRAN 0x8000

typedef enum {
  VXREBUILD_NONE = 0, VXREBUILD_PURGEDUP = 1, VXREBUILD_UPDATEIFIL = 2, VXREBUILD_DATAONLY = 4,
  VXREBUILD_COMPACT = 8
} VXREBUILD_MODE;

typedef enum { VXSYSFILTER_READ = 1, VXSYSFILTER_WRITE = 2, VXSYSFILTER_BOTH = 3 } VXSYSFILTER;

/* The engine's rebuild progress callback: records done, a code, a text. */
typedef void (*pRBLCBFNC)(uint32_t count, char code, char *text);

/* When on (off by default), a file the engine reports replicated is
 * altered as if VXDB_ALTER_KEEPTRAN were given. */
extern unsigned char vxdbAlterTableKeepTranForReplicatedFile;

/* The change bits of the table's definition against its files (the
 * checks mark the segments of a resized variable-length field and the
 * indexes left without segments); 0 without a table. */
int32_t vxdbGetTableStatus(VXHANDLE Handle);

/* Brings the open table's files into line with its definition. Action:
 * an alter kind with options. 0 when there was nothing to do. */
VXDBRET vxdbAlterTable(VXHANDLE Handle, int32_t Action);
/* The in-place conversion of a flexible-record table's records to its
 * changed fields; oldmode: the open mode to return to. */
VXDBRET vxdbAlterFlex(VXHANDLE Handle, int32_t oldmode);
/* The condition of an index changed (an equal one changes nothing) and
 * every index built again. */
VXDBRET vxdbUpdateCndxIndex(VXHANDLE Handle, int32_t indexnbr, const char *cndexpr);
VXDBRET vxdbUpdateCndxIndexByName(VXHANDLE Handle, const char *indexname, const char *cndexpr);
/* A new create mode for the open table, its records copied into files
 * made with it. */
VXDBRET vxdbUpdateCreateMode(VXHANDLE Handle, int32_t mode);

/* Rebuilds (or with VXREBUILD_COMPACT compacts) the open table's files;
 * an open transaction is committed first and a new one begun after. */
VXDBRET vxdbRebuildTable(VXHANDLE Handle, int32_t mode);
/* The engine's rebuild progress callback, called every step records; no
 * handle. */
int16_t vxdbSetCallbackOnRebuild(pRBLCBFNC funcptr, uint16_t step);

/* Moves the closed table oldname (Handle: a session, or a closed table
 * whose path and extension it takes) to the directory newpath (null or
 * empty: where it is) under newname (null: its name). */
VXDBRET vxdbMoveTable(VXHANDLE Handle, const char *oldname, const char *newpath, const char *newname);
VXDBRET vxdbRenameTable(VXHANDLE Handle, const char *oldname, const char *newname);
/* Deletes the open table's files; the handle is then as newly allocated. */
VXDBRET vxdbRemoveTable(VXHANDLE Handle);
/* Empties the open table. */
VXDBRET vxdbTruncateTable(VXHANDLE Handle);

/* Engine header and lock time-out settings of the open table's data file;
 * vxdbLOKTIMOUT with a null Handle sets the time-out of every file. */
VXDBRET vxdbPUTHDR(VXHANDLE Handle, int32_t hdrval, int32_t mode);
VXDBRET vxdbLOKTIMOUT(VXHANDLE Handle, int32_t mode, int32_t timeoutSEC);
/* Whether the user table has a table callback set, whether the engine
 * reports locks held on its data file. */
int32_t vxdbTableHasCallback(VXHANDLE Handle);
int32_t vxdbTableHasLocks(VXHANDLE Handle);
VXDBRET vxdbSetTableDictionaryMark(VXHANDLE Handle, uint16_t mark);

/* System filters of the open table's data file: mode 1 read, 2 write, 3
 * both. */
VXDBRET vxdbSystemFilterOn(VXHANDLE Handle, int32_t mode);
VXDBRET vxdbSystemFilterOff(VXHANDLE Handle, int32_t mode);

/* The condition stored with an index: its length (-1: none, or no such
 * index), and a copy into buffer (0, or 0 with an empty buffer when there
 * is none; VXDBRET_ARGSMALL when it does not fit). */
int32_t vxdbGetCndxIndexLength(VXHANDLE Handle, int32_t indexnbr);
int32_t vxdbGetCndxIndexLengthByName(VXHANDLE Handle, const char *indexname);
VXDBRET vxdbGetCndxIndex(VXHANDLE Handle, int32_t indexnbr, char *buffer, int32_t bufferlen);
VXDBRET vxdbGetCndxIndexByName(VXHANDLE Handle, const char *indexname, char *buffer, int32_t bufferlen);

/* The background conversion of the records to the stored schema. */
VXDBRET vxdbStartRecordSchemaConversion(VXHANDLE Handle);
VXDBRET vxdbCheckRecordSchemaConversion(VXHANDLE Handle, void *status);

/* Appends a dump of the table to the debug file fileName ("vxdbdbug.txt"
 * for null); nothing for the dictionary table "vxdbdict". */
VXDBRET _vxdbTableDisplayDetail(const char *func, VXHANDLE hTable, VXDBRET retcode, const char *fileName);

#ifdef __cplusplus
}
#endif
#endif
