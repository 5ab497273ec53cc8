// The run-time checks: the switch-period change routine, the yield without
// a thread, the subscript and non-numeric reports with and without the
// debugger, and the declarative check.
#include <gtest/gtest.h>

#include "runtime/debug/dbgstate.h"
#include "runtime/debug/dbgsyms.h"
#include "runtime/internal/thread.h"

#include <string>

#include "cobexec/interp.h"
#include "kelmo/config.h"
#include "runtime/convert/numerr.h"
#include "runtime/internal/interp.h"
#include "runtime/internal/neighbours.h"
#include "runtime/internal/rtchecks.h"
#include "runtime/internal/rtvars.h"
#include "runtime/internal/runtesting.h"

namespace {

using cobexec::testing::in_child;
using cobexec::testing::read_file;
using cobexec::testing::start_runtime_in;
using cobexec::testing::TempDir;

TEST(SwitchPeriods, ChangeRoutineSetsAndRestoresEachPeriod) {
  struct Case {
    const char *name;
    uint16_t *period;
    uint16_t fallback;
  };
  // The third column repeats the fallbacks that ASetSwitchPeriods passes to its period lambda, so
  // a changed default has to be changed in both places.
  const Case kCases[] = {
      {"SWITCH_PERIOD", &Aswitch_period, 100},
      {"DISPLAY_SWITCH_PERIOD", &Adisplay_switch_period, 10},
      {"IO_SWITCH_PERIOD", &Aio_switch_period, 10},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.name);
    // A nonzero second argument means a value is present, and the third argument, here 7, is then
    // stored.
    ASetSwitchPeriods(c.name, 1, 7, 0);
    EXPECT_EQ(*c.period, 7);
    // Names are compared whole with strcmp. This one is a single letter longer than SWITCH_PERIOD,
    // so a prefix comparison would store 3 in the first case.
    ASetSwitchPeriods("SWITCH_PERIODS", 1, 3, 0);  // not a period: nothing changes
    EXPECT_EQ(*c.period, 7);
    // This also puts the global period back to its default for the tests that run later.
    ASetSwitchPeriods(c.name, 0, 0, 0);  // no value: the default
    EXPECT_EQ(*c.period, c.fallback);
  }
}

TEST(SwitchPeriods, OneThreadCountsNothing) {
  AThreadCount = 1;
  ADispSwitchCount = AIOSwitchCount = 0;
  // Fifty rounds go well past the default period of 10. With one thread the && in the counting
  // routines stops before the increment, so the counters stay at 0 and no yield is reached.
  for (int i = 0; i < 50; ++i) {
    Acount_display_switch();
    Acount_io_switch();
  }
  EXPECT_EQ(ADispSwitchCount, 0);
  EXPECT_EQ(AIOSwitchCount, 0);
}

TEST(Yield, WithoutACurrentThreadReturnsToItsCaller) {
  ThreadRecord *saved = ApCurThread;
  ApCurThread = nullptr;
  A_may_interrupt = 1;
  // AYield clears A_may_interrupt before it looks at the current thread, so the flag drops even
  // though nothing is switched. It returns before kind 1 could set AblockingThread.
  AYield(1, nullptr, nullptr);
  EXPECT_EQ(A_may_interrupt, 0);
  ApCurThread = saved;
}

TEST(RunTimeChecks, ReportsWithoutTheDebugger) {
  struct Case {
    const char *what;
    void (*check)();
    int code;  // of the child: 255 when the report ends the run
    const char *text;
  };
  const Case kCases[] = {
      {"subscript 0 of 10", [] { Aindex_out_of_bounds(0, 10); },
       255, "Index out of bounds, upper bound = 10, index = 0"},
      {"illegal statement in a declarative: the run goes on", [] { AillegalDeclStatement(); }, 0,
       "Illegal statement in current declarative\n"},
      {"non-numeric data, WARNINGS 3", [] {
         ACSetValueTinyint("WARNINGS", 0, 3);
         OperandRecord r = {};
         Anum_err(&r);
       },
       255, "Non-numeric data in numeric field"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // The report may end the process, so each check runs in a child. A check that returns goes on
    // to os_stop(0), which gives code 0; 91 would show that os_stop itself came back.
    const int code = in_child([&] {
      start_runtime_in(dir.path());
      c.check();
      os_stop(0);  // the ordinary end: the error output is flushed
      return 91;
    });
    EXPECT_EQ(code, c.code);
    EXPECT_NE(read_file(dir.path() + "/err.txt").find(c.text), std::string::npos);
  }
}

TEST(RunTimeChecks, WithTheDebuggerTheMessageIsLeftForIt) {
  struct Case {
    const char *what;
    void (*check)();
    const char *text;  // the start of the stop's message
    int kind;
    char which;
    int value;
  };
  const Case kCases[] = {
      {"subscript", [] { Aindex_out_of_bounds(11, 10); }, "Index out of bounds", 1, 'e', 1},
      {"declarative", [] { AillegalDeclStatement(); }, "Illegal statement in current declarative", 1, 'e', 3},
      {"non-numeric data, WARNINGS 2", [] {
         ACSetValueTinyint("WARNINGS", 0, 2);
         OperandRecord r = {};
         Anum_err(&r);
       },
       "", 2, 'w', 1},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    Adefine_runtime_variables();
    // These are globals shared by the cases; without the reset, a value left by the case before
    // could satisfy the expectations below.
    dnMessage = dneWParam = dnwWParam = 0;
    dbginfo.stop_count = 0;
    dbginfo.traced_thread = 0;
    Adbg_ldmsg[0] = '\0';
    A_debug = 1;
    c.check();
    A_debug = 0;
    // The current thread stops at its next statement with the message.
    EXPECT_EQ(dbginfo.stop_count, 1);
    EXPECT_EQ(dbginfo.traced_thread, static_cast<uint32_t>(AhCurThread));
    EXPECT_EQ(dnMessage, c.kind);
    // Errors leave their value in dneWParam and warnings in dnwWParam, so the case's letter picks
    // the word to read.
    EXPECT_EQ(c.which == 'e' ? dneWParam : dnwWParam, c.value);
    // rfind from position 0 tests for a prefix. The empty text of the last case matches anything,
    // which is why the next check asks for a non-empty message.
    EXPECT_EQ(std::string(Adbg_ldmsg).rfind(c.text, 0), 0u) << Adbg_ldmsg;
    EXPECT_NE(Adbg_ldmsg[0], '\0');
    dbginfo.stop_count = 0;
  }
}

TEST(RunTimeChecks, NonNumericDataWithWarningsOffBecomesZero) {
  Adefine_runtime_variables();
  init_convert();
  ACSetValueTinyint("WARNINGS", 0, 0);
  ACSetValueBool("MAKE_ZERO", 0, 1);
  unsigned char bytes[2] = {'a', 'b'};
  OperandRecord r = {};
  r.address = bytes;
  r.size = 2;
  r.type = OP_NSU;
  Anum_err(&r);
  // The operand record itself is pointed at Azero, so the caller goes on with a zero operand in
  // place of the bytes 'a' and 'b'.
  EXPECT_EQ(r.address, Azero.address);
  EXPECT_EQ(r.type, Azero.type);
}

}  // namespace
