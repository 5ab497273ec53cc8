// Session and database dictionaries: the catalog table "vxdbdict" of one
// fixed layout, its superfile and plain forms, the dictionary lock,
// entries read and written through the record API's own table and record
// handles, unique ids from the table's serial counter, and the session
// dictionary's database entries.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "internal/vxlocal.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxadm.h"
#include "vexel/vxatrd.h"
#include "vexel/vxcrt.h"
#include "vexel/vxdbdbas.h"
#include "vexel/vxdbfiel.h"
#include "vexel/vxdbindx.h"
#include "vexel/vxdbrecd.h"
#include "vexel/vxdbsess.h"
#include "vexel/vxdbtabl.h"
#include "vexel/vxdbtalt.h"
#include "vexel/vxfile.h"

static_assert(offsetof(VXDBDICT, hSession) < offsetof(VXDBDICT, hSuper) &&
                  offsetof(VXDBDICT, hTable) < offsetof(VXDBDICT, hRecord) &&
                  offsetof(VXDBDICT, is_active) < offsetof(VXDBDICT, filename) &&
                  offsetof(VXDBDICT, suspended) < offsetof(VXDBDICT, lockmode),
              "the dictionary block's fields keep their order");

namespace {

constexpr const char kTableName[] = "vxdbdict";
constexpr int32_t kPermMask = 6366;
// Uids are the serial counter plus this offset.
constexpr uint32_t kUidBase = 998;
constexpr uint32_t kVersion = 0x10000;
// The engine's operation bit that makes a serial-number read advance.
constexpr int32_t kSerialIncrement = 0x80000;

enum Field : int32_t {
  kType, kStatus, kName, kLink, kLinkNbr, kPath, kSupExt, kDatExt, kIdxExt,
  kVersionFld, kCounter, kUid, kOwner, kPhyName, kReserved
};

struct FieldDef {
  const char *name;
  VXDBTYPE type;
  int32_t length;
};
// The built-in layout: 4096 bytes of user fields.
constexpr FieldDef kFields[] = {
    {"TYPE", VX_INT4, 4},        {"STATUS", VX_INT4, 4},     {"NAME", VX_FSTRING, 128},
    {"LINK", VX_FSTRING, 128},   {"LINKNBR", VX_INT4, 4},    {"PATH", VX_FSTRING, 255},
    {"SUPEXT", VX_FSTRING, 16},  {"DATEXT", VX_FSTRING, 16}, {"IDXEXT", VX_FSTRING, 16},
    {"VERSION", VX_INT4, 4},     {"COUNTER", VX_INT4, 4},    {"UID", VX_INT4, 4},
    {"OWNER", VX_FSTRING, 128},  {"PHY_NAME", VX_FSTRING, 128}, {"RESERVED", VX_ARRAY, 3257},
};
static_assert(sizeof kFields / sizeof kFields[0] == 15, "fifteen dictionary fields");
constexpr int32_t fields_total() {
  int32_t n = 0;
  for (const FieldDef &f : kFields) n += f.length;
  return n;
}
static_assert(fields_total() == 4096, "the user fields take 4096 bytes");

struct IndexDef {
  const char *name;
  int32_t dup;
  int32_t segs[3];
  int32_t nsegs;
};
const IndexDef kIndexes[] = {
    {"DICTNAME", 0, {kType, kStatus, kName}, 3},
    {"DICTUID", 0, {kUid, 0, 0}, 1},
    {"DICTLINK", 1, {kType, kStatus, kLink}, 3},
};
constexpr int32_t kByName = 0, kByUid = 1;

pVXDBSESSION session_of(VXHANDLE h) {
  return static_cast<pVXDBSESSION>(_vxdbSelectHandle(h, VXDB_SESSION_HANDLE));
}

// Copies text into an area of size bytes, cut to fit.
void put_text(char *area, size_t size, const char *text) {
  std::snprintf(area, size, "%s", text ? text : "");
}

VXDBRET add_definition(pVXDBTABLE t) {
  VXHANDLE fields[sizeof kFields / sizeof kFields[0]];
  for (size_t i = 0; i < sizeof kFields / sizeof kFields[0]; i++) {
    fields[i] = vxdbAddField(t, kFields[i].name, kFields[i].type, kFields[i].length);
    if (!fields[i]) return vxdbGetError(t) ? vxdbGetError(t) : VXDBRET_NOMEMORY;
  }
  for (const IndexDef &d : kIndexes) {
    VXHANDLE ix = vxdbAddIndex(t, d.name, 0, d.dup, 0);
    if (!ix) return vxdbGetError(t) ? vxdbGetError(t) : VXDBRET_NOMEMORY;
    for (int32_t i = 0; i < d.nsegs; i++)
      if (!vxdbAddSegment(ix, fields[d.segs[i]], VXSEG_USCHSEG))
        return vxdbGetError(t) ? vxdbGetError(t) : VXDBRET_NOMEMORY;
  }
  return VXDBRET_OK;
}

// The create options by the dictionary's transaction mode.
VXDBRET create_mode(int32_t tranmode, int32_t plain, int32_t *out) {
  int32_t m = VXCREATE_NORECBYT | VXCREATE_NOROWID | VXCREATE_NONULFLD;
  switch (tranmode) {
    case VXBEGIN_NONE: break;
    case VXBEGIN_PREIMG: m |= VXCREATE_PREIMG; break;
    case VXBEGIN_TRNLOG: m |= VXCREATE_TRNLOG; break;
    default: return VXDBRET_INTERNAL;
  }
  if (plain) m |= VXCREATE_AUTOMKDIR;
  *out = m;
  return VXDBRET_OK;
}

VXDBRET make_names(pVXDBDICT d) { return _vxdbMakeNames(d); }

VXDBRET keep_name(pVXDBDICT d, const char *file) {
  char *copy = _vxdb_strdup(file);
  if (!copy) return VXDBRET_NOMEMORY;
  _vxdb_free(d->filename);
  d->filename = copy;
  return VXDBRET_OK;
}

// The plain form: the table lives in a directory named like the superfile.
VXDBRET place_plain(pVXDBDICT d) {
  (void)vxdbClearTableSuperFile(d->hTable);
  return vxdbSetTablePath(d->hTable, _vxdbSuperGetName(d->hSuper));
}

bool has_phy_name(pVXDBDICT d) {
  VXHANDLE f = vxdbGetField(d->hTable, kPhyName);
  const char *name = f ? vxdbGetFieldName(f) : nullptr;
  return name && std::strcmp(name, "PHY_NAME") == 0;
}

uint32_t get_number(pVXDBDICT d, int32_t field) {
  uint32_t v = 0;
  (void)vxdbGetFieldAsUnsigned(d->hRecord, field, &v);
  return v;
}

void get_text(pVXDBDICT d, int32_t field, char *area, int32_t size) {
  area[0] = 0;
  if (vxdbGetFieldAsString(d->hRecord, field, area, size) != VXDBRET_OK) area[0] = 0;
  area[size - 1] = 0;
}

// The counter check at open: the highest stored uid must stay below the
// next uid handed out.
VXDBRET check_uid(pVXDBDICT d) {
  VXDBRET r = vxdbSetDefaultIndex(d->hRecord, kByUid);
  if (r) return r;
  r = vxdbLastRecord(d->hRecord);
  (void)vxdbSetDefaultIndex(d->hRecord, kByName);
  if (r == 101) return VXDBRET_OK;  // an empty dictionary
  if (r) return r;
  uint32_t top = get_number(d, kUid), low = 0;
  r = _vxdbGetSerialExt(d->hTable, nullptr, &low, 0);
  if (r) return r;
  if (top < low + kUidBase) return VXDBRET_OK;
  pVXDBSESSION s = d->hSession;
  bool own = (d->hTable->create_mode & (VXCREATE_PREIMG | VXCREATE_TRNLOG)) && !vxdbIsTransActive(s);
  if (own && (r = vxdbBegin(s)) != VXDBRET_OK) return r;
  r = PUTHDR(static_cast<FILNO>(d->hTable->datno), static_cast<LONG>(top - (kUidBase - 1)), 1);
  if (own) r ? (void)vxdbAbort(s) : (void)(r = vxdbCommit(s));
  return r;
}

VXDBRET close_files(pVXDBDICT d) {
  VXDBRET r = VXDBRET_OK;
  if (d->hTable && d->hTable->is_active) r = vxdbCloseTable(d->hTable);
  if (_vxdbSuperIsOpen(d->hSuper)) {
    VXDBRET r2 = _vxdbSuperClose(d->hSuper);
    if (!r) r = r2;
  }
  d->is_active = 0;
  return r;
}

bool kind_matches(uint32_t wanted, uint32_t stored) {
  return wanted <= 0xFFFF ? (stored & 0xFFFF) == wanted : stored == wanted;
}

// The session dictionary of a handle, checked as its entry calls need it.
VXDBRET session_dict(VXHANDLE handle, pVXDBDICT *out) {
  pVXDBSESSION s = session_of(handle);
  if (!s) return VXDBRET_NOTSESSION;
  auto *d = static_cast<pVXDBDICT>(s->pDict);
  if (!d) return VXDBRET_NOTDICT;
  if (!d->is_active) return VXDBRET_NOTACTIVE;
  *out = d;
  return VXDBRET_OK;
}

// Runs work under the dictionary lock of mode; an unlock error is
// returned when the work itself succeeded.
template <typename Work>
VXDBRET locked(pVXDBDICT d, int32_t mode, Work work) {
  VXDBRET r = _vxdbLockDict(d, mode);
  if (r) return r;
  r = work();
  VXDBRET u = _vxdbUnlockDict(d);
  return r ? r : u;
}

}  // namespace

