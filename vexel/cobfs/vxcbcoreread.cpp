// The core's random read: a record found by key, by record number or at the
// client's position, locked or tested as the statement asked, read with the
// key checked against the index, and handed back with its position state.
#include <cstdio>
#include <cstring>

#include "vxcbcore.h"

#include "vexel/vxatrd.h"
#include "vexel/vxblock.h"
#include "vexel/vxcbstdr.h"
#include "vexel/vxfile.h"
#include "vexel/vxgvars.h"
#include "vexel/vxkeycall.h"
#include "vexel/vxsegm.h"

namespace {

constexpr int32_t kReplyHead = 104;
constexpr int32_t kDataIn = offsetof(VX_COMM_INPUT, var), kDataOut = offsetof(VX_COMM_OUTPUT, var);
constexpr int32_t kKeyRoom = 1024;
constexpr int32_t kMaxRecord = 16 << 20;  // the longest record a request may announce
// Request env bits.
constexpr int32_t kLockRead = 0x8, kReturnLocked = 0x10, kKeepLocks = 0x20, kSkipLocked = 0x800;
constexpr int32_t kPrefetchLocked = 0x4000, kKeyOnly = 0x8000, kPrefetched = 0x300000, kFileLock = 0x80000;
// Position state bits of the reply's env.
constexpr int32_t kAtCurrent = 0x1000000, kPositionBits = 0xF000000, kUndefined = 0x8000000;
// Key number flags and key types.
constexpr int32_t kNoKey = 0x1000, kByRecnum = 0x4000, kDupKey = 0x1, kAtPosition = 0x10000000;
constexpr int32_t kVarLen = 0x10000, kSerialIndex = 0x40000000;

void fail(VX_COMM_OUTPUT *out, int32_t line, const char *func, int32_t logical, int32_t vexel, int32_t system,
          const char *msg) {
  vxcb_core_error(&out->hdr.err, line, func, logical, vexel, system, msg);
}

bool conflict(int32_t r) { return r == 42 || r == 86 || r == 827; }

}  // namespace

int32_t vxs_CHGICON(int16_t context, int16_t *replycontext) {
  *replycontext = -1;
  if (context == -1) return 1;
  if (CHGICON(context) != 0) return 0;
  *replycontext = context;
  return 1;
}

int32_t vxs_lockpreamble(const VX_COMM_INPUT *in, VX_COMM_OUTPUT *out) {
  const int32_t env = in->env;
  if (!(env & kKeepLocks)) {
    if (const int32_t r = vxs_LOKREC(&out->env, in->filno, VXS_LOCK_FREE_FILE, 0, 0, &in->hdr)) {
      fail(out, __LINE__, "vxs_read", 19, r, vxcb_engine_system(), "LOKREC(vxFREE_FILE)");
      return 0;
    }
  } else if ((env & kPrefetched) && (env & kPrefetchLocked)) {
    if (const int32_t r = vxs_LOKREC(&out->env, in->filno, VXS_LOCK_FREE_REDLOKS, 0, 0, &in->hdr)) {
      fail(out, __LINE__, "vxs_read", 19, r, vxcb_engine_system(), "LOKREC(vxFREE_REDLOKS)");
      return 0;
    }
  }
  if (env & kFileLock) {
    if (const int32_t r = vxs_LOKREC(&out->env, in->filno, VXS_LOCK_FILE, VXS_LOCK_ENABLE_BLK, 0, &in->hdr)) {
      fail(out, __LINE__, "vxs_read", 19, r, vxcb_engine_system(), "LOKREC(vxLOCK_FILE)");
      return 0;
    }
  }
  return 1;
}

