// vexel-standin: the extended batch request (call mode 0x2000000) read
// from the bytes the engine client packs.
#ifndef PLATFORM_VEXELSRV_BATCHREQ_H
#define PLATFORM_VEXELSRV_BATCHREQ_H

#include <cstdint>
#include <string>
#include <vector>

namespace vexelsrv {

// Mode, second mode, the counts, then (a start with 0x10000 and no
// marker: the start position alone) the key length, segment and field
// counts, [the start position,] the lengths of the two keys and of the
// filter with its zero, the keys, the filter, the field mask and the
// operators. Kinds 1 and 2 end after the modes and after the counts.
struct Extended {
  uint32_t mode = 0;
  int64_t start = 0;
  int16_t siglen = 0, nsegs = 0, nfields = 0;
  std::vector<unsigned char> target, utarget;
  std::string filter;
  std::vector<uint32_t> mask, ops;
};

// 0, or 749 for a request that does not hold what it announces (a filter
// without its zero, counts past the bytes). big: words most significant
// byte first; marker: a marker byte leads (server attribute 0x200000).
int parse_extended(const std::vector<unsigned char> &d, bool big, bool marker, Extended &x);

}  // namespace vexelsrv

#endif
