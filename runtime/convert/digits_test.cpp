// Tests of the digit routines: digit strings and magnitudes, binary stores,
// the integer part, the zero test, cutting to half the buffer and the
// two-word 64-bit steps.
#include "runtime/convert/digits.h"
#include "support/stdlib/internal/run_alone.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/convert/testutil.h"

namespace {

using namespace cobexec::testing;
using cobexec::join64;

// Calls one of the two backward writers with the end of the buffer, so its n digits occupy the
// last n bytes and are read from sizeof buffer - n. 64 bytes leave room for the 39 digits a
// 128-bit magnitude can have. The writer zeroes *value, so a caller must load it again before
// reusing it.
std::string written(int (*f)(unsigned char *, uint64_t *), uint64_t *value) {
  unsigned char buffer[64];
  const int n = f(buffer + sizeof buffer, value);
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('0' + buffer[sizeof buffer - n + i]);
  return s;
}

TEST(DigitRoutines, DigitsToBinary) {
  struct Case {
    std::string digits;
    int n;
    uint64_t expected;
  };
  // In "0012" with n = 6, skipping the two leading zeros shortens n to 4 and k to 2, so 12 is
  // followed by two zeros: 1200. "1" with n = 19 gets 18 zeros, giving 10^18. The 20-digit case is
  // the largest value that does not wrap.
  const Case kCases[] = {{"0012", 6, 1200},
                         {"", 0, 0},
                         {"0000", 4, 0},
                         {"9", 1, 9},
                         {"123456789012", 12, 123456789012ull},
                         {"18446744073709551615", 20, UINT64_MAX},
                         {"1", 19, 1000000000000000000ull}};
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.digits);
    unsigned char d[40];
    for (size_t i = 0; i < k.digits.size(); ++i)
      d[i] = static_cast<unsigned char>(k.digits[i] - '0');
    uint64_t v[2];
    cvt_8_binary(v, k.n, d, static_cast<int>(k.digits.size()));
    EXPECT_EQ(join64(v), k.expected);
    // join64 casts each slot to 32 bits and would hide stray upper bits, so the slots are checked
    // separately.
    EXPECT_LE(v[0], 0xFFFFFFFFu);
    EXPECT_LE(v[1], 0xFFFFFFFFu);
  }
}

TEST(DigitRoutines, BinaryToDigitsRoundTrips) {
  uint64_t v[2] = {0x80000000u, 0};  // 2^63
  EXPECT_EQ(written(cvt_8_decimal, v), "9223372036854775808");
  EXPECT_EQ(v[0] | v[1], 0u);  // consumed
  uint64_t z[2] = {0, 0};
  EXPECT_EQ(written(cvt_8_decimal, z), "");
  // 128 bits: 2^127 and a round trip through cvt_16_binary.
  uint64_t q[4] = {0x80000000u, 0, 0, 0};
  EXPECT_EQ(written(cvt_16_decimal, q), "170141183460469231731687303715884105728");
  const std::string big = "99999999999999999999999999999999999999";
  unsigned char d[40];
  for (size_t i = 0; i < big.size(); ++i) d[i] = static_cast<unsigned char>(big[i] - '0');
  // The conversion above left q at zero; this fills all four slots again. 38 nines lie below
  // 2^128, so nothing wraps.
  cvt_16_binary(q, 38, d, 38);
  EXPECT_EQ(written(cvt_16_decimal, q), big);
}

TEST(DigitRoutines, BinaryStores) {
  uint64_t v[2] = {0, 0x01020304u};
  unsigned char out[16] = {};
  // Three bytes of 01020304 are the low ones, 02 03 04; the top byte 01 is dropped in either
  // order.
  rev_store(out, 3, v);
  EXPECT_EQ(hex(out, 3), "04 03 02");
  bin_store(out, 3, v);
  EXPECT_EQ(hex(out, 3), "02 03 04");
  uint64_t wide[2] = {0, 0x0A0B0C0D0E0Full};  // a low slot of more than 32 bits
  // Bytes 0B and 0A come from above bit 31 of the low slot. Going through join64 would lose them
  // and store 00 00 instead.
  rev_store(out, 6, wide);
  EXPECT_EQ(hex(out, 6), "0F 0E 0D 0C 0B 0A");
  uint64_t q[4] = {0x01020304u, 0x05060708u, 0x090A0B0Cu, 0x0D0E0F10u};
  bin_store16(out, 16, q);
  EXPECT_EQ(hex(out, 16), "01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10");
  // Ten bytes take the last two slots whole and the low half of the second one, 07 08.
  rev_store16(out, 10, q);
  EXPECT_EQ(hex(out, 10), "10 0F 0E 0D 0C 0B 0A 09 08 07");
}

