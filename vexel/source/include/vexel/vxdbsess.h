/* The record API's sessions: the handle lookup every call starts with,
 * the session's last error, logon and logoff, transactions, lock modes and
 * save points, callbacks and the SQL callback library, session properties
 * and what the server tells about itself. Every call takes any record-API
 * handle and works on the session it leads to, after making that
 * session's engine instance the calling thread's current one. */
#ifndef VEXEL_VXDBSESS_H
#define VEXEL_VXDBSESS_H

#include <stdint.h>

#include "vexel/vxdbdate.h"
#include "vexel/vxdbval.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Handle kinds: the 16-bit word every handle block begins with. */
#define VXDB_SESSION_HANDLE 3505
#define VXDB_DATABASE_HANDLE 3506
#define VXDB_TABLE_HANDLE 3507
#define VXDB_RECORD_HANDLE 3508
#define VXDB_INDEX_HANDLE 3509
#define VXDB_FIELD_HANDLE 3510
#define VXDB_SEGMENT_HANDLE 3511
#define VXDB_RESOURCE_HANDLE 3512
#define VXDB_RESULTSET_HANDLE 3513
#define VXDB_RESULTSETCRI_HANDLE 3514
#define VXDB_FTI_HANDLE 3515
#define VXDB_FTIDICT_HANDLE 3516

typedef enum {
  VXSESSION_VXDB = 0, VXSESSION_VEXEL = 1, VXSESSION_SQL = 2, VXSESSION_SQLINTERNAL = 3,
  VXSESSION_SERVER = 4, VXSESSION_SRVR_SQLIMP = 5, VXSESSION_VXDBINTERNAL = 6
} VXSESSION_TYPE;

typedef enum { VX_BUFS = 1, VX_FILS = 2, VX_SECT = 3, VX_DBUFS = 4, VX_USERPROF = 5 } VXSESSION_PARAM;
typedef enum { VXDB_SSL_CERT = 1, VXDB_SSL_DEBUG = 2 } VXSESSIONSSL_PARAM;
typedef enum {
  VXATTACH_NONE = 0, VXATTACH_SESSION = 1, VXATTACH_VEXELID = 2, VXATTACH_CURRENT = 3
} VXATTACH_MODE;

/* Bits of the transaction mode. */
typedef enum {
  VXBEGIN_NONE = 0, VXBEGIN_PREIMG = 1, VXBEGIN_TRNLOG = 3, VXBEGIN_DEFER = 4,
  VXBEGIN_AUTOSAVE = 8, VXBEGIN_TWOPHASE = 16
} VXBEGIN_MODE;

/* The session's lock mode (the engine's own numbers differ). */
typedef enum {
  VXLOCK_FREE = 0, VXLOCK_READ = 1, VXLOCK_READ_BLOCK = 2, VXLOCK_WRITE = 3,
  VXLOCK_WRITE_BLOCK = 4, VXLOCK_RESET = 5, VXLOCK_SUSPEND = 6, VXLOCK_RESTORE_READ = 7,
  VXLOCK_RESTORE_READ_BLOCK = 8, VXLOCK_RESTORE_WRITE = 9, VXLOCK_RESTORE_WRITE_BLOCK = 10
} VX_LOCK_MODES_E;
typedef VX_LOCK_MODES_E VXLOCK_MODE;

/* Which locks a commit or abort keeps. */
typedef enum { VXKEEP_FREE = 0, VXKEEP_LOCK = 1, VXKEEP_OUT = 2, VXKEEP_OUTALL = 3 } VXKEEP_MODE;

typedef enum {
  VXTRANISO_VEXEL = -1, VXTRANISO_READ_UNCOMMITED = 0, VXTRANISO_READ_COMMITED = 1,
  VXTRANISO_REPEATABLE_READ = 2, VXTRANISO_SERIALIZABLE = 3
} VXTRANISO;

