// Assembled programs with native float, EFP and 128-bit float items: their
// floating-point literal records at load time, and MOVE, ADD, MULTIPLY,
// DIVIDE, COMPUTE, ROUNDED and compares through the interpreter loop.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <string>

#include "cobexec/bigfloat.h"
#include "cobexec/interp.h"
#include "runtime/internal/interp.h"
#include "runtime/interp/interptesting.h"
#include "runtime/internal/loadtesting.h"
#include "runtime/internal/services.h"

namespace {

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
  double dbl(int offset) const {
    double d;
    std::memcpy(&d, l.rec->dseg[0] + offset, 8);
    return d;
  }
  float sgl(int offset) const {
    float f;
    std::memcpy(&f, l.rec->dseg[0] + offset, 4);
    return f;
  }
};

std::string source(const std::string &data, const std::string &desc, const std::string &code,
                   const std::string &stds = "") {
  return "        .program FLT\n        .version 73\n        .data\n" + data + "        .desc\n        .word 0\n" + desc +
         "        .code\n" + code + "        .byte 226\n" + stds + "        .end\n";
}

// The literal record sets the 8-byte item to 2.5 at load time; MOVE gives
// PIC 9(5)V99 the digits 0000250.
TEST(FloatLoop, LiteralRecordThenMove) {
  const char *kDirectives[] = {".float", ".float.block"};
  for (const char *directive : kDirectives) {
    SCOPED_TRACE(directive);
    LoadedSource p(source(std::string("F:      ") + directive + " 8, \"2.5\"\nOUT:    .value \"???????\"\n",
                          "DF:     .descriptor type=27, size=8, at=F\n"
                          "DO:     .descriptor type=16, size=7, at=OUT, digits=7, scale=-2\n",
                          "        MovNum DF, DO\n"));
    ASSERT_EQ(p.l.result, 1) << p.l.error;
    EXPECT_EQ(p.dbl(0), 2.5);
    run_pgm(1);
    EXPECT_EQ(p.data(8, 7), "0000250");
  }
}

// A literal beyond the item's range is reported and replaced by the bound;
// one that is no number fails the load as a damaged object.
TEST(FloatLoop, LiteralsOutOfRangeAndBad) {
  ::testing::internal::CaptureStderr();
  LoadedSource p(source("S:      .float 4, \"1e39\"\nT:      .float.block 4, \"1,5\"\n"
                        "D:      .float 8, \"-1e999\"\n",
                        "", ""));
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(p.l.result, 1) << p.l.error;
  EXPECT_EQ(p.sgl(0), FLT_MAX);
  EXPECT_EQ(p.sgl(4), 1.5f);
  EXPECT_EQ(p.dbl(8), -DBL_MAX);
  EXPECT_NE(err.find("Floating point literal out of range: 1e39"), std::string::npos);
  EXPECT_NE(err.find("Floating point literal out of range: -1e999"), std::string::npos);
  LoadedSource bad(source("S:      .float 8, \"abc\"\n", "", ""));
  EXPECT_NE(bad.l.result, 1);
  EXPECT_EQ(bad.l.error, 3);  // "Corrupted program"
}

// ADD X TO Y ON SIZE ERROR with float items: a sum beyond the largest
// double takes the error branch and leaves Y as it was.
TEST(FloatLoop, AddOnSizeError) {
  struct Case {
    const char *x, *y;
    double y_after;
    char flag;
  };
  const Case kCases[] = {
      {"1.5", "2.25", 3.75, 'k'},
      {"1e308", "1.7e308", 1.7e308, 'e'},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.x);
    LoadedSource p(source(std::string("X:      .float 8, \"") + c.x + "\"\nY:      .float 8, \"" + c.y +
                              "\"\nFLAG:   .value \"-\"\n",
                          "DY:     .descriptor type=27, size=8, at=Y\n",
                          "        LdBNum DY\n        AddAB 1\n        StNumSizBA 2\n        JmpNC OK\n"
                          "        Fill1 FLAG, 'e'\n        .byte 226\nOK:     Fill1 FLAG, 'k'\n",
                          "        .std 0, X, 8, 27, 0, 0\n        .std 0, Y, 8, 27, 0, 0\n"));
    ASSERT_EQ(p.l.result, 1) << p.l.error;
    run_pgm(1);
    EXPECT_EQ(p.dbl(8), c.y_after);
    EXPECT_EQ(p.data(16, 1)[0], c.flag);
  }
}

