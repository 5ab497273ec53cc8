// The pseudo-terminal the screen manager's tests run on: a termcap
// description of the test's own in a temporary file named by A_TERMCAP, a
// terminal of the given size, and the screen manager's input and output on
// its slave side. Tests only.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "zakterm/termbase.h"

class TestTerminal {
 public:
  TestTerminal() = default;
  TestTerminal(const TestTerminal &) = delete;
  TestTerminal &operator=(const TestTerminal &) = delete;
  ~TestTerminal() { close(); }

  // term: the TERM to set, or null to leave it to the test. drain: read the
  // terminal's output away on a thread of its own, so that large screens
  // never block; tests that read the output themselves pass false. Call
  // under ASSERT_NO_FATAL_FAILURE.
  void open(const char *description, const char *term, int lines = 24, int columns = 80,
            bool drain = false) {
    close();  // a test may open a terminal of another size
    char pattern[] = "/tmp/zt_termXXXXXX";
    const int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    const ssize_t n = static_cast<ssize_t>(strlen(description));
    ASSERT_EQ(write(fd, description, static_cast<size_t>(n)), n);
    ::close(fd);
    termcap_ = pattern;
    setenv("A_TERMCAP", termcap_.c_str(), 1);
    if (term) setenv("TERM", term, 1);
    unsetenv("A_TERM");
    unsetenv("LINES");
    unsetenv("COLUMNS");
    struct winsize size = {static_cast<unsigned short>(lines), static_cast<unsigned short>(columns), 0, 0};
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    fcntl(master_, F_SETFL, O_NONBLOCK);
    if (drain) {
      stop_ = false;
      reader_ = std::thread([this] {
        char buffer[4096];
        while (!stop_) {
          struct pollfd p = {master_, POLLIN, 0};
          if (poll(&p, 1, 20) > 0 && read(master_, buffer, sizeof buffer) <= 0) continue;
        }
      });
    }
    Aterminal_infd = slave_;
    Aterminal_outfd = slave_;
  }

  // Gives the screen manager back the process's own input and output.
  void close() {
    Aterminal_infd = 0;
    Aterminal_outfd = 1;
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    master_ = slave_ = -1;
    if (!termcap_.empty()) {
      unlink(termcap_.c_str());
      unsetenv("A_TERMCAP");
      termcap_.clear();
    }
  }

  int master() const { return master_; }
  // The description file, for tests that point A_TERMCAP elsewhere and back
  // or add entries to it.
  const std::string &termcap() const { return termcap_; }
  int slave() const { return slave_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string termcap_;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};
