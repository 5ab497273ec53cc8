// A stand-in runtime for the server's tests: writes what it was started
// with into $FAKE_RUNTIME_DIR/<pid> (arguments, environment, identity,
// umask, directory, open descriptors, signal dispositions and mask), then
// echoes what arrives on the descriptor USE_SOCKET names and notes SIGUSR1.
// It ends at the end of its input, unless FAKE_STAY is set: then it waits
// for a signal to end it, at most two minutes, so that a test which leaves
// it behind does not leave it for good.
#include <dirent.h>
#include <errno.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <string>

extern char **environ;

namespace {

int g_log = -1;

void on_usr1(int) {
  static const char kLine[] = "signal SIGUSR1\n";
  if (g_log >= 0) (void)!write(g_log, kLine, sizeof kLine - 1);
}

void put(const std::string &line) { (void)!write(g_log, line.data(), line.size()); }

}  // namespace

int main(int argc, char **argv) {
  const char *dir = getenv("FAKE_RUNTIME_DIR");
  if (!dir) return 3;
  // What the runtime got, before it opens anything of its own.
  std::string fds;
  if (DIR *d = opendir("/proc/self/fd")) {
    const int own = dirfd(d);
    while (struct dirent *e = readdir(d)) {
      if (e->d_name[0] == '.' || atoi(e->d_name) == own) continue;
      fds += std::string(" ") + e->d_name;
    }
    closedir(d);
  }
  std::string status;
  if (FILE *f = fopen("/proc/self/status", "r")) {
    char line[256];
    while (fgets(line, sizeof line, f))
      if (!strncmp(line, "SigBlk:", 7) || !strncmp(line, "SigIgn:", 7) || !strncmp(line, "SigCgt:", 7) ||
          !strncmp(line, "Umask:", 6))
        status += line;
    fclose(f);
  }
  const std::string path = std::string(dir) + "/" + std::to_string(getpid());
  g_log = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
  if (g_log < 0) return 4;
  for (int i = 0; i < argc; ++i) put("argv[" + std::to_string(i) + "] " + argv[i] + "\n");
  for (char **e = environ; *e; ++e) put(std::string("env ") + *e + "\n");
  put("uid " + std::to_string(getuid()) + "\ngid " + std::to_string(getgid()) + "\ngroups");
  gid_t groups[64];
  const int n = getgroups(64, groups);
  for (int i = 0; i < n; ++i) {
    std::string g = " ";
    g += std::to_string(groups[i]);
    put(g);
  }
  char cwd[4096];
  put(std::string("\ncwd ") + (getcwd(cwd, sizeof cwd) ? cwd : "?") + "\nfds" + fds + "\n" + status);
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_usr1;
  sigaction(SIGUSR1, &sa, nullptr);
  put("ready\n");
  const char *socket_text = getenv("USE_SOCKET");
  const int fd = socket_text ? atoi(socket_text) : -1;
  char buffer[4096];
  for (;;) {
    const ssize_t r = fd >= 0 ? read(fd, buffer, sizeof buffer) : 0;
    if (r < 0 && errno == EINTR) continue;  // a signal
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The server's socket layer keeps its descriptors non-blocking, and
      // the flag belongs to the descriptor both processes share.
      struct pollfd p = {fd, POLLIN, 0};
      poll(&p, 1, -1);
      continue;
    }
    if (r < 0) break;
    if (r == 0) break;
    (void)!write(fd, buffer, static_cast<size_t>(r));
  }
  put("end of input\n");
  if (getenv("FAKE_STAY")) {
    // SIGALRM's default action ends the process, whatever it inherited.
    signal(SIGALRM, SIG_DFL);
    sigset_t alarm_only;
    sigemptyset(&alarm_only);
    sigaddset(&alarm_only, SIGALRM);
    sigprocmask(SIG_UNBLOCK, &alarm_only, nullptr);
    alarm(120);
    for (;;) pause();
  }
  return 0;
}
