// The database dictionary's entries (part of the vxdbdict unit): tables,
// virtual tables, indexes and full-text indexes, reservations, the SQL
// flag, the record set of the entries linked to one table, the delete of
// a dictionary and the dump of both dictionaries.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "internal/vxlocal.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxdbdbas.h"
#include "vexel/vxdbexpr.h"
#include "vexel/vxdbrset.h"
#include "vexel/vxfile.h"

namespace {

constexpr uint32_t kVersion = 0x10000;
constexpr int32_t kByName = 0, kByLink = 2;
constexpr int32_t kLinkKeyBytes = 136;  // TYPE, STATUS and LINK of DICTLINK
constexpr const char kSqlFlag[] = "$VXDB_SQL_FLAG$";
enum Field : int32_t { kType = 0, kStatus = 1, kName = 2, kLink = 3, kLinkNbr = 4, kUid = 11 };

// Copies as much of the text as the area holds, always ending it.
void put_text(char *area, size_t size, const char *text) {
  if (size == 0) return;
  const size_t n = text ? strnlen(text, size - 1) : 0;
  if (n) std::memcpy(area, text, n);
  area[n] = '\0';
}

pVXDBDATABASE database_of(VXHANDLE h) {
  return static_cast<pVXDBDATABASE>(_vxdbSelectHandle(h, VXDB_DATABASE_HANDLE));
}

VXDBRET database_dict(VXHANDLE handle, pVXDBDICT *out) {
  pVXDBDATABASE db = database_of(handle);
  if (!db) return VXDBRET_NOTDATABASE;
  if (!db->pDict) return VXDBRET_NOTDICT;
  if (!db->pDict->is_active) return VXDBRET_NOTACTIVE;
  *out = db->pDict;
  return VXDBRET_OK;
}

template <typename Work>
VXDBRET locked(pVXDBDICT d, int32_t mode, Work work) {
  VXDBRET r = _vxdbLockDict(d, mode);
  if (r) return r;
  r = work();
  VXDBRET u = _vxdbUnlockDict(d);
  return r ? r : u;
}

// Work inside a transaction of its own when the session has none open.
template <typename Work>
VXDBRET in_transaction(pVXDBSESSION s, Work work) {
  bool own = !vxdbIsTransActive(s);
  if (own) {
    if (VXDBRET r = vxdbBegin(s)) return r;
  }
  VXDBRET r = work();
  if (own) {
    if (r) (void)vxdbAbort(s);
    else r = vxdbCommit(s);
  }
  return r;
}

bool kind_matches(uint32_t wanted, uint32_t stored) {
  return wanted <= 0xFFFF ? (stored & 0xFFFF) == wanted : stored == wanted;
}

VXDBRET write_new(pVXDBDICT d, DICTDATA *e) {
  VXDBRET r = _vxdbGetDictUID(d, &e->uid);
  if (!r) r = _vxdbClearDict(d);
  if (!r) r = _vxdbPutDict(d, e);
  if (!r) r = _vxdbWriteDict(d);
  return r;
}

DICTDATA entry(uint32_t type, uint32_t status, const char *name, const char *phyname) {
  DICTDATA e;
  std::memset(&e, 0, sizeof e);
  e.type = type;
  e.status = status;
  put_text(e.name, sizeof e.name, name);
  put_text(e.phyname, sizeof e.phyname, phyname && *phyname ? phyname : name);
  e.version = kVersion;
  return e;
}

bool hidden_index(const char *name) {
  return name && (strcasecmp(name, "$RECBYT$") == 0 || strcasecmp(name, "$ROWID$") == 0);
}

// The uids of the entries of kind (in use) linked to the name: through
// the link record set, else by a walk comparing LINK ignoring case.
VXDBRET linked_uids(pVXDBDICT d, uint32_t type, const char *link, std::vector<uint32_t> *out) {
  out->clear();
  VXDBRET r = _vxdbRecordSetByLinkOn(d, type, VXDB_DICT_INUSE, link);
  if (r == VXDBRET_OK) {
    for (r = vxdbFirstRecord(d->hRecord); r == VXDBRET_OK; r = vxdbNextRecord(d->hRecord)) {
      DICTDATA e;
      if ((r = _vxdbGetDict(d, &e)) != VXDBRET_OK) break;
      out->push_back(e.uid);
    }
    (void)_vxdbRecordSetByLinkOff(d);
    return r == 101 ? VXDBRET_OK : r;
  }
  for (r = _vxdbFirstDict(d, type, VXDB_DICT_INUSE); r == VXDBRET_OK; r = _vxdbNextDict(d, type, VXDB_DICT_INUSE)) {
    DICTDATA e;
    if ((r = _vxdbGetDict(d, &e)) != VXDBRET_OK) return r;
    if (strcasecmp(e.link, link) == 0) out->push_back(e.uid);
  }
  return r == 101 ? VXDBRET_OK : r;
}

VXDBRET remove_uids(pVXDBDICT d, const std::vector<uint32_t> &uids) {
  for (uint32_t uid : uids)
    if (VXDBRET r = _vxdbRemoveDictByUID(d, uid)) return r;
  return VXDBRET_OK;
}

// A table or virtual-table entry by name, made current.
VXDBRET find_table(pVXDBDICT d, const char *name) {
  VXDBRET r = _vxdbFindDict(d, VXDB_DICT_TABLE, VXDB_DICT_INUSE, name);
  if (r == 101) r = _vxdbFindDict(d, VXDB_DICT_VTABLE, VXDB_DICT_INUSE, name);
  return r;
}

VXDBRET add_index_entry(pVXDBDICT d, pVXDBTABLE t, const char *name) {
  DICTDATA e;
  bool is_virtual = t->VTableType != VTABLE_UNDEFINED;
  VXDBRET r = is_virtual ? 101 : _vxdbFindDict(d, VXDB_DICT_INDEX, VXDB_DICT_RESERVED, name);
  if (r == VXDBRET_OK) {
    // A reservation completed in place keeps its uid.
    if ((r = _vxdbGetDict(d, &e)) != VXDBRET_OK) return r;
    e.status = VXDB_DICT_INUSE;
    put_text(e.name, sizeof e.name, name);
    put_text(e.phyname, sizeof e.phyname, name);
    put_text(e.link, sizeof e.link, t->logical_name);
    e.linknbr = t->uid;
    e.version = kVersion;
    if ((r = _vxdbPutDict(d, &e)) != VXDBRET_OK) return r;
    return _vxdbWriteDict(d);
  }
  if (r != 101) return r;
  r = _vxdbFindDict(d, VXDB_DICT_INDEX, VXDB_DICT_INUSE, name);
  if (r == VXDBRET_OK) return VXDBRET_INDEXEXIST;
  if (r != 101) return r;
  e = entry(VXDB_DICT_INDEX, VXDB_DICT_INUSE, name, name);
  put_text(e.link, sizeof e.link, t->logical_name);
  e.linknbr = t->uid;
  return write_new(d, &e);
}

VXDBRET reserve(pVXDBDICT d, uint32_t type, const char *logical, const char *physical, uint32_t *out) {
  return locked(d, VXLOCK_WRITE_BLOCK, [&]() -> VXDBRET {
    for (uint32_t status : {VXDB_DICT_INUSE, VXDB_DICT_RESERVED}) {
      VXDBRET r = _vxdbFindDict(d, type, status, logical);
      if (r == VXDBRET_OK) {
        DICTDATA e;
        if ((r = _vxdbGetDict(d, &e)) == VXDBRET_OK) *out = e.uid;
        return r;
      }
      if (r != 101) return r;
    }
    DICTDATA e = entry(type, VXDB_DICT_RESERVED, logical, physical);
    VXDBRET r = write_new(d, &e);
    if (!r) *out = e.uid;
    return r;
  });
}

// The walk's step read into data under the read lock.
template <typename Step>
VXDBRET read_step(VXHANDLE handle, pDICTDATA data, Step step) {
  if (!data) return VXDBRET_NULARG;
  pVXDBDICT d = nullptr;
  if (VXDBRET r = database_dict(handle, &d)) return r;
  return locked(d, VXLOCK_READ_BLOCK, [&] {
    VXDBRET r = step(d);
    return r ? r : _vxdbGetDict(d, data);
  });
}

}  // namespace