TEST(DigitRoutines, InlineDecimalOfAnInteger) {
  start_convert();
  CvtInfo cvt = settings();
  OperandRecord op{};
  // With is_signed 0 the bits of -5 are read as 2^64 - 5, which has 20 digits.
  EXPECT_EQ(A_cvt_dec(&op, -5, 0, &cvt), 20);
  EXPECT_EQ(digits_of(op, cvt), "18446744073709551611");
  EXPECT_EQ(op.sign, 11);
  EXPECT_EQ(A_cvt_dec(&op, -5, 1, &cvt), 1);
  EXPECT_EQ(value_of(op, cvt), "-5");
  EXPECT_EQ(op.type, OP_NCS);
  // Zero has a digit count of 0, yet the operand must still read as "0".
  EXPECT_EQ(A_cvt_dec(&op, 0, 1, &cvt), 0);
  EXPECT_EQ(value_of(op, cvt), "0");
}

// Builds an inline decimal operand worth digits × 10^scale, with sign 11 for plus and 13 for
// minus. The digits are right-aligned so that the last one sits at w - 1, and they must fit in w.
// Leading zeros are kept and counted in sigDigits, which the zero test and the down-scale test
// rely on.
OperandRecord decimal(const CvtInfo &cvt, const std::string &digits, int scale, int sign = 11) {
  OperandRecord op{};
  const int w = cobexec::work_length(&cvt);
  op.type = OP_NCS;
  op.valueInside = 1;
  op.sign = static_cast<uint8_t>(sign);
  op.scale = static_cast<int16_t>(scale);
  op.sigDigits = op.digits = static_cast<int16_t>(digits.size());
  for (size_t i = 0; i < digits.size(); ++i)
    op.decDigits[w - digits.size() + i] = static_cast<unsigned char>(digits[i] - '0');
  return op;
}

TEST(DigitRoutines, IntegerPartAndZeroTest) {
  start_convert();
  CvtInfo cvt = settings();
  struct Case {
    std::string digits;
    int scale, sign;
    int64_t expected;
  };
  // 1299 with scale -2 is 12.99, and sign 13 makes it -12: the cut goes toward zero, not down to
  // -13. A positive scale appends zeros, so 12 with scale 2 gives 1200.
  const Case kCases[] = {{"1299", -2, 13, -12},
                         {"1299", 0, 11, 1299},
                         {"12", 2, 11, 1200},
                         {"5", -3, 11, 0},
                         {"000", -1, 13, 0}};
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.digits);
    OperandRecord op = decimal(cvt, k.digits, k.scale, k.sign);
    EXPECT_EQ(A_cvt_long(&op, &cvt), k.expected);
  }
  // A binary operand keeps its number in value64 while its digits here are all zero, so both
  // routines have to choose by type.
  OperandRecord b{};
  b.type = OP_NBS;
  b.valueInside = 1;
  b.value64 = -77;
  EXPECT_EQ(A_cvt_long(&b, &cvt), -77);
  EXPECT_EQ(A_is_zero(&b, 0, &cvt), 0);
  OperandRecord frac = decimal(cvt, "1005", -2);
  EXPECT_EQ(A_is_zero(&frac, 0, &cvt), 0);
  // Ignoring two digits of 1005 leaves 10, which is not zero; 0005 below leaves 00, which is.
  EXPECT_EQ(A_is_zero(&frac, 2, &cvt), 0);
  OperandRecord small = decimal(cvt, "0005", -2);
  EXPECT_EQ(A_is_zero(&small, 2, &cvt), 1);
  EXPECT_EQ(A_is_zero(&small, 0, &cvt), 0);
}

