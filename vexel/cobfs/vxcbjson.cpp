// The JSON-driven file utility: one JSON command in, one compact JSON reply
// out, each command with its own start and end of the interface; its json-c
// wrappers, and the "butil" record file that "load" reads and "save" writes.
#include "vexel/vxcbjson.h"

#include <errno.h>
#include <json-c/json.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <cstdint>
#include <memory>

#include "internal/vxlocal.h"
#include "vexel/vxcbapi.h"
#include "vexel/vxcbstdr.h"
#include "vxcbbutil.h"

namespace {

// A new value attached as member key, or released when it cannot be.
json_object *attach(json_object *obj, const char *key, json_object *v) {
  // A null v means json-c could not allocate the value; it is passed on as a failure of the whole
  // addition.
  if (!v) return nullptr;
  // json_object_object_add takes over the reference to v only when it succeeds, so on failure it
  // must be released here. The type test is also false for a null obj, so adding to a parent that
  // could not be made fails cleanly and callers need not test each parent.
  if (!json_object_is_type(obj, json_type_object) || !key || json_object_object_add(obj, key, v) != 0) {
    json_object_put(v);
    return nullptr;
  }
  // The parent owns the value now; callers may fill it but must not release it.
  return v;
}

// The member key when present with JSON type t.
json_object *member(json_object *obj, const char *key, json_type t) {
  // The result is borrowed from obj. A member of another type, JSON null included, counts as
  // absent.
  json_object *m = nullptr;
  if (!json_object_is_type(obj, json_type_object) || !key || !json_object_object_get_ex(obj, key, &m)) return nullptr;
  return json_object_is_type(m, t) ? m : nullptr;
}

// The fixed replies: constant texts, never built.
const char kInvalidHandle[] = R"({"status":"error","error":{"code":-32600,"message":"Invalid handle"}})";
const char kInvalidRequest[] = R"({"status":"error","error":{"code":-32600,"message":"Invalid request"}})";
const char kParseError[] = R"({"status":"error","error":{"code":-32700,"message":"Parse error"}})";
const char kOutOfMemory[] =
    R"({"status":"error","error":{"code":14,"brvkCode":101,"message":"Out of memory"}})";

// The copy modes the interface's copy takes.
enum CopyMode : int32_t {
  // kobUtilExec picks 0 or 5 for a copy and 1 or 6 for a clone, the lower value when an existing
  // target may be replaced.
  kCopyReplace = 0, kCloneReplace = 1, kFileCopy = 2, kFileCopyReplace = 3, kUpgrade = 4,
  kCopy = 5, kClone = 6
};

// Open modes and maintenance operations of the interface's open.
constexpr int32_t kOpenInput = 1, kOpenUpdate = 2, kOpenExtend = 0x8;
constexpr int32_t kMaintRebuild = 1, kMaintPurgeDups = 0x10, kMaintDelIdx = 0x20;

// The reply text of the last command: the handle's object or a constant.
const char *reply_text(KOBUTIL *h) {
  // The text belongs to jroot, so it lasts until the next kobUtilExec or kobUtilFree on this
  // handle.
  const char *t = kobJsonObjectToString(h->jroot);
  return t ? t : kOutOfMemory;
}

// Sets all words and the text together, so nothing of an earlier error remains. With zeros and an
// empty text it clears the error.
void set_error(KOBUTIL *h, int32_t logical, int32_t vexel, int32_t system, const char *msg) {
  h->err.logical = static_cast<int16_t>(logical);
  h->err.reserved = 0;
  h->err.vexel = vexel;
  h->err.system = system;
  // The handle keeps 255 characters of the text.
  const size_t n = msg ? strnlen(msg, sizeof h->errmsg - 1) : 0;
  // msg may be null, in which case n is 0 and memcpy must not be called with it.
  if (n) memcpy(h->errmsg, msg, n);
  h->errmsg[n] = 0;
}

// A failure of the connection becomes the handle's.
void copy_conn_error(KOBUTIL *h) {
  // Callers that also close the file copy first and close afterwards: close_keeping_error puts
  // back err only, not the connection's errmsg.
  h->err = h->conn->err;
  snprintf(h->errmsg, sizeof h->errmsg, "%s", h->conn->errmsg);
}

// A close on a path that already failed or finished: the close's own
// error is not the command's.
void close_keeping_error(KOBUTIL *h, VX_FILE *file) {
  if (!file) return;
  VX_ERROR kept = h->conn->err;
  kob_close(h->conn, file);
  h->conn->err = kept;
}

// The error reply: the handle's words, and the given text, else the
// handle's, else the code's standard text.
const char *error_reply(KOBUTIL *h, const char *text) {
  // The reply starts again from an empty object, so members that a command added before it failed
  // do not show up in the error reply.
  kobJsonFreeObject(h->jroot);
  h->jroot = kobJsonNewObject();
  if (!h->jroot || !kobJsonAddString(h->jroot, "status", "error")) return kOutOfMemory;
  json_object *e = kobJsonAddObject(h->jroot, "error");
  if (!e) return kOutOfMemory;
  const int32_t code = h->err.logical;
  // Code 0 stands for no code, and the three numbers are then left out of the reply.
  if (code != 0 && (!kobJsonAddInt(e, "code", code) || !kobJsonAddInt(e, "vexelCode", h->err.vexel) ||
                    !kobJsonAddInt(e, "systemCode", h->err.system)))
    return kOutOfMemory;
  const char *msg = text && *text ? text : h->errmsg[0] ? h->errmsg : nullptr;
  // A failed thread start sets -1 with an empty text, so the reply says "Unknown error" and the
  // cause is found in vexelCode. Code 14 with an empty text gets entry 14 of vxcb_error.
  if (!msg && code != 0) msg = code > 0 && code <= VXERR_LAST && *vxcb_error[code] ? vxcb_error[code] : "Unknown error";
  if (msg && !kobJsonAddString(e, "message", msg)) return kOutOfMemory;
  return reply_text(h);
}

// ---- the interface's start and end for one command ----

struct Session {
  KOBUTIL *h;
  // Set only for what start() itself did, so that the destructor leaves alone a layer or a thread
  // attachment that the host process already had.
  bool started_layer = false, attached = false;

