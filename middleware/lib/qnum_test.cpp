// Decimal arithmetic and number conversions, with the examples of the
// format description as the tables.
#include <climits>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "middleware/lib/internal/testutil.h"
#include "qm/qnum.h"

namespace {

using qmtest::Bytes;
using qmtest::Hex;
using qmtest::Num;
using qmtest::Text;

// Positive numbers store 128 + 64 + exponent, then each base-100 digit plus 1. For 123.45 the
// digits are 1, 23, 45 with exponent 2, giving C2 02 18 2E. Negative ones complement the first
// byte and store 101 minus the digit: -1 gives 3E 64 and the end byte 66.
TEST(QnumText, ParsesToTheDocumentedBytes) {
  struct Case {
    const char *text;
    const char *hex;
  };
  // A sign without digits reads as zero, and trailing zero pairs are not stored, so 100 and 1e2
  // give the same two bytes.
  const Case kCases[] = {
      {"1", "C1 02"},           {"-1", "3E 64 66"},      {"123.45", "C2 02 18 2E"}, {"0.5", "C0 33"},
      {"100", "C2 02"},         {"-", "80"},             {"0", "80"},               {"000.000", "80"},
      {"+12", "C1 0D"},         {"1e2", "C2 02"},        {"12E-1", "C1 02 15"},     {".001", "BF 0B"},
      {"-0.5", "3F 33 66"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    unsigned char out[QNUM_BUFLEN];
    const int n = QCVS2N(static_cast<int>(strlen(c.text)), c.text, out);
    ASSERT_GT(n, 0);
    EXPECT_EQ(Hex(out, n), c.hex);
  }
}

TEST(QnumText, RejectsBadText) {
  // Blanks are not skipped on either side, and an exponent letter must be followed by at least one
  // digit.
  const char *const kBad[] = {"1e", " 1", "1 ", "1.2.3", "abc", "1e+",
                              "12345678901234567890123456789012345678901"};  // 41 digits
  for (const char *t : kBad) {
    SCOPED_TRACE(t);
    unsigned char out[QNUM_BUFLEN];
    EXPECT_EQ(QCVS2N(static_cast<int>(strlen(t)), t, out), -1);
  }
  unsigned char out[QNUM_BUFLEN];
  // Empty text returns 0 rather than -1, so a caller can tell it from malformed text.
  EXPECT_EQ(QCVS2N(0, "", out), 0);
  const std::string longtext(66, '1');
  EXPECT_EQ(QCVS2N(66, longtext.c_str(), out), -1);
  // Forty significant digits are accepted.
  const std::string forty(40, '9');
  // Forty digits fill exactly twenty base-100 digits.
  EXPECT_GT(QCVS2N(40, forty.c_str(), out), 0);
}

// The room chooses the form and does not bound the output. 100 needs three characters, so with
// room for two it turns into 1.E+002, which is seven long. The buffer must therefore be larger
// than the room passed.
TEST(QnumText, FormatsPlainAndScientific) {
  struct Case {
    const char *num;
    int room;
    int sci;
    const char *text;
  };
  const Case kCases[] = {
      {"100", 2, 0, "1.E+002"},  {"0.001", 10, 0, ".001"}, {"0.5", 10, 0, ".5"},    {"12345", 10, 1, "1.2345E+004"},
      {"123.45", 10, 0, "123.45"}, {"-1", 5, 0, "-1"},      {"0", 5, 0, "0"},       {"100", 3, 0, "100"},
      {"0.001", 2, 0, "1.E-003"},  {"-2.5", 5, 1, "-2.5E+000"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.num);
    const Bytes n = Num(c.num);
    char out[64];
    const int k = QCVN2S(n.data(), static_cast<int>(n.size()), out, c.room, c.sci);
    // The returned length delimits the text; the test relies on no terminator.
    EXPECT_EQ(std::string(out, k), c.text);
  }
}

TEST(QnumArith, FourOperations) {
  struct Case {
    char op;
    const char *a;
    const char *b;
    const char *result;
  };
  // Zero appears on either side because it has no digits to align, and 99 + 1 carries into a new
  // base-100 digit.
  const Case kCases[] = {
      {'+', "1", "-1", "0"},          {'+', "1.5", "2.25", "3.75"},  {'+', "-3", "1", "-2"},
      {'+', "0", "7", "7"},           {'-', "7", "0", "7"},          {'-', "0", "7", "-7"},
      {'-', "10", "0.01", "9.99"},    {'*', "12", "-12", "-144"},    {'*', "0.5", "0.5", ".25"},
      {'*', "0", "5", "0"},           {'/', "10", "4", "2.5"},       {'/', "-9", "3", "-3"},
      {'/', "1", "8", ".125"},        {'+', "99", "1", "100"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.a) + c.op + c.b);
    const Bytes a = Num(c.a);
    const Bytes b = Num(c.b);
    unsigned char out[QNUM_BUFLEN];
    const int la = static_cast<int>(a.size());
    const int lb = static_cast<int>(b.size());
    int n = 0;
    switch (c.op) {
      case '+': n = QINADD(a.data(), la, b.data(), lb, out); break;
      case '-': n = QINSUB(a.data(), la, b.data(), lb, out); break;
      case '*': n = QINMUL(a.data(), la, b.data(), lb, out); break;
      default: n = QINDIV(a.data(), la, b.data(), lb, out); break;
    }
    // Comparing as text covers sign, digits and exponent at once. Fractions print without a
    // leading zero, hence .25 and .125.
    EXPECT_EQ(Text(out, n), c.result);
  }
}

TEST(QnumArith, ProductKeepsTwentySignificantDigits) {
  // (1 + 10^-38)^2: the product's first base-100 digit is zero, and the
  // twenty digits kept start behind it.
  const Bytes a = Num("1.00000000000000000000000000000000000001");
  // One exponent byte, the digit 1 and nineteen pairs for the 38 decimals make 21 bytes, the full
  // length. The exact square also has a term of 10^-76, which lies beyond the twenty digits kept.
  ASSERT_EQ(a.size(), 21u);
  unsigned char out[QNUM_BUFLEN];
  const int n = QINMUL(a.data(), 21, a.data(), 21, out);
  EXPECT_EQ(Text(out, n), "1.00000000000000000000000000000000000002");
}

TEST(QnumArith, OnePlusMinusOneIsTheZeroByte) {
  const Bytes a = Num("1");
  const Bytes b = Num("-1");
  unsigned char out[QNUM_BUFLEN];
  // The lengths differ because -1 carries an end byte after its digit. The sum must collapse to
  // the one-byte zero, with no digits and no sign left.
  ASSERT_EQ(QINADD(a.data(), 2, b.data(), 3, out), 1);
  EXPECT_EQ(out[0], 128);
}

TEST(QnumArith, OneThirdIsTwentyDigitsTruncated) {
  const Bytes a = Num("1");
  const Bytes b = Num("3");
  unsigned char out[QNUM_BUFLEN];
  ASSERT_EQ(QINDIV(a.data(), 2, b.data(), 2, out), 21);
  EXPECT_EQ(out[0], 0xC0);
  // Each base-100 digit of the quotient is 33, stored as 34, which is 0x22. The first byte 0xC0
  // stands for exponent 0.
  for (int i = 1; i <= 20; ++i) EXPECT_EQ(out[i], 0x22) << i;
}

TEST(QnumArith, DivideByZeroAndNegativeRootFail) {
  const Bytes a = Num("5");
  const Bytes z = Num("0");
  const Bytes m = Num("-4");
  // The marker byte shows whether a failed division touches the output.
  unsigned char out[QNUM_BUFLEN] = {0xEE};
  EXPECT_EQ(QINDIV(a.data(), 2, z.data(), 1, out), QNUM_FAIL);
  EXPECT_EQ(out[0], 0xEE);  // nothing written
  EXPECT_EQ(QINSQRT(m.data(), static_cast<int>(m.size()), out), QNUM_FAIL);
}

// The output buffer doubles as one operand, then as both: 5 + 2.5 = 7.5, and 7.5 squared is 56.25.
// The length must be taken from each result, since 5 needs two bytes and 7.5 three.
TEST(QnumArith, ResultMayBeAnOperand) {
  unsigned char a[QNUM_BUFLEN];
  int la = QCVI42N(5, a);
  const Bytes b = Num("2.5");
  la = QINADD(a, la, b.data(), static_cast<int>(b.size()), a);
  la = QINMUL(a, la, a, la, a);
  EXPECT_EQ(Text(a, la), "56.25");
}

TEST(QnumArith, CarryOfTwentyNinetyNinesRaisesTheExponent) {
  const Bytes big = Num(std::string(40, '9').c_str());  // 10^40 - 1
  const Bytes one = Num("1");
  unsigned char out[QNUM_BUFLEN];
  // Adding 1 carries through all twenty digits of 99, leaving a single digit 1 with the exponent
  // one higher.
  const int n = QINADD(big.data(), static_cast<int>(big.size()), one.data(), 2, out);
  ASSERT_EQ(big.size(), 21u);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(out[0], 128 + 64 + 21);  // 10^40 = 0.01 x 100^21
  EXPECT_EQ(out[1], 2);
}

TEST(QnumArith, SaturatesOnOverflow) {
  const Bytes big = Num("1e120");
  unsigned char out[QNUM_BUFLEN];
  // The square would be 10^240, far above the largest exponent, 63 in base 100. The result is the
  // largest number instead of a failure code, so the caller sees an ordinary length.
  int n = QINMUL(big.data(), static_cast<int>(big.size()), big.data(), static_cast<int>(big.size()), out);
  ASSERT_EQ(n, 21);
  EXPECT_EQ(out[0], 255);
  // 100 is the stored form of digit 99 in a positive number.
  for (int i = 1; i < 21; ++i) EXPECT_EQ(out[i], 100);
  const Bytes neg = Num("-1e120");
  n = QINMUL(neg.data(), static_cast<int>(neg.size()), big.data(), static_cast<int>(big.size()), out);
  ASSERT_EQ(n, 21);
  EXPECT_EQ(out[0], 0);
  // 2 is 101 - 99, the same digit in a negative number. All twenty places are filled, so no end
  // byte follows.
  for (int i = 1; i < 21; ++i) EXPECT_EQ(out[i], 2);
  const Bytes tiny = Num("1e-120");
  // Underflow is not an error either: 10^-240 becomes plain zero.
  n = QINMUL(tiny.data(), static_cast<int>(tiny.size()), tiny.data(), static_cast<int>(tiny.size()), out);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(out[0], 128);
}

TEST(QnumArith, SquareRoot) {
  struct Case {
    const char *a;
    const char *root;
  };
  // The root of 2 is expected with fifteen significant digits, cut and not rounded: the true value
  // goes on with 50, which would have raised the last 09 to 10.
  const Case kCases[] = {
      {"4", "2"}, {"100", "10"}, {"2", "1.41421356237309"}, {"0", "0"}, {"0.25", ".5"}, {"1e6", "1000"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.a);
    const Bytes a = Num(c.a);
    unsigned char out[QNUM_BUFLEN];
    const int n = QINSQRT(a.data(), static_cast<int>(a.size()), out);
    ASSERT_NE(n, QNUM_FAIL);
    EXPECT_EQ(Text(out, n), c.root);
  }
}

// The flag is 0 for an exact result, -1 when a fraction was dropped and 1 when the value was
// clamped to the range. Fractions are cut toward zero, so 2147483647.9 still fits and -0.5 gives
// 0.
TEST(QnumInt, ToIntegerSaturatesWithFlag) {
  struct Case {
    const char *num;
    int value;
    int flag;
  };
  const Case kCases[] = {
      {"2147483647.9", 2147483647, -1}, {"2147483648", 2147483647, 1}, {"-0.5", 0, -1},
      {"-2147483649", INT_MIN, 1},      {"0", 0, 0},                   {"-12", -12, 0},
      {"1e3", 1000, 0},                 {"12.5", 12, -1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.num);
    const Bytes n = Num(c.num);
    // A preset that is no valid flag shows that the exact case writes it too.
    int flag = 99;
    EXPECT_EQ(QCVN2I4(n.data(), static_cast<int>(n.size()), &flag), c.value);
    EXPECT_EQ(flag, c.flag);
  }
}

TEST(QnumInt, EightByteForms) {
  int flag;
  // This is 2^63, one more than the signed maximum.
  Bytes n = Num("9223372036854775808");
  EXPECT_EQ(QCVN2I8(n.data(), static_cast<int>(n.size()), &flag), LLONG_MAX);
  EXPECT_EQ(flag, 1);
  n = Num("-9223372036854775807");
  EXPECT_EQ(QCVN2I8(n.data(), static_cast<int>(n.size()), &flag), -9223372036854775807LL);
  EXPECT_EQ(flag, 0);
  n = Num("18446744073709551616");
  EXPECT_EQ(QCVN2U8(n.data(), static_cast<int>(n.size()), &flag), ULLONG_MAX);
  EXPECT_EQ(flag, 1);
  n = Num("-5");
  // For the unsigned form a negative number gives 0 with flag -1, not the overflow flag 1.
  EXPECT_EQ(QCVN2U8(n.data(), static_cast<int>(n.size()), &flag), 0u);
  EXPECT_EQ(flag, -1);
  unsigned char out[QNUM_BUFLEN];
  // The minimum has no positive counterpart in its own type, so a conversion that simply negated
  // it would overflow.
  int k = QCVI82N(LLONG_MIN, out);
  EXPECT_EQ(Text(out, k), "-9223372036854775808");
  k = QCVU82N(ULLONG_MAX, out);
  EXPECT_EQ(Text(out, k), "18446744073709551615");
  k = QCVI42N(INT_MIN, out);
  EXPECT_EQ(Text(out, k), "-2147483648");
}

// The values include both sides of a base-100 digit boundary (99, 100, 101) and numbers whose
// trailing zero pairs are not stored, such as 1000000.
TEST(QnumInt, RoundTripsIntegers) {
  // INT_MIN converts back saturated: its last digit pair meets the
  // overflow test, which looks at the magnitude alone.
  const int kValues[] = {0, 1, -1, 99, 100, 101, -100, 123456789, INT_MAX, INT_MIN + 1, 1000000, -7070};
  for (int v : kValues) {
    SCOPED_TRACE(v);
    unsigned char out[QNUM_BUFLEN];
    const int n = QCVI42N(v, out);
    int flag;
    EXPECT_EQ(QCVN2I4(out, n, &flag), v);
    EXPECT_EQ(flag, 0);
    char text[16];
    const int t = QCVI42S(v, text);
    EXPECT_EQ(std::string(text, t), std::to_string(v));
  }
}

TEST(QnumInt, TextToInteger) {
  struct Case {
    const char *text;
    int value;
    int used;
  };
  // The return value counts the characters used. It is 0 both for text without a number and for
  // overflow, though overflow still stores the maximum. In -.5 only the sign is used, since the
  // integer part is empty.
  const Case kCases[] = {
      {"12ab", 12, 2}, {"2147483648", 2147483647, 0}, {"-42", -42, 3}, {"-.5", 0, 1},
      {"abc", 0, 0},   {"2147483647", 2147483647, 10}, {".", 0, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    // The preset shows that the value is written even when nothing was used.
    int v = 77;
    EXPECT_EQ(QCVS2IB(c.text, static_cast<int>(strlen(c.text)), &v), c.used);
    EXPECT_EQ(v, c.value);
  }
}

TEST(QnumFloat, ThroughText) {
  unsigned char out[QNUM_BUFLEN];
  int n = QCVF82N(0.1, out);
  // 0.1 has no exact binary form, so getting .1 back shows that the binary tail is not carried
  // into the decimal digits.
  EXPECT_EQ(Text(out, n), ".1");
  n = QCVF42N(2.5f, out);
  EXPECT_EQ(Text(out, n), "2.5");
  n = QCVF82N(0.0, out);
  EXPECT_EQ(n, 1);
  const Bytes x = Num("-123.25");
  double d = 0;
  EXPECT_EQ(QCVN2F8(x.data(), static_cast<int>(x.size()), &d), 0);
  EXPECT_DOUBLE_EQ(d, -123.25);
  // Starts nonzero so that the zero result must have been stored.
  float f = 1;
  const Bytes z = Num("0");
  QCVN2F4(z.data(), 1, &f);
  EXPECT_EQ(f, 0.0f);
}

TEST(QnumPacked, WritesAndReads) {
  struct Case {
    const char *num;
    int prec;
    int scale;
    const char *hex;
    int used;
    const char *back;
  };
  // Digits beyond the scale are cut: 123.456 with scale 2 becomes 12345, not 12346. The last
  // half-byte is the sign, C for plus and D for minus.
  const Case kCases[] = {
      {"123.456", 7, 2, "00 12 34 5C", 3, "123.45"},
      {"-1", 3, 0, "00 1D", 1, "-1"},
      {"0", 5, 0, "00 00 0C", 1, "0"},
      {"0.001", 5, 2, "00 00 0C", 1, "0"},
      {"99999", 5, 0, "99 99 9C", 3, "99999"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.num);
    const Bytes n = Num(c.num);
    unsigned char field[16];
    // Precision sits in the low byte and scale in the next, so 7 and 2 give 519.
    const int prsc = c.prec | c.scale << 8;
    EXPECT_EQ(QCVN2PD(n.data(), static_cast<int>(n.size()), field, prsc), c.used);
    // Two digits share a byte and the sign takes a half: five digits need 5 / 2 + 1 = 3 bytes.
    EXPECT_EQ(Hex(field, c.prec / 2 + 1), c.hex);
    unsigned char out[QNUM_BUFLEN];
    const int k = QCVPD2N(field, prsc, out);
    EXPECT_EQ(Text(out, k), c.back);
  }
}

TEST(QnumPacked, OverflowLeavesTheField) {
  const Bytes n = Num("123456");
  unsigned char field[3] = {0xAA, 0xBB, 0xCC};
  // Six digits do not fit five places. The return value 0 is the only sign of it, as the field
  // keeps its old bytes.
  EXPECT_EQ(QCVN2PD(n.data(), static_cast<int>(n.size()), field, 5), 0);
  EXPECT_EQ(Hex(field, 3), "AA BB CC");
}

// Of the sixteen sign values only 13 (D) means minus; the others read as plus.
TEST(QnumPacked, ReadsEverySignNibble) {
  for (int sign = 0; sign < 16; ++sign) {
    SCOPED_TRACE(sign);
    const unsigned char field[2] = {0x01, static_cast<unsigned char>(0x20 | sign)};
    unsigned char out[QNUM_BUFLEN];
    const int k = QCVPD2N(field, 3, out);
    EXPECT_EQ(Text(out, k), sign == 13 ? "-12" : "12");
  }
}

TEST(QnumZoned, WritesAndReads) {
  struct Case {
    const char *num;
    int digits;
    int scale;
    const char *field;
    int ret;
  };
  // There is one character per digit, and a negative number marks its last one by counting from p:
  // digit 2 becomes r, digit 5 becomes u. Digits past the scale are cut, so 0.01 with scale 1 is
  // stored as 000.
  const Case kCases[] = {
      {"-12", 4, 0, "001r", 4},   {"12", 4, 0, "0012", 4},  {"1.5", 4, 1, "0015", 4},
      {"-0.5", 3, 1, "00u", 3},   {"0", 3, 0, "000", 3},    {"0.01", 3, 1, "000", 3},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.num);
    const Bytes n = Num(c.num);
    char field[16];
    const int prsc = c.digits | c.scale << 8;
    EXPECT_EQ(QCVN2ZD(n.data(), static_cast<int>(n.size()), field, prsc), c.ret);
    EXPECT_EQ(std::string(field, c.digits), c.field);
  }
  char field[3] = {'x', 'y', 'z'};
  const Bytes big = Num("1234");
  // Four digits do not fit three places, so 0 is returned and the field stays as it was.
  EXPECT_EQ(QCVN2ZD(big.data(), static_cast<int>(big.size()), field, 3), 0);
  EXPECT_EQ(std::string(field, 3), "xyz");
}

TEST(QnumZoned, ReadsSignsAndPadding) {
  struct Case {
    const char *field;
    int scale;
    const char *value;
  };
  // Reading is more lenient than writing. Blanks count as zeros, a last character of z is a
  // negative zero digit (12z is -120) and ! a positive one. A negative zero such as 000p comes
  // back as plain zero.
  const Case kCases[] = {
      {"001r", 0, "-12"}, {"  12", 0, "12"}, {"0015", 1, "1.5"}, {"000p", 0, "0"},
      {"   ", 0, "0"},    {"12z", 0, "-120"}, {"12!", 0, "120"}, {"1y", 0, "-19"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.field);
    unsigned char out[QNUM_BUFLEN];
    const int k = QCVZD2N(c.field, static_cast<int>(strlen(c.field)) | c.scale << 8, out);
    EXPECT_EQ(Text(out, k), c.value);
  }
}

}  // namespace
