/* Extended engine calls: one dispatcher function (9899) with a subcode, a
 * 16-byte argument block and an input and an output buffer. Each service
 * fills the block, calls vxSEPLNG and reads its results back. */
#ifndef VEXEL_VXEXT_H
#define VEXEL_VXEXT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* hghwrd: the high word register set before the request; longval: in and
 * out; sizeval: usually the output size on entry, the length on return;
 * filno: the file number, or an operation or handle. */
typedef struct sepblk {
  int32_t hghwrd, longval, sizeval, filno;
} sepblk;

/* Sequence attributes (72 bytes). */
typedef struct vxseqattr {
  int64_t seqini, seqcur, seqinc, seqlim;
  uint8_t seqtyp, sequnk;
  char seqnam[33];
  uint8_t pad;
} vxseqattr;

/* One holder or waiter of a lock list (68 bytes). */
typedef struct lockid {
  int32_t ThrdID;
  char UserID[32];
  char NodeName[32];
} lockid;

#define vxSEQ_NAME_MAX 32

/* The extended call: on success the long value; on failure, by subcode,
 * the error negated (1, 2, 3, 6, 7, 12, 17, 18), -1 (8, 53, 56), 0 (22,
 * 40, 43, 46, 47), the long value anyway (75) or the error. */
int32_t vxSEPLNG(int16_t func, sepblk *pgen, void *datin, void *datout);

/* System queues (the server needs attribute 0x8000, else 1124). */
int32_t vxSysQueueOpen(const char *qname, int32_t qmode);
int32_t vxSysQueueClose(int32_t qhandle);
int32_t vxSysQueueWrite(int32_t qhandle, void *buffer, int32_t buflen);
int32_t vxSysQueueLIFOWrite(int32_t qhandle, void *buffer, int32_t buflen);
int32_t vxSysQueueRead(int32_t qhandle, void *buffer, int32_t buflen, int32_t timeout);
int32_t vxSysQueueMlen(int32_t qhandle, int32_t timeout);
int32_t vxSysQueueCount(int32_t qhandle);

/* Sequences; names hold at most 32 characters. */
int32_t vxCreateSequence(vxseqattr *pseqattr);
int32_t vxDeleteSequence(const char *seqnam);
int32_t vxOpenSequence(const char *seqnam, int32_t *pseqhnd);
int32_t vxCloseSequence(int32_t seqhnd);
int32_t vxGetSequenceAttrs(int32_t seqhnd, vxseqattr *pseqattr);
int32_t vxSetSequenceAttrs(int32_t seqhnd, vxseqattr *pseqattr);
int32_t vxGetCurrentSequenceValue(int32_t seqhnd, int64_t *pcurval, int32_t *punkval);
int32_t vxSetCurrentSequenceValue(int32_t seqhnd, int64_t *pnewval);
int32_t vxGetNextSequenceValue(int32_t seqhnd, int64_t *pnxtval, int32_t *punkval);

/* Lock list of a record: the counts always, min(lockers + waiters,
 * NbrUsers) entries copied to userlist. */
int32_t vxLOKLST(int32_t datno, int32_t recbyt, int32_t NbrUsers, lockid *userlist,
                 int32_t *pNbrLockers, int32_t *pNbrWaiters);
/* Dynamic lock dumping on or off; a failure gives 0. */
int32_t vxLOKDYN(int32_t action);
/* Files a connection holds: 262-byte entries; *pNbrFiles in: room, out: the
 * count; null arguments 540. */
int32_t vxGetOpenFiles(int32_t ConnectionNumber, void *pFileInfo, int32_t *pNbrFiles);
/* Verification callbacks: a message text, progress (the two signed bytes
 * of the reply's position word, then the word), an error record (its three
 * words and text). A non-zero result asks the server to stop (910). */
