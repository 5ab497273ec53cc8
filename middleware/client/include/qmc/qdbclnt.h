/* The client interface that applications call with a QDB block: the
   block's allocation, the driver loading, the cursor map between the
   application's logical cursors and the driver's cursors, and the
   dispatch of every function code. */
#ifndef QMC_QDBCLNT_H
#define QMC_QDBCLNT_H

#include "qm/qdb.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The client's version text. */
#define QDBCLNT_VERSION "5.0.0.4"

/* One driver cursor. */
typedef struct QDBCITEM {
  unsigned int stamp;   /* use stamp; 0: its statement never executed */
  int nra;              /* NRA of its OPEN */
  int state;            /* 0 free, 1 idle, 7 reopen, 8 described, 9 fetching */
  int nco;              /* NCO of its OPEN */
  int rbl;              /* length of the saved description */
  unsigned char *desc;  /* heap copy of the OPEN's description */
} QDBCITEM;

#define QDBC_UNMAPPED ((int)0x80000000u)

/* A new block (existing null) or a further window of logical cursors of an
   existing block. Null with the error text (at least 70 bytes) on failure.
   The block and everything it holds is freed by QDBFREE. */
QDB *QDBALOC(int msglen, int maxcols, int drvcursors, int mapsize, int logcursors, QDB *existing,
             void *unused, char *err);
/* Carries out the request FNC names; the outcome is in the block. */
int QDBCLNT(QDB *q);
/* The dispatch of a block without driver: NODRV. */
int QDBS(QDB *q);
int QDBMUX(void);
/* Binds the library name + ".so" as the block's driver: 1, or 0 with the
   error text in err (at least 400 bytes). */
int QDBLOAD(QDB *q, int host, const char *name, char *err);
/* Unbinds the driver, keeping the block's error. */
void dump_DLL(QDB *q);
void QDBFREE(QDB *q);
void QDBFCUR(QDB *q);
/* The driver cursor for a cursor-map entry, or null when every cursor is
   busy. */
QDBCITEM *QDBMCUR(QDB *q, int *entry);

/* The client's view of the block's tail. */
typedef int (*QDBDISPATCH)(QDB *q);
QDBDISPATCH QDBCDISP(QDB *q);
void QDBCSETDISP(QDB *q, QDBDISPATCH fn);
QDBCITEM *QDBCITEMS(QDB *q);
int *QDBCMAP(QDB *q);
unsigned char *QDBCDESC(QDB *q);
void **QDBCLOGP(QDB *q);

#ifdef __cplusplus
}
#endif

#endif
