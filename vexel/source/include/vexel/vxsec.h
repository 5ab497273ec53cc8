/* Security settings, superfile members and single data-file creation:
 * SECURITY (file password, group, owner and permission mask, and the
 * server's security-file operations of modes 13 to 26), GETMNAME, GETNAM,
 * CREDATX8 and its short forms. */
#ifndef VEXEL_VXSEC_H
#define VEXEL_VXSEC_H

#include <stdint.h>

#include "vexel/vxifil.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The create block of CREDATX8 (380 bytes on the wire, asserted). */
typedef struct creblk {
  UCOUNT length, extdsize;
  COUNT filemode, keytyp, keydup, member;
  LONG permmask;
  char groupid[32];
  char fileword[10];
  char filename[256];
  char pad[2];
  XCREblk xcreblk;
} creblk;

/* Reads or changes security settings of filno through bufsiz bytes at
 * bufptr; mode the operation: 1 password, 2 group, 3 permission mask,
 * 4 owner ([0][text and terminator] or [0][mask 4]); 13 to 26 the
 * security files' operations. Modes 13 to 23 need a server of version 9
 * (925 otherwise). The caller's buffer is left as it was. */
int16_t SECURITY(FILNO filno, void *bufptr, VRLEN bufsiz, COUNT mode);
/* The name of member memberNo (from 0) of the superfile host filno, with
 * its terminator, into nambuf of buflen bytes; 101 past the last. */
int16_t GETMNAME(FILNO filno, char *nambuf, VRLEN buflen, COUNT memberNo);
/* A name of filno by mode into nambuf: 0 the data file's name, 7 its data
 * extension, 8 its index extension; the owner and group under modes of
 * their own that no other name uses. */
int16_t GETNAM(FILNO filno, char *nambuf, VRLEN buflen, COUNT mode);
#define VXNAM_OWNER 200
#define VXNAM_GROUP 201
/* GETFIL's mode for a file's permission mask (0 when none is set). */
#define VXGETFIL_PERMMASK 23

/* Creates data file datno (mode bit 0x200: a superfile host; a name
 * host!member: a member of the open host). pxcreblk null: mode 2, the
 * value 1: mode 0x10000, else a copy with 0x10000 kept or 2 added. */
int16_t CREDATX8(FILNO datno, const char *filnam, UCOUNT datlen, UCOUNT xtdsiz, COUNT filmod,
                 LONG permmask, const char *groupid, const char *fileword, XCREblk *pxcreblk);
int16_t CREDATX(FILNO datno, const char *filnam, UCOUNT datlen, UCOUNT xtdsiz, COUNT filmod,
                LONG permmask, const char *groupid, const char *fileword);
int16_t CREDAT(FILNO datno, const char *filnam, UCOUNT datlen, UCOUNT xtdsiz, COUNT filmod);

#ifdef __cplusplus
}
#endif
#endif