int32_t vxs_getrecord(const VX_COMM_INPUT *in, VX_COMM_OUTPUT *out, void *rec, int32_t reclen, int32_t keyno,
                      const char *chkkey) {
  if (!out->record && !out->recordh) {
    fail(out, __LINE__, "vxs_getrecord", 8, 0, 0, "record not found");
    return 0;
  }
  char msg[64];
  const int32_t lr = vxs_LOKREC(&out->env, in->filno, VXS_LOCK_ENABLE, out->record, out->recordh, &in->hdr);
  if (conflict(lr)) {
    const int32_t task = vxs_locktaskid(in->filno, out->record, out->recordh);
    out->locker_taskid = task;
    snprintf(msg, sizeof msg, "record locked by O%u", static_cast<unsigned>(task));
    vxcbLogDebug(nullptr, nullptr, nullptr, vxcb_core_log(), "core", __LINE__, "vxs_getrecord", nullptr,
                 LockDebugEvent, nullptr, msg);
    snprintf(msg, sizeof msg, "record is locked by taskid:%u", static_cast<unsigned>(task));
    fail(out, __LINE__, "vxs_getrecord", 5, lr, vxcb_engine_system(), msg);
    if (!(in->env & (kReturnLocked | kSkipLocked))) return 0;
  } else if (lr) {
    fail(out, __LINE__, "vxs_getrecord", 19, lr, vxcb_engine_system(), "LOKREC()");
    return 0;
  }
  int32_t len = reclen;
  const int32_t r = vxs_REDIREC(in, out, rec, &len, (in->drvfilemode & kVarLen) != 0, keyno, chkkey);
  if (!r) return len;
  if (!conflict(r)) (void)vxs_LOKREC(&out->env, in->filno, VXS_LOCK_FREE, out->record, out->recordh, &in->hdr);
  return 0;
}

int32_t vxs_read2(void *input, int32_t l_input, void *output, int32_t *l_output) {
  const auto *in = static_cast<const VX_COMM_INPUT *>(input);
  auto *out = static_cast<VX_COMM_OUTPUT *>(output);
  const int32_t cap = *l_output;
  const bool serial = (in->drvfilemode & kSerialIndex) != 0;
  int32_t keyno = in->keyno;
  if (serial) keyno &= ~kByRecnum;
  out->recnum = 0, out->keyno = 0, out->env = in->env;
  *l_output = kReplyHead;

  // The key stays inside both the key room and the request's data area.
  const int32_t keylen = in->keylen;
  if (keylen < 0 || keylen > kKeyRoom || keylen > l_input - kDataIn) {
    char msg[64];
    snprintf(msg, sizeof msg, "invalid key length: %d", keylen);
    fail(out, __LINE__, "vxs_read", 2, 0, 0, msg);
    return 0;
  }
  const int32_t reclen = in->rechdr + in->maxlen;
  if (in->maxlen < 0 || reclen > kMaxRecord) {
    fail(out, __LINE__, "vxs_read", 2, 0, 0, "invalid record length");
    return 0;
  }
  unsigned char key[kKeyRoom + 8] = {}, found[kKeyRoom + 8] = {};
  memcpy(key, in->var, static_cast<size_t>(keylen));

  if (!vxs_CHGICON(in->context, &out->context)) {
    fail(out, __LINE__, "vxs_read", 19, vxcb_engine_system(), 0, "CHGICON()");
    return 0;
  }
  if (in->env2 & 0x8000) {
    fail(out, __LINE__, "vxs_read", 17, 0, 0, "ClearFileState() not available");
    return 0;
  }
  if (!vxs_lockpreamble(in, out)) return 0;

  const int32_t ikey = vxs_keyno(in->keyno, in);
  const bool dup = (in->keytype & kDupKey) != 0;
  const unsigned char *chk = nullptr;
  if ((in->keytype & kAtPosition) || (in->keyno & kNoKey)) {
    keyno &= ~kNoKey;
    out->record = in->current_offset, out->recordh = in->current_offseth;
  } else {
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
    vxgvars *gv = vxcb_engine_vars();
    if (!gv || (gv->suerr_cod && gv->suerr_cod != 101)) {
      fail(out, __LINE__, "vxs_read", 19, gv ? gv->suerr_cod : 0, vxcb_engine_system(), dup ? "GTEKEY()" : "EQLKEY()");
      return 0;
    }
    out->record = pos;
    out->recordh = pos ? vxGETHGH() : 0;
  }

  void *rec = vxs_getcrec(reclen);
  if (!rec) {
    fail(out, __LINE__, "vxs_read", 14, 0, 0, "out of memory");
    return 0;
  }
  int32_t datalen = 0;
  const unsigned char *data = static_cast<const unsigned char *>(rec);
  const char *chkkey = reinterpret_cast<const char *>(chk);
  if (!serial || in->rechdr < in->srlsegsiz) {
    if (!(in->env & kKeyOnly)) datalen = vxs_getrecord(in, out, rec, reclen, in->keyno, chkkey);
    else if (!out->record && !out->recordh) fail(out, __LINE__, "vxs_read", 8, 0, 0, "record not found");
  } else {
    datalen = vxs_getrecord(in, out, rec, reclen, in->keyno, chkkey);
    uint32_t n = 0;
    if (datalen && vxcbGetRecordNumber(&n, rec, in->rechdr, in->srlsegsiz)) out->recnum = static_cast<int32_t>(n);
  }
  if ((in->env & kKeyOnly) && !(out->hdr.err.logical && out->hdr.err.logical != 5)) {
    const LONG klen = GETFIL(static_cast<FILNO>(ikey), 1);
    if (klen < 0) {
      fail(out, __LINE__, "vxs_read", 19, vxcb_engine_system(), 0, "GETFIL(KEYLEN)");
      vxs_putcrec(rec);
      return 0;
    }
    unsigned char *k = dup ? found : key;
    uTFRMKEY(static_cast<FILNO>(ikey), k);
    datalen = klen < keylen ? klen : keylen;
    data = k;
  }

  if (out->hdr.err.logical == 5) {
    if (datalen && (in->env & kSkipLocked) && !(in->env & kReturnLocked)) {
      out->keyno = static_cast<int16_t>(keyno);
      datalen = 0;
    } else if (!datalen) {
      out->env |= kAtCurrent;
      out->keyno = static_cast<int16_t>(keyno);
    }
  }
  int32_t result = 0;
  if (datalen) {
    const int32_t rounded = (datalen + 7) & ~7;
    if (rounded > cap - kReplyHead) {
      char msg[64];
      snprintf(msg, sizeof msg, "record is too large: %d > %d", rounded, cap - kReplyHead);
      fail(out, __LINE__, "vxs_read", 13, 0, 0, msg);
    } else {
      memcpy(reinterpret_cast<unsigned char *>(out) + kDataOut, data, static_cast<size_t>(datalen));
      if (!out->hdr.err.logical) out->keyno = static_cast<int16_t>(keyno);
      *l_output += rounded;
      out->env &= ~kPositionBits;
      result = datalen;
    }
  }
  vxs_putcrec(rec);
  if (!result && (in->env2 & 0x4) && !(out->env & kUndefined)) {
    out->keyno = static_cast<int16_t>(keyno);
    out->record = in->current_offset, out->recordh = in->current_offseth;
    out->recnum = in->current_recnum;
  }
  return result;
}

