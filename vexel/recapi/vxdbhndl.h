/* The record API's handle blocks and internal services. The blocks are
 * plain C structures because the SQL link and the class layer read some
 * of their fields directly; each begins with its 16-bit kind. The
 * internal services (the allocator aside, which is in vexel/vxdbval.h)
 * are the ones every record-API unit stands on: handle lookup, names of
 * files and types, drop lists, child links, and the wrappers through
 * which the record API reaches the engine. */
#ifndef VEXEL_RECAPI_VXDBHNDL_H
#define VEXEL_RECAPI_VXDBHNDL_H

#include <stdint.h>
#include <stdio.h>

#include "vexel/vxasupres.h"
#include "vexel/vxdbdate.h"
#include "vexel/vxdbdbas.h"
#include "vexel/vxdbfiel.h"
#include "vexel/vxdbindx.h"
#include "vexel/vxdbrecd.h"
#include "vexel/vxdbsess.h"
#include "vexel/vxdbtabl.h"
#include "vexel/vxdbtdef.h"
#include "vexel/vxdbval.h"
#include "vexel/vxifil.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VXDB_CALLBACK_SLOTS 27

/* The session dictionary's block; it comes with the dictionaries. */
struct tagVXDBDICT;

/* The session block. Texts and lists are the block's own; "bool" fields
 * are 0 or 1 in an int. */
typedef struct tagVXDBSESSION {
  uint16_t handle_id; /* 3505 */
  int32_t is_active;  /* logged on or attached */
  char *server_name;
  char *user_name;
  char *session_path; /* directory of the session dictionary, or null */
  struct tagVXDBDICT *pDict;
  pVXDBLIST databases; /* connected databases, in order of connection */
  int32_t error_code;  /* last error: a VXDBRET or an engine error number */
  int32_t tran_pending;
  int32_t bufs, fils, sect, dbufs, userprof; /* logon parameters */
  VXDATE_TYPE defdate;
  VXTIME_TYPE deftime;
  char *deffloat;       /* null: "%g" */
  char *vexelid;        /* the engine instance's name: the block's address, "%p" */
  int32_t vexelid_size; /* capacity of vexelid */
  int32_t logon_only;
  int32_t srvinternal;
  void *usertag;
  pVXDBLIST droplist; /* tagVXDBDROP entries */
  int16_t setid;
  int32_t tpidrop;
  int16_t lockmode; /* VXLOCK_MODE as last set */
  VXTRANISO isolevel;
  VXSESSION_TYPE sess_type; /* 0 to 3 */
  VXDB_SQLCALLBACK SQLcallback;
  VXDB_SQLCALLBACKXTD SQLcallbackXtd;
  void *SQLcallbackCtx;
  int32_t isSQL;
  pVXDBLIST children; /* databases and tables allocated on the session */
  VXKEEP_MODE keepmode;
  char *path_prefix;
  VXDB_CALLBACK_FUNC callback[VXDB_CALLBACK_SLOTS];
  void *localTag;
  VXDB_SQLSETCALLBACK RegisterSDK, UnRegisterSDK;
  VXDB_SQLCALLBACKLOADED SDKLoaded;
  void *hLib;
  int32_t RegisteredSDK;
  pVXDBLIST alterlist;
  void *(*onAlloc)(int32_t size);
  void *(*onFree)(void *ptr);
  uint32_t (*onAlign)(int32_t alignment, int32_t fkind, uintptr_t fadr);
  int32_t exclusive;
  int32_t tranmode; /* VXBEGIN_MODE bits */
  int32_t setops_flag;
  int32_t setops_mode;
  VXATTACH_MODE attached;
  int32_t dbdict_tranmode;
  int16_t _batch_count;
  pVXDBLIST batch_numbers; /* released batch numbers, stored as pointer-sized integers */
  char path_sep;           /* 0 until asked of the server */
  char *ssl_cert, *ssl_debug;
  int32_t ssl;
  int32_t dbdict_super;
  char *logpath, *statuspath, *tmppath; /* an embedded engine's; always null */
  char *dictname;                       /* null: "vxdbdict" */
} VXDBSESSION, *pVXDBSESSION;

/* One file of the drop list: removed inside the open transaction, closed
 * again when it aborts. */
typedef struct tagVXDBDROP {
  int32_t datno;
  char *fname;
  int32_t isindex;
} VXDBDROP, *pVXDBDROP;

typedef struct tagVXDBDBUG {
  FILE *stream;
} VXDBDBUG, *pVXDBDBUG;

typedef enum { VXDB_RECORD_BUFFER = 1, UNDEF_POINTER = 2 } VXDB_ALLOC_TYPE;

typedef struct tagTIMESPEC {
  int64_t tv_sec;
  int64_t tv_nsec;
} VXTIMESPEC;


/* Move directions of the navigation wrappers. */
#define VXDB_MOVE_FIRST 1
#define VXDB_MOVE_LAST 2
#define VXDB_MOVE_NEXT 3
#define VXDB_MOVE_PREV 4

typedef int64_t VXOFFSET;

/* Memory (the rest of the allocator is in vexel/vxdbval.h). */
void *_vxdb_alloc_ex(int32_t size, int32_t count, VXDB_ALLOC_TYPE type);
void *_vxdb_free_ex(void *ptr, VXDB_ALLOC_TYPE type);
int16_t *_vxdb_wstralloc(int32_t size);

/* Clock. Local and UTC parts of a time (the year in full, the month 1 to
 * 12; null outputs skipped); VXDBRET_INVTIME when the conversion fails. */
VXDBRET _vxdbSysTime(int32_t *pYear, int32_t *pMonth, int32_t *pDay, int32_t *pHour,
                     int32_t *pMinute, int32_t *pSecond);
VXDBRET _vxdbUTCTime(int64_t time, int32_t *pYear, int32_t *pMonth, int32_t *pDay,
                     int32_t *pHour, int32_t *pMinute, int32_t *pSecond);
int32_t _vxdbUnixTime(VXTIMESPEC *tp);

/* Strings and bits (bit n in byte n / 8, least significant first). */
char *_vxdb_strlastchar(char *str);
char *_vxdb_strrev(char *str);
int32_t _vxdb_lastdelimiter(const char *str, char delimiter);
void _vxdbFlipBit(unsigned char *pArray, int32_t BitNumber, int32_t flag);
void _vxdbSetBit(unsigned char *pArray, int32_t BitNumber);
void _vxdbClearBit(unsigned char *pArray, int32_t BitNumber);
int32_t _vxdbTestBit(const unsigned char *pArray, int32_t BitNumber);

/* File names (vxdbfile.cpp). Sizes count the terminator. The extractors
 * change the caller's text only while they work (it must be writable)
 * and clear their output first. */
#define VXDB_MAXPATH 385
/* A new buffer (VXDB_MAXPATH + 1 bytes; release with _vxdb_free) holding
 * Path, the separator where one is wanted, and Name; null when it does
 * not fit or memory is short. */
char *_vxdb_MakeFilePath(const char *Path, const char *Name, char path_sep);
void _vxdbFileNameOnly(char *Name);
VXDBRET _vxdb_GetFilePath(char *FileName, char *pPath, int32_t PathSize, char path_sep);
VXDBRET _vxdb_GetFileNameXtd(char *FileName, char *pName, int32_t NameSize, char path_sep,
                             const char *ext);
VXDBRET _vxdb_GetFileName(char *FileName, char *pName, int32_t NameSize, char path_sep);
VXDBRET _vxdb_GetMirrorFileName(char *FileName, char *pName, int32_t NameSize, char path_sep);
VXDBRET _vxdb_FullPath(char *Path, int32_t PathSize);
VXDBRET _vxdbFileExist(const char *Path, const char *Name, const char *Ext, char path_sep);
/* outpath holds VXDB_MAXPATH + 1 bytes; a longer result is
 * VXDBRET_TOOBIG and nothing is written. */
VXDBRET _vxdbFixPathPrefix(VXHANDLE Handle, const char *inpath, char *outpath);

/* Names. */
int32_t _vxdbIsReservedName(const char *Name);

/* Drop list. */
VXDBRET _vxdbAddDropList(VXHANDLE Handle, int32_t datno, const char *fname, int32_t isindex);
VXDBRET _vxdbDelDropList(VXHANDLE Handle, int32_t datno, const char *fname);
VXDBRET _vxdbClearDropList(VXHANDLE Handle);
VXDBRET _vxdbAbortDropList(VXHANDLE Handle);

/* Child links. */
VXDBRET _vxdbLinkChild(VXHANDLE child);
VXDBRET _vxdbUnlinkChild(VXHANDLE child);
VXDBRET _vxdbUnlinkChildren(VXHANDLE parent, int32_t handle_id);
VXDBRET _vxdbDeactivateChildren(VXHANDLE parent);

