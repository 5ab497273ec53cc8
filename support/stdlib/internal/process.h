// Test hook of the command runner.
#pragma once

namespace kelmo {

// The shell that os_system starts ("/bin/sh" by default; null restores it).
void set_command_shell(const char *path);

}  // namespace kelmo
