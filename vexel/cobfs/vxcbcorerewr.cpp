// The core's REWRITE and DELETE: the record of a primary key (or at the
// client's position) locked for the change, read, rewritten or deleted
// inside the client's transaction or a short one of its own, and DELETE by
// key through one engine batch call.
#include <cstdio>
#include <cstring>

#include "vxcbcore.h"

#include "vexel/vxadm.h"
#include "vexel/vxatrd.h"
#include "vexel/vxbatch.h"
#include "vexel/vxblock.h"
#include "vexel/vxcbstdr.h"
#include "vexel/vxfile.h"
#include "vexel/vxgvars.h"
#include "vexel/vxkeycall.h"
#include "vexel/vxsegm.h"
#include "vexel/vxtran.h"

namespace {

constexpr int32_t kReplyHead = 104;
constexpr int32_t kDataIn = offsetof(VX_COMM_INPUT, var);
constexpr int32_t kKeyRoom = 1024;
constexpr int32_t kMaxRecord = 16 << 20;  // the longest record a request may announce
// Request env bits.
constexpr int32_t kInTran = 0x2, kRetryLock = 0x4, kKeepLocks = 0x20, kIict = 0x1000, kFileLock = 0x80000;
constexpr int32_t kPrefetchLocked = 0x4000, kPrefetched = 0x300000;
// Key type bits of a rewrite or delete.
constexpr int32_t kDupKey = 0x1, kRewrite = 0x1000000, kDelete = 0x2000000, kAtPosition = 0x10000000;
// drvfilemode bits.
constexpr int32_t kTranMode = 0x20000 | 0x40000, kFullLog = 0x60000, kSerialIndex = 0x40000000,
                  kDroppedSerial = 0x400000, kVarLen = 0x10000;
// Engine operation flags.
constexpr int32_t kOpsUnlockRwt = 0x2, kOpsLockOnGet = 0x4, kOpsLockOnGetBlk = 0x80, kOpsKeepLokTrn = 0x10000000;
constexpr COUNT kKeep = 9;

void fail(VX_COMM_OUTPUT *out, int32_t line, const char *func, int32_t logical, int32_t vexel, int32_t system,
          const char *msg) {
  vxcb_core_error(&out->hdr.err, line, func, logical, vexel, system, msg);
}

void debug(int32_t line, const char *func, const char *msg) {
  vxcbLogDebug(nullptr, nullptr, nullptr, vxcb_core_log(), "core", line, func, nullptr, LockDebugEvent, nullptr, msg);
}

bool transactional(const VX_COMM_INPUT *in) { return (in->drvfilemode & kTranMode) != 0; }
bool client_tran(const VX_COMM_INPUT *in) { return transactional(in) && (in->env & kInTran); }
// Outside any transaction on a transactional file whose instance commits
// at once: the lock this task holds must outlive the change's own commit.
bool keeplok_wanted(const VX_COMM_INPUT *in) {
  return transactional(in) && (in->env & kIict) && !(in->env & kInTran);
}

int32_t round8(int32_t n) { return (n + 7) & ~7; }

// Begins the change's own transaction: full logging or not as the file asks.
bool own_begin(const VX_COMM_INPUT *in, VX_COMM_OUTPUT *out, const char *func) {
  const COUNT mode = (in->drvfilemode & kFullLog) == kFullLog ? 0x30 : 0x10;
  if (TRANBEG(mode)) return true;
  char msg[32];
  snprintf(msg, sizeof msg, "TRANBEG(%d)", mode);
  fail(out, __LINE__, func, 19, vxcb_engine_error(0), vxcb_engine_system(), msg);
  return false;
}

// Ends the own transaction: commit on success, else abort; false when the
// end failed (err then filled unless a failure was there already).
bool own_end(VX_COMM_OUTPUT *out, bool ok, const char *func) {
  if (ok) {
    if (TRANEND(kKeep) == 0) return true;
    fail(out, __LINE__, func, 19, vxcb_engine_error(0), vxcb_engine_system(), "TRANEND(vxKEEP)");
    (void)TRANABTX(kKeep);
    return false;
  }
  if (TRANABTX(kKeep) != 0 && !out->hdr.err.logical) {
    fail(out, __LINE__, func, 19, vxcb_engine_error(0), vxcb_engine_system(), "TRANABTX(vxKEEP)");
    return false;
  }
  return true;
}

// One operation flag switched on; the engine's answer must carry it.
bool ops_on(VX_COMM_OUTPUT *out, int32_t bit, const char *name) {
  if (SETOPS(bit, 2) & bit) return true;
  char msg[48];
  snprintf(msg, sizeof msg, "SETOPS(%s)", name);
  fail(out, __LINE__, "vxs_rewdel", 19, vxcb_engine_error(0), vxcb_engine_system(), msg);
  return false;
}

// The file's locks released as a read's preamble frees them before its
// search; a failure is reported only when the operation itself succeeded.
void release_locks(const VX_COMM_INPUT *in, VX_COMM_OUTPUT *out, bool report, const char *func) {
  int32_t r = 0;
  const char *what = nullptr;
  if (!(in->env & kKeepLocks)) {
    r = vxs_LOKREC(&out->env, in->filno, VXS_LOCK_FREE_FILE, 0, 0, &in->hdr);
    what = "LOKREC(vxFREE_FILE)";
  } else if ((in->env & kPrefetched) && (in->env & kPrefetchLocked)) {
    r = vxs_LOKREC(&out->env, in->filno, VXS_LOCK_FREE_REDLOKS, 0, 0, &in->hdr);
    what = "LOKREC(vxFREE_REDLOKS)";
  }
  if (r && report && !out->hdr.err.logical) fail(out, __LINE__, func, 19, r, vxcb_engine_system(), what);
}

// The change's call text "%s(%d)=%d R0x%08X O%u" for the lock debug line.
void change_debug(const char *call, int32_t filno, int32_t r, int32_t pos, int32_t posh) {
  char msg[96];
  if (posh) {
    snprintf(msg, sizeof msg, "%s(%d)=%d R0x%X%08X O%u", call, filno, r, static_cast<unsigned>(posh),
             static_cast<unsigned>(pos), 0u);
  } else {
    snprintf(msg, sizeof msg, "%s(%d)=%d R0x%08X O%u", call, filno, r, static_cast<unsigned>(pos), 0u);
  }
  debug(__LINE__, "vxs_rewdel", msg);
}

}  // namespace

