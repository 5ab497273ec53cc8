// Table creation: the record schema with the hidden fields, the file-set
// definition with the hidden indexes, and vxdbCreateTable, which has the
// files made (vxdbfile.cpp) and leaves the handle reset for the open.
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "internal/vxlocal.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxblock.h"
#include "vexel/vxdbdbas.h"
#include "vexel/vxdbfiel.h"
#include "vexel/vxdbsess.h"
#include "vexel/vxdbtabl.h"
#include "vexel/vxdbval.h"

namespace {

// The delete, null-flag and row-id names label schema entries that precede the caller's fields.
// The row-id name also labels a hidden index, while the record-position name labels an index only
// and has no schema entry.
constexpr const char *kDelFld = "$DELFLD$";
constexpr const char *kNulFld = "$NULFLD$";
constexpr const char *kRowId = "$ROWID$";
constexpr const char *kRecByt = "$RECBYT$";
// Extents at or above this size travel in the creation block.
constexpr int32_t kExtentLimit = 65535;
constexpr int32_t kMaxFixed = 65535;

// The types that end the fixed part of a record: from the first schema entry of such a type on,
// fixed_layout gives no more byte offsets, whatever the types of the entries behind it.
bool is_var_type(int32_t type) {
  return type == VX_STRING || type == VX_PSTRING || type == VX_2STRING || type == VX_4STRING ||
         type == VX_JSON;
}

pVXDBFIELD field_at(pVXDBTABLE t, int32_t i) { return static_cast<pVXDBFIELD>(_vxdbListItem(t->fields, i)); }
pVXDBINDEX index_at(pVXDBTABLE t, int32_t i) { return static_cast<pVXDBINDEX>(_vxdbListItem(t->indices, i)); }

// The caller owns the copy. Null comes back both for a null argument and for a failed allocation,
// so a caller that must tell them apart has to look at the argument again, as vxdbCreateTable does
// for the mirror name.
char *dup_text(const char *s) {
  if (!s) return nullptr;
  size_t n = std::strlen(s) + 1;
  auto *c = static_cast<char *>(_vxdb_alloc(static_cast<int32_t>(n), 1));
  if (c) std::memcpy(c, s, n);
  return c;
}

// The byte offset of every schema entry in the fixed part, -1 past it.
// Returns the fixed record length; *varlen3 when it had to stop at 65,535.
int32_t fixed_layout(const pVXDBTABLE t, int32_t *offsets, bool *varlen3) {
  int32_t at = 0;
  bool in_fixed = true;
  *varlen3 = false;
  for (int32_t i = 0; i < t->dodacount; i++) {
    const DATOBJ &d = t->dodaptr[i];
    // The switch is one-way: a fixed-size field declared after a variable one gets -1 as well,
    // since its place depends on the length of the data before it.
    if (in_fixed && is_var_type(d.ftype)) in_fixed = false;
    if (!in_fixed) {
      if (offsets) offsets[i] = -1;
      continue;
    }
    // vxadjadr gives the padding that brings the offset to the type's
    // alignment, not the aligned offset.
    int32_t start = at + static_cast<int32_t>(
        vxadjadr(static_cast<int32_t>(t->field_alignment), d.ftype, static_cast<uintptr_t>(at)));
    // Widened to 64 bits so the sum itself cannot overflow. An entry that ends exactly at 65535
    // still fits; one that ends at 65536 goes to the variable part with everything after it, and
    // the caller learns of it through varlen3.
    if (static_cast<int64_t>(start) + d.flen > kMaxFixed) {
      *varlen3 = true;
      in_fixed = false;
      if (offsets) offsets[i] = -1;
      continue;
    }
    // Example: with the offset at 6 and a padding of 2, an 8-byte entry starts at 8 and moves the
    // offset to 16. The padding counts towards the record length, but none is added after the last
    // entry.
    if (offsets) offsets[i] = start;
    at = start + d.flen;
  }
  return at;
}

// Only the segment array belongs to an index definition. Its names are constants or pointers
// borrowed from the index handle and must not be freed here.
void free_iidx(IIDX *ix) {
  _vxdb_free(ix->seg);
  ix->seg = nullptr;
}

}  // namespace

