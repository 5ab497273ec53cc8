// The character instructions run by the loop on assembled programs: operand
// decoding, the routines behind them and the condition they leave.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/internal/interp.h"
#include "runtime/interp/interptesting.h"
#include "runtime/interp/strstmt.h"

namespace {

using cobexec::testing::AsmProgram;

std::string program(const std::string &data, const std::string &desc, const std::string &code) {
  return "        .program T\n        .version 73\n        .data\n" + data + "        .desc\n" + desc +
         "        .code\n" + code + "        .byte 226\n";
}

void literal(OperandRecord *op, const char *text) {
  std::memset(op, 0, sizeof *op);
  op->address = reinterpret_cast<unsigned char *>(const_cast<char *>(text));
  op->size = static_cast<int64_t>(std::strlen(text));
  op->type = OP_FIGURATIVE;
}

std::string text(AsmProgram &p, size_t at, size_t n) {
  return std::string(reinterpret_cast<char *>(p.data(at)), n);
}

TEST(CharacterInstructions, StBAMovesOpBIntoTheOperand) {
  AsmProgram p(program("X: .space 5\n", "DX: .descriptor type=10, size=5, at=X\n", "        StBA DX\n"));
  ASSERT_TRUE(p.ok) << p.error;
  static const char kAll[] = "AB";
  literal(&opB, kAll);
  // No reference modification left pending by an earlier run.
  Arca = RegisterArea{};
  Arca.elemsize = 1;
  EXPECT_EQ(p.run(), 1);
  EXPECT_EQ(text(p, 0, 5), "ABABA");
}

TEST(CharacterInstructions, CompareSetsTheConditionForTheJump) {
  // OUT gets "1" when the compare holds (JmpNC not taken), "2" always.
  struct Case {
    const char *compare;
    const char *b;
    const char *out;
  };
  const Case kCases[] = {
      {"CmpBEqA", "ABC  ", "12"}, {"CmpBEqA", "ABD", " 2"}, {"CmpBGtA", "ABD", "12"},
      {"CmpBLtA", "ABD", " 2"},   {"CmpBLtA", "AB", "12"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.compare) + " " + c.b);
    AsmProgram p(program("X: .space 3\nOUT: .space 2\n", "DX: .descriptor type=10, size=3, at=X\n",
                         std::string("        ") + c.compare +
                             " DX\n        JmpNC THERE\n        Fill1 OUT, '1'\nTHERE:  Fill1 OUT + 1, '2'\n"));
    ASSERT_TRUE(p.ok) << p.error;
    std::memcpy(p.data(0), "ABC", 3);
    std::memcpy(p.data(3), "  ", 2);
    static std::string b;
    b = c.b;
    std::memset(&opB, 0, sizeof opB);
    opB.address = reinterpret_cast<unsigned char *>(b.data());
    opB.size = static_cast<int64_t>(b.size());
    opB.type = OP_ALPHANUM;
    EXPECT_EQ(p.run(), 1);
    EXPECT_EQ(text(p, 3, 2), c.out);
  }
}

TEST(CharacterInstructions, StringStatementWithPointerStore) {
  // STRING S1 S2 DELIMITED BY SIZE INTO T (its target already in opB, as
  // LdB leaves it), then the pointer into P (a 2-digit display item); a
  // second STRING of the same senders overflows.
  AsmProgram p(program("T: .space 6\nS1: .space 3\nS2: .space 2\nP: .space 2\n",
                       "DS1: .descriptor type=10, size=3, at=S1\n"
                       "DS2: .descriptor type=10, size=2, at=S2\n"
                       "DP: .descriptor type=16, size=2, at=P, digits=2\n",
                       "        PrepString 0\n        StringSize DS1\n        StringSize DS2\n"
                       "        StPtrA DP\n"));
  ASSERT_TRUE(p.ok) << p.error;
  std::memcpy(p.data(0), "??????", 6);
  std::memcpy(p.data(6), "ABC", 3);
  std::memcpy(p.data(9), "de", 2);
  std::memset(&opB, 0, sizeof opB);
  opB.address = p.data(0);
  opB.size = 6;
  opB.type = OP_ALPHANUM;
  EXPECT_EQ(p.run(), 1);
  EXPECT_EQ(text(p, 0, 6), "ABCde?");
  EXPECT_EQ(text(p, 11, 2), "06");
  EXPECT_EQ(Arca.condition, 0);
  opB.address = p.data(0);
  opB.size = 4;
  opB.type = OP_ALPHANUM;
  EXPECT_EQ(p.run(), 1);
  EXPECT_EQ(text(p, 0, 6), "ABCde?");
  EXPECT_EQ(Arca.condition, 1);
  EXPECT_EQ(text(p, 11, 2), "05");
}

}  // namespace
