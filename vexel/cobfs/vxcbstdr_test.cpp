// The interface heap and the blank-text test.
#include "vexel/vxcbstdr.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstring>

namespace {

TEST(VxcbHeap, CallocRoundsUpAndZeroes) {
  struct Case {
    uint32_t count, size;
    size_t at_least;  // 0: null
  };
  const Case kCases[] = {{3, 5, 16}, {1, 8, 8}, {1, 1, 8}, {0, 5, 0}, {5, 0, 0},
                         {0x10000, 0x10000, 0}};  // past 32 bits
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.count << "x" << c.size);
    unsigned char *p = static_cast<unsigned char *>(kobCALLOC(c.count, c.size));
    if (!c.at_least) {
      EXPECT_EQ(p, nullptr);
      continue;
    }
    ASSERT_NE(p, nullptr);
    EXPECT_GE(malloc_usable_size(p), c.at_least);
    for (size_t i = 0; i < c.at_least; ++i) EXPECT_EQ(p[i], 0);
    memset(p, 0xAB, c.at_least);  // the whole rounded block is the caller's
    kobFREE(p);
  }
  kobFREE(nullptr);
}

TEST(VxcbHeap, Strdup) {
  EXPECT_EQ(kobSTRDUP(nullptr), nullptr);
  char *p = kobSTRDUP("abc");
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p, "abc");
  kobFREE(p);
  p = kobSTRDUP("");
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p, "");
  kobFREE(p);
}

TEST(VxcbHeap, IsSpaceStr) {
  struct Case {
    const char *s;
    int32_t want;
  };
  const Case kCases[] = {{nullptr, 0}, {"", 0}, {" ", 1}, {" \t\n\v\f\r", 1}, {" x ", 0},
                         {"\xa0", 0}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.s ? c.s : "(null)");
    EXPECT_EQ(cbISSPACESTR(c.s), c.want);
  }
}

}  // namespace
