// run_pgm on programs loaded by the object loader: the code selector binds
// the running program and the loop runs it to the end of the run.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include "runtime/internal/interp.h"
#include "runtime/internal/loadtesting.h"
#include "runtime/internal/runtesting.h"
#include "runtime/internal/services.h"
#include "runtime/internal/stop.h"

extern int (*Aregistered_sub)(int count, void **vector);

namespace {

using cobexec::testing::assemble;
using cobexec::testing::load_path;
using cobexec::testing::Loaded;
using cobexec::testing::ObjectFiles;

TEST(RunProgram, RunsALoadedProgramToItsEnd) {
  struct Case {
    const char *what;
    int version;
    std::string code;
  };
  const Case kCases[] = {
      {"flat code, version 73", 73,
       "        Mov SRC, DST, 3\n        Cmp1EqNX SRC, DST\n        JmpNC BAD\n        Fill1 FLAG, 'y'\n"
       "        .byte 226\nBAD:    Fill1 FLAG, 'n'\n        .byte 226\n",
       },
      {"segmented code, version 60", 60,
       "        Mov SRC, DST, 3\n        .nops 65290\n        Jmp NEXT\n        .byte 226\n        .segment\n"
       "NEXT:   Fill1 FLAG, 'y'\n        .byte 226\n"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    ObjectFiles files;
    const std::string source = "        .program RUNME\n        .version " + std::to_string(c.version) +
                               "\n        .data\nSRC:    .value \"abc\"\nDST:    .space 3\nFLAG:   .space 1\n"
                               "        .code\n" + c.code + "        .end\n";
    Loaded l = load_path(files.write("runme.obj", assemble(source)));
    ASSERT_EQ(l.result, 1) << l.error;
    Aset_pgm(l.rec);
    run_pgm(1);
    ASSERT_NE(Ainterp, nullptr);
    EXPECT_EQ(memcmp(l.rec->dseg[0] + 3, "abc", 3), 0);
    EXPECT_EQ(l.rec->dseg[0][6], 'y');
  }
}

TEST(RunProgram, WithTheDebuggerActiveEachInstructionLeavesItsPosition) {
  ObjectFiles files;
  const std::string source =
      "        .program DBG\n        .version 73\n        .data\nX:      .space 1\n"
      "        .code\n        Fill1 X, 'a'\n        Fill1 X, 'b'\n        .byte 226\n        .end\n";
  Loaded l = load_path(files.write("dbg.obj", assemble(source)));
  ASSERT_EQ(l.result, 1) << l.error;
  Aset_pgm(l.rec);
  A_debug = 1;
  run_pgm(1);
  A_debug = 0;
  // The last instruction run was the end byte at offset 8.
  ASSERT_NE(ApPTInfo, nullptr);
  EXPECT_EQ(ApPTInfo->saved_pc, l.rec->cseg[0] + 8);
  EXPECT_EQ(AdbgStatementAddr(), 8u);
  EXPECT_EQ(l.rec->dseg[0][0], 'b');
}

TEST(RunProgram, InstructionsOnStdDescriptors) {
  // Entries: 1 SRC "abc" (3), 2 DST (5), 3 NUM "12" (display), 4 BIN (binary 100).
  struct Case {
    const char *what;
    const char *code;
    const char *dst_before;
    const char *dst_after;
    int16_t condition;  // -5: not checked
    int32_t regL;       // -5: not checked
  };
  const Case kCases[] = {
      {"MovD pads a shorter source with spaces", "MovD 1, 2", "vwxyz", "abc  ", -5, -5},
      {"MovRM moves the reference-modified source part", "MovRM 1, 2, 1", "vwxyz", "bc   ", -5, -5},
      {"CmpD equal over the first operand's size", "CmpD 1, 2, 0", "abcyz", "abcyz", 1, -5},
      {"CmpD less", "CmpD 1, 2, 0x80", "abdyz", "abdyz", 1, -5},
      {"CmpNum32I with a power of ten: 120 > 100", "CmpNum32I 3, 4, 0x40, 1", "vwxyz", "vwxyz", 1, -5},
      {"CmpNum32I equal without a power: 12 = 100 is false", "CmpNum32I 3, 4, 0, 0", "vwxyz", "vwxyz",
       0, -5},
      {"LdRegL", "LdRegL 4", "vwxyz", "vwxyz", -5, 100},
      {"LdRegLOff adds the constant", "LdRegLOff 3, 5", "vwxyz", "vwxyz", -5, 17},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    ObjectFiles files;
    const std::string source = std::string(
                                   "        .program STDS\n        .version 73\n        .data\n"
                                   "SRC:    .value \"abc\"\nDST:    .value \"") +
                               c.dst_before +
                               "\"\nNUM:    .value \"12\"\nBIN:    .value x\"00000064\"\n"
                               "        .code\n        " + c.code + "\n        .byte 226\n"
                               "        .std 0, SRC, 3, 10\n        .std 0, DST, 5, 10\n"
                               "        .std 0, NUM, 2, 16, 2, 0\n        .std 0, BIN, 4, 30, 10, 0\n        .end\n";
    Loaded l = load_path(files.write("stds.obj", assemble(source)));
    ASSERT_EQ(l.result, 1) << l.error;
    Aset_pgm(l.rec);
    Arca.condition = -5;
    Arca.regL = -5;
    Arca.refstart = 1;
    Arca.refsize = 2;
    run_pgm(1);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(l.rec->dseg[0] + 3), 5), c.dst_after);
    if (c.condition != -5) {
      EXPECT_EQ(Arca.condition, c.condition);
    }
    if (c.regL != -5) {
      EXPECT_EQ(Arca.regL, c.regL);
    }
  }
}

