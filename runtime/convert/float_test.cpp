// Tests of native float items: expansion to decimal, the range rule of the
// arithmetic, the stores and the parsing of typed text.
#include <gtest/gtest.h>

#include <locale.h>

#include <cfloat>
#include <cstring>
#include <string>

#include "runtime/convert/convert.h"
#include "runtime/convert/floatops.h"
#include "runtime/convert/testutil.h"

namespace {

using namespace cobexec;
using namespace cobexec::testing;

// Value-initialization leaves state and sign at 0, so a later state of 100 comes from the call
// under test. The double carries its own sign. A size of 4 does not narrow floatValue; it only
// makes the called function pick its single-precision branch.
OperandRecord fl(double v, int size = 8) {
  OperandRecord op{};
  op.type = OP_FLOAT;
  op.floatValue = v;
  op.size = size;
  op.valueInside = 1;
  return op;
}

// The digits of the work buffer that the expansion wrote, as text.
std::string expanded(const OperandRecord &op, const CvtInfo &cvt) { return digits_of(op, cvt); }

// The two version switches are globals that choose the printf format inside float_to_num, so they
// are cleared before and after each test to keep one test's choice from reaching the next.
class FloatItems : public ::testing::Test {
 protected:
  void SetUp() override {
    start_convert();
    cvt_ = settings();
    Av42FloatingPoint = 0;
    Av31FloatingPoint = 0;
  }
  void TearDown() override {
    Av42FloatingPoint = 0;
    Av31FloatingPoint = 0;
  }
  CvtInfo cvt_;
};

TEST_F(FloatItems, ExpansionToDecimal) {
  struct Case {
    const char *name;
    double value;
    int size, mode, precision;
    bool v42, v31;
    const char *digits;
    int scale, exponent, sign;
  };
  // The value is digits x 10^(scale + exponent). For 1234.5 under V31, "%17.16E" gives
  // 1.2345000000000000E+03: 17 digits, scale -16, exponent 3. A precision of 0 selects the default
  // places, so -0.5 prints as 0.500000000000000, which is already wider than the padding width of
  // 16 and yields 16 digits.
  const Case kCases[] = {
      // "%016.2f" gives 0000000000002.50.
      {"fixed, precision 2", 2.5, 8, 0, 2, false, false, "000000000000250", -2, 0, SIGN_POSITIVE},
      {"fixed, default precision", -0.5, 8, 0, 0, false, false, "0500000000000000", -15, 0, SIGN_NEGATIVE},
      {"single, V42 exponential", 1.5, 4, 1, 0, true, false, "15000000", -7, 0, SIGN_POSITIVE},
      {"double, V31 exponential", 1234.5, 8, 1, 0, false, true, "12345000000000000", -16, 3, SIGN_POSITIVE},
      {"negative zero", -0.0, 8, 0, 1, false, false, "000000000000000", -1, 0, SIGN_POSITIVE},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    Av42FloatingPoint = c.v42;
    Av31FloatingPoint = c.v31;
    OperandRecord op = fl(c.value, c.size);
    // float_to_num writes this flag only when it cuts, so it has to start at 0 for the check below
    // to mean anything.
    int truncated = 0;
    float_to_num(&op, c.mode, c.precision, &truncated, &cvt_);
    EXPECT_EQ(op.type, OP_NCS);
    EXPECT_EQ(expanded(op, cvt_), c.digits);
    EXPECT_EQ(op.scale, c.scale);
    EXPECT_EQ(op.decExponent, c.exponent);
    EXPECT_EQ(op.sign, c.sign);
    EXPECT_EQ(truncated, 0);
    EXPECT_EQ(op.state, 0);
  }
}

// A text longer than the work digits is cut: only fraction digits may go
// silently; cut integer digits are a size error.
TEST_F(FloatItems, LongTextIsCut) {
  // Fixed notation gives 26 integer digits, the point and 15 fraction digits, 42 characters. The
  // cut keeps 39 of them, which leaves 12 fraction digits and 38 digits without the point.
  OperandRecord op = fl(1e25);
  int truncated = 0;
  float_to_num(&op, 0, 0, &truncated, &cvt_);
  EXPECT_EQ(truncated, 1);
  EXPECT_EQ(op.state, 0);
  EXPECT_EQ(op.sigDigits, 38);
  EXPECT_EQ(op.scale, -12);
  // Here the point follows 301 integer digits, far behind the cut, so integer digits are lost and
  // the state is set.
  OperandRecord big = fl(1e300);
  float_to_num(&big, 0, 0, &truncated, &cvt_);
  EXPECT_EQ(big.state, OP_STATE_SIZE_ERROR);
}

TEST_F(FloatItems, ArithmeticRangeRule) {
  OperandRecord a = fl(1e308), b = fl(1e308);
  float_add(&a, &b);
  EXPECT_EQ(a.floatValue, 1.7976931348623157e308);
  EXPECT_EQ(a.state, OP_STATE_SIZE_ERROR);
  // Operands are rebuilt with fl() between the steps because set_result sets the size error but
  // never clears it.
  a = fl(-1e308);
  float_sub(&a, &b);
  EXPECT_EQ(a.floatValue, -1.7976931348623157e308);
  EXPECT_EQ(a.state, OP_STATE_SIZE_ERROR);
  // The product 1e-400 lies below the smallest normal double and becomes 0 without a size error;
  // only the upper end of the range reports one.
  a = fl(1e-200);
  b = fl(1e-200);
  float_mult(&a, &b);
  EXPECT_EQ(a.floatValue, 0.0);
  EXPECT_EQ(a.state, 0);
  a = fl(7);
  b = fl(0);
  // A zero divisor bypasses set_result: the largest positive double is stored directly, whatever
  // the sign of the dividend.
  EXPECT_EQ(float_div(&a, &b), 0);
  EXPECT_EQ(a.state, OP_STATE_SIZE_ERROR);
  EXPECT_EQ(a.floatValue, DBL_MAX);
  a = fl(7);
  b = fl(2);
  EXPECT_EQ(float_div(&a, &b), 1);
  EXPECT_EQ(a.floatValue, 3.5);
  a = fl(2.5);
  float_inc(&a, -1);
  EXPECT_EQ(a.floatValue, 1.5);
  float_negate(&a);
  EXPECT_EQ(a.floatValue, -1.5);
  EXPECT_EQ(float_cmp(&a, &b), -1);
  EXPECT_EQ(float_cmp(&b, &a), 1);
  EXPECT_EQ(float_cmp(&b, &b), 0);
}

TEST_F(FloatItems, Powers) {
  struct Case {
    double base, exponent, want;
    bool error;
  };
  // Both domain errors return before set_result, so the base stays in place: 0 to the power 0
  // keeps 0 rather than becoming 1. 10 to the power 400 does reach set_result as an infinity and
  // is cut to DBL_MAX.
  const Case kCases[] = {
      {-8, 0.5, -8, true},  // negative base, fractional exponent: unchanged
      {0, 0, 0, true},
      {-8, 3, -512, false},
      {2, 0.5, 1.4142135623730951, false},
      {10, 400, DBL_MAX, true},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.base);
    OperandRecord a = fl(c.base), b = fl(c.exponent);
    float_pow(&a, &b);
    EXPECT_EQ(a.state == OP_STATE_SIZE_ERROR, c.error);
    EXPECT_EQ(a.floatValue, c.want);
  }
}

