// vexel-standin's key ranges: the block ALCRNG sends (one comparison per
// segment against a lower and an upper value), checked against the index
// before it is kept, and the test of a key against it.
#ifndef PLATFORM_VEXELSRV_RANGE_H
#define PLATFORM_VEXELSRV_RANGE_H

#include <cstdint>
#include <vector>

#include "store.h"

namespace vexelsrv {

struct KeyRange {
  std::vector<uint32_t> ops;  // one criterion code per segment
  std::vector<Bytes> lo, hi;  // the segments' values, in the stored keys' form
};

// Reads the block {operators (bytes, or 4-byte words when wide, in the
// connection's order), lower values, upper values} for the first segcount
// segments of x: 608 when segcount is not 1 to the index's segment count,
// 749 when the block is not exactly that long or an operator is no
// criterion code; 0 with the range in out.
int parse_range(const IndexDef &x, int32_t segcount, bool wide, bool big, const Bytes &data,
                KeyRange &out);

// Whether a stored key of x (its key part) lies inside the range: every
// segment of the range satisfies its comparison.
bool in_range(const IndexDef &x, const KeyRange &r, const Bytes &key);

}  // namespace vexelsrv

#endif
