// Records of the core: a read by position with its length and key checks,
// adds with an automatically incremented key field, and the record areas
// handed to the record operations.
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "vxcbcore.h"

#include "internal/vxappx.h"

#include "vexel/vxatrd.h"
#include "vexel/vxadm.h"
#include "vexel/vxblock.h"
#include "vexel/vxcbstdr.h"
#include "vexel/vxfile.h"
#include "vexel/vxgvars.h"
#include "vexel/vxkeycall.h"
#include "vexel/vxsegm.h"
#include "vexel/vxtran.h"

namespace {

constexpr int32_t kMaxLenCheck = 0x800, kTranMode = 0x60000, kRollback = 0x200;
constexpr int32_t kInTran = 0x2, kIict = 0x1000;
constexpr int32_t kDuplicate = 2, kDuplicate2 = 420;
constexpr int32_t kMaxKey = 1024;  // the engine's longest key

void fail(VX_OUTPUT *out, int32_t line, const char *func, int32_t logical, int32_t vexel, int32_t system,
          const char *msg) {
  vxcb_core_error(&out->err, line, func, logical, vexel, system, msg);
}

// "%s(%d,0x%X%08X)" with the high word only when it is not 0.
void call_text(char *buf, size_t size, const char *call, int32_t filno, int32_t pos, int32_t posh) {
  if (posh) {
    snprintf(buf, size, "%s(%d,0x%X%08X)", call, filno, static_cast<unsigned>(posh), static_cast<unsigned>(pos));
  } else {
    snprintf(buf, size, "%s(%d,0x%08X)", call, filno, static_cast<unsigned>(pos));
  }
}

void offset_text(char *buf, size_t size, const char *before, int32_t pos, int32_t posh, const char *after) {
  if (posh) {
    snprintf(buf, size, "%s0x%X%08X%s", before, static_cast<unsigned>(posh), static_cast<unsigned>(pos), after);
  } else {
    snprintf(buf, size, "%s0x%08X%s", before, static_cast<unsigned>(pos), after);
  }
}

void debug(int32_t line, const char *func, const char *msg) {
  vxcbLogDebug(nullptr, nullptr, nullptr, vxcb_core_log(), "core", line, func, nullptr, LockDebugEvent, nullptr, msg);
}

// Checks that the record read still carries the key the request asked for.
int32_t check_key(const VX_COMM_INPUT *in, VX_COMM_OUTPUT *out, const void *rec, int32_t reclen, int32_t keyno,
                  const char *chkkey) {
  const int32_t ikey = vxs_keyno(keyno, in);
  char msg[128];
  const LONG klen = GETFIL(static_cast<FILNO>(ikey), 1);
  if (klen < 0 || klen > kMaxKey) {
    snprintf(msg, sizeof msg, "GETFIL(%d,KEYLEN)", ikey);
    fail(&out->hdr, __LINE__, "vxs_REDIREC", 19, 0, vxcb_engine_system(), msg);
    return out->hdr.err.vexel;
  }
  unsigned char built[kMaxKey + 8];
  vxSETHGH(out->recordh);
  if (!frmkey(static_cast<FILNO>(ikey), const_cast<void *>(rec), built, out->record, reclen)) {
    if (out->recordh) {
      snprintf(msg, sizeof msg, "frmkey(%d,0x%X%08X,%d)", ikey, static_cast<unsigned>(out->recordh),
               static_cast<unsigned>(out->record), reclen);
    } else {
      snprintf(msg, sizeof msg, "frmkey(%d,0x%08X,%d)", ikey, static_cast<unsigned>(out->record), reclen);
    }
    fail(&out->hdr, __LINE__, "vxs_REDIREC", 19, 0, vxcb_engine_system(), msg);
    return out->hdr.err.vexel;
  }
  if (memcmp(built, chkkey, static_cast<size_t>(klen)) != 0) {
    offset_text(msg, sizeof msg, "record data at offset ", out->record, out->recordh, " does not match input key");
    fail(&out->hdr, __LINE__, "vxs_REDIREC", 19, 160, -1, msg);
    return out->hdr.err.vexel;
  }
  return 0;
}

// The next value of an unsigned field of width bytes in our byte order;
// false for a field at its largest value or of another width than 1, 2, 4
// or 8, which cannot give a new value.
template <typename T>
bool next_of(uint64_t *v) {
  const T cur = static_cast<T>(*v);
  if (cur == static_cast<T>(~T{0})) return false;
  *v = static_cast<T>(cur + 1);
  return true;
}

bool next_value(uint64_t *v, int32_t width) {
  switch (width) {
    case 1: return next_of<uint8_t>(v);
    case 2: return next_of<uint16_t>(v);
    case 4: return next_of<uint32_t>(v);
    case 8: return next_of<uint64_t>(v);
    default: return false;
  }
}

// The field's bytes as a value of its width, in our byte order.
uint64_t value_of(const unsigned char *p, int32_t width) {
  uint8_t b[8] = {};
  memcpy(b, p, static_cast<size_t>(width));
  switch (width) {
    case 1: return b[0];
    case 2: { uint16_t v; memcpy(&v, b, 2); return v; }
    case 4: { uint32_t v; memcpy(&v, b, 4); return v; }
    case 8: { uint64_t v; memcpy(&v, b, 8); return v; }
    default: return 0;
  }
}

void put_value(unsigned char *p, int32_t width, uint64_t v) {
  uint8_t b[8] = {};
  switch (width) {
    case 1: b[0] = static_cast<uint8_t>(v); break;
    case 2: { uint16_t x = static_cast<uint16_t>(v); memcpy(b, &x, 2); break; }
    case 4: { uint32_t x = static_cast<uint32_t>(v); memcpy(b, &x, 4); break; }
    default: memcpy(b, &v, 8); break;
  }
  memcpy(p, b, static_cast<size_t>(width));
}

bool savepoint_wanted(const VX_COMM_INPUT *in, const VX_COMM_OUTPUT *out) {
  if (!(in->drvfilemode & kTranMode)) return false;
  return (out->env & kInTran) || !(out->env & kIict) || (in->drvfilemode & kRollback);
}

// The record areas handed out: a pointer not among them is never touched.
std::mutex crec_mtx;
std::unordered_set<void *> &crecs() {
  static auto *set = new std::unordered_set<void *>;
  return *set;
}

}  // namespace