// MULTIPLY ... ON SIZE ERROR into EFP and NBFP items: a product beyond the
// item's range takes the error branch and leaves the item as it was.
TEST(FloatLoop, SizeErrorsOfTheFloatingKinds) {
  struct Case {
    const char *name, *x, *y, *type, *desc;
    int size;
    char flag;
  };
  const Case kCases[] = {
      {"EFP exponent beyond 99", ".value \"+9.000E+90\"", ".value \"+1.000E+10\"", "39",
       "size=10, at=Y, digits=100, scale=-3", 10, 'e'},
      {"EFP within the range", ".value \"+9.000E+40\"", ".value \"+1.000E+10\"", "39",
       "size=10, at=Y, digits=100, scale=-3", 10, 'k'},
      {"NBFP overflow", ".value x\"00700000000000000000000000000000\"",
       ".value x\"00700000000000000000000000000000\"", "40", "size=16, at=Y", 16, 'e'},
      {"NBFP within the range", ".value x\"00700000000000000000000000000000\"",
       ".value x\"00400000000000000000000000000000\"", "40", "size=16, at=Y", 16, 'k'},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string std_entries = std::string("        .std 0, X, ") + std::to_string(c.size) + ", " + c.type +
                                    (std::string(c.type) == "39" ? ", 100, -3\n" : ", 0, 0\n") +
                                    "        .std 0, Y, " + std::to_string(c.size) + ", " + c.type +
                                    (std::string(c.type) == "39" ? ", 100, -3\n" : ", 0, 0\n");
    LoadedSource p(source(std::string("X:      ") + c.x + "\nY:      " + c.y + "\nFLAG:   .value \"-\"\n",
                          std::string("DY:     .descriptor type=") + c.type + ", " + c.desc + "\n",
                          "        LdBNum DY\n        MultAB 1\n        StNumSizBA 2\n        JmpNC OK\n"
                          "        Fill1 FLAG, 'e'\n        .byte 226\nOK:     Fill1 FLAG, 'k'\n",
                          std_entries));
    ASSERT_EQ(p.l.result, 1) << p.l.error;
    const std::string before = p.data(c.size, c.size);
    run_pgm(1);
    EXPECT_EQ(p.data(2 * c.size, 1)[0], c.flag);
    if (c.flag == 'e') {
      EXPECT_EQ(p.data(c.size, c.size), before);
    } else {
      EXPECT_NE(p.data(c.size, c.size), before);
    }
  }
}

// The floating kinds with decimal partners through the arithmetic
// instructions, each result stored into a display item.
TEST(FloatLoop, ArithmeticAcrossTheKinds) {
  // E: EFP +1.235E+02 (4 digits, point after the first); Q: NBFP 2.5;
  // F: float 1.256; HALF: 1.5 (display, one decimal); TWO: 2; OUT: 9(4)V99.
  const std::string data =
      "E:      .value \"+1.235E+02\"\nQ:      .value x\"00400040000000000000000000000000\"\n"
      "F:      .float 8, \"1.256\"\nHALF:   .value \"15\"\nTWO:    .value \"2\"\n"
      "OUT:    .value \"??????\"\n";
  const std::string desc =
      "DE:     .descriptor type=39, size=10, at=E, digits=100, scale=-3\n"
      "DQ:     .descriptor type=40, size=16, at=Q\n"
      "DF:     .descriptor type=27, size=8, at=F\n"
      "DTWO:   .descriptor type=16, size=1, at=TWO, digits=1\n";
  const std::string stds =
      "        .std 0, HALF, 2, 16, 2, -1\n        .std 0, OUT, 6, 16, 6, -2\n"
      "        .std 0, TWO, 1, 16, 1, 0\n        .std 0, Q, 16, 40, 0, 0\n";
  struct Case {
    const char *name, *code, *out;
  };
  const Case kCases[] = {
      {"EFP x 1.5", "        LdBNum DE\n        MultAB 1\n        StNumBA 2\n", "018525"},
      {"NBFP / 2", "        LdBNum DQ\n        DivideAB 3, 0\n        StNumBA 2\n", "000125"},
      {"NBFP ** 2", "        LdBNum DQ\n        Ext 0x80 | 62, hi(DTWO), lo(DTWO)\n        StNumBA 2\n",
       "000625"},
      {"2 ** NBFP 2.5", "        LdBNum DTWO\n        Ext 0x80 | 62, hi(DQ), lo(DQ)\n        StNumBA 2\n",
       "000565"},
      {"float + NBFP", "        LdBNum DF\n        AddAB 4\n        StNumBA 2\n", "000375"},
      {"ROUNDED float", "        LdBNum DF\n        Round 2\n        StNumBA 2\n", "000126"},
      {"ROUNDED EFP", "        LdBNum DE\n        Round 0\n        StNumBA 2\n", "012400"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    LoadedSource p(source(data, desc, c.code, stds));
    ASSERT_EQ(p.l.result, 1) << p.l.error;
    run_pgm(1);
    EXPECT_EQ(p.data(37, 6), c.out);
  }
}

// IF with floating items against decimal items.
TEST(FloatLoop, Compares) {
  struct Case {
    const char *x_type, *x, *compare;
    char flag;
  };
  const Case kCases[] = {
      {"27", ".float 8, \"12.5\"", "CmpNumBGtA", 't'},
      {"27", ".float 8, \"12.5\"", "CmpNumBEqA", 'f'},
      {"39", ".value \"+1.200E+01\"", "CmpNumBEqA", 't'},
      {"39", ".value \"-1.200E+01\"", "CmpNumBLtA", 't'},
      {"40", ".value x\"00400040000000000000000000000000\"", "CmpNumBLtA", 't'},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.x) + " " + c.compare);
    const std::string x_desc = std::string(c.x_type) == "39"
                                   ? "size=10, at=X, digits=100, scale=-3"
                                   : (std::string(c.x_type) == "40" ? "size=16, at=X" : "size=8, at=X");
    LoadedSource p(source(std::string("X:      ") + c.x + "\nY:      .value \"012\"\nFLAG:   .value \"-\"\n",
                          "DX:     .descriptor type=" + std::string(c.x_type) + ", " + x_desc + "\n"
                          "DY:     .descriptor type=16, size=3, at=Y, digits=3\n",
                          std::string("        LdBNum DX\n        ") + c.compare +
                              " DY\n        JmpNC NO\n        Fill1 FLAG, 't'\n        .byte 226\n"
                              "NO:     Fill1 FLAG, 'f'\n"));
    ASSERT_EQ(p.l.result, 1) << p.l.error;
    run_pgm(1);
    const int flag_at = std::string(c.x_type) == "39" ? 13 : (std::string(c.x_type) == "40" ? 19 : 11);
    EXPECT_EQ(p.data(flag_at, 1)[0], c.flag);
  }
}

}  // namespace
