// Record-API table handles: allocation, reset and release, the names,
// path, extensions, extents, pad characters and other properties a
// caller sets before a create or reads from an open table, the table
// type, and the table's pool of ISAM contexts.
#include <strings.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "internal/vxlocal.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxblock.h"
#include "vexel/vxcrun.h"
#include "vexel/vxdbexpr.h"
#include "vexel/vxdbres.h"
#include "vexel/vxdbtabl.h"
#include "vexel/vxres.h"

static_assert(offsetof(VXDBTABLE, handle_id) == 0, "the kind leads every handle block");
static_assert(offsetof(VXDBTABLE, pSession) < offsetof(VXDBTABLE, pDatabase) &&
                  offsetof(VXDBTABLE, logical_name) < offsetof(VXDBTABLE, physical_name) &&
                  offsetof(VXDBTABLE, ifilptr) < offsetof(VXDBTABLE, dodaptr) &&
                  offsetof(VXDBTABLE, dodacount) < offsetof(VXDBTABLE, isvarlen) &&
                  offsetof(VXDBTABLE, callback) < offsetof(VXDBTABLE, localTag) &&
                  offsetof(VXDBTABLE, VTableType) < offsetof(VXDBTABLE, pVTable) &&
                  offsetof(VXDBTABLE, identity_incr) < offsetof(VXDBTABLE, expr_list) &&
                  offsetof(VXDBTABLE, FTIs) < offsetof(VXDBTABLE, fldCheck) &&
                  offsetof(VXDBTABLE, datxcre) < offsetof(VXDBTABLE, idxxcre),
              "the table's fields keep their order");
static_assert(sizeof(VXDBICTX) == 8, "a context slot is two 32-bit words");

namespace {

constexpr int32_t kPermMask = 6366;  // 0x18DE
constexpr int32_t kPoolStep = 32;

pVXDBTABLE table_of(VXHANDLE h) {
  return static_cast<pVXDBTABLE>(_vxdbSelectHandle(h, VXDB_TABLE_HANDLE));
}

// Stores code on Handle's session and returns it.
VXDBRET fail(VXHANDLE h, VXDBRET code) {
  (void)vxdbSetError(h, code);
  return code;
}

// Replaces *slot with a copy of text (null clears); false when memory is short.
bool replace_text(char **slot, const char *text) {
  char *copy = nullptr;
  if (text && !(copy = _vxdb_strdup(text))) return false;
  _vxdb_free(*slot);
  *slot = copy;
  return true;
}

// (A partition rule may hold the marker for "no rule", which is no text.)
void free_text(char **slot) {
  if (*slot != VXDB_PRTRULE_NONE) _vxdb_free(*slot);
  *slot = nullptr;
}

void free_indices(pVXDBLIST list) {
  _vxdbFreeIndexList(list);
  (void)_vxdbListClear(list);
}

void free_hidden_indexes(pVXDBTABLE t) {
  if (t->rowididx) (void)vxdbFreeIndex(t->rowididx);
  if (t->recbytidx) (void)vxdbFreeIndex(t->recbytidx);
  t->rowididx = t->recbytidx = nullptr;
}

// The definitions read from or built for the files.
void free_definitions(pVXDBTABLE t) {
  // a definition built for a create (left with a table kept open by
  // VXCREATE_NOCLSADD) owns its pieces too
  _vxdbIfilFree(t);
  t->dodaptr = static_cast<DATOBJ *>(_vxdb_free(t->dodaptr));
  t->doda_size = 0;
  t->schemaptr = static_cast<ConvMap *>(_vxdb_free(t->schemaptr));
  t->schema_size = 0;
}

// The path a new table takes from its database; a session table has an
// empty path.
const char *database_path(pVXDBTABLE t) {
  auto *db = static_cast<pVXDBDATABASE>(t->pDatabase);
  return db && db->path ? db->path : "";
}

bool is_table_type_of_dict(const pVXDBTABLE t, VXDB_TABLE_TYPE *out) {
  if (!t->hSuper) return false;
  if (t->hSuper->mode == VXDB_TABLE_SESSION_DICT) {
    *out = VXDB_TABLE_SESSION_DICT;
    return true;
  }
  if (t->hSuper->mode == VXDB_TABLE_DATABASE_DICT) {
    *out = t->logical_name && strcasecmp(t->logical_name, "vxdbdict") == 0
               ? VXDB_TABLE_DATABASE_DICT
               : VXDB_TABLE_SQL_CATALOG;
    return true;
  }
  return false;
}

}  // namespace

// The type of a table by where it lives: a dictionary superfile's kind,
// else a member of an SQL catalog superfile (a path ending ".pdd!") or a
// user table.
static VXDB_TABLE_TYPE compute_table_type(pVXDBTABLE t) {
  VXDB_TABLE_TYPE type;
  if (is_table_type_of_dict(t, &type)) return type;
  if (!t->path) return VXDB_TABLE_USER;
  size_t n = std::strlen(t->path);
  if (n > 5 && std::strcmp(t->path + n - 5, ".pdd!") == 0) return VXDB_TABLE_SQL_CATALOG;
  return VXDB_TABLE_USER;
}

