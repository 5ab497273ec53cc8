// The Ext sub-operations of the interpreter's own state, run by the loop on
// assembled programs: counters in the data, the condition byte of the
// per-thread data, switches, the second condition, the B save stack, item
// sizes and addresses, and the entry forms of both dispatchers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cobexec/interp.h"
#include "cobexec/xconfig.h"
#include "kelmo/clock.h"
#include "runtime/convert/arith.h"
#include "runtime/convert/digits.h"
#include "runtime/internal/edit.h"
#include "runtime/interp/extops.h"
#include "runtime/internal/interp.h"
#include "runtime/interp/interptesting.h"
#include "runtime/internal/runtesting.h"
#include "runtime/internal/services.h"

namespace {

using cobexec::testing::AsmProgram;

constexpr int kUnchecked = -100;
// What the condition holds before a run, so that every change shows.
constexpr int kBefore = 7;

struct Case {
  const char *what;
  std::string data, desc, code, tables;
  size_t at;  // the data bytes compared afterwards
  std::string want;
  int condition = kUnchecked;
};

std::string source(const Case &c) {
  return "        .program EXTMISC\n        .version 73\n        .data\n" + c.data +
         "        .desc\n        .word 0\n" + c.desc + "        .code\n" + c.code + "        .byte 226\n" +
         c.tables;
}

// Loaded (so that the data has its values) and run to the byte 226.
void run_case(const Case &c) {
  SCOPED_TRACE(c.what);
  cobexec::testing::ObjectFiles files;
  ProgramRecord *p = cobexec::testing::load_running(files, source(c));
  ASSERT_NE(p, nullptr);
  Arca = RegisterArea{};
  Arca.elemsize = 1;
  Arca.condition = kBefore;
  run_pgm(1);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(p->dseg[0] + c.at), c.want.size()), c.want);
  if (c.condition != kUnchecked) {
    EXPECT_EQ(Arca.condition, c.condition);
  }
}

TEST(ExtMisc, CountersInTheData) {
  const Case kCases[] = {
      {"IncBinDirect", "C:      .value x\"01FF\"\n", "", "        Ext 3, hi(C), lo(C)\n", "", 0,
       std::string("\x02\x00", 2)},
      {"IncBinDirect wraps", "C:      .value x\"FFFF\"\n", "", "        Ext 3, hi(C), lo(C)\n", "", 0,
       std::string("\x00\x00", 2)},
      {"DecBinDirect wraps", "C:      .value x\"0000\"\n", "", "        Ext 5, hi(C), lo(C)\n", "", 0,
       "\xFF\xFF"},
      // 7 + 5 into the two-byte binary in place.
      {"AddBinDirect", "B:      .value x\"0007\"\nN:      .value \"5\"\n",
       "D-B:    .descriptor type=21, size=2, at=B, digits=4\nD-N:    .descriptor type=16, size=1, at=N, digits=1\n",
       "        LdBNum D-N\n        Ext 71, D-B\n", "", 0, std::string("\x00\x0C", 2)},
  };
  for (const Case &c : kCases) run_case(c);
}

TEST(ExtMisc, SwitchesAndTheSecondCondition) {
  const Case kCases[] = {
      {"SetSwitch, then TstSwitch", "X: .space 1\n", "", "        Ext 39, 3\n        Ext 41, 3\n", "", 0, "",
       1},
      {"ClrSwitch, then TstSwitch", "X: .space 1\n", "",
       "        Ext 39, 3\n        Ext 40, 3\n        Ext 41, 3\n", "", 0, "", 0},
      {"a switch beyond the table is never on", "X: .space 1\n", "",
       "        Ext 39, 26\n        Ext 41, 26\n", "", 0, "", 0},
      {"SetNC2, then LdCC2", "X: .space 1\n", "", "        Ext 24\n        Ext 25\n", "", 0, "", 0},
  };
  cond2 = 1;
  for (const Case &c : kCases) run_case(c);
  EXPECT_EQ(Xconfig.switches[3], 0);
  cond2 = 1;
  run_case({"LdCC2", "X: .space 1\n", "", "        Ext 25\n", "", 0, "", 1});
}

