// The arithmetic and integer register instructions run by the instruction
// loop on assembled programs.
#include <gtest/gtest.h>

#include "runtime/interp/intreg.h"

#include <cstring>
#include <string>

#include "cobexec/interp.h"
#include "runtime/convert/arith.h"
#include "runtime/convert/arithtesting.h"
#include "runtime/internal/edit.h"
#include "runtime/internal/interp.h"
#include "runtime/interp/interptesting.h"
#include "runtime/internal/loadop.h"
#include "runtime/internal/loadtesting.h"
#include "runtime/internal/services.h"
#include "runtime/interp/arithops.h"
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
  Axr64_set(1, -1);
  Axr64_set(2, 0);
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

// Loaded programs whose instructions name StdDescriptor entries:
// 1 X "001" (unsigned display), 2 Y "0999", 3 NUM "12", 4 BIN binary 100,
// 5 HALF "15" with one decimal place, 6 OUT "00000".
// A whole program source, assembled, loaded and made the running program.
struct LoadedSource {
  cobexec::testing::ObjectFiles files;
  cobexec::testing::Loaded l;
  explicit LoadedSource(const std::string &source) {
    l = cobexec::testing::load_path(files.write("t.obj", cobexec::testing::assemble(source)));
    if (l.result != 1) return;
    Aset_pgm(l.rec);
    init_convert();
  }
  std::string data(int offset, int n) const {
    return std::string(reinterpret_cast<char *>(l.rec->dseg[0] + offset), static_cast<size_t>(n));
  }
};

std::string arith_program(const std::string &code) {
  return "        .program ARITH\n        .version 73\n        .data\n"
         "X:      .value \"001\"\nY:      .value \"0999\"\nNUM:    .value \"12\"\n"
         "BIN:    .value x\"00000064\"\nHALF:   .value \"15\"\nOUT:    .value \"00000\"\n"
         "        .code\n" + code + "        .byte 226\n"
         "        .std 0, X, 3, 16, 3, 0\n        .std 0, Y, 4, 16, 4, 0\n"
         "        .std 0, NUM, 2, 16, 2, 0\n        .std 0, BIN, 4, 30, 10, 0\n"
         "        .std 0, HALF, 2, 16, 2, -1\n        .std 0, OUT, 5, 16, 5, 0\n        .end\n";
}
struct Loaded : LoadedSource {
  explicit Loaded(const std::string &code) : LoadedSource(arith_program(code)) {}
};
constexpr int kY = 3, kBin = 9, kOut = 15;

TEST(ArithLoop, AdditionsIntoItemsOfALoadedProgram) {
  struct Case {
    std::string code;
    int offset, size;
    std::string after;
  };
  const Case kCases[] = {
      {"AddUnsUnsI 1, 2", kY, 4, "1000"},
      {"AddUnsUnsI 1, 2\n        AddUnsUnsI 2, 2", kY, 4, "2000"},
      // 1.5 into a binary item of scale 0 adds 1.
      {"AddBin32I 5, 4", kBin, 4, std::string("\x00\x00\x00\x65", 4)},
      {"AddBin64I 3, 4", kBin, 4, std::string("\x00\x00\x00\x70", 4)},
      // Through the registers: 12 × 3 into OUT.
      {"Ld32I 3, 1\n        MathCnst32 " + std::to_string(cword(2, 1, 3)) + "\n        St32I 6, 1",
       kOut, 5, "00036"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.code);
    Loaded p("        " + c.code + "\n");
    ASSERT_EQ(p.l.result, 1) << p.l.error;
    Aset_pgm(p.l.rec);
    run_pgm(1);
    EXPECT_EQ(p.data(c.offset, c.size), c.after);
  }
}

