/* Payloads of logged file operations: the operation codes and their
 * display names, and for each payload a packer (cpt...: parameter block to
 * bytes), an unpacker (mak...: bytes to a new parameter block) and a
 * release call (fre...).
 *
 * Numbers are in the packing machine's byte order; the resource packers
 * swap verson and varlen when their byte-order flag is set, the others
 * ignore it, and unpackers never convert. Packers return 0 and a block
 * from mballc (the caller frees it with mbfreel); unpackers return 0 and
 * one allocation holding the block with its strings and data, released by
 * its fre... call (a null block is ignored). Errors: 540 a null argument,
 * 749 a short or malformed payload, 43 a version other than 1, 82 no
 * memory, 634 a negative length. A failing unpacker leaves *out alone. */
#ifndef VEXEL_VXRPLPAY_H
#define VEXEL_VXRPLPAY_H

#include <stdint.h>

#include "vexel/vxifil.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum replOpCodes_t {
  REPL_BEGTRAN = 0,
  REPL_SUCTRAN = 1,
  REPL_ABRTRAN = 2,
  REPL_ADDREC = 3,
  REPL_RWTREC = 4,
  REPL_DELREC = 5,
  REPL_OPNFIL = 6,
  REPL_CLSFIL = 7,
  REPL_ENDTRAN = 8,
  REPL_USRTRAN = 9,
  REPL_CHKPNT = 10,
  REPL_DFRKEY = 11,
  REPL_ALTER_SCHEMA = 12,
  REPL_RESYNC_FILE = 13,
  REPL_PTADMIN = 14,
  REPL_TRUNCATE_FILE = 15,
  REPL_DIRINFO = 16,
  REPL_CREIFIL = 17,
  REPL_SETDEFBLK = 18,
  REPL_CREATE_INDEX = 19,
  REPL_ADDRES = 20,
  REPL_UPDRES = 21,
  REPL_DELRES = 22,
  REPL_DELIFIL = 23,
  REPL_DROP_INDEX = 24,
  REPL_RENIFIL = 25,
  REPL_ADD_IDFIELD = 26,
  REPL_DEL_IDFIELD = 27,
  REPL_RESET_IDFIELD = 28,
  REPL_XTDATR_IDFIELD = 29,
  REPL_CREATE_DATA_FILE = 30,
  REPL_DELETE_DATA_FILE = 31,
  REPL_SYNC_COMMIT = 32,
  REPL_CHANGE_SERIAL_NUMBER = 33,
  REPL_RESTORE_POINT = 34,
  REPL_COPY_FILE = 35,
  REPL_PUTIFIL = 36
} replOpCodes_t;
typedef replOpCodes_t REPL_OPCODES;

extern const char *const replOpCodeNames[37];
/* The display name, "unknown" above 36 (the code is taken unsigned). */
const char *getReplicationOpCodeName(int32_t code);

#define DELETE_IFIL_OPTION_TRANDEP 1
#define SERIALNUM_OPTION_INCREMENT 1

typedef struct ptaparms {
  LONG verson;
  LONG prawno;
  char *filnam;
  char *partdesc;
  COUNT ptmode;
} ptaparms;

typedef struct createDataFileParams_t {
  LONG verson;
  LONG permmask;
  UCOUNT datlen;
  UCOUNT xtdsiz;
  COUNT filmod;
  COUNT pad;
  XCREblk xcreblk;
  char *groupid;
  char *fileword;
  char *filnam;
} createDataFileParams_t;

typedef struct deleteDataFileParams_t {
  LONG verson;
  COUNT filmod;
  COUNT pad;
  char *filnam;
} deleteDataFileParams_t;

typedef struct deleteIfilParams_t {
  LONG verson;
  LONG options;
  char fileName[255];
} deleteIfilParams_t;

typedef struct dropIndexParams_t {
  LONG verson;
  LONG relkey;
  char dataFileName[255];
  char indexFileName[255];
} dropIndexParams_t;

typedef struct resourceParams_t {
  LONG verson;
  LONG varlen;
  void *resptr;
} resourceParams_t;
typedef resourceParams_t resourceAddParams_t;
typedef resourceParams_t resourceUpdateParams_t;
typedef resourceParams_t resourceDeleteParams_t;

typedef struct addIdFieldParams_t {
  LONG verson;
  LONG fieldno;
  int64_t startval;
  LONG delta;
} addIdFieldParams_t;

typedef struct delIdFieldParams_t {
  LONG verson;
} delIdFieldParams_t;

typedef struct resetIdFieldParams_t {
  LONG verson;
  LONG pad;
  int64_t nxtval;
} resetIdFieldParams_t;

typedef struct xtdatrIdFieldParams_t {
  LONG verson;
  LONG xtdatr;
} xtdatrIdFieldParams_t;

typedef struct setDefBlkParams_t {
  LONG verson;
  LONG alt;
  defdef def;
} setDefBlkParams_t;

