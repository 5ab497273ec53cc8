/* Resources kept inside data files, the segment definition of a segmented
 * file and the encryption of files created afterwards. A resource starts
 * with its type and number (32-bit words) and an 8-byte name. */
#ifndef VEXEL_VXRES_H
#define VEXEL_VXRES_H

#include <stdint.h>

#include "vexel/vxgvars.h"
#include "vexel/vxifil.h"

#ifdef __cplusplus
extern "C" {
#endif

/* GETRES modes: which resource (2 its type and number, 0x80 the next one
 * after them, 4 the first of its type, 0x10 by name, 0x20 at a
 * position), 0x40 its header only (type, number, length), 0x1 for an
 * update. */
#define VX_RES_LOCK 0x1
#define VX_RES_BYNUM 0x2
#define VX_RES_BYTYPE 0x4
#define VX_RES_BYNAME 0x10
#define VX_RES_BYPOS 0x20
#define VX_RES_HEADER 0x40
#define VX_RES_NEXT 0x80

/* The resource at resptr (varlen bytes) added to datno; the number the
 * server gives (a number of 0xFFFFFFFF asks for the next free one) is
 * written back at offset 4. */
int16_t ADDRES(FILNO datno, void *resptr, VRLEN varlen);
int16_t UPDRES(FILNO datno, void *resptr, VRLEN varlen);
/* resptr: the type and number of the resource. */
int16_t DELRES(FILNO datno, void *resptr);
int16_t ENARES(FILNO datno);
/* The resource resptr names by resmode into bufptr (bufsiz bytes); the
 * position of the resource, 0 on failure (the error in the instance). */
LONG GETRES(FILNO datno, void *resptr, void *bufptr, VRLEN bufsiz, COUNT resmode);

/* One segment of a segmented file: its name and size. */
typedef struct SEGMDEF {
  char *sgname;
  int32_t sgsize;
} SEGMDEF;

/* The segment-definition resource (40 bytes, then the names and sizes as
 * texts from reskey on). */
typedef struct RESSEGM {
  int32_t restyp, resnum;
  char resnam[8];
  int32_t resact, resflg, resseq, resavl, reslen, restot;
  char reskey[1];
} RESSEGM;

/* The resource for nseg segments (aseg 0: no names, the first size only);
 * null with the instance's user error set (679 a size of 0, 678 a
 * segment without a name, 82 no memory, 540 no segments). The caller
 * frees it with free. */
RESSEGM *vxstrsegmdef(int32_t aseg, int32_t nseg, const SEGMDEF *pseg, vxgvars *instance);
/* Defines the segments of filno: 446 for counts that do not fit. */
int16_t vxSETSEG(FILNO filno, int32_t aseg, int32_t tseg, const SEGMDEF *pseg);
/* The encryption of files created afterwards: the cipher name mod, the
 * key of keylen bytes (a text, and keylen 0 to 2, when mod reads as 98);
 * vxSETENCRYPT(NULL, NULL, 0) switches it off. 116, 540, 749 for
 * arguments that do not fit, 82 without memory. */
int16_t vxSETENCRYPT(const char *mod, const char *key, int32_t keylen);

#ifdef __cplusplus
}
#endif

#endif
