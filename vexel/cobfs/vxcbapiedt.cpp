// Run-time edits of the interface configuration, the engine thread layer's
// start and attach, the mutexes that report into an error record, the word
// splitter of command strings and the fixed-or-allocated buffer routine.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "internal/vxlocal.h"
#include "vexel/vxatrd.h"
#include "vexel/vxcbapi.h"
#include "vexel/vxcblog.h"
#include "vexel/vxcbstdr.h"
#include "vexel/vxcbthrd.h"

namespace {

// Position is the contract: vxl_confaddinst pairs names[i] with argv[i], so reordering a table
// changes what callers' arguments mean. The table lengths are repeated there as 13, 7 and 2, and a
// new entry is not reached until its count is raised too.
const char *const kClientAttrs[] = {"server",  "user",        "password",   "connect",
                                    "versioncheck", "name",   "authfile",   "endiancheck",
                                    "ssl",     "sslcert",     "vxshmemdir", "autoreconnect",
                                    "plexidorcluster"};
const char *const kLocalAttrs[] = {"bufs", "fils", "sect", "dbufs", "logpath", "temppath",
                                   "sortmem"};
const char *const kRedirAttrs[] = {"library", "function"};

// Gives null for a position past argc or for a null argv, so callers can read optional arguments
// without testing argc themselves.
const char *arg(int32_t argc, char **argv, int32_t i) {
  return argv && i < argc ? argv[i] : nullptr;
}

// The dump runs twice: the first call with no buffer yields the length, the second fills a block
// of that size. Nothing is built unless configuration debug logging is enabled, and a failed
// allocation merely skips the log entry.
void dump_config(VX_INIT *conn, KOBCONF *conf) {
  if (!vxcbLogIsEnabled(conf, nullptr, nullptr, nullptr, DebugEvent, ConfigDebugEvent)) return;
  int32_t len = 0, full = conf->opt.logdebugconfigfull & 0x7F;
  vxcbConfDump(conf, nullptr, &len, full);
  char *text = len > 0 ? static_cast<char *>(kobMALLOC(len)) : nullptr;
  if (!text) return;
  vxcbConfDump(conf, text, &len, full);
  kobCLogDebugConfig(conf, "api", __LINE__, "config", text, "");
  (void)conn;
  kobFREE(text);
}

// Turns the thread layer's zero-for-success into this API's 1 for success. For example, rc 16 from
// vxl_getmtx returns 0 and records logical 1, vexel 636, system 16; an rc of -1 records logical 17
// instead. A null err loses the detail but not the result.
int32_t mtx_result(int32_t rc, int32_t code, VX_ERROR *err) {
  if (rc == 0) return 1;
  if (err) {
    err->logical = static_cast<int16_t>(rc == -1 ? 17 : 1);
    err->reserved = 0;
    err->vexel = code;
    err->system = rc;
  }
  return 0;
}

// Looks for the default of kind 0 first and then of kind 4, which are the positions of 'I' and '*'
// in the letter table of vxl_confaddfile2.
CONFFILE *default_rule(KOBCONF *conf) {
  CONFINST *inst = nullptr;
  CONFFILE *rule = nullptr;
  if (vxcbConfFileGetDefault(conf->filelist, &inst, &rule, 0) == 1 && rule) return rule;
  if (vxcbConfFileGetDefault(conf->filelist, &inst, &rule, 4) == 1 && rule) return rule;
  return nullptr;
}

}  // namespace

