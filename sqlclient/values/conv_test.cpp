// Tests of the conversions between the short types and the number text
// forms they use.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "sqlclient/internal/settings.h"
#include "sqlclient/internal/values.h"
#include "vxsql/sqlvalues.h"

using namespace vxsql;

namespace {

// The source length leaves out the terminator, so the conversion has to stop by count. The return
// code goes straight back, which lets a caller expect an error as easily as a success.
int from_text(const char *text, int target, int size, void *out) {
  return tpe_conv_data(TPE_CHARACTER, static_cast<int>(strlen(text)), text, "", target, size, out);
}

// A text that doesn't convert is reported with the text itself, but as a non-fatal failure, so the
// calling test goes on. The 20 is the target size that these tests pass for each NUMERIC value.
tpe_num_t N(const char *text) {
  tpe_num_t n;
  EXPECT_EQ(from_text(text, TPE_NUMERIC, 20, &n), 0) << text;
  return n;
}

// Prints a value through the CHARACTER conversion, with `size` counting the terminator. Without
// `rc` a failure fails the test; with it the caller judges the code, and a failed conversion
// yields an empty string. The source length passed is 20 whatever the type, so the helper suits
// fixed-layout values and not text or binary ones.
std::string to_text(int type, const void *value, int size = 64, const char *format = "", int *rc = nullptr) {
  char buf[256];
  // The fill has no zero byte, so a result written without its terminator shows up as extra
  // characters in the returned string.
  memset(buf, 0x7E, sizeof buf);
  const int r = tpe_conv_data(type, 20, value, format, TPE_CHARACTER, size, buf);
  if (rc) *rc = r;
  else EXPECT_EQ(r, 0);
  return r == 0 ? std::string(buf) : std::string();
}

TEST(Conv, TextToIntegers) {
  // Cases from the conversion rules: integer part for SMALLINT, TINYINT and
  // BIGINT; the floating value for INTEGER.
  struct Case {
    const char *text;
    int target;
    int rc;
    // Compared when rc is 0; in the failing rows it is a filler.
    long long want;
  };
  // The same text can give different values: "1e3" is 1 as SMALLINT, where reading ends at the
  // exponent, but 1000 as INTEGER and BIGINT. Text that is no number, or is blank or empty, gives
  // -20232; a number outside the target's range gives -20052, tested one past the limit, as with
  // 32768 and 128.
  const Case kCases[] = {
      {"12.7", TPE_SMALLINT, 0, 12},    {"12abc", TPE_SMALLINT, -20232, 0}, {"1e3", TPE_INTEGER, 0, 1000},
      {"1e3", TPE_SMALLINT, 0, 1},      {"12.7", TPE_INTEGER, 0, 12},       {"-32768", TPE_SMALLINT, 0, -32768},
      {"32768", TPE_SMALLINT, -20052, 0}, {"   ", TPE_SMALLINT, -20232, 0},  {"", TPE_INTEGER, -20232, 0},
      {"2147483648", TPE_INTEGER, -20052, 0}, {"-128", TPE_TINYINT, 0, -128}, {"128", TPE_TINYINT, -20052, 0},
      {"99999999999999999999", TPE_SMALLINT, -20052, 0}, {"  42  ", TPE_SMALLINT, 0, 42},
      {"1e3", TPE_BIGINT, 0, 1000},     {"-9223372036854775808", TPE_BIGINT, 0, INT64_MIN},
      {"9223372036854775808", TPE_BIGINT, -20052, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << "'" << c.text << "' to " << c.target);
    unsigned char out[8];
    // The pattern makes a stray write visible: after a failed conversion all eight bytes must
    // still hold it.
    memset(out, 0x5A, sizeof out);
    const int rc = from_text(c.text, c.target, 8, out);
    EXPECT_EQ(rc, c.rc);
    if (rc != 0) {
      for (unsigned char b : out) EXPECT_EQ(b, 0x5A);  // left as it was
      continue;
    }
    long long v = 0;
    switch (c.target) {
      case TPE_SMALLINT: v = *reinterpret_cast<int16_t *>(out); break;
      case TPE_INTEGER: v = *reinterpret_cast<int32_t *>(out); break;
      case TPE_TINYINT: v = *reinterpret_cast<int8_t *>(out); break;
      default: {
        // A BIGINT target is filled as a tpe_bigint_t of two parts rather than as a plain 64-bit
        // integer, so its value has to be taken through big_t.
        tpe_bigint_t b;
        memcpy(&b, out, 8);
        v = big_t(b).getvalue();
      }
    }
    EXPECT_EQ(v, c.want);
  }
}

TEST(Conv, NcharToBigintIsRead) {
  // An NCHAR source is read as text for BIGINT too, and reports its error.
  tpe_bigint_t b{1, 1};
  ASSERT_EQ(tpe_conv_data(TPE_NCHAR, 3, "123", "", TPE_BIGINT, 8, &b), 0);
  EXPECT_EQ(big_t(b).getvalue(), 123);
  EXPECT_EQ(tpe_conv_data(TPE_NCHAR, 3, "1x3", "", TPE_BIGINT, 8, &b), -20232);
  // Still 123 from the first call: the failed read of "1x3" must leave the target alone.
  EXPECT_EQ(big_t(b).getvalue(), 123);
}

TEST(Conv, NationalSourcesReadAsText) {
  // The national set is single-byte text: an NCHAR or NVARCHAR source
  // gives every target what the same CHARACTER text gives (dates and
  // times included), but for FLOAT, which takes national text unchecked.
  const char *kTexts[] = {"12", " 12.7  ", "1e3", "12abc", "", "   ", "1", "5.00", "-40000",
                          "2024-02-29", "10:11:12", "2024-02-29 10:11:12", "x1AB", "abcdefghij"};
  const int kTargets[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16, 17, 18, 21, 26};
  // 17 is NCHAR and 18 is NVARCHAR.
  for (int national : {17, 18}) {
    for (const char *t : kTexts) {
      for (int target : kTargets) {
        SCOPED_TRACE(std::to_string(national) + " '" + t + "' to " + std::to_string(target));
        // The CHARACTER result serves as the expected value, so no table of results is needed.
        // Both areas start with the same fill and are compared over all 64 bytes, so the bytes
        // that the conversion leaves unwritten must agree as well.
        unsigned char want[64], got[64];
        memset(want, 0x5A, sizeof want);
        memset(got, 0x5A, sizeof got);
        // Here the length counts the terminator, so even the empty text has length 1.
        const int len = static_cast<int>(strlen(t)) + 1;
        const int rc_char = tpe_conv_data(TPE_CHARACTER, len, t, "", target, 24, want);
        const int rc = tpe_conv_data(national, len, t, "", target, 24, got);
        EXPECT_EQ(rc, rc_char);
        // When a conversion fails, the matching return codes are the whole check.
        if (rc == 0 && rc_char == 0) {
          EXPECT_EQ(memcmp(got, want, sizeof got), 0);
        }
      }
    }
  }
  double d = 0;
  // 1e-320 lies below the smallest normal double, about 2.2e-308. CHARACTER text reports that as
  // out of range, while national text delivers the tiny positive value.
  EXPECT_EQ(tpe_conv_data(TPE_CHARACTER, 7, "1e-320", "", TPE_FLOAT, 8, &d), -20052);
  for (int national : {17, 18}) {
    SCOPED_TRACE(national);
    EXPECT_EQ(tpe_conv_data(national, 7, "1e-320", "", TPE_FLOAT, 8, &d), 0);
    EXPECT_GT(d, 0);
  }
}

TEST(Conv, NationalTargetsAndKindsNotConverted) {
  // NCHAR and NVARCHAR targets take the CHARACTER text cut to their
  // size; the further national kinds and the long national kinds are no
  // value type, as target or source; the precision form takes NCHAR but
  // not NVARCHAR for its targets and exact-numeric sources.
  struct Case {
    int source;
    // A null text stands for an INTEGER source holding 7.
    const char *text;
    int target;
    int size;
    int rc;
    const char *want;
  };
  const int32_t seven = 7;
  // Size 4 leaves room for "abc" and a terminator, so "abcdef" is cut without an error; size 7 is
  // the smallest that holds it whole. The codes 19, 20, 24 and 25 give -20008 on either side.
  const Case kCases[] = {
      {TPE_CHARACTER, "abcdef", 17, 4, 0, "abc"},  {TPE_CHARACTER, "abcdef", 18, 7, 0, "abcdef"},
      {TPE_NVARCHAR, "abc", 17, 8, 0, "abc"},      {TPE_INTEGER, nullptr, 18, 8, 0, "7"},
      {TPE_CHARACTER, "ab", 19, 8, -20008, ""},    {TPE_CHARACTER, "ab", 20, 8, -20008, ""},
      {TPE_CHARACTER, "ab", 24, 8, -20008, ""},    {TPE_CHARACTER, "ab", 25, 8, -20008, ""},
      {19, "12", TPE_INTEGER, 4, -20008, ""},      {20, "12", TPE_CHARACTER, 8, -20008, ""},
      {24, "12", TPE_CHARACTER, 8, -20008, ""},    {25, "12", TPE_CHARACTER, 8, -20008, ""},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::to_string(c.source) + " to " + std::to_string(c.target));
    char out[16];
    memset(out, 0x5A, sizeof out);
    // The length has to follow the choice of source: the text with its terminator, or the 4 bytes
    // of the integer.
    const void *src = c.text ? static_cast<const void *>(c.text) : &seven;
    const int len = c.text ? static_cast<int>(strlen(c.text)) + 1 : 4;
    EXPECT_EQ(tpe_conv_data(c.source, len, src, "", c.target, c.size, out), c.rc);
    if (c.rc == 0) {
      EXPECT_STREQ(out, c.want);
    }
  }
  char out[16];
  // In this form the precision and scale stand between the source length and the value. They are 0
  // here because a text target is asked for.
  EXPECT_EQ(tpe_conv_data_1(TPE_CHARACTER, 3, 0, 0, "ab", "", 17, 8, out), 0);
  EXPECT_STREQ(out, "ab");
  EXPECT_EQ(tpe_conv_data_1(TPE_CHARACTER, 3, 0, 0, "ab", "", 18, 8, out), -20008);
  tpe_num_t n;
  EXPECT_EQ(tpe_conv_data_1(17, 3, 5, 1, "12", "", TPE_NUMERIC, 20, &n), 0);
  // The call differs from the one before in the source type alone, so the refusal comes from
  // NVARCHAR and not from the text or the precision.
  EXPECT_EQ(tpe_conv_data_1(18, 3, 5, 1, "12", "", TPE_NUMERIC, 20, &n), -20008);
}

