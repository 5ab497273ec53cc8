// Helpers for the tests that run assembled programs through run_pgm: a
// started runtime with its error output in a file, a program loaded from
// source and made the running one.
#pragma once

#include <string>
#include <vector>

#include "runtime/internal/interp.h"
#include "runtime/internal/loadtesting.h"
#include "runtime/internal/perform.h"
#include "runtime/internal/services.h"
#include "runtime/internal/startup.h"
#include "runtime/internal/stoptesting.h"

namespace cobexec::testing {

// Starts the runtime (in a child process) with its error output in
// dir/err.txt, so that fatal reports end the child with their exit code.
inline void start_runtime_in(const std::string &dir) {
  quiet_environment();
  static std::vector<std::string> keep;
  static std::vector<char *> argv;
  keep = {"prog", "-e", dir + "/err.txt"};
  argv.clear();
  for (std::string &w : keep) argv.push_back(w.data());
  argv.push_back(nullptr);
  start_fresh(static_cast<int>(keep.size()), argv.data());
}

// Assembles and loads source, makes it the running program; null when that
// failed (the test has recorded why).
inline ProgramRecord *load_running(ObjectFiles &files, const std::string &source) {
  Loaded l = load_path(files.write("run.obj", assemble(source)));
  EXPECT_EQ(l.result, 1) << l.error;
  if (l.result != 1) return nullptr;
  Aset_pgm(l.rec);
  init_convert();
  // A program that starts has no reference modification pending; one an
  // earlier test left would cut its first operand.
  Arca.refmod = 0;
  return l.rec;
}

// The thread's PERFORM stack emptied and the register area's top on it: the
// thread keeps the stack that the first program of the process made, and
// earlier tests may have left entries on it or cleared the register area.
// load_running_fresh is load_running followed by it.
inline void empty_perform_stack() {
  ThreadRecord *t = ApCurThread;
  if (t && t->perform_stack) {
    t->perform_top = static_cast<unsigned char *>(t->perform_stack) + kPerformEntrySize;
    Arca.perfTop = static_cast<unsigned char *>(t->perform_top);
  }
}
inline ProgramRecord *load_running_fresh(ObjectFiles &files, const std::string &source) {
  ProgramRecord *p = load_running(files, source);
  if (p) empty_perform_stack();
  return p;
}

}  // namespace cobexec::testing
