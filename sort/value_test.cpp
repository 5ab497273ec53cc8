// Digit arithmetic of NumericValues: display, packed and national digits
// into big-endian magnitudes, times ten and two's-complement negation.
#include "sort/value.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sort/convert.h"

namespace zaksort {
namespace {

const uint8_t *bytes(const std::string &s) { return reinterpret_cast<const uint8_t *>(s.data()); }

// The magnitude as a hex string of value_length bytes.
std::string hex(const NumericValue &v) {
  std::string out;
  char buf[3];
  for (int64_t i = 0; i < v.value_length; ++i) {
    std::snprintf(buf, sizeof buf, "%02x", v.value[i]);
    out += buf;
  }
  return out;
}

class ValueTest : public ::testing::Test {
 protected:
  void SetUp() override { set_code_modes(CHAR_MODE_ASCII, SIGN_MODE_ASCII); }
  void TearDown() override { reset_code_modes(); }
};

TEST(ValueSize, DigitCounts) {
  const struct {
    int64_t digits;
    int size;
  } kCases[] = {{0, 0}, {1, 2}, {4, 2}, {5, 4}, {9, 4}, {10, 8}, {19, 8}, {20, 16}, {38, 16}, {39, 32}, {76, 32},
                {77, 0}, {-1, 0}};
  for (const auto &c : kCases) EXPECT_EQ(value_size_for_digits(c.digits), c.size) << c.digits;
}

TEST(ValueArithmetic, TimesTenAndNegate) {
  // Values checked against 64-bit arithmetic over 8-byte magnitudes.
  const uint64_t kValues[] = {0, 1, 9, 25, 255, 256, 0x1999999999999999ull, 123456789012345678ull};
  for (uint64_t x : kValues) {
    uint8_t v[8];
    for (int i = 0; i < 8; ++i) v[i] = static_cast<uint8_t>(x >> (56 - 8 * i));
    multiply_by_ten(v, 8);
    uint64_t got = 0;
    for (int i = 0; i < 8; ++i) got = got << 8 | v[i];
    EXPECT_EQ(got, x * 10) << x;
    negate_value(v, 8);
    got = 0;
    for (int i = 0; i < 8; ++i) got = got << 8 | v[i];
    EXPECT_EQ(got, 0 - x * 10) << x;
  }
}

TEST_F(ValueTest, DisplayDigits) {
  const struct {
    const char *digits;
    DigitKind kind;
    bool ok;
    const char *hex;
  } kCases[] = {
      {"00123", DIGITS_RECORD, true, "0000007b"},
      {"123", DIGITS_RECORD, true, "007b"},
      {"9999", DIGITS_RECORD, true, "270f"},
      {"12a", DIGITS_RECORD, false, ""},
      {"", DIGITS_RECORD, false, ""},
      {"1234567890123456789", DIGITS_CONSTANT, true, "112210f47de98115"},
      {"p23", DIGITS_LEADING_SIGN, true, "0017"},   // ASCII sign mode: p is a signed 0
      {"12y", DIGITS_TRAILING_SIGN, true, "0081"},  // y is -9: 129
      {"12:", DIGITS_TRAILING_SIGN, false, ""},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.digits);
    NumericValue v;
    std::string d = c.digits;
    ASSERT_EQ(convert_display_digits(&v, bytes(d), static_cast<int64_t>(d.size()), c.kind), c.ok);
    if (c.ok) {
      EXPECT_EQ(v.sign, 1);
      EXPECT_EQ(hex(v), c.hex);
    } else {
      EXPECT_EQ(v.value_length, 0);
      EXPECT_EQ(v.sign, 0);
    }
  }
}

TEST_F(ValueTest, SeventySixDigitsFitAndSeventySevenFail) {
  NumericValue v;
  std::string nines(76, '9');
  ASSERT_TRUE(convert_display_digits(&v, bytes(nines), 76, DIGITS_RECORD));
  EXPECT_EQ(v.value_length, 32);
  // 10^76 - 1 is below 2^256: its top byte is 0x16 (10^76 = 0x161bcca7...).
  EXPECT_EQ(v.value[0], 0x16);
  EXPECT_EQ(v.value[31], 0xff);  // 10^76 is divisible by 256, so minus one ends in ff
  std::string more(77, '1');
  EXPECT_FALSE(convert_display_digits(&v, bytes(more), 77, DIGITS_RECORD));
  EXPECT_EQ(v.value_length, 0);
}

TEST_F(ValueTest, EbcdicZero) {
  set_code_modes(CHAR_MODE_EBCDIC, SIGN_MODE_EBCDIC);
  NumericValue v;
  const uint8_t ebcdic[] = {0xF1, 0xF2, 0xF3};
  ASSERT_TRUE(convert_display_digits(&v, ebcdic, 3, DIGITS_RECORD));
  EXPECT_EQ(hex(v), "007b");
  // Constants stay ASCII whatever the mode.
  ASSERT_TRUE(convert_display_digits(&v, bytes("123"), 3, DIGITS_CONSTANT));
  EXPECT_EQ(hex(v), "007b");
  EXPECT_FALSE(convert_display_digits(&v, bytes("123"), 3, DIGITS_RECORD));
}

TEST_F(ValueTest, PackedDigits) {
  const struct {
    std::string bytes;
    bool is_signed;
    bool ok;
    const char *hex;
  } kCases[] = {
      {"\x12\x3D", true, true, "007b"},
      {"\x12\x34", false, true, "04d2"},
      {std::string("\x00\x00\x5C", 3), true, true, "00000005"},
      {"\x1A\x3C", true, false, ""},   // A is no digit
      {"\x12\x3F", false, false, ""},  // unsigned: F is a digit position
      {"", true, false, ""},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.hex);
    NumericValue v;
    ASSERT_EQ(convert_packed_digits(&v, bytes(c.bytes), static_cast<int64_t>(c.bytes.size()), c.is_signed), c.ok);
    if (c.ok) {
      EXPECT_EQ(hex(v), c.hex);
    } else {
      EXPECT_EQ(v.value_length, 0);
    }
  }
}

TEST_F(ValueTest, NationalDigits) {
  // "123" in UTF-32BE (digit at 3 of 4) and UTF-16LE (digit at 0 of 2).
  const std::string be("\0\0\0" "1" "\0\0\0" "2" "\0\0\0" "3", 12);
  NumericValue v;
  ASSERT_TRUE(convert_national_digits(&v, bytes(be), 12, 4, 3, DIGITS_RECORD));
  EXPECT_EQ(hex(v), "007b");
  const std::string le("1\0" "2\0" "3\0" "4\0" "5\0" "6\0", 12);
  // 12 bytes hold three characters whatever the unit width.
  ASSERT_TRUE(convert_national_digits(&v, bytes(le), 12, 2, 0, DIGITS_RECORD));
  EXPECT_EQ(hex(v), "007b");
  EXPECT_FALSE(convert_national_digits(&v, bytes(be), 3, 4, 3, DIGITS_RECORD));
  const std::string signed_be("\0\0\0" "1" "\0\0\0" "2" "\0\0\0" "s", 12);  // s: -3
  ASSERT_TRUE(convert_national_digits(&v, bytes(signed_be), 12, 4, 3, DIGITS_TRAILING_SIGN));
  EXPECT_EQ(hex(v), "007b");
}

}  // namespace
}  // namespace zaksort