typedef int32_t (*vxvfymsgcb)(const char *msg);
typedef int32_t (*vxvfyprgcb)(int32_t hi, int32_t lo, int32_t value);
typedef int32_t (*vxvfyerrcb)(int32_t w0, int32_t w1, int32_t w2, const char *text);

/* Index verification input (version 1 or 2): three words (the version, a
 * word, the count of nodes: negative ones become 0), the flag byte (the
 * client keeps its 0x10 and sets 0x08, 0x01 with a message callback,
 * 0x02 with a progress callback), then the two callbacks. */
typedef struct vxVFYIDX {
  int32_t verson, vfyopt, maxnod;
  uint8_t vfyflg, pad[3];
  vxvfymsgcb msgcb;
  vxvfyprgcb prgcb;
} vxVFYIDX;

/* The server's connections: entries of 180 bytes (versn 1) or 192 (2;
 * another version 43): the task id and an activity flag (16-bit), twelve
 * 32-bit values, then texts, version 2 a 64-bit value at 180;
 * *pnconnections in: the room in entries, out: the count. */
int32_t vxGetConnectionInfo(int32_t versn, void *pconninfo, int32_t *pnconnections);

/* File verification (version 1): the options, the message buffer's size
 * and a spare word, the data file's name (required) and an optional
 * second name, the three callbacks and the message buffer (it receives
 * the final reply's text, cut to errbufsiz and terminated, or a refusal's
 * message). */
typedef struct vxVFYFIL {
  int32_t versn, vfyopts, errbufsiz, vfyrsv;
  const char *datfilnam, *idxfilnam;
  vxvfymsgcb msgcb;
  vxvfyprgcb prgcb;
  vxvfyerrcb errcb;
  char *errbuf;
} vxVFYFIL;
/* 540 for a null block or name, 909 for another version, the server's
 * error after the conversation otherwise. */
int32_t vxVerifyFile(vxVFYFIL *pvfyfil);

/* Index verification: a block of version 1 or 2 (else 909, nothing sent);
 * the result block (4 × (6 + count) bytes for version 1, 4 × (7 +
 * count) for 2) in pvfyout, zero past what the server delivered. */
int32_t vxVERIFYidx(int32_t keyno, void *pvfyin, void *pvfyout);

/* A user entry of bufsiz bytes written into the transaction log for the
 * record at (poshw, poslw) of filno, with its offset and attribute: the
 * server's long value, 0 on failure (the error in the instance). */
int32_t TRANUSR(int32_t filno, int32_t poshw, int32_t poslw, int32_t offset, int32_t attribute,
                void *buffer, int32_t bufsiz);

/* Identity fields of a data file. */
int32_t addIDfield(int32_t datno, int64_t startval, int32_t delta, int32_t fieldno);
int32_t delIDfield(int32_t datno);
int32_t getIDfield(int32_t datno, int32_t mode, int64_t *retval);
int32_t resetIDfield(int32_t datno, int64_t nxtval);
int32_t wchIDfield(int32_t datno);

/* Segment transforms: srclen bytes of src (srctyp the source's kind)
 * transformed by the segment definition seghnd into destlen bytes of
 * dest; a failure gives the error negated. */
int32_t XFMKSEGDEF(int32_t seghnd, void *src, int32_t srclen, int32_t srctyp, void *dest, int32_t destlen);
/* An asynchronous request on handle (mode the operation) into bufptr. */
int32_t VXASYNC(int32_t handle, int32_t mode, int32_t bufsiz, void *bufptr);
/* A file name with its password: the block travels encrypted when a
 * password is given; a null name 130 (also the user error). */
int32_t vxCLSNAM(const char *filnam, const char *fileword);
int32_t vxUPDTICU(const char *filnam, const char *fileword);
/* A notification on object objhandle into queue qhandle. */
int32_t vxNotify(int32_t opcode, int32_t objhandle, int32_t qhandle, int32_t contents, int32_t control);
/* Wildcard names: the server's answer for infilnam into outfilnam;
 * *poutfillen in: its room, out: the server's long value. Null name 540. */
