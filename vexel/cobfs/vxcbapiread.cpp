// Record reading of the interface layer: keyed READ, READ NEXT and
// PREVIOUS with their first and last forms, START, each one request block
// built in the open file's request area and run in the process or on the
// server, its reply turned into the file's position and the caller's
// buffer. Records sent ahead (prefetch) live in vxcbapipref.cpp.
#include <cstdio>
#include <cstring>

#include "vxcbapipref.h"
#include "vxcblocl.h"

#include "internal/vxlocal.h"

#include "vexel/vxcbapi.h"
#include "vexel/vxcblog.h"
#include "vexel/vxcbstdr.h"

namespace {

constexpr uint32_t kMaxRecord = 16u << 20;  // as the executing side bounds a request's record
constexpr uint32_t kKeyRoom = 1024;
constexpr int32_t kReplyBlock = 104;
constexpr int32_t kRecordPosition = 4096;
constexpr int32_t kBySerial = 0x4000;
// env bits.
constexpr int32_t kLockRead = 0x8, kReturnLocked = 0x10, kSkipLocked = 0x800, kPrefetchLocked = 0x4000,
                  kPrefetched = 0x300000, kDataScan = 0x1000000;
// env2 bits: the last record operation was a successful NEXT, PREVIOUS.
constexpr int32_t kWasNext = 0x20, kWasPrev = 0x40;
// mode bits.
constexpr int32_t kRelative = 0x400, kWithHeader = 0x8000;

uint32_t round8(uint32_t n) { return (n + 7) & ~7u; }

int32_t fail(VX_INIT *conn, VX_FILE *file, int32_t line, const char *func, int32_t logical, int32_t vexel,
             const char *msg) {
  kobFLogErrorX(conn, file->conf, file, "api", line, func, logical, vexel, 0, msg);
  vxcbSetError(&conn->err, logical, vexel, 0, conn->errmsg, msg);
  conn->err.vexel = vexel, conn->err.system = 0;
  return 0;
}

bool usable(VX_INIT *conn, VX_FILE *file) {
  if (!conn) return false;
  memset(&conn->err, 0, sizeof conn->err);
  return conn->conf && file && file->conf && file->reqarea && file->inst >= 0 && file->inst < VX_MAX_INSTANCES;
}

bool for_output(const VX_FILE *file) { return (file->drvfilemode & 0xC) != 0; }
bool input_only(const VX_FILE *file) { return (file->drvfilemode & 0xF) == 0x1; }

// The key's type bits as a request carries them (0x1: duplicates allowed).
int32_t key_type(const VX_FILE *file, int32_t keyno) {
  const int32_t k = keyno & ~kBySerial;
  return k >= 1 && k <= file->nkeys ? file->keys[k - 1].type : 0;
}

int32_t server_structver(VX_INIT *conn, const VX_FILE *file) { return conn->instance[file->inst].structver; }

// The common steps of each read: the instance made current, the state of
// the last record operation's direction dropped (a read keeps its own).
bool prepare(VX_INIT *conn, VX_FILE *file, int32_t keep2) {
  if (!vxl_setinstance(conn, file->inst)) return false;
  file->env2 &= ~((kWasNext | kWasPrev) & ~keep2);
  return true;
}

// Runs the request in the file's area; the reply's state goes back into
// the file. The operation's result (0 on failure).
int32_t run(VX_INIT *conn, VX_FILE *file, uint8_t function, int32_t keylen, int32_t mode, int32_t replyroom) {
  int32_t room = 0;
  VX_COMM_INPUT *req = vxl_reqblock(file, &room);
  int32_t rroom = 0;
  VX_COMM_OUTPUT *rep = vxl_replyblock(file, &rroom);
  if (replyroom > rroom) replyroom = rroom;
  memset(rep, 0, sizeof *rep);  // a reply cut to its head leaves no state of the call before
  int32_t lreq = static_cast<int32_t>(sizeof(VX_COMM_INPUT) + round8(static_cast<uint32_t>(keylen)));
  if (lreq > room) lreq = room;
  int32_t status = 0;
  VX_CALL(function, &status, conn, req, lreq, rep, replyroom, file->conf, file);
  VX_READ_POST(conn, rep, file, mode);
  return status;
}

// The record of a read reply into the caller's buffer: its length without
// the header (or with it), at most reclen bytes copied (0: all).
uint32_t deliver(VX_INIT *conn, VX_FILE *file, int32_t status, bool header, char *rec, uint32_t reclen,
                 int32_t env) {
  int32_t rroom = 0;
  const VX_COMM_OUTPUT *rep = vxl_replyblock(file, &rroom);
  // What a server says it sent never reaches past the reply area.
  const int32_t data_room = rroom - kReplyBlock;
  if (status < 0) status = 0;
  if (status > data_room) status = data_room;
  const uint32_t skip = header ? 0 : file->rechdr;
  if (static_cast<uint32_t>(status) < skip) return 0;
  const uint32_t len = static_cast<uint32_t>(status) - skip;
  const uint32_t n = reclen && reclen < len ? reclen : len;
  if (rec && n) memcpy(rec, rep->var + skip, n);
  // Under the skip-lock and lock-type rules a record that came with an
  // error is handed over, but the read counts as failed.
  if ((env & (kSkipLocked | kReturnLocked)) && conn->err.logical) return 0;
  return len;
}

}  // namespace

