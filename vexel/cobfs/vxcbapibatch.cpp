// Batch addition: WRITEs of a file opened for output or extend queued in
// its batch buffer and sent as one request when one more record might not
// fit, and at CLOSE. A batch that fails keeps what the server added before
// the failing record; the failing record's error goes to the WRITE (or
// CLOSE) that sent the batch, and the records after it are queued again.
//
// Entry: for a variable-length file a 4-byte length (header and record,
// in the server's byte order), then rechdr zero bytes and the record.
#include <cstdio>
#include <cstring>
#include <vector>

#include "vxcbapibatch.h"
#include "vxcblocl.h"

#include "internal/vxlocal.h"

#include "vexel/vxcblog.h"
#include "vexel/vxcbstdr.h"

namespace {

constexpr int32_t kReplyBlock = 104;
constexpr size_t kDataIn = offsetof(VX_COMM_INPUT, var);
constexpr int32_t kVarLen = 0x10000, kRollback = 0x200;
constexpr int32_t kKeepPosition = 0x4000000, kInternalIO = 0x200;
constexpr int32_t kBatch = 0x2000, kAskPositions = 0x1;

bool variable(const VX_FILE *file) { return (file->drvfilemode & kVarLen) != 0; }
bool swapped(VX_INIT *conn, const VX_FILE *file) {
  return vxl_rpc(file->conf) && conn->instance[file->inst].byteswap;
}
uint32_t order(uint32_t v, bool swap) { return swap ? __builtin_bswap32(v) : v; }

int32_t fail(VX_INIT *conn, VX_FILE *file, int32_t line, const char *func, int32_t logical, const char *msg) {
  kobFLogErrorX(conn, file->conf, file, "api", line, func, logical, 0, 0, msg);
  vxcbSetError(&conn->err, logical, 0, 0, conn->errmsg, msg);
  conn->err.vexel = 0, conn->err.system = 0;
  return 0;
}

void bdebug(VX_INIT *conn, VX_FILE *file, int32_t line, const char *func, const char *msg) {
  kobFLogDebugX(conn, file->conf, file, "api", line, func, BatchaddDebugEvent, msg);
}

// A batch refused inside a transaction of a file opened WITH ROLLBACK.
bool in_rollback_tran(VX_INIT *conn, VX_FILE *file) {
  return (file->drvfilemode & kRollback) && conn->instance[file->inst].trlevel;
}

// The size of entry i's bytes at p (its length word included).
int32_t entry_size(VX_INIT *conn, const VX_FILE *file, const unsigned char *p) {
  if (!variable(file)) return file->rechdr + static_cast<int32_t>(file->maxlen);
  uint32_t len;
  memcpy(&len, p, 4);
  return 4 + static_cast<int32_t>(order(len, swapped(conn, file)));
}

// Sends the queued records; 1 when all were added.
int32_t send(VX_INIT *conn, VX_FILE *file, int32_t addmode) {
  VX_COMM_INPUT *req = file->batreq;
  const int32_t mode = (addmode & kKeepPosition) ? kInternalIO : 0;
  // The entries already lie in the block's data area; its head is built
  // around them.
  unsigned char keep[sizeof(VX_COMM_INPUT) - kDataIn];
  memcpy(keep, file->batptr, sizeof keep);
  VX_WRITE_PRE(conn, req, file, mode);
  memcpy(file->batptr, keep, sizeof keep);
  req->env |= kBatch;
  req->maxlen = static_cast<int32_t>(file->maxlen);
  req->env2 |= kAskPositions;  // the records before a failing one stay
  size_t lreq = kDataIn + ((static_cast<size_t>(file->batlen) + 7) & ~size_t{7});
  if (lreq < sizeof(VX_COMM_INPUT)) lreq = sizeof(VX_COMM_INPUT);
  const int32_t queued = file->batrdy;
  std::vector<unsigned char> reply(kReplyBlock + 8 * static_cast<size_t>(queued), 0);
  auto *rep = reinterpret_cast<VX_COMM_OUTPUT *>(reply.data());
  int32_t status = 0;
  VX_CALL(VXFN_WRITE, &status, conn, req, static_cast<int32_t>(lreq), rep, static_cast<int32_t>(reply.size()),
          file->conf, file);
  VX_WRITE_POST(conn, rep, file, mode);
  int32_t added = rep->batadd;
  if (added < 0 || added > queued) added = 0;
  file->batadd = added;
  if (status && !conn->err.logical) {
    file->batrdy = 0, file->batlen = 0;
    file->env2 |= 0x1000;
    return 1;
  }
  // The record at `added` failed: the ones after it are queued again.
  int32_t at = 0;
  for (int32_t i = 0; i <= added && at < file->batlen; ++i) at += entry_size(conn, file, file->batptr + at);
  if (at > file->batlen) at = file->batlen;
  const int32_t rest = file->batlen - at;
  memmove(file->batptr, file->batptr + at, static_cast<size_t>(rest));
  file->batlen = rest;
  file->batrdy = queued - added - 1 > 0 && rest > 0 ? queued - added - 1 : 0;
  if (!file->batrdy) file->batlen = 0;
  return 0;
}

}  // namespace

int32_t vxl_batch_write(VX_INIT *conn, VX_FILE *file, char *rec, uint32_t len, int32_t addmode) {
  if (in_rollback_tran(conn, file))
    return fail(conn, file, __LINE__, "write", 17, "batch addition not supported in active transaction");
  const bool var = variable(file);
  const int32_t entry = (var ? 4 : 0) + file->rechdr + static_cast<int32_t>(len);
  const int32_t largest = (var ? 4 : 0) + file->rechdr + static_cast<int32_t>(file->maxlen);
  if (file->batlen + entry > file->batsiz) return fail(conn, file, __LINE__, "write", 19, "batch buffer overflow");
  unsigned char *p = file->batptr + file->batlen;
  if (var) {
    const uint32_t word = order(static_cast<uint32_t>(file->rechdr) + len, swapped(conn, file));
    memcpy(p, &word, 4);
    p += 4;
  }
  memset(p, 0, file->rechdr);
  memcpy(p + file->rechdr, rec, len);
  file->batlen += entry;
  ++file->batrdy;
  if (file->batsiz - file->batlen >= largest) return static_cast<int32_t>(len);
  char msg[80];
  snprintf(msg, sizeof msg, "sending %u records in %d bytes", static_cast<unsigned>(file->batrdy), file->batlen);
  bdebug(conn, file, __LINE__, "write", msg);
  return send(conn, file, addmode) ? static_cast<int32_t>(len) : 0;
}

int32_t vxl_batch_pending(VX_INIT *conn, VX_FILE *file) {
  if (!file->batrdy) return 1;
  if (in_rollback_tran(conn, file))
    return fail(conn, file, __LINE__, "close", 17, "batch addition not supported in active transaction");
  char msg[80];
  snprintf(msg, sizeof msg, "sending %u pending records in %d bytes", static_cast<unsigned>(file->batrdy),
           file->batlen);
  bdebug(conn, file, __LINE__, "close", msg);
  // Each failing send leaves the records after the failing one queued:
  // they are sent too, and the first error is what the CLOSE reports.
  VX_ERROR first{};
  bool ok = true;
  while (file->batrdy) {
    if (send(conn, file, 0)) continue;
    if (ok) first = conn->err;
    ok = false;
  }
  if (!ok) conn->err = first;
  return ok ? 1 : 0;
}
