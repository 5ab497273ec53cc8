// The record-changing operations of the interface layer: WRITE of one
// record, REWRITE and DELETE by the primary key or the current position,
// and the release of record locks, each one request block run in the
// process or on the server.
#include <cstdio>
#include <cstring>
#include <vector>

#include "vxcbapibatch.h"
#include "vxcbapipref.h"
#include "vxcblocl.h"
#include "vxcbmshl.h"

#include "internal/vxlocal.h"
#include "vexel/vxcbapi.h"
#include "vexel/vxcblog.h"
#include "vexel/vxcbstdr.h"

namespace {

constexpr size_t kDataIn = offsetof(VX_COMM_INPUT, var);
constexpr int32_t kReplyRoom = 104;
constexpr int32_t kKeyRoom = 1024;
// Add and key modes.
constexpr int32_t kKeepPosition = 0x4000000, kRewrite = 0x1000000, kDelete = 0x2000000, kAtPosition = 0x10000000;
constexpr int32_t kInternalIO = 0x200;
// drvfilemode bits.
constexpr int32_t kInput = 0x1, kInputOutput = 0x2, kOpenModes = 0xF, kVarLen = 0x10000;

int32_t fail(VX_INIT *conn, VX_FILE *file, int32_t line, const char *func, int32_t logical, int32_t vexel,
             int32_t system, const char *msg) {
  kobFLogErrorX(conn, file->conf, file, "api", line, func, logical, vexel, system, msg);
  vxcbSetError(&conn->err, logical, vexel, system, conn->errmsg, msg);
  conn->err.vexel = vexel, conn->err.system = system;
  return 0;
}

bool opt_on(int8_t v) { return (v & 0x7F) != 0; }
size_t round8(size_t n) { return (n + 7) & ~size_t{7}; }
// A record request with data bytes in its data area: never shorter than
// the block itself, which the request's preparation clears whole.
size_t request_size(size_t data) {
  const size_t n = kDataIn + round8(data);
  return n < sizeof(VX_COMM_INPUT) ? sizeof(VX_COMM_INPUT) : n;
}

bool valid(VX_INIT *conn, VX_FILE *file) {
  return conn && file && file->inst >= 0 && file->inst < VX_MAX_INSTANCES;
}

// The record length against the file's: a variable-length file takes
// minlen to maxlen, a fixed one only maxlen (logical 2).
bool length_ok(VX_INIT *conn, VX_FILE *file, uint32_t len, const char *func) {
  char msg[96];
  const int32_t l = static_cast<int32_t>(len);
  if (file->drvfilemode & kVarLen) {
    if (len > file->maxlen) {
      snprintf(msg, sizeof msg, "record exceeds maximum length: %d > %d", l, static_cast<int32_t>(file->maxlen));
      return fail(conn, file, __LINE__, func, 2, 0, 0, msg) != 0;
    }
    if (len < file->minlen) {
      snprintf(msg, sizeof msg, "record lacks minimum length: %d < %d", l, static_cast<int32_t>(file->minlen));
      return fail(conn, file, __LINE__, func, 2, 0, 0, msg) != 0;
    }
  } else if (len != file->maxlen) {
    snprintf(msg, sizeof msg, "fixed record length mismatch: %d != %d", l, static_cast<int32_t>(file->maxlen));
    return fail(conn, file, __LINE__, func, 2, 0, 0, msg) != 0;
  }
  return true;
}

// What a change does to the reading state: the prefetch marks go.
void forget_reads(VX_FILE *file) { file->env2 &= ~(0x20 | 0x40); }

int32_t autocommit_defer(VX_FILE *file) {
  return file->conf && opt_on(file->conf->opt.transactionautocommitdefer) ? 0x200 : 0;
}

}  // namespace

