// Temporary and cloned tables: a new set of files with the definition,
// properties and resources of an open table (alter table builds its new
// files this way), and the clone that callers get from it.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "internal/vxlocal.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxsqlimp.h"
#include "vexel/vxblock.h"
#include "vexel/vxdbres.h"
#include "vexel/vxdbtdef.h"
#include "vexel/vxext.h"
#include "vexel/vxres.h"
#include "vexel/vxdbdbas.h"

namespace {

constexpr uint32_t kIndexDeleted = 2;  // an index or segment being dropped
constexpr int32_t kTempNoTran = 1, kTempKeepTran = 2;
constexpr int32_t kTempTrnlog = 512, kTempPreimg = 1024;

pVXDBTABLE table_of(VXHANDLE h) { return static_cast<pVXDBTABLE>(_vxdbSelectHandle(h, VXDB_TABLE_HANDLE)); }

// The resources a temporary table takes from its source; the create
// writes the others itself.
bool copied_kind(uint32_t type, uint32_t number) {
  return type == 2 || type == 10 || type > 65536 || (type == 0 && (number == 11 || number == 12));
}

VXDBRET copy_properties(pVXDBTABLE s, pVXDBTABLE t) {
  VXDBRET r = vxdbSetTablePath(t, s->path ? s->path : "");
  if (!r && s->mirror_path) {
    char *m = _vxdb_strdup(s->mirror_path);
    if (!m) return VXDBRET_NOMEMORY;
    _vxdb_free(t->mirror_path);
    t->mirror_path = m;
  }
  if (!r) r = vxdbSetTableExtension(t, s->fext ? s->fext : ".dat");
  if (!r) r = vxdbSetIndexExtension(t, s->iext ? s->iext : ".idx");
  if (!r && s->password) r = vxdbSetTablePassword(t, s->password);
  if (!r && s->groupid) r = vxdbSetTableGroupid(t, s->groupid);
  if (!r) r = vxdbSetTablePermission(t, vxdbGetTablePermission(s));
  if (!r) r = vxdbSetTableDefaultDataExtentSize(t, vxdbGetTableDefaultDataExtentSize(s));
  if (!r) r = vxdbSetTableDefaultIndexExtentSize(t, vxdbGetTableDefaultIndexExtentSize(s));
  if (!r) r = vxdbSetTableFirstDataExtentSize(t, vxdbGetTableFirstDataExtentSize(s));
  if (!r) r = vxdbSetTableFirstIndexExtentSize(t, vxdbGetTableFirstIndexExtentSize(s));
  char pad = ' ', dlm = 0;
  if (!r) r = vxdbGetPadChar(s, &pad, &dlm);
  if (!r) r = vxdbSetPadChar(t, pad, dlm);
  return r;
}

VXDBRET copy_fields(pVXDBTABLE s, pVXDBTABLE t) {
  for (int32_t i = 0; i < _vxdbListCount(s->fields); i++) {
    auto *f = static_cast<pVXDBFIELD>(_vxdbListItem(s->fields, i));
    if (f->flags & VXDBFIELD_DELETED) continue;
    VXHANDLE n = vxdbAddField(t, f->name, f->ftype, f->flen);
    if (!n) return vxdbGetError(t) ? vxdbGetError(t) : VXDBRET_NOMEMORY;
    VXDBRET r = vxdbSetFieldNullFlag(n, !f->nonull);
    if (!r) r = vxdbSetFieldPrecision(n, f->fprec);
    if (!r) r = vxdbSetFieldScale(n, f->fscale);
    if (!r) r = vxdbSetFieldBinaryFlag(n, f->binflag);
    if (const char *enc = vxdbGetFieldStringEncoding(f); !r && enc && *enc) r = vxdbSetFieldStringEncoding(n, enc);
    // Defaults go with the definition the create writes.
    if (!r && f->defflag != VXDEF_NODFLT) {
      if (f->defflag == VXDEF_LITERAL && f->defvalue) r = vxdbSetFieldDefaultValue(n, f->defvalue, f->deflength);
      if (!r) r = vxdbSetFieldDefaultValueType(n, f->defflag);
      if (!r) r = vxdbSetFieldDefaultDateTimeType(n, f->defdate, f->deftime);
    }
    if (r) return r;
  }
  return VXDBRET_OK;
}

bool live_segments(pVXDBINDEX ix) {
  for (int32_t i = 0; i < _vxdbListCount(ix->segments); i++)
    if (!(static_cast<pVXDBISEG>(_vxdbListItem(ix->segments, i))->flags & kIndexDeleted)) return true;
  return false;
}

VXDBRET copy_indexes(pVXDBTABLE s, pVXDBTABLE t, const char *name, pVXDBLIST org, pVXDBLIST tmp) {
  for (int32_t i = 0; i < _vxdbListCount(s->indices); i++) {
    auto *ix = static_cast<pVXDBINDEX>(_vxdbListItem(s->indices, i));
    if ((ix->flags & kIndexDeleted) || !live_segments(ix)) continue;
    VXHANDLE n = vxdbAddIndex(t, ix->ridxnam, ix->key_type, ix->allow_duplicates, ix->nullflag);
    if (!n) return vxdbGetError(t) ? vxdbGetError(t) : VXDBRET_NOMEMORY;
    VXDBRET r = vxdbSetIndexEmptyChar(n, ix->emptchar);
    if (!r) r = vxdbSetIndexDistinctKeyCountFlag(n, vxdbGetIndexDistinctKeyCountFlag(ix));
    if (!r && ix->aidxnam && *ix->aidxnam) {
      // An index file of its own gets a name of the new table's; the pair
      // is handed to the caller, who gives the files the old names later.
      char own[160];
      std::snprintf(own, sizeof own, "%s_%d", name, i + 1);
      r = vxdbSetIndexFilename(n, nullptr, own);
      const char *made = r ? nullptr : vxdbGetIndexFilename(n);
      if (!r && org && tmp) {
        char *a = _vxdb_strdup(ix->aidxnam), *b = _vxdb_strdup(made ? made : own);
        if (!a || !b || _vxdbListAdd(org, a) || _vxdbListAdd(tmp, b)) r = VXDBRET_NOMEMORY;
      }
    }
    for (int32_t k = 0; !r && k < _vxdbListCount(ix->segments); k++) {
      auto *sg = static_cast<pVXDBISEG>(_vxdbListItem(ix->segments, k));
      if (sg->flags & kIndexDeleted) continue;
      VXHANDLE ns = nullptr;
      if (sg->field == VXDB_ROWID_SEGFIELD) ns = vxdbAddRowIdSegment(n);
      else if (sg->field) ns = _i_vxdbAddSegment(n, _vxdbFindField(t, sg->field->name), sg->mode, 1);
      else ns = vxdbAddSegmentEx(n, sg->offset, sg->length, sg->mode);
      if (!ns) r = vxdbGetError(t) ? vxdbGetError(t) : VXDBRET_NOMEMORY;
      keysegdef ks;
      if (!r && sg->kseg_used == 1 && vxdbGetSegmentKSeg(sg, &ks) == VXDBRET_OK) r = vxdbSetSegmentKSeg(ns, &ks);
    }
    if (!r && ix->cndxExpr && *ix->cndxExpr) r = vxdbSetIndexCndxExpr(n, ix->cndxExpr);
    if (r) return r;
  }
  return VXDBRET_OK;
}

VXDBRET copy_identity(pVXDBTABLE s, pVXDBTABLE t, int32_t clone_id) {
  if (!s->identity_fld || !*s->identity_fld) return VXDBRET_OK;
  pVXDBFIELD f = _vxdbFindField(s, s->identity_fld);
  if (!f) return VXDBRET_INTERNAL;
  if (!(f->flags & VXDBFIELD_NEW) && !clone_id) return VXDBRET_OK;
  char *name = _vxdb_strdup(s->identity_fld);
  if (!name) return VXDBRET_INTERNAL;
  _vxdb_free(t->identity_fld);
  t->identity_fld = name;
  t->identity_seed = s->identity_seed;
  t->identity_incr = s->identity_incr;
  return VXDBRET_OK;
}

// The source's resources of the copied kinds, added to the new file.
VXDBRET copy_resources(pVXDBTABLE s, pVXDBTABLE t) {
  VXHANDLE from = vxdbAllocResource(s, 0, 0, nullptr);
  if (!from) return VXDBRET_NOMEMORY;
  VXDBRET r;
  for (r = vxdbFirstResource(from, 0); r == VXDBRET_OK; r = vxdbNextResource(from, 0)) {
    uint32_t type = vxdbGetResourceType(from), number = vxdbGetResourceNumber(from);
    if (!copied_kind(type, number)) continue;
    VXHANDLE to = vxdbAllocResource(t, type, number, vxdbGetResourceName(from));
    if (!to) {
      r = VXDBRET_NOMEMORY;
      break;
    }
    r = vxdbAddResource(to, vxdbGetResourceData(from), vxdbGetResourceDataLength(from));
    (void)vxdbFreeResource(to);
    if (r) break;
  }
  (void)vxdbFreeResource(from);
  return r == 408 || r == 101 ? VXDBRET_OK : r;
}

}  // namespace

