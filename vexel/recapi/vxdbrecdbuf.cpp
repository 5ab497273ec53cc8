// Record buffers and field descriptors: the descriptors built from the
// table's record schema, the field addresses derived from a buffer, the
// variable part packed again after values grew or shrank, the buffer
// grown for a longer record, and the checks before a typed get or set.
//
// Buffer layout: the fixed part (schema addresses, declared lengths) runs
// to fixrec_len; the variable part follows from the first variable field
// with its fields packed without gaps: a VX_STRING is its value and the
// schema's field delimiter, the prefixed types a 1-, 2- or 4-byte length
// (machine order) and exactly that many bytes.
#include <strings.h>

#include <cstring>

#include "internal/vxlocal.h"
#include "vexel/recapi/vxdbhndl.h"

namespace {

// The first four have a fixed counterpart in fixed_counterpart; 259 has none, so _vxdbInitRecord
// rejects it in the fixed part.
bool is_var_type(VXDBTYPE t) { return t == 146 || t == 154 || t == 162 || t == 170 || t == 259; }

// The fixed counterpart a variable type takes in the fixed part.
VXDBTYPE fixed_counterpart(VXDBTYPE t) {
  switch (t) {
    case 146: return 144;
    case 154: return 152;
    case 162: return 160;
    case 170: return 168;
    default: return t;
  }
}

// Width of the length prefix of the prefixed types, 0 for the others.
int32_t prefix_of(VXDBTYPE t) {
  // Type 146 gets 0 because its end is marked by the field delimiter, and 144 gets 0 because it
  // fills its declared length.
  switch (t) {
    case 152: case 154: return 1;
    case 160: case 162: return 2;
    case 168: case 170: case 259: return 4;
    default: return 0;
  }
}

// Types that take exactly flen bytes and carry no prefix. Types 152, 160 and 168 also take flen
// bytes but are left out because their value starts behind a prefix; _vxdbUpdateRecord tests for
// them separately.
bool is_fixed_size(VXDBTYPE t) {
  switch (t) {
    case 8: case 16: case 24: case 33: case 41: case 51: case 59: case 67: case 75: case 83:
    case 91: case 103: case 105: case 119: case 124: case 128: case 143: case 231: case 239:
    case 257: case 258: case 144:
      return true;
    default: return false;
  }
}

// Bytes to reserve for a variable-part field when the first buffer is sized. A declared length of
// 0 counts as 4, and the result is never smaller than the prefix or the lone delimiter: type 162
// with flen 1 reserves 2, type 259 with flen 3 reserves 4.
int32_t min_size(VXDBTYPE t, int32_t flen) {
  int32_t n = flen == 0 ? 4 : flen;
  switch (t) {
    case 144: case 146: case 152: case 154: return n < 1 ? 1 : n;
    case 160: case 162: return n < 2 ? 2 : n;
    case 168: case 170: case 259: return n < 4 ? 4 : n;
    default: return n;
  }
}

// The prefix can sit at any byte position because the fields are packed without padding, so it is
// copied out with memcpy instead of being read through a cast pointer.
uint32_t read_prefix(const unsigned char *p, int32_t width) {
  if (width == 1) return p[0];
  if (width == 2) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
  }
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Counterpart of read_prefix with the same widths. A value wider than the prefix is cut to its low
// bytes: 300 written with width 1 is stored as 44.
void write_prefix(unsigned char *p, int32_t width, uint32_t v) {
  if (width == 1) {
    p[0] = static_cast<unsigned char>(v);
  } else if (width == 2) {
    uint16_t w = static_cast<uint16_t>(v);
    std::memcpy(p, &w, 2);
  } else {
    std::memcpy(p, &v, 4);
  }
}

// The mode sits in the low 16 bits; higher bits are masked off. An owned buffer may be freed and
// replaced here, while one that is not owned keeps its address and can never grow.
bool owned(const VXDBRECORD *r) { return (r->recbuf_mode & 0xFFFF) == VXRECBUF_OWNED; }

// Frees a value held outside the record buffer. With isalloc clear, fdata may point into recbuf
// and must not be freed.
void drop_alloc(pVXDBDATA d) {
  if (d->isalloc) {
    _vxdb_free(d->fdata);
    d->fdata = nullptr;
    d->isalloc = 0;
  }
}

// The values go before the array that holds their pointers. The hidden-field pointers and the
// autoassinged list refer to elements of that array, so they have to be reset along with it.
void drop_descriptors(pVXDBRECORD r) {
  for (int32_t i = 0; i < r->fields_count; i++) drop_alloc(&r->fields[i]);
  r->fields = static_cast<pVXDBDATA>(_vxdb_free(r->fields));
  r->fields_count = 0;
  r->pDelFlag = r->pNullFlag = r->pRowid = nullptr;
  if (r->autoassinged) (void)_vxdbListClear(r->autoassinged);
}

// Where the variable part starts: the schema address of its first field.
int32_t var_start(const VXDBRECORD *r) {
  if (r->vrlen_fld >= r->fields_count) return r->fixrec_len;
  const DATOBJ &o = r->pTable->dodaptr[r->vrlen_fld];
  // the server reports no address for fields of the variable part
  int32_t at = static_cast<int32_t>(reinterpret_cast<uintptr_t>(o.fadr));
  return at >= r->fixrec_len ? at : r->fixrec_len;
}

bool has_var_part(const VXDBTABLE *t) { return t->isvarlen != 0 && t->isvarlen != 4; }

// The first field of the variable part by the schema walk.
int32_t find_vrlen_fld(const VXDBTABLE *t) {
  int32_t n = t->dodacount;
  if (!has_var_part(t)) return n;
  // Example with fixreclen 20: addresses 0, 8, 20 give index 2 by the exact match. When no address
  // matches, the first variable type or the last field ends the search.
  for (int32_t i = 0; i < n; i++) {
    int32_t at = static_cast<int32_t>(reinterpret_cast<uintptr_t>(t->dodaptr[i].fadr));
    if (at == t->fixreclen) return i;
    if (at > t->fixreclen) return i > 0 ? i - 1 : 0;
    if (i == n - 1 || is_var_type(t->dodaptr[i].ftype)) return i;
  }
  return n;
}

// A fixed-part descriptor pointed into the buffer.
void point_fixed(pVXDBRECORD r, pVXDBDATA d) {
  d->faddr = r->recbuf + d->offset;
  int32_t p = prefix_of(d->ftype);
  // The stored length is clamped to the room behind the prefix, so a bad prefix cannot make fsize
  // reach past the field. With flen 12 and a 2-byte prefix the room is 10, and a stored 15 becomes
  // 10.
  if (p && d->ftype != 259) {
    d->fdata = d->faddr + p;
    uint32_t len = d->flen >= p ? read_prefix(d->faddr, p) : 0;
    uint32_t room = static_cast<uint32_t>(d->flen > p ? d->flen - p : 0);
    d->fsize = static_cast<int32_t>(len > room ? room : len);
  } else {
    d->fdata = d->faddr;
    d->fsize = d->flen;
  }
  d->changed = 0;
}

}  // namespace

