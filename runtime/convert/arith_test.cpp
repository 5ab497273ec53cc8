// Tests of add, subtract, multiply, divide, remainder, compare and the
// one-unit steps on opA and opB.
#include "runtime/convert/arith.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "runtime/convert/arithtesting.h"
#include "runtime/convert/convert.h"

using namespace cobexec;
using namespace cobexec::arith;
using namespace cobexec::arith::testing;

namespace {

// The operand records, the running conventions and the flags are globals shared by the tests, so
// each test loads opB and opA itself and relies on this fixture for the rest of the starting
// state.
class Arith : public ::testing::Test {
 protected:
  void SetUp() override {
    init_convert();
    set_running_cvt(nullptr);
    // Cleared here because a divide by zero in an earlier test of the same process would otherwise
    // leave it at 1.
    AdividedByZero = 0;
  }
  // A test's own conventions live on its stack.
  void TearDown() override { set_running_cvt(nullptr); }
};

// Divide is absent because div_num takes a places count and a remainder switch, so it cannot share
// run() with these three.
enum Op { kAdd, kSub, kMul };

void run(Op op) {
  switch (op) {
    case kAdd: add_num(); break;
    case kSub: sub_num(); break;
    case kMul: mult_num(); break;
  }
}

// Expected values worked out by hand; W = 40 (20 significant digits).
TEST_F(Arith, DecimalAddSubtractMultiply) {
  // A row reads left to right as b op a = result: b goes to opB, which also receives the result,
  // and a goes to opA. For subtraction the order matters: 5 - 7.5 gives -2.5.
  struct Case {
    const char *b;
    Op op;
    const char *a;
    const char *result;
  };
  const Case kCases[] = {
      {"1.25", kAdd, "2.5", "3.75"},
      {"-1.25", kAdd, "2.5", "1.25"},
      {"1.25", kAdd, "-2.5", "-1.25"},
      {"-1.25", kAdd, "-0.75", "-2.00"},
      {"999.99", kAdd, "0.01", "1000.00"},
      {"5", kSub, "7.5", "-2.5"},
      {"-5", kSub, "-7.5", "2.5"},
      {"-5", kSub, "2", "-7"},
      {"100.000", kSub, "99.999", "0.001"},
      {"0.5", kSub, "0.25", "0.25"},
      {"1.5", kMul, "-2.25", "-3.375"},
      {"-0.1", kMul, "-0.1", "0.01"},
      {"12345678901", kMul, "100000", "1234567890100000"},
      {"0", kMul, "123.45", "0.00"},
      // Results on both sides of 2^32, where the digits are written in 32
      // bits on a 32-bit machine, and of 10^8, where they go eight at a time.
      {"42949672.94", kAdd, "0.01", "42949672.95"},
      {"42949672.95", kAdd, "0.01", "42949672.96"},
      {"4294967295", kAdd, "1", "4294967296"},
      {"-4294967297", kSub, "-1", "-4294967296"},
      {"99999999", kAdd, "1", "100000000"},
      {"65536", kMul, "65536", "4294967296"},
      {"65535", kMul, "65537", "4294967295"},
      {"4294967296", kMul, "4294967296", "18446744073709551616"},
      // Twenty fraction digits at most: the product's low digits are cut.
      {"0.0000000001", kMul, "0.00000000012", "0.00000000000000000001"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.b) + " op " + c.a);
    opB = dec(c.b);
    opA = dec(c.a);
    run(c.op);
    // The text carries the scale as well as the value. Sums keep the longer fraction, so -1.25 +
    // -0.75 must read -2.00, and products add the two scales, so 1.5 * -2.25 has three places and
    // 0 * 123.45 reads 0.00.
    EXPECT_EQ(text(opB), c.result);
    EXPECT_EQ(opB.type, OP_NCS);
    EXPECT_EQ(opB.state, 0);
  }
}

