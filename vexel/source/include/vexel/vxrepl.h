/* The replication client: what a replication agent program links to read a
 * source server's change stream (the reader), to keep handles of the files
 * it writes on a target server, and to apply each change there.
 *
 * Every call returns an engine error number (0 success) unless said
 * otherwise; null connections, handles, change records or output pointers
 * give 540. A connection's instance is registered in the thread that
 * connected it: its calls must come from that thread. The agent owns the
 * connection record, the agent state and the file handles; the library
 * owns the buffers it allocates into them (recbuf, batbuf: freed by
 * vxReplDisconn; varinf: allocated with vxReplAllocMem, freed by the agent
 * with vxReplFreeMem). */
#ifndef VEXEL_VXREPL_H
#define VEXEL_VXREPL_H

#include <stddef.h>
#include <stdint.h>

#include "vexel/vxifil.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VXREPL_NAMLEN 255

typedef struct vxlogposition_t {
  int32_t lognum;  /* log file number, from 1 */
  uint32_t logpos; /* byte offset within that log */
} vxlogposition_t;
typedef vxlogposition_t vxLOGP;

typedef uint32_t vxFLID;

typedef int32_t (*vxapicallback_t)(int32_t, int32_t, void *);

/* Connection information filled by the caller before vxReplConnect. */
typedef struct vxCNXI {
  int32_t sesstype;
  char uid[32];
  char pwd[64];
  char svn[VXREPL_NAMLEN];
  char logpath[VXREPL_NAMLEN];
  int32_t batsiz;
  int32_t socktimeout;
  vxapicallback_t vxapicallback;
  uint8_t TLScertSet;
  char TLScert[VXREPL_NAMLEN];
} vxCNXI;

/* Session type bits of vxCNXI.sesstype. */
#define VXREPL_SESS_EXTRACT 0x0001
#define VXREPL_SESS_PROFILE 0x0002
#define VXREPL_SESS_BATCH 0x0008
#define VXREPL_SESS_SOCKTIMEOUT 0x0010
#define VXREPL_SESS_CALLBACK 0x0020

/* One change as the reader returns it; the first 52 bytes are also the
 * wire form of a change header (in the server's byte order there). */
typedef struct vxCHGB {
  int64_t tranno;
  int64_t tstamp;
  int32_t logser;
  uint32_t logpos;
  vxFLID fileid;
  uint32_t oldrln;
  uint32_t reclen;
  uint32_t varlen;
  int32_t oldkln;
  int32_t keylen;
  uint8_t opcode;
  uint8_t flags;
  uint8_t keyno;
  uint8_t flags2;
  int32_t bufsiz;
  char *varinf;
} vxCHGB;
#define VXREPL_CHGHDR 52

typedef struct vxreadlog_t {
  vxLOGP commitPosition;
  void *outBuffer;
  uint32_t outBufferSize;
  uint32_t numberOfBytesRead;
  uint8_t readStatus;
} vxreadlog_t;
#define REPLREAD_END_OF_LOG 1

/* A list link of the agent's own lists. */
typedef struct vxrlist {
  void *first, *last;
  int32_t count;
} vxrlist;

/* One replication connection, owned by the caller. */
typedef struct replcnx {
  char *srvinst;
  char *recbuf;
  int32_t bufsiz;
  int32_t redsiz;
  int32_t sesstype;
  int32_t initscan, chkphs, numtr;
  int64_t chktim;
  int32_t chklen;
  FILNO trnfil, opsfil, tflfil, tfnfil;
  char *batbuf;
  char *batpos;
  int32_t batsiz;
  int32_t batnxtsiz;
  int32_t batnum;
  vxLOGP logpos;
  vxLOGP tgtpos;
  FILNO tcmtfil;
  vxrlist tlcbhl, tlcfrs, tlclst;
  void **filbhl, **opbhl, **trnbhl, **fnmbhl;
  int32_t filhbins, filhCount, ophbins, trnhbins, fnmhbins;
  void *trnfrs, *trnlst;
  int32_t lokretry;
  int32_t loksleep;
  int32_t lokdiag;
  uint8_t set_align;
  void *popsbuf;
  void *pvrepstt;
  char agentsvn[VXREPL_NAMLEN];
  char replsvn[VXREPL_NAMLEN];
  int32_t maxrsptim;
  int32_t replsrlsegusesource;
  int32_t replidentusesource;
  char logDirectory[VXREPL_NAMLEN];
  char baseDirectory[VXREPL_NAMLEN];
  uint8_t pendingDirInfo;
  char substDrives[26][VXREPL_NAMLEN];
  uint8_t substDrivesInit;
  vxLOGP logShipPosition;
  char errbuf[300];
  uint8_t fndchkpnt;
  uint64_t parallelTransactionSequenceNumber;
  vxrlist exclusiveOpenList;
} replcnx;
typedef replcnx vxCNXH;

