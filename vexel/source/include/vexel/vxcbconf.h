/* The COBOL file-system interface's configuration: option records with
 * their default marks, engine instances and file rules with inherited
 * options, the keyword table through which every option is named, reading
 * a configuration document, ordering and checking file rules, and the dump
 * of the effective configuration as XML text. Records live on the C heap;
 * a configuration is built and changed by one thread (nothing locks). */
#ifndef VEXEL_VXCBCONF_H
#define VEXEL_VXCBCONF_H

#include <stdint.h>

#include "vexel/vxcipher.h"
#include "vexel/vxdbval.h"
#include "vexel/vxdbxml.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Host kinds: the external file-handler host and the Brevik host change a
 * few defaults. */
typedef enum {
  INTF_INVALID = 0,
  INTF_ZAKCOBOL = 1,
  INTF_ILVAR = 2,
  INTF_ZFHND = 3,
  INTF_BRVK = 4
} INTFTYPE;

/* The file-rule ordering in force. */
typedef enum { OriginalFileMatch = 0, DefaultFileMatch = 1 } FILEMATCHVER;

/* Default marks: a one-byte option keeps its value in bits 0-6 and the mark
 * in bit 7; a 32-bit option its value in bits 0-30 and the mark in the sign
 * bit (keycompressvlennod holds the one-byte form sign-extended); a text
 * option has a flag byte (_d) after it whose bit 7 is the mark. Readers mask
 * the mark off. */
#define CONF_DFLT8 0x80
#define CONF_DFLT32 ((int32_t)0x80000000)

/* logevents */
#define CONF_LOG_ERROR 1
#define CONF_LOG_WARNING 2
#define CONF_LOG_INFO 4
#define CONF_LOG_PROFILE 8
#define CONF_LOG_DEBUG 16
/* logerrorevents */
#define CONF_LOGERR_GENERIC 1
#define CONF_LOGERR_ATEND 2
#define CONF_LOGERR_NOTFOUND 4
#define CONF_LOGERR_DUPLICATE 8
#define CONF_LOGERR_UNDEFINED 16
#define CONF_LOGERR_LOCKED 32
#define CONF_LOGERR_MISSINGFILE 64
/* logdebugevents */
#define CONF_LOGDBG_GENERIC 1
#define CONF_LOGDBG_CONFIG 2
#define CONF_LOGDBG_PREFETCH 4
#define CONF_LOGDBG_BATCHADDITION 8
#define CONF_LOGDBG_ZFHND 16
#define CONF_LOGDBG_FILE 32
#define CONF_LOGDBG_SWITCHER 64
#define CONF_LOGDBG_TRANSACTION 128
#define CONF_LOGDBG_SQLIZE 256
#define CONF_LOGDBG_STARTONREAD 512
#define CONF_LOGDBG_LOCK 1024
/* keycompresstype */
#define CONF_KEYCOMP_LEADING 0x10
#define CONF_KEYCOMP_PADDING 0x20
#define CONF_KEYCOMP_PADDING_VLENNOD 0x120
#define CONF_KEYCOMP_RLE 0x200