TEST_F(Arith, BinaryFastPathAndItsLimits) {
  struct Case {
    OperandRecord b;
    Op op;
    OperandRecord a;
    int type;  // of the result
    const char *result;
  };
  // Results are chosen around kBinaryLimit: 32767 * 30000 = 983010000 stays binary, while 32767 *
  // 32767 = 1073676289 passes 999999999 and turns decimal. For a decimal factor, fitting in 16
  // bits is not enough: 3 * 12345 is done in decimal though 3 * 1234 stays binary.
  const Case kCases[] = {
      {bin(999999999), kAdd, bin(1), OP_NCS, "1000000000"},
      {bin(-999999999), kSub, bin(1), OP_NCS, "-1000000000"},
      {bin(999999998), kAdd, bin(1), OP_NBS, "999999999"},
      {bin(-5), kSub, bin(7), OP_NBS, "-12"},
      // A decimal partner of scale 0 with at most 9 digits joins the path.
      {bin(40), kAdd, dec("123456789"), OP_NBS, "123456829"},
      // Ten digits, or a fraction, send the binary one to the decimal path.
      {bin(40), kAdd, dec("1234567890"), OP_NCS, "1234567930"},
      {bin(40), kAdd, dec("0.5"), OP_NCS, "40.5"},
      {bin(300), kMul, bin(-200), OP_NBS, "-60000"},
      {bin(32767), kMul, bin(30000), OP_NBS, "983010000"},
      {bin(32767), kMul, bin(32767), OP_NCS, "1073676289"},
      // Outside 16 bits: multiplied in decimal.
      {bin(40000), kMul, bin(2), OP_NCS, "80000"},
      {bin(3), kMul, dec("12345"), OP_NCS, "37035"},
      {bin(3), kMul, dec("1234"), OP_NBS, "3702"},
      // 64-bit overflow of a kept binary value goes decimal.
      {bin(INT64_MAX), kAdd, bin(1), OP_NCS, "9223372036854775808"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(text(c.b) + " op " + text(c.a));
    opB = c.b;
    opA = c.a;
    run(c.op);
    // The form needs its own check because the same digits can be held as binary or decimal, and
    // the text alone would not show which path was taken.
    EXPECT_EQ(opB.type, c.type);
    EXPECT_EQ(text(opB), c.result);
    EXPECT_EQ(opB.state, 0);
  }
}

TEST_F(Arith, SizeErrorsComeFromTheIntegerPartAndPassOn) {
  // 20 integer digits fit; 21 do not.
  opB = dec("99999999999999999999");
  // The carry produces a 21st integer digit. The state marks the size error, yet the digits of the
  // sum can still be read from opB, as the text check shows.
  opA = dec("1");
  add_num();
  EXPECT_EQ(opB.state, OP_STATE_SIZE_ERROR);
  EXPECT_EQ(text(opB), "100000000000000000000");

  // Two 18-digit factors give a 36-digit product, far beyond the 20 digits of this mode. Just the
  // state is checked here, not the digits left behind.
  opB = dec("999999999999999999");
  opA = dec("999999999999999999");
  mult_num();
  EXPECT_EQ(opB.state, OP_STATE_SIZE_ERROR);

  // An operand with a size error passes it on and nothing else happens.
  opB = dec("5");
  opA = dec("3");
  opA.state = OP_STATE_SIZE_ERROR;
  for (Op op : {kAdd, kSub, kMul}) {
    // Each pass sets the error state in opB, so it is reset to prove that the next operation sets
    // it again. The value 5 needs no reload because it must stay untouched, and opA keeps its
    // error state through the whole loop.
    opB.state = 0;
    run(op);
    EXPECT_EQ(opB.state, OP_STATE_SIZE_ERROR);
    EXPECT_EQ(text(opB), "5");
  }
  opB.state = 0;
  div_num(0, 0);
  EXPECT_EQ(opB.state, OP_STATE_SIZE_ERROR);
  EXPECT_EQ(text(opB), "5");

  // A size error of opB stays through later operations.
  opB = dec("1");
  opB.state = OP_STATE_SIZE_ERROR;
  opA = dec("1");
  add_num();
  EXPECT_EQ(opB.state, OP_STATE_SIZE_ERROR);
}

TEST_F(Arith, ThirtyOneDigitModeKeepsThirtyFourDigits) {
  CvtInfo cvt = Adefault_cvt;
  // Changing a copy of the default conventions varies the work length alone and leaves the shared
  // default as it was for other tests.
  cvt.workLength = CVT_WORK_31;
  set_running_cvt(&cvt);
  opB = dec("9999999999999999999999999999999");  // 31 digits
  opA = dec("1");
  add_num();
  EXPECT_EQ(text(opB), "10000000000000000000000000000000");
  EXPECT_EQ(opB.state, 0);
  opB = dec("1");
  opA = dec("3");
  // Thirty quotient places are more than the 20 significant digits of the default mode could hold,
  // so this result depends on the longer work length being in force.
  div_num(30, 0);
  EXPECT_EQ(text(opB), "0.333333333333333333333333333333");
}

TEST_F(Arith, Divide) {
  struct Case {
    OperandRecord b, a;
    int places;
    const char *result;
  };
  // Excess quotient digits are cut toward zero, not rounded: -22 / -7 = 3.142857... gives 3.142 at
  // three places, and -7 / 2 gives -3 at none. Places is an upper bound on the fraction, since 100
  // / 4 with two places reads 25.
  const Case kCases[] = {
      {dec("7.5"), dec("2"), 2, "3.75"},
      {dec("1"), dec("3"), 4, "0.3333"},
      {dec("-1"), dec("3"), 4, "-0.3333"},
      {dec("1.50"), dec("1"), 2, "1.5"},  // trailing zeros dropped
      {dec("100"), dec("4"), 2, "25"},
      {dec("2"), dec("0.5"), 0, "4"},
      {dec("1"), dec("0.003"), 2, "333.33"},
      {dec("-22"), dec("-7"), 3, "3.142"},
      {dec("0"), dec("7"), 2, "0"},
      {dec("12345678901234567"), dec("9876543210"), 5, "1249999.98873"},
      {dec("1"), dec("7"), 0, "0"},
      {bin(7), bin(2), 0, "3"},
      {bin(-7), bin(2), 0, "-3"},
      {bin(7), bin(2), 1, "3.5"},  // places: decimal path
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(text(c.b) + " / " + text(c.a) + " places " + std::to_string(c.places));
    opB = c.b;
    opA = c.a;
    // Set to 1 beforehand so that the later check proves div_num clears the flag itself; starting
    // from 0 would pass even if the divide never wrote it.
    AdividedByZero = 1;
    div_num(c.places, 0);
    EXPECT_EQ(text(opB), c.result);
    EXPECT_EQ(opB.state, 0);
    EXPECT_EQ(AdividedByZero, 0);
  }
}

// Long division checked against 128-bit integer division over a spread of
// dividends and divisors of 2 to 18 digits (every normalisation factor and
// the rare add-back step are reached).
TEST_F(Arith, LongDivisionAgreesWithIntegerDivision) {
  // A fixed seed repeats the same operands in every run, so a failure can be reproduced. It must
  // not be zero, because the shifts and exclusive-ors below would then yield zero for ever.
  uint64_t x = 0x9E3779B97F4A7C15u;
  auto next = [&] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  const uint64_t kPowers[] = {100,     1000,      100000,        10000000,
                              1000000000, 100000000000, 100000000000000,
                              1000000000000000000u};
  for (int i = 0; i < 4000; ++i) {
    const uint64_t u = next() % kPowers[i % 8] + 1;
    // The dividend's range changes on every pass and the divisor's on every eighth, so all 64
    // pairings of ranges occur, each at least 62 times in 4000 passes. Adding 1 after the modulo
    // keeps the divisor from being zero.
    const uint64_t v = next() % kPowers[(i / 8) % 8] + 1;
    const std::string us = std::to_string(u), vs = std::to_string(v);
    opB = dec(us.c_str());
    opA = dec(vs.c_str());
    div_num(0, 0);
    // With no decimal places the quotient is truncated just as unsigned division truncates,
    // including 0 when the dividend is smaller. The assertion ends the test at the first mismatch
    // instead of reporting thousands, and prints both operands.
    ASSERT_EQ(text(opB), std::to_string(u / v)) << us << " / " << vs;
  }
}

TEST_F(Arith, DivideByZeroLeavesTheDividend) {
  const OperandRecord kDivisors[] = {dec("0"), dec("0.000"), bin(0)};
  for (const OperandRecord &zero : kDivisors) {
    SCOPED_TRACE(text(zero));
    opB = dec("12.5");
    opA = zero;
    div_num(2, 0);
    EXPECT_EQ(AdividedByZero, 1);
    EXPECT_EQ(opB.state, OP_STATE_SIZE_ERROR);
    EXPECT_EQ(text(opB), "12.5");
  }
  // Two binary operands take the integer divide instead of the decimal one, so the zero check is
  // exercised there too, with the dividend 9 left in place.
  opB = bin(9);
  opA = bin(0);
  div_num(0, 0);
  EXPECT_EQ(AdividedByZero, 1);
  EXPECT_EQ(opB.state, OP_STATE_SIZE_ERROR);
  EXPECT_EQ(text(opB), "9");
}

TEST_F(Arith, RemainderOfTheKeptDivide) {
  // Binary: 7 / 2 = 3 remainder 1.
  opB = bin(7);
  opA = bin(2);
  div_num(0, 1);
  EXPECT_EQ(text(opB), "3");
  set_remainder();
  EXPECT_EQ(opB.type, OP_NBS);
  EXPECT_EQ(text(opB), "1");

  // Decimal, as DIVIDE 7.5 BY 2 GIVING Q REMAINDER R with an integer Q:
  // the quotient is developed to 20 places and cut back to Q's.
  struct Case {
    const char *b, *a;
    // This is an exponent, not a count of places: 0 means a whole-number receiver, -1 one decimal
    // place and -2 two.
    int receiver_scale;
    const char *quotient, *remainder;
  };
  // The remainder is dividend - cut quotient * divisor. For 7.5 / 2 the quotient 3.75 is cut to 3
  // at scale 0, leaving 7.5 - 6 = 1.50, and to 3.7 at scale -1, leaving 7.5 - 7.4 = 0.10. With -7
  // / 2 the cut is to -3, so the remainder -1.0 takes the dividend's sign.
  const Case kCases[] = {
      {"7.5", "2", 0, "3.75", "1.50"},
      {"7.5", "2", -1, "3.75", "0.10"},
      {"-7", "2", 0, "-3.5", "-1.0"},
      {"6", "3", 0, "2", "0"},
      {"10", "3", -2, "3.33333333333333333", "0.01000000000000000"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.b) + " / " + c.a);
    opB = dec(c.b);
    opA = dec(c.a);
    div_num(0, 1);
    EXPECT_EQ(text(opB), c.quotient);
    // After the divide opB still shows the uncut quotient. The receiver's scale has to be in
    // q_decimal before set_remainder runs, since the remainder depends on where the quotient is
    // cut.
    q_decimal = static_cast<int16_t>(c.receiver_scale);
    set_remainder();
    EXPECT_EQ(text(opB), c.remainder);
  }
}

