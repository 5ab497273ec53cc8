// Character codes of the run, the conversion of each data type, the
// conversion cache and the numeric comparison of filter operands.
#include "sort/convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "sort/testing.h"

namespace zaksort {
namespace {

// Feeds handwritten bytes to the conversions and checks the numbers, comparison results, messages
// and cache counters that come out. Tests of single types go through decode, which calls the
// function table directly; tests of comparison and cache build operands with region and pass a
// whole record. Modes, alphabet, cache and counters outlive a test, so the fixture sets ASCII
// modes before each one and resets everything after it. Pointers from bytes() borrow the string's
// storage, so the string has to outlive their use.
const uint8_t *bytes(const std::string &s) { return reinterpret_cast<const uint8_t *>(s.data()); }

class ConvertTest : public SortTest {
 protected:
  void SetUp() override {
    SortTest::SetUp();
    set_code_modes(CHAR_MODE_ASCII, SIGN_MODE_ASCII);
  }
  // Frees the cache and zeroes the counters, so tests can expect exact counts from the start. The
  // modes need their own call because reset_conversion leaves them alone.
  void TearDown() override {
    reset_conversion();
    reset_code_modes();
    SortTest::TearDown();
  }
  // The empty initializer zeroes the fields not set here. Without the last argument the operand
  // bypasses the cache in convert_operand.
  static FilterExprOperand region(int64_t offset, int64_t length, DataType type, bool repeated = false) {
    FilterExprOperand op = {};
    op.type = FILTER_EXPR_OPERAND_TYPE_REGION;
    op.offset = offset;
    op.length = length;
    op.data_type = type;
    op.repeated = repeated;
    return op;
  }
  // The value of a conversion as a signed 64-bit number (magnitudes up to 8
  // bytes), or nothing when it fails.
  static bool decode(DataType type, const std::string &field, long long *out) {
    NumericValue v;
    if (!conversion_functions[type](&v, bytes(field), static_cast<int64_t>(field.size()))) return false;
    unsigned long long m = 0;
    // The high byte comes first, so each step shifts by one byte: 02 01 gives 0x0201.
    for (int64_t i = 0; i < v.value_length; ++i) m = m << 8 | v.value[i];
    *out = v.sign < 0 ? -static_cast<long long>(m) : static_cast<long long>(m);
    return true;
  }
};

TEST_F(ConvertTest, EbcdicTable) {
  set_code_modes(CHAR_MODE_EBCDIC, SIGN_MODE_EBCDIC);
  const struct {
    int ascii;
    int ebcdic;
  } kCases[] = {{0x00, 0x00}, {0x1F, 0x1F}, {' ', 0x40}, {'0', 0xF0}, {'9', 0xF9}, {'A', 0xC1}, {'J', 0xD1},
                {'S', 0xE2}, {'Z', 0xE9}, {'a', 0x81}, {'z', 0xA9}, {'[', 0xAD}, {']', 0xBD}, {'^', 0x5F},
                {'|', 0x6A}, {'{', 0xC0}, {'}', 0xD0}, {'-', 0x60}, {'+', 0x4E}, {'~', 0xA1}, {0x7F, 0x4B},
                {0xFF, 0x4B}};
  // The cases include both edges of the table's ranges: 0x1F is the last code left as it is, 0x7F
  // the first after the printable ones to become a period.
  for (const auto &c : kCases) EXPECT_EQ(to_char_code(c.ascii), c.ebcdic) << c.ascii;
  // The printable characters map to distinct codes.
  bool seen[256] = {};
  // Catches a code entered twice in the table, which the selected cases above could miss.
  for (int c = 0x20; c < 0x7F; ++c) {
    EXPECT_FALSE(seen[to_char_code(c)]) << c;
    seen[to_char_code(c)] = true;
  }
  // The EBCDIC sign mode is chosen on purpose: it must have no influence on plain characters.
  set_code_modes(CHAR_MODE_ASCII, SIGN_MODE_EBCDIC);
  for (int c = 0; c < 256; ++c) EXPECT_EQ(to_char_code(c), c);
  reset_code_modes();  // outside a command the records count as EBCDIC
  EXPECT_EQ(to_char_code('0'), 0xF0);
}

// Goes through all 256 bytes in four mode pairs. The first two rows are equal because EBCDIC
// characters ignore the sign mode.
TEST_F(ConvertTest, OverpunchEveryByte) {
  // Each mode's signed rows, written out by hand; every other byte has no
  // sign and the digit of a positive byte of its mode.
  const struct {
    CharMode chars;
    SignMode signs;
    // First and last code of a row and the code that stands for digit 0. For 'J' to 'R' that base
    // is 0x49, one below 'J', since the zero of the row is the brace.
    int pos_first, pos_last, pos_base;
    int neg_first, neg_last, neg_base;
    // No byte equals -1, so such a row has no extra zero.
    int pos_extra, neg_extra;  // the zero bytes outside the ranges, or -1
  } kModes[] = {
      {CHAR_MODE_EBCDIC, SIGN_MODE_EBCDIC, 0xC0, 0xC9, 0xC0, 0xD0, 0xD9, 0xD0, -1, -1},
      {CHAR_MODE_EBCDIC, SIGN_MODE_ASCII, 0xC0, 0xC9, 0xC0, 0xD0, 0xD9, 0xD0, -1, -1},
      {CHAR_MODE_ASCII, SIGN_MODE_ASCII, '0', '9', 0x30, 0x70, 0x79, 0x70, -1, -1},
      {CHAR_MODE_ASCII, SIGN_MODE_EBCDIC, 'A', 'I', 0x40, 'J', 'R', 0x49, '{', '}'},
  };
  for (const auto &m : kModes) {
    set_code_modes(m.chars, m.signs);
    for (int b = 0; b < 256; ++b) {
      SCOPED_TRACE(testing::Message() << "mode " << m.chars << "/" << m.signs << " byte " << b);
      int sign = 0;
      // The default for bytes without a sign, wrapped to 8 bits as in overpunch_digit: byte 0
      // against base 0xC0 gives 0x40.
      unsigned digit = static_cast<uint8_t>(b - m.pos_base);
      if (b >= m.pos_first && b <= m.pos_last) sign = 1;
      if (b >= m.neg_first && b <= m.neg_last) sign = -1, digit = static_cast<uint8_t>(b - m.neg_base);
      // Comes after the range tests and replaces the default, which for '{' would be 0x3B.
      if (b == m.pos_extra) sign = 1, digit = 0;
      if (b == m.neg_extra) sign = -1, digit = 0;
      EXPECT_EQ(overpunch_sign(static_cast<uint8_t>(b)), sign);
      EXPECT_EQ(overpunch_digit(static_cast<uint8_t>(b)), digit);
      // A signed byte must always carry a usable digit.
      if (sign != 0) {
        EXPECT_LE(digit, 9u);
      }
      // Only the blank of the last mode is a digit without a sign.
      if (sign == 0 && digit <= 9) {
        EXPECT_EQ(b, 0x40);
      }
    }
  }
}

TEST_F(ConvertTest, Alphabets) {
  const struct {
    NationalAlphabet alphabet;
    // The internal number is 6 except for UTF-32LE, matching the position expected in the last
    // column.
    int encoding, internal;
    DigitPosition national, inside;
  } kCases[] = {
      {NATIONAL_ALPHABET_UTF_8, 2, 6, {1, 0}, {4, 3}},     {NATIONAL_ALPHABET_UTF_16BE, 5, 6, {2, 1}, {4, 3}},
      {NATIONAL_ALPHABET_UTF_16LE, 3, 6, {2, 0}, {4, 3}},  {NATIONAL_ALPHABET_UTF_32BE, 6, 6, {4, 3}, {4, 3}},
      {NATIONAL_ALPHABET_UTF_32LE, 4, 4, {4, 0}, {4, 0}},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.alphabet);
    EXPECT_EQ(alphabet_encoding(c.alphabet), c.encoding);
    EXPECT_EQ(internal_encoding(c.alphabet), c.internal);
    // Values that no alphabet yields, so a position left unwritten would show.
    DigitPosition p = {9, 9};
    ASSERT_TRUE(national_digit_position(c.alphabet, &p));
    EXPECT_EQ(p.width, c.national.width);
    EXPECT_EQ(p.offset, c.national.offset);
    ASSERT_TRUE(internal_digit_position(c.alphabet, &p));
    EXPECT_EQ(p.width, c.inside.width);
    EXPECT_EQ(p.offset, c.inside.offset);
  }
  // The values next to the enumeration on either side. The position must come through both failing
  // calls untouched.
  for (int a : {0, 6}) {
    DigitPosition p = {7, 7};
    EXPECT_EQ(alphabet_encoding(static_cast<NationalAlphabet>(a)), -1);
    EXPECT_EQ(internal_encoding(static_cast<NationalAlphabet>(a)), -1);
    EXPECT_FALSE(national_digit_position(static_cast<NationalAlphabet>(a), &p));
    EXPECT_FALSE(internal_digit_position(static_cast<NationalAlphabet>(a), &p));
    EXPECT_EQ(p.width, 7);
  }
}

// Each row sets its own modes, because the same text reads differently under them: "J23" is -123
// with EBCDIC signs. In the EBCDIC rows a last byte F3 fails, since F3 less C0 is 0x33 and no
// digit.
TEST_F(ConvertTest, TypesDecode) {
  const struct {
    CharMode chars;
    SignMode signs;
    DataType type;
    // A field holding a zero byte is built with an explicit length; a plain literal would end at
    // that byte.
    std::string field;
    // Rows expected to fail have 0 as their value, which is not compared.
    bool ok;
    long long value;
  } kCases[] = {
      {CHAR_MODE_ASCII, SIGN_MODE_ASCII, DATA_TYPE_PD, "\x12\x3D", true, -123},
      {CHAR_MODE_ASCII, SIGN_MODE_ASCII, DATA_TYPE_PD, "\x12\x3C", true, 123},
      {CHAR_MODE_ASCII, SIGN_MODE_ASCII, DATA_TYPE_PD, "\x12\x3F", true, 123},
      {CHAR_MODE_ASCII, SIGN_MODE_ASCII, DATA_TYPE_PD, "\x1B\x3D", false, 0},
      {CHAR_MODE_ASCII, SIGN_MODE_ASCII, DATA_TYPE_C6, "\x12\x34", true, 1234},
      {CHAR_MODE_ASCII, SIGN_MODE_ASCII, DATA_TYPE_SB, "\xFF\xFE", true, -2},
      {CHAR_MODE_ASCII, SIGN_MODE_ASCII, DATA_TYPE_SB, "\x7F\xFF", true, 32767},
      {CHAR_MODE_ASCII, SIGN_MODE_ASCII, DATA_TYPE_S5, "\xFE\xFF", true, -2},
      {CHAR_MODE_ASCII, SIGN_MODE_ASCII, DATA_TYPE_C5, "\x01\x02", true, 0x0201},
      {CHAR_MODE_ASCII, SIGN_MODE_ASCII, DATA_TYPE_BI, "\xFF\xFE", true, 0xFFFE},
      {CHAR_MODE_ASCII, SIGN_MODE_ASCII, DATA_TYPE_CX, std::string("\x00\x01", 2), true, 1},
      {CHAR_MODE_ASCII, SIGN_MODE_ASCII, DATA_TYPE_NU, "00123", true, 123},
      {CHAR_MODE_ASCII, SIGN_MODE_ASCII, DATA_TYPE_NU, "0 123", false, 0},
      {CHAR_MODE_ASCII, SIGN_MODE_ASCII, DATA_TYPE_LS, "-123", true, -123},
      {CHAR_MODE_ASCII, SIGN_MODE_ASCII, DATA_TYPE_LS, " 123", true, 123},
      {CHAR_MODE_ASCII, SIGN_MODE_ASCII, DATA_TYPE_TS, "123-", true, -123},
      {CHAR_MODE_ASCII, SIGN_MODE_ASCII, DATA_TYPE_TS, "-", false, 0},
      {CHAR_MODE_ASCII, SIGN_MODE_ASCII, DATA_TYPE_TI, "12s", true, -123},
      {CHAR_MODE_ASCII, SIGN_MODE_ASCII, DATA_TYPE_TI, "123", true, 123},
      {CHAR_MODE_ASCII, SIGN_MODE_ASCII, DATA_TYPE_LI, "q23", true, -123},
      {CHAR_MODE_ASCII, SIGN_MODE_EBCDIC, DATA_TYPE_LI, "J23", true, -123},
      {CHAR_MODE_ASCII, SIGN_MODE_EBCDIC, DATA_TYPE_LI, "{23", true, 23},
      {CHAR_MODE_ASCII, SIGN_MODE_EBCDIC, DATA_TYPE_TI, "12C", true, 123},
      {CHAR_MODE_ASCII, SIGN_MODE_EBCDIC, DATA_TYPE_TI, "12}", true, -120},
      {CHAR_MODE_EBCDIC, SIGN_MODE_EBCDIC, DATA_TYPE_TI, "\xF1\xF2\xC3", true, 123},
      {CHAR_MODE_EBCDIC, SIGN_MODE_EBCDIC, DATA_TYPE_TI, "\xF1\xF2\xD3", true, -123},
      {CHAR_MODE_EBCDIC, SIGN_MODE_EBCDIC, DATA_TYPE_TI, "\xF1\xF2\xF3", false, 0},
      {CHAR_MODE_EBCDIC, SIGN_MODE_EBCDIC, DATA_TYPE_NU, "\xF0\xF4\xF2", true, 42},
      // A last byte that carries no sign but a digit (the blank in this
      // mode) counts as negative in the conversion.
      {CHAR_MODE_ASCII, SIGN_MODE_EBCDIC, DATA_TYPE_TI, "12@", true, -120},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(testing::Message() << data_type_name(c.type) << " " << c.chars << "/" << c.signs << " #"
                                    << (&c - kCases));
    // Replaces the modes of the fixture for this row.
    set_code_modes(c.chars, c.signs);
    long long got = 0;
    // Stops at the first row with the wrong outcome; the trace above names its type, modes and
    // index.
    ASSERT_EQ(decode(c.type, c.field, &got), c.ok);
    if (c.ok) {
      EXPECT_EQ(got, c.value);
    }
  }
}

// The exact text shows the order of the messages as well as the silence of the float conversion.
TEST_F(ConvertTest, FailureNamesTheType) {
  // Must start before the first conversion, since the messages go to stderr as they arise.
  testing::internal::CaptureStderr();
  long long v;
  EXPECT_FALSE(decode(DATA_TYPE_TS, "-", &v));
  // The upper half of the byte, A, is not a decimal digit.
  EXPECT_FALSE(decode(DATA_TYPE_PD, "\xAB", &v));
  EXPECT_FALSE(decode(DATA_TYPE_FL, "abc", &v));  // no message for a bad float length
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "zaksort: failed to convert TS value!\nzaksort: failed to convert PD value!\n");
}

