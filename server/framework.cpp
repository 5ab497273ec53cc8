// The server framework: the order of a server program's life (hooks,
// daemon start, error file, signals, configuration, listening socket,
// cleanup) around the program's own run loop.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "kelmo/clock.h"
#include "kelmo/config.h"
#include "kelmo/dbcs.h"
#include "kelmo/errout.h"
#include "kelmo/lstream.h"
#include "kelmo/message.h"
#include "kelmo/statusw.h"
#include "server/include/srvadmin/server.h"
#include "server/internal/adminwire.h"
#include "server/internal/textfmt.h"
#include "srvmgmt/include/srvadmin/access.h"

extern "C" {
SRVADMIN_API int32_t Aserver_type = 0;
SRVADMIN_API const char *Aserver_product = "";
SRVADMIN_API char Aserver_executable_name[20] = "";
SRVADMIN_API uint32_t AulMagic = 0;
SRVADMIN_API int32_t iServerCommVersion = 0;
SRVADMIN_API int srv_port = 0;
SRVADMIN_API const char *Adflt_error_name = nullptr;
SRVADMIN_API const char *Aserver_config_env = nullptr;
SRVADMIN_API const char *Aserver_config_file = nullptr;
SRVADMIN_API const char *Adflt_server_startup_args = nullptr;
SRVADMIN_API const char *Aserver_pipename = nullptr;

SRVADMIN_API const char *errfile = nullptr;
SRVADMIN_API int extend_errfile = 0;
SRVADMIN_API int compress_errfile = 0;
SRVADMIN_API int foreground = 0;
SRVADMIN_API const char *configname = nullptr;

SRVADMIN_API volatile int run_srvr = 1;
SRVADMIN_API AHandle hSrvSocket = 0;

SRVADMIN_API void (*ServerInitializeFunc)(void) = nullptr;
SRVADMIN_API int (*ParseArgsFunc)(int, char **, const char *) = nullptr;
SRVADMIN_API void (*GetServerConfigFunc)(void) = nullptr;
SRVADMIN_API ReadReadyFunc ServerReadReadyFunc = nullptr;
SRVADMIN_API int (*RunServerFunc)(void) = nullptr;
SRVADMIN_API void (*ServerCleanupFunc)(void) = nullptr;
SRVADMIN_API void (*ServerUsageFunc)(void) = nullptr;
SRVADMIN_API int (*StartOptionFunc)(int, char **) = nullptr;
SRVADMIN_API void (*ASrvCountAddCounterFunc)(int, int, long) = nullptr;
SRVADMIN_API int iStatsServer = 0;

const char *const ServiceErrorMessages[SRV_START_STATUS_COUNT] = {
    "Unknown error",
    "Invalid command line argument",
    nullptr,
    nullptr,
    "Unable to open given error file",
    "Configuration file load error",
    "Unable to open ZakAccess file",
    "fork() error",
    "Unable to add user",
    "Unable to connect to server",
    "Unable to create socket",
};
}