// The superfile's name from the base name: its directory goes apart, so
// that only the file name and extension count against the host's area.
VXDBRET _vxdbMakeNames(pVXDBDICT d) {
  if (!d || !d->filename) return VXDBRET_ARGNUL;
  const char *ext = d->is_session ? ".psd" : ".pdd";
  std::string base(d->filename);
  size_t cut = base.find_last_of(std::string("/") + _vxdbGetPathSeparator(d->hSession));
  if (cut == std::string::npos) return _vxdbSuperSetName(d->hSuper, "", base.c_str(), ext);
  // A separator of its own at the end of the directory keeps a root "/".
  std::string dir = base.substr(0, cut == 0 ? 1 : cut);
  return _vxdbSuperSetName(d->hSuper, dir.c_str(), base.c_str() + cut + 1, ext);
}

pVXDBDICT _vxdbAllocDict(VXHANDLE handle, int32_t is_session) {
  pVXDBSESSION s = session_of(handle);
  auto *d = static_cast<pVXDBDICT>(_vxdb_alloc(static_cast<int32_t>(sizeof(VXDBDICT)), 1));
  if (!d) {
    if (s) s->error_code = VXDBRET_NOMEMORY;
    return nullptr;
  }
  d->hSession = s;
  d->is_session = is_session ? 1 : 0;
  d->hSuper = _vxdbSuperAlloc(s);
  d->hTable = s ? static_cast<pVXDBTABLE>(vxdbAllocTable(s)) : nullptr;
  if (d->hTable) (void)_vxdbUnlinkChild(d->hTable);
  d->hRecord = d->hTable ? vxdbAllocRecord(d->hTable) : nullptr;
  if (!d->hSuper || !d->hTable || !d->hRecord) {
    _vxdbFreeDict(d);
    if (s) s->error_code = VXDBRET_NOMEMORY;
    return nullptr;
  }
  d->hSuper->mode = is_session ? VXDB_TABLE_SESSION_DICT : VXDB_TABLE_DATABASE_DICT;
  d->hSuper->dict_tranmode = s ? s->dbdict_tranmode : 0;
  return d;
}