VXDBRET _vxdbRecordSetByLinkOn(pVXDBDICT d, uint32_t type, uint32_t status, const char *link) {
  if (!d) return VXDBRET_NOTDICT;
  if (!link) return VXDBRET_NULARG;
  if (!d->is_active) return VXDBRET_NOTACTIVE;
  VXDBRET r = vxdbClearRecord(d->hRecord);
  if (!r) r = vxdbSetDefaultIndex(d->hRecord, kByLink);
  if (!r) r = vxdbSetFieldAsUnsigned(d->hRecord, kType, type);
  if (!r) r = vxdbSetFieldAsUnsigned(d->hRecord, kStatus, status);
  if (!r) r = vxdbSetFieldAsString(d->hRecord, kLink, link);
  if (!r) r = vxdbRecordSetOn(d->hRecord, kLinkKeyBytes);
  if (r) (void)vxdbSetDefaultIndex(d->hRecord, kByName);
  return r;
}

VXDBRET _vxdbRecordSetByLinkOff(pVXDBDICT d) {
  if (!d) return VXDBRET_NOTDICT;
  VXDBRET r = vxdbRecordSetOff(d->hRecord);
  (void)vxdbSetDefaultIndex(d->hRecord, kByName);
  return r;
}

VXDBRET _vxdbDeleteDict(pVXDBDICT d) {
  if (!d) return VXDBRET_NOTDICT;
  if (!d->filename) return VXDBRET_ARGNUL;
  if (d->is_active) (void)_vxdbCloseDict(d);
  VXDBRET r = _vxdbMakeNames(d);
  if (!r) r = _vxdbSuperOpen(d->hSuper, 1);
  if (r) return r;
  // The member's data file "vxdbdict" goes with its index, then the host.
  std::string member = std::string(_vxdbSuperGetName(d->hSuper)) + "!vxdbdict";
  int32_t datno = -1;
  r = _vxdbOPNRFILX(d->hTable, member.c_str(), 0x4002, "", ".dat", &datno, -1);
  if (!r) r = _vxdbDELRFIL(datno);
  if (r) {
    (void)_vxdbSuperClose(d->hSuper);
    d->is_active = 0;
    return r;
  }
  r = _vxdbSuperDrop(d->hSuper);
  d->is_active = 0;
  return r;
}

