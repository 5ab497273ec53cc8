// vexel-standin's automatic time-stamp fields (see autotime.h). The
// definition is kept in the data file's meta row "autotime": a 4-byte
// count, then per field its number (4 bytes) and mode (1 byte), little
// endian.
#include "autotime.h"

#include <cstring>
#include <ctime>
#include <vector>

#include "filter.h"
#include "vexel/vxcvt.h"
#include "vexel/vxdbdate.h"
#include "vexel/vxifil.h"

namespace vexelsrv {
namespace {

// mode is a pair of bits: 1 stamps when a record is added, 2 when it is rewritten, 3 on both.
struct Stamp {
  int32_t field = 0;
  uint8_t mode = 0;
};

// Where a field of the stored schema lies and what it holds: false when
// the file has no schema or no such fixed field.
bool locate(DataFile &f, int32_t field, int32_t &off, int32_t &len, int32_t &kind) {
  Bytes map;
  if (!file_map(f, map)) return false;
  ConvMap h;
  std::memcpy(&h, map.data(), sizeof h);
  // The map's own length is checked against the bytes at hand before vxfldadr walks the map.
  if (h.maplen < (VRLEN)sizeof h || (size_t)h.maplen > map.size()) return false;
  int32_t var = 0;
  kind = 0;
  // With a null record as the base, the address that comes back is the field's offset.
  unsigned char *at = vxfldadr(nullptr, (const ConvMap *)map.data(), &len, &var, f.def.reclen, f.def.reclen,
                               field, &kind);
  if (!at || var) return false;
  off = (int32_t)(intptr_t)at;
  return off >= 0 && len > 0 && off + len <= f.def.reclen;
}

// The kinds that hold a time, and the width each needs.
int32_t time_width(int32_t kind) {
  switch (kind) {
  case VX_DATE: case VX_TIME: case VX_TIME_MS: return 4;  // day number, seconds, milliseconds
  case VX_TIMES: case VX_TIMES_MS: return 8;               // a timestamp (a double)
  default: return 0;
  }
}

// False when there is no row, when it is too short for the count, or when the count exceeds the
// entries present; out is then empty.
bool load(Store &store, DataFile &f, std::vector<Stamp> &out) {
  Bytes b;
  out.clear();
  if (!store.get_meta(f, "autotime", b) || b.size() < 4) return false;
  uint32_t n = b[0] | b[1] << 8 | b[2] << 16 | (uint32_t)b[3] << 24;
  // Dividing the size rather than multiplying n keeps a huge count from overflowing. A row of 14
  // bytes has room for (14 - 4) / 5 = 2 entries.
  if (n > (b.size() - 4) / 5) return false;
  for (uint32_t i = 0; i < n; i++) {
    const unsigned char *e = &b[4 + 5 * i];
    out.push_back({(int32_t)(e[0] | e[1] << 8 | e[2] << 16 | (uint32_t)e[3] << 24), e[4]});
  }
  return true;
}

// Writes what load() reads: field 258 with mode 3 becomes 02 01 00 00 03. The old row is replaced
// as a whole.
void keep(Store &store, DataFile &f, const std::vector<Stamp> &v) {
  Bytes b(4 + 5 * v.size(), 0);
  for (int k = 0; k < 4; k++) b[(size_t)k] = (unsigned char)(v.size() >> (8 * k));
  for (size_t i = 0; i < v.size(); i++)
    for (int k = 0; k < 4; k++) b[4 + 5 * i + (size_t)k] = (unsigned char)((uint32_t)v[i].field >> (8 * k));
  for (size_t i = 0; i < v.size(); i++) b[4 + 5 * i + 4] = v[i].mode;
  store.put_meta(f, "autotime", b);
}

// The stream of a definition, every count bounded by the request.
int parse(DataFile &f, const ExtRequest &q, std::vector<Stamp> &out) {
  const Bytes &d = q.data;
  auto rd16 = [&](size_t at) { return (uint16_t)(q.big ? d[at] << 8 | d[at + 1] : d[at] | d[at + 1] << 8); };
  if (d.size() < 4) return 749;
  if (rd16(0) != 1) return 43;
  size_t n = rd16(2);
  // n is at most 65535, so the product can't overflow. Bytes after the last entry are ignored.
  if (n == 0 || 4 + 5 * n > d.size()) return 749;
  out.clear();
  for (size_t i = 0; i < n; i++) {
    const unsigned char *e = &d[4 + 5 * i];
    uint32_t fno = q.big ? (uint32_t)e[0] << 24 | e[1] << 16 | e[2] << 8 | e[3]
                         : e[0] | e[1] << 8 | e[2] << 16 | (uint32_t)e[3] << 24;
    if (e[4] < 1 || e[4] > 3) return 749;
    out.push_back({(int32_t)fno, e[4]});
  }
  // Each field must exist in the schema, be of a time kind and have exactly that kind's width;
  // otherwise the whole definition is refused with 433.
  for (const Stamp &s : out) {
    int32_t off = 0, len = 0, kind = 0;
    if (!locate(f, s.field, off, len, kind) || !time_width(kind) || len != time_width(kind)) return 433;
  }
  return 0;
}

// Writes the low width bytes of v in the asked order: 0x0102 in two bytes is 01 02 when big, else
// 02 01.
void put(unsigned char *p, uint64_t v, int width, bool big) {
  for (int i = 0; i < width; i++) p[i] = (unsigned char)(v >> (8 * (big ? width - 1 - i : i)));
}

}  // namespace

void autotime_call(Store &store, DataFile &f, const ExtRequest &q, ExtReply &r) {
  std::vector<Stamp> have;
  bool kept = load(store, f, have);
  switch (q.sub) {
  // 73 sets a definition where there is none, 76 replaces an existing one. The row is written only
  // after parse() accepts the whole request, so a refused one leaves the old definition in force.
  case 73: case 76: {
    if (q.sub == 73 && kept) {
      r.err = 405;
      return;
    }
    if (q.sub == 76 && !kept) {
      r.err = 408;
      return;
    }
    std::vector<Stamp> v;
    if (int e = parse(f, q, v)) {
      r.err = (int16_t)e;
      return;
    }
    keep(store, f, v);
    return;
  }
  case 74:
    // an empty row reads as none
    if (!kept) r.err = 408;
    else store.put_meta(f, "autotime", Bytes{});
    return;
  case 75: {
    if (!kept) {
      r.err = 408;
      return;
    }
    const int32_t need = 16 + 8 * (int32_t)have.size();
    // Set before the room is checked, so a caller whose buffer is too small still learns the size:
    // 32 for two fields.
    r.qbsz = need;
    if (q.ol < need) {
      r.err = 153;
      return;
    }
    r.out.assign((size_t)need, 0);
    auto p16 = [&](size_t at, uint16_t v) { put(&r.out[at], v, 2, q.big); };
    p16(0, 1), p16(2, (uint16_t)have.size());
    // Entries are 8 bytes wide here, against 5 in the stored row: number, mode and three zero
    // bytes.
    for (size_t i = 0; i < have.size(); i++) {
      put(&r.out[16 + 8 * i], (uint32_t)have[i].field, 4, q.big);
      r.out[16 + 8 * i + 4] = have[i].mode;
    }
    r.qblg = need;
    return;
  }
  default:
    r.err = 116;
    return;
  }
}

// Changes rec in place. old is the record before a rewrite, or null when the record is being
// added, and that decides which mode bit counts.
void autotime_stamp(Store &store, DataFile &f, Bytes &rec, const Bytes *old, bool big) {
  std::vector<Stamp> v;
  if (!load(store, f, v) || v.empty()) return;
  // The clock is read once, so all fields of a record carry the same moment.
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  time_t secs = ts.tv_sec;
  struct tm t;
  localtime_r(&secs, &t);
  // tm_sec can be 60 in a leap second; it is held at 59.
  const int32_t ms = (int32_t)(ts.tv_nsec / 1000000), sec = t.tm_sec > 59 ? 59 : t.tm_sec;
  for (const Stamp &s : v) {
    int32_t off = 0, len = 0, kind = 0;
    // Fields are located again for each record, and one that doesn't fit the schema or this record
    // is passed over. A kind that holds no time has width 0, which never equals len, as locate()
    // requires len above 0.
    if (!locate(f, s.field, off, len, kind) || len != time_width(kind) || (size_t)(off + len) > rec.size())
      continue;
    unsigned char *p = &rec[(size_t)off];
    // On an add, a field with mode 2 is not stamped and, with no old record to copy from, keeps
    // what rec came with.
    const bool now = old ? (s.mode & 2) != 0 : (s.mode & 1) != 0;
    if (!now) {
      // stamped on insert only: a rewrite keeps what the add wrote
      if (old && (size_t)(off + len) <= old->size()) std::memcpy(p, &(*old)[(size_t)off], (size_t)len);
      continue;
    }
    uint64_t bits = 0;
    switch (kind) {
    case VX_DATE: {  // the day number
      VXDATE d = 0;
      vxdbDatePack(&d, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
      bits = d;
      break;
    }
    // Seconds since midnight: 13:01:05 is 46865. The next kind holds the same in milliseconds, at
    // most 86399999, which fits 32 bits.
    case VX_TIME: bits = (uint32_t)(t.tm_hour * 3600 + t.tm_min * 60 + sec); break;
    case VX_TIME_MS: bits = (uint32_t)((t.tm_hour * 3600 + t.tm_min * 60 + sec) * 1000 + ms); break;
    default: {  // timestamps
      VXDATETIME dt = 0;
      if (kind == VX_TIMES_MS)
        vxdbDateTimePackMsec(&dt, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, sec, ms);
      else
        vxdbDateTimePack(&dt, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, sec);
      // The double's bits are copied unchanged, so that put() can lay them out in the record's
      // byte order like the integers.
      std::memcpy(&bits, &dt, 8);
    }
    }
    put(p, bits, len, big);
  }
}

}  // namespace vexelsrv
