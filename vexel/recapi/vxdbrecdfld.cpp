// Untyped field data of a record (null test, lengths, offset, address,
// clearing, field numbers by name), the record count of a table and the
// field-mask order.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "internal/vxlocal.h"
#include "vexel/recapi/vxdbhndl.h"

namespace {

VXDBRET fail(VXHANDLE h, VXDBRET code) {
  if (code) (void)vxdbSetError(h, code);
  return code;
}

// The record with its descriptors built, or null.
pVXDBRECORD built(VXHANDLE Handle) {
  // Gives null for a handle without a record, a record without a table, an inactive table or a
  // failed descriptor setup, and records no error itself. The query functions turn that null into
  // 0, -1 or a null pointer, so their callers cannot tell it from a real 0.
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r || !r->pTable || !r->pTable->is_active) return nullptr;
  return _vxdbInitRecord(r) == VXDBRET_OK ? r : nullptr;
}

}  // namespace

extern "C" {

// The null bit decides for a stored field. A virtual field, or a record without null-flag data, is
// asked through its ISNULL callback instead; no callback, or one that fails, counts as not null.
VX_API int32_t vxdbIsNullField(VXHANDLE Handle, int32_t field) {
  pVXDBRECORD r = built(Handle);
  if (!r) return 0;
  pVXDBDATA d = _vxdbGetData(r, field);
  bool is_virtual = d && d->field && d->field->virt_info;
  if (r->pNullFlag && r->pNullFlag->fdata && !is_virtual && field >= 0) {
    // One bit per field, eight to a byte: field 10 needs byte 1, so flen must be at least 2. A
    // number past the flag bytes is answered as not null before any byte is read.
    if (field / 8 >= r->pNullFlag->flen) return 0;
    return _vxdbTestBit(r->pNullFlag->fdata, field) ? 1 : 0;
  }
  if (!d || !d->field) return 0;
  if (vxdbFldCallbackFunc f = d->field->callback[VXDB_FIELD_ISNULL]) {
    int32_t answer = 0;
    if (f(d, &answer, nullptr, t_bool) != VXDBRET_OK) return 0;
    return answer ? 1 : 0;
  }
  return 0;
}

VX_API int32_t vxdbGetFieldDataLength(VXHANDLE Handle, int32_t field) {
  pVXDBRECORD r = built(Handle);
  pVXDBDATA d = r ? _vxdbGetData(r, field) : nullptr;
  if (!d) return 0;
  // This callback gets the field data d, while GET_LENGTH in vxdbGetFieldSize gets the field
  // definition d->field, so the first argument must match the callback kind.
  if (d->field && d->field->callback[VXDB_FIELD_DATA_LEN]) {
    int32_t n = 0;
    if (d->field->callback[VXDB_FIELD_DATA_LEN](d, &n, nullptr, t_signed) != VXDBRET_OK) return 0;
    return n;
  }
  return d->fsize;
}

// Answers from flen, where vxdbGetFieldDataLength answers from fsize. A failing callback gives 0
// and does not fall back to the stored length.
VX_API int32_t vxdbGetFieldSize(VXHANDLE Handle, int32_t field) {
  pVXDBRECORD r = built(Handle);
  pVXDBDATA d = r ? _vxdbGetData(r, field) : nullptr;
  if (!d) return 0;
  if (d->field && d->field->callback[VXDB_FIELD_GET_LENGTH]) {
    int32_t n = 0;
    if (d->field->callback[VXDB_FIELD_GET_LENGTH](d->field, &n, nullptr, t_signed) != VXDBRET_OK) return 0;
    return n;
  }
  return d->flen;
}

VX_API int32_t vxdbGetFieldOffset(VXHANDLE Handle, int32_t field) {
  pVXDBRECORD r = built(Handle);
  // The offset is the distance from recbuf to faddr, so both must point into the same buffer; the
  // buffer call therefore comes before the descriptor is fetched. A field at the very start gives
  // 0, the same answer as a failure.
  if (!r || _vxdbFixRecordBuffer(r, 1) != VXDBRET_OK) return 0;
  pVXDBDATA d = _vxdbGetData(r, field);
  if (!d || !d->faddr) return 0;
  return static_cast<int32_t>(d->faddr - r->recbuf);
}

VX_API void *vxdbGetFieldAddress(VXHANDLE Handle, int32_t field) {
  pVXDBRECORD r = built(Handle);
  pVXDBDATA d = r ? _vxdbGetData(r, field) : nullptr;
  return d ? d->fdata : nullptr;
}

VX_API void *vxdbGetFieldData(VXHANDLE Handle, int32_t field) {
  pVXDBRECORD r = built(Handle);
  return r ? _vxdbGetData(r, field) : nullptr;
}

VX_API int32_t vxdbIsVariableField(VXHANDLE Handle, int32_t field) {
  pVXDBRECORD r = built(Handle);
  if (!r) return 0;
  // The bit of value 4 is masked out first: an isvarlen of 4 is treated like 0, while 5 still
  // passes because the bit of value 1 remains.
  if ((r->pTable->isvarlen & ~4) == 0) return 0;
  // The caller's numbers leave out the hidden fields while vrlen_fld counts them, so the number is
  // shifted by those present. With two present and vrlen_fld 6, field 4 becomes 6 and is variable;
  // field 3 becomes 5 and is not.
  int32_t hidden = (r->pRowid != nullptr) + (r->pNullFlag != nullptr) + (r->pDelFlag != nullptr);
  return field + hidden >= r->vrlen_fld;
}

VX_API int32_t vxdbGetFieldNumberByName(VXHANDLE Handle, const char *name) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) {
    (void)fail(Handle, VXDBRET_NOTRECORD);
    return -1;
  }
  if (!name) {
    (void)fail(r, VXDBRET_NULARG);
    return -1;
  }
  if (!built(r)) return -1;
  // Names are compared without regard to case and the first match wins. The result is the number
  // kept in the descriptor, not the loop index; an unknown name gives -1 with no error recorded
  // here.
  for (int32_t i = 0; i < r->fields_count; i++) {
    pVXDBDATA d = &r->fields[i];
    if (d->field && d->field->name && strcasecmp(d->field->name, name) == 0) return d->number;
  }
  return -1;
}

