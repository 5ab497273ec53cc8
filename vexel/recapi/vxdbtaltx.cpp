// Altering a table (part of the vxdbtalt unit): the change bits chosen,
// then the cheapest work that brings the files into line with the
// handle: the stored schema and resources rewritten, new indexes built,
// every index built again from a corrected definition, or every record
// copied into a new table that takes the old one's place.
#include <strings.h>

#include <cctype>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "internal/vxlocal.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxasupres.h"
#include "vexel/vxatrd.h"
#include "vexel/vxcidx.h"
#include "vexel/vxdbdate.h"
#include "vexel/vxdbfiel.h"
#include "vexel/vxdbindx.h"
#include "vexel/vxdbrecd.h"
#include "vexel/vxdbtabl.h"
#include "vexel/vxdbtalt.h"
#include "vexel/vxdbval.h"
#include "vexel/vxext.h"
#include "vexel/vxfile.h"
#include "vexel/vxidxset.h"
#include "vexel/vxkeycall.h"
#include "vexel/vxreplcall.h"
#include "vexel/vxschema.h"
#include "vexel/vxsec.h"
#include "vexel/vxsqlimp.h"

VX_API unsigned char vxdbAlterTableKeepTranForReplicatedFile = 0;

namespace {

constexpr uint32_t kNew = 1, kDeleted = 2;
constexpr int32_t kExtentCap = 65535;

pVXDBTABLE table_of(VXHANDLE h) { return static_cast<pVXDBTABLE>(_vxdbSelectHandle(h, VXDB_TABLE_HANDLE)); }
pVXDBFIELD field_at(pVXDBTABLE t, int32_t i) { return static_cast<pVXDBFIELD>(_vxdbListItem(t->fields, i)); }
pVXDBINDEX index_at(pVXDBTABLE t, int32_t i) { return static_cast<pVXDBINDEX>(_vxdbListItem(t->indices, i)); }

VXDBRET fail(VXHANDLE h, VXDBRET r) {
  if (r) (void)vxdbSetError(h, r);
  return r;
}

bool user_table(const pVXDBTABLE t) {
  return t->table_type == VXDB_TABLE_USER && (t->open_mode & VXOPEN_RAW) != VXOPEN_RAW;
}
VXDBRET call_table(pVXDBTABLE t, int slot) {
  if (!user_table(t) || !t->callback[slot]) return VXDBRET_OK;
  return t->callback[slot](t);
}
bool logged(const pVXDBTABLE t) { return (t->create_mode & (VXCREATE_PREIMG | VXCREATE_TRNLOG)) != 0; }

int32_t engine_mode(int32_t m) {
  int32_t f = 0;
  if (!(m & VXOPEN_EXCLUSIVE)) f |= 1;
  if (m & VXOPEN_PERMANENT) f |= 2;
  if (m & VXOPEN_READONLY) f |= 8;
  if (m & VXOPEN_CHECKLOCK) f |= 128;
  if (m & VXOPEN_CHECKREAD) f |= 1024;
  if (m & VXOPEN_CORRUPT) f |= 16384;
  return f;
}

// The files opened again in mode under the handle's definitions: the
// indexes keep their places after the new data file number.
VXDBRET reopen_files(pVXDBTABLE t, int32_t mode) {
  char *file = _vxdb_MakeFilePath(t->path, t->physical_name, _vxdbGetPathSeparator(t->pSession));
  if (!file) return VXDBRET_TOOBIG;
  int32_t datno = -1, old = t->datno;
  VXDBRET r = _vxdbOPNRFILX(t, file, engine_mode(mode), t->password, t->fext, &datno, -1);
  _vxdb_free(file);
  if (r != VXDBRET_OK) return r;
  (void)old;
  int32_t shift = datno - (t->ifilptr ? t->ifilptr->tfilno : 0);
  for (int32_t i = 0; i < _vxdbListCount(t->indices); i++) {
    pVXDBINDEX x = index_at(t, i);
    if (x && x->idxno > 0) x->idxno += shift;
  }
  if (t->recbyt_ix > 0) t->recbyt_ix += shift;
  if (t->rowid_ix > 0) t->rowid_ix += shift;
  if (t->ifilptr) t->ifilptr->tfilno = datno;
  t->datno = datno;
  t->open_mode = mode;
  return VXDBRET_OK;
}

// Closes the files and opens them again exclusively, keeping the handle;
// on a failure they are opened in the former mode.
VXDBRET exclusive_files(pVXDBTABLE t, int32_t former) {
  if ((t->open_mode & VXOPEN_EXCLUSIVE) && t->datno >= 0) return VXDBRET_OK;
  if (t->ifilptr) t->ifilptr->tfilno = t->datno;
  VXDBRET r = _vxdbAltCloseFiles(t);
  if (r) return r;
  r = reopen_files(t, former | VXOPEN_EXCLUSIVE);
  if (r) (void)reopen_files(t, former);
  return r;
}

// One index entry of a definition built from an index handle: its
// segments filled from the segment handles that stay.
VXDBRET fill_entry(pVXDBTABLE t, pVXDBINDEX x, IIDX *out) {
  std::memset(out, 0, sizeof *out);
  int32_t n = 0;
  for (int32_t k = 0; k < _vxdbListCount(x->segments); k++) {
    auto *s = static_cast<pVXDBISEG>(_vxdbListItem(x->segments, k));
    if (s && !(s->flags & kDeleted)) n++;
  }
  out->seg = static_cast<ISEG *>(_vxdb_alloc(static_cast<int32_t>(sizeof(ISEG)), n > 0 ? n : 1));
  if (!out->seg) return VXDBRET_NOMEMORY;
  int32_t keylen = 0, at = 0;
  for (int32_t k = 0; k < _vxdbListCount(x->segments); k++) {
    auto *s = static_cast<pVXDBISEG>(_vxdbListItem(x->segments, k));
    if (!s || (s->flags & kDeleted)) continue;
    // The fill counts a field by its schema entry; an open table's fields
    // count their own places.
    pVXDBFIELD f = s->field && s->field != VXDB_ROWID_SEGFIELD ? s->field : nullptr;
    int32_t own = f ? f->fldno : 0;
    if (f) f->fldno = f->dodaptr && t->dodaptr ? static_cast<int32_t>(f->dodaptr - t->dodaptr) : -1;
    VXDBRET r = _vxdbFillIseg(t, s, &out->seg[at]);
    if (f) f->fldno = own;
    if (r == VXDBRET_OK && out->seg[at].soffset < 0) r = VXDBRET_NOSUCHFIELD;
    if (r) return r;
    keylen += out->seg[at++].slength;
  }
  int32_t dup = x->allow_duplicates ? (x->distinct_count ? 3 : 1) : (x->distinct_count ? 4 : 0);
  if (dup != 0 && dup != 4) keylen += (t->create_mode & VXCREATE_HUGEFILE) ? 8 : 4;
  out->ikeylen = static_cast<COUNT>(keylen);
  out->ikeytyp = static_cast<COUNT>(x->key_type);
  out->ikeydup = static_cast<COUNT>(dup);
  out->inulkey = static_cast<COUNT>(x->nullflag);
  out->iempchr = static_cast<COUNT>(x->emptchar);
  out->inumseg = static_cast<COUNT>(n);
  out->ridxnam = x->ridxnam;
  out->aidxnam = x->aidxnam && *x->aidxnam ? x->aidxnam : nullptr;
  out->altseq = x->altseq;
  out->pvbyte = x->pvbyte;
  return VXDBRET_OK;
}

// A definition of ours (entries with their own segment arrays).
struct Def {
  IFIL f{};
  std::vector<IIDX> ix;
  std::vector<std::string> names;
  Def() = default;
  Def(const Def &) = delete;
  Def &operator=(const Def &) = delete;
  ~Def() {
    for (IIDX &x : ix) _vxdb_free(x.seg);
  }
  void header(pVXDBTABLE t) {
    f.dfilno = -1;
    f.dreclen = static_cast<UCOUNT>(t->fixreclen);
    f.dxtdsiz = static_cast<UCOUNT>(t->dxtdsiz > kExtentCap ? kExtentCap : t->dxtdsiz);
    f.ixtdsiz = static_cast<UCOUNT>(t->ixtdsiz > kExtentCap ? kExtentCap : t->ixtdsiz);
    f.dfilmod = static_cast<COUNT>(_vxdbIfilDataMode(t));
    f.ifilmod = static_cast<COUNT>(_vxdbIfilIndexMode(t));
    f.tfilno = -1;
  }
  IFIL *done() {
    f.ix = ix.empty() ? nullptr : ix.data();
    f.dnumidx = static_cast<COUNT>(ix.size());
    return &f;
  }
};

// A stored index entry copied (its segments too).
VXDBRET copy_entry(const IIDX &in, IIDX *out) {
  *out = in;
  out->seg = static_cast<ISEG *>(_vxdb_alloc(static_cast<int32_t>(sizeof(ISEG)), in.inumseg > 0 ? in.inumseg : 1));
  if (!out->seg) return VXDBRET_NOMEMORY;
  if (in.inumseg > 0 && in.seg) std::memcpy(out->seg, in.seg, sizeof(ISEG) * static_cast<size_t>(in.inumseg));
  return VXDBRET_OK;
}

// The target definition of a rebuild of every index: the hidden indexes
// as the file holds them, then every index of the handle that stays.
VXDBRET target_definition(pVXDBTABLE t, const IFIL *file, Def &d) {
  d.header(t);
  int32_t hidden = 0;
  for (int32_t i = 0; file && i < file->dnumidx && hidden < 2; i++) {
    const IIDX &x = file->ix[i];
    if (!x.ridxnam || (std::strcmp(x.ridxnam, "$RECBYT$") != 0 && std::strcmp(x.ridxnam, "$ROWID$") != 0)) break;
    d.ix.emplace_back();
    if (VXDBRET r = copy_entry(x, &d.ix.back())) return r;
    hidden++;
  }
  for (int32_t i = 0; i < _vxdbListCount(t->indices); i++) {
    pVXDBINDEX x = index_at(t, i);
    if (!x || (x->flags & kDeleted)) continue;
    d.ix.emplace_back();
    if (VXDBRET r = fill_entry(t, x, &d.ix.back())) return r;
  }
  return VXDBRET_OK;
}


// The table's owner (upper case, after a zero byte) set on the data file,
// the hidden indexes and every index; an index that is not a file of its
// own answers 48, which is no failure.
VXDBRET reset_owner(pVXDBTABLE t) {
  constexpr size_t kOwnerRoom = 32;
  unsigned char owner[2 + kOwnerRoom] = {0};
  size_t olen = std::strlen(t->owner);
  if (olen > kOwnerRoom) return VXDBRET_TOOBIG;
  for (size_t i = 0; i < olen; i++) owner[1 + i] = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(t->owner[i])));
  VRLEN len = static_cast<VRLEN>(olen + 2);
  VXDBRET r = SECURITY(static_cast<FILNO>(t->datno), owner, len, 4);
  if (r) return r;
  std::vector<int32_t> numbers;
  if (t->has_recbyt && t->recbyt_ix > 0) numbers.push_back(t->recbyt_ix);
  if (t->has_rowid && t->rowid_ix > 0) numbers.push_back(t->rowid_ix);
  for (int32_t i = 0; i < _vxdbListCount(t->indices); i++) {
    pVXDBINDEX x = index_at(t, i);
    if (!x || x->idxno <= 0) return VXDBRET_INTERNAL;
    numbers.push_back(x->idxno);
  }
  for (int32_t n : numbers)
    if ((r = SECURITY(static_cast<FILNO>(n), owner, len, 4)) != VXDBRET_OK && r != 48) return r;
  return VXDBRET_OK;
}