// Looks at the caller's fields only, so it can be asked before the schema is built. The result 4
// is the same bit that _vxdbIfilDataMode sets for variable-length data; 0 means that no field is
// of a variable type.
int32_t _vxdbRecordMode(pVXDBTABLE pTable) {
  if (!pTable) return 0;
  for (int32_t i = 0; i < _vxdbListCount(pTable->fields); i++) {
    pVXDBFIELD f = field_at(pTable, i);
    if (f && is_var_type(f->ftype)) return 4;
  }
  return 0;
}

// The declared length of a counted string includes its length prefix of 1, 2 or 4 bytes, which is
// no part of the key. A VX_4STRING of 30000 gives 29996, and a VX_2STRING declared with 1 gives 0
// instead of a negative length.
int32_t _vxdbCalculateSegmentLength(int32_t ftype, int32_t flen) {
  int32_t n = flen;
  switch (ftype) {
    case VX_FPSTRING:
    case VX_PSTRING: n = flen - 1; break;
    case VX_F2STRING:
    case VX_2STRING: n = flen - 2; break;
    case VX_F4STRING:
    case VX_4STRING: n = flen - 4; break;
    case VX_JSON: n = 0; break;
    default: break;
  }
  return n < 0 ? 0 : n;
}

// Gives the position in the schema, hidden entries included, or -1. Case is ignored, and of two
// entries whose names differ only in case the first one wins.
int32_t _vxdbIsegField(const DATOBJ *items, int32_t argc, const char *name) {
  if (!items || !name) return -1;
  for (int32_t i = 0; i < argc; i++)
    if (items[i].fsymb && strcasecmp(items[i].fsymb, name) == 0) return i;
  return -1;
}

// Complements the cap in _vxdbIfilAlloc. An extent of 70000 is stored there as 65535 and returned
// here in full; one of exactly 65535 fits the definition, so this returns 0.
int32_t _vxdbXCRExtdsiz(int32_t extension) { return extension > kExtentLimit ? extension : 0; }

void _vxdbFreeDoda(pVXDBTABLE pTable) {
  if (!pTable) return;
  pTable->dodaptr = static_cast<DATOBJ *>(_vxdb_free(pTable->dodaptr));
  pTable->doda_size = 0;
}

// Builds the schema as one array: the hidden entries first, then the caller's fields in list
// order. The hidden entries depend on create_mode and has_rowid, so both must be set before the
// call. Returns 1, or 0 on failure, when the previous schema is already gone.
int32_t _vxdbAllocDoda(pVXDBTABLE t, int32_t IsCreate) {
  if (!t) return 0;
  _vxdbFreeDoda(t);
  int32_t nf = _vxdbListCount(t->fields);
  bool del;
  if (IsCreate) {
    bool any_var = false;
    for (int32_t i = 0; i < nf; i++) {
      pVXDBFIELD f = field_at(t, i);
      if (!f) return 0;
      if (is_var_type(f->ftype)) any_var = true;
    }
    // On a create the delete field is left out for records of variable length and for compressed
    // ones. Otherwise only the mode bit decides, without a look at the field types.
    del = !any_var && !(t->create_mode & (VXCREATE_NODELFLD | VXCREATE_COMPRESS));
  } else {
    del = !(t->create_mode & VXCREATE_NODELFLD);
  }
  bool nul = !(t->create_mode & VXCREATE_NONULFLD);
  bool rowid = t->has_rowid != 0;
  int32_t hidden = (del ? 1 : 0) + (nul ? 1 : 0) + (rowid ? 1 : 0);
  int32_t count = hidden + nf;
  auto *d = static_cast<DATOBJ *>(_vxdb_alloc(static_cast<int32_t>(sizeof(DATOBJ)), count > 0 ? count : 1));
  if (!d) {
    (void)vxdbSetError(t, VXDBRET_NOMEMORY);
    return 0;
  }
  int32_t n = 0;
  t->noresfld = 0;
  if (del) {
    d[n].fsymb = const_cast<char *>(kDelFld);
    d[n].ftype = VX_ARRAY;
    // The size follows the width of a file position: 5 bytes normally and 9 for a huge file, whose
    // positions take 4 bytes more. The V8 bit is tested first and wins over the huge-file bit.
    d[n].flen = (t->create_mode & VXCREATE_V8DELFLD) ? 4 : (t->create_mode & VXCREATE_HUGEFILE) ? 9 : 5;
    n++;
  }
  if (nul) {
    // One bit for each of the caller's fields, rounded up to whole bytes: 8 fields need 1 byte, 9
    // need 2. A table without fields still gets 1 byte, so the entry never has length zero.
    int32_t bytes = (nf + 7) / 8;
    d[n].fsymb = const_cast<char *>(kNulFld);
    d[n].ftype = VX_ARRAY;
    d[n].flen = static_cast<UCOUNT>(bytes < 1 ? 1 : bytes);
    n++;
  }
  if (rowid) {
    d[n].fsymb = const_cast<char *>(kRowId);
    d[n].ftype = VX_INT8;
    d[n].flen = 8;
    t->rowid_fld = n;
    n++;
  }
  // Now the number of hidden entries, which is also the distance between a field's list index and
  // its schema entry. With all three present, list index 0 is entry 3.
  t->noresfld = n;
  for (int32_t i = 0; i < nf; i++, n++) {
    pVXDBFIELD f = field_at(t, i);
    // The entry borrows the field's name, so the field must outlive the schema. In return the
    // field points into this array, and that pointer is valid only until _vxdbFreeDoda releases
    // it.
    d[n].fsymb = f->name;
    d[n].ftype = static_cast<UCOUNT>(f->ftype);
    d[n].flen = static_cast<UCOUNT>(f->flen);
    f->dodaptr = &d[n];
    f->fldno = n;
  }
  t->dodaptr = d;
  t->dodacount = count;
  t->doda_size = count * static_cast<int32_t>(sizeof(DATOBJ));
  return 1;
}

