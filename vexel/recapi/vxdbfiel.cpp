// Record-API fields: the field types with their widths and length limits,
// adding, inserting, finding, moving and deleting fields (regular and
// virtual), their properties with the status bits the alter reads, and
// default values with their conversion into a field's stored form.
#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "internal/vxlocal.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxdbdate.h"
#include "vexel/vxdbfiel.h"
#include "vexel/vxdbindx.h"

// Keeps a table's field descriptors in two lists, regular and virtual, addressed by one running
// index in which the virtual fields follow the regular ones. An added field passes the checks in
// add_field before new_field builds its block and a list takes it over. Property setters change
// the block in place and set bits in flags; deletion frees a field that still carries
// VXDBFIELD_NEW and merely flags any other. A default is held as a kind in defflag, plus text for
// a literal, and becomes bytes only when asked for, while the table's defcount follows how many
// defaults are set. Virtual fields need the table's clear function to be in place first.
static_assert(offsetof(VXDBFIELD, handle_id) == 0, "the kind leads every handle block");
static_assert(offsetof(VXDBFIELD, pTable) < offsetof(VXDBFIELD, name) &&
                  offsetof(VXDBFIELD, dodaptr) < offsetof(VXDBFIELD, ftype) &&
                  offsetof(VXDBFIELD, flags) < offsetof(VXDBFIELD, fldno) &&
                  offsetof(VXDBFIELD, fprec) < offsetof(VXDBFIELD, fscale) &&
                  offsetof(VXDBFIELD, defflag) < offsetof(VXDBFIELD, defdate) &&
                  offsetof(VXDBFIELD, callback) < offsetof(VXDBFIELD, virt_info) &&
                  offsetof(VXDBFIELD, autosystime) < offsetof(VXDBFIELD, attributes),
              "the field's members keep their order");

