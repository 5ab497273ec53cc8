// The decimal number's stored bytes, canonical form, text forms, arithmetic,
// rounding and integer and double conversions.
#include "vexel/vxdbval.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks the number calls mostly through tables of text: num parses the input, the call under test
// runs, and str or bytes turns the outcome back into something to compare. The stored bytes are
// pinned first, since the byte comparisons in later tests depend on the canonical form. Values
// that text cannot produce, such as the ends of the exponent range and damaged numbers, are made
// by writing the struct's fields directly. Where a failing call must leave its output alone, the
// output starts with a marker value. The tests share no state, so they can run in any order.
VXNUMBER num(const char *text) {
  VXNUMBER n;
  EXPECT_EQ(vxdbStringToNumber(text, &n), VXDBRET_OK) << text;
  return n;
}

// size is what the tested call is told and must not pass the 128 bytes of b; smaller sizes force
// the asterisk and scientific forms.
std::string str(const VXNUMBER &n, int32_t size = 128) {
  char b[128];
  EXPECT_EQ(vxdbNumberToString(&n, b, size), VXDBRET_OK);
  return b;
}

// Includes the exponent byte and takes exactly dec_num bytes, so comparing vectors also compares
// lengths.
std::vector<int> bytes(const VXNUMBER &n) {
  return std::vector<int>(n.dec_digits, n.dec_digits + n.dec_num);
}

// The stored bytes are the value in records: checked byte by byte, with
// everything after dec_num zero.
TEST(VxdbNumber, StoredBytes) {
  // The expected bytes follow from pairing digits around the point: 123.456 is 01 23 . 45 60, two
  // pairs before the point, so 0xC0 + 2 and then 1, 23, 45, 60. Its negative has 63 - 2 = 0x3D,
  // then 99 - 1, 99 - 23, 99 - 45 and 100 - 60. Texts without digits, such as "-" and ".", must
  // give the same two bytes as "0".
  const struct {
    const char *text;
    std::vector<int> b;
  } kCases[] = {
      {"1", {0xC1, 1}},
      {"12345", {0xC3, 1, 23, 45}},
      {"0.5", {0xC0, 50}},
      {"123.456", {0xC2, 1, 23, 45, 60}},
      {"-1", {0x3E, 99}},
      {"-0.5", {0x3F, 50}},
      {"-123.456", {0x3D, 98, 76, 54, 40}},
      {"-100", {0x3D, 99}},
      {"0", {0xC1, 0}},
      {"-0", {0xC1, 0}},
      {"", {0xC1, 0}},
      {".", {0xC1, 0}},
      {"-", {0xC1, 0}},
      {"  +12", {0xC1, 12}},
      {"1.5E3", {0xC2, 15}},
      {"00012.5000", {0xC1, 12, 50}},
      {"1e-2", {0xC0, 1}},
  };
  for (auto &c : kCases) {
    SCOPED_TRACE(c.text);
    VXNUMBER n = num(c.text);
    EXPECT_EQ(bytes(n), c.b);
    EXPECT_EQ(n.dec_num, static_cast<int16_t>(c.b.size()));
    // The unused bytes matter because other tests compare whole structs with memcmp.
    for (int i = n.dec_num; i < 17; i++) EXPECT_EQ(n.dec_digits[i], 0);
    EXPECT_EQ(n.dec_pad, 0);
  }
  VXNUMBER m;
  ASSERT_EQ(vxdbLongToNumber(INT32_MIN, &m), VXDBRET_OK);
  // 2147483648 pairs into 21 47 48 36 48 with P = 5: 63 - 5 = 0x3A, then 78, 52, 51, 63 as
  // 99-complements and 52 as the 100-complement of the last digit.
  EXPECT_EQ(bytes(m), (std::vector<int>{0x3A, 0x4E, 0x34, 0x33, 0x3F, 0x34}));
  EXPECT_EQ(sizeof(VXNUMBER), 20u);
}