pVXDBDICT _vxdbFreeDict(pVXDBDICT d) {
  if (!d) return nullptr;
  if (d->is_active) (void)close_files(d);
  if (d->hRecord) vxdbFreeRecord(d->hRecord);
  if (d->hTable) (void)vxdbFreeTable(d->hTable);
  if (d->hSuper) _vxdbSuperFree(d->hSuper);
  _vxdb_free(d->filename);
  _vxdb_free(d->hSupername);
  _vxdb_free(d);
  return nullptr;
}

VXDBRET _vxdbCreateDict(pVXDBDICT d, const char *file, int32_t superfile) {
  if (!d || !file) return VXDBRET_ARGNUL;
  if (!d->hTable || !d->hRecord) return VXDBRET_ARGNUL;
  VXDBRET r = keep_name(d, file);
  if (!r) r = make_names(d);
  int32_t mode = 0;
  if (!r) r = create_mode(d->hSuper->dict_tranmode, !superfile, &mode);
  if (!r && superfile) {
    r = _vxdbSuperCreate(d->hSuper);
    if (!r) r = add_definition(d->hTable);
    if (!r) r = vxdbSetTableSuperFile(d->hTable, d->hSuper);
  } else if (!r) {
    r = add_definition(d->hTable);
    if (!r) r = place_plain(d);
  }
  if (!r) r = vxdbSetTablePermission(d->hTable, kPermMask);
  if (!r) r = vxdbCreateTable(d->hTable, kTableName, static_cast<VXCREATE_MODE>(mode));
  VXDBRET c = close_files(d);
  return r ? r : c;
}

VXDBRET _vxdbOpenDict(pVXDBDICT d, const char *file, int32_t exclusive, int32_t superfile) {
  if (!d || !file || !d->hTable || !d->hRecord) return VXDBRET_ARGNUL;
  if (!d->hSession || !d->hSession->is_active) return VXDBRET_NOTACTIVE;
  if (d->is_active) (void)close_files(d);
  d->is_exclusive = exclusive ? 1 : 0;
  VXDBRET r = keep_name(d, file);
  if (!r) r = make_names(d);
  if (r) return r;
  VXDBRET fallback = VXDBRET_OK;
  if (superfile) {
    r = _vxdbSuperOpen(d->hSuper, exclusive);
    if (r == 920) {
      fallback = 920;
      r = place_plain(d);
    } else if (!r) {
      r = vxdbSetTableSuperFile(d->hTable, d->hSuper);
    }
  } else {
    r = place_plain(d);
  }
  if (r) {
    (void)close_files(d);
    return r;
  }
  int32_t om = exclusive ? (VXOPEN_EXCLUSIVE | VXOPEN_PERMANENT) : VXOPEN_NORMAL;
  r = vxdbOpenTable(d->hTable, kTableName, static_cast<VXOPEN_MODE>(om));
  if (r) {
    (void)close_files(d);
    return fallback ? fallback : r;
  }
  d->is_active = 1;
  (void)vxdbSetDefaultIndex(d->hRecord, kByName);
  if (check_uid(d) != VXDBRET_OK) {
    (void)close_files(d);
    return VXDBRET_CANTCHKUID;
  }
  return VXDBRET_OK;
}

