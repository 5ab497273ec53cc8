// Virtual tables kept in a parent table's resources: one description per
// virtual table (type 2, its number, "PX!VFLT") and the last number given
// ("PX!VTNB"); listing them, and the filter and default index of a
// multi-record-type table.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "internal/vxlocal.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxblock.h"
#include "vexel/vxcrun.h"
#include "vexel/vxdbres.h"
#include "vexel/vxdbsess.h"
#include "vexel/vxdbtdef.h"
#include "vexel/vxdbval.h"

namespace {

constexpr uint32_t kDescType = 2;
constexpr uint32_t kLastType = 3, kLastNumber = 0;
constexpr const char *kDescName = "PX!VFLT";
constexpr const char *kLastName = "PX!VTNB";
constexpr int32_t kHighest = 198;  // the last number a virtual table gets
constexpr int32_t kListed = 199;   // the listing reads 0 to this
constexpr int32_t kNameBuffer = 128;
constexpr uint8_t kDescMark = 2;

pVXDBTABLE table_of(VXHANDLE h) { return static_cast<pVXDBTABLE>(_vxdbSelectHandle(h, VXDB_TABLE_HANDLE)); }

bool open_table(const pVXDBTABLE t) { return t->is_active && t->datno >= 0; }

// A resource handle that frees itself.
class Res {
 public:
  Res(pVXDBTABLE t, uint32_t type, uint32_t number, const char *name)
      : h_(vxdbAllocResource(t, type, number, name)) {}
  ~Res() {
    if (h_) (void)vxdbFreeResource(h_);
  }
  Res(const Res &) = delete;
  Res &operator=(const Res &) = delete;
  VXHANDLE get() const { return h_; }
  VXDBRET find(uint32_t type, uint32_t number) { return h_ ? vxdbFindResource(h_, type, number, 0) : VXDBRET_NOMEMORY; }
  const unsigned char *data() const { return static_cast<const unsigned char *>(vxdbGetResourceData(h_)); }
  int32_t size() const { return vxdbGetResourceDataLength(h_); }