TEST_F(FloatItems, MovesIntoFloatItems) {
  float f = 0;
  OperandRecord dest{};
  dest.address = reinterpret_cast<unsigned char *>(&f);
  dest.size = 4;
  OperandRecord src = fl(1e39);
  float_move(&dest, &src);
  EXPECT_EQ(static_cast<double>(f), 3.4028234663852886e38);
  EXPECT_EQ(src.state, OP_STATE_SIZE_ERROR);
  // 1e-39 is below the smallest normal single, about 1.18e-38, so zero is stored. float_move
  // clears the source as well, but sets no size error.
  src = fl(1e-39);
  float_move(&dest, &src);
  EXPECT_EQ(f, 0.0f);
  EXPECT_EQ(src.floatValue, 0.0);
  // The checked move stores nothing out of range.
  f = 1;
  src = fl(-1e39);
  float_move_check(&dest, &src);
  EXPECT_EQ(f, 1.0f);
  EXPECT_EQ(src.state, OP_STATE_SIZE_ERROR);
  // 2.5 would fit, but a state set beforehand makes float_move_check return before it looks at the
  // value. It never resets the state, hence the explicit 0 before the next call.
  src = fl(2.5);
  src.state = OP_STATE_SIZE_ERROR;
  float_move_check(&dest, &src);
  EXPECT_EQ(f, 1.0f);
  src.state = 0;
  float_move_check(&dest, &src);
  EXPECT_EQ(f, 2.5f);
  double d = 0;
  dest.address = reinterpret_cast<unsigned char *>(&d);
  dest.size = 8;
  src = fl(1e300);
  float_move_check(&dest, &src);
  EXPECT_EQ(d, 1e300);
}