TEST_F(ConvertTest, FloatsAndNumericComparison) {
  float f = -1.5f;
  double d = 2.25;
  // The float takes bytes 0 to 3 and the double bytes 4 to 11, so the double is not aligned to 8.
  std::string record(12, '\0');
  std::memcpy(&record[0], &f, 4);
  std::memcpy(&record[4], &d, 8);
  NumericValue v;
  ASSERT_TRUE(conversion_functions[DATA_TYPE_FL](&v, bytes(record), 4));
  double back;
  std::memcpy(&back, v.value, 8);
  // Exact comparison is right here: -1.5 has an exact form in both float and double, so widening
  // loses nothing.
  EXPECT_EQ(back, -1.5);
  // The value is negative, yet the sign field stays 0; the double holds the sign.
  EXPECT_EQ(v.sign, 0);
  EXPECT_EQ(v.value_length, 8);

  // Fields of 4 and 8 bytes, comparable because both were widened to double.
  FilterExprOperand l = region(0, 4, DATA_TYPE_FL), r = region(4, 8, DATA_TYPE_FL);
  // 9 is not a possible result, so an unwritten one would be noticed.
  int result = 9;
  ASSERT_TRUE(compare_numeric_operands(&l, &r, bytes(record), &result));
  EXPECT_EQ(result, -1);
  // The swapped order must give the opposite result.
  ASSERT_TRUE(compare_numeric_operands(&r, &l, bytes(record), &result));
  EXPECT_EQ(result, 1);
}