/* Debug file: appended to ("vxdbdbug.txt" for a null name). */
VXDBRET _vxdbStartDebug(pVXDBDBUG hDebug, const char *fileName);
VXDBRET _vxdbEndDebug(pVXDBDBUG hDebug);

/* Handle lookup: the owner of kind HandleId, null when none; the owning
 * session's instance is made current, a failed switch kept as the
 * session's error (and null returned). */
VXHANDLE _vxdbSelectHandle(VXHANDLE Handle, int32_t HandleId);

/* Sessions (vxdbsess.cpp). */
VXDBRET _vxdbResetSession(pVXDBSESSION session);
VXDBRET _vxdbSetVexelID(pVXDBSESSION session, const char *id);
VXDBRET _LOGON(pVXDBSESSION session, const char *server, const char *user, const char *password);
VXDBRET _LOGOFF(pVXDBSESSION session);
/* Batch numbers of record batches. */
int16_t _vxdbAvalilableBatchNo(pVXDBSESSION session);
void _vxdbReleaseBatchNo(pVXDBSESSION session, int16_t number);

/* Engine instances: a null name gives 0 without an engine call. */
VXDBRET _vxdbREGVEXEL(const char *regid);
VXDBRET _vxdbUNRVEXEL(const char *regid);
VXDBRET _vxdbSWTVEXEL(const char *regid);
const char *_vxdbWCHVEXEL(void);

/* Plain wrappers: the engine call of the same name, its 16-bit result
 * widened with its sign. */
VXDBRET _vxdbCLRFIL(int32_t datno);
VXDBRET _vxdbCLIFIL(void *ifil);
VXDBRET _vxdbDELRFIL(int32_t datno);
VXDBRET _vxdbRENIFIL(void *ifilptr);
VXDBRET _vxdbLKISAM(int32_t mode);
VXDBRET _vxdbCLSICON(int32_t context);
VXDBRET _vxdbCHGICON(int32_t context);
VXDBRET _vxdbFRESET(void);
VXDBRET _vxdbFRESETN(int32_t setnum);
VXDBRET _vxdbDELREC(int32_t datno);
VXDBRET _vxdbDELVREC(int32_t datno);
VXDBRET _vxdbCLSFIL(int32_t datno);
VXDBRET _vxdbDELFIL(int32_t datno);
VXDBRET _vxdbSETCBRBL(void *funcptr, int32_t step);
VXDBRET _vxdbADDRES(int32_t datno, void *resptr, int32_t varlen);
VXDBRET _vxdbUPDRES(int32_t datno, void *buffer, int32_t bufsize);
VXDBRET _vxdbDELRES(int32_t datno, void *buffer);
VXDBRET _vxdbDROPIDX(int32_t idxno);
VXDBRET _vxdbSETFLTR(int32_t datno, const char *condexpr);
VXDBRET _vxdbSETFLTRN(int32_t datno, uint16_t fltnum, uint16_t fltopts, const char *condexpr);
VXDBRET _vxdbSETFLTRX(int32_t datno, void *expr);
int32_t _vxdbESTKEY(int32_t keyno, void *key1, void *key2);
VXDBRET _vxdbGETNAM(int32_t filno, char *buffer, int32_t buflen, int32_t mode);
VXDBRET _vxdbBATSETX(int32_t filno, void *request, void *bufptr, int32_t bufsiz, uint32_t mode);
VXDBRET _vxdbFREBATN(int32_t batchnum);
VXDBRET _vxdbCHGBAT(int32_t batchnum);
VXDBRET _vxdbREDVREC(int32_t datno, void *recbuf, int32_t recsize);
VXDBRET _vxdbGETXCREBLK(int32_t datno, void *xcreblk);
VXDBRET _vxdbTRANISO(int32_t isolevel);
VXDBRET _vxdbAGGRLOCK(int32_t datno);

/* Wrappers that report the file at which an error arose in errfil (when
 * given): the instance's ISAM error file, -1 without an instance. */
VXDBRET _vxdbADDREC(int32_t datno, void *recbuf, int32_t *errfil);
VXDBRET _vxdbADDVREC(int32_t datno, void *recbuf, int32_t reclen, int32_t *errfil);
VXDBRET _vxdbRWTREC(int32_t datno, void *recbuf, int32_t *errfil);
VXDBRET _vxdbRWTVREC(int32_t datno, void *recbuf, int32_t reclen, int32_t *errfil);
VXDBRET _vxdbRWTPREC(int32_t datno, void *recptr, int32_t varlen, int32_t *errfil);

/* 64-bit positions in (high word set first). */
VXDBRET _vxdbSETCURI(int32_t datno, VXOFFSET offset, void *recbuf, int32_t reclen);
VXDBRET _vxdbREDIREC(int32_t datno, VXOFFSET offset, void *recbuf);
VXDBRET _vxdbREDIVREC(int32_t datno, VXOFFSET offset, void *recbuf, int32_t *pLen);
VXDBRET _vxdbLOKREC(int32_t datno, int32_t mode, VXOFFSET recbyt);

/* Values turned into out-parameters (stored only on success). */
VXDBRET _vxdbGETFIL(int32_t datno, int32_t mode, int32_t *pInfo);
VXDBRET _vxdbOPNICON(int32_t datno, int32_t *pContext);
VXDBRET _vxdbGETCURP(int32_t datno, VXOFFSET *pOffset);
VXDBRET _vxdbGETVLEN(int32_t datno, int32_t *pLen);
VXDBRET _vxdbAVLFILNBR(int32_t numfils, int32_t *pDatno);
VXDBRET _vxdbTFRMKEY(int32_t keyno, void *target);
VXDBRET _vxdbGETRES(int32_t datno, void *resptr, void *buffer, int32_t bufsize, int32_t resmode);
VXDBRET _vxdbREADRES(int32_t datno, void *resptr, void *resbuf, int32_t buflen, int32_t mode,
                     VXOFFSET *pOffset);
VXDBRET _vxdbfrmkey(int32_t idxno, void *recbuf, void *key, int32_t pntr, int32_t datlen);
VXDBRET _vxdbFRCKEY(int32_t keyno, void *keyptr, int32_t percent, VXOFFSET *recbyt);
VXDBRET _vxdbIDXENT(int32_t idxno, int32_t *pCount);
VXDBRET _vxdbGetNumberOfIndexEntries(int32_t idxno, int64_t *pCount);
VXDBRET _vxdbGetNumberOfRecords(int32_t filnum, int32_t IsVarLen, int64_t *pCount);
VXDBRET _vxdbSETOPS(int32_t mode, int32_t status, int32_t *state);

/* File-mode inquiries. */
int32_t _vxdbISHUGEFILE(int32_t datno);
int32_t _vxdbPartKeyNo(int32_t datno);
void _vxdbGetFLMOD3(int32_t datno, int32_t *compressed, int32_t *fixed, int32_t *noflush,
                    int32_t *flexrec);

/* The record schema in its three forms, in a new block (release with
 * _vxdb_free); the size to pSize when given. */
VXDBRET _vxdbGETDODA(int32_t datno, void **ppDoda, int32_t *pSize);
VXDBRET _vxdbGETSCHEMA(int32_t datno, void **ppSchema, int32_t *pSize);
VXDBRET _vxdbGETSCHEMANAMES(int32_t datno, void **Names, int32_t *pSize);

/* Key and key-set navigation: 0, or 101 when no key lies that way, or the
 * engine's error (-1 without an instance). */
VXDBRET _vxdbMOVKEY(int32_t datno, int32_t idxno, VXOFFSET *pOffset, void *pKeyval,
                    int32_t keylen, int32_t Direction);
VXDBRET _vxdbFINDKEY(int32_t datno, int32_t idxno, void *target, void *keyval, int32_t keylen,
                     VXOFFSET *pOffset, VXFIND_MODE FindMode);
VXDBRET _vxdbMOVSET(int32_t datno, int32_t idxno, void *target, void *recbuf, int32_t siglen,
                    VXOFFSET *pOffset, int32_t Direction, int32_t *pLen);
/* Through the records of the active full-text search; the position is
 * read when pOffset is given. */
VXDBRET _vxdbMOVFTS(int32_t datno, void *recbuf, VXOFFSET *pOffset, int32_t Direction, int32_t *pLen);
/* The lock the caller holds on a record, as a VXLOCK_MODE. */
VXLOCK_MODE _vxdbGETLOK(int32_t datno, VXOFFSET recbyt);

/* ---- Table definitions: tables, fields, indexes, segments, full-text
 * indexes. Fields in the order the SQL link and the class layer read
 * them. */

/* One slot of a table's pool of ISAM contexts, and the pool. */
typedef struct tagVXDBICTX {
  int32_t ctx;   /* engine context number, -1 when none is open */
  int32_t count; /* record handles sharing the slot */
} VXDBICTX, *pVXDBICTX;

