/* Users, options, control requests and server administration calls of the
 * engine client. Engine error numbers unless said otherwise. */
#ifndef VEXEL_VXADM_H
#define VEXEL_VXADM_H

#include <stdint.h>

#include "vexel/vxifil.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Ends server task `task` (uid: its user id, at most 31 characters). */
int16_t vxklusr(int32_t task, const char *uid);
/* Not supported: 454 without a request. */
int16_t vxchgusr(void *bufptr);
/* Acts for task taskid: the server's answer word; on failure that word
 * when it is not 0, else the error. */
int32_t vxImpersonateTask(int32_t mode, int32_t taskid);
/* Session operation flags: the flags (or the length limit) the server
 * returns; on failure its answer word. */
int32_t SETOPS(int32_t ops, int32_t dat);
/* A user command with its answer in bufptr (bufsiz bytes): the server's
 * answer word. */
int32_t VXUSER(const char *command, void *bufptr, int32_t bufsiz);
/* The extended user command: control text, input data, the answer in
 * outbufptr (*poutbufsiz bytes, the length returned there). The answer
 * word; on failure that word when not 0, else the error. */
int32_t VXUSERX(const char *ctlbufptr, const void *inbufptr, int32_t inbufsiz, void *outbufptr,
                int32_t *poutbufsiz);
/* SQL and server control requests: the input text goes, the answer comes
 * into outbufptr; ctlbufptr, ctlbufsiz and inbufsiz are not sent. The
 * server's answer word. */
int32_t VXSQLCTL(const void *ctlbufptr, int32_t ctlbufsiz, const char *inbufptr, int32_t inbufsiz,
                 void *outbufptr, int32_t outbufsiz);
int32_t VXSRVCTL(const void *ctlbufptr, int32_t ctlbufsiz, const char *inbufptr, int32_t inbufsiz,
                 void *outbufptr, int32_t outbufsiz);

/* System monitor information into bufptr, waiting up to timeout. */
int16_t SYSMON(int32_t mode, int32_t timeout, void *bufptr, int32_t bufsiz);
/* A system log entry of class evclass and event number with its data. */
int16_t SYSLOG(int32_t evclass, int32_t event, const void *bufptr, int32_t bufsiz);
/* I/O performance counters: 32 bytes (IOPERFORMANCE), 128 (IOPERFORMANCEX). */
int16_t IOPERFORMANCE(void *bufptr);
int16_t IOPERFORMANCEX(void *bufptr);
/* A temporary file name from the server into bufptr (bufsiz bytes); the
 * text in bufptr goes with the request. */
int16_t TMPNAME(char *bufptr, int32_t bufsiz);
int16_t VXFLUSH(int32_t filno);
int16_t VXCHKPNT(void);
/* Dumps the lock table into dumpname. */
int16_t vxLOKDMP(int32_t refno, const char *dumpname, int32_t mode);
int16_t setfndval(const void *bufptr, int32_t bufsiz);
int16_t vxtestfunc(int32_t mode);
/* Not supported: the high word cleared, user error 454, result 0. */
int32_t vxdidx(int32_t idx, char **names);
/* Runs a script on the server. Without schema and output name the script
 * text is sent; otherwise one block: the schema's fields (names, types,
 * values from fadr) when extdoda names any, the script, "|" and outname.
 * The server's messages come into errbuf (buflen bytes). */
int16_t RTSCRIPT(const char *script, DATOBJ *extdoda, const char *outname, int32_t options,
                 char *errbuf, int32_t buflen, int32_t filmod);

#ifdef __cplusplus
}
#endif
#endif
