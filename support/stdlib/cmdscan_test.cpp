// Tests of the command-line pre-scan.
#include "kelmo/cmdscan.h"
#include "support/stdlib/internal/run_alone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/stdlib/internal/osseam.h"

namespace {

// Runs f on a writable argv built from words.
template <typename F>
int with_argv(std::vector<std::string> words, F f) {
  std::vector<char *> argv;
  for (std::string &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return f(static_cast<int>(words.size()), argv.data());
}

int runtime_index(std::vector<std::string> words, int host_effects = 0) {
  return with_argv(std::move(words),
                   [&](int argc, char **argv) { return CheckRuntimeArgs(argc, argv, host_effects); });
}

TEST(RuntimeArgs, IndexOfProgram) {
  struct Case { std::vector<std::string> args; int index; };
  const Case kCases[] = {
      {{"cobexec", "-c", "app.cfg", "-e", "err.txt", "prog"}, 5},
      {{"cobexec", "-ce", "a.cfg", "e.txt", "prog"}, 4},
      {{"cobexec", "-dbgipc", "7", "prog"}, 3},
      {{"cobexec", "-d", "prog"}, 2},
      {{"cobexec", "prog"}, 1},
      {{"cobexec"}, 1},
      {{"cobexec", "--no-zaksw", "prog"}, 2},
      {{"cobexec", "-m", "a", "b", "prog"}, 4},
      {{"cobexec", "-ee", "x", "prog"}, 3},        // the pair takes one
      {{"cobexec", "-eC", "x", "y", "prog"}, 4},   // upper case counts as lower
      {{"cobexec", "+x", "-auth", "prog"}, 3},
      {{"cobexec", "--load-xcd", "f.xcd", "prog"}, 3},
      {{"cobexec", "--LOAD-XCD", "f.xcd", "prog"}, 3},
      {{"cobexec", "--zakconnect-client-vers", "3", "prog"}, 3},
      {{"cobexec", "--cics", "prog"}, 2},
      {{"cobexec", "-x-load-xcd", "f", "prog"}, 3},  // a long option after letters
      {{"cobexec", "-c"}, 4},                      // missing argument: past argc
      {{"cobexec", "-s", "-w"}, 3},
  };
  for (const Case &c : kCases) {
    std::string line;
    for (const std::string &a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    EXPECT_EQ(runtime_index(c.args), c.index);
  }
}

TEST(RuntimeArgs, HostEffectsOnceOnly) {
  RUN_ALONE();
  unsetenv("ZAKSW");
  EXPECT_EQ(runtime_index({"cobexec", "--app-host", "prog"}, 1), 2);
  EXPECT_EQ(kelmo::osseam::get_host_type(0), 2);
  EXPECT_EQ(runtime_index({"cobexec", "-c", "x", "prog"}, 1), 0);  // later calls answer 0
  EXPECT_EQ(runtime_index({"cobexec", "-c", "x", "prog"}, 0), 3);  // the plain scan still works
}

TEST(RuntimeArgs, PlainScanHasNoHostEffectsAndUsesTheOnce) {
  RUN_ALONE();
  EXPECT_EQ(runtime_index({"cobexec", "--java-host", "prog"}, 0), 2);
  EXPECT_EQ(kelmo::osseam::get_host_type(0), 0);
  EXPECT_EQ(runtime_index({"cobexec", "prog"}, 1), 0);
}

TEST(RuntimeArgs, ZakswWordsGiveHostEffects) {
  RUN_ALONE();
  setenv("ZAKSW", "-c cfg --webservice-host", 1);
  EXPECT_EQ(runtime_index({"cobexec", "prog"}, 1), 1);
  EXPECT_EQ(kelmo::osseam::get_host_type(0), 2);
}

TEST(RuntimeArgs, NoZakswSkipsTheVariable) {
  RUN_ALONE();
  setenv("ZAKSW", "--app-host", 1);
  EXPECT_EQ(runtime_index({"cobexec", "--no-zaksw", "prog"}, 1), 2);
  EXPECT_EQ(kelmo::osseam::get_host_type(0), 0);
}

TEST(RuntimeArgs, OversizedZakswIsCutSafely) {
  RUN_ALONE();
  // Far more than 2048 bytes and 100 words; the host option lies past both.
  std::string value;
  for (int i = 0; i < 1500; ++i) value += "-s ";
  value += "--app-host";
  setenv("ZAKSW", value.c_str(), 1);
  EXPECT_EQ(runtime_index({"cobexec", "prog"}, 1), 1);
  EXPECT_EQ(kelmo::osseam::get_host_type(0), 0);
}

TEST(RuntimeArgs, ZakswWithinTheTableIsScanned) {
  RUN_ALONE();
  std::string value;
  for (int i = 0; i < 99; ++i) value += "-s ";
  value += "--app-host";  // the 100th word
  setenv("ZAKSW", value.c_str(), 1);
  EXPECT_EQ(runtime_index({"cobexec", "prog"}, 1), 1);
  EXPECT_EQ(kelmo::osseam::get_host_type(0), 2);
}

TEST(ServerArgs, AlwaysZero) {
  struct Case { std::vector<std::string> args; };
  const Case kCases[] = {{{"srv", "-start", "-c", "x"}}, {{"srv", "-st"}}, {{"srv", "-STARTSERVICE"}},
                         {{"srv"}}, {{"srv", "-stop"}}};
  for (const Case &c : kCases)
    EXPECT_EQ(with_argv(c.args, [](int argc, char **argv) { return CheckServerArgs(argc, argv); }), 0);
}

int compile(std::vector<std::string> args) {
  return with_argv(std::move(args), [](int argc, char **argv) { return ScanCompilerArgs(argc, argv); });
}

TEST(CompilerArgs, SelectsDoubleByteSetByName) {
  RUN_ALONE();
  unsetenv("CBLFLAGS");
  EXPECT_EQ(compile({"cc", "-o", "out", "-Sc", "sjc", "prog.cbl"}), 0);
  EXPECT_EQ(kelmo::osseam::dbc_set(), 2);
}

TEST(CompilerArgs, SelectsDoubleByteSetByNumber) {
  RUN_ALONE();
  unsetenv("CBLFLAGS");
  compile({"cc", "-sc", "5"});
  EXPECT_EQ(kelmo::osseam::dbc_set(), 5);
}

TEST(CompilerArgs, ArgumentsAreSkippedInOrder) {
  RUN_ALONE();
  unsetenv("CBLFLAGS");
  // "-memory" takes two and "-rn" two, so "-sc" is not an argument here.
  compile({"cc", "-memory", "1", "2", "-rn", "-sc", "EUC", "-sc", "KSC"});
  EXPECT_EQ(kelmo::osseam::dbc_set(), 4);
}

TEST(CompilerArgs, CblflagsWords) {
  RUN_ALONE();
  setenv("CBLFLAGS", "-v -sc \"BIG5\"", 1);
  compile({"cc", "prog.cbl"});
  EXPECT_EQ(kelmo::osseam::dbc_set(), 5);
}

TEST(CompilerArgs, XSwitchSkipsCblflags) {
  setenv("CBLFLAGS", "-sc EUC", 1);
  compile({"cc", "-x", "prog.cbl"});
  EXPECT_EQ(kelmo::osseam::dbc_set(), 0);
}

}  // namespace