TEST(ArithLoop, ArithmeticInstructionsIntoTheAccumulator) {
  struct Case {
    const char *code;
    OperandRecord b;
    const char *result;
  };
  using cobexec::arith::testing::bin;
  using cobexec::arith::testing::dec;
  const Case kCases[] = {
      {"AddAB 1", bin(999999999), "1000000000"},
      {"AddAB 4", dec("0.5"), "100.5"},
      {"SubAB 3", dec("2"), "-10"},
      {"MultAB 5", dec("3"), "4.5"},
      {"DivideAB 2, 4", dec("7.5"), "0.0"},  // 7.5 / 999 to 2 places: zero
      {"DivideAB 5, 4", dec("7.5"), "5"},     // 7.5 / 1.5
      {"Round 1", dec("1.25"), "1.35"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.code);
    Loaded p("        " + std::string(c.code) + "\n");
    ASSERT_EQ(p.l.result, 1) << p.l.error;
    Aset_pgm(p.l.rec);
    init_convert();
    // A value left inside opA by earlier work is not taken for the item.
    opA = bin(77);
    opB = c.b;
    run_pgm(1);
    EXPECT_EQ(cobexec::arith::testing::text(opB), c.result);
  }
}

// ADD X TO Y ON SIZE ERROR as the compiler writes it: load Y, add X, store
// Y with the size check, and the conditional jump past the error branch.
TEST(ArithLoop, AddOnSizeErrorThroughAssembledCode) {
  struct Case {
    const char *x, *y;
    const char *y_after;
    char flag;  // 'k' no size error, 'e' the ON SIZE ERROR branch
  };
  const Case kCases[] = {
      {"001", "998", "999", 'k'},
      {"005", "998", "998", 'e'},  // 1003 does not fit: Y is left as it was
      {"000", "999", "999", 'k'},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.x) + " + " + c.y);
    const std::string source =
        std::string("        .program ADDSIZE\n        .version 73\n        .data\n") +
        "X:      .value \"" + c.x + "\"\nY:      .value \"" + c.y + "\"\nFLAG:   .value \"-\"\n" +
        "        .desc\nDY:     .descriptor type=16, size=3, at=Y, digits=3\n"
        "        .code\n"
        "        LdBNum DY\n        AddAB 1\n        StNumSizBA 2\n        JmpNC OK\n"
        "        Fill1 FLAG, 'e'\n        .byte 226\n"
        "OK:     Fill1 FLAG, 'k'\n        .byte 226\n"
        "        .std 0, X, 3, 16, 3, 0\n        .std 0, Y, 3, 16, 3, 0\n        .end\n";
    LoadedSource p(source);
    ASSERT_EQ(p.l.result, 1) << p.l.error;
    Arca.condition = 1;  // a stale condition must not lead to the error branch
    run_pgm(1);
    EXPECT_EQ(p.data(3, 3), c.y_after);
    EXPECT_EQ(p.data(6, 1)[0], c.flag);
  }
}

// ADD X TO R1 R2 ON SIZE ERROR: cond2 cleared (SetNC2), each receiver
// loaded, added to and stored with the size check, then cond2 made the
// condition (LdCC2) for the jump. A size error of any receiver, the first
// too, leads to the error branch though a later store fits; the receiver
// in error keeps its value.
TEST(ArithLoop, SizeErrorOfAnyReceiverOfTheStatement) {
  struct Case {
    const char *r1, *r2;  // 9(3) and 9(3)V99
    const char *r1_after, *r2_after;
    char flag;  // 'k' no size error, 'e' the ON SIZE ERROR branch
  };
  const Case kCases[] = {
      {"100", "10000", "700", "70000", 'k'},
      {"500", "10000", "500", "70000", 'e'},  // the first receiver in error, the second fits
      {"100", "50000", "700", "50000", 'e'},  // the second in error
      {"500", "50000", "500", "50000", 'e'},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.r1) + " " + c.r2);
    const std::string source =
        std::string("        .program ADDTWO\n        .version 73\n        .data\n") +
        "X:      .value \"600\"\nR1:     .value \"" + c.r1 + "\"\nR2:     .value \"" + c.r2 +
        "\"\nFLAG:   .value \"-\"\n" +
        "        .desc\nD1:     .descriptor type=16, size=3, at=R1, digits=3\n"
        "D2:     .descriptor type=16, size=5, at=R2, digits=5, scale=-2\n"
        "        .code\n"
        "        Ext 24\n"
        "        LdBNum D1\n        AddAB 1\n        StNumSizBA 2\n"
        "        LdBNum D2\n        AddAB 1\n        StNumSizBA 3\n"
        "        Ext 25\n        JmpNC OK\n"
        "        Fill1 FLAG, 'e'\n        .byte 226\n"
        "OK:     Fill1 FLAG, 'k'\n        .byte 226\n"
        "        .std 0, X, 3, 16, 3, 0\n        .std 0, R1, 3, 16, 3, 0\n"
        "        .std 0, R2, 5, 16, 5, -2\n        .end\n";
    LoadedSource p(source);
    ASSERT_EQ(p.l.result, 1) << p.l.error;
    cond2 = 1;  // a stale word is cleared by the statement itself
    run_pgm(1);
    EXPECT_EQ(p.data(3, 3), c.r1_after);
    EXPECT_EQ(p.data(6, 5), c.r2_after);
    EXPECT_EQ(p.data(11, 1)[0], c.flag);
  }
}

