/* Operating-system services: loading libraries by name, the current time,
   the process's single alarm timer, the user name, shared-memory detach,
   and the two request-block routines over loading and parsing. */
#ifndef QM_QSYS_H
#define QM_QSYS_H

#include <setjmp.h>

#include "qm/qdb.h"

#ifdef __cplusplus
extern "C" {
#endif

/* name + ".so", immediate binding; on failure msg (at least 320 bytes)
   gets "%s, %s" or "no dlerror message" and null is returned. */
void *QDLOPEN(const char *name, char *msg);
/* A handle of QDLOPEN or QDLLOAD is unloaded with QDLCLOSE. */
void *QDLSYM(void *handle, const char *symbol);
int QDLCLOSE(void **handle);
/* The symbol's address, or null with the DLLENTRY text (the library stays
   loaded, its handle in *handle when given) or the DLLLOAD text in msg. */
void *QDLLOAD(const char *name, const char *symbol, void **handle, char *msg);

/* The IPC library's entry: (send, send length, receive, receive size). */
typedef int (*QIPMAINFN)(const char *send, int slen, unsigned char *recv, int rsize);
typedef struct QDBIPCSLOT {
  QIPMAINFN entry;
  void *handle;
} QDBIPCSLOT;
int QDBIPC(QDB *q, QDBIPCSLOT *slot);
int QDBPARO(QDB *q, int yesno, int *value);

/* Mode 1: the local time as a 7-byte QDATE in buf; 2: the 26-character
   ctime text (static); bit 4 stores time() into *(long *)buf; bit 8 the
   text of the time value in *(long *)buf into buf + sizeof(long). */
char *QOSTIME(int mode, void *buf);
/* The single timer of the process. Later callers must not use it to jump
   out of another library's code. */
int QOSTMER(int seconds, sigjmp_buf *jump);
void QOSTMER_TRAP(int sig);
/* buf holds 64 bytes. */
char *QOSUSER(char *buf);
/* Table: a count, then entries of three words whose third is the address. */
typedef struct QOSSHMENT {
  long id;
  long size;
  void *addr;
} QOSSHMENT;
typedef struct QOSSHMTAB {
  long count;
  QOSSHMENT ent[1];
} QOSSHMTAB;
QOSSHMTAB *QOSSHMDT(QOSSHMTAB *table);

#ifdef __cplusplus
}
#endif

#endif
