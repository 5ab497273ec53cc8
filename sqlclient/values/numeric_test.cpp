// Tests of exact numeric arithmetic and the 64-bit integer.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "sqlclient/internal/values.h"
#include "vxsql/sqlvalues.h"

using namespace vxsql;

namespace {

// Builds a numeric from text. A failed conversion is recorded with its text, but the test goes on.
tpe_num_t N(const char *text) {
  tpe_num_t n;
  EXPECT_EQ(convtonum(TPE_CHARACTER, static_cast<int>(strlen(text)), text, "", 0, &n), 0) << text;
  return n;
}

// size is the length handed to the converter, not that of buf. It must stay below 128, so that the
// zero-filled buffer still ends the string.
std::string T(const tpe_num_t &n, int size = 64) {
  char buf[128] = {};
  EXPECT_EQ(tpe_convnumtohost(&n, "", TPE_CHARACTER, size, buf), 0);
  return buf;
}

// Shows the length and the bytes in use, as in "3; C1 01 32" for 1.5, so a comparison also catches
// a value that is right but not in normal form. Bytes past the length are left to normal_tail.
std::string bytes(const tpe_num_t &n) {
  std::string s = std::to_string(n.length) + ";";
  for (int i = 0; i < n.length && i < 18; ++i) {
    char b[4];
    snprintf(b, sizeof b, " %02X", n.data[i]);
    s += b;
  }
  return s;
}

// True when the bytes after the length, up to index 17, are zero.
bool normal_tail(const tpe_num_t &n) {
  for (int i = n.length; i < 18; ++i)
    if (n.data[i]) return false;
  return true;
}

// 0x32 is 50, the digit pair after the point in 1.5 and 0.5. In -1.5 the first digit is stored as
// 99 - 1 = 98 (62) and the last as 100 - 50 = 50 (32); in -1 the only digit is also the last, so
// it is 100 - 1 = 99 (63).
TEST(Numeric, StoredForms) {
  // The examples of the layout: length; data bytes.
  struct Case {
    const char *text, *want;
  };
  const Case kCases[] = {
      {"1", "2; C1 01"},   {"100", "2; C2 01"},  {"1.5", "3; C1 01 32"},  {"0.5", "2; C0 32"},
      {"-1", "2; 3E 63"},  {"-1.5", "3; 3E 62 32"}, {"0", "2; C1 00"}, {"-0", "2; C1 00"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(bytes(N(c.text)), c.want);
  }
}

TEST(Numeric, Addition) {
  struct Case {
    const char *a, *b, *sum;
  };
  const Case kCases[] = {
      {"1", "-1", "0"},
      {"0.5", "0.5", "1"},
      {"99", "1", "100"},
      {"-1", "-1", "-2"},
      {"0.3", "-0.7", "-0.4"},
      {"10000000000000000000000000000", "-0.0123", "9999999999999999999999999999.98"},
      {"10000000000000000000000000000", "0.0123", "10000000000000000000000000000.01"},
      {"99999999999999999999999999999999", "1", "100000000000000000000000000000000"},
      {"-99999999999999999999999999999999", "-1", "-100000000000000000000000000000000"},
      {"123.45", "-23.45", "100"},
      {"-5", "12", "7"},
      {"1", "1e-40", "1"},  // 16 or more places below: unchanged
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.a << " + " << c.b);
    tpe_num_t a = N(c.a), b = N(c.b), r;
    ASSERT_EQ(zm_num_add(&a, &b, &r), 0);
    EXPECT_EQ(T(r), c.sum);
    EXPECT_TRUE(normal_tail(r));
    tpe_num_t want = N(c.sum);
    // Equal text is not enough: the sum must have the same bytes as its value read from text.
    EXPECT_EQ(bytes(r), bytes(want));
  }
  tpe_num_t a = N("1"), b = N("-1"), r;
  ASSERT_EQ(zm_num_add(&a, &b, &r), 0);
  EXPECT_EQ(bytes(r), "2; C1 00");
}

// i and j count halves, and their strides of 7 and 11 sample the range, so the values move in
// steps of 3.5 and 5.5. Halves are exact in double and these need at most four digits, so %g
// prints the exact expected sum.
TEST(Numeric, AdditionMatchesIntegersOverASmallDomain) {
  // Every pair of values -300 .. 300 in steps of 0.5, against exact sums.
  for (int i = -600; i <= 600; i += 7) {
    for (int j = -600; j <= 600; j += 11) {
      char ta[32], tb[32], ts[32];
      snprintf(ta, sizeof ta, "%g", i / 2.0);
      snprintf(tb, sizeof tb, "%g", j / 2.0);
      snprintf(ts, sizeof ts, "%g", (i + j) / 2.0);
      tpe_num_t a = N(ta), b = N(tb), r, d;
      ASSERT_EQ(zm_num_add(&a, &b, &r), 0);
      ASSERT_EQ(T(r), ts) << ta << " + " << tb;
      // Taking b away again must give back a, which also runs the subtraction over the same pairs.
      ASSERT_EQ(zm_num_sub(&r, &b, &d), 0);
      ASSERT_EQ(T(d), T(N(ta))) << ta << " + " << tb << " - " << tb;
    }
  }
}

TEST(Numeric, Subtraction) {
  tpe_num_t a = N("10"), b = N("2.5"), r;
  ASSERT_EQ(tpe_num_sub(&a, &b, &r), 0);
  EXPECT_EQ(T(r), "7.5");
}

// The square of 32 nines is 10^64 - 2 * 10^32 + 1. Its first 16 base-100 digits end in 98, and the
// final 1 is cut away.
TEST(Numeric, Multiplication) {
  struct Case {
    const char *a, *b, *product;
  };
  const Case kCases[] = {
      {"2", "3", "6"},          {"-2", "3", "-6"},     {"-1.5", "-1.5", "2.25"}, {"0", "5", "0"},
      {"12345678", "87654321", "1082152022374638"}, {"0.01", "0.01", "0.0001"},
      // 32 significant digits are kept; the rest is cut.
      {"99999999999999999999999999999999", "99999999999999999999999999999999",
       "9999999999999999999999999999999800000000000000000000000000000000"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.a << " * " << c.b);
    tpe_num_t a = N(c.a), b = N(c.b), r;
    ASSERT_EQ(zm_num_mul(&a, &b, &r), 0);
    // The longest product has 64 digits, so the size is raised above the default of 64.
    EXPECT_EQ(T(r, 80), c.product);
  }
  tpe_num_t a = N("1e100"), b = N("1e100"), r;
  // Each exponent is 51 in base 100, so their sum is beyond the range before any digit is
  // multiplied.
  EXPECT_EQ(zm_num_mul(&a, &b, &r), -20052);
}

// Quotients are cut, not rounded, so 2 / 3 ends in 6. 1 / 3 shows 30 decimals and not 32 because
// its first quotient digit, a 0 before the point, uses one of the 16 places.
TEST(Numeric, Division) {
  struct Case {
    const char *a, *b, *quotient;
  };
  const Case kCases[] = {
      {"1", "3", "0.333333333333333333333333333333"},
      {"2", "3", "0.666666666666666666666666666666"},
      {"10", "-4", "-2.5"},
      {"0", "5", "0"},
      {"100", "8", "12.5"},
      {"-7", "-7", "1"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.a << " / " << c.b);
    tpe_num_t a = N(c.a), b = N(c.b), r;
    ASSERT_EQ(zm_num_div(&a, &b, &r), 0);
    EXPECT_EQ(T(r), c.quotient);
  }
  tpe_num_t a = N("1"), z = N("0"), r;
  // The fill pattern shows that a division by zero leaves the output untouched.
  memset(&r, 0x5A, sizeof r);
  const tpe_num_t before = r;
  EXPECT_EQ(zm_num_div(&a, &z, &r), -20236);
  EXPECT_EQ(memcmp(&r, &before, sizeof r), 0);
}

// 0.05 has no integer digits but two decimals, and 100 has no decimals although it is stored as a
// single digit 1.
TEST(Numeric, DecimalDigits) {
  struct Case {
    const char *text;
    int idig, fdig;
  };
  const Case kCases[] = {{"123.45", 3, 2}, {"0.05", 0, 2}, {"-1.5", 1, 1}, {"100", 3, 0}, {"7", 1, 0},
                         {"12.3456", 2, 4}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    const tpe_num_t n = N(c.text);
    short i = -1, f = -1;
    ASSERT_EQ(tpe_getnumdecimal(&n, &i, &f), 0);
    EXPECT_EQ(i, c.idig);
    EXPECT_EQ(f, c.fdig);
  }
  tpe_num_t bad = N("1");
  // A length of 18 is above the limit of 17 and is refused before any digit is read.
  bad.length = 18;
  short i, f;
  EXPECT_EQ(tpe_getnumdecimal(&bad, &i, &f), -20231);
}

// 9.96 rounds to 10.0, which gains an integer digit: it fits precision 3 but fails with precision
// 2. 12.3456 at 3,3 has no room for integer digits at all. 1.234 at scale 5 has nothing to drop,
// and -0.04 cut to one decimal must become the plain zero without a sign.
TEST(Numeric, RoundAndTruncate) {
  struct Case {
    const char *text;
    int precision, scale;
    bool round;
    int rc;
    const char *want;
  };
  const Case kCases[] = {
      {"2.5", 5, 0, true, 0, "3"},         {"-2.5", 5, 0, true, 0, "-3"},
      {"0.5", 5, 0, true, 0, "1"},         {"0.95", 5, 1, true, 0, "1"},
      {"1.25", 5, 1, true, 0, "1.3"},      {"9.96", 3, 1, true, 0, "10"},
      {"9.96", 2, 1, true, -20052, ""},    {"123.456", 4, 2, true, -20052, ""},
      {"1.234", 6, 5, true, 0, "1.234"},   {"-1.99", 5, 1, false, 0, "-1.9"},
      {"-0.04", 5, 1, false, 0, "0"},      {"12.3456", 3, 3, false, -20052, ""},
      {"12.3456", 6, 2, false, 0, "12.34"}, {"2.5", 0, 0, true, -20012, ""},
      {"2.5", 3, -1, true, -20013, ""},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.text << " " << c.precision << "," << c.scale);
    tpe_num_t n = N(c.text);
    const int rc = c.round ? tpe_round(&n, c.precision, c.scale) : tpe_truncate(&n, c.precision, c.scale);
    EXPECT_EQ(rc, c.rc);
    if (rc == 0) {
      EXPECT_EQ(T(n), c.want);
      EXPECT_EQ(bytes(n), bytes(N(c.want)));
    }
  }
}