namespace srvadmin {
namespace {

bool g_access_open = false;
bool g_error_open = false;
// The error file: a stream of its own (not descriptor 2, which a daemon
// keeps on /dev/null for the runtimes it starts), flushed after each text.
void *g_error_stream = nullptr;
volatile int g_error_fd = STDERR_FILENO;
AEPrintfFunc g_previous_output = nullptr;

int write_error_file(const char *text) {
  if (!g_error_stream) return 0;
  const int n = os_fputs(text, g_error_stream);
  os_fflush(g_error_stream);
  return n;
}

void close_error_file() {
  if (!g_error_open) return;
  RegisterEPrintf(g_previous_output);
  os_fclose(g_error_stream);
  g_error_stream = nullptr;
  g_error_fd = STDERR_FILENO;
  g_error_open = false;
}
// A shutdown signal noted by the handler, acted on by the run loop.
volatile sig_atomic_t g_shutdown_signal = 0;

void close_on_failure() {
  if (g_access_open) saf_close();
  g_access_open = false;
  close_error_file();
  Acloselog();
}

// An unregistered setting read as a number (0 when unset).
long setting_number(const char *name) {
  char buffer[32] = {};
  if (ACGetEnv(name, buffer, sizeof buffer) <= 0) return 0;
  return strtol(buffer, nullptr, 10);
}

std::string setting_text(const char *name) {
  char buffer[257] = {};
  if (ACGetEnv(name, buffer, sizeof buffer) <= 0) return {};
  buffer[sizeof buffer - 1] = '\0';
  return buffer;
}

bool opens_for_writing(const char *name, const char *mode) {
  FILE *f = fopen(name, mode);
  if (!f) return false;
  fclose(f);
  return true;
}

// Step 1: the error file must open; without one a daemon writes to the
// console, else to the default file.
int check_error_file() {
  if (errfile) {
    if (opens_for_writing(errfile, extend_errfile ? "a" : "w")) return 0;
    eputs(fill_text(message_get(1153, 0, "Can't open '%s' for error output\n"), {errfile}).c_str());
    return 4;
  }
  if (foreground || rcl_debug) return 0;
  if (opens_for_writing("/dev/console", "w")) {
    errfile = "/dev/console";
    return 0;
  }
  const char *fallback = Adflt_error_name ? Adflt_error_name : "";
  if (opens_for_writing(fallback, "w")) {
    errfile = fallback;
    return 0;
  }
  eputs(fill_text(message_get(1143, 0, "Can't Open '%s' (default error file)\n"), {fallback}).c_str());
  return 4;
}

// The grandchild's standard streams: /dev/null, so that the descriptors the
// server opens later (the listening socket, clients) never become 0 to 2,
// which every child runtime keeps as its standard streams.
void detach_standard_streams() {
  int fd = open("/dev/null", O_RDWR);
  for (int target = 0; target <= 2; ++target)
    if (fd >= 0 && fd != target) dup2(fd, target);
  if (fd > 2) close(fd);
}

// Step 2: three processes. The parent reports, the intermediate child
// tells the grandchild's early fate, the grandchild serves. Returns 0 in
// the grandchild.
int daemon_start() {
  pid_t child = fork();
  if (child < 0) {
    eputs(message_get(1150, 0, "Error forking!\n"));
    return 7;
  }
  if (child > 0) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) return 256 + 1;
    const int s = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    if (s == 0) {
      printf("%s started\n", Aserver_product);
      fflush(stdout);
    } else {
      eputs(fill_text("%s failed to start: %s\n", {Aserver_product, srv_start_error_text(s)}).c_str());
    }
    return 256 + s;
  }
  setsid();
  pid_t grandchild = fork();
  if (grandchild < 0) return 7;
  if (grandchild > 0) {
    sleep(1);
    int status = 0;
    pid_t r = waitpid(grandchild, &status, WNOHANG | WUNTRACED);
    if (r == 0) return 768;
    if (r < 0) return 1;
    if (WIFEXITED(status)) return 256 + WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 512 + WTERMSIG(status);
    return 1;
  }
  umask(022);
  detach_standard_streams();
  if (const char *pause = getenv("ZAK_SERVER_FORK_SLEEP")) {
    const long seconds = strtol(pause, nullptr, 10);
    if (seconds > 0) sleep(static_cast<unsigned>(seconds));
  }
  return 0;
}

void install_signals() {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGHUP, &ignore, nullptr);
  sigaction(SIGPIPE, &ignore, nullptr);
  struct sigaction handle = {};
  handle.sa_handler = srv_fatal_signal;
  sigemptyset(&handle.sa_mask);
  // No SA_RESTART: the select of the run loop must return on a signal.
  static const int kSignals[] = {SIGINT, SIGQUIT, SIGABRT, SIGTERM, SIGILL,
                                 SIGFPE, SIGBUS,  SIGSEGV, SIGSYS};
  for (int s : kSignals) sigaction(s, &handle, nullptr);
}

