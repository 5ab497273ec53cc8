/* The record API's databases: a named group of tables described by a
 * database dictionary, listed by the session dictionary. A database is
 * allocated on a session (vxdbAllocDatabase) and freed with
 * vxdbFreeDatabase; texts it hands out (vxdbGetDatabaseName ...) stay
 * the database's. Also the file utilities beside the dictionaries. */
#ifndef VEXEL_VXDBDBAS_H
#define VEXEL_VXDBDBAS_H

#include <stdint.h>

#include "vexel/vxdbtdef.h"
#include "vexel/vxdbval.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VXDB_DATABASE_HANDLE_ID 3506

/* The handle and the connection. */
VXHANDLE vxdbAllocDatabase(VXHANDLE handle);
VXDBRET vxdbFreeDatabase(VXHANDLE handle);
VXDBRET vxdbConnect(VXHANDLE handle, const char *name);
VXDBRET vxdbDisconnect(VXHANDLE handle);
VXDBRET vxdbDisconnectAll(VXHANDLE handle);
int32_t vxdbIsActiveDatabase(VXHANDLE handle);
/* The database's texts (not copies), or null. */
const char *vxdbGetDatabaseName(VXHANDLE handle);
const char *vxdbGetDatabasePath(VXHANDLE handle);
VXDBRET vxdbGetActiveDatabaseUID(VXHANDLE handle, uint32_t *out);
VXDBRET vxdbSetDatabaseObjptr(VXHANDLE handle, void *ptr);
void *vxdbGetDatabaseObjptr(VXHANDLE handle);
VXDBRET vxdbSetDatabaseExclusive(VXHANDLE handle, int32_t flag);
int32_t vxdbIsDatabaseExclusive(VXHANDLE handle);
VXDBRET vxdbSetDefaultSqlTableOwner(VXHANDLE handle, const char *owner);
const char *vxdbGetDefaultSqlTableOwner(VXHANDLE handle);
int32_t vxdbIsSQLDatabase(VXHANDLE handle);
VXDBRET vxdbGetDatabaseTransactionMode(VXHANDLE handle, int32_t *out);
VXDBRET _vxdbSetDatabaseDropDelOpt(VXHANDLE handle, int32_t flag);
VXDBRET _vxdbSetDatabaseDropLastMRT(VXHANDLE handle, int32_t flag);
VXHANDLE vxdbGetFirstActiveDatabase(VXHANDLE handle, int32_t *scan);
VXHANDLE vxdbGetNextActiveDatabase(VXHANDLE handle, int32_t *scan);
VXHANDLE vxdbFindActiveDatabase(VXHANDLE handle, const char *name);
VXHANDLE vxdbFindActiveDatabaseByUID(VXHANDLE handle, uint32_t uid);

/* Databases in the session dictionary. Create, add and drop cut the
 * caller's name at its first "." (in place); paths keep to 254
 * characters, names to 127. */
VXDBRET vxdbCreateDatabase(VXHANDLE handle, char *name, const char *path);
VXDBRET vxdbAddDatabase(VXHANDLE handle, char *name, char *path);
VXDBRET vxdbDropDatabase(VXHANDLE handle, char *name);
VXDBRET vxdbDeleteDatabase(VXHANDLE handle, const char *name);
VXDBRET vxdbFirstDatabase(VXHANDLE handle, char *name, int32_t namesize, char *path, int32_t pathsize);
VXDBRET vxdbNextDatabase(VXHANDLE handle, char *name, int32_t namesize, char *path, int32_t pathsize);
VXDBRET vxdbFindDatabase(VXHANDLE handle, const char *name, char *path, int32_t pathsize);
VXDBRET vxdbFindDatabaseByUID(VXHANDLE handle, uint32_t uid, char *name, int32_t namesize, char *path,
                              int32_t pathsize);
VXDBRET vxdbGetDatabaseUID(VXHANDLE handle, const char *name, uint32_t *out);

/* Tables in the database dictionary. */
VXDBRET vxdbAddTable(VXHANDLE handle, const char *name, const char *path);
VXDBRET vxdbAddTableXtd(VXHANDLE handle, const char *name, const char *phyname, const char *path);
VXDBRET vxdbDropTable(VXHANDLE handle, const char *name);
VXDBRET vxdbDeleteTable(VXHANDLE handle, const char *name, const char *password);
VXDBRET vxdbFirstTable(VXHANDLE handle, char *name, int32_t namesize, char *path, int32_t pathsize);
VXDBRET vxdbNextTable(VXHANDLE handle, char *name, int32_t namesize, char *path, int32_t pathsize);
/* A null path buffer only tests that the table is there. */
VXDBRET vxdbFindTable(VXHANDLE handle, const char *name, char *path, int32_t pathsize);
VXDBRET vxdbFindTableByUID(VXHANDLE handle, uint32_t uid, char *name, int32_t namesize, char *path,
                           int32_t pathsize);
