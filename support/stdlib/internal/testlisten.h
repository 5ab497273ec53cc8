// The process-wide state that every test program's listener puts back after
// each test, and the hook through which a test program adds state of its own
// component (the runtime's words) to it.
#pragma once

namespace kelmo::testing {

// A pair of routines: save runs before each test, restore after it (in the
// reverse order of registration), so that whatever the test changed is as
// it was for the next one.
struct StateKeeper {
  const char *what;
  void (*save)();
  void (*restore)();
};

// Registers a keeper; call it from a static initialiser of the test program.
// Returns true, so that `static const bool x = add_state_keeper(...)` reads.
bool add_state_keeper(const StateKeeper &keeper);

}  // namespace kelmo::testing