VXDBRET _vxdbDictFirstTable(VXHANDLE handle, pDICTDATA data) {
  return read_step(handle, data, [](pVXDBDICT d) { return _vxdbFirstDict(d, VXDB_DICT_TABLE, VXDB_DICT_INUSE); });
}

VXDBRET _vxdbDictNextTable(VXHANDLE handle, pDICTDATA data) {
  return read_step(handle, data, [](pVXDBDICT d) { return _vxdbNextDict(d, VXDB_DICT_TABLE, VXDB_DICT_INUSE); });
}

VXDBRET _vxdbDictFindTable(VXHANDLE handle, const char *name, pDICTDATA data) {
  if (!name) return VXDBRET_NULARG;
  return read_step(handle, data, [&](pVXDBDICT d) { return find_table(d, name); });
}

VXDBRET _vxdbDictFindTableByUID(VXHANDLE handle, uint32_t uid, pDICTDATA data) {
  VXDBRET r = read_step(handle, data, [&](pVXDBDICT d) { return _vxdbFindDictByUID(d, uid); });
  if (!r && !kind_matches(VXDB_DICT_TABLE, data->type)) return VXDBRET_NOSUCHTABLE;
  return r;
}

int32_t _vxdbDictGetTableCount(VXHANDLE handle) {
  pVXDBDICT d = nullptr;
  if (database_dict(handle, &d)) return -1;
  if (_vxdbLockDict(d, VXLOCK_READ_BLOCK)) return -1;
  int32_t n = _vxdbGetDictCount(d, VXDB_DICT_TABLE, VXDB_DICT_INUSE);
  (void)_vxdbUnlockDict(d);
  return n;
}