// Negating twice is not tested here; the values below are built byte by byte to reach forms that N
// does not yield.
TEST(Numeric, NegationAndNormalize) {
  tpe_num_t n = N("-1.5"), r;
  ASSERT_EQ(neg_num(&n, &r), 0);
  EXPECT_EQ(bytes(r), "3; C1 01 32");
  // Trailing zero digits and bytes past the length go.
  tpe_num_t raw{};
  raw.length = 4;
  raw.data[0] = 0xC1;
  raw.data[1] = 5;
  raw.data[2] = 0;
  raw.data[3] = 0;
  // This byte lies past the length of 4, so it must not count and must be gone from the result.
  raw.data[10] = 7;
  ASSERT_EQ(normalize(&raw), 0);
  EXPECT_EQ(bytes(raw), "2; C1 05");
  EXPECT_TRUE(normal_tail(raw));
  tpe_num_t empty{};
  ASSERT_EQ(normalize(&empty), 0);
  EXPECT_EQ(bytes(empty), "2; C1 00");
  // A leading zero digit lowers the exponent.
  tpe_num_t lead{};
  lead.length = 3;
  // C2 00 07 means 0 * 100 + 7, so the exponent drops by one and the result is C1 07.
  lead.data[0] = 0xC2;
  lead.data[1] = 0;
  lead.data[2] = 7;
  ASSERT_EQ(normalize(&lead), 0);
  EXPECT_EQ(bytes(lead), "2; C1 07");
  // A value with its sign bit clear and first digit 0 is not zero.
  tpe_num_t notzero{};
  notzero.length = 2;
  // 0x41 differs from the first byte of zero, 0xC1, only in the sign bit.
  notzero.data[0] = 0x41;
  EXPECT_FALSE(num_is_zero(notzero));
}