TEST(Conv, ToBit) {
  struct Case {
    int type;
    const void *value;
    int len;
    int rc;
    int want;
  };
  const int16_t minus1 = -1, one16 = 1;
  const int32_t two = 2;
  const double half = 0.5, onept5 = 1.5;
  const int8_t tiny = -1;
  // BIT takes 0 and 1. Text must be a whole number first: "1.00" passes, "1.5" is malformed with
  // -20232, and "5.00" is well formed but out of range. A FLOAT loses its fraction, so 0.5 gives
  // 0, yet 1.5 is refused although its integer part would fit. Negative values are refused too.
  const Case kCases[] = {
      {TPE_CHARACTER, "5.00", 4, -20052, 0}, {TPE_CHARACTER, "1.00", 4, 0, 1},
      {TPE_CHARACTER, "1.5", 3, -20232, 0},  {TPE_CHARACTER, "0", 1, 0, 0},
      {TPE_SMALLINT, &minus1, 2, -20052, 0}, {TPE_SMALLINT, &one16, 2, 0, 1},
      {TPE_INTEGER, &two, 4, -20052, 0},     {TPE_FLOAT, &half, 8, 0, 0},
      {TPE_FLOAT, &onept5, 8, -20052, 0},    {TPE_TINYINT, &tiny, 1, -20052, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " rc " << c.rc);
    // 9 is no BIT value, so an untouched target can be told from a converted one.
    uint8_t b = 9;
    EXPECT_EQ(tpe_conv_data(c.type, c.len, c.value, "", TPE_BIT, 1, &b), c.rc);
    EXPECT_EQ(b, c.rc == 0 ? c.want : 9);
  }
}