typedef struct tagCONFOPTS {
  FILEMATCHVER _filematch;
  int8_t allowcorrupt;
  int8_t automkdir;
  int8_t batchadd;
  int32_t batchaddrecs;
  int8_t bulkaddition;
  int8_t bulkaddprmiidx;
  int8_t ccc;
  int8_t cccsystem;
  int8_t copy_noreaders;
  int8_t vxfixed;
  int8_t datacompress;
  int8_t datacompresstype;
  int8_t datacompresslevel;
  int8_t datacompressstrategy;
  char datafilesuffix[16];
  int8_t datafilesuffix_d;
  int8_t datafilesuffixappend;
  int8_t datafilesuffixcase;
  int8_t delcurrent;
  int8_t detectlock;
  int8_t encrypt;
  int8_t encrypttype;
  int8_t fastdup;
  int8_t filecopy;
  int8_t filecopyoverwrite;
  int8_t filepool;
  int32_t filepoolsize;
  int32_t fileversion;
  int8_t forcedelete;
  int8_t hugefile;
  int8_t ignorelock;
  char indexfilesuffix[16];
  int8_t indexfilesuffix_d;
  int8_t inpool;
  int8_t inmissingpool;
  int8_t keycheck;
  int8_t keycompress;
  int32_t keycompressvlennod;
  int32_t keycompresstype;
  int32_t locktimeout;
  int8_t locktype;
  int8_t log;
  int8_t logevents;
  int32_t logerrorevents;
  int32_t logdebugevents;
  int8_t logdebugconfigfull;
  char logfile[256];
  int8_t logfile_d;
  char logwhofmt[64];
  int8_t logwhofmt_d;
  char mapname[256];
  int8_t mapname_d;
  char mapdir[256];
  int8_t mapdir_d;
  int8_t maxlencheck;
  int8_t memoryfile;
  int8_t memoryfilepersist;
  int8_t missingpool;
  int32_t missingpoolsize;
  char normalizedrive[4];
  int8_t normalizedrive_d;
  int8_t normalizedriveforce;
  int8_t normalizedriverelative;
  int8_t normalizerelative;
  char normalizesep[4];
  int8_t normalizesep_d;
  int8_t optimisticadd;
  int32_t permission;
  int8_t prefetch;
  int32_t prefetchrecs;
  int32_t prefetchttl;
  int8_t prefetchlock;
  int8_t readonly;
  int8_t retrylock;
  int8_t rowid;
  int8_t rowidsize;
  int8_t rpc;
  int8_t rpccrc;
  int8_t runitlockdetect;
  int8_t runitanyunlocks;
  int8_t scancache;
  int8_t skiplock;
  int8_t smartcopy;
  int8_t smartcopyrpc;
  int8_t smartcopyraw;
  int8_t sql;
  char sqlxdd[256];
  char sqlxfd[256];
  char sqlrules[256];
  char sqldb[64];
  int8_t sqldb_d;
  char sqlpw[64];
  int8_t sqlpw_d;
  char sqlsymb[64];
  char sqlprefix[64];
  char sqlowner[64];
  int8_t sqlpublic;
  int8_t sqlnumfmt;
  int8_t startonread;
  int8_t temporary;
  int8_t transaction;
  int8_t transactionautocommitdefer;
  int8_t transactionlogging;
  int8_t transactiondepend;
  int8_t truncateifexist;
  int8_t trxholdslocks;
  int8_t writethru;
} CONFOPTS, *pCONFOPTS;

typedef enum { ClientInstance = 0, LocalInstance = 1, RedirInstance = 2, FallbackInstance = 3 } INSTTYPE;

/* One engine instance. */
typedef struct tagCONFINST {
  CONFOPTS opt; /* the instance's effective options */
  char server[255];
  char user[255];
  char password[255];
  char authfile[255];
  char name[32];
  int8_t connect;
  INSTTYPE type;
  int16_t bufs;
  int16_t fils;
  int16_t sect;
  int16_t dbufs;
  char logpath[255];
  int8_t versioncheck;
  int8_t endiancheck;
  char redirlib[255];
  char redirfunc[255];
  void *redir; /* set by the interface's file-handler switcher; null here */
  int8_t ssl;
  char sslcert[255];
  char temppath[255];
  uint32_t sortmem;
  char shmemdir[255];
  int8_t reconnect;
  int8_t cluster;
} CONFINST, *pCONFINST;

typedef enum { NoMatch = 0, ExactMatch = 1, BeginswithMatch = 2, EndswithMatch = 3, ContainsMatch = 4 } MATCHTYPE;