TEST_F(ConvertTest, NumericOperandsBySignAndMagnitude) {
  // Regions of different types and lengths against each other and against
  // constants: NU 00123 (4-byte magnitude) equals NU 123 (2 bytes).
  const std::string record = std::string("00123") + "123" + "\x12\x3D" + std::string("\x00\x00\x01\x00", 4) + "-123";
  // The offsets follow the pieces of the record: NU at 0 and 5, PD (-123) at 8, BI (256) at 10 and
  // LS (-123) at 14.
  FilterExprOperand nu5 = region(0, 5, DATA_TYPE_NU), nu3 = region(5, 3, DATA_TYPE_NU);
  FilterExprOperand pd = region(8, 2, DATA_TYPE_PD), bi = region(10, 4, DATA_TYPE_BI);
  FilterExprOperand ls = region(14, 4, DATA_TYPE_LS);
  // A constant is not converted, so its number is filled in by hand in the form conversions
  // produce: high byte first, here 00 7B, with length and sign.
  FilterExprOperand five = {};
  five.type = FILTER_EXPR_OPERAND_TYPE_CONSTANT;
  five.constant_type = CONSTANT_TYPE_DECIMAL;
  five.number.value_length = 2;
  five.number.value[1] = 0x7B;
  five.number.sign = -1;  // -123
  // The pairs cover equal values of different length, equal values of different type, and
  // differing signs, which decide before any magnitude is looked at. The constant appears on the
  // right, the side where constants are supported.
  const struct {
    const FilterExprOperand *left, *right;
    int result;
  } kCases[] = {{&nu5, &nu3, 0}, {&nu3, &nu5, 0}, {&pd, &nu3, -1}, {&nu3, &pd, 1}, {&pd, &ls, 0},
                {&bi, &nu5, 1},  {&nu5, &bi, -1}, {&pd, &five, 0}, {&nu3, &five, 1}};
  for (const auto &c : kCases) {
    SCOPED_TRACE(&c - kCases);
    int result = 9;
    ASSERT_TRUE(compare_numeric_operands(c.left, c.right, bytes(record), &result));
    EXPECT_EQ(result, c.result);
  }
  // Among negative values the larger magnitude is the smaller value.
  const std::string negatives = std::string("\x12\x3D") + "\x01\x23\x4D";
  // The values are -123 in two bytes and -1234 in three; the names refer to the magnitudes. 1234
  // against 123 gives 1, which the common negative sign turns into -1.
  FilterExprOperand small = region(0, 2, DATA_TYPE_PD), large = region(2, 3, DATA_TYPE_PD);
  int result = 0;
  ASSERT_TRUE(compare_numeric_operands(&large, &small, bytes(negatives), &result));
  EXPECT_EQ(result, -1);
}

