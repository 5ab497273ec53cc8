// The arithmetic and integer register instructions run by the instruction
// loop on assembled programs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cobexec/interp.h"
#include "runtime/convert/arith.h"
#include "runtime/convert/arithtesting.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/interptesting.h"
#include "runtime/internal/rtvars.h"

namespace {

using cobexec::testing::AsmProgram;

std::string program(const std::string &data, const std::string &code) {
  return "        .program T\n        .version 73\n        .data\n" + data + "        .code\n" +
         code + "        .byte 226\n";
}

int word(int op, int d, int s1, int s2) { return op | d << 4 | s1 << 8 | s2 << 12; }
int cword(int op, int r, int c) { return op | r << 4 | (c & 0xFF) << 8; }

TEST(ArithLoop, RegisterInstructionsChain) {
  // r1 := 5; r1 := r1 × -3; r2 := r1 + r1; r3 := 100 ÷ r2 (the constant the
  // dividend); r4 := r2 ÷ 10^1 rounded.
  const std::string code =
      "        MathCnst32 " + std::to_string(cword(0, 1, 5)) + "\n" +
      "        MathCnst32 " + std::to_string(cword(2, 1, -3)) + "\n" +
      "        Math32 " + std::to_string(word(0, 2, 1, 1)) + "\n" +
      "        Math32 " + std::to_string(word(0, 3, 2, 15)) + "\n" +
      "        MathCnst32 " + std::to_string(cword(4, 3, 100)) + "\n" +
      "        Math32 " + std::to_string(word(0, 4, 2, 15)) + "\n" +
      "        MathCnst32 " + std::to_string(cword(7, 4, 1)) + "\n" +
      "        Math64 " + std::to_string(word(6, 0, 1, 2)) + "\n";
  AsmProgram p(program("X: .space 4\n", code));
  ASSERT_TRUE(p.ok) << p.error;
  init_convert();
  Arca = RegisterArea{};
  Arca.xr64[1] = -1;
  Arca.xr64[2] = 0;
  EXPECT_EQ(p.run(), 1);
  EXPECT_EQ(Arca.xr32[1], -15);
  EXPECT_EQ(Arca.xr32[2], -30);
  EXPECT_EQ(Arca.xr32[3], -3);
  EXPECT_EQ(Arca.xr32[4], -3);
  EXPECT_EQ(Arca.condition, 1);  // -1 < 0 in the 64-bit registers
}

TEST(ArithLoop, InPlaceDecimalStepInstruction) {
  struct Case {
    int format;
    const char *before, *after;
  };
  const Case kCases[] = {
      {4, "0099", "0100"},
      {4 | 0x80, "0000", "000J"},
      {4 | 0x40, "012+", "013+"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.before);
    AsmProgram p(program("A: .space 8\n", "        IncDecI 1, " + std::to_string(c.format) +
                                              "\n        .indirect 0, A\n"));
    ASSERT_TRUE(p.ok) << p.error;
    memcpy(p.data(0), c.before, 4);
    Arca = RegisterArea{};
    EXPECT_EQ(p.run(), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(p.data(0)), 4), c.after);
  }
}

TEST(ArithLoop, ZeroDivisorInARegisterStopsTheRun) {
  cobexec::testing::TempDir dir;
  const int status = cobexec::testing::in_child([&] {
    cobexec::arith::testing::start_runtime(dir);
    A_checkdiv = 1;
    AsmProgram p(program("X: .space 4\n", "        MathCnst32 " + std::to_string(cword(3, 1, 0)) + "\n"));
    if (!p.ok) return 90;
    p.run();
    return 91;
  });
  EXPECT_EQ(status, 255);
  EXPECT_NE(cobexec::arith::testing::errors(dir).find("Attempt to divide by zero"),
            std::string::npos);
}

}  // namespace
