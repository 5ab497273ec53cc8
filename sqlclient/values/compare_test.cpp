// Tests of value comparison.
#include <gtest/gtest.h>
#include <string.h>

#include "sqlclient/internal/values.h"
#include "vxsql/sqlvalues.h"

using namespace vxsql;

namespace {

tpe_num_t N(const char *text) {
  tpe_num_t n;
  EXPECT_EQ(convtonum(TPE_CHARACTER, static_cast<int>(strlen(text)), text, "", 0, &n), 0);
  return n;
}

int sgn(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

TEST(Compare, Text) {
  struct Case {
    const char *a;
    int la;
    const char *b;
    int lb;
    int mode, want;
  };
  const Case kCases[] = {
      {"abc", 3, "abc  ", 5, 0, 0}, {"abc", 3, "abcd", 4, 0, -1}, {"ABC", 3, "abc", 3, 0, -1},
      {"ABC", 3, "abc", 3, 1, 0},   {"abd", 3, "abc", 3, 0, 1},   {"abc\t", 4, "abc", 3, 0, 1},
      {"", 0, "", 0, 0, 0},         {"abc", 3, "abc", 3, 0, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << "'" << c.a << "' '" << c.b << "'");
    int r = 99;
    ASSERT_EQ(zm_compare_data(TPE_CHARACTER, c.la, c.a, c.lb, c.b, c.mode, &r), 0);
    EXPECT_EQ(sgn(r), c.want);
  }
  int r = 0;
  ASSERT_EQ(zm_cmp_char(3, "abc", 6, "abc  x", &r), 0);
  EXPECT_EQ(r, -1);  // the characters from the first non-blank to the end
  ASSERT_EQ(zm_cmp_char(6, "abcx  ", 3, "abc", &r), 0);
  EXPECT_EQ(r, 3);
}

TEST(Compare, NumericsInOrder) {
  // Sorted values: each compares below every later one, by bytes.
  const char *const kSorted[] = {"-1e30", "-100", "-1.5", "-1.49", "-1", "-0.001", "0",
                                 "0.001", "0.5",  "1",    "1.5",   "99", "100",    "1e30"};
  const int n = sizeof kSorted / sizeof kSorted[0];
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const tpe_num_t a = N(kSorted[i]), b = N(kSorted[j]);
      int r = 99;
      ASSERT_EQ(tpe_compare_data(TPE_NUMERIC, 20, &a, 20, &b, &r), 0);
      ASSERT_EQ(sgn(r), i < j ? -1 : i > j ? 1 : 0) << kSorted[i] << " vs " << kSorted[j];
    }
}

TEST(Compare, OtherTypes) {
  int r = 0;
  const unsigned char b1[] = {3, 0, 0, 0, 0x41, 0x20, 0x20}, b2[] = {1, 0, 0, 0, 0x41},
                      b3[] = {2, 0, 0, 0, 0x41, 0x00}, b0[] = {0, 0, 0, 0};
  ASSERT_EQ(zm_compare_data(TPE_BINARY, 7, b1, 5, b2, 0, &r), 0);
  EXPECT_EQ(r, 0);
  ASSERT_EQ(zm_compare_data(TPE_VARBINARY, 6, b3, 5, b2, 0, &r), 0);
  EXPECT_EQ(r, 1);
  ASSERT_EQ(zm_compare_data(TPE_BINARY, 4, b0, 4, b0, 0, &r), 0);
  EXPECT_EQ(r, 0);
  const tpe_date_t d1{1999, 12, 31}, d2{2000, 1, 1};
  ASSERT_EQ(tpe_compare_data(TPE_DATE, 4, &d1, 4, &d2, &r), 0);
  EXPECT_EQ(r, -1);
  const tpe_timestamp_t t1{2000, 1, 1, 1, 1, 1, 0, 5}, t2{2000, 1, 1, 1, 1, 1, 0, 6};
  ASSERT_EQ(tpe_compare_data(TPE_TIMESTAMP, 10, &t2, 10, &t1, &r), 0);
  EXPECT_EQ(r, 1);
  const tpe_time_t m1{1, 2, 3, 0, 4}, m2{1, 2, 3, 0, 4};
  ASSERT_EQ(tpe_compare_data(TPE_TIME, 6, &m1, 6, &m2, &r), 0);
  EXPECT_EQ(r, 0);
  const int8_t a = -1, b = 1;
  ASSERT_EQ(tpe_compare_data(TPE_TINYINT, 1, &a, 1, &b, &r), 0);
  EXPECT_EQ(r, -1);
  ASSERT_EQ(tpe_compare_data(TPE_BIT, 1, &a, 1, &b, &r), 0);  // unsigned: 255 above 1
  EXPECT_EQ(r, 1);
  const float nan = __builtin_nanf(""), one = 1;
  ASSERT_EQ(tpe_compare_data(TPE_REAL, 4, &nan, 4, &one, &r), 0);
  EXPECT_EQ(r, 0);
  const int32_t i1 = INT32_MIN, i2 = INT32_MAX;
  ASSERT_EQ(tpe_compare_data(TPE_INTEGER, 4, &i1, 4, &i2, &r), 0);
  EXPECT_EQ(r, -1);
  tpe_bigint_t g1, g2;
  big_t(INT64_MIN).outdata(&g1);
  big_t(int64_t{5}).outdata(&g2);
  ASSERT_EQ(tpe_compare_data(TPE_BIGINT, 8, &g1, 8, &g2, &r), 0);
  EXPECT_EQ(r, -1);
  r = 42;
  EXPECT_EQ(tpe_compare_data(TPE_LVARCHAR, 1, "a", 1, "a", &r), -1);
  EXPECT_EQ(r, 42);
}

}  // namespace
