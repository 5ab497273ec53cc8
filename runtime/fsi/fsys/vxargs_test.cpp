// Tests of the "--setenv:NAME=VALUE" option.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <list>
#include <string>

#include "cobexec/fsi.h"
#include "runtime/internal/testing.h"

namespace {

using cobexec::testing::CommandLine;
using cobexec::testing::read_file;
using cobexec::testing::TempDir;

// Runs command lines through vx_exam_args and checks its result, the environment it leaves and the
// messages it logs. exam keeps each command line in a static list, so the strings given to putenv
// stay valid; a list does not move its elements as it grows. Both tests change the environment of
// the whole process, so they set or unset VEXEL_LOG before relying on it.
int exam(const std::string &line) {
  // The words must outlive the call: putenv keeps the argument's storage.
  static std::list<CommandLine> kept;
  // The leading word stands for the program name, which vx_exam_args skips by starting at index 1.
  kept.emplace_back("cobexec " + line);
  return vx_exam_args(kept.back().count(), kept.back().words());
}

TEST(SetenvOption, Results) {
  unsetenv("VEXEL_LOG");
  struct Case {
    const char *line;
    int want;
  };
  // The result is that of the last option examined: FSI_T3 sets -1, then FSI_T4=1 turns it into 1.
  // Only a missing ":" returns at once.
  const Case kCases[] = {
      {"prog", 0},
      {"--setenv:FSI_T1=a prog", 1},
      {"--setenv:FSI_T2 prog", -1},               // no "=": reported, the run stops
      {"--setenv:FSI_T3 --setenv:FSI_T4=1", 1},   // ... unless a good one follows
      {"--setenv:FSI_T5=1 --setenv:FSI_T6", -1},
      {"--setenv", -1},                           // no ":": stops at once
      {"--setenv --setenv:FSI_T7=1", -1},
      {"--setenvx:FSI_T8=1", 1},                  // the text after the first ":"
      {"--setenv:=x", -1},                        // no name
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(exam(c.line), c.want);
  }
  EXPECT_STREQ(getenv("FSI_T1"), "a");
  EXPECT_STREQ(getenv("FSI_T4"), "1");
  EXPECT_STREQ(getenv("FSI_T8"), "1");
  EXPECT_EQ(getenv("FSI_T7"), nullptr);  // never reached
}

TEST(SetenvOption, SyntaxErrorsAreLoggedOnlyWhereVexelLogSays) {
  unsetenv("VEXEL_LOG");
  testing::internal::CaptureStderr();
  exam("--setenv:A");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  setenv("VEXEL_LOG", "-", 1);
  testing::internal::CaptureStderr();
  // The bad option is still logged although the good one after it makes the result 1.
  EXPECT_EQ(exam("--setenv:A --setenv:B=1"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Argument syntax error: \"--setenv:A\"\n");
  EXPECT_STREQ(getenv("B"), "1");

  TempDir dir;
  const std::string file = dir.path() + "/vexel.log";
  setenv("VEXEL_LOG", file.c_str(), 1);
  // Two separate calls, so the expected text also shows that the log is appended to, not
  // overwritten.
  exam("--setenv");
  exam("--setenv:C");
  EXPECT_EQ(read_file(file),
            "Argument syntax error: \"--setenv\"\nArgument syntax error: \"--setenv:C\"\n");
  unsetenv("VEXEL_LOG");
}

}  // namespace
