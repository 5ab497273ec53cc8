// The object utility's commands and the pieces they share: the start-up's
// remote-client binding and its release, the usage text, the member limit,
// the at-sign substitution, and the output helpers every command uses.
#pragma once

#include <cstdint>
#include <string>

namespace objkit {

// The member limit of an object library.
inline constexpr int kMaxModules = 2048;

// Start-up steps 1 to 8: the file operations record, the character set, the
// standard streams, the remote-access client bound by name (all three entry
// points or none), its registration and password prompt, the messages.
void start_up();
// Deregisters the remote file operations and releases the client library.
void release_remote_client();
// The usage text on the error output; releases the client; exit code 255.
[[noreturn]] void usage();
// Message 511 with the member limit; exit code 3.
[[noreturn]] void too_many_modules();
// "*** Out of Memory ***", exit code 3.
[[noreturn]] void out_of_memory();

// A new string (freed with Afree): name with its first "@" replaced by
// replacement; a copy of name when it has none; null for a null name. A
// failed allocation ends the program through out_of_memory.
char *substitute_at_sign(const char *name, const char *replacement);

// The commands; args[0] is the first argument after the command word.
int info_command(int count, char **args);
int lib_command(int count, char **args);
int sum_command(int count, char **args);
int native_command(int count, char **args);

// Formatting into a std::string and printing on the layer's standard
// output or error output.
std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void out(const std::string &text);
void err(const std::string &text);
// The text of message number with its built-in default.
const char *msg(int number, const char *default_text);
// Message number filled with `count` text arguments (%1, %2) by the message
// module's counted formatter: a message file's text is never a printf format.
std::string message(int number, const char *default_text, int count = 0, const char *a1 = nullptr,
                    const char *a2 = nullptr);
// "name: system error text" on the error output for errno.
void perror_name(const std::string &name);

}  // namespace objkit