// A full-text index's definition onto the new table: its fields that
// stay, options, condition and dictionary. None when no field stays.
VXDBRET copy_fti(pVXDBTABLE n, pVXDBFTI f) {
  int32_t fields = 0;
  for (int32_t i = 0; i < _vxdbListCount(f->FTIfields); i++) {
    auto *ff = static_cast<pVXDBFTIFLD>(_vxdbListItem(f->FTIfields, i));
    if (ff && ff->fldname && vxdbGetFieldByName(n, ff->fldname)) fields++;
  }
  if (fields == 0) return VXDBRET_OK;
  auto *g = static_cast<pVXDBFTI>(vxdbAddFTI(n, f->name));
  if (!g) return vxdbGetError(n) ? vxdbGetError(n) : VXDBRET_NOMEMORY;
  for (int32_t i = 0; i < _vxdbListCount(f->FTIfields); i++) {
    auto *ff = static_cast<pVXDBFTIFLD>(_vxdbListItem(f->FTIfields, i));
    VXHANDLE nf = ff && ff->fldname ? vxdbGetFieldByName(n, ff->fldname) : nullptr;
    if (nf && vxdbAddFTIField(g, nf, ff->mode) != VXDBRET_OK) return vxdbGetError(n);
  }
  g->options = f->options;
  g->sfile = f->sfile == 3 ? 0 : f->sfile;
  if (f->cndxExpr && !(g->cndxExpr = _vxdb_strdup(f->cndxExpr))) return VXDBRET_NOMEMORY;
  pVXDBFTIDICT d = f->dictionary, e = g->dictionary;
  if (d && e) {
    e->tokensize = d->tokensize;
    e->tokenizer = d->tokenizer;
    e->superfile = d->superfile;
    e->flags = d->flags;
    char *VXDBFTIDICT::*texts[] = {&VXDBFTIDICT::tokenparam, &VXDBFTIDICT::tokenparam2, &VXDBFTIDICT::stoplist,
                                   &VXDBFTIDICT::dictpath, &VXDBFTIDICT::dictname};
    for (auto m : texts) {
      _vxdb_free(e->*m);
      e->*m = nullptr;
      if (d->*m && !(e->*m = _vxdb_strdup(d->*m))) return VXDBRET_NOMEMORY;
    }
  }
  return VXDBRET_OK;
}

}  // namespace

extern "C" {

VXDBRET _vxdbSetCreateMode(VXHANDLE Handle, int32_t mode) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return VXDBRET_NOTTABLE;
  t->create_mode = mode;
  return VXDBRET_OK;
}

VXDBRET _vxdbRebuildFix(pVXDBTABLE t, int32_t mode, int32_t PurgeDup) {
  if (!t) return VXDBRET_NOTTABLE;
  (void)_vxdbIconReset(t);
  IFIL *file = nullptr;
  int32_t fsize = 0;
  VXDBRET r = _vxdbGETIFIL(t->datno, &file, &fsize);
  if (r) return r;
  pVXDBSESSION s = t->pSession;
  bool tran = s && s->tran_pending;
  if (tran && (r = vxdbCommit(s)) != VXDBRET_OK) {
    _vxdb_free(file);
    return r;
  }
  Def d;
  r = target_definition(t, file, d);
  // The conditions of the indexes that stay, by their place in the new
  // definition: given to the engine again once the files are rebuilt.
  std::vector<std::pair<int32_t, std::string>> conds;
  int32_t kept = 0;
  for (int32_t i = 0; i < _vxdbListCount(t->indices); i++) {
    pVXDBINDEX x = index_at(t, i);
    if (!x || (x->flags & kDeleted)) continue;
    const char *e = (x->cndxExpr && *x->cndxExpr) ? x->cndxExpr : (x->flags & kNew) ? nullptr : _vxdbGetIdxcndxExpr(x);
    if (e && *e) conds.emplace_back(kept, e);
    kept++;
  }
  const int32_t hidden = static_cast<int32_t>(d.ix.size()) - kept;
  char *name = _vxdb_MakeFilePath(t->path, t->physical_name, _vxdbGetPathSeparator(s));
  if (!r && !name) r = VXDBRET_TOOBIG;
  if (!r) r = _vxdbAltCloseFiles(t);
  if (!r) {
    IFIL *f = d.done();
    f->pfilnam = name;
    f->rfstfld = file->rfstfld;
    f->rlstfld = file->rlstfld;
    f->tfilno = PurgeDup ? -200 : -99;
    r = _vxdbRBLIFILX8(t, f, t->fext, t->iext, t->permmask, t->groupid, t->password, nullptr);
    if (r == 0 || r == 605 || r == 650 || r == 652) r = _vxdbAltReopen(t, mode & ~VXOPEN_CORRUPT);
    if (r == VXDBRET_OK && !conds.empty()) {
      for (auto &c : conds)
        if (r == VXDBRET_OK) r = UPDCIDX(static_cast<FILNO>(t->datno + 1 + hidden + c.first), c.second.c_str());
      if (r == VXDBRET_OK && t->ifilptr) {
        t->ifilptr->dfilno = t->datno;
        r = RBLIIDX(t->ifilptr);
      }
      // The indexes read their conditions again when next asked.
      for (int32_t i = 0; i < _vxdbListCount(t->indices); i++)
        if (pVXDBINDEX x = index_at(t, i)) x->cndx_set = -1;
    }
  }
  _vxdb_free(name);
  _vxdb_free(file);
  if (tran) {
    VXDBRET b = vxdbBegin(s);
    if (!r) r = b;
  }
  return r;
}

// Every index dropped and added again comes, on our engine, to the same
// as a rebuild from the corrected definition: the set's rebuild with the
// definition written back.
VXDBRET _vxdbRebuildAll(pVXDBTABLE t, int32_t mode, int32_t PurgeDup) { return _vxdbRebuildFix(t, mode, PurgeDup); }

// The extended segment definitions of the indexes an addition makes, one
// entry per segment of the request in order (none for a segment without),
// handed to the engine ahead of the request when any segment has one.
static VXDBRET put_new_segment_definitions(const std::vector<pVXDBINDEX> &fresh) {
  int32_t total = 0;
  bool any = false;
  for (pVXDBINDEX x : fresh)
    for (int32_t k = 0; k < _vxdbListCount(x->segments); k++) {
      total++;
      any = any || _vxdbIsSegKsegUsed(static_cast<pVXDBISEG>(_vxdbListItem(x->segments, k)));
    }
  if (!any) return VXDBRET_OK;
  std::vector<void *> list(static_cast<size_t>(total), nullptr);
  VXDBRET r = VXDBRET_OK;
  size_t at = 0;
  for (pVXDBINDEX x : fresh)
    for (int32_t k = 0; k < _vxdbListCount(x->segments); k++, at++) {
      auto *seg = static_cast<pVXDBISEG>(_vxdbListItem(x->segments, k));
      if (_vxdbIsSegKsegUsed(seg) && !(list[at] = _vxdbBuildKSEG(seg))) r = VXDBRET_NOMEMORY;
    }
  if (!r) {
    keysegdef sep{};
    void *ref = list.data();
    std::memcpy(&sep.kseg_rsv1, &ref, sizeof ref);
    r = _vxdbPUTKSEGDEF(-9, total, &sep);
  }
  for (void *p : list) _vxdb_free(p);
  return r;
}