int32_t vxs_rewdel2(void *input, int32_t l_input, void *output, int32_t *l_output) {
  const auto *in = static_cast<const VX_COMM_INPUT *>(input);
  auto *out = static_cast<VX_COMM_OUTPUT *>(output);
  out->env = in->env, out->keyno = in->keyno;
  *l_output = kReplyHead;
  const bool rewrite = (in->keytype & kRewrite) != 0, erase = !rewrite && (in->keytype & kDelete);
  const bool by_position = (in->keytype & kAtPosition) != 0;

  // The key and the new record stay inside their rooms and the request's
  // data area: the record follows the key at its length rounded to 8.
  const int32_t area = l_input - kDataIn;
  const int32_t keylen = in->keylen;
  char msg[96];
  if (keylen < 0 || keylen > kKeyRoom || keylen > area) {
    snprintf(msg, sizeof msg, "invalid key length: %d", keylen);
    fail(out, __LINE__, "vxs_rewdel", 2, 0, 0, msg);
    return 0;
  }
  const int32_t oldlen = in->rechdr + in->maxlen;
  if (in->maxlen < 0 || oldlen > kMaxRecord) {
    fail(out, __LINE__, "vxs_rewdel", 2, 0, 0, "invalid record length");
    return 0;
  }
  const int32_t recat = round8(keylen);
  if (rewrite && (in->reclen <= 0 || in->reclen > kMaxRecord || in->reclen > area - recat)) {
    snprintf(msg, sizeof msg, "invalid record length: %d", in->reclen);
    fail(out, __LINE__, "vxs_rewdel", 2, 0, 0, msg);
    return 0;
  }
  const int32_t ikey = vxs_keyno(1, in);
  // Variable-length records as the open mode says (as the write takes
  // them), or as the engine's file type does.
  const bool isvlen = (in->drvfilemode & kVarLen) || GETFIL(static_cast<FILNO>(in->filno), 2) == 2;
  unsigned char key[kKeyRoom + 8] = {}, found[kKeyRoom + 8] = {};
  memcpy(key, in->var, static_cast<size_t>(keylen));

  if (!vxs_CHGICON(in->context, &out->context)) {
    fail(out, __LINE__, "vxs_rewdel", 19, vxcb_engine_error(0), vxcb_engine_system(), "CHGICON()");
    return 0;
  }
  if (in->env2 & 0x8000) {
    fail(out, __LINE__, "vxs_rewdel", 17, 0, 0, "ClearFileState() not available");
    return 0;
  }

  // The record: at the client's position, or the one of the key.
  const unsigned char *chk = nullptr;
  if (by_position) {
    out->record = in->current_offset, out->recordh = in->current_offseth;
  } else {
    const bool dup = (in->keytype & kDupKey) != 0;
    TFRMKEY(static_cast<FILNO>(ikey), key);
    LONG pos;
    if (!dup) {
      pos = EQLKEY(static_cast<FILNO>(ikey), key);
      chk = key;
    } else {
      pos = GTEKEY(static_cast<FILNO>(ikey), key, found);
      chk = found;
      if (pos && memcmp(found, key, static_cast<size_t>(keylen)) != 0) pos = 0;  // the next key differs
    }
    out->record = pos;
    out->recordh = pos ? vxGETHGH() : 0;
    if (!pos) {
      const int16_t e = vxcb_engine_error(0);
      if (e == 0 || e == 101) {
        fail(out, __LINE__, "vxs_rewdel", 8, 0, 0, "record not found");
      } else {
        snprintf(msg, sizeof msg, "%s(%d)", dup ? "GTEKEY" : "EQLKEY", in->filno + 1);
        fail(out, __LINE__, "vxs_rewdel", 19, e, vxcb_engine_system(), msg);
      }
      return 0;
    }
  }
  if (in->env & kFileLock) {
    if (const int32_t r = vxs_LOKREC(&out->env, in->filno, VXS_LOCK_FILE, VXS_LOCK_ENABLE_BLK, 0, &in->hdr)) {
      fail(out, __LINE__, "vxs_rewdel", 19, r, vxcb_engine_system(), "LOKREC(vxLOCK_FILE)");
      return 0;
    }
  }
  if (const int32_t r = vxs_LOKREC2(in->filno, VXS_LOCK_TEST, out->record, out->recordh, &in->hdr)) {
    fail(out, __LINE__, "vxs_rewdel", 19, r, vxcb_engine_system(), "LOKREC(vxCHKLOK)");
    return 0;
  }
  // From here on every path goes through the clean-up below.
  const int16_t held = vxcb_engine_system() & 0xFF;
  const bool locked = held == 2 || held == 3;
  const bool keeplok = locked && !client_tran(in) && keeplok_wanted(in);
  const bool inside = client_tran(in), own = !inside && vxs_owntran(in);
  bool ok = true, began = false;
  int32_t r = 0, result = 0;
  void *old = nullptr, *rec = nullptr;
  const char *call = rewrite ? (isvlen ? "RWTVREC" : "RWTREC") : (isvlen ? "DELVREC" : "DELREC");

  if (locked) {
    if (keeplok && !ops_on(out, kOpsKeepLokTrn, "OPS_KEEPLOK_TRN")) ok = false;
  } else {
    // The engine locks the record as it reads it and frees it after the
    // rewrite, so that nobody changes it in between.
    if (inside) ok = ops_on(out, kOpsLockOnGet, "OPS_LOCKON_GET");
    else ok = ops_on(out, kOpsLockOnGetBlk, "OPS_LOCKON_GET_BLKRQS");
    if (ok) ok = ops_on(out, kOpsUnlockRwt, "OPS_UNLOCK_RWT");
  }
  if (ok) {
    old = vxs_getcrec(round8(oldlen));
    if (!old) {
      fail(out, __LINE__, "vxs_rewdel", 14, 0, 0, "out of memory");
      ok = false;
    }
  }
  int32_t readlen = 0;
  if (ok) {
    readlen = round8(oldlen);
    r = vxs_REDIREC(in, out, old, &readlen, isvlen, by_position ? 0 : 1, reinterpret_cast<const char *>(chk));
    if (r) {
      ok = false;
      readlen = 0;
    } else if (!isvlen) {
      readlen = oldlen;
    }
  }
  if (ok && inside) {
    if (!SPCLSAV()) {
      fail(out, __LINE__, "vxs_rewdel", 19, vxcb_engine_error(0), vxcb_engine_system(), "SPCLSAV()");
      ok = false;
    }
  } else if (ok && own) {
    ok = began = own_begin(in, out, "vxs_rewdel");
  }
  if (ok && (rewrite || erase)) {
    if (rewrite) {
      // The new image in an area of its own, at least as long as the
      // engine's record, so that a fixed-length rewrite reads nothing past
      // what the request carried.
      const LONG flen = GETFIL(static_cast<FILNO>(in->filno), 0);
      int32_t room = in->reclen > oldlen ? in->reclen : oldlen;
      if (flen > room && flen <= kMaxRecord) room = static_cast<int32_t>(flen);
      rec = vxs_getcrec(round8(room));
      if (!rec) {
        fail(out, __LINE__, "vxs_rewdel", 14, 0, 0, "out of memory");
        ok = false;
      } else {
        memcpy(rec, in->var + recat, static_cast<size_t>(in->reclen));
        out->recnum = 0;
        if ((in->drvfilemode & (kSerialIndex | kDroppedSerial)) && in->rechdr >= in->srlsegsiz) {
          // The record keeps its serial number whatever the new image holds.
          const size_t at = static_cast<size_t>(in->rechdr - in->srlsegsiz);
          memcpy(static_cast<unsigned char *>(rec) + at, static_cast<unsigned char *>(old) + at, in->srlsegsiz);
          uint32_t n = 0;
          if (vxcbGetRecordNumber(&n, rec, in->rechdr, in->srlsegsiz)) out->recnum = static_cast<int32_t>(n);
        }
      }
    }
    if (ok) {
      const int32_t ops = SETOPS(0, 3);
      const FILNO fil = static_cast<FILNO>(in->filno);
      if (rewrite) r = isvlen ? RWTVREC(fil, rec, in->reclen) : RWTREC(fil, rec);
      else r = isvlen ? DELVREC(fil) : DELREC(fil);
      if (ops & kOpsUnlockRwt) {
        char m[64];
        snprintf(m, sizeof m, "SETOPS(OPS_UNLOCK_RWT,OPS_STATE_ON) O%u", 0u);
        debug(__LINE__, "vxs_rewdel", m);
        change_debug(call, in->filno, r, out->record, out->recordh);
      }
      if (r) ok = false;
    }
  }
  if (began) (void)own_end(out, ok, "vxs_rewdel");
  else if (inside && (r == 2 || r == 420)) {
    // A duplicate leaves nothing of the change in the client's transaction.
    const int16_t t = TRANRST(-1);
    if (t != 0 && t != 71) fail(out, __LINE__, "vxs_rewdel", 19, t, vxcb_engine_system(), "TRANRST(-1)");
  }
  if (r && !out->hdr.err.logical) {
    switch (r) {
      case 2: case 420: fail(out, __LINE__, "vxs_rewdel", 7, r, vxcb_engine_system(), "key already exists"); break;
      case 458:
        fail(out, __LINE__, "vxs_rewdel", 16, r, vxcb_engine_system(), "not enough permission to write to file");
        break;
      case 1001: fail(out, __LINE__, "vxs_rewdel", 40, r, vxcb_engine_system(), "key is not modifiable"); break;
      default:
        snprintf(msg, sizeof msg, "%s(%d)", call, in->filno);
        fail(out, __LINE__, "vxs_rewdel", 19, r, vxcb_engine_system(), msg);
        break;
    }
  }
  if (!out->hdr.err.logical) result = rewrite ? in->reclen : readlen;

  // Clean-up: the operation flags back off, the file's locks released.
  if (!locked) {
    (void)SETOPS((in->env & kRetryLock) ? 0x24 : kOpsLockOnGet, 0);
    if (!inside) (void)SETOPS(kOpsLockOnGetBlk, 0);
    (void)SETOPS(kOpsUnlockRwt, 0);
  } else if (keeplok) {
    (void)SETOPS(kOpsKeepLokTrn, 0);
  }
  release_locks(in, out, r == 0, "vxs_rewdel");
  vxs_putcrec(rec);
  vxs_putcrec(old);
  return out->hdr.err.logical ? 0 : result;
}

