// Tests of ROUNDED and of exponentiation.
#include <gtest/gtest.h>

#include <string>

#include "runtime/convert/arith.h"
#include "runtime/convert/arithtesting.h"

using namespace cobexec;
using namespace cobexec::arith;
using namespace cobexec::arith::testing;

namespace {

class Power : public ::testing::Test {
 protected:
  void SetUp() override {
    init_convert();
    set_running_cvt(nullptr);
    AdividedByZero = 0;
  }
};

TEST_F(Power, RoundedAddsHalfAUnitAwayFromZero) {
  struct Case {
    OperandRecord value;
    int places;
    const char *result;  // before the store drops the excess digits
  };
  const Case kCases[] = {
      {dec("1.25"), 1, "1.35"},
      {dec("-1.25"), 1, "-1.35"},
      {dec("1.24"), 1, "1.24"},
      {dec("9.95"), 1, "10.05"},
      {dec("2.5"), 0, "3.5"},
      {dec("-0.05"), 1, "-0.15"},
      {dec("7.1"), 2, "7.1"},   // fewer places than the receiver: nothing
      {bin(17), 0, "17"},       // a binary value has no fraction to round
      {dec("149"), -2, "149"},  // a receiver of scale 2 (PIC 9PP)
      {dec("150"), -2, "250"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(text(c.value) + " to " + std::to_string(c.places));
    opB = c.value;
    Around(c.places);
    EXPECT_EQ(text(opB), c.result);
    EXPECT_EQ(opB.sign, c.value.type == OP_NBS ? opB.sign : c.value.sign);
  }
}

TEST_F(Power, RoundedInAWorkLengthBetweenTheModes) {
  // 24-digit programs work in 54 positions: the unit is placed in them.
  CvtInfo cvt = Adefault_cvt;
  cvt.workLength = 54;
  set_running_cvt(&cvt);
  opB = dec("1.25");
  Around(1);
  EXPECT_EQ(text(opB), "1.35");
  set_running_cvt(nullptr);
}

TEST_F(Power, IntegerPowers) {
  struct Case {
    const char *base;
    int64_t n;
    const char *result;
  };
  const Case kCases[] = {
      {"3", 7, "2187"},
      {"123.45", 0, "1"},
      {"0", 0, "1"},
      {"-2", 3, "-8"},
      {"1.5", 2, "2.25"},
      {"2", -2, "0.25"},
      // 20 places asked; the quotient limit of 20 digits, with the leading
      // digit a one-digit divisor adds, leaves 18.
      {"3", -1, "0.333333333333333333"},
      {"-1", 1000000000001LL, "-1"},  // a huge exponent ends
      {"0.5", 1000000000000LL, "0.00000000000000000000"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.base) + " ** " + std::to_string(c.n));
    opB = dec(c.base);
    do_power(c.n);
    EXPECT_EQ(text(opB), c.result);
    EXPECT_EQ(opB.state, 0);
  }
  opB = dec("10");
  do_power(25);
  EXPECT_EQ(opB.state, OP_STATE_SIZE_ERROR);
  // A size error on entry is kept.
  opB = dec("2");
  opB.state = OP_STATE_SIZE_ERROR;
  do_power(2);
  EXPECT_EQ(opB.state, OP_STATE_SIZE_ERROR);
  // The exponent from opA.
  opB = bin(5);
  opA = dec("3.9");
  do_int_power();
  EXPECT_EQ(text(opB), "125");
}

TEST_F(Power, RealPowers) {
  opB = dec("2");
  opA = dec("0.5");
  do_real_power();
  EXPECT_EQ(text(opB).substr(0, 10), "1.41421356");
  EXPECT_EQ(opB.state, 0);

  opB = dec("-2");
  opA = dec("0.5");
  do_real_power();
  EXPECT_EQ(opB.state, OP_STATE_SIZE_ERROR);

  opB = dec("0");
  opA = dec("0.5");
  do_real_power();
  EXPECT_EQ(text(opB), "0");
  EXPECT_EQ(opB.state, 0);

  opB = dec("0");
  opA = dec("-0.5");
  do_real_power();
  EXPECT_EQ(opB.state, OP_STATE_SIZE_ERROR);

  // A whole exponent is the integer power.
  opB = dec("1.5");
  opA = dec("2.0");
  do_real_power();
  EXPECT_EQ(text(opB), "2.25");

  opB = dec("10");
  opA = dec("1.5");
  do_real_power();
  EXPECT_EQ(text(opB).substr(0, 8), "31.62277");

  opB = dec("0.25");
  opA = dec("-0.5");
  do_real_power();
  EXPECT_EQ(text(opB), "2");  // exact: the series' 1.9999... is not kept

  // The divide-by-zero flag is left as it was.
  AdividedByZero = 1;
  opB = dec("3");
  opA = dec("0.5");
  do_real_power();
  EXPECT_EQ(AdividedByZero, 1);
  EXPECT_EQ(text(opB).substr(0, 8), "1.732050");
}

// A power whose exact value has few digits is that value, not the series'
// approximation a few units below it; the others keep the series' digits.
TEST_F(Power, RealPowersWithExactValues) {
  struct Case {
    const char *base, *exponent, *result;
  };
  const Case kCases[] = {
      {"16", "0.5", "4"},        {"9", "0.5", "3"},         {"4", "1.5", "8"},
      {"1.5625", "0.5", "1.25"}, {"100", "-0.5", "0.1"},    {"4", "-0.5", "0.5"},
      {"0.0625", "0.25", "0.5"}, {"1000", "0.25", ""},      {"2", "0.5", ""},
      {"15", "0.5", ""},         {"6.25", "1.5", "15.625"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.base) + " ** " + c.exponent);
    opB = dec(c.base);
    opA = dec(c.exponent);
    do_real_power();
    EXPECT_EQ(opB.state, 0);
    if (*c.result) {
      EXPECT_EQ(text(opB), c.result);
    } else {
      // No exact value: the series' many digits stay.
      EXPECT_GT(text(opB).size(), 15u) << text(opB);
    }
  }
}

}  // namespace
