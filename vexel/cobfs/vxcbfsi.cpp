// The entry points the runtime's VEXEL file system binds by name: the
// per-call frame (thread check, serialisation, words cleared, argument
// checks, one interface call, mapping, release, profile line), the start
// and end of a thread and of the process state, and the translation of the
// runtime's parameter strings and mode words.
#include "vexel/vxcbfsi.h"

#include <sys/time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "internal/vxlocal.h"
#include "vexel/vxatrd.h"
#include "vexel/vxcbapi.h"
#include "vexel/vxcblog.h"
#include "vexel/vxcbstdr.h"
#include "vexel/vxcbthrd.h"

extern "C" {
// One slot per thread handle, null while that thread is not started. The table itself is null
// until vx_initsrv() has finished, so lookups go through record().
VX_API MT_INIT **vx_connection = nullptr;
// One setting for the whole process: intf decides whether calls are serialised, how results are
// mapped and which file format an open asks for.
VX_API KOBENV fsienv = {INTF_ILVAR, 0};
}

namespace {

// Threads started through vx_init2() and not yet ended, changed under thrdmtx. The one that brings
// it to zero takes down the process state.
int32_t thrdcnt = 0;
pthread_mutex_t thrdmtx = PTHREAD_MUTEX_INITIALIZER;
// Nonzero when an outside caller started the process state. Threads are then not counted, and the
// last one to leave does not end that state.
int32_t external_initsrv = 0;

int64_t usec() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
}

// The order is error, internal error, second internal error; three zeros clear the words at the
// start of a call.
void set_words(int16_t e, int64_t i, int64_t i2) {
  *vxAstdlib_f_errno() = e;
  *vxAstdlib_f_int_errno() = i;
  *vxAstdlib_f_int2_errno() = i2;
}

// Null for a handle out of range as well as for a missing table, so callers may pass -1.
MT_INIT *record(int32_t h) {
  return h >= 0 && h < VX_MAX_THREADS && vx_connection ? vx_connection[h] : nullptr;
}

VX_INIT *valid_conn(int32_t h) {
  MT_INIT *t = record(h);
  return t ? t->conn : nullptr;
}

// A parameter error: {2, -1, 0}, completed from the engine's state.
void param_error() {
  VX_ERROR e;
  vxcbSetError(&e, 2, -1, 0, nullptr, nullptr);
  vx_geterr(vxAstdlib_f_errno(), vxAstdlib_f_int_errno(), vxAstdlib_f_int2_errno(), nullptr, &e,
            nullptr);
}

CONFFILE *rule_of(VX_INIT *conn, const char *name) {
  return conn && name ? vxl_conffile(conn->conf, name) : nullptr;
}

// Whether a call on the rule writes its profile line: asked before the line
// is formatted, so that a statement with the log off formats nothing.
bool profile_on(VX_INIT *conn, CONFFILE *rule) {
  // The test of conn->conf comes first because profile_line() uses the configuration without
  // asking again.
  return conn && conn->conf &&
         vxcbLogIsEnabled(conn->conf, vxcbLogGetInst(conn), rule, nullptr, ProfileEvent, NoExtraEvent);
}

// Needs a connection with a configuration, so every caller asks profile_on() beforehand.
void profile_line(VX_INIT *conn, CONFFILE *rule, const char *func, int64_t start, const char *msg) {
  vxcbLogProfile(conn->conf, vxcbLogGetInst(conn), rule, nullptr, "fsi", __LINE__, func, usec() - start, msg);
}

void profile(VX_INIT *conn, CONFFILE *rule, const char *func, int64_t start, const char *msg) {
  if (profile_on(conn, rule)) profile_line(conn, rule, func, start, msg);
}

void profile_handle(VX_INIT *conn, void *handle, const char *func, int64_t start) {
  ZAK_FILE *z = static_cast<ZAK_FILE *>(handle);
  // Reads through the handle and its file, so it has to run while both still exist; vx_close()
  // builds its own line for that reason.
  CONFFILE *rule = z && z->file ? z->file->conf : nullptr;
  if (!profile_on(conn, rule)) return;
  char msg[64];
  snprintf(msg, sizeof msg, "on file:%p", handle);
  profile_line(conn, rule, func, start, msg);
}

void profile_name(VX_INIT *conn, const char *name, const char *func, int64_t start) {
  // Without an open file the rule is looked up by name. The text is masked before it is logged, as
  // a name can carry a password.
  CONFFILE *rule = rule_of(conn, name);
  if (!profile_on(conn, rule)) return;
  char masked[256], msg[300];
  vxl_maskname(name, masked, sizeof masked);
  snprintf(msg, sizeof msg, "on file:%s", masked);
  profile_line(conn, rule, func, start, msg);
}

// The frame around one call on the thread's connection: serialises,
// clears the words, and releases at the end.
class Frame {
 public:
  // Members are set up in the order they are declared, not as listed here: conn_ is looked up with
  // handle_, so handle_ must stay declared ahead of it.
  Frame() : handle_(vxl_getthrdhandle()), start_(usec()), conn_(valid_conn(handle_)) {
    if (!conn_) return;
    serialised_ = vx_serthrd(handle_, fsienv.intf) != 0;
    // Cleared after the serialisation succeeded and not before, since a failed vx_serthrd() leaves
    // its error in these same words.
    if (serialised_) set_words(0, 0, 0);
  }
  // Destruction releases nothing. Each path that got past ok() has to end in release() or
  // finish(), or the thread's mutex stays held.
  ~Frame() = default;
  Frame(const Frame &) = delete;
  Frame &operator=(const Frame &) = delete;
  bool ok() const { return conn_ && serialised_; }
  VX_INIT *conn() const { return conn_; }
  int32_t handle() const { return handle_; }
  int64_t start() const { return start_; }
  // Releases the serialisation; false when that failed.
  bool release() {
    if (!serialised_) return true;
    // Dropped before the unlock is tried, so a second release() does nothing and answers true.
    serialised_ = false;
    return vx_unserthrd(handle_, fsienv.intf) != 0;
  }
  int32_t map(int32_t n) { return vx2fsi(handle_, n, fsienv.intf); }
  void *mapp(void *p) { return vx2fsip(handle_, p, fsienv.intf); }
  // A failed release turns even a good result into 0. Callers put map() in the argument, so the
  // result is mapped while the thread is still serialised.
  int32_t finish(int32_t r) { return release() ? r : 0; }

