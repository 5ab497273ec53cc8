// Tests of the run-statistics file: its name, its fixed format, and that a
// planted link or FIFO is never written through.
#include "runtime/progmgmt/runstats.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "cobexec/osrt.h"
#include "kelmo/config.h"
#include "runtime/internal/rtvars.h"
#include "runtime/internal/testing.h"

namespace {

using cobexec::testing::read_file;
using cobexec::testing::TempDir;
using cobexec::testing::write_file;

// Writes statistics files from one fixed view and compares them with a text put together
// separately, then tries targets that must be refused and a chain line that is too long. The last
// test takes the whole path: the signal reaches the handler, the handler asks the provider for the
// view, and the file appears under the name built from the variable and the process id.
const char *const kChain[] = {"PAYROLL", nullptr, "MENU", "MAIN"};
const RunStatsProgram kPrograms[] = {
    {"MAIN", 87, 12000, 4096, 512, 64, 2},
    {"PAYROLL", 91, -1, 0, 0, 0, 0},
};
// The length of 4 counts the null entry too; it stands for a frame without a program.
const RunStatsView kView = {kChain, 4, kPrograms, 2};

std::string expected_text() {
  char line[512];
  // Four entries give three names. The null one adds neither a name nor a second separator.
  std::string s = "#  COBOL Calls Stack\nPAYROLL<-MENU<-MAIN";
  snprintf(line, sizeof line,
           "\n#  COBOL Programs Info             %29s\t%3s\t%10s\t%10s\t%10s\t%10s\t%10s\n",
           "OBJNAME", "VER", "MEMORYUSED", "CODESIZE", "STACKSIZE", "TEMPSIZE", "NUMFILES");
  s += line;
  // The name is right-aligned in 64 columns: 60 blanks and the 4 letters of MAIN, or 57 and the 7
  // of PAYROLL.
  s += std::string(60, ' ') + "MAIN\t 87\t     12000\t      4096\t       512\t        64\t         2\n";
  s += std::string(57, ' ') + "PAYROLL\t 91\t        -1\t         0\t         0\t         0\t         0\n";
  return s;
}

TEST(RunStats, FixedFormat) {
  TempDir dir;
  const std::string name = dir.file("stats");
  ASSERT_EQ(Awrite_run_stats(name.c_str(), &kView), 1);
  EXPECT_EQ(read_file(name), expected_text());
}

TEST(RunStats, ExistingFileIsWrittenAnew) {
  TempDir dir;
  const std::string name = dir.file("stats");
  // Longer than the new text, so old bytes would remain at the end if the file were not emptied on
  // opening.
  write_file(name, std::string(10000, 'x'));
  ASSERT_EQ(Awrite_run_stats(name.c_str(), &kView), 1);
  EXPECT_EQ(read_file(name), expected_text());
}

TEST(RunStats, PlantedLinkIsNotFollowed) {
  TempDir dir;
  const std::string target = dir.file("victim");
  const std::string name = dir.file("stats");
  write_file(target, "keep me");
  ASSERT_EQ(symlink(target.c_str(), name.c_str()), 0);
  // O_NOFOLLOW makes the open itself fail, so O_TRUNC never gets to empty the target.
  EXPECT_EQ(Awrite_run_stats(name.c_str(), &kView), 0);
  EXPECT_EQ(read_file(target), "keep me");
  // A dangling link does not create its target either.
  const std::string dangling = dir.file("dangling");
  const std::string created = dir.file("would-be-created");
  ASSERT_EQ(symlink(created.c_str(), dangling.c_str()), 0);
  EXPECT_EQ(Awrite_run_stats(dangling.c_str(), &kView), 0);
  EXPECT_NE(access(created.c_str(), F_OK), 0);
}

TEST(RunStats, PlantedFifoIsRefusedWithoutBlocking) {
  TempDir dir;
  const std::string name = dir.file("stats");
  ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
  // Nobody reads the FIFO, so a blocking open for writing would hang here; with O_NONBLOCK it
  // fails at once.
  EXPECT_EQ(Awrite_run_stats(name.c_str(), &kView), 0);
}

TEST(RunStats, CallChainLineIsCutAt8191Characters) {
  TempDir dir;
  const std::string name = dir.file("stats");
  const std::string big(5000, 'P');
  // The full line would have 5000 + 2 + 5000 = 10002 characters, so 3189 of the second name
  // remain.
  const char *chain[] = {big.c_str(), big.c_str()};
  const RunStatsView view = {chain, 2, nullptr, 0};
  ASSERT_EQ(Awrite_run_stats(name.c_str(), &view), 1);
  const std::string text = read_file(name);
  const size_t start = text.find('\n') + 1;
  const size_t end = text.find('\n', start);
  EXPECT_EQ(end - start, 8191u);
  EXPECT_EQ(text.substr(start, 5002), big + "<-");
}

TEST(RunStats, FileNameCarriesTheProcessId) {
  Adefine_runtime_variables();
  char name[256];
  ASSERT_EQ(Arun_stats_file_name(name, sizeof name), 1);
  EXPECT_EQ(std::string(name), "/tmp/cobexec_stats_" + std::to_string(getpid()));
  // 254 characters, the underscore and at least one digit make 256 or more.
  ACSetValueString("COBEXEC_STATS_LOGFILE", 0, std::string(254, 'a').c_str());
  EXPECT_EQ(Arun_stats_file_name(name, sizeof name), 0); // over 255 characters
}

int g_running = 0;
int provide(RunStatsView *view) {
  if (!g_running) return 0;
  *view = kView;
  return 1;
}

TEST(RunStats, Sigusr2WritesTheFileOnlyWhileAProgramRuns) {
  g_running = 0;
  TempDir dir;
  Adefine_runtime_variables();
  const std::string base = dir.file("cobexec_stats");
  ACSetValueString("COBEXEC_STATS_LOGFILE", 0, base.c_str());
  const std::string name = base + "_" + std::to_string(getpid());
  Aset_run_stats_provider(provide);
  // Has to come before the first raise, because the default action of SIGUSR2 ends the process.
  os_init(0);
  raise(SIGUSR2);
  EXPECT_NE(access(name.c_str(), F_OK), 0);
  g_running = 1;
  raise(SIGUSR2);
  EXPECT_EQ(read_file(name), expected_text());
  // Removing the file makes the next check prove a second write.
  unlink(name.c_str());
  raise(SIGUSR2); // the handler stays installed
  EXPECT_EQ(read_file(name), expected_text());
  // The provider stays installed after the test, so it must report again that no program runs.
  g_running = 0;
  unlink(name.c_str());
}

}  // namespace