VXDBRET _vxdbDictGetTableUID(VXHANDLE handle, const char *name, uint32_t *out) {
  if (!out) return VXDBRET_NULARG;
  DICTDATA e;
  VXDBRET r = _vxdbDictFindTable(handle, name, &e);
  if (!r) *out = e.uid;
  return r;
}

VXDBRET _vxdbDictReserveTable(VXHANDLE handle, const char *logical, const char *physical, uint32_t *out) {
  if (!logical || !out) return VXDBRET_NULARG;
  pVXDBDICT d = nullptr;
  if (VXDBRET r = database_dict(handle, &d)) return r;
  return reserve(d, VXDB_DICT_TABLE, logical, physical, out);
}

VXDBRET _vxdbDictReserveIndex(VXHANDLE handle, const char *name, uint32_t *out) {
  if (!name || !out) return VXDBRET_NULARG;
  pVXDBDICT d = nullptr;
  if (VXDBRET r = database_dict(handle, &d)) return r;
  return reserve(d, VXDB_DICT_INDEX, name, name, out);
}

VXDBRET _vxdbDictAddActiveTable(VXHANDLE handle, pVXDBTABLE t) {
  if (!t) return VXDBRET_NOTTABLE;
  pVXDBDICT d = nullptr;
  if (VXDBRET r = database_dict(handle, &d)) return r;
  if (!t->is_active) return VXDBRET_NOTACTIVE;
  return locked(d, VXLOCK_WRITE_BLOCK, [&]() -> VXDBRET {
    DICTDATA e;
    VXDBRET r = _vxdbFindDict(d, VXDB_DICT_TABLE, VXDB_DICT_RESERVED, t->logical_name);
    if (r == VXDBRET_OK) {
      if ((r = _vxdbGetDict(d, &e)) != VXDBRET_OK) return r;
      e.status = VXDB_DICT_INUSE;
      if (t->path && *t->path) put_text(e.path, sizeof e.path, t->path);
      put_text(e.dataext, sizeof e.dataext, t->fext);
      put_text(e.indexext, sizeof e.indexext, t->iext);
      e.version = kVersion + t->dict_mark;
      if ((r = _vxdbPutDict(d, &e)) != VXDBRET_OK) return r;
      if ((r = _vxdbWriteDict(d)) != VXDBRET_OK) return r;
      t->uid = e.uid;
    } else if (r != 101) {
      return r;
    } else {
      r = _vxdbFindDict(d, VXDB_DICT_TABLE, VXDB_DICT_INUSE, t->logical_name);
      if (r == VXDBRET_OK) return VXDBRET_TABLEEXIST;
      if (r != 101) return r;
      e = entry(VXDB_DICT_TABLE, VXDB_DICT_INUSE, t->logical_name, t->physical_name);
      put_text(e.path, sizeof e.path, t->path);
      put_text(e.dataext, sizeof e.dataext, t->fext);
      put_text(e.indexext, sizeof e.indexext, t->iext);
      e.version = kVersion + t->dict_mark;
      put_text(e.mirror_name, sizeof e.mirror_name, t->mirror_name);
      put_text(e.mirror_path, sizeof e.mirror_path, t->mirror_path);
      if ((r = write_new(d, &e)) != VXDBRET_OK) return r;
      t->uid = e.uid;
    }
    return _vxdbDictAddAllIndex(handle, t);
  });
}

VXDBRET _vxdbDictAddIndex(VXHANDLE handle, pVXDBTABLE t, int32_t index) {
  if (!t) return VXDBRET_NOTTABLE;
  pVXDBDICT d = nullptr;
  if (VXDBRET r = database_dict(handle, &d)) return r;
  VXHANDLE ix = vxdbGetIndex(t, index);
  if (!ix) return VXDBRET_NOTINDEX;
  return add_index_entry(d, t, vxdbGetIndexName(ix));
}