// Translates the handle's open and create modes into the data file's mode bits. It reads isvarlen,
// so _vxdbIfilAlloc has to record an overflowing fixed part before it calls this. Under the
// exclusive, permanent open mode set by vxdbCreateTable, a plain fixed-length table gives 2 and
// one with a transaction log 50.
int32_t _vxdbIfilDataMode(pVXDBTABLE t) {
  if (!t) return 0;
  int32_t m = 0;
  if (_vxdbRecordMode(t) == 4 || t->isvarlen == 3 || t->isvarlen == 5 || (t->create_mode & VXCREATE_FLEXREC))
    m |= 4;
  if (!(t->open_mode & VXOPEN_EXCLUSIVE)) m |= 1;
  if (t->open_mode & VXOPEN_PERMANENT) m |= 2;
  // 48 contains the 16 of the preimage mode, so logging implies it; the else keeps the two from
  // being tested as independent options.
  if (t->create_mode & VXCREATE_TRNLOG)
    m |= 48;
  else if (t->create_mode & VXCREATE_PREIMG)
    m |= 16;
  if (t->create_mode & VXCREATE_WRITETHRU) m |= 64;
  if (t->create_mode & VXCREATE_CHECKLOCK) m |= 128;
  if (t->create_mode & VXCREATE_CHECKREAD) m |= 1024;
  if (t->create_mode & VXCREATE_COMPRESS) {
    // Not a pure query: a table that is variable only because of compression is marked with
    // isvarlen 4 on the handle. A table already variable for another reason keeps its mark.
    if (!(m & 4)) t->isvarlen = 4;
    m |= 4;
  }
  return m;
}

// The index file's counterpart of _vxdbIfilDataMode. It has no variable-length, lock-check or
// read-check bits, but it does carry the read-only bit, which the data mode leaves out.
int32_t _vxdbIfilIndexMode(pVXDBTABLE t) {
  if (!t) return 0;
  int32_t m = 0;
  if (!(t->open_mode & VXOPEN_EXCLUSIVE)) m |= 1;
  if (t->open_mode & VXOPEN_PERMANENT) m |= 2;
  if (t->open_mode & VXOPEN_READONLY) m |= 8;
  if (t->create_mode & VXCREATE_TRNLOG)
    m |= 48;
  else if (t->create_mode & VXCREATE_PREIMG)
    m |= 16;
  if (t->create_mode & VXCREATE_WRITETHRU) m |= 64;
  return m;
}

