// The pseudo-terminal the runtime's screen tests start the screen manager
// on: a termcap description of the test's own in a temporary file named by
// A_TERMCAP, a 24 x 80 terminal, and the screen manager's input and output on
// its slave side. Its output is drained by nobody: the cases write far less
// than the pty buffers hold. Tests only.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "zakterm/scrinit.h"
#include "zakterm/scrmgr.h"
#include "zakterm/termbase.h"

namespace cobexec::testing {

// description: one termcap entry whose first name is `term`. False when the
// terminal or the screen manager does not start.
inline bool start_screen_terminal(const char *description, const char *term) {
  char pattern[] = "/tmp/rt_screenXXXXXX";
  const int fd = mkstemp(pattern);
  if (fd < 0) return false;
  const size_t n = strlen(description);
  const bool written = write(fd, description, n) == static_cast<ssize_t>(n);
  close(fd);
  setenv("A_TERMCAP", pattern, 1);
  setenv("TERM", term, 1);
  unsetenv("A_TERM");
  unsetenv("LINES");
  unsetenv("COLUMNS");
  int master = -1, slave = -1;
  struct winsize size = {24, 80, 0, 0};
  if (!written || openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    unlink(pattern);
    return false;
  }
  fcntl(master, F_SETFL, O_NONBLOCK);
  Aterminal_infd = slave;
  Aterminal_outfd = slave;
  w_init_cfg();
  const bool ok = w_init("") == 0;
  unlink(pattern);
  return ok && Wdefault_main() == 1;
}

}  // namespace cobexec::testing
