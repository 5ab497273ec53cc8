// Table services around changes: how much work the changes made to a
// table's definition since it was opened need (the field, index and
// full-text checks), system filters, the stored conditions of indexes,
// the field-properties resource written again, the renaming of a table's
// files after an alter, and a dump of a table for diagnosis.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "internal/vxbytes.h"
#include "internal/vxlocal.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxatrd.h"
#include "vexel/vxdbfiel.h"
#include "vexel/vxdbindx.h"
#include "vexel/vxdbtabl.h"
#include "vexel/vxdbtalt.h"
#include "vexel/vxdbval.h"
#include "vexel/vxfile.h"

namespace {

constexpr uint32_t kNew = 1, kDeleted = 2;
constexpr uint32_t kIndexProperties = 1008;  // key type, empty character, duplicates, null key, names
constexpr uint32_t kIndexDistinct = 1024;
constexpr uint32_t kSegChanged = 16 | 32;  // mode or length
constexpr uint32_t kSegLength = 32;
// GETFIL modes: the number of indexes an index file holds, and its members.
constexpr int32_t kKeyMembers = 13, kMemberInfo = 29;

pVXDBTABLE table_of(VXHANDLE h) { return static_cast<pVXDBTABLE>(_vxdbSelectHandle(h, VXDB_TABLE_HANDLE)); }
pVXDBFIELD field_at(pVXDBTABLE t, int32_t i) { return static_cast<pVXDBFIELD>(_vxdbListItem(t->fields, i)); }
pVXDBINDEX index_at(pVXDBTABLE t, int32_t i) { return static_cast<pVXDBINDEX>(_vxdbListItem(t->indices, i)); }
pVXDBISEG seg_at(pVXDBINDEX x, int32_t i) { return static_cast<pVXDBISEG>(_vxdbListItem(x->segments, i)); }

VXDBRET fail(VXHANDLE h, VXDBRET r) {
  if (r) (void)vxdbSetError(h, r);
  return r;
}


// The type families whose values keep their bytes: a new type is
// compatible with the old one when the old lies in the new one's row.
bool compatible(int32_t now, int32_t was) {
  auto in = [](int32_t v, std::initializer_list<int32_t> set) {
    for (int32_t s : set)
      if (s == v) return true;
    return false;
  };
  switch (now) {
  case VX_BOOL: case VX_CHAR: case VX_CHARU: return in(was, {VX_BOOL, VX_CHAR, VX_CHARU});
  case VX_INT2: case VX_INT2U: return in(was, {VX_INT2, VX_INT2U});
  case VX_INT4: case VX_INT4U: case VX_MONEY: case VX_DATE:
    return in(was, {VX_INT4, VX_INT4U, VX_DATE, VX_TIME_MS, VX_TIME});
  case VX_TIME: return in(was, {VX_INT4, VX_INT4U, VX_DATE, VX_TIME});
  case VX_TIME_MS: return in(was, {VX_INT4, VX_INT4U, VX_DATE, VX_TIME_MS});
  case VX_DFLOAT: case VX_TIMES: case VX_TIMES_MS: return in(was, {VX_DFLOAT, VX_TIMES, VX_TIMES_MS});
  default: return false;
  }
}

bool own_file(const pVXDBINDEX x) { return x->aidxnam && *x->aidxnam; }

// Whether the index file of a deleted index holds other indexes too (or
// the engine cannot say).
bool shares_file(const pVXDBINDEX x) {
  int32_t members = 0, info = 0;
  if (_vxdbGETFIL(x->idxno, kKeyMembers, &members) != VXDBRET_OK) return true;
  if (_vxdbGETFIL(x->idxno, kMemberInfo, &info) != VXDBRET_OK) return true;
  return members > 1;
}

}  // namespace

