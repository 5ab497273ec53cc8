// Tests of the arithmetic sub-operations, the divide-by-zero outcome and
// the in-place decimal step.
#include "runtime/interp/arithops.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/convert/arith.h"
#include "runtime/convert/arithtesting.h"
#include "runtime/internal/rtvars.h"

using namespace cobexec;
using namespace cobexec::arith::testing;

namespace {

// Checks the sub-operations by setting opA, opB and the divide-by-zero globals directly, then
// reading opB back as text or comparing item bytes. Since that state is global, the fixture resets
// the conversion table, the flag and A_checkdiv before each test. The case that ends the run is
// executed in a child process.
class ArithOps : public ::testing::Test {
 protected:
  void SetUp() override {
    init_convert();
    set_running_cvt(nullptr);
    AdividedByZero = 0;
    A_checkdiv = 1;
  }
  // Some tests select the fixture's own cvt, which is destroyed with the fixture, so the selection
  // is dropped here.
  void TearDown() override { set_running_cvt(nullptr); }
  CvtInfo cvt = Adefault_cvt;
};

// DIVIDE x BY 0: the quotient keeps the dividend with the size-error state;
// the check that follows acts as A_CHECKDIV says.
TEST_F(ArithOps, DivideByZeroOutcome) {
  struct Case {
    int checkdiv;
    const char *result;
  };
  // Value 5 stands for a setting that neither stops nor zeroes: the dividend 12.5 must remain.
  const Case kCases[] = {{0, "12.5"}, {2, "0"}, {5, "12.5"}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.checkdiv);
    A_checkdiv = static_cast<short>(c.checkdiv);
    opB = dec("12.5");
    opA = dec("0");
    div_num(2, 0);
    EXPECT_EQ(opB.state, OP_STATE_SIZE_ERROR);
    EXPECT_EQ(AdividedByZero, 1);
    ops::NoSizeError();
    EXPECT_EQ(AdividedByZero, 0);
    EXPECT_EQ(text(opB), c.result);
  }
  // Without a divide by zero since the last check nothing happens.
  A_checkdiv = 1;
  // With A_checkdiv at 1 a leftover flag would stop the process, so getting past the call shows
  // that the flag was consulted.
  opB = dec("4");
  ops::NoSizeError();
  EXPECT_EQ(text(opB), "4");
}

TEST_F(ArithOps, DivideByZeroStopsUnderCheckDivOne) {
  cobexec::testing::TempDir dir;
  // The exit status tells the outcomes apart: 10 means the divide did not set the size-error
  // state, 99 that NoSizeError returned, and 255 is the expected stop.
  const int status = cobexec::testing::in_child([&] {
    start_runtime(dir);
    A_checkdiv = 1;
    opB = dec("7");
    opA = bin(0);
    div_num(0, 0);
    if (opB.state != OP_STATE_SIZE_ERROR) return 10;
    ops::NoSizeError();
    return 99;
  });
  EXPECT_EQ(status, 255);
  EXPECT_NE(errors(dir).find("Attempt to divide by zero"), std::string::npos);
}

TEST_F(ArithOps, LoadsAndNegationOfB) {
  opB = dec("5");
  ops::LdBZero();
  EXPECT_EQ(text(opB), "0");
  ops::LdBOne();
  EXPECT_EQ(text(opB), "1");
  ops::NegB();
  EXPECT_EQ(text(opB), "-1");
  ops::NegB();
  EXPECT_EQ(text(opB), "1");
  opB = bin(-40);
  ops::NegB();
  EXPECT_EQ(text(opB), "40");
  // 31-digit mode: the one of its work length.
  cvt.workLength = CVT_WORK_31;
  set_running_cvt(&cvt);
  ops::LdBOne();
  EXPECT_EQ(text(opB), "1");
}

TEST_F(ArithOps, RemainderSubOperation) {
  opB = bin(17);
  opA = bin(5);
  // 17 / 5 is 3 remainder 2; LdBRemain then replaces the quotient in opB with the 2.
  div_num(0, 1);
  ops::LdBRemain();
  EXPECT_EQ(text(opB), "2");
}

TEST_F(ArithOps, InPlaceDecimalStep) {
  struct Case {
    std::vector<unsigned char> item;
    int format;
    uint16_t flags;
    std::vector<unsigned char> result;
  };
  auto s = [](const char *t) { return std::vector<unsigned char>(t, t + std::strlen(t)); };
  // Each row gives the bytes before, the format, the conversion flags and the bytes after. The
  // length includes a separate sign byte, so 3 | 0x60 means two digit values and a sign: {0, 1,
  // 13} is -1 and steps up to zero with the positive sign 11.
  const Case kCases[] = {
      {s("0099"), 4, 0, s("0100")},
      {s("0000"), 4 | 0x80, 0, s("000J")},  // -1, the sign embedded in the last digit
      {s("000J"), 4, 0, s("0000")},
      {s("0010"), 4 | 0x80, 0, s("0009")},
      {s("001}"), 4 | 0x80, 0, s("001J")},  // -10 - 1 = -11
      {s("0000"), 4 | 0x80, CVT_NEG_SIGN_OFFSET, {'0', '0', '0', '1' + 64}},
      {s("012+"), 4 | 0x40, 0, s("013+")},
      {s("000+"), 4 | 0x40 | 0x80, 0, s("001-")},
      {{0, 1, 13}, 3 | 0x60, 0, {0, 0, 11}},
      {{0, 1, 13}, 3 | 0x60, CVT_POS_SIGN_ENCODED, {0, 0, 12}},
      {{0, 0, 11}, 3 | 0x60 | 0x80, 0, {0, 1, 13}},
      {{0, 9}, 2 | 0x20, 0, {1, 0}},
      {s("99"), 2, 0, s("00")},  // the item wraps
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.item.begin(), c.item.end()) + " format " + std::to_string(c.format));
    // Starting from the default table keeps one row's flags out of the next.
    cvt = Adefault_cvt;
    cvt.flags = c.flags;
    cvt.signOffset = c.flags & CVT_NEG_SIGN_OFFSET ? 64 : 25;
    set_running_cvt(&cvt);
    // The step writes in place, so it works on a copy of the constant row.
    std::vector<unsigned char> item = c.item;
    ops::inc_dec_direct(item.data(), c.format);
    EXPECT_EQ(item, c.result);
  }
}

}  // namespace
