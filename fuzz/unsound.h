// The targets' one way to report a broken invariant of the code under test.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace fuzz {

// Stops the run at once on a broken invariant, with the reason.
[[noreturn]] inline void unsound(const char *what) {
  std::fprintf(stderr, "fuzz: %s\n", what);
  std::abort();
}

}  // namespace fuzz
