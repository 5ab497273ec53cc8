// Full-text indexes in the engine's files: created with a table, read back
// from the record-update callbacks of its data file at open, removed.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "internal/vxlocal.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxdbindx.h"
#include "vexel/vxdbtabl.h"
#include "vexel/vxext.h"

namespace {

constexpr uint32_t kDeleted = 2;
constexpr int32_t kFirstList = 8199;
// A callback list the server says needs more room than this is not believed.
constexpr int32_t kMaxList = 16 * 1024 * 1024;
constexpr char kFts[] = "$FTS$";

VXDBRET fail(pVXDBTABLE t, VXDBRET r) {
  if (r) (void)vxdbSetError(t, r);
  return r;
}

bool in_superfile(const pVXDBTABLE t) {
  return (t->physical_name && std::strchr(t->physical_name, '!')) || (t->path && std::strchr(t->path, '!'));
}

// The engine's maintenance selector for an index's options: when the
// index is kept up to date (1, 2, otherwise 3), and 8 unless it is loaded
// in the background.
int32_t call_time(uint16_t options) {
  int32_t low = options & 0xFF;
  int32_t tm = low == 1 ? 1 : low == 2 ? 2 : 3;
  if (!(options & 0x300)) tm += 8;
  return tm;
}

VXDBRET create_one(pVXDBTABLE t, pVXDBFTI f, bool recreate) {
  if (in_superfile(t)) f->sfile = 3;
  if (!f->resname) {
    const char *name = f->name ? f->name : "";
    const char *pn = t->physical_name ? t->physical_name : "";
    size_t n = std::strlen(pn);
    std::string res = n && std::strncmp(name, pn, n) == 0 ? std::string("?") + (name + n) : std::string(name);
    if (!(f->resname = _vxdb_strdup(res.c_str()))) return VXDBRET_NOMEMORY;
  }
  char *params = nullptr;
  VXDBRET r = _vxdbCreateFTIResourceParam(f, &params);
  if (r) return r;
  bool unnamed = !f->dictionary->dictname || !*f->dictionary->dictname;
  FTSCRE cre{};
  cre.verson = 1;
  cre.datno = t->datno;
  cre.calltm = call_time(f->options);
  cre.opts = (recreate && unnamed) || (!recreate && f->dictionary->flags) ? 3 : 2;
  cre.mode = static_cast<int32_t>(t->create_mode);
  cre.params = params;
  ftsprm p{1, 1, static_cast<int32_t>(sizeof cre), &cre};
  r = vxFullText(&p);
  _vxdb_free(params);
  if (r == VXDBRET_OK && (f->options & 0x200)) r = vxdbStartFTIBackgroundLoad(f);
  return r;
}

// The queue request of a background load (record-update callback control
// operation 5): the data file by number, or by name while the table is
// not open, the index's callback and the load's name.
struct RUCBQCB {
  int16_t verson, pad;
  int32_t datno;
  const char *datnam, *cbname, *ldname;
};
static_assert(sizeof(RUCBQCB) == 32, "queue request layout");

// Callback and load names are formed in 272-byte areas; a longer index
// name is refused rather than cut.
constexpr size_t kNameArea = 272;

}  // namespace

VX_API VXDBRET vxdbStartFTIBackgroundLoad(VXHANDLE pFTI) {
  if (!pFTI) return VXDBRET_NULARG;
  auto *f = static_cast<pVXDBFTI>(_vxdbSelectHandle(pFTI, VXDB_FTI_HANDLE));
  if (!f || f->handle_id != VXDB_FTI_HANDLE) return VXDBRET_NOTFTI;
  pVXDBTABLE t = f->pTable;
  if (!t) return VXDBRET_NOTTABLE;
  std::string name = f->name ? f->name : "";
  if (5 + name.size() + 1 > kNameArea) return fail(t, VXDBRET_TOOBIG);
  std::string cb = std::string(kFts) + name, ld = "$LDR$" + name;
  RUCBQCB q{};
  q.verson = 1;
  if (t->is_active) {
    q.datno = t->datno;
  } else {
    q.datno = t->datno;
    q.datnam = t->physical_name;
  }
  q.cbname = cb.c_str();
  q.ldname = ld.c_str();
  vxCTLBLK c{1, 5, static_cast<int32_t>(sizeof q), &q};
  VXDBRET r = vxRecordUpdateCallbackControl(&c);
  if (t->pSession) (void)vxdbSetError(t->pSession, r);
  return r;
}

VX_API VXDBRET vxdbFTIStartBackgroundLoad(VXHANDLE pFTI) { return vxdbStartFTIBackgroundLoad(pFTI); }

