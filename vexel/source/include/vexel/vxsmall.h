/* Small client calls: file-number tests, host addresses, text ends,
 * file-transfer blocks and received file blocks, relative key numbers,
 * shared record filters and the default record-filter callbacks. */
#ifndef VEXEL_VXSMALL_H
#define VEXEL_VXSMALL_H

#include <stdint.h>

#include "vexel/vxgvars.h"
#include "vexel/vxifil.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The file-transfer parameter block. mode: 0x1 send, 0x2 receive, 0x4
 * either, 0x8 not supported, 0x10 overwrite the local file, 0x40 received
 * blocks go to xfrfnc. */
typedef struct vxxfrfil vxxfrfil;
typedef int32_t (*vxxfrfnc)(vxxfrfil *pxfr, void *data, int32_t *pwrtamt);
struct vxxfrfil {
  int32_t ver; /* 2 */
  int32_t mode;
  char *srcnam, *dstnam;
  int32_t blksiz, ackint;
  vxxfrfnc xfrfnc;
  void *xfrinf, *xfrufn, *xfrudt;
};

/* 47 without a local file table, 22 outside it, 46 in use, 0 free. */
int16_t TSTFILNUM(FILNO filno);
/* Just past the first zero byte in [tp, ep), or null. */
char *chkstrlen(const char *tp, const char *ep);
/* The first IPv4 address of a host in network order; 0xFFFFFFFF when it
 * has none. */
uint32_t GetHostAddressV4(const char *pHostName);
const char *vx_inet_ntop(int family, const void *addptr, char *strptr, uint32_t len);
int vx_inet_pton(int family, const char *strptr, void *addptr);
/* 0, or 540, 879 (version; system error 2), 877, 878 (names), 876 (block
 * size), 116 (direction), 454 (mode 0x8), 749 (acknowledgement). */
int16_t CheckTransferFileParams(const vxxfrfil *pxfr);
/* Writes one received block of blksiz bytes (the data at the
 * communication buffer's output offset) to nambuf: 0, 101 at the end (a
 * block of 0 bytes), 880 (an existing file without 0x10), 872 (open), 874
 * (short write), or the block callback's result. A failure removes the
 * partial file. */
int16_t vxClientRecvFile(vxxfrfil *pxfr, const char *nambuf, int32_t blksiz, int32_t mode,
                         int32_t *pwrtamt);
/* Gives the data file's indexes their relative key numbers (0, 1, ...
 * in the key map's order; the data file -2). */
void vxlfrelkget(FILNO datno, vxgvars *instance);
/* The index of datno with relative key number relkey (-1: none). 0, 516
 * (no instance), 540, or the key map's error. */
int16_t vxGetRelativeKeyno(FILNO datno, int32_t relkey, FILNO *pKeyno);
/* A filter shared: type 0 a copy of the tree, 1 and 5 the same filter with
 * its use count raised; null for another type. */
void *vxcpydatflt(void *ptrflt, int32_t typflt);
/* The default record-filter callbacks are declared in vexel/vxcrunx.h. */

#ifdef __cplusplus
#define VXSM_ASSERT(c, m) static_assert(c, m)
#else
#define VXSM_ASSERT(c, m) _Static_assert(c, m)
#endif
VXSM_ASSERT(sizeof(void *) != 8 || sizeof(vxxfrfil) == 64, "vxxfrfil");
#undef VXSM_ASSERT

#ifdef __cplusplus
}
#endif
#endif
