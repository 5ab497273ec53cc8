// Tests of the kutil frame's prompts and numeric options: each runs in a
// death test with its standard input fed from a pipe, since the fatal
// answers end the process.
#include "kutil/internal/driver.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

namespace {

// Makes the text the process's standard input.
void feed(const std::string &text) {
  int p[2];
  if (pipe(p) != 0) _exit(90);
  if (write(p[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(91);
  close(p[1]);
  dup2(p[0], 0);
  close(p[0]);
  clearerr(stdin);
}

// Runs the prompt on the input and exits with its result + 100 (so that
// -1 becomes 99 and stays apart from the fatal statuses).
template <typename F>
[[noreturn]] void answer(const std::string &input, F prompt) {
  feed(input);
  long r = prompt();
  fflush(stdout);
  _exit(static_cast<int>(r + 100));
}

TEST(Prompts, YesNo) {
  struct Case {
    const char *input;
    int default_answer;
    int exit_code;
    const char *err;
  };
  const Case kCases[] = {
      {"y\n", -1, 101, ""},
      {"  Yes please\n", 0, 101, ""},
      {"N\n", 1, 100, ""},
      {"\n", 1, 101, ""},                   // the default
      {"\n", 0, 100, ""},
      {"maybe\ny\n", -1, 101, "Please respond with 'Y' or 'N': "},
      {"\ny\n", -1, 101, "Please respond"},  // no default: asked again
      {"", 1, 255, "EOF found on standard input.  Processing terminated."},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.input);
    EXPECT_EXIT(answer(c.input, [&] { return kutil::ask_yes_no("Go on? ", c.default_answer); }),
                ::testing::ExitedWithCode(c.exit_code), c.err);
  }
  // After 50 answers that are neither, the run ends with 255.
  std::string fifty;
  for (int i = 0; i < 50; ++i) fifty += "x\n";
  EXPECT_EXIT(answer(fifty + "y\n", [] { return kutil::ask_yes_no("Go on? ", -1); }),
              ::testing::ExitedWithCode(255), "");
}

TEST(Prompts, QuietEndsWith99) {
  EXPECT_EXIT(
      {
        kutil::run().quiet = true;
        answer("y\n", [] { return kutil::ask_yes_no("Go on? ", 1); });
      },
      ::testing::ExitedWithCode(99), "");
}

TEST(Prompts, YesNoQuit) {
  struct Case {
    const char *input;
    int exit_code;
  };
  const Case kCases[] = {{"y\n", 101}, {"n\n", 100}, {"q\ny\n", 99}, {"q\nn\ny\n", 101}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.input);
    EXPECT_EXIT(answer(c.input, [] { return kutil::ask_yes_no_quit("Go on? "); }),
                ::testing::ExitedWithCode(c.exit_code), "");
  }
}

TEST(Prompts, Number) {
  struct Case {
    const char *input;
    int exit_code;
  };
  const Case kCases[] = {{"12\n", 112}, {"12abc\n", 112}, {"abc\n", 100}, {"q\ny\n", 99},
                         {"q\nn\n7\n", 107}, {"", 255}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.input);
    EXPECT_EXIT(answer(c.input, [] { return kutil::ask_number("How many? "); }),
                ::testing::ExitedWithCode(c.exit_code), "");
  }
}

TEST(Options, NumberValues) {
  EXPECT_EQ(kutil::option_number("-k", "120", 0, 120), 120);
  EXPECT_EQ(kutil::option_number("-k", "0", 0, 120), 0);
  struct Case {
    const char *value;
    const char *err;
  };
  const Case kCases[] = {
      {nullptr, "Missing value for '-k' option"},
      {"-3", "Missing value for '-k' option"},
      {"x", "Missing value for '-k' option"},
      {"121", "'-k' value must be between 0 and 120"},
      {"99999999999999999999", "'-k' value must be between 0 and 120"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.value ? c.value : "(none)");
    EXPECT_EXIT(kutil::option_number("-k", c.value, 0, 120), ::testing::ExitedWithCode(255), c.err);
  }
}

}  // namespace
