// Writing, deleting and locking records: a new record is added, a read
// one rewritten in place; an unchanged record is not sent at all. The
// lock an add leaves is released under a free or suspended session lock
// mode, and a refused write names the index that refused it.
#include <cstring>

#include "internal/vxlocal.h"
#include "vexel/recapi/vxdbhndl.h"

namespace {

// Notes a failure on the handle and hands the code back, so it can stand in a return. A zero code
// leaves the handle's last error alone.
VXDBRET fail(VXHANDLE h, VXDBRET code) {
  if (code) (void)vxdbSetError(h, code);
  return code;
}

// Decides between the fixed and the variable-length engine calls; both 0 and 4 in isvarlen mean
// fixed.
bool has_var_part(const VXDBTABLE *t) { return t->isvarlen != 0 && t->isvarlen != 4; }

bool has_mask(const VXDBRECORD *r) { return r->fieldmask && _vxdbListCount(r->fieldmask) > 0; }

// The engine's LOKREC code of a record lock mode; -1 for another mode.
int32_t engine_lock(int32_t mode) {
  switch (mode) {
    case VXLOCK_FREE: return 0;
    case VXLOCK_READ: return 4;
    case VXLOCK_READ_BLOCK: return 11;
    case VXLOCK_WRITE: return 2;
    case VXLOCK_WRITE_BLOCK: return 3;
    default: return -1;
  }
}

VXDBRET start(VXHANDLE Handle, pVXDBRECORD *out) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  *out = r;
  // Without a record there is no handle to note the error on, so this code is only returned; the
  // later failures go through fail.
  if (!r) return VXDBRET_NOTRECORD;
  if (!r->pTable || !r->pTable->is_active) return fail(r, VXDBRET_NOTACTIVE);
  if (!r->pSession) return fail(r, VXDBRET_NOTSESSION);
  VXDBRET e = _vxdbInitRecord(r);
  return e ? fail(r, e) : VXDBRET_OK;
}

}  // namespace