char *_vxdbIfilName(pVXDBTABLE t) {
  if (!t || !t->ifilptr) return nullptr;
  // A table inside an open host is named as a member of that host, and its path and mirror
  // settings are not consulted.
  if (t->hSuper && t->hSuper->name) return _vxdbSuperMemberName(t->hSuper, t->physical_name);
  char sep = _vxdbGetPathSeparator(t->pSession);
  char *main = _vxdb_MakeFilePath(t->path, t->physical_name, sep);
  if (!main) return nullptr;
  bool mirror = (t->mirror_name && *t->mirror_name) || (t->mirror_path && *t->mirror_path);
  if (!mirror) return main;
  // Without a mirror name of its own the mirror takes the table's name in the mirror path. The
  // result is the two paths joined by "|"; the size above counts one byte for the bar and one for
  // the terminator.
  char *m = _vxdb_MakeFilePath(t->mirror_path, t->mirror_name ? t->mirror_name : t->physical_name, sep);
  if (!m) {
    _vxdb_free(main);
    return nullptr;
  }
  size_t n = std::strlen(main) + 1 + std::strlen(m) + 1;
  auto *out = static_cast<char *>(_vxdb_alloc(static_cast<int32_t>(n), 1));
  if (out) std::snprintf(out, n, "%s|%s", main, m);
  _vxdb_free(main);
  _vxdb_free(m);
  return out;
}

// Turns one segment of an index handle into the file definition's form. What soffset means depends
// on the mode: a byte offset in the record, a schema entry number, or a position counted within
// the variable part. The schema must be built first, because fldno and the layout come from it.
VXDBRET _vxdbFillIseg(pVXDBTABLE t, pVXDBISEG s, ISEG *out) {
  out->segmode = static_cast<COUNT>(s->mode);
  // A segment without a field carries its raw offset and length from the caller, and they are
  // passed on as they are.
  if (!s->field) {
    out->soffset = static_cast<COUNT>(s->offset);
    out->slength = static_cast<COUNT>(s->length);
    return VXDBRET_OK;
  }
  // This value is a marker, not a field handle, so it has to be caught before the code below reads
  // through the pointer.
  if (s->field == VXDB_ROWID_SEGFIELD) {
    if (!t->has_rowid) return VXDBRET_ROWIDSEG;
    bool varlen3;
    std::vector<int32_t> offs(static_cast<size_t>(t->dodacount));
    (void)fixed_layout(t, offs.data(), &varlen3);
    // Flexible records name the row id by its schema entry; other tables name it by its byte
    // offset in the fixed part.
    if (t->create_mode & VXCREATE_FLEXREC) {
      out->soffset = static_cast<COUNT>(t->rowid_fld);
      out->segmode = VXSEG_SCHSRL;
    } else {
      out->soffset = static_cast<COUNT>(offs[static_cast<size_t>(t->rowid_fld)]);
      out->segmode = VXSEG_SRLSEG;
    }
    out->slength = 8;
    return VXDBRET_OK;
  }
  pVXDBFIELD f = s->field;
  // The bit is masked out only for the decisions below. The mode stored in the output at the top
  // still has it.
  int32_t mode = s->mode & ~VXSEG_GNXSEG;
  int32_t entry = f->fldno;
  if (entry < 0 || entry >= t->dodacount) return VXDBRET_NOSUCHFIELD;
  if (s->kseg_used == 1 && s->kseg.kseg_type == 3) {
    out->soffset = static_cast<COUNT>(entry);
    out->slength = static_cast<COUNT>(s->kseg.kseg_ssiz);
    return VXDBRET_OK;
  }
  // Schema modes refer to the field by entry number, hidden entries included, so they work for
  // variable fields too, which have no fixed byte offset.
  bool schema = mode == VXSEG_SCHSRL || (!(mode & VXSEG_RECBYT) && (mode & 0x0F) >= VXSEG_SCHSEG);
  if (schema) {
    out->soffset = static_cast<COUNT>(entry);
    out->slength = static_cast<COUNT>(_vxdbCalculateSegmentLength(f->ftype, f->flen));
    return VXDBRET_OK;
  }
  int32_t low = mode & 0x0F;
  if (low == 4 || low == 5) {
    // Counted from the first entry of the variable part.
    int32_t first = -1;
    for (int32_t i = 0; i < t->dodacount; i++)
      if (is_var_type(t->dodaptr[i].ftype)) {
        first = i;
        break;
      }
    // Example: with the first variable entry at 4, a field at entry 6 becomes 2. A field that
    // comes before the variable part, or a table without one, gives -1 and is refused as no such
    // field.
    out->soffset = static_cast<COUNT>(first >= 0 && entry >= first ? entry - first : -1);
    out->slength = static_cast<COUNT>(_vxdbCalculateSegmentLength(f->ftype, f->flen));
    return out->soffset < 0 ? VXDBRET_NOSUCHFIELD : VXDBRET_OK;
  }
  bool varlen3;
  std::vector<int32_t> offs(static_cast<size_t>(t->dodacount));
  (void)fixed_layout(t, offs.data(), &varlen3);
  int32_t at = offs[static_cast<size_t>(entry)];
  // The remaining modes address plain bytes, so the field must lie in the fixed part below offset
  // 32768. An entry pushed out of the fixed part by the 65,535 limit has -1 here and is refused
  // with the variable ones.
  if (is_var_type(f->ftype) || at < 0 || at >= 32768) {
    out->soffset = -1;
    return VXDBRET_INVLEGACYSEGMENT;
  }
  out->soffset = static_cast<COUNT>(at);
  out->slength = static_cast<COUNT>(f->flen);
  return VXDBRET_OK;
}

