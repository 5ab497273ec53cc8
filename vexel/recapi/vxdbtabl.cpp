// Record-API table handles: allocation, reset and release, the names,
// path, extensions, extents, pad characters and other properties a
// caller sets before a create or reads from an open table, the table
// type, and the table's pool of ISAM contexts.
#include <strings.h>

#include <cstdint>
#include <cstring>

#include "internal/vxlocal.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxcrun.h"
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

// The path a new table takes from its database. A session table has an
// empty path; databases join with their blocks.
const char *database_path(pVXDBTABLE t) { return t->pDatabase ? nullptr : ""; }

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
  (void)_vxdbListClear(t->alterlist);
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

// A database's tables list comes with its block: without a database
// there is no list to look in.
VX_API VXHANDLE vxdbGetTable(VXHANDLE Handle, int32_t index) {
  (void)_vxdbSelectHandle(Handle, VXDB_DATABASE_HANDLE);
  (void)index;
  return nullptr;
}

VX_API int32_t vxdbGetTableNbr(VXHANDLE Handle) {
  pVXDBTABLE t = table_of(Handle);
  (void)t;
  return -1;
}

VX_API VXHANDLE vxdbGetActiveTableByUID(VXHANDLE Handle, uint32_t uid) {
  (void)_vxdbSelectHandle(Handle, VXDB_DATABASE_HANDLE);
  (void)uid;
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