/* Superfile hosts the agent keeps open. */
typedef struct superfileHostListEntry_t {
  char fileName[VXREPL_NAMLEN];
  FILNO fileNumber;
  vxFLID fileId;
  int32_t numberOfOpenMembers;
} superfileHostListEntry_t;

typedef struct superfileHostList_t {
  void **nameBins;
  void **numberBins;
  int32_t numberOfBins;
  int32_t count;
} superfileHostList_t;

typedef enum agentthreadtype_t {
  REPLAGENT_MAIN_THREAD = 0,
  REPLAGENT_LOGSHIP_THREAD = 1,
  REPLAGENT_LOGREAD_THREAD = 2,
  REPLAGENT_DEPENDENCY_THREAD = 3,
  REPLAGENT_ANALYZER_THREAD = 4,
  REPLAGENT_APPLY_THREAD = 5
} agentthreadtype_t;

/* The layer's global record, made by vxReplInitXtd. */
typedef struct replAgentGlobal_t {
  void *logmsgMutex;
  int32_t logmsgMutexSet;
  void *logshipSetFilterMutex;
  int32_t logshipSetFilterMutexSet;
  int32_t logshipSetFilter, hasSyncCondition, preShutdown;
  void *logshipSyncCondition;
  int32_t vxreplinit; /* 0 not started, 1 we started the thread layer, 2 it ran already */
  uint32_t tlsiReplCnxId;  /* thread key: counter that names new connections */
  uint32_t tlsiReplCnxCur; /* thread key: name of the instance current for replication */
} replAgentGlobal_t;

#define RA_STATUS_INF 0
#define RA_STATUS_ERR 2
#define REPLDIAG_FILE_OPEN 0x01
#define REPLDIAG_FILE_OPEN_ERR 0x08

typedef struct _vxrastt vxrastt;
typedef void (*vxRAlog_t)(vxrastt *st, int32_t level, const char *fmt, ...);
typedef void (*vxRAtrace_t)(vxrastt *st, const char *fmt, ...);
typedef int32_t (*vxRAaddOpen_t)(vxrastt *st, const char *name, vxFLID fileid);
typedef void (*vxRAremOpen_t)(vxrastt *st, const char *name);
/* Superfile-host list operations: 0, or 101 when the entry is not there. */
typedef int32_t (*vxRAhostAdd_t)(superfileHostList_t *l, const char *name, FILNO fileNumber,
                                 vxFLID fileId, superfileHostListEntry_t **entry);
typedef int32_t (*vxRAhostRemName_t)(superfileHostList_t *l, const char *name);
typedef int32_t (*vxRAhostRemNum_t)(superfileHostList_t *l, FILNO fileNumber,
                                    superfileHostListEntry_t **entry);
typedef int32_t (*vxRAhostFindName_t)(superfileHostList_t *l, const char *name,
                                      superfileHostListEntry_t **entry);
typedef int32_t (*vxRAhostFindNum_t)(superfileHostList_t *l, FILNO fileNumber,
                                     superfileHostListEntry_t **entry);

/* The agent state: the agent owns and fills it; the library reads and
 * writes only these members. */