typedef enum {
  VXDB_ON_RECORD_MAPTOPARENT = 0, VXDB_ON_RECORD_MAPTOCHILD = 1, VXDB_ON_RECORD_INIT = 2,
  VXDB_ON_RECORD_RESET = 3, VXDB_ON_RECORD_BEFORE_BUILD_KEY = 4,
  VXDB_ON_RECORD_AFTER_BUILD_KEY = 5, VXDB_ON_RECORD_BEFORE_READ = 6,
  VXDB_ON_RECORD_AFTER_READ = 7, VXDB_ON_RECORD_BEFORE_WRITE = 8,
  VXDB_ON_RECORD_AFTER_WRITE = 9, VXDB_ON_TABLE_OPEN = 10, VXDB_ON_TABLE_CLOSE = 11,
  VXDB_ON_TABLE_GET_DODA = 12, VXDB_ON_TABLE_GET_SCHEMA = 13, VXDB_ON_TABLE_GET_EXT_INFO = 14,
  VXDB_ON_TABLE_GET_RECLEN = 15, VXDB_ON_TABLE_ALTER = 16, VXDB_ON_TABLE_REBUILD = 17,
  VXDB_ON_TABLE_GET_IFIL = 18, VXDB_ON_TABLE_OPEN_ERROR = 19, VXDB_ON_TABLE_BEFORE_OPEN = 20,
  VXDB_ON_TABLE_GET_VTABLE_INFO = 21, VXDB_ON_TABLE_GET_SCHEMANAMES = 22,
  VXDB_ON_DATABASE_CONNECT = 23, VXDB_ON_DATABASE_DISCONNECT = 24,
  VXDB_ON_SESSION_LOGON = 25, VXDB_ON_SESSION_LOGOUT = 26, VXDB_ON_LAST_CALLBACK = 27
} VXDB_CALLBACK_TYPE;

/* The kinds of message and question the SQL link puts to the caller. */
typedef enum {
  VXSQLCB_ERROR = 1, VXSQLCB_WARNING = 2, VXSQLCB_CONFIRM_SKIPIDX = 3,
  VXSQLCB_CONFIRM_PUTIFIL = 4, VXSQLCB_CONFIRM_NOPUTIFIL = 5, VXSQLCB_CONFIRM_REPLACELNK = 6,
  VXSQLCB_CONFIRM_CHANGEPAD = 7, VXSQLCB_CONFIRM_SPACEPAD = 8, VXSQLCB_CONFIRM_NULLTERM = 9,
  VXSQLCB_CONFIRM_PUTPAD = 10, VXSQLCB_CONFIRM_NOPUTPAD = 11, VXSQLCB_CONFIRM_SKPHIDFLD = 12,
  VXSQLCB_CONFIRM_SKPHFLDIDX = 13, VXSQLCB_RETURN_SYMTBLNAME = 14, VXSQLCB_ELAB_IDX = 15,
  VXSQLCB_PROMOTE_UINT = 16, VXSQLCB_RETURN_PRIIDXNAME = 17, VXSQLCB_RETURN_TBLUID = 18,
  VXSQLCB_STRING_PARTSEG = 19, VXSQLCB_FORCE_PADDING = 20, VXSQLCB_RETURN_MAXFLDLEN = 21,
  VXSQLCB_RETURN_IDXMETHOD = 22, VXSQLCB_CONFIRM_NONCONVIDS = 23, VXSQLCB_GRANT_PUBLIC = 24,
  VXSQLCB_CONFIRM_PRIIDX = 25, VXSQLCB_RETURN_TBLPREFIX = 26,
  VXSQLCB_CONFIRM_MAXIDXENTRIES = 27, VXSQLCB_PROMOTE_UINT_CHECK = 28,
  VXSQLCB_GRANT_PUBLIC_RO = 29, VXSQLCB_CONFIRM_MAXKEYSEG = 30, VXSQLCB_CONFIRM_MAXIDX = 31,
  VXSQLCB_CONFIRM_INDEXTRUNC = 32, VXSQLCB_RETURN_TBLORIGIN = 33,
  VXSQLCB_CONFIRM_SKPREGFLD = 34, VXSQLCB_CONFIRM_KEEPEXTRAS = 35,
  VXSQLCB_CONFIRM_NULKEY_IMP = 36
} VXSQLCB_MODE;

/* Bits describing the library build (vxdbGetLibType). */
typedef enum {
  VXLIB_SINGLE = 1, VXLIB_MUSER = 2, VXLIB_CLIENT = 4, VXLIB_LOCLIB = 8, VXLIB_SERVER = 16,
  VXLIB_THREA = 32, VXLIB_TRAN = 64, VXLIB_HUGE = 128
} VXLIB_TYPE;