extern "C" {

int32_t _vxdbIsVarlenField(pVXDBFIELD f) {
  if (!f) return 0;
  switch (f->ftype) {
  case VX_STRING: case VX_PSTRING: return 1;
  case VX_2STRING: return 2;
  case VX_4STRING: case VX_JSON: return 4;
  default: return 0;
  }
}

int32_t _vxdbCheckFieldChanges(pVXDBTABLE t) {
  if (!t) return 0;
  const bool flex = (t->create_mode & VXCREATE_FLEXREC) != 0;
  int32_t r = 0;
  // A change the records' layout cannot take: converted in place on a
  // flexible-record table, else the records are copied and the walk ends.
  auto layout = [&]() {
    if (flex) {
      r |= VXDB_CHANGE_FLEX;
      return true;
    }
    r = (r & ~VXDB_CHANGE_FLEX) | VXDB_CHANGE_FULL;
    return false;
  };
  for (int32_t i = 0; i < _vxdbListCount(t->fields); i++) {
    pVXDBFIELD f = field_at(t, i);
    if (!f) continue;
    uint32_t s = f->flags;
    if (s & (VXDBFIELD_NEW | VXDBFIELD_DELETED | VXDBFIELD_MOVED)) {
      if (!layout()) return r;
    } else {
      if (s & VXDBFIELD_NEWNAME) r |= VXDB_CHANGE_DODA;
      if (s & VXDBFIELD_RETYPED) {
        if (f->dodaptr && compatible(f->ftype, f->dodaptr->ftype)) {
          r |= VXDB_CHANGE_DODA;
        } else if (!layout()) {
          return r;
        }
      } else if (s & VXDBFIELD_RESIZED) {
        if (_vxdbIsVarlenField(f)) {
          r |= VXDB_CHANGE_DODA;
          // Their keys may be cut otherwise: the indexes over it are built again.
          for (int32_t k = 0; k < _vxdbListCount(f->pSegments); k++) {
            auto *sg = static_cast<pVXDBISEG>(_vxdbListItem(f->pSegments, k));
            if (sg) sg->flags |= kSegLength;
          }
        } else if (flex) {
          r |= VXDB_CHANGE_FLEX;
        } else {
          r = (r & ~VXDB_CHANGE_FLEX) | VXDB_CHANGE_FULL;
        }
      }
    }
    if (s & VXDBFIELD_IDENTITY) r |= VXDB_CHANGE_IDENTITY;
    if (s & VXDBFIELD_PROPERTIES) r |= VXDB_CHANGE_RESOURCE;
    if (s & VXDBFIELD_AUTOSYSTIME) r |= VXDB_CHANGE_AUTOSYSTIME;
  }
  return r;
}

int32_t _vxdbCheckIndexChanges(pVXDBTABLE t, int32_t *noSegments) {
  if (noSegments) *noSegments = 0;
  if (!t) return 0;
  bool addressable = t->has_recbyt || t->has_rowid;
  bool drops_file = false;
  int32_t r = 0;
  for (int32_t i = 0; i < _vxdbListCount(t->indices); i++) {
    pVXDBINDEX x = index_at(t, i);
    if (!x) continue;
    int32_t nseg = _vxdbListCount(x->segments);
    if (nseg <= 0) {
      r |= VXDB_CHANGE_INDEX;
      if (noSegments) *noSegments = 1;
      continue;
    }
    if (x->flags & kNew) {
      r |= VXDB_CHANGE_ADDINDEX;
      if (own_file(x)) addressable = true;
      continue;
    }
    if (x->flags & kDeleted) {
      if (t->prtidx == x) {
        // The partition definition goes with its index.
        t->prtidx = nullptr;
        if (t->prtrule != VXDB_PRTRULE_NONE) _vxdb_free(t->prtrule);
        t->prtrule = nullptr;
        t->create_mode &= ~VXCREATE_PARTAUTO;
        t->prt_changed = 1;
      }
      if (shares_file(x)) {
        r |= VXDB_CHANGE_INDEX;
      } else {
        r |= VXDB_CHANGE_ADDINDEX;
        drops_file = true;
      }
      continue;
    }
    if (x->flags & kIndexProperties)
      r |= VXDB_CHANGE_INDEX;
    else if (x->flags & kIndexDistinct)
      r |= VXDB_CHANGE_DISTINCT;
    int32_t live = 0;
    for (int32_t k = 0; k < nseg; k++) {
      pVXDBISEG sg = seg_at(x, k);
      if (!sg) continue;
      if (sg->flags & kNew) return r | VXDB_CHANGE_INDEX;
      if (sg->flags & kDeleted) {
        r |= VXDB_CHANGE_INDEX;
        continue;
      }
      live++;
      if (sg->flags & kSegChanged) r |= VXDB_CHANGE_INDEX;
    }
    if (live == 0)
      x->flags |= kDeleted;
    else if (own_file(x) || (i == 0 && x->flags == 0))
      addressable = true;
  }
  if (!addressable) r |= VXDB_CHANGE_INDEX;
  if (r == VXDB_CHANGE_ADDINDEX && !drops_file) r = VXDB_CHANGE_ADDINDEX | VXDB_CHANGE_ADDONLY;
  return r;
}

int32_t _vxdbCheckFTSChanges(pVXDBTABLE t) {
  if (!t) return 0;
  for (int32_t i = 0; i < _vxdbListCount(t->FTIs); i++) {
    auto *f = static_cast<pVXDBFTI>(_vxdbListItem(t->FTIs, i));
    if (f && f->flags) return VXDB_CHANGE_FTI;
  }
  return 0;
}

VX_API int32_t vxdbGetTableStatus(VXHANDLE Handle) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return 0;
  int32_t r = _vxdbCheckFieldChanges(t) | _vxdbCheckIndexChanges(t, nullptr) | _vxdbCheckFTSChanges(t);
  if (t->prt_changed) r |= VXDB_CHANGE_FULL;
  return r;
}