// Pool of ISAM contexts.
VXDBRET _vxdbIconAlloc(VXHANDLE Handle) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return fail(Handle, VXDBRET_NOTTABLE);
  if (t->context) return VXDBRET_OK;
  auto *pool = static_cast<pVXDBICON>(_vxdb_alloc(static_cast<int32_t>(sizeof(VXDBICON)), 1));
  pVXDBICTX slots =
      static_cast<pVXDBICTX>(_vxdb_alloc(static_cast<int32_t>(sizeof(VXDBICTX)), kPoolStep));
  if (!pool || !slots) {
    _vxdb_free(pool);
    _vxdb_free(slots);
    return fail(Handle, VXDBRET_NOMEMORY);
  }
  for (int32_t i = 0; i < kPoolStep; i++) slots[i].ctx = -1;
  pool->list = slots;
  pool->size = kPoolStep;
  t->context = pool;
  return VXDBRET_OK;
}

// Closes every open context (the slots keep their record counts) and
// releases the pool.
VXDBRET _vxdbIconFree(VXHANDLE Handle) {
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
  _vxdb_free(pool->list);
  t->context = static_cast<pVXDBICON>(_vxdb_free(pool));
  return last;
}

// Virtual-table descriptions: only a multi-record-type table has one.
void *_vxdbAllocVTablePtr(VTABLE_TYPE type) {
  if (type != VTABLE_MRT) return nullptr;
  auto *m = static_cast<pVXDBMRTTABLE>(_vxdb_alloc(static_cast<int32_t>(sizeof(VXDBMRTTABLE)), 1));
  if (!m) return nullptr;
  m->defidx = -1;
  m->method = MRT_IDX_INVALID;
  return m;
}

void _vxdbFreeVTablePtr(void *pVT, VTABLE_TYPE type) {
  if (!pVT) return;
  if (type == VTABLE_MRT) {
    auto *m = static_cast<pVXDBMRTTABLE>(pVT);
    _vxdb_free(m->MRTfltr);
    if (m->MRTfilter_tree) cndxfree(static_cast<pTREE>(m->MRTfilter_tree));
    _vxdb_free(m->min);
    _vxdb_free(m->max);
    _vxdb_free(m->VTableName);
    _vxdb_free(m->schema0);
    _vxdb_free(m->names0);
  }
  _vxdb_free(pVT);
}

VXDBRET _vxdbInitTable(pVXDBTABLE t) {
  if (!t) return VXDBRET_NOTTABLE;
  t->is_active = 0;
  t->permmask = kPermMask;
  t->datno = -1;
  t->create_mode = t->open_mode = 0;
  t->dxtdsiz = t->ixtdsiz = t->fdxtdsiz = t->fixtdsiz = 0;
  t->fixreclen = t->dodacount = t->isvarlen = 0;
  t->uid = 0;
  t->has_nulfield = t->has_delfield = 0;
  t->hSuper = nullptr;
  t->noresfld = 0;
  t->state = VXSTATE_NONE;
  t->dirty = 0;
  t->has_recbyt = t->recbyt_ix = 0;
  t->has_rowid = t->rowid_ix = t->rowid_fld = 0;
  t->indexcount = 0;
  t->padchar = t->dlmchar = 0;
  t->filtered = 0;
  t->temp_flag = t->temp_mode = 0;
  t->table_type = VXDB_TABLE_NONE;
  t->rebuild_perc = 0;
  t->doda_ret = 0;
  t->alter_action = 0;
  t->alter_time = 3;
  t->defcount = 0;
  _vxdbFreeVTablePtr(t->pVTable, t->VTableType);
  t->pVTable = nullptr;
  t->VTableNumber = 0;
  t->VTableType = VTABLE_UNDEFINED;
  free_text(&t->owner);
  t->prtidx = nullptr;
  t->callparm = -1;
  t->prtmaxmbr = 0;
  t->prtbase = 0;
  t->field_alignment = 8;
  t->ext_hint = EXT_DETECT;
  t->fldCheck = 1;
  t->prt_changed = 0;
  t->dict_mark = 0;
  _vxdbDropAlters(t);
  // Indexes before fields: their segments leave the fields' lists.
  free_indices(t->indices);
  free_indices(t->temp_indices);
  free_hidden_indexes(t);
  _vxdbFreeFieldList(t);
  _vxdbFreeFTIList(t->FTIs);
  (void)_vxdbListClear(t->FTIs);
  t->datxcre = static_cast<XCREblk *>(_vxdb_free(t->datxcre));
  t->idxxcre = static_cast<XCREblk *>(_vxdb_free(t->idxxcre));
  free_text(&t->index_basename);
  free_text(&t->prtrule);
  const char *dbpath = database_path(t);
  if (!replace_text(&t->logical_name, "table") || !replace_text(&t->physical_name, "table") ||
      !replace_text(&t->path, dbpath) || !replace_text(&t->fext, ".dat") ||
      !replace_text(&t->iext, ".idx"))
    return fail(t, VXDBRET_NOMEMORY);
  return VXDBRET_OK;
}

VXDBRET _vxdbCleanupTableHandle(pVXDBTABLE t) {
  if (!t) return VXDBRET_NOTTABLE;
  _vxdbDropAlters(t);  // while the password and names still open its files
  // Only a database's tables are listed, and databases join with their
  // blocks: a session table is in no list to leave.
  free_indices(t->indices);
  _vxdbFreeFieldList(t);
  free_definitions(t);
  free_text(&t->mirror_name);
  free_text(&t->mirror_path);
  free_text(&t->filterexpr);
  free_text(&t->password);
  free_text(&t->groupid);
  free_text(&t->identity_fld);
  t->identity_seed = t->identity_incr = 0;
  VXDBRET r = _vxdbInitTable(t);
  t->state = VXSTATE_NONE;
  return r;
}

