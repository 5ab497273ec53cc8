// PERFORM and paragraph flow on assembled programs run by run_pgm: THRU
// ranges, fall-through into performed paragraphs, the slot form, the stack
// depth limit and capacity, ALTER, PERFORM ... TIMES and the end marker.
#include <gtest/gtest.h>

#include "runtime/debug/dbgstate.h"
#include "runtime/debug/dbgsyms.h"

#include <string.h>

#include <string>

#include "runtime/internal/perform.h"
#include "runtime/internal/rtchecks.h"
#include "runtime/internal/runtesting.h"

namespace {

using cobexec::testing::in_child;
using cobexec::testing::ObjectFiles;
using cobexec::testing::read_file;
using cobexec::testing::start_runtime_in;
using cobexec::testing::TempDir;

// A program of version 73 with 8 slots; stack: the recursive PERFORM form.
std::string program(bool stack, const std::string &desc, const std::string &code) {
  return std::string("        .program PERF\n        .version 73\n") +
         (stack ? "        .convflags 0x0002\n" : "") +
         "        .stackwords 8\n        .data\nOUT:    .space 8\n        .desc\n" + desc +
         "        .code\n" + code + "        .byte 226\n        .end\n";
}

ProgramRecord *load_fresh(ObjectFiles &files, const std::string &source) {
  return cobexec::testing::load_running_fresh(files, source);
}

std::string out(const ProgramRecord *p) { return std::string(reinterpret_cast<char *>(p->dseg[0]), 8); }

TEST(Perform, RangesReturnOnlyAtTheirLastParagraphEnd) {
  // Paragraph A marks 'a', B marks 'b', C marks 'c'; the code after the
  // PERFORM marks 'r' at OUT+3 and stops; falling out of B or C into the
  // code behind them marks 'x' at OUT+4.
  struct Case {
    const char *what;
    bool stack;
    const char *perform;  // PERFORM instruction and its paragraph entry
    const char *ends[3];  // the paragraph ends of A, B and C
    const char *out;
  };
  const Case kCases[] = {
      {"stack: PERFORM A THRU B returns after B", true, "PerformR PAB",
       {"ParaEndR 1", "ParaEndR 2", "ParaEndR 3"}, "ab_r"},
      {"stack: PERFORM A returns after A", true, "PerformR PA",
       {"ParaEndR 1", "ParaEndR 2", "ParaEndR 3"}, "a__r"},
      {"stack, debugging form: PERFORM A THRU C", true, "PerformDbgR PAC",
       {"ParaEndRecur 1", "ParaEndRecur 2", "ParaEndRecur 3"}, "abcr"},
      {"slots: PERFORM A THRU B returns after B", false, "PerformNR PAB",
       {"ParaEndNR 1", "ParaEndNR 2", "ParaEndNR 3"}, "ab_r"},
      {"slots, debugging form: PERFORM B THRU C", false, "PerformDbgNR PBC",
       {"ParaEnd 1", "ParaEnd 2", "ParaEnd 3"}, "_bcr"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string code = std::string("        ") + c.perform +
                             "\n        Fill1 OUT + 3, 'r'\n        .byte 226\n"
                             "A:      Fill1 OUT, 'a'\n        " + c.ends[0] +
                             "\nB:      Fill1 OUT + 1, 'b'\n        " + c.ends[1] +
                             "\nC:      Fill1 OUT + 2, 'c'\n        " + c.ends[2] +
                             "\n        Fill1 OUT + 4, 'x'\n";
    ObjectFiles files;
    ProgramRecord *p = load_fresh(
        files, program(c.stack,
                       "PA:     .para A, 1\nPAB:    .para A, 2\nPAC:    .para A, 3\nPBC:    .para B, 3\n",
                       code));
    ASSERT_NE(p, nullptr);
    memset(p->dseg[0], '_', 8);
    run_pgm(1);
    EXPECT_EQ(out(p).substr(0, 5), std::string(c.out) + "_");
    EXPECT_EQ(Arca.condition, -1);  // right after a paragraph return
  }
}

TEST(Perform, APerformedParagraphReachedAgainFallsThrough) {
  // PERFORM A, then fall into A: its end's slot (or the stack's top tag)
  // no longer asks for a return, so control runs on into B.
  struct Case {
    const char *what;
    bool stack;
    const char *perform, *end;
  };
  const Case kCases[] = {
      {"slots", false, "PerformNR PA", "ParaEndNR 1"},
      {"stack", true, "PerformR PA", "ParaEndR 1"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string code = std::string("        ") + c.perform +
                             "\n        IncBin2NX OUT + 6\nA:      IncBin2NX OUT\n        " + c.end +
                             "\nB:      Fill1 OUT + 2, 'b'\n";
    ObjectFiles files;
    ProgramRecord *p = load_fresh(files, program(c.stack, "PA:     .para A, 1\n", code));
    ASSERT_NE(p, nullptr);
    memset(p->dseg[0], 0, 8);
    const unsigned char *top = Arca.perfTop;
    run_pgm(1);
    EXPECT_EQ(p->dseg[0][1], 2);  // A ran twice
    EXPECT_EQ(p->dseg[0][2], 'b');
    EXPECT_EQ(p->dseg[0][7], 1);
    if (c.stack) {
      EXPECT_EQ(Arca.perfTop, top);  // the unmatched end left the stack alone
    }
  }
}

TEST(Perform, EndMarkerEndsTheLoopWithResult3) {
  struct Case {
    const char *what;
    bool stack;
    const char *end;
  };
  const Case kCases[] = {{"slot", false, "ParaEndNR 1"}, {"stack", true, "ParaEndR 1"}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    ObjectFiles files;
    ProgramRecord *p = load_fresh(files, program(c.stack, "",
                                                   std::string("        Fill1 OUT, 'a'\n        ") +
                                                       c.end + "\n        Fill1 OUT + 1, 'x'\n"));
    ASSERT_NE(p, nullptr);
    memset(p->dseg[0], '_', 8);
    if (c.stack) {
      Aperform_entry_write(Arca.perfTop, kPerformEndMarker, 1, 0, 0);
      Arca.perfTop += kPerformEntrySize;
    } else {
      ApPTInfo->stack[1] = kPerformEndMarker;
    }
    APgmPC = p->cseg[0];
    Ainterp_bind();
    EXPECT_EQ(Aexec_pcode(), 3);
    EXPECT_EQ(out(p).substr(0, 2), "a_");
    if (!c.stack) {
      EXPECT_EQ(ApPTInfo->stack[1], 0u);  // the slot is emptied by its return
    }
  }
}

// A paragraph that performs itself until its counter passes the limit word
// LIM: limit + 1 nested PERFORMs in all, on top of the bottom entry.
std::string recursion(const char *perform, int limit) {
  return std::string("        .program REC\n        .version 73\n        .convflags 0x0002\n"
                     "        .stackwords 4\n        .data\nCNT:    .value x\"0000\"\n"
                     "        .desc\nPR:     .para R, 1\nLIM:    .word ") +
         std::to_string(limit) + "\n        .code\n        " + perform +
         " PR\n        .byte 226\nR:      IncTstBinI 1, LIM\n        JmpC DONE\n        " + perform +
         " PR\nDONE:   ParaEndR 1\n        .indirect 0, CNT\n        .end\n";
}

TEST(Perform, DepthLimitAndCapacity) {
  // With PERFORM_STACK 128 the debugging PERFORM refuses the 128th nested
  // PERFORM (the bottom entry counts); the plain one goes on into the five
  // spare entries and refuses the push that would pass them.
  struct Case {
    const char *what;
    const char *perform;
    int limit;
    bool overflow;
  };
  const Case kCases[] = {
      {"127 debugging PERFORMs", "PerformDbgR", 126, false},
      {"the 128th debugging PERFORM", "PerformDbgR", 127, true},
      {"132 plain PERFORMs fill the spare entries", "PerformR", 131, false},
      {"the 133rd plain PERFORM has no room", "PerformR", 132, true},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const int code = in_child([&] {
      start_runtime_in(dir.path());
      ACSetValueShort("PERFORM_STACK", 0, 128);
      ObjectFiles files;
      if (!load_fresh(files, recursion(c.perform, c.limit))) return 90;
      run_pgm(1);
      return 91;  // the end byte's report ends the run
    });
    EXPECT_EQ(code, 255);
    const std::string err = read_file(dir.path() + "/err.txt");
    EXPECT_EQ(err.find("PERFORM stack overflow") != std::string::npos, c.overflow) << err;
    EXPECT_EQ(err.find("Internal error #288") != std::string::npos, !c.overflow) << err;
  }
}

TEST(Perform, AlterAndAlterableGoTo) {
  // ALTER slot 2 to proceed to B; the GO TO then goes there. An empty slot
  // continues.
  const std::string code =
      "        JmpAlter 2\n        Fill1 OUT, 'e'\n        Alter SLOT, PB\n        JmpAlter 2\n"
      "        Fill1 OUT + 1, 'x'\n        .byte 226\nB:      Fill1 OUT + 2, 'b'\n";
  ObjectFiles files;
  ProgramRecord *p = load_fresh(files, program(false, "SLOT:   .word 2\nPB:     .para B, 1\n", code));
  ASSERT_NE(p, nullptr);
  memset(p->dseg[0], '_', 8);
  run_pgm(1);
  EXPECT_EQ(out(p).substr(0, 3), "e_b");
  EXPECT_NE(ApPTInfo->stack[2], 0u);
  EXPECT_EQ(getAlterAddr(2), p->cseg[0] + ApPTInfo->stack[2]);
  EXPECT_EQ(getAlterAddr(3), nullptr);
}

TEST(Perform, TimesCounterCountsDown) {
  // A counter of 3 gives the condition 0, 0, 0 and then 1: the body runs
  // three times.
  const std::string code =
      "LOOP:   TstDecStack 3\n        JmpC DONE\n        IncBin2NX OUT\n        Jmp LOOP\nDONE:\n";
  ObjectFiles files;
  ProgramRecord *p = load_fresh(files, program(false, "", code));
  ASSERT_NE(p, nullptr);
  memset(p->dseg[0], 0, 8);
  ApPTInfo->stack[3] = 3;
  run_pgm(1);
  EXPECT_EQ(p->dseg[0][1], 3);
  EXPECT_EQ(static_cast<intptr_t>(ApPTInfo->stack[3]), -1);
}

TEST(Perform, ASlotBeyondTheTableIsRefused) {
  TempDir dir;
  const int code = in_child([&] {
    start_runtime_in(dir.path());
    ObjectFiles files;
    if (!load_fresh(files, program(false, "", "        ParaEndNR 9\n"))) return 90;
    run_pgm(1);
    return 91;
  });
  EXPECT_EQ(code, 255);
  EXPECT_NE(read_file(dir.path() + "/err.txt").find("Slot 9 of"), std::string::npos);
}

}  // namespace

namespace {

TEST(Perform, GoToDependingPicksItsEntry) {
  // Entries for 1 and 2; 0, 3 and a zero entry fall through.
  const std::string source =
      "        .program GOTO\n        .version 73\n        .data\nK:      .value \"2\"\n"
      "        .desc\n        .word 0\nTABLE:  .dword ONE\n        .dword TWO\n        .dword 0\n"
      "DK:     .descriptor type=16, size=1, at=K, digits=1\n"
      "        .code\n        NOP\nONE:    NOP\nTWO:    .byte 226\n        .end\n";
  cobexec::testing::ObjectFiles files;
  ProgramRecord *p = load_fresh(files, source);
  ASSERT_NE(p, nullptr);
  Ainterp_bind();
  const int table = 1;  // TABLE's word index; DK follows the three entries
  struct Case {
    int64_t k;
    long target;  // code offset, -1: falls through
  };
  const Case kCases[] = {{1, 1}, {2, 2}, {0, -1}, {3, -1}, {4, -1}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.k);
    APgmPC = p->cseg[0] + 100;
    Ajmp_depending(c.k, 3, table);
    EXPECT_EQ(APgmPC - p->cseg[0], c.target < 0 ? 100 : c.target);
  }
  EXPECT_EQ(nativeGotoDepend(7, 3, table), p->cseg[0] + 2);  // K holds 2
}

}  // namespace

namespace {

TEST(Perform, WithTheDebuggerTheOverflowStopsInItAndTheSpareEntriesTakeThePushes) {
  // 130 debugging PERFORMs with PERFORM_STACK 128: the 128th to 130th leave
  // message 833 for the debugger and go on into the spare entries.
  cobexec::testing::ObjectFiles files;
  ACSetValueShort("PERFORM_STACK", 0, 128);
  ProgramRecord *p = load_fresh(files, recursion("PerformDbgR", 129));
  ASSERT_NE(p, nullptr);
  dnMessage = dneWParam = 0;
  Adbg_ldmsg[0] = '\0';
  A_debug = 1;
  run_pgm(1);
  A_debug = 0;
  dbginfo.stop_count = 0;
  EXPECT_STREQ(Adbg_ldmsg, "PERFORM stack overflow\n");
  EXPECT_EQ(dnMessage, 1);
  EXPECT_EQ(dneWParam, 4);
  EXPECT_EQ(p->dseg[0][1], 130);  // the counter passed the limit: every PERFORM returned
  EXPECT_EQ(Arca.perfTop, static_cast<unsigned char *>(ApCurThread->perform_stack) + kPerformEntrySize);
}

TEST(Perform, TheEndOfAMethodPopsItsProgramMark) {
  // ParaEndRecur 0xFFFF pops the program's entry mark as well.
  cobexec::testing::ObjectFiles files;
  ProgramRecord *p = load_fresh(files, program(true, "", "        ParaEndRecur 0xFFFF\n"));
  ASSERT_NE(p, nullptr);
  unsigned char *base = Arca.perfTop;
  Aperform_entry_write(Arca.perfTop, 0, kPerformNoEnd, kPerformMarkProgram, 0);
  Arca.perfTop += kPerformEntrySize;
  Aperform_entry_write(Arca.perfTop, 0, 7, 0, 0);  // an entry of the method's own
  Arca.perfTop += kPerformEntrySize;
  run_pgm(1);
  EXPECT_EQ(Arca.perfTop, base + kPerformEntrySize);
}

}  // namespace

namespace {

// GO TO ... DEPENDING ON as the compiler writes it: Ext JmpDepending with the
// operand, the entry count and the table; out of range falls through.
TEST(Perform, GoToDependingThroughExt) {
  for (const char *k : {"1", "2", "3", "0"}) {
    SCOPED_TRACE(k);
    const std::string source =
        std::string("        .program GOTOX\n        .version 73\n        .data\nK:      .value \"") +
        k + "\"\nFLAG:   .value \"-\"\n"
        "        .desc\n        .word 0\nTABLE:  .dword ONE\n        .dword TWO\n"
        "DK:     .descriptor type=16, size=1, at=K, digits=1\n"
        "        .code\n        Ext 0x80 | 29, hi(DK), lo(DK), 0, 2, hi(TABLE), lo(TABLE)\n"
        "        Fill1 FLAG, 'n'\n        .byte 226\n"
        "ONE:    Fill1 FLAG, 'a'\n        .byte 226\n"
        "TWO:    Fill1 FLAG, 'b'\n        .byte 226\n        .end\n";
    cobexec::testing::ObjectFiles files;
    ProgramRecord *p = load_fresh(files, source);
    ASSERT_NE(p, nullptr);
    run_pgm(1);
    const char want = k[0] == '1' ? 'a' : k[0] == '2' ? 'b' : 'n';
    EXPECT_EQ(static_cast<char>(p->dseg[0][1]), want);
  }
}

}  // namespace

namespace {

// STOP literal hands the literal to the debugger; without one the program
// goes on (it is not a STOP RUN).
TEST(Perform, StopLiteralGoesOnWithoutADebugger) {
  const std::string source =
      "        .program STOPLIT\n        .version 73\n        .data\nLIT:    .value \"WAIT\"\n"
      "FLAG:   .value \"-\"\n        .desc\n        .word 0\n"
      "DL:     .descriptor type=10, size=4, at=LIT\n"
      "        .code\n        Stop DL\n        Fill1 FLAG, 'k'\n        .byte 226\n        .end\n";
  cobexec::testing::ObjectFiles files;
  ProgramRecord *p = load_fresh(files, source);
  ASSERT_NE(p, nullptr);
  run_pgm(1);
  EXPECT_EQ(static_cast<char>(p->dseg[0][4]), 'k');
  EXPECT_EQ(opA.size, 4);  // the literal, as the debugger receives it
}

}  // namespace