typedef struct tagVXDBICON {
  pVXDBICTX list;
  int32_t size; /* slots (32 at first) */
  int32_t count;
  int32_t current;
} VXDBICON, *pVXDBICON;

/* A superfile: one engine file holding several members (its calls come
 * with the files' unit; tables read its number and kind). */
typedef struct tagVXDBSUPER {
  char *name;
  int32_t datno; /* -1 while closed */
  int32_t isexcl;
  VXHANDLE Handle;
  VXDB_TABLE_TYPE mode;
  int32_t dict_tranmode;
  int32_t filmod;
} VXDBSUPER, *pVXDBSUPER;

/* A multi-record-type table's description. */
/* (MRT_IDX_METHOD is public, in vxdbtdef.h.) */
typedef struct tagVXDBMRTTABLE {
  char *VTableName;
  ConvMap *schema0;
  void *names0;
  char *MRTfltr;
  void *MRTfilter_tree; /* compiled filter (an expression tree) */
  int32_t defidx;
  void *min, *max;
  int32_t minlen, maxlen;
  MRT_IDX_METHOD method;
  uint32_t parentID;
} VXDBMRTTABLE, *pVXDBMRTTABLE;

typedef struct tagVXDBTABLE {
  uint16_t handle_id; /* 3507 */
  pVXDBSESSION pSession;
  void *pDatabase; /* the database block, or null for a session table */
  int32_t is_active;
  char *logical_name;
  char *physical_name;
  char *path;
  char *fext; /* " ": no extension */
  char *iext;
  char *password;
  char *groupid;
  int32_t permmask;
  pVXDBLIST indices; /* without the hidden indexes */
  pVXDBLIST fields;  /* without the hidden fields */
  int32_t datno;
  int32_t create_mode;
  int32_t open_mode;
  int32_t dxtdsiz, ixtdsiz;
  int32_t fdxtdsiz, fixtdsiz;
  IFIL *ifilptr;
  int32_t ifil_size; /* 0: built piece by piece; else one block */
  DATOBJ *dodaptr;
  int32_t doda_size;
  ConvMap *schemaptr;
  int32_t schema_size;
  pVXDBICON context;
  int32_t fixreclen;
  int32_t dodacount;
  int32_t isvarlen;
  int32_t version;
  uint32_t uid;
  void *objptr;
  pVXDBLIST records;
  int32_t has_nulfield;
  pVXDBSUPER hSuper; /* not owned */
  int32_t noresfld;
  void *usertag;
  VXSTATE state;
  int32_t dirty;
  int32_t has_recbyt, recbyt_ix;
  int32_t has_rowid, rowid_ix, rowid_fld;
  int32_t indexcount;
  char padchar, dlmchar;
  char *filterexpr;
  int32_t filtered;
  int32_t has_delfield;
  char *mirror_name, *mirror_path;
  int32_t temp_flag, temp_mode;
  pVXDBLIST alterlist;
  VXDB_TABLE_TYPE table_type;
  VXDB_CALLBACK_FUNC callback[VXDB_CALLBACK_SLOTS];
  void *localTag;
  int32_t rebuild_perc;
  VXDBRET doda_ret;
  int32_t alter_action;
  int16_t alter_time; /* 3 outside alter table */
  int32_t defcount;
  char *owner;
  uint32_t VTableNumber;
  VTABLE_TYPE VTableType;
  void *pVTable;
  struct tagVXDBINDEX *prtidx; /* not owned */
  int32_t callparm;
  uint16_t prtmaxmbr;
  int32_t prtbase;
  char *identity_fld;
  int64_t identity_seed, identity_incr;
  pVXDBLIST expr_list;
  void *cndx_names;
  char *index_basename;
  pVXDBLIST temp_indices;
  pVXDBLIST resultSetList;
  uint32_t field_alignment;
  EXT_INFO ext_hint;
  pVXDBLIST vfields;
  vxdbVClearFunc vclear;
  char *partdesc, *prtrule;
  int32_t prt_changed;
  pVXDBLIST FTIs;
  int32_t fldCheck;
  struct tagVXDBINDEX *rowididx, *recbytidx;
  uint16_t dict_mark;
  XCREblk *datxcre, *idxxcre;
} VXDBTABLE, *pVXDBTABLE;

typedef struct tagVXDBRESOURCE {
  uint16_t handle_id; /* 3512 */
  VXHANDLE hTable;
  uint32_t type;
  uint32_t number;
  char *name;
  int32_t size;
  void *data;
  int32_t locked;
  VXOFFSET recbyt;
} VXDBRESOURCE, *pVXDBRESOURCE;

typedef struct tagVXDBFIELDATTR {
  FIELD_ATTR_INFO type;
  void *value; /* the string encoding's text is owned */
} VXDBFIELDATTR, *pVXDBFIELDATTR;

typedef struct tagVXDBFIELD {
  uint16_t handle_id; /* 3510 */
  pVXDBTABLE pTable;
  char *name;
  DATOBJ *dodaptr;
  VXDBTYPE ftype;
  int32_t flen;
  uint32_t flags;
  int32_t fldno;
  pVXDBLIST pSegments;
  void *usertag;
  int32_t nonull;
  uint16_t fprec;
  int16_t fscale;
  char *defvalue; /* deflength bytes and a terminator */
  int32_t deflength;
  VXDEF_TYPE defflag;
  VXDATE_TYPE defdate;
  VXTIME_TYPE deftime;
  VXDB_BINARY_FLAG binflag;
  vxdbFldCallbackFunc callback[VXDB_FIELD_LAST_CALLBACK];
  void *virt_info;
  uint32_t namehash; /* 0: not computed */
  unsigned char autosystime;
  pVXDBLIST attributes;
} VXDBFIELD, *pVXDBFIELD;

typedef struct tagVXDBINDEX {
  uint16_t handle_id; /* 3509 */
  pVXDBTABLE pTable;
  pVXDBLIST segments;
  IIDX *idxptr;
  int32_t key_length;
  VXDBKEY key_type;
  int32_t emptchar;
  int32_t allow_duplicates, nullflag;
  int32_t is_temporary; /* -1 not yet known */
  char *ridxnam, *aidxnam;
  COUNT *altseq;
  unsigned char *pvbyte;
  int32_t idxno;
  uint32_t flags;
  void *usertag;
  uint32_t uid;
  int32_t distinct_count;
  int32_t cndx_set; /* -1 not yet known */
  char *cndxExpr;
} VXDBINDEX, *pVXDBINDEX;

/* The field of a row-id segment. */
#define VXDB_ROWID_SEGFIELD ((pVXDBFIELD)(uintptr_t)1)

typedef struct tagVXDBISEG {
  uint16_t handle_id; /* 3511 */
  pVXDBINDEX pIndex;
  pVXDBFIELD field; /* null: an offset segment; VXDB_ROWID_SEGFIELD: the row id */
  ISEG *isegptr;
  int32_t offset, length;
  VXSEG_MODE mode;
  uint32_t flags;
  void *usertag;
  keysegdef kseg;
  int32_t kseg_used; /* -1 not yet known */
  int32_t kseg_changed;
  char *kseg_long_desc;
} VXDBISEG, *pVXDBISEG;

typedef struct tagVXDBFTIFLD {
  char *fldname;
  int32_t mode; /* 1, 2 or 4 */
} VXDBFTIFLD, *pVXDBFTIFLD;

typedef struct tagVXDBFTIDICT {
  uint16_t handle_id; /* 3516 */
  pVXDBSESSION pSession;
  uint32_t flags; /* 0 fixed, 1 new, 2 changed */
  uint16_t tokensize;
  uint16_t tokenizer;
  char *tokenparam, *tokenparam2;
  char *stoplist;
  char *dictpath, *dictname;
  int32_t superfile;
} VXDBFTIDICT, *pVXDBFTIDICT;

typedef struct tagVXDBFTI {
  uint16_t handle_id; /* 3515 */
  pVXDBTABLE pTable;
  uint32_t flags; /* 1 new, 2 deleted, 4 changed */
  pVXDBLIST FTIfields;
  char *name;
  pVXDBFTIDICT dictionary;
  uint16_t options;
  uint32_t uid;
  char sfile; /* 0 to 2; 3 the table's superfile, fixed */
  char *resname;
  char *cndxExpr;
} VXDBFTI, *pVXDBFTI;

/* Tables (vxdbtabl.cpp). */
VXDBRET _vxdbInitTable(pVXDBTABLE pTable);
VXDBRET _vxdbCleanupTableHandle(pVXDBTABLE pTable);
void *_vxdbAllocVTablePtr(VTABLE_TYPE type);
void _vxdbFreeVTablePtr(void *pVT, VTABLE_TYPE type);
VXDBRET _vxdbGetTableDirectory(VXHANDLE Handle, const char *TableName, char *Path,
                               int32_t PathSize);
