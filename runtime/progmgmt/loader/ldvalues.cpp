// Value records (VALUE clauses): decoding them block by block into the data
// segments, with OCCURS repeats, reversed values, national spaces and float
// records, and the cache that refills a logically cancelled program.
#include <string.h>

#include "runtime/convert/int128.h"
#include "kelmo/alloc.h"
#include "kelmo/statusw.h"
#include "runtime/progmgmt/loader.h"
#include "support/library/internal/objfile.h"

namespace o = kelmo::obj;

namespace cobexec::loader {

// The segment a value record of segment number seg addresses, with the
// offset inside it; false when the number names no segment.
bool value_area(ProgramRecord *rec, uint32_t seg, uint32_t offset, Area *area, uint64_t *at) {
  if (rec->version > 72) {
    area->base = rec->dseg[0];
    area->size = rec->dseg_size[0];
    *at = uint64_t{seg} * 65536u + offset;
    return true;
  }
  if (seg >= o::kLongDataSegment) {
    area->base = rec->long_data;
    area->size = rec->long_data_len;
    *at = uint64_t{seg - o::kLongDataSegment} * 65536u + offset;
    return true;
  }
  if (seg >= rec->dseg_count) return false;
  area->base = rec->dseg[seg];
  area->size = rec->dseg_size[seg];
  *at = offset;
  return true;
}

// Stores len bytes (from src, or the national space when src is null) at
// offset at of area, repeated over the table the stacked dimensions make.
// Checks the whole table against the area first.
bool apply_value(const Area &area, uint64_t at, const unsigned char *src, uint32_t len, bool reverse,
                 const Dim *dims, int ndims) {
  u128 extent = static_cast<u128>(at) + len;
  uint64_t elements = 1;
  for (int i = 0; i < ndims; ++i) {
    if (dims[i].count == 0) return true;  // an empty table stores nothing
    extent += static_cast<u128>(dims[i].count - 1) * dims[i].stride;
    elements *= dims[i].count;
    // A valid table has no more elements than its area has bytes.
    if (elements > area.size + 1) return false;
  }
  if (!area.base || extent > area.size) return false;
  if (len == 0) return true;
  uint32_t index[kMaxDims] = {};
  for (;;) {
    uint64_t off = at;
    for (int i = 0; i < ndims; ++i) off += uint64_t{index[i]} * dims[i].stride;
    unsigned char *dst = area.base + off;
    if (!src) {
      for (uint32_t i = 0; i + 1 < len; i += 2) {
        dst[i] = 0x00;
        dst[i + 1] = 0x20;
      }
      if (len & 1) dst[len - 1] = 0x00;
    } else if (reverse) {
      for (uint32_t i = 0; i < len; ++i) dst[i] = src[len - 1 - i];
    } else if (dst != src) {
      memmove(dst, src, len);
    }
    int d = 0;
    while (d < ndims && ++index[d] == dims[d].count) index[d++] = 0;
    if (d == ndims) break;
  }
  return true;
}

// The float conversion reports the record's length; the loader decodes the
// rest of the record stream around it.
int float_length(const uint8_t *record, size_t available, void *context) {
  auto *fc = static_cast<FloatContext *>(context);
  ProgramRecord *rec = fc->rec;
  FloatTarget t = {rec->dseg, rec->dseg_size, rec->dseg_count, rec->long_data, rec->long_data_len,
                   rec->version};
  fc->address = nullptr;
  fc->length = 0;
  return float_convert(record, available, &fc->address, &fc->length, &t);
}

// Whether [p, p + n) lies inside one of the record's data areas.
bool inside_data(const ProgramRecord *rec, const unsigned char *p, uint64_t n) {
  auto in = [&](const unsigned char *base, uint64_t size) {
    return base && p >= base && static_cast<uint64_t>(p - base) <= size && n <= size - static_cast<uint64_t>(p - base);
  };
  return in(rec->dseg_alloc, rec->dseg_total) || in(rec->long_data, rec->long_data_len);
}

}  // namespace cobexec::loader

using namespace cobexec::loader;

namespace {

// Block source of the value records: the file, or the cache of a reload.
struct ValueBlocks {
  ProgramRecord *rec;
  bool from_cache;
  uint32_t next;  // blocks taken
  bool fetch(unsigned char *block) {
    if (from_cache) {
      uint64_t at = uint64_t{next} * o::kBlockSize;
      if (at + o::kBlockSize > rec->cached_len) return false;
      memcpy(block, rec->cached_values + at, o::kBlockSize);
      ++next;
      return true;
    }
    if (!read_exact(block, o::kBlockSize)) return false;
    if (rec->cache_values) {
      uint64_t need = uint64_t{next + 1} * o::kBlockSize;
      if (need > rec->cached_len) {
        void *grown = Arealloc(rec->cached_values, static_cast<unsigned>(need), __FILE__, __LINE__, nullptr);
        if (!grown) return false;
        rec->cached_values = static_cast<unsigned char *>(grown);
        rec->cached_len = static_cast<uint32_t>(need);
      }
      memcpy(rec->cached_values + uint64_t{next} * o::kBlockSize, block, o::kBlockSize);
    }
    ++next;
    return true;
  }
};

}  // namespace