 private:
  int32_t handle_;
  int64_t start_;
  VX_INIT *conn_;
  bool serialised_ = false;
};

// A size the engine gives in two 32-bit words.
long long size64(int32_t low, int32_t high) {
  // The step through uint32_t keeps a low word with its top bit set from filling the high half:
  // low -1 and high 0 give 4294967295, not -1.
  return static_cast<long long>((static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) |
                                static_cast<uint32_t>(low));
}

VX_FILE *file_of(void *handle) {
  return handle ? static_cast<ZAK_FILE *>(handle)->file : nullptr;
}

// Builds the lock bits from the runtime's no-lock word: 1 gives 0, 0 gives 0x8, and with a
// configuration 2 gives 0x100 and -2 gives 0x8 | 0x4 = 0xC.
int32_t lock_mode(VX_INIT *conn) {
  int16_t w = *vxAstdlib_f_no_lock();
  int32_t mode = w <= 0 ? 0x8 : 0;
  if (conn->conf) {
    if (w == 2) mode |= 0x100;
    if (w == -2) mode |= 0x4;
  }
  return mode;
}

// The work copy of the parameter texts: the longest of them, plus one.
char *work_copy(const char *a, const char *b, const char *c) {
  // One buffer serves all texts in turn through load(), so the longest decides: lengths 11 and 40
  // give 41 bytes. Null texts are passed over, and the caller frees the buffer.
  size_t n = 0;
  for (const char *s : {a, b, c})
    if (s && strlen(s) > n) n = strlen(s);
  return static_cast<char *>(kobMALLOC(n + 1));
}

char *load(char *work, const char *text) {
  // Overwrites the text loaded before, so its numbers must have been taken out by then. A null
  // text becomes an empty one.
  strcpy(work, text ? text : "");
  return work;
}

}  // namespace