extern "C" {

// A non-null result means the instance is in the configuration. It does not mean the connection
// took it up: that failure is logged with code 19 and the instance is still returned.
VX_API CONFINST *vxl_confaddinst(VX_INIT *conn, int32_t intf, KOBCONF *conf, INSTTYPE type,
                                 char **argv, int32_t argc) {
  if (!conf || !conf->instlist) return nullptr;
  // This text is what gets logged for FallbackInstance, which is refused without calling the
  // create routine.
  char msg[256] = "unknown instance kind";
  CONFINST *ci = type == FallbackInstance
                     ? nullptr
                     : vxcbConfInstanceCreate(conf->instlist, &conf->opt, msg, intf, type);
  if (!ci) {
    if (conn) kobLogError(conn, "api", __LINE__, "confaddinst", &conn->err, 32, -32, 0, msg);
    return nullptr;
  }
  const char *const *names = type == ClientInstance ? kClientAttrs
                             : type == LocalInstance ? kLocalAttrs
                                                     : kRedirAttrs;
  int32_t count = type == ClientInstance ? 13 : type == LocalInstance ? 7 : 2;
  for (int32_t i = 0; i < count && i < argc; ++i) {
    const char *v = arg(argc, argv, i);
    if (v) vxcbConfInstSetAttr(ci, names[i], v, 0, msg);  // single refusals are ignored
  }
  if (conn) {
    // n_instance is both the count and the next free slot. With a count of 2, slot 2 is resolved
    // first and the count becomes 3 only if that succeeds.
    if (conn->n_instance < VX_MAX_INSTANCES && vxl_getinstance(conn, conf, conn->n_instance)) {
      conn->n_instance++;
    } else {
      char line[80];
      snprintf(line, sizeof line, "new instance is not in configuration list: %d",
               conn->n_instance);
      kobLogError(conn, "api", __LINE__, "confaddinst", &conn->err, 19, 0, 0, line);
    }
  }
  return ci;
}

VX_API int32_t vxl_confdelinst(KOBCONF *conf, CONFINST *inst) {
  if (!conf || !conf->instlist || !inst) return 0;
  return vxcbConfInstanceRemove(conf->instlist, inst) == 0;
}

// With no instance given, the new rule is attached to the instance of the default rule for its
// file type. Returns null if no such default exists or the rule cannot be created.
VX_API CONFFILE *vxl_confaddfile2(VX_INIT *conn, int32_t intf, KOBCONF *conf, CONFINST *inst,
                                  int32_t sort, const char *name, const char *dir,
                                  const char *priority, const char *casesensitive,
                                  const char *filetype) {
  if (!conf || !conf->filelist) return nullptr;
  if (!inst) {
    int32_t t = 0;
    if (filetype) {
      const char *letters = "IRLS*";
      const char *p = filetype[0] ? strchr(letters, filetype[0]) : nullptr;
      // The kind is the letter's position: 'L' gives 2, while an empty or unlisted type gives 4. A
      // null filetype keeps kind 0.
      t = p ? static_cast<int32_t>(p - letters) : 4;
    }
    CONFFILE *rule = nullptr;
    if (vxcbConfFileGetDefault(conf->filelist, &inst, &rule, t) != 1 || !inst) return nullptr;
  }
  char msg[256] = "";
  CONFFILE *r = vxcbConfFileCreate(conf->filelist, inst, &inst->opt, msg, intf, name, dir, priority,
                                   casesensitive, filetype);
  if (!r) {
    if (conn) kobLogError(conn, "api", __LINE__, "confaddfile", &conn->err, 32, -32, 0, msg);
    return nullptr;
  }
  if (sort) vxcbConfSort(conf);
  // Dumped after the optional sort, so the log shows the rules in the order left in place.
  dump_config(conn, conf);
  return r;
}

VX_API CONFFILE *vxl_confaddfile(VX_INIT *conn, int32_t intf, KOBCONF *conf, CONFINST *inst,
                                 const char *name, const char *dir, const char *priority,
                                 const char *casesensitive, const char *filetype) {
  return vxl_confaddfile2(conn, intf, conf, inst, 1, name, dir, priority, casesensitive, filetype);
}

// A null inst selects the instance that owns the default rule, so the setting lands on that whole
// instance. vxl_confsetfileopt with a null rule changes the default rule's own options instead.
VX_API int32_t vxl_confsetinstopt(KOBCONF *conf, CONFINST *inst, const char *keyword,
                                  const char *value) {
  if (!conf) return 0;
  if (!inst) {
    CONFFILE *r = default_rule(conf);
    inst = r ? r->institem : nullptr;
  }
  if (!inst) return 0;
  return vxcbConfSettingSet(&inst->opt, keyword, value, 0, 1) == 0;
}

VX_API int32_t vxl_confsetfileopt(KOBCONF *conf, CONFFILE *rule, const char *keyword,
                                  const char *value) {
  if (!conf) return 0;
  if (!rule) rule = default_rule(conf);
  if (!rule) return 0;
  return vxcbConfSettingSet(&rule->opt, keyword, value, 0, 1) == 0;
}

VX_API int32_t vxl_confdelfile(KOBCONF *conf, CONFFILE *rule) {
  if (!conf || !conf->filelist || !rule) return 0;
  return vxcbConfFileRemove(conf->filelist, rule) == 0;
}

// The op decides how item is cast: an instance for 1, 2 and 7, a rule for 3. Setters return item,
// or conf when item is null, and null on failure. Null is not always a failure, since op 8 returns
// it after releasing the configuration.
VX_API void *vxl_config(KOBENV *env, VX_INIT *conn, int32_t op, KOBCONF *conf, void *item,
                        int32_t argc, char **argv) {
  int32_t intf = env ? env->intf : INTF_ZAKCOBOL;
  const char *a0 = arg(argc, argv, 0), *a1 = arg(argc, argv, 1);
  switch (op) {
  case 0:
    if (!conf) return nullptr;
    return vxcbConfSettingSet(&conf->opt, a0, a1, 1, 1) == 0 ? (item ? item : conf) : nullptr;
  case 1:
  case 2:
    return vxl_confsetinstopt(conf, static_cast<CONFINST *>(item), a0, a1)
               ? (item ? item : conf)
               : nullptr;
  case 3:
    return vxl_confsetfileopt(conf, static_cast<CONFFILE *>(item), a0, a1)
               ? (item ? item : conf)
               : nullptr;
  case 4: {
    // An empty VEXEL_LOG counts as unset. The conf argument plays no part in this operation.
    const char *log = getenv("VEXEL_LOG");
    int32_t errflag = 0;
    char msg[256] = "";
    return vxcbConfGet(nullptr, 1, &errflag, msg, intf, log && *log ? log : nullptr);
  }
  case 5:
    return vxl_confaddinst(conn, intf, conf, ClientInstance, argv, argc);
  case 6:
    return vxl_confaddinst(conn, intf, conf, LocalInstance, argv, argc);
  case 7: {
    CONFINST *inst = item ? static_cast<CONFINST *>(item) : nullptr;
    // Arguments 3 and 4 are case sensitivity and file type. With exactly four arguments the type
    // stays null, which vxl_confaddfile2 treats as kind 0 when it has to find the instance.
    bool four = argc > 3;
    return vxl_confaddfile(conn, intf, conf, inst, a0, a1, arg(argc, argv, 2),
                           four ? arg(argc, argv, 3) : nullptr, four ? arg(argc, argv, 4) : nullptr);
  }
  case 8:
    vxl_exitcnf(conf);
    return nullptr;
  case 16: {
    if (!conf) return nullptr;
    int32_t len = 0;
    vxcbConfDump(conf, nullptr, &len, 0);
    if (len <= 0) return nullptr;
    // The text belongs to conf and its buffer is reused, so a returned pointer can go stale at the
    // next op 16. xmllen holds the string length, hence the +1: after a 500-character dump, a
    // request for 501 bytes still fits and 502 reallocates.
    if (!conf->xml || conf->xmllen + 1 < len) {
      void *p = conf->xml;
      conf->xml = static_cast<char *>(kobREALLOC(&p, static_cast<uint64_t>(len)));
      conf->xmllen = 0;
      if (!conf->xml) return nullptr;
    }
    vxcbConfDump(conf, conf->xml, &len, 0);
    conf->xmllen = static_cast<int32_t>(strlen(conf->xml));
    return conf->xml;
  }
  default:
    return nullptr;
  }
}

VX_API int32_t vxl_initthrd(void) { return vxThrdInit(VX_MAX_THREADS, 0, nullptr); }
VX_API int32_t vxl_termthrd(void) { return vxThrdTerm(); }
VX_API int32_t vxl_getthrdhandle(void) { return vxThrdHandle(); }
VX_API int32_t vxl_attachthrd(void) { return vxThrdAttach(); }
VX_API int32_t vxl_detachthrd(void) { return vxThrdDetach(); }

// The four mutex calls differ in the code they record, 635, 636, 637 or 641, which tells from the
// error record alone which operation failed.
VX_API int32_t vxl_inimtx(pthread_mutex_t *mtx, VX_ERROR *err) {
  return mtx_result(vxcbThrdMtxInit(mtx), 635, err);
}
VX_API int32_t vxl_getmtx(pthread_mutex_t *mtx, VX_ERROR *err) {
  return mtx_result(vxcbThrdMtxGet(mtx), 636, err);
}
VX_API int32_t vxl_relmtx(pthread_mutex_t *mtx, VX_ERROR *err) {
  return mtx_result(vxcbThrdMtxRel(mtx), 637, err);
}
VX_API int32_t vxl_clsmtx(pthread_mutex_t *mtx, VX_ERROR *err) {
  return mtx_result(vxcbThrdMtxClose(mtx), 641, err);
}

// The words are pointers into text, which is modified, so text must outlive them. "ab  cd" gives
// pointers to offsets 0 and 4 and returns 2. Just the space character separates; tabs and quotes
// stay inside a word.
VX_API int32_t vxl_buildopt(VX_INIT *conn, char *text, char **words, int32_t maxwords) {
  (void)conn;
  if (!text || !words) return 0;
  int32_t n = 0;
  char *p = text;
  while (*p && n < maxwords) {
    while (*p == ' ') ++p;
    if (!*p) break;
    words[n++] = p;
    while (*p && *p != ' ') ++p;
  }
  // Spaces are cut after the scan, which needs them to find word ends. Covering the whole text
  // also ends the last word when maxwords stops the scan early: "a b c" with room for 2 yields "a"
  // and "b".
  for (p = text; *p; ++p)
    if (*p == ' ') *p = '\0';
  return n;
}

// *allocated is the size of the heap block, and 0 means the buffer in use is not from the heap.
// With a fixed buffer of 100, a need of 80 returns fixed; 200 allocates and records 200; a later
// 150 reuses that block. A null needed releases it.
VX_API void *vxl_getmem(uint32_t *needed, void *current, uint32_t *allocated, void *fixed,
                        uint32_t fixedsize) {
  if (!needed) {
    if (allocated && *allocated) kobFREE(current);
    if (allocated) *allocated = 0;
    return nullptr;
  }
  uint32_t have = allocated ? *allocated : 0;
  if (have == 0 && fixed && fixedsize >= *needed) return fixed;
  if (have >= *needed && current) return current;
  // The old block is freed before the new one is requested, so its contents are not carried over.
  if (have) kobFREE(current);
  void *p = kobMALLOC(*needed);
  if (allocated) *allocated = p ? *needed : 0;
  return p;
}

// Takes the size that vxl_getmem recorded; zero leaves a fixed buffer alone.
VX_API void vxl_putmem(void *buffer, uint32_t allocated) {
  if (allocated) kobFREE(buffer);
}

}  // extern "C"