// The numeric loads, stores and moves as the loop dispatches them: MOVE X TO
// Y through the accumulator (LdBNumI, StNumBA) and directly (MovNum), into
// an item with one decimal place and into one too small for the value.
TEST(ArithLoop, NumericMovesThroughAssembledCode) {
  struct Case {
    const char *code;
    const char *y_after;
  };
  const Case kCases[] = {
      {"LdBNumI 1\n        StNumBA 2", "0125"},
      {"MovNum DX, DY", "0125"},
      {"MovNum DX, DZ", "25"},   // 12.5 into 9V9: the high-order digit is cut off
      {"LdBNumI 1\n        StNumBA 3", "25"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.code);
    const std::string source =
        std::string("        .program MOVES\n        .version 73\n        .data\n") +
        "X:      .value \"125\"\nY:      .value \"0000\"\nZ:      .value \"00\"\n" +
        "        .desc\nDX:     .descriptor type=16, size=3, at=X, digits=3, scale=-1\n"
        "DY:     .descriptor type=16, size=4, at=Y, digits=4, scale=-1\n"
        "DZ:     .descriptor type=16, size=2, at=Z, digits=2, scale=-1\n"
        "        .code\n        " + c.code + "\n        .byte 226\n"
        "        .std 0, X, 3, 16, 3, -1\n        .std 0, Y, 4, 16, 4, -1\n"
        "        .std 0, Z, 2, 16, 2, -1\n        .end\n";
    LoadedSource p(source);
    ASSERT_EQ(p.l.result, 1) << p.l.error;
    run_pgm(1);
    const std::string y = p.data(3, 4), z = p.data(7, 2);
    EXPECT_EQ(std::strlen(c.y_after) == 4 ? y : z, c.y_after);
  }
}

// Objects before version 32 name the receiving item of ROUNDED.
TEST(ArithLoop, RoundNamesTheReceiverInOldObjects) {
  struct Case {
    int version;
    const char *descriptor;
    const char *result;
  };
  const Case kCases[] = {
      {31, ".descriptor type=16, size=3, at=0, digits=3, scale=-1", "1.35"},
      {31, ".descriptor type=27, size=8, at=0", "1.25"},  // a floating receiver: nothing
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.descriptor);
    // Assembled as a current object, then run as an older one.
    AsmProgram p(std::string("        .program T\n        .version 73"
                             "\n        .data\nX:      .space 8\n        .desc\nD:      ") +
                 c.descriptor +
                 "\n        .code\n        LdRegADirect D\n        .byte 226\n");
    ASSERT_TRUE(p.ok) << p.error;
    p.pg.version = c.version;
    p.make_current();
    init_convert();
    const int word = p.code()[1] << 8 | p.code()[2];
    opB = cobexec::arith::testing::dec("1.25");
    cobexec::ops::Round(word);
    EXPECT_EQ(cobexec::arith::testing::text(opB), c.result);
  }
  // From version 32 on the operand is the number of places.
  AsmProgram p(program("X: .space 4\n", "        NOP\n"));
  ASSERT_TRUE(p.ok) << p.error;
  p.make_current();
  opB = cobexec::arith::testing::dec("1.25");
  cobexec::ops::Round(1);
  EXPECT_EQ(cobexec::arith::testing::text(opB), "1.35");
}

}  // namespace