typedef struct serialNumParams_t {
  LONG verson;
  LONG options;
  int64_t serialNumber;
  char *filnam;
} serialNumParams_t;

typedef struct restorePointParams_t {
  LONG verson;
  LONG timeoutSEC;
  LONG action;
} restorePointParams_t;

int32_t cptPTADMIN(const ptaparms *p, int32_t flip, char **out, int32_t *outlen);
int32_t makPTADMIN(const char *buf, int32_t len, ptaparms **out);
void frePTADMIN(ptaparms *p);

int32_t cptSETDEFBLK(const setDefBlkParams_t *p, int32_t flip, char **out, int32_t *outlen);
int32_t makSETDEFBLK(const char *buf, int32_t len, int32_t flip, setDefBlkParams_t **out);
void freSETDEFBLK(setDefBlkParams_t *p);

int32_t cptRESADD(const resourceAddParams_t *p, int32_t flip, char **out, int32_t *outlen);
int32_t makRESADD(const char *buf, int32_t len, int32_t flip, resourceAddParams_t **out);
void freRESADD(resourceAddParams_t *p);
int32_t cptRESUPD(const resourceUpdateParams_t *p, int32_t flip, char **out, int32_t *outlen);
int32_t makRESUPD(const char *buf, int32_t len, int32_t flip, resourceUpdateParams_t **out);
void freRESUPD(resourceUpdateParams_t *p);
int32_t cptRESDEL(const resourceDeleteParams_t *p, int32_t flip, char **out, int32_t *outlen);
int32_t makRESDEL(const char *buf, int32_t len, int32_t flip, resourceDeleteParams_t **out);
void freRESDEL(resourceDeleteParams_t *p);

int32_t cptDELIFIL(const deleteIfilParams_t *p, int32_t flip, char **out, int32_t *outlen);
int32_t makDELIFIL(const char *buf, int32_t len, int32_t flip, deleteIfilParams_t **out);
void freDELIFIL(deleteIfilParams_t *p);

int32_t cptDROPIDX(const dropIndexParams_t *p, int32_t flip, char **out, int32_t *outlen);
int32_t makDROPIDX(const char *buf, int32_t len, int32_t flip, dropIndexParams_t **out);
void freDROPIDX(dropIndexParams_t *p);

int32_t cptADDIDFIELD(const addIdFieldParams_t *p, int32_t flip, char **out, int32_t *outlen);
int32_t makADDIDFIELD(const char *buf, int32_t len, int32_t flip, addIdFieldParams_t **out);
void freADDIDFIELD(addIdFieldParams_t *p);
int32_t cptDELIDFIELD(const delIdFieldParams_t *p, int32_t flip, char **out, int32_t *outlen);
int32_t makDELIDFIELD(const char *buf, int32_t len, int32_t flip, delIdFieldParams_t **out);
void freDELIDFIELD(delIdFieldParams_t *p);
int32_t cptRESETIDFIELD(const resetIdFieldParams_t *p, int32_t flip, char **out, int32_t *outlen);
int32_t makRESETIDFIELD(const char *buf, int32_t len, int32_t flip, resetIdFieldParams_t **out);
void freRESETIDFIELD(resetIdFieldParams_t *p);
int32_t cptXTDATRIDFIELD(const xtdatrIdFieldParams_t *p, int32_t flip, char **out, int32_t *outlen);
int32_t makXTDATRIDFIELD(const char *buf, int32_t len, int32_t flip, xtdatrIdFieldParams_t **out);
void freXTDATRIDFIELD(xtdatrIdFieldParams_t *p);

int32_t cptCREDATX8(const createDataFileParams_t *p, int32_t flip, char **out, int32_t *outlen);
int32_t makCREDATX8(const char *buf, int32_t len, int32_t flip, createDataFileParams_t **out);
void freCREDATX8(createDataFileParams_t *p);
int32_t cptDELFIL(const deleteDataFileParams_t *p, int32_t flip, char **out, int32_t *outlen);
int32_t makDELFIL(const char *buf, int32_t len, int32_t flip, deleteDataFileParams_t **out);
void freDELFIL(deleteDataFileParams_t *p);

int32_t cptSERIALNUM(const serialNumParams_t *p, int32_t flip, char **out, int32_t *outlen);
int32_t makSERIALNUM(const char *buf, int32_t len, int32_t flip, serialNumParams_t **out);
void freSERIALNUM(serialNumParams_t *p);
int32_t cptRestorePoint(const restorePointParams_t *p, int32_t flip, char **out, int32_t *outlen);
int32_t makRestorePoint(const char *buf, int32_t len, int32_t flip, restorePointParams_t **out);
void freRestorePoint(restorePointParams_t *p);

/* Extended key segments: segno segments, their pointers (null for an
 * absent one) in the 8 bytes that begin at kdef.kseg_rsv1. */
typedef keysegdef vxKSEGDEF;
typedef struct keysegdefsep {
  LONG segno;
  vxKSEGDEF kdef;
} keysegdefsep;
typedef keysegdefsep vxKSEGDEFsep;

