// Every test of this program gets back the environment variables and the
// working directory it found, whatever the tests before it changed.
#include "support/stdlib/internal/test_environment.h"

namespace {
[[maybe_unused]] const bool kRegistered = kelmo::testing::RestoreEnvironmentAfterEachTest();
}  // namespace
