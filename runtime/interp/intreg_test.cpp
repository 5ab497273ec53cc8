// Tests of the integer work registers.
#include "runtime/interp/intreg.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "cobexec/interp.h"
#include "runtime/convert/arith.h"
#include "runtime/convert/arithtesting.h"
#include "runtime/internal/rtvars.h"

using namespace cobexec;
using namespace cobexec::arith::testing;

namespace {

// The registers and division settings are process-wide globals, so the fixture resets them before
// each test.
class IntReg : public ::testing::Test {
 protected:
  void SetUp() override {
    init_convert();
    std::memset(&Arca, 0, sizeof Arca);
    AdividedByZero = 0;
    // Mode 1 stops the run on a zero divisor; tests that need a zero divisor to return a value
    // choose another mode themselves.
    A_checkdiv = 1;
  }
};

// Packs an operation word in the layout math() unpacks: word(0, 3, 1, 2) is 0x2130, register 3 :=
// register 1 + register 2.
int word(int op, int d, int s1, int s2) { return op | d << 4 | s1 << 8 | s2 << 12; }
// The mask keeps a negative constant from spilling sign bits above its byte: -5 is packed as 0xFB
// and sign-extended again by math_constant().
int cword(int op, int r, int c) { return op | r << 4 | (c & 0xFF) << 8; }

TEST_F(IntReg, RegisterOperations32) {
  struct Case {
    int op;
    int32_t a, b;
    int32_t result;  // of d, or the condition for 4, 6, 9
  };
  // The rows cover wrapping, truncation toward zero (-7 / 2 = -3), and the difference between
  // signed division and operation 13, which reads -1 as 4294967295.
  const Case kCases[] = {
      {0, INT_MAX, 1, INT_MIN},  // wrapping
      {1, 5, 7, -2},
      {2, -6, 7, -42},
      {12, -1, -1, 1},
      {3, -7, 2, -3},
      {3, INT_MIN, -1, INT_MIN},  // wraps as an overflow, no trap
      {13, -1, 2, 2147483647},
      {4, 3, 3, 1},
      {6, -1, 0, 1},
      {9, -1, 0, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.op);
    Arca.xr32[1] = c.a;
    Arca.xr32[2] = c.b;
    // 77 and -5 are marker values none of the rows produce, so a comparison that wrote the
    // destination, or failed to write the condition, would show up.
    Arca.xr32[3] = 77;
    Arca.condition = -5;
    math32(word(c.op, 3, 1, 2));
    if (c.op == 4 || c.op == 6 || c.op == 9) {
      EXPECT_EQ(Arca.condition, c.result);
      EXPECT_EQ(Arca.xr32[3], 77);
    } else {
      EXPECT_EQ(Arca.xr32[3], c.result);
    }
  }
}

// Covers the 64-bit path, where math64 assembles each register from two words and splits the
// result again.
TEST_F(IntReg, RegisterOperations64) {
  Axr64_set(1, -1);
  Axr64_set(2, 0);
  math64(word(6, 0, 1, 2));
  EXPECT_EQ(Arca.condition, 1);  // compared across the sign
  Axr64_set(1, LLONG_MIN);
  Axr64_set(2, -1);
  // The most negative value divided by -1 wraps to itself in both the plain operation and the one
  // that reports through the condition.
  math64(word(3, 4, 1, 2));
  EXPECT_EQ(Axr64_get(4), LLONG_MIN);
  math64(word(14, 5, 1, 2));
  EXPECT_EQ(Axr64_get(5), LLONG_MIN);
  EXPECT_EQ(Arca.condition, 0);
  Axr64_set(1, -1);
  Axr64_set(2, 4);
  math64(word(13, 6, 1, 2));
  // Operation 13 divides 2^64 - 1 by 4, so the two top bits are clear; a signed division would
  // give 0.
  EXPECT_EQ(Axr64_get(6), static_cast<int64_t>(0x3FFFFFFFFFFFFFFFLL));
}

// Native code and MathCopy read a 64-bit register as two 32-bit words, the
// high word first: an operation's result must land in that order.
TEST_F(IntReg, A64BitRegisterIsStoredHighWordFirst) {
  // The words are written directly rather than through Axr64_set, because a setter and getter that
  // both swapped the words would still agree with each other.
  Arca.xr64[1][0] = 0x00000001u;  // 0x1_00000000 written as native code does
  Arca.xr64[1][1] = 0x00000000u;
  Arca.xr64[2][0] = 0xFFFFFFFFu;  // -1
  Arca.xr64[2][1] = 0xFFFFFFFFu;
  math64(word(0, 3, 1, 2));       // r3 := r1 + r2
  // 2^32 - 1 needs a borrow from the high word, leaving 0 there and all ones below. Adding 2 then
  // carries back into the high word, giving 1 and 1.
  EXPECT_EQ(Arca.xr64[3][0], 0x00000000u);
  EXPECT_EQ(Arca.xr64[3][1], 0xFFFFFFFFu);
  EXPECT_EQ(Axr64_get(3), 0xFFFFFFFFLL);
  mathCnst64(cword(0, 3, 2));     // r3 := r3 + 2
  EXPECT_EQ(Arca.xr64[3][0], 0x00000001u);
  EXPECT_EQ(Arca.xr64[3][1], 0x00000001u);
}

TEST_F(IntReg, OperationsWithAConstant) {
  struct Case {
    int op;
    int32_t reg;
    int c;
    int32_t result;
  };
  // The last rows pin the rounding and the no-op cases. -15 loses one digit and rounds to -2 while
  // -14 gives -1; a negative count for operation 6 and a zero count for 5 or 7 leave the register
  // unchanged.
  const Case kCases[] = {
      {0, 3, -5, -2},
      {1, 3, 5, 2},  // the constant is the minuend
      {2, 3, -5, -15},
      {3, -15, 4, -3},
      {3, INT_MIN, -1, INT_MIN},
      {4, 4, 100, 25},
      {5, 7, 3, 7000},
      {5, 7, 0, 7},
      {6, -1999, 3, -1},
      {6, 1999, -2, 1999},
      {7, -15, 1, -2},
      {7, -14, 1, -1},
      {7, 1449, 2, 14},
      {7, 1450, 2, 15},
      {7, 1450, 0, 1450},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::to_string(c.op) + " " + std::to_string(c.reg) + " " + std::to_string(c.c));
    Arca.xr32[5] = c.reg;
    mathCnst32(cword(c.op, 5, c.c));
    EXPECT_EQ(Arca.xr32[5], c.result);
  }
  // The same rounding through the 64-bit entry: magnitude 25 drops its 5 and rounds up to 3, then
  // the sign returns.
  Axr64_set(2, -25);
  mathCnst64(cword(7, 2, 1));
  EXPECT_EQ(Axr64_get(2), -3);
}