TEST(ExtMisc, TheConditionByteOfThePerThreadData) {
  struct Row {
    const char *what, *code;
    int condition, byte;
  };
  const Row kRows[] = {
      {"StCTmp, one-byte offset", "        Ext 14\n        Ext 16, 5\n", 1, 1},
      {"StCTmp, two-byte offset", "        Ext 14\n        Ext 0x80 | 16, 0, 5\n", 1, 1},
      {"LdCTmp", "        Ext 14\n        Ext 16, 5\n        Ext 15\n        Ext 17, 5\n", 1, 1},
      {"TstCTmp, equal", "        Ext 14\n        Ext 16, 5\n        Ext 19, 5\n", 1, 1},
      {"TstCTmp, unequal", "        Ext 14\n        Ext 16, 5\n        Ext 15\n        Ext 19, 5\n", 0, 1},
  };
  // These programs are not loaded, so no program record runs them; one left
  // running by an earlier test would bound the offsets by its own data.
  Apgm = nullptr;
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.what);
    AsmProgram p("        .program T\n        .data\nX: .space 1\n        .code\n" + std::string(r.code) +
                 "        .byte 226\n");
    ASSERT_TRUE(p.ok) << p.error;
    init_convert();
    Arca = RegisterArea{};
    EXPECT_EQ(p.run(), 1);
    EXPECT_EQ(Arca.condition, r.condition);
    EXPECT_EQ(*p.thread_data(5), r.byte);
  }
}

TEST(ExtMisc, TheConditionByteStaysInsideThePerThreadData) {
  // Eight bytes of per-thread data: offset 7 keeps the byte, offset 8 lies
  // beyond it and reads as 0.
  for (int offset : {7, 8}) {
    SCOPED_TRACE(offset);
    cobexec::testing::ObjectFiles files;
    ProgramRecord *p = cobexec::testing::load_running(
        files, "        .program T\n        .tempsize 8\n        .data\nX: .space 1\n        .code\n"
               "        Ext 14\n        Ext 16, " + std::to_string(offset) + "\n        Ext 15\n        Ext 17, " +
                   std::to_string(offset) + "\n        .byte 226\n");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->thread_data_size, 8u);
    Arca = RegisterArea{};
    run_pgm(1);
    EXPECT_EQ(Arca.condition, offset < 8 ? 1 : 0);
  }
}

TEST(ExtMisc, TheBSaveStackGivesBackInReverseOrder) {
  // A and B saved; PopB gives B, RestoreB then A without taking it, PopB A.
  const std::string data = "A:      .value \"A\"\nB:      .value \"B\"\nOUT:    .value \"....\"\n";
  const std::string desc =
      "D-A:    .descriptor type=10, size=1, at=A\nD-B:    .descriptor type=10, size=1, at=B\n"
      "D-O1:   .descriptor type=10, size=1, at=OUT\nD-O2:   .descriptor type=10, size=1, at=OUT + 1\n"
      "D-O3:   .descriptor type=10, size=1, at=OUT + 2\nD-O4:   .descriptor type=10, size=1, at=OUT + 3\n";
  const std::string code =
      "        LdB D-A\n        Ext 66\n        LdB D-B\n        Ext 66\n        LdB D-O1\n"
      "        Ext 67\n        StBA D-O1\n        Ext 68\n        StBA D-O2\n        Ext 67\n"
      "        StBA D-O3\n        Ext 66\n        Ext 67\n        StBA D-O4\n";
  cobexec::extops::reset_b_stack();
  run_case({"PushB, PopB, RestoreB", data, desc, code, "", 2, "BAAA"});
}

TEST(ExtMisc, SizesAndAddressesOfItems) {
  AsmProgram p(
      "        .program T\n        .data\nX:      .space 300\n        .desc\n        .word 0\n"
      "D-X:    .descriptor type=10, size=300, at=X\n        .code\n        Ext 78, D-X\n"
      "        .byte 226, 0, 0\n        Ext 77, D-X\n        .byte 226\n");
  ASSERT_TRUE(p.ok) << p.error;
  init_convert();
  Arca = RegisterArea{};
  EXPECT_EQ(p.run(), 1);
  EXPECT_EQ(opB.type, OP_NBS);
  EXPECT_EQ(opB.value64, 300);
  EXPECT_EQ(Aexec_pcode(), 1);
  EXPECT_EQ(opB.value64, static_cast<int64_t>(reinterpret_cast<uintptr_t>(p.data(0))));
}

TEST(ExtMisc, ReferenceModificationRegisters) {
  AsmProgram p("        .program T\n        .data\nX: .space 1\n        .code\n        Ext 114\n"
               "        Ext 123, 2\n        .byte 226, 0, 0\n        Ext 0x80 | 123, 1, 0\n        .byte 226\n");
  ASSERT_TRUE(p.ok) << p.error;
  Arca = RegisterArea{};
  Arca.refmod = 1;
  EXPECT_EQ(p.run(), 1);
  EXPECT_EQ(Arca.refmod, 0);
  EXPECT_EQ(Arca.elemsize, 2);
  EXPECT_EQ(Aexec_pcode(), 1);
  EXPECT_EQ(Arca.elemsize, 256);
}

// The digits of opB's decimal work form, as a number.
long long opB_value() { return A_cvt_long(&opB, &Adefault_cvt); }

