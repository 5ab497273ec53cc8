// The debugger's break test over the debugger record: pass counts, the
// first entry's silent stop and the later entries' message, the step count
// of the followed thread, disabled entries, and the no-stop flag.
#include <gtest/gtest.h>

#include <cstring>

#include "cobexec/interp.h"
#include "runtime/internal/dbghooks.h"
#include "runtime/internal/neighbours.h"
#include "runtime/internal/program.h"
#include "runtime/internal/services.h"
#include "runtime/internal/thread.h"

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
    dbginfo.follow_thread = AhCurThread;
  }
  void TearDown() override {
    dbginfo = saved_info_;
    Apgm = saved_pgm_;
    APgmPC = saved_pc_;
    Acseg_base = saved_base_;
  }
  DebugBreakpoint &add(uint16_t offset, uint16_t passes, const char *program = "PROG") {
    DebugBreakpoint &b = breakpoints_[dbginfo.breakpoint_count++];
    b.offset = offset;
    b.pass_count = passes;
    std::strcpy(b.program, program);
    return b;
  }

  ProgramRecord program_;
  unsigned char code_[256] = {};
  DebugBreakpoint breakpoints_[4];
  DebuggerInfo saved_info_;
  ProgramRecord *saved_pgm_;
  unsigned char *saved_pc_, *saved_base_;
};

TEST_F(BreakTest, PassCountThreeStopsOnTheThirdPassAndEveryLaterOne) {
  add(0x40, 3);
  const int kWant[] = {0, 0, 1, 1, 1};
  for (int pass = 0; pass < 5; ++pass) {
    SCOPED_TRACE(pass + 1);
    EXPECT_EQ(check_stop(), kWant[pass]);
  }
  EXPECT_EQ(breakpoints_[0].pass_count, 1);
  EXPECT_EQ(dbginfo.stop_message, 0);  // the first entry stops silently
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
  EXPECT_EQ(dbginfo.stop_message, 1287);
  EXPECT_STREQ(dbginfo.stop_text, "Stopped at breakpoint");
}

TEST_F(BreakTest, TheStepCountStopsWhenItReachesZero) {
  dbginfo.step_count = 3;
  EXPECT_EQ(check_stop(), 0);
  EXPECT_EQ(check_stop(), 0);
  EXPECT_EQ(check_stop(), 1);
  EXPECT_EQ(dbginfo.step_count, 0);
  EXPECT_EQ(check_stop(), 0);
}

// The paragraph hook moves to the paragraph and asks the break test only
// while the debugger is active; the stand-in debugger keeps A_debug.
TEST_F(BreakTest, ParagraphEntryStopsAtABreakpointOnTheParagraph) {
  const int saved_debug = A_debug;
  add(0x10, 1);
  add(0x80, 1);
  A_debug = 0;
  EXPECT_EQ(dbgEnterPara(0x80), 0);
  EXPECT_EQ(APgmPC, code_ + 0x40);
  EXPECT_EQ(dbginfo.stop_message, 0);
  A_debug = 1;
  EXPECT_EQ(dbgEnterPara(0x20), 0);
  EXPECT_EQ(APgmPC, code_ + 0x20);
  EXPECT_EQ(dbgEnterPara(0x80), 1);
  EXPECT_EQ(APgmPC, code_ + 0x80);
  EXPECT_EQ(dbginfo.stop_message, 1287);
  A_debug = saved_debug;
}

}  // namespace
