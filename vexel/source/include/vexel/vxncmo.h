/* Message wrapping (plain or encrypted with the logon key), the fixed
 * scramble of the engine's settings files, the writer of those files and
 * their reader (the utility settings table and the login values). */
#ifndef VEXEL_VXNCMO_H
#define VEXEL_VXNCMO_H

#include <stdint.h>

#include "vexel/vxgvars.h"

#ifdef __cplusplus
extern "C" {
#endif

/* mode 0: byte 1 and the bytes; else byte 2, svxurn, the bytes zero-padded
 * to 16 and encrypted, and their encrypted MD5. The caller frees *poutbuf. */
int16_t encmsgbuf(const char *buf, int32_t mode, int32_t bufsiz, char **poutbuf,
                  int32_t *poutlen, vxgvars *instance);
void vxncmo_vxenc(void *dp, int32_t len);
void vxCommEnc(void *pMsg1, int32_t msg1Len, void *pMsg2, int32_t msg2Len);
void vxCommDec(void *pMsg1, int32_t msg1Len, void *pMsg2, int32_t msg2Len);
int32_t vxCreateAuthFile(const char *sn, char *outfile, int32_t outsiz, char *errbuf,
                         int32_t errbuflen);

typedef struct UTILKWENT {
  char argname[64];
  char argval[255];
} UTILKWENT;
/* "USERID" and "PASSWD": values stay from one read to the next. */
extern UTILKWENT UTILKW[2];

int32_t vxutilset(const char *fn);
/* uid and pwd receive at most 31 characters and a terminator. */
int32_t vxGetLoginInfo(const char *fn, char *uid, char *pwd);
int32_t util_pre_scan(int *pargc, char ***pargv);

#ifdef __cplusplus
}
#endif
#endif
