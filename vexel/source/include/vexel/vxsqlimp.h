/* The SQL link of a table: the catalog rows (or the SQL script) that
 * describe a data file to the SQL engine, the channel through which the
 * link asks and reports, and the SQL import of a data file with its
 * options record. Calls work on the caller's session and its transaction;
 * none keeps state between calls. */
#ifndef VEXEL_VXSQLIMP_H
#define VEXEL_VXSQLIMP_H

#include <stdint.h>
#include <stdio.h>

#include "vexel/vxdbsess.h"
#include "vexel/vxdbval.h"

#ifdef __cplusplus
extern "C" {
#endif

/* SQL type ids; sqltypes gives their names. */
typedef enum {
  ID_SQL_BIT = 0, ID_SQL_TINYINT = 1, ID_SQL_SMALLINT = 2, ID_SQL_INTEGER = 3, ID_SQL_REAL = 4,
  ID_SQL_FLOAT = 5, ID_SQL_DOUBLE = 6, ID_SQL_DATE = 7, ID_SQL_TIME = 8, ID_SQL_TIMESTAMP = 9,
  ID_SQL_MONEY = 10, ID_SQL_NUMERIC = 11, ID_SQL_DECIMAL = 12, ID_SQL_BIGINT = 13, ID_SQL_CHAR = 14,
  ID_SQL_VARCHAR = 15, ID_SQL_LVARCHAR = 16, ID_SQL_BINARY = 17, ID_SQL_VARBINARY = 18,
  ID_SQL_LVARBINARY = 19, ID_SQL_NCHAR = 20, ID_SQL_NVARCHAR = 21, ID_SQL_CLOB = 22, ID_SQL_BLOB = 23,
  ID_SQL_UNKNOWN = 24
} SQLType;

typedef enum { APPEND_OWNER = 0, REMOVE_OWNER = 1 } PrependOwnerOperation;

/* What VXSQLCB_RETURN_IDXMETHOD and VXSQLCB_CONFIRM_PRIIDX hand over. */
typedef struct tagIdxMethod {
  VXHANDLE hTable;
  int32_t idxno; /* index file number less the data file number */
  char method[2];
} _IdxMethod;

/* The channel. */
int32_t _vxdbSQLConfirm(VXHANDLE handle, int32_t mode, const char *text, int32_t defans);
void _vxdbSQLWarning(VXHANDLE handle, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
void _vxdbSQLError(VXHANDLE handle, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
/* The server's SQL limits and administrator; buffer holds 128 bytes. */
char *GetAdminId(char *buffer);
int32_t GetMaxIdentifierLen(void);
int32_t GetMaxFieldLen(VXHANDLE session);
char *strtolower(char *text);
VXDBRET _vxdbSQLDeriveTableName(VXHANDLE handle, char *dest, const char *source, PrependOwnerOperation op,
                                const char *owner, int32_t chksym);
SQLType MapVexelType(int32_t vxtype, int32_t len, int32_t isvlen, int32_t maxlen, int32_t binflag);

/* The link and unlink of a table of a database (handle: the database or
 * any handle of it): 0, a VXDBRET or an engine code. */
VXDBRET _vxdbSQLLinkTable(VXHANDLE handle, const char *tbname, int32_t relink);
VXDBRET _vxdbSQLUnlinkTable(VXHANDLE handle, const char *tbname, int32_t relink);
/* The uid of the systables row of name and owner (the columns compared,
 * ignoring case); 101 when there is none. */
VXDBRET _vxdbGetSQLTableUIDByName(VXHANDLE handle, const char *name, const char *owner, uint32_t *uid);
/* The record API's name (at most size bytes into tbname) of the table
 * whose SQL name is symname, owned by owner. */
VXDBRET _vxdbGetTableNameBySymbolic(VXHANDLE handle, const char *symname, const char *owner, char *tbname,
                                    int32_t size);
/* A system table opened in normal mode, or under the DBA's name. */
VXDBRET _vxdbSQLOpenSysTable(VXHANDLE table, const char *name);
/* VXDBRET_TABLEEXIST when the system table of record has a row of that
 * table and owner (ignoring case). */
VXDBRET _vxdbSQLCheckSysTable(VXHANDLE record, const char *sqlTableName, const char *owner);

/* Catalog rows, or with txt_out the script lines. */
VXDBRET _vxdbSQLUpdateColumnsDict(VXHANDLE hTable, const char *owner, const char *sqlTableName, FILE *txt_out,
                                  int32_t *check_constr);
VXDBRET _vxdbSQLUpdateTablesDict(VXHANDLE hTable, const char *owner, const char *sqlTableName, FILE *txt_out,
                                 int32_t checkconstr, int32_t prikeyconstr, const char *origin, int32_t rssid);
VXDBRET _vxdbSQLUpdateIndexesDict(VXHANDLE hTable, const char *owner, const char *sqlTableName, FILE *txt_out,
                                  int32_t *Prikey, int32_t rssid, int32_t casesensitive);
/* Appends the script of data file tbnamex in tbpath to the file TXTname. */
VXDBRET _vxdbSQLBuildSchema(const char *TXTname, VXHANDLE Handle, const char *owner, const char *tbnamex,
                            const char *tbpath);

/* Catalog checks and structure dumps. One error record: texts are own
 * copies (empty when not applicable); the caller frees the texts and the
 * record with free. */
typedef struct tagDICTERROR {
  char *tblnam;
  char *idxnam;
  char *fldnam;
  int32_t uid;
  int32_t errorcd;
  char *errormsg;
} DICTERROR;
typedef enum { VXSQL_NOTMATCH = 0, VXSQL_VER1 = 1, VXSQL_VER2 = 2 } VXSQL_VERSION;
/* Writes the structure dump of the SQL system tables of the database
 * (the members of its dictionary's superfile) into a new file below the
 * server's directory; its full name goes into currDumpFileName (room for
 * VXDBDUMP_NAMESIZE bytes). */
#define VXDBDUMP_NAMESIZE 1024
VXDBRET vxdbDumpSysTablesSQLStruct(VXHANDLE dbHandle, char *currDumpFileName);
/* A new record, or null when memory is short. */
DICTERROR *_getDictError(const char *tblnam, const char *idxnam, const char *fldnam, int32_t uid, int32_t errorcd,
                         const char *errormsg);
/* Error: the caller's array with room for 100 records, *ErrorCount set
 * to the records stored. */
VXDBRET vxdbCheckSysTablesSQLInfo(VXHANDLE pDatabase, DICTERROR **Error, int32_t *ErrorCount);
/* Compares a dump with the reference dumps "sqldict_fdd_v<n>.dmp" in the
 * directory "stversion" below the current one: with *checkedVersion 0
 * searches them all and stores the matching version. */
VXDBRET vxdbCheckSysTablesSQLStructVersion(const char *currDumpFileName, VXSQL_VERSION *checkedVersion,
                                           DICTERROR **Error, int32_t *ErrorCount);

/* The import. */
typedef int32_t (*SQLCBF)(int32_t mode, const char *text, int32_t defans, void *extra);
typedef int32_t (*SQLCBFX)(void *context, int32_t mode, const char *text, int32_t defans, void *extra);
/* level 0 fatal, 1 warning, 2 information. */
typedef void (*PRINTFNC)(int32_t level, const char *text, void *usertag);
/* Reads one answer of at most size bytes into buffer: 0, or -1 at the end
 * of input. */
typedef int32_t (*GETINPUT)(const char *prompt, char *buffer, int32_t size, void *usertag);
/* The values that select the built-in print and input functions. */
#define VXSQLIMP_STDPRINT ((PRINTFNC)(uintptr_t)1)
#define VXSQLIMP_STDINPUT ((GETINPUT)(uintptr_t)1)

typedef struct tagVXSQLIMPOPTS {
  const char *tblnam;
  const char *symnam;
  const char *prefix;
  const char *dbsnam;
  const char *srvnam; /* (const char *)1: the current connection */
  const char *usrnam;
  const char *usrpwd;
  const char *tblown;
  const char *prikey;
  const char *paddin;
  SQLCBF clbkfn;
  int32_t chkfld, skpidx, rmlink, frctbl, grntpb, nonint, grntro, promot, prmver, strinz, lobsiz, ignnam,
      nintrl;
  const char *script;
  const char *extdef;
  PRINTFNC print_message;
  GETINPUT fget_input;
  void *usertag;
  int32_t dropstrict;
  int32_t keepextra;
  SQLCBFX clbkfnX;
} VXSQLIMPOPTS, *pVXSQLIMPOPTS;

typedef enum {
  DEFAULT_PADTYPE = 0, ZEROES_PADTYPE = 1, SPACE_PADDING = 2, SPACESWITHZERO_PADTYPE = 3, SPACE_DELIMITER = 4,
  SPACES_PADTYPE = 7
} impPADTYPE;

/* The import's own callback context. */
typedef struct tagIMPCTX {
  int32_t skipfld;
  const char *symname;
  const char *prefix;
  const char *pidxname;
  int32_t maxfldlen;
  int32_t skipidx;
  int32_t promote;
  int32_t promote_check;
  int32_t partseg;
  uint32_t tbluid;
  int32_t grantpub;
  int32_t grantpub_ro;
  int32_t relink;
  int32_t nonconvids;
  impPADTYPE frcpad;
  PRINTFNC print_message;
  GETINPUT fget_input;
  void *usertag;
  int32_t keepextra;
} impctx;

/* The context of the adaptor that serves a plain callback. */
typedef struct tagBACIMPCTX {
  int32_t skipfld;
  int32_t skipidx;
  uint32_t *tbluid; /* the impctx's */
  int32_t grantpub;
  int32_t grantpub_ro;
  int32_t nonconvids;
  int32_t keepextra;
  VXHANDLE sess;
} bac_impctx;

/* 0 on success, else a VXDBRET or engine code; 540 without options. */
VXDBRET vxSQLImportTable(const VXSQLIMPOPTS *options);
int32_t SQLLinkCallbackXtd(void *context, int32_t mode, const char *text, int32_t defans, void *extra);
/* Answers from a bac_impctx what the options say, the rest through the
 * session's plain callback. */
int32_t SQLLinkCallbackXtd_bac(void *context, int32_t mode, const char *text, int32_t defans, void *extra);
void print_sqlimp_msg(int32_t level, const char *text, void *tag);
void print_NULL(int32_t level, const char *text, void *tag);
int32_t fget_sqlimp_input(const char *prompt, char *buffer, int32_t size, void *tag);

#ifdef __cplusplus
}
#endif
#endif