int32_t vxs_REDIREC(const VX_COMM_INPUT *in, VX_COMM_OUTPUT *out, void *recptr, int32_t *reclen, int32_t isvlen,
                    int32_t keyno, const char *chkkey) {
  const int32_t ops = SETOPS(0, 3);
  const FILNO fil = static_cast<FILNO>(in->filno);
  const char *call = isvlen ? "REDIVREC" : "REDIREC";
  char msg[160];
  int32_t r;
  vxSETHGH(out->recordh);
  if (isvlen) {
    const int32_t room = *reclen;
    VRLEN len = room;
    r = REDIVREC(fil, out->record, recptr, &len);
    if (!r && len > room) {
      if (in->drvfilemode & kMaxLenCheck) {
        offset_text(msg, sizeof msg, "record at offset ", out->record, out->recordh, " exceeds maximum length: ");
        const size_t at = strlen(msg);
        snprintf(msg + at, sizeof msg - at, "%d > %d", len, room);
        fail(&out->hdr, __LINE__, "vxs_REDIREC", 13, 2, 0, msg);
        return out->hdr.err.vexel;
      }
      len = room;
    } else if (!r && len < 0) {
      call_text(msg, sizeof msg, "REDIVREC", in->filno, out->record, out->recordh);
      const size_t at = strlen(msg);
      snprintf(msg + at, sizeof msg - at, " returned invalid record length: %d", len);
      fail(&out->hdr, __LINE__, "vxs_REDIREC", 19, 1, 0, msg);
      return out->hdr.err.vexel;
    }
    if (!r) *reclen = len;
  } else {
    // The engine writes its whole fixed-length record: a buffer shorter
    // than that is never handed to it.
    const LONG flen = GETFIL(fil, 0);
    if (flen > *reclen) {
      offset_text(msg, sizeof msg, "record at offset ", out->record, out->recordh, " exceeds maximum length: ");
      const size_t at = strlen(msg);
      snprintf(msg + at, sizeof msg - at, "%d > %d", flen, *reclen);
      fail(&out->hdr, __LINE__, "vxs_REDIREC", 13, 2, 0, msg);
      return out->hdr.err.vexel;
    }
    r = REDIREC(fil, out->record, recptr);
  }
  if (!r && keyno > 0 && chkkey) {
    if (const int32_t e = check_key(in, out, recptr, *reclen, keyno, chkkey)) return e;
  }
  if (ops & 0x80) debug(__LINE__, "vxs_REDIREC", "SETOPS(OPS_LOCKON_GET_BLKRQS,OPS_STATE_ON) O0");
  else if (ops & 0x04) debug(__LINE__, "vxs_REDIREC", "SETOPS(OPS_LOCKON_GET,OPS_STATE_ON) O0");
  if (ops & (0x80 | 0x04)) {
    call_text(msg, sizeof msg, call, in->filno, out->record, out->recordh);
    const size_t at = strlen(msg);
    snprintf(msg + at, sizeof msg - at, "=%d O0", r);
    debug(__LINE__, "vxs_REDIREC", msg);
  }
  if (r && !out->hdr.err.logical) {
    const int16_t sys = vxcb_engine_system();
    call_text(msg, sizeof msg, call, in->filno, out->record, out->recordh);
    if (r == 36) {
      fail(&out->hdr, __LINE__, "vxs_REDIREC", 6, r, sys, msg);
    } else if (r == 42) {
      const int32_t task = vxs_locktaskid(in->filno, out->record, out->recordh);
      out->locker_taskid = task;
      const bool file = sys == -1024;
      char dbg[64];
      snprintf(dbg, sizeof dbg, file ? "file locked by O%u" : "record locked by O%u", static_cast<unsigned>(task));
      debug(__LINE__, "vxs_REDIREC", dbg);
      snprintf(msg, sizeof msg, file ? "file is locked by taskid:%u" : "record is locked by taskid:%u",
               static_cast<unsigned>(task));
      fail(&out->hdr, __LINE__, "vxs_REDIREC", 5, r, sys, msg);
    } else if (r == 86) {
      snprintf(msg, sizeof msg, "record is locked by taskid:%u", static_cast<unsigned>(out->locker_taskid));
      fail(&out->hdr, __LINE__, "vxs_REDIREC", 5, r, sys, msg);
    } else if (r == 160) {
      fail(&out->hdr, __LINE__, "vxs_REDIREC", 19, 160, sys, msg);
    } else {
      fail(&out->hdr, __LINE__, "vxs_REDIREC", 19, r, sys, msg);
    }
  }
  return r;
}