// An interrupt request made while interpreted code runs (here from a
// routine the program CALLs) acts at once only while the code may be
// interrupted (A_may_interrupt, as "W$MENU" allows it during
// WMENU_INPUT); otherwise it waits for the loop's next instruction, which
// then ends the run. Outside the loop it always acts at once.
int g_may_interrupt;
std::string g_mark_path;
int interrupting_routine(int, void **vector) {
  if (strcmp(static_cast<const char *>(vector[0]), "T$INTR") != 0) return -1;
  A_may_interrupt = g_may_interrupt;
  A_interrupt();
  // Only a request left waiting comes back here.
  if (FILE *f = fopen(g_mark_path.c_str(), "w")) {
    fprintf(f, "%d", A_intrpt);
    fclose(f);
  }
  return 0;
}

TEST(RunProgram, InterruptWaitsWhileInterpretedCodeMayNotBeInterrupted) {
  struct Case {
    int may_interrupt;
    bool waits;
  };
  const Case kCases[] = {{0, true}, {1, false}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.may_interrupt);
    cobexec::testing::TempDir dir;
    g_mark_path = dir.path() + "/mark.txt";
    g_may_interrupt = c.may_interrupt;
    const int status = cobexec::testing::in_child([&] {
      cobexec::testing::start_runtime_in(dir.path());
      ObjectFiles files;
      ProgramRecord *p = cobexec::testing::load_running(
          files, "        .program INTR\n        .data\nNAME:   .value \"T$INTR\"\nX:      .space 1\n"
                 "        .desc\n        .word 0\nD-NAME: .descriptor type=10, size=6, at=NAME\n"
                 "        .code\n        Call D-NAME\n        Fill1 X, 'y'\n        .byte 226\n        .end\n");
      if (!p) return 90;
      this_pgm = p;
      Aregistered_sub = interrupting_routine;
      if (Ain_interpreter) return 91;
      run_pgm(1);
      return p->dseg[0][6] == 'y' ? 92 : 93;
    });
    EXPECT_EQ(status, 254);
    EXPECT_NE(cobexec::testing::read_file(dir.path() + "/err.txt").find("killed by user"), std::string::npos);
    // The routine came back only when the request waited, and then the run
    // ended before the next instruction.
    EXPECT_EQ(cobexec::testing::read_file(g_mark_path), c.waits ? "1" : "");
  }
}

}  // namespace