TEST_F(IntReg, RegisterIntoOpB) {
  Arca.xr32[1] = -1234;
  mathCnst32(cword(8, 1, -2));
  EXPECT_EQ(text(opB), "-12.34");
  // Loading opB must not disturb the register itself.
  EXPECT_EQ(Arca.xr32[1], -1234);
  mathCnst32(cword(15, 1, 0));
  // The unsigned reading of -1234 in 32 bits is 4294967296 - 1234 = 4294966062.
  EXPECT_EQ(text(opB), "4294966062");
  Axr64_set(3, 5);
  mathCnst64(cword(8, 3, -1));
  EXPECT_EQ(text(opB), "0.5");
}

TEST_F(IntReg, ZeroDivisorFollowsCheckDiv) {
  struct Case {
    int checkdiv;
    int32_t result;
  };
  // 0 and 3 both stand for the modes that keep the dividend, 9; mode 2 yields 0.
  const Case kCases[] = {{0, 9}, {2, 0}, {3, 9}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.checkdiv);
    A_checkdiv = static_cast<short>(c.checkdiv);
    AdividedByZero = 0;
    Arca.xr32[1] = 9;
    Arca.xr32[2] = 0;
    math32(word(3, 3, 1, 2));
    EXPECT_EQ(Arca.xr32[3], c.result);
    EXPECT_EQ(AdividedByZero, 1);
    // MathCnst 3: the register is the dividend; 4: the constant is.
    AdividedByZero = 0;
    Arca.xr32[4] = 9;
    mathCnst32(cword(3, 4, 0));
    EXPECT_EQ(Arca.xr32[4], c.result);
    EXPECT_EQ(AdividedByZero, 1);
    // The roles swap for operation 4: the register is now the zero divisor and the constant 9 the
    // dividend, so the same expected results apply.
    Arca.xr32[4] = 0;
    mathCnst32(cword(4, 4, 9));
    EXPECT_EQ(Arca.xr32[4], c.result);
  }
  // The ON SIZE ERROR forms only report through the condition.
  A_checkdiv = 1;
  // Registers 1 and 2 still hold 9 and 0 from the loop. Under mode 1 an ordinary division would
  // stop the run, so reaching the checks shows that operation 14 ignores the mode.
  AdividedByZero = 0;
  Arca.xr32[3] = 42;
  math32(word(14, 3, 1, 2));
  EXPECT_EQ(Arca.condition, 1);
  EXPECT_EQ(Arca.xr32[3], 42);
  EXPECT_EQ(AdividedByZero, 0);
}

TEST_F(IntReg, ZeroDivisorStopsTheRunUnderCheckDivOne) {
  cobexec::testing::TempDir dir;
  // The stop ends the process, so the division runs in a child. The child returns 99 if math32
  // comes back, which the check for status 255 would catch.
  const int status = cobexec::testing::in_child([&] {
    start_runtime(dir);
    A_checkdiv = 1;
    Arca.xr32[1] = 9;
    Arca.xr32[2] = 0;
    math32(word(3, 3, 1, 2));
    return 99;
  });
  EXPECT_EQ(status, 255);
  EXPECT_NE(errors(dir).find("Attempt to divide by zero"), std::string::npos);
}