namespace {

constexpr int32_t kMaxLength = 65535;

// Width (0: the caller's length is kept), length limits, numeric.
struct TypeInfo {
  int32_t type, width, minlen, maxlen;
  bool numeric;
};
// A nonzero width overrides whatever length the caller gives: VX_INT4 with length 10 is stored as
// 4, while VX_STRING with length 10 stays 10. VX_FPSTRING and VX_PSTRING stop at 255, the largest
// count their one-byte prefix can hold.
constexpr TypeInfo kTypes[] = {
    {VX_BOOL, 1, 0, kMaxLength, false},     {VX_CHAR, 1, 0, kMaxLength, true},
    {VX_CHARU, 1, 0, kMaxLength, true},     {VX_INT2, 2, 0, kMaxLength, true},
    {VX_INT2U, 2, 0, kMaxLength, true},     {VX_INT4, 4, 0, kMaxLength, true},
    {VX_INT4U, 4, 0, kMaxLength, true},     {VX_MONEY, 4, 0, kMaxLength, true},
    {VX_DATE, 4, 0, kMaxLength, true},      {VX_TIME, 4, 0, kMaxLength, true},
    {VX_SFLOAT, 4, 0, kMaxLength, true},    {VX_DFLOAT, 8, 0, kMaxLength, true},
    {VX_NUMBER, 20, 0, kMaxLength, true},   {VX_EFLOAT, 0, 0, kMaxLength, true},
    {VX_TIMES, 8, 0, kMaxLength, true},     {VX_ARRAY, 0, 0, kMaxLength, false},
    {VX_CURRENCY, 8, 0, kMaxLength, true},  {VX_FSTRING, 0, 1, kMaxLength, false},
    {VX_STRING, 0, 0, kMaxLength, false},   {VX_FPSTRING, 0, 1, 255, false},
    {VX_PSTRING, 0, 0, 255, false},         {VX_F2STRING, 0, 2, kMaxLength, false},
    {VX_2STRING, 0, 0, kMaxLength, false},  {VX_F4STRING, 0, 4, kMaxLength, false},
    {VX_4STRING, 0, 0, kMaxLength, false},  {VX_INT8, 8, 0, kMaxLength, true},
    {VX_INT8U, 8, 0, kMaxLength, true},     {VX_TIMES_MS, 8, 0, kMaxLength, true},
    {VX_TIME_MS, 4, 0, kMaxLength, true},   {VX_JSON, 0, 0, kMaxLength, false},
};

// Linear search by type code. Null means the code has no row, and callers must handle that:
// check_length then falls back to the general limits and _vxdbFixFieldLength keeps the given
// length.
const TypeInfo *type_info(VXDBTYPE type) {
  for (const TypeInfo &t : kTypes)
    if (t.type == type) return &t;
  return nullptr;
}

// Below the type's minimum (or negative): VXDBRET_ARGSMALL; above its
// maximum VXDBRET_TOOBIG. Unknown codes and type 0 take 0 to 65535.
VXDBRET check_length(VXDBTYPE type, int32_t len) {
  const TypeInfo *ti = type_info(type);
  int32_t lo = ti ? ti->minlen : 0, hi = ti ? ti->maxlen : kMaxLength;
  if (len < lo) return VXDBRET_ARGSMALL;
  if (len > hi) return VXDBRET_TOOBIG;
  return VXDBRET_OK;
}

// Callers test the result for null and report VXDBRET_NOTTABLE themselves; vxdbAllocField is the
// exception and goes on without a table.
pVXDBTABLE table_of(VXHANDLE h) {
  return static_cast<pVXDBTABLE>(_vxdbSelectHandle(h, VXDB_TABLE_HANDLE));
}
pVXDBFIELD field_of(VXHANDLE h) {
  return static_cast<pVXDBFIELD>(_vxdbSelectHandle(h, VXDB_FIELD_HANDLE));
}

// Records the code on the handle and hands the same code back, so an error exit fits in one return
// statement.
VXDBRET fail(VXHANDLE h, VXDBRET code) {
  (void)vxdbSetError(h, code);
  return code;
}

// The counterpart of fail for functions that return a pointer. T cannot be deduced from the
// arguments, so callers name it: void for handles, const char for texts.
template <typename T>
T *fail_null(VXHANDLE h, VXDBRET code) {
  (void)vxdbSetError(h, code);
  return nullptr;
}

// An attribute's value is released here for the string encoding type, the one type this code
// creates; a new attribute type with an owned value has to be added to the test. The list itself
// goes last, since the loop still reads from it.
void free_attributes(pVXDBFIELD f) {
  for (int32_t i = 0; i < _vxdbListCount(f->attributes); i++) {
    auto *a = static_cast<pVXDBFIELDATTR>(_vxdbListItem(f->attributes, i));
    if (a->type == VXDB_FIELD_ATTRIB_STR_ENCODING) _vxdb_free(a->value);
    _vxdb_free(a);
  }
  f->attributes = _vxdbListFree(f->attributes);
}

// Releases the block and what it owns, but unlinks nothing: the caller must take the field out of
// its table's list or clear that list afterwards. pSegments is freed as a list only; the segments
// in it are not touched. Also used on a half-built field from new_field.
void free_field(pVXDBFIELD f) {
  if (!f) return;
  _vxdb_free(f->name);
  _vxdb_free(f->defvalue);
  _vxdbListFree(f->pSegments);
  free_attributes(f);
  _vxdb_free(f);
}

// Builds a field that belongs to no list yet; t may be null for a detached one. Returns null when
// memory runs out, with nothing left allocated.
pVXDBFIELD new_field(pVXDBTABLE t, const char *name, VXDBTYPE type, int32_t len) {
  // The rest relies on this block arriving zeroed: defvalue, attributes, defflag and the callbacks
  // are not set below, yet free_field and the getters read them.
  auto *f = static_cast<pVXDBFIELD>(_vxdb_alloc(static_cast<int32_t>(sizeof(VXDBFIELD)), 1));
  if (!f) return nullptr;
  f->handle_id = VXDB_FIELD_HANDLE;
  f->pTable = t;
  f->name = _vxdb_strdup(name ? name : "");
  f->pSegments = _vxdbListAlloc();
  if (!f->name || !f->pSegments) {
    free_field(f);
    return nullptr;
  }
  f->ftype = type;
  // The length is stored after width fixing, so a fixed-width type gets its true size even if the
  // caller passed 0.
  f->flen = _vxdbFixFieldLength(type, len);
  // Marks the field as not yet part of a stored table. delete_field depends on this bit to decide
  // between freeing the field and only flagging it.
  f->flags = VXDBFIELD_NEW;
  f->fldno = -1;
  f->defdate = VXDATE_MDCY;
  f->deftime = VXTIME_HMS;
  f->binflag = VXDB_BINARY_FIXED;
  // Must be computed from the stored name and redone whenever the name changes, because find_field
  // rejects a field on a hash mismatch before it looks at the name.
  f->namehash = _vxdbFieldNameHash(f->name);
  return f;
}

// A field of the table (regular first, then virtual) with this name,
// compared without case; skip is left out of the search.
pVXDBFIELD find_field(pVXDBTABLE t, const char *name, const pVXDBFIELD skip) {
  uint32_t hash = _vxdbFieldNameHash(name);
  pVXDBLIST lists[] = {t->fields, t->vfields};
  for (pVXDBLIST l : lists)
    for (int32_t i = 0; i < _vxdbListCount(l); i++) {
      auto *f = static_cast<pVXDBFIELD>(_vxdbListItem(l, i));
      if (f == skip) continue;
      // The hash folds case, so names equal without case share it and a mismatch rules the field
      // out cheaply. A match proves nothing, as different names can collide, so the names are
      // still compared. A stored hash of 0 counts as unknown and leaves the decision to the
      // comparison.
      if ((f->namehash == 0 || f->namehash == hash) && strcasecmp(f->name, name) == 0) return f;
    }
  return nullptr;
}

// The checks of every add, in their order, then the new field linked at
// pos (-1: appended). Null with *err set on failure.
pVXDBFIELD add_field(pVXDBTABLE t, pVXDBLIST list, int32_t pos, const char *name, VXDBTYPE type,
                     int32_t len, VXDBRET *err) {
  // The comma form stores the code in *err and then yields null as the return value; the exits
  // below use it too.
  if (!name) return *err = VXDBRET_NULARG, nullptr;
  // With fldCheck off, reserved and duplicate names are accepted; the length check further down
  // applies either way. The duplicate search covers both lists, so a virtual field cannot take a
  // regular field's name, nor the reverse.
  if (t->fldCheck) {
    if (_vxdbIsReservedName(name)) return *err = VXDBRET_RESERVEDNAME, nullptr;
    if (find_field(t, name, nullptr)) return *err = VXDBRET_FIELDEXIST, nullptr;
  }
  if ((*err = check_length(type, len)) != VXDBRET_OK) return nullptr;
  pVXDBFIELD f = new_field(t, name, type, len);
  if (!f) return *err = VXDBRET_NOMEMORY, nullptr;
  VXDBRET r = pos < 0 ? _vxdbListAdd(list, f) : _vxdbListInsert(list, pos, f);
  // The list did not take the field, so it is still owned here and has to be freed.
  if (r) {
    free_field(f);
    return *err = VXDBRET_NOMEMORY, nullptr;
  }
  return f;
}

// Shared end of the add and insert calls for regular fields. Errors are recorded on the table
// handle, as there is no field to hold them.
VXHANDLE add_at(VXHANDLE table, int32_t pos, const char *name, VXDBTYPE type, int32_t len) {
  pVXDBTABLE t = table_of(table);
  if (!t) return fail_null<void>(table, VXDBRET_NOTTABLE);
  VXDBRET err = VXDBRET_OK;
  pVXDBFIELD f = add_field(t, t->fields, pos, name, type, len, &err);
  if (!f) (void)fail(table, err);
  return f;
}

bool is_string_encoded_type(VXDBTYPE type) {
  return type == VX_FSTRING || type == VX_STRING || type == VX_F2STRING ||
         type == VX_2STRING || type == VX_F4STRING || type == VX_4STRING;
}

// The length prefix of a type: 1, 2, 4 or 0 for none.
int32_t prefix_of(VXDBTYPE type) {
  switch (type) {
    case VX_FPSTRING: case VX_PSTRING: return 1;
    case VX_F2STRING: case VX_2STRING: return 2;
    case VX_F4STRING: case VX_4STRING: case VX_JSON: return 4;
    default: return 0;
  }
}

}  // namespace

VX_API int32_t _vxdbFixFieldLength(VXDBTYPE ftype, int32_t flen) {
  const TypeInfo *ti = type_info(ftype);
  // Width 0 and an unknown type both keep flen as given.
  return ti && ti->width ? ti->width : flen;
}

// The sum of position times upper-case code; a name whose sum is 0 (one
// character) takes its first upper-case code plus one.
VX_API uint32_t _vxdbFieldNameHash(const char *name) {
  // Only a null or empty name gives 0, the value find_field reads as unknown. Positions start at
  // 0, so the first character adds nothing: "ID" is 0*73 + 1*68 = 68, and "id" gives the same. A
  // lone "A" sums to 0 and becomes 65 + 1 = 66, which "AB" also has (0*65 + 1*66).
  if (!name || !*name) return 0;
  uint32_t sum = 0;
  for (size_t i = 0; name[i]; i++)
    sum += static_cast<uint32_t>(static_cast<uint16_t>(i)) *
           static_cast<uint32_t>(std::toupper(static_cast<unsigned char>(name[i])));
  return sum ? sum : static_cast<uint32_t>(std::toupper(static_cast<unsigned char>(name[0]))) + 1;
}