VXDBRET _vxdbCreateFTI(pVXDBTABLE t, int32_t Number, int32_t recreate) {
  if (!t) return VXDBRET_NULARG;
  int32_t count = _vxdbListCount(t->FTIs);
  if (Number < -1 || Number >= count) return fail(t, VXDBRET_INDEXRANGE);
  if (!t->has_rowid) return fail(t, VXDBRET_NOROWID);
  for (int32_t i = Number < 0 ? 0 : Number; i < (Number < 0 ? count : Number + 1); i++) {
    auto *f = static_cast<pVXDBFTI>(_vxdbListItem(t->FTIs, i));
    if (!f || !f->dictionary) return fail(t, VXDBRET_INTERNAL);
    if (f->flags & kDeleted) continue;
    VXDBRET r = create_one(t, f, recreate);
    if (r) return fail(t, r);
  }
  return VXDBRET_OK;
}

VXDBRET _vxdbGetFTIResources(pVXDBTABLE t) {
  if (!t) return VXDBRET_NULARG;
  _vxdbFreeFTIList(t->FTIs);
  // 8-byte units: the rebuilt records hold references
  std::vector<uint64_t> buf(static_cast<size_t>(kFirstList + 7) / 8);
  vxRUCBGCB gc{};
  VXDBRET r = VXDBRET_OK;
  for (int attempt = 0; attempt < 2; attempt++) {
    gc = vxRUCBGCB{};
    gc.verson = 1;
    gc.datno = t->datno;
    gc.bufsiz = static_cast<int32_t>(buf.size() * 8);
    gc.outbuf = buf.data();
    vxCTLBLK c{1, 4, static_cast<int32_t>(sizeof gc), &gc};
    r = vxRecordUpdateCallbackControl(&c);
    if (r != 153) break;
    if (attempt || gc.bufsiz <= static_cast<int32_t>(buf.size() * 8) || gc.bufsiz > kMaxList)
      return fail(t, VXDBRET_INTERNAL);
    buf.assign((static_cast<size_t>(gc.bufsiz) + 7) / 8, 0);
  }
  if (r == 408 || r == 454) return VXDBRET_OK;
  if (r) return fail(t, r);
  if (gc.ncalbk < 0 || static_cast<int64_t>(gc.ncalbk) * static_cast<int64_t>(sizeof(vxRUCBACB)) >
                           static_cast<int64_t>(buf.size() * 8))
    return fail(t, VXDBRET_INTERNAL);
  const auto *recs = reinterpret_cast<const vxRUCBACB *>(buf.data());
  for (int32_t i = 0; i < gc.ncalbk; i++) {
    const vxRUCBACB &cb = recs[i];
    if (!cb.cbname || std::strncmp(cb.cbname, kFts, sizeof kFts - 1) != 0) continue;
    if (!cb.params) return fail(t, VXDBRET_INTERNAL);
    if ((r = _vxdbParseFTIResourceParam(t, nullptr, cb.params, cb.calltm, nullptr)) != VXDBRET_OK) return r;
  }
  return VXDBRET_OK;
}

VXDBRET _vxdbRemoveFTI(pVXDBTABLE t, int32_t Number) {
  if (!t) return VXDBRET_NULARG;
  int32_t count = _vxdbListCount(t->FTIs);
  if (Number < -2 || Number >= count) return fail(t, VXDBRET_INDEXRANGE);
  bool all = Number < 0;
  std::string idxnam;
  for (int32_t i = all ? 0 : Number; i < (all ? count : Number + 1); i++) {
    auto *f = static_cast<pVXDBFTI>(_vxdbListItem(t->FTIs, i));
    if (!f) return fail(t, VXDBRET_INTERNAL);
    if (!all) idxnam = f->name ? f->name : "";
    if (!(f->options & 0x300)) continue;
    BGLDINF st{};
    VXDBRET r = vxdbCheckFTIBackgroundLoad(f, &st);
    if (r == VXDBRET_NOLOAD) continue;
    if (r) return fail(t, r);
    if (st.status == BGLD_PENDING || st.status == BGLD_INPROGRESS) return fail(t, VXDBRET_LOADISACTIVE);
  }
  // The engine removes them only from files nobody has open: the table's
  // own are closed meanwhile and opened again in the same mode.
  // The names are copied: the close releases the handle's own.
  std::string path = t->path ? t->path : "", name = t->physical_name ? t->physical_name : "";
  std::string reopen;
  VXOPEN_MODE mode = static_cast<VXOPEN_MODE>(t->open_mode);
  if (t->is_active) {
    reopen = t->logical_name ? t->logical_name : "";
    VXDBRET r = vxdbCloseTable(t);
    if (r) return fail(t, r);
  }
  FTSDEL del{};
  del.verson = 1;
  del.datno = -1;
  del.idxnam = idxnam.c_str();
  del.tblpath = path.c_str();
  del.tblnam = name.c_str();
  ftsprm p{1, 5, static_cast<int32_t>(sizeof del), &del};
  VXDBRET r = vxFullText(&p);
  if (r) (void)vxdbSetError(t, r);
  if (!reopen.empty()) {
    VXDBRET o = vxdbOpenTable(t, reopen.c_str(), mode);
    if (r == VXDBRET_OK) r = o;
  }
  return r;
}

