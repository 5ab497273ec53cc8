// The debugger's break test over the debugger record: pass counts, the
// first entry's silent stop and the later entries' message, the step count
// of the followed thread, disabled entries, and the no-stop flag.
#include <gtest/gtest.h>

#include "support/stdlib/internal/run_alone.h"

#include <cstring>
#include <string>

#include "kelmo/errout.h"

#include "cobexec/interp.h"
#include "runtime/debug/dbgsyms.h"
#include "runtime/internal/dbghooks.h"
#include "runtime/internal/neighbours.h"
#include "runtime/internal/program.h"
#include "runtime/internal/services.h"
#include "runtime/internal/thread.h"
#include "runtime/debug/dbgstate.h"
#include "runtime/debug/dbgsyms.h"

namespace {

// A program record standing at offset 0x40 of segment 0, and the debugger
// record, both put back afterwards.
class BreakTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_info_ = dbginfo;
    saved_pgm_ = Apgm;
    saved_pc_ = APgmPC;
    saved_base_ = Acseg_base;
    program_ = ProgramRecord{};
    std::strcpy(program_.name, "PROG");
    Apgm = &program_;
    Acseg_base = code_;
    APgmPC = code_ + 0x40;
    std::memset(breakpoints_, 0, sizeof breakpoints_);
    dbginfo.breakpoints = breakpoints_;
    dbginfo.breakpoint_count = 0;
    dbginfo.step_count = 0;
    dbginfo.traced_thread = static_cast<uint32_t>(AhCurThread);
    dbginfo.stop_count = 0;
    saved_ready_ = Adbg_ready;
    Adbg_ready = 1;
    dnMessage = 0;
    Adbg_ldmsg[0] = '\0';
    entries_ = 0;
    Adebugger_entry_hook = [](OperandRecord *) {
      ++entries_;
      return 1;
    };
  }
  void TearDown() override {
    dbginfo = saved_info_;
    Adbg_ready = saved_ready_;
    Adebugger_entry_hook = nullptr;
    dnMessage = 0;
    Apgm = saved_pgm_;
    APgmPC = saved_pc_;
    Acseg_base = saved_base_;
  }
  BreakpointRecord &add(uint16_t offset, uint16_t passes, const char *program = "PROG") {
    BreakpointRecord &b = breakpoints_[dbginfo.breakpoint_count++];
    b.offset = offset;
    b.skip = passes;
    std::strcpy(b.program, program);
    return b;
  }

  ProgramRecord program_;
  unsigned char code_[256] = {};
  BreakpointRecord breakpoints_[4];
  DebuggerState saved_info_;
  unsigned char saved_ready_ = 0;
  static int entries_;
  ProgramRecord *saved_pgm_;
  unsigned char *saved_pc_, *saved_base_;
};

int BreakTest::entries_ = 0;

TEST_F(BreakTest, PassCountThreeStopsOnTheThirdPassAndEveryLaterOne) {
  add(0x40, 3);
  const int kWant[] = {0, 0, 1, 1, 1};
  for (int pass = 0; pass < 5; ++pass) {
    SCOPED_TRACE(pass + 1);
    EXPECT_EQ(check_stop(), kWant[pass]);
  }
  EXPECT_EQ(breakpoints_[0].skip, 1);
  EXPECT_EQ(dnMessage, 0);  // the first entry stops silently
}