TEST(Conv, Floating) {
  // 1e39 is finite as a double but above the largest float, about 3.4e38.
  double big = 1e39;
  float f = 0;
  EXPECT_EQ(tpe_conv_data(TPE_FLOAT, 8, &big, "", TPE_REAL, 4, &f), -20052);
  double d = 7;
  EXPECT_EQ(from_text("1e-320", TPE_FLOAT, 8, &d), -20052);
  EXPECT_EQ(d, 7);  // left as it was
  // Both ends of the range give the same code: 1e400 is too large for a double, as 1e-320 above
  // was too small.
  EXPECT_EQ(from_text("1e400", TPE_FLOAT, 8, &d), -20052);
  ASSERT_EQ(from_text("-2.5e3", TPE_FLOAT, 8, &d), 0);
  EXPECT_EQ(d, -2500);
  EXPECT_EQ(from_text("1e39", TPE_REAL, 4, &f), -20052);
  ASSERT_EQ(from_text("0.25", TPE_REAL, 4, &f), 0);
  EXPECT_EQ(f, 0.25f);
  // 40000 fits INTEGER but not SMALLINT, whose largest value is 32767; the target keeps its 3.
  const int32_t i = 40000;
  int16_t s = 3;
  EXPECT_EQ(tpe_conv_data(TPE_INTEGER, 4, &i, "", TPE_SMALLINT, 2, &s), -20052);
  EXPECT_EQ(s, 3);
}