namespace {

// The loads of StdDescriptor values and work registers that native code and
// the register instructions share.
TEST(ArithLoop, StdValuesAndRegistersIntoTheAccumulator) {
  Loaded p("        NOP\n");
  ASSERT_EQ(p.l.result, 1) << p.l.error;
  Aset_pgm(p.l.rec);
  init_convert();
  // The registers are process-wide: the index left at 7 below would move
  // the next test's first operand.
  struct ArcaGuard {
    RegisterArea saved = Arca;
    ~ArcaGuard() { Arca = saved; }
  } guard;
  Arca = RegisterArea{};
  Arca.index = 7;  // Arca's own one-shot offset is not taken, nor changed
  EXPECT_EQ(AloadStd32(2, 0), 999);
  EXPECT_EQ(AloadStd32(4, 0), 100);
  EXPECT_EQ(AloadStd32(2, 1), 9991);  // one byte on: "999" and NUM's "1"
  EXPECT_EQ(AloadStd32(99, 0), 0);
  EXPECT_EQ(Arca.index, 7);

  Arca.xr32[2] = 1234;
  AloadB32(2, -2, 0);
  EXPECT_EQ(cobexec::arith::testing::text(opB), "12.34");
  EXPECT_EQ(Arca.xr32[2], 1234);
  Axr64_set(3, -5);
  AloadB64(3, 0, 0);
  EXPECT_EQ(cobexec::arith::testing::text(opB), "-5");
  EXPECT_EQ(Axr64_get(3), 0);  // the 64-bit form consumes its register
}

}  // namespace

namespace {

// The arithmetic Ext sub-operations as the loop dispatches them.
TEST(ArithLoop, ArithmeticSubOperationsOfExt) {
  struct Case {
    const char *code;
    int offset, size;
    std::string after;
  };
  const Case kCases[] = {
      {"Ext 7\n        StNumBA 6", kOut, 5, "00001"},                       // LdBOne
      {"LdBNumI 2\n        Ext 11\n        StNumBA 6", kOut, 5, "00000"},  // LdBZero
      {"Ext 7\n        Ext 27\n        Ext 27\n        StNumBA 6", kOut, 5, "00003"},  // IncB
      {"LdBNumI 2\n        Ext 28\n        StNumBA 6", kOut, 5, "00998"},  // DecB
      {"Ext 7\n        Ext 26\n        Ext 27\n        Ext 27\n        StNumBA 6", kOut, 5,
       "00001"},                                                          // NegB: -1 + 2
      {"Ext 2, 0, 3, 4", kY, 4, "1000"},                                  // IncDecDirect
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.code);
    Loaded p("        " + std::string(c.code) + "\n");
    ASSERT_EQ(p.l.result, 1) << p.l.error;
    Aset_pgm(p.l.rec);
    init_convert();
    run_pgm(1);
    EXPECT_EQ(p.data(c.offset, c.size), c.after);
  }
  // SetC and SetNC set the condition the conditional jumps test.
  for (int set : {1, 0}) {
    Loaded p(set ? "        Ext 14\n" : "        Ext 14\n        Ext 15\n");
    ASSERT_EQ(p.l.result, 1) << p.l.error;
    Aset_pgm(p.l.rec);
    run_pgm(1);
    EXPECT_EQ(Arca.condition, set);
  }
}

}  // namespace