void _vxdbIfilFree(pVXDBTABLE t) {
  if (!t || !t->ifilptr) return;
  IFIL *f = t->ifilptr;
  // A size of 0 marks a definition assembled by _vxdbIfilAlloc, whose index array, segment arrays
  // and file name are separate allocations. With any other size only the block itself is released.
  if (t->ifil_size == 0) {
    if (f->ix)
      for (int32_t i = 0; i < f->dnumidx; i++) free_iidx(&f->ix[i]);
    _vxdb_free(f->ix);
    _vxdb_free(f->pfilnam);
  }
  _vxdb_free(f);
  t->ifilptr = nullptr;
  t->ifil_size = 0;
}

// Assembles the file definition from the handle and the schema, so _vxdbAllocDoda must have run.
// Returns 1, or 0 with the error set on the handle and the partly built definition freed.
int32_t _vxdbIfilAlloc(pVXDBTABLE t) {
  if (!t) return 0;
  _vxdbIfilFree(t);
  VXDBRET err = VXDBRET_NOMEMORY;
  auto *f = static_cast<IFIL *>(_vxdb_alloc(static_cast<int32_t>(sizeof(IFIL)), 1));
  if (!f) {
    (void)vxdbSetError(t, err);
    return 0;
  }
  t->ifilptr = f;
  t->ifil_size = 0;
  bool varlen3 = false;
  int32_t reclen = fixed_layout(t, nullptr, &varlen3);
  // Must come before the data mode is computed: the 3 is what makes a table variable-length when
  // its fields are all of fixed types but do not fit the fixed part.
  if (varlen3) t->isvarlen = 3;
  f->dfilno = -1;
  f->dreclen = static_cast<UCOUNT>(reclen);
  f->dxtdsiz = static_cast<UCOUNT>(t->dxtdsiz > kExtentLimit ? kExtentLimit : t->dxtdsiz);
  f->ixtdsiz = static_cast<UCOUNT>(t->ixtdsiz > kExtentLimit ? kExtentLimit : t->ixtdsiz);
  f->dfilmod = static_cast<COUNT>(_vxdbIfilDataMode(t));
  f->ifilmod = static_cast<COUNT>(_vxdbIfilIndexMode(t));
  int32_t hidden = (t->has_recbyt ? 1 : 0) + (t->has_rowid ? 1 : 0);
  int32_t nix = _vxdbListCount(t->indices);
  // The hidden indexes take the first places, the record position before the row id. With both
  // present, the caller's index 0 is number 2 in the file.
  int32_t total = hidden + nix;
  f->dnumidx = static_cast<COUNT>(total);
  bool huge = (t->create_mode & VXCREATE_HUGEFILE) != 0;
  if (total > 0) {
    f->ix = static_cast<IIDX *>(_vxdb_alloc(static_cast<int32_t>(sizeof(IIDX)), total));
    if (!f->ix) goto failed;
    int32_t n = 0;
    std::vector<int32_t> offs(static_cast<size_t>(t->dodacount > 0 ? t->dodacount : 1));
    (void)fixed_layout(t, offs.data(), &varlen3);
    if (t->has_recbyt) {
      IIDX &x = f->ix[n++];
      // 9 or 5 bytes, one more than the 8 or 4 bytes that a position adds to a key with duplicates
      // further down.
      x.ikeylen = huge ? 9 : 5;
      x.ikeydup = 1;
      x.inumseg = 1;
      x.ridxnam = const_cast<char *>(kRecByt);
      x.seg = static_cast<ISEG *>(_vxdb_alloc(static_cast<int32_t>(sizeof(ISEG)), 1));
      if (!x.seg) goto failed;
      x.seg[0] = ISEG{0, 1, VXSEG_RECBYT};
    }
    if (t->has_rowid) {
      IIDX &x = f->ix[n++];
      x.ikeylen = 8;
      x.inumseg = 1;
      x.ridxnam = const_cast<char *>(kRowId);
      x.seg = static_cast<ISEG *>(_vxdb_alloc(static_cast<int32_t>(sizeof(ISEG)), 1));
      if (!x.seg) goto failed;
      if (t->create_mode & VXCREATE_FLEXREC)
        x.seg[0] = ISEG{static_cast<COUNT>(t->rowid_fld), 8, VXSEG_SCHSRL};
      else
        x.seg[0] = ISEG{static_cast<COUNT>(offs[static_cast<size_t>(t->rowid_fld)]), 8, VXSEG_SRLSEG};
    }
    for (int32_t i = 0; i < nix; i++) {
      pVXDBINDEX ix = index_at(t, i);
      IIDX &x = f->ix[n++];
      int32_t nseg = _vxdbListCount(ix->segments);
      x.ikeytyp = static_cast<COUNT>(ix->key_type);
      // Four cases: duplicates give 1, or 3 with a distinct count; unique keys give 0, or 4 with a
      // distinct count.
      x.ikeydup = static_cast<COUNT>(ix->allow_duplicates ? (ix->distinct_count ? 3 : 1)
                                                         : (ix->distinct_count ? 4 : 0));
      x.inulkey = static_cast<COUNT>(ix->nullflag);
      x.iempchr = static_cast<COUNT>(ix->emptchar);
      x.inumseg = static_cast<COUNT>(nseg);
      x.ridxnam = ix->ridxnam;
      x.aidxnam = ix->aidxnam;
      x.altseq = ix->altseq;
      x.pvbyte = ix->pvbyte;
      x.seg = static_cast<ISEG *>(_vxdb_alloc(static_cast<int32_t>(sizeof(ISEG)), nseg > 0 ? nseg : 1));
      if (!x.seg) goto failed;
      int32_t keylen = 0;
      for (int32_t k = 0; k < nseg; k++) {
        auto *s = static_cast<pVXDBISEG>(_vxdbListItem(ix->segments, k));
        VXDBRET r = _vxdbFillIseg(t, s, &x.seg[k]);
        // A negative offset can also arrive from a segment without a field, whose raw values are
        // not checked by _vxdbFillIseg. It is refused here, before it reaches the file definition.
        if (r == VXDBRET_OK && x.seg[k].soffset < 0) r = VXDBRET_NOSUCHFIELD;
        if (r != VXDBRET_OK) {
          err = r;
          goto failed;
        }
        keylen += x.seg[k].slength;
      }
      // Keys that may repeat are told apart by the record's position, which is part of the key
      // length. One 4-byte segment gives a key of 8 bytes, or 12 in a huge file.
      if (ix->allow_duplicates) keylen += huge ? 8 : 4;
      x.ikeylen = static_cast<COUNT>(keylen);
    }
  }
  f->pfilnam = _vxdbIfilName(t);
  if (!f->pfilnam) goto failed;
  return 1;
failed:
  _vxdbIfilFree(t);
  (void)vxdbSetError(t, err);
  return 0;
}

