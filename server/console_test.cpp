// The console's yes/no question: the first character of the answer
// decides, anything else (an empty line, end of input) gives the default.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "server/include/srvadmin/server.h"

namespace {

// Answers question with input on standard input, which is put back after.
int ask(const std::string &input, int dflt) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  if (write(fds[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) return -1;
  close(fds[1]);
  fflush(stdin);
  const int saved = dup(0);
  dup2(fds[0], 0);
  close(fds[0]);
  clearerr(stdin);
  const int answer = srv_get_yesno("Go on [N]? ", dflt);
  dup2(saved, 0);
  close(saved);
  clearerr(stdin);
  return answer;
}

TEST(YesNo, FirstCharacterDecides) {
  struct Case {
    const char *input;
    int dflt;
    int expected;
  };
  const Case kCases[] = {
      {"y\n", 0, 1},     {"Yes\n", 0, 1},   {"n\n", 1, 0},       {"NO\n", 1, 0},
      {"\n", 0, 0},      {"\n", 1, 1},      {"", 1, 1},          {"x\n", 0, 0},
      {" y\n", 0, 0},    {"yyyyyyyyyyyy\n", 0, 1},  // a long line: the first character, the rest dropped
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(ask(c.input, c.dflt), c.expected);
  }
}

}  // namespace