VX_COMM_INPUT *vxl_reqblock(VX_FILE *file, int32_t *room) {
  const uint32_t keyroom = round8(file->maxkeysize > 8 ? file->maxkeysize : 8);
  if (room) *room = static_cast<int32_t>(sizeof(VX_COMM_INPUT) + keyroom);
  return reinterpret_cast<VX_COMM_INPUT *>(file->reqarea);
}

VX_COMM_OUTPUT *vxl_replyblock(VX_FILE *file, int32_t *room) {
  const uint32_t keyroom = round8(file->maxkeysize > 8 ? file->maxkeysize : 8);
  uint32_t data = round8(file->rechdr + file->maxlen);
  if (data < keyroom) data = keyroom;
  if (room) *room = static_cast<int32_t>(kReplyBlock + data);
  return reinterpret_cast<VX_COMM_OUTPUT *>(file->reqarea + sizeof(VX_COMM_INPUT) + keyroom);
}

extern "C" {

VX_API uint32_t vxl_reqarea_size(uint32_t maxkeysize, uint32_t rechdr, uint32_t maxlen) {
  if (maxlen > kMaxRecord || maxkeysize > 0xFFFF) return 0;
  const uint32_t keyroom = round8(maxkeysize > 8 ? maxkeysize : 8);
  uint32_t data = round8(rechdr + maxlen);
  if (data < keyroom) data = keyroom;
  return static_cast<uint32_t>(sizeof(VX_COMM_INPUT)) + keyroom + kReplyBlock + data;
}

VX_API uint32_t vxl_read(VX_INIT *conn, VX_FILE *file, int32_t mode, int32_t mode2, int32_t keyno, char *rec,
                         uint32_t reclen, char *key) {
  if (!usable(conn, file)) return 0;
  if (for_output(file)) return fail(conn, file, __LINE__, "read", 23, 0, "file is not open for input");
  if (!prepare(conn, file, 0)) return 0;
  vxl_pref_drop(conn, file, mode);
  vxl_startread_drop(conn, file,
                     "prior START operation was ignored because is followed by a READ KEY instead of READ NEXT/PREVIOUS");
  vxl_delcurrent_clear(file);
  const bool serial = (keyno & kBySerial) != 0;
  const int32_t k = serial ? keyno & ~kBySerial : keyno;
  if (k < 1 || (k > file->nkeys && (serial || k != kRecordPosition))) {
    char msg[64];
    snprintf(msg, sizeof msg, "invalid index: %d > %d", k, file->nkeys);
    return fail(conn, file, __LINE__, "read", 2, 0, msg);
  }
  VX_COMM_INPUT *req = vxl_reqblock(file, nullptr);
  VX_READ_PRE(conn, req, file, mode, mode2);
  req->keyno = static_cast<int16_t>(keyno);
  char *kbuf = reinterpret_cast<char *>(req->var);
  uint16_t keylen = 0;
  if (serial) {
    keylen = file->srlsegsiz > 8 ? 8 : file->srlsegsiz;
    const char *from = key ? key : rec;
    if (from) memcpy(kbuf, from, keylen);
  } else if (k != kRecordPosition) {
    keylen = key ? vxl_keycopy(file, key, k, kbuf, 0) : vxl_buildkey(conn, file, rec, k, kbuf, 0);
  }
  req->keylen = static_cast<int16_t>(keylen);
  // The serial index is unique, whatever the key that follows the flag.
  req->keytype = (serial ? 0 : key_type(file, keyno)) | ((mode & kRelative) ? 0x10000000 : 0);
  if (input_only(file)) req->env &= ~kLockRead;
  const int32_t env = req->env;
  int32_t rroom = 0;
  (void)vxl_replyblock(file, &rroom);
  const int32_t status = run(conn, file, VXFN_READ, keylen, mode, rroom);
  if (!status) return 0;
  const uint32_t len = deliver(conn, file, status, false, rec, reclen, env);
  // The record read with lock, for a DELETE by current position.
  if (file->delcurrent) {
    int32_t rr = 0;
    const VX_COMM_OUTPUT *rep = vxl_replyblock(file, &rr);
    vxl_delcurrent_note(conn, file, reinterpret_cast<const char *>(rep->var) + file->rechdr, mode, env);
  }
  return len;
}

VX_API uint32_t vxl_nextprev(VX_INIT *conn, VX_FILE *file, int32_t mode, int32_t mode2, int32_t op, char *rec,
                             uint32_t reclen) {
  if (!usable(conn, file)) return 0;
  if (for_output(file)) return fail(conn, file, __LINE__, "nextprev", 23, 0, "file is not open for input");
  if (!file->curr_index) return fail(conn, file, __LINE__, "nextprev", 9, 0, "undefined record position");
  int32_t keytype;
  int32_t keep2 = 0;
  const int32_t sv = server_structver(conn, file);
  switch (op) {
  case VXS_NEXT_RECORD: keytype = 0x2000, keep2 = kWasNext; break;
  case VXS_NEXT_OR_FIRST_RECORD:
    // Servers up to structure version 6 take a plain next as next or first.
    keytype = vxcbStructverHas(sv, 7) ? 0x3000 : 0x2000, keep2 = kWasNext;
    break;
  case VXS_PREV_RECORD: keytype = 0x4000, keep2 = kWasPrev; break;
  case VXS_PREV_OR_LAST_RECORD:
    if (!vxcbStructverHas(sv, 128))
      return fail(conn, file, __LINE__, "nextprev", 17, -4, "server does not support 'previous or last' read operation");
    keytype = 0xC000, keep2 = kWasPrev;
    break;
  case VXS_FIRST_RECORD: keytype = 0x1000; break;
  case VXS_LAST_RECORD: keytype = 0x8000; break;
  default: return fail(conn, file, __LINE__, "nextprev", 2, 0, "invalid parameter");
  }
  if (!prepare(conn, file, keep2)) return 0;
  // Records read ahead: kept for a read in their own direction.
  const int32_t d = op & ~4;
  vxl_pref_keep(conn, file, d, mode);
  vxl_delcurrent_clear(file);
  VX_COMM_INPUT *req = vxl_reqblock(file, nullptr);
  VX_READ_PRE(conn, req, file, mode, mode2);
  req->keyno = file->curr_index;
  const uint16_t keylen =
      (mode & kWithHeader) && file->curr_index != kRecordPosition ? vxl_keylen(file, file->curr_index) : 0;
  req->keylen = static_cast<int16_t>(keylen);
  req->keytype = keytype;
  if (input_only(file)) req->env &= ~kLockRead;
  // Read locks of records sent ahead follow the rule unless the open chose
  // a lock mode.
  const CONFOPTS &o = file->conf->opt;
  if (!(file->drvfilemode & 0x70) && (o.prefetchlock & 0x7F)) req->env |= kPrefetchLocked;
  else req->env &= ~kPrefetchLocked;
  req->startread = 0;
  const int32_t env = req->env;
  // A held START goes with this read (which then takes no records ahead).
  int32_t held = -1;
  if (file->startread) {
    int32_t room = 0;
    (void)vxl_reqblock(file, &room);
    held = vxl_startread_put(file, req, room);
  }
  // The second READ NEXT (or PREVIOUS) in a row reads from the buffer of
  // records sent ahead, filling it when it is empty.
  if (held < 0 && file->fetsiz && ((d == 1 && (file->env2 & kWasNext)) ||
                       (d == 2 && (file->env2 & kWasPrev) && vxcbStructverHas(sv, 128))))
    return vxl_pref_read(conn, file, req, static_cast<int32_t>(sizeof(VX_COMM_INPUT)), mode, rec, reclen);
  int32_t rroom = 0;
  (void)vxl_replyblock(file, &rroom);
  const int32_t status = run(conn, file, VXFN_NEXTPREV, held > 0 ? held : 0, mode, rroom);
  if (!status) return 0;
  const uint32_t len = deliver(conn, file, status, (mode & kWithHeader) != 0, rec, reclen, env);
  if (!conn->err.logical) file->env2 |= keep2;
  return len;
}

VX_API int32_t vxl_start(VX_INIT *conn, VX_FILE *file, int32_t mode, int32_t mode2, int32_t op, int32_t keyno,
                         char *rec, char *key, int16_t keysize) {
  if (!usable(conn, file)) return 0;
  char msg[80];
  if (keysize < 0) {
    snprintf(msg, sizeof msg, "invalid key size: %d", keysize);
    return fail(conn, file, __LINE__, "start", 2, 0, msg);
  }
  if (static_cast<uint32_t>(keysize) > kKeyRoom) {
    snprintf(msg, sizeof msg, "key size exceeds maximum key length: %d > %u", keysize, kKeyRoom);
    kobFLogWarning(conn, file->conf, "api", __LINE__, "start", msg);
  }
  if (op != VXS_CURRENT_KEY && for_output(file))
    return fail(conn, file, __LINE__, "start", 23, 0, "file is not open for input");
  if (op != VXS_CURRENT_KEY) {
    if (!vxl_setinstance(conn, file->inst)) return 0;
    vxl_pref_drop(conn, file, mode);
    vxl_startread_drop(
        conn, file, "prior START operation was ignored because is followed by another START instead of READ NEXT/PREVIOUS");
    vxl_delcurrent_clear(file);
  }
  file->env2 &= ~(kWasNext | kWasPrev);
  if (op == VXS_DATASCAN) {
    file->env |= kDataScan;
    file->current_offset = file->current_offseth = 0;
    file->curr_index = kRecordPosition;
    return 1;
  }
  if (op < VXS_EQ_KEY || op > VXS_PERCENT_KEY) {
    snprintf(msg, sizeof msg, "invalid start operation: %d", op);
    return fail(conn, file, __LINE__, "start", 2, 0, msg);
  }
  if (keyno < 1 || keyno > file->nkeys) {
    snprintf(msg, sizeof msg, "invalid index: %d > %d", keyno, file->nkeys);
    return fail(conn, file, __LINE__, "start", 2, 0, msg);
  }
  if (!vxl_setinstance(conn, file->inst)) return 0;
  VX_COMM_INPUT *req = vxl_reqblock(file, nullptr);
  VX_READ_PRE(conn, req, file, mode, mode2);
  req->keyno = static_cast<int16_t>(keyno);
  char *kbuf = reinterpret_cast<char *>(req->var);
  const uint16_t keylen = key ? vxl_keycopy(file, key, keyno, kbuf, keysize)
                              : vxl_buildkey(conn, file, rec, keyno, kbuf, file->maxkeysize);
  req->keylen = static_cast<int16_t>(keylen);
  req->keytype = key_type(file, keyno) | (0x10000 << (op - 1));
  if (keysize && keysize < keylen) {
    req->keytype |= 0x800000;
    req->keysiz = keysize;
  }
  // A START held for the next READ NEXT or PREVIOUS sends nothing now.
  if (op != VXS_CURRENT_KEY && !(mode & kWithHeader)) {
    const int32_t held = vxl_startread_hold(conn, file, req);
    if (held) return held > 0 ? 1 : 0;
  }
  int32_t rroom = kReplyBlock;
  if (mode & kWithHeader) (void)vxl_replyblock(file, &rroom);
  const int32_t status = run(conn, file, VXFN_START, keylen, mode, rroom);
  if (status && (mode & kWithHeader) && rec) {
    int32_t room = 0;
    const VX_COMM_OUTPUT *rep = vxl_replyblock(file, &room);
    const int32_t n = status < room - kReplyBlock ? status : room - kReplyBlock;
    if (n > 0) memcpy(rec, rep->var, static_cast<size_t>(n));
  }
  return status;
}

VX_API int32_t vxl_invalidate(VX_INIT *conn, VX_FILE *file, int32_t mode) {
  if (!usable(conn, file)) return 0;
  const int32_t r = vxl_start(conn, file, mode, 0, VXS_CURRENT_KEY, file->curr_index, nullptr, nullptr, 0);
  if (r) {
    file->env &= ~kPrefetched;
    file->io_env &= ~kPrefetched;
  }
  return r;
}

}  // extern "C"
