// The kutil frame: start-up, the choice of command, options, file lists,
// prompts, the exit status and interrupts.
#include "kutil/internal/driver.h"

#include <ctype.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "keldra/k5.h"
#include "kelmo/config.h"
#include "kelmo/console.h"
#include "kelmo/dbcs.h"
#include "kelmo/lstream.h"
#include "kelmo/message.h"
#include "kutil/internal/commands.h"

namespace kutil {

namespace {

// State shared by the whole run: option parsing sets quiet, raise_status keeps the exit status,
// and the interrupt handler writes interrupt. Code outside this file reaches it through run().
RunState g_run;
// Set by main once k5_init has succeeded; until then end_run leaves out k5_exit, so a usage error
// during start-up ends with message_exit alone.
bool g_library_started = false;

// Message 927, formatted at start-up so that the handler only writes it.
char g_abort_text[256];
size_t g_abort_length = 0;

// Runs in signal context, so it makes only async-signal-safe calls, write and _exit, with no stdio
// and no message lookup. With interrupt at -1 the process ends at once with status 1 and unflushed
// output is lost; otherwise the interrupt is only noted as 1 and the interrupted code goes on.
void on_interrupt(int) {
  if (g_run.interrupt == -1) {
    if (g_abort_length) {
      ssize_t ignored = write(2, g_abort_text, g_abort_length);
      (void)ignored;
    }
    _exit(1);
  }
  g_run.interrupt = 1;
}

void print_to(FILE *out, int number, const char *builtin, int count, const char *a1,
              const char *a2, const char *a3) {
  char text[A_MESSAGE_BUFFER];
  msprintf(text, msg(number, builtin), count, a1, a2, a3);
  fputs(text, out);
}

// The version text of the program.
constexpr const char *kVersion = "5.0";

}  // namespace

RunState &run() { return g_run; }

// The highest status wins, so a later file that goes well cannot hide an earlier 255.
void raise_status(int s) {
  if (g_run.status < s) g_run.status = s;
}

void end_run(int status) {
  fflush(stdout);
  fflush(stderr);
  if (g_library_started) k5_exit(status);
  message_exit();
  exit(status);
}

void out_of_memory() {
  fflush(stdout);
  emsg(827, "*** Out of Memory ***\n");
  end_run(255);
}

const char *msg(int number, const char *builtin) { return message_get(number, 0, builtin); }

std::string padded(long long number, int width) {
  char text[48];
  snprintf(text, sizeof text, "%*lld", width, number);
  return text;
}

void emsg(int number, const char *builtin, int count, const char *a1, const char *a2, const char *a3) {
  print_to(stderr, number, builtin, count, a1, a2, a3);
}
void omsg(int number, const char *builtin, int count, const char *a1, const char *a2, const char *a3) {
  print_to(stdout, number, builtin, count, a1, a2, a3);
}

void usage() {
  static const struct {
    int number;
    const char *text;
  } kLines[] = {
      {928, "kutil -info    [-kpxq] [files]\n"},
      {929, "      -check   [-afkqx] [files]\n"},
      {930, "      -zero    [-q] [files]\n"},
      {931, "      -rebuild [-acdlt2345q] [-bfgkp #] [+ce] [--slow] [files]\n"},
      {932, "      -gen     [-2345q] [filelist directory]\n"},
      {933, "      -size    [-nq] [files]\n"},
      {934, "      -extract [-xq] [-kn #] [-v keyvalue] file\n"},
      {935, "      -load    [-(b|d|t)ln(r|s)vqx] source-file dest-file\n"},
      {936, "      -unload  [-(b|t)vq] source-file dest-file\n"},
      {1767, "      -deleted [-(b|t)vq] source-file dest-file\n"},
      {937, "      -convert [-acd2345q] [-f #] [+c] [files]\n"},
      {938, "      -tree    [-q] file\n"},
      {1426, "      -augment [-q] new-max [files]\n"},
      {1617, "      -fixvers [-q] [files]\n"},
      {1783, "      -note    [-q] comment [files]\n"},
  };
  fflush(stdout);
  for (const auto &l : kLines) fputs(msg(l.number, l.text), stderr);
  fputs("      -version\n", stderr);
  end_run(255);
}

// Starts at argv[2], past the command, and returns the index of the first argument that is neither
// option nor value. The letters of a cluster take their values in order from the arguments that
// follow: in "kutil -extract -kn 1 20 file", k gets 1, n gets 20 and the result is 5, the index of
// file. An unknown letter ends in usage().
int parse_options(int argc, char **argv, const char *letters, const char *valued, OptionSink &sink) {
  int i = 2;
  while (i < argc && argv[i][0] == '-') {
    const char *cluster = argv[i++];
    for (const char *p = cluster + 1; *p; ++p) {
      char c = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
      if (!strchr(letters, c)) usage();
      const char *value = nullptr;
      // A value is taken even when it begins with '-'. When the arguments have run out the sink
      // gets null and has to deal with it, as option_number does.
      if (strchr(valued, c) && i < argc) value = argv[i++];
      sink.option(c, value);
    }
  }
  return i;
}

// Reads digits up to the first other character, so 12x gives 12, while -3 or x counts as a missing
// value. A bad value does not return to the caller: the run ends with 255.
long option_number(const char *name, const char *value, long low, long high) {
  if (!value || !isdigit(static_cast<unsigned char>(value[0]))) {
    fflush(stdout);
    print_message(stderr, 941, "Missing value for '%1' option\n", name);
    end_run(255);
  }
  // Digits only count; a number too long for the range is out of it.
  long v = 0;
  bool over = false;
  for (const char *p = value; isdigit(static_cast<unsigned char>(*p)); ++p) {
    v = v * 10 + (*p - '0');
    // The cap keeps v * 10 far from overflow however many digits follow, and over remembers that
    // it was hit, so the range check refuses the number whatever v holds by then.
    if (v > 100000000000L) over = true, v = 100000000000L;
  }
  if (over || v < low || v > high) {
    char lo[24], hi[24];
    snprintf(lo, sizeof lo, "%ld", low);
    snprintf(hi, sizeof hi, "%ld", high);
    fflush(stdout);
    emsg(942, "'%1' value must be between %2 and %3\n", 3, name, lo, hi);
    end_run(255);
  }
  return v;
}

// Without names on the command line the list comes from standard input, which a quiet run must not
// wait for, so it ends with 99. The keep argument sizes the line buffer for names read that way
// and does not limit names from argv.
FileList::FileList(int argc, char **argv, int first, int keep) : keep_(keep) {
  for (int i = first; i < argc; ++i) names_.emplace_back(argv[i]);
  if (names_.empty()) {
    if (g_run.quiet) end_run(99);
    from_input_ = true;
  }
}

bool FileList::next(std::string &name) {
  if (!from_input_) {
    if (at_ >= names_.size()) return false;
    name = names_[at_++];
    return true;
  }
  std::string line(static_cast<size_t>(keep_), '\0');
  for (;;) {
    if (!Agets(line.data(), keep_)) return false;
    name.assign(line.c_str());
    // An empty line is passed over; only a null from Agets ends the list.
    if (!name.empty()) return true;
  }
}

namespace {

[[noreturn]] void input_closed() {
  fflush(stdout);
  emsg(1276, "EOF found on standard input.  Processing terminated.\n");
  end_run(255);
}

// One answer of a yes/no prompt: 'y', 'n', 'q', 'e' (empty) or '?'.
char read_answer() {
  char line[100];
  if (!Agets(line, sizeof line)) input_closed();
  const char *p = line;
  while (*p && isspace(static_cast<unsigned char>(*p))) ++p;
  if (!*p) return 'e';
  char c = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
  return (c == 'y' || c == 'n' || c == 'q') ? c : '?';
}

constexpr int kMaxAnswers = 50;

}  // namespace

// A negative default_answer means there is none, and an empty line is then asked again like a
// wrong answer. Only the first non-blank character counts, so "  Yes please" is a yes. The
// fiftieth answer that settles nothing ends the run with 255, which bounds the loop on scripted
// input.
int ask_yes_no(const char *question, int default_answer) {
  if (g_run.quiet) end_run(99);
  fflush(stdout);
  fputs(question, stderr);
  for (int answers = 0;;) {
    char c = read_answer();
    if (c == 'y') return 1;
    if (c == 'n') return 0;
    if (c == 'e' && default_answer >= 0) return default_answer;
    if (++answers >= kMaxAnswers) end_run(255);
    emsg(944, "Please respond with 'Y' or 'N': ");
  }
}

// Returns 1, 0, or -1 for a confirmed quit. A q that is then taken back puts the question again,
// so the lines q, n, y give 1. Each q counts towards the limit here, while the nested ask_yes_no
// counts its own answers from 0.
int ask_yes_no_quit(const char *question, int default_answer) {
  if (g_run.quiet) end_run(99);
  fflush(stdout);
  fputs(question, stderr);
  for (int answers = 0;;) {
    char c = read_answer();
    ++answers;
    if (c == 'y') return 1;
    if (c == 'n') return 0;
    if (c == 'e' && default_answer >= 0) return default_answer;
    if (c == 'q') {
      if (ask_yes_no(msg(943, "Really quit? "), -1)) return -1;
      if (answers >= kMaxAnswers) end_run(255);
      fputs(question, stderr);
      continue;
    }
    if (answers >= kMaxAnswers) end_run(255);
    emsg(944, "Please respond with 'Y' or 'N': ");
  }
}

// Reads by character and drains the rest of the line, so nothing is left over for the next prompt:
// 12abc gives 12, and abc or an empty line gives 0. A line that starts with q asks to quit, and -1
// reports that this was confirmed.
long ask_number(const char *prompt) {
  if (g_run.quiet) end_run(99);
  for (;;) {
    fputs(prompt, stdout);
    fflush(stdout);
    long value = 0;
    bool digits = false;
    int c;
    while ((c = getc(stdin)) != EOF && isdigit(c)) {
      // Stops growing at nine digits, so value cannot overflow: 1234567890 gives 123456789.
      if (value < 100000000L) value = value * 10 + (c - '0');
      digits = true;
    }
    if (c == EOF) input_closed();
    if (c == '\n') return value;
    int first = c;
    while ((c = getc(stdin)) != EOF && c != '\n') {
    }
    if (!digits && (first == 'q' || first == 'Q')) {
      if (ask_yes_no(msg(943, "Really quit? "), -1)) return -1;
      continue;
    }
    return value;
  }
}

bool confirm_overwrite() {
  if (g_run.quiet) end_run(99);
  // The answer comes from a duplicate of descriptor 2, not from standard input, which may be
  // supplying file names. The fclose below then closes the duplicate only and leaves stderr
  // usable.
  int fd = dup(2);
  FILE *tty = fd >= 0 ? fdopen(fd, "r") : nullptr;
  if (!tty) {
    if (fd >= 0) close(fd);
    perror("console");
    exit(1);
  }
  fflush(stdout);
  emsg(945, "Warning: this procedure may destroy your original files!\n");
  emsg(946, "You should make current backups of these files before proceeding\n");
  emsg(947, "\nDo you want to continue (y/n): ");
  char answer[29] = {};
  bool yes = fgets(answer, sizeof answer, tty) && (answer[0] == 'y' || answer[0] == 'Y');
  fclose(tty);
  return yes;
}

bool wait_for_line() {
  if (g_run.quiet) end_run(99);
  fflush(stdout);
  char line[100];
  return Agets(line, sizeof line) != nullptr;
}

void read_line(char *buffer, int size) {
  if (g_run.quiet) end_run(99);
  fflush(stdout);
  fflush(stderr);
  if (!Agets(buffer, size)) input_closed();
}

// Returns false and leaves value untouched when no digit follows the blanks and sign. Text after
// the digits is ignored, and digits past the twelfth are dropped to avoid overflow.
bool line_number(const char *line, long &value) {
  const char *p = line;
  while (*p == ' ' || *p == '\t') ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  if (!isdigit(static_cast<unsigned char>(*p))) return false;
  long v = 0;
  for (; isdigit(static_cast<unsigned char>(*p)); ++p)
    if (v < 100000000000L) v = v * 10 + (*p - '0');
  value = negative ? -v : v;
  return true;
}

// Has to run after message_init, since it looks the text up, and fills the buffer before sigaction
// makes the handler reachable. A text longer than 255 bytes is cut.
void install_interrupt_handler() {
  const char *text = msg(927, "\n*** Aborted ***\n");
  g_abort_length = strlen(text);
  if (g_abort_length >= sizeof g_abort_text) g_abort_length = sizeof g_abort_text - 1;
  memcpy(g_abort_text, text, g_abort_length);
  struct sigaction sa;
  // Zeroed flags leave SA_RESTART off, so SIGINT breaks off a blocking read instead of having it
  // restarted.
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_interrupt;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
}

int main(int argc, char **argv) {
  dbc_init(-1);
  os_set_std_streams(stdin, stdout, stderr);
  char error_text[A_MESSAGE_BUFFER] = {};
  if (!message_init(error_text)) fprintf(stderr, "%s\n", error_text);

  ACInit();
  k5_init_cfg();
  ACCheckEnvironment(0);
  bKForceOpen = 1;

  const char *first = argc > 1 ? argv[1] : nullptr;
  if (!first || first[0] != '-' || strlen(first) < 2) usage();
  char letter = static_cast<char>(tolower(static_cast<unsigned char>(first[1])));
  // Only the first letter of a command counts, except after c: -co and longer forms mean convert,
  // while -c and -ch mean check.
  bool convert = letter == 'c' && strlen(first) > 2 && tolower(static_cast<unsigned char>(first[2])) == 'o';
  if (!strchr("acdefgilnrstuvz", letter)) usage();

  if (!getenv("K_BUFFERS")) ACSetValueLong("K_BUFFERS", 0, 128);
  if (!getenv("MAX_FILES")) ACSetValueShort("MAX_FILES", 0, 128);
  install_interrupt_handler();
  if (!k5_init()) {
    // Reported, unlike a silent end: a script must not take it for success.
    ki_error("kutil");
    message_exit();
    exit(255);
  }
  g_library_started = true;

  switch (letter) {
    case 'i': cmd_info(argc, argv); break;
    case 's': cmd_size(argc, argv); break;
    case 'c':
      if (convert) cmd_convert(argc, argv);
      else cmd_check(argc, argv);
      break;
    case 'v': {
      print_message(stdout, 939, "kutil version %1\n", kVersion);
      fputs(msg(891, "Indexed-file utility for Keldra files\n"), stdout);
      break;
    }
    case 'a': cmd_augment(argc, argv); break;
    case 'd': cmd_deleted(argc, argv); break;
    case 'e': cmd_extract(argc, argv); break;
    case 'f': cmd_fixvers(argc, argv); break;
    case 'g': cmd_gen(argc, argv); break;
    case 'l': cmd_load(argc, argv); break;
    case 'n': cmd_note(argc, argv); break;
    case 'r': cmd_rebuild(argc, argv); break;
    case 't': cmd_tree(argc, argv); break;
    case 'u': cmd_unload(argc, argv); break;
    case 'z': cmd_zero(argc, argv); break;
    default: usage();
  }
  end_run(g_run.status);
}

}  // namespace kutil