/* One file rule. */
typedef struct tagCONFFILE {
  CONFOPTS opt;                 /* the rule's effective options */
  struct tagCONFINST *institem; /* borrowed; null until resolved */
  char name[255];               /* patterns without their wildcards */
  char dir[255];
  MATCHTYPE namematch;
  MATCHTYPE dirmatch;
  int16_t priority; /* -32768: not given */
  int8_t casesensitive;
  int8_t filetype; /* 0 I, 1 R, 2 L, 3 S, 4 any */
  uint32_t ordinal; /* order of addition */
} CONFFILE, *pCONFFILE;

/* A whole configuration. */
typedef struct tagCONF {
  CONFOPTS opt;       /* global options */
  pVXDBLIST instlist; /* CONFINST, owned */
  pVXDBLIST filelist; /* CONFFILE, owned, kept sorted */
  char *xml;          /* a kept dump text (interface heap, kobFREE) */
  int32_t xmllen;
} KOBCONF, *pKOBCONF;

typedef enum {
  Allowcorrupt = 0,
  Automkdir = 1,
  Batchaddition = 2,
  BatchadditionRecords = 3,
  Bulkaddition = 4,
  BulkadditionPrmiidx = 5,
  Vxfixed = 6,
  Datacompression = 7,
  DatacompressionLevel = 8,
  DatacompressionStrategy = 9,
  DatacompressionType = 10,
  Datafilesuffix = 11,
  DatafilesuffixAppend = 12,
  DatafilesuffixCasesensitive = 13,
  Delcurrent = 14,
  Detectlock = 15,
  Encryption = 16,
  EncryptionType = 17,
  Fastdup = 18,
  Filecopy = 19,
  FilecopyOverwrite = 20,
  Filepool = 21,
  FilepoolSize = 22,
  Fileversion = 23,
  Forcedelete = 24,
  Hugefile = 25,
  Inpool = 26,
  InMissingpool = 27,
  Keycheck = 28,
  Keycompression = 29,
  KeycompressionVlennod = 30,
  KeycompressionLeading = 31,
  KeycompressionPadding = 32,
  KeycompressionRle = 33,
  Ignorelock = 34,
  Indexfilesuffix = 35,
  Locktimeout = 36,
  Locktype = 37,
  Log = 38,
  LogError = 39,
  LogErrorMissingfile = 40,
  LogErrorAtend = 41,
  LogErrorLocked = 42,
  LogErrorDuplicate = 43,
  LogErrorNotfound = 44,
  LogErrorUndefined = 45,
  LogDebug = 46,
  LogDebugBatchaddition = 47,
  LogDebugConfig = 48,
  LogDebugConfigFull = 49,
  LogDebugZfhnd = 50,
  LogDebugFile = 51,
  LogDebugGeneric = 52,
  LogDebugLock = 53,
  LogDebugPrefetch = 54,
  LogDebugSqlize = 55,
  LogDebugStartonread = 56,
  LogDebugSwitcher = 57,
  LogDebugTransaction = 58,
  LogInfo = 59,
  LogWarning = 60,
  LogProfile = 61,
  LogFile = 62,
  LogWhoformat = 63,
  Map = 64,
  MapName = 65,
  MapDir = 66,
  Maxlencheck = 67,
  Memoryfile = 68,
  MemoryfilePersist = 69,
  MissingPool = 70,
  MissingPoolSize = 71,
  Normalize = 72,
  NormalizeDrive = 73,
  NormalizeDriveForce = 74,
  NormalizeDriveRelative = 75,
  NormalizeRelative = 76,
  NormalizeSep = 77,
  Optimisticadd = 78,
  Permission = 79,
  PermissionGroup = 80,
  PermissionGroupDef = 81,
  PermissionGroupDelete = 82,
  PermissionGroupRead = 83,
  PermissionGroupWrite = 84,
  PermissionOwner = 85,
  PermissionOwnerDef = 86,
  PermissionOwnerDelete = 87,
  PermissionOwnerRead = 88,
  PermissionOwnerWrite = 89,
  PermissionWorld = 90,
  PermissionWorldDef = 91,
  PermissionWorldDelete = 92,
  PermissionWorldRead = 93,
  PermissionWorldWrite = 94,
  Prefetch = 95,
  PrefetchAllowwriters = 96,
  PrefetchRecords = 97,
  PrefetchTtl = 98,
  Readonly = 99,
  Retrylock = 100,
  Rowid = 101,
  RowidSize = 102,
  Rpc = 103,
  RpcCrc = 104,
  Runitlockdetect = 105,
  RunitlockdetectAnyunlock = 106,
  Scancache = 107,
  Skiplock = 108,
  Smartcopy = 109,
  SmartcopyRaw = 110,
  SmartcopyRpc = 111,
  Sqlize = 112,
  SqlizeConvention = 113,
  SqlizeDatabase = 114,
  SqlizeOwner = 115,
  SqlizePassword = 116,
  SqlizePrefix = 117,
  SqlizePublic = 118,
  SqlizeRules = 119,
  SqlizeSymbolic = 120,
  SqlizeXdd = 121,
  SqlizeXfd = 122,
  Startonread = 123,
  Temporary = 124,
  Transaction = 125,
  TransactionDeferautocommit = 126,
  TransactionLogging = 127,
  TransactionFileoperations = 128,
  Truncateifexist = 129,
  Trxholdslocks = 130,
  Writethru = 131,
} CONFSETTINGID;