/* The pool of ISAM contexts. */
VXDBRET _vxdbIconAlloc(VXHANDLE Handle);
VXDBRET _vxdbIconFree(VXHANDLE Handle);

/* Fields (vxdbfiel.cpp). */
pVXDBFIELD _vxdbFindField(pVXDBTABLE pTable, const char *name);
void _vxdbFreeFieldList(pVXDBTABLE pTable);

/* Indexes (vxdbindx.cpp). */
pVXDBINDEX _vxdbGetIndex(VXHANDLE Handle, int32_t IndexNumber, int32_t internals);
VXHANDLE _vxdbPutIndex(VXHANDLE Handle, const char *name, VXDBKEY KeyType,
                       int32_t AllowDuplicates, int32_t NullFlag);
VXHANDLE _i_vxdbAddSegment(VXHANDLE Handle, VXHANDLE FieldHandle, VXSEG_MODE SegMode,
                           int32_t intcall);
VXDBRET _vxdbValidateSegment(VXSEG_MODE SegMode, VXDBTYPE ftype, int32_t flen, int32_t SchSeg);
int32_t _vxdbGetIndexikeytyp(VXHANDLE Handle);
void _vxdbFreeIndexList(pVXDBLIST list);
void _vxdbFreeFTIList(pVXDBLIST list);
/* The full-text parameter texts: new texts to release with _vxdb_free;
 * *rtext (null or a text of an earlier call) is released first. */
VXDBRET _vxdbCreateFTIDictResourceParam(pVXDBFTIDICT pFTID, char **rtext);
VXDBRET _vxdbCreateFTIAttribParam(pVXDBFTIDICT pFTID, char **rtext);
VXDBRET _vxdbCreateFTIResourceParam(pVXDBFTI pFTI, char **rtext);
/* Texts from the server: every length and count is checked against what
 * remains; a failure leaves nothing allocated. */
VXDBRET _vxdbParseFTIDictResourceParam(const char *params, pVXDBFTIDICT *pFTID_out,
                                       int32_t *fwd);
VXDBRET _vxdbParseFTIAttribParam(const char *params, int32_t *fwd);
VXDBRET _vxdbParseFTIResourceParam(pVXDBTABLE pTable, const char *datname, const char *params,
                                   int32_t calltm, pVXDBFTI *pFTI_out);
VXDBRET _vxdbUpdateNameInFTIParam(const char *params, const char *name, char **paramsout);
/* Full-text indexes in the engine (vxdbftix.cpp): created on the table's
 * open data file (Number -1: every one not deleted), read back from the
 * data file's callbacks into the table's list (which is emptied first),
 * removed (Number -1 or -2: all) with the table's files closed meanwhile. */
VXDBRET _vxdbCreateFTI(pVXDBTABLE pTable, int32_t Number, int32_t recreate);
VXDBRET _vxdbGetFTIResources(pVXDBTABLE pTable);
VXDBRET _vxdbRemoveFTI(pVXDBTABLE pTable, int32_t Number);

/* Table creation: the schema with the hidden fields and the file-set
 * definition with the hidden indexes (both the table's, released with
 * _vxdbFreeDoda and _vxdbIfilFree), the engine segment of a segment
 * handle, and the files made from them. */
int32_t _vxdbRecordMode(pVXDBTABLE pTable);
int32_t _vxdbCalculateSegmentLength(int32_t ftype, int32_t flen);
int32_t _vxdbIsegField(const DATOBJ *items, int32_t argc, const char *name);
int32_t _vxdbXCRExtdsiz(int32_t extension);
int32_t _vxdbAllocDoda(pVXDBTABLE pTable, int32_t IsCreate);
void _vxdbFreeDoda(pVXDBTABLE pTable);
int32_t _vxdbIfilDataMode(pVXDBTABLE pTable);
int32_t _vxdbIfilIndexMode(pVXDBTABLE pTable);
/* A new text (_vxdb_free) with the table's file name and mirror. */
char *_vxdbIfilName(pVXDBTABLE pTable);
VXDBRET _vxdbFillIseg(pVXDBTABLE pTable, pVXDBISEG pSegment, ISEG *pIseg);
int32_t _vxdbIfilAlloc(pVXDBTABLE pTable);
/* The files of table fName in fPath deleted (the data file named with
 * fExt, opened exclusively, deleted with its indexes). */
VXDBRET _vxdbUnlinkTable(pVXDBTABLE pTable, const char *fName, const char *fPath, const char *fExt,
                         const char *password);
void _vxdbIfilFree(pVXDBTABLE pTable);
VXDBRET _vxdbCREIFILX(pVXDBTABLE pTable);
/* Opening: the set by its data file's name (*pdatno its number;
 * datcount below 1: the engine picks), the stored definition in one new
 * block (*ppIfil, released with _vxdb_free), the index handles from it,
 * the whole open of a handle whose names are set. */
VXDBRET _vxdbOPNRFILX(VXHANDLE hTable, const char *filnam, int32_t filmod, const char *fileword,
                      const char *dext, int32_t *pdatno, int32_t datcount);
VXDBRET _vxdbGETIFIL(int32_t datno, IFIL **ppIfil, int32_t *pSize);
VXDBRET _vxdbCreateIndexFromIfil(pVXDBTABLE pTable);
VXDBRET _vxdbOpenInternal(pVXDBTABLE pTable, int32_t OpenMode);
/* The files of an open table closed without its close callback. */
void _vxdbCloseForFree(pVXDBTABLE pTable);


/* ---- Records (vxdbrecd*.cpp): the record handle, its field
 * descriptors and the context pool's record side. */

/* One field of a record buffer. faddr is where the field's storage
 * begins (length prefix included), fdata where its value begins (null for
 * an empty variable value; an owned block when isalloc). */
typedef struct tagVXDBDATA {
  int32_t number; /* user field number; -1 $DELFLD$, -2 $NULFLD$, -3 $ROWID$ */
  int32_t bitnum; /* bit in the null flags; -1 hidden and virtual fields */
  pVXDBFIELD field;
  VXDBTYPE ftype;
  unsigned char *faddr;
  unsigned char *fdata;
  int32_t flen;
  int32_t fsize;
  int32_t isalloc;
  int32_t offset; /* -1 for a virtual field */
  int32_t changed;
  int32_t isseg;
  struct tagVXDBRECORD *pRecord;
} VXDBDATA, *pVXDBDATA;

typedef struct tagVXDBRECORD {
  uint16_t handle_id; /* 3508 */
  pVXDBSESSION pSession;
  void *pDatabase;
  pVXDBTABLE pTable;
  unsigned char *recbuf;
  int32_t recbuf_size;
  int32_t recbuf_len;
  int32_t fixrec_len;
  VXOFFSET recbyt;
  int32_t is_new;
  int32_t has_changed;
  int32_t context; /* slot of the table's pool, -1 before its first use */
  pVXDBDATA fields;
  int32_t fields_count;
  int32_t version;
  pVXDBDATA pDelFlag, pNullFlag;
  int32_t idxno;
  int32_t need_resize;
  int32_t set_flag;
  int16_t set_handle;
  void *set_key;
  int16_t set_keylen, set_keysize;
  int32_t vrlen_fld;
  void *usertag;
  int16_t setid;
  int32_t setused;
  uint32_t recbuf_mode;
  void *keyval;
  int32_t keylen;
  int32_t hasnumberfield;
  void *cndx_schema, *cndx_names, *cndx_tree;
  char *cndx_expr; /* the conditional expression's own copy */
  int32_t cndx_tfilter;
  int32_t range_flag, range_indexonly, range_keyno;
  char *filterexpr, *orifilterexpr;
  int32_t filtertype;
  pVXDBDATA pRowid;
  VXDB_CALLBACK_FUNC callback[VXDB_CALLBACK_SLOTS];
  void *localTag;
  /* The running batch (vxdbbtch.cpp): its session number (0: none), the
   * caller's mode, the server's counts, the batch key, and the block with
   * the read or write position in it. */
  int16_t batchnum;
  uint32_t batch_mode;
  int32_t batch_total, batch_avail, batch_count;
  int16_t batch_keylen, batch_keysize;
  void *batch_key;
  VXOFFSET batch_offset;
  unsigned char *batch_buffer, *batch_ptr;
  int32_t batch_size;
  int32_t index_error;
  pVXDBLIST locate_cri;
  int32_t locate_idx;
  int32_t beg_hidden;
  int32_t blk_flag, blk_timeoutsec;
  char *blk_condition;
  int32_t is_rset_active;
  void *pActiveRSet;
  int32_t FTSearch_flag, FTIno;
  int32_t autoid;
  int32_t fts_error[2];
  pVXDBLIST fieldmask;
  /* A batch's own filter text and range (lower and upper key of the
   * default index's key length, segment count, one operator a segment). */
  char *batch_filter;
  void *batch_rnglk, *batch_rnguk;
  int32_t batch_rngseg;
  int32_t *batch_rngop;
  pVXDBLIST autoassinged;
} VXDBRECORD, *pVXDBRECORD;