int32_t vxFILWCD(const char *infilnam, int32_t opcode, char *outfilnam, int32_t *poutfillen);
/* Mode 1 sends data's low 16 bits; mode 2 sends nothing and keeps data as
 * the instance's logon callback (vxlogoncb, vxappx.h), which survives
 * vxThrdClr. */
int32_t vxReplMasterControl(int32_t mode, void *data);
/* Distinct key counts of nsegs leading segments (16-byte entries into
 * vsegs); *asegs the count the server gives when no error is set. A
 * failure gives 0. */
int32_t vxDISTINCTestXtd(int32_t keyno, int32_t nsegs, void *vsegs, int32_t *asegs);
int32_t vxDISTINCTsetXtd(int32_t keyno, int32_t action, int32_t nsegs, void *vsegs, int32_t *asegs);
/* Memory statistics: mode 2 reads two 8-byte values into datblk; modes 0
 * and 1 send two 8-byte values and a text at offset 16, mode 4 a text. */
int32_t vxMEMSTAT(int32_t mode, void *datblk);
/* The compression of files created afterwards: the library's name and
 * attrlen attribute bytes (attributes with attrlen 0 or less: 946). */
int32_t vxSETCOMPRESS(int32_t comptype, int32_t compvrsn, const char *dllname, const void *attrstr,
                      int32_t attrlen);

/* Full text. The parameter block (version 1) names the operation and
 * its record, bufsiz bytes at bufptr: 1 create an index FTSCRE, 2 start a
 * search ftsalc (receives the query's error), 3 end it ftsfre, 4 move
 * ftsmov (1 first, 2 last, 3 next, 4 previous; *plen in: the room of
 * recbuf, out: the length), 5 delete indexes FTSDEL, 6 read a dictionary
 * definition FTSDCT, 7 rename indexes FTSREN. A record of another
 * version gives 43, a bufsiz below the record's size 153, a null text or
 * reference the record requires 540, another operation 446; nothing is
 * sent then. */
typedef struct ftsprm {
  int16_t verson, opcode;
  int32_t bufsiz;
  void *bufptr;
} ftsprm;
typedef struct ftserrinf {
  int32_t errtype, position;
} ftserrinf;
typedef struct ftsalc {
  int16_t verson, pad;
  int32_t datno, FTSno;
  int16_t mode, pad2;
  const char *query;
  ftserrinf ftserr;
} ftsalc;
typedef struct ftsfre {
  int16_t verson, pad;
  int32_t datno;
} ftsfre;
typedef struct ftsmov {
  int16_t verson, opcode;
  int32_t datno;
  void *recbuf;
  int32_t *plen;
} ftsmov;
/* Create a full-text index on data file datno (version 1): calltm the
 * maintenance selector, opts the creation options, mode the table's
 * create mode, params the index's parameter text (required). pad and
 * pad2 are reserved and travel as zeros. */
typedef struct FTSCRE {
  int16_t verson, pad;
  int32_t pad2;
  int32_t datno, calltm, opts, mode;
  const char *params;
} FTSCRE;
/* Delete full-text indexes (version 1): the index name (an empty text:
 * every index of the table), the table's path and name, all required. */
typedef struct FTSDEL {
  int16_t verson, pad;
  int32_t pad2;
  int32_t datno, opts;
  const char *idxnam, *tblpath, *tblnam;
} FTSDEL;
/* Read a dictionary definition (version 1): the dictionary's path and
 * name, the buffer and its length, all required; *plen in: the room of
 * buffer, out: the definition's length, on 153 the length it needs. */
typedef struct FTSDCT {
  int16_t verson, pad;
  int32_t datno;
  const char *dctpath, *dctnam;
  void *buffer;
  int32_t *plen;
} FTSDCT;
/* Rename full-text indexes (version 3): count entries, the old path and
 * name of the table, the new data file name, then count old and count
 * new index names, all required; a negative count 634, names longer than
 * a request can carry 749. */