// Step 5: the configuration file, refused when others than root may write it.
int load_configuration() {
  const char *name = configname;
  if (!name && Aserver_config_env) name = getenv(Aserver_config_env);
  if (!name) name = Aserver_config_file;
  if (!name) return 5;
  configname = name;
  struct stat st;
  if (stat(name, &st) == 0 && !root_owned_and_writable(&st)) {
    const std::string text = fill_text(
        message_get(1147, 0, "Configuration file '%s' is writable by someone other than root\n"), {name});
    eputs(text.c_str());
    Asyslog(3, "%s", text.c_str());
    return 5;
  }
  ACLoadFile(name, 0, 0, 1);
  ACCheckEnvironment(0);
  return 0;
}

void trace_start() {
  if (!srv_debug) return;
  eprintf("Started at %ld\n", os_time());
  eputs("Tracing enabled:\n");
  if (srv_debug & SRV_TRACE_MESSAGES) eputs("  message calls\n");
  if (srv_debug & SRV_TRACE_FILE_IO) eputs("  file I/O calls\n");
  if (srv_debug & SRV_TRACE_FLUSH) eputs("  flushing after each write\n");
  if (srv_debug & SRV_TRACE_SOCKET) {
    eputs("  socket I/O\n");
    int level = 1;
    AGS_control(0, AGS_CTL_TRACE, &level);
  }
  if (g_error_stream) os_fflush(g_error_stream);
}

// Step 9 when the port is taken: is it a server of our own kind?
int report_port_in_use() {
  if (AulMagic) {
    char host[65] = {};
    local_hostname(host, sizeof host);
    if (AHandle other = connect_to_server(host, srv_port, nullptr, 0, 0, false)) {
      AGS_close_socket(other);
      char text[A_MESSAGE_BUFFER];
      msprintf(text, message_get(1236, 0, "%1 is already running on: %2\n"), 2, Aserver_product, host);
      eputs(text);
      Asyslog(3, "%s", text);
      return 9;
    }
  }
  eprintf("Unable to create socket at port %d (%d / %d)\n", srv_port, errno, AGS_get_last_error(0));
  return 10;
}

}  // namespace
}  // namespace srvadmin

using namespace srvadmin;