TEST_F(Arith, Compare) {
  struct Case {
    OperandRecord b, a;
    int result;
  };
  // Equality is by value: neither the sign of a zero nor trailing fraction zeros count, and a
  // binary operand compares equal to a decimal one. Among negatives the larger magnitude is the
  // smaller number, so -5 is greater than -6.
  const Case kCases[] = {
      {dec("0"), dec("-0"), 0},
      {dec("-0"), dec("0.00"), 0},
      {dec("1.5"), dec("1.50"), 0},
      {dec("2"), dec("1.99"), 1},
      {dec("-2"), dec("-1.99"), -1},
      {dec("-0.01"), dec("0"), -1},
      {dec("0.01"), dec("-5"), 1},
      {dec("-5"), dec("-6"), 1},
      {dec("100"), dec("99.999"), 1},
      {bin(5), bin(-5), 1},
      {bin(5), dec("5"), 0},
      {bin(5), dec("5.01"), -1},
      {dec("1234567890"), bin(1), 1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(text(c.b) + " <=> " + text(c.a));
    opB = c.b;
    opA = c.a;
    EXPECT_EQ(cmp_num(), c.result);
    EXPECT_EQ(comp_result, c.result);
  }
}

TEST_F(Arith, OneUnitSteps) {
  struct Case {
    OperandRecord b;
    bool up;
    const char *result;
  };
  // Steps that cross zero must complement the fraction as well: 0.25 - 1 is -0.75, not -1.25. The
  // scale survives a step from zero (0.00 becomes -1.00), and 999999999 + 1 leaves the binary
  // range.
  const Case kCases[] = {
      {dec("0.25"), false, "-0.75"},
      {dec("0.25"), true, "1.25"},
      {dec("-0.25"), true, "0.75"},
      {dec("-0.25"), false, "-1.25"},
      {dec("9.5"), true, "10.5"},
      {dec("10"), false, "9"},
      {dec("-1"), true, "0"},
      {dec("0"), false, "-1"},
      {dec("0.00"), false, "-1.00"},
      {bin(999999999), true, "1000000000"},
      {bin(-3), true, "-2"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(text(c.b) + (c.up ? " + 1" : " - 1"));
    opB = c.b;
    if (c.up) inc_opB();
    else dec_opB();
    EXPECT_EQ(text(opB), c.result);
  }
  // Minus zero does not come out of an increment.
  opB = dec("-1");
  inc_opB();
  // The sign field is read directly because a comparison of the value would treat minus zero and
  // zero as equal.
  EXPECT_EQ(opB.sign, SIGN_POSITIVE);
}

TEST_F(Arith, IncrementAndDecrementDisplayDigitsInPlace) {
  struct Case {
    const char *digits;  // integer digits, then fraction digits
    int ints;
    int sign;
    bool up;
    const char *result;
    int result_sign;
    bool carry;
  };
  // The digits carry no decimal point: 00025 with three integer digits is 0.25, and stepping it
  // down gives 00075 with a negative sign. The string cannot grow, so 999 stepped up wraps to 000
  // and reports the lost digit through the carry flag.
  const Case kCases[] = {
      {"0999", 4, SIGN_POSITIVE, true, "1000", SIGN_POSITIVE, false},
      {"999", 3, SIGN_POSITIVE, true, "000", SIGN_POSITIVE, true},
      {"00025", 3, SIGN_POSITIVE, false, "00075", SIGN_NEGATIVE, false},
      {"00025", 3, SIGN_NEGATIVE, true, "00075", SIGN_POSITIVE, false},
      {"001", 3, SIGN_NEGATIVE, true, "000", SIGN_POSITIVE, false},
      {"000", 3, SIGN_POSITIVE, false, "001", SIGN_NEGATIVE, false},
      {"12", 2, SIGN_NEGATIVE, false, "13", SIGN_NEGATIVE, false},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.digits);
    std::string s = c.digits;
    unsigned char *b = reinterpret_cast<unsigned char *>(s.data());
    const int frac = static_cast<int>(s.size()) - c.ints;
    // The 999 row sets this flag and the row after it expects false, so without the reset that row
    // would fail.
    g_carry_out = false;
    // The pointer passed lies between the integer and fraction digits; the routine works outward
    // from it in both directions. The zero code is '0' because the strings hold characters, not
    // bare digit values.
    const int sign = c.up ? Aincrement(b + c.ints, c.ints, frac, c.sign, '0')
                          : Adecrement(b + c.ints, c.ints, frac, c.sign, '0');
    EXPECT_EQ(s, c.result);
    EXPECT_EQ(sign, c.result_sign);
    EXPECT_EQ(g_carry_out, c.carry);
  }
}

// Floating forms are not built yet: the result is marked, never left
// silently unchanged.
// A native float partner turns the decimal side into native float.
TEST_F(Arith, FloatPartnerMakesTheResultFloat) {
  const struct {
    Op op;
    double want;
  } kCases[] = {{kAdd, 6.5}, {kSub, 3.5}, {kMul, 7.5}};
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.op);
    opB = dec("5");
    opA = dec("1");
    // The record starts as a decimal 1 and is turned into a float by overwriting its type and
    // value. The results 6.5, 3.5 and 7.5 are exact in binary floating point, so they can be
    // compared without a tolerance.
    opA.type = OP_FLOAT;
    opA.floatValue = 1.5;
    run(c.op);
    EXPECT_EQ(opB.type, OP_FLOAT);
    EXPECT_EQ(opB.floatValue, c.want);
    EXPECT_NE(opB.state, OP_STATE_SIZE_ERROR);
  }
}