TEST(VxdbNumber, TextInputLimits) {
  // A 33-digit integer starts with a half-filled pair, so 16 pairs hold 31 of its digits; a
  // 34-digit one keeps 32. Both lose the rest to zeros. 127 characters are still parsed, but their
  // 64 pairs pass the exponent range and overflow, while the 128th character is refused as
  // INVNUMBER before any range check.
  const struct {
    std::string text;
    VXDBRET ret;
    const char *back;
  } kCases[] = {
      {"1.2.3", VXDBRET_INVNUMBER, nullptr},
      {"12a", VXDBRET_INVNUMBER, nullptr},
      {"1 2", VXDBRET_INVNUMBER, nullptr},
      {"1E", VXDBRET_INVNUMBER, nullptr},
      {"123456789012345678901234567890123", VXDBRET_OK, "123456789012345678901234567890100"},
      {"1234567890123456789012345678901234", VXDBRET_OK,
       "1234567890123456789012345678901200"},
      {"0.0000000000000000000000000000000000001", VXDBRET_OK, "0"},
      {"0.00000000000000000000000000000001", VXDBRET_OK, "0.00000000000000000000000000000001"},
      {std::string(127, '9'), VXDBRET_OVERFLOW, nullptr},
      {std::string(1, '1').append(126, '0'), VXDBRET_OVERFLOW, nullptr},
      {std::string(1, '1').append(127, '0'), VXDBRET_INVNUMBER, nullptr},
      {std::string(200, '0') + "7", VXDBRET_OK, "7"},  // leading zeros are not counted
      {"1E126", VXDBRET_OVERFLOW, nullptr},
      {"1E-200", VXDBRET_OK, "0"},
      {"-1.25e+1", VXDBRET_OK, "-12.5"},
  };
  for (auto &c : kCases) {
    SCOPED_TRACE(c.text);
    VXNUMBER n;
    EXPECT_EQ(vxdbStringToNumber(c.text.c_str(), &n), c.ret);
    // Rows without a back text expect a failure, so n is not read for them.
    if (c.back) {
      EXPECT_EQ(str(n), c.back);
    }
  }
  // 126 integer digits convert, but that number (exponent field 127) has no text.
  VXNUMBER big;
  ASSERT_EQ(vxdbStringToNumber(std::string(126, '9').c_str(), &big), VXDBRET_OK);
  // 126 digits are 63 pairs, the largest exponent: 0x80 + 64 + 63 = 0xFF.
  EXPECT_EQ(big.dec_digits[0], 0xFF);
  char b[200];
  EXPECT_EQ(vxdbNumberToString(&big, b, sizeof b), VXDBRET_OVERFLOW);
  // Two digits fewer give P = 62, which has a text. Its 16 pairs keep 32 nines, and the other 92
  // places are written as zeros.
  ASSERT_EQ(vxdbStringToNumber(std::string(124, '9').c_str(), &big), VXDBRET_OK);
  EXPECT_EQ(vxdbNumberToString(&big, b, sizeof b), VXDBRET_OK);
  EXPECT_EQ(std::string(b), std::string(32, '9') + std::string(92, '0'));
}

TEST(VxdbNumber, TextOutputForms) {
  // size counts the terminating NUL: "123.456" needs 8 bytes, and with 7 it becomes six asterisks.
  // From 9 bytes on the scientific form takes over, and a minus sign costs one mantissa digit, so
  // -123456789012 needs 10 bytes to show 1.23. Digits that do not fit are cut, and an exponent of
  // 0 is not written, as 1.234567 shows.
  const struct {
    const char *text;
    int32_t size;
    const char *out;
  } kCases[] = {
      {"123.456", 8, "123.456"},
      {"123.456", 7, "******"},
      {"1234", 4, "***"},
      {"1234", 1, ""},
      {"123456789012", 9, "1.23E+11"},
      {"123456789012", 10, "1.234E+11"},
      {"-123456789012", 10, "-1.23E+11"},
      {"0.000000123", 9, "1.23E-07"},
      {"1.23456789012", 9, "1.234567"},
      {"100000000000", 9, "1E+11"},
      {"-0.5", 128, "-0.5"},
      {"100", 128, "100"},
      {"0.01", 128, "0.01"},
  };
  for (auto &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.text << " in " << c.size);
    EXPECT_EQ(str(num(c.text), c.size), c.out);
  }
  VXNUMBER n = num("1");
  char b[4];
  EXPECT_EQ(vxdbNumberToString(&n, b, 0), VXDBRET_ARGSMALL);
  // A length of 0 or 18 lies just outside the valid 1..17, and this call reports it as OVERFLOW.
  n.dec_num = 0;
  EXPECT_EQ(vxdbNumberToString(&n, b, 4), VXDBRET_OVERFLOW);
  n.dec_num = 18;
  EXPECT_EQ(vxdbNumberToString(&n, b, 4), VXDBRET_OVERFLOW);
}