TEST(Conv, NumericText) {
  // Reading: the bytes of the layout; writing: the plain or exponent form.
  struct Case {
    const char *text, *printed;
    // The size of the text target, terminator included.
    int size;
  };
  // The printed form depends on the room. 123456789012 needs 13 bytes; in 10 it becomes the nine
  // characters 1.234E+11, and in 8 the field fills with stars. A minus sign costs one more digit,
  // hence -1.23E+11. 1.5 in 3 bytes gives stars as well, not a shortened number. On the reading
  // side ".", "+" and "E5" count as zero, and -0 loses its sign.
  const Case kCases[] = {
      {"  -0012.3400  ", "-12.34", 64}, {"1.5e3", "1500", 64},    {"1e-3", "0.001", 64},
      {".", "0", 64},                   {"+", "0", 64},           {"E5", "0", 64},
      {"5.", "5", 64},                  {"-0", "0", 64},          {"12.50", "12.5", 64},
      {"100", "100", 64},               {"0.05", "0.05", 64},     {"123456789012", "*******", 8},
      {"123456789012", "1.234E+11", 10}, {"123456789012", "123456789012", 13},
      {"0.000012345", "1.234E-05", 10}, {"1e40", "1.0000000000000E+40", 20}, {"1.5", "**", 3},
      {"-123456789012", "-1.23E+11", 10},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    tpe_num_t n = N(c.text);
    EXPECT_EQ(to_text(TPE_NUMERIC, &n, c.size), c.printed);
  }
  tpe_num_t n;
  // Too large and too small are both range errors, -20052; a second decimal point makes the text
  // malformed, -20232.
  EXPECT_EQ(from_text("1e300", TPE_NUMERIC, 20, &n), -20052);
  EXPECT_EQ(from_text("1e-250", TPE_NUMERIC, 20, &n), -20052);
  EXPECT_EQ(from_text("99e125", TPE_NUMERIC, 20, &n), -20052);
  EXPECT_EQ(from_text("1.2.3", TPE_NUMERIC, 20, &n), -20232);
  const tpe_num_t m = N("-12.34");
  // The length counts data[0] and one byte for each pair of digits. In a negative number a pair is
  // stored as 99 minus its value and the last pair as 100 minus it, so 12 and 34 become 87 and 66.
  EXPECT_EQ(m.length, 3);
  EXPECT_EQ(m.data[1], 99 - 12);
  EXPECT_EQ(m.data[2], 100 - 34);
}

TEST(Conv, NumericDigitLimits) {
  // 40 integer digits keep the first 32 and the magnitude; 33 keep 31; a
  // fraction of 34 digits keeps 32.
  const std::string forty = "1234567890123456789012345678901234567890";
  tpe_num_t n = N(forty.c_str());
  EXPECT_EQ(to_text(TPE_NUMERIC, &n, 64), "1234567890123456789012345678901200000000");
  // Digits are stored in pairs counted from the decimal point. With 33 integer digits the first
  // pair holds a single digit, so the 16 pairs that are kept carry 31 digits; with 40 the first
  // pair is full and they carry 32.
  const std::string thirty3 = "123456789012345678901234567890123";
  n = N(thirty3.c_str());
  EXPECT_EQ(to_text(TPE_NUMERIC, &n, 64), "123456789012345678901234567890100");
  const std::string frac = "0.1234567890123456789012345678901234";
  n = N(frac.c_str());
  EXPECT_EQ(to_text(TPE_NUMERIC, &n, 64), "0.12345678901234567890123456789012");
}