TEST(DigitRoutines, IntegerPartOfNonNumericDataIsReported) {
  RUN_ALONE();
  start_convert();
  ACSetValueTinyint("WARNINGS", 0, 1);
  CapturedErrors errors;
  CvtInfo cvt = settings();
  OperandRecord op = decimal(cvt, "12", 0);
  // 0xF0 is what a space (0x20) becomes when '0' (0x30) is subtracted in one byte. It replaces the
  // 1 of "12"; the valid 2 after it does not survive either, as the result is 0.
  op.decDigits[cobexec::work_length(&cvt) - 2] = 0xF0;  // a space let through
  EXPECT_EQ(A_cvt_long(&op, &cvt), 0);                  // MAKE_ZERO: the operand became zero
  EXPECT_EQ(errors.str(), "Non-numeric data in numeric field at 000000 in \n");
}

TEST(DigitRoutines, DownScale) {
  start_convert();
  CvtInfo cvt = settings();  // 18-digit mode, L = 40
  // Five integer and 20 fraction digits against a limit of L / 2 = 20: five fraction digits go and
  // the scale rises from -20 to -15.
  OperandRecord op = decimal(cvt, "1234567890123456789012345", -20);
  A_down_scale(&op, &cvt);
  EXPECT_EQ(op.state, 0);
  EXPECT_EQ(op.sigDigits, 20);
  EXPECT_EQ(op.scale, -15);
  EXPECT_EQ(digits_of(op, cvt), "12345678901234567890");
  // With scale -4 there are 21 integer digits, so dropping the whole fraction would not be enough.
  // The scale stays as it was.
  OperandRecord big = decimal(cvt, "1234567890123456789012345", -4);
  A_down_scale(&big, &cvt);
  EXPECT_EQ(big.state, OP_STATE_SIZE_ERROR);
  EXPECT_EQ(big.scale, -4);
  // Leading zeros do not count toward the limit: 25 stored digits shrink to 2 without losing a
  // fraction digit, so the scale is unchanged.
  OperandRecord zeros = decimal(cvt, "0000000000000000000000012", -2);
  A_down_scale(&zeros, &cvt);
  EXPECT_EQ(zeros.sigDigits, 2);
  EXPECT_EQ(zeros.scale, -2);
}

TEST(DigitRoutines, TwoWordSteps) {
  struct Case {
    int64_t value;
    int divisor;
    int64_t quotient;
    int remainder;
  };
  // The remainder is that of the magnitude, so -25 by 10 leaves 5 where the C++ % operator gives
  // -5. INT64_MIN checks a magnitude, 2^63, that does not fit a signed 64-bit number.
  const Case kCases[] = {
      {-25, 10, -2, 5}, {25, 10, 2, 5}, {-199, 100, -1, 99}, {INT64_MIN, 10, INT64_MIN / 10, 8}};
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.value);
    uint32_t v[2] = {static_cast<uint32_t>(static_cast<uint64_t>(k.value) >> 32),
                     static_cast<uint32_t>(k.value)};
    const int r = k.divisor == 10 ? Adiv64x10(v) : Adiv64x100(v);
    EXPECT_EQ(static_cast<int64_t>((static_cast<uint64_t>(v[0]) << 32) | v[1]), k.quotient);
    EXPECT_EQ(r, k.remainder);
  }
  uint32_t u[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
  // Read as signed, these words would be -1 and give quotient 0, remainder 1.
  EXPECT_EQ(Audiv64x10(u), 5);  // 18446744073709551615 / 10
  EXPECT_EQ((static_cast<uint64_t>(u[0]) << 32) | u[1], 1844674407370955161ull);
  uint32_t m[2] = {0, 123};
  Amult64x100(m);
  Amult64x10(m);
  EXPECT_EQ(m[1], 123000u);
  uint32_t a[2] = {0xFFFFFFFFu, 0xFFFFFFF9u}, b[2] = {0, 3}, r[2];  // -7, 3
  // -7 / 3 truncates to -2; rounding down would give -3.
  Adiv64(r, a, b, 1);
  EXPECT_EQ(static_cast<int64_t>((static_cast<uint64_t>(r[0]) << 32) | r[1]), -2);
  Amul64(r, a, b, 1);
  EXPECT_EQ(static_cast<int64_t>((static_cast<uint64_t>(r[0]) << 32) | r[1]), -21);
  // The same words taken as unsigned are 2^64 - 7, which divides by 3 exactly.
  Adiv64(r, a, b, 0);
  EXPECT_EQ((static_cast<uint64_t>(r[0]) << 32) | r[1], 0xFFFFFFFFFFFFFFF9ull / 3);
}

}  // namespace