TEST_F(BreakTest, OnlyAnEnabledEntryOfThisPlaceAndProgramStops) {
  struct Case {
    const char *what;
    uint16_t offset, passes;
    const char *program;
    unsigned char disabled;
    int want;
  };
  const Case kCases[] = {
      {"pass count 1", 0x40, 1, "PROG", 0, 1},
      {"pass count 0 never stops", 0x40, 0, "PROG", 0, 0},
      {"another offset", 0x41, 1, "PROG", 0, 0},
      {"another program", 0x40, 1, "OTHER", 0, 0},
      {"disabled", 0x40, 1, "PROG", 1, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    dbginfo.breakpoint_count = 0;
    add(c.offset, c.passes, c.program).disabled = c.disabled;
    EXPECT_EQ(check_stop(), c.want);
  }
  program_.no_debug_stop = 1;
  dbginfo.breakpoint_count = 0;
  add(0x40, 1);
  EXPECT_EQ(check_stop(), 0);
}

TEST_F(BreakTest, ALaterEntrySetsTheBreakpointMessage) {
  add(0x10, 1);
  add(0x40, 1);
  EXPECT_EQ(check_stop(), 1);
  EXPECT_EQ(dnMessage, 4);
  EXPECT_STREQ(Adbg_ldmsg, "Stopped at breakpoint");
}

TEST_F(BreakTest, TheStopCountStopsAtOneOnTheTracedThreadOnly) {
  dbginfo.stop_count = 3;
  EXPECT_EQ(check_stop(), 0);
  EXPECT_EQ(check_stop(), 0);
  EXPECT_EQ(check_stop(), 1);
  EXPECT_EQ(dbginfo.stop_count, 0);
  EXPECT_EQ(check_stop(), 0);
  dbginfo.stop_count = 1;
  dbginfo.traced_thread = static_cast<uint32_t>(AhCurThread) + 1;
  EXPECT_EQ(check_stop(), 0);
  EXPECT_EQ(dbginfo.stop_count, 1);
  // Before start-up nothing stops.
  dbginfo.traced_thread = static_cast<uint32_t>(AhCurThread);
  Adbg_ready = 0;
  EXPECT_EQ(check_stop(), 0);
}

// The statement check: the step count runs down on the traced thread (not
// inside performed paragraphs while stepping over) and its end stops at
// that statement.
TEST_F(BreakTest, TheStepCountOfAStatementCheck) {
  struct Case {
    const char *what;
    int32_t steps;
    unsigned char over;
    int16_t depth;
    int entries;      // debugger entries after two statements
    int32_t left;
  };
  const Case kCases[] = {
      {"two steps", 2, 0, 0, 1, 0},
      {"three steps", 3, 0, 0, 0, 1},
      {"stepping over at depth 1 counts nothing", 2, 1, 1, 0, 2},
      {"stepping over at depth 0 counts", 2, 1, 0, 1, 0},
      {"stepping in at depth 1 counts", 2, 0, 1, 1, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    entries_ = 0;
    dbginfo.step_count = c.steps;
    dbginfo.step_over = c.over;
    dbginfo.perform_depth = c.depth;
    dbginfo.stop_count = 0;
    Astatement_check();
    Astatement_check();
    EXPECT_EQ(entries_, c.entries);
    EXPECT_EQ(dbginfo.step_count, c.left);
  }
}

// "gp" stops once the depth is negative; "ge" once the program waited for
// is off the call list; the traced thread's end stops in the next thread.
TEST_F(BreakTest, ReturnExitAndThreadEndStops) {
  dbginfo.until_return = 1;
  dbginfo.perform_depth = 0;
  EXPECT_EQ(check_stop(), 0);
  dbginfo.perform_depth = -1;
  EXPECT_EQ(check_stop(), 1);
  dbginfo.until_return = 0;
  ProgramThreadInfo *saved_pt = ApPTInfo;
  ProgramRecord called{};
  ProgramThreadInfo caller{}, callee{};
  caller.program = &program_;
  callee.program = &called;
  callee.next = &caller;
  ApPTInfo = &callee;
  dbginfo.until_exit_program = &called;
  EXPECT_EQ(check_stop(), 0);
  ApPTInfo = &caller;
  EXPECT_EQ(check_stop(), 1);
  EXPECT_EQ(dbginfo.until_exit_program, nullptr);
  ApPTInfo = saved_pt;
  // A thread started while stepping (not over) becomes the traced one.
  const uint32_t me = dbginfo.traced_thread;
  struct Case {
    int32_t steps, stops;
    unsigned char over;
    bool traced;
  };
  const Case kCases[] = {{1, 0, 0, true}, {0, 1, 0, true}, {1, 0, 1, false}, {0, 0, 0, false}};
  for (const Case &c : kCases) {
    dbginfo.traced_thread = me;
    dbginfo.step_count = c.steps;
    dbginfo.stop_count = c.stops;
    dbginfo.step_over = c.over;
    AdbgThreadStarted(me + 7);
    EXPECT_EQ(dbginfo.traced_thread, c.traced ? me + 7 : me) << c.steps << c.stops << int{c.over};
  }
  dbginfo.traced_thread = me;
  dbginfo.step_count = dbginfo.stop_count = 0;
  dbginfo.step_over = 0;
  AdbgThreadEnded(dbginfo.traced_thread + 1);
  EXPECT_EQ(dbginfo.link_flags & kDbgTracedExited, 0);
  AdbgThreadEnded(dbginfo.traced_thread);
  EXPECT_EQ(dnMessage, 2);
  EXPECT_EQ(dnwWParam, 4);
  EXPECT_STREQ(Adbg_ldmsg, "Traced thread has exited\n");
  dbginfo.traced_thread = 0;
  EXPECT_EQ(check_stop(), 1);
  EXPECT_EQ(dbginfo.traced_thread, static_cast<uint32_t>(AhCurThread));
  EXPECT_EQ(dbginfo.link_flags & kDbgTracedExited, 0);
}

// The paragraph hook moves to the paragraph and asks the break test only
// while the debugger is active.
TEST_F(BreakTest, ParagraphEntryStopsAtABreakpointOnTheParagraph) {
  const int saved_debug = A_debug;
  add(0x10, 1);
  add(0x80, 1);
  A_debug = 0;
  EXPECT_EQ(dbgEnterPara(0x80), 0);
  EXPECT_EQ(APgmPC, code_ + 0x40);
  EXPECT_EQ(dnMessage, 0);
  A_debug = 1;
  EXPECT_EQ(dbgEnterPara(0x20), 0);
  EXPECT_EQ(APgmPC, code_ + 0x20);
  EXPECT_EQ(dbgEnterPara(0x80), 1);
  EXPECT_EQ(APgmPC, code_ + 0x80);
  EXPECT_EQ(dnMessage, 4);
  EXPECT_EQ(entries_, 1);
  A_debug = saved_debug;
}

// The error output of the hooks, collected while a test runs.
std::string g_errout;
int collect(const char *text) {
  g_errout += text;
  return static_cast<int>(std::strlen(text));
}

TEST_F(BreakTest, ParagraphEntryCountsForTheProfilerAndWritesTheTrace) {
  const int saved_debug = A_debug;
  A_debug = 0;
  // Two paragraphs, at 0x20 and 0x30 of segment 0 (version 0: addresses
  // are two bytes on from the paragraph's own).
  DebugSymbol paragraphs[2] = {};
  char p1[] = "P1", p2[] = "P2";
  paragraphs[0].name = p1;
  paragraphs[0].desc[0] = 0x20;
  paragraphs[1].name = p2;
  paragraphs[1].desc[0] = 0x30;
  DebugInfo info{};
  info.symbols = paragraphs;
  info.para_count = 2;
  program_.debug_syms = &info;
  dbginfo.link_flags = kDbgProfiling;
  EXPECT_EQ(dbgEnterPara(0x24), 0);
  EXPECT_EQ(APgmPC, code_ + 0x24);  // the count is for the paragraph itself
  EXPECT_EQ(paragraphs[0].entries, 1u);
  EXPECT_EQ(paragraphs[1].entries, 0u);
  dbginfo.link_flags = 0;
  EXPECT_EQ(dbgEnterPara(0x34), 0);
  EXPECT_EQ(paragraphs[1].entries, 0u);  // not while profiling is off
  program_.debug_syms = nullptr;
  dbginfo.paragraph_trace = 1;
  g_errout.clear();
  AEPrintfFunc saved = RegisterEPrintf(collect);
  EXPECT_EQ(dbgEnterPara(0x30), 0);
  RegisterEPrintf(saved);
  // The program has no debug symbols: the trace line says so.
  EXPECT_EQ(g_errout, "PROG: No symbols, Thread " + std::to_string(static_cast<unsigned>(AhCurThread)) + "\n");
  dbginfo.paragraph_trace = 0;
  A_debug = saved_debug;
}

// Native statement markers: the statement becomes the position and the
// break test runs only while the debugger is active; generated statements
// pass while the debugger's generated-statement word is set.
TEST_F(BreakTest, NativeStatementMarkersStopAtABreakpoint) {
  const int saved_debug = A_debug;
  add(0x10, 1);
  add(0x60, 1);
  A_debug = 0;
  EXPECT_EQ(dbgStatement(0x60), 0);
  EXPECT_EQ(APgmPC, code_ + 0x40);
  A_debug = 1;
  dbginfo.gened_stmt = 1;
  EXPECT_EQ(dbgGenedStmt(0x60), 1);
  EXPECT_EQ(APgmPC, code_ + 0x40);
  EXPECT_EQ(dnMessage, 0);
  dbginfo.gened_stmt = 0;
  EXPECT_EQ(dbgGenedStmt(0x60), 1);
  EXPECT_EQ(APgmPC, code_ + 0x60);
  EXPECT_EQ(dnMessage, 4);
  dnMessage = 0;
  EXPECT_EQ(dbgStatement(0x60), 1);
  EXPECT_EQ(dnMessage, 4);
  EXPECT_EQ(entries_, 2);
  A_debug = saved_debug;
}

// The debugger's PERFORM depth: raised by every PERFORM of the followed
// program, lowered only by the end of a paragraph that a PERFORM is active
// for (the slot form: its return slot holds an address).
TEST_F(BreakTest, PerformDepthFallsOnlyAtTheEndOfAnActivePerform) {
  const int saved_debug = A_debug;
  ProgramThreadInfo *saved_pt = ApPTInfo;
  ProgramThreadInfo record{};
  uintptr_t slots[4] = {0, 0, 0x10020, 0};
  record.program = &program_;
  record.stack = slots;
  program_.stack_word = 4;
  ApPTInfo = &record;
  dbginfo.traced_program = &program_;
  dbginfo.perform_depth = 0;
  A_debug = 1;
  dbgPerform(2);
  EXPECT_EQ(dbginfo.perform_depth, 1);
  struct Case {
    const char *what;
    int paragraph, depth_after;
  };
  const Case kCases[] = {
      {"an empty slot", 1, 1}, {"beyond the slots", 9, 1}, {"negative", -1, 1}, {"the active one", 2, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    dbgEndPerform(c.paragraph);
    EXPECT_EQ(dbginfo.perform_depth, c.depth_after);
  }
  dbginfo.traced_program = nullptr;  // another program is followed
  dbgPerform(2);
  dbgEndPerform(2);
  EXPECT_EQ(dbginfo.perform_depth, 0);
  A_debug = 0;  // no debugger: no depth kept
  dbginfo.traced_program = &program_;
  dbgPerform(2);
  EXPECT_EQ(dbginfo.perform_depth, 0);
  ApPTInfo = saved_pt;
  A_debug = saved_debug;
}

// The watch keeps DISPLAY (22) and File (52) apart; a trace line only once
// an opcode has passed 49 repeats and at least a second has gone.
TEST(RepeatWatch, AnOpcodeRepeatedFiftyTimesOverASecondIsTraced) {
  // The trace asks the screen manager for a key: from a process whose
  // terminal and screen state no earlier test has changed.
  RUN_ALONE();
  const short saved_trace = f_trace;
  f_trace = 7;
  Arepeat_watch_reset();
  g_errout.clear();
  AEPrintfFunc saved = RegisterEPrintf(collect);
  for (int i = 0; i < 50; ++i) Arepeat_watch_at(22, 1000);  // 50 within the same second
  for (int i = 0; i < 49; ++i) Arepeat_watch_at(52, 1005);
  const std::string quiet = g_errout;
  Arepeat_watch_at(52, 1005);  // the 50th File, 5 seconds after the first DISPLAY
  const std::string after_file = g_errout;
  Arepeat_watch_at(22, 1001);  // the 51st DISPLAY, a second on
  RegisterEPrintf(saved);
  f_trace = saved_trace;
  EXPECT_EQ(quiet, "");
  EXPECT_EQ(after_file, "");  // File's count began at 1005
  EXPECT_NE(g_errout.find("sensible opcode found: opcode 22 repeated 51 in 1 seconds"), std::string::npos);
  Arepeat_watch_reset();
}

}  // namespace