TEST(Conv, NumericToHost) {
  int16_t s = 0;
  tpe_num_t n = N("40000");
  EXPECT_EQ(tpe_convnumtohost(&n, "", TPE_SMALLINT, 2, &s), -20052);
  n = N("4294967301");  // a 32-bit reader would wrap this to 5
  EXPECT_EQ(tpe_convnumtohost(&n, "", TPE_SMALLINT, 2, &s), -20052);
  int32_t i = 0;
  // The fraction is dropped toward zero: -1.9 gives -1, not -2.
  n = N("-1.9");
  ASSERT_EQ(tpe_convnumtohost(&n, "", TPE_INTEGER, 4, &i), 0);
  EXPECT_EQ(i, -1);
  uint8_t b = 0;
  n = N("2");
  EXPECT_EQ(tpe_convnumtohost(&n, "", TPE_BIT, 1, &b), -20052);
  // This function fills BIGINT as a plain int64_t, unlike tpe_conv_data, whose BIGINT target is a
  // tpe_bigint_t.
  int64_t v = 0;
  n = N("-123456789012345");
  ASSERT_EQ(tpe_convnumtohost(&n, "", TPE_BIGINT, 8, &v), 0);
  EXPECT_EQ(v, -123456789012345LL);
  // 1e20 is above the largest 64-bit value, about 9.22e18.
  n = N("1e20");
  EXPECT_EQ(tpe_convnumtohost(&n, "", TPE_BIGINT, 8, &v), -20052);
  double d = 0;
  n = N("2.5");
  ASSERT_EQ(tpe_convnumtohost(&n, "", TPE_FLOAT, 8, &d), 0);
  EXPECT_EQ(d, 2.5);
  // A target type that a number can't become is -20008, which keeps it apart from a value out of
  // range.
  EXPECT_EQ(tpe_convnumtohost(&n, "", TPE_DATE, 4, &d), -20008);
  // A NUMERIC with length 0 has no valid layout; it is refused with -20052 even for a text target,
  // where no range could be exceeded.
  tpe_num_t bad = n;
  bad.length = 0;
  char buf[8];
  EXPECT_EQ(tpe_convnumtohost(&bad, "", TPE_CHARACTER, 8, buf), -20052);
}

TEST(Conv, RoundTripIntegersThroughNumeric) {
  // Every SMALLINT through NUMERIC and back, and its text.
  for (int v = -32768; v <= 32767; ++v) {
    const int16_t s = static_cast<int16_t>(v);
    tpe_num_t n;
    // ASSERT stops at the first bad value instead of reporting up to 65536 failures.
    ASSERT_EQ(tpe_conv_data(TPE_SMALLINT, 2, &s, "", TPE_NUMERIC, 20, &n), 0);
    int16_t back = 0;
    ASSERT_EQ(tpe_conv_data(TPE_NUMERIC, 20, &n, "", TPE_SMALLINT, 2, &back), 0);
    ASSERT_EQ(back, s);
    char text[16];
    ASSERT_EQ(tpe_conv_data(TPE_NUMERIC, 20, &n, "", TPE_CHARACTER, sizeof text, text), 0);
    ASSERT_EQ(std::string(text), std::to_string(v));
  }
}

TEST(Conv, MoneyText) {
  struct Case {
    const char *value, *format, *want;
  };
  // A whole amount prints without places. Otherwise two places are used if they suffice and four
  // if not: 12.5 gives 12.50 and 12.345 gives 12.3450. A format such as ".4" fixes the number of
  // places. Surplus digits are cut, not rounded: 1.23456 prints 1.2345.
  const Case kCases[] = {
      {"12.5", "", "12.50"}, {"12.5", ".4", "12.5000"}, {"12.345", "", "12.3450"},
      {"12", "", "12"},      {"12.345", ".2", "12.34"},  {"1.23456", "", "1.2345"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.value << " " << c.format);
    tpe_num_t n = N(c.value);
    EXPECT_EQ(to_text(TPE_MONEY, &n, 64, c.format), c.want);
  }
  tpe_num_t n = N("12.5");
  // Size 5 holds four characters, and 12.50 would need five, so the padding zero is left out
  // rather than the value refused.
  EXPECT_EQ(to_text(TPE_MONEY, &n, 5), "12.5");  // no room for the places
}