// Makes the checks of built() one by one so that each failure records its own code. The field is
// then emptied by its CLEAR callback or by its type, and marked null last.
VX_API VXDBRET vxdbClearField(VXHANDLE Handle, int32_t field) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return fail(Handle, VXDBRET_NOTRECORD);
  pVXDBTABLE t = r->pTable;
  if (!t) return fail(r, VXDBRET_NOTTABLE);
  if (!t->is_active) return fail(r, VXDBRET_NOTACTIVE);
  VXDBRET e = _vxdbInitRecord(r);
  if (e) return fail(r, e);
  pVXDBDATA d = _vxdbGetData(r, field);
  if (!d) return fail(r, VXDBRET_NOTFIELD);
  if (d->field && d->field->callback[VXDB_FIELD_CLEAR]) {
    if ((e = d->field->callback[VXDB_FIELD_CLEAR](d, nullptr, nullptr, t_invalid))) return fail(r, e);
  } else if (!(d->field && d->field->virt_info)) {
    switch (d->ftype) {
      case 8: case 16: case 24: case 33: case 41: case 51: case 59: case 67: case 75: case 83: case 91:
      case 103: case 119: case 124: case 143: case 231: case 239: case 257: case 258: case 128: case 152:
      case 160: case 168:
        if (d->fdata && d->fsize > 0) std::memset(d->fdata, 0, static_cast<size_t>(d->fsize));
        break;
      case 105: {
        VXNUMBER z;
        vxdbNumberZero(&z);
        if ((e = vxdbSetFieldAsNumber(r, field, &z))) return e;
        break;
      }
      case 144:
        if (d->fdata && d->fsize > 0) std::memset(d->fdata, 0, static_cast<size_t>(d->fsize));
        // The zero bytes come first. On a table with a pad character and no null flag, an empty
        // string is then written so that the field holds padding; with a null flag the zeros stay
        // and the null bit tells that the field is empty.
        if (!r->pNullFlag && t->padchar && (e = _vxdbSetFixStringField(d, "", 0, t->padchar, t->dlmchar, 1)))
          return fail(r, e);
        break;
      case 146: case 154: case 162: case 170: case 259:
        if ((e = d->ftype == 259 ? vxdbSetFieldAsJSON(r, field, "") : vxdbSetFieldAsString(r, field, "")))
          return e;
        break;
      default: return fail(r, VXDBRET_INTERNAL);
    }
  }
  if (!r->is_new) r->has_changed = 1;
  // Must stay after the switch, because the number, string and JSON setters called there clear
  // this same bit on success. The byte test keeps the write inside the flag data: bitnum 16 needs
  // an flen of 3.
  if (r->pNullFlag && r->pNullFlag->fdata && d->bitnum >= 0 && d->bitnum / 8 < r->pNullFlag->flen)
    _vxdbSetBit(r->pNullFlag->fdata, d->bitnum);
  return VXDBRET_OK;
}