VXDBRET vxdbGetTableUID(VXHANDLE handle, const char *name, uint32_t *out);
int32_t vxdbGetTableCount(VXHANDLE handle);
VXDBRET vxdbFindTableDictionaryMark(VXHANDLE handle, const char *name, int32_t *out);
VXDBRET vxdbSetDatabaseTableMarkFilter(VXHANDLE handle, uint32_t mark);
VXHANDLE vxdbGetFirstActiveTable(VXHANDLE handle, int32_t *scan);
VXHANDLE vxdbGetNextActiveTable(VXHANDLE handle, int32_t *scan);
VXHANDLE vxdbFindActiveTable(VXHANDLE handle, const char *name);
VXHANDLE vxdbFindActiveTableByUID(VXHANDLE handle, uint32_t uid);
/* Closes every open table of the handle's database, first to last. */
VXDBRET vxdbCloseAll(VXHANDLE handle);

/* Enters the table file tbpath as table in database (made first when
 * create is set) through a session of its own on an engine instance of
 * its own; the instance current before the call is current again.
 * symname and sqlcbk are not used. */
VXDBRET vxdbAddTableToDatabase(const char *database, const char *dbpath, const char *table, const char *tbpath,
                               const char *symname, void *sqlcbk, int32_t create);

/* The virtual table name of the parent table in the database
 * dictionary, under the number the parent's description has. */
VXDBRET vxdbAddMRTTable(VXHANDLE database, const char *name, const char *parent, int32_t number);
/* A multi-record-type table VTableName over ParentName of the handle's
 * database, with the fields defined on the handle and the record filter;
 * the handle is reset afterwards (open the table by its name). A fixed
 * record part that does not fit the parent's is VXDBRET_INVARG. */
VXDBRET vxdbCreateMRTTable(VXHANDLE Handle, const char *VTableName, const char *ParentName, VXCREATE_MODE CreateMode,
                           const char *filter);

/* The virtual tables of a parent table in the database dictionary. */
VXDBRET vxdbGetVTableInfoFromDict(VXHANDLE database, const char *name, uint32_t kind, pVXDBVTABLEINFO info);

/* The dictionary dump "vxdbdict.txt" in the current directory: the
 * session's dictionary, then the database's. */
VXDBRET _vxdbDumpDict(VXHANDLE session, VXHANDLE database);

/* Dictionary merges. The merge function gets the lists of the source's
 * and the destination's entries (merge entries, in uid order) and sets
 * their actions; the log function gets a level (1 summary, 2 step
 * failure, 3 detail), a message, a code and a name or null. */
typedef VXDBRET (*mergeFunPtr)(pVXDBLIST source, pVXDBLIST destination);
typedef void (*logFunPtr)(int32_t level, const char *message, int32_t code, const char *extra);
VXDBRET vxdbMergeSessionDictionary(VXHANDLE source, VXHANDLE destination, mergeFunPtr merge, logFunPtr log);
VXDBRET vxdbMergeDatabaseDictionary(VXHANDLE source, VXHANDLE destination, mergeFunPtr merge, logFunPtr log);

/* File utilities. None of them keeps a last error. */
VXDBRET vxdbCopyFile(const char *source, const char *destination);
VXDBRET vxdbDeleteFile(const char *file);
VXDBRET vxdbRenameFile(const char *source, const char *destination);
/* A directory search: the path ends with its separator. The names
 * returned point into the state and stay valid until its next call. */
typedef struct tagVXDBFF {
  void *dir;            /* the open directory stream */
  void *entry;          /* the current directory entry */
  char entrybuf[520];   /* the search path joined with the entry's name */
  char path[512];       /* the search path */
} VXDBFF, *pVXDBFF;
const char *vxdbFindFirstFile(pVXDBFF state, const char *path);
const char *vxdbFindNextFile(pVXDBFF state);
VXDBRET vxdbFindClose(pVXDBFF state);
VXDBRET vxdbCreateDir(const char *path);
void _vxdbReducePath(const char *in, char *out, int32_t length, int32_t insensitive);
int32_t _vxdbPathCmp(const char *a, const char *b);
int32_t _vxdbPathiCmp(const char *a, const char *b);
/* Appends one line of its arguments to the file; -1 when it cannot be
 * opened. */
int32_t vxdbHelloWorld(const char *file, const char *text, int32_t nint, uint32_t ulong, double fdata);

#ifdef __cplusplus
}
#endif
#endif