VXDBRET _vxdbRebuildIndex(pVXDBTABLE t, int32_t mode, int32_t background_build, int32_t *isPermIdxUpd) {
  if (!t) return VXDBRET_NOTTABLE;
  int32_t added = 0, deleted = 0;
  bool cond = false, all_temp = true;
  for (int32_t i = 0; i < _vxdbListCount(t->indices); i++) {
    pVXDBINDEX x = index_at(t, i);
    if (!x) return VXDBRET_NOTINDEX;
    bool is_new = (x->flags & kNew) && !(x->flags & kDeleted);
    bool is_gone = (x->flags & kDeleted) && !(x->flags & kNew);
    if (!is_new && !is_gone) continue;
    if (is_new) {
      added++;
      if (x->cndxExpr && *x->cndxExpr) cond = true;
    } else {
      deleted++;
    }
    if (x->is_temporary != 1) all_temp = false;
  }
  if (cond && background_build) return VXDBRET_NOTSUPPORTED;
  if (isPermIdxUpd) *isPermIdxUpd = !(all_temp && !background_build);
  (void)_vxdbIconReset(t);
  const int32_t former = t->open_mode;
  bool reopen = !(all_temp || background_build);
  VXDBRET r = reopen ? exclusive_files(t, former) : VXDBRET_OK;
  if (r) return r;
  // Deleted indexes leave the engine, the last first so that the numbers
  // of the others stay.
  for (int32_t i = _vxdbListCount(t->indices) - 1; i >= 0; i--) {
    pVXDBINDEX x = index_at(t, i);
    if ((x->flags & kDeleted) && !(x->flags & kNew) && x->idxno > 0 && (r = _vxdbDROPIDX(x->idxno)) != VXDBRET_OK)
      return r;
  }
  std::vector<pVXDBINDEX> fresh;
  Def d;
  d.header(t);
  d.f.dfilno = t->datno;
  for (int32_t i = 0; i < _vxdbListCount(t->indices); i++) {
    pVXDBINDEX x = index_at(t, i);
    if (!(x->flags & kNew) || (x->flags & kDeleted)) continue;
    d.ix.emplace_back();
    if ((r = fill_entry(t, x, &d.ix.back())) != VXDBRET_OK) return r;
    fresh.push_back(x);
  }
  if (!fresh.empty()) {
    IFIL *f = d.done();
    static char empty[] = "";
    f->pfilnam = empty;
    if (cond) f->ixtdsiz = 3;
    if ((r = put_new_segment_definitions(fresh)) != VXDBRET_OK) return r;
    r = all_temp ? _vxdbTMPIIDX(t, f) : _vxdbPRMIIDX(t, f);
    if (r) return r;
    for (size_t i = 0; i < fresh.size(); i++) {
      fresh[i]->idxno = f->tfilno + static_cast<int32_t>(i);
      if (fresh[i]->cndxExpr && *fresh[i]->cndxExpr && (r = UPDCIDX(fresh[i]->idxno, fresh[i]->cndxExpr)) != VXDBRET_OK)
        return r;
      fresh[i]->flags = 0;
      for (int32_t k = 0; k < _vxdbListCount(fresh[i]->segments); k++)
        static_cast<pVXDBISEG>(_vxdbListItem(fresh[i]->segments, k))->flags = 0;
    }
    if (all_temp) t->indexcount += static_cast<int32_t>(fresh.size());
    if (background_build) {
      // The engine loads the new indexes in the background ("$BIXL$" and
      // the table's name).
      std::string id = std::string("$BIXL$") + (t->logical_name ? t->logical_name : "");
      std::vector<int32_t> numbers;
      for (pVXDBINDEX x : fresh) numbers.push_back(x->idxno);
      struct {
        int16_t verson, pad;
        int32_t pad2;
        int32_t datno, count;
        const int32_t *numbers;
        const char *loadid;
      } req{2, 0, 0, t->datno, static_cast<int32_t>(numbers.size()), numbers.data(), id.c_str()};
      vxCTLBLK c{1, 9, static_cast<int32_t>(sizeof req), &req};
      if ((r = vxDeferredIndexControl(&c)) != VXDBRET_OK) return r;
    }
  }
  if (reopen) return _vxdbAltReopen(t, mode);
  return VXDBRET_OK;
}

VXDBRET _vxdbRebuildFTS(pVXDBTABLE t, int32_t mode, int32_t all) {
  if (!t) return VXDBRET_NOTTABLE;
  if (_vxdbListCount(t->FTIs) == 0) return VXDBRET_OK;
  VXDBRET r = VXDBRET_OK;
  if (all) {
    // The removal reads the table's list back from the files (empty): the
    // definitions are kept on a scratch handle meanwhile and given back.
    auto *k = static_cast<pVXDBTABLE>(vxdbAllocTable(t->pSession));
    if (!k) return VXDBRET_NOMEMORY;
    for (int32_t i = 0; !r && i < _vxdbListCount(t->fields); i++) {
      pVXDBFIELD f = field_at(t, i);
      if (f && !vxdbAddField(k, f->name, f->ftype, f->flen)) r = vxdbGetError(k) ? vxdbGetError(k) : VXDBRET_NOMEMORY;
    }
    for (int32_t i = 0; !r && i < _vxdbListCount(t->FTIs); i++) {
      auto *f = static_cast<pVXDBFTI>(_vxdbListItem(t->FTIs, i));
      if (f && !(f->flags & kDeleted)) r = copy_fti(k, f);
    }
    if (!r) r = _vxdbRemoveFTI(t, -1);
    for (int32_t i = 0; !r && i < _vxdbListCount(k->FTIs); i++)
      r = copy_fti(t, static_cast<pVXDBFTI>(_vxdbListItem(k->FTIs, i)));
    (void)vxdbFreeTable(k);
    if (!r) r = _vxdbCreateFTI(t, -1, 1);
  } else {
    for (int32_t i = _vxdbListCount(t->FTIs) - 1; !r && i >= 0; i--) {
      auto *f = static_cast<pVXDBFTI>(_vxdbListItem(t->FTIs, i));
      if (f && (f->flags & (2 | 4)) && !(f->flags & 1)) r = _vxdbRemoveFTI(t, i);
    }
    for (int32_t i = 0; !r && i < _vxdbListCount(t->FTIs); i++) {
      auto *f = static_cast<pVXDBFTI>(_vxdbListItem(t->FTIs, i));
      if (f && (f->flags & (1 | 4)) && !(f->flags & 2)) r = _vxdbCreateFTI(t, i, 0);
    }
  }
  (void)mode;
  return r;
}

VXDBRET _vxdbUpdateFileMode(pVXDBTABLE t, int32_t mode, int32_t doTRANDEP) {
  if (!t) return VXDBRET_NOTTABLE;
  // Our engine keeps the transaction mode with the files it was made with;
  // only the transaction-dependent mark is sent.
  if (doTRANDEP && (mode & 0x10)) return PUTHDR(static_cast<FILNO>(t->datno), 16, 20);
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbAlterFlex(VXHANDLE Handle, int32_t oldmode) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return VXDBRET_NOTTABLE;
  VXDBRET r = exclusive_files(t, oldmode);
  if (r) return r;
  for (int32_t i = 0; i < _vxdbListCount(t->fields); i++) {
    pVXDBFIELD f = field_at(t, i);
    if (f && t->identity_fld && f->name && strcasecmp(f->name, t->identity_fld) == 0 &&
        (f->flags & (VXDBFIELD_NEW | VXDBFIELD_IDENTITY)))
      return VXDBRET_NOTSUPPORTED;
  }
  // One entry per field: 1 new, 2 deleted, 0 kept, 3 changed (plus 4 a
  // new length, 8 a new type, 0x10 a new name).
  std::vector<recschdsc> e;
  for (int32_t i = 0; i < _vxdbListCount(t->fields); i++) {
    pVXDBFIELD f = field_at(t, i);
    recschdsc d{};
    d.fsymb = f->dodaptr ? f->dodaptr->fsymb : f->name;
    d.ftype = static_cast<COUNT>(f->dodaptr ? f->dodaptr->ftype : f->ftype);
    d.flen = static_cast<COUNT>(f->dodaptr ? f->dodaptr->flen : f->flen);
    d.newfsymb = f->name;
    d.newftype = static_cast<COUNT>(f->ftype);
    d.newflen = static_cast<COUNT>(f->flen);
    if (f->flags & VXDBFIELD_NEW)
      d.action = 1;
    else if (f->flags & VXDBFIELD_DELETED)
      d.action = 2;
    else if (f->flags & (VXDBFIELD_RESIZED | VXDBFIELD_RETYPED | VXDBFIELD_NEWNAME))
      d.action = 3 | ((f->flags & VXDBFIELD_RESIZED) ? 4 : 0) | ((f->flags & VXDBFIELD_RETYPED) ? 8 : 0) |
                 ((f->flags & VXDBFIELD_NEWNAME) ? 0x10 : 0);
    e.push_back(d);
  }
  RCDSC d{};
  d.rdtype = 1;
  d.rdcount = static_cast<LONG>(e.size());
  d.prdspec = e.empty() ? nullptr : e.data();
  r = vxAlterSchema(t->datno, &d);
  if (r == VXDBRET_OK) r = _ivxdbRebuildResource(t);
  if (r == VXDBRET_OK) return _vxdbAltReopen(t, oldmode);
  // The handle keeps its changes for the caller's next step.
  if (t->ifilptr) t->ifilptr->tfilno = t->datno;
  if (_vxdbAltCloseFiles(t) == VXDBRET_OK) (void)reopen_files(t, oldmode);
  return r;
}