extern "C" {

VX_API VXDBRET vxdbWriteRecord(VXHANDLE Handle) {
  pVXDBRECORD r;
  VXDBRET e = start(Handle, &r);
  if (e) return e;
  pVXDBTABLE t = r->pTable;
  if (!r->has_changed) return fail(r, _vxdbUpdateRecord(r, 0));
  if (has_mask(r)) return fail(r, VXDBRET_FIELDMASKFORBID);
  // Each exit from here on refreshes the record, also after a failure. The first error wins, and
  // the refresh's own code is reported only when nothing failed before it.
  auto done = [&](VXDBRET code) {
    VXDBRET u = _vxdbUpdateRecord(r, 0);
    if (!code) code = u;
    return fail(r, code);
  };
  if ((e = TouchFields(r, r->is_new))) return done(e);
  if ((e = _vxdbRecordContext(r))) return done(e);
  // The engine is given recbuf and recbuf_len as they stand, so the buffer must be brought up to
  // date after the fields are touched and before it is sent.
  if ((e = _vxdbFixRecordBuffer(r, 1))) return done(e);
  if ((e = _vxdbRecordCallback(r, VXDB_ON_RECORD_BEFORE_WRITE))) return done(e);
  bool var = has_var_part(t);
  // -1 means that no index is to blame. Index 0 is a real one, hence the tests for >= 0.
  int32_t errfil = -1;
  r->index_error = -1;
  if (r->is_new) {
    e = var ? _vxdbADDVREC(t->datno, r->recbuf, r->recbuf_len, &errfil) : _vxdbADDREC(t->datno, r->recbuf, &errfil);
    if (e) {
      if (errfil >= 0) _vxdbSetIndexError(r, errfil);
      return done(e);
    }
    VXOFFSET pos = 0;
    if (_vxdbGETCURP(t->datno, &pos) == VXDBRET_OK) r->recbyt = pos;
    pVXDBSESSION s = r->pSession;
    // Either of these session bits leaves the new record's lock in place, whatever the lock mode.
    bool kept_state = (s->setops_flag & 0x1) || (s->setops_flag & 0x40000);
    if (!kept_state && (s->lockmode == VXLOCK_FREE || s->lockmode == VXLOCK_SUSPEND)) {
      VXDBRET l = _vxdbLOKREC(t->datno, 0, r->recbyt);
      if (l && l != 41) return done(l);
    }
  } else {
    e = var ? _vxdbRWTVREC(t->datno, r->recbuf, r->recbuf_len, &errfil) : _vxdbRWTREC(t->datno, r->recbuf, &errfil);
    if (e) {
      if (errfil >= 0) _vxdbSetIndexError(r, errfil);
      return done(e);
    }
    VXOFFSET pos = 0;
    // Only a variable-length rewrite asks for the position again; a fixed one keeps recbyt.
    if (var && _vxdbGETCURP(t->datno, &pos) == VXDBRET_OK) r->recbyt = pos;
  }
  // The engine has accepted the write by now, so the flags are cleared even if this callback
  // fails; its code is still returned.
  VXDBRET after = _vxdbRecordCallback(r, VXDB_ON_RECORD_AFTER_WRITE);
  r->is_new = 0;
  r->has_changed = 0;
  return done(after);
}

VX_API VXDBRET vxdbDeleteRecord(VXHANDLE Handle) {
  pVXDBRECORD r;
  VXDBRET e = start(Handle, &r);
  if (e) return e;
  // A new record has nothing stored yet, so there is nothing to delete.
  if (r->is_new) return VXDBRET_OK;
  if (has_mask(r)) return fail(r, VXDBRET_FIELDMASKFORBID);
  // The delete calls take only the file number, so the engine must first be set to this record.
  if ((e = _vxdbRecordContext(r))) return e;
  pVXDBTABLE t = r->pTable;
  e = has_var_part(t) ? _vxdbDELVREC(t->datno) : _vxdbDELREC(t->datno);
  if (e) return fail(r, e);
  r->is_new = 0;
  r->has_changed = 0;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbLockRecord(VXHANDLE Handle, int32_t mode) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return VXDBRET_NOTRECORD;
  if (!r->pTable) return VXDBRET_NOTTABLE;
  // The engine locks by file position, so the record must have been stored or read and have a
  // non-zero recbyt.
  if (!r->pTable->is_active || r->is_new || !r->recbyt) return VXDBRET_NOTACTIVE;
  int32_t code = engine_lock(mode);
  if (code < 0) return VXDBRET_INVLOCKMODE;
  VXDBRET e = _vxdbRecordContext(r);
  if (e) return e;
  return _vxdbLOKREC(r->pTable->datno, code, r->recbyt);
}

VX_API VXDBRET vxdbUnlockRecord(VXHANDLE Handle) { return vxdbLockRecord(Handle, VXLOCK_FREE); }

VX_API int32_t vxdbGetRecordLock(VXHANDLE Handle) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return VXDBRET_NOTRECORD;
  // A record without a position cannot be locked, so it counts as free, and so does one whose
  // context cannot be set.
  if (!r->pTable || !r->pTable->is_active || !r->recbyt) return VXLOCK_FREE;
  if (_vxdbRecordContext(r)) return VXLOCK_FREE;
  return _vxdbGETLOK(r->pTable->datno, r->recbyt);
}

VX_API VXDBRET vxdbCompareRecords(VXHANDLE first, VXHANDLE second) {
  pVXDBRECORD a = _vxdbRecordOf(first), b = _vxdbRecordOf(second);
  if (!a || !b) return VXDBRET_NOTRECORD;
  VXDBRET e = _vxdbInitRecord(a);
  if (!e) e = _vxdbFixRecordBuffer(a, 1);
  if (!e) e = _vxdbInitRecord(b);
  if (!e) e = _vxdbFixRecordBuffer(b, 1);
  if (e) return e;
  if (a->recbuf_len != b->recbuf_len) return VXDBRET_DIFFERENT;
  // Comparison starts at field 0 and skips what lies before it: with field 0 at offset 10 of a
  // 50-byte buffer, 40 bytes are compared. The offset found in the first record serves for both.
  pVXDBDATA f0 = _vxdbGetData(a, 0);
  int32_t from = f0 && f0->faddr ? static_cast<int32_t>(f0->faddr - a->recbuf) : 0;
  // Keeps the length given to memcmp from going negative.
  if (from > a->recbuf_len) from = a->recbuf_len;
  if (std::memcmp(a->recbuf + from, b->recbuf + from, static_cast<size_t>(a->recbuf_len - from)) != 0)
    return VXDBRET_DIFFERENT;
  return VXDBRET_OK;
}

}  // extern "C"