pVXDBFIELD _vxdbFindField(pVXDBTABLE t, const char *name) {
  return t && name ? find_field(t, name, nullptr) : nullptr;
}

// Regular fields are freed, virtual ones first given to the table's
// clear function; the lists are left empty.
void _vxdbFreeFieldList(pVXDBTABLE t) {
  if (!t) return;
  for (int32_t i = 0; i < _vxdbListCount(t->fields); i++)
    free_field(static_cast<pVXDBFIELD>(_vxdbListItem(t->fields, i)));
  (void)_vxdbListClear(t->fields);
  for (int32_t i = 0; i < _vxdbListCount(t->vfields); i++) {
    auto *f = static_cast<pVXDBFIELD>(_vxdbListItem(t->vfields, i));
    // The clear function must run before the block is freed, since it receives the field and may
    // need its virt_info.
    if (t->vclear) t->vclear(f);
    free_field(f);
  }
  (void)_vxdbListClear(t->vfields);
}

VX_API VXHANDLE vxdbAddField(VXHANDLE table, const char *FieldName, VXDBTYPE FieldType,
                             int32_t FieldLength) {
  return add_at(table, -1, FieldName, FieldType, FieldLength);
}

VX_API VXHANDLE vxdbInsField(VXHANDLE table, int32_t Index, const char *FieldName,
                             VXDBTYPE FieldType, int32_t FieldLength) {
  pVXDBTABLE t = table_of(table);
  if (!t) return fail_null<void>(table, VXDBRET_NOTTABLE);
  // The index must name an existing field, which the new one is placed before. Index equal to the
  // count is refused, so appending goes through vxdbAddField, as does the first field of an empty
  // table.
  if (Index < 0 || Index >= _vxdbListCount(t->fields))
    return fail_null<void>(table, VXDBRET_INDEXRANGE);
  return add_at(table, Index, FieldName, FieldType, FieldLength);
}

VX_API VXHANDLE vxdbInsFieldByName(VXHANDLE table, const char *FieldIndex, const char *FieldName,
                                   VXDBTYPE FieldType, int32_t FieldLength) {
  pVXDBTABLE t = table_of(table);
  if (!t) return fail_null<void>(table, VXDBRET_NOTTABLE);
  if (!FieldIndex) return fail_null<void>(table, VXDBRET_NULARG);
  pVXDBFIELD before = find_field(t, FieldIndex, nullptr);
  // find_field also searches the virtual fields, but the position is looked up among the regular
  // ones only. Naming a virtual field therefore ends in VXDBRET_NOSUCHFIELD, as does an unknown
  // name.
  int32_t pos = before ? _vxdbListIndexOf(t->fields, before) : -1;
  if (pos < 0) return fail_null<void>(table, VXDBRET_NOSUCHFIELD);
  return add_at(table, pos, FieldName, FieldType, FieldLength);
}

// Makes a field outside any list: no reserved-name, duplicate or length check runs, and the table
// does not free it. The caller releases it with vxdbFreeField.
VX_API VXHANDLE vxdbAllocField(VXHANDLE table, const char *FieldName, VXDBTYPE FieldType,
                               int32_t FieldLength) {
  pVXDBTABLE t = table_of(table);
  pVXDBFIELD f = new_field(t, FieldName, FieldType, FieldLength);
  if (!f) (void)fail(table, VXDBRET_NOMEMORY);
  return f;
}

// Meant for detached fields: it frees the block without removing it from a table's list, so a
// field that is still linked would leave a dangling entry there.
VX_API VXDBRET vxdbFreeField(VXHANDLE field) {
  if (!field) return VXDBRET_NOTFIELD;
  uint16_t kind;
  // The kind is the first member of every handle block, as the assertion at the top holds it to,
  // so two bytes are enough to tell a field from another handle.
  std::memcpy(&kind, field, sizeof kind);
  if (kind != VXDB_FIELD_HANDLE) return VXDBRET_NOTFIELD;
  free_field(static_cast<pVXDBFIELD>(field));
  return VXDBRET_OK;
}

VX_API VXHANDLE vxdbGetField(VXHANDLE table, int32_t Index) {
  pVXDBTABLE t = table_of(table);
  if (!t) return fail_null<void>(table, VXDBRET_NOTTABLE);
  int32_t n = _vxdbListCount(t->fields);
  if (Index < 0 || Index >= n + _vxdbListCount(t->vfields))
    return fail_null<void>(table, VXDBRET_INDEXRANGE);
  // With 3 regular and 2 virtual fields, index 2 is the last regular field and index 4 is virtual
  // field 4 - 3 = 1; index 5 was refused above.
  return Index < n ? _vxdbListItem(t->fields, Index) : _vxdbListItem(t->vfields, Index - n);
}

VX_API VXHANDLE vxdbGetFieldByName(VXHANDLE table, const char *FieldName) {
  pVXDBTABLE t = table_of(table);
  if (!t) return fail_null<void>(table, VXDBRET_NOTTABLE);
  if (!FieldName) return fail_null<void>(table, VXDBRET_NULARG);
  pVXDBFIELD f = find_field(t, FieldName, nullptr);
  if (!f) (void)fail(table, VXDBRET_NOSUCHFIELD);
  return f;
}

// The inverse of vxdbGetField: the position is searched for on each call, not stored, so it
// follows moves, inserts and deletions. A detached field gives -1.
VX_API int32_t vxdbGetFieldNbr(VXHANDLE field) {
  pVXDBFIELD f = field_of(field);
  if (!f || !f->pTable) return -1;
  int32_t i = _vxdbListIndexOf(f->pTable->fields, f);
  if (i >= 0) return i;
  i = _vxdbListIndexOf(f->pTable->vfields, f);
  return i >= 0 ? _vxdbListCount(f->pTable->fields) + i : -1;
}

VX_API int32_t vxdbGetFieldNumber(VXHANDLE table, const char *FieldName) {
  VXHANDLE f = vxdbGetFieldByName(table, FieldName);
  return f ? vxdbGetFieldNbr(f) : -1;
}

// Works on regular fields only; a virtual field is not in t->fields and gives VXDBRET_NOSUCHFIELD.
// Moving a field to where it already stands succeeds without setting the moved bit, so no change
// is reported for it.
VX_API VXDBRET vxdbMoveField(VXHANDLE field, int32_t newIndex) {
  pVXDBFIELD f = field_of(field);
  if (!f) return fail(field, VXDBRET_NOTFIELD);
  pVXDBTABLE t = f->pTable;
  if (!t) return fail(field, VXDBRET_NOTTABLE);
  int32_t cur = _vxdbListIndexOf(t->fields, f);
  if (cur < 0) return fail(field, VXDBRET_NOSUCHFIELD);
  if (cur == newIndex) return VXDBRET_OK;
  VXDBRET r = _vxdbListMove(t->fields, cur, newIndex);
  if (r) return fail(field, r);
  f->flags |= VXDBFIELD_MOVED;
  return VXDBRET_OK;
}