// A failed addition must leave the accumulator as it was. The bigint pair is INT64_MAX plus 1,
// given as low and high halves.
TEST(Numeric, RunningSum) {
  tpe_num_t acc = N("1.5"), v = N("2.25");
  ASSERT_EQ(tpe_add_data_pvt(TPE_NUMERIC, 0, &acc, 0, &v), 0);
  EXPECT_EQ(T(acc), "3.75");
  int32_t i = 2147483647, one = 1;
  EXPECT_EQ(tpe_add_data_pvt(TPE_INTEGER, 0, &i, 0, &one), -20052);
  EXPECT_EQ(i, 2147483647);
  double d = 1.7e308, dv = 1e308;
  EXPECT_EQ(tpe_add_data_pvt(TPE_FLOAT, 0, &d, 0, &dv), -20052);
  d = 1;
  ASSERT_EQ(tpe_add_data_pvt(TPE_FLOAT, 0, &d, 0, &dv), 0);
  tpe_bigint_t b{0xFFFFFFFFu, 0x7FFFFFFF}, bo{1, 0};
  EXPECT_EQ(tpe_add_data_pvt(TPE_BIGINT, 0, &b, 0, &bo), -20052);
  tpe_bigint_t c{5, 0};
  ASSERT_EQ(tpe_add_data_pvt(TPE_BIGINT, 0, &c, 0, &bo), 0);
  EXPECT_EQ(c.low, 6u);
  EXPECT_EQ(tpe_add_data_pvt(TPE_CHARACTER, 0, &c, 0, &bo), -1);
}