/* A callback of the table of 27: the handle of the object concerned. */
typedef VXDBRET (*VXDB_CALLBACK_FUNC)(VXHANDLE handle);
/* The SQL message callback: mode (VXSQLCB_MODE), message, default answer,
 * extra data; returns the answer. The extended form takes a context. */
typedef int32_t (*VXDB_SQLCALLBACK)(int32_t mode, const char *message, int32_t defans,
                                    void *extra);
typedef int32_t (*VXDB_SQLCALLBACKXTD)(void *context, int32_t mode, const char *message,
                                       int32_t defans, void *extra);
/* The entries of an SQL callback set: register, unregister (handle,
 * settings file) and the loaded entry (type, table). */
typedef VXDBRET (*VXDB_SQLSETCALLBACK)(VXHANDLE handle, const char *inifile);
typedef VXDBRET (*VXDB_SQLCALLBACKLOADED)(int32_t type, void *table);

/* Handles and the last error. The lookups return the owner of one kind
 * (null when none) and make its session's instance current. */
VXHANDLE vxdbGetSessionHandle(VXHANDLE handle);
VXHANDLE vxdbGetDatabaseHandle(VXHANDLE handle);
VXHANDLE vxdbGetTableHandle(VXHANDLE handle);
VXHANDLE vxdbGetFieldHandle(VXHANDLE handle);
VXHANDLE vxdbGetIndexHandle(VXHANDLE handle);
VXHANDLE vxdbGetSegmentHandle(VXHANDLE handle);
VXHANDLE vxdbGetResultSetHandle(VXHANDLE handle);
VXHANDLE vxdbGetResultSetCriHandle(VXHANDLE handle);
VXHANDLE vxdbGetFTIHandle(VXHANDLE handle);
VXHANDLE vxdbGetFTIDictHandle(VXHANDLE handle);
/* 3505 to 3511, 3513, 3514; 0 for anything else. */
int32_t vxdbGetHandleType(VXHANDLE handle);
/* 3505 to 3510; 0 for anything else. */
int32_t _vxdbGetHandleId(VXHANDLE handle);
VXDBRET vxdbGetError(VXHANDLE handle);
VXDBRET vxdbSetError(VXHANDLE handle, VXDBRET code);
VXDBRET vxdbClearError(VXHANDLE handle);
VXDBRET vxdbSetUserTag(VXHANDLE handle, void *tag);
VXDBRET vxdbGetUserTag(VXHANDLE handle, void **tag);
VXDBRET vxdbSetLocalTag(VXHANDLE handle, void *tag);
void *vxdbGetLocalTag(VXHANDLE handle);

/* Session life. A session is released with vxdbFreeSession, which logs it
 * off when needed; status (may be null) gets the allocation's result. */
VXHANDLE vxdbAllocSession(VXSESSION_TYPE type);
VXHANDLE vxdbAllocSessionXtd(VXSESSION_TYPE type, VXDBRET *status);
VXDBRET vxdbFreeSession(VXHANDLE handle);
/* Null texts keep the session's server and user; a null password is sent
 * as an empty one and is never kept. */
VXDBRET vxdbLogon(VXHANDLE handle, const char *server, const char *user, const char *password);
VXDBRET vxdbLogout(VXHANDLE handle);
VXDBRET vxdbCreateSession(VXHANDLE handle, const char *server, const char *user,
                          const char *password);
/* source: a session (VXATTACH_SESSION), an instance id text
 * (VXATTACH_VEXELID) or unused (VXATTACH_CURRENT). */
VXDBRET vxdbAttachSession(VXHANDLE handle, void *source, VXATTACH_MODE mode, int32_t tranActive);
VXDBRET vxdbDetachSession(VXHANDLE handle);
VXATTACH_MODE vxdbGetAttachMode(VXHANDLE handle);
int32_t vxdbIsActiveSession(VXHANDLE handle);
VXDBRET vxdbSwitchInstance(VXHANDLE handle);

