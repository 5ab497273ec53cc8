// The child runtimes of the remote call server: the launcher that forks a
// runtime as the client's mapped user and hands it the connection, the
// child list with reaping and the kill timer, and the status, count and
// stop requests.
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <dirent.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "kelmo/clock.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/message.h"
#include "rcl/children_internal.h"
#include "rcl/pairing.h"
#include "srvadmin/server.h"
#include "support/stdlib/internal/endian.h"

namespace rcl {
namespace {

struct Child {
  pid_t pid = 0;
  AHandle connection = 0;
  std::string user, machine;
  std::vector<std::string> texts;  // program, working directory, arguments
  int kind = 0;
  long date = 0, time = 0;
  bool finished = false;
  long uid = -1;  // the user the runtime runs as
  bool paired = false;  // a pass-through runtime that has sent its 161
};

std::vector<Child> g_children;
volatile sig_atomic_t g_child_ended = 0;
bool g_handler_installed = false;
int g_force_kill_time = 0;  // read once

// The shell's fixed command: changes to the working directory ($1) and
// replaces itself with the program and its arguments; the values never
// become part of the command text.
const char kShellCommand[] = "if [ -n \"$1\" ]; then cd -- \"$1\" || exit 127; fi; shift; exec \"$@\"";

const char *const kStepTexts[] = {"Unknown error",        "initgroups() failed", "setuid() failed",
                                  "chdir() failed",       "malloc() failed",     "GET_SOCKET_DESCRIPTOR failed",
                                  "putenv() failed"};

void on_sigchld(int) { g_child_ended = 1; }

bool traced() { return srv_debug & SRV_TRACE_MESSAGES; }

client_info *record_of(AHandle connection) {
  return reinterpret_cast<client_info *>(AGS_get_user_data(connection));
}

void close_connection(AHandle connection) {
  AGS_dup_socket(connection, 2);
  free_client_info(connection);
  AGS_close_socket(connection);
}

void remove_finished() {
  size_t out = 0;
  for (size_t i = 0; i < g_children.size(); ++i)
    if (!g_children[i].finished) {
      if (out != i) g_children[out] = std::move(g_children[i]);
      ++out;
    }
  g_children.resize(out);
}

// ---- the child's side of the launch ---------------------------------------

void put_word(int fd, int32_t value) {
  unsigned char b[4];
  kelmo::store_be32(b, static_cast<uint32_t>(value));
  ssize_t w;
  do {
    w = write(fd, b, 4);
  } while (w < 0 && errno == EINTR);
}

[[noreturn]] void fail_step(int fd, int error) {
  if (error == 0) error = EINVAL;
  put_word(fd, error);
  _exit(error & 0xFF ? error & 0xFF : 1);
}

void reset_signals() {
  struct sigaction dfl;
  memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int s = 1; s < NSIG; ++s) {
    if (s == SIGKILL || s == SIGSTOP) continue;
    if (sigaction(s, &dfl, nullptr) == 0 || errno != EINVAL) continue;
    // The C library keeps a few real-time signals to itself and refuses
    // them; an ignored one would still be inherited through exec.
    struct {
      void (*handler)(int);
      unsigned long flags;
      void (*restorer)();
      uint64_t mask;
    } kernel_dfl = {SIG_DFL, 0, nullptr, 0};
    syscall(SYS_rt_sigaction, s, &kernel_dfl, nullptr, sizeof kernel_dfl.mask);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Closes every descriptor above 2 except the two kept ones: close_range
// over the gaps, else the entries of /proc/self/fd.
void close_others(int keep_a, int keep_b) {
  int keep[2] = {keep_a < keep_b ? keep_a : keep_b, keep_a < keep_b ? keep_b : keep_a};
  unsigned int from = 3;
  bool ok = true;
#ifdef SYS_close_range
  for (int k : keep) {
    if (k < static_cast<int>(from)) continue;
    if (k > static_cast<int>(from) && syscall(SYS_close_range, from, static_cast<unsigned>(k - 1), 0) != 0) ok = false;
    from = static_cast<unsigned>(k + 1);
  }
  if (ok && syscall(SYS_close_range, from, ~0u, 0) == 0) return;
#endif
  DIR *d = opendir("/proc/self/fd");
  if (!d) return;
  std::vector<int> fds;
  const int own = dirfd(d);
  while (struct dirent *e = readdir(d)) {
    const int fd = atoi(e->d_name);
    if (fd > 2 && fd != own && fd != keep_a && fd != keep_b) fds.push_back(fd);
  }
  closedir(d);
  for (int fd : fds) close(fd);
}

struct LaunchPlan {
  AHandle connection;
  const client_info *info;
  const char *directory;
  const char *program;
  char *const *argv;
  int argc;
  const std::vector<std::pair<std::string, std::string>> *environment;
};

[[noreturn]] void child_side(const LaunchPlan &p, int status_fd, int release_fd) {
  reset_signals();
  const bool change_user = !rcl_debug && !bypass_security;
  const bool shell = ACGetValueBool("USE_UNIX_SHELL", 0) != 0;
  const client_info *info = p.info;
  put_word(status_fd, 0);
  if (change_user) {
    if (setgid(static_cast<gid_t>(info->gid)) != 0) fail_step(status_fd, errno);
    if (initgroups(info->local_user, static_cast<gid_t>(info->gid)) != 0) fail_step(status_fd, errno);
    put_word(status_fd, 0);
    if (setuid(static_cast<uid_t>(info->uid)) != 0) fail_step(status_fd, errno);
    put_word(status_fd, 0);
    umask(static_cast<mode_t>(0666 & ~info->file_mode));
  } else {
    put_word(status_fd, 0);
    put_word(status_fd, 0);
  }
  const char *home = info->home;
  if (shell && home && *home) {
    if (chdir(home) != 0) fail_step(status_fd, errno);
  } else if (p.directory && *p.directory) {
    if (chdir(p.directory) != 0) fail_step(status_fd, errno);
  }
  put_word(status_fd, 0);
  std::vector<char *> exec;
  std::string shell_name;
  const char *shell_path = info->shell && *info->shell ? info->shell : "/bin/sh";
  try {
    if (shell) {
      const char *slash = strrchr(shell_path, '/');
      shell_name = std::string("-") + (slash ? slash + 1 : shell_path);
      exec.push_back(shell_name.data());
      exec.push_back(const_cast<char *>("-c"));
      exec.push_back(const_cast<char *>(kShellCommand));
      exec.push_back(const_cast<char *>("zakrcl-runtime"));
      exec.push_back(const_cast<char *>(p.directory ? p.directory : ""));
    }
    exec.push_back(const_cast<char *>(p.program));
    for (int i = 0; i < p.argc; ++i) exec.push_back(p.argv[i]);
    exec.push_back(nullptr);
  } catch (...) {
    fail_step(status_fd, ENOMEM);
  }
  put_word(status_fd, 0);
  int socket_fd = -1;
  if (AGS_control(p.connection, AGS_CTL_GET_SOCKET, &socket_fd) != 0 || socket_fd < 0) fail_step(status_fd, EBADF);
  const int flags = fcntl(socket_fd, F_GETFD);
  if (flags >= 0) fcntl(socket_fd, F_SETFD, flags & ~FD_CLOEXEC);
  put_word(status_fd, 0);
  // The client's pairs first: the server's own values below win.
  for (const auto &kv : *p.environment)
    if (setenv(kv.first.c_str(), kv.second.c_str(), 1) != 0) fail_step(status_fd, errno);
  const std::string socket_text = std::to_string(socket_fd);
  if (setenv("USE_SOCKET", socket_text.c_str(), 1) != 0 || setenv("CLIENT_HOST", info->client_machine, 1) != 0)
    fail_step(status_fd, errno);
  if (shell) {
    if (setenv("HOME", home ? home : "/", 1) != 0 || setenv("SHELL", shell_path, 1) != 0 ||
        setenv("PATH", "/usr/local/bin:/bin:/usr/bin:", 1) != 0 || setenv("TERM", "dumb", 1) != 0 ||
        setenv("LOGNAME", info->local_user, 1) != 0)
      fail_step(status_fd, errno);
  }
  put_word(status_fd, 0);
  close(status_fd);
  close_others(release_fd, socket_fd);
  unsigned char word[4];
  ssize_t r;
  do {
    r = read(release_fd, word, 4);
  } while (r < 0 && errno == EINTR);
  execv(exec[0] == shell_name.data() ? shell_path : p.program, exec.data());
  _exit(errno & 0xFF ? errno & 0xFF : 1);
}

}  // namespace

// ---- the server's side ------------------------------------------------------

int rcl_launch(AHandle connection, const char *directory, const char *program, int argc, char *const *argv, int kind,
               const std::vector<std::pair<std::string, std::string>> &environment) {
  client_info *info = record_of(connection);
  if (!info) {
    close_connection(connection);
    return 1;
  }
  if (!g_handler_installed) {
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_sigchld;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGCHLD, &sa, nullptr);
    g_handler_installed = true;
  }
  int status_pipe[2], release_pipe[2];
  if (pipe2(status_pipe, O_CLOEXEC) != 0) {
    if (traced()) eprintf("fork(): %s\n", strerror(errno));
    close_connection(connection);
    return 1;
  }
  if (pipe2(release_pipe, O_CLOEXEC) != 0) {
    if (traced()) eprintf("fork(): %s\n", strerror(errno));
    close(status_pipe[0]);
    close(status_pipe[1]);
    close_connection(connection);
    return 1;
  }
  const LaunchPlan plan = {connection, info, directory, program, argv, argc, &environment};
  const pid_t pid = fork();
  if (pid == 0) {
    close(status_pipe[0]);
    close(release_pipe[1]);
    child_side(plan, status_pipe[1], release_pipe[0]);
  }
  close(status_pipe[1]);
  close(release_pipe[0]);
  if (pid < 0) {
    if (traced()) eprintf("fork(): %s\n", strerror(errno));
    close(status_pipe[0]);
    close(release_pipe[1]);
    close_connection(connection);
    return 1;
  }
  std::vector<unsigned char> words;
  unsigned char buffer[64];
  for (;;) {
    const ssize_t r = read(status_pipe[0], buffer, sizeof buffer);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    words.insert(words.end(), buffer, buffer + r);
  }
  close(status_pipe[0]);
  const size_t count = words.size() / 4;
  const int32_t last = count ? static_cast<int32_t>(kelmo::load_be32(words.data() + (count - 1) * 4)) : 0;
  if (count == 0 || last != 0) {
    // The child ended before it could say anything, or at a failing step.
    const size_t step = count ? count - 1 : 0;
    const char *text = step < sizeof kStepTexts / sizeof kStepTexts[0] ? kStepTexts[step] : kStepTexts[0];
    if (step == 0) text = kStepTexts[0];
    eprintf("User '%s' on host '%s' failed to start a runtime: %s (error %d)\n", info->client_user,
            info->client_machine, text, static_cast<int>(last));
    close(release_pipe[1]);
    close_connection(connection);
    return count ? static_cast<int>(count) : 1;
  }
  remove_finished();
  try {
    Child c;
    c.pid = pid;
    c.connection = connection;
    c.user = info->client_user;
    c.machine = info->client_machine;
    c.texts.push_back(program);
    c.texts.push_back(directory ? directory : "");
    for (int i = 0; i < argc; ++i) c.texts.push_back(argv[i]);
    c.kind = kind;
    c.date = os_date();
    c.time = os_time();
    c.uid = (rcl_debug || bypass_security) ? static_cast<long>(geteuid()) : info->uid;
    g_children.push_back(std::move(c));
    if (traced())
      eprintf("Child runtime is started: %p, %p, %d, %d\n", static_cast<void *>(&g_children.back()),
              reinterpret_cast<void *>(static_cast<uintptr_t>(connection)), static_cast<int>(pid), kind);
  } catch (...) {
    // Not kept: the runtime still runs, the list does not know it.
  }
  put_word(release_pipe[1], 0);
  close(release_pipe[1]);
  return 0;
}

void reap_children() {
  if (!g_child_ended) return;
  g_child_ended = 0;
  for (;;) {
    int status = 0;
    const pid_t pid = waitpid(-1, &status, WNOHANG);
    if (pid <= 0) break;
    for (Child &c : g_children) {
      if (c.pid != pid || c.finished) continue;
      if (traced())
        eprintf("Child runtime is finished: %p, %p, %d, %d\n", static_cast<void *>(&c),
                reinterpret_cast<void *>(static_cast<uintptr_t>(c.connection)), static_cast<int>(pid), c.kind);
      // A paired pass-through session lives as long as the runtime's own
      // connection, which may outlast the process the server started.
      if (c.connection && record_of(c.connection) && !(c.kind == kKindPassThrough && c.paired)) {
        pairing_connection_lost(c.connection);
        close_connection(c.connection);
      }
      c.connection = 0;
      c.finished = true;
    }
  }
}

// The socket layer does not watch a shared connection's input: a client
// that went away shows as a hang-up on its descriptor.
void note_lost_clients() {
  const long now = os_time();
  for (Child &c : g_children) {
    if (c.finished || !c.connection) continue;
    client_info *info = record_of(c.connection);
    if (!info || info->child_mark_time) continue;
    int fd = -1;
    if (AGS_control(c.connection, AGS_CTL_GET_SOCKET, &fd) != 0 || fd < 0) continue;
    struct pollfd p = {fd, POLLRDHUP, 0};
    if (poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) {
      if (traced()) eprintf("%ld - client of child runtime %d is gone\n", now, static_cast<int>(c.pid));
      info->child_mark_time = now;
    }
  }
}

void kill_timer() {
  if (!g_force_kill_time) {
    const int t = ACGetValueShort("FORCE_KILL_TIME", 0);
    g_force_kill_time = t < 1 ? 1 : t;
  }
  const long now = os_time();
  for (Child &c : g_children) {
    if (c.finished || !c.connection) continue;
    client_info *info = record_of(c.connection);
    if (!info || !info->child_mark_time) continue;
    const long elapsed = os_time_diff(info->child_mark_time, now);  // hundredths
    if (info->kill_flags) {
      if (elapsed > g_force_kill_time * 100L) {
        if (traced()) eprintf("%ld - SIGKILL to child runtime %d\n", now, static_cast<int>(c.pid));
        kill(c.pid, SIGKILL);
      }
    } else if (elapsed > 1500) {
      if (traced()) eprintf("%ld - SIGUSR1 to child runtime %d\n", now, static_cast<int>(c.pid));
      kill(c.pid, SIGUSR1);
      info->kill_flags = 1;
    }
  }
}

void children_tick() {
  reap_children();
  note_lost_clients();
  kill_timer();
}

void stop_all_children() {
  for (Child &c : g_children) {
    if (c.finished) continue;
    kill(c.pid, SIGUSR1);
    c.finished = true;
  }
  remove_finished();
}

int child_count() {
  reap_children();
  remove_finished();
  return static_cast<int>(g_children.size());
}

bool claim_passthrough_child(long pid, AHandle *client, long *uid) {
  reap_children();
  for (Child &c : g_children) {
    if (c.pid != pid || c.finished || c.kind != kKindPassThrough || c.paired || !c.connection) continue;
    const client_info *info = record_of(c.connection);
    if (!info) return false;
    c.paired = true;
    *client = c.connection;
    *uid = info->uid;
    return true;
  }
  return false;
}

void forget_child_connection(AHandle connection) {
  if (!connection) return;
  for (Child &c : g_children)
    if (c.connection == connection) c.connection = 0;
}

namespace {

// SIGUSR1, then the kill timer's mark: SIGKILL follows if it does not end.
void ask_to_stop(Child &c) {
  kill(c.pid, SIGUSR1);
  if (c.connection) {
    if (client_info *info = record_of(c.connection)) {
      info->kill_flags = 1;
      info->child_mark_time = os_time();
    }
  }
}

}  // namespace

bool stop_child(long pid) {
  reap_children();
  remove_finished();
  for (Child &c : g_children) {
    if (c.pid != pid) continue;
    ask_to_stop(c);
    return true;
  }
  return false;
}

// 207: only root or the user the child runs as may stop it.
void stop_one(AHandle connection, const char *payload, long length) {
  reap_children();
  remove_finished();
  if (length < 4) {
    send_errno(connection, 22);
    return;
  }
  const pid_t pid = static_cast<pid_t>(static_cast<int32_t>(kelmo::load_be32(reinterpret_cast<const unsigned char *>(payload))));
  Child *found = nullptr;
  for (Child &c : g_children)
    if (c.pid == pid) found = &c;
  if (!found) {
    send_errno(connection, 112);
    return;
  }
  const client_info *asking = record_of(connection);
  if (!asking || (asking->uid != 0 && asking->uid != found->uid)) {
    if (traced()) eprintf("  Stopping child %d refused\n", static_cast<int>(pid));
    send_errno(connection, 13);
    return;
  }
  ask_to_stop(*found);
  send_ok(connection, payload, 4);
}

std::string status_report(int separator, int detail, int port, const char *version) {
  reap_children();
  remove_finished();
  std::string out;
  char line[512];
  if (separator == 0) {
    if (g_children.empty()) {
      out += message_get(1641, 0, "No child runtimes are currently executing\n");
    } else {
      out += message_get(1640, 0, "Client                User                PID  Start date / time\n  Directory\n  Command\n\n");
      for (const Child &c : g_children) {
        const long d = c.date, t = c.time;
        snprintf(line, sizeof line, "%-20.20s  %-16.16s  %5d  %04ld/%02ld/%02ld %02ld:%02ld:%02ld.%02ld\n  ",
                 c.machine.c_str(), c.user.c_str(), static_cast<int>(c.pid), d / 10000, d / 100 % 100, d % 100,
                 t / 1000000, t / 10000 % 100, t / 100 % 100, t % 100);
        out += line;
        out += c.texts[1] + "\n  " + c.texts[0];
        for (size_t i = 2; i < c.texts.size(); ++i) out += " " + c.texts[i];
        out += "\n\n";
      }
    }
    char trailer[A_MESSAGE_BUFFER];
    const std::string port_text = std::to_string(port), pid_text = std::to_string(static_cast<int>(getpid()));
    msprintf(trailer, message_get(1676, 0, "Server Port: %1, Server PID: %2, ZakConnect version %3\n"), 3,
             port_text.c_str(), pid_text.c_str(), version);
    out += trailer;
    return out;
  }
  const char s = static_cast<char>(separator);
  if (detail >= 2) out += " ";
  for (const Child &c : g_children) {
    if (detail >= 2)
      snprintf(line, sizeof line, "%s%c%s%c%d%c%ld%c%ld%c", c.user.c_str(), s, c.machine.c_str(), s,
               static_cast<int>(c.pid), s, c.date, s, c.time, s);
    else
      snprintf(line, sizeof line, "%s%c%s%c%d%c%ld%c", c.user.c_str(), s, c.machine.c_str(), s, static_cast<int>(c.pid),
               s, c.time, s);
    out += line;
    out += c.texts[1];
    out += s;
    out += c.texts[0];
    for (size_t i = 2; i < c.texts.size(); ++i) out += " " + c.texts[i];
    out += "\n";
  }
  out += s;
  out += s;
  out += s;
  out += version;
  out += s;
  out += "\n";
  return out;
}

}  // namespace rcl