VXDBRET _vxdbReopenDict(pVXDBDICT d, int32_t exclusive) {
  if (!d) return VXDBRET_NOTDICT;
  if (!d->is_active) return VXDBRET_NOTACTIVE;
  if ((exclusive ? 1 : 0) == d->is_exclusive) return VXDBRET_OK;
  char *file = _vxdb_strdup(d->filename);
  if (!file) return VXDBRET_NOMEMORY;
  (void)close_files(d);
  VXDBRET r = _vxdbOpenDict(d, file, exclusive, 1);
  _vxdb_free(file);
  return r;
}

VXDBRET _vxdbCloseDict(pVXDBDICT d) {
  if (!d) return VXDBRET_NOTDICT;
  return close_files(d);
}

VXDBRET _vxdbLockDict(pVXDBDICT d, int32_t mode) {
  if (!d) return VXDBRET_NOTDICT;
  if (mode == 0) return _vxdbUnlockDict(d);
  if (d->locked) return VXDBRET_OK;
  pVXDBSESSION s = d->hSession;
  if (mode != VXLOCK_READ_BLOCK && mode != VXLOCK_WRITE_BLOCK) return VXDBRET_INVLOCKMODE;
  d->lockmode = static_cast<int16_t>(vxdbGetLockMode(s));
  if (d->lockmode == mode) return VXDBRET_OK;
  VXDBRET r = vxdbLock(s, static_cast<VXLOCK_MODE>(mode));
  if (r == 112) {
    // A begin under held locks: suspend them and ask again.
    (void)vxdbLock(s, VXLOCK_SUSPEND);
    r = vxdbLock(s, static_cast<VXLOCK_MODE>(mode));
  }
  if (r) {
    s->error_code = r;
    return r;
  }
  d->locked = 1;
  return VXDBRET_OK;
}

VXDBRET _vxdbUnlockDict(pVXDBDICT d) {
  if (!d) return VXDBRET_NOTDICT;
  if (!d->locked) return VXDBRET_OK;
  pVXDBSESSION s = d->hSession;
  VXDBRET r = vxdbUnlockTable(d->hTable);
  VXDBRET r2 = vxdbLock(s, VXLOCK_SUSPEND);
  if (!r) r = r2;
  if (d->lockmode != 0 && d->lockmode != VXLOCK_SUSPEND) {
    r2 = vxdbLock(s, static_cast<VXLOCK_MODE>(d->lockmode));
    if (!r) r = r2;
  }
  d->locked = 0;
  if (r) s->error_code = r;
  return r;
}

VXDBRET _vxdbClearDict(pVXDBDICT d) {
  if (!d) return VXDBRET_NOTDICT;
  return vxdbClearRecord(d->hRecord);
}

VXDBRET _vxdbWriteDict(pVXDBDICT d) {
  if (!d) return VXDBRET_NOTDICT;
  return vxdbWriteRecord(d->hRecord);
}

VXDBRET _vxdbGetDict(pVXDBDICT d, pDICTDATA data) {
  if (!d) return VXDBRET_NOTDICT;
  if (!data) return VXDBRET_NULARG;
  std::memset(data, 0, sizeof *data);
  data->type = get_number(d, kType);
  data->status = get_number(d, kStatus);
  get_text(d, kName, data->name, sizeof data->name);
  get_text(d, kLink, data->link, sizeof data->link);
  data->linknbr = get_number(d, kLinkNbr);
  get_text(d, kPath, data->path, sizeof data->path);
  get_text(d, kSupExt, data->superext, sizeof data->superext);
  get_text(d, kDatExt, data->dataext, sizeof data->dataext);
  get_text(d, kIdxExt, data->indexext, sizeof data->indexext);
  data->version = get_number(d, kVersionFld);
  data->counter = get_number(d, kCounter);
  data->uid = get_number(d, kUid);
  get_text(d, kOwner, data->owner, sizeof data->owner);
  if (has_phy_name(d)) get_text(d, kPhyName, data->phyname, sizeof data->phyname);
  if (!data->phyname[0]) put_text(data->phyname, sizeof data->phyname, data->name);
  // The mirror part follows the last "|": its file name without the
  // extension is the mirror name, its directory the mirror path.
  if (char *bar = std::strrchr(data->path, '|')) {
    *bar = 0;
    std::string mirror(bar + 1);
    size_t sep = mirror.find_last_of("/\\");
    std::string dir = sep == std::string::npos ? std::string() : mirror.substr(0, sep);
    std::string base = sep == std::string::npos ? mirror : mirror.substr(sep + 1);
    size_t dot = base.rfind('.');
    if (dot != std::string::npos) base.resize(dot);
    put_text(data->mirror_name, sizeof data->mirror_name, base.c_str());
    put_text(data->mirror_path, sizeof data->mirror_path, dir.c_str());
  }
  return VXDBRET_OK;
}

