// The older loop on assembled programs before start-up (reports return, so
// the instruction after a report shows what it did): the long addresses of
// MovFillLong and CmpLong with an unpassed or a short USING parameter, and
// the tests of opB's inline binary value.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "cobexec/interp.h"
#include "cobexec/runtime.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/interpslow.h"
#include "runtime/interp/interptesting.h"
#include "runtime/internal/neighbours.h"
#include "runtime/internal/program.h"
#include "runtime/internal/thread.h"
#include "runtime/interp/oldformat.h"
#include "runtime/internal/rtvars.h"
#include "runtime/internal/stoptesting.h"
#include "runtime/internal/testing.h"

namespace {

using cobexec::testing::AsmProgram;
using cobexec::testing::in_child;
using cobexec::testing::read_file;
using cobexec::testing::TempDir;

// Starts the runtime with its error output in dir/err.txt.
void start_runtime(const TempDir &dir) {
  cobexec::testing::quiet_environment();
  static std::vector<std::string> keep;
  static std::vector<char *> argv;
  keep = {"prog", "-e", dir.path() + "/err.txt"};
  argv.clear();
  for (std::string &w : keep) argv.push_back(w.data());
  argv.push_back(nullptr);
  cobexec::testing::start_fresh(static_cast<int>(keep.size()), argv.data());
}

// Data: RC (2 bytes), DST at 2 (4 bytes "...."), SRC at 6 ("wxyz"). The code
// ends with opcode 127, whose report returns before start-up: the loop
// gives 1.
std::string program(const std::string &code) {
  return "        .program OLD\n        .version 49\n        .data\nRC:     .value x\"0000\"\n"
         "DST:    .value \"....\"\nSRC:    .value \"wxyz\"\n        .code\n" +
         code + "        .byte 0x7F, 0\n";
}

// The USING parameter stand-in: parameter 0 is `passed` bytes at `address`
// (null: not passed).
unsigned char *g_param_address = nullptr;
int64_t g_param_size = 0;
int one_param(int ordinal, unsigned char **address, int64_t *size) {
  if (ordinal != 0) return 0;
  *address = g_param_address;
  *size = g_param_size;
  return 1;
}

std::string dst(AsmProgram &p) { return std::string(reinterpret_cast<char *>(p.data(2)), 4); }

// A parameter that was not passed: the report returns (as while a stop is
// under way) and the instruction forms no address, so nothing is written.
TEST(OldLongAddress, AnUnpassedParameterFormsNoAddress) {
  struct Case {
    const char *what;
    const char *code;
    bool passed;
    const char *want;
  };
  const Case kCases[] = {
      {"source not passed", "        MovFillLong 0x80, 0, 0, DST, 2, 1\n", false, "...."},
      {"destination not passed", "        MovFillLong 0, SRC, 0x80, 0, 2, 1\n", false, "...."},
      {"passed", "        MovFillLong 0x80, 1, 0, DST, 2, 1\n", true, "bc ."},
      {"data segment to data segment", "        MovFillLong 0, SRC, 0, DST, 3, 0\n", false, "wxy."},
  };
  unsigned char passed[4] = {'a', 'b', 'c', 'd'};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    AsmProgram p(program(c.code));
    ASSERT_TRUE(p.ok) << p.error;
    memcpy(p.data(2), "....wxyz", 8);  // the loader's VALUE records
    p.pg.param = one_param;
    g_param_address = c.passed ? passed : nullptr;
    g_param_size = 4;
    Arca = RegisterArea{};
    p.make_current();
    EXPECT_EQ(Aexec_old_pcode(), 1);
    EXPECT_EQ(dst(p), c.want);
    EXPECT_EQ(Arca.index, 0);
    EXPECT_EQ(Arca.index2, 0);
  }
}

// CmpLong whose operand cannot be addressed stores no condition: the
// condition set before stays.
TEST(OldLongAddress, CmpLongOfAnUnpassedParameterLeavesTheCondition) {
  AsmProgram p(program("        CmpLong 2, 0x80, 0, 0, SRC\n"));
  ASSERT_TRUE(p.ok) << p.error;
  p.pg.param = one_param;
  g_param_address = nullptr;
  Arca = RegisterArea{};
  Arca.condition = 7;
  p.make_current();
  EXPECT_EQ(Aexec_old_pcode(), 1);
  EXPECT_EQ(Arca.condition, 7);
}

// offset + size is counted in 64 bits: an index near 2^32 cannot wrap
// round to a small end that fits the 4 bytes passed.
TEST(OldLongAddress, TheLinkageCheckCountsInSixtyFourBits) {
  TempDir dir;
  const int status = in_child([&] {
    start_runtime(dir);
    AsmProgram p(program("        MovFillLong 0x80, 0, 0, DST, 2, 0\n"));
    if (!p.ok) return 90;
    static unsigned char passed[4] = {'a', 'b', 'c', 'd'};
    p.pg.param = one_param;
    g_param_address = passed;
    g_param_size = 4;
    A_check_using = 1;
    Arca = RegisterArea{};
    Arca.index = 0xFFFFFFFFLL;  // offset 2^32 - 1: + 2 wraps to 1 in 32 bits
    p.make_current();
    Aexec_old_pcode();
    return 91;
  });
  EXPECT_EQ(status, 255);
  EXPECT_NE(read_file(dir.path() + "/err.txt").find("Passed USING item (#1) smaller than corresponding LINKAGE item"),
            std::string::npos);
}