/* The context pool (vxdbicon.cpp). Every call takes any handle that leads
 * to a table; errors are stored on the handle. */
VXDBRET _vxdbIconAdd(VXHANDLE Handle, int32_t *pIcon);
VXDBRET _vxdbIconSwitch(VXHANDLE Handle, int32_t *pIcon);
VXDBRET _vxdbIconAttach(VXHANDLE Handle, int32_t Icon);
VXDBRET _vxdbIconRelease(VXHANDLE Handle, int32_t Icon);
VXDBRET _vxdbIconReset(VXHANDLE Handle);

/* Record internals. */
pVXDBRECORD _vxdbRecordOf(VXHANDLE Handle);
VXDBRET _vxdbRecordContext(pVXDBRECORD rec);
VXDBRET _vxdbInitRecord(pVXDBRECORD rec);
VXDBRET _vxdbUpdateRecord(pVXDBRECORD rec, int32_t isNew);
VXDBRET _vxdbFixRecordBuffer(pVXDBRECORD rec, int32_t shrink);
VXDBRET _vxdbRecordResize(pVXDBRECORD rec);
VXDBRET _vxdbRecordSetSize(pVXDBRECORD rec, int32_t length);
pVXDBDATA _vxdbGetData(pVXDBRECORD rec, int32_t number);
VXDBRET _vxdbGetFieldCheck(VXHANDLE Handle, int32_t field, pVXDBRECORD *pRec, pVXDBTABLE *pTable,
                           pVXDBDATA *pData);
VXDBRET _vxdbSetFieldCheck(VXHANDLE Handle, int32_t field, pVXDBRECORD *pRec, pVXDBTABLE *pTable,
                           pVXDBDATA *pData);
VXDBRET TouchFields(pVXDBRECORD rec, int32_t isNew);
int32_t _vxdbIdxno(pVXDBRECORD rec);
void _vxdbSetIndexError(pVXDBRECORD rec, int32_t file);
/* The table's field delimiter: the schema map's, 0 without a map. */
char _vxdbFieldDelimiter(pVXDBTABLE t);
/* A user table not opened raw runs the record callbacks. */
int32_t _vxdbRecordCallbacksOn(pVXDBRECORD rec);
VXDBRET _vxdbRecordCallback(pVXDBRECORD rec, int32_t kind);
/* Field readers and writers (vxdbrecdval.cpp). */
VXDBRET _vxdbGetBoolField(pVXDBDATA d, int32_t *value);
VXDBRET _vxdbGetSignedField(pVXDBDATA d, int32_t *value);
VXDBRET _vxdbGetUnsignedField(pVXDBDATA d, uint32_t *value);
VXDBRET _vxdbGetFloatField(pVXDBDATA d, double *value);
VXDBRET _vxdbGetBigIntField(pVXDBDATA d, int64_t *value);
VXDBRET _vxdbGetUnsignedBigIntField(pVXDBDATA d, uint64_t *value);
VXDBRET _vxdbGetCurrencyField(pVXDBDATA d, int64_t *value);
VXDBRET _vxdbGetNumberField(pVXDBDATA d, pVXNUMBER value);
VXDBRET _vxdbGetStringField(pVXDBDATA d, char *buffer, int32_t *length);
VXDBRET _vxdbSetBoolField(pVXDBDATA d, int32_t value);
VXDBRET _vxdbSetSignedField(pVXDBDATA d, int32_t value);
VXDBRET _vxdbSetUnsignedField(pVXDBDATA d, uint32_t value);
VXDBRET _vxdbSetFloatField(pVXDBDATA d, double value);
VXDBRET _vxdbSetBigIntField(pVXDBDATA d, int64_t value);
VXDBRET _vxdbSetUnsignedBigIntField(pVXDBDATA d, uint64_t value);
VXDBRET _vxdbSetCurrencyField(pVXDBDATA d, int64_t value);
VXDBRET _vxdbSetNumberField(pVXDBDATA d, const VXNUMBER *value);
VXDBRET _vxdbSetFixStringField(pVXDBDATA d, const char *text, int32_t length, char pad,
                               char delimiter, int32_t truncate);
VXDBRET _vxdbSetVarStringField(pVXDBRECORD rec, pVXDBDATA d, const void *bytes, int32_t length);
VXDBRET _vxdbBlobCopy(pVXBLOB blob, void *buffer, int32_t size);
/* Field data (vxdbrecdfld.cpp): whether a field has a get callback, its
 * virtual-field information, its descriptor type (0, null or 0 when the
 * handle or field is unknown); a dump of the record into the debug file. */
VXDBRET _vxdbGetFieldAsWithCallback(VXHANDLE Handle, int32_t field);
void *_vxdbGetFieldDataVirtInfo(VXHANDLE Handle, int32_t field);
VXDBTYPE _vxdbGetFieldDataType(VXHANDLE Handle, int32_t field);
void _vxdbDEBUGData(VXHANDLE Handle);
int _vxdbfieldmask_cmp(const void *a, const void *b);
/* Debug output of records (vxdbrecd.cpp). */
void _vxdbRecordDebugCall(const char *func, VXHANDLE Handle, VXDBRET code);
void _vxdbDebugDisplayHex(FILE *stream, const void *data, int32_t size);
void _vxdbDebugDisplayText(FILE *stream, const char *text, int32_t size);
/* Result sets (vxdbrset.cpp): named lists of field criteria on a table,
 * turned into a filter text for a record. A set and its criteria are the
 * table's; freeing the table frees them. */
typedef struct tagVXDBRESULTSET {
  uint16_t handle_id; /* 3513 */
  char *name;         /* unique per table, compared with case */
  pVXDBTABLE pTable;
  pVXDBLIST criList;
  int32_t bestIdxNbr; /* -1 not chosen yet; VXDB_PHYSICAL_INDEX none fits */
} VXDBRESULTSET, *pVXDBRESULTSET;
typedef struct tagVXDBRESULTSETCRI {
  uint16_t handle_id; /* 3514 */
  pVXDBRESULTSET pResulSet;
  pVXDBFIELD pField;
  char *lowValue, *highValue; /* no high value: null */
  int16_t lowValueBufSiz, highValueBufSiz;
  int32_t op;
} VXDBRESULTSETCRI, *pVXDBRESULTSETCRI;
void _vxdbFreeTableResultSets(pVXDBTABLE pTable);
/* Filter-text helpers shared by locate criteria and result sets
 * (vxdbexpr.cpp): whether a field type is one of the string types, and
 * whether a value may go into a filter text as it is. */
int32_t _vxdbIsFilterStringType(int32_t type);
int32_t _vxdbIsSafeFilterValue(const char *value, int32_t is_string);
/* Batches (vxdbbtch.cpp): a running batch ended (a reset), and ended
 * with the batch filter and range dropped (a release). */
VXDBRET _vxdbEndRecordBatch(pVXDBRECORD rec);
void _vxdbFreeRecordBatch(pVXDBRECORD rec);
/* Reads (vxdbrecdnav.cpp). */
VXDBRET _vxdbMoveRecord(pVXDBRECORD rec, int32_t direction, int32_t step);
VXDBRET _vxdbSeekRow(pVXDBRECORD rec, VXOFFSET position);
/* One file opened under the session's path prefix (OPNFIL). */
VXDBRET _vxdbOPNFIL(VXHANDLE Handle, int32_t datno, const char *filnam, int32_t filmod);

/* Field extras, default values and the pad resource (vxdbfldx.cpp).
 * The pad resource is a 256-byte area (VXDB_PADRES_SIZE) in the client's
 * byte order; the readers give 408 when the file has none and
 * VXDBRET_INTERNAL for a resource shorter than its entries claim. */
void *_vxdbAllocFldx(VXHANDLE hTable);
VXDBRET _vxdbPutFldx(VXHANDLE hTable);
VXDBRET _vxdbGetFldx(VXHANDLE hTable);
VXDBRET _vxdbAddPadResource(VXHANDLE hTable, void *pPad);
VXDBRET _vxdbUpdPadResource(VXHANDLE hTable, void *pPad);
void _vxdbNewPadResource(void *pPad, char padchar, char dlmchar);
void _vxdbSetPadResourceChars(void *pPad, char padchar, char dlmchar);
VXDBRET _vxdbReadPadChar(VXHANDLE hTable);
VXDBRET _vxdbPadField(char *pField, int32_t field_size, int32_t field_len, char padchar, char dlmchar);
VXDBRET _vxdbTrimField(char *pField, int32_t field_size, int32_t *field_len, char padchar, char dlmchar);
int32_t _vxdbIsSCHSEG(int32_t segmode);

