// vexel-standin's key ranges (see range.h).
#include "range.h"

#include <algorithm>
#include <cstring>

namespace vexelsrv {
namespace {

// The criterion codes: a comparison with the lower value, or with both.
bool known(uint32_t op) {
  switch (op) {
  case 38: case 69: case 130: case 193: case 195: case 196:
  case 10: case 72: case 137: case 199: case 43: case 63:
    return true;
  default:
    return false;
  }
}

int cmp(const unsigned char *a, const Bytes &b) { return b.empty() ? 0 : std::memcmp(a, b.data(), b.size()); }

bool satisfies(uint32_t op, const unsigned char *v, const Bytes &lo, const Bytes &hi) {
  int l = cmp(v, lo), h = cmp(v, hi);
  switch (op) {
  case 38: return l != 0;
  case 69: return l < 0;
  case 130: return l > 0;
  case 193: return l == 0;
  case 195: return l >= 0;
  case 196: return l <= 0;
  case 10: return l > 0 && h < 0;
  case 72: return l >= 0 && h < 0;
  case 137: return l > 0 && h <= 0;
  case 43: return l < 0 && h > 0;
  case 63: case 199: return l >= 0 && h <= 0;  // from the lower to the upper value, both included
  default: return false;
  }
}

}  // namespace

int parse_range(const IndexDef &x, int32_t segcount, bool wide, bool big, const Bytes &data,
                KeyRange &out) {
  if (segcount < 1 || (size_t)segcount > x.segs.size()) return 608;
  size_t vlen = 0;
  for (int32_t i = 0; i < segcount; i++) vlen += (size_t)std::max(x.segs[(size_t)i].len, 0);
  const size_t oplen = (size_t)segcount * (wide ? 4 : 1);
  if (data.size() != oplen + 2 * vlen) return 749;
  KeyRange r;
  for (int32_t i = 0; i < segcount; i++) {
    const unsigned char *p = &data[(size_t)i * (wide ? 4 : 1)];
    uint32_t op = !wide ? p[0]
                : big   ? (uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]
                        : p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
    if (!known(op)) return 749;
    r.ops.push_back(op);
  }
  // The values came as the client's key transformation makes them; a
  // client of the other order has its integer segments in our order.
  Bytes lo(data.begin() + (long)oplen, data.begin() + (long)(oplen + vlen));
  Bytes hi(data.begin() + (long)(oplen + vlen), data.end());
  if (big) Store::native_key(x, lo), Store::native_key(x, hi);
  size_t at = 0;
  for (int32_t i = 0; i < segcount; i++) {
    size_t len = (size_t)std::max(x.segs[(size_t)i].len, 0);
    r.lo.emplace_back(lo.begin() + (long)at, lo.begin() + (long)(at + len));
    r.hi.emplace_back(hi.begin() + (long)at, hi.begin() + (long)(at + len));
    at += len;
  }
  out = std::move(r);
  return 0;
}

bool in_range(const IndexDef &x, const KeyRange &r, const Bytes &key) {
  size_t at = 0;
  for (size_t i = 0; i < r.ops.size() && i < x.segs.size(); i++) {
    size_t len = r.lo[i].size();
    if (at + len > key.size()) return false;
    if (!satisfies(r.ops[i], &key[at], r.lo[i], r.hi[i])) return false;
    at += len;
  }
  return true;
}

}  // namespace vexelsrv
