// Tests of running commands in the foreground and the background.
#include "runtime/internal/command.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "runtime/internal/testing.h"

namespace {

using cobexec::testing::CapturedErrors;
using cobexec::testing::TempDir;

TEST(Commands, SystemGivesTheExitStatus) {
  EXPECT_EQ(Asystem("exit 3"), 3);
  EXPECT_EQ(Astart_program("exit 4", 0), 4);
}

TEST(Commands, BackgroundCommandRuns) {
  TempDir dir;
  const std::string mark = dir.file("ran");
  EXPECT_EQ(Astart_program(("touch '" + mark + "'").c_str(), 1), 0);
  for (int i = 0; i < 500 && access(mark.c_str(), F_OK) != 0; ++i) usleep(10000);
  EXPECT_EQ(access(mark.c_str(), F_OK), 0);
}

TEST(Commands, BackgroundCommandThatDoesNotFitIsRefused) {
  // ":" and blanks: a harmless command of the given length.
  struct Case {
    size_t length;
    int result;
  };
  // The command, " &" and the terminating zero share 1040 bytes.
  const Case kCases[] = {{1037, 0}, {1038, -1}, {5000, -1}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.length);
    CapturedErrors errors;
    std::string command(c.length, ' ');
    command[0] = ':';
    EXPECT_EQ(Astart_program(command.c_str(), 1), c.result);
    if (c.result < 0) {
      EXPECT_NE(errors.str().find("Background command of " + std::to_string(c.length) +
                                  " bytes is longer than 1037; not run"),
                std::string::npos)
          << errors.str();
    }
  }
}

}  // namespace