void _vxdbFreeAlter(pVXDBALTER a) {
  if (!a) return;
  for (int32_t i = 0; i < a->list_count; i++) {
    if (a->org_list) _vxdb_free(a->org_list[i]);
    if (a->tmp_list) _vxdb_free(a->tmp_list[i]);
  }
  _vxdb_free(a->org_list);
  _vxdb_free(a->tmp_list);
  _vxdb_free(a->org_name);
  _vxdb_free(a->org_path);
  _vxdb_free(a->tmp_name);
  _vxdb_free(a->tmp_path);
  _vxdb_free(a);
}

// The set name in path deleted: opened alone, then deleted.
static VXDBRET delete_set(pVXDBTABLE t, const char *path, const char *name) {
  char *file = _vxdb_MakeFilePath(path ? path : "", name, _vxdbGetPathSeparator(t->pSession));
  if (!file) return VXDBRET_TOOBIG;
  int32_t d = -1;
  VXDBRET r = _vxdbOPNRFILX(t, file, 0, t->password, t->fext, &d, -1);
  _vxdb_free(file);
  if (r) return r;
  r = _vxdbDELRFIL(d);
  if (r) (void)_vxdbCLRFIL(d);
  return r;
}

// One table's record copies of the ended transaction, the last first: a
// commit deletes the old files and gives the new ones their names, an
// abort deletes the new files; the table is then opened as it was.
static VXDBRET settle_table(pVXDBTABLE t, bool abort) {
  int32_t n = _vxdbListCount(t->alterlist);
  if (n == 0) return VXDBRET_OK;
  const int32_t mode = static_cast<pVXDBALTER>(_vxdbListItem(t->alterlist, 0))->org_mode;
  VXDBRET first = VXDBRET_OK;
  auto keep = [&](VXDBRET r) {
    if (r && !first) first = r;
  };
  if (t->datno >= 0) keep(_vxdbAltCloseFiles(t));
  for (int32_t i = n - 1; i >= 0; i--) {
    auto *a = static_cast<pVXDBALTER>(_vxdbListItem(t->alterlist, i));
    if (abort) {
      keep(delete_set(t, a->tmp_path, a->tmp_name));
    } else {
      keep(delete_set(t, a->org_path, a->org_name));
      char *tn = _vxdb_strdup(a->tmp_name);
      if (tn) {
        _vxdb_free(t->physical_name);
        t->physical_name = tn;
      }
      VXDBRET r = _vxdbAltReopen(t, VXOPEN_EXCLUSIVE);
      char *to = _vxdb_MakeFilePath(a->org_path, a->org_name, _vxdbGetPathSeparator(t->pSession));
      if (!r) r = to ? _vxdbRenameTable(t, to, a->org_list, a->tmp_list, a->list_count) : VXDBRET_TOOBIG;
      _vxdb_free(to);
      if (t->datno >= 0) keep(_vxdbAltCloseFiles(t));
      keep(r);
    }
    char *on = _vxdb_strdup(a->org_name);
    if (on) {
      _vxdb_free(t->physical_name);
      t->physical_name = on;
    }
    _vxdbFreeAlter(a);
  }
  (void)_vxdbListClear(t->alterlist);
  VXDBRET r = _vxdbAltReopen(t, mode);
  if (r) return r;
  return first;
}

void _vxdbDropAlters(pVXDBTABLE t) {
  if (!t || _vxdbListCount(t->alterlist) == 0) return;
  if (t->datno >= 0) (void)_vxdbAltCloseFiles(t);
  for (int32_t i = _vxdbListCount(t->alterlist) - 1; i >= 0; i--) {
    auto *a = static_cast<pVXDBALTER>(_vxdbListItem(t->alterlist, i));
    (void)delete_set(t, a->tmp_path, a->tmp_name);
    if (char *on = _vxdb_strdup(a->org_name)) {
      _vxdb_free(t->physical_name);
      t->physical_name = on;
    }
    _vxdbFreeAlter(a);
  }
  (void)_vxdbListClear(t->alterlist);
  if (t->pSession) (void)_vxdbListDeleteEx(t->pSession->alterlist, t);
}

VXDBRET _vxdbCleanupAlterTable(pVXDBSESSION pSession, int32_t isAbort) {
  if (!pSession) return VXDBRET_NOTSESSION;
  VXDBRET first = VXDBRET_OK;
  for (int32_t i = 0; i < _vxdbListCount(pSession->alterlist); i++) {
    auto *t = static_cast<pVXDBTABLE>(_vxdbListItem(pSession->alterlist, i));
    VXDBRET r = t ? settle_table(t, isAbort != 0) : VXDBRET_OK;
    if (r && !first) first = r;
  }
  _vxdbListClear(pSession->alterlist);
  return first;
}

}  // extern "C"

// ---- the record copy ---------------------------------------------------

