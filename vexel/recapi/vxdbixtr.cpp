// What an index and its segments keep beside the file-set definition,
// fetched from the engine the first time it is asked: a segment's
// extended definition, an index's condition and its temporary flag; and
// the table's identity field and automatic time stamps, handed to the
// engine at create and read back at open.
#include <strings.h>

#include <cstring>

#include "internal/vxbytes.h"
#include "internal/vxlocal.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxatrd.h"
#include "vexel/vxcidx.h"
#include "vexel/vxdbfiel.h"
#include "vexel/vxdbindx.h"
#include "vexel/vxdbtabl.h"
#include "vexel/vxdbval.h"
#include "vexel/vxext.h"
#include "vexel/vxksd.h"
#include "vexel/vxnum.h"

namespace {

// Status bit of an index or segment not yet in the files.
constexpr uint32_t kNew = 1;
constexpr uint32_t kDeleted = 2;
// The first try of a condition read, and what a server's later answer
// may claim at most.
constexpr int32_t kCondArea = 4096;
constexpr int32_t kMaxCond = 1 << 20;
// A described segment definition the server says is larger than this is
// not believed.
constexpr int32_t kMaxKsegDesc = 1 << 16;
constexpr int32_t kKsegHead = 32;  // the eight words before the description
constexpr int32_t kKsegBlock = 64;

VXDBRET engine_error() {
  vxgvars *g = GETVEXEL(WCHVEXEL());
  return g && g->suerr_cod ? g->suerr_cod : -1;
}

bool dataonly(const pVXDBTABLE t) { return (t->open_mode & VXOPEN_DATAONLY) == VXOPEN_DATAONLY; }

// The text of relative index rel in a conditional-index resource of n
// bytes (two 16-bit counts, 8-byte entries: relative index, text length
// with its zero, kind; then the texts in entry order), every length
// checked against the bytes. VXDBRET_INTERNAL when they do not add up;
// *text null when the index has no entry.
VXDBRET condition_of(const unsigned char *b, int32_t n, int32_t rel, const char **text, int32_t *len) {
  *text = nullptr;
  *len = 0;
  if (n < 4) return VXDBRET_INTERNAL;
  int64_t count = static_cast<int64_t>(vx_le16(b)) + vx_le16(b + 2);
  if (4 + 8 * count > n) return VXDBRET_INTERNAL;
  int64_t at = 4 + 8 * count;
  for (int64_t i = 0; i < count; i++) {
    const unsigned char *e = b + 4 + 8 * i;
    int32_t r = static_cast<int16_t>(vx_le16(e));
    int32_t l = vx_le16(e + 2);
    if (l < 1 || at + l > n || b[at + l - 1] != 0) return VXDBRET_INTERNAL;
    if (r == rel && !*text) {
      *text = reinterpret_cast<const char *>(b + at);
      *len = l - 1;
    }
    at += l;
  }
  return VXDBRET_OK;
}

}  // namespace

