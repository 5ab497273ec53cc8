/* File-copy and temporary-directory request handles: operations are
 * collected on a handle, filled, and sent as one request (vxCopyFile,
 * vxTempDir). A handle owns its operations, an operation its names. All
 * calls return an engine error (0 success; 540 a null or invalid
 * argument). */
#ifndef VEXEL_VXFCP_H
#define VEXEL_VXFCP_H

#include <stdint.h>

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

#ifdef __cplusplus
}
#endif

#endif