int32_t vxs_autoinc(const VX_COMM_INPUT *in, VX_COMM_OUTPUT *out, void *rec, uint64_t *last) {
  const int32_t idx = in->autoinc[0], off = in->autoinc[1], width = in->autoinc[2];
  if (!idx) return 0;
  auto *field = static_cast<unsigned char *>(rec) + off;
  const bool known = width == 1 || width == 2 || width == 4 || width == 8;
  if (off < 0 || width <= 0 || width > 8 || (in->maxlen > 0 && off + width > in->rechdr + in->maxlen)) {
    fail(&out->hdr, __LINE__, "vxs_autoinc", 2, 0, 0, "invalid auto-increment field");
    return -1;
  }
  uint64_t v;
  if (!*last) {
    bool zero = true;
    for (int32_t i = 0; i < width; i++) zero = zero && field[i] == 0;
    if (!zero) return 0;  // the program's own value
    const FILNO key = static_cast<FILNO>(in->filno + idx);
    const LONG klen = GETFIL(key, 1);
    if (klen < 0 || klen > kMaxKey) {
      char msg[32];
      snprintf(msg, sizeof msg, "GETFIL(%d,KEYLEN)", key);
      fail(&out->hdr, __LINE__, "vxs_autoinc", 19, 0, vxcb_engine_system(), msg);
      return -1;
    }
    unsigned char kbuf[kMaxKey + 8] = {};
    const LONG pos = LSTKEY(key, kbuf);
    vxgvars *gv = vxcb_engine_vars();
    if (gv && gv->suerr_cod && gv->suerr_cod != 101) {
      char msg[32];
      snprintf(msg, sizeof msg, "LSTKEY(%d)", key);
      fail(&out->hdr, __LINE__, "vxs_autoinc", 19, gv->suerr_cod, vxcb_engine_system(), msg);
      return gv->suerr_cod;
    }
    v = 0;
    if (pos) {
      uTFRMKEY(key, kbuf);
      v = known ? value_of(kbuf, width) : 0;
    }
  } else {
    v = *last;
  }
  // A value that cannot grow would repeat one that exists: the add stops
  // with the duplicate instead of trying it for ever.
  if (!next_value(&v, width)) {
    fail(&out->hdr, __LINE__, "vxs_autoinc", 7, kDuplicate, 0, "auto-increment value cannot be incremented");
    return kDuplicate;
  }
  put_value(field, width, v);
  *last = v;
  return 0;
}