VX_API VXHANDLE vxdbAllocTable(VXHANDLE Handle) {
  auto *s = static_cast<pVXDBSESSION>(_vxdbSelectHandle(Handle, VXDB_SESSION_HANDLE));
  if (!s) return nullptr;
  void *db = _vxdbSelectHandle(Handle, VXDB_DATABASE_HANDLE);
  auto *t = static_cast<pVXDBTABLE>(_vxdb_alloc(static_cast<int32_t>(sizeof(VXDBTABLE)), 1));
  if (!t) {
    (void)fail(Handle, VXDBRET_NOMEMORY);
    return nullptr;
  }
  t->handle_id = VXDB_TABLE_HANDLE;
  t->pSession = s;
  t->pDatabase = db;
  t->fields = _vxdbListAlloc();
  t->indices = _vxdbListAlloc();
  t->records = _vxdbListAlloc();
  t->alterlist = _vxdbListAlloc();
  t->vfields = _vxdbListAlloc();
  t->FTIs = _vxdbListAlloc();
  bool ok = t->fields && t->indices && t->records && t->alterlist && t->vfields && t->FTIs;
  if (ok) ok = _vxdbIconAlloc(t) == VXDBRET_OK;
  if (ok) ok = _vxdbInitTable(t) == VXDBRET_OK;
  if (ok) {
    // A database's callbacks come with its block; a session table takes
    // the session's.
    std::memcpy(t->callback, s->callback, sizeof t->callback);
    if (_vxdbLinkChild(t) != VXDBRET_OK) {
      (void)vxdbFreeTable(t);
      (void)vxdbSetError(s, VXDBRET_NOMEMORY);
      return nullptr;
    }
    return t;
  }
  (void)vxdbFreeTable(t);
  (void)fail(Handle, VXDBRET_NOMEMORY);
  return nullptr;
}

VX_API VXDBRET vxdbFreeTable(VXHANDLE Handle) {
  if (!Handle) return VXDBRET_OK;
  uint16_t kind;
  std::memcpy(&kind, Handle, sizeof kind);
  if (kind != VXDB_TABLE_HANDLE) return VXDBRET_OK;
  auto *t = static_cast<pVXDBTABLE>(Handle);
  // An open table is closed first. When its close callback kept it open
  // (an ordinary error leaves it so and the close reports 0), its files
  // are closed here all the same: the handle must not go while the engine
  // still holds them for it.
  if (t->is_active) {
    (void)vxdbCloseTable(t);
    _vxdbCloseForFree(t);
  }
  _vxdbDropAlters(t);
  if (t->pSession) (void)_vxdbListDeleteEx(t->pSession->alterlist, t);
  // Records left on the table go with it: they point into its fields.
  for (int32_t n = _vxdbListCount(t->records); n > 0; n--) {
    vxdbFreeRecord(_vxdbListItem(t->records, 0));
    if (_vxdbListCount(t->records) == n) (void)_vxdbListDelete(t->records, 0);
  }
  free_definitions(t);
  _vxdbFreeVTablePtr(t->pVTable, t->VTableType);
  t->pVTable = nullptr;
  _vxdbFreeIndexList(t->indices);
  _vxdbFreeIndexList(t->temp_indices);
  free_hidden_indexes(t);
  _vxdbFreeFieldList(t);
  (void)_vxdbIconFree(t);
  if (t->expr_list)
    for (int32_t i = 0; i < _vxdbListCount(t->expr_list); i++)
      cndxfree(static_cast<pTREE>(_vxdbListItem(t->expr_list, i)));
  _vxdb_free(t->cndx_names);
  _vxdbFreeFTIList(t->FTIs);
  char **texts[] = {&t->logical_name, &t->physical_name, &t->path,        &t->fext,
                    &t->iext,         &t->password,      &t->groupid,     &t->mirror_name,
                    &t->mirror_path,  &t->filterexpr,    &t->index_basename, &t->owner,
                    &t->identity_fld, &t->prtrule};  // partdesc stays the caller's
  for (char **slot : texts) free_text(slot);
  t->datxcre = static_cast<XCREblk *>(_vxdb_free(t->datxcre));
  t->idxxcre = static_cast<XCREblk *>(_vxdb_free(t->idxxcre));
  (void)_vxdbUnlinkChildren(t, VXDB_TABLE_HANDLE);
  (void)_vxdbUnlinkChild(t);
  _vxdbFreeTableResultSets(t);
  pVXDBLIST lists[] = {t->indices, t->fields,      t->records,       t->alterlist, t->expr_list,
                       t->temp_indices, t->resultSetList, t->vfields, t->FTIs};
  for (pVXDBLIST l : lists) _vxdbListFree(l);
  _vxdb_free(t);
  return VXDBRET_OK;
}

// Accessors.
#define TABLE_GETTER(type, name, none, expr)  \
  VX_API type name(VXHANDLE Handle) {         \
    pVXDBTABLE t = table_of(Handle);          \
    if (!t) {                                 \
      (void)fail(Handle, VXDBRET_NOTTABLE);   \
      return none;                            \
    }                                         \
    return expr;                              \
  }
