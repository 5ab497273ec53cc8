// Commands as sequential files: start through the shell, write without
// SIGPIPE, wait at the end and report a failing command.
#include "platform/linked/keldra/internal/seqpipe.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linked/keldra/internal/kfile.h"

extern char **environ;

namespace keldra {

int pipe_start(const char *command, bool for_reading, int &fd, pid_t &child, int &os_error) {
  os_error = 0;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    os_error = errno;
    return kSysError;
  }
  // The command's end becomes its descriptor 0 or 1 (dup2 clears
  // close-on-exec on the copy); both originals close at exec.
  int theirs = for_reading ? ends[1] : ends[0];
  int ours = for_reading ? ends[0] : ends[1];
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, theirs, for_reading ? 1 : 0);
  char sh[] = "sh", dash_c[] = "-c";
  char *argv[] = {sh, dash_c, const_cast<char *>(command), nullptr};
  // The command gets SIGPIPE back at its default, whatever this process
  // ignores or blocks: a command we stop reading from ends as usual.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, pipe_only;
  sigemptyset(&none);
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  posix_spawnattr_setsigdefault(&attr, &pipe_only);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  close(theirs);
  if (rc != 0) {
    close(ours);
    os_error = rc;
    return kSysError;
  }
  fd = ours;
  child = pid;
  return kOk;
}

int pipe_finish(int fd, pid_t child, bool for_reading, int &status) {
  status = 0;
  if (fd >= 0) close(fd);
  int raw = 0;
  pid_t r;
  do {
    r = waitpid(child, &raw, 0);
  } while (r < 0 && errno == EINTR);
  if (r < 0) {
    status = errno;
    return kSysError;
  }
  if (WIFEXITED(raw)) status = WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) status = 128 + WTERMSIG(raw);
  // The shell reports a command that the closed pipe ended as 128 + SIGPIPE.
  if (for_reading && status == 128 + SIGPIPE) status = 0;
  return status == 0 ? kOk : kSysError;
}

ssize_t pipe_write(int fd, const void *buf, size_t n) {
  sigset_t only_pipe, old, pending;
  sigemptyset(&only_pipe);
  sigaddset(&only_pipe, SIGPIPE);
  sigpending(&pending);
  bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &only_pipe, &old);
  ssize_t w;
  do {
    w = write(fd, buf, n);
  } while (w < 0 && errno == EINTR);
  int saved = errno;
  if (w < 0 && saved == EPIPE && !was_pending) {
    // Take back the SIGPIPE this write raised, so it never arrives.
    struct timespec zero = {0, 0};
    sigtimedwait(&only_pipe, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = saved;
  return w;
}

}  // namespace keldra