// A dictionary kept in a file of its own: its definition text asked for
// in 128 bytes, once more in the size the server asks for after 153 (at
// most 16 MiB), parsed into a new dictionary of Handle's session.
VXDBRET _vxdbGetFTIDictResourceParamFromFile(VXHANDLE Handle, const char *name, const char *path,
                                             pVXDBFTIDICT *dictionary) {
  if (!name || !dictionary) return VXDBRET_NULARG;
  *dictionary = nullptr;
  auto *s = static_cast<pVXDBSESSION>(_vxdbSelectHandle(Handle, VXDB_SESSION_HANDLE));
  if (!s) return VXDBRET_NOTSESSION;
  constexpr int32_t kFirstTry = 128, kMaxDefinition = 16 << 20;
  std::vector<char> buf(kFirstTry + 1, 0);
  int32_t len = kFirstTry;
  FTSDCT d{};
  d.verson = 1;
  d.datno = -1;
  d.dctpath = path ? path : "";
  d.dctnam = name;
  d.buffer = buf.data();
  d.plen = &len;
  ftsprm p{1, 6, static_cast<int32_t>(sizeof d), &d};
  VXDBRET r = vxFullText(&p);
  if (r == 153) {
    if (len <= kFirstTry || len > kMaxDefinition) return vxdbSetError(s, VXDBRET_INTERNAL), VXDBRET_INTERNAL;
    buf.assign(static_cast<size_t>(len) + 1, 0);
    d.buffer = buf.data();
    r = vxFullText(&p);
    if (r == 153) r = VXDBRET_INTERNAL;  // asked for more again
  }
  if (r != VXDBRET_OK) return vxdbSetError(s, r), r;
  buf.back() = 0;  // the text ends inside the buffer whatever came
  pVXDBFTIDICT dict = nullptr;
  if ((r = _vxdbParseFTIDictResourceParam(buf.data(), &dict, nullptr)) != VXDBRET_OK)
    return vxdbSetError(s, r), r;
  const char *bare = *name == '!' ? name + 1 : name;
  char *n = _vxdb_strdup(bare);
  char *pa = path ? _vxdb_strdup(path) : nullptr;
  if (!n || (path && !pa)) {
    _vxdb_free(n);
    _vxdb_free(pa);
    (void)vxdbFreeFTIDict(dict);
    return vxdbSetError(s, VXDBRET_NOMEMORY), VXDBRET_NOMEMORY;
  }
  _vxdb_free(dict->dictname);
  dict->dictname = n;
  if (pa) {
    _vxdb_free(dict->dictpath);
    dict->dictpath = pa;
  }
  dict->pSession = s;
  *dictionary = dict;
  return VXDBRET_OK;
}

// The engine's full-text indexes of a renamed table take their new names:
// both paths carry the session's path prefix.
VXDBRET _vxdbRenameFTIs(VXHANDLE Handle, const char *oldpath, const char *oldname, const char *newdatnam,
                        int32_t count, const char **oldnames, const char **newnames) {
  if (!oldpath || !oldname || !newdatnam || (count > 0 && (!oldnames || !newnames))) return VXDBRET_NULARG;
  if (count < 0 || count > 0x7FFF) return VXDBRET_INVARG;
  char from[VXDB_MAXPATH + 1], to[VXDB_MAXPATH + 1];
  VXDBRET r = _vxdbFixPathPrefix(Handle, oldpath, from);
  if (r == VXDBRET_OK) r = _vxdbFixPathPrefix(Handle, newdatnam, to);
  if (r != VXDBRET_OK) return r;
  static const char *none[1] = {nullptr};
  FTSREN q{};
  q.verson = 3;
  q.count = static_cast<int16_t>(count);
  q.oldpath = from;
  q.oldnam = oldname;
  q.newdatnam = to;
  q.oldnames = count > 0 ? oldnames : none;
  q.newnames = count > 0 ? newnames : none;
  ftsprm p{1, 7, static_cast<int32_t>(sizeof q), &q};
  return vxFullText(&p);
}