VXDBRET _vxdbDictAddFTI(VXHANDLE handle, pVXDBTABLE t, const char *name) {
  if (!t) return VXDBRET_NOTTABLE;
  if (!name) return VXDBRET_NULARG;
  pVXDBDICT d = nullptr;
  if (VXDBRET r = database_dict(handle, &d)) return r;
  return add_index_entry(d, t, name);
}

VXDBRET _vxdbDictAddAllIndex(VXHANDLE handle, pVXDBTABLE t) {
  if (!t) return VXDBRET_NOTTABLE;
  pVXDBDICT d = nullptr;
  if (VXDBRET r = database_dict(handle, &d)) return r;
  for (int32_t i = 0; i < _vxdbListCount(t->indices); i++) {
    const char *name = static_cast<pVXDBINDEX>(_vxdbListItem(t->indices, i))->ridxnam;
    if (hidden_index(name)) continue;
    if (VXDBRET r = add_index_entry(d, t, name)) return r;
  }
  for (int32_t i = 0; i < _vxdbListCount(t->FTIs); i++)
    if (VXDBRET r = add_index_entry(d, t, static_cast<pVXDBFTI>(_vxdbListItem(t->FTIs, i))->name)) return r;
  return VXDBRET_OK;
}

VXDBRET _vxdbDictUpdateIndex(VXHANDLE handle, pVXDBTABLE t) {
  if (!t) return VXDBRET_NOTTABLE;
  pVXDBDICT d = nullptr;
  if (VXDBRET r = database_dict(handle, &d)) return r;
  // A fresh record handle: the caller's current entry stays.
  VXHANDLE keep = d->hRecord;
  VXHANDLE fresh = vxdbAllocRecord(d->hTable);
  if (!fresh) return VXDBRET_NOMEMORY;
  d->hRecord = fresh;
  auto wanted = [&](const char *name, uint32_t flags) { return name && !hidden_index(name) && !(flags & 2); };
  VXDBRET r = in_transaction(d->hSession, [&] {
    return locked(d, VXLOCK_WRITE_BLOCK, [&]() -> VXDBRET {
      std::vector<uint32_t> uids, stale;
      VXDBRET r = linked_uids(d, VXDB_DICT_INDEX, t->logical_name, &uids);
      if (r) return r;
      std::vector<std::string> present;
      for (uint32_t uid : uids) {
        DICTDATA e;
        if ((r = _vxdbFindDictByUID(d, uid)) != VXDBRET_OK || (r = _vxdbGetDict(d, &e)) != VXDBRET_OK) return r;
        bool keep_it = false;
        for (int32_t i = 0; i < _vxdbListCount(t->indices) && !keep_it; i++) {
          auto *ix = static_cast<pVXDBINDEX>(_vxdbListItem(t->indices, i));
          keep_it = wanted(ix->ridxnam, ix->flags) && strcasecmp(ix->ridxnam, e.name) == 0;
        }
        for (int32_t i = 0; i < _vxdbListCount(t->FTIs) && !keep_it; i++) {
          auto *f = static_cast<pVXDBFTI>(_vxdbListItem(t->FTIs, i));
          keep_it = wanted(f->name, f->flags) && strcasecmp(f->name, e.name) == 0;
        }
        if (keep_it) present.emplace_back(e.name);
        else stale.push_back(uid);
      }
      if ((r = remove_uids(d, stale)) != VXDBRET_OK) return r;
      auto known = [&](const char *name) {
        for (const std::string &p : present)
          if (strcasecmp(p.c_str(), name) == 0) return true;
        return false;
      };
      for (int32_t i = 0; i < _vxdbListCount(t->indices); i++) {
        auto *ix = static_cast<pVXDBINDEX>(_vxdbListItem(t->indices, i));
        if (wanted(ix->ridxnam, ix->flags) && !known(ix->ridxnam) && (r = add_index_entry(d, t, ix->ridxnam))) return r;
      }
      for (int32_t i = 0; i < _vxdbListCount(t->FTIs); i++) {
        auto *f = static_cast<pVXDBFTI>(_vxdbListItem(t->FTIs, i));
        if (wanted(f->name, f->flags) && !known(f->name) && (r = add_index_entry(d, t, f->name))) return r;
      }
      return VXDBRET_OK;
    });
  });
  d->hRecord = keep;
  vxdbFreeRecord(fresh);
  return r;
}

