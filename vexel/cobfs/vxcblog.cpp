// The interface log: the deciding option record, the line layout, the
// writer under the log mutex, the per-thread message routine and the
// calling families every layer uses.
#include "vexel/vxcblog.h"

#include <sys/time.h>
#include <time.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "internal/vxlocal.h"
#include "vexel/vxatrd.h"
#include "vexel/vxcbstdr.h"

extern "C" {
// A log call is first matched against one deciding record: the file rule, the instance or the
// configuration, or a VX_LOGINPUT when no configuration is given. If that record wants the event,
// vxcbLogV builds a head and the formatted text, then passes the line to the message routine
// installed on the thread, or else to vxcbLogWrite. RoutedLog installs kob_message_func for the
// length of one call, so that the line also carries the instance and the file. The kob... families
// only choose the records, the task id and the error area before they join this path. Error codes
// are stored before the filter, so callers get them even when nothing is logged.
VX_API pthread_mutex_t logmtx;
// Non-zero once logmtx may be locked. The code here only reads it, and vxcbLogWrite writes without
// the lock while it is 0.
VX_API int32_t logmtx_ready = 0;
}

namespace {

// The most specific record wins alone, nothing is merged: with a file rule given, the settings of
// inst and conf are not looked at. Without conf the result is null even if inst or file is set,
// which leaves the decision to the caller's VX_LOGINPUT.
const CONFOPTS *deciding(KOBCONF *conf, CONFINST *inst, CONFFILE *file) {
  if (conf && file) return &file->opt;
  if (conf && inst) return &inst->opt;
  if (conf) return &conf->opt;
  return nullptr;
}

// Second filter, for errors and debug lines only: xevnt must share a bit with the record's mask
// for that class. The top bit of the masks is ignored, so a mask of 0x80000000 lets no kind
// through. The other classes pass whatever xevnt holds.
bool kind_on(int32_t evnt, int32_t xevnt, int32_t errkinds, int32_t dbgkinds) {
  if (evnt == ErrorEvent) return (xevnt & errkinds & 0x7FFFFFFF) != 0;
  if (evnt == DebugEvent) return (xevnt & dbgkinds & 0x7FFFFFFF) != 0;
  return true;
}

// Names have at most five letters because the head prints them in a five-column field; a longer
// one would shift the message text.
const char *class_name(int32_t evnt) {
  switch (evnt) {
  case ErrorEvent: return "ERROR";
  case WarningEvent: return "WARNG";
  case InfoEvent: return "INFO";
  case ProfileEvent: return "PROFL";
  case DebugEvent: return "DEBUG";
  default: return "";
  }
}

// Each label ends in its own blank, since vxcbLogDebug puts the message directly behind it. An
// unlisted kind gives an empty string and so no stray blank.
const char *debug_label(int32_t dbgev) {
  switch (dbgev) {
  case ConfigDebugEvent: return "CONFIG ";
  case PrefetchDebugEvent: return "PREFETCH ";
  case BatchaddDebugEvent: return "BATCHADD ";
  case ZFHNDDebugEvent: return "ZFHND ";
  case FileDebugEvent: return "FILE ";
  case SwitcherDebugEvent: return "SWITCHER ";
  case TranDebugEvent: return "TRAN ";
  case SqlizeDebugEvent: return "SQLIZE ";
  case StartonreadDebugEvent: return "STARTONREAD ";
  case LockDebugEvent: return "LOCK ";
  default: return "";
  }
}

// Null while the calling thread has no handle in the thread layer. Callers must test for that;
// logging then works without a message routine.
vxgvars *thread_state() { return vxThrdHandle() >= 0 ? GETVEXEL(WCHVEXEL()) : nullptr; }

using MsgFunc = int32_t (*)(const char *);

// Installs the message routine with a LOGOBJ for one file-bound call.
class RoutedLog {
 public:
  // Saves the thread's routine and context before replacing them, so scopes may nest as long as
  // they end in reverse order. Without thread state nothing is installed, and the line goes
  // straight to vxcbLogWrite without the instance and file tail.
  RoutedLog(CONFFILE *file, VX_FILE *vxfile, VX_INSTANCE *inst) {
    gv_ = thread_state();
    if (!gv_) return;
    obj_.name = file ? file->opt.logfile : "";
    obj_.vxfile = vxfile;
    obj_.vxinst = inst;
    obj_.whofmt = nullptr;
    obj_.taskid = inst ? inst->taskid : 0;
    fn_ = gv_->skobmsgcbfnc, ctx_ = gv_->skobmsgcbusrctx;
    // Stored as an untyped pointer and cast back to MsgFunc in vxcbLogV, so any routine put here
    // must take a const char * and return int32_t.
    gv_->skobmsgcbfnc = reinterpret_cast<void *>(&kob_message_func);
    gv_->skobmsgcbusrctx = &obj_;
  }
  ~RoutedLog() {
    if (gv_) gv_->skobmsgcbfnc = fn_, gv_->skobmsgcbusrctx = ctx_;
  }
  // A copy would restore the saved pointers a second time, while the thread's context still
  // pointed into the first object.
  RoutedLog(const RoutedLog &) = delete;
  RoutedLog &operator=(const RoutedLog &) = delete;