TEST_F(ConvertTest, RepeatedRegionConvertedOncePerRecord) {
  const std::string record = "00042";
  FilterExprOperand nu = region(0, 5, DATA_TYPE_NU, true);
  NumericValue v;
  // The first round misses, converts and stores; the other two are hits.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(convert_operand(&v, &nu, bytes(record)));
  ConversionStatistics s = conversion_statistics();
  EXPECT_EQ(s.conversions, 1u);
  EXPECT_EQ(s.stores, 1u);
  EXPECT_EQ(s.lookups, 3u);
  EXPECT_EQ(s.hits, 2u);
  // The next record misses again; a region not marked repeated skips the cache.
  clear_conversion_cache();
  // A fourth lookup that misses, bringing conversions and stores to 2.
  ASSERT_TRUE(convert_operand(&v, &nu, bytes(record)));
  FilterExprOperand once = region(0, 5, DATA_TYPE_NU);
  // Converts a third time without a lookup, although the same region is in the cache by now.
  ASSERT_TRUE(convert_operand(&v, &once, bytes(record)));
  s = conversion_statistics();
  EXPECT_EQ(s.conversions, 3u);
  EXPECT_EQ(s.lookups, 4u);
  EXPECT_EQ(s.hits, 2u);

  OutputCapture out;
  // The report prints nothing unless this bit is set.
  trace_level = TRACE_CONVERT;
  report_conversion_statistics();
  // The counts are right-aligned in ten columns. The stores stay at 2 because the last conversion
  // bypassed the cache.
  EXPECT_EQ(out.text(),
            "         3 numeric/national conversions\n"
            "         2 numeric/national conversion cache stores\n"
            "         4 numeric/national conversion cache lookups\n"
            "         2 numeric/national conversion cache hits\n");
  reset_conversion();
  s = conversion_statistics();
  // The counters are unsigned, so a sum of zero here stands for four zeros.
  EXPECT_EQ(s.conversions + s.stores + s.lookups + s.hits, 0u);
}