VXDBRET _vxdbCreateTemporary(pVXDBTABLE s, VXHANDLE tbHandle, const char *name, pVXDBLIST orgIndex,
                             pVXDBLIST tmpIndex, int32_t keepTranmode, int32_t clone_id) {
  if (!s) return VXDBRET_NOTTABLE;
  auto done = [&](VXDBRET r) {
    (void)vxdbSetError(s, r);
    return r;
  };
  pVXDBTABLE t = table_of(tbHandle);
  if (!t) return done(VXDBRET_NOTTABLE);
  if (!name) return done(VXDBRET_NOMEMORY);
  if (!s->is_active) return done(VXDBRET_NOTACTIVE);
  // Marked temporary before the definition is copied: a temporary
  // table's segments are not validated again.
  t->temp_flag = keepTranmode ? kTempKeepTran : kTempNoTran;
  t->temp_mode = 0;
  int32_t mode = s->create_mode & ~VXCREATE_NOCLSADD;
  if (!keepTranmode) {
    if (mode & VXCREATE_PREIMG) t->temp_mode = kTempPreimg;
    else if (mode & VXCREATE_TRNLOG) t->temp_mode = kTempTrnlog;
    mode &= ~(VXCREATE_PREIMG | VXCREATE_TRNLOG);
  }
  VXDBRET r = copy_properties(s, t);
  if (!r) r = copy_fields(s, t);
  if (!r) r = copy_indexes(s, t, name, orgIndex, tmpIndex);
  if (!r) r = copy_identity(s, t, clone_id);
  if (r) return done(r);
  // Partitions and variable-length fields keep the source's choices.
  if (s->isvarlen == 5) t->isvarlen = 5;
  bool var = false;
  for (int32_t i = 0; i < _vxdbListCount(t->fields) && !var; i++) {
    VXDBTYPE ty = static_cast<pVXDBFIELD>(_vxdbListItem(t->fields, i))->ftype;
    var = ty == VX_STRING || ty == VX_PSTRING || ty == VX_2STRING || ty == VX_4STRING || ty == VX_JSON;
  }
  if (s->isvarlen == 1 && !var) mode &= ~VXCREATE_NODELFLD;
  mode |= t->create_mode & (VXCREATE_V8DELFLD | VXCREATE_FLEXREC);
  // Files made next are encrypted, and compressed, like the source's.
  char num[16];
  std::snprintf(num, sizeof num, "%d", s->datno);
  if ((r = vxSETENCRYPT("98", num, 1)) != VXDBRET_OK) return done(r);
  bool compress = (mode & VXCREATE_COMPRESS) != 0;
  if (compress && (r = vxSETCOMPRESS(98, 1, num, nullptr, 0)) != VXDBRET_OK) {
    (void)vxSETENCRYPT(nullptr, nullptr, 0);
    return done(r);
  }
  if (!r && t->alter_time == 4 && t->table_type == VXDB_TABLE_USER && !(t->open_mode & VXOPEN_RAW)) {
    if (VXDB_CALLBACK_FUNC cb = t->callback[VXDB_ON_TABLE_ALTER]) r = cb(t);
  }
  // The new files stay open on the handle for the resources; the caller
  // closes them, renames them or deletes them.
  if (!r) r = vxdbCreateTable(t, name, static_cast<VXCREATE_MODE>(mode | VXCREATE_NOCLSADD));
  (void)vxSETENCRYPT(nullptr, nullptr, 0);
  if (!r) {
    t->create_mode &= ~VXCREATE_NOCLSADD;
    r = copy_resources(s, t);
  }
  if (compress) (void)vxSETCOMPRESS(99, 0, "", nullptr, 0);
  return done(r);
}