extern "C" {

SRVADMIN_API const char *srv_start_error_text(int status) {
  static char other[32];
  if (status >= 0 && status < SRV_START_STATUS_COUNT && ServiceErrorMessages[status])
    return message_get(1801, status, ServiceErrorMessages[status]);
  snprintf(other, sizeof other, "exit status %d", status);
  return other;
}

SRVADMIN_API int srv_main(int argc, char **argv) {
  if (ServerInitializeFunc) ServerInitializeFunc();
  os_set_std_streams(stdin, stdout, stderr);
  dbc_init(-1);
  (void)saf_file_name();  // registers ACCESS_FILE
  const char *program = argc > 0 && argv[0] ? argv[0] : "";
  const char *base = strrchr(program, '/');
  base = base ? base + 1 : program;
  // At most 19 characters: a longer base name is cut.
  snprintf(Aserver_executable_name, sizeof Aserver_executable_name, "%s", base);
  if (char *dot = strrchr(Aserver_executable_name, '.')) *dot = '\0';
  int result = ParseArgsFunc ? ParseArgsFunc(argc, argv, program) : 0;
  if (result == 0) {
    result = srv_setup_socket();
    if (result == 0) {
      result = RunServerFunc ? RunServerFunc() : 0;
      srv_cleanup_socket();
    }
  }
  if (ServerCleanupFunc) ServerCleanupFunc();
  return result & 0xFF;
}

SRVADMIN_API int srv_setup_socket(void) {
  int status = check_error_file();
  if (status) return status;
  if (!foreground && !rcl_debug) {
    status = daemon_start();
    if (status) return status;
  }
  install_signals();
  if (errfile) {
    char mode[3] = {extend_errfile ? 'a' : 'w', compress_errfile ? 'z' : '\0', '\0'};
    g_error_stream = os_fopen(errfile, mode, 0);
    if (!g_error_stream) {
      Asyslog(3, "Can't open '%s' for error output\n", errfile);
      return 4;
    }
    g_error_fd = os_fileno(g_error_stream);
    g_previous_output = RegisterEPrintf(write_error_file);
    g_error_open = true;
  }
  status = load_configuration();
  if (status) {
    close_on_failure();
    return status;
  }
  if (srv_debug == 0) srv_debug = ACGetValueShort("FILE_TRACE", 0);
  if (srv_debug & SRV_TRACE_FLUSH) ACSetValueBool("FILE_TRACE_FLUSH", 0, 1);
  if (srv_debug & SRV_TRACE_FILE_IO) f_trace = 1;
  if (GetServerConfigFunc) GetServerConfigFunc();
  const std::string domain = setting_text("WINNT_EVENTLOG_DOMAIN");
  Aopenlog(domain.empty() ? nullptr : domain.c_str(), Aserver_executable_name, 1);
  if (srv_set_environment() != 0 && (srv_debug & SRV_TRACE_MESSAGES)) eputs("Unable to set environment!\n");
  char message[1024] = {};
  if (saf_check_access_file(message, sizeof message) != 0) {
    message[sizeof message - 1] = '\0';
    eprintf("%s\n", message);
    close_on_failure();
    return 6;
  }
  AHandle listening = AGS_srv_make_conn(static_cast<unsigned short>(srv_port), ServerReadReadyFunc);
  if (!listening) {
    status = report_port_in_use();
    close_on_failure();
    return status;
  }
  if (!saf_open(0)) {
    Asyslog(3, "Cannot open ACCESS-FILE: %d\n", *Astdlib_f_errno());
    AGS_close_socket(listening);
    close_on_failure();
    return 6;
  }
  g_access_open = true;
  trace_start();
  if (const long timeout = setting_number("DEFAULT_TIMEOUT")) {
    int seconds = static_cast<int>(timeout);
    AGS_control(listening, AGS_CTL_SET_TIMEOUT, &seconds);
  }
  hSrvSocket = listening;
  if (!bypass_security && !foreground && !rcl_debug && chdir("/") != 0) {
    // Staying in the start directory keeps the server running.
  }
  Asyslog(0, "%s started", Aserver_executable_name);
  return 0;
}

SRVADMIN_API void srv_cleanup_socket(void) {
  if (g_access_open) saf_close();
  g_access_open = false;
  if (g_error_open) {
    if (ACGetValueShort("MAX_ERROR_LINES", 0) != 0) eputs(message_get(821, 0, "*** End of log ***\n"));
    close_error_file();
  }
  Acloselog();
}

SRVADMIN_API int srv_set_environment(void) {
  const char *path = ACGetValueRaw("SERVER_RUNTIME_ENV_PATH", 0);
  if (!path || !*path) return 0;
  std::string value = std::string(path) + ":/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
  if (value.size() > 1023) value.resize(1023);
  if (setenv("PATH", value.c_str(), 1) != 0) return errno ? errno : -1;
  const char *ldpath = ACGetValueRaw("SERVER_RUNTIME_ENV_LDPATH", 0);
  if (ldpath && *ldpath && setenv("LD_LIBRARY_PATH", ldpath, 1) != 0) return errno ? errno : -1;
  return 0;
}

// A signal handler may use only async-signal-safe calls: a fault ends the
// process at once with one fixed line; a shutdown signal is noted for the
// run loop, which writes, cleans up and exits outside the handler.
SRVADMIN_API void srv_fatal_signal(int signal_number) {
  if (signal_number == SIGINT || signal_number == SIGQUIT || signal_number == SIGTERM) {
    g_shutdown_signal = signal_number;
    return;
  }
  char line[] = "Fatal signal 00 caught - Shutting down\n";
  line[13] = static_cast<char>('0' + (signal_number / 10) % 10);
  line[14] = static_cast<char>('0' + signal_number % 10);
  ssize_t ignored = write(g_error_fd, line, sizeof line - 1);
  (void)ignored;
  _exit(2);
}

SRVADMIN_API void srv_check_signal(void) {
  const int s = g_shutdown_signal;
  if (!s) return;
  signal(s, SIG_IGN);
  eprintf("%ld - signal %d caught - Shutting down\n", os_time(), s);
  Asyslog(3, "%ld - signal %d caught - Shutting down\n", os_time(), s);
  srv_cleanup_socket();
  if (ServerCleanupFunc) ServerCleanupFunc();
  exit(2);
}

}  // extern "C"