int32_t vxs_rewdel(void *input, int32_t l_input, void *output, int32_t *l_output) {
  return vxs_itimretry(vxs_rewdel2, input, l_input, output, l_output);
}

int32_t vxs_delete(void *input, int32_t l_input, void *output, int32_t *l_output) {
  const auto *in = static_cast<const VX_COMM_INPUT *>(input);
  auto *out = static_cast<VX_COMM_OUTPUT *>(output);
  out->env = in->env;
  *l_output = kReplyHead;
  const int32_t keylen = in->keylen;
  if (keylen < 0 || keylen > kKeyRoom || keylen > l_input - kDataIn) {
    char msg[64];
    snprintf(msg, sizeof msg, "invalid key length: %d", keylen);
    fail(out, __LINE__, "vxs_delete", 2, 0, 0, msg);
    return 0;
  }
  const int32_t ikey = vxs_keyno(1, in);
  if (!vxs_CHGICON(in->context, &out->context)) {
    fail(out, __LINE__, "vxs_delete", 19, vxcb_engine_error(0), vxcb_engine_system(), "CHGICON()");
    return 0;
  }
  if (in->env & kFileLock) {
    if (const int32_t r = vxs_LOKREC(&out->env, in->filno, VXS_LOCK_FILE, VXS_LOCK_ENABLE_BLK, 0, &in->hdr)) {
      fail(out, __LINE__, "vxs_delete", 19, r, vxcb_engine_system(), "LOKREC(vxLOCK_FILE)");
      return 0;
    }
  }
  const bool own = vxs_owntran(in) != 0;
  if (own && !own_begin(in, out, "vxs_delete")) return 0;

  PKEYREQ req;
  memset(&req, 0, sizeof req);
  req.siglen = static_cast<COUNT>(keylen);
  memcpy(req.target, in->var, static_cast<size_t>(keylen));
  const FILNO kf = static_cast<FILNO>(ikey);
  int16_t r = BATSET(kf, &req, nullptr, 0, 12292);
  // A batch that matched nothing deleted nothing: the key is not there.
  if (r == 0 && req.btotal == 0) r = 101;
  if (own && !own_end(out, r == 0, "vxs_delete")) {
    release_locks(in, out, false, "vxs_delete");
    return 0;
  }
  char msg[64];
  if (r && !out->hdr.err.logical) {
    if (r == 86) {
      snprintf(msg, sizeof msg, "record is locked by taskid:%u", static_cast<unsigned>(out->locker_taskid));
      fail(out, __LINE__, "vxs_delete", 5, r, vxcb_engine_system(), msg);
    } else if (r == 42) {
      const int16_t sys = vxcb_engine_system();
      const int32_t task = vxs_locktaskid(in->filno, 0, 0);
      out->locker_taskid = task;
      const bool file = sys == -1024;
      snprintf(msg, sizeof msg, file ? "file locked by O%u" : "record locked by O%u", static_cast<unsigned>(task));
      debug(__LINE__, "vxs_delete", msg);
      snprintf(msg, sizeof msg, file ? "file is locked by taskid:%u" : "record is locked by taskid:%u",
               static_cast<unsigned>(task));
      fail(out, __LINE__, "vxs_delete", 5, r, sys, msg);
    } else if (r == 101) {
      fail(out, __LINE__, "vxs_delete", 8, r, vxcb_engine_system(), "record not found");
    } else {
      fail(out, __LINE__, "vxs_delete", 19, r, vxcb_engine_system(), "BATSET(BAT_DEL)");
    }
  }
  // A batch that still holds entries is cancelled.
  if (req.breturn < req.btotal) {
    if (BATSET(kf, nullptr, nullptr, 0, 1) != 0 && !out->hdr.err.logical)
      fail(out, __LINE__, "vxs_delete", 19, vxcb_engine_error(0), vxcb_engine_system(), "BATSET(BAT_CAN)");
  }
  release_locks(in, out, r == 0, "vxs_delete");
  if (out->hdr.err.logical) return 0;
  out->keyno = in->keyno;
  return in->minlen;
}