TABLE_GETTER(int32_t, vxdbIsActiveTable, 0, t->is_active)
TABLE_GETTER(const char *, vxdbGetTableName, nullptr, t->logical_name)
TABLE_GETTER(const char *, vxdbGetTablePath, nullptr, t->path)
TABLE_GETTER(const char *, vxdbGetTableExtension, nullptr, t->fext)
TABLE_GETTER(const char *, vxdbGetIndexExtension, nullptr, t->iext)
TABLE_GETTER(const char *, vxdbGetTablePassword, nullptr, t->password)
TABLE_GETTER(const char *, vxdbGetTableGroupid, nullptr, t->groupid)
TABLE_GETTER(const char *, vxdbGetTableOwner, nullptr, t->owner)
TABLE_GETTER(int32_t, vxdbGetTablePermission, 0, t->permmask)
TABLE_GETTER(int32_t, vxdbGetTableOpenMode, 0, t->open_mode)
TABLE_GETTER(int32_t, vxdbGetTableCreateMode, 0, t->create_mode)
TABLE_GETTER(int32_t, vxdbGetTableDefaultDataExtentSize, 0, t->dxtdsiz)
TABLE_GETTER(int32_t, vxdbGetTableDefaultIndexExtentSize, 0, t->ixtdsiz)
TABLE_GETTER(int32_t, vxdbGetTableFirstDataExtentSize, 0, t->fdxtdsiz)
TABLE_GETTER(int32_t, vxdbGetTableFirstIndexExtentSize, 0, t->fixtdsiz)
TABLE_GETTER(int32_t, vxdbGetTableIndexCount, -1, _vxdbListCount(t->indices))
TABLE_GETTER(int32_t, vxdbGetTableFieldCount, -1,
             t->fields ? _vxdbListCount(t->fields) + _vxdbListCount(t->vfields) : -1)
TABLE_GETTER(void *, vxdbGetTableObjptr, nullptr, t->objptr)
TABLE_GETTER(int32_t, vxdbHasNullFieldSupport, 0, t->has_nulfield)
TABLE_GETTER(int32_t, vxdbHasDelField, 0, t->has_delfield)
TABLE_GETTER(int32_t, vxdbHasRecbyt, 0, t->has_recbyt)
TABLE_GETTER(int32_t, vxdbHasRowid, 0, t->has_rowid)
TABLE_GETTER(int32_t, vxdbGetRebuildProgress, -1, t->rebuild_perc)
TABLE_GETTER(void *, vxdbGetTableSuperFile, nullptr, t->hSuper)
TABLE_GETTER(VXDB_TABLE_TYPE, vxdbGetTableType, VXDB_TABLE_NONE,
             t->is_active ? compute_table_type(t) : VXDB_TABLE_NONE)
#undef TABLE_GETTER

#define TABLE_SETTER(name, type, stmt)                           \
  VX_API VXDBRET name(VXHANDLE Handle, type value) {             \
    pVXDBTABLE t = table_of(Handle);                             \
    if (!t) return fail(Handle, VXDBRET_NOTTABLE);               \
    stmt;                                                        \
    return VXDBRET_OK;                                           \
  }
TABLE_SETTER(vxdbSetTableDefaultDataExtentSize, int32_t, t->dxtdsiz = value)
TABLE_SETTER(vxdbSetTableDefaultIndexExtentSize, int32_t, t->ixtdsiz = value)
TABLE_SETTER(vxdbSetTableFirstDataExtentSize, int32_t, t->fdxtdsiz = value)
TABLE_SETTER(vxdbSetTableFirstIndexExtentSize, int32_t, t->fixtdsiz = value)
TABLE_SETTER(vxdbSetTablePermission, int32_t, t->permmask = value)
TABLE_SETTER(vxdbSetTableObjptr, void *, t->objptr = value)
#undef TABLE_SETTER

VX_API VXDBRET vxdbSetTableSuperFile(VXHANDLE Handle, void *pSuper) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return fail(Handle, VXDBRET_NOTTABLE);
  if (!pSuper) return fail(Handle, VXDBRET_NULARG);
  auto *sup = static_cast<pVXDBSUPER>(pSuper);
  if (sup->datno < 0) return fail(Handle, VXDBRET_NOTACTIVE);
  t->hSuper = sup;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbClearTableSuperFile(VXHANDLE Handle) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return fail(Handle, VXDBRET_NOTTABLE);
  t->hSuper = nullptr;
  return VXDBRET_OK;
}

VX_API int32_t vxdbGetDatno(VXHANDLE Handle) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return fail(Handle, VXDBRET_NOTTABLE), -1;
  if (!t->is_active) return fail(Handle, VXDBRET_NOTACTIVE), -1;
  return t->datno;
}

VX_API int32_t vxdbGetIdxnoByNumber(VXHANDLE Handle, int32_t index) {
  pVXDBINDEX ix = _vxdbGetIndex(Handle, index, 1);
  return ix ? vxdbGetIdxno(ix) : -1;
}

VX_API int32_t vxdbGetIdxnoByName(VXHANDLE Handle, const char *indexname) {
  VXHANDLE ix = vxdbGetIndexByName(Handle, indexname);
  return ix ? vxdbGetIdxno(ix) : -1;
}

VX_API VXDBRET vxdbGetActiveTableUID(VXHANDLE Handle, uint32_t *puid) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return fail(Handle, VXDBRET_NOTTABLE);
  if (!puid) return fail(Handle, VXDBRET_NULARG);
  *puid = t->uid;
  return VXDBRET_OK;
}