  explicit Session(KOBUTIL *handle) : h(handle) {}
  // A copy would end the same connection and thread layer a second time.
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  // On failure the error is in the handle and whatever was already started stays recorded in the
  // flags and pointers; the destructor undoes just that part, so no return here needs its own
  // clean-up.
  bool start() {
    if (h->conn) return true;
    int32_t rc = vxl_initthrd();
    if (rc == 0) {
      started_layer = true;
    } else if (rc != 125) {  // 125: the layer was already up in this process
      set_error(h, -1, rc, 0, "");
      return false;
    }
    // A thread a runtime of this process attached stays attached.
    if (vxl_getthrdhandle() < 0) {
      rc = vxl_attachthrd();
      if (rc) {
        set_error(h, -1, rc, 0, "");
        return false;
      }
      attached = true;
    }
    KOBENV env{INTF_ZAKCOBOL, 1};
    char fname[256] = "";
    VX_ERROR err{};
    char msg[256] = "";
    // Anything but a newly made configuration counts as a failure, and err and msg are then taken
    // over as the command's error.
    if (vxl_initcnf(&env, nullptr, &h->conf, fname, sizeof fname, &err, msg) != CONF_NEW) {
      h->err = err;
      snprintf(h->errmsg, sizeof h->errmsg, "%s", msg);
      return false;
    }
    // An empty fname means no configuration file name was reported, and it is passed on as null.
    h->conn = vxl_init(&env, fname[0] ? fname : nullptr, h->conf, &err, msg, nullptr);
    if (!h->conn) {
      h->err = err;
      snprintf(h->errmsg, sizeof h->errmsg, "%s", msg);
      return false;
    }
    return true;
  }

