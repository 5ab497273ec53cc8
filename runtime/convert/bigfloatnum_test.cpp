// Tests of the 128-bit float as numeric items: argument descriptors and
// operands read as 128-bit values, the expansion back to decimal digits,
// the display text, and the numeric move with NBFP on either side.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/convert/convert.h"
#include "runtime/convert/floatops.h"
#include "runtime/convert/testutil.h"

namespace {

using namespace cobexec;
using namespace cobexec::testing;

// Compares bit patterns, not numeric values, so a result one unit in the last place off fails and
// a NaN can match itself.
bool same(const BIGFLOAT &a, const BIGFLOAT &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// qtoa writes into the local buffer, and the returned std::string takes its own copy before that
// buffer goes out of scope.
std::string text_of(const BIGFLOAT &v) {
  char t[64];
  return qtoa(v, t);
}

// The descriptor points into bytes without copying, hence the non-const reference: the string must
// outlive the descriptor and must not be resized meanwhile. The size comes from the string, so
// sign bytes count in it but not in digits.
ArgumentDescriptor arg(std::string &bytes, int type, int digits, int scale) {
  ArgumentDescriptor a{};
  a.a_address = reinterpret_cast<unsigned char *>(bytes.data());
  a.a_size = static_cast<int64_t>(bytes.size());
  a.a_type = static_cast<uint16_t>(type);
  a.a_digits = static_cast<uint8_t>(digits);
  a.a_scale = static_cast<int8_t>(scale);
  return a;
}

// The sign field stays positive even for a negative v, because the value carries its own sign.
// opnum_to_bigfloat negates once more when the field is negative, so marking it here would flip
// -2.5 to 2.5.
OperandRecord quad(BIGFLOAT v) {
  OperandRecord op{};
  std::memcpy(op.quadValue, &v, sizeof v);
  op.type = OP_NBFP;
  op.sign = SIGN_POSITIVE;
  op.size = 16;
  op.valueInside = 1;
  return op;
}

class BigFloatItems : public ::testing::Test {
 protected:
  void SetUp() override {
    start_convert();
    cvt_ = settings();
  }
  CvtInfo cvt_;
};

// arg_to_bigfloat raises decimal and binary readings by one unit in the last place after applying
// the sign, so those cases expect incq of the signed value. Floating items and unsupported types
// return before that step and are expected unchanged. The expected 1.25 is built with two
// divisions because scaled() divides once per decimal place, and the comparison is bit for bit.
TEST_F(BigFloatItems, ArgumentsByExternalType) {
  const BIGFLOAT ten = ltoq(10);
  // 1.25 as the digits 125 divided by ten twice, then negated.
  const BIGFLOAT m125 = minusq(divq(divq(ltoq(125), ten), ten));
  double two_and_half = 2.5;
  const BIGFLOAT pi = BIGFLOAT_PIx;
  struct Case {
    const char *name;
    std::string bytes;
    int type, digits, scale;
    BIGFLOAT want;
  };
  // Some readings traced: "12J" is 12 x 10 plus J as 1 with a minus, so -121; "J23" is 1 x 100 +
  // 23, so -123. Two packed bytes hold 2 x 2 - 1 = 3 digits and a sign nibble, or 4 digits when
  // unsigned. FF FE signed is -1 x 256 + 254 = -2, and unsigned 255 x 256 + 254 = 65534.
  const Case kCases[] = {
      {"sign separate", "0125-", NumSignSep, 4, -2, incq(m125)},
      {"sign separate leading", "-0125", NumSepLead, 4, -2, incq(m125)},
      {"included sign last", "12J", NumSigned, 3, 0, incq(ltoq(-121))},
      {"included sign first", "J23", NumLeading, 3, 0, incq(ltoq(-123))},
      {"included -0", "12}", NumSigned, 3, 0, incq(ltoq(-120))},
      {"included +4", "12D", NumSigned, 3, 0, incq(ltoq(124))},
      {"unsigned with scale", "042", NumUnsigned, 3, 2, incq(ltoq(4200))},
      {"digit values with sign byte", std::string("\x01\x02\x0D", 3), CompSigned, 2, 0, incq(ltoq(-12))},
      {"packed signed", "\x12\x3D", PackedSigned, 3, 0, incq(ltoq(-123))},
      {"packed positive", "\x12\x3D", PackedPositive, 3, 0, incq(ltoq(123))},
      {"packed unsigned", "\x12\x34", PackedUnsigned, 4, 0, incq(ltoq(1234))},
      {"binary signed", "\xFF\xFE", BinarySigned, 4, 0, incq(ltoq(-2))},
      {"binary unsigned", "\xFF\xFE", BinaryUnsigned, 5, 0, incq(ltoq(65534))},
      {"native signed", "\xFE\xFF", NativeSigned, 4, 0, incq(ltoq(-2))},
      {"double", std::string(reinterpret_cast<const char *>(&two_and_half), 8), Float, 0, 0,
       dtoq(2.5)},
      {"128-bit float", std::string(reinterpret_cast<const char *>(&pi), 16), BigFloat, 0, 0, pi},
      {"text", "12", Alphanum, 2, 0, ltoq(0)},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    // The table is const, while the descriptor needs a writable address, so each case works on its
    // own copy.
    std::string b = c.bytes;
    const ArgumentDescriptor a = arg(b, c.type, c.digits, c.scale);
    const BIGFLOAT got = arg_to_bigfloat(&a);
    EXPECT_TRUE(same(got, c.want)) << text_of(got) << " against " << text_of(c.want);
  }
}

TEST_F(BigFloatItems, LoadedOperands) {
  std::string text = "125-";
  OperandRecord d = item(text, OP_NSS, 3, -1);
  A_op_to_num(&d, &cvt_);
  // Loaded operands are read without the one-unit raise, so the expected value is the plain
  // quotient 125 / 10, negated.
  EXPECT_TRUE(same(opnum_to_bigfloat(&d, &cvt_), minusq(divq(ltoq(125), ltoq(10)))));
  OperandRecord b{};
  b.type = OP_NBS;
  b.value64 = -7;
  EXPECT_TRUE(same(opnum_to_bigfloat(&b, &cvt_), ltoq(-7)));
  OperandRecord f{};
  f.type = OP_FLOAT;
  f.floatValue = 0.75;
  EXPECT_TRUE(same(opnum_to_bigfloat(&f, &cvt_), dtoq(0.75)));
  std::string raw(reinterpret_cast<const char *>(&BIGFLOAT_Ex), 16);
  OperandRecord q = item(raw, OP_NBFP, 0);
  A_op_to_num(&q, &cvt_);
  EXPECT_EQ(q.type, OP_NBFP);
  EXPECT_TRUE(same(opnum_to_bigfloat(&q, &cvt_), BIGFLOAT_Ex));
}

// The digit count is the decimal exponent of the value plus 1 minus the requested exponent: 1.5 at
// -2 gives 0 + 1 + 2 = 3 digits. With 0.001 at -2 nothing reaches the last place, so the result is
// a zero with two digits and no error. NaN and 10^40 also leave zero digits, but with the size
// error state.
TEST_F(BigFloatItems, ExpansionToDecimal) {
  struct Case {
    const char *name;
    BIGFLOAT value;
    int exponent;
    const char *value_text;
    int digits, state;
  };
  const Case kCases[] = {
      {"1.5 at two places", divq(ltoq(3), ltoq(2)), -2, "1.50", 3, 0},
      {"-2.5 at one place", divq(ltoq(-5), ltoq(2)), -1, "-2.5", 2, 0},
      {"below the last place", divq(ltoq(1), ltoq(1000)), -2, "0.00", 2, 0},
      {"zero", ltoq(0), 0, "0", 1, 0},
      {"10^40 overflows the digits", atoq("1e40"), 0, "0", 1, OP_STATE_SIZE_ERROR},
      {"NaN is a size error", BIGFLOAT_NANx, -2, "0.00", 2, OP_STATE_SIZE_ERROR},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    OperandRecord op = quad(c.value);
    bigfloat_to_num(&op, c.exponent, &cvt_);
    EXPECT_EQ(op.type, OP_NCS);
    EXPECT_EQ(value_of(op, cvt_), c.value_text);
    EXPECT_EQ(op.sigDigits, c.digits);
    EXPECT_EQ(op.state, c.state);
  }
}

// A laid-out text is 40 characters: sign or space, one digit, the point, 31 more digits, then a
// signed four-digit exponent. NaN bypasses the layout and keeps the text qtoa gives it.
TEST_F(BigFloatItems, DisplayText) {
  char t[64];
  EXPECT_STREQ(bigfloat_edit(divq(ltoq(-5), ltoq(2)), t, ','), "-2,5000000000000000000000000000000E+0000");
  EXPECT_STREQ(bigfloat_edit(ltoq(0), t, '.'), " 0.0000000000000000000000000000000E+0000");
  EXPECT_STREQ(bigfloat_edit(divq(ltoq(1), ltoq(100000)), t, '.'), "+1.0000000000000000000000000000000E-0005");
  EXPECT_STREQ(bigfloat_edit(atoq("1e40"), t, '.'), "+1.0000000000000000000000000000000E+0040");
  EXPECT_STREQ(bigfloat_edit(BIGFLOAT_NANx, t, '.'), " ERROR OR OVERFLOW");
  std::string raw(reinterpret_cast<const char *>(&BIGFLOAT_Ex), 16);
  OperandRecord q = item(raw, OP_NBFP, 0);
  EXPECT_STREQ(Aconv_output(&q, t, &cvt_), "+2.7182818284590452353602874713526E+0000");
}

// -12.25 is stored as "1225-" with scale -2; the round trip must give back the same five bytes.
TEST_F(BigFloatItems, ThroughTheNumericMove) {
  // A decimal into an NBFP item and back into a decimal item.
  std::string v = "1225-", nb(16, '\0'), out(5, '?');
  OperandRecord s = item(v, OP_NSS, 4, -2);
  A_op_to_num(&s, &cvt_);
  OperandRecord q = item(nb, OP_NBFP, 0);
  cvt_move_num(&q, &s, nullptr, nullptr, &cvt_, 0);
  BIGFLOAT stored;
  std::memcpy(&stored, nb.data(), 16);
  EXPECT_EQ(text_of(stored), "-1.225e+1");
  OperandRecord back = item(nb, OP_NBFP, 0);
  A_op_to_num(&back, &cvt_);
  OperandRecord d = item(out, OP_NSS, 4, -2);
  cvt_move_num(&d, &back, nullptr, nullptr, &cvt_, 0);
  EXPECT_EQ(out, "1225-");
  // Into a float item; NaN into a float item is a size error.
  double f = 0;
  OperandRecord fd{};
  fd.address = reinterpret_cast<unsigned char *>(&f);
  fd.size = 8;
  fd.type = OP_FLOAT;
  OperandRecord half = quad(divq(ltoq(1), ltoq(2)));
  cvt_move_num(&fd, &half, nullptr, nullptr, &cvt_, 0);
  EXPECT_EQ(f, 0.5);
  OperandRecord nan = quad(BIGFLOAT_NANx);
  int16_t r = 0, c = 0;
  // The preset 7 shows that a move ending in a size error leaves the destination as it was.
  f = 7;
  cvt_move_num(&fd, &nan, &r, &c, &cvt_, 1);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(f, 7);
  // 10^40 into PIC 9(5) with the check.
  OperandRecord big = quad(atoq("1e40"));
  std::string five(5, '?');
  OperandRecord fivd = item(five, OP_NSU, 5, 0);
  // r still holds 1 from the NaN move, so it is cleared to make the next check meaningful.
  r = c = 0;
  cvt_move_num(&fivd, &big, &r, &c, &cvt_, 1);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(five, "?????");
}

}  // namespace