/* The table's extended information, "PX!TATT" (vxdbjson.cpp): written
 * from the field handles (update: the resource rewritten, added when
 * missing), read back onto them (none: 0, nothing changed). */
VXDBRET _vxdbPutTblXtdInfo(VXHANDLE hTable, int32_t update);
VXDBRET _vxdbGetTblXtdInfo(VXHANDLE hTable);

/* Index and segment attributes read when first asked, identity and
 * automatic time stamps (vxdbixtr.cpp). The condition stays the index's
 * (null: none, or not known yet after a failed read). */
VXDBRET _vxdbPUTKSEGDEF(int32_t filno, int32_t segno, void *pkdef);
VXDBRET _vxdbGETKSEGDEF(int32_t filno, int32_t segno, void *pkdef);
VXDBRET _vxdbRetrieveSegmentKSEG(pVXDBISEG pSeg, int32_t segno);
int32_t _vxdbIsSegKsegUsed(pVXDBISEG pIseg);
/* A new block (_vxdb_free): the definition's first 32 bytes and its
 * description (at least 64 bytes). */
void *_vxdbBuildKSEG(pVXDBISEG pISeg);
const char *_vxdbGetIdxcndxExpr(pVXDBINDEX pIndex);
int32_t _vxdbGetIdxTempFlag(pVXDBINDEX pIndex);
VXDBRET _vxdbPutIndexConditions(pVXDBTABLE pTable, const IFIL *ifil, int32_t datno);
struct A_STFIELDS;
VXDBRET _vxdb_AddIDField(VXHANDLE hTable);
/* A new definition (release its fields and itself with _vxdb_free). */
struct A_STFIELDS *_vxdb_genAutoSysTimeFields_defs(pVXDBTABLE pTable);
VXDBRET _vxdb_saveAutoSysTimeFields(pVXDBTABLE pTable, struct A_STFIELDS *pdefs, int32_t remove);
VXDBRET _vxdbGetIdentityInfo(VXHANDLE Handle);
VXDBRET _vxdb_GetSysTimeFields(pVXDBTABLE pTable);

/* File-set calls on a copy of a definition whose file names carry the
 * session's path prefix (vxdbfset.cpp). _vxdbFixIfilPath's copy (*out)
 * is released with _vxdbFixIfilFree; the calls below make and release
 * one themselves. */
VXDBRET _vxdbFixIfilPath(VXHANDLE Handle, const IFIL *infil, IFIL **outfil);
void _vxdbFixIfilFree(IFIL *ifilptr);
VXDBRET _vxdbCREIFILXX(IFIL *ifilptr, DATOBJ *dodaptr, int32_t nfields, const char *fileword, int32_t permmask,
                       const char *groupid, const char *dext, const char *iext);
VXDBRET _vxdbCREDAT(VXHANDLE Handle, int32_t datno, const char *filnam, int32_t datlen, int32_t xtdsiz,
                    int32_t filmod, int32_t permmask, const char *groupid, const char *fileword);
VXDBRET _vxdbOPNFILX(VXHANDLE hTable, const char *filnam, int32_t filmod, int32_t *filno, int32_t datcount);
VXDBRET _vxdbOPNIFILX(IFIL *ifil, const char *fileword, const char *dext, const char *iext, int32_t *pdatno);
VXDBRET _vxdbRENIFILX(pVXDBTABLE pTable, IFIL *ifilptr);
VXDBRET _vxdbRBLIFILX(VXHANDLE Handle, IFIL *ifilptr, const char *datext, const char *idxext, int32_t permmask,
                      const char *groupid, const char *fileword);
VXDBRET _vxdbRBLIFILX8(VXHANDLE Handle, IFIL *ifilptr, const char *datext, const char *idxext, int32_t permmask,
                       const char *groupid, const char *fileword, XCREblk *xcreblk);
VXDBRET _vxdbCMPIFILX(VXHANDLE Handle, IFIL *ifilptr, const char *datext, const char *idxext, int32_t permmask,
                      const char *groupid, const char *fileword);
VXDBRET _vxdbCMPIFILX8(VXHANDLE Handle, IFIL *ifilptr, const char *datext, const char *idxext, int32_t permmask,
                       const char *groupid, const char *fileword, XCREblk *xcreblk);
VXDBRET _vxdbPRMIIDX(pVXDBTABLE pTable, IFIL *ifilptr);
VXDBRET _vxdbTMPIIDX(pVXDBTABLE pTable, IFIL *ifilptr);

/* Superfiles (vxdbsuper.cpp). The block is the caller's: _vxdbSuperFree
 * closes an open host and releases the name and the block (null back).
 * Name and extension given to _vxdbSuperSetName hold at most
 * VXDB_SUPER_NAMEROOM characters together (VXDBRET_TOOBIG beyond). */
#define VXDB_SUPER_NAMEROOM 143
pVXDBSUPER _vxdbSuperAlloc(VXHANDLE Handle);
pVXDBSUPER _vxdbSuperFree(pVXDBSUPER pSuper);
VXDBRET _vxdbSuperSetPath(pVXDBSUPER pSuper, const char *path);
VXDBRET _vxdbSuperSetName(pVXDBSUPER pSuper, const char *path, const char *name, const char *ext);
const char *_vxdbSuperGetName(pVXDBSUPER pSuper);
/* A new text (VXDB_MAXPATH + 1 bytes, _vxdb_free) "host!member"; null
 * without a name, when it does not fit or memory is short. */
char *_vxdbSuperMemberName(pVXDBSUPER pSuper, const char *member);
int32_t _vxdbSuperIsOpen(pVXDBSUPER pSuper);
int32_t _vxdbSuperIsExclusive(pVXDBSUPER pSuper);
VXDBRET _vxdbSuperCreate(pVXDBSUPER pSuper);
VXDBRET _vxdbSuperOpen(pVXDBSUPER pSuper, int32_t exclusive);
VXDBRET _vxdbSuperReopen(pVXDBSUPER pSuper, int32_t exclusive);
VXDBRET _vxdbSuperClose(pVXDBSUPER pSuper);
VXDBRET _vxdbSuperDrop(pVXDBSUPER pSuper);

/* Session and database dictionaries (vxdbdict.cpp). A dictionary is an
 * engine table "vxdbdict" of one fixed layout, kept by default as a
 * member of a superfile (base + ".psd" or ".pdd"). The block owns its
 * superfile block, its table handle (allocated on the session and
 * unlinked from the session's children) and its record handle. */
typedef struct tagVXDBDICT {
  pVXDBSESSION hSession;
  pVXDBSUPER hSuper;
  char *hSupername;
  pVXDBTABLE hTable;
  VXHANDLE hRecord; /* the current entry */
  int32_t is_session;
  int32_t is_exclusive;
  int32_t is_active;
  char *filename; /* the base file name */
  int32_t locked;
  int32_t suspended;
  int16_t lockmode; /* the session's lock mode saved by the dictionary lock */
} VXDBDICT, *pVXDBDICT;

/* Entry kinds and statuses of a dictionary. */
#define VXDB_DICT_DATABASE 1u
#define VXDB_DICT_TABLE 2u
#define VXDB_DICT_VTABLE 0x10002u
#define VXDB_DICT_INDEX 3u
#define VXDB_DICT_SQLFLAG 5u
#define VXDB_DICT_INUSE 0u
#define VXDB_DICT_RESERVED 1u

/* One dictionary entry in memory; texts are zero-terminated inside their
 * areas. */
typedef struct tagDICTDATA {
  uint32_t type, status;
  char name[129];
  char phyname[129];
  char link[129];
  uint32_t linknbr;
  char path[256];
  char superext[17], dataext[17], indexext[17];
  uint32_t version, counter, uid;
  char owner[129];
  char mirror_name[129];
  char mirror_path[256];
} DICTDATA, *pDICTDATA;