VXDBRET _vxdbPutDict(pVXDBDICT d, const DICTDATA *data) {
  if (!d) return VXDBRET_NOTDICT;
  if (!data) return VXDBRET_NULARG;
  bool phy = has_phy_name(d);
  if (!phy && data->phyname[0] && std::strcmp(data->phyname, data->name) != 0)
    return VXDBRET_NOTSUP_IN_DICT;
  char path[256];
  if (data->mirror_name[0] || data->mirror_path[0]) {
    char *mirror = _vxdb_MakeFilePath(data->mirror_path, data->mirror_name, _vxdbGetPathSeparator(d->hSession));
    if (!mirror) return VXDBRET_NOMEMORY;
    int n = std::snprintf(path, sizeof path, "%s|%s.ext", data->path, mirror);
    _vxdb_free(mirror);
    if (n < 0 || n > 254) return VXDBRET_TOOBIG;
  } else {
    put_text(path, sizeof path, data->path);
  }
  struct Num {
    int32_t field;
    uint32_t value;
  } const nums[] = {{kType, data->type},       {kStatus, data->status},   {kLinkNbr, data->linknbr},
                    {kVersionFld, data->version}, {kCounter, data->counter}, {kUid, data->uid}};
  for (const Num &n : nums)
    if (VXDBRET r = vxdbSetFieldAsUnsigned(d->hRecord, n.field, n.value)) return r;
  struct Text {
    int32_t field;
    const char *value;
  } const texts[] = {{kName, data->name},         {kLink, data->link},        {kPath, path},
                     {kSupExt, data->superext},   {kDatExt, data->dataext},   {kIdxExt, data->indexext},
                     {kOwner, data->owner}};
  for (const Text &t : texts)
    if (VXDBRET r = vxdbSetFieldAsString(d->hRecord, t.field, t.value)) return r;
  if (phy) return vxdbSetFieldAsString(d->hRecord, kPhyName, data->phyname[0] ? data->phyname : data->name);
  return VXDBRET_OK;
}

VX_API VXDBRET _vxdbFindDict(pVXDBDICT d, uint32_t type, uint32_t status, const char *name) {
  if (!d) return VXDBRET_NOTDICT;
  if (!name) return VXDBRET_NULARG;
  if (!d->is_active) return VXDBRET_NOTACTIVE;
  VXDBRET r = vxdbClearRecord(d->hRecord);
  if (!r) r = vxdbSetDefaultIndex(d->hRecord, kByName);
  if (!r) r = vxdbSetFieldAsUnsigned(d->hRecord, kType, type);
  if (!r) r = vxdbSetFieldAsUnsigned(d->hRecord, kStatus, status);
  if (!r) r = vxdbSetFieldAsString(d->hRecord, kName, name);
  if (!r) r = vxdbFindRecord(d->hRecord, VXFIND_EQ);
  return r;
}

VXDBRET _vxdbRemoveDict(pVXDBDICT d, uint32_t type, uint32_t status, const char *name) {
  VXDBRET r = _vxdbFindDict(d, type, status, name);
  return r ? r : vxdbDeleteRecord(d->hRecord);
}

VXDBRET _vxdbFindDictByUID(pVXDBDICT d, uint32_t uid) {
  if (!d) return VXDBRET_NOTDICT;
  if (!d->is_active) return VXDBRET_NOTACTIVE;
  VXDBRET r = vxdbClearRecord(d->hRecord);
  if (!r) r = vxdbSetDefaultIndex(d->hRecord, kByUid);
  if (!r) r = vxdbSetFieldAsUnsigned(d->hRecord, kUid, uid);
  if (!r) r = vxdbFindRecord(d->hRecord, VXFIND_EQ);
  (void)vxdbSetDefaultIndex(d->hRecord, kByName);
  return r;
}

VXDBRET _vxdbRemoveDictByUID(pVXDBDICT d, uint32_t uid) {
  VXDBRET r = _vxdbFindDictByUID(d, uid);
  return r ? r : vxdbDeleteRecord(d->hRecord);
}