namespace {

bool text_type(int32_t t) { return t == VX_FSTRING || t == VX_STRING; }
bool time_type(int32_t t) { return t == VX_TIME || t == VX_TIME_MS; }

// A copy of a field's definition onto the new table.
VXDBRET copy_field(pVXDBTABLE n, pVXDBFIELD f) {
  auto *g = static_cast<pVXDBFIELD>(vxdbAddField(n, f->name, f->ftype, f->flen));
  if (!g) return vxdbGetError(n) ? vxdbGetError(n) : VXDBRET_NOMEMORY;
  g->nonull = f->nonull;
  g->fprec = f->fprec;
  g->fscale = f->fscale;
  g->binflag = f->binflag;
  g->defdate = f->defdate;
  g->deftime = f->deftime;
  if (f->defflag != VXDEF_NODFLT) {
    if (f->defflag == VXDEF_LITERAL && f->defvalue) {
      g->defvalue = _vxdb_stralloc(f->deflength);
      if (!g->defvalue) return VXDBRET_NOMEMORY;
      std::memcpy(g->defvalue, f->defvalue, static_cast<size_t>(f->deflength));
      g->deflength = f->deflength;
    }
    g->defflag = f->defflag;
    n->defcount++;
  }
  g->autosystime = f->autosystime;
  return VXDBRET_OK;
}

// The index definitions onto the new table; index files of their own get
// temporary names (tmp), put back to the originals (org) after the copy.
VXDBRET copy_index(pVXDBTABLE n, pVXDBTABLE t, pVXDBINDEX x, const char *tmpbase, int32_t nth,
                   std::vector<std::string> &org, std::vector<std::string> &tmp) {
  auto *y = static_cast<pVXDBINDEX>(vxdbAddIndex(n, x->ridxnam, x->key_type, x->allow_duplicates, x->nullflag));
  if (!y) return vxdbGetError(n) ? vxdbGetError(n) : VXDBRET_NOMEMORY;
  y->emptchar = x->emptchar;
  y->distinct_count = x->distinct_count;
  if (x->cndxExpr && *x->cndxExpr && vxdbSetIndexCndxExpr(y, x->cndxExpr) != VXDBRET_OK) return vxdbGetError(n);
  for (int32_t k = 0; k < _vxdbListCount(x->segments); k++) {
    auto *s = static_cast<pVXDBISEG>(_vxdbListItem(x->segments, k));
    if (!s || (s->flags & kDeleted)) continue;
    VXHANDLE ns = nullptr;
    if (s->field == VXDB_ROWID_SEGFIELD)
      ns = vxdbAddRowIdSegment(y);
    else if (s->field)
      ns = vxdbAddSegment(y, vxdbGetFieldByName(n, s->field->name), s->mode);
    else
      ns = vxdbAddSegmentEx(y, s->offset, s->length, s->mode);
    if (!ns) return vxdbGetError(n) ? vxdbGetError(n) : VXDBRET_NOSEGMENT;
    // The segment's extended definition goes with it into the new files.
    keysegdef ks;
    if (_vxdbIsSegKsegUsed(s) && vxdbGetSegmentKSeg(s, &ks) == VXDBRET_OK && vxdbSetSegmentKSeg(ns, &ks) != VXDBRET_OK)
      return vxdbGetError(n) ? vxdbGetError(n) : VXDBRET_NOMEMORY;
  }
  if (x->aidxnam && *x->aidxnam && x->aidxnam[0] != '?') {
    std::string name = std::string(tmpbase) + "_" + std::to_string(nth);
    char *joined = _vxdb_MakeFilePath(t->path, name.c_str(), _vxdbGetPathSeparator(t->pSession));
    if (!joined) return VXDBRET_TOOBIG;
    org.emplace_back(x->aidxnam);
    tmp.emplace_back(joined);
    _vxdb_free(joined);
    // The create puts the new table's path (the old one's) in front.
    if (vxdbSetIndexFilename(y, nullptr, name.c_str()) != VXDBRET_OK) return vxdbGetError(n);
  }
  return VXDBRET_OK;
}

// A new field's default written into the new record.
VXDBRET put_default(VXHANDLE w, int32_t j, pVXDBFIELD f, pVXDBSESSION s, VXDATETIME now) {
  switch (f->defflag) {
  case VXDEF_LITERAL: {
    if (!f->defvalue) return VXDBRET_OK;
    switch (f->ftype) {
    case VX_ARRAY: case VX_F2STRING: case VX_FPSTRING: case VX_PSTRING: case VX_F4STRING: case VX_2STRING:
    case VX_4STRING: case VX_JSON:
      return vxdbSetFieldAsBinary(w, j, f->defvalue, f->deflength > 0 ? f->deflength - 1 : 0);
    default: {
      VXDATE_TYPE dd = s->defdate;
      VXTIME_TYPE dt = s->deftime;
      if (f->defdate) s->defdate = f->defdate;
      if (f->deftime) s->deftime = f->deftime;
      VXDBRET r = vxdbSetFieldAsString(w, j, f->defvalue);
      s->defdate = dd, s->deftime = dt;
      return r;
    }
    }
  }
  case VXDEF_NULL: return VXDBRET_OK;
  case VXDEF_USER: return vxdbSetFieldAsString(w, j, s->user_name ? s->user_name : "");
  case VXDEF_SYSDATE: case VXDEF_SYSTIME: case VXDEF_SYSTIMESTAMP: return vxdbSetFieldAsDateTime(w, j, now);
  case VXDEF_UID: return VXDBRET_NOTSUPPORTED;
  default: return VXDBRET_OK;
  }
}

// One old value carried into the new record.
VXDBRET carry(VXHANDLE r, int32_t i, int32_t oldtype, VXHANDLE w, int32_t j, int32_t newtype,
              std::vector<char> &buf) {
  if (vxdbIsNullField(r, i)) return VXDBRET_OK;
  if (text_type(oldtype) || text_type(newtype) || oldtype != newtype) {
    if (time_type(oldtype) && time_type(newtype)) {
      VXTIMEMS v = 0;
      VXDBRET e = vxdbGetFieldAsTimeMsec(r, i, &v);
      return e ? e : vxdbSetFieldAsTimeMsec(w, j, v);
    }
    int32_t need = vxdbGetFieldDataLength(r, i) + 1;
    if (need > static_cast<int32_t>(buf.size())) buf.resize(static_cast<size_t>(need) + 64);
    VXDBRET e = vxdbGetFieldAsString(r, i, buf.data(), static_cast<int32_t>(buf.size()));
    return e ? e : vxdbSetFieldAsString(w, j, buf.data());
  }
  int32_t len = vxdbGetFieldDataLength(r, i);
  if (len < 0) return VXDBRET_OK;
  if (len + 1 > static_cast<int32_t>(buf.size())) buf.resize(static_cast<size_t>(len) + 64);
  VXDBRET e = vxdbGetFieldAsBinary(r, i, buf.data(), static_cast<int32_t>(buf.size()));
  return e ? e : vxdbSetFieldAsBinary(w, j, buf.data(), len);
}

// The records of the old files (read through a handle opened on them as
// they are) into the new table.
VXDBRET copy_records(pVXDBTABLE t, pVXDBTABLE o, pVXDBTABLE n, bool purge) {
  VXHANDLE r = vxdbAllocRecord(o), w = vxdbAllocRecord(n);
  if (!r || !w) {
    if (r) vxdbFreeRecord(r);
    if (w) vxdbFreeRecord(w);
    return VXDBRET_NOMEMORY;
  }
  (void)vxdbSetDefaultIndex(r, VXDB_PHYSICAL_INDEX);
  VXDATETIME now = 0;
  (void)vxdbCurrentDateTime(&now);
  std::vector<char> buf(256);
  VXUBIGINT total = 0;
  bool progress = !(o->open_mode & VXOPEN_DATAONLY) && vxdbGetRecordCount(r, &total) == VXDBRET_OK;
  t->rebuild_perc = 0;
  VXDBRET e = call_table(t, VXDB_ON_TABLE_REBUILD);
  uint64_t done = 0;
  for (VXDBRET m = e ? e : vxdbFirstRecord(r); !e; m = vxdbNextRecord(r)) {
    if (m == 101) break;
    if (m) {
      e = m;
      break;
    }
    if ((e = vxdbClearRecord(w)) != VXDBRET_OK) break;
    int32_t j = 0;
    for (int32_t k = 0; !e && k < _vxdbListCount(t->fields); k++) {
      pVXDBFIELD f = field_at(t, k);
      if (f->flags & kDeleted) continue;
      if (f->flags & kNew) {
        if (f->defflag != VXDEF_NODFLT) e = put_default(w, j, f, t->pSession, now);
      } else {
        auto *of = static_cast<pVXDBFIELD>(vxdbGetField(o, f->fldno));
        e = of ? carry(r, f->fldno, of->ftype, w, j, f->ftype, buf) : VXDBRET_NOTFIELD;
      }
      j++;
    }
    if (!e && t->has_rowid && n->has_rowid) {
      auto *rr = static_cast<pVXDBRECORD>(r), *ww = static_cast<pVXDBRECORD>(w);
      if (rr->pRowid && ww->pRowid && rr->pRowid->fdata && ww->pRowid->fdata)
        std::memcpy(ww->pRowid->fdata, rr->pRowid->fdata, 8);
    }
    if (!e) {
      e = vxdbWriteRecord(w);
      if (e == 2 && purge) e = VXDBRET_OK;
    }
    done++;
    if (!e && progress && total > 0) {
      int32_t perc = static_cast<int32_t>(done * 100 / total);
      if (perc != t->rebuild_perc) {
        t->rebuild_perc = perc;
        e = call_table(t, VXDB_ON_TABLE_REBUILD);
      }
    }
  }
  if (!e && t->rebuild_perc < 100) {
    t->rebuild_perc = 100;
    e = call_table(t, VXDB_ON_TABLE_REBUILD);
  }
  vxdbFreeRecord(r);
  vxdbFreeRecord(w);
  return e;
}

// The old table's identity definition given to the new table when it has
// none (and the field stays), with the next value the old one would give.
VXDBRET carry_identity(pVXDBTABLE t, pVXDBTABLE n) {
  if (!t->identity_fld || !*t->identity_fld || (n->identity_fld && *n->identity_fld)) return VXDBRET_OK;
  pVXDBFIELD f = _vxdbFindField(t, t->identity_fld);
  if (!f || (f->flags & kDeleted)) return VXDBRET_OK;
  int64_t next = 0;
  VXDBRET r = getIDfield(t->datno, 2, &next);
  if (r) return r;
  char *name = _vxdb_strdup(t->identity_fld);
  if (!name) return VXDBRET_NOMEMORY;
  _vxdb_free(n->identity_fld);
  n->identity_fld = name;
  n->identity_seed = t->identity_seed;
  n->identity_incr = t->identity_incr;
  if ((r = _vxdb_AddIDField(n)) != VXDBRET_OK) return r;
  return resetIDfield(n->datno, next);
}

// A logged table the engine reported replicated (attribute bit 0x08 of the
// old file) stays replicated in its new files (header mode 24).
VXDBRET keep_replicated(pVXDBTABLE t, int32_t attr) {
  if (!(t->create_mode & VXCREATE_TRNLOG) || !(attr & 0x08)) return VXDBRET_OK;
  return PUTHDR(static_cast<FILNO>(t->datno), 1, 24);
}

}  // namespace