// The digit steps on both sides of 2^32, where a 32-bit machine divides in
// 32 bits, and at the largest 64-bit value.
TEST(DigitRoutines, DigitStepsAcrossThirtyTwoBits) {
  struct Case {
    uint64_t v;
    unsigned two;
    uint64_t after_two;
    uint32_t eight;
    uint64_t after_eight;
  };
  // 4294967295 is the last value to take the 32-bit branch where pointers are narrower than 64
  // bits; 4294967296 is the first past it. In the last row the low eight digits are 09551615,
  // returned as 9551615, so a caller printing them must pad to eight places.
  const Case kCases[] = {
      {0, 0, 0, 0, 0},
      {99999999, 99, 999999, 99999999, 0},
      {100000000, 0, 1000000, 0, 1},
      {4294967295u, 95, 42949672, 94967295, 42},
      {4294967296u, 96, 42949672, 94967296, 42},
      {4294967301u, 1, 42949673, 94967301, 42},
      {18446744073709551615u, 15, 184467440737095516u, 9551615, 184467440737u},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.v);
    uint64_t v = c.v;
    EXPECT_EQ(cobexec::take_two_digits(v), c.two);
    EXPECT_EQ(v, c.after_two);
    // Both helpers leave the quotient in v, so it is reset before the second one.
    v = c.v;
    EXPECT_EQ(cobexec::take_eight_digits(v), c.eight);
    EXPECT_EQ(v, c.after_eight);
  }
}

// eight_digit_bytes against digit-by-digit division: every four-digit
// half beside a few others (the halves are worked independently, in
// 32-bit lanes or in one 64-bit word as the build has it).
TEST(DigitRoutines, EightDigitBytes) {
  const uint32_t kOthers[] = {0, 1, 9, 10, 99, 100, 1234, 5000, 9999};
  // The lowest byte holds the most significant digit: for 12345678 byte 0 is 1 and byte 7 is 8.
  // The loop therefore peels units from byte 7 downward, and always covers eight bytes so that
  // leading zeros are checked too.
  const auto check = [](uint32_t x) {
    const uint64_t got = cobexec::eight_digit_bytes(x);
    uint32_t v = x;
    for (int i = 7; i >= 0; --i, v /= 10) {
      if (((got >> (8 * i)) & 0xFF) != v % 10) return false;
    }
    return true;
  };
  for (uint32_t h = 0; h < 10000; ++h) {
    for (const uint32_t o : kOthers) {
      // Each half takes all 10000 values while the other takes nine, and the largest argument,
      // 99999999, stays below the 10^8 limit. Stopping at the first mismatch avoids a flood of
      // failures.
      if (!check(h * 10000 + o) || !check(o * 10000 + h)) {
        ADD_FAILURE() << "at " << h << " and " << o;
        return;
      }
    }
  }
}

// count_digits and write_digits128 at every power of ten from 1 to 10^38,
// one below each and a value with every digit, on both sides of 2^64
// (digit strings built by hand, the values through cvt_16_binary).
TEST(DigitRoutines, WideDigitCountsAndDigits) {
  std::vector<std::string> values = {"0", "18446744073709551615", "18446744073709551616",
                                     "340282366920938463463374607431768211455", "12345678901234567890123456789012345678"};
  // 10^38 is the largest power of ten below 2^128; one more zero would wrap in cvt_16_binary.
  for (int k = 1; k <= 38; ++k) {
    values.push_back("1" + std::string(k, '0'));
    values.push_back(std::string(k, '9'));
  }
  for (const std::string &text : values) {
    SCOPED_TRACE(text);
    unsigned char d[40];
    for (size_t i = 0; i < text.size(); ++i) d[i] = static_cast<unsigned char>(text[i] - '0');
    uint64_t q[4];
    cvt_16_binary(q, static_cast<int>(text.size()), d, static_cast<int>(text.size()));
    const cobexec::u128 v = cobexec::join128(q);
    // Zero counts as no digits and writes none, so the text "0" is expected as 0 here and as an
    // empty string below.
    EXPECT_EQ(cobexec::count_digits(v), text == "0" ? 0 : static_cast<int>(text.size()));
    unsigned char out[48];
    const int n = cobexec::write_digits128(out + sizeof out, v);
    std::string back;
    for (int i = 0; i < n; ++i) back += static_cast<char>('0' + out[sizeof out - n + i]);
    EXPECT_EQ(back, text == "0" ? "" : text);
  }
}