extern "C" {

// Reads num numbers parted by commas and returns the text behind them, or null when none is left.
// "1,0,10,0" with num 2 gives {1, 0} and returns "10,0"; "100,80,2" with num 4 gives {100, 80, 2,
// 0} and null.
VX_API char *vx_extract_parms(char *str, int32_t *arr, int32_t num) {
  char *p = str;
  bool ok = p != nullptr;
  for (int32_t i = 0; i < num; ++i) {
    // Once the text has ended or a number was bad, the remaining entries are all set to 0.
    if (!ok || !p || !*p) {
      arr[i] = 0;
      ok = false;
      p = nullptr;
      continue;
    }
    char *comma = strchr(p, ',');
    // The comma is cut to a terminator for strtol() and put back below, so the text must be
    // writable; callers pass the work copy.
    if (comma) *comma = '\0';
    char *end = nullptr;
    // strtol() reports a number out of range through errno alone and does not clear it on success.
    errno = 0;
    long v = strtol(p, &end, 10);
    // An empty field, trailing characters as in "12x" and a number out of range all count as no
    // number.
    bool number = end != p && *end == '\0' && errno == 0;
    if (comma) *comma = ',';
    arr[i] = number ? static_cast<int32_t>(v) : 0;
    if (!number) {
      ok = false;
      p = nullptr;
      continue;
    }
    p = comma ? comma + 1 : nullptr;
  }
  // A text that ends right at the last number also gives null, so null alone does not tell a
  // caller that something was wrong.
  return ok && p && *p ? p : nullptr;
}

// Takes the thread's task mutex, which matters under INTF_ILVAR with a task count above zero;
// otherwise it answers 1 and locks nothing. On 0 the error words are set and the mutex is not
// held.
VX_API int32_t vx_serthrd(int32_t handle, int32_t intf) {
  if (intf != INTF_ILVAR) return 1;
  MT_INIT *t = record(handle);
  if (!t || t->taskcnt == 0) return 1;
  VX_ERROR e = {19, 0, -2, 0};
  if (t->taskext) {
    vx_geterr(vxAstdlib_f_errno(), vxAstdlib_f_int_errno(), vxAstdlib_f_int2_errno(), nullptr, &e,
              nullptr);
    return 0;
  }
  VX_ERROR me = {0, 0, 0, 0};
  if (!vxl_getmtx(&t->taskmtx, &me)) {
    vx_geterr(vxAstdlib_f_errno(), vxAstdlib_f_int_errno(), vxAstdlib_f_int2_errno(), nullptr,
              &me, nullptr);
    return 0;
  }
  // Asked again with the mutex held, since the flag may have been set while this call waited. The
  // mutex is given back here because the caller does not release after a 0.
  if (t->taskext) {
    vx_geterr(vxAstdlib_f_errno(), vxAstdlib_f_int_errno(), vxAstdlib_f_int2_errno(), nullptr, &e,
              nullptr);
    vxl_relmtx(&t->taskmtx, nullptr);
    return 0;
  }
  return 1;
}

VX_API int32_t vx_unserthrd(int32_t handle, int32_t intf) {
  if (intf != INTF_ILVAR) return 1;
  MT_INIT *t = record(handle);
  // The same tests as in vx_serthrd(), so intf and the task count must answer as they did there
  // for lock and unlock to pair up.
  if (!t || t->taskcnt == 0) return 1;
  VX_ERROR me = {0, 0, 0, 0};
  if (!vxl_relmtx(&t->taskmtx, &me)) {
    vx_geterr(vxAstdlib_f_errno(), vxAstdlib_f_int_errno(), vxAstdlib_f_int2_errno(), nullptr,
              &me, nullptr);
    return 0;
  }
  return 1;
}

// Sets up the state all threads share. With the table already there it just notes who called, so
// repeated calls are fine.
VX_API int32_t vx_initsrv(int32_t called_externally) {
  if (!vx_connection) {
    int32_t rc = vxl_initthrd();
    if (rc == 125) {
      // Code 125 is met by waiting for the table to appear: up to 101 rounds with a sleep between
      // them, then the start fails with 125.
      for (int i = 0; i < 101 && !vx_connection; ++i) vxcbThrdSleep(100);
      if (!vx_connection) {
        *vxAstdlib_f_errno() = 1;
        *vxAstdlib_f_int_errno() = 125;
        return 0;
      }
    } else if (rc) {
      *vxAstdlib_f_errno() = 1;
      *vxAstdlib_f_int_errno() = rc;
      return 0;
    } else {
      // Zeroed memory matters: a null slot is what marks a thread as not started.
      MT_INIT **tab = static_cast<MT_INIT **>(kobCALLOC(VX_MAX_THREADS, sizeof(MT_INIT *)));
      if (!tab) {
        // Takes back vxl_initthrd(). The error words are set after it, since it can write them
        // itself.
        vx_exitsrv(0);
        *vxAstdlib_f_errno() = 14;
        *vxAstdlib_f_int_errno() = 0;
        return 0;
      }
      VX_ERROR e = {0, 0, 0, 0};
      // Without the log mutex the start still goes on; logmtx_ready then stays as it was and the
      // error words tell why.
      if (vxl_inimtx(&logmtx, &e))
        logmtx_ready = 1;
      else
        vx_geterr(vxAstdlib_f_errno(), vxAstdlib_f_int_errno(), vxAstdlib_f_int2_errno(), nullptr,
                  &e, nullptr);
      // Published last: a thread waiting in the loop above takes a table that is there as the sign
      // that the rest is ready.
      __atomic_store_n(&vx_connection, tab, __ATOMIC_RELEASE);
    }
  }
  // vx_init2() calls with 0 and does so while this word is 0, so it does not undo an outside
  // start.
  external_initsrv = called_externally;
  return 1;
}

VX_API int32_t vx_exitsrv(int32_t called_externally) {
  (void)called_externally;
  int32_t result = 1;
  if (logmtx_ready) {
    VX_ERROR e = {0, 0, 0, 0};
    // The flag goes down before the mutex is closed, so the mutex is not marked ready while it is
    // being destroyed.
    logmtx_ready = 0;
    if (!vxl_clsmtx(&logmtx, &e))
      vx_geterr(vxAstdlib_f_errno(), vxAstdlib_f_int_errno(), vxAstdlib_f_int2_errno(), nullptr,
                &e, nullptr);
  }
  // Frees the table and not the records in its slots; threads must have given those up through
  // vx_exit2() or undo_start().
  kobFREE(vx_connection);
  vx_connection = nullptr;
  int32_t rc = vxl_termthrd();
  if (rc) {
    *vxAstdlib_f_errno() = 1;
    *vxAstdlib_f_int_errno() = rc;
    result = 0;
  }
  external_initsrv = 0;
  return result;
}

// Undoes a start that failed after the thread was counted: the record goes,
// the slot is cleared, the thread uncounted and detached.
static void undo_start(int32_t h, bool counted) {
  // With handle -1, or a slot not yet filled, there is no record to free and just the uncounting
  // and detaching below remain.
  MT_INIT *t = record(h);
  if (t) {
    if (t->conn) vxl_exit(t->conn, nullptr);
    kobFREE(t->_errmsg);
    kobFREE(t);
    vx_connection[h] = nullptr;
  }
  if (!counted) {
    vxl_detachthrd();
    return;
  }
  pthread_mutex_lock(&thrdmtx);
  if (--thrdcnt <= 0) {
    thrdcnt = 0;
    // The words hold the reason the start failed, and vx_exitsrv() can write over them, so they
    // are kept across the call.
    int16_t e = *vxAstdlib_f_errno();
    int64_t i = *vxAstdlib_f_int_errno(), i2 = *vxAstdlib_f_int2_errno();
    vx_exitsrv(0);
    set_words(e, i, i2);
  } else {
    vxl_detachthrd();
  }
  pthread_mutex_unlock(&thrdmtx);
}

// Starts the calling thread in a fixed order: count it, bring up the process state, attach to the
// engine, fill its slot, then configure and connect. A failure takes back the steps done so far
// and leaves the reason in the error words.
VX_API int32_t vx_init2(int32_t outer_vers, int32_t *inner_vers, KOBCONF *conf) {
  int64_t start = usec();
  // The sign of outer_vers picks the interface: -1 selects INTF_ILVAR, 0 and above INTF_ZAKCOBOL.
  fsienv.intf = outer_vers < 0 ? INTF_ILVAR : INTF_ZAKCOBOL;
  bool counted = false;
  if (!external_initsrv) {
    pthread_mutex_lock(&thrdmtx);
    thrdcnt++;
    pthread_mutex_unlock(&thrdmtx);
    counted = true;
    if (!vx_initsrv(0)) {
      pthread_mutex_lock(&thrdmtx);
      // Uncounted by hand: undo_start() would also detach a thread that was not yet attached.
      thrdcnt--;
      pthread_mutex_unlock(&thrdmtx);
      return 0;
    }
  }
  int32_t rc = vxl_attachthrd();
  if (rc) {
    vxgvars *gv = GETVEXEL(WCHVEXEL());
    // Read before undo_start() detaches the thread from the engine; -1 stands in when the engine
    // gives no data block.
    int64_t sys = gv ? gv->ssysiocod : -1;
    undo_start(vxl_getthrdhandle(), counted);
    set_words(1, rc, sys);
    return 0;
  }
  int32_t h = vxl_getthrdhandle();
  if (h < 0 || h >= VX_MAX_THREADS) {
    undo_start(-1, counted);
    // Set after the undo, like the other failure words here, so that the cleanup cannot replace
    // them. The third word tells which handle did not fit the table.
    set_words(3, 600, h);
    return 0;
  }
  if (vx_connection[h]) {
    // Already started: this call took no part in the count.
    if (counted) {
      pthread_mutex_lock(&thrdmtx);
      thrdcnt--;
      pthread_mutex_unlock(&thrdmtx);
    }
    return 1;
  }
  MT_INIT *t = static_cast<MT_INIT *>(kobMALLOC(sizeof(MT_INIT)));
  char *msgbuf = t ? static_cast<char *>(kobMALLOC(256)) : nullptr;
  if (!t || !msgbuf) {
    kobFREE(t);
    undo_start(h, counted);
    set_words(14, 0, 0);
    return 0;
  }
  t->_errmsg = msgbuf;
  // From here the thread has a record without a connection; valid_conn() still answers null, so a
  // Frame is not ok until t->conn is set.
  vx_connection[h] = t;
  VX_ERROR err = {0, 0, 0, 0};
  char message[256] = "";
  char fname[256] = "";
  KOBCONF *cnf = conf;
  if (cnf) {
    if (vxcbLogIsEnabled(cnf, nullptr, nullptr, nullptr, DebugEvent, ConfigDebugEvent)) {
      int32_t len = 0, full = cnf->opt.logdebugconfigfull & 0x7F;
      // Called twice: without a buffer for the length needed, then with one of that length for the
      // text.
      vxcbConfDump(cnf, nullptr, &len, full);
      if (char *text = len > 0 ? static_cast<char *>(kobMALLOC(len)) : nullptr) {
        vxcbConfDump(cnf, text, &len, full);
        kobCLogDebugConfig(cnf, "fsi", __LINE__, "vx_init2", text, "");
        kobFREE(text);
      }
    }
  } else {
    vxl_initcnf(&fsienv, nullptr, &cnf, fname, sizeof fname, &err, message);
  }
  // A configuration that could not be read leaves cnf null, and no connection is tried.
  VX_INIT *c = cnf ? vxl_init(&fsienv, fname[0] ? fname : nullptr, cnf, &err, message, nullptr)
                   : nullptr;
  if (!c) {
    // A configuration read here belongs to this start.
    if (cnf && !conf) vxl_exitcnf(cnf);
    undo_start(h, counted);
    // Fetched after the undo, which frees the text buffer of the thread's record.
    char **m = vxAstdlib_f_errmsg();
    // A configuration that could not be read is named before the reader's
    // words.
    if (!cnf && fname[0] && message[0]) {
      // The joined text needs a buffer of its own, as snprintf() must not read from the array it
      // writes. It then goes back cut to 255 characters.
      char told[sizeof fname + sizeof message + 2];
      snprintf(told, sizeof told, "%s: %s", fname, message);
      snprintf(message, sizeof message, "%.255s", told);
    }
    vx_geterr(vxAstdlib_f_errno(), vxAstdlib_f_int_errno(), vxAstdlib_f_int2_errno(),
              m ? *m : nullptr, &err, message);
    // The runtime says why its file system did not start: its message
    // word points at the text (the interface's process-wide buffer, since
    // no thread record holds one now).
    if (pAstdlib_f_errmsg && m && *m && **m)
      if (char **word = pAstdlib_f_errmsg()) *word = *m;
    return 0;
  }
  t->conn = c;
  if (inner_vers) *inner_vers = 1;
  set_words(0, 0, 0);
  profile(c, nullptr, "vx_init2", start, "");
  return 1;
}

VX_API int32_t vx_init(int32_t outer_vers, int32_t *inner_vers) {
  return vx_init2(outer_vers, inner_vers, nullptr);
}

VX_API void vx_exit2(int32_t exitcnf) {
  int32_t h = vxl_getthrdhandle();
  MT_INIT *t = record(h);
  // A thread that was not started, or has ended already, leaves without touching the count.
  if (!t || !t->conn) return;
  set_words(0, 0, 0);
  if (exitcnf) {
    // vxl_exit() hands the configuration back through this pointer, and vxl_exitcnf() ends it once
    // the connection is gone.
    KOBCONF *cnf = nullptr;
    vxl_exit(t->conn, &cnf);
    vxl_exitcnf(cnf);
  } else {
    vxl_exit(t->conn, nullptr);
  }
  t->conn = nullptr;
  kobFREE(t->_errmsg);
  kobFREE(t);
  vx_connection[h] = nullptr;
  // The process state belongs to the outside caller, so the thread just detaches.
  if (external_initsrv) {
    vxl_detachthrd();
    return;
  }
  pthread_mutex_lock(&thrdmtx);
  // The last counted thread ends the process state. The others detach themselves, and the mutex
  // covers both the count and the teardown.
  if (--thrdcnt <= 0) {
    thrdcnt = 0;
    vx_exitsrv(0);
  } else {
    vxl_detachthrd();
  }
  pthread_mutex_unlock(&thrdmtx);
}

VX_API void vx_exit(void) { vx_exit2(1); }

// Creates a file from the runtime's texts. l_parms holds maximum length, minimum length and key
// count; p_parms, which may be null, holds block factor, preallocation, extension, compression and
// encryption. The comment and the table may be null as well.
VX_API int32_t vx_make2(const char *name, const char *comment, const char *p_parms,
                        const char *l_parms, const char *keys, const char *trans, char signconv) {
  Frame f;
  if (!f.conn()) return 0;
  if (!f.ok()) return 0;
  if (!name || !l_parms || !keys) {
    param_error();
    return f.finish(0);
  }
  // A table whose first byte is 0 counts as none (the runtime passes an
  // empty text then, which holds no 256 bytes to copy).
  if (trans && !trans[0]) trans = nullptr;
  char *work = work_copy(l_parms, keys, p_parms);
  if (!work) {
    set_words(14, 0, 0);
    return f.finish(0);
  }
  VX_OPEN2 *open = static_cast<VX_OPEN2 *>(kobMALLOC(sizeof(VX_OPEN2)));
  int32_t result = 0;
  bool bad = false;
  if (!open) {
    set_words(14, 0, 0);
  } else if (strlen(name) >= sizeof open->name) {
    bad = true;  // a cut name would name another file
  } else {
    strcpy(open->name, name);
    int32_t l[4];
    // Asks for four numbers where three are used; a missing one comes back as 0.
    vx_extract_parms(load(work, l_parms), l, 4);
    open->maxlen = static_cast<uint32_t>(l[0]), open->minlen = static_cast<uint32_t>(l[1]);
    int32_t nkeys = l[2];
    if (p_parms) {
      int32_t p[5];
      vx_extract_parms(load(work, p_parms), p, 5);
      open->blockfact = p[0], open->prealloc = p[1], open->extension = p[2];
      open->compress = static_cast<uint8_t>(p[3]), open->encrypt = static_cast<uint8_t>(p[4]);
    }
    // Tested before the loop, since the count indexes the fixed key array of VX_OPEN2.
    if (nkeys < 0 || nkeys > VX_MAXKEYS) bad = true;
    open->nkeys = static_cast<uint16_t>(bad ? 0 : nkeys);
    char *rest = load(work, keys);
    // Each key is a segment count and a type followed by its length and offset pairs.
    // "1,0,10,0,1,1,4,10" describes two keys: 10 bytes at offset 0, then type 1 with 4 bytes at
    // offset 10.
    for (int32_t k = 0; k < nkeys && !bad; ++k) {
      int32_t head[2];
      rest = vx_extract_parms(rest, head, 2);
      // Null is an error at this point, even for the last key, because segment pairs must follow
      // the head.
      if (!rest || head[0] < 0 || head[0] > VX_MAXSEGS) {
        bad = true;
        break;
      }
      VX_KEY2 &key = open->key[k];
      key.nsegs = static_cast<uint16_t>(head[0]);
      key.type = head[1];
      for (int32_t s = 0; s < head[0]; ++s) {
        int32_t seg[2];
        char *next = vx_extract_parms(rest, seg, 2);
        // vx_extract_parms() gives null when a pair ends the text, which is right in this one
        // place and means a short text in all others.
        bool last = k == nkeys - 1 && s == head[0] - 1;
        // The last pair of the last key may end the text.
        if (!next && !(last && rest && *rest && strchr(rest, ',') && seg[0] > 0)) {
          bad = true;
          break;
        }
        key.seg[s].len = static_cast<uint16_t>(seg[0]);
        key.seg[s].off = static_cast<uint16_t>(seg[1]);
        key.seg[s].typ = 0;
        // A collating table applies to every segment of every key.
        key.seg[s].mod = trans ? 0x20 : 0;
        rest = next;
      }
    }
    if (!bad) {
      if (trans) memcpy(open->trans, trans, sizeof open->trans);
      if (comment) {
        // At most 30 bytes go over, the same bound vx_info() prints with.
        size_t n = strnlen(comment, 30);
        memcpy(open->comment, comment, n);
      }
      open->signconv = signconv;
      // Unequal lengths mark the file as one with variable-length records; vx_open2() derives the
      // bit the same way.
      open->mode = open->maxlen != open->minlen ? 0x10000 : 0;
      result = f.map(kob_make(f.conn(), open, &open->key[0]));
    }
  }
  // Bad texts all end in error 2, and kob_make() was not called for them.
  if (bad) set_words(2, 0, 0);
  kobFREE(open);
  kobFREE(work);
  result = f.finish(result);
  // Written after the release, so the thread's mutex is not held while the log is served.
  profile_name(f.conn(), name, "vx_make2", f.start());
  return result;
}

VX_API int32_t vx_make(const char *name, const char *comment, const char *p_parms,
                       const char *l_parms, const char *keys, const char *trans) {
  return vx_make2(name, comment, p_parms, l_parms, keys, trans, 0);
}

// Opens a file and returns a handle that vx_close() frees. l_parms holds maximum length, minimum
// length and key count, as in vx_make2().
VX_API void *vx_open2(const char *name, int32_t mode, const char *l_parms, char signconv) {
  Frame f;
  if (!f.conn()) return nullptr;
  if (!f.ok()) {
    vxerr2fsi(f.handle(), fsienv.intf);
    return nullptr;
  }
  if (!name || !l_parms) {
    param_error();
    f.finish(0);
    return nullptr;
  }
  char *work = work_copy(l_parms, nullptr, nullptr);
  VX_OPEN2 *open = work ? static_cast<VX_OPEN2 *>(kobMALLOC(sizeof(VX_OPEN2))) : nullptr;
  void *result = nullptr;
  if (!open) {
    set_words(14, 0, 0);
  } else if (strlen(name) >= sizeof open->name) {
    set_words(2, 0, 0);
  } else {
    int32_t l[4];
    vx_extract_parms(load(work, l_parms), l, 4);
    strcpy(open->name, name);
    open->maxlen = static_cast<uint32_t>(l[0]), open->minlen = static_cast<uint32_t>(l[1]);
    open->nkeys = static_cast<uint16_t>(l[2]);
    open->signconv = signconv;
    size_t plen = strlen(l_parms);
    // The text's length tells the format: "00100,00100,002" has 15 characters and means format 4,
    // while the wide form with ten-digit lengths has 25 and means 5. vx_info() writes the same two
    // forms for mode -1.
    open->fileformat = fsienv.intf == INTF_ZAKCOBOL && plen >= 1 && plen <= 15 ? 4 : 5;
    // Both low bits are tested first, since either single test would also match them.
    int32_t m = (mode & 3) == 3 ? 0x408 : (mode & 1) ? 0x404 : (mode & 2) ? 0x402 : 0x401;
    if (mode & 0x100) m |= 0x20;
    if (mode & 0x200) m |= 0x10;
    if (mode & 0x10) m |= 0x100;
    // Here both bits are needed, where 0x200 alone gave just 0x10. Mode 0x602 becomes 0x402 | 0x10
    // | 0x40 = 0x452.
    if ((mode & 0x600) == 0x600) m |= 0x40;
    if ((mode & 0x8600) == 0x8600) m |= 0x200080;
    if (mode & 0x4000) m |= 0x200;
    if (open->maxlen != open->minlen) m |= 0x10000;
    open->mode = m;
    VX_FILE *file = kob_open(f.conn(), open, nullptr);
    if (file) {
      ZAK_FILE *z = static_cast<ZAK_FILE *>(kobMALLOC(sizeof(ZAK_FILE)));
      if (!z) {
        // Without a handle nobody could close the file later, so it is closed at once.
        kob_close(f.conn(), file);
        set_words(14, 0, 0);
      } else {
        z->file = file;
        // Remembered for vx_close(), which logs a close from another thread.
        file->openthrd = f.handle();
        result = f.mapp(z);
      }
    } else {
      // The null is mapped for its effect on the error words, as the result is null already.
      f.mapp(nullptr);
    }
  }
  kobFREE(open);
  kobFREE(work);
  if (!f.release()) result = nullptr;
  if (result) {
    // The open file knows its rule; after a failed open the rule has to be found by name.
    CONFFILE *rule = file_of(result)->conf;
    if (profile_on(f.conn(), rule)) {
      char masked[256], msg[300];
      vxl_maskname(name, masked, sizeof masked);  // a "vexel://" name's password stays out of the log
      snprintf(msg, sizeof msg, "on file:%p:%s", result, masked);
      profile_line(f.conn(), rule, "vx_open2", f.start(), msg);
    }
  } else {
    profile_name(f.conn(), name, "vx_open2", f.start());
  }
  return result;
}

VX_API void *vx_open(const char *name, int32_t mode, const char *l_parms) {
  return vx_open2(name, mode, l_parms, 0);
}

// Closes the file and frees the handle whatever the result, so the handle must not be used again
// even after a 0.
VX_API int32_t vx_close(void *handle) {
  Frame f;
  ZAK_FILE *z = static_cast<ZAK_FILE *>(handle);
  if (!f.ok()) {
    kobFREE(z);
    return 0;
  }
  VX_INIT *conn = f.conn();
  int32_t result = 0;
  CONFFILE *rule = nullptr;
  if (!z) {
    if (vxcbLogIsEnabled(conn->conf, vxcbLogGetInst(conn), nullptr, nullptr, DebugEvent,
                         GenericDebugEvent)) {
      char msg[96];
      snprintf(msg, sizeof msg, "attempting to close invalid (null) file handle in thread:%d",
               f.handle());
      kobLogDebug(conn, "fsi", __LINE__, "vx_close", GenericDebugEvent, msg);
    }
    param_error();
  } else {
    VX_FILE *file = z->file;
    // A close from another thread is carried out all the same; it just leaves a debug line.
    if (file && file->openthrd != f.handle()) {
      char msg[96];
      snprintf(msg, sizeof msg, "closing file in thread:%d but opened in thread:%d", f.handle(),
               file->openthrd);
      kobFLogDebugX(conn, file->conf, file, "fsi", __LINE__, "vx_close", GenericDebugEvent, msg);
    }
    rule = file ? file->conf : nullptr;
    result = f.map(kob_close(conn, file));  // the file record is gone after it
  }
  kobFREE(z);
  result = f.finish(result);
  // The handle is freed by now, so its address is printed and nothing is read through it.
  if (profile_on(conn, rule)) {
    char msg[64];
    snprintf(msg, sizeof msg, "on file:%p", handle);
    profile_line(conn, rule, "vx_close", f.start(), msg);
  }
  return result;
}

// Calls on an open handle and a record buffer.
#define FILE_FRAME(check_rec)                 \
  Frame f;                                    \
  if (!f.ok()) return 0;                      \
  if (!handle || (check_rec)) {               \
    param_error();                            \
    return f.finish(0);                       \
  }                                           \
  VX_FILE *file = file_of(handle);

VX_API uint32_t vx_read(void *handle, char *rec, int32_t keynum) {
  FILE_FRAME(!rec);
  // The runtime counts keys from 0 and the interface from 1, so keynum 0 reads by key 1;
  // vx_start() shifts in the same way.
  uint32_t r = static_cast<uint32_t>(
      f.map(static_cast<int32_t>(kob_read(f.conn(), file, lock_mode(f.conn()), 0, keynum + 1, rec, 0, nullptr))));
  r = static_cast<uint32_t>(f.finish(static_cast<int32_t>(r)));
  profile_handle(f.conn(), handle, "vx_read", f.start());
  return r;
}

VX_API uint32_t vx_next(void *handle, char *rec) {
  FILE_FRAME(!rec);
  // On a file without a position this operation starts at the first record; vx_previous() has no
  // such fallback in its operation.
  uint32_t r = static_cast<uint32_t>(f.map(static_cast<int32_t>(kob_nextprev(
      f.conn(), file, lock_mode(f.conn()), 0x10, VXS_NEXT_OR_FIRST_RECORD, rec, 0))));
  r = static_cast<uint32_t>(f.finish(static_cast<int32_t>(r)));
  profile_handle(f.conn(), handle, "vx_next", f.start());
  return r;
}

VX_API uint32_t vx_previous(void *handle, char *rec) {
  FILE_FRAME(!rec);
  uint32_t r = static_cast<uint32_t>(f.map(static_cast<int32_t>(
      kob_nextprev(f.conn(), file, lock_mode(f.conn()), 0x10, VXS_PREV_RECORD, rec, 0))));
  r = static_cast<uint32_t>(f.finish(static_cast<int32_t>(r)));
  profile_handle(f.conn(), handle, "vx_previous", f.start());
  return r;
}

VX_API int32_t vx_start(void *handle, char *rec, int32_t keynum, int32_t keysize, int32_t mode) {
  FILE_FRAME(!rec);
  int32_t rel;
  // Turns the runtime's mode number into a relation: mode 1 with keynum 0 becomes not-less on key
  // 1. An unlisted mode ends with error 2 and no call.
  switch (mode) {
  case 0: rel = VXS_EQ_KEY; break;
  case 1: rel = VXS_GTE_KEY; break;
  case 2: rel = VXS_GT_KEY; break;
  case 3: rel = VXS_LT_KEY; break;
  case 4: rel = VXS_LTE_KEY; break;
  case 1024: rel = VXS_DATASCAN; break;
  default:
    set_words(2, 0, 0);
    return f.finish(0);
  }
  int32_t r = f.map(kob_start(f.conn(), file, 0, 0, rel, keynum + 1, rec, nullptr,
                              static_cast<int16_t>(keysize)));
  r = f.finish(r);
  profile_handle(f.conn(), handle, "vx_start", f.start());
  return r;
}

VX_API int32_t vx_write(void *handle, char *rec, uint32_t len) {
  FILE_FRAME(!rec);
  int32_t r = f.finish(f.map(kob_write(f.conn(), file, rec, len, 0)));
  profile_handle(f.conn(), handle, "vx_write", f.start());
  return r;
}

VX_API int32_t vx_rewrite(void *handle, char *rec, uint32_t len) {
  FILE_FRAME(!rec);
  // Rewrite and delete share one interface call and differ in the operation bit; vx_delete()
  // passes a length of 0.
  int32_t r = f.finish(f.map(kob_rewdel(f.conn(), file, 0x1000000, rec, len)));
  profile_handle(f.conn(), handle, "vx_rewrite", f.start());
  return r;
}

VX_API int32_t vx_delete(void *handle, char *rec) {
  FILE_FRAME(!rec);
  int32_t r = f.finish(f.map(kob_rewdel(f.conn(), file, 0x2000000, rec, 0)));
  profile_handle(f.conn(), handle, "vx_delete", f.start());
  return r;
}

VX_API int32_t vx_unlock(void *handle) {
  FILE_FRAME(false);
  int32_t r;
  // During a commit, or inside a transaction on a file whose mode has bit 0x200, the call answers
  // 1 and unlocks nothing.
  if (*vxAkeldra_i_in_commit() ||
      (*vxAkeldra_i_in_transaction() && file && (file->drvfilemode & 0x200)))
    r = 1;
  else
    r = f.map(kob_unlock(f.conn(), file));
  r = f.finish(r);
  profile_handle(f.conn(), handle, "vx_unlock", f.start());
  return r;
}

// The file information, from the open-file record the open filled (the
// counts and sizes refreshed from the engine first); a file of the wide
// format (5) writes its numbers with more digits.
VX_API int32_t vx_info(void *handle, int32_t mode, char *result) {
  FILE_FRAME(!result);
  const bool wide = file && file->fileformat == 5;
  constexpr size_t kRoom = 256;  // the runtime's text area
  int32_t ok = 1;
  if (!file) {
    ok = 0;
  } else if (mode >= 0 && mode < file->nkeys) {
    const VX_KEY2 &k = file->keys[mode];
    // The stored count is held to the size of the segment array before it bounds the loop.
    const unsigned nsegs = k.nsegs > VX_MAXSEGS ? VX_MAXSEGS : k.nsegs;
    // A key of type 1 with 4 bytes at offset 10 reads "01,1,004,00010", or "01,1,004,0000000010"
    // in the wide form.
    int n = snprintf(result, kRoom, "%02u,%1d", nsegs, k.type & 1);
    // snprintf() returns the length it wanted to write, so n can pass the room; the test stops the
    // loop before the remaining size would wrap below zero.
    for (unsigned s = 0; s < nsegs && n > 0 && static_cast<size_t>(n) < kRoom; ++s)
      n += snprintf(result + n, kRoom - static_cast<size_t>(n), wide ? ",%03u,%010u" : ",%03u,%05u",
                    static_cast<unsigned>(k.seg[s].len), static_cast<unsigned>(k.seg[s].off));
  } else if (mode == -1) {
    snprintf(result, kRoom, wide ? "%010d,%010d,%03d" : "%05d,%05d,%03d", static_cast<int>(file->maxlen),
             static_cast<int>(file->minlen), static_cast<int>(file->nkeys));
  } else if (mode == -2) {
    snprintf(result, kRoom, wide ? "%02d,%07d,%07d,%03d,%01d" : "%02d,%05d,%02d,%03d,%01d", file->blockfact,
             file->prealloc, file->extension, static_cast<int>(file->compress), file->got_encrypted ? 1 : 0);
  } else if (mode == -3) {
    snprintf(result, kRoom, "%.30s", file->comment);
  } else if (mode == -4 || mode == -9) {
    if (!vxl_info(f.conn(), file)) {
      result[0] = '\0';
      return f.finish(f.map(0));
    }
    // Mode -4 gives the record count in ten digits, -9 the sum of two sizes in fifteen, each size
    // joined from its low and high word.
    if (mode == -4)
      snprintf(result, kRoom, "%010ld", static_cast<long>(file->got_numrecords));
    else
      snprintf(result, kRoom, "%015lld", size64(file->got_physiz, file->got_physizh) +
                                             size64(file->got_iphysiz, file->got_iphysizh));
  } else if (mode == -5 && file->trans[0]) {
    // Reached when the table's first byte is set; a file without one falls through to error 17, in
    // line with vx_make2(), where a first 0 byte means no table.
    memcpy(result, file->trans, sizeof file->trans);
  } else if (mode == -20) {
    snprintf(result, kRoom, "%c", file->signconv);
  } else {
    ok = 0;
  }
  if (!ok) {
    result[0] = '\0';
    set_words(17, 0, 0);
    return f.finish(0);
  }
  return f.finish(1);
}

VX_API void vx_sync(int32_t mode) { (void)mode; }

VX_API int32_t vx_remove(const char *name) {
  Frame f;
  if (!f.ok()) return 0;
  if (!name) {
    param_error();
    return f.finish(0);
  }
  int32_t r = f.finish(f.map(kob_remove(f.conn(), name)));
  profile_name(f.conn(), name, "vx_remove", f.start());
  return r;
}

VX_API int32_t vx_rename(const char *from, const char *to) {
  Frame f;
  if (!f.ok()) return 0;
  if (!from || !to) {
    param_error();
    return f.finish(0);
  }
  int32_t r = f.finish(f.map(kob_rename(f.conn(), from, to, 1)));
  profile_name(f.conn(), from, "vx_rename", f.start());
  return r;
}

VX_API int32_t vx_copy(const char *from, const char *to) {
  Frame f;
  if (!f.ok()) return 0;
  if (!from || !to) {
    param_error();
    return f.finish(0);
  }
  // An existing target is replaced, by the mode passed here.
  int32_t r = f.finish(f.map(kob_copy(f.conn(), from, to, VXCOPY_COPY_REPLACE)));
  profile_name(f.conn(), from, "vx_copy", f.start());
  return r;
}

VX_API int32_t vx_version(char *name, char *file_version, char *int_version, int32_t system_id,
                          int64_t *system_num) {
  (void)system_id, (void)system_num;
  set_words(0, 0, 0);
  // The texts are copied whole, so the caller's areas must hold them: 18 bytes for the name with
  // its terminator. No connection is needed.
  if (name) strcpy(name, "Plexidor VexelKOB");
  if (file_version) strcpy(file_version, VX_CLIENT_VERSION);
  if (int_version) strcpy(int_version, VX_CLIENT_VERSION);
  return 1;
}

VX_API void vx_abilities(unsigned char *ab) {
  // The bits are added, and those the caller has set already stay.
  if (ab) *ab |= 0x3;  // has_previous, alternate_collate
}

VX_API int32_t vx_execute(const char *filesys, const char *command) {
  (void)filesys;
  Frame f;
  if (!f.ok()) return 0;
  if (!command) {
    param_error();
    return f.finish(0);
  }
  // The command's result as it is: its error words are those the command
  // left.
  int32_t r = f.finish(vxl_execute(f.conn(), command));
  profile(f.conn(), nullptr, "vx_execute", f.start(), "");
  return r;
}

VX_API int32_t vx_begin(void) {
  Frame f;
  if (!f.ok()) return 0;
  VX_INIT *c = f.conn();
  kobLogDebug(c, "fsi", __LINE__, "vx_begin", TranDebugEvent, "vxl_starttransaction()");
  int32_t r = kob_starttransaction(c, 0);
  // The thread record follows the connection's transaction state after a begin, commit or
  // rollback, also when the call failed. It is copied before the release.
  vx_connection[f.handle()]->_in_transaction = c->in_transaction;
  r = f.finish(r);
  profile(c, nullptr, "vx_begin", f.start(), "");
  return r;
}

VX_API int32_t vx_commit(int32_t context) {
  Frame f;
  if (!f.ok()) return 0;
  VX_INIT *c = f.conn();
  kobLogDebug(c, "fsi", __LINE__, "vx_commit", TranDebugEvent, "vxl_endtransaction(VX_COMMIT)");
  // The last argument is set when the runtime commits with context 1 under INTF_ZAKCOBOL; a
  // rollback passes 0.
  int32_t r = kob_endtransaction(c, VX_COMMIT, fsienv.intf == INTF_ZAKCOBOL && context == 1);
  vx_connection[f.handle()]->_in_transaction = c->in_transaction;
  r = f.finish(r);
  profile(c, nullptr, "vx_commit", f.start(), "");
  return r;
}

VX_API int32_t vx_rollback(int32_t unused) {
  (void)unused;
  Frame f;
  if (!f.ok()) return 0;
  VX_INIT *c = f.conn();
  kobLogDebug(c, "fsi", __LINE__, "vx_rollback", TranDebugEvent,
              "vxl_endtransaction(VX_ROLLBACK)");
  int32_t r = kob_endtransaction(c, VX_ROLLBACK, 0);
  vx_connection[f.handle()]->_in_transaction = c->in_transaction;
  r = f.finish(r);
  profile(c, nullptr, "vx_rollback", f.start(), "");
  return r;
}

VX_API int32_t vx_recover(void) { return 0; }

VX_API KOBENV *vx_init_cfg(void) {
  // For a caller that needs the environment before a thread is started; vx_init2() sets the
  // interface anew from its own argument.
  fsienv.intf = INTF_ZAKCOBOL;
  return &fsienv;
}

VX_API int32_t vx_lockwait(int32_t value) {
  (void)value;
  return -1;
}

VX_API void *vx_config(int32_t op, KOBCONF *conf, void *item, int32_t argc, char **argv) {
  int32_t h = vxl_getthrdhandle();
  VX_INIT *conn = valid_conn(h);
  // Configuration calls work before a start as well: no record exists to serialise on then, so the
  // words are cleared here and the result goes back unmapped.
  if (!conn) {
    set_words(0, 0, 0);
    return vxl_config(&fsienv, nullptr, op, conf, item, argc, argv);
  }
  Frame f;
  if (!f.ok()) return nullptr;
  void *r = f.mapp(vxl_config(&fsienv, conn, op, conf, item, argc, argv));
  if (!f.release()) r = nullptr;
  profile(conn, nullptr, "vx_config", f.start(), "");
  return r;
}

VX_API int32_t vx_sqlinfo(void *handle, char *xml, char sign) {
  FILE_FRAME(false);
  int32_t r = f.finish(f.map(kob_sqlinfo(f.conn(), file, xml, sign, nullptr)));
  profile_handle(f.conn(), handle, "vx_sqlinfo", f.start());
  return r;
}

VX_API int32_t vx_sqllink(const char *filname, const char *dbname, const char *symname,
                          const char *adminpw, const char *tblowner, char grantpub,
                          const char *prefix) {
  Frame f;
  if (!f.ok()) return 0;
  if (!filname) {
    param_error();
    return f.finish(0);
  }
  // Link and unlink are the same interface call; the argument after the password is 0 here and 1
  // in vx_sqlunlink().
  int32_t r = f.finish(f.map(kob_sqllink(f.conn(), filname, dbname, adminpw, 0, symname, tblowner,
                                         grantpub, prefix, 1, 0, 0)));
  profile_name(f.conn(), filname, "vx_sqllink", f.start());
  return r;
}

VX_API int32_t vx_sqlunlink(const char *filname, const char *dbname, const char *symname,
                            const char *adminpw, const char *tblowner, const char *prefix) {
  Frame f;
  if (!f.ok()) return 0;
  int32_t r = f.finish(f.map(kob_sqllink(f.conn(), filname, dbname, adminpw, 1, symname, tblowner,
                                         0, prefix, 1, 0, 0)));
  profile_name(f.conn(), filname, "vx_sqlunlink", f.start());
  return r;
}

VX_API int32_t vx_getthreadid(void) { return vxl_getthrdhandle(); }

VX_API void vx_setthreadid(int32_t owner) { vxSetOWNER(owner); }

VX_API int32_t vx_LibType(void) { return 1; }

VX_API int32_t vx_lockerid(int64_t *lockerid) {
  Frame f;
  if (!f.ok()) return 0;
  int32_t r = 0;
  // A null pointer gives 0 with the error words still clear.
  if (lockerid) {
    *lockerid = static_cast<int32_t>(f.conn()->locker_taskid);
    r = 1;
  }
  r = f.finish(r);
  profile(f.conn(), nullptr, "vx_lockerid", f.start(), "");
  return r;
}

VX_API unsigned long vx_logons(void) {
  Frame f;
  if (!f.ok()) return 0;
  unsigned long r = vxl_logons(f.conn());
  // finish() carries 32-bit results, so the unsigned long is kept apart and set to 0 by hand when
  // the release fails.
  if (!f.release()) r = 0;
  profile(f.conn(), nullptr, "vx_logons", f.start(), "");
  return r;
}

}  // extern "C"