typedef enum { None = 0, Bool = 1, Integer = 2, String = 3, Custom = 4, Deprecated = 5 } CONFSETTINGTYPE;

typedef struct {
  const char *keyword;
  CONFSETTINGID id;
  CONFSETTINGTYPE type;
} CONFSETTING;

/* Value tables are VXCONFMODE rows (vxcipher.h, which also holds
 * encryptTYPES), each ended by { NULL, -1 }. */

#define CONFSETTINGS_COUNT 165
/* The keyword table, sorted bytewise by keyword. */
extern const CONFSETTING confsettings[CONFSETTINGS_COUNT];
extern const VXCONFMODE boolTYPES[];
extern const VXCONFMODE publicTYPES[];
extern const VXCONFMODE lockTYPES[];
extern const VXCONFMODE datacompressTYPES[];
extern const VXCONFMODE fileTYPES[];
extern const VXCONFMODE numformatTYPES[];

/* ---- Records and defaults ---- */
/* Zeroes opts and fills the defaults of host kind intf; vexel_log is the
 * value of VEXEL_LOG or null. Returns opts. */
CONFOPTS *vxcbConfSettingDefaults(CONFOPTS *opts, int32_t intf, const char *vexel_log);
void vxcbConfInstDefaults(CONFINST *inst, int32_t intf);
void vxcbConfFileDefaults(CONFFILE *file, int32_t intf);

/* ---- Setting options ---- */
/* 0 set, 1 value refused (also a null option or value), 2 unknown keyword
 * or not allowed below the global level, -1 deprecated. A keyword with '.'
 * is tried with '/' for every '.', then with the last '/' as '?'. */
int32_t vxcbConfSettingSet(CONFOPTS *opt, const char *option, const char *value, int32_t global,
                           int32_t explct);
/* Applies one option element and what is below it; errors go to the
 * document's errmsg and errflag. */
void vxcbConfSettingParse(VXXML *handle, VXXMLNODE *node, CONFOPTS *opts);
int vxcbConfCompareSetting(const void *p1, const void *p2);
/* A decimal text; -1 with *pError set when it is not one. */
int32_t _doINT(const char *str, int32_t *pError);
/* The mode of token in a value table (case ignored), or -1. */
int32_t _doMODE(const char *token, const VXCONFMODE *mode);

/* ---- Reading a document; run-time changes ---- */
/* Builds a configuration (free with vxcbConfPut), or null with *errflag > 0
 * and the message in errmsg (at least 256 bytes). */
KOBCONF *vxcbConfGet(VXXML *handle, int32_t empty, int32_t *errflag, char *errmsg, int32_t intf,
                     const char *vexel_log);
