// The program's frame: start-up in its fixed order, the take file (named, or
// written from the command line), the SYSOUT log, the parse, and the
// ordered shut-down that every run ends with.
//
// Signals: a signal that asks the program to stop (HUP, INT, QUIT, PIPE,
// TERM, XCPU, XFSZ) only sets signal_caught; the scanner stops at the next
// token or at the read the signal interrupted, and the normal shut-down
// runs. A fault signal (ILL, ABRT, FPE, SEGV, BUS, SYS, TRAP) leaves at once
// from the handler with calls that are safe there: unlink(2) of the
// temporary files, write(2) of messages formatted at start-up, _exit(2).
#include "sort/driver.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "kelmo/casemap.h"
#include "kelmo/clock.h"
#include "kelmo/config.h"
#include "kelmo/filename.h"
#include "kelmo/icuwrap.h"
#include "kelmo/ldesc.h"
#include "kelmo/libthread.h"
#include "kelmo/lstream.h"
#include "kelmo/message.h"
#include "kelmo/random.h"
#include "kelmo/alloc.h"
#include "keldra/k5.h"
#include "keldra/relseq.h"
#include "sort/engine.h"
#include "sort/location.h"
#include "sort/messages.h"
#include "sort/offset.h"
#include "sort/parsed.h"
#include "sort/take.h"
#include "sort/trace.h"

namespace zaksort {

volatile std::sig_atomic_t signal_caught = 0;
volatile std::sig_atomic_t signal_number_caught = 0;
FILE *scanner_input = nullptr;

namespace {

constexpr const char *kVersionText = "1.0";
constexpr std::size_t kTakeNameMax = 256;

int g_exit_status = 0;
void *g_output = nullptr;
char g_sysout_name[1024];
bool g_sysout_open = false;
// Static, so that the fault handler can remove the file with no allocation.
char g_take_name[kTakeNameMax + 1];
volatile std::sig_atomic_t g_take_temporary = 0;
// The log's descriptor and the local time's offset from UTC, for the fault
// handler's time stamp.
volatile int g_log_fd = -1;
long g_utc_offset = 0;

struct SignalEntry {
  int number;
  const char *name;
  bool fault;  // leaves from the handler
};
const SignalEntry kSignals[] = {
    {SIGHUP, "HUP", false},   {SIGINT, "INT", false},   {SIGQUIT, "QUIT", false},
    {SIGILL, "ILL", true},    {SIGABRT, "ABRT", true},  {SIGFPE, "FPE", true},
    {SIGSEGV, "SEGV", true},  {SIGPIPE, "PIPE", false}, {SIGTERM, "TERM", false},
    {SIGBUS, "BUS", true},    {SIGSYS, "SYS", true},    {SIGTRAP, "TRAP", true},
    {SIGXCPU, "XCPU", false}, {SIGXFSZ, "XFSZ", false}, {0, nullptr, false}};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0] - 1;

// Messages 1862 and 2045 of each signal, formatted before any can come.
char g_caught_text[kSignalCount][160];
char g_caught_log[kSignalCount][160];

void write_all(int fd, const char *text) {
  std::size_t len = std::strlen(text);
  while (len > 0) {
    ssize_t n = write(fd, text, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    len -= static_cast<std::size_t>(n);
  }
}

}  // namespace

void remove_temporaries_now() {
  if (g_take_temporary && g_take_name[0]) unlink(g_take_name);
  remove_engine_files_now();
}

namespace {

// The time stamp from the clock alone (no locale, no allocation).
void stamp_now(char *out) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  long day = (ts.tv_sec + g_utc_offset) % 86400;
  if (day < 0) day += 86400;
  long v[4] = {day / 3600, (day / 60) % 60, day % 60, ts.tv_nsec / 1000};
  int widths[4] = {2, 2, 2, 6};
  const char seps[4] = {':', ':', '.', ':'};
  char *p = out;
  for (int i = 0; i < 4; ++i) {
    long x = v[i];
    for (int d = widths[i] - 1; d >= 0; --d) {
      p[d] = static_cast<char>('0' + x % 10);
      x /= 10;
    }
    p += widths[i];
    *p++ = seps[i];
  }
  *p++ = ' ';
  *p = '\0';
}

int signal_index(int number) {
  for (int i = 0; i < kSignalCount; ++i)
    if (kSignals[i].number == number) return i;
  return -1;
}

extern "C" void handle_signal(int number) {
  int i = signal_index(number);
  bool fault = i < 0 || kSignals[i].fault;
  if (signal_caught) {
    // A second signal ends the process at once.
    remove_temporaries_now();
    _exit(1);
  }
  signal_caught = 1;
  signal_number_caught = number;
  if (!fault) return;
  remove_temporaries_now();
  if (i < 0) _exit(1);
  write_all(2, g_caught_text[i]);
  // The log line goes where the output stream is: the log, or the error
  // output while no log is open.
  int out = g_log_fd >= 0 ? g_log_fd : 2;
  char stamp[32];
  stamp_now(stamp);
  write_all(out, stamp);
  write_all(out, g_caught_log[i]);
  _exit(1);
}

void prepare_signal_texts() {
  char name[32];
  for (int i = 0; i < kSignalCount; ++i) {
    signal_name(kSignals[i].number, name);
    format_message(g_caught_text[i], sizeof g_caught_text[i], text_of(msg::kSignalCaught), {name});
    format_message(g_caught_log[i], sizeof g_caught_log[i], text_of(msg::kSignalLog), {name});
  }
  std::time_t now = std::time(nullptr);
  struct tm local;
  if (localtime_r(&now, &local)) g_utc_offset = local.tm_gmtoff;
}

bool install_handlers() {
  for (const SignalEntry *s = kSignals; s->name; ++s) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = handle_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no restart: a blocked read returns and the scanner stops
    if (sigaction(s->number, &sa, nullptr) != 0) {
      char name[32];
      print_message(msg::kSignalInstall, {signal_name(s->number, name)});
      return false;
    }
  }
  return true;
}