TEST_F(Arith, EfpWithAnUnsupportedPartnerIsReportedAndMarked) {
  struct Case {
    bool efp_in_b;
    Op op;
    const char *message;
  };
  // The number in each message tells the branches apart: addition reports a different one
  // depending on which operand is the EFP, and subtraction has its own.
  const Case kCases[] = {
      {false, kAdd, "(1) Unimplemented conversion from EFP to 0x2"},
      {true, kAdd, "(2) Unimplemented conversion from 0x2 to EFP"},
      {false, kSub, "(3) Unimplemented conversion from EFP to 0x2"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.message);
    OperandRecord efp{}, other{};
    efp.type = OP_EFP;
    other.type = OP_FIGURATIVE;
    opB = c.efp_in_b ? efp : other;
    opA = c.efp_in_b ? other : efp;
    ::testing::internal::CaptureStderr();
    run(c.op);
    // Reading the text also ends the capture, which must happen before the next row starts a new
    // one. Unlike multiply and divide, these operations return after reporting, so opB can be
    // inspected afterwards.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
    EXPECT_EQ(opB.state, OP_STATE_SIZE_ERROR);
  }
}

TEST_F(Arith, EfpMultiplyAndDivideWithAnUnsupportedPartnerStop) {
  struct Case {
    void (*op)();
    const char *message;
  };
  const Case kCases[] = {
      {[] { mult_num(); }, "Unimplemented EFP conversion 0x2\n"},
      {[] { div_num(2, 0); }, "Unimplemented EFP conversion\n"},
      {[] { div_num(0, 1); }, "Remainders not defined for EFP \n"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.message);
    // A fresh directory for each row keeps the error output of one stop from mixing with the next.
    cobexec::testing::TempDir dir;
    // These operations end the process, so each runs in a child and the test judges it by exit
    // status and error output. The runtime is started inside the child as well, leaving the test
    // process untouched.
    const int status = cobexec::testing::in_child([&] {
      start_runtime(dir);
      OperandRecord efp{}, other{};
      efp.type = OP_EFP;
      other.type = OP_FIGURATIVE;
      opB = other;
      opA = efp;
      c.op();
      return 99;  // the stop must not return
    });
    EXPECT_EQ(status, 255);
    EXPECT_EQ(errors(dir), c.message);
  }
}

}  // namespace