// Byte order is numeric order: every pair of a sorted table compares as
// the table says, through the call and through the raw bytes alike.
TEST(VxdbNumber, ComparisonFollowsBytes) {
  // Must stay in ascending order, because the expected result is computed from the positions
  // alone. Neighbours such as -1.01 and -1, or 1 and 1.01, differ only in length after a shared
  // start, which tests the padding and the complement of the last digit.
  const char *sorted[] = {"-1E100", "-123.456", "-2", "-1.5", "-1.01", "-1", "-0.5",
                          "-0.4901", "-0.0001", "0", "0.0001", "0.5", "1", "1.01",
                          "1.5", "2", "123.456", "1E100"};
  const int n = sizeof sorted / sizeof *sorted;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      SCOPED_TRACE(testing::Message() << sorted[i] << " vs " << sorted[j]);
      VXNUMBER a = num(sorted[i]), b = num(sorted[j]);
      // Gives -1, 0 or 1 from the positions, the same values the call returns.
      int want = (i > j) - (i < j);
      EXPECT_EQ(vxdbNumberCmp(&a, &b), want);
      // Zero is left out of the raw comparison: its bytes 0xC1, 0 would sort above those of 0.5,
      // which start with 0xC0.
      if (!vxdbIsNumberZero(&a) && !vxdbIsNumberZero(&b)) {
        // All 17 bytes can be compared whatever the lengths, since the bytes after the mantissa
        // are zero.
        int raw = std::memcmp(a.dec_digits, b.dec_digits, 17);
        EXPECT_EQ((raw > 0) - (raw < 0), want);
      }
    }
  // The trailing zero of the text is not stored, so both numbers have the same bytes.
  VXNUMBER a = num("1.5"), b = num("1.50");
  EXPECT_EQ(vxdbNumberCmp(&a, &b), 0);
  EXPECT_EQ(vxdbNumberCmp(&a, nullptr), 0);
}

