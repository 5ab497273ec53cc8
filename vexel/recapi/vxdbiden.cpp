// Identity fields: the one field per table whose values the engine gives
// added records, declared before a create and asked about on an open
// table.
#include "internal/vxlocal.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxdbfiel.h"
#include "vexel/vxdbtdef.h"
#include "vexel/vxdbval.h"
#include "vexel/vxext.h"

namespace {

pVXDBTABLE table_of(VXHANDLE h) { return static_cast<pVXDBTABLE>(_vxdbSelectHandle(h, VXDB_TABLE_HANDLE)); }

VXDBRET fail(pVXDBTABLE t, VXDBRET r) {
  (void)vxdbSetError(t, r);
  return r;
}

// The open table whose identity is asked, null (with its error kept)
// otherwise.
pVXDBTABLE open_table(VXHANDLE h) {
  pVXDBTABLE t = table_of(h);
  if (!t) return nullptr;
  if (!t->is_active) return fail(t, VXDBRET_NOTACTIVE), nullptr;
  return t;
}

}  // namespace

extern "C" {

VX_API VXDBRET vxdbSetIdentityField(VXHANDLE Handle, const char *FieldName, int64_t seed, int64_t increment) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return VXDBRET_NOTTABLE;
  if (t->identity_fld) return fail(t, VXDBRET_IDENTITYDEFINED);
  if (!FieldName) return fail(t, VXDBRET_NULARG);
  auto *f = static_cast<pVXDBFIELD>(vxdbGetFieldByName(t, FieldName));
  if (!f) return fail(t, VXDBRET_NOSUCHFIELD);
  char *name = _vxdb_strdup(FieldName);
  if (!name) return fail(t, VXDBRET_NOMEMORY);
  if (t->state != VXSTATE_ALTERTABLE) f->flags |= VXDBFIELD_IDENTITY;
  t->identity_fld = name;
  t->identity_seed = seed;
  t->identity_incr = increment;
  return fail(t, VXDBRET_OK);
}

VX_API const char *vxdbGetIdentityField(VXHANDLE Handle) {
  pVXDBTABLE t = open_table(Handle);
  if (!t) return nullptr;
  (void)fail(t, VXDBRET_OK);
  return t->identity_fld;
}

VX_API const char *vxdbGetIdentityFieldDetails(VXHANDLE Handle, int64_t *seed, int64_t *increment) {
  pVXDBTABLE t = open_table(Handle);
  if (!t) return nullptr;
  if (seed) *seed = t->identity_seed;
  if (increment) *increment = t->identity_incr;
  (void)fail(t, VXDBRET_OK);
  return t->identity_fld;
}

// The engine keeps the next value; the last one given is one increment
// below it.
VX_API VXDBRET vxdbGetLastIdentity(VXHANDLE Handle, int64_t *value) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return VXDBRET_NOTTABLE;
  if (!t->is_active) return fail(t, VXDBRET_NOTACTIVE);
  if (!t->identity_fld) return fail(t, VXDBRET_NOIDENTITYDEFINED);
  if (!value) return fail(t, VXDBRET_NULARG);
  int64_t next = 0;
  VXDBRET r = getIDfield(t->datno, 2, &next);
  if (r != VXDBRET_OK) return fail(t, r);
  *value = next - t->identity_incr;
  return fail(t, VXDBRET_OK);
}

}  // extern "C"