// The database's open tables, in order of opening.
VX_API VXHANDLE vxdbGetTable(VXHANDLE Handle, int32_t index) {
  auto *db = static_cast<pVXDBDATABASE>(_vxdbSelectHandle(Handle, VXDB_DATABASE_HANDLE));
  if (!db || index < 0 || index >= _vxdbListCount(db->tables)) return nullptr;
  return _vxdbListItem(db->tables, index);
}

VX_API int32_t vxdbGetTableNbr(VXHANDLE Handle) {
  pVXDBTABLE t = table_of(Handle);
  auto *db = t ? static_cast<pVXDBDATABASE>(t->pDatabase) : nullptr;
  return db ? _vxdbListIndexOf(db->tables, t) : -1;
}

VX_API VXHANDLE vxdbGetActiveTableByUID(VXHANDLE Handle, uint32_t uid) {
  auto *db = static_cast<pVXDBDATABASE>(_vxdbSelectHandle(Handle, VXDB_DATABASE_HANDLE));
  for (int32_t i = 0; db && i < _vxdbListCount(db->tables); i++) {
    auto *t = static_cast<pVXDBTABLE>(_vxdbListItem(db->tables, i));
    if (t->uid == uid) return t;
  }
  return nullptr;
}

VX_API VXDBRET vxdbSetTablePath(VXHANDLE Handle, const char *Path) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return fail(Handle, VXDBRET_NOTTABLE);
  if (t->is_active) return fail(Handle, VXDBRET_ISACTIVE);
  if (!Path) return fail(Handle, VXDBRET_NULARG);
  const char *bar = std::strchr(Path, '|');
  char *path = nullptr, *mirror = nullptr;
  if (bar) {
    path = _vxdb_stralloc(static_cast<int32_t>(bar - Path));
    mirror = _vxdb_strdup(bar + 1);
    if (path) std::memcpy(path, Path, static_cast<size_t>(bar - Path));
  } else {
    path = _vxdb_strdup(Path);
  }
  if (!path || (bar && !mirror)) {
    _vxdb_free(path);
    _vxdb_free(mirror);
    return fail(Handle, VXDBRET_NOMEMORY);
  }
  _vxdb_free(t->path);
  _vxdb_free(t->mirror_path);
  t->path = path;
  t->mirror_path = mirror;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbSetTableExtension(VXHANDLE Handle, const char *fExt) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return fail(Handle, VXDBRET_NOTTABLE);
  if (!replace_text(&t->fext, fExt && *fExt ? fExt : " ")) return fail(Handle, VXDBRET_NOMEMORY);
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbSetIndexExtension(VXHANDLE Handle, const char *ext) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return fail(Handle, VXDBRET_NOTTABLE);
  if (!replace_text(&t->iext, ext ? ext : ".idx")) return fail(Handle, VXDBRET_NOMEMORY);
  return VXDBRET_OK;
}

static VXDBRET set_closed_text(VXHANDLE Handle, char *VXDBTABLE::*slot, const char *text) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return fail(Handle, VXDBRET_NOTTABLE);
  if (t->is_active) return fail(Handle, VXDBRET_ISACTIVE);
  if (!replace_text(&(t->*slot), text)) return fail(Handle, VXDBRET_NOMEMORY);
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbSetTablePassword(VXHANDLE Handle, const char *password) {
  return set_closed_text(Handle, &VXDBTABLE::password, password);
}

VX_API VXDBRET vxdbSetTableGroupid(VXHANDLE Handle, const char *groupid) {
  return set_closed_text(Handle, &VXDBTABLE::groupid, groupid);
}

VX_API VXDBRET vxdbSetTableOwner(VXHANDLE Handle, const char *owner) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return fail(Handle, VXDBRET_NOTTABLE);
  if (!replace_text(&t->owner, owner)) return fail(Handle, VXDBRET_NOMEMORY);
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbGetPadChar(VXHANDLE Handle, char *pPadChar, char *pDmlChar) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return fail(Handle, VXDBRET_NOTTABLE);
  if (pPadChar) *pPadChar = t->padchar;
  if (pDmlChar) *pDmlChar = t->dlmchar;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbSetPadChar(VXHANDLE Handle, char padchar, char dmlchar) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return fail(Handle, VXDBRET_NOTTABLE);
  t->padchar = padchar;
  t->dlmchar = dmlchar;
  return VXDBRET_OK;
}

// The pad resource is read locked and updated, or added when the file
// has none (408); the handle's own characters stay as they were.
VX_API VXDBRET vxdbUpdatePadChar(VXHANDLE Handle, char padchar, char dmlchar, int32_t rebuild) {
  (void)rebuild;
  pVXDBTABLE t = table_of(Handle);
  if (!t) return fail(Handle, VXDBRET_NOTTABLE);
  unsigned char res[VXDB_PADRES_SIZE];
  VXDBRET r = _vxdbGetPadResource(t, res, 1);
  if (r == VXDBRET_OK) {
    _vxdbSetPadResourceChars(res, padchar, dmlchar);
    r = _vxdbUpdPadResource(t, res);
  } else if (r == 408) {
    _vxdbNewPadResource(res, padchar, dmlchar);
    r = _vxdbAddPadResource(t, res);
  }
  return r ? fail(Handle, r) : VXDBRET_OK;
}

VX_API VXDBRET vxdbUnlockTable(VXHANDLE Handle) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return VXDBRET_NOTTABLE;
  return _vxdbLOKREC(t->datno, 18, 0);
}