int Ald_values(uint32_t size) {
  ProgramRecord *rec = current();
  if (!rec) return 0;
  ValueBlocks src{rec, rec->cache_values && rec->cached_values != nullptr, 0};
  if (src.from_cache) {
    // A reload refreshes the data before the values go back in.
    if (rec->long_data) fill(rec->long_data, rec->long_data_len, rec->fill);
    for (int i = 0; i < rec->dseg_count; ++i)
      if (rec->dseg[i]) fill(rec->dseg[i], rec->dseg_len[i] < rec->dseg_size[i] ? rec->dseg_len[i] : rec->dseg_size[i], rec->fill);
  } else if (rec->cache_values) {
    rec->cached_values = static_cast<unsigned char *>(
        Amalloc(size + 256u > size ? size + 256u : size, A_MEM_CLASS_PROGRAMS, __FILE__, __LINE__,
                "cached values segment", nullptr));
    if (!rec->cached_values) {
      set_error(kErrMemory);
      return 0;
    }
    rec->cached_len = 0;
  }
  if (size == 0) return 1;
  unsigned char block[o::kBlockSize];
  if (!src.fetch(block)) {
    set_error(kErrCorrupt);
    return 0;
  }
  size_t pos = 0;
  uint32_t segment = 0;
  bool reverse = false;
  Dim dims[kMaxDims];
  int ndims = 0;
  uint32_t remaining = size;
  FloatContext fc{rec, nullptr, 0};
  while (remaining > 0) {
    o::ValueRecord r;
    int n = o::decode_value_record(block, pos, &r, float_length, &fc);
    if (n == 0) {
      if (!src.fetch(block)) {
        set_error(kErrCorrupt);
        return 0;
      }
      pos = 0;
      continue;
    }
    if (n < 0) {
      set_error(kErrCorrupt);
      return 0;
    }
    pos += static_cast<size_t>(n);
    Area area;
    uint64_t at = 0;
    switch (r.kind) {
      case o::ValueRecord::kNop:
        break;
      case o::ValueRecord::kReverse:
        reverse = true;
        break;
      case o::ValueRecord::kSegment:
        segment = r.segment;
        break;
      case o::ValueRecord::kOccurs:
        if (ndims == kMaxDims) {
          set_error(kErrCorrupt);
          return 0;
        }
        dims[ndims++] = {r.count, r.stride};
        break;
      case o::ValueRecord::kPlain:
        if (!value_area(rec, segment, r.offset, &area, &at) ||
            !apply_value(area, at, r.bytes, r.length, reverse, dims, ndims)) {
          set_error(kErrCorrupt);
          return 0;
        }
        reverse = false;
        ndims = 0;
        remaining = r.length >= remaining ? 0 : remaining - r.length;
        break;
      case o::ValueRecord::kNatSpace: {
        uint32_t seg = r.has_segment ? r.segment : 0;
        if (rec->version <= 72 && !r.has_segment) seg = 0;
        if (!value_area(rec, seg, r.offset, &area, &at) ||
            !apply_value(area, at, nullptr, r.length, false, dims, ndims)) {
          set_error(kErrCorrupt);
          return 0;
        }
        ndims = 0;
        remaining = r.length >= remaining ? 0 : remaining - r.length;
        break;
      }
      case o::ValueRecord::kFloat: {
        // The converter wrote the first element; the table copies it on.
        if (!fc.address || fc.length <= 0 || !inside_data(rec, fc.address, static_cast<uint64_t>(fc.length))) {
          set_error(kErrCorrupt);
          return 0;
        }
        Area whole;
        if (fc.address >= rec->dseg_alloc && fc.address < rec->dseg_alloc + rec->dseg_total)
          whole = {rec->dseg_alloc, rec->dseg_total};
        else
          whole = {rec->long_data, rec->long_data_len};
        if (!apply_value(whole, static_cast<uint64_t>(fc.address - whole.base), fc.address,
                         static_cast<uint32_t>(fc.length), false, dims, ndims)) {
          set_error(kErrCorrupt);
          return 0;
        }
        ndims = 0;
        remaining = r.length >= remaining ? 0 : remaining - r.length;
        break;
      }
    }
  }
  return 1;
}