  // Ends the connection, the configuration and the thread layer, whatever
  // the outcome.
  ~Session() {
    // The order is the reverse of start(): the connection goes before the configuration it was
    // made with, and the thread is detached before the layer ends.
    if (h->conn) {
      // vxl_exit can hand a configuration back through cnf; that one then replaces the handle's
      // and is the one released below.
      KOBCONF *cnf = nullptr;
      vxl_exit(h->conn, &cnf);
      if (cnf) h->conf = cnf;
    }
    vxl_exitcnf(h->conf);
    // With both pointers null the next command on this handle starts anew instead of using an
    // ended connection.
    h->conn = nullptr;
    h->conf = nullptr;
    if (attached) vxl_detachthrd();
    if (started_layer) vxl_termthrd();
  }
};

// ---- the commands ----

// A file description asking for nothing but the name; null, with the
// parameter error, for a name it cannot hold whole (a cut name would be
// another file's).
std::unique_ptr<VX_OPEN2> description(KOBUTIL *h, const char *name) {
  auto open = std::make_unique<VX_OPEN2>();
  memset(open.get(), 0, sizeof *open);
  // A name as long as the field is refused too, since the terminator needs the last byte. Callers
  // pass a non-null name, because kobUtilExec turns down a request without fileName.
  if (strlen(name) >= sizeof open->name) {
    set_error(h, 2, 0, 0, "");
    return nullptr;
  }
  memcpy(open->name, name, strlen(name) + 1);
  return open;
}

// One element of the reply after another; the first that cannot be made
// fails the command.
struct Builder {
  bool ok = true;
  // Passes v through, so a new array or object can be checked and used in one expression. ok never
  // returns to true, so one test at the end covers all additions.
  json_object *add(json_object *v) {
    if (!v) ok = false;
    return v;
  }
};

bool cmd_info(KOBUTIL *h, const char *name) {
  auto open = description(h, name);
  if (!open) return false;
  open->mode = kOpenInput;
  VX_FILE *f = kob_open(h->conn, open.get(), nullptr);
  if (!f) {
    copy_conn_error(h);
    return false;
  }
  json_object *r = h->jroot;
  Builder b;
  // Joins two 32-bit halves. Both pass through uint32_t because a low half of 2 GB or more is
  // negative as int32_t and would spread its sign over the high half: lo -1 with hi 1 gives
  // 0x1FFFFFFFF, that is 8589934591.
  auto size64 = [](int32_t lo, int32_t hi) {
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(hi)) << 32) | static_cast<uint32_t>(lo));
  };
  const bool variable = (f->drvfilemode & 0x10000) != 0;
  b.add(kobJsonAddString(r, "fileName", f->name));
  b.add(kobJsonAddInt(r, "fileType", f->got_filtyp));
  b.add(kobJsonAddInt64(r, "dataFileSize", size64(f->got_physiz, f->got_physizh)));
  b.add(kobJsonAddInt64(r, "indexFileSize", size64(f->got_iphysiz, f->got_iphysizh)));
  b.add(kobJsonAddInt64(r, "recordLength", f->minlen));
  b.add(kobJsonAddBool(r, "recordVariable", variable));
  if (variable) b.add(kobJsonAddInt64(r, "recordMaximumLength", f->maxlen));
  b.add(kobJsonAddInt(r, "dataFileMode", f->got_filmod));
  b.add(kobJsonAddInt(r, "indexFileMode", f->got_ifilmod));
  b.add(kobJsonAddInt(r, "recordCount", f->got_numrecords));
  // The count of deleted records is reported only for files whose mode has bit 0x4.
  if (f->got_filmod & 0x4) b.add(kobJsonAddInt(r, "deletedRecordCount", f->got_delrecords));
  b.add(kobJsonAddInt(r, "fileMode", f->got_filmod));
  b.add(kobJsonAddInt(r, "fileMode2", f->got_flmode2));
  b.add(kobJsonAddInt(r, "fileMode3", f->got_flmode3));
  b.add(kobJsonAddBool(r, "recordCompressed", (f->got_flmode3 & 0x200) != 0));
  b.add(kobJsonAddBool(r, "fileHuge", f->is_huge != 0));
  b.add(kobJsonAddInt(r, "indexCount", f->nkeys));
  json_object *keys = b.add(kobJsonAddArray(r, "keys"));
  for (unsigned k = 0; b.ok && k < f->nkeys; ++k) {
    const VX_KEY2 &key = f->keys[k];
    // Keeps both loops inside key.seg whatever count the file reports. segmentCount below still
    // shows the reported number.
    const unsigned nsegs = key.nsegs > VX_MAXSEGS ? VX_MAXSEGS : key.nsegs;
    int32_t length = 0;
    // The key length is the sum over its segments: 4 and 2 bytes give 6.
    for (unsigned s = 0; s < nsegs; ++s) length += key.seg[s].len;
    json_object *o = b.add(kobJsonAddArrayElement(keys));
    if (!o) break;
    b.add(kobJsonAddInt(o, "length", length));
    b.add(kobJsonAddInt(o, "type", key.type));
    // Bit 0x1 allows duplicates, while bit 0x4 forbids changes and is therefore inverted below.
    // Type 5 reads as duplicated true, modifiable false.
    b.add(kobJsonAddBool(o, "duplicated", (key.type & 0x1) != 0));
    b.add(kobJsonAddBool(o, "modifiable", (key.type & 0x4) == 0));
    b.add(kobJsonAddInt(o, "nullValue", key.nulval));
    b.add(kobJsonAddInt(o, "segmentCount", key.nsegs));
    json_object *segs = b.add(kobJsonAddArray(o, "segments"));
    for (unsigned s = 0; b.ok && s < nsegs; ++s) {
      json_object *so = b.add(kobJsonAddArrayElement(segs));
      if (!so) break;
      b.add(kobJsonAddInt(so, "offset", key.seg[s].off));
      b.add(kobJsonAddInt(so, "length", key.seg[s].len));
      b.add(kobJsonAddInt(so, "type", key.seg[s].typ));
      b.add(kobJsonAddInt(so, "mode", key.seg[s].mod));
    }
  }
  // The values above are read straight from f, so the close has to come after the last of them.
  // The reply holds its own copies.
  close_keeping_error(h, f);
  if (!b.ok) set_error(h, 14, 0, 0, "Out of memory");
  return b.ok;
}

