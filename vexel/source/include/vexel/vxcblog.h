/* The interface log: lines of five classes (error, warning, info, profile,
 * debug; errors and debug lines also of a kind), each decided by exactly
 * one option record (the file rule's, else the instance's, else the global
 * one, else a request block's log fields) and appended whole to the file
 * the record names ("-" is standard error) under the log mutex. Every
 * failure is silent. */
#ifndef VEXEL_VXCBLOG_H
#define VEXEL_VXCBLOG_H

#include <stdarg.h>
#include <stdint.h>

#include "vexel/vxcbapi.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
  NoneEvent = 0, ErrorEvent = 1, WarningEvent = 2, InfoEvent = 4, ProfileEvent = 8, DebugEvent = 16
} LOGEVENT;

typedef enum {
  NoExtraEvent = 0,
  GenericErrorEvent = 1, AtendErrorEvent = 2, NotfoundErrorEvent = 4, DuplicateErrorEvent = 8,
  UndefinedErrorEvent = 16, LockedErrorEvent = 32, MissingfileErrorEvent = 64,
  GenericDebugEvent = 1, ConfigDebugEvent = 2, PrefetchDebugEvent = 4, BatchaddDebugEvent = 8,
  ZFHNDDebugEvent = 16, FileDebugEvent = 32, SwitcherDebugEvent = 64, TranDebugEvent = 128,
  SqlizeDebugEvent = 256, StartonreadDebugEvent = 512, LockDebugEvent = 1024,
  AllErrorEvents = 0x7FFFFFFF, AllDebugEvents = 0x7FFFFFFF
} LOGEXTRAEVENT;

/* The log fields a request block carries to the side that runs it. */
typedef struct tagVX_LOGINPUT {
  int32_t structver;
  int8_t logevents;
  int32_t logerrorevents;
  int32_t logdebugevents;
  char logfile[256];
} VX_LOGINPUT;

/* The context of the message routine while it is installed. */
typedef struct tagLOGOBJ {
  const char *name;
  VX_FILE *vxfile;
  VX_INSTANCE *vxinst;
  const char *whofmt;
  KOBTASKID taskid;
} LOGOBJ;

/* The log mutex (created by the server-side start). */
extern pthread_mutex_t logmtx;
extern int32_t logmtx_ready;

const char *vxcbLogFileName(KOBCONF *conf, CONFINST *inst, CONFFILE *file,
                            const VX_LOGINPUT *input, int32_t evnt, int32_t xevnt);
int32_t vxcbLogIsEnabled(KOBCONF *conf, CONFINST *inst, CONFFILE *file, const VX_LOGINPUT *input,
                         int32_t evnt, int32_t xevnt);
int32_t vxcbLog(KOBCONF *conf, CONFINST *inst, CONFFILE *file, const VX_LOGINPUT *input,
                const char *mod, int32_t line, const char *func, const KOBTASKID *taskid,
                int32_t evnt, int32_t xevnt, const char *format, ...)
    __attribute__((format(printf, 11, 12)));
int32_t vxcbLogV(KOBCONF *conf, CONFINST *inst, CONFFILE *file, const VX_LOGINPUT *input,
                 const char *mod, int32_t line, const char *func, const KOBTASKID *taskid,
                 int32_t evnt, int32_t xevnt, const char *format, va_list ap);
int32_t vxcbLogError(KOBCONF *conf, CONFINST *inst, CONFFILE *file, const VX_LOGINPUT *input,
                     const char *mod, int32_t line, const char *func, const KOBTASKID *taskid,
                     VX_ERROR *err, int32_t logical, int32_t vexel, int32_t system, char *errmsg,
                     const char *mesg);
int32_t vxcbLogGetErrorEvent(int32_t logical);
int32_t vxcbLogProfile(KOBCONF *conf, CONFINST *inst, CONFFILE *file, const VX_LOGINPUT *input,
                       const char *mod, int32_t line, const char *func, int64_t value,
                       const char *mesg);
int32_t vxcbLogDebug(KOBCONF *conf, CONFINST *inst, CONFFILE *file, const VX_LOGINPUT *input,
                     const char *mod, int32_t line, const char *func, const KOBTASKID *taskid,
                     int32_t dbgev, const char *dump, const char *mesg);