// The stop at a safe point after a signal that asked for it.
void report_caught_signal() {
  char name[32];
  signal_name(static_cast<int>(signal_number_caught), name);
  print_message(msg::kSignalCaught, {name});
  trace_time_stamp();
  char text[A_MESSAGE_BUFFER];
  format_message(text, sizeof text, text_of(msg::kSignalLog), {name});
  os_fputs(text, output_stream());
  set_exit_status(1);
}

// Writes the command words into a new temporary take file.
bool write_temporary_take_file(int argc, char **argv) {
  if (Atemp_filename(nullptr, "zaksort-", ".take", g_take_name, sizeof g_take_name) != 1) {
    print_message(msg::kOpenWrite, {"zaksort-*.take"});
    return false;
  }
  FILE *f = std::fopen(g_take_name, "w");
  if (!f) {
    // Atemp_filename made the file to reserve the name.
    g_take_temporary = 1;
    print_message(msg::kOpenWrite, {g_take_name});
    return false;
  }
  g_take_temporary = 1;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) std::fputc(' ', f);
    std::fputs(argv[i], f);
  }
  if (std::fclose(f) != 0) {
    print_message(msg::kClose, {g_take_name});
    return false;
  }
  return true;
}

// The SYSOUT log, appended to and unbuffered. The default name in the
// current directory is opened without following a symbolic link, so that a
// link planted in a shared directory cannot send the log elsewhere.
void open_sysout() {
  const char *given = std::getenv("dd_SYSOUT");
  const char *name = given ? given : "SYSOUT";
  int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | (given ? 0 : O_NOFOLLOW);
  int fd = open(name, flags, 0666);
  void *stream = nullptr;
  if (fd >= 0) {
    int layer = os_dup(fd);
    stream = layer >= 0 ? os_fdopen(layer, "a") : nullptr;
    if (!stream && layer >= 0) os_close(layer);
  }
  if (!stream) {
    if (fd >= 0) close(fd);
    // An open that a stop signal interrupted is no fault of the log's.
    if (!signal_caught) print_message(msg::kOpenWrite, {name});
    return;
  }
  os_setbuf(stream, nullptr);
  set_output_stream(stream);
  std::snprintf(g_sysout_name, sizeof g_sysout_name, "%s", name);
  g_sysout_open = true;
  g_log_fd = fd;
  char text[A_MESSAGE_BUFFER];
  trace_time_stamp();
  format_message(text, sizeof text, text_of(msg::kVersion), {kVersionText});
  os_fputs(text, stream);
  trace_time_stamp();
  os_fputs(text_of(msg::kBanner2), stream);
  dump_trace_level();
}