typedef struct FTSREN {
  int16_t verson, count;
  int32_t pad;
  const char *oldpath, *oldnam, *newdatnam;
  const char **oldnames, **newnames;
} FTSREN;
int32_t vxFullText(ftsprm *pftsp);
/* Start, end and move return the user error; a null query or buffer 540. */
int32_t AllocFTSearch(int32_t datno, int32_t FTSno, const char *query, int32_t mode, ftserrinf *pftserr);
int32_t FreeFTSearch(int32_t datno);
int32_t imovfts(int32_t datno, int32_t opcode, void *recptr, int32_t *plen);
int32_t FirstInFT(int32_t datno, void *recptr, int32_t *plen);
int32_t LastInFT(int32_t datno, void *recptr, int32_t *plen);
int32_t NextInFT(int32_t datno, void *recptr, int32_t *plen);
int32_t PrevInFT(int32_t datno, void *recptr, int32_t *plen);

/* Replication controls: a resynchronisation text, a synchronous
 * replication operation. */
int32_t vxReplLogFileResync(const char *resyncData);
int32_t vxSyncReplControl(const char *operation);
/* A user's account and password expiry times (each when asked for);
 * a null user or both null 540. */
int32_t vxGetAccountExpirationTime(const char *userid, int64_t *pactexp, int64_t *pupwexp);
/* The record offset of the key target of index keyno becomes recbyt8. */
int32_t UpdateRecordOffsetForKey(int32_t keyno, void *target, int64_t recbyt8);
/* File lists: the request (version 1, 280 bytes); the values absent are
 * 0. A null name 540. */
typedef struct vxFILELISTREQ {
  uint16_t structVersion, pad;
  int32_t value, member, scale, list, action;
  char filnam[255];
} vxFILELISTREQ;
int32_t vxFILELIST(const char *filnam, int32_t *pvalue, int32_t *pmember, int32_t *pscale, int32_t list,
                   int32_t action);
/* Plug-ins: vxPLUGIN_START, vxPLUGIN_STOP, vxPLUGIN_CALL with a text;
 * the answer into outputBuffer (its first byte cleared first), its size
 * back in *pOutputBufferSize. */
#define vxPLUGIN_START 1
#define vxPLUGIN_STOP 2
#define vxPLUGIN_CALL 3
typedef struct vxPLUGINREQ {
  uint16_t structVersion, pad;
  int32_t command, outputBufferSize, pad2;
  const char *inputBuffer;
} vxPLUGINREQ;
int32_t vxPlugin(int32_t command, const char *inputBuffer, char *outputBuffer, int32_t *pOutputBufferSize);

/* Blocking read: the record of an index's key equal to target (without a
 * target, as the server chooses), awaited up to timeoutsec seconds; with
 * plen, in: the room (-1 when negative), out: the length. A target on a
 * file that is not an index: 80. The user error comes back. */
int32_t BLKIREC(int32_t filno, int32_t opcode, int32_t timeoutsec, void *blockcond, void *target,
                void *recptr, int32_t *plen);

/* Extended key-segment definitions of an index's segment (the block is
 * vxifil.h's keysegdef). PUTKSEGDEF on file -9 needs a server with
 * attribute 0x4000 (else -454). GETKSEGDEF, which also keeps what it
 * read in the index's cache, is in vxksd.h. */
struct keysegdef;
int32_t PUTKSEGDEF(int32_t filno, int32_t segno, struct keysegdef *pkdef);

/* Small services (the server's answers; the failure mapping of vxSEPLNG). */
int32_t VXFLUSHX(int32_t filno, int32_t mode, int32_t parm);
int32_t vxksegswpchk(int32_t keyno, int32_t segno, int32_t srclen, int32_t srctyp);
/* A statistics snapshot; a buffer of more than 4 bytes sends the high word
 * the action needs. */