/* The count, and one block (free with mbfreel) of count segment pointers
 * followed by the segments; count 0 gives a null array. */
int32_t cptksegdef(const vxKSEGDEFsep *p, int32_t flip, char **out, int32_t *outlen);
int32_t makksegdef(const char *buf, int32_t len, int32_t flip, int32_t *pcount, vxKSEGDEF ***parray);

/* One field change of a record descriptor. */
typedef struct recschdsc {
  LONG action;
  char *fsymb;
  COUNT ftype;
  COUNT flen;
  void *fdflt;
  COUNT fdlen;
  char *newfsymb;
  COUNT newftype;
  COUNT newflen;
  void *newfdflt;
  COUNT newfdlen;
} recschdsc;

typedef struct recdsc {
  LONG rdtype;
  LONG rdcount;
  LONG oldrln;
  LONG newrln;
  recschdsc *prdspec;
} recdsc;
typedef recdsc RCDSC;

/* The descriptor's payload; makAlterSchema's block is freed with mbfreel. */
int32_t cptAlterSchema(const RCDSC *p, int32_t flip, char **out, int32_t *outlen);
int32_t makAlterSchema(const char *buf, int32_t len, RCDSC **out);
/* Copies the entry's default value (newdflt non-zero: the new one) to
 * target and converts its byte order by the field's type. */
int32_t flxrconvdflt(const recschdsc *entry, void *target, int32_t newdflt);


/* File-set payloads: the definition block (ptr_ifil, with ptr_xcreblk
 * inside it) is a second allocation, freed by the fre... call. */
#define CREATE_IFIL_OPTION_NOUNQNUM 1

typedef struct createIfilParams_t {
  LONG verson;
  LONG options;
  IFILBLK pifilblk;
  char ownerName[32];
} createIfilParams_t;
typedef createIfilParams_t CREATE_IFIL_PARAMS;

typedef struct PutIfilParams_t {
  LONG verson;
  LONG avail;
  IFILBLK pifilblk;
  char ownerName[32];
} PutIfilParams_t;
typedef PutIfilParams_t PUTIFIL_PARAMS;

typedef struct renameIfilParams_t {
  LONG verson;
  IFILBLK pifilblk;
  char fileName[255];
} renameIfilParams_t;
typedef renameIfilParams_t RENAME_IFIL_PARAMS;

typedef struct createIsamIndexParams_t {
  LONG verson;
  LONG numberOfExtendedKeySegments;
  IFILBLK pifilblk;
  vxKSEGDEF **pExtendedKeySegments; /* makCreateIsamIndex: a makksegdef block */
  char ownerName[32];
} createIsamIndexParams_t;
typedef createIsamIndexParams_t CREATE_ISAM_INDEX_PARAMS;

int32_t cptCREIFIL(const createIfilParams_t *p, int32_t flip, char **out, int32_t *outlen);
int32_t makCREIFIL(const char *buf, int32_t len, int32_t flip, createIfilParams_t **out);
void freCREIFIL(createIfilParams_t *p);
int32_t cptPUTIFIL(const PutIfilParams_t *p, int32_t flip, char **out, int32_t *outlen);
int32_t makPUTIFIL(const char *buf, int32_t len, int32_t flip, PutIfilParams_t **out);
void frePUTIFIL(PutIfilParams_t *p);
int32_t cptRENIFIL(const renameIfilParams_t *p, int32_t flip, char **out, int32_t *outlen);
int32_t makRENIFIL(const char *buf, int32_t len, int32_t flip, renameIfilParams_t **out);
void freRENIFIL(renameIfilParams_t *p);
int32_t cptCreateIsamIndex(const createIsamIndexParams_t *p, int32_t flip, char **out, int32_t *outlen);
int32_t makCreateIsamIndex(const char *buf, int32_t len, int32_t flip, createIsamIndexParams_t **out);
void freCreateIsamIndex(createIsamIndexParams_t *p);

/* The truncate request's plain form (opcode 15); one block with both
 * strings, freed with mbfreel. */
typedef struct vxTruncateFileRequest_t {
  int16_t structVersion;
  int16_t pad;
  char *filename;
  char *fileword;
} vxTruncateFileRequest_t;
typedef vxTruncateFileRequest_t vxTRUNCATE_FILE_REQUEST;
int32_t mak_vxTruncateFile(const char *buf, int32_t len, vxTruncateFileRequest_t **out, char *errbuf,
                           int32_t errbufsiz);

/* The copy-file payload's plain form (opcode 35): a CPYFIL with its
 * blocks and 255-byte name slots behind it, one block freed with mbfreel;
 * pcpyfnc is (pCPYFNC)1 when the source had a progress call-back. */
struct CPYFIL;
int32_t makcpyfil(const char *buf, int32_t len, struct CPYFIL **out, char *errbuf, int32_t errbufsiz);

#ifdef __cplusplus
}
#endif
#endif