void shut_down() {
  close_offsets();
  pool_shutdown();
  reset_conversion();
  reset_compare();
  reset_code_modes();
  remove_temp_file();
  reset_import_export();
  parser_cleanup();
  location_stack_free();
  if (scanner_input) {
    std::fclose(scanner_input);
    scanner_input = nullptr;
  }
  if (g_take_temporary) {
    unlink(g_take_name);
    g_take_temporary = 0;
    g_take_name[0] = '\0';
  }
  if (g_sysout_open) {
    void *stream = g_output;
    g_output = stderr;
    int fd = g_log_fd;
    g_log_fd = -1;
    if (os_fclose(stream) != 0) print_message(msg::kClose, {g_sysout_name});
    if (fd >= 0) close(fd);
    g_sysout_open = false;
  }
  Ar_exit();
  k5_exit(0);
  message_exit();
  ACShutdown();
  os_shutdown();
  free_stdlib_thread_data();
  Astdlib_shutdown();
  Amem_dump(1);
}

// Steps 4 to 13; a failure sets the status and returns.
void run(int argc, char **argv) {
  prepare_signal_texts();
  if (!install_handlers()) {
    set_exit_status(1);
    return;
  }
  Asrand_once(0);
  ACInit();
  ACCheckEnvironment(0);
  char error[A_MESSAGE_BUFFER] = "";
  if (!message_init(error)) mprintf("%1\n", 1, error);
  // Now in the catalog's words.
  prepare_signal_texts();
  if (!k5_init()) {
    print_message(msg::kKeldraInit);
    set_exit_status(1);
    return;
  }
  ACCheckEnvironment(0);
  // National comparisons and conversions need the Unicode support; without
  // it they compare equal and fail to convert.
  AicuInit(0);
  if (argc == 1) {
    print_message(msg::kUsage);
    set_exit_status(1);
    return;
  }
  if (argc == 2 && stricmp(argv[1], "-v") == 0) {
    print_message(msg::kVersion, {kVersionText});
    print_message(msg::kBanner2);
    return;
  }
  if (argc == 3 && stricmp(argv[1], "take") == 0) {
    if (std::strlen(argv[2]) > kTakeNameMax) {
      print_message(msg::kTakeNameLong, {static_cast<int>(kTakeNameMax), argv[2]});
      set_exit_status(1);
      return;
    }
    std::strcpy(g_take_name, argv[2]);
  } else if (!write_temporary_take_file(argc, argv)) {
    set_exit_status(1);
    return;
  }
  open_sysout();
  if (signal_caught) return;
  scanner_input = std::fopen(g_take_name, "r");
  if (!scanner_input) {
    if (!signal_caught) {
      print_message(msg::kOpenRead, {g_take_name});
      set_exit_status(1);
    }
    return;
  }
  if (!parser_init()) {
    set_exit_status(1);
    return;
  }
  parse_commands();
  FILE *in = scanner_input;
  scanner_input = nullptr;
  if (std::fclose(in) != 0) {
    print_message(msg::kClose, {g_take_name});
    set_exit_status(1);
  }
}

}  // namespace

void set_exit_status(int status) { g_exit_status = status; }
int exit_status() { return g_exit_status; }
void set_output_stream(void *stream) { g_output = stream; }
void *output_stream() { return g_output ? g_output : stderr; }

void trace_time_stamp() {
  long hhmmss = 0, micro = 0;
  os_time2(&hhmmss, &micro);
  os_fprintf(output_stream(), "%02ld:%02ld:%02ld.%06ld: ", hhmmss / 10000, (hhmmss % 10000) / 100,
             hhmmss % 100, micro);
}

void trace_line(const char *text) {
  trace_time_stamp();
  os_fprintf(output_stream(), "%s\n", text);
}

const char *take_source_name() {
  return g_take_temporary ? text_of(msg::kCommandLine) : g_take_name;
}

char *signal_name(int number, char *buffer) {
  int i = signal_index(number);
  if (i >= 0)
    std::snprintf(buffer, 20, "SIG%s", kSignals[i].name);
  else
    std::snprintf(buffer, 20, "signal %d", number);
  return buffer;
}

int zaksort_main(int argc, char **argv) {
  g_output = stderr;
  g_sysout_name[0] = '\0';
  if (const char *level = std::getenv("ZAKSORT_TRACE"))
    set_trace_level(static_cast<uint32_t>(std::strtoul(level, nullptr, 10)));
  set_exit_status(0);
  run(argc, argv);
  if (signal_caught) report_caught_signal();
  shut_down();
  return exit_status();
}

}  // namespace zaksort