// A table whose path ends in "host!": when the create found no open host
// (413), the host is opened shared, or made when it does not exist, and
// the files are made again inside it. The host is closed again after.
static VXDBRET create_in_host(pVXDBTABLE t) {
  const char *path = t->path;
  size_t n = std::strlen(path);
  // A path that names no host leaves the first create's 413 as the result. A lone "!" counts as
  // none, since no name would remain before it.
  if (n < 2 || path[n - 1] != '!') return 413;
  // The host's name before the "!": an extension from the last "." when
  // that comes after the last "/", the directory before that "/".
  std::string host(path, n - 1), dir, name, ext;
  // Searching for both characters at once keeps a dot in a directory from being taken for an
  // extension. "data/app.dat!" splits into "data", "app" and ".dat", whereas "a.b/app!" gives
  // directory "a.b", name "app" and no extension.
  size_t cut = host.find_last_of("./");
  if (cut != std::string::npos && host[cut] == '.') {
    ext = host.substr(cut);
    host.resize(cut);
    cut = host.rfind('/');
  }
  if (cut == std::string::npos) {
    name = host;
  } else {
    dir = host.substr(0, cut);
    name = host.substr(cut + 1);
  }
  pVXDBSUPER sup = _vxdbSuperAlloc(t);
  if (!sup) return VXDBRET_NOMEMORY;
  sup->filmod = t->create_mode;
  sup->dict_tranmode = VXBEGIN_NONE;
  VXDBRET r = _vxdbSuperSetName(sup, dir.c_str(), name.c_str(), ext.c_str());
  if (r == VXDBRET_OK) {
    r = _vxdbSuperOpen(sup, 0);
    // 12 means that the host does not exist, so it is made. A 413 from opening the host becomes
    // 414, which sets it apart from the 413 that led here.
    if (r == 12)
      r = _vxdbSuperCreate(sup);
    else if (r == 413)
      r = 414;
  }
  if (r == VXDBRET_OK) r = _vxdbCREIFILX(t);
  (void)_vxdbSuperFree(sup);
  return r;
}