TEST_F(ConvertTest, NationalOperandThroughTheCache) {
  // Needed because the encoding is -1 after a reset.
  set_convert_alphabet(NATIONAL_ALPHABET_UTF_32BE, false);
  // The length is given because the field starts with a zero byte. Each character takes 4 bytes,
  // the last of which holds its code.
  const std::string field("\0\0\0A\0\0\0B", 8);
  FilterExprOperand nch = region(0, 8, DATA_TYPE_NCH);
  const AUChar *text = nullptr;
  int64_t size = 0;
  // The text conversion depends on ICU, so the test accepts either case and checks what applies to
  // it.
  if (!AicuInit(0)) {
    // Without ICU the conversion fails, silently, and nothing is stored.
    EXPECT_FALSE(convert_national_operand(&text, &size, &nch, bytes(field)));
    EXPECT_EQ(conversion_statistics().stores, 0u);
    return;
  }
  ASSERT_TRUE(convert_national_operand(&text, &size, &nch, bytes(field)));
  // Two UTF-16 units of 2 bytes; the terminator is not included.
  ASSERT_EQ(size, 4);
  EXPECT_EQ(text[0], 'A');
  EXPECT_EQ(text[1], 'B');
  const AUChar *again = nullptr;
  ASSERT_TRUE(convert_national_operand(&again, &size, &nch, bytes(field)));
  // The same pointer, not merely the same text, shows that the second call was served from the
  // cache.
  EXPECT_EQ(again, text);
  ConversionStatistics s = conversion_statistics();
  EXPECT_EQ(s.conversions, 1u);
  // Two lookups although the operand is not marked repeated, since national text uses the cache
  // regardless.
  EXPECT_EQ(s.lookups, 2u);
  EXPECT_EQ(s.hits, 1u);
}