TEST(Conv, ToCharacter) {
  int rc = 0;
  const int32_t i = -123456;
  EXPECT_EQ(to_text(TPE_INTEGER, &i), "-123456");
  // -123456 is seven characters and needs eight bytes. An integer that doesn't fit is an error,
  // since a cut number would read as a different one.
  to_text(TPE_INTEGER, &i, 7, "", &rc);
  EXPECT_EQ(rc, -20052);
  const uint8_t bit = 1;
  EXPECT_EQ(to_text(TPE_BIT, &bit), "1");
  // Size 1 has room for the terminator alone; BIT then gives an empty text and no error.
  EXPECT_EQ(to_text(TPE_BIT, &bit, 1), "");
  tpe_bigint_t b;
  big_t(int64_t{-9000000000}).outdata(&b);
  EXPECT_EQ(to_text(TPE_BIGINT, &b), "-9000000000");
  // -9000000000 has 11 characters, so 11 bytes are one too few.
  to_text(TPE_BIGINT, &b, 11, "", &rc);
  EXPECT_EQ(rc, -20052);
  const double half = 0.5, quarter = 0.25, big = 1.5e15;
  EXPECT_EQ(to_text(TPE_FLOAT, &half, 35), "0.5");
  EXPECT_EQ(to_text(TPE_FLOAT, &quarter, 35), "0.25");
  EXPECT_EQ(to_text(TPE_FLOAT, &big, 35), "1500000000000000");
  char buf[8];
  // Text, unlike a number, is cut to the target and still reports success.
  EXPECT_EQ(tpe_conv_data(TPE_CHARACTER, 5, "abcde", "", TPE_CHARACTER, 4, buf), 0);
  EXPECT_STREQ(buf, "abc");
  // The count decides, not the terminator: with length 0 the result is empty although the pointer
  // leads to "abc".
  EXPECT_EQ(tpe_conv_data(TPE_CHARACTER, 0, "abc", "", TPE_CHARACTER, 4, buf), 0);
  EXPECT_STREQ(buf, "");
  // A binary value of 3 bytes into 2: its first byte and a terminator.
  unsigned char bin[7] = {3, 0, 0, 0, 'x', 'y', 'z'};
  EXPECT_EQ(tpe_conv_data(TPE_BINARY, 7, bin, "", TPE_CHARACTER, 2, buf), 0);
  EXPECT_STREQ(buf, "x");
  // A length field past the area the caller gave is refused.
  unsigned char lying[7] = {200, 0, 0, 0, 'x', 'y', 'z'};
  // The area has 3 data bytes after its 4-byte length field, but the field claims 200. Following
  // the field would read past the source.
  EXPECT_EQ(tpe_conv_data(TPE_BINARY, 7, lying, "", TPE_CHARACTER, 8, buf), -20052);
}

TEST(Conv, Binary) {
  struct Case {
    const char *text;
    int rc;
    const char *hex;
  };
  // The text is hexadecimal with or without a leading x, and binary digits after a b. Digits are
  // grouped from the right, so an incomplete first byte is filled with zeros: x1AB gives 01 AB,
  // and the nine bits b111100001 give 01 E1. A lone "x" is an empty value, not an error.
  const Case kCases[] = {{"x1AB", 0, "01AB"}, {"b101", 0, "05"}, {"0g", -20008, ""}, {"ff00", 0, "FF00"},
                         {"b111100001", 0, "01E1"}, {"b102", -20008, ""}, {"x", 0, ""}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    // Room for the 4-byte length field and 16 data bytes.
    unsigned char area[4 + 16] = {};
    tpe_binary_t *t = reinterpret_cast<tpe_binary_t *>(area);
    // The length field works both ways: it gives the capacity on entry and the bytes of the value
    // on return, so it has to be set again before each call.
    t->length = 16;
    EXPECT_EQ(tpe_convstrtobinary(static_cast<int>(strlen(c.text)), c.text, t), c.rc);
    if (c.rc != 0) continue;
    std::string hex;
    for (unsigned i = 0; i < t->length; ++i) {
      char b[3];
      snprintf(b, sizeof b, "%02X", t->data[i]);
      hex += b;
    }
    EXPECT_EQ(hex, c.hex);
  }
  unsigned char area[4 + 1] = {};
  tpe_binary_t *t = reinterpret_cast<tpe_binary_t *>(area);
  t->length = 1;  // capacity below the value: the first byte, length kept
  ASSERT_EQ(tpe_convstrtobinary(4, "x1AB", t), 0);
  EXPECT_EQ(t->length, 1u);
  EXPECT_EQ(t->data[0], 0x01);
  EXPECT_EQ(tpe_convstrtobinary(6, "x1A", t), -20008);  // count past the text
  unsigned char out[4 + 4] = {};
  // tpe_conv_data doesn't parse the text as hexadecimal: it copies the characters. The size of 8
  // includes the length field, which leaves 4 data bytes and cuts "abcdef" to "abcd".
  ASSERT_EQ(tpe_conv_data(TPE_CHARACTER, 6, "abcdef", "", TPE_BINARY, 8, out), 0);
  EXPECT_EQ(reinterpret_cast<tpe_binary_t *>(out)->length, 4u);
  EXPECT_EQ(memcmp(out + 4, "abcd", 4), 0);
  // 3 bytes can't hold even the length field, so this is refused instead of cut.
  EXPECT_EQ(tpe_conv_data(TPE_CHARACTER, 6, "abcdef", "", TPE_BINARY, 3, out), -20052);
}