extern "C" {

VXDBRET _vxdbPUTKSEGDEF(int32_t filno, int32_t segno, void *pkdef) {
  int32_t r = PUTKSEGDEF(filno, segno, static_cast<keysegdef *>(pkdef));
  return r < 0 ? -r : VXDBRET_OK;
}

VXDBRET _vxdbGETKSEGDEF(int32_t filno, int32_t segno, void *pkdef) {
  LONG r = GETKSEGDEF(static_cast<FILNO>(filno), segno, static_cast<keysegdef *>(pkdef));
  return r < 0 ? static_cast<VXDBRET>(-r) : VXDBRET_OK;
}

VXDBRET _vxdbRetrieveSegmentKSEG(pVXDBISEG s, int32_t segno) {
  if (!s || !s->pIndex) return VXDBRET_NULARG;
  int32_t idxno = s->pIndex->idxno;
  // The fixed form first.
  keysegdef k{};
  k.kseg_type = 2;
  VXDBRET r = _vxdbGETKSEGDEF(idxno, segno, &k);
  if (r == VXDBRET_OK) {
    s->kseg = k;
    s->kseg_used = 1;
    s->kseg_changed = 0;
    return VXDBRET_OK;
  }
  // The described form: the description may be longer than its 32 bytes.
  std::memset(&k, 0, sizeof k);
  k.kseg_type = 3;
  k.kseg_ssiz = kKsegBlock;
  r = _vxdbGETKSEGDEF(idxno, segno, &k);
  if (r == VXDBRET_OK) {
    char *desc = _vxdb_stralloc(static_cast<int32_t>(sizeof k.kseg_desc));
    if (!desc) return VXDBRET_NOMEMORY;
    std::memcpy(desc, k.kseg_desc, sizeof k.kseg_desc);
    std::memset(k.kseg_desc, 0, sizeof k.kseg_desc);
    _vxdb_free(s->kseg_long_desc);
    s->kseg_long_desc = desc;
    s->kseg = k;
    s->kseg_used = 1;
    s->kseg_changed = 0;
    return VXDBRET_OK;
  }
  if (r != 153) return r;
  // The size the server needs, bounded before it sizes the area.
  int32_t need = k.kseg_rsv1;
  if (need <= kKsegHead || need > kMaxKsegDesc) return VXDBRET_INTERNAL;
  auto *area = static_cast<unsigned char *>(_vxdb_alloc(need + 1, 1));
  if (!area) return VXDBRET_NOMEMORY;
  keysegdef head{};
  head.kseg_type = 3;
  head.kseg_ssiz = need;
  std::memcpy(area, &head, kKsegHead);
  r = _vxdbGETKSEGDEF(idxno, segno, area);
  if (r == VXDBRET_OK) {
    int32_t dlen = static_cast<int32_t>(strnlen(reinterpret_cast<char *>(area + kKsegHead),
                                                static_cast<size_t>(need - kKsegHead)));
    char *desc = _vxdb_stralloc(dlen);
    if (!desc) {
      _vxdb_free(area);
      return VXDBRET_NOMEMORY;
    }
    std::memcpy(desc, area + kKsegHead, static_cast<size_t>(dlen));
    std::memset(&s->kseg, 0, sizeof s->kseg);
    std::memcpy(&s->kseg, area, kKsegHead);
    _vxdb_free(s->kseg_long_desc);
    s->kseg_long_desc = desc;
    s->kseg_used = 1;
    s->kseg_changed = 0;
  }
  _vxdb_free(area);
  return r;
}

int32_t _vxdbIsSegKsegUsed(pVXDBISEG s) {
  if (!s) return 0;
  if (s->kseg_used == -1) {
    s->kseg_used = 0;
    pVXDBINDEX ix = s->pIndex;
    pVXDBTABLE t = ix ? ix->pTable : nullptr;
    int32_t segno = ix ? _vxdbListIndexOf(ix->segments, s) : -1;
    if (t && t->is_active && !(ix->flags & kNew) && segno >= 0 && ix->idxno > 0)
      (void)_vxdbRetrieveSegmentKSEG(s, segno);
  }
  return s->kseg_used > 0;
}

void *_vxdbBuildKSEG(pVXDBISEG s) {
  if (!s) return nullptr;
  const char *desc = s->kseg_long_desc;
  int32_t dlen = desc ? static_cast<int32_t>(std::strlen(desc)) : 0;
  int32_t size = desc ? kKsegHead + dlen + 1 : kKsegBlock;
  if (size < kKsegBlock) size = kKsegBlock;
  auto *b = static_cast<unsigned char *>(_vxdb_alloc(size, 1));
  if (!b) return nullptr;
  std::memcpy(b, &s->kseg, kKsegHead);
  if (desc)
    std::memcpy(b + kKsegHead, desc, static_cast<size_t>(dlen));
  else
    std::memcpy(b + kKsegHead, s->kseg.kseg_desc, sizeof s->kseg.kseg_desc);
  return b;
}

const char *_vxdbGetIdxcndxExpr(pVXDBINDEX ix) {
  if (!ix) return nullptr;
  if (ix->cndx_set != -1) return ix->cndx_set == 1 ? ix->cndxExpr : nullptr;
  pVXDBTABLE t = ix->pTable;
  if ((ix->flags & kNew) || !t || !t->is_active || dataonly(t)) {
    ix->cndx_set = 0;
    return nullptr;
  }
  // The data file's conditions, the room the server asks for taken when
  // the first area is too small, but never beyond a bound.
  int32_t room = kCondArea;
  auto *b = static_cast<unsigned char *>(_vxdb_alloc(room, 1));
  if (!b) return nullptr;
  VRLEN got = GETCIDX(static_cast<FILNO>(t->datno), room, b);
  if (got == 0 && engine_error() == 153) {
    VRLEN need = GETCIDX(static_cast<FILNO>(t->datno), 0, nullptr);
    _vxdb_free(b);
    if (need <= 0 || need > kMaxCond) return nullptr;
    room = need;
    b = static_cast<unsigned char *>(_vxdb_alloc(room, 1));
    if (!b) return nullptr;
    got = GETCIDX(static_cast<FILNO>(t->datno), room, b);
  }
  if (got == 0) {
    _vxdb_free(b);
    if (engine_error() == 408) ix->cndx_set = 0;  // the file keeps no condition
    return nullptr;
  }
  const char *text = nullptr;
  int32_t len = 0;
  VXDBRET r = got > room ? VXDBRET_INTERNAL : condition_of(b, got, ix->idxno - t->datno - 1, &text, &len);
  if (r == VXDBRET_OK && text && len > 0) {
    char *copy = _vxdb_stralloc(len);
    if (copy) {
      std::memcpy(copy, text, static_cast<size_t>(len));
      _vxdb_free(ix->cndxExpr);
      ix->cndxExpr = copy;
      ix->cndx_set = 1;
    }
  } else if (r == VXDBRET_OK) {
    ix->cndx_set = 0;
  }
  _vxdb_free(b);
  return ix->cndx_set == 1 ? ix->cndxExpr : nullptr;
}

int32_t _vxdbGetIdxTempFlag(pVXDBINDEX ix) {
  if (!ix) return 0;
  if (ix->is_temporary == -1) {
    pVXDBTABLE t = ix->pTable;
    int32_t mode = 0;
    ix->is_temporary = 0;
    if (!(ix->flags & kNew) && t && t->is_active && _vxdbGETFIL(ix->idxno, 26, &mode) == VXDBRET_OK)
      ix->is_temporary = (mode & 32) ? 1 : 0;
  }
  return ix->is_temporary > 0;
}

// Conditions of the new table's indexes, each on its own index file.
VXDBRET _vxdbPutIndexConditions(pVXDBTABLE t, const IFIL *f, int32_t datno) {
  for (int32_t i = 0; i < _vxdbListCount(t->indices); i++) {
    auto *ix = static_cast<pVXDBINDEX>(_vxdbListItem(t->indices, i));
    if (!ix || (ix->flags & kDeleted)) continue;
    const char *expr = _vxdbGetIdxcndxExpr(ix);
    if (!expr || !*expr) continue;
    int32_t pos = -1;
    for (int32_t k = 0; k < f->dnumidx && pos < 0; k++)
      if (f->ix[k].ridxnam && ix->ridxnam && strcasecmp(f->ix[k].ridxnam, ix->ridxnam) == 0) pos = k;
    if (pos < 0) return VXDBRET_INTERNAL;
    VXDBRET r = UPDCIDX(static_cast<FILNO>(datno + 1 + pos), expr);
    if (r != VXDBRET_OK) return r;
  }
  return VXDBRET_OK;
}

VXDBRET _vxdb_AddIDField(VXHANDLE hTable) {
  auto *t = static_cast<pVXDBTABLE>(_vxdbSelectHandle(hTable, VXDB_TABLE_HANDLE));
  if (!t) return VXDBRET_NOTTABLE;
  if (!t->dodaptr || t->dodacount <= 0 || !t->identity_fld) return VXDBRET_NOSUCHFIELD;
  for (int32_t i = 0; i < t->dodacount; i++) {
    const char *n = t->dodaptr[i].fsymb;
    if (n && strcasecmp(n, t->identity_fld) == 0)
      return addIDfield(t->datno, t->identity_seed, static_cast<int32_t>(t->identity_incr), i);
  }
  return VXDBRET_NOSUCHFIELD;
}

A_STFIELDS *_vxdb_genAutoSysTimeFields_defs(pVXDBTABLE t) {
  int32_t n = _vxdbListCount(t->fields);
  auto *d = static_cast<A_STFIELDS *>(_vxdb_alloc(static_cast<int32_t>(sizeof(A_STFIELDS)), 1));
  auto *e = static_cast<A_STFIELD *>(_vxdb_alloc(static_cast<int32_t>(sizeof(A_STFIELD)), n > 0 ? n : 1));
  if (!d || !e) {
    _vxdb_free(d);
    _vxdb_free(e);
    (void)vxdbSetError(t, VXDBRET_NOMEMORY);
    return nullptr;
  }
  d->verson = 1;
  d->fields = e;
  int32_t no = t->noresfld;
  for (int32_t i = 0; i < n; i++) {
    auto *f = static_cast<pVXDBFIELD>(_vxdbListItem(t->fields, i));
    if (!f || (f->flags & VXDBFIELD_DELETED)) continue;
    if (f->autosystime) e[d->entries++] = A_STFIELD{no, f->autosystime};
    no++;
  }
  return d;
}

VXDBRET _vxdb_saveAutoSysTimeFields(pVXDBTABLE t, A_STFIELDS *defs, int32_t remove) {
  A_STFIELDS *own = nullptr;
  if (!defs && _vxdbListCount(t->fields) > 0) {
    if (!(own = _vxdb_genAutoSysTimeFields_defs(t))) return VXDBRET_NOMEMORY;
    defs = own;
  }
  VXDBRET r = VXDBRET_OK;
  if (!defs || defs->entries == 0) {
    if (remove) r = RemoveAutoSysTimeFields(t->datno);
  } else {
    r = addAutoSysTimeFields(t->datno, defs);
    if (r == 405) r = UpdateAutoSysTimeFields(t->datno, defs);
  }
  if (own) {
    _vxdb_free(own->fields);
    _vxdb_free(own);
  }
  (void)vxdbSetError(t, r);
  return r;
}

VXDBRET _vxdbGetIdentityInfo(VXHANDLE Handle) {
  auto *t = static_cast<pVXDBTABLE>(_vxdbSelectHandle(Handle, VXDB_TABLE_HANDLE));
  if (!t) return VXDBRET_NOTTABLE;
  if (!t->is_active && t->datno < 0) return VXDBRET_NOTACTIVE;
  int32_t entry = wchIDfield(t->datno);
  VXDBRET r = VXDBRET_OK;
  if (entry < 0) {
    r = engine_error();
    if (r == 914 || r == 170 || r == 454) r = VXDBRET_OK;
  } else if (entry >= t->dodacount || !t->dodaptr[entry].fsymb) {
    r = VXDBRET_NOTFIELD;
  } else {
    int64_t incr = 0, seed = 0;
    r = getIDfield(t->datno, 3, &incr);
    if (r == VXDBRET_OK) r = getIDfield(t->datno, 4, &seed);
    if (r == VXDBRET_OK) {
      char *name = _vxdb_strdup(t->dodaptr[entry].fsymb);
      if (!name) {
        r = VXDBRET_NOMEMORY;
      } else {
        _vxdb_free(t->identity_fld);
        t->identity_fld = name;
        t->identity_incr = incr;
        t->identity_seed = seed;
      }
    }
  }
  (void)vxdbSetError(t, r);
  return r;
}

VXDBRET _vxdb_GetSysTimeFields(pVXDBTABLE t) {
  int32_t n = t->dodacount > 0 ? t->dodacount : 0;
  int32_t size = 16 + 8 * n;
  auto *b = static_cast<unsigned char *>(_vxdb_alloc(size, 1));
  if (!b) return VXDBRET_NOMEMORY;
  int32_t got = WhichAutoSysTimeFields(t->datno, b, size);
  if (got == 0) {
    _vxdb_free(b);
    VXDBRET r = engine_error();
    return r == 408 || r == 170 ? VXDBRET_OK : r;
  }
  // The unpacked form: version, count, then 8-byte entries after the
  // 16-byte head (schema entry number, mode byte), as this client lays
  // them out.
  int32_t count = static_cast<int16_t>(vx_le16(b + 2));
  if (count < 0 || count > n || got > size) {
    _vxdb_free(b);
    return VXDBRET_INTERNAL;
  }
  VXDBRET r = VXDBRET_OK;
  for (int32_t i = 0; i < count && r == VXDBRET_OK; i++) {
    const unsigned char *e = b + 16 + 8 * i;
    int32_t entry;
    std::memcpy(&entry, e, 4);
    const char *name = entry >= 0 && entry < t->dodacount ? t->dodaptr[entry].fsymb : nullptr;
    pVXDBFIELD f = name ? _vxdbFindField(t, name) : nullptr;
    if (!f)
      r = VXDBRET_NOTFIELD;
    else
      f->autosystime = e[4];
  }
  _vxdb_free(b);
  return r;
}

}  // extern "C"