// System filters: "@@?" (read) and "@@!" (write), with the physical name
// to switch one on and without it to switch it off.
static VXDBRET system_filter(VXHANDLE Handle, int32_t mode, bool on) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return VXDBRET_NOTTABLE;
  if (!t->is_active) return fail(t, VXDBRET_NOTACTIVE);
  if (mode < VXSYSFILTER_READ || mode > VXSYSFILTER_BOTH) return fail(t, VXDBRET_INVARG);
  const char *name = on ? (t->physical_name && *t->physical_name ? t->physical_name : " ") : "";
  char text[VXDB_MAXPATH + 4];
  for (int32_t kind : {VXSYSFILTER_READ, VXSYSFILTER_WRITE}) {
    if (!(mode & kind)) continue;
    std::snprintf(text, sizeof text, "@@%c%s", kind == VXSYSFILTER_READ ? '?' : '!', name);
    VXDBRET r = _vxdbSETFLTR(t->datno, text);
    if (r) return fail(t, r);
  }
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbSystemFilterOn(VXHANDLE Handle, int32_t mode) { return system_filter(Handle, mode, true); }
VX_API VXDBRET vxdbSystemFilterOff(VXHANDLE Handle, int32_t mode) { return system_filter(Handle, mode, false); }

// Conditions stored with indexes: the index's own copy, read from the
// engine when first asked.
static pVXDBINDEX cndx_index(VXHANDLE Handle, int32_t indexnbr, const char *indexname, pVXDBTABLE *pt) {
  pVXDBTABLE t = table_of(Handle);
  *pt = t;
  if (!t) return nullptr;
  pVXDBINDEX x = nullptr;
  if (indexname) {
    x = static_cast<pVXDBINDEX>(vxdbGetIndexByName(t, indexname));
  } else if (indexnbr >= 0 && indexnbr < _vxdbListCount(t->indices)) {
    x = index_at(t, indexnbr);
  }
  if (!x) (void)fail(t, VXDBRET_NOTINDEX);
  return x;
}

static int32_t cndx_length(VXHANDLE Handle, int32_t indexnbr, const char *indexname) {
  pVXDBTABLE t = nullptr;
  pVXDBINDEX x = cndx_index(Handle, indexnbr, indexname, &t);
  if (!t) {
    (void)fail(Handle, VXDBRET_NOTTABLE);
    return -1;
  }
  if (!x) return -1;
  const char *e = _vxdbGetIdxcndxExpr(x);
  return e ? static_cast<int32_t>(std::strlen(e)) : -1;
}

VX_API int32_t vxdbGetCndxIndexLength(VXHANDLE Handle, int32_t indexnbr) {
  return cndx_length(Handle, indexnbr < 0 ? -1 : indexnbr, nullptr);
}
VX_API int32_t vxdbGetCndxIndexLengthByName(VXHANDLE Handle, const char *indexname) {
  if (!indexname) {
    if (!table_of(Handle)) (void)fail(Handle, VXDBRET_NOTTABLE);
    return -1;
  }
  return cndx_length(Handle, -1, indexname);
}