// The walks go on in name order while the entry matches; the first entry
// past the kind and status ends them with 101.
VXDBRET _vxdbNextDict(pVXDBDICT d, uint32_t type, uint32_t status) {
  if (!d) return VXDBRET_NOTDICT;
  if (!d->is_active) return VXDBRET_NOTACTIVE;
  for (;;) {
    VXDBRET r = vxdbNextRecord(d->hRecord);
    if (r) return r;
    uint32_t t = get_number(d, kType), st = get_number(d, kStatus);
    if (kind_matches(type, t) && st == status) return VXDBRET_OK;
  }
}

VXDBRET _vxdbFirstDict(pVXDBDICT d, uint32_t type, uint32_t status) {
  if (!d) return VXDBRET_NOTDICT;
  if (!d->is_active) return VXDBRET_NOTACTIVE;
  VXDBRET r = vxdbSetDefaultIndex(d->hRecord, kByName);
  if (!r) r = vxdbFirstRecord(d->hRecord);
  if (r) return r;
  uint32_t t = get_number(d, kType), st = get_number(d, kStatus);
  if (kind_matches(type, t) && st == status) return VXDBRET_OK;
  return _vxdbNextDict(d, type, status);
}

int32_t _vxdbGetDictCount(pVXDBDICT d, uint32_t type, uint32_t status) {
  int32_t n = 0;
  for (VXDBRET r = _vxdbFirstDict(d, type, status); r == VXDBRET_OK; r = _vxdbNextDict(d, type, status)) n++;
  return n;
}

VXDBRET _vxdbGetSerialExt(pVXDBTABLE t, uint32_t *pHigh, uint32_t *pLow, int32_t Incr) {
  if (!t) return VXDBRET_NOTTABLE;
  if (!pLow) return VXDBRET_NULARG;
  if (Incr) {
    int32_t state = 0;
    VXDBRET r = _vxdbSETOPS(kSerialIncrement, 2, &state);
    if (r) return r;
  }
  LONG v = SERIALNUM(static_cast<FILNO>(t->datno));
  vxgvars *g = GETVEXEL(WCHVEXEL());
  int32_t err = g ? g->suerr_cod : 0;
  if (Incr) {
    int32_t state = 0;
    (void)_vxdbSETOPS(kSerialIncrement, 0, &state);
  }
  if (err) return err;
  if (pHigh) *pHigh = 0;
  *pLow = static_cast<uint32_t>(v);
  return VXDBRET_OK;
}

VX_API VXDBRET _vxdbGetDictUID(pVXDBDICT d, uint32_t *out) {
  if (!d) return VXDBRET_NOTDICT;
  if (!out) return VXDBRET_NULARG;
  if (!d->is_active) return VXDBRET_NOTACTIVE;
  uint32_t low = 0;
  VXDBRET r = _vxdbGetSerialExt(d->hTable, nullptr, &low, 1);
  if (r) return r;
  *out = low + kUidBase;
  return VXDBRET_OK;
}

VXDBRET _vxdbDictAddDatabase(VXHANDLE handle, const char *name, const char *path, int32_t superfile) {
  if (!name) return VXDBRET_NULARG;
  pVXDBDICT d = nullptr;
  if (VXDBRET r = session_dict(handle, &d)) return r;
  return locked(d, VXLOCK_WRITE_BLOCK, [&]() -> VXDBRET {
    VXDBRET r = _vxdbFindDict(d, VXDB_DICT_DATABASE, VXDB_DICT_INUSE, name);
    if (r == VXDBRET_OK) return VXDBRET_DATABASEEXIST;
    if (r != 101) return r;
    DICTDATA e;
    std::memset(&e, 0, sizeof e);
    e.type = VXDB_DICT_DATABASE;
    put_text(e.name, sizeof e.name, name);
    put_text(e.phyname, sizeof e.phyname, name);
    put_text(e.path, sizeof e.path, path);
    put_text(e.superext, sizeof e.superext, superfile ? ".pdd" : "");
    e.version = kVersion;
    if ((r = _vxdbGetDictUID(d, &e.uid)) != VXDBRET_OK) return r;
    if ((r = _vxdbClearDict(d)) != VXDBRET_OK) return r;
    if ((r = _vxdbPutDict(d, &e)) != VXDBRET_OK) return r;
    return _vxdbWriteDict(d);
  });
}

VXDBRET _vxdbDictDropDatabase(VXHANDLE handle, const char *name) {
  if (!name) return VXDBRET_NULARG;
  pVXDBDICT d = nullptr;
  if (VXDBRET r = session_dict(handle, &d)) return r;
  return locked(d, VXLOCK_WRITE_BLOCK,
                [&] { return _vxdbRemoveDict(d, VXDB_DICT_DATABASE, VXDB_DICT_INUSE, name); });
}