int32_t vxs_itimretry(VxCoreOp op, void *input, int32_t l_input, void *output, int32_t *l_output) {
  auto *out = static_cast<VX_OUTPUT *>(output);
  vxgvars *gv = vxcb_engine_vars();
  const int32_t limit = gv && gv->svxITIMlimit ? static_cast<int32_t>(gv->svxITIMlimit) : 10;
  const int32_t cap = *l_output;
  int32_t result = 0;
  for (int32_t retries = 0;; retries++) {
    memset(&out->err, 0, sizeof out->err);
    *l_output = cap;
    result = op(input, l_input, output, l_output);
    if (result) {
      if (retries) {
        vxcbLog(nullptr, nullptr, nullptr, vxcb_core_log(), "core", __LINE__, "vxs_itimretry", nullptr, WarningEvent,
                NoExtraEvent, "ITIM_ERR detected and resolved with %d retr%s", retries, retries == 1 ? "y" : "ies");
      }
      return result;
    }
    if (out->err.vexel != 160 || out->err.system == -1) return 0;
    if (retries + 1 >= limit) {
      vxcbLog(nullptr, nullptr, nullptr, vxcb_core_log(), "core", __LINE__, "vxs_itimretry", nullptr, WarningEvent,
              NoExtraEvent, "reached maximum number of ITIM_ERR retry: %d", limit);
      return 0;
    }
    if ((gv = vxcb_engine_vars())) gv->sisam_err = 0;
  }
}

int32_t vxs_read(void *input, int32_t l_input, void *output, int32_t *l_output) {
  return vxs_itimretry(vxs_read2, input, l_input, output, l_output);
}