// Common part of both delete calls, which have already resolved Index within the regular fields.
static VXDBRET delete_field(VXHANDLE table, pVXDBTABLE t, int32_t Index) {
  auto *f = static_cast<pVXDBFIELD>(_vxdbListItem(t->fields, Index));
  if (!f) return fail(table, VXDBRET_INDEXRANGE);
  // The segments on the field go first; one that cannot be deleted ends
  // this step, not the deletion.
  while (_vxdbListCount(f->pSegments) > 0) {
    // The loop takes segments from the end and relies on vxdbDelSegmentEx removing each from this
    // list. Comparing the count before and after guarantees an end: if a call reports success but
    // the list has not shrunk, the loop stops.
    int32_t before = _vxdbListCount(f->pSegments);
    VXHANDLE seg = _vxdbListItem(f->pSegments, before - 1);
    if (vxdbDelSegmentEx(seg) != VXDBRET_OK || _vxdbListCount(f->pSegments) >= before) break;
  }
  // The table keeps the identity column by name, so its name, seed and increment are reset
  // together when that field is deleted. The comparison is case-sensitive, unlike the field
  // lookup.
  if (t->identity_fld && std::strcmp(t->identity_fld, f->name) == 0) {
    t->identity_fld = static_cast<char *>(_vxdb_free(t->identity_fld));
    t->identity_seed = t->identity_incr = 0;
  }
  // A new field can vanish at once. Any other stays in the list with its index and only gets the
  // deleted bit, so the numbers of the fields after it do not shift.
  if (f->flags & VXDBFIELD_NEW) {
    // Segments left on a field that goes must not point at it.
    for (int32_t i = 0; i < _vxdbListCount(f->pSegments); i++)
      static_cast<pVXDBISEG>(_vxdbListItem(f->pSegments, i))->field = nullptr;
    (void)_vxdbListDelete(t->fields, Index);
    // Read before the block is freed. The field leaves the table here, so a default it had must no
    // longer be counted.
    if (f->defflag != VXDEF_NODFLT && t->defcount > 0) t->defcount--;
    free_field(f);
  } else {
    f->flags |= VXDBFIELD_DELETED;
  }
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbDelField(VXHANDLE table, int32_t Index) {
  pVXDBTABLE t = table_of(table);
  if (!t) return fail(table, VXDBRET_NOTTABLE);
  if (Index < 0 || Index >= _vxdbListCount(t->fields)) return fail(table, VXDBRET_INDEXRANGE);
  return delete_field(table, t, Index);
}

VX_API VXDBRET vxdbDelFieldByName(VXHANDLE table, const char *FieldName) {
  pVXDBTABLE t = table_of(table);
  if (!t) return fail(table, VXDBRET_NOTTABLE);
  if (!FieldName) return fail(table, VXDBRET_NULARG);
  pVXDBFIELD f = find_field(t, FieldName, nullptr);
  // As in vxdbInsFieldByName, a virtual field's name is found but has no position among the
  // regular fields, so it cannot be deleted this way.
  int32_t i = f ? _vxdbListIndexOf(t->fields, f) : -1;
  if (i < 0) return fail(table, VXDBRET_NOSUCHFIELD);
  return delete_field(table, t, i);
}

VX_API VXHANDLE vxdbAddVirtualField(VXHANDLE table, const char *FieldName, VXDBTYPE FieldType,
                                    int32_t FieldLength, void *VirtualInfo) {
  pVXDBTABLE t = table_of(table);
  if (!t) return fail_null<void>(table, VXDBRET_NOTTABLE);
  // Without a clear function nothing could release what VirtualInfo refers to when the field list
  // is freed, so the add is refused up front.
  if (!t->vclear) return fail_null<void>(table, VXDBRET_MISSINGVCLEAR);
  VXDBRET err = VXDBRET_OK;
  pVXDBFIELD f = add_field(t, t->vfields, -1, FieldName, FieldType, FieldLength, &err);
  if (!f) return fail_null<void>(table, err);
  f->virt_info = VirtualInfo;
  return f;
}

VX_API VXDBRET vxdbSetVirtualFieldClear(VXHANDLE table, vxdbVClearFunc vclear) {
  pVXDBTABLE t = table_of(table);
  if (!t) return fail(table, VXDBRET_NOTTABLE);
  // The clear function is fixed once virtual fields exist; otherwise fields added under one
  // function would be cleared by another.
  if (_vxdbListCount(t->vfields) > 0) return fail(table, VXDBRET_HASVFIELD);
  t->vclear = vclear;
  return VXDBRET_OK;
}

// Properties.
static VXDBTYPE type_of(pVXDBFIELD f) {
  if (f->callback[VXDB_FIELD_GET_TYPE]) {
    int32_t v = f->ftype, n = static_cast<int32_t>(sizeof v);
    if (f->callback[VXDB_FIELD_GET_TYPE](f, &v, &n, t_signed) == VXDBRET_OK) return v;
  }
  return f->ftype;
}

// The same scheme as type_of for the length; _vxdbGetPhysicalFieldLength bypasses it and reads
// flen.
static int32_t length_of(pVXDBFIELD f) {
  if (f->callback[VXDB_FIELD_GET_LENGTH]) {
    int32_t v = f->flen, n = static_cast<int32_t>(sizeof v);
    if (f->callback[VXDB_FIELD_GET_LENGTH](f, &v, &n, t_signed) == VXDBRET_OK) return v;
  }
  return f->flen;
}

// Each output pointer may be null if that value is not wanted. The name is the field's own string,
// not a copy, and ends with a rename or with the field.
VX_API VXDBRET vxdbGetFieldProperties(VXHANDLE field, const char **name, VXDBTYPE *type,
                                      int32_t *length) {
  pVXDBFIELD f = field_of(field);
  if (!f) return fail(field, VXDBRET_NOTFIELD);
  if (name) *name = f->name;
  if (type) *type = type_of(f);
  if (length) *length = length_of(f);
  return VXDBRET_OK;
}

// Generates a getter that yields expr for a valid field, with f in scope, or records
// VXDBRET_NOTFIELD and yields none. Where none is also a valid result, such as 0 for the status,
// the recorded error tells them apart.
#define FIELD_GETTER(type, name, none, expr) \
  VX_API type name(VXHANDLE field) {         \
    pVXDBFIELD f = field_of(field);          \
    if (!f) {                                \
      (void)fail(field, VXDBRET_NOTFIELD);   \
      return none;                           \
    }                                        \
    return expr;                             \
  }
FIELD_GETTER(VXDBTYPE, vxdbGetFieldType, 0, type_of(f))
FIELD_GETTER(int32_t, vxdbGetFieldLength, -1, length_of(f))
FIELD_GETTER(const char *, vxdbGetFieldName, nullptr, f->name)
FIELD_GETTER(int32_t, _vxdbGetPhysicalFieldLength, -1, f->flen)

// The schema entry of regular field field_no of the record's table (its
// place in the table's schema, which may hold hidden fields before it)
// and the entry's type; -1 without a schema or such a field.
VX_API int32_t _vxdbGetDodaFieldInfo(VXHANDLE record, int32_t field_no, int32_t *ftype) {
  pVXDBTABLE t = static_cast<pVXDBTABLE>(_vxdbSelectHandle(record, VXDB_TABLE_HANDLE));
  if (!t || !t->dodaptr || t->dodacount <= 0 || field_no < 0 || field_no >= _vxdbListCount(t->fields)) return -1;
  auto *f = static_cast<pVXDBFIELD>(_vxdbListItem(t->fields, field_no));
  // The entry pointer is checked to lie inside the table's schema array before the subtraction
  // below, which gives an index only for pointers into the same array. Pointing at entry 5 of 8
  // thus returns 5, even if the field is regular field 3.
  if (!f || !f->dodaptr || f->dodaptr < t->dodaptr || f->dodaptr >= t->dodaptr + t->dodacount) return -1;
  if (ftype) *ftype = f->dodaptr->ftype;
  return static_cast<int32_t>(f->dodaptr - t->dodaptr);
}
FIELD_GETTER(int32_t, vxdbGetFieldNullFlag, 0, f->nonull ? 1 : 0)
FIELD_GETTER(VXDB_BINARY_FLAG, vxdbGetFieldBinaryFlag, VXDB_BINARY_UNKNOWN, f->binflag)
FIELD_GETTER(uint32_t, vxdbGetFieldStatus, 0, f->flags)
FIELD_GETTER(VXDEF_TYPE, vxdbGetFieldDefaultValueType, VXDEF_NODFLT, f->defflag)
FIELD_GETTER(int32_t, vxdbIsFieldDefaultValueSet, 0, f->defflag != VXDEF_NODFLT)
FIELD_GETTER(VXDATE_TYPE, vxdbGetFieldDefaultDateType, VXDATE_MDCY, f->defdate)
FIELD_GETTER(VXTIME_TYPE, vxdbGetFieldDefaultTimeType, VXTIME_HMS, f->deftime)
#undef FIELD_GETTER

VX_API int32_t vxdbGetFieldPrecision(VXHANDLE field) {
  pVXDBFIELD f = field_of(field);
  if (!f) return fail(field, VXDBRET_NOTFIELD), 0;
  // An explicit precision wins; 0 means none was set and a default by type applies. Types not
  // listed report their stored length, so a VX_INT4 field gives 4.
  if (f->fprec) return f->fprec;
  switch (f->ftype) {
    case VX_NUMBER: return 32;
    case VX_CURRENCY: return 19;
    case VX_MONEY: return 10;
    default: return f->flen;
  }
}

VX_API int32_t vxdbGetFieldScale(VXHANDLE field) {
  pVXDBFIELD f = field_of(field);
  if (!f) return fail(field, VXDBRET_NOTFIELD), 0;
  if (f->fscale > 0) return f->fscale;
  // Without a set scale, VX_MONEY reports 2 decimal places, VX_CURRENCY 4 and other types 0.
  return f->ftype == VX_MONEY ? 2 : f->ftype == VX_CURRENCY ? 4 : 0;
}

VX_API int32_t vxdbIsFieldNumeric(VXHANDLE field) {
  pVXDBFIELD f = field_of(field);
  if (!f) return fail(field, VXDBRET_NOTFIELD), 0;
  // Tests the stored type, not one supplied by a callback, and an unknown type counts as not
  // numeric.
  const TypeInfo *ti = type_info(f->ftype);
  return ti && ti->numeric ? 1 : 0;
}

// The name part of the property setters; the code is not recorded.
static VXDBRET rename_field(pVXDBFIELD f, const char *name) {
  if (!name) return VXDBRET_NULARG;
  // A name that differs only in case counts as the same: the call succeeds, the stored spelling
  // stays and no bit is set.
  if (strcasecmp(f->name, name) == 0) return VXDBRET_OK;
  // The field itself is left out of the search. A detached field has no neighbours to clash with,
  // so the check is skipped for it.
  if (f->pTable && find_field(f->pTable, name, f)) return VXDBRET_FIELDEXIST;
  // The copy is made before the old name is freed, so running out of memory leaves the field as it
  // was, and name may even point at the field's current name.
  char *copy = _vxdb_strdup(name);
  if (!copy) return VXDBRET_NOMEMORY;
  _vxdb_free(f->name);
  f->name = copy;
  f->namehash = _vxdbFieldNameHash(copy);
  f->flags |= VXDBFIELD_NEWNAME;
  return VXDBRET_OK;
}

// The length against the limits of type (0: any up to 65535), fixed by
// its width; stored with the resized bit when it changes.
static VXDBRET resize_field(pVXDBFIELD f, VXDBTYPE type, int32_t len) {
  VXDBRET r = check_length(type, len);
  if (r) return r;
  // Example: type VX_INT4 with length 10 gives 4, so a field already 4 long is left alone and gets
  // no resized bit.
  int32_t fixed = type ? _vxdbFixFieldLength(type, len) : len;
  if (fixed != f->flen) {
    f->flen = fixed;
    f->flags |= VXDBFIELD_RESIZED;
  }
  return VXDBRET_OK;
}

// A null name and type 0 each leave that property alone. The length has no such value and is
// applied on every call, so a caller changing only the name must pass the current length.
VX_API VXDBRET vxdbSetFieldProperties(VXHANDLE field, const char *name, VXDBTYPE type,
                                      int32_t length) {
  pVXDBFIELD f = field_of(field);
  if (!f) return fail(field, VXDBRET_NOTFIELD);
  if (name) {
    VXDBRET r = rename_field(f, name);
    if (r) return fail(field, r);
  }
  if (type && type != f->ftype) {
    f->ftype = type;
    f->flags |= VXDBFIELD_RETYPED;
  }
  VXDBRET r = resize_field(f, type, length);
  return r ? fail(field, r) : VXDBRET_OK;
}

VX_API VXDBRET vxdbSetFieldName(VXHANDLE field, const char *name) {
  pVXDBFIELD f = field_of(field);
  if (!f) return VXDBRET_NOTFIELD;
  return rename_field(f, name);
}

VX_API VXDBRET vxdbSetFieldLength(VXHANDLE field, int32_t len) {
  pVXDBFIELD f = field_of(field);
  if (!f) return VXDBRET_NOTFIELD;
  return resize_field(f, f->ftype, len);
}

VX_API VXDBRET vxdbSetFieldType(VXHANDLE field, VXDBTYPE type) {
  pVXDBFIELD f = field_of(field);
  if (!f) return fail(field, VXDBRET_NOTFIELD);
  if (type == f->ftype) return VXDBRET_OK;
  f->ftype = type;
  f->flags |= VXDBFIELD_RETYPED;
  // The old length is carried into the new type unless that has a width. VX_INT4 to VX_INT8 turns
  // 4 into 8 and sets both bits; VX_INT4 to VX_DATE keeps 4 and sets only the retyped bit.
  int32_t width = _vxdbFixFieldLength(type, f->flen);
  if (width != f->flen) {
    f->flen = width;
    f->flags |= VXDBFIELD_RESIZED;
  }
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbSetFieldNullFlag(VXHANDLE field, int32_t flag) {
  pVXDBFIELD f = field_of(field);
  if (!f) return fail(field, VXDBRET_NOTFIELD);
  f->nonull = flag ? 1 : 0;
  f->flags |= VXDBFIELD_PROPERTIES;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbSetFieldPrecision(VXHANDLE field, int32_t fprec) {
  pVXDBFIELD f = field_of(field);
  if (!f) return fail(field, VXDBRET_NOTFIELD);
  if (fprec < 0) return fail(field, VXDBRET_UNDERFLOW);
  f->fprec = static_cast<uint16_t>(fprec);
  f->flags |= VXDBFIELD_PROPERTIES;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbSetFieldScale(VXHANDLE field, int32_t fscale) {
  pVXDBFIELD f = field_of(field);
  if (!f) return fail(field, VXDBRET_NOTFIELD);
  if (fscale < 0) return fail(field, VXDBRET_UNDERFLOW);
  f->fscale = static_cast<int16_t>(fscale);
  f->flags |= VXDBFIELD_PROPERTIES;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbSetFieldBinaryFlag(VXHANDLE field, VXDB_BINARY_FLAG flag) {
  pVXDBFIELD f = field_of(field);
  if (!f) return VXDBRET_NOTFIELD;
  // The cast makes a negative value very large, so one comparison covers both ends of the range.
  if (static_cast<uint32_t>(flag) > VXDB_FIELDFLAG_USER10) return VXDBRET_INVARG;
  if (flag != f->binflag) {
    f->binflag = flag;
    f->flags |= VXDBFIELD_PROPERTIES;
  }
  return VXDBRET_OK;
}

VX_API VXDB_BINARY_FLAG vxdbGetBinaryFlag(VXHANDLE table, int32_t fldno) {
  VXHANDLE f = vxdbGetField(table, fldno);
  return f ? vxdbGetFieldBinaryFlag(f) : VXDB_BINARY_UNKNOWN;
}

VX_API VXDBRET vxdbSetBinaryFlag(VXHANDLE table, int32_t fldno, VXDB_BINARY_FLAG flag) {
  VXHANDLE f = vxdbGetField(table, fldno);
  // A null field means vxdbGetField failed and recorded its reason on the table, which is returned
  // from there.
  return f ? vxdbSetFieldBinaryFlag(f, flag) : vxdbGetError(table);
}

VX_API VXDBRET vxdbSetFieldAutoSysTime(VXHANDLE field, int32_t create, int32_t update) {
  pVXDBFIELD f = field_of(field);
  if (!f) return fail(field, VXDBRET_NOTFIELD);
  // Bit 0 stands for create and bit 1 for update, so both together are 3; vxdbGetFieldAutoSysTime
  // unpacks them the same way.
  f->autosystime = static_cast<unsigned char>((create ? 1 : 0) | (update ? 2 : 0));
  // The change bit is left out only while the table is in the VXSTATE_ALTERTABLE state; the
  // setting itself is stored in either case.
  if (!f->pTable || f->pTable->state != VXSTATE_ALTERTABLE) f->flags |= VXDBFIELD_AUTOSYSTIME;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbGetFieldAutoSysTime(VXHANDLE field, int32_t *create, int32_t *update) {
  pVXDBFIELD f = field_of(field);
  if (!f) return fail(field, VXDBRET_NOTFIELD);
  if (create) *create = f->autosystime & 1;
  if (update) *update = (f->autosystime >> 1) & 1;
  return VXDBRET_OK;
}

// Searches from the end, so the newest encoding wins if there is more than one. An empty attribute
// list gives -1.
static int32_t last_encoding(pVXDBFIELD f) {
  for (int32_t i = _vxdbListCount(f->attributes) - 1; i >= 0; i--)
    if (static_cast<pVXDBFIELDATTR>(_vxdbListItem(f->attributes, i))->type ==
        VXDB_FIELD_ATTRIB_STR_ENCODING)
      return i;
  return -1;
}

// Unlinks the attribute before freeing it, so the list never holds a freed pointer.
static void drop_attribute(pVXDBFIELD f, int32_t i) {
  auto *a = static_cast<pVXDBFIELDATTR>(_vxdbListItem(f->attributes, i));
  (void)_vxdbListDelete(f->attributes, i);
  _vxdb_free(a->value);
  _vxdb_free(a);
}

// Sets the encoding, or removes it when encoding is null. Only string types without a one-byte
// prefix qualify, as listed in is_string_encoded_type; VX_JSON is not among them.
VX_API VXDBRET vxdbSetFieldStringEncoding(VXHANDLE field, const char *encoding) {
  pVXDBFIELD f = field_of(field);
  if (!f) return fail(field, VXDBRET_NOTFIELD);
  if (!is_string_encoded_type(f->ftype)) return fail(field, VXDBRET_INVTYPE);
  // The index is taken before the new attribute is added. It stays valid because the new one is
  // appended behind it, and the old one is dropped only after the add succeeded, so a failure
  // keeps the previous encoding.
  int32_t old = last_encoding(f);
  if (encoding) {
    if (!f->attributes && !(f->attributes = _vxdbListAlloc())) return fail(field, VXDBRET_NOMEMORY);
    auto *a = static_cast<pVXDBFIELDATTR>(_vxdb_alloc(static_cast<int32_t>(sizeof(VXDBFIELDATTR)), 1));
    char *copy = _vxdb_strdup(encoding);
    if (!a || !copy || _vxdbListAdd(f->attributes, a) != VXDBRET_OK) {
      _vxdb_free(a);
      _vxdb_free(copy);
      return fail(field, VXDBRET_NOMEMORY);
    }
    // The list already holds a at this point, and the type and value are filled in through the
    // same pointer.
    a->type = VXDB_FIELD_ATTRIB_STR_ENCODING;
    a->value = copy;
  }
  if (old >= 0) drop_attribute(f, old);
  f->flags |= VXDBFIELD_PROPERTIES;
  return VXDBRET_OK;
}

VX_API const char *vxdbGetFieldStringEncoding(VXHANDLE field) {
  pVXDBFIELD f = field_of(field);
  if (!f) return fail_null<const char>(field, VXDBRET_NOTFIELD);
  int32_t i = last_encoding(f);
  if (i < 0) return fail_null<const char>(field, VXDBRET_FIELDATTRNOTSET);
  return static_cast<const char *>(static_cast<pVXDBFIELDATTR>(_vxdbListItem(f->attributes, i))->value);
}

VX_API VXDBRET vxdbSetFieldCallback(VXHANDLE field, VXDB_FIELD_CALLBACK_TYPE kind,
                                    vxdbFldCallbackFunc function) {
  if (!field) return VXDBRET_INVHANDLE;
  uint16_t k;
  std::memcpy(&k, field, sizeof k);
  if (k != VXDB_FIELD_HANDLE) return VXDBRET_INVHANDLE;
  if (static_cast<uint32_t>(kind) > VXDB_FIELD_GNXSEG) return VXDBRET_INVCALLBACK;
  // A null function removes the callback, since type_of and length_of test the slot before calling
  // it. The range check above keeps kind inside the array.
  static_cast<pVXDBFIELD>(field)->callback[kind] = function;
  return VXDBRET_OK;
}

// Default values.
VX_API VXDBRET vxdbSetFieldDefaultValue(VXHANDLE field, const char *value, int32_t length) {
  pVXDBFIELD f = field_of(field);
  if (!f) return fail(field, VXDBRET_NOTFIELD);
  if (!f->pTable) return fail(field, VXDBRET_NOTTABLE);
  if (!value) return fail(field, VXDBRET_NULARG);
  if (length < 1) return fail(field, VXDBRET_INVARG);
  char *copy = _vxdb_stralloc(length);
  if (!copy) return fail(field, VXDBRET_NOMEMORY);
  std::memcpy(copy, value, static_cast<size_t>(length));
  // Freed only after the copy is complete, so value may be the pointer that
  // vxdbGetFieldDefaultValue returned for this same field.
  _vxdb_free(f->defvalue);
  f->defvalue = copy;
  f->deflength = length;
  // Counts the field once, when it goes from no default to having one; replacing a default leaves
  // defcount alone. The old defflag must be read before the next line overwrites it.
  if (f->defflag == VXDEF_NODFLT) f->pTable->defcount++;
  f->defflag = VXDEF_LITERAL;
  return VXDBRET_OK;
}

VX_API const char *vxdbGetFieldDefaultValue(VXHANDLE field, int32_t *length) {
  pVXDBFIELD f = field_of(field);
  if (!f) return fail_null<const char>(field, VXDBRET_NOTFIELD);
  // Having no default is not an error: null is returned, nothing is recorded and *length is not
  // written. The returned text belongs to the field and lasts until the default is replaced or
  // cleared.
  if (f->defflag == VXDEF_NODFLT) return nullptr;
  if (length) *length = f->deflength;
  return f->defvalue;
}

VX_API VXDBRET vxdbSetFieldDefaultValueType(VXHANDLE field, VXDEF_TYPE kind) {
  pVXDBFIELD f = field_of(field);
  if (!f) return fail(field, VXDBRET_NOTFIELD);
  // Removing a default is left to vxdbClearFieldDefaultValue, which also lowers defcount and
  // resets the date and time formats.
  if (kind == VXDEF_NODFLT) return fail(field, VXDBRET_INVARG);
  // Only a literal has text of its own; the other kinds get their value at conversion time, so
  // stored text is dropped.
  if (kind != VXDEF_LITERAL) {
    f->defvalue = static_cast<char *>(_vxdb_free(f->defvalue));
    f->deflength = 0;
  }
  if (f->defflag == VXDEF_NODFLT && f->pTable) f->pTable->defcount++;
  f->defflag = kind;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbSetFieldDefaultDateTimeType(VXHANDLE field, VXDATE_TYPE dateType,
                                               VXTIME_TYPE timeType) {
  pVXDBFIELD f = field_of(field);
  if (!f) return fail(field, VXDBRET_NOTFIELD);
  f->defdate = dateType;
  f->deftime = timeType;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbClearFieldDefaultValue(VXHANDLE field) {
  pVXDBFIELD f = field_of(field);
  if (!f) return fail(field, VXDBRET_NOTFIELD);
  // Must come before defflag is reset below, as that flag tells whether this field was counted.
  // Clearing a field twice therefore lowers the count once.
  if (f->defflag != VXDEF_NODFLT && f->pTable && f->pTable->defcount > 0) f->pTable->defcount--;
  f->defvalue = static_cast<char *>(_vxdb_free(f->defvalue));
  f->deflength = 0;
  f->defflag = VXDEF_NODFLT;
  f->defdate = VXDATE_MDCY;
  f->deftime = VXTIME_HMS;
  return VXDBRET_OK;
}

// Covers the regular fields only; defaults on virtual fields stay.
VX_API VXDBRET vxdbClearAllFieldDefaultValue(VXHANDLE table) {
  pVXDBTABLE t = table_of(table);
  if (!t) return fail(table, VXDBRET_NOTTABLE);
  for (int32_t i = 0; i < _vxdbListCount(t->fields); i++)
    if (vxdbClearFieldDefaultValue(_vxdbListItem(t->fields, i)) != VXDBRET_OK)
      return fail(table, VXDBRET_NOTFIELD);
  return VXDBRET_OK;
}

// The default's text converted into the field's stored form in out (at
// most 64 bytes for the fixed types); *size the bytes it takes. Texts and
// length-prefixed forms are written by the caller from the text.
static VXDBRET convert_fixed(pVXDBFIELD f, const std::string &text, unsigned char *out,
                             int32_t *size) {
  const char *s = text.c_str();
  // Copies the value's bytes in the machine's own layout and returns VXDBRET_OK, so each case can
  // end with it. *size is written only on success.
  auto put = [&](const void *v, int32_t n) {
    std::memcpy(out, v, static_cast<size_t>(n));
    *size = n;
    return VXDBRET_OK;
  };
  switch (f->ftype) {
    case VX_BOOL: {
      unsigned char b;
      // The words match in any case. Text outside these six forms, including an empty one, gives
      // VXDBRET_CANTCONVERT.
      if (!strcasecmp(s, "TRUE") || !strcasecmp(s, "YES") || !std::strcmp(s, "1")) b = 1;
      else if (!strcasecmp(s, "FALSE") || !strcasecmp(s, "NO") || !std::strcmp(s, "0")) b = 0;
      else return VXDBRET_CANTCONVERT;
      return put(&b, 1);
    }
    case VX_CHAR: case VX_CHARU: case VX_INT2: case VX_INT2U: case VX_INT4: case VX_INT4U: {
      long long v = std::strtoll(s, nullptr, 10);
      // The width picks the store size. Signed and unsigned types share the path because the bytes
      // are the same: "-1" for VX_INT2 becomes 0xFFFF, which reads back as -1.
      int32_t w = _vxdbFixFieldLength(f->ftype, 0);
      if (w == 1) { uint8_t x = static_cast<uint8_t>(v); return put(&x, 1); }
      if (w == 2) { uint16_t x = static_cast<uint16_t>(v); return put(&x, 2); }
      uint32_t x = static_cast<uint32_t>(v);
      return put(&x, 4);
    }
    case VX_INT8: {
      VXBIGINT v = 0;
      VXDBRET r = vxdbStringToBigInt(s, &v);
      return r ? r : put(&v, 8);
    }
    case VX_INT8U: {
      VXUBIGINT v = 0;
      VXDBRET r = vxdbStringToUnsignedBigInt(s, &v);
      return r ? r : put(&v, 8);
    }
    case VX_MONEY: {
      VXMONEY v = 0;
      VXDBRET r = vxdbStringToMoney(s, &v);
      return r ? r : put(&v, 4);
    }
    case VX_DATE: {
      VXDATE v = 0;
      VXDBRET r = vxdbStringToDate(s, f->defdate, &v);
      return r ? r : put(&v, 4);
    }
    case VX_TIME: {
      VXTIME v = 0;
      VXDBRET r = vxdbStringToTime(s, f->deftime, &v);
      return r ? r : put(&v, 4);
    }
    case VX_TIME_MS: {
      VXTIMEMS v = 0;
      VXDBRET r = vxdbStringToTimeMsec(s, f->deftime, &v);
      return r ? r : put(&v, 4);
    }
    case VX_CURRENCY: {
      VXCURRENCY v = 0;
      VXDBRET r = vxdbStringToCurrency(s, &v);
      return r ? r : put(&v, 8);
    }
    case VX_NUMBER: {
      // Cleared first because the whole structure is copied out.
      VXNUMBER v{};
      VXDBRET r = vxdbStringToNumber(s, &v);
      return r ? r : put(&v, static_cast<int32_t>(sizeof v));
    }
    case VX_TIMES: case VX_TIMES_MS: {
      VXDATETIME v = 0;
      VXDBRET r = vxdbStringToDateTime(s, &v, f->defdate, f->deftime);
      return r ? r : put(&v, 8);
    }
    case VX_SFLOAT: case VX_DFLOAT: {
      errno = 0;
      double d = std::strtod(s, nullptr);
      if (errno == ERANGE) return VXDBRET_OVERFLOW;
      if (f->ftype == VX_DFLOAT) return put(&d, 8);
      // Checked while still a double: narrowing a value outside the float range is undefined in
      // C++, so "1e39" is refused here although strtod accepts it.
      if (d > FLT_MAX || d < -FLT_MAX) return VXDBRET_OVERFLOW;
      float x = static_cast<float>(d);
      return put(&x, 4);
    }
    default: return VXDBRET_NOTSUPPORTED;
  }
}

// Writes the default in the field's stored form. *length is the buffer size on entry and the size
// needed on return. A null buffer is accepted only with *length 0, which serves to ask for the
// size: the result is VXDBRET_ARGSMALL with *length filled in.
VX_API VXDBRET vxdbGetFieldDefaultValueAsBinary(VXHANDLE field, void *buffer, int32_t *length) {
  pVXDBFIELD f = field_of(field);
  if (!f) return fail(field, VXDBRET_NOTFIELD);
  if (!length || (!buffer && *length != 0)) return fail(field, VXDBRET_ARGNUL);
  std::string text;
  switch (f->defflag) {
    case VXDEF_LITERAL:
      if (f->defvalue && f->deflength > 0)
        text.assign(f->defvalue, static_cast<size_t>(f->deflength - 1));
      break;
    case VXDEF_USER: {
      // A detached field, or a session without a user name, leaves the text empty instead of
      // failing.
      pVXDBSESSION s = f->pTable ? f->pTable->pSession : nullptr;
      if (s && s->user_name) text = s->user_name;
      break;
    }
    // A null default has no bytes, so it returns before any type handling and leaves the buffer
    // alone.
    case VXDEF_NULL: *length = 0; return VXDBRET_OK;
    case VXDEF_SYSDATE: case VXDEF_SYSTIME: case VXDEF_SYSTIMESTAMP: {
      VXDATETIME now = 0;
      char buf[64];
      VXDBRET r = vxdbCurrentDateTime(&now);
      // The three system kinds all yield the current date and time as text, written in the field's
      // own formats. Those same formats are used to read it back in convert_fixed.
      if (!r) r = vxdbDateTimeToString(now, f->defdate, f->deftime, buf, sizeof buf);
      if (r) return fail(field, r);
      text = buf;
      break;
    }
    default: return fail(field, VXDBRET_NOTSUPPORTED);
  }
  int32_t n = static_cast<int32_t>(text.size());
  int32_t p = prefix_of(f->ftype);
  unsigned char fixed[64];
  const void *from = nullptr;
  int32_t need = 0;
  // Space needed for "abc": 3 as VX_FSTRING, 4 as VX_STRING with its terminator, and 3 plus the
  // prefix for the counted forms, such as 5 for VX_2STRING.
  if (f->ftype == VX_FSTRING) {
    from = text.data(), need = n;
  } else if (f->ftype == VX_STRING || f->ftype == VX_ARRAY) {
    from = text.c_str(), need = n + 1;
  } else if (p) {
    if (n >= 256 * p) return fail(field, VXDBRET_OVERFLOW);
    need = n + p;
  } else {
    VXDBRET r = convert_fixed(f, text, fixed, &need);
    if (r) return fail(field, r);
    from = fixed;
  }
  // The buffer size has to be saved before *length is overwritten with the size needed, which the
  // caller gets even when the buffer is too small.
  int32_t room = *length;
  *length = need;
  if (!buffer || room < need) return fail(field, VXDBRET_ARGSMALL);
  auto *out = static_cast<unsigned char *>(buffer);
  if (p) {
    // A separate variable for each width, because copying the first bytes of a wider integer would
    // give the right count only on a little-endian machine.
    uint8_t p1 = static_cast<uint8_t>(n);
    uint16_t p2 = static_cast<uint16_t>(n);
    uint32_t p4 = static_cast<uint32_t>(n);
    std::memcpy(out, p == 1 ? static_cast<const void *>(&p1)
                     : p == 2 ? static_cast<const void *>(&p2)
                              : static_cast<const void *>(&p4),
                static_cast<size_t>(p));
    std::memcpy(out + p, text.data(), static_cast<size_t>(n));
  } else if (need) {
    std::memcpy(out, from, static_cast<size_t>(need));
  }
  return VXDBRET_OK;
}