TEST_F(ConvertTest, NationalNumbers) {
  const struct {
    NationalAlphabet alphabet;
    // True selects the 4-byte internal form, which is why the UTF-8 row has a field with 4 bytes
    // for each character.
    bool line_sequential;
    DataType type;
    // The literals are split before a digit because "\0" followed directly by 4 would be read as
    // one octal escape. In the signed rows 't' (0x74) is a negative 4 and 'r' (0x72) a negative 2,
    // so both fields give -42.
    std::string field;
    long long value;
  } kCases[] = {
      {NATIONAL_ALPHABET_UTF_32BE, false, DATA_TYPE_NNU, std::string("\0\0\0" "4\0\0\0" "2", 8), 42},
      {NATIONAL_ALPHABET_UTF_32LE, false, DATA_TYPE_NNU, std::string("4\0\0\0" "2\0\0\0", 8), 42},
      {NATIONAL_ALPHABET_UTF_8, true, DATA_TYPE_NLS, std::string("\0\0\0-\0\0\0" "4\0\0\0" "2", 12), -42},
      {NATIONAL_ALPHABET_UTF_32BE, false, DATA_TYPE_NTS, std::string("\0\0\0" "4\0\0\0" "2\0\0\0-", 12), -42},
      {NATIONAL_ALPHABET_UTF_32BE, false, DATA_TYPE_NLI, std::string("\0\0\0t\0\0\0" "2", 8), -42},
      {NATIONAL_ALPHABET_UTF_32BE, false, DATA_TYPE_NTI, std::string("\0\0\0" "4\0\0\0r", 8), -42},
      {NATIONAL_ALPHABET_UTF_32BE, false, DATA_TYPE_NTI, std::string("\0\0\0" "4\0\0\0" "2", 8), 42},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(&c - kCases);
    // Must come before decode: the conversion functions take width and offset from this setting,
    // not from their arguments.
    set_convert_alphabet(c.alphabet, c.line_sequential);
    long long got = 0;
    ASSERT_TRUE(decode(c.type, c.field, &got));
    EXPECT_EQ(got, c.value);
  }
}

}  // namespace
}  // namespace zaksort
