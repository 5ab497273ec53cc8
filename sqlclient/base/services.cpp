// Small services shared by the whole library: internal-error reports, the
// banner, connection options, path cleaning, system date and time, signals
// and child status, and the text scramblers.
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "sqlclient/internal/msg_log.h"
#include "sqlclient/internal/os_layer.h"
#include "vxsql/sqlbase.h"

using namespace vxsql;

namespace {

const char *const kManagers[] = {"TPL", "INDEX", "PTPL",    "LCK",      "LOG",     "CACHE", "SEG",  "FILE",
                                 "DSL", "EM",    "SHM",     "TRANS",    "UUID",    "DTM",   "SSM",  "PSR",
                                 "OPT", "XEC",   "DDM",     "AUTH",     "SHD",     "VM",    "COMM", "SNAP",
                                 "SM",  "COST",  "MID_CSM", "MID_I18N", "MID_IDNT"};

const char kMaker[] = "Plexidor";
const char kNotice1[] = "Copyright (c) Plexidor Software";
const char kNotice2[] = "Portions copyright (c) the SQL engine authors";

// The scramblers' byte mapping: printable characters (32 to 126) move by 29
// places within that range, forward to scramble and back to restore; every
// other byte stays, so the length is kept and no zero byte appears.
unsigned char shift(unsigned char c, int by) {
  if (c < 32 || c > 126) return c;
  return static_cast<unsigned char>(32 + (c - 32 + by + 95) % 95);
}

}  // namespace

namespace vxsql {

const char *manager_name(int manager) {
  if (manager >= 0 && manager < static_cast<int>(sizeof kManagers / sizeof kManagers[0])) return kManagers[manager];
  return "TPEUTIL";
}

void print(int code) {
  if (code == 0) return;
#ifdef _WIN32
  // Windows keeps the system's error apart from the C runtime's.
  const int err = static_cast<int>(GetLastError());
#else
  const int err = errno;
#endif
  const long mag = code < 0 ? -static_cast<long>(code) : code;
  tpe_errlog_mesg(0, ":\t%s - %s error %ld errno %d\n", code < 0 ? "ERROR - " : "STATUS - ",
                  manager_name(static_cast<int>(mag / 1000)), mag, err);
  tpe_errlog_flush();
}

static void panic_line(int manager, const char *name, const char *detail) {
  tpe_errlog_mesg(0, ":\tPANIC - %16s %128s %256s PID %d\n", manager_name(manager), name ? name : "",
                  detail ? detail : "", static_cast<int>(getpid()));
  tpe_errlog_flush();
}

void warn(int manager, const char *name, const char *detail) { panic_line(manager, name, detail); }
void panic(int manager, const char *name, const char *detail) { panic_line(manager, name, detail); }

void log_panic_err(int manager, const char *name, const char *detail, int code) {
  print(code);
  panic(manager, name, detail);
}

void remove_dboption(char *options, const char *name) {
  if (!options || !name || !*name) return;
  const size_t nlen = strlen(name);
  // An entry begins at the text's start or after a ':'.
  char *entry = nullptr;
  for (char *p = options; *p; ++p) {
    if ((p == options || p[-1] == ':') && strncmp(p, name, nlen) == 0) {
      entry = p;
      break;
    }
  }
  if (!entry) return;
  char *end = strchr(entry, ':');
  char *from = entry == options ? entry : entry - 1;
  if (!end) {
    *from = '\0';
    return;
  }
  // The first entry leaves the text beginning with ':'.
  memmove(from, end, strlen(end) + 1);
}

void conv_to_upper(char *text) {
  for (; text && *text; ++text)
    if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
}

void obfs(char *text) {
  for (; text && *text; ++text) *text = static_cast<char>(shift(static_cast<unsigned char>(*text), 29));
}

void unobfs(char *text) {
  for (; text && *text; ++text) *text = static_cast<char>(shift(static_cast<unsigned char>(*text), -29));
}

}  // namespace vxsql

using namespace vxsql;