/* Transactions, locks and save points. */
VXDBRET vxdbBegin(VXHANDLE handle);
VXDBRET vxdbCommit(VXHANDLE handle);
VXDBRET vxdbAbort(VXHANDLE handle);
VXDBRET vxdbPrepareCommit(VXHANDLE handle);
int32_t vxdbIsTransActive(VXHANDLE handle);
/* The save point's number; 0 on failure (the error is kept). */
int32_t vxdbSetSavePoint(VXHANDLE handle);
int32_t vxdbSetSingleSavePoint(VXHANDLE handle);
/* n 0: the most recent save point. */
VXDBRET vxdbRestoreSavePoint(VXHANDLE handle, int32_t n);
VXDBRET vxdbClearSavePoint(VXHANDLE handle);
VXDBRET vxdbLock(VXHANDLE handle, VXLOCK_MODE mode);
VXDBRET vxdbUnlock(VXHANDLE handle);
/* The engine's lock mode in the session's terms; -1 for one without. */
VXLOCK_MODE vxdbGetLockMode(VXHANDLE handle);
int32_t vxdbIsLockActive(VXHANDLE handle);
VXDBRET vxdbSetKeepLock(VXHANDLE handle, VXKEEP_MODE mode);
VXKEEP_MODE vxdbGetKeepLock(VXHANDLE handle);
VXDBRET vxdbSetTransactionMode(VXHANDLE handle, int32_t mode);
int32_t vxdbGetTransactionMode(VXHANDLE handle);
VXDBRET vxdbSetTransactionIsolation(VXHANDLE handle, VXTRANISO level);
VXTRANISO vxdbGetTransactionIsolation(VXHANDLE handle);
int32_t vxdbGetOperationState(VXHANDLE handle);
VXDBRET vxdbSetOperationState(VXHANDLE handle, int32_t bits, int32_t state);
int32_t vxdbGetAutoCommit(VXHANDLE handle);
VXDBRET vxdbSetAutoCommit(VXHANDLE handle, int32_t flag);

/* Callbacks and the SQL callback library. */
VXDBRET vxdbSetCallback(VXHANDLE handle, VXDB_CALLBACK_TYPE kind, VXDB_CALLBACK_FUNC func);
VXDB_CALLBACK_FUNC vxdbGetCallback(VXHANDLE handle, VXDB_CALLBACK_TYPE kind);
VXDBRET vxdbClearCallback(VXHANDLE handle, VXDB_CALLBACK_TYPE kind);
VXDBRET vxdbClearAllCallback(VXHANDLE handle);
VXDBRET vxdbSetSqlCallBack(VXHANDLE handle, VXDB_SQLCALLBACK func);
/* The library is kept loaded until vxdbUnLoadCallbackLib; freeing the
 * session leaves it loaded. */
VXDBRET vxdbLoadCallbackLib(VXHANDLE handle, const char *libname, const char *inifile,
                            int32_t registerFlag);
VXDBRET vxdbUnLoadCallbackLib(VXHANDLE handle, int32_t unregonly);
/* The session's forwarder of the SQL link's messages: the session's
 * simple callback's answer, or defans without one. */
int32_t _vxdbSQLcallbackXtd(void *context, int32_t mode, const char *message, int32_t defans,
                            void *extra);
/* The SQL callback set built into this library. */
VXDBRET vxsqlSetCallback(VXHANDLE handle, const char *inifile);
VXDBRET vxsqlEndCallback(VXHANDLE handle, const char *inifile);