// Prefers counting index entries to counting records. The variable step remembers how the index
// was chosen: 1 for recbytidx or rowididx, 2 for an index without duplicates, 3 for the second
// search. When VTableType is set, only step 3 returns VXDBRET_OK; steps 1 and 2 fill the count but
// return VXDBRET_ISVTABLE.
VX_API VXDBRET vxdbGetRecordCount(VXHANDLE Handle, VXUBIGINT *count) {
  pVXDBRECORD r = _vxdbRecordOf(Handle);
  if (!r) return fail(Handle, VXDBRET_NOTRECORD);
  if (!count) return fail(r, VXDBRET_NULARG);
  pVXDBTABLE t = r->pTable;
  if (!t || !t->is_active) return fail(r, VXDBRET_NOTACTIVE);
  VXDBRET e = _vxdbRecordContext(r);
  if (e) return e;
  bool vtable = t->VTableType != VTABLE_UNDEFINED;
  int64_t n = 0;
  pVXDBINDEX pick = t->recbytidx ? t->recbytidx : t->rowididx;
  int step = pick ? 1 : 0;
  if (!pick) {
    pVXDBINDEX first = nullptr, preferred = nullptr;
    for (int32_t i = 0; i < _vxdbListCount(t->indices); i++) {
      auto *ix = static_cast<pVXDBINDEX>(_vxdbListItem(t->indices, i));
      if (!ix || (ix->flags & 1) || ix->allow_duplicates || ix->is_temporary == 1) continue;
      if (!first) first = ix;
      // Without VXCREATE_PARTAUTO the first usable index ends the loop. With it the loop goes on,
      // looking for an index whose mode has bit 27 set; if none has it, the first usable one is
      // taken.
      if (t->create_mode & VXCREATE_PARTAUTO) {
        int32_t mode = 0;
        if (_vxdbGETFIL(ix->idxno, 33, &mode) == VXDBRET_OK && (mode & (1 << 27))) {
          preferred = ix;
          break;
        }
      } else {
        break;
      }
    }
    pick = preferred ? preferred : first;
    if (pick) step = 2;
  }
  if (!pick) {
    for (int32_t i = 0; i < _vxdbListCount(t->indices); i++) {
      auto *ix = static_cast<pVXDBINDEX>(_vxdbListItem(t->indices, i));
      if (!ix || (ix->flags & 1)) break;
      if (ix->nullflag || (ix->cndxExpr && *ix->cndxExpr)) continue;
      pick = ix;
      step = 3;
      break;
    }
  }
  if (pick) {
    e = _vxdbGetNumberOfIndexEntries(pick->idxno, &n);
    if (e) return fail(r, e);
    *count = static_cast<VXUBIGINT>(n);
    return vtable && step != 3 ? fail(r, VXDBRET_ISVTABLE) : VXDBRET_OK;
  }
  if (vtable) {
    *count = 0;
    return fail(r, VXDBRET_ISVTABLE);
  }
  e = _vxdbGetNumberOfRecords(t->datno, t->isvarlen, &n);
  *count = static_cast<VXUBIGINT>(n);
  return fail(r, e);
}

// Has the signature of a qsort comparator. The values are compared and not subtracted, because a
// 64-bit difference does not fit the int result: 4294967296 minus 0 would be cut to 0 and read as
// equal. Null pointers sort last.
int _vxdbfieldmask_cmp(const void *a, const void *b) {
  auto *x = static_cast<const int64_t *>(a);
  auto *y = static_cast<const int64_t *>(b);
  if (!x && !y) return 0;
  if (!x) return 1;
  if (!y) return -1;
  return *x < *y ? -1 : *x > *y ? 1 : 0;
}

// The result is a yes-or-no answer and not an error code: 1 when the field has a GET callback, 0
// otherwise.
VXDBRET _vxdbGetFieldAsWithCallback(VXHANDLE Handle, int32_t field) {
  pVXDBRECORD r = built(Handle);
  pVXDBDATA d = r ? _vxdbGetData(r, field) : nullptr;
  return d && d->field && d->field->callback[VXDB_FIELD_GET] ? 1 : 0;
}

void *_vxdbGetFieldDataVirtInfo(VXHANDLE Handle, int32_t field) {
  pVXDBRECORD r = built(Handle);
  pVXDBDATA d = r ? _vxdbGetData(r, field) : nullptr;
  return d && d->field ? d->field->virt_info : nullptr;
}

