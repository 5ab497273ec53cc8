/* The background-load status resource of a data file, dump and restore
 * progress markers, the identity field's place in a record, the running
 * kernel's version and the size of an open file. */
#ifndef VEXEL_VXASUPRES_H
#define VEXEL_VXASUPRES_H

#include <stdint.h>
#include <stdio.h>

#include "vexel/vxgvars.h"
#include "vexel/vxifil.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Status of one background load. */
enum { BGLD_PENDING = 0, BGLD_INPROGRESS = 1, BGLD_SUCCEEDED = 2, BGLD_FAILED = 3 };

/* One load's entry (120 bytes). */
typedef struct BGLDINF {
  int64_t queuedtime, statustime, offset, npass, nfail;
  int32_t status, errcod, curpct, pad;
  char cbname[32], loadid[32];
} BGLDINF;

/* The resource (type 0, number 19, "PX!BGLD"): 24 bytes, then numbgl
 * entries; one holding one entry is 144 bytes. */
typedef struct BGLDRES {
  int32_t restyp, resnum;
  char resnam[8];
  int32_t verson, numbgl;
  BGLDINF bgldi[1];
} BGLDRES;

#define BGLD_RESTYP 0
#define BGLD_RESNUM 19
#define BGLD_RESNAM "PX!BGLD"

/* Reads the resource of datno. With loadid: that load's entry alone,
 * delivered as a one-entry resource (144 bytes) in the caller's buffer
 * *ppbgldres of *preslen bytes (153 with *preslen 144 when smaller; 101
 * when the load is not there). Without: the whole resource, in the
 * caller's buffer when *ppbgldres is given (it must hold the resource's
 * length plus 120 bytes, else 153 with *preslen that need), else in a
 * buffer allocated for the caller (free). *preslen gets 144 for one
 * load, the length plus 120 for the whole. 540 for null arguments; a
 * resource whose count claims entries past its length: 749. */
int16_t vxGetBackgroundLoadStatus(FILNO datno, const char *loadid, BGLDRES **ppbgldres,
                                  int32_t *preslen);
/* Removes one load's entry (101 when it is not there), or the whole
 * resource when loadid is null. */
int16_t vxDeleteBackgroundLoadStatus(FILNO datno, const char *loadid);
/* Turns a resource read from a server of the other byte order into the
 * client's (its count read after turning); 43 for a version other than
 * 1; 0 for a null pointer. */
int16_t revBackgroundLoadResource(BGLDRES *pres);

/* Dump and restore events 0 to 11. */
enum {
  DR_EVENT_NONE = 0, DR_EVENT_BEGIN_RESTORE, DR_EVENT_END_RESTORE, DR_EVENT_BEGIN_FILE,
  DR_EVENT_PROGRESS_FILE, DR_EVENT_END_FILE, DR_EVENT_BEGIN_ROLLBACK, DR_EVENT_END_ROLLBACK,
  DR_EVENT_BEGIN_CLNIDX, DR_EVENT_END_CLNIDX, DR_EVENT_BEGIN_UPDIFL, DR_EVENT_END_UPDIFL
};
/* The event's name; "DR_EVENT_NONE" outside 0 to 11. */
const char *vxGetDumpRestoreEventDescription(int32_t drevent);
/* *pdrevent: the progress code of a marker "{NAME}" at the start of the
 * len bytes of buf, else 0. 540 for null pointers, 634 for a negative
 * len, otherwise 0. */
int16_t vxCheckDumpRestoreEvent(const char *buf, int32_t len, int32_t *pdrevent);

/* Offset and length of field idfield in the record recbuf (datlen bytes)
 * of data file datno, or with datno -1 of the given schema whose fixed
 * part is reclen bytes. 540, 22, 129, 199 or the walk's error. */
int16_t vxGetIdFieldOffsetInRecord(FILNO datno, unsigned char *recbuf, int32_t datlen,
                                   const ConvMap *schema, int32_t reclen, int32_t idfield,
                                   int32_t *poffset, int32_t *plen);

/* Major and minor number of the running kernel: 0, 540 for null outputs,
 * 1 for a release text not starting with two numbers, the negated system
 * error when it cannot be asked; the message in errbuf (buflen > 0). */
int32_t vxGetLinuxKernelVersion(int32_t *pmaj, int32_t *pmin, char *errbuf, int32_t buflen);

/* Size of an open file (its position kept): 0, or the system error. */
int32_t vxFSgetfilesizefd(int fd, int64_t *pfilsiz);
int32_t vxFSgetfilesize(FILE *fp, int64_t *pfilsiz);

#ifdef __cplusplus
}
#endif

#endif
