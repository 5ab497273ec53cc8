// Tests of external floating-point (EFP) items: the reader, the three
// writers, the 18-digit arithmetic and the parsing of typed text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/convert/convert.h"
#include "runtime/convert/floatops.h"
#include "runtime/convert/testutil.h"

namespace {

using namespace cobexec;
using namespace cobexec::testing;

// Checks the EFP conversions and arithmetic by comparing exact item text, digit strings and
// states. The fixture builds operands from display text and reads them through A_op_to_num, so the
// arithmetic tests depend on the reader as well. Many routines under test change their operands in
// place, which is why operands are copied or built anew between steps. Receiving items are mostly
// filled with '?' beforehand, so that a writer that leaves its item alone can be told from one
// that writes it.
class Efp : public ::testing::Test {
 protected:
  void SetUp() override {
    start_convert();
    cvt_ = settings();
  }
  // An EFP receiving item of m digits with the picture bits given.
  OperandRecord receiver(std::string &bytes, int m, int scale, int bits) {
    return item(bytes, OP_EFP, m | bits, scale);
  }
  // A loaded EFP operand from its text.
  OperandRecord efp(std::string &text, int m, int scale) {
    OperandRecord op = item(text, OP_EFP, m | 0x60, scale);
    A_op_to_num(&op, &cvt_);
    return op;
  }
  // An inline decimal from display text with its scale.
  OperandRecord decimal(std::string &text, int scale) {
    // A trailing '-' marks a negative value. It picks the signed type and is not counted among the
    // digits.
    const bool negative = !text.empty() && text.back() == '-';
    OperandRecord op = item(text, negative ? OP_NSS : OP_NSU,
                            static_cast<int>(text.size()) - (negative ? 1 : 0), scale);
    A_op_to_num(&op, &cvt_);
    return op;
  }
  // The mantissa digits of an EFP operand and its exponent.
  std::string digits(const OperandRecord &op) {
    // Shows the raw operand, not its value: leading and trailing zeros stay visible, so "1000e-3"
    // and a padded 18-digit result of equal value differ.
    std::string s;
    for (int i = 0; i < op.digits; ++i) s += static_cast<char>('0' + op.decDigits[i]);
    return s + "e" + std::to_string(op.scale);
  }
  CvtInfo cvt_;
};

TEST_F(Efp, WritingFromTheDecimalForm) {
  struct Case {
    const char *name;
    const char *value;
    int scale;
    int m, pic_scale, size, bits;
    const char *text;
  };
  // In the implied-point case the item has 8 = 3 + 5 characters, so no point is written. Its
  // exponent is 7 - 5 - (3 - 1) = 0, lowered by the four leading zeros to -4.
  const Case kCases[] = {
      {"123.456 with both plus signs", "123456", -3, 4, -3, 10, 0x60, "+1.235E+02"},
      {"exponent sign blank", "123456", -3, 4, -3, 10, 0x40, "+1.235E 02"},
      {"mantissa sign blank", "123456", -3, 4, -3, 10, 0x20, " 1.235E+02"},
      {"negative, implied point", "0000123-", -5, 3, -1, 8, 0x60, "-123E-04"},
      {"zero", "0000", -2, 4, -3, 10, 0x60, "+0.000E+00"},
      {"rounding carries out", "99996", 0, 4, -3, 10, 0x60, "+1.000E+05"},
      {"point after the digits", "25", 0, 2, 0, 8, 0x60, "+25.E+00"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    std::string v = c.value, out(static_cast<size_t>(c.size), '?');
    OperandRecord s = decimal(v, c.scale);
    OperandRecord d = receiver(out, c.m, c.pic_scale, c.bits);
    move_ncs_to_efp(&s, &d, &cvt_, '.');
    EXPECT_EQ(out, c.text);
    EXPECT_EQ(d.state, 0);
  }
}

TEST_F(Efp, ExponentBeyondTheRange) {
  std::string big = "1" + std::string(150, '0'), out(10, '?');
  // Built by hand to get a scale of 150 with a single digit, which sits in the last place of the
  // work area because the decimal form is right-aligned.
  OperandRecord s{};
  s.type = OP_NCS;
  s.sigDigits = 1;
  s.decDigits[CVT_WORK_18 - 1] = 1;
  s.scale = 150;
  s.sign = SIGN_POSITIVE;
  OperandRecord d = receiver(out, 4, -3, 0x60);
  move_ncs_to_efp(&s, &d, &cvt_, '.');
  EXPECT_EQ(d.state, OP_STATE_SIZE_ERROR);
  // The item must keep its old bytes when the exponent, here 1 + 150 - 1 = 150, is too large.
  EXPECT_EQ(out, std::string(10, '?'));
  // Tiny values come out with leading zeros at exponent -99.
  s.scale = -102;
  // The writer does not clear an earlier error, so the state is reset before the operand is used
  // again.
  d.state = 0;
  move_ncs_to_efp(&s, &d, &cvt_, '.');
  EXPECT_EQ(out, "+0.001E-99");
  // The EFP writer marks both operands, and underflows to zero.
  std::string e = "+1.000E+99", out2(10, '?');
  OperandRecord src = efp(e, 4, -3);
  // Scale -6 puts the point two places left of the mantissa, which raises the exponent: 96 + 4 + 6
  // - 4 = 102, beyond 99.
  OperandRecord d2 = receiver(out2, 4, -6, 0x60);
  move_uefp_to_efp(&src, &d2, '.');
  EXPECT_EQ(d2.state, OP_STATE_SIZE_ERROR);
  EXPECT_EQ(src.state, OP_STATE_SIZE_ERROR);
  EXPECT_EQ(out2, std::string(10, '?'));
}

TEST_F(Efp, ReadingAndConversions) {
  std::string t = "-1.235E+02";
  OperandRecord op = efp(t, 4, -3);
  EXPECT_EQ(op.type, OP_EFP);
  EXPECT_EQ(op.sign, SIGN_NEGATIVE);
  // The scale is the item's -3 plus the exponent 2.
  EXPECT_EQ(digits(op), "1235e-1");
  // exfloat_to_float and exfloat_to_num convert in place, so each check starts from its own copy
  // of op.
  OperandRecord f = op;
  exfloat_to_float(&f);
  EXPECT_EQ(f.type, OP_FLOAT);
  EXPECT_EQ(f.floatValue, -123.5);
  OperandRecord n = op;
  exfloat_to_num(&n, -2, &cvt_);
  EXPECT_EQ(n.type, OP_NCS);
  EXPECT_EQ(value_of(n, cvt_), "-123.50");
  EXPECT_EQ(n.value64, -12350);
  OperandRecord o = op;
  exfloat_to_num(&o, 0, &cvt_);
  // The half is cut off, not rounded to 124.
  EXPECT_EQ(value_of(o, cvt_), "-123");
  std::string huge = "+9.999E+99";
  OperandRecord h = efp(huge, 4, -3);
  exfloat_to_num(&h, 0, &cvt_);
  // The digits of 9.999E+99 would begin far to the left of the work area.
  EXPECT_EQ(h.state, OP_STATE_SIZE_ERROR);
  // From the other forms.
  OperandRecord b{};
  b.type = OP_NBS;
  b.value64 = -42;
  num_to_exfloat(&b, &b, &cvt_);
  // Binary integers come with at least 16 digits, so the leading zeros are expected.
  EXPECT_EQ(digits(b), "0000000000000042e0");
  EXPECT_EQ(b.sign, SIGN_NEGATIVE);
  OperandRecord d{};
  d.type = OP_FLOAT;
  d.floatValue = 0.25;
  num_to_exfloat(&d, &d, &cvt_);
  EXPECT_EQ(d.type, OP_EFP);
  EXPECT_EQ(digits(d), "2500000000000000e-16");
}

TEST_F(Efp, WritingFromADouble) {
  struct Case {
    double value;
    int m, scale, size;
    const char *text;
  };
  // The last value needs exponent -101. It is held at -99 instead, and two of the mantissa places
  // are used up by zeros.
  const Case kCases[] = {
      {123.456, 4, -3, 10, "+1.235E+02"},
      {-0.000125, 3, -2, 9, "-1.25E-04"},
      {0, 4, -3, 10, "+0.000E+00"},
      {9.9996, 4, -3, 10, "+1.000E+01"},
      {1e-101, 4, -3, 10, "+0.010E-99"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    std::string out(static_cast<size_t>(c.size), '?');
    OperandRecord s{};
    s.type = OP_FLOAT;
    s.floatValue = c.value;
    OperandRecord d = receiver(out, c.m, c.scale, 0x60);
    move_fp_to_efp(&s, &d, '.');
    EXPECT_EQ(out, c.text);
  }
  std::string out(10, '?');
  OperandRecord s{};
  s.type = OP_FLOAT;
  s.floatValue = 1e120;
  OperandRecord d = receiver(out, 4, -3, 0x60);
  move_fp_to_efp(&s, &d, '.');
  EXPECT_EQ(d.state, OP_STATE_SIZE_ERROR);
  EXPECT_EQ(out, std::string(10, '?'));
}

TEST_F(Efp, Arithmetic) {
  std::string one = "+1.000E+00", tiny = "+1.000E-30", two = "+2.000E+00", three = "+3.000E+00";
  OperandRecord a = efp(tiny, 4, -3), b = efp(one, 4, -3);
  exfloat_add(&a, &b, &cvt_);
  EXPECT_EQ(digits(b), "1000e-3");  // unchanged: the other lies too far below
  a = efp(one, 4, -3);
  b = efp(tiny, 4, -3);
  exfloat_add(&a, &b, &cvt_);
  EXPECT_EQ(digits(b), "100000000000000000e-17");  // a, as an 18-digit result
  a = efp(two, 4, -3);
  b = efp(three, 4, -3);
  exfloat_add(&a, &b, &cvt_);
  EXPECT_EQ(digits(b), "500000000000000000e-17");
  a = efp(three, 4, -3);
  // The sign is set on the loaded operand, so the same text serves for both signs.
  a.sign = SIGN_NEGATIVE;
  b = efp(two, 4, -3);
  exfloat_add(&a, &b, &cvt_);
  EXPECT_EQ(digits(b), "100000000000000000e-17");
  EXPECT_EQ(b.sign, SIGN_NEGATIVE);
  a = efp(two, 4, -3);
  b = efp(two, 4, -3);
  b.sign = SIGN_NEGATIVE;
  exfloat_add(&a, &b, &cvt_);
  // Equal magnitudes of unlike sign give 18 zero digits with scale 0, and the sign is positive
  // even though b came in negative.
  EXPECT_EQ(digits(b), "000000000000000000e0");
  EXPECT_EQ(b.sign, SIGN_POSITIVE);
  a = efp(three, 4, -3);
  b = efp(two, 4, -3);
  exfloat_multiply(&a, &b, &cvt_);
  // 3000 * 2000 with scales -3 and -3 is 6000000 with scale -6; padding to 18 digits adds eleven
  // zeros and brings the scale to -17.
  EXPECT_EQ(digits(b), "600000000000000000e-17");
  a = efp(three, 4, -3);
  b = efp(two, 4, -3);
  // 2 / 3: 18 quotient digits from the units place, 0.66...6 truncated;
  // the leading zero removed leaves 17 digits.
  exfloat_divide(&a, &b);
  EXPECT_EQ(digits(b), "666666666666666660e-18");
  // The difference b - a of the first unequal digits (at 10^0: 0 and 3).
  EXPECT_EQ(exfloat_compare(&a, &b), -3);
  // Swapping the operands has to reverse the sign of the result.
  EXPECT_EQ(exfloat_compare(&b, &a), 3);
  EXPECT_EQ(exfloat_compare(&a, &a), 0);
  b.sign = SIGN_NEGATIVE;
  // With unlike signs no digits are compared, so the result is plainly 1 or -1.
  EXPECT_EQ(exfloat_compare(&a, &b), -1);
  EXPECT_EQ(exfloat_compare(&b, &a), 1);
}

TEST_F(Efp, Powers) {
  std::string two = "+2.000E+00", ten = "+1.000E+01", minus8 = "-8.000E+00", half = "+5.000E-01",
              zero = "+0.000E+00", minus1 = "-1.000E+00";
  OperandRecord a = efp(two, 4, -3), b = efp(ten, 4, -3);
  exfloat_power(&a, &b, &cvt_);
  EXPECT_EQ(a.type, OP_EFP);
  // The power is left in a with 18 digits; a copy is turned into a decimal so that the check reads
  // as a plain number.
  OperandRecord n = a;
  exfloat_to_num(&n, 0, &cvt_);
  EXPECT_EQ(value_of(n, cvt_), "1024");
  a = efp(minus8, 4, -3);
  b = efp(half, 4, -3);
  exfloat_power(&a, &b, &cvt_);
  // -8 to the power 0.5 has no real result.
  EXPECT_EQ(a.state, OP_STATE_SIZE_ERROR);
  a = efp(two, 4, -3);
  b = efp(minus1, 4, -3);
  exfloat_power(&a, &b, &cvt_);
  n = a;
  // Exponent -1 keeps one decimal place, enough for 1 / 2.
  exfloat_to_num(&n, -1, &cvt_);
  EXPECT_EQ(value_of(n, cvt_), "0.5");
  a = efp(zero, 4, -3);
  b = efp(two, 4, -3);
  exfloat_power(&a, &b, &cvt_);
  // Zero to a positive power is a valid zero, in contrast to the negative power below.
  EXPECT_EQ(a.state, 0);
  a = efp(zero, 4, -3);
  b = efp(minus1, 4, -3);
  exfloat_power(&a, &b, &cvt_);
  EXPECT_EQ(a.state, OP_STATE_SIZE_ERROR);
  // A fractional exponent of a positive base takes the double path.
  a = efp(two, 4, -3);
  b = efp(half, 4, -3);
  exfloat_power(&a, &b, &cvt_);
  EXPECT_EQ(a.type, OP_EFP);
  // Only the first eight digits are compared, since this result comes from pow in double
  // arithmetic and its last digits may vary.
  EXPECT_EQ(digits(a).substr(0, 8), "14142135");
}

TEST_F(Efp, ScanOfTypedText) {
  struct Case {
    const char *text;
    const char *stored;
  };
  // For the 20-digit number 16 digits are kept and the other four raise the exponent to 4, so the
  // printed one is 4 + 16 - 1 = 19. Text without a number, such as "abc", is stored as zero.
  const Case kCases[] = {
      {"-0012.50e3", "-1.250E+04"},
      {"abc", "+0.000E+00"},
      {"  +7", "+7.000E+00"},
      {"0.000123", "+1.230E-04"},
      {"1.5-2", "+1.500E-02"},
      // Digits beyond the 16th still count before the point, not after it.
      {"12345678901234567890", "+1.235E+19"},
      {"0.12345678901234567", "+1.235E-01"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    std::string out(10, '?');
    OperandRecord d = receiver(out, 4, -3, 0x60);
    // The return value is 1 for each case, the one without a number included, so the stored text
    // is what tells them apart.
    EXPECT_EQ(exfloat_scan(&d, c.text, static_cast<int>(std::strlen(c.text)), &cvt_), 1);
    EXPECT_EQ(out, c.stored);
  }
}

// The numeric move with EFP on either side, and the display text.
TEST_F(Efp, ThroughTheNumericMoveAndDisplay) {
  std::string v = "123456", out(10, '?');
  OperandRecord s = decimal(v, -3);
  OperandRecord d = receiver(out, 4, -3, 0x40);
  int16_t r = 0, c = 0;
  cvt_move_num(&d, &s, &r, &c, &cvt_, 1);
  EXPECT_EQ(out, "+1.235E 02");
  EXPECT_EQ(r, 0);
  std::string back(6, '?');
  // Reads the item just written, whose exponent sign is blank; the reader must take that as plus.
  OperandRecord e = efp(out, 4, -3);
  OperandRecord nd = item(back, OP_NSU, 6, -2);
  cvt_move_num(&nd, &e, nullptr, nullptr, &cvt_, 0);
  // Not 012345: the four-digit mantissa had already rounded 123.456 to 123.5, which is 123.50 with
  // two decimals.
  EXPECT_EQ(back, "012350");
  char text[80];
  OperandRecord shown = item(out, OP_EFP, 4 | 0x40, -3);
  EXPECT_STREQ(Aconv_output(&shown, text, &cvt_), "+1.235E 02");
  std::string implied = "+1235E+02";
  // The nine characters are exactly 4 + 5, so the item has no written point, and the display has
  // to insert the comma after the first digit.
  OperandRecord noPoint = item(implied, OP_EFP, 4 | 0x60, -3);
  CvtInfo comma = settings(0, 18, ',');
  EXPECT_STREQ(Aconv_output(&noPoint, text, &comma), "+1,235E+02");
}

}  // namespace