pVXDBDICT _vxdbAllocDict(VXHANDLE handle, int32_t is_session);
pVXDBDICT _vxdbFreeDict(pVXDBDICT pDict);
VXDBRET _vxdbCreateDict(pVXDBDICT pDict, const char *file, int32_t superfile);
VXDBRET _vxdbOpenDict(pVXDBDICT pDict, const char *file, int32_t exclusive, int32_t superfile);
VXDBRET _vxdbReopenDict(pVXDBDICT pDict, int32_t exclusive);
VXDBRET _vxdbCloseDict(pVXDBDICT pDict);
VXDBRET _vxdbLockDict(pVXDBDICT pDict, int32_t mode);
VXDBRET _vxdbUnlockDict(pVXDBDICT pDict);
VXDBRET _vxdbClearDict(pVXDBDICT pDict);
VXDBRET _vxdbWriteDict(pVXDBDICT pDict);
VXDBRET _vxdbGetDict(pVXDBDICT pDict, pDICTDATA data);
VXDBRET _vxdbPutDict(pVXDBDICT pDict, const DICTDATA *data);
VXDBRET _vxdbFindDict(pVXDBDICT pDict, uint32_t type, uint32_t status, const char *name);
VXDBRET _vxdbRemoveDict(pVXDBDICT pDict, uint32_t type, uint32_t status, const char *name);
VXDBRET _vxdbFindDictByUID(pVXDBDICT pDict, uint32_t uid);
VXDBRET _vxdbRemoveDictByUID(pVXDBDICT pDict, uint32_t uid);
VXDBRET _vxdbFirstDict(pVXDBDICT pDict, uint32_t type, uint32_t status);
VXDBRET _vxdbNextDict(pVXDBDICT pDict, uint32_t type, uint32_t status);
int32_t _vxdbGetDictCount(pVXDBDICT pDict, uint32_t type, uint32_t status);
VXDBRET _vxdbGetDictUID(pVXDBDICT pDict, uint32_t *out);
/* The serial counter of a table's data file; with Incr the read advances
 * it (the engine's operation bit 0x80000 on around the read). */
VXDBRET _vxdbGetSerialExt(pVXDBTABLE pTable, uint32_t *pHigh, uint32_t *pLow, int32_t Incr);
VXDBRET _vxdbDictAddDatabase(VXHANDLE handle, const char *name, const char *path, int32_t superfile);
VXDBRET _vxdbDictDropDatabase(VXHANDLE handle, const char *name);
VXDBRET _vxdbDictFirstDatabase(VXHANDLE handle, pDICTDATA data);
VXDBRET _vxdbDictNextDatabase(VXHANDLE handle, pDICTDATA data);
VXDBRET _vxdbDictFindDatabase(VXHANDLE handle, const char *name, pDICTDATA data);
VXDBRET _vxdbDictFindDatabaseByUID(VXHANDLE handle, uint32_t uid, pDICTDATA data);
int32_t _vxdbDictGetDatabaseCount(VXHANDLE handle);
VXDBRET _vxdbDictGetDatabaseUID(VXHANDLE handle, const char *name, uint32_t *out);
VXDBRET _vxdbDumpDictionary(FILE *stream, pVXDBDICT pDict);
/* The database dictionary's entries: the first argument leads to the
 * database (a database or one of its tables). */
VXDBRET _vxdbDeleteDict(pVXDBDICT pDict);
/* The superfile's name from the block's base name. */
VXDBRET _vxdbMakeNames(pVXDBDICT pDict);
VXDBRET _vxdbRecordSetByLinkOn(pVXDBDICT pDict, uint32_t type, uint32_t status, const char *link);
VXDBRET _vxdbRecordSetByLinkOff(pVXDBDICT pDict);
VXDBRET _vxdbDictFirstTable(VXHANDLE handle, pDICTDATA data);
VXDBRET _vxdbDictNextTable(VXHANDLE handle, pDICTDATA data);
VXDBRET _vxdbDictFindTable(VXHANDLE handle, const char *name, pDICTDATA data);
VXDBRET _vxdbDictFindTableByUID(VXHANDLE handle, uint32_t uid, pDICTDATA data);
int32_t _vxdbDictGetTableCount(VXHANDLE handle);
VXDBRET _vxdbDictGetTableUID(VXHANDLE handle, const char *name, uint32_t *out);
VXDBRET _vxdbDictReserveTable(VXHANDLE handle, const char *logical, const char *physical, uint32_t *out);
VXDBRET _vxdbDictAddTable(VXHANDLE handle, const char *logical, const char *physical, const char *path,
                          const char *ext, const char *mirror_name, const char *mirror_path, int32_t mark);
VXDBRET _vxdbDictAddActiveTable(VXHANDLE handle, pVXDBTABLE table);
VXDBRET _vxdbDictDropTable(VXHANDLE handle, const char *name);
VXDBRET _vxdbDictMoveTable(VXHANDLE handle, const char *old_name, const char *new_path, const char *new_logical,
                           const char *new_physical);
VXDBRET _vxdbDictAddVTable(VXHANDLE database, const char *parent, const char *name, int32_t number,
                           uint32_t kind);
VXDBRET _vxdbDictCheckMRTTable(VXHANDLE handle, const char *name);
VXDBRET _vxdbDictAddIndex(VXHANDLE handle, pVXDBTABLE table, int32_t index);
VXDBRET _vxdbDictAddFTI(VXHANDLE handle, pVXDBTABLE table, const char *name);
VXDBRET _vxdbDictAddAllIndex(VXHANDLE handle, pVXDBTABLE table);
VXDBRET _vxdbDictUpdateIndex(VXHANDLE handle, pVXDBTABLE table);
VXDBRET _vxdbDictDropIndex(VXHANDLE handle, const char *name);
VXDBRET _vxdbDictDropAllIndex(VXHANDLE handle, const char *table);
VXDBRET _vxdbDictFindIndex(VXHANDLE handle, const char *name, pDICTDATA data);
VXDBRET _vxdbDictFindIndexByUID(VXHANDLE handle, uint32_t uid, pDICTDATA data);
VXDBRET _vxdbDictReserveIndex(VXHANDLE handle, const char *name, uint32_t *out);
VXDBRET _vxdbDictUpdateIndexName(VXHANDLE handle, const char *new_name, const char *old_name);
VXDBRET _vxdbDictMarkSQLDB(VXHANDLE handle, int32_t version, uint32_t mark);
int32_t _vxdbDictGetSQLDBVersion(VXHANDLE handle);
VXDBRET _vxdbUpdateDictStruct(VXHANDLE handle, const char *database, int32_t verify_only);
/* VXDBRET_NOTSUP_IN_DICT when the table differs from the built-in
 * dictionary definition. */
VXDBRET _vxdbVerifyDictStruct(pVXDBTABLE table);
/* The built-in dictionary definition (fields, indexes, segments) added
 * to a table handle. */
VXDBRET _vxdbAddDictDefinition(pVXDBTABLE table);

/* One entry of a dictionary merge and its action (vxdbmdd.cpp): 0 not
 * planned, 1 keep, 2 delete, 3 replace (destination entries), 4 skip,
 * 5 add (source entries). */
typedef struct tagMERGEINFO {
  DICTDATA data;
  int32_t todo;
} MERGEINFO, *pMERGEINFO;
VXDBRET _vxdbMergeDictionary(pVXDBDICT source, pVXDBDICT destination, mergeFunPtr merge, logFunPtr log);

/* The database block (vxdbdbas.cpp). Texts and lists are the block's
 * own; "bool" fields are 0 or 1 in an int. */
typedef struct tagVXDBDATABASE {
  uint16_t handle_id; /* 3506 */
  pVXDBSESSION pSession;
  int32_t is_active;
  pVXDBDICT pDict; /* always present while the block lives */
  char *name;
  char *path;
  pVXDBLIST tables; /* open tables, in order of opening */
  uint32_t uid;
  void *objptr;
  void *usertag;
  pVXDBLIST indices;
  int32_t counter;
  int32_t isSQL;
  char *sqlowner;
  pVXDBLIST children;
  VXDB_CALLBACK_FUNC callback[VXDB_CALLBACK_SLOTS];
  void *localTag;
  int32_t badrecords;
  int32_t exclusive;
  int32_t dict_tranmode; /* VXBEGIN_MODE */
  EXT_INFO ext_hint;
  char dropdelopt;
  char droplastMRT;
  int32_t dbdict_super;
  int32_t shared_dict_add;
} VXDBDATABASE, *pVXDBDATABASE;

/* The dictionary file name of a database entry and of a table entry;
 * VXDBRET_ARGSMALL when the buffer cannot hold it. */
VXDBRET _vxdbDatabaseMakePath(pVXDBSESSION s, const DICTDATA *e, char *name, int32_t namesize, char *path,
                              int32_t pathsize);
VXDBRET _vxdbTableMakePath(pVXDBSESSION s, const DICTDATA *e, char *path, int32_t pathsize);
/* Enters an open table in its database's dictionary, in a transaction
 * of its own when none is open. */
VXDBRET _vxdbAddActiveTable(VXHANDLE database, pVXDBTABLE table);
/* The table list of a table's database: an open table joins and leaves
 * it (vxdbopen.cpp). */
VXDBRET _vxdbDatabaseListTable(pVXDBTABLE table, int32_t add);
/* The open tables marked dirty of the session's databases reloaded
 * (after an abort that met dropped indexes). */
VXDBRET _vxdbReloadDirtyTables(pVXDBSESSION session);
/* Temporary tables (vxdbtemp.cpp): table name created on tbHandle with
 * the definition, properties and resources of the open table pTable, its
 * files left open on tbHandle. orgIndex and tmpIndex (may be null) get
 * the pairs of index file names, new texts the caller frees. */