// r keeps its 7 through the failed operations, which shows that they do not write a partial
// result.
TEST(BigT, CheckedArithmetic) {
  big_t r(int64_t{7});
  EXPECT_EQ(r.add(big_t(INT64_MAX), big_t(int64_t{1})), -20052);
  EXPECT_EQ(r.getvalue(), 7);
  EXPECT_EQ(r.sub(big_t(INT64_MIN), big_t(int64_t{1})), -20052);
  EXPECT_EQ(r.mul(big_t(INT64_MAX), big_t(int64_t{2})), -20052);
  EXPECT_EQ(r.getvalue(), 7);
  EXPECT_EQ(r.div(big_t(int64_t{7}), big_t(int64_t{0})), -20236);
  EXPECT_EQ(r.mod(big_t(int64_t{7}), big_t(int64_t{0})), -20236);
  ASSERT_EQ(r.div(big_t(int64_t{-7}), big_t(int64_t{2})), 0);
  EXPECT_EQ(r.getvalue(), -3);
  ASSERT_EQ(r.mod(big_t(int64_t{-7}), big_t(int64_t{2})), 0);
  EXPECT_EQ(r.getvalue(), -1);
  ASSERT_EQ(r.mod(big_t(INT64_MIN), big_t(int64_t{-1})), 0);
  EXPECT_EQ(r.getvalue(), 0);
  int32_t l = 0;
  // 2147483648 is one above the largest 32-bit value, while -2147483648 is just within range.
  EXPECT_EQ(big_t(int64_t{2147483648}).casttolong(&l), -20052);
  ASSERT_EQ(big_t(int64_t{-2147483648}).casttolong(&l), 0);
  char buf[21];
  // The text has 20 characters, so 20 bytes leave no room for the terminating null and 21 are
  // enough.
  EXPECT_EQ(big_t(INT64_MIN).casttounistr(buf, 20), -20129);
  ASSERT_EQ(big_t(INT64_MIN).casttounistr(buf, 21), 0);
  EXPECT_STREQ(buf, "-9223372036854775808");
  EXPECT_EQ(atobig_t("  -42x").getvalue(), -42);
  EXPECT_EQ(atobig_t(nullptr).getvalue(), 0);
  // Starting from 1 shows that the constructor sets status itself on success as well.
  int status = 1;
  big_t f(1e19, &status);
  EXPECT_EQ(status, -20052);
  big_t g(-12.9, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(g.getvalue(), -12);
  big_t t("123456789012", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(t.getvalue(), 123456789012LL);
  // The converter refuses the trailing x that atobig_t above simply stops at.
  big_t bad("12x", &status);
  EXPECT_EQ(status, -20232);
  tpe_bigint_t w{};
  big_t(int64_t{-2}).outdata(&w);
  EXPECT_EQ(w.low, 0xFFFFFFFEu);
  EXPECT_EQ(w.high, -1);
  EXPECT_EQ(big_t(w).getvalue(), -2);
  big_t h;
  // The halves are set one after the other, so this also shows that assignlb keeps the high half.
  h.assignmb(1);
  h.assignlb(2);
  EXPECT_EQ(h.getvalue(), (int64_t{1} << 32) + 2);
  EXPECT_EQ(h.get_first_i16(), 2);
}

}  // namespace