// Copy, clone and rename answer by the connection's error afterwards.
bool by_conn_error(KOBUTIL *h) {
  // The calls' return values are not used; the command counts as done when they leave the
  // connection's logical code at 0.
  if (h->conn->err.logical == 0) return true;
  copy_conn_error(h);
  return false;
}

bool cmd_copy(KOBUTIL *h, const char *from, const char *to, int32_t mode) {
  kob_copy(h->conn, from, to, mode);
  return by_conn_error(h);
}

bool cmd_rename(KOBUTIL *h, const char *from, const char *to, bool replace) {
  kob_rename(h->conn, from, to, replace ? 1 : 0);
  return by_conn_error(h);
}

bool cmd_rebuild(KOBUTIL *h, const char *name, bool purge, bool delidx) {
  auto open = description(h, name);
  if (!open) return false;
  open->mode = 0;
  // The options are bits added to the rebuild operation: with both set it is 0x1 | 0x10 | 0x20 =
  // 0x31.
  open->operation = kMaintRebuild | (purge ? kMaintPurgeDups : 0) | (delidx ? kMaintDelIdx : 0);
  VX_FILE *f = kob_open(h->conn, open.get(), nullptr);
  close_keeping_error(h, f);  // a maintenance request leaves no open file; should one come back, it is closed
  return by_conn_error(h);
}

struct FileCloser {
  void operator()(FILE *f) const {
    if (f) fclose(f);
  }
};
using File = std::unique_ptr<FILE, FileCloser>;
// Record buffers come from kobMALLOC and so must go back through kobFREE, not through delete or
// free.
struct HeapFree {
  void operator()(void *p) const { kobFREE(p); }
};

bool cmd_save(KOBUTIL *h, const char *name, const char *output) {
  char msg[600];
  // Mode wb creates or empties the output at once, before the record file is opened. Each return
  // below closes it through the deleter.
  File out(fopen(output, "wb"));
  if (!out) {
    snprintf(msg, sizeof msg, "Error opening output file: %s", output);
    set_error(h, 1, 0, errno, msg);
    return false;
  }
  auto open = description(h, name);
  if (!open) return false;
  open->mode = kOpenInput;
  VX_FILE *f = kob_open(h->conn, open.get(), nullptr);
  if (!f) {
    copy_conn_error(h);
    return false;
  }
  // An encrypted file is not saved: the command ends with code 33 before a record is read.
  if (f->got_encrypted) {
    close_keeping_error(h, f);
    set_error(h, 33, 0, 0, "");
    return false;
  }
  // A maximum length of 0 still asks for one byte, so the request is never for nothing.
  std::unique_ptr<char, HeapFree> rec(static_cast<char *>(kobMALLOC(f->maxlen ? f->maxlen : 1)));
  if (!rec) {
    close_keeping_error(h, f);
    set_error(h, 14, 0, 0, "");
    return false;
  }
  // Files with this mode bit need a start with VXS_DATASCAN before the read loop; the others are
  // read from their first record without it.
  if ((f->drvfilemode & 0x100000) &&
      !kob_start(h->conn, f, 0x8, 0, VXS_DATASCAN, 0, rec.get(), nullptr, 0)) {
    copy_conn_error(h);
    close_keeping_error(h, f);
    return false;
  }
  int32_t count = 0;
  for (;;) {
    // Returns the record's length, and 0 both at the end and on an error. Which of the two it was
    // is decided after the loop by the logical code.
    uint32_t len = kob_nextprev(h->conn, f, 0x8, 0, VXS_NEXT_OR_FIRST_RECORD, rec.get(), f->maxlen);
    if (!len) break;
    // Only maxlen bytes were allocated, so no more may be written out.
    if (len > f->maxlen) len = f->maxlen;
    if (!vxcbButilWrite(out.get(), rec.get(), len)) {
      snprintf(msg, sizeof msg, "Error writing file: %s", output);
      set_error(h, 1, 0, errno, msg);
      close_keeping_error(h, f);
      return false;
    }
    ++count;
  }
  // Code 25 is the normal end of the records. Any other code means the reading broke off, and the
  // save must not report success.
  if (h->conn->err.logical != 25) {
    copy_conn_error(h);
    close_keeping_error(h, f);
    return false;
  }
  close_keeping_error(h, f);
  // The last records may still be in the stdio buffer. Flushing here makes a full disk an error of
  // the command; the deleter's fclose would drop it.
  if (fflush(out.get()) != 0) {
    snprintf(msg, sizeof msg, "Error writing file: %s", output);
    set_error(h, 1, 0, errno, msg);
    return false;
  }
  set_error(h, 0, 0, 0, "");
  if (!kobJsonAddInt(h->jroot, "recordCount", count)) {
    set_error(h, 14, 0, 0, "Out of memory");
    return false;
  }
  return true;
}