extern "C" {

char _vxdbFieldDelimiter(pVXDBTABLE t) {
  return t && t->schemaptr ? static_cast<char>(t->schemaptr->flddelm) : 0;
}

// Callbacks run for user tables only, and are off when all bits of VXOPEN_RAW are set in the open
// mode; a partial match leaves them on.
int32_t _vxdbRecordCallbacksOn(pVXDBRECORD rec) {
  pVXDBTABLE t = rec->pTable;
  return t && t->table_type == VXDB_TABLE_USER && (t->open_mode & VXOPEN_RAW) != VXOPEN_RAW;
}

// A kind out of range, an empty slot or disabled callbacks count as success, so callers can pass
// the result straight on.
VXDBRET _vxdbRecordCallback(pVXDBRECORD rec, int32_t kind) {
  if (kind < 0 || kind >= VXDB_CALLBACK_SLOTS || !rec->callback[kind] || !_vxdbRecordCallbacksOn(rec))
    return VXDBRET_OK;
  return rec->callback[kind](rec);
}

VXDBRET _vxdbInitRecord(pVXDBRECORD rec) {
  if (!rec) return VXDBRET_NOTRECORD;
  pVXDBTABLE t = rec->pTable;
  if (!t) return VXDBRET_NOTTABLE;
  if (!t->is_active) return VXDBRET_NOTACTIVE;
  // Makes repeated calls cheap: field_check comes through here before each lookup, and the
  // descriptors are rebuilt only when the table version differs or none exist yet.
  if (rec->version == t->version && rec->fields) return VXDBRET_OK;
  if (owned(rec)) {
    rec->recbuf = static_cast<unsigned char *>(_vxdb_free(rec->recbuf));
    rec->recbuf_size = rec->recbuf_len = 0;
  }
  drop_descriptors(rec);
  rec->is_new = rec->has_changed = 0;
  rec->recbyt = 0;
  rec->need_resize = 0;
  rec->hasnumberfield = 0;
  rec->beg_hidden = 0;
  rec->fixrec_len = t->fixreclen;
  int32_t n = t->dodacount;
  if (n <= 0 || !t->dodaptr) return VXDBRET_INTERNAL;
  // The virtual fields follow the stored ones, without a place of their
  // own in the buffer (offset -1): their callbacks read the record.
  const int32_t nv = _vxdbListCount(t->vfields);
  // One array holds the stored fields and then the virtual ones, so an index below n is also an
  // index into dodaptr.
  rec->fields = static_cast<pVXDBDATA>(_vxdb_alloc(static_cast<int32_t>(sizeof(VXDBDATA)), n + nv));
  if (!rec->fields) return VXDBRET_NOMEMORY;
  rec->fields_count = n;
  rec->vrlen_fld = find_vrlen_fld(t);
  if (!rec->autoassinged && !(rec->autoassinged = _vxdbListAlloc())) return VXDBRET_NOMEMORY;
  int32_t user = 0, running = 0;
  bool seen_user = false;
  for (int32_t i = 0; i < n; i++) {
    const DATOBJ &o = t->dodaptr[i];
    pVXDBDATA d = &rec->fields[i];
    d->pRecord = nullptr;
    d->flen = o.flen;
    d->ftype = o.ftype;
    d->bitnum = -1;
    int32_t at = static_cast<int32_t>(reinterpret_cast<uintptr_t>(o.fadr));
    const char *name = o.fsymb ? o.fsymb : "";
    int32_t hidden = strcasecmp(name, "$DELFLD$") == 0   ? -1
                     : strcasecmp(name, "$NULFLD$") == 0 ? -2
                     : strcasecmp(name, "$ROWID$") == 0  ? -3
                                                         : 0;
    // Hidden fields get negative numbers and keep a null pRecord. beg_hidden counts just those in
    // front of the first user field, which lets _vxdbGetData jump to its starting index.
    if (hidden) {
      d->number = hidden;
      if (hidden == -1) rec->pDelFlag = d;
      if (hidden == -2) rec->pNullFlag = d;
      if (hidden == -3) rec->pRowid = d;
      if (!seen_user) rec->beg_hidden++;
    } else {
      seen_user = true;
      auto *f = static_cast<pVXDBFIELD>(_vxdbListItem(t->fields, user));
      if (!f) return VXDBRET_INTERNAL;
      d->field = f;
      d->number = user;
      // The bit number is the field's position in t->fields; TouchFields relies on this to find
      // the field's bit in the null flags.
      d->bitnum = user;
      d->pRecord = rec;
      if (f->autosystime && _vxdbListAdd(rec->autoassinged, d) != VXDBRET_OK) return VXDBRET_NOMEMORY;
      if (o.ftype == VX_NUMBER) rec->hasnumberfield = 1;
      user++;
    }
    if (i < rec->vrlen_fld) {
      if (d->ftype == 259) return VXDBRET_FIXJSON;
      d->ftype = fixed_counterpart(d->ftype);
      d->offset = at;
    } else {
      // These offsets assume declared lengths and serve to size the buffer; _vxdbUpdateRecord
      // replaces them with the packed positions. With a start of 20, a type 146 field of flen 30
      // and a type 162 field of flen 102 land at 20 and 50, and running ends at 152.
      if (i == rec->vrlen_fld) running = at >= rec->fixrec_len ? at : rec->fixrec_len;
      d->offset = running;
      running += min_size(d->ftype, d->flen);
    }
  }
  for (int32_t k = 0; k < nv; k++) {
    auto *f = static_cast<pVXDBFIELD>(_vxdbListItem(t->vfields, k));
    if (!f) return VXDBRET_INTERNAL;
    pVXDBDATA d = &rec->fields[n + k];
    d->field = f;
    d->number = user + k;
    // A virtual field has no bit in the null flags, and TouchFields skips negative bit numbers.
    d->bitnum = -1;
    d->ftype = f->ftype;
    d->flen = f->flen;
    d->offset = -1;
    d->pRecord = rec;
  }
  rec->fields_count = n + nv;
  // The size is the largest of the declared-length layout, the fixed part and the file's dreclen.
  int32_t size = rec->vrlen_fld < n ? running : rec->fixrec_len;
  if (size < rec->fixrec_len) size = rec->fixrec_len;
  if (t->ifilptr && size < t->ifilptr->dreclen) size = t->ifilptr->dreclen;
  if (owned(rec)) {
    rec->recbuf = static_cast<unsigned char *>(_vxdb_alloc(size > 0 ? size : 1, 1));
    if (!rec->recbuf) return VXDBRET_NOMEMORY;
    rec->recbuf_size = size;
    rec->recbuf_len = size;
  }
  // Stamped before the init callback runs: a field access from that callback enters
  // _vxdbInitRecord again and must return early instead of rebuilding the descriptors.
  rec->version = t->version;
  if (t->open_mode & VXOPEN_DATAONLY) rec->idxno = VXDB_PHYSICAL_INDEX;
  // Passing 1 turns the variable part into empty values, since the walk needs a delimiter or a
  // prefix in place for each variable field.
  VXDBRET r = _vxdbUpdateRecord(rec, 1);
  if (r) return r;
  return _vxdbRecordCallback(rec, VXDB_ON_RECORD_INIT);
}

// Derives addresses and sizes from the buffer contents. The variable part has to be walked in
// order, because a field starts where the one before it ends. It also discards values held outside
// the buffer, so pending longer values must first be packed by _vxdbFixRecordBuffer.
VXDBRET _vxdbUpdateRecord(pVXDBRECORD rec, int32_t isNew) {
  if (!rec) return VXDBRET_NOTRECORD;
  pVXDBTABLE t = rec->pTable;
  if (!t || !t->is_active) return VXDBRET_NOTACTIVE;
  if (!rec->fields || !rec->recbuf) return VXDBRET_OK;
  // For a record that is new, changed or waiting to be packed, recbuf_len may not describe the
  // contents, so the walk may use the whole capacity. Otherwise it must stay within the length of
  // the data.
  int32_t limit = rec->is_new || rec->has_changed || rec->need_resize || isNew ? rec->recbuf_size
                                                                              : rec->recbuf_len;
  if (limit > rec->recbuf_size) limit = rec->recbuf_size;
  int32_t end = rec->fixrec_len;
  for (int32_t i = 0; i < rec->vrlen_fld && i < rec->fields_count; i++) {
    pVXDBDATA d = &rec->fields[i];
    if (d->offset < 0) continue;
    if (d->offset + d->flen > rec->recbuf_size) return VXDBRET_INVBUFFER;
    point_fixed(rec, d);
  }
  // The second test catches a table without a variable part but with virtual fields: vrlen_fld
  // then indexes the first virtual field, whose offset is -1.
  if (rec->vrlen_fld >= rec->fields_count || rec->fields[rec->vrlen_fld].offset < 0) {
    if (!has_var_part(t)) rec->recbuf_len = rec->fixrec_len > 0 ? rec->fixrec_len : rec->recbuf_len;
    return VXDBRET_OK;
  }
  const char dlm = _vxdbFieldDelimiter(t);
  int32_t pos = var_start(rec);
  for (int32_t i = rec->vrlen_fld; i < rec->fields_count; i++) {
    pVXDBDATA d = &rec->fields[i];
    if (d->offset < 0) break;  // a virtual field ends the stored ones
    drop_alloc(d);
    d->offset = pos;
    d->faddr = rec->recbuf + pos;
    d->changed = 0;
    VXDBTYPE ty = d->ftype;
    int32_t p = prefix_of(ty);
    if (is_fixed_size(ty) || ty == 152 || ty == 160 || ty == 168) {
      if (pos + d->flen > limit) return VXDBRET_INVBUFFER;
      if (p) {
        point_fixed(rec, d);
      } else {
        d->fdata = d->faddr;
        d->fsize = d->flen;
      }
      pos += d->flen;
    } else if (ty == 146) {
      if (pos >= limit) return VXDBRET_INVBUFFER;
      // A delimiter in the first byte makes the string empty, which the search below finds at
      // once, giving fsize 1.
      if (isNew) rec->recbuf[pos] = static_cast<unsigned char>(dlm);
      auto *hit = static_cast<unsigned char *>(
          std::memchr(rec->recbuf + pos, static_cast<unsigned char>(dlm), static_cast<size_t>(limit - pos)));
      if (!hit) return VXDBRET_INVBUFFER;
      d->fdata = d->faddr;
      // fsize includes the delimiter: a value of three characters at position 24 gets fsize 4, and
      // the next field starts at 28.
      d->fsize = static_cast<int32_t>(hit - d->faddr) + 1;
      pos += d->fsize;
    } else if (p) {
      if (pos + p > limit) return VXDBRET_INVBUFFER;
      if (isNew) write_prefix(d->faddr, p, 0);
      uint32_t len = read_prefix(d->faddr, p);
      // The check above guarantees that limit - pos - p is not negative, so the cast is exact and
      // a huge stored length fails the unsigned comparison instead of wrapping.
      if (len > static_cast<uint32_t>(limit - pos - p)) return VXDBRET_INVBUFFER;
      d->fsize = static_cast<int32_t>(len);
      // An empty prefixed value has a null fdata, while faddr still points at its prefix.
      d->fdata = len ? d->faddr + p : nullptr;
      pos += p + d->fsize;
    } else {
      return VXDBRET_INTERNAL;
    }
  }
  end = pos;
  rec->recbuf_len = end;
  return VXDBRET_OK;
}

// Rebuilds the record in a new buffer from the descriptors, whose fdata may point into the old
// buffer or to a separate allocation. Does nothing unless need_resize is set. With shrink the
// capacity becomes exactly the packed length; without it a larger capacity is kept.
VXDBRET _vxdbFixRecordBuffer(pVXDBRECORD rec, int32_t shrink) {
  if (!rec) return VXDBRET_NOTRECORD;
  if (!rec->need_resize) return VXDBRET_OK;
  int32_t start = var_start(rec);
  // Summed in 64 bits so that large values cannot overflow before the limit check. A start of 20,
  // a string with fsize 4 and a type 162 value of 10 bytes need 20 + 4 + 12 = 36.
  int64_t needed = start;
  for (int32_t i = rec->vrlen_fld; i < rec->fields_count; i++) {
    pVXDBDATA d = &rec->fields[i];
    if (d->offset < 0) break;
    if (d->ftype == 146) needed += d->fsize;
    else if (d->ftype == 154 || d->ftype == 162 || d->ftype == 170 || d->ftype == 259)
      needed += d->fsize + prefix_of(d->ftype);
    else needed += d->flen;
  }
  if (needed > INT32_MAX / 2) return VXDBRET_TOOBIG;
  int32_t need = static_cast<int32_t>(needed);
  int32_t size = shrink || need > rec->recbuf_size ? need : rec->recbuf_size;
  // A buffer that is not owned cannot be replaced by a larger one, so the call fails before
  // anything has been changed.
  if (!owned(rec) && need > rec->recbuf_size) return VXDBRET_INVRECBUF;
  auto *nb = static_cast<unsigned char *>(_vxdb_alloc(size > 0 ? size : 1, 1));
  if (!nb) return VXDBRET_NOMEMORY;
  std::memcpy(nb, rec->recbuf, static_cast<size_t>(start < rec->recbuf_size ? start : rec->recbuf_size));
  const char dlm = _vxdbFieldDelimiter(rec->pTable);
  int32_t pos = start;
  for (int32_t i = rec->vrlen_fld; i < rec->fields_count; i++) {
    pVXDBDATA d = &rec->fields[i];
    if (d->offset < 0) break;
    int32_t p = prefix_of(d->ftype);
    if (d->ftype == 146) {
      // fsize counts the delimiter, so one byte less is copied and the delimiter is written fresh
      // behind the value.
      if (d->fsize > 1 && d->fdata) std::memcpy(nb + pos, d->fdata, static_cast<size_t>(d->fsize - 1));
      nb[pos + (d->fsize > 0 ? d->fsize - 1 : 0)] = static_cast<unsigned char>(dlm);
      pos += d->fsize > 0 ? d->fsize : 1;
    } else if (d->ftype == 154 || d->ftype == 162 || d->ftype == 170 || d->ftype == 259) {
      write_prefix(nb + pos, p, static_cast<uint32_t>(d->fsize));
      if (d->fsize && d->fdata) std::memcpy(nb + pos + p, d->fdata, static_cast<size_t>(d->fsize));
      pos += p + d->fsize;
    } else {
      if (d->faddr) std::memcpy(nb + pos, d->faddr, static_cast<size_t>(d->flen));
      pos += d->flen;
    }
  }
  // The separate values may go only now, after their bytes have been copied into nb; the old
  // buffer is likewise kept until this point.
  for (int32_t i = 0; i < rec->fields_count; i++) drop_alloc(&rec->fields[i]);
  if (owned(rec)) {
    _vxdb_free(rec->recbuf);
    rec->recbuf = nb;
    rec->recbuf_size = size;
  } else {
    // The caller's buffer stays at its address and gets the packed bytes back; the check on need
    // above ensures that they fit.
    std::memcpy(rec->recbuf, nb, static_cast<size_t>(need));
    _vxdb_free(nb);
  }
  rec->recbuf_len = need;
  rec->need_resize = 0;
  int32_t keep_changed = rec->has_changed;
  rec->has_changed = 1;  // the walk reads the whole new buffer
  VXDBRET r = _vxdbUpdateRecord(rec, 0);
  rec->has_changed = keep_changed;
  rec->recbuf_len = need;
  return r;
}

// Sets the data length and grows an owned buffer when needed. Growing does not keep the old
// contents or pending values, so the record has to be filled and its descriptors derived again
// afterwards. A length within the capacity leaves buffer and descriptors untouched.
VXDBRET _vxdbRecordSetSize(pVXDBRECORD rec, int32_t length) {
  if (!rec) return VXDBRET_NOTRECORD;
  if (length < 0) return VXDBRET_INDEXRANGE;
  if (length > rec->recbuf_size) {
    if (!owned(rec)) return VXDBRET_INVRECBUF;
    for (int32_t i = 0; i < rec->fields_count; i++) drop_alloc(&rec->fields[i]);
    _vxdb_free(rec->recbuf);
    rec->recbuf = static_cast<unsigned char *>(_vxdb_alloc(length, 1));
    if (!rec->recbuf) {
      // Zero sizes keep the record consistent with its null buffer, so a later call with a
      // positive length allocates again.
      rec->recbuf_size = rec->recbuf_len = 0;
      return VXDBRET_NOMEMORY;
    }
    rec->recbuf_size = length;
    // the descriptors point into the old buffer until the next derivation
    for (int32_t i = 0; i < rec->fields_count; i++) rec->fields[i].faddr = rec->fields[i].fdata = nullptr;
  }
  rec->recbuf_len = length;
  return VXDBRET_OK;
}

VXDBRET _vxdbRecordResize(pVXDBRECORD rec) {
  if (!rec || !rec->pTable) return VXDBRET_NOTRECORD;
  int32_t len = 0;
  // Takes the length reported for the table's data file and makes room for it; the record itself
  // is not read here.
  VXDBRET e = _vxdbGETVLEN(rec->pTable->datno, &len);
  if (e) return e;
  return _vxdbRecordSetSize(rec, len);
}

pVXDBDATA _vxdbGetData(pVXDBRECORD rec, int32_t number) {
  if (!rec || !rec->fields) return nullptr;
  // User field k normally sits at k + beg_hidden: with two leading hidden fields, number 3 is
  // tried first at index 5. Negative numbers are searched from the start.
  int32_t from = number < 0 ? 0 : number + rec->beg_hidden;
  for (int32_t i = from; i < rec->fields_count; i++)
    if (rec->fields[i].number == number) return &rec->fields[i];
  if (number >= 0)  // hidden fields after the user fields shift nothing before them
    for (int32_t i = 0; i < from && i < rec->fields_count; i++)
      if (rec->fields[i].number == number) return &rec->fields[i];
  return nullptr;
}

// The checks before a typed get (mask: the field mask applies).
static VXDBRET field_check(VXHANDLE Handle, int32_t field, pVXDBRECORD *pRec, pVXDBTABLE *pTable,
                           pVXDBDATA *pData, bool mask) {
  pVXDBRECORD rec = _vxdbRecordOf(Handle);
  if (pRec) *pRec = rec;
  if (!rec) return VXDBRET_NOTRECORD;
  pVXDBTABLE t = rec->pTable;
  if (pTable) *pTable = t;
  if (!t) return VXDBRET_NOTTABLE;
  if (!t->is_active) return VXDBRET_NOTACTIVE;
  // A missing or empty mask allows all fields. The null flags (-2) and the row id (-3) pass
  // regardless of the mask, but the delete flag (-1) does not.
  if (mask && rec->fieldmask && _vxdbListCount(rec->fieldmask) > 0 && field != -3 && field != -2) {
    bool in = false;
    for (int32_t i = 0; i < _vxdbListCount(rec->fieldmask) && !in; i++) {
      auto *e = static_cast<const int64_t *>(_vxdbListItem(rec->fieldmask, i));
      in = e && *e == field;
    }
    if (!in) return VXDBRET_FIELDMASKFORBID;
  }
  // Hidden fields can be read by their negative numbers but not set through this check.
  if (!mask && field < 0) return VXDBRET_NOTFIELD;
  // Brings the descriptors up to date with the table version first, since a pointer looked up
  // before a rebuild would refer to a freed array.
  VXDBRET r = _vxdbInitRecord(rec);
  if (r) return r;
  pVXDBDATA d = _vxdbGetData(rec, field);
  if (pData) *pData = d;
  return d ? VXDBRET_OK : VXDBRET_NOTFIELD;
}

VXDBRET _vxdbGetFieldCheck(VXHANDLE Handle, int32_t field, pVXDBRECORD *pRec, pVXDBTABLE *pTable,
                           pVXDBDATA *pData) {
  return field_check(Handle, field, pRec, pTable, pData, true);
}

VXDBRET _vxdbSetFieldCheck(VXHANDLE Handle, int32_t field, pVXDBRECORD *pRec, pVXDBTABLE *pTable,
                           pVXDBDATA *pData) {
  return field_check(Handle, field, pRec, pTable, pData, false);
}

// Clears the null-flag bits of fields that get their value automatically: the identity field on
// insert when autoid is set, and the autosystime fields. Without a null-flag field in the record
// there is nothing to do.
VXDBRET TouchFields(pVXDBRECORD rec, int32_t isNew) {
  if (!rec || !rec->pTable) return VXDBRET_NOTRECORD;
  pVXDBTABLE t = rec->pTable;
  if (!rec->pNullFlag || !rec->pNullFlag->fdata) return VXDBRET_OK;
  unsigned char *bits = rec->pNullFlag->fdata;
  if (isNew && rec->autoid && t->identity_fld) {
    pVXDBFIELD f = _vxdbFindField(t, t->identity_fld);
    if (!f) return VXDBRET_NOSUCHFIELD;
    int32_t n = _vxdbListIndexOf(t->fields, f);
    if (n < 0) return VXDBRET_NOSUCHFIELD;
    // Eight fields share a byte, so field 10 lies in byte 1 and needs a null-flag field of at
    // least 2 bytes; bits beyond its length are skipped.
    if (n / 8 < rec->pNullFlag->flen) _vxdbClearBit(bits, n);
  }
  for (int32_t i = _vxdbListCount(rec->autoassinged) - 1; i >= 0; i--) {
    auto *d = static_cast<pVXDBDATA>(_vxdbListItem(rec->autoassinged, i));
    if (!d || !d->field) return VXDBRET_NOSUCHFIELD;
    unsigned char flag = d->field->autosystime;
    // In autosystime, bit 1 selects inserts and bit 2 selects updates, so a value of 3 applies to
    // both.
    if (((isNew && (flag & 1)) || (!isNew && (flag & 2))) && d->bitnum >= 0 &&
        d->bitnum / 8 < rec->pNullFlag->flen)
      _vxdbClearBit(bits, d->bitnum);
  }
  return VXDBRET_OK;
}

}  // extern "C"