extern "C" {

VX_API int32_t vxl_write2(VX_INIT *conn, VX_FILE *file, char *buf, uint32_t len, int32_t addmode) {
  if (!valid(conn, file) || !buf) return 0;
  // One record: rechdr zero bytes, then the record; the request announces
  // the record's own length and the core adds the header.
  const size_t data = file->rechdr + static_cast<size_t>(len);
  std::vector<unsigned char> req(request_size(data), 0);
  auto *in = reinterpret_cast<VX_COMM_INPUT *>(req.data());
  const int32_t mode = (addmode & kKeepPosition) ? kInternalIO : 0;
  VX_WRITE_PRE(conn, in, file, mode);
  in->maxlen = static_cast<int32_t>(len);
  in->env2 |= autocommit_defer(file);
  memcpy(req.data() + kDataIn + file->rechdr, buf, len);
  VX_COMM_OUTPUT out;
  memset(&out, 0, sizeof out);
  int32_t status = 0;
  VX_CALL(VXFN_WRITE, &status, conn, req.data(), static_cast<int32_t>(req.size()), &out, kReplyRoom, file->conf,
          file);
  VX_WRITE_POST(conn, &out, file, mode);
  if (!status || conn->err.logical) return 0;
  file->env2 |= 0x1000;
  return status;
}

VX_API int32_t vxl_write(VX_INIT *conn, VX_FILE *file, char *rec, uint32_t len, int32_t mode) {
  if (!valid(conn, file) || !rec) return 0;
  conn->err = VX_ERROR{};
  if (len == 0) len = file->minlen;
  if (!length_ok(conn, file, len, "write")) return 0;
  if (!vxl_setinstance(conn, file->inst)) return 0;
  if ((file->drvfilemode & kOpenModes) == kInput)
    return fail(conn, file, __LINE__, "write", 4, 0, 0, "file is not open for output");
  forget_reads(file);
  vxl_pref_other(conn, file, "START operation followed by a WRITE instead of READ NEXT/PREVIOUS");
  if (file->batsiz) return vxl_batch_write(conn, file, rec, len, mode);
  return vxl_write2(conn, file, rec, len, mode);
}

VX_API int32_t vxl_rewdel(VX_INIT *conn, VX_FILE *file, int32_t keymode, char *rec, uint32_t len) {
  if (!valid(conn, file)) return 0;
  conn->err = VX_ERROR{};
  const bool rewrite = (keymode & kRewrite) != 0;
  const bool by_position = (keymode & kAtPosition) != 0;
  if (rewrite) {
    if (!rec) return 0;
    if (len == 0) len = file->minlen;
    if (!length_ok(conn, file, len, "rewdel")) return 0;
  }
  if (!vxl_setinstance(conn, file->inst)) return 0;
  if (!(file->drvfilemode & kInputOutput))
    return fail(conn, file, __LINE__, "rewdel", 24, 0, 0, "file is not open for input and output");
  forget_reads(file);
  vxl_pref_other(conn, file, "START operation followed by a REWRITE/DELETE instead of READ NEXT/PREVIOUS", true);
  int32_t mode = (keymode & kKeepPosition) ? kInternalIO : 0;

  // The primary key built from the record, then (for a rewrite) the
  // header and the record behind the key's room.
  char key[kKeyRoom + 8] = {};
  uint16_t keylen = 0;
  if (!by_position) {
    if (!rec) return 0;
    keylen = vxl_buildkey(conn, file, rec, 1, key, kKeyRoom);
    if (keylen > kKeyRoom) keylen = kKeyRoom;
  }
  // Delete current: the record just read with lock in this transaction
  // goes by the current position, with no second read.
  const bool dcur = !rewrite && (keymode & kDelete) && !by_position && vxl_delcurrent_match(conn, file, key, keylen);
  if (dcur) mode = kInternalIO;
  const size_t recat = round8(keylen);
  const size_t data = recat + (rewrite ? file->rechdr + static_cast<size_t>(len) : 0);
  std::vector<unsigned char> req(request_size(data), 0);
  auto *in = reinterpret_cast<VX_COMM_INPUT *>(req.data());
  VX_WRITE_PRE(conn, in, file, mode);
  in->keytype = keymode;
  if (!by_position) {
    if (file->nkeys && file->keys) in->keytype |= file->keys[0].type;
    if (keylen) {
      memcpy(req.data() + kDataIn, key, keylen);
      in->keylen = static_cast<int16_t>(keylen);
    }
  }
  if (dcur) {
    in->keytype |= kAtPosition;
    in->env2 |= 0x100;
  }
  in->env2 |= autocommit_defer(file);
  if (rewrite) {
    memcpy(req.data() + kDataIn + recat + file->rechdr, rec, len);
    in->reclen = static_cast<int32_t>(len) + file->rechdr;
  }
  VX_COMM_OUTPUT out;
  memset(&out, 0, sizeof out);
  int32_t status = 0;
  VX_CALL(VXFN_REWDEL, &status, conn, req.data(), static_cast<int32_t>(req.size()), &out, kReplyRoom, file->conf,
          file);
  VX_WRITE_POST(conn, &out, file, mode);
  vxl_delcurrent_clear(file);
  if (!status || conn->err.logical) return 0;
  file->env2 |= rewrite ? 0x2000 : (keymode & kDelete) ? 0x4000 : 0;
  return status;
}

VX_API int32_t vxl_unlockrec(VX_INIT *conn, VX_FILE *file, int32_t pos, int32_t posh) {
  if (!valid(conn, file)) return 0;
  conn->err = VX_ERROR{};
  if (!vxl_setinstance(conn, file->inst)) return 0;
  forget_reads(file);
  vxl_pref_other(conn, file, "START operation followed by an UNLOCK instead of READ NEXT/PREVIOUS");
  const VX_INSTANCE &vi = conn->instance[file->inst];
  VX_UNLOCK2_INPUT req;
  memset(&req, 0, sizeof req);
  if (vxcbStructverHas(vi.structver, VXSV_FILNO32)) req.filno = file->filno;
  else req.filno16 = static_cast<int16_t>(file->filno);
  req.rec_offset = pos, req.rec_offseth = posh;
  VX_UNLOCK_OUTPUT out;
  memset(&out, 0, sizeof out);
  int32_t status = 0;
  if (vxcbStructverHas(vi.structver, VXSV_BLOCKS2)) {
    VX_CALL(VXFN_UNLOCK, &status, conn, &req, sizeof req, &out, sizeof out, file->conf, file);
  } else {
    VX_UNLOCK1_INPUT v1;
    memset(&v1, 0, sizeof v1);
    req.filno16 = static_cast<int16_t>(file->filno);  // the older block has only the 16-bit number
    int32_t l = 0;
    toVX_UNLOCK1_INPUT(&v1, &req, &l);
    VX_CALL(VXFN_UNLOCK, &status, conn, &v1, l, &out, sizeof out, file->conf, file);
  }
  return status && !conn->err.logical ? 1 : 0;
}

VX_API int32_t vxl_unlock(VX_INIT *conn, VX_FILE *file) { return vxl_unlockrec(conn, file, 0, 0); }

}  // extern "C"