 private:
  // Null means that nothing was installed, and the destructor then restores nothing.
  vxgvars *gv_ = nullptr;
  void *fn_ = nullptr, *ctx_ = nullptr;
  // The thread's context points at this member, so it must live as long as the routine is
  // installed. It borrows the name, file and instance it refers to.
  LOGOBJ obj_{};
};

}  // namespace

extern "C" {

// Returns the log name if the event is to be written, otherwise null. The pointer leads into the
// deciding record and is neither expanded nor owned by the caller.
VX_API const char *vxcbLogFileName(KOBCONF *conf, CONFINST *inst, CONFFILE *file,
                                   const VX_LOGINPUT *input, int32_t evnt, int32_t xevnt) {
  if (const CONFOPTS *o = deciding(conf, inst, file)) {
    // The top bit of log and logevents does not count: log 0x81 is on, 0x80 is off. A deciding
    // record that refuses the event ends the search, and input is not asked as a fallback.
    if (!(o->log & 0x7F) || !o->logfile[0] || !(o->logevents & 0x7F & evnt)) return nullptr;
    if (!kind_on(evnt, xevnt, o->logerrorevents, o->logdebugevents)) return nullptr;
    return o->logfile;
  }
  // Reached only without conf. There is no separate on/off setting on this path; an empty logfile
  // is what turns logging off.
  if (input) {
    if (!input->logfile[0] || !(input->logevents & 0x7F & evnt)) return nullptr;
    if (!kind_on(evnt, xevnt, input->logerrorevents, input->logdebugevents)) return nullptr;
    return input->logfile;
  }
  return nullptr;
}

VX_API int32_t vxcbLogIsEnabled(KOBCONF *conf, CONFINST *inst, CONFFILE *file,
                                const VX_LOGINPUT *input, int32_t evnt, int32_t xevnt) {
  return vxcbLogFileName(conf, inst, file, input, evnt, xevnt) != nullptr;
}

// tid needs at least 11 bytes: eight hex digits, "> " and the terminator. The ten visible
// characters are as long as the placeholder that kob_message_func overwrites.
VX_API char *vxcbLogThread(char *tid) {
  snprintf(tid, 11, "%08X> ", vxcbGetTID());
  return tid;
}

// Fills who with the expanded prefix, or leaves it an empty string when no format applies. An
// explicit whofmt wins; otherwise the format comes from the same file, instance, configuration
// order as in deciding, and only while that record's log setting is on.
VX_API char *vxcbLogWho(char *who, int32_t wholen, const char *whofmt, KOBCONF *conf,
                        CONFINST *inst, CONFFILE *file, const KOBTASKID *taskid) {
  if (!who || wholen <= 0) return who;
  who[0] = '\0';
  if (whofmt) {
    vxcbExpandName(whofmt, who, wholen, nullptr, nullptr, nullptr, taskid);
  } else if (conf) {
    const CONFOPTS *o = file ? &file->opt : inst ? &inst->opt : &conf->opt;
    if ((o->log & 0x7F) && o->logwhofmt[0])
      vxcbExpandName(o->logwhofmt, who, wholen, nullptr, nullptr, nullptr, taskid);
  }
  return who;
}

// Writes msg0, msg and msg2 as one entry. The name "-" means stderr; any other name is expanded
// and opened for appending on each call. Returns the sum of the print results, or 0 when there is
// no name or the file can't be opened.
VX_API int32_t vxcbLogWrite(const char *logname, const char *msg0, const char *msg,
                            const char *msg2) {
  if (!logname || !*logname) return 0;
  bool err = strcmp(logname, "-") == 0;
  FILE *f = stderr;
  if (!err) {
    char name[256];
    uint32_t task = 0;
    vxcbExpandName(logname, name, sizeof name, nullptr, nullptr, nullptr, &task);
    f = fopen(name, "a");
    if (!f) return 0;
  }
  // The lock keeps the three pieces of one entry together when several threads log.
  if (logmtx_ready) pthread_mutex_lock(&logmtx);
  int n = 0;
  if (msg0) n += fprintf(f, "%s", msg0);
  if (msg) n += fprintf(f, "%s", msg);
  // A null msg2 ends the line with a newline. A caller that passes its own tail, as
  // kob_message_func does, must include the newline in it.
  n += fprintf(f, "%s", msg2 ? msg2 : "\n");
  // The flush has to happen before the unlock: otherwise buffered text would reach the file only
  // at fclose, outside the lock, and could mix with another thread's entry.
  fflush(f);
  if (logmtx_ready) pthread_mutex_unlock(&logmtx);
  if (!err) fclose(f);
  return n;
}

// Returns 0 when the event is filtered out, before any formatting is done; otherwise the result of
// the message routine or of vxcbLogWrite. ap is consumed when a line is built, so the caller may
// only call va_end on it afterwards.
VX_API int32_t vxcbLogV(KOBCONF *conf, CONFINST *inst, CONFFILE *file, const VX_LOGINPUT *input,
                        const char *mod, int32_t line, const char *func, const KOBTASKID *taskid,
                        int32_t evnt, int32_t xevnt, const char *format, va_list ap) {
  const char *name = vxcbLogFileName(conf, inst, file, input, evnt, xevnt);
  if (!name) return 0;
  char who[64];
  // An input record whose structure version lacks feature 0x2000000 gets the thread id as its
  // prefix. With the feature but without conf, vxcbLogWho finds no format and the prefix stays
  // empty.
  if (!input || vxcbStructverHas(input->structver, 0x2000000))
    vxcbLogWho(who, sizeof who, nullptr, conf, inst, file, taskid);
  else
    vxcbLogThread(who);
  char stamp[32];
  time_t now = time(nullptr);
  struct tm tm;
  localtime_r(&now, &tm);
  strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%S ", &tm);
  char head[160];
  int hn = snprintf(head, sizeof head, "%s%s%4s:%04d:%-10.10s %-5s ", who, stamp, mod ? mod : "",
                    line, func ? func : "", class_name(evnt));
  if (hn < 0) return 0;
  // A head cut to its area is what the line carries.
  if (static_cast<size_t>(hn) >= sizeof head) hn = static_cast<int>(sizeof head - 1);
  char local[1024];
  va_list again;
  // The text is formatted twice, first only to measure it. vsnprintf uses up its argument list, so
  // the measuring pass works on a copy and ap stays intact for the real one.
  va_copy(again, ap);
  int mn = vsnprintf(nullptr, 0, format, again);
  va_end(again);
  if (mn < 0) return 0;
  char *text = local;
  size_t need = static_cast<size_t>(hn) + static_cast<size_t>(mn) + 1;
  char *heap = nullptr;
  // Short lines stay on the stack. A head of 50 and a text of 2000 bytes need 2051 with the
  // terminator, more than 1024, so they take heap memory; if that allocation fails, the line is
  // cut to 1023 bytes instead of being lost.
  if (need > sizeof local && (heap = static_cast<char *>(kobMALLOC(need))) != nullptr) text = heap;
  size_t room = heap ? need : sizeof local;
  memcpy(text, head, static_cast<size_t>(hn) < room ? static_cast<size_t>(hn) : room - 1);
  if (static_cast<size_t>(hn) < room) vsnprintf(text + hn, room - static_cast<size_t>(hn), format, ap);
  text[room - 1] = '\0';
  int32_t r;
  vxgvars *gv = thread_state();
  // An installed routine replaces the writer: the name found above has then only decided that the
  // line is wanted, and the routine chooses where it goes.
  if (gv && gv->skobmsgcbfnc)
    r = reinterpret_cast<MsgFunc>(gv->skobmsgcbfnc)(text);
  else
    r = vxcbLogWrite(name, nullptr, text, nullptr);
  kobFREE(heap);
  return r;
}

VX_API int32_t vxcbLog(KOBCONF *conf, CONFINST *inst, CONFFILE *file, const VX_LOGINPUT *input,
                       const char *mod, int32_t line, const char *func, const KOBTASKID *taskid,
                       int32_t evnt, int32_t xevnt, const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  int32_t r = vxcbLogV(conf, inst, file, input, mod, line, func, taskid, evnt, xevnt, format, ap);
  va_end(ap);
  return r;
}

// Turns a logical error code into the kind bit that kind_on tests against a record's
// logerrorevents. Codes not listed count as generic, so a new code needs a case here only if it
// should be filtered separately.
VX_API int32_t vxcbLogGetErrorEvent(int32_t logical) {
  switch (logical) {
  case 5: case 11: return LockedErrorEvent;
  case 7: return DuplicateErrorEvent;
  case 8: return NotfoundErrorEvent;
  case 9: return UndefinedErrorEvent;
  case 15: case 49: return MissingfileErrorEvent;
  case 25: return AtendErrorEvent;
  default: return GenericErrorEvent;
  }
}

// Sets the error first and logs second, so err and errmsg are filled even when the log is off. The
// return value is that of the log call, not an error code.
VX_API int32_t vxcbLogError(KOBCONF *conf, CONFINST *inst, CONFFILE *file,
                            const VX_LOGINPUT *input, const char *mod, int32_t line,
                            const char *func, const KOBTASKID *taskid, VX_ERROR *err,
                            int32_t logical, int32_t vexel, int32_t system, char *errmsg,
                            const char *mesg) {
  VX_ERROR local;
  // The line prints its codes from an error record, so a local one stands in when the caller
  // passes none.
  VX_ERROR *e = err ? err : &local;
  vxcbSetError(e, logical, vexel, system, errmsg, mesg);
  return vxcbLog(conf, inst, file, input, mod, line, func, taskid, ErrorEvent,
                 vxcbLogGetErrorEvent(logical), "%d:%d:%d %s", e->logical, e->vexel, e->system,
                 mesg ? mesg : "");
}

// The value is padded with zeros to at least six digits: 42 is logged as "000042 counts ".
VX_API int32_t vxcbLogProfile(KOBCONF *conf, CONFINST *inst, CONFFILE *file,
                              const VX_LOGINPUT *input, const char *mod, int32_t line,
                              const char *func, int64_t value, const char *mesg) {
  return vxcbLog(conf, inst, file, input, mod, line, func, nullptr, ProfileEvent, NoExtraEvent,
                 "%06lld counts %s", static_cast<long long>(value), mesg ? mesg : "");
}

VX_API int32_t vxcbLogDebug(KOBCONF *conf, CONFINST *inst, CONFFILE *file,
                            const VX_LOGINPUT *input, const char *mod, int32_t line,
                            const char *func, const KOBTASKID *taskid, int32_t dbgev,
                            const char *dump, const char *mesg) {
  // A dump starts on a line of its own below the message; without one no extra newline is added.
  return vxcbLog(conf, inst, file, input, mod, line, func, taskid, DebugEvent, dbgev, "%s%s%s%s",
                 debug_label(dbgev), mesg ? mesg : "", dump ? "\n" : "", dump ? dump : "");
}

// a_instance is -1 when no instance is active, so the range test must come before the array
// access. A null result makes deciding fall back to the configuration's own options.
VX_API CONFINST *vxcbLogGetInst(VX_INIT *conn) {
  if (!conn || conn->a_instance < 0 || conn->a_instance >= VX_MAX_INSTANCES) return nullptr;
  return conn->instance[conn->a_instance].conf;
}

// Expects the thread's context to be a LOGOBJ, as RoutedLog sets it, and drops the message if that
// or its log name is absent or empty. It calls vxcbLogWrite directly and not vxcbLogV, which would
// hand the line back to this routine. The result is 0 even after a line was written.
VX_API int32_t kob_message_func(const char *msg) {
  vxgvars *gv = thread_state();
  LOGOBJ *lo = gv ? static_cast<LOGOBJ *>(gv->skobmsgcbusrctx) : nullptr;
  if (!lo || !lo->name || !lo->name[0] || !msg) return 0;
  char prefix[64] = "";
  char tid[16];
  const char *body = msg;
  char *copy = nullptr;
  // A message that opens with this placeholder gets the real thread id in its place. The text is
  // const, hence the copy; exactly ten bytes are overwritten, without a terminator, so the rest
  // stays where it is. If the copy can't be allocated, the message goes out with the placeholder.
  if (strncmp(msg, "FFFFFFFF> ", 10) == 0) {
    size_t n = strlen(msg) + 1;
    copy = static_cast<char *>(kobMALLOC(n));
    if (copy) {
      memcpy(copy, msg, n);
      memcpy(copy, vxcbLogThread(tid), 10);
      body = copy;
    }
  } else {
    vxcbLogWho(prefix, sizeof prefix, lo->whofmt, nullptr, nullptr, nullptr, &lo->taskid);
  }
  char tail[600];
  char label[260];
  VX_INSTANCE *vi = lo->vxinst;
  // The node name is preferred as label, then the file's instance number, then the instance's own.
  // With neither a file nor an instance, label stays unset, and the tail below doesn't use it.
  if (vi && vi->nodename[0])
    snprintf(label, sizeof label, "%s", vi->nodename);
  else if (lo->vxfile)
    snprintf(label, sizeof label, "%d", lo->vxfile->inst);
  else if (vi)
    snprintf(label, sizeof label, "%d", vi->num);
  // For example node "db1", file number 70000 and name "CUST" end the line with " db1#70000:CUST".
  if (lo->vxfile)
    snprintf(tail, sizeof tail, " %s#%d:%s\n", label, lo->vxfile->filno, lo->vxfile->rname);
  else if (vi)
    snprintf(tail, sizeof tail, " %s\n", label);
  else
    snprintf(tail, sizeof tail, "\n");
  vxcbLogWrite(lo->name, prefix, body, tail);
  kobFREE(copy);
  return 0;
}

// ---- The calling families ----

VX_API int32_t kobCLogError(KOBCONF *conf, const char *mod, int32_t line, const char *func,
                            VX_ERROR *err, int32_t logical, int32_t vexel, int32_t system,
                            const char *msg) {
  // The codes are stored even without a configuration, so the caller can still return them; only
  // the log line is left out.
  if (!conf) {
    vxcbSetError(err, logical, vexel, system, nullptr, nullptr);
    return 0;
  }
  return vxcbLogError(conf, nullptr, nullptr, nullptr, mod, line, func, nullptr, err, logical,
                      vexel, system, nullptr, msg);
}

VX_API int32_t kobCLogWarning(KOBCONF *conf, const char *mod, int32_t line, const char *func,
                              const char *msg) {
  if (!conf) return 0;
  // The message goes through "%s" so that percent signs in it are not taken as format codes. It
  // must not be null here, whereas the error and debug paths print a null message as empty.
  return vxcbLog(conf, nullptr, nullptr, nullptr, mod, line, func, nullptr, WarningEvent,
                 NoExtraEvent, "%s", msg);
}

VX_API int32_t kobCLogDebug(KOBCONF *conf, const char *mod, int32_t line, const char *func,
                            int32_t dbgev, const char *msg) {
  if (!conf) return 0;
  return vxcbLogDebug(conf, nullptr, nullptr, nullptr, mod, line, func, nullptr, dbgev, nullptr,
                      msg);
}

VX_API int32_t kobCLogDebugConfig(KOBCONF *conf, const char *mod, int32_t line, const char *func,
                                  const char *dump, const char *msg) {
  if (!conf) return 0;
  return vxcbLogDebug(conf, nullptr, nullptr, nullptr, mod, line, func, nullptr, ConfigDebugEvent,
                      dump, msg);
}

VX_API int32_t kobCLogDebugZfhnd(KOBCONF *conf, const char *mod, int32_t line, const char *func,
                                 const char *dump, const char *msg) {
  if (!conf) return 0;
  return vxcbLogDebug(conf, nullptr, nullptr, nullptr, mod, line, func, nullptr, ZFHNDDebugEvent,
                      dump, msg);
}

namespace {

// Points into the connection's instance table, so it is valid only as long as conn. Null without
// an active instance.
const KOBTASKID *active_task(VX_INIT *conn) {
  if (!conn || conn->a_instance < 0 || conn->a_instance >= VX_MAX_INSTANCES) return nullptr;
  return &conn->instance[conn->a_instance].taskid;
}

CONFINST *inst_or_active(VX_INIT *conn, CONFINST *inst) {
  return inst ? inst : vxcbLogGetInst(conn);
}

// The connection's configuration must be set for anything to be logged, since no input record is
// passed. A file rule, if given, still outranks the instance chosen here.
int32_t conn_log(VX_INIT *conn, CONFINST *inst, CONFFILE *file, int32_t evnt, const char *mod,
                 int32_t line, const char *func, const char *msg) {
  if (!conn) return 0;
  return vxcbLog(conn->conf, inst_or_active(conn, inst), file, nullptr, mod, line, func,
                 active_task(conn), evnt, NoExtraEvent, "%s", msg);
}

int32_t conn_debug(VX_INIT *conn, CONFINST *inst, CONFFILE *file, int32_t dbgev, const char *mod,
                   int32_t line, const char *func, const char *msg) {
  if (!conn) return 0;
  return vxcbLogDebug(conn->conf, inst_or_active(conn, inst), file, nullptr, mod, line, func,
                      active_task(conn), dbgev, nullptr, msg);
}

// A null conn returns before the error is stored. Callers with an error area of their own
// therefore fill it beforehand, as kobLogError does.
int32_t conn_error(VX_INIT *conn, CONFINST *inst, CONFFILE *file, VX_ERROR *err, char *errmsg,
                   const char *mod, int32_t line, const char *func, int32_t logical,
                   int32_t vexel, int32_t system, const char *msg) {
  if (!conn) return 0;
  return vxcbLogError(conn->conf, inst_or_active(conn, inst), file, nullptr, mod, line, func,
                      active_task(conn), err, logical, vexel, system, errmsg, msg);
}

// Uses the instance the file was opened on, which need not be the connection's active one.
VX_INSTANCE *file_instance(VX_INIT *conn, VX_FILE *f) {
  if (!conn || !f || f->inst < 0 || f->inst >= VX_MAX_INSTANCES) return nullptr;
  return &conn->instance[f->inst];
}

}  // namespace

VX_API int32_t kobLog(VX_INIT *conn, const char *mod, int32_t line, const char *func,
                      const char *msg) {
  return conn_log(conn, nullptr, nullptr, InfoEvent, mod, line, func, msg);
}
VX_API int32_t kobLogError(VX_INIT *conn, const char *mod, int32_t line, const char *func,
                           VX_ERROR *err, int32_t logical, int32_t vexel, int32_t system,
                           const char *msg) {
  // conn_error does nothing without a connection, so the caller's err is filled here; with one,
  // vxcbLogError fills it.
  if (!conn) vxcbSetError(err, logical, vexel, system, nullptr, nullptr);
  return conn_error(conn, nullptr, nullptr, err, nullptr, mod, line, func, logical, vexel, system,
                    msg);
}
VX_API int32_t kobLogErrorMsg(VX_INIT *conn, const char *mod, int32_t line, const char *func,
                              VX_ERROR *err, int32_t logical, int32_t vexel, int32_t system,
                              char *errmsg, const char *msg) {
  if (!conn) vxcbSetError(err, logical, vexel, system, errmsg, msg);
  return conn_error(conn, nullptr, nullptr, err, errmsg, mod, line, func, logical, vexel, system,
                    msg);
}
VX_API int32_t kobLogWarning(VX_INIT *conn, const char *mod, int32_t line, const char *func,
                             const char *msg) {
  return conn_log(conn, nullptr, nullptr, WarningEvent, mod, line, func, msg);
}
VX_API int32_t kobLogDebug(VX_INIT *conn, const char *mod, int32_t line, const char *func,
                           int32_t dbgev, const char *msg) {
  return conn_debug(conn, nullptr, nullptr, dbgev, mod, line, func, msg);
}
VX_API int32_t kobILog(VX_INIT *conn, CONFINST *inst, const char *mod, int32_t line,
                       const char *func, const char *msg) {
  return conn_log(conn, inst, nullptr, InfoEvent, mod, line, func, msg);
}
VX_API int32_t kobILogWarning(VX_INIT *conn, CONFINST *inst, const char *mod, int32_t line,
                              const char *func, const char *msg) {
  return conn_log(conn, inst, nullptr, WarningEvent, mod, line, func, msg);
}
VX_API int32_t kobILogDebug(VX_INIT *conn, CONFINST *inst, const char *mod, int32_t line,
                            const char *func, int32_t dbgev, const char *msg) {
  return conn_debug(conn, inst, nullptr, dbgev, mod, line, func, msg);
}
// Replaces the connection's last error, whether or not a line is written. The null test must come
// first because the addresses of err and errmsg are taken from conn.
VX_API int32_t kobILogError(VX_INIT *conn, CONFINST *inst, const char *mod, int32_t line,
                            const char *func, int32_t logical, int32_t vexel, int32_t system,
                            const char *msg) {
  if (!conn) return 0;
  return conn_error(conn, inst, nullptr, &conn->err, conn->errmsg, mod, line, func, logical, vexel,
                    system, msg);
}
VX_API int32_t kobFLog(VX_INIT *conn, CONFFILE *file, const char *mod, int32_t line,
                       const char *func, const char *msg) {
  return conn_log(conn, nullptr, file, InfoEvent, mod, line, func, msg);
}
VX_API int32_t kobFLogWarning(VX_INIT *conn, CONFFILE *file, const char *mod, int32_t line,
                              const char *func, const char *msg) {
  return conn_log(conn, nullptr, file, WarningEvent, mod, line, func, msg);
}
VX_API int32_t kobFLogDebug(VX_INIT *conn, CONFFILE *file, const char *mod, int32_t line,
                            const char *func, int32_t dbgev, const char *msg) {
  return conn_debug(conn, nullptr, file, dbgev, mod, line, func, msg);
}
VX_API int32_t kobFLogError(VX_INIT *conn, CONFFILE *file, const char *mod, int32_t line,
                            const char *func, int32_t logical, int32_t vexel, int32_t system,
                            const char *msg) {
  if (!conn) return 0;
  return conn_error(conn, nullptr, file, &conn->err, conn->errmsg, mod, line, func, logical, vexel,
                    system, msg);
}
VX_API int32_t kobFLogErrorX(VX_INIT *conn, CONFFILE *file, VX_FILE *vxfile, const char *mod,
                             int32_t line, const char *func, int32_t logical, int32_t vexel,
                             int32_t system, const char *msg) {
  // route must be a named variable: an unnamed temporary would end with this statement and take
  // the routine away before the call below. The previous routine is restored only after the result
  // has been computed.
  RoutedLog route(file, vxfile, file_instance(conn, vxfile));
  return kobFLogError(conn, file, mod, line, func, logical, vexel, system, msg);
}
VX_API int32_t kobFLogWarningX(VX_INIT *conn, CONFFILE *file, VX_FILE *vxfile, const char *mod,
                               int32_t line, const char *func, const char *msg) {
  RoutedLog route(file, vxfile, file_instance(conn, vxfile));
  return kobFLogWarning(conn, file, mod, line, func, msg);
}
VX_API int32_t kobFLogDebugX(VX_INIT *conn, CONFFILE *file, VX_FILE *vxfile, const char *mod,
                             int32_t line, const char *func, int32_t dbgev, const char *msg) {
  RoutedLog route(file, vxfile, file_instance(conn, vxfile));
  return kobFLogDebug(conn, file, mod, line, func, dbgev, msg);
}
// With no configuration, input alone decides about the line. If it is null nothing is written, but
// err still receives the codes.
VX_API int32_t kobSLogError(const VX_LOGINPUT *input, const char *mod, int32_t line,
                            const char *func, VX_ERROR *err, int32_t logical, int32_t vexel,
                            int32_t system, const char *msg) {
  return vxcbLogError(nullptr, nullptr, nullptr, input, mod, line, func, nullptr, err, logical,
                      vexel, system, nullptr, msg);
}
VX_API int32_t kobSLogWarning(const VX_LOGINPUT *input, const char *mod, int32_t line,
                              const char *func, const char *msg) {
  return vxcbLog(nullptr, nullptr, nullptr, input, mod, line, func, nullptr, WarningEvent,
                 NoExtraEvent, "%s", msg);
}
VX_API int32_t kobSLogDebug(const VX_LOGINPUT *input, const char *mod, int32_t line,
                            const char *func, int32_t dbgev, const char *msg) {
  return vxcbLogDebug(nullptr, nullptr, nullptr, input, mod, line, func, nullptr, dbgev, nullptr,
                      msg);
}

}  // extern "C"