// The files of the table fName in fPath deleted: opened exclusively by
// the data file's name (repairing a corrupt one when the table is opened
// so), then deleted with their indexes.
VXDBRET _vxdbUnlinkTable(pVXDBTABLE t, const char *fName, const char *fPath, const char *fExt,
                         const char *password) {
  // The extension must not be null, which is why enter_in_database passes a blank when the table
  // has none. A null path or password is taken as empty.
  if (!t || !fName || !fExt) return VXDBRET_INVARG;
  char *file = _vxdb_MakeFilePath(fPath ? fPath : "", fName, _vxdbGetPathSeparator(t->pSession));
  if (!file) return VXDBRET_NOMEMORY;
  int32_t datno = -1;
  int32_t mode = (t->open_mode & VXOPEN_CORRUPT) ? 16386 : 2;
  VXDBRET r = _vxdbOPNRFILX(t, file, mode, password ? password : "", fExt, &datno, -1);
  _vxdb_free(file);
  // The delete works on the file number filled in by the open, so it runs only after an open that
  // succeeded; otherwise the open's error is returned.
  if (!r) r = _vxdbDELRFIL(datno);
  return r;
}

// A new table entered in its database's dictionary under the names the
// create gave it: the file name with its extension (and the mirror's), the
// path with the mirror path. The files go again when the entry fails.
static VXDBRET enter_in_database(pVXDBTABLE t, pVXDBDATABASE db) {
  // An extension that is empty or made of blanks only counts as none and is not appended to the
  // file name.
  const char *ext = t->fext && std::strspn(t->fext, " ") != std::strlen(t->fext) ? t->fext : "";
  std::string file = std::string(t->physical_name) + ext;
  if (t->mirror_name) file += std::string("|") + t->mirror_name + ext;
  std::string path = t->path ? t->path : "";
  if (t->mirror_path && *t->mirror_path) path += std::string("|") + t->mirror_path;
  // The hint is changed for this one call, because the names already carry their extension. It is
  // put back before the result is looked at, so a failed entry does not leave it changed.
  EXT_INFO hint = db->ext_hint;
  db->ext_hint = EXT_PRESENT_P;
  VXDBRET r = vxdbAddTableXtd(t, t->logical_name, file.c_str(), path.c_str());
  db->ext_hint = hint;
  if (!r) return VXDBRET_OK;
  VXDBRET d = _vxdbUnlinkTable(t, t->physical_name, t->path, t->fext ? t->fext : " ", t->password);
  // 12 from the delete means the files are already gone, which is what was wanted, so the
  // dictionary's error is reported. Any other delete error takes precedence over it.
  return d != VXDBRET_OK && d != 12 ? d : r;
}

// The handle back at its initial values after a create: the definitions
// live in the files now.
static void reset_after_create(pVXDBTABLE t) {
  _vxdbIfilFree(t);
  _vxdbFreeDoda(t);
  t->schemaptr = static_cast<ConvMap *>(_vxdb_free(t->schemaptr));
  t->schema_size = 0;
  (void)_vxdbCleanupTableHandle(t);
  t->mirror_name = static_cast<char *>(_vxdb_free(t->mirror_name));
  t->mirror_path = static_cast<char *>(_vxdb_free(t->mirror_path));
  t->owner = static_cast<char *>(_vxdb_free(t->owner));
}

