// Running shell commands and waiting for their exit status.
#include "kelmo/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kelmo/alloc.h"
#include "support/stdlib/internal/process.h"

extern char **environ;

namespace kelmo {

namespace {
const char *g_shell = "/bin/sh";
}

void set_command_shell(const char *path) { g_shell = path ? path : "/bin/sh"; }

}  // namespace kelmo

extern "C" {

KELMO_API int os_system(const char *command) {
  if (!command) return -1;
  // A command may change the flags of the descriptors it shares with us
  // (non-blocking mode, append): they are put back afterwards.
  int saved[3];
  for (int fd = 0; fd < 3; ++fd) saved[fd] = fcntl(fd, F_GETFL);
  char *const argv[] = {const_cast<char *>("sh"), const_cast<char *>("-c"),
                        const_cast<char *>(command), nullptr};
  pid_t pid;
  int rc = -1;
  if (posix_spawn(&pid, kelmo::g_shell, nullptr, nullptr, argv, environ) == 0) {
    int status = 0;
    pid_t w;
    do {
      w = waitpid(pid, &status, 0);
    } while (w < 0 && errno == EINTR);
    rc = w < 0 ? -1 : (status >> 8) & 0xFF;
  }
  for (int fd = 0; fd < 3; ++fd)
    if (saved[fd] != -1) fcntl(fd, F_SETFL, saved[fd]);
  return rc;
}

KELMO_API int os_run_command(const char *command, int flags) {
  if (!command) return -1;
  if (!(flags & 1)) return os_system(command);
  size_t n = std::strlen(command);
  char *text = static_cast<char *>(
      Amalloc(static_cast<unsigned>(n + 3), 0, __FILE__, __LINE__, "Background command", nullptr));
  if (!text) return -1;
  std::memcpy(text, command, n);
  std::memcpy(text + n, " &", 3);
  int rc = os_system(text);
  Afree(text, __FILE__, __LINE__, nullptr);
  return rc;
}

}  // extern "C"

KELMO_API int Alock_pid = 0;
