// Empties what the library fixes at first use (the environment cache, the
// root, the directories and the cached switches) after every test, so that
// each test reads the environment it sets.
#include "sqlclient/internal/settings.h"
#include "support/stdlib/internal/testlisten.h"

namespace {
void reset() { vxsql::settings_reset(); }
const bool kRegistered = kelmo::testing::add_state_keeper({"sql client settings", reset, reset});
}  // namespace