TEST(VxdbNumber, Arithmetic) {
  enum Op { kAdd, kSub, kMul, kDiv };
  // The additions cover a carry out of the top digit, the exponent gap at which the smaller
  // operand is ignored (1E40 + 1) and the last gap where it still counts (1E31 + 1, exactly 16
  // digits). The large product has 39 digits, of which 31 are kept. 2 / 3 ends in 6 because
  // quotients are cut and not rounded.
  const struct {
    const char *a;
    Op op;
    const char *b;
    VXDBRET ret;
    const char *out;
  } kCases[] = {
      {"99999999999999999999999999999999", kAdd, "1", 0, "100000000000000000000000000000000"},
      {"1E40", kAdd, "1", 0, "10000000000000000000000000000000000000000"},
      {"1E31", kAdd, "1", 0, "10000000000000000000000000000001"},
      {"1", kAdd, "-1", 0, "0"},
      {"0", kAdd, "-2.5", 0, "-2.5"},
      {"-2.5", kAdd, "0", 0, "-2.5"},
      {"-1.25", kAdd, "-0.75", 0, "-2"},
      {"10", kAdd, "-0.01", 0, "9.99"},
      {"-10", kAdd, "0.01", 0, "-9.99"},
      {"0.01", kSub, "10", 0, "-9.99"},
      {"5", kSub, "5", 0, "0"},
      {"12345678901234567890", kMul, "12345678901234567890", 0,
       "152415787532388367501905199875000000000"},
      {"-3", kMul, "4", 0, "-12"},
      {"-3", kMul, "-0.5", 0, "1.5"},
      {"0", kMul, "-7", 0, "0"},
      {"1E63", kMul, "1E63", VXDBRET_OVERFLOW, nullptr},
      {"1", kDiv, "3", 0, "0.333333333333333333333333333333"},
      {"10", kDiv, "3", 0, "3.333333333333333333333333333333"},
      {"2", kDiv, "3", 0, "0.666666666666666666666666666666"},
      {"10", kDiv, "4", 0, "2.5"},
      {"-1", kDiv, "8", 0, "-0.125"},
      {"-1", kDiv, "-0.5", 0, "2"},
      {"0", kDiv, "3", 0, "0"},
      {"1", kDiv, "0", VXDBRET_DIVBYZERO, nullptr},
  };
  for (auto &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.a << " op" << c.op << " " << c.b);
    VXNUMBER a = num(c.a), b = num(c.b), r;
    VXDBRET got = c.op == kAdd   ? vxdbNumberAdd(&a, &b, &r)
                  : c.op == kSub ? vxdbNumberSub(&a, &b, &r)
                  : c.op == kMul ? vxdbNumberMul(&a, &b, &r)
                                 : vxdbNumberDiv(&a, &b, &r);
    EXPECT_EQ(got, c.ret);
    // Rows that expect an error have no out text, so r is read only after a success.
    if (c.out) {
      EXPECT_EQ(str(r), c.out);
    }
  }
}

// Sums and products of every pair of small values with two decimals agree
// with integer arithmetic.
TEST(VxdbNumber, SmallDomainAgreesWithIntegers) {
  // The sign is written separately because -5 / 100 is 0 in integer division and would lose it: -5
  // becomes "-0.05".
  auto text = [](int cents) {
    char b[32];
    std::snprintf(b, sizeof b, "%s%d.%02d", cents < 0 ? "-" : "", std::abs(cents) / 100,
                  std::abs(cents) % 100);
    return std::string(b);
  };
  // The steps 7 and 11 thin the range to 86 by 55 pairs while still mixing signs and digit
  // positions.
  for (int x = -300; x <= 300; x += 7)
    for (int y = -300; y <= 300; y += 11) {
      SCOPED_TRACE(testing::Message() << x << " " << y);
      VXNUMBER a = num(text(x).c_str()), b = num(text(y).c_str()), r, want;
      ASSERT_EQ(vxdbNumberAdd(&a, &b, &r), VXDBRET_OK);
      want = num(text(x + y).c_str());
      EXPECT_EQ(vxdbNumberCmp(&r, &want), 0);
      // Stronger than the comparison above: the sum must have the very bytes that parsing its text
      // gives, including length and padding.
      EXPECT_EQ(std::memcmp(&r, &want, sizeof r), 0);
      ASSERT_EQ(vxdbNumberMul(&a, &b, &r), VXDBRET_OK);
      VXNUMBER p;
      char pb[32];
      // Two factors in hundredths give a product in ten-thousandths, hence four decimals: -293 x
      // -289 = 84677 is 8.4677.
      long prod = static_cast<long>(x) * y;
      std::snprintf(pb, sizeof pb, "%s%ld.%04ld", prod < 0 ? "-" : "", std::labs(prod) / 10000,
                    std::labs(prod) % 10000);
      p = num(pb);
      EXPECT_EQ(std::memcmp(&r, &p, sizeof r), 0) << pb;
      EXPECT_EQ(vxdbNumberCmp(&a, &b), (x > y) - (x < y));
    }
}