VX_API VXDBRET vxdbUnlockTableWriteLocks(VXHANDLE Handle) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return VXDBRET_NOTTABLE;
  return _vxdbLOKREC(t->datno, 22, 0);
}

VX_API VXDBRET vxdbSetTableKSeg(VXHANDLE Handle, void *) { return fail(Handle, VXDBRET_NOTSUPPORTED); }
VX_API VXDBRET vxdbGetTableKSeg(VXHANDLE Handle, void *) { return fail(Handle, VXDBRET_NOTSUPPORTED); }

// No part of the library asks for a table's directory in the database
// dictionary, and that dictionary comes with the databases: a table
// without a database is refused as the system asks.
VXDBRET _vxdbGetTableDirectory(VXHANDLE Handle, const char *TableName, char *Path,
                               int32_t PathSize) {
  (void)TableName;
  (void)Path;
  (void)PathSize;
  if (!_vxdbSelectHandle(Handle, VXDB_DATABASE_HANDLE)) return fail(Handle, VXDBRET_NOTDATABASE);
  return fail(Handle, VXDBRET_NOTIMPLEMENTED);
}

VX_API pTREE vxdbptPutRecinfo(VXHANDLE hTable, const unsigned char *names, pTREE Right) {
  pVXDBTABLE t = table_of(hTable);
  if (!t || !t->schemaptr) return nullptr;
  return ptPutRecinfo(t->schemaptr, names, Right);
}

// Opening through the database dictionary: the entry's path, names,
// mirror, extensions and uid are the table's; the open table joins its
// database's list.
static bool take_text(char **slot, const char *text) {
  char *copy = _vxdb_strdup(text);
  if (!copy) return false;
  _vxdb_free(*slot);
  *slot = copy;
  return true;
}

static VXDBRET open_entry(pVXDBTABLE t, const DICTDATA &e, int32_t OpenMode) {
  bool ok = take_text(&t->path, e.path) && take_text(&t->logical_name, e.name) &&
            take_text(&t->physical_name, e.phyname) && take_text(&t->fext, *e.dataext ? e.dataext : " ") &&
            take_text(&t->iext, *e.indexext ? e.indexext : ".idx");
  if (ok && *e.mirror_name) ok = take_text(&t->mirror_name, e.mirror_name);
  if (ok && *e.mirror_path) ok = take_text(&t->mirror_path, e.mirror_path);
  if (!ok) return VXDBRET_NOMEMORY;
  VXDBRET r = _vxdbOpenInternal(t, OpenMode);
  if (r) return r;
  t->uid = e.uid;
  t->dict_mark = static_cast<uint16_t>(e.version & 0xFFFF);
  if ((r = _vxdbDatabaseListTable(t, 1)) != VXDBRET_OK) (void)vxdbCloseTable(t);
  return r;
}

VXDBRET _vxdbOpenVirtual(pVXDBTABLE t, const DICTDATA &e, int32_t OpenMode);

VXDBRET _vxdbOpenFromDict(pVXDBTABLE t, const char *TableName, int32_t OpenMode) {
  DICTDATA e;
  VXDBRET r = _vxdbDictFindTable(t, TableName, &e);
  if (r == 101) return VXDBRET_NOSUCHTABLE;
  if (r) return r;
  // Virtual tables open through their parent with their description.
  if (e.type > 0xFFFF) return _vxdbOpenVirtual(t, e, OpenMode);
  return open_entry(t, e, OpenMode);
}

VX_API VXDBRET vxdbOpenTableByUID(VXHANDLE Handle, uint32_t uid, VXOPEN_MODE OpenMode) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return VXDBRET_NOTTABLE;
  if (!t->pDatabase) return fail(Handle, VXDBRET_NOTDATABASE);
  t->state = VXSTATE_OPENTABLE;
  if (t->is_active) return VXDBRET_OK;
  DICTDATA e;
  VXDBRET r = _vxdbDictFindTableByUID(t, uid, &e);
  if (r == 101) r = VXDBRET_NOSUCHTABLE;
  if (!r) r = e.type > 0xFFFF ? _vxdbOpenVirtual(t, e, OpenMode) : open_entry(t, e, OpenMode);
  t->state = VXSTATE_NONE;
  return r ? fail(Handle, r) : VXDBRET_OK;
}

// The description of a virtual table ("PX!VFLT", type 2): every part is
// read inside the resource's length; one that runs short, or that does
// not hold what its counts announce, is VXDBRET_VTABLETYPE.
static bool take32(const unsigned char *p, size_t len, size_t &at, uint32_t *out) {
  if (len - at < 4) return false;
  std::memcpy(out, p + at, 4);  // native order: the description is ours
  at += 4;
  return true;
}

static bool take_text(const unsigned char *p, size_t len, size_t &at, std::string *out) {
  const void *z = at < len ? std::memchr(p + at, 0, len - at) : nullptr;
  if (!z) return false;
  size_t n = static_cast<const unsigned char *>(z) - (p + at);
  out->assign(reinterpret_cast<const char *>(p + at), n);
  at += n + 1;
  return true;
}

