// Helpers for the start and stop tests: a started runtime in a child
// process, with its error output in a file of a scratch directory.
#pragma once

#include <stdlib.h>

#include <string>
#include <vector>

#include "cobexec/runtime.h"
#include "runtime/internal/startup.h"
#include "runtime/internal/testing.h"
#include "runtime/internal/thread.h"

namespace cobexec::testing {

// The words of a runtime command line; the storage lives with the object.
class RuntimeArgs {
 public:
  RuntimeArgs(std::initializer_list<std::string> words) : storage_(words) {
    for (std::string &w : storage_) words_.push_back(w.data());
    words_.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(storage_.size()); }
  char **argv() { return words_.data(); }

 private:
  std::vector<std::string> storage_;
  std::vector<char *> words_;
};

// The environment a started runtime needs in a test: a terminal type and no
// outside configuration.
inline void quiet_environment() {
  setenv("TERM", "xterm", 1);
  setenv("A_CONFIG", "/nonexistent/cblconfig", 1);
  unsetenv("ZAKSW");
}

// Starts the runtime in a process where an earlier test may have left the
// thread list, its records and the queues (ObjectFiles starts them without
// the runtime): the start-up makes its own and would lose those under them.
inline int start_fresh(int argc, char **argv) {
  if (AThreadList) Afree_threads();
  return zak_initv(argc, argv);
}

}  // namespace cobexec::testing