// The exponent range's ends, which no text reaches (a text keeps 32
// decimals): 0.01 x 100^-64 and 0.10 x 100^63.
TEST(VxdbNumber, ExponentRangeEnds) {
  VXNUMBER tiny{}, huge{}, r;
  // An exponent byte of 0x80 is positive with P = -64, and 0xFF is P = 63. The initialisation
  // above leaves all the other bytes zero, as the canonical form wants.
  tiny.dec_num = 2, tiny.dec_digits[0] = 0x80, tiny.dec_digits[1] = 1;
  huge.dec_num = 2, huge.dec_digits[0] = 0xFF, huge.dec_digits[1] = 10;
  EXPECT_EQ(vxdbNumberMul(&tiny, &tiny, &r), VXDBRET_UNDERFLOW);
  EXPECT_EQ(vxdbNumberMul(&huge, &huge, &r), VXDBRET_OVERFLOW);
  EXPECT_EQ(vxdbNumberDiv(&huge, &tiny, &r), VXDBRET_OVERFLOW);
  EXPECT_EQ(vxdbNumberDiv(&tiny, &huge, &r), VXDBRET_UNDERFLOW);
  // The sum is formed with P = 64 and a zero on top; trimming that zero brings it back to 63, so
  // this must not count as an overflow.
  EXPECT_EQ(vxdbNumberAdd(&huge, &huge, &r), VXDBRET_OK);  // 0.20 x 100^63
  // 60 + 60 = 120 carries into the top digit, so P stays 64 and the sum no longer fits.
  huge.dec_digits[1] = 60;
  EXPECT_EQ(vxdbNumberAdd(&huge, &huge, &r), VXDBRET_OVERFLOW);
  // The tiny number has text in the scientific form only.
  char b[128];
  // Written out, the value needs 130 decimals, more than the 127 characters the buffer has room
  // for.
  ASSERT_EQ(vxdbNumberToString(&tiny, b, sizeof b), VXDBRET_OK);
  EXPECT_STREQ(b, "1E-130");
  // Dividing it by 100 leaves the range.
  VXNUMBER hundred = num("100");
  EXPECT_EQ(vxdbNumberDiv(&tiny, &hundred, &r), VXDBRET_UNDERFLOW);
  // The marker 5 shows that the call really writes the 0.
  int32_t l = 5;
  ASSERT_EQ(vxdbNumberToLong(&tiny, &l), VXDBRET_OK);
  EXPECT_EQ(l, 0);
}

TEST(VxdbNumber, RoundingHalvesAwayFromZero) {
  // 99.95 carries through all kept digits and gains one, and 0.005 rounds up into a place that
  // held a zero. -0.004 must give plain 0 without a sign. A scale beyond the existing decimals
  // changes nothing, and a negative scale is refused with the number left as it was.
  const struct {
    const char *in;
    int32_t scale;
    VXDBRET ret;
    const char *out;
  } kCases[] = {
      {"1.25", 1, 0, "1.3"},   {"-1.25", 1, 0, "-1.3"}, {"12.5", 0, 0, "13"},
      {"99.95", 1, 0, "100"},  {"0.005", 2, 0, "0.01"}, {"1.24", 1, 0, "1.2"},
      {"-0.004", 2, 0, "0"},   {"1.5", 3, 0, "1.5"},    {"0", 0, 0, "0"},
      {"1.5", -1, VXDBRET_INVSCALE, "1.5"},
  };
  for (auto &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.in << " at " << c.scale);
    VXNUMBER n = num(c.in);
    EXPECT_EQ(vxdbNumberRound(&n, c.scale), c.ret);
    EXPECT_EQ(str(n), c.out);
  }
}

TEST(VxdbNumber, DigitCounts) {
  // Zero counts one digit before the point, but 0.05 counts none, since the zero in front of its
  // point is not a digit of the number.
  const struct {
    const char *in;
    int32_t before, after;
  } kCases[] = {{"0", 1, 0}, {"100", 3, 0}, {"0.05", 0, 2}, {"1234.5", 4, 1}, {"-12.34", 2, 2}};
  for (auto &c : kCases) {
    SCOPED_TRACE(c.in);
    VXNUMBER n = num(c.in);
    int32_t b = -1, a = -1;
    ASSERT_EQ(vxdbNumberGetDecimal(&n, &b, &a), VXDBRET_OK);
    EXPECT_EQ(b, c.before);
    EXPECT_EQ(a, c.after);
  }
  VXNUMBER n = num("1");
  int32_t b, a;
  // The same bad length that the text call reports as OVERFLOW is INVNUMBER here.
  n.dec_num = 18;
  EXPECT_EQ(vxdbNumberGetDecimal(&n, &b, &a), VXDBRET_INVNUMBER);
}