// Gives the stored ftype without asking the GET_TYPE callback, so it can differ from the type the
// getters and setters convert by. 0 means no such field or no usable record.
VXDBTYPE _vxdbGetFieldDataType(VXHANDLE Handle, int32_t field) {
  pVXDBRECORD r = built(Handle);
  pVXDBDATA d = r ? _vxdbGetData(r, field) : nullptr;
  return d ? d->ftype : 0;
}

// A dump of every field's value into the debug file.
void _vxdbDEBUGData(VXHANDLE Handle) {
  pVXDBRECORD r = built(Handle);
  if (!r) return;
  if (r->pTable->logical_name && strcasecmp(r->pTable->logical_name, "vxdbdict") == 0) return;
  VXDBDBUG dbg{};
  if (_vxdbStartDebug(&dbg, nullptr) != VXDBRET_OK || !dbg.stream) return;
  FILE *f = dbg.stream;
  std::fprintf(f, "    Record data:\n");
  for (int32_t i = 0; i < r->fields_count; i++) {
    pVXDBDATA d = &r->fields[i];
    const char *name = d->field && d->field->name ? d->field->name : "";
    const char *type = _vxdbFieldTypeName(d->ftype);
    std::fprintf(f, "    Field(%s %s %d) => ", name, type ? type : "", d->flen);
    const unsigned char *p = d->fdata;
    // These readers start from 0 and copy only when there is an address, so a field without data
    // prints as 0. memcpy is used because a field need not be aligned for its type.
    auto i32 = [&] { int32_t v = 0; if (p) std::memcpy(&v, p, 4); return v; };
    auto u32 = [&] { uint32_t v = 0; if (p) std::memcpy(&v, p, 4); return v; };
    auto dbl = [&] { double v = 0; if (p) std::memcpy(&v, p, 8); return v; };
    int32_t y = 0, mo = 0, dd = 0, h = 0, mi = 0, s = 0, ms = 0;
    switch (d->ftype) {
      case 8: std::fprintf(f, "%s", p && *p ? "YES" : "NO"); break;
      case 16: std::fprintf(f, "%d", p ? static_cast<int8_t>(*p) : 0); break;
      case 24: std::fprintf(f, "%u", p ? *p : 0u); break;
      case 33: { int16_t v = 0; if (p) std::memcpy(&v, p, 2); std::fprintf(f, "%d", v); break; }
      case 41: { uint16_t v = 0; if (p) std::memcpy(&v, p, 2); std::fprintf(f, "%u", v); break; }
      case 51: std::fprintf(f, "%d", i32()); break;
      case 59: std::fprintf(f, "%u", u32()); break;
      case 67: { char b[64] = ""; (void)vxdbMoneyToString(i32(), b, sizeof b); std::fprintf(f, "%s", b); break; }
      case 75: (void)vxdbDateUnpack(u32(), &y, &mo, &dd); std::fprintf(f, "%4d %02d %02d", y, mo, dd); break;
      case 83: (void)vxdbTimeUnpack(u32(), &h, &mi, &s); std::fprintf(f, "%02d %02d %02d", h, mi, s); break;
      case 258:
        (void)vxdbTimeUnpackMsec(u32(), &h, &mi, &s, &ms);
        std::fprintf(f, "%02d %02d %02d %03d", h, mi, s, ms);
        break;
      case 91: { float v = 0; if (p) std::memcpy(&v, p, 4); std::fprintf(f, "%f", v); break; }
      case 103: std::fprintf(f, "%f", dbl()); break;
      case 119: std::fprintf(f, "<no value yet>"); break;
      case 124:
        (void)vxdbDateTimeUnpack(dbl(), &y, &mo, &dd, &h, &mi, &s);
        std::fprintf(f, "%04d %02d %02d %02d %02d %02d", y, mo, dd, h, mi, s);
        break;
      case 257:
        (void)vxdbDateTimeUnpackMsec(dbl(), &y, &mo, &dd, &h, &mi, &s, &ms);
        std::fprintf(f, "%04d %02d %02d %02d %02d %02d %03d", y, mo, dd, h, mi, s, ms);
        break;
      case 128: case 144: case 146: case 152: case 154: case 160: case 162: case 168: case 170: case 259:
        // The bytes are written by length, without relying on a terminator. Type 146 drops its
        // last byte, so an fsize of 11 writes 10.
        if (p) std::fwrite(p, 1, static_cast<size_t>(d->ftype == 146 && d->fsize > 0 ? d->fsize - 1 : d->fsize), f);
        break;
      default: std::fprintf(f, "Unknown field type"); break;
    }
    std::fputc('\n', f);
  }
  (void)_vxdbEndDebug(&dbg);
}

}  // extern "C"