struct LoadArgs {
  const char *name, *input;
  // With both flags set update wins, because cmd_load tests it first. With neither, duplicates go
  // to the reject file.
  bool update, skip;
};

// Appends one rejected record: its 8-byte length in our byte order, then
// the bytes.
bool reject(KOBUTIL *h, const char *rejname, const unsigned char *rec, uint32_t len) {
  char msg[600];
  // Opened in append mode and closed again for each record, so the file is complete after every
  // call. cmd_load removes an older one before the first record.
  File rf(fopen(rejname, "ab"));
  if (!rf) {
    snprintf(msg, sizeof msg, "Error opening rejected-key file: %s", rejname);
    set_error(h, 1, 0, errno, msg);
    return false;
  }
  // The length is widened to fill the 8-byte header: a 5-byte record adds 13 bytes. This is not
  // the text form that load reads.
  const uint64_t n = len;
  if (fwrite(&n, sizeof n, 1, rf.get()) != 1 || fwrite(rec, 1, len, rf.get()) != len || fflush(rf.get()) != 0) {
    snprintf(msg, sizeof msg, "Error writing file: %s", rejname);
    set_error(h, 1, 0, errno, msg);
    return false;
  }
  return true;
}

bool cmd_load(KOBUTIL *h, const LoadArgs &a) {
  char msg[600];
  File in(fopen(a.input, "rb"));
  if (!in) {
    snprintf(msg, sizeof msg, "Error opening input file: %s", a.input);
    set_error(h, 1, 0, errno, msg);
    return false;
  }
  auto open = description(h, a.name);
  if (!open) return false;
  // Each duplicate has its own outcome (counted, rejected or rewritten),
  // so each WRITE must answer for its own record: a bulk addition queues
  // the writes and would tell of duplicates only at CLOSE, failing the
  // whole load. The load therefore writes one by one, without bulk
  // addition.
  open->mode = a.update ? kOpenUpdate : kOpenExtend;
  VX_FILE *f = kob_open(h->conn, open.get(), nullptr);
  if (!f) {
    copy_conn_error(h);
    return false;
  }
  const uint32_t maxlen = f->maxlen;
  // The sum is made in 64 bits, so that even the largest 32-bit length does not wrap to 0.
  std::unique_ptr<unsigned char, HeapFree> rec(static_cast<unsigned char *>(kobMALLOC(uint64_t{maxlen} + 1)));
  if (!rec) {
    close_keeping_error(h, f);
    set_error(h, 14, 0, 0, "");
    return false;
  }
  int32_t added = 0, updated = 0, duplicates = 0, rejected = 0;
  // vxcbButilRejectName writes up to 255 characters, then .rej and the terminator: 260 bytes.
  char rejname[260] = "";
  for (;;) {
    uint32_t len = 0;
    ButilRead got = vxcbButilRead(in.get(), rec.get(), maxlen, &len);
    if (got == kButilEnd) break;
    if (got != kButilRecord) {
      snprintf(msg, sizeof msg,
               got == kButilZeroLength ? "Invalid record length in input file: %s"
                                       : "Invalid or corrupted input file: %s",
               a.input);
      // Bad input ends the load here, but no step takes back the records already written.
      set_error(h, 2, 0, 0, msg);
      close_keeping_error(h, f);
      return false;
    }
    char *data = reinterpret_cast<char *>(rec.get());
    if (kob_write(h->conn, f, data, len, 0)) {
      ++added;
      continue;
    }
    // Code 7, a duplicate, is the one failure of a write that the load handles; any other ends it.
    if (h->conn->err.logical != 7) {
      copy_conn_error(h);
      close_keeping_error(h, f);
      return false;
    }
    if (a.update) {
      if (!kob_rewdel(h->conn, f, 0x1000000, data, len)) {
        copy_conn_error(h);
        close_keeping_error(h, f);
        return false;
      }
      ++updated;
    } else if (a.skip) {
      ++duplicates;
    } else {
      // Only the first rejection derives the name and removes a file left by an earlier load. A
      // load without rejections leaves such a file alone.
      if (!rejected) {
        vxcbButilRejectName(a.input, rejname);
        unlink(rejname);
      }
      if (!reject(h, rejname, rec.get(), len)) {
        close_keeping_error(h, f);
        return false;
      }
      ++rejected;
    }
  }
  // Unlike on the failure paths, the close's own error counts here: the load has succeeded only
  // once the file closed properly.
  if (!kob_close(h->conn, f)) {
    copy_conn_error(h);
    return false;
  }
  set_error(h, 0, 0, 0, "");
  json_object *r = h->jroot;
  // Ten records with two duplicates and skip set give recordAddCount 8 and recordDuplicateCount 2.
  // The reject members appear only if something was rejected.
  bool ok = kobJsonAddInt(r, "recordAddCount", added) != nullptr;
  if (a.update) {
    ok = ok && kobJsonAddInt(r, "recordUpdateCount", updated);
  } else if (a.skip) {
    ok = ok && kobJsonAddInt(r, "recordDuplicateCount", duplicates);
  } else if (rejected) {
    ok = ok && kobJsonAddInt(r, "recordRejectCount", rejected) && kobJsonAddString(r, "recordRejectFileName", rejname);
  }
  if (!ok) set_error(h, 14, 0, 0, "Out of memory");
  return ok;
}