struct _vxrastt {
  replAgentGlobal_t *pReplAgentGlobal;
  int32_t srepflags; /* 0x10: the agent starts the client's thread layer itself */
  int32_t srepstate; /* bit 0x04 kept by the apply side */
  agentthreadtype_t threadType;
  int32_t taskid;
  char sunqid[33];
  int32_t ssyncagent;
  vxLOGP slastcmtlogpos;
  uint64_t stransactionid;
  int32_t schkupd;
  int32_t schkschmid;
  void *sredirectlist; /* uredlst of the redirection rules */
  int32_t diagOptions;
  vxRAtrace_t pTraceFunction;
  vxRAlog_t svxRAlog;
  vxCHGB *pOperationChangeBuffer;
  const char *pCallingFunction;
  uint32_t numberOfOpenFiles;
  superfileHostList_t superfileHosts;
  vxRAhostAdd_t superfileHostAdd;
  vxRAhostRemName_t superfileHostRemoveByName;
  vxRAhostRemNum_t superfileHostRemoveByNumber;
  vxRAhostFindName_t superfileHostFindByName;
  vxRAhostFindNum_t superfileHostFindByNumber;
  vxRAaddOpen_t pAddFileNameToOpenFileList;
  vxRAremOpen_t pRemoveFileNameFromOpenFileList;
  vxCNXI *scnxinf; /* connection information; entry 1 is the target's */
};
typedef struct _vxrastt _vxrastt;

/* File handle attributes. */
typedef uint32_t FILE_HANDLE_ATTRIB;
#define FILHND_ATTRIB_PARTHOST 0x01
#define FILHND_ATTRIB_SUPHOST 0x02
#define FILHND_ATTRIB_SUPMBR 0x04
#define FILHND_ATTRIB_NOOPNCNT 0x08
#define FILHND_ATTRIB_REOPEN 0x10

/* The agent's handle of one target file. */
typedef struct vxfilh {
  vxFLID fileid;
  FILNO datno;
  FILNO keyno;
  superfileHostListEntry_t *pSuperfileHostListEntry;
  int16_t filmod;
  int16_t reclen;
  int16_t keylen;
  int16_t numidx;
  int16_t srlpos;
  int16_t srllen;
  int16_t idfield;
  int32_t loktim;
  void *bhlfil, *bhlfnm;
  struct vxfilh *pofilhnd;
  char filnam[VXREPL_NAMLEN];
  int32_t refcnt, flags;
  FILE_HANDLE_ATTRIB attrib;
  uint8_t align;
  int32_t schmid;
  vxLOGP lastUsedLogPosition;
  struct vxfilh *prevFileHandle, *nextFileHandle;
  int32_t opnmod;
} vxfilh;

#define VXREPL_INST_SRV 1
#define VXREPL_INST_LOC 2

/* The layer and connections. */
int32_t vxReplInitXtd(_vxrastt *st);
int32_t vxReplInit(void);
int32_t vxReplTermXtd(_vxrastt *st);
int32_t vxReplTerm(void);
int32_t vxReplConnect(vxCNXI *info, vxCNXH *cnx);
int32_t vxReplDisconn(vxCNXH *cnx);