VXDBRET _vxdbDictDropIndex(VXHANDLE handle, const char *name) {
  if (!name) return VXDBRET_NULARG;
  pVXDBDICT d = nullptr;
  if (VXDBRET r = database_dict(handle, &d)) return r;
  return _vxdbRemoveDict(d, VXDB_DICT_INDEX, VXDB_DICT_INUSE, name);
}

VXDBRET _vxdbDictDropAllIndex(VXHANDLE handle, const char *table) {
  if (!table) return VXDBRET_NULARG;
  pVXDBDICT d = nullptr;
  if (VXDBRET r = database_dict(handle, &d)) return r;
  std::vector<uint32_t> uids;
  VXDBRET r = linked_uids(d, VXDB_DICT_INDEX, table, &uids);
  return r ? r : remove_uids(d, uids);
}

VXDBRET _vxdbDictFindIndex(VXHANDLE handle, const char *name, pDICTDATA data) {
  if (!name) return VXDBRET_NULARG;
  return read_step(handle, data,
                   [&](pVXDBDICT d) { return _vxdbFindDict(d, VXDB_DICT_INDEX, VXDB_DICT_INUSE, name); });
}

VXDBRET _vxdbDictFindIndexByUID(VXHANDLE handle, uint32_t uid, pDICTDATA data) {
  VXDBRET r = read_step(handle, data, [&](pVXDBDICT d) { return _vxdbFindDictByUID(d, uid); });
  if (!r && data->type != VXDB_DICT_INDEX) return VXDBRET_NOSUCHINDEX;
  return r;
}

VXDBRET _vxdbDictUpdateIndexName(VXHANDLE handle, const char *new_name, const char *old_name) {
  if (!new_name || !old_name) return VXDBRET_NULARG;
  pVXDBDICT d = nullptr;
  if (VXDBRET r = database_dict(handle, &d)) return r;
  VXHANDLE keep = d->hRecord;
  VXHANDLE fresh = vxdbAllocRecord(d->hTable);
  if (!fresh) return VXDBRET_NOMEMORY;
  d->hRecord = fresh;
  VXDBRET r = in_transaction(d->hSession, [&] {
    return locked(d, VXLOCK_WRITE_BLOCK, [&]() -> VXDBRET {
      DICTDATA e;
      VXDBRET r = _vxdbFindDict(d, VXDB_DICT_INDEX, VXDB_DICT_INUSE, old_name);
      if (!r) r = _vxdbGetDict(d, &e);
      if (!r) r = vxdbDeleteRecord(d->hRecord);
      if (r) return r;
      put_text(e.name, sizeof e.name, new_name);
      put_text(e.phyname, sizeof e.phyname, new_name);
      r = _vxdbClearDict(d);
      if (!r) r = _vxdbPutDict(d, &e);
      return r ? r : _vxdbWriteDict(d);
    });
  });
  d->hRecord = keep;
  vxdbFreeRecord(fresh);
  return r;
}

VXDBRET _vxdbDictDropTable(VXHANDLE handle, const char *name) {
  if (!name) return VXDBRET_NULARG;
  pVXDBDICT d = nullptr;
  if (VXDBRET r = database_dict(handle, &d)) return r;
  return locked(d, VXLOCK_WRITE_BLOCK, [&]() -> VXDBRET {
    DICTDATA e;
    VXDBRET r = find_table(d, name);
    if (!r) r = _vxdbGetDict(d, &e);
    if (r) return r;
    if (e.type == VXDB_DICT_TABLE) {
      std::vector<uint32_t> vt;
      if ((r = linked_uids(d, VXDB_DICT_VTABLE, e.name, &vt)) != VXDBRET_OK) return r;
      if (!vt.empty()) return VXDBRET_VTABLEEXIST;
    }
    std::vector<uint32_t> uids;
    if ((r = linked_uids(d, VXDB_DICT_INDEX, e.name, &uids)) != VXDBRET_OK) return r;
    if ((r = remove_uids(d, uids)) != VXDBRET_OK) return r;
    // The entry is found again by its uid: the walks moved the record.
    return _vxdbRemoveDictByUID(d, e.uid);
  });
}

