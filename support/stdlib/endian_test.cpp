// Tests of the byte-order helpers: fixed byte images and round trips.
#include "support/stdlib/internal/endian.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace kelmo;

// All loads start at the same address, so one array gives the expected value for each width. Its
// eight bytes all differ, which exposes any swapped pair, and the last four have their top bit
// set, which exposes a sign extension while the value is put together.
TEST(Endian, KnownImages) {
  const std::uint8_t bytes[8] = {0x10, 0x12, 0x14, 0x20, 0xFE, 0xDC, 0xBA, 0x98};
  EXPECT_EQ(load_be16(bytes), 0x1012u);
  EXPECT_EQ(load_be32(bytes), 0x10121420u);
  EXPECT_EQ(load_be64(bytes), 0x10121420FEDCBA98ull);
  EXPECT_EQ(load_le16(bytes), 0x1210u);
  EXPECT_EQ(load_le32(bytes), 0x20141210u);
  EXPECT_EQ(load_le64(bytes), 0x98BADCFE20141210ull);
}

TEST(Endian, StoresWriteOnlyTheirWidth) {
  struct Case {
    const char *name;
    void (*store)(void *);
    // The stored bytes followed by 0xEE, the value the buffer is filled with. The width is found
    // by looking for that 0xEE, so no row may store it as data.
    std::uint8_t want[9];
  };
  const Case kCases[] = {
      {"be16", [](void *p) { store_be16(p, 0xA1B2); }, {0xA1, 0xB2, 0xEE}},
      {"le16", [](void *p) { store_le16(p, 0xA1B2); }, {0xB2, 0xA1, 0xEE}},
      {"be32", [](void *p) { store_be32(p, 0x01020304); }, {1, 2, 3, 4, 0xEE}},
      {"le32", [](void *p) { store_le32(p, 0x01020304); }, {4, 3, 2, 1, 0xEE}},
      {"be64", [](void *p) { store_be64(p, 0x0102030405060708ull); }, {1, 2, 3, 4, 5, 6, 7, 8, 0xEE}},
      {"le64", [](void *p) { store_le64(p, 0x0102030405060708ull); }, {8, 7, 6, 5, 4, 3, 2, 1, 0xEE}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    std::uint8_t buf[9];
    std::memset(buf, 0xEE, sizeof buf);
    c.store(buf);
    std::size_t width = 0;
    while (width < 9 && !(c.want[width] == 0xEE)) ++width;
    // Runs up to and including width, so the first byte behind the stored value is checked to be
    // still 0xEE.
    for (std::size_t i = 0; i <= width && i < 9; ++i) EXPECT_EQ(buf[i], c.want[i]) << i;
  }
}

// The casts keep the low bits, so 0x8000000000000000 is tested as 0 in the narrower widths.
// Sharing b is fine because each load follows its own store.
TEST(Endian, RoundTripsExtremes) {
  const std::uint64_t kValues[] = {0, 1, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000, 0xFFFF,
                                   0xFFFFFFFF, 0x8000000000000000ull, ~0ull};
  for (std::uint64_t v : kValues) {
    SCOPED_TRACE(v);
    std::uint8_t b[8];
    store_be16(b, static_cast<std::uint16_t>(v));
    EXPECT_EQ(load_be16(b), static_cast<std::uint16_t>(v));
    store_le16(b, static_cast<std::uint16_t>(v));
    EXPECT_EQ(load_le16(b), static_cast<std::uint16_t>(v));
    store_be32(b, static_cast<std::uint32_t>(v));
    EXPECT_EQ(load_be32(b), static_cast<std::uint32_t>(v));
    store_le32(b, static_cast<std::uint32_t>(v));
    EXPECT_EQ(load_le32(b), static_cast<std::uint32_t>(v));
    store_be64(b, v);
    EXPECT_EQ(load_be64(b), v);
    store_le64(b, v);
    EXPECT_EQ(load_le64(b), v);
  }
}

}  // namespace
