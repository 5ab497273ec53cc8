// Tests of the floating-point branches of the arithmetic on opA and opB:
// native float, EFP and the 128-bit float with decimal and binary partners.
#include "runtime/convert/arithfloat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/convert/arith.h"
#include "runtime/convert/arithtesting.h"
#include "runtime/convert/convert.h"

using namespace cobexec;
using namespace cobexec::arith;
using namespace cobexec::arith::testing;

namespace {

OperandRecord fl(double v) {
  OperandRecord op{};
  op.type = OP_FLOAT;
  op.floatValue = v;
  op.size = 8;
  op.valueInside = 1;
  return op;
}

OperandRecord quad(BIGFLOAT v) {
  OperandRecord op{};
  std::memcpy(op.quadValue, &v, sizeof v);
  op.type = OP_NBFP;
  op.sign = SIGN_POSITIVE;
  op.valueInside = 1;
  op.size = 16;
  return op;
}

// An EFP operand from its text (4 digits, point after the first).
OperandRecord efp(const char *text) {
  static std::string keep[8];
  static int next = 0;
  std::string &t = keep[next++ % 8];
  t = text;
  OperandRecord op{};
  op.address = reinterpret_cast<unsigned char *>(t.data());
  op.size = static_cast<int64_t>(t.size());
  op.type = OP_EFP;
  op.digits = 4 | 0x60;
  op.scale = -3;
  A_op_to_num(&op, running_cvt());
  return op;
}

std::string quad_text(const OperandRecord &op) {
  BIGFLOAT v;
  std::memcpy(&v, op.quadValue, sizeof v);
  char t[64];
  return qtoa(v, t);
}

// An EFP value as decimal text at the given scale.
std::string efp_text(OperandRecord op, int scale) {
  exfloat_to_num(&op, scale, running_cvt());
  return text(op);
}

class FloatArith : public ::testing::Test {
 protected:
  void SetUp() override {
    init_convert();
    set_running_cvt(nullptr);
    AdividedByZero = 0;
  }
};

TEST_F(FloatArith, BigFloatWithDecimalPartners) {
  opB = quad(divq(ltoq(3), ltoq(2)));
  opA = dec("2.25");
  add_num();
  EXPECT_EQ(opB.type, OP_NBFP);
  EXPECT_EQ(quad_text(opB), "+3.75");
  opA = bin(4);
  mult_num();
  EXPECT_EQ(quad_text(opB), "+1.5e+1");
  opA = dec("-0.5");
  sub_num();
  EXPECT_EQ(quad_text(opB), "+1.55e+1");
  opA = dec("2");
  div_num(0, 0);
  EXPECT_EQ(quad_text(opB), "+7.75");
  EXPECT_EQ(opB.state, 0);
  // A decimal opB with an NBFP partner takes the 128-bit form.
  opB = dec("1");
  opA = quad(ltoq(2));
  sub_num();
  EXPECT_EQ(quad_text(opB), "-1.0");
}

// Where the 128-bit arithmetic gives NaN or divides by zero, the statement
// sees a size error rather than a value.
TEST_F(FloatArith, BigFloatSizeErrors) {
  opB = quad(atoq("1e4000"));
  opA = quad(atoq("1e4000"));
  mult_num();
  EXPECT_EQ(opB.state, OP_STATE_SIZE_ERROR);
  opB = quad(ltoq(0));
  opA = dec("0");
  div_num(0, 0);
  EXPECT_EQ(opB.state, OP_STATE_SIZE_ERROR);
  opB = quad(ltoq(1));
  opA = dec("0");
  div_num(0, 0);
  EXPECT_EQ(opB.state, OP_STATE_SIZE_ERROR);
}

TEST_F(FloatArith, NativeFloatWithPartners) {
  opB = fl(1e308);
  opA = fl(1e308);
  add_num();
  EXPECT_EQ(opB.floatValue, 1.7976931348623157e308);
  EXPECT_EQ(opB.state, OP_STATE_SIZE_ERROR);
  opB = dec("7.5");
  opA = fl(2);
  div_num(0, 1);
  EXPECT_EQ(opB.type, OP_FLOAT);
  EXPECT_EQ(opB.floatValue, 3.75);
  set_remainder();
  EXPECT_EQ(opB.type, OP_FLOAT);
  EXPECT_EQ(opB.floatValue, 0.0);
  opB = fl(1);
  opA = fl(0);
  div_num(0, 0);
  EXPECT_EQ(opB.state, OP_STATE_SIZE_ERROR);
  EXPECT_EQ(AdividedByZero, 1);
  // An EFP partner becomes native float.
  opB = fl(0.5);
  opA = efp("+1.500E+00");
  add_num();
  EXPECT_EQ(opB.type, OP_FLOAT);
  EXPECT_EQ(opB.floatValue, 2.0);
}

TEST_F(FloatArith, EfpWithPartners) {
  opB = efp("+1.235E+02");
  opA = dec("1");
  add_num();
  EXPECT_EQ(opB.type, OP_EFP);
  EXPECT_EQ(efp_text(opB, -1), "124.5");
  opA = bin(2);
  mult_num();
  EXPECT_EQ(efp_text(opB, -1), "249.0");
  opA = dec("0.5");
  sub_num();
  EXPECT_EQ(efp_text(opB, -1), "248.5");
  opA = efp("+0.000E+00");
  div_num(0, 0);
  EXPECT_EQ(opB.state, OP_STATE_SIZE_ERROR);
  EXPECT_EQ(AdividedByZero, 1);
  EXPECT_EQ(efp_text(opB, -1), "248.5");
}

TEST_F(FloatArith, Compares) {
  struct Case {
    const char *name;
    OperandRecord b, a;
    int want;
  };
  const Case kCases[] = {
      {"NBFP above decimal", quad(ltoq(3)), dec("2.5"), 1},
      {"decimal below NBFP", dec("-4"), quad(ltoq(-3)), -1},
      {"NBFP equal binary", quad(ltoq(7)), bin(7), 0},
      {"float against decimal", fl(2.5), dec("2.5"), 0},
      {"float below EFP", fl(-1), efp("+1.000E+00"), -1},
      {"EFP above decimal", efp("+1.235E+02"), dec("123.4"), 1},
      {"negative EFP below EFP", efp("-1.235E+02"), efp("+1.000E-05"), -1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    opB = c.b;
    opA = c.a;
    EXPECT_EQ(cmp_num(), c.want);
    EXPECT_EQ(comp_result, c.want);
  }
}

TEST_F(FloatArith, OneUnitStepsAndPowers) {
  opB = fl(2.5);
  inc_opB();
  EXPECT_EQ(opB.floatValue, 3.5);
  opB = quad(ltoq(-1));
  dec_opB();
  EXPECT_EQ(quad_text(opB), "-2.0");
  opB = efp("+9.990E+00");
  inc_opB();
  EXPECT_EQ(efp_text(opB, -2), "10.99");
  // Integral powers of the 128-bit float take negative bases too.
  opB = quad(ltoq(-2));
  do_power(3);
  EXPECT_EQ(quad_text(opB), "-8.0");
  opB = quad(ltoq(2));
  do_power(-2);
  EXPECT_EQ(quad_text(opB), "+2.5e-1");
  opB = quad(ltoq(-8));
  opA = dec("0.5");
  do_real_power();
  EXPECT_EQ(opB.state, OP_STATE_SIZE_ERROR);
  opB = fl(-8);
  opA = dec("3");
  do_real_power();
  EXPECT_EQ(opB.floatValue, -512.0);
  opB = efp("+2.000E+00");
  do_power(10);
  EXPECT_EQ(efp_text(opB, 0), "1024");
  opB = efp("-8.000E+00");
  opA = dec("0.5");
  do_real_power();
  EXPECT_EQ(opB.state, OP_STATE_SIZE_ERROR);
}

// ROUNDED on the floating forms: one digit more than the receiver keeps
// decides.
TEST_F(FloatArith, Rounded) {
  struct Case {
    const char *name;
    OperandRecord b;
    int places;
    const char *want;
  };
  const Case kCases[] = {
      {"float", fl(1.25), 1, "1.3"},
      {"negative float", fl(-1.25), 1, "-1.3"},
      {"NBFP", quad(divq(ltoq(5), ltoq(4))), 1, "1.3"},
      {"EFP", efp("+1.250E+00"), 1, "1.3"},
      {"EFP below half", efp("+1.240E+00"), 1, "1.2"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    opB = c.b;
    Around(c.places);
    // The store that follows drops the digits beyond the receiver's.
    std::string t = text(opB);
    EXPECT_EQ(t.substr(0, std::strlen(c.want)), c.want);
  }
}

}  // namespace
