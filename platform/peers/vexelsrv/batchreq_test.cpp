// The extended batch request as the engine client packs it, read back:
// every field of a full request, the short forms, and every truncation
// and a filter without its zero refused.
#include "batchreq.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "vexel/vxbatch.h"

namespace {

using vexelsrv::Extended;
using vexelsrv::parse_extended;
using Bytes = std::vector<unsigned char>;

// The client's packing of r (no instance: no marker, our order).
Bytes packed(const pkeyreq2 &r) {
  void *out = nullptr;
  int32_t len = 0;
  EXPECT_EQ(cptPKEYREQ2(0, &r, 0, &out, &len, nullptr), 0);
  Bytes b(static_cast<unsigned char *>(out), static_cast<unsigned char *>(out) + len);
  std::free(out);
  return b;
}

TEST(VxBatchRequest, AFullRequestReadBackAndEveryTruncationRefused) {
  char lo[4] = {'a', 'b', 'c', 'd'}, hi[4] = {'w', 'x', 'y', 'z'};
  int32_t ops[2] = {199, 38};
  uint32_t mask[3] = {1, 2, 5};
  char filter[] = "AMOUNT > 5";
  pkeyreq2 r{};
  r.batchmode = 0x23;
  r.siglen = 4, r.nsegs = 2, r.nfields = 3;
  r.target = lo, r.utarget = hi, r.operators = ops, r.fldmask = mask, r.filter = filter;
  const Bytes b = packed(r);
  Extended x;
  ASSERT_EQ(parse_extended(b, false, false, x), 0);
  EXPECT_EQ(x.mode, 0x23u);
  EXPECT_EQ(x.siglen, 4);
  EXPECT_EQ(x.target, Bytes(lo, lo + 4));
  EXPECT_EQ(x.utarget, Bytes(hi, hi + 4));
  EXPECT_EQ(x.filter, "AMOUNT > 5");
  EXPECT_EQ(x.mask, (std::vector<uint32_t>{1, 2, 5}));
  EXPECT_EQ(x.ops, (std::vector<uint32_t>{199, 38}));
  for (size_t n = 0; n < b.size(); n++) {
    SCOPED_TRACE(n);
    EXPECT_EQ(parse_extended(Bytes(b.begin(), b.begin() + (long)n), false, false, x), 749);
  }
  // The filter's zero is where its length says.
  Bytes bad = b;
  const size_t z = b.size() - 4 * 5 - 1;  // before the mask and operators
  ASSERT_EQ(bad[z], 0);
  bad[z] = 'x';
  EXPECT_EQ(parse_extended(bad, false, false, x), 749);
}

TEST(VxBatchRequest, ShortFormsAndTheMarker) {
  struct Case {
    const char *what;
    uint32_t mode;
    int64_t start;
  };
  const Case kCases[] = {
      {"a further block", 0x22, 0},
      {"a close", 0x1, 0},
      {"a physical start with its position", 0x10023, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    pkeyreq2 r{};
    r.batchmode = c.mode;
    Bytes b = packed(r);
    Extended x;
    ASSERT_EQ(parse_extended(b, false, false, x), 0);
    EXPECT_EQ(x.mode, c.mode);
    EXPECT_EQ(x.start, c.start);
    EXPECT_EQ(parse_extended(Bytes(b.begin(), b.end() - 1), false, false, x), 749);
    // With a leading marker byte the same request reads the same.
    b.insert(b.begin(), 1);
    ASSERT_EQ(parse_extended(b, false, true, x), (c.mode & 0x10000) ? 749 : 0);
  }
}

}  // namespace