VXDBRET _vxdbDictMoveTable(VXHANDLE handle, const char *old_name, const char *new_path, const char *new_logical,
                           const char *new_physical) {
  if (!old_name || !new_logical) return VXDBRET_NULARG;
  pVXDBDICT d = nullptr;
  if (VXDBRET r = database_dict(handle, &d)) return r;
  VXDBRET lr = _vxdbLockDict(d, VXLOCK_WRITE_BLOCK);
  DICTDATA e;
  VXDBRET r = _vxdbFindDict(d, VXDB_DICT_TABLE, VXDB_DICT_INUSE, old_name);
  if (!r) r = _vxdbGetDict(d, &e);
  if (!r) {
    put_text(e.name, sizeof e.name, new_logical);
    put_text(e.phyname, sizeof e.phyname, new_physical && *new_physical ? new_physical : new_logical);
    if (new_path) put_text(e.path, sizeof e.path, new_path);
    r = _vxdbPutDict(d, &e);
  }
  if (!r) r = _vxdbWriteDict(d);
  std::vector<uint32_t> uids;
  if (!r) r = linked_uids(d, VXDB_DICT_INDEX, old_name, &uids);
  for (size_t i = 0; !r && i < uids.size(); i++) {
    r = _vxdbFindDictByUID(d, uids[i]);
    if (!r) r = vxdbSetFieldAsString(d->hRecord, kLink, new_logical);
    if (!r) r = _vxdbWriteDict(d);
  }
  VXDBRET u = lr == VXDBRET_OK ? _vxdbUnlockDict(d) : vxdbUnlockTable(d->hTable);
  return r ? r : u;
}

VXDBRET _vxdbDictCheckMRTTable(VXHANDLE handle, const char *name) {
  if (!name) return VXDBRET_NULARG;
  pVXDBDICT d = nullptr;
  if (VXDBRET r = database_dict(handle, &d)) return r;
  std::vector<uint32_t> vt;
  VXDBRET r = linked_uids(d, VXDB_DICT_VTABLE, name, &vt);
  if (r) return r;
  return vt.empty() ? VXDBRET_OK : VXDBRET_VTABLEEXIST;
}

VXDBRET _vxdbDictAddVTable(VXHANDLE database, const char *parent, const char *name, int32_t number, uint32_t kind) {
  if (!parent || !name) return VXDBRET_NULARG;
  pVXDBDICT d = nullptr;
  if (VXDBRET r = database_dict(database, &d)) return r;
  uint32_t type = kind == VTABLE_MRT ? VXDB_DICT_VTABLE : VXDB_DICT_TABLE;
  return locked(d, VXLOCK_WRITE_BLOCK, [&]() -> VXDBRET {
    VXDBRET r = _vxdbFindDict(d, VXDB_DICT_TABLE, VXDB_DICT_INUSE, name);
    if (r == 101 && kind == VTABLE_MRT) r = _vxdbFindDict(d, VXDB_DICT_VTABLE, VXDB_DICT_INUSE, name);
    if (r == VXDBRET_OK) return VXDBRET_TABLEEXIST;
    if (r != 101) return r;
    DICTDATA p;
    r = _vxdbFindDict(d, VXDB_DICT_TABLE, VXDB_DICT_INUSE, parent);
    if (r == 101) return VXDBRET_NOSUCHTABLE;
    if (!r) r = _vxdbGetDict(d, &p);
    if (r) return r;
    DICTDATA e = entry(type, VXDB_DICT_INUSE, name, name);
    put_text(e.link, sizeof e.link, p.name);
    e.linknbr = p.uid;
    e.counter = static_cast<uint32_t>(number);
    return write_new(d, &e);
  });
}

