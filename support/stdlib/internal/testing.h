// Helpers for the library's tests: capturing the standard error record and
// a full disk (the scratch directory and file helpers are in tempdir.h).
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "kelmo/lstream.h"
#include "support/stdlib/internal/tempdir.h"

namespace kelmo::testing {

// Puts a scratch file in as the carrier of the standard error record (and
// optionally of standard input) for the life of the object.
class CapturedStderr {
 public:
  explicit CapturedStderr(FILE *in = stdin) : file_(std::tmpfile()) {
    os_set_std_streams(in, stdout, file_);
  }
  ~CapturedStderr() {
    os_set_std_streams(stdin, stdout, stderr);
    std::fclose(file_);
  }
  CapturedStderr(const CapturedStderr &) = delete;
  CapturedStderr &operator=(const CapturedStderr &) = delete;
  std::string text() {
    std::fflush(file_);
    std::string out;
    std::rewind(file_);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) out.append(buf, n);
    std::fseek(file_, 0, SEEK_END);
    return out;
  }

 private:
  FILE *file_;
};

// A full disk for the life of the object: regular files of this process
// cannot grow past `bytes` (writes beyond fail, SIGXFSZ is ignored).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit &) = delete;
  FileSizeLimit &operator=(const FileSizeLimit &) = delete;

 private:
  struct rlimit saved_;
  void (*old_handler_)(int);
};

}  // namespace kelmo::testing