extern "C" {

// The record copy: a new table under a temporary name from the handle's
// definition, every record of the old files copied into it, the old files
// deleted and the new ones renamed to their names.
static VXDBRET record_copy(pVXDBTABLE t, int32_t opts, int32_t wmode, bool v8, bool deferred) {
  pVXDBSESSION s = t->pSession;
  const bool truncate = (opts & VXDB_ALTER_TRUNCATE) != 0, purge = (opts & VXDB_ALTER_PURGEDUP) != 0;
  int32_t attr = 0, size = 0;
  if (_vxdbGETFIL(t->datno, 26, &attr) == VXDBRET_OK && (attr & 0x08) && t->datxcre && t->datxcre->segsiz > 0 &&
      _vxdbGETFIL(t->datno, 11, &size) == VXDBRET_OK &&
      static_cast<int64_t>(size) >= static_cast<int64_t>(t->datxcre->segsiz) * 1048576)
    return VXDBRET_NOTSUPPORTED;
  int32_t fm = 0;
  VXDBRET r = _vxdbGETFIL(t->datno, 34, &fm);
  if (r) return r;
  if ((r = exclusive_files(t, t->open_mode)) != VXDBRET_OK) return r;
  char *tmpname = _vxdbTemporaryName(t);
  if (!tmpname) return vxdbGetError(t) ? vxdbGetError(t) : VXDBRET_INTERNAL;
  std::string tmpbase = tmpname;
  _vxdb_free(tmpname);
  auto *n = static_cast<pVXDBTABLE>(vxdbAllocTable(s));
  if (!n) return VXDBRET_NOMEMORY;
  n->callback[VXDB_ON_TABLE_ALTER] = t->callback[VXDB_ON_TABLE_ALTER];
  n->alter_time = 4;
  std::vector<std::string> org, tmp;
  auto gone = [&](VXDBRET code) {
    if (n->is_active) (void)vxdbCloseTable(n);
    (void)vxdbFreeTable(n);
    return code;
  };
  r = vxdbSetTablePath(n, t->path ? t->path : "");
  if (!r) r = vxdbSetTableExtension(n, t->fext);
  if (!r) r = vxdbSetIndexExtension(n, t->iext);
  if (!r && t->password && *t->password) r = vxdbSetTablePassword(n, t->password);
  for (int32_t i = 0; !r && i < _vxdbListCount(t->fields); i++) {
    pVXDBFIELD f = field_at(t, i);
    if (!(f->flags & kDeleted)) r = copy_field(n, f);
  }
  for (int32_t i = 0, nth = 1; !r && i < _vxdbListCount(t->indices); i++) {
    pVXDBINDEX x = index_at(t, i);
    if (!(x->flags & kDeleted)) r = copy_index(n, t, x, tmpbase.c_str(), nth++, org, tmp);
  }
  for (int32_t i = 0; !r && i < _vxdbListCount(t->FTIs); i++) {
    auto *f = static_cast<pVXDBFTI>(_vxdbListItem(t->FTIs, i));
    if (f && !(f->flags & kDeleted)) r = copy_fti(n, f);
  }
  if (r) return gone(r);
  int32_t mode = t->create_mode & ~(VXCREATE_NODELFLD | VXCREATE_NONULFLD | VXCREATE_NOROWID | VXCREATE_NORECBYT |
                                    VXCREATE_PARTAUTO);
  mode |= t->create_mode & (VXCREATE_NODELFLD | VXCREATE_NONULFLD | VXCREATE_NOROWID | VXCREATE_NORECBYT);
  if (v8) mode |= VXCREATE_V8DELFLD;
  if (truncate) (void)PUTHDR(-1, 1, 48);
  r = vxdbCreateTable(n, tmpbase.c_str(), static_cast<VXCREATE_MODE>(mode));
  if (truncate) (void)PUTHDR(-1, 0, 48);
  if (r) return gone(r);
  // The create leaves the handle as new: the place and password of its
  // files again for the open.
  r = vxdbSetTablePath(n, t->path ? t->path : "");
  if (!r) r = vxdbSetTableExtension(n, t->fext);
  if (!r) r = vxdbSetIndexExtension(n, t->iext);
  if (!r && t->password && *t->password) r = vxdbSetTablePassword(n, t->password);
  if (r) return gone(r);
  if ((r = vxdbOpenTable(n, tmpbase.c_str(), VXOPEN_EXCLUSIVE)) != VXDBRET_OK) return gone(r);
  // Deletes the new files again.
  auto drop_new = [&](VXDBRET code) {
    if (n->is_active && _vxdbAltCloseFiles(n) == VXDBRET_OK) {
      char *file = _vxdb_MakeFilePath(n->path, n->physical_name, _vxdbGetPathSeparator(s));
      int32_t d = -1;
      if (file && _vxdbOPNRFILX(n, file, 0, n->password, n->fext, &d, -1) == VXDBRET_OK && _vxdbDELRFIL(d) != 0)
        (void)_vxdbCLRFIL(d);
      _vxdb_free(file);
      n->is_active = 0;
    }
    return gone(code);
  };
  bool serial = (t->has_rowid && n->has_rowid) || (_vxdbLocateSRLSEG(t) && _vxdbLocateSRLSEG(n));
  uint32_t hi = 0, lo = 0;
  if (serial && !truncate) {
    (void)_vxdbGetSerialExt(t, &hi, &lo, 0);
    (void)PUTHDR(static_cast<FILNO>(n->datno), 1, 23);
  } else if (serial) {
    (void)PUTHDR(static_cast<FILNO>(n->datno), 0, 1);
  }
  if (!truncate) {
    // The old records are read through a handle opened on the old files
    // as they are, the changed definitions aside.
    auto *o = static_cast<pVXDBTABLE>(vxdbAllocTable(s));
    if (!o) return drop_new(VXDBRET_NOMEMORY);
    char *file = _vxdb_MakeFilePath(t->path, t->physical_name, _vxdbGetPathSeparator(s));
    r = file ? vxdbSetTablePath(o, t->path ? t->path : "") : VXDBRET_TOOBIG;
    if (!r) r = vxdbSetTableExtension(o, t->fext);
    if (!r && t->password && *t->password) r = vxdbSetTablePassword(o, t->password);
    if (!r) r = vxdbOpenTable(o, t->physical_name, VXOPEN_NORMAL);
    _vxdb_free(file);
    if (!r) r = copy_records(t, o, n, purge);
    if (o->is_active) (void)vxdbCloseTable(o);
    (void)vxdbFreeTable(o);
    if (serial) {
      (void)PUTHDR(static_cast<FILNO>(n->datno), 0, 23);
      if (!r) (void)PUTHDR(static_cast<FILNO>(n->datno), static_cast<LONG>(lo), 1);
    }
    if (r) return drop_new(r);
  }
  // The identity goes over after the records (whose values it must not
  // number again): the definition, its attribute and the old next value.
  if ((r = carry_identity(t, n)) != VXDBRET_OK) return drop_new(r);
  if (deferred) {
    // Inside the caller's transaction the old files stay until it ends:
    // the handle goes on with the new files, the commit puts them in the
    // old ones' place, an abort deletes them (_vxdbCleanupAlterTable).
    auto *a = static_cast<pVXDBALTER>(_vxdb_alloc(static_cast<int32_t>(sizeof(VXDBALTER)), 1));
    int32_t nl = static_cast<int32_t>(org.size());
    if (a) {
      a->org_name = _vxdb_strdup(t->physical_name ? t->physical_name : "");
      a->org_path = _vxdb_strdup(t->path ? t->path : "");
      a->tmp_name = _vxdb_strdup(tmpbase.c_str());
      a->tmp_path = _vxdb_strdup(t->path ? t->path : "");
      a->org_datno = t->datno, a->org_mode = t->open_mode;
      a->tmp_datno = n->datno, a->tmp_mode = wmode;
      a->list_count = nl;
      a->org_list = static_cast<char **>(_vxdb_alloc(static_cast<int32_t>(sizeof(char *)), nl > 0 ? nl : 1));
      a->tmp_list = static_cast<char **>(_vxdb_alloc(static_cast<int32_t>(sizeof(char *)), nl > 0 ? nl : 1));
      for (int32_t i = 0; a->org_list && a->tmp_list && i < nl; i++) {
        a->org_list[i] = _vxdb_strdup(org[static_cast<size_t>(i)].c_str());
        a->tmp_list[i] = _vxdb_strdup(tmp[static_cast<size_t>(i)].c_str());
      }
    }
    if (!a || !a->org_name || !a->org_path || !a->tmp_name || !a->tmp_path || !a->org_list || !a->tmp_list ||
        _vxdbListAdd(t->alterlist, a) != VXDBRET_OK) {
      _vxdbFreeAlter(a);
      return drop_new(VXDBRET_NOMEMORY);
    }
    (void)vxdbCloseTable(n);
    (void)vxdbFreeTable(n);
    if (_vxdbListIndexOf(s->alterlist, t) < 0) (void)_vxdbListAdd(s->alterlist, t);
    char *tn = _vxdb_strdup(tmpbase.c_str());
    if (!tn) return VXDBRET_NOMEMORY;
    _vxdb_free(t->physical_name);
    t->physical_name = tn;
    r = _vxdbAltReopen(t, wmode & ~(VXOPEN_CORRUPT | VXOPEN_DATAONLY));
    return r ? r : keep_replicated(t, attr);
  }
  // The old files go, the new ones take their names.
  if (_vxdbListCount(t->FTIs) > 0 && (r = _vxdbRemoveFTI(t, -1)) != VXDBRET_OK) return drop_new(r);
  if ((r = _vxdbDELRFIL(t->datno)) != VXDBRET_OK) return drop_new(r);
  t->datno = -1;
  t->is_active = 0;
  char *oldfile = _vxdb_MakeFilePath(t->path, t->physical_name, _vxdbGetPathSeparator(s));
  std::vector<char *> ol, tl;
  for (size_t i = 0; i < org.size(); i++) ol.push_back(&org[i][0]), tl.push_back(&tmp[i][0]);
  r = oldfile ? _vxdbRenameTable(n, oldfile, ol.data(), tl.data(), static_cast<int32_t>(org.size())) : VXDBRET_TOOBIG;
  _vxdb_free(oldfile);
  (void)vxdbCloseTable(n);
  (void)vxdbFreeTable(n);
  if (r) return r;
  if (_vxdbListIndexOf(s->alterlist, t) < 0) (void)_vxdbListAdd(s->alterlist, t);
  r = _vxdbAltReopen(t, wmode & ~(VXOPEN_CORRUPT | VXOPEN_DATAONLY));
  return r ? r : keep_replicated(t, attr);
}

// The table's SQL link removed and made again under its logical name (a
// missing link is no fault). An automatically partitioned table is closed
// for it and opened again in its former mode.
static VXDBRET sql_relink(pVXDBTABLE t) {
  const std::string logical = t->logical_name ? t->logical_name : (t->physical_name ? t->physical_name : "");
  const int32_t mode = t->open_mode;
  const bool part = (t->create_mode & VXCREATE_PARTAUTO) != 0;
  VXDBRET r = part ? _vxdbAltCloseFiles(t) : VXDBRET_OK;
  if (r) return r;
  r = _vxdbSQLUnlinkTable(t->pDatabase, logical.c_str(), 0);
  if (r == 101) r = VXDBRET_OK;
  if (!r) r = _vxdbSQLLinkTable(t->pDatabase, logical.c_str(), 0);
  if (part) {
    VXDBRET o = _vxdbAltReopen(t, mode);
    if (!r) r = o;
  }
  return r;
}

VX_API VXDBRET vxdbAlterTable(VXHANDLE Handle, int32_t Action) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return VXDBRET_NOTTABLE;
  pVXDBSESSION s = t->pSession;
  if (!s) return VXDBRET_NOTSESSION;
  if (s->sess_type == VXSESSION_SQL && !t->pDatabase) return fail(t, VXDBRET_NOTDATABASE);
  t->alter_action = 0;
  t->alter_time = 0;
  VXDBRET r = call_table(t, VXDB_ON_TABLE_ALTER);
  if (r) return fail(t, r);
  int32_t kind = Action & 0xFF, opts = Action & ~0xFF;
  if (opts & VXDB_ALTER_TRUNCATE) kind = VXDB_ALTER_FULL, opts |= VXDB_ALTER_KEEPTRAN;
  int32_t attr = 0;
  if (vxdbAlterTableKeepTranForReplicatedFile && t->is_active && _vxdbGETFIL(t->datno, 26, &attr) == VXDBRET_OK &&
      (attr & 0x08))
    opts |= VXDB_ALTER_KEEPTRAN;
  const bool v8 = (opts & VXDB_ALTER_V8DELFLD) || ((opts & VXDB_ALTER_TRUNCATE) && (t->create_mode & VXCREATE_V8DELFLD));
  int32_t bits = 0;
  const int32_t former = t->open_mode;
  const bool in_caller_tran = s->tran_pending != 0;
  bool own_tran = false, reload = false, background = false, dict_update = false;
  // Every failure from here ends the same way: recorded, the state reset,
  // the handle's definition read back from the files.
  auto finish = [&](VXDBRET code) {
    if (own_tran) (void)(code ? vxdbAbort(s) : vxdbCommit(s));
    if (code) {
      t->state = VXSTATE_NONE;
      if (reload) (void)_vxdbAltReopen(t, former);
      (void)vxdbSetError(t, code);
    } else {
      t->state = VXSTATE_OPENTABLE;
    }
    t->alter_time = 1;
    t->alter_action = bits;
    (void)call_table(t, VXDB_ON_TABLE_ALTER);
    t->alter_time = 3;
    return code;
  };
  if (kind != VXDB_ALTER_NORMAL && kind != VXDB_ALTER_INPLACE && kind != VXDB_ALTER_INDEX &&
      kind != VXDB_ALTER_FULL && kind != VXDB_ALTER_FTI)
    return finish(VXDBRET_INVALTERACTION);
  if (t->open_mode & VXOPEN_READONLY) return finish(VXDBRET_READONLY);
  if ((t->mirror_name && *t->mirror_name) || t->pVTable) return finish(VXDBRET_NOTSUPPORTED);
  t->state = VXSTATE_ALTERTABLE;
  if (!t->is_active) return finish(VXDBRET_NOTACTIVE);
  for (int32_t i = 0; i < _vxdbListCount(t->indices); i++) {
    pVXDBINDEX x = index_at(t, i);
    if (x && !(x->flags & kDeleted) && _vxdbListCount(x->segments) == 0) return finish(VXDBRET_NOSEGMENT);
    // A new index loaded in the background needs a file of its own.
    if (x && (x->flags & kNew) && !(x->flags & kDeleted) && (x->key_type & VXINDEX_BCKLOAD)) {
      if (!(x->flags & 0x100)) return finish(VXDBRET_NOTSUPPORTED);
      background = true;
    }
  }
  for (int32_t i = 0; i < _vxdbListCount(t->FTIs); i++) {
    auto *f = static_cast<pVXDBFTI>(_vxdbListItem(t->FTIs, i));
    if (f && !(f->flags & kDeleted) && _vxdbListCount(f->FTIfields) == 0) return finish(VXDBRET_FTI_NOFIELD);
  }
  switch (kind) {
  case VXDB_ALTER_NORMAL:
  case VXDB_ALTER_INPLACE: {
    bits = _vxdbCheckFieldChanges(t);
    if (!(bits & VXDB_CHANGE_FULL)) {
      int32_t noseg = 0;
      bits |= _vxdbCheckIndexChanges(t, &noseg);
      if (noseg) return finish(VXDBRET_NOSEGMENT);
    }
    if (t->prt_changed) bits |= VXDB_CHANGE_FULL;
    if (!(bits & VXDB_CHANGE_FULL)) bits |= _vxdbCheckFTSChanges(t);
    if (kind == VXDB_ALTER_INPLACE && (bits & (VXDB_CHANGE_FULL | VXDB_CHANGE_INDEX)) && !(bits & VXDB_CHANGE_FLEX))
      return finish(VXDBRET_NOTSUPPORTED);
    break;
  }
  case VXDB_ALTER_INDEX:
    if (_vxdbListCount(t->indices) == 0 && (!t->ifilptr || t->ifilptr->dnumidx == 0)) return finish(VXDBRET_NOINDEX);
    bits = VXDB_CHANGE_INDEX;
    break;
  case VXDB_ALTER_FULL: bits = VXDB_CHANGE_FULL; break;
  default:
    if (_vxdbListCount(t->FTIs) == 0) return finish(VXDBRET_NOFTI);
    bits = VXDB_CHANGE_FTIALL;
  }
  // Nothing to do asks nothing of the engine.
  if (bits == 0) {
    t->dirty = 1;
    return finish(VXDBRET_OK);
  }
  int32_t fm = 0;
  if (_vxdbGETFIL(t->datno, 34, &fm) == VXDBRET_OK && (fm & 0x4000)) return finish(990);
  t->alter_time = 2;
  t->alter_action = bits;
  if ((r = call_table(t, VXDB_ON_TABLE_ALTER)) != VXDBRET_OK) return finish(r);
  int32_t wmode = former;
  if (background) {
    if ((bits & (VXDB_CHANGE_ADDINDEX | VXDB_CHANGE_ADDONLY)) != (VXDB_CHANGE_ADDINDEX | VXDB_CHANGE_ADDONLY) ||
        (opts & VXDB_ALTER_RESETOWNER))
      return finish(VXDBRET_NOTSUPPORTED);
  } else if (logged(t) || (opts & VXDB_ALTER_RESETOWNER)) {
    wmode |= VXOPEN_EXCLUSIVE;
  }
  if (logged(t) && !s->tran_pending) {
    if ((r = vxdbBegin(s)) != VXDBRET_OK) return finish(r);
    own_tran = true;
  }
  reload = true;
  if (bits & VXDB_CHANGE_FLEX) {
    r = vxdbAlterFlex(t, wmode);
    if (r == 454) r = VXDBRET_NOTSUPPORTED;
    if (r == VXDBRET_NOTSUPPORTED && kind == VXDB_ALTER_NORMAL) {
      bits = (bits & ~VXDB_CHANGE_FLEX) | VXDB_CHANGE_FULL;
    } else if (r) {
      return finish(r);
    } else {
      bits = (bits & ~(VXDB_CHANGE_DODA | VXDB_CHANGE_RESOURCE | VXDB_CHANGE_IDENTITY | VXDB_CHANGE_FLEX)) |
             VXDB_CHANGE_AUTOSYSTIME;
    }
  }
  if (bits & VXDB_CHANGE_FULL) {
    // Inside any transaction, the alter's own too, the new files take the
    // old ones' place only when it ends: our server deletes and renames at
    // once, and the records written into the new files must be committed
    // under the names they were written with.
    if ((r = record_copy(t, opts, wmode, v8, in_caller_tran || own_tran)) != VXDBRET_OK) return finish(r);
    bits = VXDB_CHANGE_AUTOSYSTIME | VXDB_CHANGE_FTIALL;
    dict_update = true;
  } else if (bits & (VXDB_CHANGE_DODA | VXDB_CHANGE_RESOURCE | VXDB_CHANGE_IDENTITY | VXDB_CHANGE_AUTOSYSTIME)) {
    (void)_vxdbIconReset(t);
    if ((r = exclusive_files(t, former)) != VXDBRET_OK) return finish(r);
    if (bits & VXDB_CHANGE_DODA) {
      for (int32_t i = 0; i < _vxdbListCount(t->fields); i++) {
        pVXDBFIELD f = field_at(t, i);
        if (!f || !f->dodaptr) continue;
        if (f->flags & VXDBFIELD_NEWNAME) f->dodaptr->fsymb = f->name;
        if (f->flags & VXDBFIELD_RETYPED) f->dodaptr->ftype = static_cast<UCOUNT>(f->ftype);
        if (f->flags & VXDBFIELD_RESIZED) f->dodaptr->flen = static_cast<UCOUNT>(f->flen);
      }
      if ((r = PUTDODA(static_cast<FILNO>(t->datno), t->dodaptr, t->dodacount)) != VXDBRET_OK) return finish(r);
      if (t->field_alignment != 8 &&
          (r = PUTHDR(static_cast<FILNO>(t->datno), static_cast<LONG>(t->field_alignment), 17)) != VXDBRET_OK)
        return finish(r);
    }
    if ((bits & VXDB_CHANGE_RESOURCE) &&
        ((r = _ivxdbRebuildResource(t)) != VXDBRET_OK || (r = _vxdbPutTblXtdInfo(t, 1)) != VXDBRET_OK))
      return finish(r);
    if (bits & VXDB_CHANGE_IDENTITY) {
      for (int32_t i = 0; i < _vxdbListCount(t->fields); i++) field_at(t, i)->flags &= ~VXDBFIELD_IDENTITY;
      if ((r = _vxdb_AddIDField(t)) != VXDBRET_OK) return finish(r);
    }
    bits |= VXDB_CHANGE_AUTOSYSTIME;
  }
  if ((bits & VXDB_CHANGE_ADDINDEX) && !(bits & VXDB_CHANGE_INDEX)) {
    int32_t perm = 0;
    r = _vxdbRebuildIndex(t, wmode, background ? 1 : 0, &perm);
    if (r == 2) return finish(r);
    if (r) bits |= VXDB_CHANGE_INDEX;
    dict_update = dict_update || perm != 0;
  }
  if (bits & VXDB_CHANGE_INDEX) {
    const bool purge = (opts & VXDB_ALTER_PURGEDUP) || (wmode & VXOPEN_CORRUPT);
    r = purge ? _vxdbRebuildFix(t, wmode, (opts & VXDB_ALTER_PURGEDUP) != 0) : _vxdbRebuildAll(t, wmode, 0);
    if (r) return finish(r);
    bits &= ~(VXDB_CHANGE_FTI | VXDB_CHANGE_FTIALL);
    dict_update = true;
  } else if (bits & VXDB_CHANGE_DISTINCT) {
    // The distinct-count setting of each index whose option changed: 41
    // counts distinct keys, 24 stops.
    if ((r = exclusive_files(t, former)) != VXDBRET_OK) return finish(r);
    for (int32_t i = 0; i < _vxdbListCount(t->indices); i++) {
      pVXDBINDEX x = index_at(t, i);
      if (!x || !(x->flags & 1024)) continue;
      (void)vxDISTINCTset(static_cast<FILNO>(x->idxno), static_cast<COUNT>(x->distinct_count ? 41 : 24));
      vxgvars *g = GETVEXEL(WCHVEXEL());
      if (g && g->suerr_cod) return finish(g->suerr_cod);
    }
  }
  if (bits & VXDB_CHANGE_FTIALL) {
    if ((r = _vxdbRebuildFTS(t, wmode, 1)) != VXDBRET_OK) return finish(r);
    dict_update = true;
  } else if (bits & VXDB_CHANGE_FTI) {
    if ((r = _vxdbRebuildFTS(t, wmode, 0)) != VXDBRET_OK) return finish(r);
    dict_update = true;
  }
  if ((opts & VXDB_ALTER_RESETOWNER) && t->owner && *t->owner && (r = reset_owner(t)) != VXDBRET_OK) return finish(r);
  t->dirty = 1;
  // A database's dictionary lists the table's indexes: it follows them,
  // inside the alter's transaction.
  if (dict_update && t->pDatabase && (r = _vxdbDictUpdateIndex(t->pDatabase, t)) != VXDBRET_OK) return finish(r);
  // An SQL database's catalog describes the table as it now is: the link
  // is made again, inside the transaction.
  if (s->sess_type == VXSESSION_SQL && t->pDatabase && static_cast<pVXDBDATABASE>(t->pDatabase)->isSQL &&
      (r = sql_relink(t)) != VXDBRET_OK)
    return finish(r);
  if (own_tran) {
    own_tran = false;
    if ((r = vxdbCommit(s)) != VXDBRET_OK) return finish(r);
  }
  // The handle's definitions read back from the files, its changes now
  // theirs.
  if ((r = _vxdbAltReopen(t, wmode & ~VXOPEN_CORRUPT)) != VXDBRET_OK) return finish(r);
  return finish(VXDBRET_OK);
}

