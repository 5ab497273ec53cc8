/* File-copy and temporary-directory request handles: operations are
 * collected on a handle, filled, and sent as one request (vxCopyFile,
 * vxTempDir). A handle owns its operations, an operation its names. All
 * calls return an engine error (0 success; 540 a null or invalid
 * argument). */
#ifndef VEXEL_VXFCP_H
#define VEXEL_VXFCP_H

#include <stdint.h>

#include "vexel/vxsmall.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VXFCP_NAME 255

#define vxCFtoDir 0x4
#define vxCFtoName 0x8
#define vxCFsrvprm 0x80
#define vxTDRcreate 0x1
#define vxTDRdelete 0x2
#define vxTDRdelRecurs 0x4

struct CPYFIL;
struct TMPDIR;

/* Progress of a copy handed to the callback. */
typedef struct CPYSTT {
  struct CPYFIL *pcpyfil;
  char *filnam;
  int16_t val;
  uint8_t opcode;
} CPYSTT;
typedef int32_t (*pCPYFNC)(CPYSTT *status);

typedef struct SRVPRM {
  int32_t versn;
  char userid[32];
  char userword[64];
  char servname[256];
} SRVPRM;

/* One copy operation. */
typedef struct CPYPRM {
  int32_t versn, cpoptions, fboptions, filnamcnt;
  char fileword[10];
  SRVPRM srvprm;
  char (*srcfilnam)[VXFCP_NAME];
  char (*dstfilnam)[VXFCP_NAME];
  void *fcphnd;
} CPYPRM;

/* The block vxCopyFile takes; pcpyprm is set only while a request runs. */
typedef struct CPYFIL {
  int32_t versn, ncpyprm, errbufsiz, reserved;
  CPYPRM **pcpyprm;
  pCPYFNC pcpyfnc;
  void *pusrdata;
  char *errbuf;
} CPYFIL;

typedef struct TMPDSTT {
  struct TMPDIR *ptmpdir;
  char *dirnam;
  int16_t val;
  uint8_t opcode;
} TMPDSTT;
typedef int32_t (*pTDRFNC)(TMPDSTT *status);

typedef struct TDRPRM {
  int32_t versn, tdroptions, dirnamcnt;
  char (*dirnam)[VXFCP_NAME];
  void *tdrhnd;
} TDRPRM;

typedef struct TMPDIR {
  int32_t versn, ntdrprm, errbufsiz, reserved;
  TDRPRM **ptdrprm;
  pTDRFNC ptdrfnc;
  void *pusrdata;
  char *errbuf;
} TMPDIR;

typedef void *FCPHND;
typedef void *FCPOPR;
typedef void *TDRHND;
typedef void *TDROPR;

/* A new handle (82 without memory); freed with vxfcpFreeHandle, which
 * discards its operations. */
int32_t vxfcpAllocateHandle(FCPHND *phnd);
int32_t vxfcpFreeHandle(FCPHND hnd);
/* A new operation at the head of the handle's list; it belongs to the
 * handle (removed with vxfcpRemoveFileCopyOperation or with the handle). */
int32_t vxfcpAddFileCopyOperation(FCPHND hnd, FCPOPR *popr);
int32_t vxfcpRemoveFileCopyOperation(FCPOPR opr);
int32_t vxfcpSetErrorBuffer(FCPHND hnd, char *errbuf, int32_t errbufsiz);
/* The buffer set (null without one); *perr 0, or 540 for a null handle. */
char *vxfcpGetErrorBuffer(FCPHND hnd, int32_t *perr);
int32_t vxfcpSetCallback(FCPHND hnd, pCPYFNC cb, void *usrdata);
int32_t vxfcpSetCopyOptions(FCPOPR opr, int32_t options);
/* Copies totnames source and destination names (255 bytes each). */
int32_t vxfcpSetCopyFilenames(FCPOPR opr, int32_t totnames, char (*src)[VXFCP_NAME],
                              char (*dst)[VXFCP_NAME]);
int32_t vxfcpSetCopyFilePassword(FCPOPR opr, const char *password);
int32_t vxfcpSetServerParameters(FCPOPR opr, const char *userid, const char *userword,
                                 const char *servname);
/* Sends the operations, oldest first, as one vxCopyFile request. */
int32_t vxfcpCopyFile(FCPHND hnd);

int32_t vxtdrAllocateHandle(TDRHND *phnd);
int32_t vxtdrFreeHandle(TDRHND hnd);
int32_t vxtdrAddTempDirOperation(TDRHND hnd, TDROPR *popr);
int32_t vxtdrRemoveTempDirOperation(TDROPR opr);
int32_t vxtdrSetErrorBuffer(TDRHND hnd, char *errbuf, int32_t errbufsiz);
char *vxtdrGetErrorBuffer(TDRHND hnd, int32_t *perr);
int32_t vxtdrSetCallback(TDRHND hnd, pTDRFNC cb, void *usrdata);
int32_t vxtdrSetTempDirOptions(TDROPR opr, int32_t options);
int32_t vxtdrSetTempDirNames(TDROPR opr, int32_t totnames, char (*names)[VXFCP_NAME]);
int32_t vxtdrTempDir(TDRHND hnd);

/* The requests (extended calls 57 and 66). */
int32_t vxCopyFile(CPYFIL *pcpyfil);
int32_t vxTempDir(TMPDIR *ptmpdir);

/* The truncate request (extended call 85): the file's name and password
 * (null: none). */
int32_t vxTruncateFile(const char *filename, const char *fileword);
/* The request block cpt_vxTruncateFile packs is the logged payload's
 * vxTruncateFileRequest_t (vexel/vxrplpay.h): structVersion (1) and pad,
 * 16-bit each, then the filename and fileword texts. */
struct vxTruncateFileRequest_t;

/* A file sent to the server (mode 0x1) or received from it (0x2) in
 * blocks (extended call 42), with acknowledgements every ackint blocks
 * over TCP. A version-1 block (48 bytes, without the progress fields) is
 * taken too. Sending with 0x40 reads the pieces through xfrfnc (*pwrtamt
 * in: the room, out: the bytes given; a non-zero result ends the transfer
 * with that status); receiving with 0x40 hands each block to it. With
 * 0x100 the progress callback xfrufn is called with the block and xfrudt,
 * the per cent done stored as a 16-bit value at offset 16 of xfrudt; a
 * non-zero result stops the transfer (1015). */
typedef int32_t (*vxxfrprg)(vxxfrfil *pxfr, void *xfrudt);
int32_t vxTransferFile(vxxfrfil *pxfr);

/* The packed copy and truncate requests, enciphered for the server (the
 * plain form never outlives the call): a new block for mbfree and its
 * length. flip: the numbers in the other byte order. Messages of the copy
 * packer go into the copy block's error buffer. */
int32_t cptcpyfil(CPYFIL *pcpyfil, int32_t flip, char **poutbuf, int32_t *poutlen);
int32_t cpt_vxTruncateFile(const struct vxTruncateFileRequest_t *preq, int32_t flip, char **poutbuf,
                           int32_t *poutlen);

#ifdef __cplusplus
}
#endif

#endif
