// Test helper: waiting for a forked child with a bound, so that a child
// that hangs fails its test instead of holding the run.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace keldra::testing {

// The child's exit code (128 + the signal when one ended it), or 200 after
// it was killed for taking longer than seconds.
inline int wait_bounded(pid_t pid, int seconds) {
  for (int waited = 0; waited < seconds * 100; ++waited) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    usleep(10 * 1000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return 200;
}

}  // namespace keldra::testing
