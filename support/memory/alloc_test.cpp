// Tests of the tagged allocator.
#include "kelmo/alloc.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Alloc, ClearedUnlessAskedNotTo) {
  auto *p = static_cast<unsigned char *>(Amalloc(64, 0, __FILE__, __LINE__, "t", nullptr));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(p[i], 0);
  p = static_cast<unsigned char *>(Arealloc(p, 128, __FILE__, __LINE__, nullptr));
  ASSERT_NE(p, nullptr);
  for (int i = 64; i < 128; ++i) EXPECT_EQ(p[i], 0);
  Afree(p, __FILE__, __LINE__, nullptr);
  Afree(nullptr, __FILE__, __LINE__, nullptr);
  EXPECT_EQ(ASTRDUP(nullptr, __FILE__, __LINE__), nullptr);
  char *s = ASTRDUP("abc", __FILE__, __LINE__);
  EXPECT_STREQ(s, "abc");
  Afree(s, __FILE__, __LINE__, nullptr);
}
