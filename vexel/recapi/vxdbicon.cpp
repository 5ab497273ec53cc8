// The record side of a table's pool of ISAM contexts: each record handle
// owns a slot whose engine context keeps the record's own position, and
// the slot is made current before the record works.
#include <cstring>

#include "internal/vxlocal.h"
#include "vexel/recapi/vxdbhndl.h"

namespace {

constexpr int32_t kPoolStep = 32;

pVXDBTABLE table_of(VXHANDLE h) {
  return static_cast<pVXDBTABLE>(_vxdbSelectHandle(h, VXDB_TABLE_HANDLE));
}

VXDBRET fail(VXHANDLE h, VXDBRET code) {
  (void)vxdbSetError(h, code);
  return code;
}

// A new engine context on the data file, made current, with its filter
// cleared: the filter belongs to the context current when it is set, so
// clearing it before the switch would take the filter of another record.
// The engine's 979 (no filter to clear) counts as success.
VXDBRET open_context(pVXDBTABLE t, int32_t *ctx) {
  int32_t c = -1;
  VXDBRET e = _vxdbOPNICON(t->datno, &c);
  if (e) return e;
  e = _vxdbCHGICON(c);
  if (!e) e = _vxdbSETFLTR(t->datno, "");
  if (e && e != 979) {
    (void)_vxdbCLSICON(c);
    return e;
  }
  *ctx = c;
  return VXDBRET_OK;
}

// The pool of the table Handle leads to, with its error stored; null when
// there is none.
pVXDBICON pool_of(VXHANDLE Handle, pVXDBTABLE *pt, VXDBRET *err) {
  pVXDBTABLE t = table_of(Handle);
  *pt = t;
  if (!t) {
    *err = fail(Handle, VXDBRET_NOTTABLE);
    return nullptr;
  }
  if (!t->context) {
    *err = fail(Handle, VXDBRET_NOTACTIVE);
    return nullptr;
  }
  return t->context;
}

}  // namespace

extern "C" {

VXDBRET _vxdbIconAdd(VXHANDLE Handle, int32_t *pIcon) {
  pVXDBTABLE t;
  VXDBRET err = VXDBRET_OK;
  pVXDBICON pool = pool_of(Handle, &t, &err);
  if (!pool) return err;
  if (!pIcon) return fail(Handle, VXDBRET_NULARG);
  if (pool->count >= pool->size) {
    auto *grown = static_cast<pVXDBICTX>(
        _vxdb_alloc(static_cast<int32_t>(sizeof(VXDBICTX)), pool->size + kPoolStep));
    if (!grown) return fail(Handle, VXDBRET_NOMEMORY);
    std::memcpy(grown, pool->list, sizeof(VXDBICTX) * static_cast<size_t>(pool->size));
    for (int32_t i = pool->size; i < pool->size + kPoolStep; i++) grown[i].ctx = -1;
    _vxdb_free(pool->list);
    pool->list = grown;
    pool->size += kPoolStep;
  }
  int32_t ctx = -1;
  VXDBRET e = open_context(t, &ctx);
  if (e) return fail(Handle, e);
  // The new context becomes the engine's current one with its slot.
  if ((e = _vxdbCHGICON(ctx))) {
    (void)_vxdbCLSICON(ctx);
    return fail(Handle, e);
  }
  for (int32_t i = 0; i < pool->size; i++) {
    if (pool->list[i].count <= 0) {
      pool->list[i].ctx = ctx;
      pool->list[i].count++;
      pool->current = i;
      pool->count++;
      *pIcon = i;
      return VXDBRET_OK;
    }
  }
  (void)_vxdbCLSICON(ctx);
  return fail(Handle, VXDBRET_INTERNAL);
}

VXDBRET _vxdbIconSwitch(VXHANDLE Handle, int32_t *pIcon) {
  pVXDBTABLE t;
  VXDBRET err = VXDBRET_OK;
  pVXDBICON pool = pool_of(Handle, &t, &err);
  if (!pool) return err;
  if (!pIcon) return fail(Handle, VXDBRET_NULARG);
  if (*pIcon < 0) return _vxdbIconAdd(Handle, pIcon);
  if (*pIcon >= pool->size) return fail(Handle, VXDBRET_INVICON);
  VXDBICTX &slot = pool->list[*pIcon];
  if (slot.ctx >= 0) {
    VXDBRET e = _vxdbCHGICON(slot.ctx);
    if (e) return fail(Handle, e);
  } else {
    // Reset with the table's close: the record keeps its slot and gets a
    // fresh context in it.
    int32_t ctx = -1;
    VXDBRET e = open_context(t, &ctx);
    if (!e && (e = _vxdbCHGICON(ctx))) (void)_vxdbCLSICON(ctx);
    if (e) return fail(Handle, e);
    slot.ctx = ctx;
  }
  pool->current = *pIcon;
  return VXDBRET_OK;
}

VXDBRET _vxdbIconAttach(VXHANDLE Handle, int32_t Icon) {
  pVXDBTABLE t;
  VXDBRET err = VXDBRET_OK;
  pVXDBICON pool = pool_of(Handle, &t, &err);
  if (!pool) return err;
  if (Icon < 0 || Icon >= pool->size) return fail(Handle, VXDBRET_INVICON);
  pool->list[Icon].count++;
  return VXDBRET_OK;
}

VXDBRET _vxdbIconRelease(VXHANDLE Handle, int32_t Icon) {
  pVXDBTABLE t;
  VXDBRET err = VXDBRET_OK;
  pVXDBICON pool = pool_of(Handle, &t, &err);
  if (!pool) return err;
  if (Icon < 0 || Icon >= pool->size) return fail(Handle, VXDBRET_INVICON);
  VXDBICTX &slot = pool->list[Icon];
  slot.count--;
  if (slot.count > 0) return VXDBRET_OK;
  if (slot.count < 0) slot.count = 0;
  if (slot.ctx >= 0) {
    VXDBRET e = _vxdbCLSICON(slot.ctx);
    if (e) return fail(Handle, e);
  }
  slot.ctx = -1;
  if (pool->count > 0) pool->count--;
  return VXDBRET_OK;
}

VXDBRET _vxdbIconReset(VXHANDLE Handle) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return fail(Handle, VXDBRET_NOTTABLE);
  pVXDBICON pool = t->context;
  if (!pool) return VXDBRET_OK;
  VXDBRET last = VXDBRET_OK;
  for (int32_t i = 0; i < pool->size; i++) {
    if (pool->list[i].count > 0 && pool->list[i].ctx >= 0) {
      VXDBRET e = _vxdbCLSICON(pool->list[i].ctx);
      if (e) last = e;
    }
    pool->list[i].ctx = -1;
  }
  pool->count = 0;
  pool->current = 0;
  return last;
}

}  // extern "C"