// opB's inline 16-bit value against n, signed.
TEST(OldTests, TstBinBComparesOpBsInlineValue) {
  struct Case {
    const char *code;
    int64_t b;
    int want;
  };
  const Case kCases[] = {
      {"TstBinBEq 5", 5, 1},       {"TstBinBEq 5", 4, 0},      {"TstBinBGt 5", 6, 1},
      {"TstBinBGt 5", 5, 0},       {"TstBinBLt 5", 4, 1},      {"TstBinBLt 0xFFFF", -2, 1},
      {"TstBinBGt 0xFFFF", 0, 1},  {"TstBinBEq 0xFFFF", -1, 1}, {"TstBinBLt 0", 0x10000, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(std::string(c.code) + " with " + std::to_string(c.b));
    AsmProgram p(program(std::string("        ") + c.code + "\n"));
    ASSERT_TRUE(p.ok) << p.error;
    Arca = RegisterArea{};
    opB = OperandRecord{};
    opB.value64 = c.b;
    p.make_current();
    EXPECT_EQ(Aexec_old_pcode(), 1);
    EXPECT_EQ(Arca.condition, c.want);
  }
}

// The arithmetic of the earliest versions. Data: A "00042" at 0, B "00004"
// at 5, R (binary, one decimal place) at 10; the code is written as bytes so
// that the object's version can be set below what the assembler writes.
class OldVersions : public ::testing::Test {
 protected:
  void SetUp() override { init_convert(); }
  static std::string source(const std::string &code) {
    return "        .program OLD\n        .version 49\n        .data\nA:      .space 5\nB:      .space 5\n"
           "R:      .space 2\n        .desc\n        .word 0\n"
           "D-A:    .descriptor type=16, size=5, at=A, digits=5\n"
           "D-B:    .descriptor type=16, size=5, at=B, digits=5\n"
           "D-R:    .descriptor type=21, size=2, at=R, digits=4, scale=-1\n"
           "        .code\n" + code + "        .byte 0x7F, 0\n";
  }
  int run(AsmProgram &p, int version) {
    memcpy(p.data(), "0004200004", 10);
    p.pg.version = version;
    Arca = RegisterArea{};
    p.make_current();
    return Aexec_old_pcode();
  }
  static int r(AsmProgram &p) { return p.data(10)[0] << 8 | p.data(10)[1]; }
};

// Before version 20 DivideAB has no mode byte: the quotient keeps half the
// work length in decimal places. LdBNum A (42), DivideAB B, MovNumBA R.
TEST_F(OldVersions, DivideABBeforeVersionTwentyHasNoModeByte) {
  AsmProgram p(source("        .byte 0x2A, 1, 0x14, 4, 0x54, 7\n"));
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(run(p, 19), 1);
  EXPECT_EQ(r(p), 105);  // 10.5: the next byte, 0x54 (MovNumBA), is no mode byte
}

// Version 5 adds by add_and_store, the later ones in place by
// add_decimal_direct: both leave 42 + 4 in B.
TEST_F(OldVersions, AddDecDirectOfVersionFiveAndLater) {
  for (int version : {5, 6, 49}) {
    SCOPED_TRACE(version);
    AsmProgram p(source("        .byte 0x2A, 1, 0x23, 4\n"));
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(run(p, version), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(p.data(5)), 5), "00046");
  }
}

// Under the debugger the older Perform raises the PERFORM depth of the
// followed program and its ParaEnd lowers it again on the way back.
TEST(OldPerform, TheDebuggersDepthFollowsPerformAndParaEnd) {
  struct Case {
    const char *what;
    const char *body;
    int depth_after;
  };
  const Case kCases[] = {
      {"still in the paragraph", "P-BODY: .byte 0x7F, 0\n", 1},
      {"back behind the PERFORM", "P-BODY: ParaEnd 1\n", 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string src = "        .program OLD\n        .version 49\n        .data\nRC:     .value x\"0000\"\n"
                            "        .desc\n        .word 0\nPARA:   .word 0, lo(P-BODY), 1\n        .code\n"
                            "        Perform PARA\n        .byte 0x7F, 0\n" +
                            std::string(c.body);
    AsmProgram p(src);
    ASSERT_TRUE(p.ok) << p.error;
    ProgramRecord program{};
    program.stack_word = 4;
    uintptr_t slots[4] = {};
    ProgramThreadInfo record{};
    record.program = &program;
    record.stack = slots;
    ProgramThreadInfo *saved_pt = ApPTInfo;
    ProgramRecord *saved_pgm = Apgm;
    const DebuggerState saved_info = dbginfo;
    const int saved_debug = A_debug;
    ApPTInfo = &record;
    Apgm = &program;
    dbginfo.traced_thread = static_cast<uint32_t>(AhCurThread);
    dbginfo.traced_program = &program;
    dbginfo.perform_depth = 0;
    A_debug = 1;
    Arca = RegisterArea{};
    p.make_current();
    EXPECT_EQ(Aexec_old_pcode(), 1);
    EXPECT_EQ(dbginfo.perform_depth, c.depth_after);
    A_debug = saved_debug;
    dbginfo = saved_info;
    Apgm = saved_pgm;
    ApPTInfo = saved_pt;
  }
}

}  // namespace