int32_t vxSNAPSHOT(int32_t opcode, const char *rqstdesc, void *snapbufr, int32_t buflen);
int32_t vxSYSPUT(int32_t parmcode, int32_t parmval);
int32_t vxFILMTX(const char *filename, int32_t opcode);
int32_t vxFILBLK(const char *filename, int32_t action);
int32_t vxSETCFG(int32_t option, const char *value);
int32_t vxQUIET(const char *filespec, int32_t timeoutSEC, int32_t action);
int32_t vxLOKTIMOUT(int32_t datno, int32_t mode, int32_t timeoutSEC);
/* 40-byte user and 56-byte lock entries of a file, 268-byte open-file
 * entries of a connection; the count in: room, out: the server's. */
int32_t vxGetFileUsers(const char *FileName, void *pFileUserInfo, int32_t *pNbrUsers);
int32_t vxGetFileLocks(const char *FileName, int32_t options, void *pFileLockInfo, int32_t *pNbrLocks);
int32_t vxGetOpenFilesXtd(int32_t ConnectionNumber, void *pFileInfoXtd, int32_t *pNbrFiles);
/* Attribute 1 only (446 before sending otherwise). */
int32_t vxSetConnectionAttribute(int32_t attr, const char *value);
int32_t vxNextSequenceUniqueName(char *buffer, int32_t *bufsiz);
int32_t GETFILX(int32_t filno, int32_t mode, void *bufptr, int32_t *pbuflen);

/* Rebuild progress: the callback (called every step records) is kept in
 * the instance; GETCBRBLST gives the instance's progress block. */
int32_t SETCBRBL(void *funcptr, int32_t step);
void *GETCBRBLST(void);
/* The client-id block and its length for the next logon (the block stays
 * the caller's); no instance 516. */
int32_t vxSETCLIENTID(void *pclientid, int32_t clientidlen);

/* Key ranges: ALCRNG defines one on an index from segcount segments
 * (608 when the index has fewer, at most 32) and returns the user error;
 * ESTRNG returns the server's estimate of the keys between two whole keys
 * (the low word; 0 on failure, the reason in the user error). */
int32_t seprng(int16_t sepfnc, int32_t keyno, int32_t segcount, void *lrange, void *urange,
               int32_t *operators, void *segconsec);
int32_t ALCRNG(int32_t keyno, int32_t segcount, void *lrange, void *urange, int32_t *operators);
int32_t ESTRNG(int32_t keyno, int32_t segcount, void *lrange, void *urange, int32_t *operators,
               int32_t *segconsec);

/* The dump stream: the callback gets (context, chunk, length, kind) for
 * every chunk, a 272-byte kind-2 record for a final error, and once no
 * data at the end; a non-zero result stops the stream (the call's error
 * then, when the server ends it with one). */
typedef int32_t (*vxdyndmpcb)(void *ctx, void *data, int32_t len, int32_t kind);
/* Options 1-3 set or clear bits 0x1, 0x2, 0x4 by value being non-null;
 * 4 the callback, 5 its context, 6 the reply size; others 446; no
 * instance 516. */
int32_t dyndmpsetopt(int32_t option, void *value);
int32_t dyndmp(void *bufptr, int32_t bufsiz);

/* A task's user information (USERINFOX): version 1 gives entries of
 * 240 bytes, version 2 of 248 (UserInfoLength names the width); TaskId
 * 0 asks for every task. OutBufferSize in: the room of pOutBuffer, out
 * (also on 153): the bytes the server has; TaskId out: the task the
 * server names. Null block or buffer 540, another version 43. */
typedef struct vxUSRINFX {
  uint16_t StructVersion;
  int16_t TaskId;
  int32_t UserInfoLength;
  int32_t OutBufferSize;
  int32_t pad;
  void *pOutBuffer;
} vxUSRINFX;
int32_t USERINFOX(vxUSRINFX *pusrinfx);

