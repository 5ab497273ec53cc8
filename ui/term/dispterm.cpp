// The separate display terminal of background debugging: an emulator window
// on a pseudo-terminal of its own (kind 1), or a second runtime waiting on
// another terminal and joined to this one by two named pipes (kind 2); and
// that second runtime's side, which relays the application's screen to its
// terminal and the keys typed there back (wb_input_to_pipe).
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "kelmo/config.h"
#include "kelmo/dirlist.h"
#include "kelmo/statusw.h"
#include "kelmo/username.h"
#include "ui/term/internal/dispterm.h"
#include "zakterm/scrinit.h"
#include "zakterm/standin.h"
#include "zakterm/termbase.h"
#include "zakterm/uivars.h"

// Connects the program to a second terminal and publishes the descriptors as Aterminal_infd and
// Aterminal_outfd. For two runtimes the order is fixed: wb_input_to_pipe makes both pipes and
// waits on the one ending in AD, the application opens it and sends its process id, and then the
// one ending in DA carries the settings back. After that relay() copies bytes until one side ends.
// The application's side lives in the single record g, so one display terminal can be open at a
// time. The value here is the pause between tries; zero or less means no pause.
int Wdisplay_retry_ms = 1000;

namespace {

constexpr int kNone = 0, kEmulator = 1, kDisplayRuntime = 2;
constexpr int kAttempts = 11;    // tries to open the application's output pipe
constexpr int kReadRetries = 10;  // empty reads of the settings
constexpr int kEndZeros = 10;     // zero bytes after the last setting
// More texts than this end the settings as a failure: a display side that
// never stops sending is not waited for.
constexpr int kTextsMax = 64;
constexpr size_t kRelayChunk = 1280;

// An emulator has one descriptor for both directions, so in equals out there. A pid of 0 means
// there is no process to signal.
struct DisplayTerminal {
  int in = -1, out = -1;
  pid_t pid = 0;
  char out_path[168] = "";   // base + "AD"
  char base[160] = "";       // base + "DA" once open
  int kind = kNone;
  bool open = false;
};
DisplayTerminal g;

// poll without descriptors serves as a sleep; a signal may cut it short.
void pause_ms(int ms) {
  if (ms > 0) poll(nullptr, 0, ms);
}

// Used for progress texts on the other terminal, so a failed write is given up silently. write_all
// is the variant for data whose loss matters to the caller.
void put(int fd, const char *text) {
  size_t n = strlen(text);
  while (n > 0) {
    const ssize_t w = write(fd, text, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    text += w;
    n -= static_cast<size_t>(w);
  }
}

__attribute__((format(printf, 2, 3))) void say(int fd, const char *format, ...) {
  char line[1400];
  va_list a;
  va_start(a, format);
  vsnprintf(line, sizeof line, format, a);
  va_end(a);
  put(fd, line);
}

bool write_all(int fd, const char *p, size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

void close_fd(int *fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

// Opens one of the application's pipes, refusing anything but a named pipe
// of this user; -1 with errno (EPERM for a planted path).
int open_own_fifo(const char *path, int flags) {
  // A missing path gives 0 here and goes on to open(), which fails with ENOENT. That lets a
  // waiting caller tell a pipe not made yet from a refused one.
  if (Wown_fifo(path) < 0) {
    errno = EPERM;
    return -1;
  }
  const int fd = open(path, flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat s;
  // The same checks are made again on the opened file, because the path may have come to name
  // something else since the first look. errno is set after close(), which could change it.
  if (fstat(fd, &s) != 0 || !S_ISFIFO(s.st_mode) || s.st_uid != geteuid()) {
    close(fd);
    errno = EPERM;
    return -1;
  }
  return fd;
}

// ---- Kind 1: an emulator window ----

int open_master() {
  const char *devices[] = {"/dev/ptmx", "/dev/ptc", getenv("MASTERPTY")};
  for (const char *d : devices) {
    if (!d || !*d) continue;
    const int fd = open(d, O_RDWR | O_NOCTTY);
    if (fd >= 0) return fd;
  }
  return -1;
}

const char *program_name() {
  char **argv = *Astdlib_main_argv();
  if (*Astdlib_main_argc() > 0 && argv && argv[0]) {
    const char *slash = strrchr(argv[0], '/');
    return slash ? slash + 1 : argv[0];
  }
  return program_invocation_short_name;
}

int open_emulator(const char *title) {
  const int master = open_master();
  if (master < 0) return 0;
  const char *slave_name = grantpt(master) == 0 && unlockpt(master) == 0 ? ptsname(master) : nullptr;
  // The slave is closed on exec so that the emulator does not inherit it, while the master stays
  // inheritable because the emulator works through that descriptor number.
  const int slave = slave_name ? open(slave_name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
  if (slave < 0) {
    close(master);
    return 0;
  }
  struct termios t;
  if (tcgetattr(slave, &t) == 0) {
    // With echo on, the terminal would send what the emulator writes back into its window.
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(slave, TCSADRAIN, &t);
  }

  // Everything the child needs is made before the fork: it only execs.
  char slave_arg[64];
  Wemulator_slave_arg(slave_name, master, slave_arg, sizeof slave_arg);
  const char *program = ACGetValueString("XTERM_PROGRAM", 0);
  if (!program || !*program) program = "xterm";
  const char *display = *Aui_wb_background_debugging_device();
  if (!display || !*display) display = ACGetValueString("A_DISPLAY", 0);
  // Six arguments at most, with -display, and the closing null fit into eight.
  const char *argv[8];
  int n = 0;
  argv[n++] = program;
  argv[n++] = "-title";
  argv[n++] = title && *title ? title : program_name();
  argv[n++] = slave_arg;
  if (display && *display) {
    argv[n++] = "-display";
    argv[n++] = display;
  }
  argv[n] = nullptr;

  const pid_t child = fork();
  if (child < 0) {
    close(slave);
    close(master);
    return 0;
  }
  if (child == 0) {
    // In a session of its own the emulator does not get the signals typed at this program's
    // terminal. A failed exec ends with code 3, which the parent sees as an exit without
    // announcement.
    setsid();
    execvp(program, const_cast<char *const *>(argv));
    _exit(3);
  }
  // The emulator holds the master now; without our copy the slave hangs up
  // when the emulator is gone.
  close(master);

  // The emulator announces itself with a line on the slave.
  const int flags = fcntl(slave, F_GETFL);
  // Reads must not block, or the loop could not notice that the child has ended.
  fcntl(slave, F_SETFL, flags | O_NONBLOCK);
  bool child_gone = false, announced = false;
  for (;;) {
    char b;
    // One byte at a time, so that nothing behind the newline is taken from later input.
    const ssize_t r = read(slave, &b, 1);
    if (r == 1) {
      if (b == '\n') {
        announced = true;
        break;
      }
      continue;
    }
    // Both results mean that no process holds the master any more. It ends the wait only once the
    // child is known to be gone.
    const bool hung_up = r == 0 || (r < 0 && errno == EIO);
    if (!child_gone) {
      int status = 0;
      const pid_t w = waitpid(child, &status, WNOHANG);
      if (w == child) {
        if (WIFEXITED(status)) break;  // ended without announcing itself
        // Stopped or killed by a signal: a window it started may still
        // speak, unless nothing holds the master any more.
        if (!WIFSTOPPED(status)) child_gone = true;
      }
    } else if (hung_up) {
      break;
    }
    struct pollfd p = {slave, POLLIN, 0};
    // The wait is cut into steps of at most 100 ms, so the child's state is looked at again even
    // if nothing arrives.
    poll(&p, 1, 100);
  }
  if (!announced) {
    if (!child_gone) waitpid(child, nullptr, WNOHANG);
    close(slave);
    return 0;
  }
  // Brings back the blocking reads that the program had before the wait.
  fcntl(slave, F_SETFL, flags);
  g.in = g.out = slave;
  // A child already collected by waitpid leaves its number free for reuse, so it is not kept;
  // Aterminal_free would otherwise kill whatever process has it then.
  g.pid = child_gone ? 0 : child;
  g.open = true;
  g.kind = kEmulator;
  setenv("A_TERM", "xterm", 1);
  return 1;
}

// ---- Kind 2: a display runtime on another terminal ----

// The settings received, kept for the life of the process.
char g_settings[kSettingsMax][sizeof "ZAKDEBUG_USER=" + kSettingValueMax];
int g_setting_count = 0;

// Reads the settings: texts ended by a zero byte, the list by ten more.
// false when the display runtime stops sending first.
bool read_settings(int pipe, int device) {
  char text[sizeof g_settings[0] + 1];
  size_t length = 0;
  bool too_long = false;
  int zeros = 0, empty_reads = 0, texts = 0;
  g_setting_count = 0;
  for (;;) {
    char b;
    const ssize_t r = read(pipe, &b, 1);
    if (r < 0 && errno == EINTR) continue;
    if (r != 1) {
      // Counts empty reads over the whole list and is not reset by data. The eleventh one fails,
      // after ten pauses, about ten seconds at the default setting.
      if (++empty_reads > kReadRetries) {
        say(device, "--> Unable to read from display runtime after %d attempts\r\n", kReadRetries);
        return false;
      }
      pause_ms(Wdisplay_retry_ms);
      continue;
    }
    if (b != '\0') {
      zeros = 0;
      if (length < sizeof text - 1) text[length++] = b;
      else too_long = true;
      continue;
    }
    // The zero that ends a text is not counted, since length is above 0 then. Ten zeros in a row
    // must follow it, and a nonzero byte in between starts the count again.
    if (length == 0 && !too_long) {
      if (++zeros >= kEndZeros) return true;
      continue;
    }
    text[length] = '\0';
    // Skipped texts count too, so a stream of refused settings also comes to an end.
    if (++texts > kTextsMax) {
      say(device, "--> Too many settings from display runtime\r\n");
      return false;
    }
    if (too_long || !Wsetting_accepted(text, length)) {
      say(device, "--> Skipped a setting from display runtime: %.40s%s\r\n", text, too_long ? "..." : "");
    } else if (g_setting_count >= kSettingsMax) {
      say(device, "--> Skipped a setting from display runtime (more than %d): %.40s\r\n", kSettingsMax, text);
    } else {
      // An accepted text is at most the longest name plus kSettingValueMax characters, so with its
      // zero byte it fits a row exactly.
      memcpy(g_settings[g_setting_count++], text, length + 1);
    }
    length = 0;
    too_long = false;
  }
}

int open_display_runtime() {
  const char *device = *Aui_wb_background_debugging_device();
  if (!device || !*device) return 0;
  const int tty = open(device, O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (tty < 0) return 0;
  // Gives back what has been opened so far and returns the 0 the caller passes on.
  auto fail = [&](int *pipe) {
    if (pipe) close_fd(pipe);
    close(tty);
    return 0;
  };

  // The display runtime makes the pipes when it starts: wait for it.
  int out = -1;
  for (int attempt = 0; attempt < kAttempts && out < 0; ++attempt) {
    if (attempt > 0) pause_ms(Wdisplay_retry_ms);
    // Two bytes are held back because "DA" is appended to this same buffer later. ENOENT means the
    // display runtime has not made its directory yet and is worth another try; other errors end
    // the attempt.
    if (Wdisplay_pipe_base(device, g.base, sizeof g.base - 2, 0) != 0) {
      if (errno == ENOENT) continue;
      say(tty, "--> Refusing the pipe directory for %s: not a private directory of this user\r\n", device);
      return fail(nullptr);
    }
    snprintf(g.out_path, sizeof g.out_path, "%sAD", g.base);
    // Without a reader the open fails at once instead of waiting.
    out = open_own_fifo(g.out_path, O_WRONLY | O_NONBLOCK);
    if (out < 0 && errno == EPERM) {
      say(tty, "--> Refusing %s: not a named pipe of this user\r\n", g.out_path);
      return fail(nullptr);
    }
  }
  if (out < 0) return fail(nullptr);
  // Non-blocking mode was wanted for the open only. From here a full pipe makes the writer wait
  // instead of losing output.
  fcntl(out, F_SETFL, fcntl(out, F_GETFL) & ~O_NONBLOCK);

  say(tty, "--> Successfully opened the named pipe\r\n");
  char pid[24];
  snprintf(pid, sizeof pid, "%d", static_cast<int>(getpid()));
  // The zero byte is sent as well, because the other side reads until it finds one.
  if (!write_all(out, pid, strlen(pid) + 1)) return fail(&out);
  say(tty, "--> Wrote PID (%s) to display runtime\r\n", pid);
  say(tty, "--> Waiting for display runtime to create and open named pipe\r\n");

  strcat(g.base, "DA");
  // Waits until the display runtime opens its end, which it does after it has read the process id.
  // Opening this pipe before sending the id would leave both sides waiting.
  int in = open_own_fifo(g.base, O_RDONLY);
  if (in < 0) {
    say(tty, "--> Unable to read from display runtime, error %d\r\n", errno);
    return fail(&out);
  }
  if (!read_settings(in, tty)) {
    close_fd(&in);
    return fail(&out);
  }
  say(tty, "--> Got terminal settings from display runtime:\r\n");
  for (int i = 0; i < g_setting_count; ++i) say(tty, "--> %s\r\n", g_settings[i]);
  close(tty);

  for (int i = 0; i < g_setting_count; ++i) {
    char *eq = strchr(g_settings[i], '=');
    *eq = '\0';
    // The text is split at its equals sign for setenv and joined again afterwards, so the stored
    // list stays whole. The sign is there because accepted names include it.
    setenv(g_settings[i], eq + 1, 1);
    if (strcmp(g_settings[i], "PID") == 0) g.pid = static_cast<pid_t>(atoi(eq + 1));
    *eq = '=';
  }
  g.in = in;
  g.out = out;
  g.open = true;
  g.kind = kDisplayRuntime;
  return 1;
}

// ---- The display runtime's relay ----

volatile sig_atomic_t g_interrupted = 0;
volatile sig_atomic_t g_broken_pipe = 0;

// Sets flags and does nothing else, as little more is allowed inside a signal handler; relay()
// acts on them.
void note_signal(int signo) {
  if (signo == SIGINT) g_interrupted = 1;
  else if (signo == SIGPIPE) g_broken_pipe = 1;
}

void catch_signal(int signo, struct sigaction *old) {
  struct sigaction a;
  memset(&a, 0, sizeof a);
  a.sa_handler = note_signal;
  sigemptyset(&a.sa_mask);
  a.sa_flags = 0;  // no SA_RESTART: the wait is to see the signal
  sigaction(signo, &a, old);
}

void print(const char *format, ...) __attribute__((format(printf, 1, 2)));
void print(const char *format, ...) {
  va_list a;
  va_start(a, format);
  vprintf(format, a);
  va_end(a);
  fflush(stdout);
}

// Relays until the application stops: its screen bytes to standard output,
// the keys typed here into its input pipe.
void relay(int from_app, int to_app, pid_t app) {
  char buffer[kRelayChunk];
  for (;;) {
    fd_set r;
    FD_ZERO(&r);
    FD_SET(STDIN_FILENO, &r);
    FD_SET(from_app, &r);
    const int n = select((from_app > STDIN_FILENO ? from_app : STDIN_FILENO) + 1, &r, nullptr, nullptr, nullptr);
    if (n < 0) {
      // An interrupt typed here is meant for the application, so it is passed on and the relay
      // continues. With no usable process id it is dropped. Other failures of select end the
      // relay.
      if (errno == EINTR && g_interrupted && !g_broken_pipe) {
        g_interrupted = 0;
        if (app > 0) kill(app, SIGINT);
        continue;
      }
      return;
    }
    if (FD_ISSET(from_app, &r)) {
      const ssize_t got = read(from_app, buffer, sizeof buffer);
      // End of file means the application has closed its pipe, the normal way out.
      if (got <= 0) return;
      if (!write_all(STDOUT_FILENO, buffer, static_cast<size_t>(got))) return;
    }
    if (FD_ISSET(STDIN_FILENO, &r)) {
      const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
      // Standard input does not block, so having nothing to read is no reason to stop. End of file
      // does end the relay.
      if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (got <= 0) return;
      if (!write_all(to_app, buffer, static_cast<size_t>(got))) return;
    }
    if (g_broken_pipe) return;
  }
}

// Makes one pipe of the application, keeping a named pipe of this user that
// is there already; 0, or -1 with errno (EPERM for anything else there).
int make_fifo(const char *path) {
  if (mkfifo(path, 0600) == 0) return 0;
  if (errno != EEXIST) return -1;
  if (Wown_fifo(path) == 1) return 0;
  errno = EPERM;
  return -1;
}

}  // namespace

// ---- Shared helpers ----

int Wdisplay_pipe_base(const char *device, char *base, size_t room, int make) {
  // Builds the common part of both pipe names. A terminal whose pipe name is /tmp/tty5 gives user
  // 1000 the base /tmp/zakdbg.1000/tty5. Both runtimes must get the same name, so both call this;
  // only the display side passes make.
  char name[128];
  int size = sizeof name;
  if (!os_pipename_from_ttyname(device ? device : "", name, &size)) {
    errno = ENOMEM;
    return -1;
  }
  // size comes back as the room the name needs, so a value above the buffer means it did not fit.
  if (static_cast<size_t>(size) > sizeof name) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const char *slash = strrchr(name, '/');
  const int dir_length = slash ? static_cast<int>(slash - name) : 0;
  char dir[160];
  const int d = snprintf(dir, sizeof dir, "%.*s/zakdbg.%u", dir_length, name, static_cast<unsigned>(geteuid()));
  const int b = snprintf(base, room, "%s/%s", dir, slash ? slash + 1 : name);
  if (d < 0 || static_cast<size_t>(d) >= sizeof dir || b < 0 || static_cast<size_t>(b) >= room) {
    errno = ENAMETOOLONG;
    return -1;
  }
  // An existing directory is acceptable here because the checks below apply to it just as to a new
  // one.
  if (make && mkdir(dir, 0700) != 0 && errno != EEXIST) return -1;
  struct stat s;
  // lstat does not follow a symbolic link, so a link fails the directory test. Permission bits for
  // group or others are refused as well. A missing directory leaves ENOENT, on which
  // open_display_runtime keeps waiting.
  if (lstat(dir, &s) != 0) return -1;
  if (!S_ISDIR(s.st_mode) || s.st_uid != geteuid() || (s.st_mode & 077) != 0) {
    errno = EACCES;
    return -1;
  }
  return 0;
}

// 1 for a named pipe of this user, 0 if nothing is there, -1 for anything else, a symbolic link
// included.
int Wown_fifo(const char *path) {
  struct stat s;
  if (lstat(path, &s) != 0) return errno == ENOENT ? 0 : -1;
  return S_ISFIFO(s.st_mode) && s.st_uid == geteuid() ? 1 : -1;
}

// Builds xterm's -S option from the last two characters of the slave name and the master's number.
// With master 5, /dev/pts/12 gives -S125. For /dev/pts/7 the last two are "/7", which are turned
// round to give -S7/5.
void Wemulator_slave_arg(const char *slave, int master, char *out, size_t room) {
  const size_t n = strlen(slave);
  char two[3] = {'\0', '\0', '\0'};
  memcpy(two, slave + (n > 2 ? n - 2 : 0), n < 2 ? n : 2);
  if (two[0] == '/') {
    two[0] = two[1];
    two[1] = '/';
  }
  snprintf(out, room, "-S%s%d", two, master);
}

// Names are compared with their equals sign, so a longer name that merely starts alike does not
// match. Only these names reach setenv in this process. The limit applies to the value alone, and
// an empty value is accepted.
bool Wsetting_accepted(const char *text, size_t length) {
  static const char *const kNames[] = {"A_TERM=", "A_TERMCAP=", "LINES=", "COLUMNS=",
                                       "PID=", "ZAKDEBUG_USER=", "ZAKDEBUG_DIR="};
  for (const char *name : kNames) {
    const size_t n = strlen(name);
    if (length >= n && memcmp(text, name, n) == 0) return length - n <= kSettingValueMax;
  }
  return false;
}

pid_t Wdisplay_pid(void) { return g.pid; }

// ---- Exported ----

int Aterminal_new(const char *title, int kind) {
  if (g.open) return 0;
  int r = 0;
  if (kind == kEmulator) r = open_emulator(title);
  else if (kind == kDisplayRuntime) r = open_display_runtime();
  if (!r) {
    // A failed attempt may have left path names behind, so the record goes back to its defaults
    // and the next call starts fresh.
    g = DisplayTerminal();
    return 0;
  }
  Aterminal_infd = g.in;
  Aterminal_outfd = g.out;
  return 1;
}

void Aterminal_free(void) {
  if (g.open) {
    if (g.in >= 0) close(g.in);
    // An emulator's single descriptor must be closed once only; a second close could hit a file
    // opened in between.
    if (g.out >= 0 && g.out != g.in) close(g.out);
    Aterminal_infd = STDIN_FILENO;
    Aterminal_outfd = STDOUT_FILENO;
    // An emulator is this process's own child and is ended and collected here. A display runtime
    // is not: its relay ends by itself when the pipe closes.
    if (g.pid > 0 && g.kind != kDisplayRuntime) {
      kill(g.pid, SIGKILL);
      waitpid(g.pid, nullptr, 0);
    }
  }
  g = DisplayTerminal();
}

// Runs the whole display side and returns after the application has stopped. The result is 0, 8 if
// the pipes cannot be made or the first not opened, 9 if the second cannot be opened, or the code
// of w_init.
int wb_input_to_pipe(void) {
  struct sigaction old_int, old_pipe;
  g_interrupted = 0;
  g_broken_pipe = 0;
  // Caught before the waiting starts: an interrupt then makes the blocking open fail with EINTR,
  // and the pipes are removed on the way out instead of staying behind.
  catch_signal(SIGINT, &old_int);
  auto restore_int = [&]() { sigaction(SIGINT, &old_int, nullptr); };

  char terminal[1280];
  int size = sizeof terminal;
  os_termname(terminal, &size);
  char base[160] = "", da[168], ad[168];
  if (Wdisplay_pipe_base(terminal, base, sizeof base, 1) != 0) {
    perror(base[0] ? base : terminal);
    restore_int();
    return 8;
  }
  snprintf(da, sizeof da, "%sDA", base);
  snprintf(ad, sizeof ad, "%sAD", base);

  // The user's mask could take away even the owner's bits of mode 0600. It is put back on each
  // path out of this section.
  const mode_t mask = umask(0);
  if (make_fifo(da) != 0) {
    perror(da);
    umask(mask);
    restore_int();
    return 8;
  }
  if (make_fifo(ad) != 0) {
    perror(ad);
    unlink(da);
    umask(mask);
    restore_int();
    return 8;
  }
  umask(mask);
  print("Named pipes created\r\n");
  print("Terminal: %s\r\n", terminal);
  print("Waiting for application runtime to open pipe\r\n");

  // Blocks until the application opens the other end for writing.
  int from_app = open_own_fifo(ad, O_RDONLY);
  if (from_app < 0) {
    const int e = errno;
    perror(ad);
    unlink(ad);
    unlink(da);
    restore_int();
    errno = e;
    return 8;
  }
  // Both ends are open by now, so the name is no longer needed, and the pipe vanishes when the
  // last descriptor closes.
  unlink(ad);
  fcntl(from_app, F_SETFL, fcntl(from_app, F_GETFL) | O_NONBLOCK);

  // The application's process id, ended by a zero byte.
  char pid_text[24];
  size_t length = 0;
  for (;;) {
    char b;
    ssize_t r = read(from_app, &b, 1);
    if (r < 0 && errno == EAGAIN) {
      struct pollfd p = {from_app, POLLIN, 0};
      poll(&p, 1, -1);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    // The loop ends with whatever has arrived. A number left incomplete this way is still parsed
    // below.
    if (r != 1) {
      print("Failed to read byte from application runtime\r\n");
      break;
    }
    if (b == '\0') break;
    if (length < sizeof pid_text - 1) pid_text[length++] = b;
  }
  pid_text[length] = '\0';
  print("Data received from application runtime: [%s]\r\n", pid_text);
  char *end = nullptr;
  // An empty or partly numeric text such as "12x" gives process id 0, and interrupts are then not
  // passed on.
  const long app = strtol(pid_text, &end, 10);
  // Only a plain positive number names a process that interrupts reach.
  const pid_t app_pid = end && *end == '\0' && app > 1 ? static_cast<pid_t>(app) : 0;

  int to_app = open_own_fifo(da, O_WRONLY);
  if (to_app < 0) {
    const int e = errno;
    perror(da);
    unlink(da);
    close(from_app);
    restore_int();
    errno = e;
    return 9;
  }
  unlink(da);

  const int code = w_init("IS");
  if (code != 0) {
    print("w_init() failed: %d\r\n", code);
    close(to_app);
    close(from_app);
    restore_int();
    return code;
  }

  WTERMINAL info;
  memset(&info, 0, sizeof info);
  w_terminal(&info);
  char user[128];
  int user_size = sizeof user;
  os_username(user, &user_size);
  char cwd[1028];
  if (!AgetCurrentDirectory(cwd, sizeof cwd)) cwd[0] = '\0';
  const char *termcap = getenv("A_TERMCAP");
  if (!termcap || !*termcap) termcap = "/etc/a_termcap";
  char texts[7][1100];
  snprintf(texts[0], sizeof texts[0], "A_TERM=%s", info.name ? info.name : "");
  snprintf(texts[1], sizeof texts[1], "A_TERMCAP=%s", termcap);
  snprintf(texts[2], sizeof texts[2], "LINES=%d", info.rows);
  snprintf(texts[3], sizeof texts[3], "COLUMNS=%d", info.columns);
  snprintf(texts[4], sizeof texts[4], "PID=%d", static_cast<int>(getpid()));
  snprintf(texts[5], sizeof texts[5], "ZAKDEBUG_USER=%s", user);
  snprintf(texts[6], sizeof texts[6], "ZAKDEBUG_DIR=%s", cwd);
  print("Writing data to application runtime:\r\n");
  for (const auto &t : texts) {
    print("%s\n\r", t);
    // Sends the terminating zero too, which is how read_settings tells one text from the next.
    write_all(to_app, t, strlen(t) + 1);
  }
  static const char kZeros[kEndZeros] = {};
  write_all(to_app, kZeros, sizeof kZeros);

  const int stdin_flags = fcntl(STDIN_FILENO, F_GETFL);
  // relay() must not hang in a read of the keyboard while screen output is waiting. The old flags
  // are kept for the end.
  fcntl(STDIN_FILENO, F_SETFL, stdin_flags | O_NONBLOCK);
  // Without a handler, writing to a pipe the application has closed would kill this process before
  // w_exit could restore the terminal.
  catch_signal(SIGPIPE, &old_pipe);
  // Interrupts noted during the setup are forgotten here, so they do not reach the application
  // later.
  g_interrupted = 0;
  g_broken_pipe = 0;

  relay(from_app, to_app, app_pid);

  fcntl(STDIN_FILENO, F_SETFL, stdin_flags);
  // The terminal is restored before the closing messages, so they appear on the normal screen.
  w_exit(0);
  print("\r\nApplication runtime has stopped\r\n");
  restore_int();
  sigaction(SIGPIPE, &old_pipe, nullptr);
  close(to_app);
  close(from_app);
  print("All done\r\n");
  return 0;
}