TEST_F(FloatItems, StoreFromDecimalAndBinary) {
  std::string text = "1225-";
  OperandRecord op = item(text, OP_NSS, 4, -2);
  A_op_to_num(&op, &cvt_);
  double d = 0;
  // value_of adds the integer digits 12 to the fraction built from the right: 5/10 = 0.5, then
  // (0.5 + 2)/10 = 0.25. It then negates the sum and resets the operand's sign, so a second store
  // from the same operand would write +12.25.
  float_store(reinterpret_cast<unsigned char *>(&d), 8, &op, &cvt_);
  EXPECT_EQ(d, -12.25);
  EXPECT_EQ(op.sign, SIGN_POSITIVE);
  float f = 0;
  OperandRecord b{};
  b.type = OP_NBS;
  // A signed binary operand carries its sign in value64. The sign field stays 0 here, so value_of
  // does not negate a second time.
  b.value64 = -3;
  float_store(reinterpret_cast<unsigned char *>(&f), 4, &b, &cvt_);
  EXPECT_EQ(f, -3.0f);
  OperandRecord t = b;
  float_to_float(&t, &cvt_);
  EXPECT_EQ(t.type, OP_FLOAT);
  EXPECT_EQ(t.floatValue, -3.0);
  // Truncation goes toward zero, so -7.9 gives -7 and not -8. Assigning to t supplies an object
  // whose address can be taken, which a temporary would not.
  EXPECT_EQ(float_cvt_long(&(t = fl(-7.9))), -7);
  EXPECT_EQ(float_cvt_long(&(t = fl(1e300))), INT64_MAX);
}

TEST_F(FloatItems, Remainder) {
  OperandRecord result{}, n = fl(7.5), d = fl(2), q = fl(3);
  // The quotient is passed already truncated: 7.5 - 2 x 3 = 1.5. The function works on copies, so
  // its three inputs stay unchanged.
  float_set_remainder(&result, &n, &d, &q);
  EXPECT_EQ(result.type, OP_FLOAT);
  EXPECT_EQ(result.floatValue, 1.5);
}

TEST_F(FloatItems, ScanOfTypedText) {
  struct Case {
    const char *text;
    int size, result;
    double value;
  };
  // " -2 . 5 " loses its spaces and is right-aligned in 8 characters; the zero fill goes behind
  // the sign, giving "-00002.5". The value 99 in the failing rows is the buffer's preset content,
  // which must survive.
  const Case kCases[] = {
      {"1,5", 8, 1, 1.5},
      // The rightmost comma is the point; the period stays and ends the read.
      {"1.234,5", 8, 1, 1.234},
      {" -2 . 5 ", 4, 1, -2.5},
      {"0", 8, 2, 0},
      {"abc", 8, 0, 99},
      {"inf", 8, 0, 99},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.text);
    unsigned char buf[8];
    const double keep = 99;
    const float keepf = 99;
    std::memcpy(buf, c.size == 8 ? static_cast<const void *>(&keep) : &keepf, c.size);
    OperandRecord op{};
    op.address = buf;
    op.size = c.size;
    EXPECT_EQ(float_scan(c.text, static_cast<int>(std::strlen(c.text)), &op), c.result);
    double got;
    if (c.size == 8) {
      std::memcpy(&got, buf, 8);
    } else {
      float g;
      std::memcpy(&g, buf, 4);
      got = g;
    }
    EXPECT_EQ(got, c.value);
    // The address moves past the item only after a successful read; a failed one returns before
    // touching the operand.
    if (c.result) {
      EXPECT_EQ(op.address, buf + c.size);
    }
  }
}