TEST(VxdbNumber, ZeroNegateAbsCopy) {
  VXNUMBER z, n = num("-123.456"), r;
  // Fills the struct with nonzero bytes, so the comparison below fails if any byte, padding
  // included, is left unwritten.
  std::memset(&z, 0x5A, sizeof z);
  ASSERT_EQ(vxdbNumberZero(&z), VXDBRET_OK);
  EXPECT_EQ(std::memcmp(&z, &(const VXNUMBER &)num("0"), sizeof z), 0);
  EXPECT_TRUE(vxdbIsNumberZero(&z));
  EXPECT_FALSE(vxdbIsNumberZero(&n));
  EXPECT_FALSE(vxdbIsNumberZero(nullptr));
  ASSERT_EQ(vxdbNumberNegate(&n, &r), VXDBRET_OK);
  EXPECT_EQ(str(r), "123.456");
  ASSERT_EQ(vxdbNumberAbs(&n, &r), VXDBRET_OK);
  EXPECT_EQ(str(r), "123.456");
  ASSERT_EQ(vxdbNumberNegate(&z, &r), VXDBRET_OK);
  // Negating zero must give the same bytes as zero, not a negative form.
  EXPECT_EQ(bytes(r), (std::vector<int>{0xC1, 0}));
  ASSERT_EQ(vxdbNumberCopy(&r, &n), VXDBRET_OK);
  EXPECT_EQ(std::memcmp(&r, &n, sizeof r), 0);
  EXPECT_EQ(vxdbNumberCopy(nullptr, &n), VXDBRET_NULARG);
  EXPECT_EQ(vxdbNumberAdd(&n, nullptr, &r), VXDBRET_NULARG);
  EXPECT_EQ(vxdbStringToNumber(nullptr, &r), VXDBRET_NULARG);
  // A damaged digit byte is refused, not computed with.
  VXNUMBER bad = num("1.5");
  // 1.5 is stored as 0xC1, 1, 50, so this replaces its last digit; 200 lies outside 0..99.
  bad.dec_digits[2] = 200;
  EXPECT_EQ(vxdbNumberAdd(&bad, &n, &r), VXDBRET_INVNUMBER);
}

