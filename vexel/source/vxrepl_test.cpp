// The replication reader's bounds on what a server declares: batch counts
// and entry lengths, and the lengths that locate a change's images.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

extern "C" {
#include "internal/vxrepl.h"
}

namespace {

// Builds batches and change headers by hand and checks that the two bounds functions accept what
// fits the bytes present and refuse what does not. put32 writes the little-endian lengths, batch
// puts entries behind a count, and each test runs a table of cases.
void put32(std::vector<unsigned char> &b, uint32_t v) {
  for (int i = 0; i < 4; i++) b.push_back((unsigned char)(v >> (8 * i)));
}

// A batch of entries with variable parts of the given lengths.
std::vector<unsigned char> batch(uint32_t count, const std::vector<uint32_t> &lens) {
  // An entry is a 4-byte length, 60 fixed bytes and the variable part, so lengths 10 and 0 give 4
  // + 74 + 64 = 142 bytes.
  std::vector<unsigned char> b;
  put32(b, count);
  for (uint32_t v : lens) {
    put32(b, v);
    b.insert(b.end(), v + 60, 0);
  }
  return b;
}

TEST(VxReplBounds, BatchCountAndEntriesLieInsideWhatArrived) {
  struct Case {
    const char *what;
    std::vector<unsigned char> b;
    int64_t got;  // -1: the whole batch
    int32_t want, count;
  };
  std::vector<unsigned char> past = batch(1, {10});
  past[4] = 200;  // the entry claims more than arrived
  std::vector<unsigned char> huge = batch(1, {0});
  // Added in 32 bits, 0xFFFFFFFF + 60 would come out as 59 and seem to fit.
  huge[4] = huge[5] = huge[6] = huge[7] = 0xFF;
  const Case kCases[] = {
      {"two entries", batch(2, {10, 0}), -1, 0, 2},
      {"a count past the entries", batch(3, {10, 0}), -1, 749, 0},
      {"an entry length past the bytes", past, -1, 749, 0},
      {"a length that would wrap", huge, -1, 749, 0},
      {"cut inside the last entry", batch(2, {10, 4}), 4 + 74 + 4 + 63, 749, 0},
      {"no count", {}, 3, 749, 0},
      {"an empty batch", batch(0, {}), -1, 749, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    int32_t n = 0;
    // The cut case passes 145 of its 146 bytes.
    int64_t got = c.got < 0 ? (int64_t)c.b.size() : c.got;
    EXPECT_EQ(ivxReplCheckBatch(c.b.data(), got, 0, &n), c.want);
    EXPECT_EQ(n, c.count);
  }
}

TEST(VxReplBounds, ImagesMustLieInsideTheVariablePart) {
  struct Case {
    const char *what;
    uint8_t op, flags2;
    int32_t keylen, oldkln;
    uint32_t oldrln, reclen, varlen;
    int64_t v;
    int fits;
  };
  // Key 8 and image 40 fill 48 exactly; an image of 41 needs 49, and a schema id adds 4 to make
  // 52. The rewrite needs 8 + 40 + 40 = 88.
  const Case kCases[] = {
      {"add: key and image", 3, 0, 8, 0, 0, 40, 48, 48, 1},
      {"add: one image byte more", 3, 0, 8, 0, 0, 41, 48, 48, 0},
      {"the schema id counts", 3, 1, 8, 0, 0, 40, 48, 48, 0},
      {"rewrite: old and new", 4, 0, 8, 0, 40, 40, 88, 88, 1},
      {"a negative old key", 5, 0, 8, -1, 0, 40, 48, 48, 0},
      {"varlen other than what arrived", 3, 0, 8, 0, 0, 40, 48, 47, 0},
      {"a file operation: only its length", 23, 0, 0, 0, 0, 0, 20, 20, 1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    vxCHGB g{};
    g.opcode = c.op, g.flags2 = c.flags2, g.keylen = c.keylen, g.oldkln = c.oldkln;
    g.oldrln = c.oldrln, g.reclen = c.reclen, g.varlen = c.varlen;
    EXPECT_EQ(ivxReplChangeFits(&g, c.v), c.fits);
  }
}

}  // namespace