int32_t vxs_ADDREC(const VX_COMM_INPUT *in, VX_COMM_OUTPUT *out, void *rec, int32_t reclen, int32_t isvlen) {
  uint64_t last = 0;
  const FILNO fil = static_cast<FILNO>(in->filno);
  for (;;) {
    if (in->autoinc[0]) {
      if (const int32_t e = vxs_autoinc(in, out, rec, &last)) return e;
    }
    const bool save = savepoint_wanted(in, out);
    if (save && !SPCLSAV()) {
      fail(&out->hdr, __LINE__, "vxs_ADDREC", 19, 0, vxcb_engine_system(), "SPCLSAV()");
      vxgvars *gv = vxcb_engine_vars();
      return gv && gv->suerr_cod ? gv->suerr_cod : -1;
    }
    const int32_t r = isvlen ? ADDVREC(fil, rec, reclen) : ADDREC(fil, rec);
    vxgvars *gv = vxcb_engine_vars();
    const bool collided = last && (r == kDuplicate || r == kDuplicate2) && gv &&
                          gv->sisam_fil == in->filno + in->autoinc[0];
    if (!collided) return r;
    if (save && TRANRST(-1) != 0) {
      fail(&out->hdr, __LINE__, "vxs_ADDREC", 19, gv ? gv->suerr_cod : 0, vxcb_engine_system(), "TRANRST(-1)");
      return r;
    }
  }
}

void vxs_addedpos(int32_t filno, int32_t *record, int32_t *recordh) {
  // Outside the server the call stays, so that a client's requests are
  // the same with or without this shortcut.
  if (vxcb_core_remote() && vx_added_position(filno, record, recordh)) {
    vxSETHGH(0);  // as the call's high word, once taken, leaves it
    return;
  }
  *record = GETCURP(static_cast<FILNO>(filno));
  *recordh = vxGETHGH();
}

void *vxs_getcrec(int32_t reclen) {
  if (reclen < 0) return nullptr;
  auto *area = static_cast<unsigned char *>(kobCALLOC(1, static_cast<uint32_t>(reclen) + 2));
  if (!area) return nullptr;
  area[0] = 1;
  std::lock_guard<std::mutex> g(crec_mtx);
  crecs().insert(area + 1);
  return area + 1;
}

void vxs_putcrec(void *crec) {
  if (!crec) return;
  {
    std::lock_guard<std::mutex> g(crec_mtx);
    if (!crecs().erase(crec)) return;
  }
  kobFREE(static_cast<unsigned char *>(crec) - 1);
}