VX_API VXDBRET vxdbGetVTableInfoFromDict(VXHANDLE database, const char *name, uint32_t kind, pVXDBVTABLEINFO info) {
  if (!info) return VXDBRET_NULARG;
  pVXDBDATABASE db = database_of(database);
  if (!db) return VXDBRET_NOTDATABASE;
  if (!db->pDict) return VXDBRET_NOTDICT;
  pVXDBDICT d = db->pDict;
  auto done = [&](VXDBRET r) {
    (void)vxdbSetError(db, r);
    return r;
  };
  if (!name) return done(VXDBRET_NULARG);
  if (!d->is_active) return done(VXDBRET_NOTACTIVE);
  info->actual_elements = 0;
  std::vector<uint32_t> uids;
  VXDBRET r = linked_uids(d, kind, name, &uids);
  for (size_t i = 0; !r && i < uids.size(); i++) {
    DICTDATA e;
    r = _vxdbFindDictByUID(d, uids[i]);
    if (!r) r = _vxdbGetDict(d, &e);
    if (r) break;
    if (info->actual_elements < info->data_elements && info->data) {
      VTABLEOBJ &el = info->data[info->actual_elements];
      el.id = static_cast<uint16_t>(e.counter);
      el.type = kind == VXDB_DICT_VTABLE ? VTABLE_MRT : VTABLE_UNDEFINED;
      if (el.name) put_text(el.name, 128, kind == VXDB_DICT_VTABLE ? e.name : "");
    }
    if (info->actual_elements < 0xFFFF) info->actual_elements++;
  }
  return done(r == 101 ? VXDBRET_OK : r);
}

VXDBRET _vxdbDictMarkSQLDB(VXHANDLE handle, int32_t version, uint32_t mark) {
  if (version < 2) return VXDBRET_ARGSMALL;
  pVXDBDICT d = nullptr;
  if (VXDBRET r = database_dict(handle, &d)) return r;
  uint32_t v = kVersion | static_cast<uint32_t>(version - 1);
  return locked(d, VXLOCK_WRITE_BLOCK, [&]() -> VXDBRET {
    VXDBRET r = _vxdbFindDict(d, VXDB_DICT_SQLFLAG, VXDB_DICT_INUSE, kSqlFlag);
    if (r == 101) {
      DICTDATA e = entry(VXDB_DICT_SQLFLAG, VXDB_DICT_INUSE, kSqlFlag, kSqlFlag);
      e.linknbr = mark;
      e.version = v;
      return write_new(d, &e);
    }
    DICTDATA e;
    if (!r) r = _vxdbGetDict(d, &e);
    if (r) return r;
    if ((v & 0xFFFF) < (e.version & 0xFFFF)) return VXDBRET_INTERNAL;
    e.version = v;
    if ((r = _vxdbPutDict(d, &e)) != VXDBRET_OK) return r;
    return _vxdbWriteDict(d);
  });
}

int32_t _vxdbDictGetSQLDBVersion(VXHANDLE handle) {
  pVXDBDICT d = nullptr;
  if (database_dict(handle, &d)) return 0;
  int32_t version = 0;
  (void)locked(d, VXLOCK_WRITE_BLOCK, [&]() -> VXDBRET {
    DICTDATA e;
    VXDBRET r = _vxdbFindDict(d, VXDB_DICT_SQLFLAG, VXDB_DICT_INUSE, kSqlFlag);
    if (!r) r = _vxdbGetDict(d, &e);
    if (!r) version = static_cast<int32_t>(e.version & 0xFFFF) + 1;
    return r;
  });
  return version;
}

VX_API VXDBRET _vxdbDumpDict(VXHANDLE session, VXHANDLE database) {
  auto *s = static_cast<pVXDBSESSION>(_vxdbSelectHandle(session, VXDB_SESSION_HANDLE));
  pVXDBDATABASE db = database_of(database);
  FILE *f = std::fopen("vxdbdict.txt", "w");
  if (!f) return VXDBRET_OK;
  std::fputs("Session dictionary\n", f);
  if (s && s->pDict) (void)_vxdbDumpDictionary(f, s->pDict);
  std::fputs("Database dictionary\n", f);
  if (db && db->pDict) (void)_vxdbDumpDictionary(f, db->pDict);
  std::fclose(f);
  return VXDBRET_OK;
}
