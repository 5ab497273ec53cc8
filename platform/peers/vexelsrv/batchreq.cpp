// vexel-standin: the extended batch request (see batchreq.h).
#include "batchreq.h"

namespace vexelsrv {

// Walks a request front to back with one offset that the word readers advance, copying what it
// finds into x. The readers check no bounds themselves, so a need() test has to precede each group
// of reads. After a 749, x may be partly filled.
int parse_extended(const std::vector<unsigned char> &d, bool big, bool marker, Extended &x) {
  size_t at = marker ? 1 : 0;
  // The first comparison keeps the subtraction from wrapping, as with an empty request and a
  // marker, where at is 1.
  auto need = [&](size_t n) { return d.size() >= at && d.size() - at >= n; };
  auto w32 = [&]() {
    const unsigned char *p = &d[at];
    at += 4;
    return big ? (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]
               : p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
  };
  auto w16 = [&]() {
    uint16_t v = (uint16_t)(big ? d[at] << 8 | d[at + 1] : d[at] | d[at + 1] << 8);
    at += 2;
    return (int16_t)v;
  };
  x = Extended{};
  if (!need(8)) return 749;
  x.mode = w32();
  (void)w32();
  const int kind = (int)(x.mode & 7);
  if (kind == 1) return 0;
  if (!need(12)) return 749;
  at += 12;  // the counts
  if (kind == 2) return 0;
  if ((x.mode & 0x10000) && !marker) {
    if (!need(8)) return 749;
    // Separate initialisers fix the order, high word first; two calls within one expression could
    // run either way round.
    uint32_t hi = w32(), lo = w32();
    x.start = (int64_t)hi << 32 | lo;
    return 0;
  }
  if (!need(6)) return 749;
  x.siglen = w16(), x.nsegs = w16(), x.nfields = w16();
  if (x.mode & 0x10000) {
    if (!need(8)) return 749;
    uint32_t hi = w32(), lo = w32();
    x.start = (int64_t)hi << 32 | lo;
  }
  if (!need(6)) return 749;
  const uint16_t tl = (uint16_t)w16(), ul = (uint16_t)w16(), fl = (uint16_t)w16();
  // Negative counts are rejected before the casts, which would make them huge. Lengths 4, 4 and 11
  // with 2 segments and 3 fields need 39 bytes, covering every read below.
  if (x.nsegs < 0 || x.nfields < 0 || !need((size_t)tl + ul + fl + 4 * ((size_t)x.nsegs + (size_t)x.nfields)))
    return 749;
  x.target.assign(d.begin() + (long)at, d.begin() + (long)(at + tl));
  at += tl;
  x.utarget.assign(d.begin() + (long)at, d.begin() + (long)(at + ul));
  at += ul;
  if (fl) {
    if (d[at + fl - 1] != 0) return 749;  // a filter without its zero
    x.filter.assign((const char *)&d[at], fl - 1u);
  }
  at += fl;
  for (int i = 0; i < x.nfields; i++) x.mask.push_back(w32());
  for (int i = 0; i < x.nsegs; i++) x.ops.push_back(w32());
  return 0;
}

}  // namespace vexelsrv