static VXDBRET cndx_copy(VXHANDLE Handle, int32_t indexnbr, const char *indexname, char *buffer, int32_t bufferlen) {
  pVXDBTABLE t = nullptr;
  pVXDBINDEX x = cndx_index(Handle, indexnbr, indexname, &t);
  if (!t) return fail(Handle, VXDBRET_NOTTABLE);
  if (!x) return VXDBRET_NOTINDEX;
  if (buffer && bufferlen > 0) buffer[0] = 0;
  const char *e = _vxdbGetIdxcndxExpr(x);
  if (!e) return VXDBRET_OK;  // no condition: the empty text
  size_t n = std::strlen(e);
  if (!buffer || bufferlen <= 0 || n >= static_cast<size_t>(bufferlen)) return fail(t, VXDBRET_ARGSMALL);
  std::memcpy(buffer, e, n + 1);
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbGetCndxIndex(VXHANDLE Handle, int32_t indexnbr, char *buffer, int32_t bufferlen) {
  return cndx_copy(Handle, indexnbr < 0 ? -1 : indexnbr, nullptr, buffer, bufferlen);
}
VX_API VXDBRET vxdbGetCndxIndexByName(VXHANDLE Handle, const char *indexname, char *buffer, int32_t bufferlen) {
  if (!indexname) {
    if (!table_of(Handle)) return fail(Handle, VXDBRET_NOTTABLE);
    return fail(Handle, VXDBRET_NOTINDEX);
  }
  return cndx_copy(Handle, -1, indexname, buffer, bufferlen);
}

// The field-properties resource of the open table written again: one
// 32-byte entry per field that stays, its default words left 0.
VXDBRET _ivxdbRebuildResource(VXHANDLE Handle) {
  pVXDBTABLE t = table_of(Handle);
  if (!t) return VXDBRET_NOTTABLE;
  constexpr int32_t kHead = 20, kEntry = 32;
  int32_t n = _vxdbListCount(t->fields);
  auto *b = static_cast<unsigned char *>(_vxdb_alloc(kHead + kEntry * (n > 0 ? n : 0), 1));
  if (!b) return fail(t, VXDBRET_NOMEMORY);
  vxgvars *g = GETVEXEL(WCHVEXEL());
  uint8_t mine = g && g->svx_uflvr ? g->svx_uflvr : 2;
  uint8_t theirs = g && g->svxsflvr[0] ? g->svxsflvr[0] : mine;
  const bool big = theirs == 1;
  auto put16 = [big](unsigned char *p, int32_t v) {
    auto u = static_cast<uint16_t>(v);
    if (big) {
      p[0] = static_cast<unsigned char>(u >> 8);
      p[1] = static_cast<unsigned char>(u);
    } else {
      vx_put_le16(p, u);
    }
  };
  uint32_t type = 1, number = 1;
  std::memcpy(b, &type, 4);
  std::memcpy(b + 4, &number, 4);
  std::memcpy(b + 8, "PX!DFLD", 7);
  if (big)
    vx_put_be32(b + 16, 6);
  else
    vx_put_le32(b + 16, 6);
  int32_t entries = 0;
  for (int32_t i = 0; i < n; i++) {
    pVXDBFIELD f = field_at(t, i);
    if (!f) {
      _vxdb_free(b);
      return fail(t, VXDBRET_NOTFIELD);
    }
    if (f->flags & VXDBFIELD_DELETED) continue;
    unsigned char *e = b + kHead + kEntry * entries++;
    put16(e, f->nonull);
    put16(e + 2, f->fprec);
    put16(e + 4, f->fscale);
    put16(e + 6, f->binflag);
  }
  int32_t len = kHead + kEntry * entries;
  VXDBRET r = _vxdbUPDRES(t->datno, b, len);
  if (r == 408) r = _vxdbADDRES(t->datno, b, len);
  _vxdb_free(b);
  (void)vxdbSetError(t, r);
  return r;
}

// An index file name of a definition put back from its temporary name
// (an entry of tmpList, after the path prefix) to the original one at the
// same place of orgList; *aidxnam then points at the orgList entry.
VXDBRET _vxdbRenameIndex(VXHANDLE Handle, char **aidxnam, char **orgList, char **tmpList, int32_t listcount) {
  if (!aidxnam || !*aidxnam || !orgList || !tmpList) return VXDBRET_OK;
  char fixed[VXDB_MAXPATH + 1];
  for (int32_t k = 0; k < listcount; k++) {
    if (!orgList[k] || !*orgList[k] || !tmpList[k]) continue;
    if (_vxdbFixPathPrefix(Handle, tmpList[k], fixed) != VXDBRET_OK) break;
    if (std::strcmp(fixed, *aidxnam) == 0) {
      *aidxnam = orgList[k];
      break;
    }
  }
  return VXDBRET_OK;
}

VXDBRET _vxdbRenameTable(pVXDBTABLE t, const char *filename, char **orgList, char **tmpList, int32_t listcount) {
  if (!t) return VXDBRET_NOTTABLE;
  if (!t->ifilptr || t->ifil_size <= 0) return VXDBRET_NOMEMORY;
  // A copy whose entries are ours: the names put in are the caller's
  // texts, the others stay the table's.
  IFIL head = *t->ifilptr;
  std::vector<IIDX> entries(head.ix ? head.ix : nullptr, head.ix ? head.ix + (head.dnumidx > 0 ? head.dnumidx : 0) : nullptr);
  head.ix = entries.empty() ? nullptr : entries.data();
  IFIL *copy = &head;
  copy->pfilnam = const_cast<char *>(filename);
  copy->tfilno = t->datno;
  for (int32_t i = 0; i < copy->dnumidx && copy->ix; i++)
    if (copy->ix[i].aidxnam && *copy->ix[i].aidxnam)
      (void)_vxdbRenameIndex(t, &copy->ix[i].aidxnam, orgList, tmpList, listcount);
  return _vxdbRENIFILX(t, copy);
}

// The dump of a table into the debug file.
VX_API VXDBRET _vxdbTableDisplayDetail(const char *func, VXHANDLE hTable, VXDBRET retcode, const char *fileName) {
  pVXDBTABLE t = table_of(hTable);
  if (!t) return VXDBRET_OK;
  if (t->logical_name && strcasecmp(t->logical_name, "vxdbdict") == 0) return VXDBRET_OK;
  VXDBDBUG dbg{};
  VXDBRET r = _vxdbStartDebug(&dbg, fileName);
  if (r) return r;
  FILE *o = dbg.stream;
  auto dashes = [o](int indent, int n) {
    std::fprintf(o, "%*s", indent, "");
    for (int i = 0; i < n; i++) std::fputc('-', o);
    std::fputc('\n', o);
  };
  auto s = [](const char *p) { return p ? p : ""; };
  if (retcode) std::fprintf(o, "\n%s returned %d <<< ERROR >>>\n", s(func), retcode);
  std::fprintf(o, "   Table status => name: %s, active: %s, uid: %u, datno: %d,", s(t->logical_name),
               t->is_active ? "YES" : "NO", t->uid, t->datno);
  std::fprintf(o, " database: %s\n", t->pDatabase ? "database" : "NULL");
  std::fprintf(o, "    Table DODA:\n");
  dashes(4, 60);
  std::fprintf(o, "    %-32s fadr     %-12s flen\n", "fsymb", "ftype");
  dashes(4, 60);
  for (int32_t i = 0; t->dodaptr && i < t->dodacount; i++) {
    const DATOBJ &d = t->dodaptr[i];
    const char *tn = _vxdbFieldTypeName(d.ftype);
    std::fprintf(o, "    %-32s %8p %-12s %d\n", s(d.fsymb), d.fadr, s(tn), d.flen);
  }
  dashes(4, 60);
  if (const IFIL *f = t->ifilptr) {
    std::fprintf(o, "    Table IFIL\n");
    dashes(4, 60);
    std::fprintf(o, "    pfilnam: %s\n", s(f->pfilnam));
    std::fprintf(o, "    dfilno : %d\n", f->dfilno);
    std::fprintf(o, "    dreclen: %d\n", f->dreclen);
    std::fprintf(o, "    dxtdsiz: %d\n", f->dxtdsiz);
    std::fprintf(o, "    dfilmod: %d\n", f->dfilmod);
    std::fprintf(o, "    ixtdsiz: %d\n", f->ixtdsiz);
    std::fprintf(o, "    ifilmod: %d\n", f->ifilmod);
    std::fprintf(o, "    rfstfld: %s\n", s(f->rfstfld));
    std::fprintf(o, "    tlstfld: %s\n", s(f->rlstfld));
    std::fprintf(o, "    tfilno:  %d\n", f->tfilno);
    std::fprintf(o, "    dnumidx: %d\n", f->dnumidx);
    for (int32_t i = 0; f->ix && i < f->dnumidx; i++) {
      const IIDX &x = f->ix[i];
      dashes(8, 56);
      std::fprintf(o, "        IIDX[%d]\n", i);
      dashes(8, 56);
      std::fprintf(o, "        ikeylen: %d\n", x.ikeylen);
      std::fprintf(o, "        ikeytyp: %d\n", x.ikeytyp);
      std::fprintf(o, "        ikeydup: %d\n", x.ikeydup);
      std::fprintf(o, "        inulkey: %d\n", x.inulkey);
      std::fprintf(o, "        iempchr: %d\n", x.iempchr);
      std::fprintf(o, "        ridxnam: %s\n", s(x.ridxnam));
      std::fprintf(o, "        aidxnam: %s\n", s(x.aidxnam));
      std::fprintf(o, "        inumseg: %d\n", x.inumseg);
      for (int32_t k = 0; x.seg && k < x.inumseg; k++) {
        dashes(12, 52);
        std::fprintf(o, "            ISEG[%d]\n", k);
        dashes(12, 52);
        std::fprintf(o, "            soffset: %d\n", x.seg[k].soffset);
        std::fprintf(o, "            slength: %d\n", x.seg[k].slength);
        std::fprintf(o, "            segmode: %d\n", x.seg[k].segmode);
      }
    }
    dashes(4, 60);
  }
  int c = std::fclose(o);
  dbg.stream = nullptr;
  return c;
}

}  // extern "C"