TEST(Conv, TypesNotConverted) {
  char buf[8];
  for (int t : {0, 14, 15, 22, 23, 24, 25, 27, 19}) {
    SCOPED_TRACE(t);
    EXPECT_EQ(tpe_conv_data(TPE_CHARACTER, 1, "1", "", t, 8, buf), -20008);
  }
  // DATE and SMALLINT are both value types; it is the pair that has no conversion, and it gives
  // the same -20008.
  const tpe_date_t d{2024, 1, 1};
  int16_t s;
  EXPECT_EQ(tpe_conv_data(TPE_DATE, 4, &d, "", TPE_SMALLINT, 2, &s), -20008);
  // The type code is read by its low 16 bits.
  EXPECT_EQ(tpe_conv_data(TPE_CHARACTER | 0x10000, 1, "7", "", TPE_SMALLINT | 0x30000, 2, &s), 0);
  EXPECT_EQ(s, 7);
}

TEST(Conv, PrecisionAndScale) {
  const double d = 12.345;
  tpe_num_t n;
  // A FLOAT source is rounded to the scale: 12.345 with scale 2 prints 12.35.
  ASSERT_EQ(tpe_conv_data_1(TPE_FLOAT, 8, 8, 2, &d, "", TPE_NUMERIC, 20, &n), 0);
  char text[32];
  ASSERT_EQ(tpe_convnumtohost(&n, "", TPE_CHARACTER, sizeof text, text), 0);
  EXPECT_STREQ(text, "12.35");
  // A CHARACTER source keeps its own digits: 1.25 stays 1.25 although the scale is 1.
  ASSERT_EQ(tpe_conv_data_1(TPE_CHARACTER, 4, 5, 1, "1.25", "", TPE_NUMERIC, 20, &n), 0);
  ASSERT_EQ(tpe_convnumtohost(&n, "", TPE_CHARACTER, sizeof text, text), 0);
  EXPECT_STREQ(text, "1.25");
  EXPECT_EQ(tpe_conv_data_1(TPE_DATE, 4, 5, 1, "1.25", "", TPE_NUMERIC, 20, &n), -20008);
  EXPECT_EQ(tpe_conv_data_1(21, 4, 5, 1, "1.25", "", TPE_NUMERIC, 20, &n), -20008);
  EXPECT_EQ(tpe_conv_data_1(TPE_CHARACTER, 4, 5, 1, "1.25", "", 21, 20, &n), -20008);
  // 1e300 is a valid double but too large for NUMERIC, so the precision form reports the range as
  // well.
  const double huge = 1e300;
  EXPECT_EQ(tpe_conv_data_1(TPE_FLOAT, 8, 8, 2, &huge, "", TPE_NUMERIC, 20, &n), -20052);
}

TEST(Conv, Grammars) {
  struct Case {
    const char *text;
    int num, integer;
  };
  // The number grammar is the looser one: it takes "+" and "." with no digit at all, and any
  // fraction. The integer grammar wants digits and allows a fraction of zeros, so 5.00 passes and
  // 5.01 does not. An exponent sign without digits, an inner blank, or an empty or blank text
  // fails both.
  const Case kCases[] = {
      {"12", 0, 0},      {" \t-1.5e+3", 0, -20232}, {"+", 0, -20232}, {".", 0, -20232}, {"1e", -20232, -20232},
      {"", -20232, -20232}, {"   ", -20232, -20232}, {"5.00", 0, 0},  {"5.01", 0, -20232}, {"1 2", -20232, -20232},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(validate_numstr(c.text), c.num);
    EXPECT_EQ(validate_intstr(c.text), c.integer);
  }
  // A writable array, as the function takes the text as non-const. It drops the trailing blanks,
  // while eliminateleadunibks drops leading blanks, tabs and newlines. eliminateunibks hands a
  // null pointer back.
  char t[] = "ab  ";
  EXPECT_STREQ(eliminatebks(t), "ab");
  EXPECT_EQ(eliminateunibks(nullptr), nullptr);
  EXPECT_STREQ(eliminateleadunibks(" \t\nx"), "x");
}

