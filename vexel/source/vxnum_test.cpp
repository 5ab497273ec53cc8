// Varints and two-word numbers, with the division by zero that leaves a
// quotient of 0.
#include "vexel/vxnum.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(VxVarint, EncodingsAndLengths) {
  struct {
    uint64_t v;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {0, {0x00}},
      {127, {0x7F}},
      {128, {0x80, 0x01}},
      {300, {0xAC, 0x02}},
      {UINT64_MAX, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
  };
  for (auto &c : cases) {
    unsigned char b[10] = {};
    ASSERT_EQ(vxPutVarint(b, c.v), static_cast<int32_t>(c.bytes.size())) << c.v;
    EXPECT_EQ(std::vector<unsigned char>(b, b + c.bytes.size()), c.bytes) << c.v;
    EXPECT_EQ(vxVarintLen(c.v), static_cast<int32_t>(c.bytes.size()));
    EXPECT_EQ(vxGetVarintLen(b), static_cast<int32_t>(c.bytes.size()));
    uint64_t back = 1;
    EXPECT_EQ(vxGetVarint(b, &back), static_cast<int32_t>(c.bytes.size()));
    EXPECT_EQ(back, c.v);
  }
  // Ten continuation bytes: the tenth ends the number.
  unsigned char ff[12];
  for (auto &b : ff) b = 0xFF;
  uint64_t v = 0;
  EXPECT_EQ(vxGetVarint(ff, &v), 10);
  EXPECT_EQ(v, UINT64_MAX);
  EXPECT_EQ(vxGetVarintLen(ff), 10);
}

TEST(VxDlng, AddSubMulCompare) {
  EXPECT_EQ(vxcmpdlng(static_cast<int32_t>(0x80000000), 0, 1, 0), 1);
  EXPECT_EQ(vxcmpdlng(0, 5, 0, 5), 0);
  EXPECT_EQ(vxcmpdlng(0, 4, 0, 5), -1);
  int32_t h = 1;
  uint32_t l = 0;
  vxdecdlng(&h, &l);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(l, 0xFFFFFFFFu);
  vxincdlng(&h, &l);
  EXPECT_EQ(h, 1);
  EXPECT_EQ(l, 0u);
  vxadddlng(&h, &l, 0, 0xFFFFFFFFu);
  vxadddlng(&h, &l, 0, 1);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(l, 0u);
  vxsubdlng(&h, &l, 3, 0);
  EXPECT_EQ(h, -1);
  EXPECT_EQ(l, 0u);
  h = 3, l = 7;
  vxmuldlng(&h, &l, 1);
  EXPECT_EQ(h, 3);
  EXPECT_EQ(l, 7u);
  vxmuldlng(&h, &l, 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(l, 0u);
  h = 0, l = 0x80000000u;
  vxmuldlng(&h, &l, 4);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(l, 0u);
}

TEST(VxDlng, Division) {
  int32_t h = 1;
  uint32_t l = 0;
  vxdivdlng(&h, &l, 2);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(l, 0x80000000u);
  // Divisors below 2^32 are exact through vxdiv64 too.
  h = 5, l = 17;
  vxdiv64(&h, &l, 0, 10);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(l, static_cast<uint32_t>(((5ull << 32) + 17) / 10));
  // A dividend below 2^32 and a larger divisor: 0.
  h = 0, l = 99;
  vxdiv64(&h, &l, 1, 0);
  EXPECT_EQ(l, 0u);
  // Divisor with a zero low word: the high words' quotient.
  h = 12, l = 5;
  vxdiv64(&h, &l, 4, 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(l, 3u);
  // The estimate lies between the quotients by bh + 1 and by bh.
  h = 100, l = 0;
  vxdiv64(&h, &l, 9, 0x80000000u);
  uint64_t exact = (100ull << 32) / ((9ull << 32) | 0x80000000u);
  EXPECT_EQ(h, 0);
  EXPECT_GE(l, 100u / 10);
  EXPECT_LE(l, 100u / 9);
  EXPECT_LE(l > exact ? l - exact : exact - l, 1u);
}

TEST(VxDlng, DivisionByZeroLeavesZero) {
  int32_t h = 7;
  uint32_t l = 9;
  vxdivdlng(&h, &l, 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(l, 0u);
  h = 7, l = 9;
  vxdiv64(&h, &l, 0, 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(l, 0u);
}

TEST(VxDlng, Remainder) {
  EXPECT_EQ(vxmoddlng(1, 5, 10), static_cast<uint32_t>(((1ull << 32) + 5) % 10));
  EXPECT_EQ(vxmoddlng(0, 5, 0), 5u);
}

}  // namespace