TEST(VxdbNumber, IntegerConversions) {
  const int32_t kLongs[] = {0, 1, -1, 99, -100, 2147483647, INT32_MIN, 1000000};
  for (int32_t v : kLongs) {
    VXNUMBER n;
    ASSERT_EQ(vxdbLongToNumber(v, &n), VXDBRET_OK);
    // The marker 7 is not in the table, so a call that returned OK without writing would be
    // noticed.
    int32_t back = 7;
    ASSERT_EQ(vxdbNumberToLong(&n, &back), VXDBRET_OK);
    EXPECT_EQ(back, v);
  }
  const int64_t kBig[] = {INT64_MAX, INT64_MIN, -1, 1234567890123456789LL};
  for (int64_t v : kBig) {
    VXNUMBER n;
    ASSERT_EQ(vxdbBigIntToNumber(v, &n), VXDBRET_OK);
    int64_t back = 7;
    ASSERT_EQ(vxdbNumberToBigInt(&n, &back), VXDBRET_OK);
    EXPECT_EQ(back, v);
  }
  VXNUMBER u;
  ASSERT_EQ(vxdbUnsignedBigIntToNumber(UINT64_MAX, &u), VXDBRET_OK);
  EXPECT_EQ(str(u), "18446744073709551615");
  uint64_t ub = 0;
  ASSERT_EQ(vxdbNumberToUnsignedBigInt(&u, &ub), VXDBRET_OK);
  EXPECT_EQ(ub, UINT64_MAX);

  // Fractions are cut toward zero; values beyond the target leave it as it was.
  const struct {
    const char *in;
    VXDBRET r32, r64, ru;
    int64_t v;
  } kCases[] = {
      {"12.9", 0, 0, 0, 12},
      {"-12.9", 0, 0, VXDBRET_INVARG, -12},
      {"-0.5", 0, 0, VXDBRET_INVARG, 0},
      {"0.000001", 0, 0, 0, 0},
      {"5000000000", VXDBRET_OVERFLOW, 0, 0, 5000000000LL},
      {"-5000000000", VXDBRET_UNDERFLOW, 0, VXDBRET_INVARG, -5000000000LL},
      {"2147483648", VXDBRET_OVERFLOW, 0, 0, 2147483648LL},
      {"-2147483649", VXDBRET_UNDERFLOW, 0, VXDBRET_INVARG, -2147483649LL},
      {"9223372036854775808", VXDBRET_OVERFLOW, VXDBRET_OVERFLOW, 0, 0},
      {"-9223372036854775809", VXDBRET_UNDERFLOW, VXDBRET_UNDERFLOW, VXDBRET_INVARG, 0},
      {"18446744073709551616", VXDBRET_OVERFLOW, VXDBRET_OVERFLOW, VXDBRET_OVERFLOW, 0},
      {"1E100", VXDBRET_OVERFLOW, VXDBRET_OVERFLOW, VXDBRET_OVERFLOW, 0},
  };
  for (auto &c : kCases) {
    SCOPED_TRACE(c.in);
    VXNUMBER n = num(c.in);
    int32_t l = 77;
    EXPECT_EQ(vxdbNumberToLong(&n, &l), c.r32);
    // A failing call must leave the marker 77 in place.
    EXPECT_EQ(l, c.r32 ? 77 : c.v);
    int64_t b = 77;
    EXPECT_EQ(vxdbNumberToBigInt(&n, &b), c.r64);
    EXPECT_EQ(b, c.r64 ? 77 : c.v);
    uint64_t ul = 77;
    EXPECT_EQ(vxdbNumberToUnsignedBigInt(&n, &ul), c.ru);
    if (c.ru) {
      EXPECT_EQ(ul, 77u);
    }
  }
}

TEST(VxdbNumber, DoubleConversions) {
  VXNUMBER n;
  ASSERT_EQ(vxdbFloatToNumber(0.1, &n), VXDBRET_OK);
  // 0.1 is printed with 33 significant digits, which is 33 decimals here; the last one is cut to
  // keep 32, so the double's own error stays visible.
  EXPECT_EQ(str(n), "0.10000000000000000555111512312578");
  ASSERT_EQ(vxdbFloatToNumber(-2.5, &n), VXDBRET_OK);
  EXPECT_EQ(str(n), "-2.5");
  ASSERT_EQ(vxdbFloatToNumber(0.0, &n), VXDBRET_OK);
  EXPECT_TRUE(vxdbIsNumberZero(&n));
  // 301 integer digits need 151 pairs, far above the limit of 63.
  EXPECT_EQ(vxdbFloatToNumber(1e300, &n), VXDBRET_OVERFLOW);
  EXPECT_EQ(vxdbFloatToNumber(1.0, nullptr), VXDBRET_ARGNUL);
  const double kDoubles[] = {0.1, -2.5, 1e20, 123.456, 0.375};
  for (double d : kDoubles) {
    double back = 0;
    ASSERT_EQ(vxdbFloatToNumber(d, &n), VXDBRET_OK) << d;
    ASSERT_EQ(vxdbNumberToFloat(&n, &back), VXDBRET_OK) << d;
    // Exact equality is expected because the stored digits of these values go beyond the 17
    // significant ones that identify a double.
    EXPECT_EQ(back, d);
  }
}

}  // namespace