VXDBRET _vxdbParseVTableDesc(const void *data, int32_t length, uint32_t type, char **name, ConvMap **map,
                             int32_t *mapsize, unsigned char **names, int32_t *namesize, char **filter) {
  if (!data || length <= 0 || !name || !map || !mapsize || !names || !namesize || !filter) return VXDBRET_INTERNAL;
  *name = nullptr, *map = nullptr, *names = nullptr, *filter = nullptr;
  *mapsize = *namesize = 0;
  const auto *p = static_cast<const unsigned char *>(data);
  size_t len = static_cast<size_t>(length), at = 1;
  uint32_t stored = 0;
  if (p[0] != 2 || !take32(p, len, at, &stored) || stored != type) return VXDBRET_VTABLETYPE;
  std::string vname, ftext;
  if (type == VTABLE_MRT && !take_text(p, len, at, &vname)) return VXDBRET_VTABLETYPE;
  // The schema header: four bytes, then the map's length and its counts.
  if (len - at < 4) return VXDBRET_VTABLETYPE;
  const unsigned char *head = p + at;
  at += 4;
  uint32_t maplen = 0, nflds = 0, nblks = 0;
  if (!take32(p, len, at, &maplen) || !take32(p, len, at, &nflds) || !take32(p, len, at, &nblks))
    return VXDBRET_VTABLETYPE;
  // Blocks of 6 bytes, or the older form of 4 (16-bit length, 8-bit type,
  // 8-bit repeat count).
  const uint64_t wide = 16 + 6ull * nblks, old = 16 + 4ull * nblks;
  if (nblks > 32767 || (maplen != wide && maplen != old) || len - at < maplen - 16) return VXDBRET_VTABLETYPE;
  const unsigned char *blocks = p + at;
  at += maplen - 16;
  uint64_t fields = 0;
  size_t out_len = static_cast<size_t>(wide);
  auto *m = static_cast<ConvMap *>(_vxdb_alloc(static_cast<int32_t>(out_len), 1));
  if (!m) return VXDBRET_NOMEMORY;
  m->flavor = head[0], m->align = head[1], m->flddelm = head[2], m->padding = head[3];
  m->maplen = static_cast<VRLEN>(wide);
  m->nbrblks = static_cast<VRLEN>(nblks);
  auto *b = reinterpret_cast<ConvBlk2 *>(m + 1);
  for (uint32_t i = 0; i < nblks; i++) {
    if (maplen == wide) {
      std::memcpy(&b[i].len, blocks + 6 * i, 2);
      std::memcpy(&b[i].kind, blocks + 6 * i + 2, 2);
      b[i].repcnt = blocks[6 * i + 4];
    } else {
      std::memcpy(&b[i].len, blocks + 4 * i, 2);
      b[i].kind = blocks[4 * i + 2];
      b[i].repcnt = blocks[4 * i + 3];
    }
    b[i].pad = 0;
    fields += b[i].repcnt + 1u;
  }
  m->nbrflds = static_cast<VRLEN>(fields);
  // The names: per field a length byte (the name's length and two), the
  // name and its zero; a length byte below 2 is a field without name.
  size_t nstart = at;
  bool ok = fields <= 32767;
  for (uint64_t i = 0; ok && i < fields; i++) {
    if (at >= len) {
      ok = false;
      break;
    }
    uint8_t l = p[at];
    if (l < 2) {
      at++;
      continue;
    }
    ok = len - at >= l && p[at + l - 1] == 0;
    at += l;
  }
  if (!ok || !take_text(p, len, at, &ftext)) {
    _vxdb_free(m);
    return VXDBRET_VTABLETYPE;
  }
  size_t nlen = at - nstart - ftext.size() - 1;
  auto *nb = static_cast<unsigned char *>(_vxdb_alloc(static_cast<int32_t>(nlen + 1), 1));
  char *n = _vxdb_strdup(vname.c_str()), *f = _vxdb_strdup(ftext.c_str());
  if (!nb || !n || !f) {
    _vxdb_free(m), _vxdb_free(nb), _vxdb_free(n), _vxdb_free(f);
    return VXDBRET_NOMEMORY;
  }
  std::memcpy(nb, p + nstart, nlen);
  *name = n, *map = m, *mapsize = static_cast<int32_t>(out_len), *names = nb, *namesize = static_cast<int32_t>(nlen);
  *filter = f;
  return VXDBRET_OK;
}