VXDBRET _vxdbDictFirstDatabase(VXHANDLE handle, pDICTDATA data) {
  if (!data) return VXDBRET_NULARG;
  pVXDBDICT d = nullptr;
  if (VXDBRET r = session_dict(handle, &d)) return r;
  return locked(d, VXLOCK_READ_BLOCK, [&] {
    VXDBRET r = _vxdbFirstDict(d, VXDB_DICT_DATABASE, VXDB_DICT_INUSE);
    return r ? r : _vxdbGetDict(d, data);
  });
}

VXDBRET _vxdbDictNextDatabase(VXHANDLE handle, pDICTDATA data) {
  if (!data) return VXDBRET_NULARG;
  pVXDBDICT d = nullptr;
  if (VXDBRET r = session_dict(handle, &d)) return r;
  return locked(d, VXLOCK_READ_BLOCK, [&] {
    VXDBRET r = _vxdbNextDict(d, VXDB_DICT_DATABASE, VXDB_DICT_INUSE);
    return r ? r : _vxdbGetDict(d, data);
  });
}

VXDBRET _vxdbDictFindDatabase(VXHANDLE handle, const char *name, pDICTDATA data) {
  if (!name || !data) return VXDBRET_NULARG;
  pVXDBDICT d = nullptr;
  if (VXDBRET r = session_dict(handle, &d)) return r;
  return locked(d, VXLOCK_READ_BLOCK, [&] {
    VXDBRET r = _vxdbFindDict(d, VXDB_DICT_DATABASE, VXDB_DICT_INUSE, name);
    return r ? r : _vxdbGetDict(d, data);
  });
}

VXDBRET _vxdbDictFindDatabaseByUID(VXHANDLE handle, uint32_t uid, pDICTDATA data) {
  if (!data) return VXDBRET_NULARG;
  pVXDBDICT d = nullptr;
  if (VXDBRET r = session_dict(handle, &d)) return r;
  return locked(d, VXLOCK_READ_BLOCK, [&] {
    VXDBRET r = _vxdbFindDictByUID(d, uid);
    return r ? r : _vxdbGetDict(d, data);
  });
}

int32_t _vxdbDictGetDatabaseCount(VXHANDLE handle) {
  pVXDBDICT d = nullptr;
  if (session_dict(handle, &d)) return -1;
  if (_vxdbLockDict(d, VXLOCK_READ_BLOCK)) return -1;
  int32_t n = _vxdbGetDictCount(d, VXDB_DICT_DATABASE, VXDB_DICT_INUSE);
  (void)_vxdbUnlockDict(d);
  return n;
}

VXDBRET _vxdbDictGetDatabaseUID(VXHANDLE handle, const char *name, uint32_t *out) {
  if (!out) return VXDBRET_NULARG;
  DICTDATA e;
  VXDBRET r = _vxdbDictFindDatabase(handle, name, &e);
  if (!r) *out = e.uid;
  return r;
}

VXDBRET _vxdbDumpDictionary(FILE *stream, pVXDBDICT d) {
  if (!stream || !d) return VXDBRET_NULARG;
  const std::string dashes(181, '-');
  std::fprintf(stream, "TYPE STAT %-40s %-40s LNBR %-40s %-9s %-9s %-9s VERSION  CNT  UID %-40s\n",
               "LOGICAL NAME", "LINK", "PATH", "SUPEXT", "DATEXT", "IDXEXT", "PHYSICAL NAME");
  std::fprintf(stream, "%s\n", dashes.c_str());
  if (d->is_active) {
    for (VXDBRET r = vxdbFirstRecord(d->hRecord); r == VXDBRET_OK; r = vxdbNextRecord(d->hRecord)) {
      DICTDATA e;
      if (_vxdbGetDict(d, &e)) break;
      std::fprintf(stream, "%04u %04u %-40s %-40s %4u %-40s %-9s %-9s %-9s %08x %04u %04u %-40s\n", e.type,
                   e.status, e.name, e.link, e.linknbr, e.path, e.superext, e.dataext, e.indexext, e.version,
                   e.counter, e.uid, e.phyname);
    }
  }
  std::fprintf(stream, "%s\n", dashes.c_str());
  return VXDBRET_OK;
}

VXDBRET _vxdbAddDictDefinition(pVXDBTABLE t) {
  if (!t) return VXDBRET_NOTTABLE;
  return add_definition(t);
}