 private:
  VXHANDLE h_;
};

// The stored last number, -1 when there is none (a missing resource).
VXDBRET read_last(pVXDBTABLE t, int32_t *last, bool *stored) {
  *last = -1;
  *stored = false;
  Res r(t, kLastType, kLastNumber, kLastName);
  VXDBRET e = r.find(kLastType, kLastNumber);
  if (e == 408) return VXDBRET_OK;
  if (e != VXDBRET_OK) return e;
  *stored = true;
  char digits[16] = {0};
  int32_t n = r.size() < static_cast<int32_t>(sizeof digits) - 1 ? r.size() : static_cast<int32_t>(sizeof digits) - 1;
  if (n > 0) std::memcpy(digits, r.data(), static_cast<size_t>(n));
  char *end = nullptr;
  long v = std::strtol(digits, &end, 10);
  if (end == digits || v < -1 || v > kHighest) return VXDBRET_INTERNAL;
  *last = static_cast<int32_t>(v);
  return VXDBRET_OK;
}

VXDBRET write_last(pVXDBTABLE t, int32_t last, bool stored) {
  char digits[8];
  int n = std::snprintf(digits, sizeof digits, "%03d", last);
  Res r(t, kLastType, kLastNumber, kLastName);
  if (!r.get()) return VXDBRET_NOMEMORY;
  return stored ? vxdbUpdateResource(r.get(), digits, n + 1) : vxdbAddResource(r.get(), digits, n + 1);
}

// What a stored description says: its type and, for a multi-record-type
// table, its name (bounded by the description). false when the bytes do
// not hold that much.
bool parse_head(const unsigned char *d, int32_t n, VTABLE_TYPE *type, const char **name, size_t *nlen) {
  *name = nullptr;
  *nlen = 0;
  if (!d || n < 5 || d[0] != kDescMark) return false;
  uint32_t v;
  std::memcpy(&v, d + 1, 4);
  *type = static_cast<VTABLE_TYPE>(v);
  if (v != VTABLE_MRT) return true;
  const void *zero = std::memchr(d + 5, 0, static_cast<size_t>(n - 5));
  if (!zero) return false;
  *name = reinterpret_cast<const char *>(d + 5);
  *nlen = static_cast<size_t>(static_cast<const unsigned char *>(zero) - (d + 5));
  return true;
}

// A growing byte area for a description.
struct Bytes {
  unsigned char *b = nullptr;
  size_t n = 0, room = 0;
  bool ok = true;
  ~Bytes() { _vxdb_free(b); }
  void put(const void *p, size_t len) {
    if (!ok) return;
    if (n + len > room) {
      size_t want = (n + len) * 2 + 64;
      if (want > (1u << 24)) {
        ok = false;
        return;
      }
      auto *nb = static_cast<unsigned char *>(_vxdb_alloc(static_cast<int32_t>(want), 1));
      if (!nb) {
        ok = false;
        return;
      }
      if (n) std::memcpy(nb, b, n);
      _vxdb_free(b);
      b = nb, room = want;
    }
    std::memcpy(b + n, p, len);
    n += len;
  }
  void u8(uint8_t v) { put(&v, 1); }
  void u16(uint16_t v) { put(&v, 2); }  // native order
  void u32(uint32_t v) { put(&v, 4); }
};

// One entry of a description: type, length and name of a field.
struct Entry {
  int32_t type, len;
  const char *name;
};

// The entries a description holds: the child's record schema as its
// create built it (the hidden fields first, so that the fields lie where
// the parent's records have them); a handle without schema gives its
// fields.
bool entries_of(const pVXDBTABLE child, std::vector<Entry> &out) {
  if (child->dodaptr && child->dodacount > 0) {
    for (int32_t i = 0; i < child->dodacount; i++) {
      const DATOBJ &d = child->dodaptr[i];
      out.push_back({d.ftype, dodaflen(d.ftype, d.flen), d.fsymb});
    }
    return true;
  }
  for (int32_t i = 0; i < _vxdbListCount(child->fields); i++) {
    auto *f = static_cast<pVXDBFIELD>(_vxdbListItem(child->fields, i));
    if (f) out.push_back({f->ftype, f->flen, f->name});
  }
  return true;
}

// The description of child (layout in the unit's README): the parent's
// schema flags, the child's schema, its names and its filter.
bool describe(const pVXDBTABLE parent, const pVXDBTABLE child, Bytes &out) {
  out.u8(kDescMark);
  out.u32(static_cast<uint32_t>(child->VTableType));
  if (child->VTableType != VTABLE_MRT) return out.ok;
  const char *name = child->logical_name ? child->logical_name : "";
  out.put(name, std::strlen(name) + 1);
  const ConvMap *m = parent->schemaptr;
  out.u8(m ? m->flavor : 0);
  out.u8(m ? m->align : 0);
  out.u8(m ? m->flddelm : 0);
  out.u8(m ? m->padding : 0);
  std::vector<Entry> fields;
  if (!entries_of(child, fields) || fields.size() > 32767) return false;
  uint32_t nf = static_cast<uint32_t>(fields.size());
  out.u32(16 + 6 * nf);
  out.u32(nf);
  out.u32(nf);
  for (const Entry &f : fields) {
    if (f.len < 0 || f.len > 0xFFFF) return false;  // a block's length is 16 bits
    out.u16(static_cast<uint16_t>(f.len));
    out.u16(static_cast<uint16_t>(f.type & 0xff));
    out.u8(0);
    out.u8(0);
  }
  for (const Entry &f : fields) {
    size_t len = f.name ? std::strlen(f.name) : 0;
    if (len > 253) return false;  // one length byte holds the name and two
    out.u8(static_cast<uint8_t>(len + 2));
    out.put(f.name ? f.name : "", len + 1);
  }
  auto *vt = static_cast<pVXDBMRTTABLE>(child->pVTable);
  const char *filter = vt && vt->MRTfltr ? vt->MRTfltr : "";
  out.put(filter, std::strlen(filter) + 1);
  return out.ok;
}

pVXDBMRTTABLE mrt_of(VXHANDLE h) {
  pVXDBTABLE t = table_of(h);
  if (!t || t->VTableType != VTABLE_MRT || !t->pVTable) return nullptr;
  return static_cast<pVXDBMRTTABLE>(t->pVTable);
}

}  // namespace

