// Helpers for the runtime's tests: capturing the error output, parsing a
// command line given as one text, and running a check in a child process.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "kelmo/errout.h"
#include "kelmo/message.h"
#include "runtime/internal/options.h"
#include "support/stdlib/internal/run_alone.h"
#include "support/stdlib/internal/testing.h"

namespace cobexec::testing {

using kelmo::testing::read_file;
using kelmo::testing::TempDir;
using kelmo::testing::write_file;

// Collects every error-output text while alive.
class CapturedErrors {
 public:
  CapturedErrors() {
    text().clear();
    previous_ = RegisterEPrintf(&CapturedErrors::receive);
  }
  ~CapturedErrors() { RegisterEPrintf(previous_); }
  CapturedErrors(const CapturedErrors &) = delete;
  CapturedErrors &operator=(const CapturedErrors &) = delete;
  const std::string &str() const { return text(); }

 private:
  static std::string &text() {
    static std::string t;
    return t;
  }
  static int receive(const char *s) {
    text() += s;
    return static_cast<int>(std::strlen(s));
  }
  AEPrintfFunc previous_;
};

// A command line split at blanks; the words live as long as the object (the
// parser keeps pointers into them).
class CommandLine {
 public:
  explicit CommandLine(const std::string &line) {
    size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && line[i] == ' ') ++i;
      size_t j = i;
      while (j < line.size() && line[j] != ' ') ++j;
      if (j > i) storage_.push_back(line.substr(i, j - i));
      i = j;
    }
    for (std::string &w : storage_) words_.push_back(w.data());
    words_.push_back(nullptr);
  }
  int count() const { return static_cast<int>(storage_.size()); }
  char **words() { return words_.data(); }
  int parse(int user_options = 0, int *flags = nullptr) {
    return parse_runtime_options(count(), words(), user_options, flags);
  }

 private:
  std::vector<std::string> storage_;
  std::vector<char *> words_;
};

// Runs check in a child process and returns its exit status (-1 when it did
// not exit normally), so that process-wide state starts fresh each time.
template <typename F>
int in_child(F check) {
  const pid_t pid = fork();
  if (pid == 0) _exit(check());
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs body, a test's own checks, in a child process (which prints its
// failures) and fails when it failed there: for tests of process-wide state
// that cannot be put back (statics, the configuration store, the
// environment), so that each starts as a fresh run and leaves nothing to the
// tests after it.
template <typename F>
void isolated(F body) {
  const int status = in_child([&] {
    body();
    fflush(stdout);
    return ::testing::Test::HasFailure() ? 1 : 0;
  });
  EXPECT_EQ(status, 0);
}

// A message file holding only message `number` with the given lines (the
// catalog's layout: magic, version, a 6-byte entry per message number, then
// the NUL-ended lines).
inline std::string message_file(int number, const std::vector<std::string> &lines) {
  const int count = number + 1;
  std::string head(6 + 6 * static_cast<size_t>(count), '\0');
  auto be32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) head[at + i] = static_cast<char>(v >> (24 - 8 * i));
  };
  auto be16 = [&](size_t at, uint16_t v) {
    head[at] = static_cast<char>(v >> 8);
    head[at + 1] = static_cast<char>(v & 0xFF);
  };
  be32(0, A_MESSAGE_MAGIC);
  be16(4, A_MESSAGE_VERSION);
  for (int n = 0; n < count; ++n) be32(6 + 6 * static_cast<size_t>(n), static_cast<uint32_t>(A_MESSAGE_NO_TEXT));
  be32(6 + 6 * static_cast<size_t>(number), static_cast<uint32_t>(head.size()));
  be16(6 + 6 * static_cast<size_t>(number) + 4, static_cast<uint16_t>(lines.size()));
  std::string body;
  for (const std::string &l : lines) body += l + '\0';
  return head + body;
}

// The same for message 1103, the runtime texts.
inline std::string runtime_texts_file(const std::vector<std::string> &lines) { return message_file(1103, lines); }

}  // namespace cobexec::testing
