// How the translator core ends a translation that cannot go on: the driver
// installs a hook that cleans up its files and ends the run; tests install
// one that throws.
#pragma once

namespace native {

// message: printed on the error output as it stands (may be null).
using FailHook = void (*)(int exit_code, const char *message);
void set_fail_hook(FailHook hook);
[[noreturn]] void fail(int exit_code, const char *message);

// "*** Out of Memory ***" and exit code 3.
[[noreturn]] void out_of_memory();

// "Corrupted program" and exit code 3: the input is no program we can
// translate (an operand past its instruction, a table entry out of range).
[[noreturn]] void corrupted();

}  // namespace native