VX_API VXDBRET vxdbCloneTable(VXHANDLE tarHandle, const char *tarTableName, VXHANDLE srcHandle) {
  pVXDBTABLE s = table_of(srcHandle);
  if (!s) return VXDBRET_NOTTABLE;
  pVXDBTABLE t = table_of(tarHandle);
  pVXDBSESSION session = s->pSession;
  bool own = session && !vxdbIsTransActive(session);
  if (own) {
    if (VXDBRET r = vxdbBegin(session)) return r;
  }
  VXDBRET r = _vxdbCreateTemporary(s, tarHandle, tarTableName, nullptr, nullptr, 1, 1);
  if (!r && t) r = _vxdbDatabaseListTable(t, 1);
  if (own) {
    if (r) (void)vxdbAbort(session);
    else r = vxdbCommit(session);
  }
  if (!r && t) r = vxdbCloseTable(t);
  (void)vxdbSetError(s, r);
  return r;
}

// Multi-record-type tables: a virtual table over a parent table of the
// same database, with a schema of its own and a filter on the parent's
// records; it exists as the parent's description resource and its
// dictionary entry.
namespace {

bool var_type(int32_t t) { return t == VX_STRING || t == VX_PSTRING || t == VX_2STRING || t == VX_4STRING || t == VX_JSON; }

// The fixed part of a schema: the fields before the first of variable
// length, each aligned for its type.
int32_t fixed_length(pVXDBTABLE t) {
  uintptr_t off = 0;
  int32_t align = t->field_alignment ? static_cast<int32_t>(t->field_alignment) : 8;
  for (int32_t i = 0; i < t->dodacount; i++) {
    const DATOBJ &d = t->dodaptr[i];
    if (var_type(d.ftype)) break;
    off += vxadjadr(align, d.ftype, off);
    off += static_cast<uintptr_t>(dodaflen(d.ftype, d.flen));
  }
  return static_cast<int32_t>(off);
}

bool has_field(pVXDBTABLE p, const char *name) {
  for (int32_t i = 0; p->dodaptr && i < p->dodacount; i++)
    if (p->dodaptr[i].fsymb && std::strcmp(p->dodaptr[i].fsymb, name) == 0) return true;
  return false;
}

}  // namespace

