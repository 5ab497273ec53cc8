// Tests of the bit arrays.
#include "kelmo/bitarray.h"

#include <gtest/gtest.h>

namespace {

TEST(BitArray, SingleBits) {
  unsigned char b[4] = {};
  Aset_bit(b, 9);
  EXPECT_EQ(b[1], 0x02);
  EXPECT_TRUE(Atest_bit(b, 9));
  EXPECT_FALSE(Atest_bit(b, 8));
  Aset_bit(b, 31);
  EXPECT_EQ(b[3], 0x80);
  Azero_bit(b, 9);
  EXPECT_EQ(b[1], 0);
  EXPECT_EQ(b[3], 0x80);
}

TEST(BitArray, FieldsMostSignificantFirst) {
  struct Case { long pos; unsigned long value; int count; unsigned char b0, b1; };
  const Case kCases[] = {
      {0, 5, 3, 0x05, 0x00},     // 101 into bits 0..2
      {6, 3, 2, 0xC0, 0x00},     // 11 into bits 6..7
      {6, 5, 3, 0x40, 0x01},     // 101 across the byte boundary
      {0, 0xFF, 0, 0x00, 0x00},  // count 0 changes nothing
      {0, 0x1FF, 8, 0xFF, 0x00}, // only the low count bits
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.pos * 100 + c.count);
    unsigned char b[2] = {};
    Aset_bits(b, c.pos, c.value, c.count);
    EXPECT_EQ(b[0], c.b0);
    EXPECT_EQ(b[1], c.b1);
    EXPECT_EQ(Aget_bits(b, c.pos, c.count), c.count ? (c.value & ((1ul << c.count) - 1)) : 0);
  }
}

TEST(BitArray, SetBitsClearsZeroBits) {
  unsigned char b[1] = {0xFF};
  Aset_bits(b, 2, 0, 3);
  EXPECT_EQ(b[0], 0xE3);
}

}  // namespace