extern "C" {

const char *version_string(void) { return "3.0.2.954(Build-230625)"; }

void tpe_print_banner(const char *program) {
  if (!program) return;
  const char *base = strrchr(program, '/');
  base = base ? base + 1 : program;
  char line[113];
  snprintf(line, sizeof line, "%s/%s Version %s", kMaker, base, version_string());
  const int last = static_cast<int>(strlen(kNotice2));
  const int len = static_cast<int>(strlen(line));
  const int indent = last > len ? (last - len) / 2 : 0;
  fprintf(stderr, "\n\n\t\t%*s%s\n", indent, "", line);
  fprintf(stderr, "\n\t\t%45s", kNotice1);
  fprintf(stderr, "\n\t\t%45s", kNotice2);
  fprintf(stderr, "\n\n");
  fflush(stderr);
}

int get_dboption(const char *options, const char *name, char *value) {
  if (!options || !name || !value) return 0;
  char copy[520];
  snprintf(copy, sizeof copy, "%s", options);
  const char *at = strstr(copy, name);
  if (!at) return 0;
  const char *eq = strchr(at, '=');
  if (!eq) return 0;
  const char *end = strchr(eq + 1, ':');
  const size_t n = end ? static_cast<size_t>(end - eq - 1) : strlen(eq + 1);
  memcpy(value, eq + 1, n);
  value[n] = '\0';
  return 1;
}

void tpe_edit_pathname(char *path) {
  if (!path) return;
  char *w = path;
  for (const char *r = path; *r; ++r)
    if (!(*r == '/' && w > path && w[-1] == '/')) *w++ = *r;
  *w = '\0';
}

const char *tpe_envtodbseg(const char *name) {
  if (name && *name) return name;
  const char *v = os_getenv("TPEDBSEG");
  if (!v) v = os_getenv("DB_NAME");
  if (!v) {
    fputs("Please specify database name\n", stderr);
    exit(1);
  }
  return v;
}

int tpe_get_sysdate(tpe_date_t *date) {
  const time_t now = time(nullptr);
  struct tm tm;
  if (!date || now == static_cast<time_t>(-1) || !localtime_r(&now, &tm)) return -1;
  date->year = static_cast<short>(tm.tm_year + 1900);
  date->month = static_cast<unsigned char>(tm.tm_mon + 1);
  date->day = static_cast<unsigned char>(tm.tm_mday);
  return 0;
}

int tpe_get_systime(tpe_time_t *t) {
  const time_t now = time(nullptr);
  struct tm tm;
  if (!t || now == static_cast<time_t>(-1) || !localtime_r(&now, &tm)) return -1;
  *t = tpe_time_t{static_cast<unsigned char>(tm.tm_hour), static_cast<unsigned char>(tm.tm_min),
                  static_cast<unsigned char>(tm.tm_sec), 0, 0};
  return 0;
}

int tpe_get_systs(tpe_timestamp_t *ts) {
  tpe_date_t d;
  tpe_time_t t;
  if (!ts || tpe_get_sysdate(&d) != 0 || tpe_get_systime(&t) != 0) return -1;
  *ts = tpe_timestamp_t{d.year, d.month, d.day, t.hour, t.minute, t.second, 0, 0};
  return 0;
}

int tpe_set_signalhandler(int sig, void (*handler)(int)) {
  struct sigaction old;
  if (sigaction(sig, nullptr, &old) != 0) {
    perror("tpe_set_signalhandler");
    tpe_errlog_mesg(0, "Handler for signal %d not set\n", sig);
    return -1;
  }
  if (!(old.sa_flags & SA_SIGINFO) && (old.sa_handler == SIG_DFL || old.sa_handler == SIG_IGN)) return 0;
  struct sigaction act;
  memset(&act, 0, sizeof act);
  act.sa_handler = handler;
  sigemptyset(&act.sa_mask);
  if (sigaction(sig, &act, nullptr) != 0) {
    perror("tpe_set_signalhandler");
    tpe_errlog_mesg(0, "Handler for signal %d not set\n", sig);
    return -1;
  }
  return 1;
}

void tpe_print_child_status(int pid, int status) {
  const time_t now = time(nullptr);
  char when[64] = "";
  struct tm tm;
  if (localtime_r(&now, &tm)) asctime_r(&tm, when);
  char *nl = strchr(when, '\n');
  if (nl) *nl = '\0';
  if (pid == -1) {
    perror("wait");
    tpe_errlog_mesg(0, ": %s\n", when);
    return;
  }
  if (status == 0)
    tpe_errlog_mesg(0, "Server %d done: %s\n", pid, when);
  else if (WIFEXITED(status))
    tpe_errlog_mesg(0, "Server %d exited with status %d: %s\n", pid, WEXITSTATUS(status), when);
  else if (WIFSTOPPED(status))
    tpe_errlog_mesg(0, "Server %d stopped due to signal %d: %s\n", pid, WSTOPSIG(status), when);
  else
    tpe_errlog_mesg(0, "Server %d terminated due to signal %d: %s\n", pid, WTERMSIG(status), when);
}

const char *tpe_debug_client_server(const char *variable, const char *text) {
  const char *v = variable ? os_getenv(variable) : nullptr;
  if (!v) return nullptr;
  tpe_errlog_mesg(0, "<%s:%s=%s> Pid %d: spin waiting\n\n", text ? text : "", variable, v,
                  static_cast<int>(getpid()));
  for (;;) sleep(1);
}

}  // extern "C"
