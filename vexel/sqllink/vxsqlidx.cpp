// Indexes of the SQL view: COBOL key segments split at column bounds,
// segment modes for converted columns (or an engine description of the
// COBOL encoding), and indexes added through SQL recorded in the file's
// COBOL file information.
#include <cstring>

#include "internal/vxlocal.h"
#include "vexel/cobfs/vxcbcore.h"
#include "vexel/sqllink/vxsqlint.h"
#include "vexel/vxdbindx.h"
#include "vexel/vxdbtdef.h"

namespace {

using namespace vxsql;

// Used when the product of the two session settings read in OnTableGetIFIL is zero or negative, so
// the segment buffer has room for at least some split segments.
constexpr int32_t kDefaultSegments = 128;
constexpr char kRowId[] = "$ROWID$";

bool is_string_kind(uint16_t k) { return k == Alphanum || k == JustAN; }

}  // namespace

extern "C" {

// Rewrites the file's IFIL in place: an index whose key segments can be cut exactly at column
// bounds gets a new segment list, and the others keep theirs. The new lists live in ti->isegbuf,
// so the IFIL points into that buffer and the buffer has to last as long as the IFIL is in use.
// Along the way it counts duplicate indexes in ti->dupidx and notes the primary one. Virtual table
// hosts return early with nothing changed.
VX_API VXDBRET OnTableGetIFIL(VXHANDLE table) {
  pVXDBTABLE t = table_of(table);
  if (!t) return VXDBRET_NOTTABLE;
  TABLEINFO *ti = tableinfo(t);
  if (!ti) return VXDBRET_CALLBACK_5;
  if (ti->isvtablehost) return VXDBRET_OK;
  IFIL *f = t->ifilptr;
  if (!f) return VXDBRET_CALLBACK_5;
  // The data record length must match the table's idea of it: the minimum length for
  // variable-length records, the full length for fixed ones.
  const int32_t want = t->isvarlen ? ti->minreclen : ti->maxreclen;
  if (f->dreclen != want) return VXDBRET_CALLBACK_2;
  int32_t room = vxdbGetSystemConfig(t, 31) * vxdbGetSystemConfig(t, 47);
  if (room <= 0) room = kDefaultSegments;
  MemFree(t->pSession, ti->isegbuf);
  // The segments, then room for the serial index's name.
  const int32_t bytes = room * static_cast<int32_t>(sizeof(ISEG)) + static_cast<int32_t>(sizeof kRowId);
  auto *buf = static_cast<ISEG *>(MemAlloc(t->pSession, bytes));
  // Stored before the null test, so a failed allocation leaves a null pointer here and not the
  // address that was just freed.
  ti->isegbuf = buf;
  if (!buf) return VXDBRET_NOMEMORY;
  std::memset(buf, 0, static_cast<size_t>(bytes));
  // The name sits right behind the last ISEG slot, which lets index 0 point at it for as long as
  // the segment buffer exists.
  char *rowid_name = reinterpret_cast<char *>(buf + room);
  std::memcpy(rowid_name, kRowId, sizeof kRowId);
  const RESINFO *ri = ti->KOBinfo;
  int32_t first = 0;
  // With a serial index configured, index 0 is that one: the loop below starts at 1, so it is
  // neither split nor counted nor taken as primary.
  if (ri && ri->_srlidx && ri->srlidx) {
    first = 1;
    if (ri->_XDDrechdrmap && ri->XDDrechdrmap && f->dnumidx > 0 && f->ix && (!f->ix[0].ridxnam || !*f->ix[0].ridxnam))
      f->ix[0].ridxnam = rowid_name;
  }
  const DATOBJ *layout = t->dodaptr;
  int32_t used = 0;
  for (int32_t i = first; f->ix && i < f->dnumidx; i++) {
    IIDX &ix = f->ix[i];
    // An index also counts as duplicate when a record header exists and its last segment is a
    // serial one, since only that tail makes its keys unique. A duplicate first index leaves
    // ti->primary as it was.
    const bool dup = ix.ikeydup || (ti->rechdr > 0 && ix.inumseg > 0 && ix.seg && ix.seg[ix.inumseg - 1].segmode == VXSEG_SRLSEG);
    if (dup)
      ti->dupidx++;
    else if (i == first)
      ti->primary = static_cast<int16_t>(i);
    if (ix.inumseg <= 0 || !ix.seg || !layout) continue;
    const int32_t start = used;
    bool whole = true;
    // Walks the columns along each segment. A segment at offset 10 with length 12 over columns
    // 10/4 and 14/8 first yields (10,4), leaving cur 14 and rest 8, then (14,8), leaving rest 0. A
    // column that starts beyond cur or is longer than rest ends the walk with rest above 0, and
    // the index is not split. The walk relies on columns being listed by rising offset.
    for (int32_t s = 0; s < ix.inumseg && whole; s++) {
      int32_t cur = ix.seg[s].soffset, rest = ix.seg[s].slength;
      const COUNT mode = ix.seg[s].segmode;
      for (int32_t e = 0; e < t->dodacount && rest > 0; e++) {
        // In this record layout fadr carries the column's offset in the record, not an address.
        const int32_t off = static_cast<int32_t>(reinterpret_cast<uintptr_t>(layout[e].fadr));
        const int32_t len = layout[e].flen;
        if (off < cur) continue;
        if (off > cur || len > rest) break;
        if (used >= room) {
          whole = false;
          break;
        }
        buf[used++] = ISEG{static_cast<COUNT>(off), static_cast<COUNT>(len), mode};
        cur += len;
        rest -= len;
      }
      if (rest > 0) whole = false;
    }
    if (!whole) {
      // Gives back the slots this index had taken, so the next index writes over its partial
      // pieces.
      used = start;  // this index keeps its COBOL segments
      continue;
    }
    ix.inumseg = static_cast<COUNT>(used - start);
    ix.seg = buf + start;
  }
  // For a record-type table whose filter is a plain equality on a discriminator, picks the first
  // index whose leading segment covers exactly that field and sets the discriminator value as its
  // default key. This runs after the split, so a discriminator that is a column of its own inside
  // a longer key segment can match too.
  if (is_mrt(t) && ti->fltrcount > 0) {
    const FILTERINFO &flt = ti->fltrptr[0];
    if (!flt.keyvalmin && flt.discr_op == tag_eq && flt.discr_value) {
      for (int32_t i = 0; f->ix && i < f->dnumidx; i++) {
        const IIDX &ix = f->ix[i];
        if (ix.inumseg > 0 && ix.seg && ix.seg[0].soffset == flt.discr_off && ix.seg[0].slength == flt.discr_size) {
          if (vxdbSetMRTTableDefaultIndex(t, i, flt.discr_value, flt.discr_size, nullptr, 0, MRT_IDX_SET) != VXDBRET_OK)
            return VXDBRET_CALLBACK_14;
          break;
        }
      }
    }
  }
  return VXDBRET_OK;
}

// Accepts only the adding of indexes, and acts only when alter_time is 2; 0 and 1 are accepted
// without work. Each new index is described in the next key slots of the RESINFO, which is then
// saved to the file.
VX_API VXDBRET OnAlterTable(VXHANDLE table) {
  pVXDBTABLE t = table_of(table);
  if (!t) return VXDBRET_NOTTABLE;
  if (is_mrt(t) || _vxdbListCount(t->vfields) > 0) return VXDBRET_NOTSUPPORTED;
  if (t->alter_time == 0 || t->alter_time == 1) return VXDBRET_OK;
  TABLEINFO *ti = tableinfo(t);
  if (!ti) return VXDBRET_CALLBACK_5;
  if (t->alter_time != 2) return VXDBRET_OK;
  // Bit 2 is ignored in the decision: 6 becomes 4 and goes on to the index loop, 130 becomes 128
  // and is accepted with nothing to do, and 1 is refused.
  const int32_t action = t->alter_action & ~2;
  if (!(action & 4)) return action == 128 ? VXDBRET_OK : VXDBRET_NOTSUPPORTED;
  RESINFO *ri = ti->KOBinfo;
  if (!ri) return VXDBRET_CALLBACK_5;
  int32_t added = 0;
  for (int32_t i = 0; i < _vxdbListCount(t->indices); i++) {
    auto *x = static_cast<pVXDBINDEX>(_vxdbListItem(t->indices, i));
    if (!x) return VXDBRET_CALLBACK_4;
    if (x->flags & 2) return VXDBRET_NOTSUPPORTED;
    if (!(x->flags & 1)) continue;
    // New keys go behind the existing ones. nkeys is raised only after the loop, so an early error
    // return leaves the recorded number of keys unchanged.
    const int32_t slot = ri->nkeys + added;
    if (slot >= RESINFO_MAXKEYS) return VXDBRET_TOOBIG;
    RESKEY &k = ri->key[slot];
    std::memset(&k, 0, sizeof k);
    k._dup = 1;
    if (x->allow_duplicates) {
      k.dup = 3;
      ti->dupidx++;
    }
    int32_t n = 0;
    for (int32_t s = 0; s < _vxdbListCount(x->segments) && n < RESINFO_MAXSEGS; s++) {
      auto *g = static_cast<pVXDBISEG>(_vxdbListItem(x->segments, s));
      if (!g || (g->flags & 2)) continue;
      k.seg[n]._type = 1;
      k.seg[n]._mode = 1;
      k.seg[n].type = 0;
      k.seg[n].mode = 0;
      n++;
    }
    // Taken before a row-id or serial segment is added below, so the recorded count does not
    // include that segment.
    k.nsegs = static_cast<uint16_t>(_vxdbListCount(x->segments));
    if (x->allow_duplicates && ri->_dupscanwa && ri->dupscanwa) {
      if (ti->rechdr <= 0) return VXDBRET_CALLBACK_16;
      // dupidx already includes the index being added, so a value of 1 means that no other
      // duplicate index exists. Then a serial index is required.
      if (!(ri->_srlidx && ri->srlidx) && ti->dupidx <= 1) return VXDBRET_CALLBACK_16;
      if (t->has_rowid) {
        if (!vxdbAddRowIdSegment(x)) return vxdbGetError(t);
      } else if (t->has_delfield && t->dodacount > 0 && t->dodaptr && t->dodaptr[0].fsymb &&
                 !std::strcmp(t->dodaptr[0].fsymb, "$DELFLD$")) {
        const int32_t size = ri->_srlsegsiz && ri->srlsegsiz ? ri->srlsegsiz : 4;
        if (!vxdbAddSegmentEx(x, t->dodaptr[0].flen, size, static_cast<VXSEG_MODE>(VXSEG_SRLSEG)))
          return vxdbGetError(t);
      } else {
        return VXDBRET_INTERNAL;
      }
      // The added segment makes the keys unique, so the duplicate flag goes, and the key length
      // drops by 8 bytes when create_mode has bit 256 and by 4 otherwise.
      x->allow_duplicates = 0;
      x->key_length -= (t->create_mode & 256) ? 8 : 4;
    }
    added++;
  }
  ri->nkeys = static_cast<uint16_t>(ri->nkeys + added);
  VX_ERROR err{};
  int32_t rc = vxcbSaveInfo(t->datno, ri, nullptr, &err, SAVEINFO_ADD_KEYS);
  // The bit is cleared only once the key information is saved; after a failed save the action
  // stays as it was.
  if (rc == 0) t->alter_action &= ~2;
  return rc;
}

// Replaces the segment mode in place, judged by the field's index type and COBOL type. The
// descending flag is taken off first and put back at the end, so the switches compare bare modes.
// On every error return, and for a table in state 1, the caller's mode is left untouched.
VX_API VXDBRET OnFieldFixSegMode(VXHANDLE field, void *segmode, int32_t *size, VXDB_FIELD_METATYPE rtype) {
  (void)size, (void)rtype;
  auto *f = kind_of(field) == VXDB_FIELD_HANDLE ? static_cast<pVXDBFIELD>(field) : nullptr;
  if (!f || !segmode) return VXDBRET_NULARG;
  TABLEINFO *ti = tableinfo(f->pTable);
  if (ti && ti->state == 1) return VXDBRET_OK;
  FIELDINFO *fi = fieldinfo(f);
  if (!fi) return VXDBRET_CALLBACK_5;
  if (fi->idx_type == 'D' || fi->idx_type == 0 || fi->null_indicator) return VXDBRET_CALLBACK_12;
  if (fi->dbtype == 3) return VXDBRET_CALLBACK_12;
  if (fi->dbtype == 4 || fi->dbtype == 5) return VXDBRET_CALLBACK_5;
  int32_t mode;
  std::memcpy(&mode, segmode, 4);
  const int32_t desc = mode & VXSEG_DESCENDING;
  mode &= ~VXSEG_DESCENDING;
  const uint16_t k = fi->type;
  // Index type 'B' compares plain bytes: string fields trade the two case-folding modes for their
  // regular counterparts and keep other modes, while all other fields get VXSEG_REGSEG.
  if (fi->idx_type == 'B') {
    if (is_string_kind(k)) {
      if (mode == VXSEG_SCHSEG) mode = VXSEG_REGSEG;
      else if (mode == VXSEG_USCHSEG) mode = VXSEG_UREGSEG;
    } else {
      mode = VXSEG_REGSEG;
    }
  } else {
    switch (k) {
      case NumSignSep: case NumSigned: case NumSepLead: case NumLeading: case SignedComp2: case SignedComp3:
      case BT_Date: case BT_Time:
        mode = VXSEG_GNXSEG;
        break;
      case BinarySigned:
        if (fi->size > 8) return VXDBRET_CALLBACK_5;
        mode = VXSEG_GNXSEG;
        break;
      case NativeSigned:
        if (fi->size > 8) return VXDBRET_CALLBACK_5;
        mode = VXSEG_SGNSEG;
        break;
      case NativeUnsigned:
        if (fi->size > 8) return VXDBRET_CALLBACK_5;
        mode = VXSEG_INTSEG;
        break;
      case Float:
        if (fi->size != 4 && fi->size != 8) return VXDBRET_CALLBACK_5;
        mode = VXSEG_FLTSEG;
        break;
      case Alphanum: return fi->strenc == 1 ? VXDBRET_CALLBACK_5 : VXDBRET_CALLBACK_12;
      default: return VXDBRET_CALLBACK_5;
    }
  }
  mode |= desc;
  std::memcpy(segmode, &mode, 4);
  return VXDBRET_OK;
}

// Describes the COBOL encoding to the engine. It accepts the same nine types that
// OnFieldFixSegMode turns into VXSEG_GNXSEG, so a type added to one switch needs an entry in the
// other. Fields left at zero by the initializer count as values too: NumSigned relies on kseg_comp
// 0, and the display numbers on kseg_styp 0.
VX_API VXDBRET OnFieldSetExtSegMode(VXHANDLE field, void *segment, int32_t *size, VXDB_FIELD_METATYPE rtype) {
  (void)size, (void)rtype;
  auto *f = kind_of(field) == VXDB_FIELD_HANDLE ? static_cast<pVXDBFIELD>(field) : nullptr;
  if (!f || !segment) return VXDBRET_NULARG;
  FIELDINFO *fi = fieldinfo(f);
  if (!fi || fi->dbtype != 0) return VXDBRET_CALLBACK_5;
  keysegdef k{};
  k.kseg_ssiz = fi->size;
  k.kseg_type = 2;
  const unsigned char sign = sign_of(fi, tableinfo(f->pTable));
  switch (fi->type) {
    case NumSignSep: k.kseg_comp = 1, k.kseg_rsv1 = sign; break;
    case NumSigned: k.kseg_rsv1 = sign; break;
    case NumSepLead: k.kseg_comp = 2, k.kseg_rsv1 = sign; break;
    case NumLeading: k.kseg_comp = 3, k.kseg_rsv1 = sign; break;
    case SignedComp2: k.kseg_styp = 1; break;
    case SignedComp3: k.kseg_styp = 2; break;
    case BinarySigned: k.kseg_styp = 3; break;
    case BT_Date: k.kseg_styp = 4; break;
    case BT_Time: k.kseg_styp = 5; break;
    default: return VXDBRET_CALLBACK_5;
  }
  return vxdbSetSegmentKSeg(segment, &k);
}

}  // extern "C"