VXDBRET _vxdbCreateTemporary(pVXDBTABLE pTable, VXHANDLE tbHandle, const char *name, pVXDBLIST orgIndex,
                             pVXDBLIST tmpIndex, int32_t keepTranmode, int32_t clone_id);
/* Attaching and reloading (vxdbattach.cpp): copies of a schema, its
 * field-name list and a file-set definition into the table, the reloads
 * of an active table's schema and definition, and the close of its
 * files that keeps the definitions. */
VXDBRET _vxdbDUPSCHEMA(pVXDBTABLE pTable, int32_t nbrfields, const DATOBJ *dodaptr);
VXDBRET _vxdbDUPNAMES(pVXDBTABLE pTable, int32_t nbrfields, const DATOBJ *dodaptr);
VXDBRET _vxdbDUPDODA(pVXDBTABLE pTable, int32_t nbrfields, const DATOBJ *dodaptr);
VXDBRET _vxdbDUPIFIL(pVXDBTABLE pTable, const IFIL *ifilptr);
VXDBRET _vxdbRELOADSCHEMAXTD(pVXDBTABLE pTable, int32_t nbrfields, const DATOBJ *dodaptr);
VXDBRET _vxdbRELOADSCHEMA(pVXDBTABLE pTable);
VXDBRET _vxdbRELOADIFILXTD(pVXDBTABLE pTable, const IFIL *ifilptr);
VXDBRET _vxdbRELOADIFIL(pVXDBTABLE pTable);
VXDBRET _vxdbCloseVexel(VXHANDLE Handle);
/* The files of a handle whose definitions are loaded opened again (its
 * indexes renumbered); the same with every definition reloaded; a table
 * whose files a create left open made active. */
VXDBRET _vxdbReopenVexel(VXHANDLE Handle, int32_t mode, int32_t requiredfiles);
VXDBRET _vxdbReopenTable(pVXDBTABLE pTable, int32_t mode);
VXDBRET _vxdbReloadTable(pVXDBTABLE pTable);
/* A virtual table's description resource read inside its length: its
 * name, the schema map (older 4-byte blocks made 6-byte ones), the
 * field-name list and the filter, each a new block (_vxdb_free);
 * VXDBRET_VTABLETYPE for another kind or a description that runs short. */
VXDBRET _vxdbParseVTableDesc(const void *data, int32_t length, uint32_t type, char **name, ConvMap **map,
                             int32_t *mapsize, unsigned char **names, int32_t *namesize, char **filter);
/* Opens a database's table by its dictionary entry (vxdbtabl.cpp). */
VXDBRET _vxdbOpenFromDict(pVXDBTABLE table, const char *name, int32_t OpenMode);

/* Filters and expressions (vxdbexpr.cpp): a record's conditional
 * expression released with the record. */
void _vxdbFreeRecordExpr(pVXDBRECORD rec);
/* The locate filter built from the record's criteria and installed. */
VXDBRET _vxdbSetLocFilter(pVXDBRECORD rec, int32_t mode);
/* Frees every criterion of the record (the list stays). */
void _vxdbCleanLocCriList(pVXDBRECORD rec);

/* ---- Table changes (vxdbtchk.cpp, vxdbtalt.cpp, vxdbtmov.cpp): the
 * change checks, alter, rebuilds and the operations on a table's files
 * as a whole. */

/* One record copy done inside a transaction: the old and the new files,
 * for the commit or abort to settle (owned texts). */
typedef struct tagVXDBALTER {
  char *org_name, *org_path;
  int32_t org_datno, org_mode;
  char *tmp_name, *tmp_path;
  int32_t tmp_datno, tmp_mode;
  /* The index files of their own: the old names and the new ones' names
   * until the commit renames them (list_count texts each). */
  char **org_list, **tmp_list;
  int32_t list_count;
} VXDBALTER, *pVXDBALTER;

/* The checks return change bits (vexel/vxdbtalt.h) and never fail. */
int32_t _vxdbCheckFieldChanges(pVXDBTABLE pTable);
int32_t _vxdbCheckIndexChanges(pVXDBTABLE pTable, int32_t *noSegments);
int32_t _vxdbCheckFTSChanges(pVXDBTABLE pTable);
/* The width of a variable-length field's length information (0: fixed). */
int32_t _vxdbIsVarlenField(pVXDBFIELD pField);
VXDBRET _ivxdbRebuildResource(VXHANDLE Handle);
VXDBRET _vxdbRenameTable(pVXDBTABLE pTable, const char *filename, char **orgList, char **tmpList,
                         int32_t listcount);
VXDBRET _vxdbRenameIndex(VXHANDLE Handle, char **aidxnam, char **orgList, char **tmpList, int32_t listcount);
/* Rebuilds under alter; each leaves the table reopened in mode. */
VXDBRET _vxdbRebuildIndex(pVXDBTABLE pTable, int32_t mode, int32_t background_build, int32_t *isPermIdxUpd);
VXDBRET _vxdbRebuildFix(pVXDBTABLE pTable, int32_t mode, int32_t PurgeDup);
VXDBRET _vxdbRebuildAll(pVXDBTABLE pTable, int32_t mode, int32_t PurgeDup);
VXDBRET _vxdbRebuildFTS(pVXDBTABLE pTable, int32_t mode, int32_t all);
/* A new text (_vxdb_free), or null with the engine's error kept. */
char *_vxdbTemporaryName(pVXDBTABLE pTable);
int32_t _vxdbRebuildMode(pVXDBTABLE pTable);
VXDBRET _vxdbUpdateFileMode(pVXDBTABLE pTable, int32_t mode, int32_t doTRANDEP);
pVXDBISEG _vxdbLocateSRLSEG(pVXDBTABLE pTable);
VXDBRET _vxdbDefaultIndexName(const char *ext, char *name, int32_t size);
/* The record copies of the session's ended transaction settled: commit
 * (isAbort 0) puts the new files in the old ones' place, abort deletes
 * them; each table is opened again as it was. */
VXDBRET _vxdbCleanupAlterTable(pVXDBSESSION pSession, int32_t isAbort);
void _vxdbFreeAlter(pVXDBALTER a);
/* A table handle that goes (freed or reset) with record copies still
 * waiting for the transaction's end: each copy is dropped as an abort drops
 * it (its files deleted, the entry freed), since no end will reach it. */
void _vxdbDropAlters(pVXDBTABLE t);
/* The table's engine files closed with its definitions kept, and opened
 * again in mode with every definition read back (a failure leaves the
 * handle inactive with its names). */
VXDBRET _vxdbAltCloseFiles(pVXDBTABLE pTable);
VXDBRET _vxdbAltReopen(pVXDBTABLE pTable, int32_t mode);
VXDBRET _vxdbSetCreateMode(VXHANDLE Handle, int32_t mode);
/* 0: name does not depend on tablename; 1: the table name is followed by
 * "_"; 2: by the end or "." (from, to: where it starts and what follows). */
int32_t _vxdbIsNameTableDep(const char *tablename, const char *name, char pathsep, int32_t *from, int32_t *to);
/* A new list (_vxdb_free): per schema entry a length byte (name + 2), the
 * name and a zero; a closing zero. */
unsigned char *_vxdbGenerateFilterNames(VXHANDLE record);
/* Partitioned tables (vxdbpart.cpp). A table's prtrule holds the marker
 * VXDB_PRTRULE_NONE for "no rule", which is never freed. */
#define VXDB_PRTRULE_NONE ((char *)1)
VXDBRET _allocAndGetPARTRES(VXHANDLE Handle);
int32_t _vxdbPartMaxParts(int32_t datno);
int32_t _vxdbPartCallParm(VXHANDLE Handle);
VXDBRET _vxdbSetprtidxInfo(VXHANDLE Handle);
/* The partition index's numbers of an open table without reading its
 * rule (attach): 1 when the table has a partition index, else 0. */
int32_t _vxdbSetprtidxNumbers(pVXDBTABLE t);
VXDBRET _vxdbPutPartitionSettings(pVXDBTABLE t, int32_t datno);
VXDBRET _vxdbApplyPartitionDescriptor(VXHANDLE Handle, int32_t datno);
VXDBRET _vxdbPUTIFILX(VXHANDLE Handle, void *ifilptr);

/* Full-text dictionaries in files of their own and index renames
 * (vxdbftix.cpp). The dictionary is the caller's (vxdbFreeFTIDict). */
VXDBRET _vxdbGetFTIDictResourceParamFromFile(VXHANDLE Handle, const char *name, const char *path,
                                             pVXDBFTIDICT *dictionary);
VXDBRET _vxdbRenameFTIs(VXHANDLE Handle, const char *oldpath, const char *oldname, const char *newdatnam,
                        int32_t count, const char **oldnames, const char **newnames);

#ifdef __cplusplus
}
#endif
#endif