VX_API VXDBRET vxdbUpdateCndxIndex(VXHANDLE Handle, int32_t indexnbr, const char *cndexpr) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return VXDBRET_NOTTABLE;
  if (indexnbr < 0 || indexnbr >= _vxdbListCount(t->indices)) return fail(t, VXDBRET_NOTINDEX);
  pVXDBINDEX x = index_at(t, indexnbr);
  const char *now = _vxdbGetIdxcndxExpr(x);
  if ((now ? now : "") == std::string(cndexpr ? cndexpr : "")) return VXDBRET_OK;
  VXDBRET r = vxdbSetIndexCndxExpr(x, cndexpr);
  if (r) return fail(t, r);
  return vxdbAlterTable(t, VXDB_ALTER_INDEX);
}

VX_API VXDBRET vxdbUpdateCndxIndexByName(VXHANDLE Handle, const char *indexname, const char *cndexpr) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return VXDBRET_NOTTABLE;
  for (int32_t i = 0; indexname && i < _vxdbListCount(t->indices); i++) {
    pVXDBINDEX x = index_at(t, i);
    if (x && x->ridxnam && strcasecmp(x->ridxnam, indexname) == 0) return vxdbUpdateCndxIndex(t, i, cndexpr);
  }
  return fail(t, VXDBRET_NOTINDEX);
}