extern "C" {

VX_API VXDBRET vxdbAddVTableResource(VXHANDLE Parent, VXHANDLE Child) {
  pVXDBTABLE p = table_of(Parent);
  pVXDBTABLE c = table_of(Child);
  if (!p || !c) return VXDBRET_NOTTABLE;
  if (!open_table(p)) return vxdbSetError(p, VXDBRET_NOTACTIVE), VXDBRET_NOTACTIVE;
  if (!c->pVTable) return vxdbSetError(p, VXDBRET_INVARG), VXDBRET_INVARG;
  auto fail = [&](VXDBRET r) {
    (void)vxdbSetError(p, r);
    return r;
  };
  int32_t last = -1;
  bool stored = false;
  VXDBRET r = read_last(p, &last, &stored);
  if (r != VXDBRET_OK) return fail(r);
  int32_t number = 0, free_no = -1;
  if (last >= 0) {
    const char *me = c->logical_name ? c->logical_name : "";
    for (int32_t i = 0; i <= last; i++) {
      Res d(p, kDescType, static_cast<uint32_t>(i), kDescName);
      r = d.find(kDescType, static_cast<uint32_t>(i));
      if (r == 408) {
        free_no = i;  // the highest free number is kept
        continue;
      }
      if (r != VXDBRET_OK) return fail(r);
      if (!d.data() || d.size() <= 0) return fail(VXDBRET_INTERNAL);
      VTABLE_TYPE type = VTABLE_UNDEFINED;
      const char *name = nullptr;
      size_t nlen = 0;
      if (!parse_head(d.data(), d.size(), &type, &name, &nlen)) return fail(VXDBRET_VTABLETYPE);
      if (type != VTABLE_MRT) return fail(VXDBRET_NOTSUPPORTED);
      if (nlen == std::strlen(me) && std::memcmp(name, me, nlen) == 0) return fail(VXDBRET_TABLEEXIST);
    }
    if (free_no >= 0) {
      number = free_no;
    } else {
      number = last + 1;
      if (number > kHighest) return fail(VXDBRET_NOMOREVTRES);
    }
  }
  c->VTableNumber = static_cast<uint32_t>(number);
  // A reused gap leaves the last number as it is (0 among higher
  // numbers too: the next addition would otherwise take a number in use).
  if (number > last && (r = write_last(p, number, stored)) != VXDBRET_OK) return fail(r);
  Bytes desc;
  if (!describe(p, c, desc)) return fail(desc.ok ? VXDBRET_INVARG : VXDBRET_NOMEMORY);
  Res d(p, kDescType, static_cast<uint32_t>(number), kDescName);
  if (!d.get()) return fail(VXDBRET_NOMEMORY);
  r = vxdbAddResource(d.get(), desc.b, static_cast<int32_t>(desc.n));
  return fail(r);  // also clears the 408s of the free numbers met
}

VX_API VXDBRET vxdbRemoveVTableResource(VXHANDLE Parent, int32_t number) {
  pVXDBTABLE p = table_of(Parent);
  if (!p) return VXDBRET_NOTTABLE;
  if (!open_table(p)) return vxdbSetError(p, VXDBRET_NOTACTIVE), VXDBRET_NOTACTIVE;
  if (number < 0 || number > kHighest) return vxdbSetError(p, VXDBRET_INVARG), VXDBRET_INVARG;
  auto fail = [&](VXDBRET r) {
    (void)vxdbSetError(p, r);
    return r;
  };
  Res d(p, kDescType, static_cast<uint32_t>(number), kDescName);
  if (!d.get()) return fail(VXDBRET_NOMEMORY);
  VXDBRET r = vxdbDeleteResource(d.get());
  if (r != VXDBRET_OK) return fail(r);
  int32_t last = -1;
  bool stored = false;
  if ((r = read_last(p, &last, &stored)) != VXDBRET_OK) return fail(r);
  if (number != last) return fail(VXDBRET_OK);
  // The highest number below that still has a description.
  int32_t below = -1;
  for (int32_t i = number - 1; i >= 0 && below < 0; i--) {
    Res q(p, kDescType, static_cast<uint32_t>(i), kDescName);
    r = q.find(kDescType, static_cast<uint32_t>(i));
    if (r == VXDBRET_OK) below = i;
    else if (r != 408) return fail(r);
  }
  r = write_last(p, below, stored);
  return fail(r);
}

VX_API pVXDBVTABLEINFO vxdbAllocVTableInfo(VXHANDLE table, int32_t size) {
  pVXDBTABLE t = table_of(table);
  if (!t) return nullptr;
  if (size < 0 || size > 0xFFFF) return vxdbSetError(t, VXDBRET_INVARG), nullptr;
  auto *info = static_cast<pVXDBVTABLEINFO>(_vxdb_alloc(static_cast<int32_t>(sizeof(VXDBVTABLEINFO)), 1));
  auto *data = size > 0 ? static_cast<pVTABLEOBJ>(_vxdb_alloc(static_cast<int32_t>(sizeof(VTABLEOBJ)), size)) : nullptr;
  bool ok = info && (size == 0 || data);
  for (int32_t i = 0; ok && i < size; i++)
    ok = (data[i].name = static_cast<char *>(_vxdb_alloc(kNameBuffer, 1))) != nullptr;
  if (!ok) {
    for (int32_t i = 0; data && i < size; i++) _vxdb_free(data[i].name);
    _vxdb_free(data);
    _vxdb_free(info);
    (void)vxdbSetError(t, VXDBRET_NOMEMORY);
    return nullptr;
  }
  info->hTable = t;
  info->data = data;
  info->data_elements = static_cast<uint16_t>(size);
  return info;
}

VX_API void vxdbFreeVTableInfo(pVXDBVTABLEINFO info) {
  if (!info) return;
  for (int32_t i = 0; info->data && i < info->data_elements; i++) _vxdb_free(info->data[i].name);
  _vxdb_free(info->data);
  _vxdb_free(info);
}

VX_API VXDBRET vxdbGetVTableInfoFromTable(pVXDBVTABLEINFO info) {
  if (!info) return VXDBRET_NULARG;
  pVXDBTABLE t = table_of(info->hTable);
  if (!t) return VXDBRET_NOTTABLE;
  if (!open_table(t)) return vxdbSetError(t, VXDBRET_NOTACTIVE), VXDBRET_NOTACTIVE;
  // A user table's own listing: the callback gets the list to fill.
  if (t->table_type == VXDB_TABLE_USER && t->callback[VXDB_ON_TABLE_GET_VTABLE_INFO])
    return t->callback[VXDB_ON_TABLE_GET_VTABLE_INFO](info);
  info->actual_elements = 0;
  for (int32_t i = 0; i <= kListed; i++) {
    Res d(t, kDescType, static_cast<uint32_t>(i), kDescName);
    VXDBRET r = d.find(kDescType, static_cast<uint32_t>(i));
    if (r == 408) continue;
    if (r != VXDBRET_OK) return vxdbSetError(t, r), r;
    VTABLE_TYPE type = VTABLE_UNDEFINED;
    const char *name = nullptr;
    size_t nlen = 0;
    if (!parse_head(d.data(), d.size(), &type, &name, &nlen)) continue;  // not a description whose name can be taken
    if (info->actual_elements < info->data_elements) {
      VTABLEOBJ &o = info->data[info->actual_elements];
      o.id = static_cast<uint16_t>(i);
      o.type = type;
      std::memset(o.name, 0, kNameBuffer);
      if (name) std::memcpy(o.name, name, nlen < kNameBuffer ? nlen : kNameBuffer - 1);
    }
    info->actual_elements++;
  }
  return vxdbSetError(t, VXDBRET_OK), VXDBRET_OK;
}

VX_API int32_t vxdbIsVTable(VXHANDLE table) {
  pVXDBTABLE t = table_of(table);
  return t && t->VTableType != VTABLE_UNDEFINED ? 1 : 0;
}

VX_API int32_t vxdbGetVTableNumber(VXHANDLE table) {
  pVXDBTABLE t = table_of(table);
  return t ? static_cast<int32_t>(t->VTableNumber) : -1;
}

VX_API VXDBRET vxdbSetMRTTableFilter(VXHANDLE table, const char *condition) {
  pVXDBMRTTABLE m = mrt_of(table);
  if (!m) return VXDBRET_INVARG;
  if (!condition) return VXDBRET_NULARG;
  char *copy = nullptr;
  if (*condition && !(copy = _vxdb_strdup(condition))) return VXDBRET_NOMEMORY;
  _vxdb_free(m->MRTfltr);
  m->MRTfltr = copy;
  if (m->MRTfilter_tree) cndxfree(static_cast<pTREE>(m->MRTfilter_tree));
  m->MRTfilter_tree = nullptr;
  return VXDBRET_OK;
}

VX_API VXDBRET vxdbSetMRTTableDefaultIndex(VXHANDLE table, int32_t idxno, const void *min, int32_t minlen,
                                          const void *max, int32_t maxlen, MRT_IDX_METHOD method) {
  pVXDBMRTTABLE m = mrt_of(table);
  if (!m) return VXDBRET_INVARG;
  if (!min || minlen <= 0) return VXDBRET_NULARG;
  if (max && maxlen < 0) return VXDBRET_INVARG;
  void *lo = _vxdb_alloc(minlen, 1);
  void *hi = max && maxlen > 0 ? _vxdb_alloc(maxlen, 1) : nullptr;
  if (!lo || (max && maxlen > 0 && !hi)) {
    _vxdb_free(lo);
    _vxdb_free(hi);
    return VXDBRET_NOMEMORY;
  }
  std::memcpy(lo, min, static_cast<size_t>(minlen));
  if (hi) std::memcpy(hi, max, static_cast<size_t>(maxlen));
  _vxdb_free(m->min);
  _vxdb_free(m->max);
  m->min = lo;
  m->minlen = minlen;
  m->max = hi;
  m->maxlen = hi ? maxlen : 0;
  m->defidx = idxno;
  m->method = method;
  return VXDBRET_OK;
}

}  // extern "C"