// The built-in definition against a dictionary table's: the first field
// missing, misnamed, of another type or length, or the first index
// missing by name, is a change the table needs (VXDBRET_NOTSUP_IN_DICT).
VXDBRET _vxdbVerifyDictStruct(pVXDBTABLE t) {
  if (!t) return VXDBRET_NOTTABLE;
  for (size_t i = 0; i < sizeof kFields / sizeof kFields[0]; i++) {
    VXHANDLE f = vxdbGetField(t, static_cast<int32_t>(i));
    const char *name = f ? vxdbGetFieldName(f) : nullptr;
    if (!name || std::strcmp(name, kFields[i].name) != 0 || vxdbGetFieldType(f) != kFields[i].type ||
        vxdbGetFieldLength(f) != kFields[i].length)
      return VXDBRET_NOTSUP_IN_DICT;
  }
  for (const IndexDef &d : kIndexes) {
    bool found = false;
    for (int32_t i = 0; i < vxdbGetTableIndexCount(t) && !found; i++) {
      const char *n = vxdbGetIndexName(vxdbGetIndex(t, i));
      found = n && strcasecmp(n, d.name) == 0;
    }
    if (!found) return VXDBRET_NOTSUP_IN_DICT;
  }
  return VXDBRET_OK;
}

// The dictionary table brought to the built-in definition: fields missing
// or misnamed inserted at their place, others retyped or resized, indexes
// missing added; any change is a full alter of the table, which lays the
// records out again.
static VXDBRET update_struct(pVXDBDICT d) {
  pVXDBTABLE t = d->hTable;
  bool changed = false;
  VXHANDLE fields[sizeof kFields / sizeof kFields[0]];
  for (size_t i = 0; i < sizeof kFields / sizeof kFields[0]; i++) {
    const FieldDef &want = kFields[i];
    auto at = static_cast<int32_t>(i);
    VXHANDLE f = vxdbGetField(t, at);
    const char *name = f ? vxdbGetFieldName(f) : nullptr;
    if (!name || std::strcmp(name, want.name) != 0) {
      f = vxdbInsField(t, at, want.name, want.type, want.length);
      if (!f) return vxdbGetError(t) ? vxdbGetError(t) : VXDBRET_NOMEMORY;
      changed = true;
    } else {
      VXDBRET r = VXDBRET_OK;
      if (vxdbGetFieldType(f) != want.type) r = vxdbSetFieldType(f, want.type), changed = true;
      if (!r && vxdbGetFieldLength(f) != want.length) r = vxdbSetFieldLength(f, want.length), changed = true;
      if (r) return r;
    }
    fields[i] = f;
  }
  for (const IndexDef &x : kIndexes) {
    bool found = false;
    for (int32_t i = 0; i < vxdbGetTableIndexCount(t) && !found; i++) {
      const char *n = vxdbGetIndexName(vxdbGetIndex(t, i));
      found = n && strcasecmp(n, x.name) == 0;
    }
    if (found) continue;
    VXHANDLE ix = vxdbAddIndex(t, x.name, 0, x.dup, 0);
    if (!ix) return vxdbGetError(t) ? vxdbGetError(t) : VXDBRET_NOMEMORY;
    for (int32_t i = 0; i < x.nsegs; i++)
      if (!vxdbAddSegment(ix, fields[x.segs[i]], VXSEG_USCHSEG))
        return vxdbGetError(t) ? vxdbGetError(t) : VXDBRET_NOMEMORY;
    changed = true;
  }
  t->create_mode |= VXCREATE_NORECBYT | VXCREATE_NOROWID | VXCREATE_NONULFLD;
  if (!changed) return VXDBRET_OK;
  // A member of a superfile is made again inside it: the path "host!"
  // names the new files there.
  if (t->hSuper) {
    const char *host = _vxdbSuperGetName(d->hSuper);
    char *p = host ? _vxdb_strdup((std::string(host) + "!").c_str()) : nullptr;
    if (!p) return VXDBRET_NOMEMORY;
    _vxdb_free(t->path);
    t->path = p;
  }
  return vxdbAlterTable(t, VXDB_ALTER_FULL);
}

VXDBRET _vxdbUpdateDictStruct(VXHANDLE handle, const char *database, int32_t verify_only) {
  pVXDBSESSION s = session_of(handle);
  if (!s) return VXDBRET_NOTSESSION;
  if (!s->is_active) return VXDBRET_NOTACTIVE;
  VXHANDLE db = nullptr;
  pVXDBDICT d = s->pDict;
  VXDBRET r = VXDBRET_OK;
  if (database) {
    db = vxdbAllocDatabase(s);
    if (!db) return VXDBRET_NOMEMORY;
    r = vxdbSetDatabaseExclusive(db, 1);
    if (!r) r = vxdbConnect(db, database);
    d = static_cast<pVXDBDATABASE>(db)->pDict;
  }
  if (!r && (!d || !d->is_active)) r = VXDBRET_NOTACTIVE;
  if (!r) r = verify_only ? _vxdbVerifyDictStruct(d->hTable) : update_struct(d);
  if (db) {
    if (vxdbIsActiveDatabase(db)) (void)vxdbDisconnect(db);
    (void)vxdbFreeDatabase(db);
  }
  return r;
}