TEST_F(IntReg, UndefinedOperationsAreInternalError292) {
  // The first two words are for the register form and the last two for the constant form.
  // Operation 14 is defined in the former but not in the latter.
  const int kWords[] = {word(5, 0, 0, 0), word(11, 0, 0, 0), cword(9, 0, 0), cword(14, 0, 0)};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    cobexec::testing::TempDir dir;
    const int status = cobexec::testing::in_child([&] {
      start_runtime(dir);
      if (i < 2) math32(kWords[i]);
      else mathCnst64(kWords[i]);
      return 99;
    });
    EXPECT_EQ(status, 255);
    EXPECT_NE(errors(dir).find("Internal error #292"), std::string::npos);
  }
}

// The record points into the vector's buffer, so the vector must outlive it and must not be
// resized while it is in use.
OperandRecord item(std::vector<unsigned char> &b, int type, int digits) {
  OperandRecord op{};
  op.address = b.data();
  op.size = static_cast<int64_t>(b.size());
  op.type = static_cast<uint8_t>(type);
  op.digits = static_cast<int16_t>(digits);
  return op;
}

TEST_F(IntReg, LoadsAndStores) {
  struct Case {
    const char *bytes;
    int type, digits;
    int64_t value;
  };
  const Case kCases[] = {
      {"0123", OP_NSU, 4, 123},
      {"042-", OP_NSS, 3, -42},
      {"\x01\x00", OP_NBS, 0, 256},
      {"\xFF\xFE", OP_NBS, 0, -2},
      {"\x12\x3D", OP_NPS, 3, -123},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.bytes);
    std::vector<unsigned char> b(c.bytes, c.bytes + std::strlen(c.bytes));
    // The string constructor above stops at the first zero byte, which would cut 01 00 down to one
    // byte; binary items therefore take exactly two bytes.
    if (c.type == OP_NBS) b.assign(c.bytes, c.bytes + 2);
    const OperandRecord op = item(b, c.type, c.digits);
    cobexec::intreg::load(0x13, &op, false);  // the register number's low four bits
    EXPECT_EQ(Arca.xr32[3], c.value);
    cobexec::intreg::load(7, &op, true);
    EXPECT_EQ(Axr64_get(7), c.value);
    // Storing the loaded value must reproduce the source bytes, including the trailing sign
    // character and the packed sign nibble.
    std::vector<unsigned char> out(b.size(), 0);
    const OperandRecord dest = item(out, c.type, c.digits);
    cobexec::intreg::store(&dest, 3, false);
    EXPECT_EQ(out, b);
    // Cleared so that the wide store is checked on its own and not against bytes left by the
    // narrow one.
    std::fill(out.begin(), out.end(), 0);
    cobexec::intreg::store(&dest, 7, true);
    EXPECT_EQ(out, b);
  }
  // A figurative constant loads 0; an alphanumeric item leaves the register.
  std::vector<unsigned char> z = {'0'};
  // The nonzero start value tells a loaded 0 apart from a register that was not written; it is set
  // again before the alphanumeric load.
  Arca.xr32[2] = 5;
  OperandRecord fig = item(z, OP_FIGURATIVE, 1);
  cobexec::intreg::load(2, &fig, false);
  EXPECT_EQ(Arca.xr32[2], 0);
  Arca.xr32[2] = 5;
  OperandRecord alpha = item(z, OP_ALPHANUM, 1);
  cobexec::intreg::load(2, &alpha, false);
  EXPECT_EQ(Arca.xr32[2], 5);
}

TEST_F(IntReg, NegativeIntoUnsignedItems) {
  std::vector<unsigned char> out(2, 0);
  const OperandRecord nsu = item(out, OP_NSU, 2);
  Arca.xr32[1] = -5;
  cobexec::intreg::store(&nsu, 1, false);
  EXPECT_EQ(std::string(out.begin(), out.end()), "05");
  // Marked unsigned: the bit pattern is stored (its low digits here).
  std::vector<unsigned char> bin(2, 0);
  const OperandRecord nbu = item(bin, OP_NBU, 0);
  // 0x81 selects register 1 with the unsigned mark: -5 is 0xFFFFFFFB, whose low two bytes are FF
  // FB. Without the mark the magnitude 5 is stored.
  cobexec::intreg::store(&nbu, 0x81, false);
  EXPECT_EQ(bin, (std::vector<unsigned char>{0xFF, 0xFB}));
  cobexec::intreg::store(&nbu, 0x01, false);
  EXPECT_EQ(bin, (std::vector<unsigned char>{0x00, 0x05}));
}

}  // namespace