TEST(NumText, IntegerPrinters) {
  char buf[8];
  int n = 0;
  // -32768 is six characters and needs seven bytes with the terminator, so size 6 is reported as
  // too small with a 1.
  EXPECT_EQ(shortint_to_string(-32768, 6, buf, &n), 1);
  EXPECT_EQ(n, 6);
  ASSERT_EQ(shortint_to_string(-32768, 7, buf, &n), 0);
  EXPECT_STREQ(buf, "-32768");
  ASSERT_EQ(tinyint_to_string(-128, 5, buf, &n), 0);
  EXPECT_STREQ(buf, "-128");
  ASSERT_EQ(longint_to_string(0, 2, buf, &n), 0);
  EXPECT_STREQ(buf, "0");
  // The count includes the minus sign: ten digits and the sign make 11. The smallest int is
  // written as a difference because 2147483648 doesn't fit an int literal.
  EXPECT_EQ(get_ndigits(-2147483647 - 1), 11);
  EXPECT_EQ(get_ndigits(0), 1);
}

TEST(NumText, Ecvt) {
  // Room for the 20 digits asked for and a terminator.
  char buf[21];
  int decpt = 0, sign = 0;
  ASSERT_EQ(zm_ecvt(-12.5, 20, &decpt, &sign, buf), 0);
  EXPECT_EQ(sign, 1);
  // decpt is the place of the decimal point within the digits: "125" with 2 reads 12.5, and "5"
  // with -2 reads 0.005. The sign is reported apart, so the digits never carry a minus.
  EXPECT_EQ(decpt, 2);
  EXPECT_STREQ(buf, "125");
  ASSERT_EQ(zm_ecvt(0.005, 20, &decpt, &sign, buf), 0);
  EXPECT_EQ(decpt, -2);
  // Only the first digit is compared, because 0.005 has no exact binary form and further digits
  // may follow.
  EXPECT_EQ(buf[0], '5');
  ASSERT_EQ(zm_ecvt(0, 20, &decpt, &sign, buf), 0);
  EXPECT_STREQ(buf, "0");
  EXPECT_EQ(decpt, 0);
  // 3e9 is refused as out of range, although a double holds it exactly.
  EXPECT_EQ(zm_ecvt(3e9, 20, &decpt, &sign, buf), -20052);
}

}  // namespace

namespace {

TEST(NumText, FixedWidthFields) {
  struct Case {
    double x;
    int width, decimals, no_pad;
    bool real;
    const char *want;
  };
  // The whole field is width + decimals + 2 characters, for instance 3 + 4 + 2 = 9 for -0.0625.
  // The marks show width + 1 places before the point and the decimals after it. In the e-text the
  // number of decimals is fixed at 14 for the double and 6 for the float, with blanks filling the
  // rest of the field.
  const Case kCases[] = {
      {12.5, 4, 2, 0, false, "   12.50"},  // a field of 4 + 2 + 2, right-aligned
      {12.5, 4, 2, 1, false, "12.50"},     // no pad: no leading blanks
      {-0.0625, 3, 4, 0, false, "  -0.0625"},
      {3.0, 2, 0, 0, false, "   3"},
      // Below the decimals or past the width, with decimals under the
      // limit: the marks.
      {0.001, 3, 2, 0, false, "####.##"},
      {123456.0, 3, 1, 0, true, "####.#"},
      // With decimals at the limit: the e-text, its exponent widened.
      {1e25, 3, 20, 0, false, "    1.00000000000000e+025"},
      {1e25, 3, 11, 0, true, "   1.000000e+025"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(testing::Message() << c.x << " " << c.width << "." << c.decimals);
    char buf[80];
    if (c.real)
      zm_flt32toa(static_cast<float>(c.x), buf, c.width, c.decimals, c.no_pad);
    else
      zm_flt64toa(c.x, buf, c.width, c.decimals, c.no_pad);
    EXPECT_STREQ(buf, c.want);
  }
  // The buffer starts non-empty, so that the empty result for a negative width shows it was really
  // cleared.
  char buf[16] = "x";
  zm_flt64toa(1.0, buf, -1, 2, 0);
  EXPECT_STREQ(buf, "");
  // With no decimals the marks have no point either: width 2 gives three of them.
  zm_cant_display(buf, 2, 0);
  EXPECT_STREQ(buf, "###");
}

}  // namespace
