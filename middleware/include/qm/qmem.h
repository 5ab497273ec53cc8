/* Memory chains: lists of heap blocks from which areas are carved by
   advancing a pointer, given back whole to a free-heap list. Nothing is
   freed one object at a time. Also the process-wide form of the client
   side and the paged memory of sorts. Single-threaded. */
#ifndef QM_QMEM_H
#define QM_QMEM_H

#include <stddef.h>

#include "qm/qctx.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A heap block: a 16-byte header (on the 32-bit build) and the data area.
   An area is taken at data + (capacity - free). */
struct QMEHEAP {
  char tag[4];     /* "HEHE" */
  int capacity;    /* bytes of the data area */
  int free;        /* bytes still free at its end */
  QMEHEAP *next;   /* next block of the chain or of the free-heap list */
};

/* The chain record in the first 16 bytes (32-bit build) of a chain's first
   block: its blocks and the links of the context's list of chains. */
struct QMECHREC {
  QMEHEAP *first;
  QMEHEAP *last;
  QMECHREC *prev;
  QMECHREC *next;
};

/* A chain is a pointer to its first block; null is an empty chain. */
#define QME_HDR ((int)sizeof(QMEHEAP))
#define QME_REC ((int)sizeof(QMECHREC))

/* Areas: never null; memory exhaustion raises error 1 through the context. */
void *QMBALOC(QMBCTX *ctx, QMEHEAP **chain, int size, QMBENV env);
void *QMEALCB(QMBCTX *ctx, QMEHEAP **chain, int size, const char *tag, QMBENV env);
char *QMEALST(QMBCTX *ctx, QMEHEAP **chain, int len, const char *text, QMBENV env);
QMEHEAP *QMEALHE(QMBCTX *ctx, QMEHEAP **chain, int size, QMBENV env);
void QMBFREE(QMBCTX *ctx, QMEHEAP **chain, QMBENV env);
void QMEHECC(QMBCTX *ctx, QMEHEAP **target, QMEHEAP **source, QMBENV env);
QMECHREC *QMEULHE(QMBCTX *ctx, QMEHEAP *first, QMBENV env);
void QMBRESET(QMBCTX *ctx, QMBENV env);
int QMBR2OS(QMBCTX *ctx);
/* System memory; free with free(). Error 1 when there is none. */
void *QOSGETM(QMBCTX *ctx, int size, QMBENV env);
/* Replaces the malloc'd *buf by one of newsize bytes keeping the first
   used bytes; 0 (and *buf unchanged) when malloc fails. */
int QMEGROW(void **buf, int used, int newsize);
/* Process-wide heap bytes taken from the system by the chains. */
long QMEHEAPBYTES(void);

/* Process-wide form (client interface, ODBC driver): null on no memory. */
void *QMEALOC(void *unused, QMEHEAP **chain, int size);
void QMEF2FH(QMEHEAP **chain);
void QMEF2OS(QMEHEAP **chain);
void QMER2OS(void);

/* Paged memory: a window of pages of records, a bounded number resident,
   the rest in a swap file. */
typedef struct QVMPAGE {
  int state;   /* -3 never used, -2 on the swap file, -1 loading, >= 0 pins */
  unsigned stamp;
  int frame;   /* frame number, -1 none */
  int swappage;/* page number in the swap file, -1 none; bit 30: changed */
} QVMPAGE;

typedef struct QVMDESC {
  char tag[4];        /* "VMVM" */
  QMEHEAP *chain;     /* the descriptor's own chain */
  int pagesize, recsize, perpage, npages, nframes;
  QVMPAGE *pages;
  char **frames;
  int *framepage;     /* page held by each frame, -1 none */
  char swapname[4096];
  QFIHANDLE swap;
  unsigned clock;
  long first;         /* first record of the window */
  long high;          /* high-water record, -1 none */
  int blankfill;
  int swapped;        /* frames written to the swap file once */
} QVMDESC;

/* The descriptor lives in a chain of its own until QVMFREE. */
long QVMALOC(QMBCTX *ctx, QVMDESC **desc, int pagesize, int recsize, int blankfill, int npages,
             int nframes, const char *swapname, QMBENV env);
void *QVMTAG(QMBCTX *ctx, QVMDESC *desc, long rec, int forwrite, QMBENV env);
void QVMREL(QVMDESC *desc, long rec);
void QVMFREE(QMBCTX *ctx, QVMDESC **desc, QMBENV env);

#ifdef __cplusplus
}
#endif

#endif