VX_API VXDBRET vxdbUpdateCreateMode(VXHANDLE Handle, int32_t mode) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return VXDBRET_NOTTABLE;
  if (t->open_mode & VXOPEN_READONLY) return fail(t, VXDBRET_READONLY);
  if (t->create_mode == mode) return VXDBRET_OK;
  pVXDBSESSION s = t->pSession;
  int32_t was = t->create_mode;
  bool caller = s && s->tran_pending;
  int32_t sp = -1;
  VXDBRET r = caller ? ((sp = vxdbSetSavePoint(s)) < 0 ? VXDBRET_INTERNAL : VXDBRET_OK) : vxdbBegin(s);
  if (r) return fail(t, r);
  t->create_mode = mode;
  r = vxdbAlterTable(t, VXDB_ALTER_FULL);
  if (r) {
    t->create_mode = was;
    if (caller)
      (void)vxdbRestoreSavePoint(s, sp);
    else
      (void)vxdbAbort(s);
    return fail(t, r);
  }
  return caller ? VXDBRET_OK : vxdbCommit(s);
}

// The background schema conversion: load id "$CNV$" and the logical name.
static bool load_id(pVXDBTABLE t, const char *prefix, std::string &out) {
  out = std::string(prefix) + (t->logical_name ? t->logical_name : "");
  return out.size() < 32;  // the load id's room in a status entry
}

VX_API VXDBRET vxdbStartRecordSchemaConversion(VXHANDLE Handle) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return VXDBRET_NULARG;
  if (!t->is_active) return fail(t, VXDBRET_NOTACTIVE);
  std::string id;
  if (!load_id(t, "$CNV$", id)) return fail(t, VXDBRET_TOOBIG);
  struct {
    int16_t verson, pad;
    int32_t datno;
    const char *loadid;
  } req{1, 0, t->datno, id.c_str()};
  vxCTLBLK c{1, 10, static_cast<int32_t>(sizeof req), &req};
  return fail(t, vxDeferredIndexControl(&c));
}

VX_API VXDBRET vxdbCheckRecordSchemaConversion(VXHANDLE Handle, void *status) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return VXDBRET_NULARG;
  if (!status) return fail(t, VXDBRET_NULARG);
  if (!t->is_active) return fail(t, VXDBRET_NOTACTIVE);
  std::string id;
  if (!load_id(t, "$CNV$", id)) return fail(t, VXDBRET_TOOBIG);
  union {
    BGLDRES res;
    unsigned char bytes[sizeof(BGLDRES)];
  } answer{};
  BGLDRES *pres = &answer.res;
  int32_t len = static_cast<int32_t>(sizeof answer);
  int16_t r = vxGetBackgroundLoadStatus(t->datno, id.c_str(), &pres, &len);
  if (r == 408 || r == 101) return fail(t, VXDBRET_NOLOAD);
  if (r) return fail(t, r);
  std::memcpy(status, &answer.res.bgldi[0], sizeof(BGLDINF));
  return VXDBRET_OK;
}

}  // extern "C"