// A multi-record-type table: the parent's files under the virtual
// table's own schema, read from the parent's description resource; the
// description's filter applies to every record.
static VXDBRET mrt_schema(pVXDBTABLE t, pVXDBMRTTABLE m) {
  VXHANDLE res = vxdbAllocResource(t, 2, t->VTableNumber, nullptr);
  if (!res) return VXDBRET_NOMEMORY;
  VXDBRET r = vxdbFindResource(res, 2, t->VTableNumber, 0);
  const void *data = r ? nullptr : vxdbGetResourceData(res);
  int32_t len = r ? 0 : vxdbGetResourceDataLength(res);
  if (!data || len <= 0) {
    (void)vxdbFreeResource(res);
    return VXDBRET_INTERNAL;
  }
  char *name = nullptr, *filter = nullptr;
  ConvMap *map = nullptr;
  unsigned char *names = nullptr;
  int32_t mapsize = 0, namesize = 0;
  r = _vxdbParseVTableDesc(data, len, t->VTableType, &name, &map, &mapsize, &names, &namesize, &filter);
  (void)vxdbFreeResource(res);
  if (r) return r;
  auto drop = [&](VXDBRET code) {
    _vxdb_free(name), _vxdb_free(map), _vxdb_free(names), _vxdb_free(filter);
    return code;
  };
  if (m->VTableName && *m->VTableName && std::strcmp(m->VTableName, name) != 0) return drop(VXDBRET_VTABLETYPE);
  // The schema: each block stands for repeat count + 1 fields; offsets
  // aligned while they lie inside the parent's fixed part.
  int32_t nf = map->nbrflds;
  size_t text = static_cast<size_t>(namesize) + static_cast<size_t>(nf) + 1;
  size_t head = sizeof(DATOBJ) * static_cast<size_t>(nf + 1);
  auto *doda = static_cast<DATOBJ *>(_vxdb_alloc(static_cast<int32_t>(head + text), 1));
  if (!doda) return drop(VXDBRET_NOMEMORY);
  char *out = reinterpret_cast<char *>(doda) + head;
  const auto *b = reinterpret_cast<const ConvBlk2 *>(map + 1);
  uintptr_t off = 0;
  int32_t k = 0, at = 0;
  for (VRLEN i = 0; i < map->nbrblks; i++) {
    for (int32_t rep = 0; rep <= b[i].repcnt; rep++, k++) {
      if (off < static_cast<uintptr_t>(t->fixreclen)) off += vxadjadr(map->align, b[i].kind, off);
      doda[k].fadr = reinterpret_cast<void *>(off);
      doda[k].ftype = b[i].kind;
      doda[k].flen = b[i].len;
      doda[k].fsymb = out;
      uint8_t l = at < namesize ? names[at] : 0;
      if (l >= 2) {
        std::memcpy(out, names + at + 1, l - 2u);
        out += l - 2;
        at += l;
      } else {
        at++;
      }
      *out++ = 0;
      off += b[i].len;
    }
  }
  // The parent's own map and names stay with the description.
  _vxdb_free(m->schema0);
  m->schema0 = t->schemaptr;
  _vxdb_free(m->names0);
  m->names0 = names;
  names = nullptr;
  t->schemaptr = map;
  t->schema_size = mapsize;
  map = nullptr;
  _vxdbFreeDoda(t);
  t->dodaptr = doda;
  t->doda_size = static_cast<int32_t>(head + text);
  t->dodacount = nf;
  if (!m->VTableName || !*m->VTableName) {
    _vxdb_free(m->VTableName);
    m->VTableName = name;
    name = nullptr;
  }
  _vxdb_free(m->MRTfltr);
  m->MRTfltr = filter;
  filter = nullptr;
  drop(VXDBRET_OK);
  // The field handles of the virtual table's schema, its hidden fields
  // (those of the parent's records) counted apart as at open.
  _vxdbFreeFieldList(t);
  t->noresfld = 0;
  t->has_delfield = t->has_nulfield = t->has_rowid = 0;
  for (int32_t i = 0, own = 0; i < t->dodacount; i++) {
    DATOBJ &d = t->dodaptr[i];
    if (std::strcmp(d.fsymb, "$DELFLD$") == 0 || std::strcmp(d.fsymb, "$NULFLD$") == 0 ||
        std::strcmp(d.fsymb, "$ROWID$") == 0) {
      t->noresfld++;
      if (d.fsymb[1] == 'D') t->has_delfield = 1;
      else if (d.fsymb[1] == 'N') t->has_nulfield = 1;
      else t->has_rowid = 1, t->rowid_fld = i;
      continue;
    }
    auto *f = static_cast<pVXDBFIELD>(vxdbAddField(t, d.fsymb, static_cast<VXDBTYPE>(d.ftype), d.flen));
    if (!f) return vxdbGetError(t) ? vxdbGetError(t) : VXDBRET_NOMEMORY;
    f->flags = 0;
    f->dodaptr = &d;
    f->fldno = own++;
  }
  return VXDBRET_OK;
}

VXDBRET _vxdbOpenVirtual(pVXDBTABLE t, const DICTDATA &e, int32_t OpenMode) {
  VTABLE_TYPE type = static_cast<VTABLE_TYPE>(e.type & 0xFFFF0000u);
  if (type != VTABLE_MRT) return VXDBRET_VTABLETYPE;
  _vxdbFreeVTablePtr(t->pVTable, t->VTableType);
  t->pVTable = _vxdbAllocVTablePtr(type);
  t->VTableType = type;
  t->VTableNumber = e.counter;
  auto *m = static_cast<pVXDBMRTTABLE>(t->pVTable);
  if (!m || !(m->VTableName = _vxdb_strdup(e.name))) return VXDBRET_NOMEMORY;
  m->parentID = e.linknbr;
  DICTDATA parent;
  VXDBRET r = _vxdbDictFindTableByUID(t, e.linknbr, &parent);
  if (r == 101 || (!r && parent.type != VXDB_DICT_TABLE)) r = VXDBRET_NOSUCHTABLE;
  if (r) return r;
  if ((r = open_entry(t, parent, OpenMode)) != VXDBRET_OK) return r;
  // A parent whose layout a callback set gives (as the SQL view gives a
  // COBOL file's from its XDD) gave the record type's layout and filter
  // in the open; there is no description resource to read.
  r = t->callback[VXDB_ON_TABLE_GET_SCHEMA] ? VXDBRET_OK : mrt_schema(t, m);
  if (!r && m->MRTfltr && *m->MRTfltr) r = vxdbFilterAll(t);
  if (r) {
    (void)vxdbCloseTable(t);
    return r;
  }
  // The table goes by the virtual table's name and uid.
  if (!take_text(&t->logical_name, e.name)) return VXDBRET_NOMEMORY;
  t->uid = e.uid;
  return VXDBRET_OK;
}