int32_t vxcbLogWrite(const char *logname, const char *msg0, const char *msg, const char *msg2);
char *vxcbLogThread(char *tid);
char *vxcbLogWho(char *who, int32_t wholen, const char *whofmt, KOBCONF *conf, CONFINST *inst,
                 CONFFILE *file, const KOBTASKID *taskid);
CONFINST *vxcbLogGetInst(VX_INIT *conn);
int32_t kob_message_func(const char *msg);

/* The calling families; the message is literal text. */
int32_t kobCLogError(KOBCONF *conf, const char *mod, int32_t line, const char *func, VX_ERROR *err,
                     int32_t logical, int32_t vexel, int32_t system, const char *msg);
int32_t kobCLogWarning(KOBCONF *conf, const char *mod, int32_t line, const char *func,
                       const char *msg);
int32_t kobCLogDebug(KOBCONF *conf, const char *mod, int32_t line, const char *func, int32_t dbgev,
                     const char *msg);
int32_t kobCLogDebugConfig(KOBCONF *conf, const char *mod, int32_t line, const char *func,
                           const char *dump, const char *msg);
int32_t kobCLogDebugZfhnd(KOBCONF *conf, const char *mod, int32_t line, const char *func,
                          const char *dump, const char *msg);
int32_t kobLog(VX_INIT *conn, const char *mod, int32_t line, const char *func, const char *msg);
int32_t kobLogError(VX_INIT *conn, const char *mod, int32_t line, const char *func, VX_ERROR *err,
                    int32_t logical, int32_t vexel, int32_t system, const char *msg);
int32_t kobLogErrorMsg(VX_INIT *conn, const char *mod, int32_t line, const char *func,
                       VX_ERROR *err, int32_t logical, int32_t vexel, int32_t system,
                       char *errmsg, const char *msg);
int32_t kobLogWarning(VX_INIT *conn, const char *mod, int32_t line, const char *func,
                      const char *msg);
int32_t kobLogDebug(VX_INIT *conn, const char *mod, int32_t line, const char *func, int32_t dbgev,
                    const char *msg);
int32_t kobILog(VX_INIT *conn, CONFINST *inst, const char *mod, int32_t line, const char *func,
                const char *msg);
int32_t kobILogWarning(VX_INIT *conn, CONFINST *inst, const char *mod, int32_t line,
                       const char *func, const char *msg);
int32_t kobILogDebug(VX_INIT *conn, CONFINST *inst, const char *mod, int32_t line,
                     const char *func, int32_t dbgev, const char *msg);
int32_t kobILogError(VX_INIT *conn, CONFINST *inst, const char *mod, int32_t line,
                     const char *func, int32_t logical, int32_t vexel, int32_t system,
                     const char *msg);
int32_t kobFLog(VX_INIT *conn, CONFFILE *file, const char *mod, int32_t line, const char *func,
                const char *msg);
int32_t kobFLogWarning(VX_INIT *conn, CONFFILE *file, const char *mod, int32_t line,
                       const char *func, const char *msg);
int32_t kobFLogDebug(VX_INIT *conn, CONFFILE *file, const char *mod, int32_t line,
                     const char *func, int32_t dbgev, const char *msg);
int32_t kobFLogError(VX_INIT *conn, CONFFILE *file, const char *mod, int32_t line,
                     const char *func, int32_t logical, int32_t vexel, int32_t system,
                     const char *msg);
int32_t kobFLogErrorX(VX_INIT *conn, CONFFILE *file, VX_FILE *vxfile, const char *mod,
                      int32_t line, const char *func, int32_t logical, int32_t vexel,
                      int32_t system, const char *msg);
int32_t kobFLogWarningX(VX_INIT *conn, CONFFILE *file, VX_FILE *vxfile, const char *mod,
                        int32_t line, const char *func, const char *msg);
int32_t kobFLogDebugX(VX_INIT *conn, CONFFILE *file, VX_FILE *vxfile, const char *mod,
                      int32_t line, const char *func, int32_t dbgev, const char *msg);
int32_t kobSLogError(const VX_LOGINPUT *input, const char *mod, int32_t line, const char *func,
                     VX_ERROR *err, int32_t logical, int32_t vexel, int32_t system,
                     const char *msg);
int32_t kobSLogWarning(const VX_LOGINPUT *input, const char *mod, int32_t line, const char *func,
                       const char *msg);
int32_t kobSLogDebug(const VX_LOGINPUT *input, const char *mod, int32_t line, const char *func,
                     int32_t dbgev, const char *msg);

#ifdef __cplusplus
}
#endif
#endif