void vxcbConfPut(KOBCONF **pconf);
int32_t vxcbConfGetList(VXXML *handle, CONFOPTS *optsitem, pVXDBLIST instlist, pVXDBLIST filelist,
                        int32_t intf, const char *vexel_log);
/* Appends a new instance to instlist; null with a message. The instance is
 * freed by vxcbConfInstanceRemove, or with its configuration
 * (vxcbConfPut). */
CONFINST *vxcbConfInstanceCreate(pVXDBLIST instlist, const CONFOPTS *optsitem, char *errmsg,
                                 int32_t intf, int32_t type);
/* Take the item out of its list and free it: 0, or 2 when it is null or not
 * in the list. */
int32_t vxcbConfInstanceRemove(pVXDBLIST list, CONFINST *item);
int32_t vxcbConfFileRemove(pVXDBLIST list, CONFFILE *item);
/* Adds a new rule to filelist, borrowing institem; null with a message.
 * The rule is freed by vxcbConfFileRemove, or with its configuration. */
CONFFILE *vxcbConfFileCreate(pVXDBLIST filelist, CONFINST *institem, const CONFOPTS *optsitem,
                             char *errmsg, int32_t intf, const char *name, const char *dir,
                             const char *priority, const char *casesensitive, const char *type);
/* 0 set, 1 too long, 2 refused or unknown. */
int32_t vxcbConfInstSetAttr(CONFINST *institem, const char *name, const char *value,
                            int32_t lineno, char *errmsg);
int32_t vxcbConfFileSetAttr(CONFFILE *fileitem, const char *name, const char *value,
                            int32_t lineno, char *errmsg);
/* Records with their defaults on the C heap (free with vxcbConfInstFree,
 * vxcbConfFileFree); null when memory is short. */
CONFINST *vxcbConfInstAlloc(int32_t intf);
CONFFILE *vxcbConfFileAlloc(int32_t intf);
int32_t vxcbConfInstAdd(pVXDBLIST list, CONFINST *item);
CONFINST *vxcbConfGetInst(pVXDBLIST list, int32_t index);
int32_t vxcbConfInstDel(pVXDBLIST list, CONFINST *item);
int32_t vxcbConfFileDel(pVXDBLIST list, CONFFILE *item);
void vxcbConfInstFree(CONFINST *item);
void vxcbConfFileFree(CONFFILE *item);

/* ---- File rules ---- */
/* 0, -1 for a refused pattern (not added), or the list's failure. */
int32_t vxcbConfFileAdd(pVXDBLIST filelist, CONFFILE *fileitem);
int32_t vxcbConfFileGetDefault(pVXDBLIST filelist, CONFINST **deflinst, CONFFILE **deflfile,
                               int32_t filetype);
int32_t vxcbConfFileMatchTypeWeight(int32_t matchtype);
/* Comparisons of the list sort: each argument points at a list slot. */
int vxcbConfSortFileList1(const void *p1, const void *p2);
int vxcbConfSortFileList0(const void *p1, const void *p2);
void vxcbConfSort(KOBCONF *conf);
int32_t vxcbConfCheckList(CONFOPTS *optsitem, pVXDBLIST instlist, pVXDBLIST filelist,
                          char *errmsg, int32_t intf);
const char *vxcbConfFileType(int32_t filetype);

/* ---- Dump ---- */
/* With bufptr null sets *buflen to the size of the text (zero included);
 * with a buffer writes what fits in *buflen and then sets *buflen to that
 * size. Returns bufptr. */
char *vxcbConfDump(KOBCONF *conf, char *bufptr, int32_t *buflen, int32_t full);
void vxcbConfDumpOpts(const CONFOPTS *co, const CONFOPTS *cp, int32_t level, char *bufptr,
                      int32_t buflen, int32_t *totlen, int32_t full);
int32_t vxcbConfDumpFile(int32_t seq, const CONFOPTS *opt, const CONFFILE *cf, char *bufptr,
                         int32_t buflen, int32_t full);

#ifdef __cplusplus
}
#endif
#endif
