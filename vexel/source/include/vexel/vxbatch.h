/* Batches, record filters and history sets of the engine client, and the
 * packer of partial-key requests. */
#ifndef VEXEL_VXBATCH_H
#define VEXEL_VXBATCH_H

#include <stdint.h>

#include "vexel/vxblock.h"
#include "vexel/vxgvars.h"
#include "vexel/vxifil.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The classic batch request: the three counts the reply writes back, then
 * a key request's target length and target. A request with a start
 * position (mode 0x10000) carries it as two words (high first) after the
 * counts instead. */
typedef struct PKEYREQ {
  LONG btotal;  /* matching entries */
  LONG bavail;  /* entries not yet returned */
  LONG breturn; /* entries in this reply */
  COUNT siglen;
  char target[1026];
} PKEYREQ;

/* The partial-key request of BATSETX mode 0x2000000. */
typedef struct pkeyreq2 {
  uint32_t batchmode; /* bits 0-2 the kind; 0x10000 a start offset; 0x800000 raw targets */
  uint32_t batchmode2;
  LONG btotal, bavail, breturn;
  COUNT siglen, nsegs, nfields;
  char *target, *utarget;
  int32_t *operators;
  uint32_t *fldmask;
  char *filter;
  LONG bstartoffh, bstartoff;
} pkeyreq2;

/* Batch modes the stand-in serves (bits 0-2 the request kind). */
enum {
  VXBAT_CANCEL = 1, VXBAT_NEXT = 2, VXBAT_GET = 3, VXBAT_DELETE = 4, VXBAT_INSERT = 6,
  VXBAT_PHYS = 0x800,       /* physical order of a data file */
  VXBAT_KEYS = 0x400,       /* a list of whole keys follows the counts */
  VXBAT_KEYREQ = 0x100,     /* a key request (target length and target) */
  VXBAT_START = 0x10000,    /* a start position follows the counts */
  VXBAT_RECORDS = 0x200000, /* records come back */
  VXBAT_EXTENDED = 0x2000000
};

int16_t ALCBAT(COUNT numbat);
int16_t FREBAT(void);
int16_t FREBATN(COUNT batnum);
int16_t CHGBAT(COUNT batnum);
/* Starts, continues or ends a batch on filno: request block, result
 * buffer of bufsiz bytes (null: none), 32-bit mode. The counts come back
 * into the request block. */
int16_t BATSET(FILNO filno, void *request, void *bufptr, VRLEN bufsiz, ULONG mode);
int16_t BATSETX(FILNO filno, void *request, void *bufptr, VRLEN bufsiz, ULONG mode);

/* A record filter (expression text; empty removes it). */
int16_t SETFLTR(FILNO filno, const char *expression);
int16_t RESETFLTR(FILNO datno, LONG mode);
int16_t SETFLTRX(FILNO datno, const char *expr);
int16_t SETFLTRN(FILNO filno, COUNT fltnum, COUNT fltopts, const char *expression);

int16_t FREHST(void);
int16_t FREHSTN(COUNT hstnum);
int16_t CHGHST(COUNT hstnum);
LONG VXHIST(FILNO filno, void *target, void *bufptr, LONG recbyt, VRLEN bufsiz, ULONG mode);

/* Packs a partial-key request into a new buffer (*poutbuf, freed by the
 * caller with free) of *pmsglen bytes; 540 for a null request, 82 without
 * memory, 430 for an inconsistent request. bytord non-zero: the server
 * works in the other byte order. */
int16_t cptPKEYREQ2(FILNO filno, const pkeyreq2 *preq, int32_t bytord, void **poutbuf,
                    int32_t *pmsglen, vxgvars *instance);

/* A file-list reply's header and entries turned in place (null: nothing). */
void revGFLSdata(void *pctgfls);
/* A security call's block turned in place by the call's mode. */
void revsecbuf(int32_t mode, void *buf);
/* Reads a script file into a new buffer with a terminator (freed by the
 * caller with free); *poutlen the text length + 1. 540 null argument, 12
 * no file, 10 no memory, 35 no size, 36 a read error. */
int16_t cliscrdmp(const char *sname, char **poutptr, int32_t *poutlen);

#ifdef __cplusplus
}
#endif
#endif