VX_API VXDBRET vxdbAddMRTTable(VXHANDLE database, const char *name, const char *parent, int32_t number) {
  auto *db = static_cast<pVXDBDATABASE>(_vxdbSelectHandle(database, VXDB_DATABASE_HANDLE));
  if (!db) return VXDBRET_NOTDATABASE;
  auto fail = [&](VXDBRET r) {
    (void)vxdbSetError(db, r);
    return r;
  };
  if (!db->is_active) return fail(VXDBRET_NOTACTIVE);
  if (!name || !parent) return fail(VXDBRET_NULARG);
  pVXDBSESSION s = db->pSession;
  bool own = !vxdbIsTransActive(s);
  if (own) {
    if (VXDBRET r = vxdbBegin(s)) return fail(r);
  }
  // The virtual table has its parent's indexes: it enters none of its own.
  VXDBRET r = _vxdbDictAddVTable(db, parent, name, number, VTABLE_MRT);
  if (!r && s->sess_type == VXSESSION_SQL && db->isSQL) r = _vxdbSQLLinkTable(db, name, 0);
  if (own) {
    if (r) (void)vxdbAbort(s);
    else r = vxdbCommit(s);
  }
  return r ? fail(r) : VXDBRET_OK;
}

VX_API VXDBRET vxdbCreateMRTTable(VXHANDLE Handle, const char *VTableName, const char *ParentName,
                                  VXCREATE_MODE CreateMode, const char *filter) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return VXDBRET_NOTTABLE;
  auto *db = static_cast<pVXDBDATABASE>(t->pDatabase);
  auto done = [&](VXDBRET r) {
    (void)vxdbSetError(t, r);
    return r;
  };
  if (!db) return done(VXDBRET_NOTDATABASE);
  if (!VTableName || !ParentName || !filter) return done(VXDBRET_NULARG);
  if (t->is_active) return done(VXDBRET_ISACTIVE);
  t->state = VXSTATE_CREATETABLE;
  pVXDBSESSION s = t->pSession;
  auto *p = static_cast<pVXDBTABLE>(vxdbAllocTable(db));
  VXDBRET r = p ? vxdbOpenTable(p, ParentName, static_cast<VXOPEN_MODE>(t->open_mode)) : VXDBRET_NOMEMORY;
  bool own = false;
  if (!r) {
    char *l = _vxdb_strdup(VTableName), *ph = _vxdb_strdup(VTableName);
    _vxdb_free(t->logical_name);
    _vxdb_free(t->physical_name);
    t->logical_name = l, t->physical_name = ph;
    if (!l || !ph) r = VXDBRET_NOMEMORY;
  }
  if (!r) {
    // The hidden fields follow the parent.
    int32_t mode = CreateMode & ~(VXCREATE_NODELFLD | VXCREATE_NOROWID | VXCREATE_NONULFLD);
    if (!has_field(p, "$DELFLD$")) mode |= VXCREATE_NODELFLD;
    if (!p->has_rowid) mode |= VXCREATE_NOROWID;
    if (!has_field(p, "$NULFLD$")) mode |= VXCREATE_NONULFLD;
    t->create_mode = mode;
    t->has_recbyt = !(CreateMode & VXCREATE_NORECBYT);
    t->has_rowid = p->has_rowid;
    t->open_mode = 3;
    if (!_vxdbAllocDoda(t, 0) || !_vxdbIfilAlloc(t)) r = vxdbGetError(t) ? vxdbGetError(t) : VXDBRET_NOMEMORY;
  }
  if (!r) {
    // The fixed part must be the parent's, or reach at least as far for a
    // parent of variable length.
    int32_t len = fixed_length(t);
    if (p->isvarlen == 1 ? len < p->fixreclen : len != p->fixreclen) r = VXDBRET_INVARG;
  }
  if (!r) {
    _vxdbFreeVTablePtr(t->pVTable, t->VTableType);
    t->pVTable = _vxdbAllocVTablePtr(VTABLE_MRT);
    t->VTableType = VTABLE_MRT;
    auto *m = static_cast<pVXDBMRTTABLE>(t->pVTable);
    if (!m || !(m->MRTfltr = _vxdb_strdup(filter))) r = VXDBRET_NOMEMORY;
  }
  if (!r && !vxdbIsTransActive(s) && !t->temp_flag) {
    r = vxdbBegin(s);
    own = r == VXDBRET_OK;
  }
  if (!r) r = vxdbAddVTableResource(p, t);
  int32_t number = static_cast<int32_t>(t->VTableNumber);
  if (p && p->is_active) (void)vxdbCloseTable(p);
  if (!r) r = vxdbAddMRTTable(db, VTableName, ParentName, number);
  // The handle is reset in every case; the table is opened by its name.
  _vxdbFreeIndexList(t->indices);
  _vxdbFreeFieldList(t);
  _vxdbIfilFree(t);
  _vxdbFreeDoda(t);
  t->schemaptr = static_cast<ConvMap *>(_vxdb_free(t->schemaptr));
  t->schema_size = 0;
  _vxdbFreeVTablePtr(t->pVTable, t->VTableType);
  t->pVTable = nullptr;
  t->VTableType = VTABLE_UNDEFINED;
  (void)_vxdbInitTable(t);
  t->state = VXSTATE_NONE;
  if (own) {
    if (r) (void)vxdbAbort(s);
    else r = vxdbCommit(s);
  }
  if (p) (void)vxdbFreeTable(p);
  return done(r);
}