// ---- arguments ----

struct Request {
  json_object *j;
  // Stays false after the first bad argument, so kobUtilExec can read them all and test once. The
  // strings handed out belong to the parsed request and last as long as it does.
  bool ok = true;
  const char *str(const char *key) {
    const char *v = nullptr;
    if (!kobJsonGetString(j, key, &v)) ok = false;
    return v;
  }
  bool need_bool(const char *key) {
    int32_t v = 0;
    if (!kobJsonGetBool(j, key, &v)) ok = false;
    return v != 0;
  }
  // A missing member or one that is no boolean reads as false and does not spoil the request, in
  // contrast to need_bool.
  bool opt_bool(const char *key) {
    int32_t v = 0;
    return kobJsonGetBool(j, key, &v) && v;
  }
};

struct JsonFree {
  void operator()(json_object *o) const { json_object_put(o); }
};

}  // namespace

// ---- the butil record file ----

ButilRead vxcbButilRead(FILE *in, unsigned char *buf, uint32_t maxlen, uint32_t *len) {
  *len = 0;
  uint64_t value = 0;
  int digits = 0;
  int c;
  for (;;) {
    c = getc(in);
    if (c == EOF) return kButilEnd;
    if (c == ',' || c == ' ') break;
    if (c < '0' || c > '9') return kButilCorrupt;
    // Leading zeros do not use up the digit limit, so 0000000000012 reads as 12.
    if (c == '0' && digits == 0) continue;  // a leading zero
    // Ten digits are enough for the largest 32-bit length, 4294967295, and keep value far below
    // the 64-bit limit.
    if (++digits > 10) return kButilCorrupt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  // Reached with "0," and also with a separator that has no digits before it. It has its own
  // result so that cmd_load can word its message.
  if (value == 0) return kButilZeroLength;
  // A record announced longer than the room is refused whole: cutting it
  // would store a part and read its rest as the next length.
  if (value > maxlen) return kButilCorrupt;
  const uint32_t n = static_cast<uint32_t>(value);
  if (fread(buf, 1, n, in) != n) return kButilCorrupt;
  // Line ends after the record are skipped, and the first other byte is put back as the start of
  // the next length. From "3,abc\r\n2,de" this call takes abc and leaves the input at the 2. Line
  // ends inside a record are covered by its length.
  while ((c = getc(in)) == '\r' || c == '\n') {
  }
  if (c != EOF) ungetc(c, in);
  *len = n;
  return kButilRecord;
}

// The record abc becomes "3,abc" and a newline, which vxcbButilRead takes back unchanged. The
// result is 1 only if all three parts were accepted by the stream.
int vxcbButilWrite(FILE *out, const void *rec, uint32_t len) {
  return fprintf(out, "%u,", len) > 0 && fwrite(rec, 1, len, out) == len && putc('\n', out) != EOF;
}

// out needs 260 bytes: at most 255 characters of the input name, then .rej and the terminator.
void vxcbButilRejectName(const char *input, char *out) {
  snprintf(out, 256, "%s", input);
  // The extension is looked for in the last path element only: a dot in a
  // directory's name is no extension.
  char *base = out;
  for (char *p = out; *p; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  // "/data.d/in.txt" becomes "/data.d/in.rej", and "/data.d/in" gives the same name, as its only
  // dot lies before base.
  char *dot = strrchr(base, '.');
  if (dot) *dot = 0;
  strcat(out, ".rej");
}

extern "C" {

// ---- JSON wrappers ----

VX_API json_object *kobJsonNewObject(void) { return json_object_new_object(); }
VX_API void kobJsonFreeObject(json_object *obj) { json_object_put(obj); }

VX_API json_object *kobJsonAddObject(json_object *obj, const char *key) {
  return attach(obj, key, json_object_new_object());
}
VX_API json_object *kobJsonAddArray(json_object *obj, const char *key) {
  return attach(obj, key, json_object_new_array());
}
VX_API json_object *kobJsonAddArrayElement(json_object *array) {
  if (!json_object_is_type(array, json_type_array)) return nullptr;
  json_object *v = json_object_new_object();
  // As with object members, the array owns the element only after a successful addition.
  if (v && json_object_array_add(array, v) != 0) {
    json_object_put(v);
    return nullptr;
  }
  return v;
}
VX_API json_object *kobJsonAddString(json_object *obj, const char *key, const char *value) {
  // A null value adds nothing and returns null, which callers treat like a failed allocation.
  return value ? attach(obj, key, json_object_new_string(value)) : nullptr;
}
VX_API json_object *kobJsonAddBool(json_object *obj, const char *key, int32_t value) {
  return attach(obj, key, json_object_new_boolean(value != 0));
}
VX_API json_object *kobJsonAddInt(json_object *obj, const char *key, int32_t value) {
  return attach(obj, key, json_object_new_int(value));
}
VX_API json_object *kobJsonAddInt64(json_object *obj, const char *key, int64_t value) {
  return attach(obj, key, json_object_new_int64(value));
}
VX_API json_object *kobJsonGetObject(json_object *obj, const char *key) { return member(obj, key, json_type_object); }
VX_API json_object *kobJsonGetArray(json_object *obj, const char *key) { return member(obj, key, json_type_array); }
VX_API json_object *kobJsonGetArrayElement(json_object *array, int32_t idx) {
  // The index is tested for a negative value before it is converted to the unsigned type of the
  // array length.
  if (!json_object_is_type(array, json_type_array) || idx < 0 ||
      static_cast<size_t>(idx) >= json_object_array_length(array))
    return nullptr;
  return json_object_array_get_idx(array, static_cast<size_t>(idx));
}
// *value is written only on success, and the text it points to belongs to obj.
VX_API int32_t kobJsonGetString(json_object *obj, const char *key, const char **value) {
  json_object *m = member(obj, key, json_type_string);
  if (!m || !value) return 0;
  *value = json_object_get_string(m);
  return 1;
}
VX_API int32_t kobJsonGetBool(json_object *obj, const char *key, int32_t *value) {
  json_object *m = member(obj, key, json_type_boolean);
  if (!m || !value) return 0;
  *value = json_object_get_boolean(m) ? 1 : 0;
  return 1;
}
VX_API int32_t kobJsonGetInt(json_object *obj, const char *key, int32_t *value) {
  // json-c has one integer type for both widths. A number beyond 32 bits is cut to the nearest
  // int32_t limit here, so large values need kobJsonGetInt64.
  json_object *m = member(obj, key, json_type_int);
  if (!m || !value) return 0;
  *value = json_object_get_int(m);
  return 1;
}
VX_API int32_t kobJsonGetInt64(json_object *obj, const char *key, int64_t *value) {
  json_object *m = member(obj, key, json_type_int);
  if (!m || !value) return 0;
  *value = json_object_get_int64(m);
  return 1;
}
VX_API const char *kobJsonObjectToString(json_object *obj) {
  // PLAIN leaves out blanks, and NOSLASHESCAPE keeps the slashes of file names as they are instead
  // of writing a backslash before each.
  return obj ? json_object_to_json_string_ext(obj, JSON_C_TO_STRING_PLAIN | JSON_C_TO_STRING_NOSLASHESCAPE)
             : nullptr;
}
// A null result with *error 0 means a null text or no memory; with another value the text itself
// was bad. kobUtilExec chooses its reply by this.
VX_API json_object *kobJsonParse(const char *text, int32_t *error) {
  if (error) *error = 0;
  if (!text) return nullptr;
  json_tokener *tok = json_tokener_new();
  if (!tok) return nullptr;
  const size_t len = strlen(text);
  json_object *o = json_tokener_parse_ex(tok, text, static_cast<int>(len));
  json_tokener_error e = json_tokener_get_error(tok);
  // A text that stops inside a value is incomplete, not a document; one
  // with more than blanks after its value is not one document either.
  if (e == json_tokener_continue) e = json_tokener_error_parse_eof;
  if (e == json_tokener_success) {
    // Looks at what follows the parsed value: a trailing newline is accepted, a second value is
    // not. i stays below len, so strchr is not asked for the terminator, which it would find.
    for (size_t i = json_tokener_get_parse_end(tok); i < len; ++i)
      if (!strchr(" \t\r\n", text[i])) {
        e = json_tokener_error_parse_unexpected;
        break;
      }
  }
  json_tokener_free(tok);
  if (e != json_tokener_success) {
    // The value may have been parsed whole and refused only for what follows it, so it has to be
    // released.
    json_object_put(o);
    if (error) *error = static_cast<int32_t>(e);
    return nullptr;
  }
  // json-c represents JSON null as a null pointer. It gets an error code, or callers would take it
  // for a lack of memory.
  if (!o && error) *error = static_cast<int32_t>(json_tokener_error_parse_null);
  return o;
}

// ---- the utility ----

VX_API KOBUTIL *kobUtilNew(void) { return static_cast<KOBUTIL *>(kobCALLOC(1, sizeof(KOBUTIL))); }

VX_API void kobUtilFree(KOBUTIL *h) {
  if (!h) return;
  // This also ends the life of the last reply text taken from the handle.
  kobJsonFreeObject(h->jroot);
  kobFREE(h);
}

VX_API const char *kobUtilExec(KOBUTIL *h, const char *input) {
  if (!h) return kInvalidHandle;
  // The previous reply dies here, so a caller must copy what it still needs before the next
  // command. Replies are never freed by the caller.
  kobJsonFreeObject(h->jroot);
  h->jroot = kobJsonNewObject();
  if (!h->jroot) return kOutOfMemory;
  if (!input) return kInvalidRequest;
  int32_t perr = 0;
  // Lives until the function returns, as name and other below point into it.
  std::unique_ptr<json_object, JsonFree> req(kobJsonParse(input, &perr));
  if (!req) return perr ? kParseError : kOutOfMemory;
  Request a{req.get()};
  const char *op = a.str("operation");
  if (!op) return kParseError;
  enum { kInfo, kCopyCmd, kCloneCmd, kRename, kLoad, kSave, kRebuild } which;
  if (!strcmp(op, "info")) which = kInfo;
  else if (!strcmp(op, "copy")) which = kCopyCmd;
  else if (!strcmp(op, "clone")) which = kCloneCmd;
  else if (!strcmp(op, "rename")) which = kRename;
  else if (!strcmp(op, "load")) which = kLoad;
  else if (!strcmp(op, "save")) which = kSave;
  else if (!strcmp(op, "rebuild")) which = kRebuild;
  else return kParseError;
  // Every operation needs fileName; the switch below reads the arguments that differ.
  const char *name = a.str("fileName");
  const char *other = nullptr;
  bool replace = false, update = false, skip = false, purge = false, delidx = false;
  switch (which) {
  case kCopyCmd: case kCloneCmd: case kRename:
    other = a.str("newFileName");
    replace = a.opt_bool("replaceExisting");
    break;
  case kLoad: {
    other = a.str("inputFileName");
    const char *fmt = a.str("inputFileFormat");
    // Load insists on both flags being present, even when they are false, whereas the options of
    // the other operations may be left out.
    update = a.need_bool("updateDuplicateRecord");
    skip = a.need_bool("skipDuplicateRecord");
    if (fmt && strcmp(fmt, "butil")) a.ok = false;
    break;
  }
  case kSave: {
    other = a.str("outputFileName");
    const char *fmt = a.str("outputFileFormat");
    if (fmt && strcmp(fmt, "butil")) a.ok = false;
    break;
  }
  case kRebuild:
    purge = a.opt_bool("purgeDuplicate");
    delidx = a.opt_bool("deleteIndex");
    break;
  case kInfo: break;
  }
  // A bad request is answered before the interface is started.
  if (!a.ok) return kParseError;
  // Clears what an earlier command left, which error_reply would otherwise report as this one's
  // error.
  set_error(h, 0, 0, 0, "");
  // Ended by its destructor on each return below, after the reply text has been made. That text is
  // held by jroot, which the session does not touch.
  Session s(h);
  if (!s.start()) return error_reply(h, nullptr);
  bool done = false;
  switch (which) {
  case kInfo: done = cmd_info(h, name); break;
  case kCopyCmd: done = cmd_copy(h, name, other, replace ? kCopyReplace : kCopy); break;
  case kCloneCmd: done = cmd_copy(h, name, other, replace ? kCloneReplace : kClone); break;
  case kRename: done = cmd_rename(h, name, other, replace); break;
  case kLoad: done = cmd_load(h, LoadArgs{name, other, update, skip}); break;
  case kSave: done = cmd_save(h, name, other); break;
  case kRebuild: done = cmd_rebuild(h, name, purge, delidx); break;
  }
  if (!done) return error_reply(h, nullptr);
  // Added last, so in a success reply status follows the command's own members, while an error
  // reply begins with it.
  if (!kobJsonAddString(h->jroot, "status", "success")) return kOutOfMemory;
  return reply_text(h);
}

}  // extern "C"
