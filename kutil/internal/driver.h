// The frame every kutil command shares: the exit status word, the quiet
// flag, the interrupt state, messages, options, file lists and prompts.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/internal/msgtext.h"

namespace kutil {

// Process-wide state of one run.
struct RunState {
  int status = 0;          // only raised (raise_status)
  bool quiet = false;      // set by the option letter q of any command
  volatile int interrupt = -1;  // -1 outside the rebuild loop, 0 inside, 1 interrupted
};
RunState &run();

// Raises the exit status word to s when it is below s.
void raise_status(int s);
// Ends the run: shuts the library down with the status, closes the message
// catalog and exits the process. Never returns.
[[noreturn]] void end_run(int status);
// Message 827 and status 255.
[[noreturn]] void out_of_memory();

// Message n of the catalog, with its built-in text as the default.
const char *msg(int number, const char *builtin);
// Positional formatting of message n with up to three text arguments,
// written to the error output or to standard output.
void emsg(int number, const char *builtin, int count = 0, const char *a1 = nullptr,
          const char *a2 = nullptr, const char *a3 = nullptr);
void omsg(int number, const char *builtin, int count = 0, const char *a1 = nullptr,
          const char *a2 = nullptr, const char *a3 = nullptr);
// Message n filled with up to six arguments (texts or numbers) by the
// message module's counted formatter: a message file's text is never a
// printf format, so %s, %n or a %d too many prints as it stands.
template <typename... Args>
std::string message_text(int number, const char *builtin, const Args &...args) {
  char text[A_MESSAGE_BUFFER];
  cobexec::fill_message(text, msg(number, builtin), args...);
  return text;
}
// The same written to a stream.
template <typename... Args>
void print_message(FILE *out, int number, const char *builtin, const Args &...args) {
  fputs(message_text(number, builtin, args...).c_str(), out);
}
// A number right-aligned in `width` columns, for the texts that line
// numbers up (the positional formatter has no width).
std::string padded(long long number, int width);

// The usage text on the error output, status 255.
[[noreturn]] void usage();

// Options of a command: the clusters after the command, left to right.
// `letters` are the option letters the command knows (lower case); a letter
// in `valued` takes the next argument as its value. A letter that the
// command does not know is a usage error. Returns the index of the first
// operand. Each option found is passed to `on_option` with its value
// argument (null when it takes none or there is none).
struct OptionSink {
  virtual ~OptionSink() = default;
  virtual void option(char letter, const char *value) = 0;
};
int parse_options(int argc, char **argv, const char *letters, const char *valued, OptionSink &sink);

// A numeric option value: it must exist and begin with a decimal digit (941)
// and lie within [low, high] (942); else status 255.
long option_number(const char *name, const char *value, long low, long high);

// The file operands, or names read from standard input one per line (at
// most keep - 1 characters of a name) when there are none; in quiet mode
// without operands the run ends with 99.
class FileList {
 public:
  FileList(int argc, char **argv, int first, int keep);
  // The next name, or false at the end.
  bool next(std::string &name);

 private:
  std::vector<std::string> names_;
  size_t at_ = 0;
  bool from_input_ = false;
  int keep_;
};

// Prompts (standard input). ask_yes_no: 1 yes, 0 no; default_answer -1 for
// none. ask_yes_no_quit: 1, 0 or -1 for quit. ask_number: the value or -1
// for quit. confirm_overwrite: true when the answer is yes.
int ask_yes_no(const char *question, int default_answer);
// default_answer: what an empty answer means (-1: none, asked again).
int ask_yes_no_quit(const char *question, int default_answer = -1);
long ask_number(const char *prompt);
bool confirm_overwrite();
// Reads one line of standard input (the -info -p pause); quiet mode ends
// the run with 99. False at the end of input.
bool wait_for_line();
// Reads one answer line of standard input into buffer (at most size - 1
// characters kept, the rest of a longer line dropped); quiet mode ends the
// run with 99, the end of input with 1276 and 255.
void read_line(char *buffer, int size);
// A decimal number at the start of an answer line (after blanks, with an
// optional sign); false when the line has no digits there.
bool line_number(const char *line, long &value);

// Signal handling: formats message 927 and installs the handler.
void install_interrupt_handler();

// Entry of the program.
int main(int argc, char **argv);

}  // namespace kutil
