// Record sets and index ranges. A set is the key of the record's default
// index built from its buffer, kept with a significant length; the engine
// set itself is made by the first read (the reads select it with CHGSET).
// A range is the engine's, made on the default index's file at once; the
// reads prefer it to a set.
#include "vexel/vxdbrset.h"

#include <cstring>

#include "internal/vxlocal.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxdbindx.h"
#include "vexel/vxdbrecd.h"
#include "vexel/vxext.h"
#include "vexel/vxfile.h"

namespace {

VXDBRET fail(VXHANDLE h, VXDBRET code) {
  if (code) (void)vxdbSetError(h, code);
  return code;
}

pVXDBINDEX default_index(pVXDBRECORD r) {
  pVXDBTABLE t = r->pTable;
  switch (r->idxno) {
    case VXDB_RECBYT_INDEX: return t->recbytidx;
    case VXDB_ROWID_INDEX: return t->rowididx;
    case VXDB_PARTITION_INDEX: return t->prtidx;
    case VXDB_PHYSICAL_INDEX: return nullptr;
    default: return static_cast<pVXDBINDEX>(_vxdbListItem(t->indices, r->idxno));
  }
}

VXDBRET set_off(pVXDBRECORD r) {
  VXDBRET e = VXDBRET_OK;
  if (r->setused) e = _vxdbFRESETN(r->setid);
  r->setused = 0;
  r->set_flag = 0;
  r->set_key = _vxdb_free(r->set_key);
  r->set_keylen = r->set_keysize = 0;
  return e;
}

VXDBRET set_on(pVXDBRECORD r, int32_t length) {
  pVXDBTABLE t = r->pTable;
  if (!t || !t->is_active) return VXDBRET_NOTACTIVE;
  if (_vxdbListCount(t->indices) <= 0) return VXDBRET_NOINDEX;
  VXDBRET e = _vxdbRecordContext(r);
  if (e || (e = _vxdbInitRecord(r))) return e;
  if (r->set_flag && (e = set_off(r))) return e;
  pVXDBINDEX ix = default_index(r);
  if (!ix) return 80;  // physical order has no key
  if (length > ix->key_length) return VXDBRET_TOOBIG;
  if (length < 0) return VXDBRET_INVARG;
  auto *key = static_cast<unsigned char *>(_vxdb_alloc(ix->key_length > 0 ? ix->key_length : 1, 1));
  if (!key) return VXDBRET_NOMEMORY;
  int32_t size = ix->key_length;
  if ((e = vxdbBuildTargetKey(r, VXFIND_EQ, key, &size))) {
    _vxdb_free(key);
    return e;
  }
  r->set_key = key;
  r->set_keylen = static_cast<int16_t>(length);
  r->set_keysize = static_cast<int16_t>(size);
  r->set_flag = 1;
  return VXDBRET_OK;
}

VXDBRET range_on(pVXDBRECORD r, int32_t count, void *lower, void *upper, int32_t *operators, int32_t flags) {
  if (count <= 0) return VXDBRET_INVARG;
  if (!lower || !operators) return VXDBRET_ARGNUL;
  pVXDBTABLE t = r->pTable;
  if (!t || !t->is_active) return VXDBRET_NOTACTIVE;
  if (_vxdbListCount(t->indices) <= 0) return VXDBRET_NOINDEX;
  VXDBRET e = _vxdbRecordContext(r);
  if (e || (e = _vxdbInitRecord(r))) return e;
  (void)vxdbGetRecordBuffer(r);  // packed
  pVXDBINDEX ix = default_index(r);
  if (!ix) return 80;  // physical order has no key
  if ((e = static_cast<VXDBRET>(ALCRNG(ix->idxno, count, lower, upper, operators)))) return e;
  r->range_flag = 1;
  r->range_keyno = ix->idxno;
  r->range_indexonly = flags & 1;
  return VXDBRET_OK;
}

VXDBRET range_off(pVXDBRECORD r) {
  if (!r->range_flag) return VXDBRET_OK;
  VXDBRET e = _vxdbRecordContext(r);
  if (e || (e = FRERNG(static_cast<FILNO>(r->range_keyno)))) return e;
  r->range_flag = 0;
  r->range_keyno = 0;
  r->range_indexonly = 0;
  return VXDBRET_OK;
}

}  // namespace

VX_API VXDBRET vxdbRecordRangeOn(VXHANDLE Handle, int32_t count, void *lower, void *upper, int32_t *operators) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return VXDBRET_NOTRECORD;
  return fail(r, range_on(r, count, lower, upper, operators, 0));
}

VX_API VXDBRET vxdbRecordRangeXtdOn(VXHANDLE Handle, int32_t count, void *lower, void *upper, int32_t *operators,
                                    int32_t flags) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return VXDBRET_NOTRECORD;
  return fail(r, range_on(r, count, lower, upper, operators, flags));
}

VX_API VXDBRET vxdbRecordRangeOff(VXHANDLE Handle) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return VXDBRET_NOTRECORD;
  return fail(r, range_off(r));
}

VX_API int32_t vxdbIsRecordRangeOn(VXHANDLE Handle) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  return r ? r->range_flag : 0;
}

VX_API VXDBRET vxdbRecordSetOn(VXHANDLE Handle, int32_t length) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return VXDBRET_NOTRECORD;
  return fail(r, set_on(r, length));
}

VX_API VXDBRET vxdbRecordSetOff(VXHANDLE Handle) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return VXDBRET_NOTRECORD;
  return fail(r, set_off(r));
}

VX_API int32_t vxdbIsRecordSetOn(VXHANDLE Handle) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  return r ? r->set_flag : 0;
}