// Checks the request, sets names and modes on the handle, builds schema and file definition from
// them, has the files made and enters the table in its database, if it has one. After a normal
// create the handle is reset and must be opened before use.
VX_API VXDBRET vxdbCreateTable(VXHANDLE Handle, const char *TableName, VXCREATE_MODE CreateMode) {
  auto *t = static_cast<pVXDBTABLE>(_vxdbSelectHandle(Handle, VXDB_TABLE_HANDLE));
  if (!t) return VXDBRET_NOTTABLE;
  t->state = VXSTATE_CREATETABLE;
  // Each refusal from here on leaves through this, so the create state is cleared and the error
  // recorded on the handle.
  auto fail = [&](VXDBRET r) {
    t->state = VXSTATE_NONE;
    (void)vxdbSetError(t, r);
    return r;
  };
  if (!TableName) return fail(VXDBRET_NULARG);
  if (t->is_active) return fail(VXDBRET_ISACTIVE);
  for (int32_t i = 0; i < _vxdbListCount(t->indices); i++)
    if (_vxdbListCount(index_at(t, i)->segments) < 1) return fail(VXDBRET_NOSEGMENT);
  if (t->pDatabase) {
    // A name the database already knows is not made again.
    std::string known(TableName, std::strcspn(TableName, "|"));
    DICTDATA e;
    if (_vxdbDictFindTable(t->pDatabase, known.c_str(), &e) == VXDBRET_OK) return fail(VXDBRET_TABLEEXIST);
  }
  int32_t mode = CreateMode;
  if (t->create_mode & VXCREATE_PARTAUTO) mode |= VXCREATE_PARTAUTO;
  // The name up to a "|"; the rest names the mirror.
  char *name = dup_text(TableName);
  if (!name) return fail(VXDBRET_NOMEMORY);
  char *bar = std::strchr(name, '|');
  const char *mirror = nullptr;
  if (bar) {
    *bar = 0;
    mirror = bar + 1;
  }
  char *logical = dup_text(name), *physical = dup_text(name);
  // "orders|copy" gives the mirror name "copy". Plain "orders" is mirrored under its own name when
  // a mirror path is set, and has no mirror name otherwise.
  char *mname = mirror ? dup_text(mirror) : (t->mirror_path && *t->mirror_path) ? dup_text(name) : nullptr;
  if (!logical || !physical || ((mirror || (t->mirror_path && *t->mirror_path)) && !mname)) {
    _vxdb_free(logical);
    _vxdb_free(physical);
    _vxdb_free(mname);
    _vxdb_free(name);
    return fail(VXDBRET_NOMEMORY);
  }
  _vxdb_free(name);
  // The old names are released only once all copies exist, so running out of memory leaves the
  // handle's names as they were, and TableName may itself point at one of them.
  _vxdb_free(t->logical_name);
  _vxdb_free(t->physical_name);
  _vxdb_free(t->mirror_name);
  t->logical_name = logical;
  t->physical_name = physical;
  t->mirror_name = mname;
  t->open_mode = VXOPEN_EXCLUSIVE | VXOPEN_PERMANENT;
  // Full-text indexes need the row id, so their presence overrides a request to leave it out. This
  // has to precede has_rowid, which decides on the hidden field and the hidden index.
  if (_vxdbListCount(t->FTIs) > 0) mode &= ~VXCREATE_NOROWID;
  t->create_mode = mode;
  t->has_recbyt = !(mode & VXCREATE_NORECBYT);
  t->has_rowid = !(mode & VXCREATE_NOROWID);
  if (!_vxdbAllocDoda(t, 1)) return fail(VXDBRET_NOMEMORY);
  if (!_vxdbIfilAlloc(t)) {
    // Read first, because it holds the actual cause, for instance a segment that names no field;
    // out of memory is only the fallback.
    VXDBRET r = vxdbGetError(t);
    _vxdbFreeDoda(t);
    return fail(r ? r : VXDBRET_NOMEMORY);
  }
  VXDBRET r = _vxdbCREIFILX(t);
  if (r == 413 && t->path && *t->path) r = create_in_host(t);
  if (r != VXDBRET_OK) {
    _vxdbIfilFree(t);
    _vxdbFreeDoda(t);
    return fail(r);
  }
  // With this mode the create stops here: no dictionary entry is made even when the table belongs
  // to a database, and the handle keeps its schema, file definition and names.
  if (mode & VXCREATE_NOCLSADD) {
    t->state = VXSTATE_NONE;
    return VXDBRET_OK;
  }
  if (t->pDatabase && (r = enter_in_database(t, static_cast<pVXDBDATABASE>(t->pDatabase))) != VXDBRET_OK) {
    _vxdbIfilFree(t);
    _vxdbFreeDoda(t);
    return fail(r);
  }
  reset_after_create(t);
  t->state = VXSTATE_NONE;
  return VXDBRET_OK;
}