TEST(ExtMisc, ClockRegisters) {
  struct Row {
    const char *what, *code;
    long (*clock)();
    long modulo;
    int digits;
  };
  static long (*const weekday)() = [] { return static_cast<long>(os_weekday()); };
  const Row kRows[] = {
      {"LdBDate62", "Ext 112", os_date, 0, 8},
      {"LdBDate6", "Ext 18", os_date, 1000000, 6},
      {"LdBDay52", "Ext 113", os_day, 0, 7},
      {"LdBDay5", "Ext 20", os_day, 100000, 5},
      {"LdBWeekday", "Ext 52", weekday, 0, 1},
  };
  for (const Row &r : kRows) {
    SCOPED_TRACE(r.what);
    AsmProgram p("        .program T\n        .data\nX: .space 1\n        .code\n        " +
                 std::string(r.code) + "\n        .byte 226\n");
    ASSERT_TRUE(p.ok) << p.error;
    init_convert();
    // The day may change during the run: either value is right.
    const long before = r.clock();
    EXPECT_EQ(p.run(), 1);
    const long after = r.clock();
    const long long got = opB_value();
    const long long m = r.modulo ? r.modulo : 1LL << 40;
    EXPECT_TRUE(got == before % m || got == after % m) << got;
    EXPECT_EQ(opB.digits, r.digits);
  }
  // The time of day: HHMMSShh, whatever the time.
  AsmProgram p("        .program T\n        .data\nX: .space 1\n        .code\n        Ext 22\n        .byte 226\n");
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.run(), 1);
  EXPECT_EQ(opB.digits, 8);
  EXPECT_GE(opB_value(), 0);
  EXPECT_LT(opB_value(), 24000000);
}

// ---- The entry forms ----

TEST(ExtEntry, OperandBytesAtTheCodeOffsetGiven) {
  // SetC and SetNC of Ext, IncNatI of Ext2, reached with code offsets.
  unsigned char code[] = {94, 14, 0, 126, 84, 1, 2, 0};
  unsigned char counter[2] = {0xFF, 0x00};
  unsigned char *table[2] = {nullptr, counter};
  Acseg_base = code;
  Aindirects = table;
  Ainterp = nullptr;
  Arca = RegisterArea{};
  EXPECT_EQ(extendPCode(14, 2), 0);  // SetC: no operand bytes, at offset 2
  EXPECT_EQ(Arca.condition, 1);
  EXPECT_EQ(APgmPC, code + 2);
  EXPECT_EQ(extendPCodeX(15, 2, 1234), 0);
  EXPECT_EQ(Arca.condition, 0);
  EXPECT_EQ(cobexec::extops::statement_address(), 1234u);
  // The main operand 1, then the byte count 2: the counter FF 00 becomes 00 01.
  EXPECT_EQ(extend2PCode(84, 5), 0);
  EXPECT_EQ(APgmPC, code + 7);
  EXPECT_EQ(counter[0], 0x00);
  EXPECT_EQ(counter[1], 0x01);
  EXPECT_EQ(extend2PCodeX(85, 5, 77), 0);
  EXPECT_EQ(counter[0], 0xFF);
  EXPECT_EQ(counter[1], 0x00);
  EXPECT_EQ(cobexec::extops::statement_address(), 77u);
  APgmPC = code + 2;
  EXPECT_EQ(extend_op(14), 0);
  EXPECT_EQ(Arca.condition, 1);
  APgmPC = code + 2;
  EXPECT_EQ(extend_opX(15, 5), 0);
  EXPECT_EQ(cobexec::extops::statement_address(), 5u);
  APgmPC = code + 5;
  EXPECT_EQ(extend2_op(84, 9), 0);
  EXPECT_EQ(counter[0], 0x00);
  EXPECT_EQ(cobexec::extops::statement_address(), 9u);
}

TEST(ExtEntry, TheStatementAddressOfIntermediateCodeIsTheOpcode) {
  // Ext SetNC at code offset 2, Ext2 SetVSC2dmax at offset 7 (behind the pause).
  cobexec::testing::ObjectFiles files;
  ProgramRecord *p = cobexec::testing::load_running(
      files, "        .program T\n        .data\nN: .value \"3\"\n        .desc\n        .word 0\n"
             "D-N:    .descriptor type=16, size=1, at=N, digits=1\n        .code\n        NOP\n        NOP\n"
             "        Ext 15\n        .byte 226, 0, 0\n        Ext2 62, D-N\n        .byte 226\n");
  ASSERT_NE(p, nullptr);
  Arca = RegisterArea{};
  run_pgm(1);
  EXPECT_EQ(cobexec::extops::statement_address(), 2u);
  Aexec_pcode();
  EXPECT_EQ(cobexec::extops::statement_address(), 7u);
  EXPECT_EQ(AVSC2dmax, 3);
}

}  // namespace
