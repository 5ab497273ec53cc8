// Record and file locks of the core: key numbers to engine files, the
// program's lock wishes (wait, detect, ignore) turned into engine lock
// calls, and the task that holds a record's lock.
#include <cstdio>

#include "vxcbcore.h"

#include "vexel/vxatrd.h"
#include "vexel/vxblock.h"
#include "vexel/vxext.h"
#include "vexel/vxfile.h"
#include "vexel/vxgvars.h"

namespace {

constexpr int32_t kSerialIndex = 0x40000000;
constexpr int32_t kLockOnRead = 0x8, kRetryLock = 0x4, kDetect = 0x40, kIgnore = 0x100;
constexpr int32_t kReadState = 0x4000, kReadStates = 0x300000;
constexpr int16_t kNotLocked = 41;

const char *mode_name(int32_t mode, char *buf, size_t size) {
  switch (mode) {
    case VXS_LOCK_FREE: return "vxFREE";
    case VXS_LOCK_ENABLE: return "vxENABLE";
    case VXS_LOCK_ENABLE_BLK: return "vxENABLE_BLK";
    case VXS_LOCK_READREC: return "vxREADREC";
    case VXS_LOCK_FREE_FILE: return "vxFREE_FILE";
    case VXS_LOCK_FILE: return "vxLOCK_FILE";
    case VXS_LOCK_FREE_REDLOKS: return "vxFREE_REDLOKS";
    default: snprintf(buf, size, "%d", mode); return buf;
  }
}

bool file_mode(int32_t mode) {
  return mode == VXS_LOCK_FREE_FILE || mode == VXS_LOCK_FILE || mode == VXS_LOCK_FREE_REDLOKS;
}

// The system code of a lock test: 2 or 3 say another task holds the record.
bool held_elsewhere() {
  const int code = vxcb_engine_system() & 0xFF;
  return code == 2 || code == 3;
}

}  // namespace

int32_t vxs_keyno(int32_t idxno, const VX_COMM_INPUT *input) {
  const int32_t k = static_cast<int16_t>(idxno & ~(0x2000 | 0x4000));
  if (k == 0x1000) return input->filno;  // physical order: the data file itself
  if (!(input->drvfilemode & kSerialIndex)) return input->filno + k;
  return (idxno & 0x4000) ? input->filno + 1 : input->filno + k + 1;
}

int32_t vxs_LOKREC2(int32_t filno, int32_t mode, int32_t record, int32_t recordh, const VX_INPUT *input) {
  (void)input;
  if (!file_mode(mode)) vxSETHGH(recordh);
  const int16_t r = LOKREC(static_cast<FILNO>(filno), static_cast<COUNT>(mode), record);
  // Every read frees or takes a lock: the line is formatted only when logged.
  if (!vxcbLogIsEnabled(nullptr, nullptr, nullptr, vxcb_core_log(), DebugEvent, LockDebugEvent)) return r;
  char name[16], arg[16], msg[96];
  const char *m = mode_name(mode, name, sizeof name);
  if (mode == VXS_LOCK_FREE_FILE || mode == VXS_LOCK_FREE_REDLOKS) {
    snprintf(msg, sizeof msg, "LOKREC(%d,%s)=%d O%u", filno, m, r, 0u);
  } else if (mode == VXS_LOCK_FILE) {
    snprintf(msg, sizeof msg, "LOKREC(%d,vxLOCK_FILE,%s)=%d O%u", filno, mode_name(record, arg, sizeof arg), r, 0u);
  } else if (recordh) {
    snprintf(msg, sizeof msg, "LOKREC(%d,%s,0x%X%08X)=%d O%u", filno, m, static_cast<unsigned>(recordh),
             static_cast<unsigned>(record), r, 0u);
  } else {
    snprintf(msg, sizeof msg, "LOKREC(%d,%s,0x%08X)=%d O%u", filno, m, static_cast<unsigned>(record), r, 0u);
  }
  vxcbLogDebug(nullptr, nullptr, nullptr, vxcb_core_log(), "core", __LINE__, "vxs_LOKREC2", nullptr, LockDebugEvent,
               nullptr, msg);
  return r;
}

int32_t vxs_LOKREC(const int32_t *env, int32_t filno, int32_t mode, int32_t record, int32_t recordh,
                   const VX_INPUT *input) {
  const int32_t e = *env;
  const bool detect = (e & kDetect) && !(e & kIgnore);
  const bool plain = mode == VXS_LOCK_FREE || mode == VXS_LOCK_ENABLE;
  if (!detect && plain && !(e & kLockOnRead)) {
    if (!((e & kReadState) && (e & kReadStates))) return 0;
    if (mode == VXS_LOCK_ENABLE) mode = VXS_LOCK_READREC;
  } else if (detect && mode == VXS_LOCK_ENABLE && !(e & kLockOnRead)) {
    // Tested, not taken: a lock found free is given back at once.
    // Held by this task already (the query's system code), then held by
    // none: nothing to report.
    if (const int32_t r = vxs_LOKREC2(filno, VXS_LOCK_TEST, record, recordh, input)) return r;
    if (held_elsewhere()) return 0;
    if (const int32_t r = vxs_LOKREC2(filno, VXS_LOCK_TEST2, record, recordh, input)) return r;
    if (!held_elsewhere()) return 0;
    if (const int32_t r = vxs_LOKREC2(filno, VXS_LOCK_TAKE_TEST, record, recordh, input)) return r;
    (void)vxs_LOKREC2(filno, VXS_LOCK_FREE, record, recordh, input);
    return 0;
  } else if ((e & kRetryLock) && mode == VXS_LOCK_ENABLE) {
    mode = (e & kReadStates) ? VXS_LOCK_ENABLE : VXS_LOCK_ENABLE_BLK;
  }
  const int32_t r = vxs_LOKREC2(filno, mode, record, recordh, input);
  return r == kNotLocked ? 0 : r;
}

int32_t vxs_locktaskid(int32_t filno, int32_t recbyt, int32_t recbyth) {
  vxSETHGH(recbyth);
  lockid who[1] = {};
  int32_t lockers = 0, waiters = 0;
  if (vxLOKLST(filno, recbyt, 1, who, &lockers, &waiters) != 0 || lockers <= 0) return 0;
  return who[0].ThrdID;
}