/* Session properties. */
VXDBRET vxdbSetSessionParams(VXHANDLE handle, VXSESSION_PARAM param, int32_t value);
int32_t vxdbGetSessionParams(VXHANDLE handle, VXSESSION_PARAM param);
VXDBRET vxdbSetSessionSSLParams(VXHANDLE handle, VXSESSIONSSL_PARAM param, const char *value);
VXDBRET vxdbSetSSL(VXHANDLE handle, int32_t flag);
int32_t vxdbIsSSLActive(VXHANDLE handle);
VXDBRET vxdbSetSessionPath(VXHANDLE handle, const char *path);
VXDBRET vxdbGetSessionPath(VXHANDLE handle, char *buffer, int32_t size);
VXDBRET vxdbSetPathPrefix(VXHANDLE handle, const char *prefix);
VXDBRET vxdbClearPathPrefix(VXHANDLE handle);
/* The session's text (not a copy), or null. */
const char *vxdbGetPathPrefix(VXHANDLE handle);
VXDBRET vxdbSetDefFloatFormat(VXHANDLE handle, const char *format);
const char *vxdbGetDefFloatFormat(VXHANDLE handle);
VXDBRET vxdbSetLogonOnly(VXHANDLE handle, int32_t flag);
int32_t vxdbGetLogonOnly(VXHANDLE handle);
VXDBRET vxdbSetSessionType(VXHANDLE handle, VXSESSION_TYPE type);
VXSESSION_TYPE vxdbGetSessionType(VXHANDLE handle);
VXDBRET vxdbSetSessionExclusive(VXHANDLE handle, int32_t flag);
int32_t vxdbIsSessionExclusive(VXHANDLE handle);
VXDBRET vxdbSetDictInSuperfile(VXHANDLE handle, int32_t flag);
VXDBRET vxdbSetDictTranMode(VXHANDLE handle, int32_t mode);
/* The session's texts (not copies), or null. */
const char *vxdbGetServerName(VXHANDLE handle);
const char *vxdbGetUserLogonName(VXHANDLE handle);
/* Always null: the password is never kept. */
const char *vxdbGetUserPassword(VXHANDLE handle);
int32_t vxdbGetDatabaseCount(VXHANDLE handle);
int32_t vxdbIsSQLServer(VXHANDLE handle);

/* Server information and engine options. */
int32_t vxdbGetSystemConfig(VXHANDLE handle, int32_t index);
VXDBRET vxdbGetMaxConnections(VXHANDLE handle, int32_t *count);
VXDBRET vxdbGetProductName(VXHANDLE handle, char *buffer, int32_t size);
VXDBRET vxdbGetProductVersion(VXHANDLE handle, char *buffer, int32_t size);
VXDATETIME vxdbServerDateTime(VXHANDLE handle);
int32_t vxdbIsPrimaryServer(VXHANDLE handle);
int32_t vxdbGetSessionId(VXHANDLE handle);
VXDBRET vxdbSetCurrentNodeName(VXHANDLE handle, const char *name);
int32_t vxdbGetFailOverState(VXHANDLE handle);
void vxdbResetFailOverState(VXHANDLE handle);
int32_t vxdbGetVexelOWNER(void);
void vxdbSetVexelOWNER(int32_t owner);
VXDBRET vxdbSETENCRYPT(VXHANDLE handle, const char *mod, const char *key, int32_t keylen);
VXDBRET vxdbSetCommProtocolOption(VXHANDLE handle, int32_t option, const char *value);
VXDBRET vxdbSetClientLibraryOption(VXHANDLE handle, int32_t option, const char *value);
VXLIB_TYPE vxdbGetLibType(VXHANDLE handle);

/* What only an embedded engine has: VXDBRET_NOTSUPPORTED here. */
VXDBRET vxdbSetLocalDirectory(VXHANDLE handle, const char *path);
VXDBRET vxdbSetConfigurationFile(VXHANDLE handle, const char *path);
VXDBRET vxdbSETENCRYPTParam(VXHANDLE handle, const char *param);
VXDBRET vxdbSyncTransactionState(VXHANDLE handle);
VXDBRET vxdbBeginImpersonation(VXHANDLE handle, int32_t taskid);
VXDBRET vxdbEndImpersonation(VXHANDLE handle);
VXDBRET vxdbSetLogPath(VXHANDLE handle, const char *path);
VXDBRET vxdbSetStatusLogPath(VXHANDLE handle, const char *path);
VXDBRET vxdbSetTempPath(VXHANDLE handle, const char *path);
void *vxdbStartDatabaseEngine(const char *config);
void vxdbStopDatabaseEngine(void *engine);
int32_t vxdbAcquireSessionId(VXHANDLE handle);
void vxdbReleaseSessionId(VXHANDLE handle, int32_t id);
void vxdbSetSessionId(VXHANDLE handle, int32_t id);

/* Internal names the SQL link reads too: the display name of a field
 * type (null for an unknown code), the session's path separator, the
 * server's 256 configuration words (non-zero on failure), a file name's
 * extension. */
const char *_vxdbFieldTypeName(int32_t ftype);
char _vxdbGetPathSeparator(VXHANDLE hSession);
VXDBRET _vxdbSYSCFG(void *bufptr);
VXDBRET _vxdb_GetFileExt(char *FileName, char *pExt, int32_t ExtSize, char path_sep);

#ifdef __cplusplus
}
#endif
#endif