// A long text goes through an allocated buffer.
TEST_F(FloatItems, ScanOfLongText) {
  // The 304 characters exceed the 255 of the stack buffer. The dropped spaces turn into leading
  // zeros, which do not change the number.
  std::string text(300, ' ');
  text += "42.5";
  double d = 0;
  OperandRecord op{};
  op.address = reinterpret_cast<unsigned char *>(&d);
  op.size = 8;
  EXPECT_EQ(float_scan(text.data(), static_cast<int>(text.size()), &op), 1);
  EXPECT_EQ(d, 42.5);
}

// The process locale's decimal point never changes a value.
TEST_F(FloatItems, ProcessLocaleChangesNothing) {
  const char *names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "C.UTF-8"};
  const char *set = nullptr;
  for (const char *n : names)
    if ((set = setlocale(LC_NUMERIC, n)) != nullptr) break;
  if (!set) GTEST_SKIP() << "no locale with another decimal point";
  double d = 0;
  OperandRecord op{};
  op.address = reinterpret_cast<unsigned char *>(&d);
  op.size = 8;
  const int r = float_scan("1,5", 3, &op);
  OperandRecord e = fl(2.5);
  // A comma written by snprintf would break the expansion, which searches for "." to find the
  // scale. The null pointer shows that the truncation flag is optional.
  float_to_num(&e, 0, 2, nullptr, &cvt_);
  // setlocale acts on the whole process, so the C locale is put back before the checks and before
  // any later test runs.
  setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(r, 1);
  EXPECT_EQ(d, 1.5);
  EXPECT_EQ(expanded(e, cvt_), "000000000000250");
  EXPECT_EQ(e.scale, -2);
}

// A float source stored into decimal receivers and float receivers, with
// the size check.
TEST_F(FloatItems, StoresThroughTheNumericMove) {
  double v = 2.5;
  std::string src(reinterpret_cast<const char *>(&v), 8);
  OperandRecord s = item(src, OP_FLOAT, 0);
  A_op_to_num(&s, &cvt_);
  std::string dst(7, '?');
  // Seven digits with scale -2 hold 2.50 as 0000250.
  OperandRecord d = item(dst, OP_NSU, 7, -2);
  cvt_move_num(&d, &s, nullptr, nullptr, &cvt_, 0);
  EXPECT_EQ(dst, "0000250");
  // 1e39 into a 4-byte float item with the check: nothing stored.
  OperandRecord big = fl(1e39);
  float f = 1;
  OperandRecord fd{};
  fd.address = reinterpret_cast<unsigned char *>(&f);
  fd.size = 4;
  fd.type = OP_FLOAT;
  int16_t r = 0, c = 0;
  cvt_move_num(&fd, &big, &r, &c, &cvt_, 1);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(c, 1);
  EXPECT_EQ(f, 1.0f);
  // A decimal into a float item with the check: the item has no digits to
  // check against, only its range.
  std::string dec = "12345";
  OperandRecord ds = item(dec, OP_NSU, 5, -2);
  A_op_to_num(&ds, &cvt_);
  double got = 0;
  OperandRecord gd{};
  gd.address = reinterpret_cast<unsigned char *>(&got);
  gd.size = 8;
  gd.type = OP_FLOAT;
  r = c = 0;
  cvt_move_num(&gd, &ds, &r, &c, &cvt_, 1);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(got, 123.45);
  // A size error the value already carries stores nothing.
  A_op_to_num(&(ds = item(dec, OP_NSU, 5, -2)), &cvt_);
  // The state is set after loading, and 7 marks the receiver so that an unwanted store would show.
  ds.state = OP_STATE_SIZE_ERROR;
  got = 7;
  r = c = 0;
  cvt_move_num(&gd, &ds, &r, &c, &cvt_, 1);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(got, 7);
  // 1e20 into PIC 9(5): the integer part does not fit.
  OperandRecord h = fl(1e20);
  // 1e20 has 21 integer digits against 5 in the receiver; the question marks must remain because a
  // failed checked move leaves it untouched.
  std::string small(5, '?');
  OperandRecord sd = item(small, OP_NSU, 5, 0);
  r = c = 0;
  cvt_move_num(&sd, &h, &r, &c, &cvt_, 1);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(small, "?????");
}

}  // namespace
