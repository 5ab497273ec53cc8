/* The thread layer: each thread using the client holds a slot whose
 * current state block (vxgvars) every engine call runs on; a thread may
 * register several named instances and switch between them. Results are
 * engine error numbers, 0 for success. */
#ifndef VEXEL_VXATRD_H
#define VEXEL_VXATRD_H

#include <stdint.h>

#include "vexel/vxgvars.h"

#ifdef __cplusplus
extern "C" {
#endif

/* mode 4 only asks (1 when set up); mode bit 0x1 makes a fixed table of
 * numthreads + 1 slots; cfg is not used. */
int32_t vxThrdInit(int32_t numthreads, int32_t mode, void *cfg);
vxgvars *vxThrdGet(void);
int32_t vxThrdSet(void);
void vxThrdPut(void);
int32_t vxThrdNum(void);
vxgvars *vxThrdClr(void);
void *vxThrdData(void);
int32_t vxThrdDataSet(void *user_var);
int32_t vxThrdCreate(long (*function)(void *), void *argument_list, void *user_var,
                     int32_t mode);
void vxThrdExit(void);
int32_t vxThrdAttach(void);
int32_t vxThrdDetach(void);
int32_t vxThrdHandle(void);
int32_t vxOWNER(void);
void vxSetOWNER(int32_t sOWNR);
int32_t vxThrdTerm(void);
uint32_t vxotAlign(uint32_t align);
void freeServerList(vxClusterState *cs);
void freeClusterState(vxClusterState *cs);

/* Named instances of the calling thread (names compare exactly; null is
 * the empty name; at most 31 characters are kept). */
int16_t REGVEXEL(const char *regid);
vxgvars *GETVEXEL(const char *regid);
int16_t SWTVEXEL(const char *regid);
char *WCHVEXEL(void);
int16_t UNRVEXEL(const char *regid);
char *NXTVEXEL(void);

/* Process-wide start and end of the TLS library, run by vxThrdInit and
 * vxThrdTerm; 82 when the lock list cannot be allocated. */
int32_t vxSSLthrdinit(void);
int32_t vxSSLthrdterm(void);
/* Fill (flag 1) or empty (flag 0) an instance's TLS entry table; 540 for
 * a null table. */
int32_t vxinitsslsupport(vxssli *pssli);
int32_t vxtermsslsupport(vxssli *pssli);
void vxsslLockingFunction(int mode, int n, const char *file, int line);
unsigned long vxsslIdFunction(void);

#ifdef __cplusplus
}
#endif
#endif
