// Running one test in a fresh process of its own, for tests of state that a
// process sets up once and never again (settings read at the first use, the
// runtime's start-up): the test program is run anew with a filter naming
// only that test, so the whole program in one process gives what each case
// run alone gives.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kelmo::testing {

// True in the process that is to run the current test's body: one that runs
// this test alone (its filter names just this test). Anywhere else it runs
// the test in a new process of this program, in the environment the
// program started with, waits for it, fails when the test failed there, and
// returns false.
inline bool run_alone() {
  const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(info->test_suite_name()) + "." + info->name();
  if (GTEST_FLAG_GET(filter) == name) return true;

  // The start-up environment, not the current one: earlier tests may have
  // set or cleared variables that this test must not see.
  std::ifstream in("/proc/self/environ", std::ios::binary);
  const std::string block((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<char *> env;
  std::vector<std::string> words;
  for (size_t i = 0; i < block.size();) {
    size_t end = block.find('\0', i);
    if (end == std::string::npos) end = block.size();
    words.push_back(block.substr(i, end - i));
    i = end + 1;
  }
  for (std::string &w : words) env.push_back(w.data());
  env.push_back(nullptr);
  // The program's own full name as its first word: tests find the
  // libraries and programs beside it through that word.
  char self[4096];
  const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string program = len > 0 ? std::string(self, static_cast<size_t>(len)) : "/proc/self/exe";
  std::string filter = "--gtest_filter=" + name;
  std::string brief = "--gtest_brief=1";
  char *argv[] = {program.data(), filter.data(), brief.data(), nullptr};

  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid == 0) {
    execve(argv[0], argv, env.data());
    _exit(127);
  }
  int status = 0;
  pid_t waited;
  do waited = waitpid(pid, &status, 0);
  while (waited < 0 && errno == EINTR);
  EXPECT_TRUE(pid > 0 && waited == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << name << " failed in a process of its own (status " << status << ")";
  return false;
}

}  // namespace kelmo::testing

// The first line of a test that must run in a process of its own.
#define RUN_ALONE() \
  if (!::kelmo::testing::run_alone()) return
