// Tests of the character comparisons, the class tests and the fused numeric
// compares (expected values from the COBOL comparison rules: the shorter
// operand is padded with spaces, +0 equals -0).
#include <gtest/gtest.h>

#include <string>

#include "kelmo/dbcs.h"
#include "kelmo/encoding.h"
#include "kelmo/icuwrap.h"
#include "runtime/convert/testutil.h"
#include "runtime/interp/compare.h"
#include "runtime/internal/program.h"

namespace {

using namespace cobexec::testing;
namespace cmp = cobexec::cmp;

// Each row gives b's order against a, so a lesser b wants -1. The rows of one size and type
// OP_ALPHANUM take the memcmp path of compare; the others go through the general walk.
TEST(Compare, Table) {
  struct Case {
    const char *what;
    std::string a;
    int a_type;
    std::string b;
    int b_type;
    int want;  // b against a
  };
  const Case kCases[] = {
      {"equal", "ABC", OP_ALPHANUM, "ABC", OP_ALPHANUM, 0},
      {"shorter padded with spaces", "ABC", OP_ALPHANUM, "ABC  ", OP_ALPHANUM, 0},
      {"the other way round", "ABC  ", OP_ALPHANUM, "ABC", OP_ALPHANUM, 0},
      {"rest below a space: longer is lesser", "ABC", OP_ALPHANUM, "ABC\x01", OP_ALPHANUM, -1},
      {"rest below a space in a", "ABC\x01", OP_ALPHANUM, "ABC", OP_ALPHANUM, 1},
      {"rest above a space", "ABC", OP_ALPHANUM, "ABCD", OP_ALPHANUM, 1},
      {"first difference decides", "ABD", OP_ALPHANUM, "ABC", OP_ALPHANUM, -1},
      {"unsigned bytes", "A", OP_ALPHANUM, "\xC1", OP_ALPHANUM, 1},
      {"ALL literal over the other", "AB", OP_FIGURATIVE, "ABAB", OP_ALPHANUM, 0},
      {"ALL literal, fourth byte decides", "AB", OP_FIGURATIVE, "ABAC", OP_ALPHANUM, 1},
      {"literal in b", "ABAC", OP_ALPHANUM, "AB", OP_FIGURATIVE, -1},
      {"wide against alphanumeric", "AB", OP_ALPHANUM, std::string("\0A\0B", 4), OP_WIDE, 0},
      {"one size, last byte decides", "0010", OP_ALPHANUM, "0011", OP_ALPHANUM, 1},
      {"one size, first byte decides over the rest", "10", OP_ALPHANUM, "09", OP_ALPHANUM, -1},
      {"one size, unsigned bytes", "\x7F", OP_ALPHANUM, "\x80", OP_ALPHANUM, 1},
      {"one size, alphabetic against alphanumeric", "AB", OP_ALPHABETIC, "AC", OP_ALPHANUM, 1},
      {"one size, ALL literal", "A", OP_FIGURATIVE, "B", OP_ALPHANUM, 1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    // The rows are const, while compare may rewrite a wide item during the call, so it works on
    // copies.
    std::string a = c.a, b = c.b;
    OperandRecord oa = item(a, c.a_type, 0), ob = item(b, c.b_type, 0);
    EXPECT_EQ(cmp::compare(&oa, &ob), c.want);
    EXPECT_EQ(comp_result, c.want);
    // The wide row is compacted while it is compared; its bytes and its size must both be back
    // afterwards.
    EXPECT_EQ(b, c.b);
    EXPECT_EQ(ob.size, static_cast<int64_t>(c.b.size()));
  }
}

TEST(Compare, TwoWideOperandsPadWithWideSpaces) {
  // The literals contain zero bytes, so each string is given its length. b adds two wide spaces to
  // a, c a wide space and 'C', and d the unit 0001, which lies below the space.
  std::string a("\0A\0B", 4), b("\0A\0B\0 \0 ", 8), c("\0A\0B\0 \0C", 8), d("\0A\0B\0\x01", 6);
  OperandRecord oa = item(a, OP_WIDE, 0), ob = item(b, OP_WIDE, 0), oc = item(c, OP_WIDE, 0),
                od = item(d, OP_WIDE, 0);
  EXPECT_EQ(cmp::compare(&oa, &ob), 0);
  EXPECT_EQ(cmp::compare(&oa, &oc), 1);
  EXPECT_EQ(cmp::compare(&oc, &oa), -1);
  // d's extra unit 0001 is less than 0020, so the longer operand is the lesser one.
  EXPECT_EQ(cmp::compare(&oa, &od), -1);
}

TEST(Compare, CollatingTable) {
  unsigned char table[256];
  // The table starts as the identity, so that the two changed weights are the sole difference from
  // the native order.
  for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(i);
  table['X'] = table[' '];        // X weighs as a space
  table['a'] = table['A'];        // a and A weigh the same
  ProgramRecord p{};
  // compare finds the table through the running program's record, so Apgm must point at p before
  // the first call.
  p.collating = reinterpret_cast<char *>(table);
  Apgm = &p;
  std::string a = "ABC", b = "ABCX", c = "aBC";
  OperandRecord oa = item(a, OP_ALPHANUM, 0), ob = item(b, OP_ALPHANUM, 0),
                oc = item(c, OP_ALPHANUM, 0);
  // The sizes differ, so rest_order meets the 'X' of "ABCX"; its weight is that of a space and it
  // passes as padding.
  EXPECT_EQ(cmp::compare(&oa, &ob), 0);
  EXPECT_EQ(cmp::compare(&oa, &oc), 0);
  // One size: the table still decides ('a' weighs as 'A', 'X' as a space).
  std::string d = "aBX", e = "AB ";
  OperandRecord od = item(d, OP_ALPHANUM, 0), oe = item(e, OP_ALPHANUM, 0);
  EXPECT_EQ(cmp::compare(&od, &oe), 0);
  // With no program the native order applies again, so the same items give other results below. It
  // also keeps Apgm from pointing at p after the test ends.
  Apgm = nullptr;
  // By value 'A' (0x41) is below 'a' (0x61), so the first byte already makes e the lesser.
  EXPECT_EQ(cmp::compare(&od, &oe), -1);
  EXPECT_EQ(cmp::compare(&oa, &ob), 1);
  EXPECT_EQ(cmp::compare(&oa, &oc), 1);
}

TEST(Compare, LiteralAgainstNational) {
  // The national space is taken from todbc and stored high byte first, as the compare reads it, so
  // the test does not fix its code.
  const unsigned sp = todbc(' ');
  std::string a = " ", n;
  for (int i = 0; i < 3; ++i) n += std::string{static_cast<char>(sp >> 8), static_cast<char>(sp & 0xFF)};
  OperandRecord oa = item(a, OP_FIGURATIVE, 0), ob = item(n, OP_NATIONAL, 0);
  EXPECT_EQ(cmp::compare(&oa, &ob), 0);
  EXPECT_EQ(cmp::compare(&ob, &oa), 0);
  // One more in the low byte lifts the first unit above the space, so the national item becomes
  // the greater one on whichever side it stands.
  n[1] = static_cast<char>(n[1] + 1);
  EXPECT_EQ(cmp::compare(&oa, &ob), 1);
  EXPECT_EQ(cmp::compare(&ob, &oa), -1);
}

using CompareU = Utf16Settings;

std::string le(const char *s) { return utf16le(s); }

TEST_F(CompareU, ShorterOperandPadded) {
  if (!AicuInit(0)) GTEST_SKIP() << "ICU not available";  // encoded items convert through it
  struct Case {
    const char *what;
    std::string a;  // an encoded item: 4 bytes a declared character
    std::string b;
    int b_type;
    int want;
  };
  const Case kCases[] = {
      {"equal", le("ABCD") + le("    "), le("ABCD") + le("    "), OP_UALPHANUM, 0},
      {"longer with trailing spaces equal", le("AB") + le("  "), le("AB  ") + le("    "),
       OP_UALPHANUM, 0},
      // Comparing only the shorter operand's characters called these equal.
      {"longer with a letter after the common part", le("AB") + le("  "),
       le("ABC ") + le("    "), OP_UALPHANUM, 1},
      {"the other way round", le("ABC ") + le("    "), le("AB") + le("  "), OP_UALPHANUM, -1},
      {"alphanumeric operand re-encoded", le("ABC ") + le("    "), "ABC", OP_ALPHANUM, 0},
      {"alphanumeric operand longer", le("AB") + le("  "), "ABD", OP_ALPHANUM, 1},
      {"first difference", le("AB") + le("  "), "AA", OP_ALPHANUM, -1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    std::string a = c.a, b = c.b;
    OperandRecord oa = item(a, OP_UALPHANUM, 0), ob = item(b, c.b_type, 0);
    EXPECT_EQ(cmp::compareU(&oa, &ob), c.want);
    EXPECT_EQ(comp_result, c.want);
    // Swapping the operands must just turn the sign. For the alphanumeric rows it also puts the
    // converted text on the other side, so both calls of encoded_order after a conversion are run.
    EXPECT_EQ(cmp::compareU(&ob, &oa), -c.want);
  }
}

TEST(ClassTests, Numeric) {
  // comp_numeric reads its conversion settings through running_cvt, so they must be in place
  // before the first row runs.
  start_convert();
  const CvtInfo cvt = settings();
  cobexec::set_running_cvt(&cvt);
  ProgramRecord p{};
  struct Case {
    const char *what;
    std::string data;
    int type;
    int digits;
    int version;
    int want;
  };
  const Case kCases[] = {
      {"unsigned digits", "0123", OP_NSU, 4, 50, 1},
      {"a letter", "01A3", OP_NSU, 4, 50, 0},
      {"empty", "", OP_ALPHANUM, 0, 50, 1},
      {"alphanumeric digits", "987", OP_ALPHANUM, 0, 50, 1},
      {"leading sign then digits", "+123", OP_NSS_LEADING, 3, 50, 1},
      {"digits then sign in a leading-sign item", "123+", OP_NSS_LEADING, 3, 50, 0},
      {"trailing separate sign", "123-", OP_NSS, 3, 50, 1},
      {"trailing sign not a sign", "1234", OP_NSS, 3, 50, 0},
      {"included sign", "12L", OP_NIS, 3, 50, 1},
      {"binary never looked at", "\xFF\xFF", OP_NBS, 4, 50, 1},
      {"packed positive", "\x12\x3C", OP_NPS, 3, 50, 1},
      {"packed negative", "\x12\x3D", OP_NPS, 3, 50, 1},
      {"packed unsigned F", "\x12\x3F", OP_NPS, 3, 50, 1},
      {"packed sign A, version 32", "\x12\x3A", OP_NPS, 3, 32, 0},
      {"packed digit A", "\x1A\x3C", OP_NPS, 3, 50, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    // The version matters for the packed rows: from 32 on the sign half must be C, D or F, which
    // the row with sign A checks at the limit itself.
    p.version = static_cast<uint8_t>(c.version);
    Apgm = &p;
    std::string d = c.data;
    OperandRecord op = item(d, c.type, c.digits);
    EXPECT_EQ(cmp::comp_numeric(&op), c.want);
  }
  // p and cvt are locals of this test, so both global pointers are cleared before they go out of
  // scope.
  Apgm = nullptr;
  cobexec::set_running_cvt(nullptr);
}

TEST(ClassTests, AlphabeticAndNational) {
  struct Case {
    std::string data;
    int type;
    int want;
  };
  const Case kCases[] = {
      {"AB c", OP_ALPHANUM, 1}, {"AB1", OP_ALPHANUM, 0}, {"", OP_ALPHANUM, 1},
      {std::string("\0A\0 ", 4), OP_WIDE, 1}, {"A\xE9", OP_ALPHANUM, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.data);
    std::string d = c.data;
    OperandRecord op = item(d, c.type, 0);
    EXPECT_EQ(cmp::cmp_alpha(&op), c.want);
    // The wide row is compacted for the test of its letters and must have its original bytes
    // again.
    EXPECT_EQ(d, c.data);
  }
  // The national pairs and the kana row below depend on the double-byte set. In bad the first pair
  // is valid and the second, 41 42, is not, so the check has to go past the first pair.
  Aset_dbc_set(1);
  std::string nat = "\xA3\xC1\xA3\xC2", bad = "\xA3\xC1\x41\x42";
  OperandRecord n1 = item(nat, OP_NATIONAL, 0), n2 = item(bad, OP_NATIONAL, 0);
  EXPECT_EQ(cmp::cmp_national(&n1), 1);
  EXPECT_EQ(cmp::cmp_national(&n2), 0);
  // 0x8E and 0xB1 are taken together as one kana; neither byte would pass as a letter by itself.
  std::string kana = "A\x8E\xB1 ";
  OperandRecord k = item(kana, OP_ALPHANUM, 0);
  EXPECT_EQ(cmp::cmp_alpha(&k), 1);
}

TEST(FusedCompares, Packed) {
  struct Case {
    const char *what;
    std::string x;
    int x_digits;
    std::string y;
    int y_digits;
    // What x == y, x > y and x < y must return; one of the three is 1 in each row.
    int eq, gt, lt;
  };
  const Case kCases[] = {
      {"+0 and -0", "\x0C", 1, "\x0D", 1, 1, 0, 0},
      {"00123 and 123", std::string("\x00\x12\x3C", 3), 5, "\x12\x3C", 3, 1, 0, 0},
      {"10123 and 123", std::string("\x10\x12\x3C", 3), 5, "\x12\x3C", 3, 0, 1, 0},
      {"-5 and +3", "\x5D", 1, "\x3C", 1, 0, 0, 1},
      {"-5 and -7", "\x5D", 1, "\x7D", 1, 0, 1, 0},
      {"even count 12 and 13", std::string("\x01\x2C", 2), 2, std::string("\x01\x3C", 2), 2, 0, 0, 1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    const auto *x = reinterpret_cast<const unsigned char *>(c.x.data());
    const auto *y = reinterpret_cast<const unsigned char *>(c.y.data());
    // The relation sits in the top two bits and y's digit count in the low six, while x's count is
    // an argument of its own.
    EXPECT_EQ(cmp::AcomparePacked(x, y, 0x00 | c.y_digits, c.x_digits), c.eq);
    EXPECT_EQ(cmp::AcomparePacked(x, y, 0x40 | c.y_digits, c.x_digits), c.gt);
    EXPECT_EQ(cmp::AcomparePacked(x, y, 0x80 | c.y_digits, c.x_digits), c.lt);
  }
}

TEST(FusedCompares, DecimalAndBinary) {
  start_convert();
  const CvtInfo cvt = settings();
  cobexec::set_running_cvt(&cvt);
  // X: one extra zero digit, separate trailing sign; Y: plain digits.
  std::string x = "0123-", y = "123";
  const auto *xp = reinterpret_cast<const unsigned char *>(x.data());
  const auto *yp = reinterpret_cast<const unsigned char *>(y.data());
  // Layout 0x80 | 1 says that x has one digit more than y's three and a sign byte behind them, so
  // the digits are x[0] to x[3] and the sign is x[4].
  EXPECT_EQ(cmp::AcompareDecimal(xp, yp, 0x80 | 3, 0x80 | 1), 1);  // -123 < 123
  // The magnitudes are the same, 0123 and 123, so the sign alone makes them unequal.
  EXPECT_EQ(cmp::AcompareDecimal(xp, yp, 0x00 | 3, 0x80 | 1), 0);
  x = "0123+";
  EXPECT_EQ(cmp::AcompareDecimal(xp, yp, 0x00 | 3, 0x80 | 1), 1);
  x = "1123+";
  // The extra digit is now 1 and decides: 1123 is greater than 123.
  EXPECT_EQ(cmp::AcompareDecimal(xp, yp, 0x40 | 3, 0x80 | 1), 1);
  // Binary 12 (scaled once: 120) against display 120.
  const unsigned char bin[2] = {0x00, 0x0C};
  std::string disp = "120";
  // The binary item is loaded by its size of 2 bytes, the display item by its 3 digits.
  cmp::Item64 a{bin, OP_NBS, 2, 4}, b{reinterpret_cast<const unsigned char *>(disp.data()), OP_NSU, 3, 3};
  EXPECT_EQ(cmp::AcompareNumeric64(a, b, 0, 1), 1);
  // Without a scaling step the values are 12 and 120, so greater fails here and less holds in the
  // next check.
  EXPECT_EQ(cmp::AcompareNumeric64(a, b, 64, 0), 0);
  EXPECT_EQ(cmp::AcompareNumeric64(a, b, 128, 0), 1);
  cobexec::set_running_cvt(nullptr);
}

}  // namespace