/* The reader (extract connections). */
int32_t vxReplSetFileFilter(vxCNXH *cnx, const char *fltnam, char *errbuf, int32_t errbufsiz);
int32_t vxReplCheckFileFilter(vxCNXH *cnx, const char *ifilelist, char *ofilelist, int32_t bufsiz);
int32_t vxReplSetPosByLogPos(vxCNXH *cnx, const vxLOGP *pos);
int32_t vxReplSetPosByTime(vxCNXH *cnx, const char *tstamp);
int32_t vxReplSetPosByTransactionId(vxCNXH *cnx, uint64_t transactionId);
int32_t vxReplGetPosForTransactionId(vxCNXH *cnx, uint64_t transactionId);
int32_t vxReplGetPos(vxCNXH *cnx, vxLOGP *pos);
/* The next change into chg; its varinf is allocated or grown here. */
int32_t vxReplGetNextChange(vxCNXH *cnx, vxCHGB *chg, int32_t timeout);
int32_t vxReplReadLogData(vxCNXH *cnx, vxreadlog_t *rd, int32_t timeout);
int32_t vxReplGetFileName(vxCNXH *cnx, vxFLID fileid, char *filnam, int32_t bufsiz);
int32_t vxReplPersistMinLog(vxCNXH *cnx, const char *data, int32_t mode);
void vxReplGetTranStateKeyValue(const unsigned char *key, vxLOGP *pos, uint64_t *tranno);
void vxReplSetTranStateKeyValue(unsigned char *key, const vxLOGP *pos, uint64_t tranno);
int32_t vxReplCleanupTranStateKeys(FILNO keyno, vxLOGP *pos, int32_t *numDeleted);
/* The reader's requests under their engine-call names (the same calls). */
int32_t ivxReplSetFileFilter(vxCNXH *cnx, const char *fltnam, char *errbuf, int32_t errbufsiz);
int32_t ivxReplCheckFileFilter(vxCNXH *cnx, const char *ifilelist, char *ofilelist, int32_t bufsiz);
int32_t ivxReplSetPosByLogPos(vxCNXH *cnx, const vxLOGP *plogpos);
int32_t ivxReplSetPosByTime(vxCNXH *cnx, const char *tstamp);
int32_t ivxReplSetPosByTransactionId(vxCNXH *cnx, uint64_t transactionId);
int32_t ivxReplGetPosForTransactionId(vxCNXH *cnx, uint64_t transactionId);
int32_t ivxReplGetFileName(vxCNXH *cnx, vxFLID fileid, char *filnam, int32_t bufsiz);
int32_t ivxReplGetNextChange(vxCNXH *cnx, vxCHGB *pchgbuf, int32_t timeout);
int32_t ivxReplReadLogData(vxCNXH *cnx, vxreadlog_t *pReadLogData, int32_t timeout);
int32_t ivxReplPersistMinLog(vxCNXH *cnx, const char *instname, int32_t mode);
int32_t vxReplCleanupTranStateKeysCLI(FILNO keyno, vxLOGP *pLastCommitPosition, int32_t *pNumDeleted);
/* A zeroed block (null when it cannot be had), freed with vxReplFreeMem. */
void *vxReplAllocMem(int32_t size);
void vxReplFreeMem(void *p);
int32_t vxReplSetFileStatus(vxCNXH *cnx, const char *filnam, int32_t status);
int32_t vxReplGetFileStatus(vxCNXH *cnx, const char *filnam, int32_t *status);
int32_t vxReplCheckExcludedFiles(const char *filnam);
int32_t vxReplAgentSetCallback(void *a, void *b);
int32_t vxReplAgentSetState(void *a, void *b);
int32_t vxReplAgentSetArgs(void *a, void *b);
int32_t vxReplGetNextChangeDirect(vxCNXH *cnx, vxCHGB *chg, int32_t timeout);
int32_t vxConnStateAlloc(int32_t mode, int32_t size, void **value);
int32_t vxConnStateFree(int32_t mode);
int32_t vxConnStateGet(int32_t mode, void **value);

/* Target file handles. */
int32_t vxReplOpenFile(vxCNXH *cnx, const char *filnam, vxfilh *fh);
int32_t vxReplCloseFile(vxCNXH *cnx, vxfilh *fh);
void vxReplCopyFileHandleFields(const vxfilh *from, vxfilh *to);
int32_t vxReplReadFirstRecord(vxCNXH *cnx, vxfilh *fh, vxCHGB *chg);
int32_t vxReplReadNextRecord(vxCNXH *cnx, vxfilh *fh, vxCHGB *chg);
int32_t vxReplReadRecordByKey(vxCNXH *cnx, vxfilh *fh, const void *key, vxCHGB *chg);
int32_t ivxReplGetUniqueKeyno(vxCNXH *cnx, vxfilh *fh, vxCHGB *chg);
void vxReplDiagnoseFileOpenFailure(vxCNXH *cnx, const char *filnam);

/* Applying changes on the target. */
int32_t vxReplChangeRecord(vxCNXH *cnx, vxfilh *fh, vxCHGB *chg);
int32_t vxReplTranCtl(vxCNXH *cnx, vxCHGB *chg);

#ifdef __cplusplus
}
#endif

#endif