namespace {

// The power sub-operations and the Ext2 divide-by-zero check.
TEST(ArithLoop, PowerSubOperationsAndTheDivideCheck) {
  {
    // DoPower: opB ** regA; 12 ** 3.
    Loaded p("        LdBNumI 3\n        Ext 81\n        StNumBA 6\n");
    ASSERT_EQ(p.l.result, 1) << p.l.error;
    Aset_pgm(p.l.rec);
    init_convert();
    Arca = RegisterArea{};
    Arca.regA = 3;
    run_pgm(1);
    EXPECT_EQ(p.data(kOut, 5), "01728");
  }
  {
    // ExpAB d: opB ** the value of descriptor d; 12 ** 2 (d names "2"),
    // then NoSizeError with no DIVIDE by zero behind it changes nothing.
    const std::string source =
        "        .program POW\n        .version 73\n        .data\n"
        "NUM:    .value \"12\"\nTWO:    .value \"2\"\nOUT:    .value \"00000\"\n"
        "        .desc\n        .word 0\nD-TWO:  .descriptor type=16, size=1, at=TWO, digits=1\n"
        "        .code\n        LdBNumI 1\n        Ext 0x80 | 62, hi(D-TWO), lo(D-TWO)\n"
        "        Ext2 83, 0\n        StNumBA 2\n        .byte 226\n"
        "        .std 0, NUM, 2, 16, 2, 0\n        .std 0, OUT, 5, 16, 5, 0\n        .end\n";
    LoadedSource p(source);
    ASSERT_EQ(p.l.result, 1) << p.l.error;
    run_pgm(1);
    EXPECT_EQ(p.data(3, 5), "00144");
  }
}

// COMPUTE R = B ** E into 9(3)V99 (truncating): a fractional power whose
// exact value fits the receiver is stored exactly; one that has none keeps
// the series' digits.
TEST(ArithLoop, FractionalPowersWithExactValuesAreExact) {
  struct Case {
    const char *base;      // 9(3)
    const char *exponent;  // S9V99, trailing separate sign
    const char *out;
  };
  const Case kCases[] = {
      {"016", "050+", "00400"}, {"009", "050+", "00300"}, {"004", "150+", "00800"},
      {"100", "050-", "00010"}, {"002", "050+", "00141"}, {"010", "150+", "03162"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.base) + " ** " + c.exponent);
    const std::string source =
        std::string("        .program POWX\n        .version 73\n        .data\n") +
        "B:      .value \"" + c.base + "\"\nE:      .value \"" + c.exponent +
        "\"\nOUT:    .value \"00000\"\n"
        "        .desc\n        .word 0\nD-E:    .descriptor type=18, size=4, at=E, digits=3, scale=-2\n"
        "        .code\n        LdBNumI 1\n        Ext 0x80 | 62, hi(D-E), lo(D-E)\n"
        "        StNumBA 2\n        .byte 226\n"
        "        .std 0, B, 3, 16, 3, 0\n        .std 0, OUT, 5, 16, 5, -2\n        .end\n";
    LoadedSource p(source);
    ASSERT_EQ(p.l.result, 1) << p.l.error;
    run_pgm(1);
    EXPECT_EQ(p.data(7, 5), c.out);
  }
}

}  // namespace

namespace {

// IF X > Y, = and < as the compiler writes them: load X, compare it with the
// decoded Y as numbers, and the conditional jump.
TEST(ArithLoop, NumericComparesThroughAssembledCode) {
  struct Case {
    const char *x, *y, *compare;
    char flag;  // 't' the condition held
  };
  const Case kCases[] = {
      {"100", "099", "CmpNumBGtA", 't'}, {"099", "100", "CmpNumBGtA", 'f'},
      {"050", "050", "CmpNumBEqA", 't'}, {"050", "051", "CmpNumBEqA", 'f'},
      {"007", "070", "CmpNumBLtA", 't'}, {"700", "070", "CmpNumBLtA", 'f'},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.x) + " " + c.compare + " " + c.y);
    const std::string source =
        std::string("        .program CMPNUM\n        .version 73\n        .data\n") +
        "X:      .value \"" + c.x + "\"\nY:      .value \"" + c.y + "\"\nFLAG:   .value \"-\"\n" +
        "        .desc\n        .word 0\nDX:     .descriptor type=16, size=3, at=X, digits=3\n"
        "DY:     .descriptor type=16, size=3, at=Y, digits=3\n"
        "        .code\n        LdBNum DX\n        " + c.compare + " DY\n        JmpNC NO\n"
        "        Fill1 FLAG, 't'\n        .byte 226\nNO:     Fill1 FLAG, 'f'\n        .byte 226\n        .end\n";
    LoadedSource p(source);
    ASSERT_EQ(p.l.result, 1) << p.l.error;
    run_pgm(1);
    EXPECT_EQ(p.data(6, 1)[0], c.flag);
  }
}

}  // namespace