/* The regions of a data file (GetFileRegions, version 1): the request
 * carries numberOfRegions regions (offset, length) and receives the
 * file's regions in their place; numberOfRegions out: the regions the
 * server delivered (its size value in bytes, 16 a region). Null block or array 540, another version 43. */
typedef struct vxFILREGION {
  uint64_t offset, length;
} vxFILREGION;
typedef struct vxFILREGREQ {
  uint16_t structVersion, pad;
  int32_t dataFileNumber, pad2;
  uint32_t numberOfRegions;
  vxFILREGION *fileRegions;
} vxFILREGREQ;
int32_t GetFileRegions(vxFILREGREQ *pFileRegionRequest);

/* A replication agent operation: ilen bytes of ibuf in, *polen bytes of
 * room in obuf (out: the size the server gives); an operation with bit
 * 0x1000000 or 0x2000000 is 749; a negative ilen 634, ilen bytes without
 * ibuf 540. */
int32_t vxReplAgentOp(int32_t opcd, void *ibuf, int32_t ilen, void *obuf, int32_t *polen);

/* Control blocks of the deferred-index and record-update-callback
 * services: version 1, the operation, the parameter record's size and
 * the record. Null 540, another version 43. */
typedef struct vxCTLBLK {
  int16_t verson, opcode;
  int32_t bufsiz;
  void *bufptr;
} vxCTLBLK;
/* deferred index: start a callback (7), get one (8) */
typedef struct vxDFKSCB {
  int16_t verson, pad;
  int32_t datno;
  const char *datnam, *dllname, *params;
} vxDFKSCB;
typedef struct vxDFKGCB {
  int16_t verson;
  uint8_t pad[6];
  int32_t datno, bufsiz;
  const char *datnam;
  void *outbuf;
} vxDFKGCB;
int32_t vxDeferredIndexControl(vxCTLBLK *pdfkctl);
/* record-update callbacks: add (1, 2), delete (3), get (4) */
typedef struct vxRUCBACB {
  int16_t verson, pad;
  int32_t datno, calltm, nfncnames;
  const char *datnam, *cbname, *dllname, *params;
  const char **fncnames;
} vxRUCBACB;
typedef struct vxRUCBDCB {
  int16_t verson, pad;
  int32_t datno;
  const char *datnam, *cbname;
} vxRUCBDCB;
typedef struct vxRUCBGCB {
  int16_t verson, pad;
  int32_t datno, bufsiz, ncalbk;
  const char *datnam;
  void *outbuf;
} vxRUCBGCB;
int32_t vxRecordUpdateCallbackControl(vxCTLBLK *prucbctl);

/* Extended create blocks and automatic system-time fields.
 * GETXCREBLK: the 64-byte extended create block the physical file of
 * filno was made with (an index: its index file's); 540 for a null
 * block, the server's error (408: the file keeps none). */
struct XCREblk;
int32_t GETXCREBLK(int32_t filno, struct XCREblk *pxcreblk);
/* The fields a data file's server stamps with its time (mode 1 on
 * insert, 2 on update): added (null defs 540), removed, replaced; the
 * error comes back. WhichAutoSysTimeFields fills bufptr with the
 * definition in the unpacked form (16-byte head, 8-byte entries, the
 * head's entry reference set to them) and returns its length, 0 when it
 * did not (the reason in the user error: 408 none). */
struct A_STFIELDS;
int32_t addAutoSysTimeFields(int32_t datno, struct A_STFIELDS *defs);
int32_t RemoveAutoSysTimeFields(int32_t datno);
int32_t WhichAutoSysTimeFields(int32_t datno, void *bufptr, int32_t bufsiz);
int32_t UpdateAutoSysTimeFields(int32_t datno, struct A_STFIELDS *defs);

#ifdef __cplusplus
}
#endif

#endif
