// The backend's output buffer, the delayed flush of a buffered screen and
// the terminal modes.
#include <errno.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "kelmo/config.h"
#include "kelmo/lstream.h"
#include "zakterm/termbase.h"
#include "zakterm/uivars.h"
#include "ui/term/internal/backend.h"

int Aterminal_infd = 0;
int Aterminal_outfd = 1;
unsigned char WB_erase_ch = 0;
unsigned char WB_kill_ch = 0;

namespace {

constexpr int kBufferSize = 1024;
char g_buffer[kBufferSize];
volatile int g_fill = 0;
// Bytes that the alarm handler wrote to the terminal and that the tee file
// still has to get: the handler may not use the layer streams.
char g_tee_backlog[kBufferSize];
volatile int g_tee_fill = 0;

// The delayed flush: the program's handler and timer, given back when the
// flush has run.
volatile sig_atomic_t g_armed = 0;
struct sigaction g_old_action;
struct itimerval g_old_timer;
bool g_old_timer_ok = false;
struct timespec g_armed_at;

void write_all(int fd, const char *p, int n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, static_cast<size_t>(n));
    if (w < 0) {
      if (errno == EINTR) continue;
      return;  // the terminal is gone; output never fails loudly
    }
    p += w;
    n -= static_cast<int>(w);
  }
}

// Installed when the program had no handler of its own, so that an alarm
// still due from our timer does not end the process.
void reinstalling_handler(int) {
  struct sigaction a;
  memset(&a, 0, sizeof a);
  a.sa_handler = reinstalling_handler;
  sigaction(SIGALRM, &a, nullptr);
}

// Gives SIGALRM and the interval timer back as the program had them. Only
// async-signal-safe calls: the alarm handler runs it too.
void disarm() {
  if (!g_armed) return;
  g_armed = 0;
  if (g_old_action.sa_handler == SIG_DFL && !(g_old_action.sa_flags & SA_SIGINFO)) {
    reinstalling_handler(SIGALRM);
  } else {
    sigaction(SIGALRM, &g_old_action, nullptr);
  }
  if (g_old_timer_ok &&
      (g_old_timer.it_value.tv_sec != 0 || g_old_timer.it_value.tv_usec != 0)) {
    // The program's timer went on running while ours was set: what is left
    // of it, and at least a microsecond so that it still fires.
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t elapsed = (now.tv_sec - g_armed_at.tv_sec) * 1000000 +
                      (now.tv_nsec - g_armed_at.tv_nsec) / 1000;
    int64_t left = g_old_timer.it_value.tv_sec * 1000000 + g_old_timer.it_value.tv_usec - elapsed;
    if (left < 1) left = 1;
    struct itimerval t = g_old_timer;
    t.it_value.tv_sec = left / 1000000;
    t.it_value.tv_usec = left % 1000000;
    setitimer(ITIMER_REAL, &t, nullptr);
  }
}

// Runs with SIGALRM blocked by the kernel while the program is outside the
// buffer: Wputchar and Wflush block the signal while they change it.
void alarm_flush(int) {
  const int saved = errno;
  disarm();
  const int n = g_fill;
  write_all(Aterminal_outfd, g_buffer, n);
  if (*Aui_w_teefile() && g_tee_fill + n <= kBufferSize) {
    memcpy(g_tee_backlog + g_tee_fill, g_buffer, static_cast<size_t>(n));
    g_tee_fill = g_tee_fill + n;
  }
  g_fill = 0;
  errno = saved;
}

// Blocks SIGALRM while the buffer changes, only while a delayed flush is
// armed (otherwise no handler of ours can touch it).
class AlarmGuard {
 public:
  AlarmGuard() : blocked_(g_armed != 0) {
    if (!blocked_) return;
    sigset_t s;
    sigemptyset(&s);
    sigaddset(&s, SIGALRM);
    sigprocmask(SIG_BLOCK, &s, &old_);
  }
  ~AlarmGuard() {
    if (blocked_) sigprocmask(SIG_SETMASK, &old_, nullptr);
  }
  AlarmGuard(const AlarmGuard &) = delete;
  AlarmGuard &operator=(const AlarmGuard &) = delete;

 private:
  bool blocked_;
  sigset_t old_;
};

void write_tee(const char *p, int n) {
  void *tee = *Aui_w_teefile();
  if (!tee || n <= 0) return;
  os_fwrite(p, 1, n, tee);
  os_fflush(tee);
}

void flush_locked() {
  disarm();
  if (g_tee_fill) {
    write_tee(g_tee_backlog, g_tee_fill);
    g_tee_fill = 0;
  }
  const int n = g_fill;
  if (n == 0) return;
  write_all(Aterminal_outfd, g_buffer, n);
  write_tee(g_buffer, n);
  g_fill = 0;
}

struct termios g_saved_modes;
bool g_modes_saved = false;
bool g_in_screen_mode = false;

}  // namespace

int Wputchar(int byte) {
  AlarmGuard guard;
  if (g_fill >= kBufferSize) flush_locked();
  g_buffer[g_fill] = static_cast<char>(byte);
  g_fill = g_fill + 1;
  return byte;
}

void Wflush(void) {
  AlarmGuard guard;
  flush_locked();
}

int Wdelay_flush(void) {
  if (!ACGetValueBool("BUFFERED_SCREEN", 0)) {
    Wflush();
    return 1;
  }
  if (g_armed) return 1;
  sigset_t s, old;
  sigemptyset(&s);
  sigaddset(&s, SIGALRM);
  sigprocmask(SIG_BLOCK, &s, &old);
  struct sigaction a;
  memset(&a, 0, sizeof a);
  a.sa_handler = alarm_flush;
  sigemptyset(&a.sa_mask);
  sigaction(SIGALRM, &a, &g_old_action);
  clock_gettime(CLOCK_MONOTONIC, &g_armed_at);
  struct itimerval t;
  memset(&t, 0, sizeof t);
  t.it_value.tv_sec = 1;
  g_old_timer_ok = setitimer(ITIMER_REAL, &t, &g_old_timer) == 0;
  g_armed = 1;
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return 1;
}

int Wset_term(void) {
  struct termios t;
  if (g_in_screen_mode) {
    // Already in screen mode: what was saved stays the terminal's own
    // settings, or Wreset_term would leave screen mode on.
    t = g_saved_modes;
  } else {
    if (tcgetattr(Aterminal_infd, &t) != 0) return -1;
    g_saved_modes = t;
    g_modes_saved = true;
  }
  WB_erase_ch = t.c_cc[VERASE];
  WB_kill_ch = t.c_cc[VKILL];
  *Aui_wb_eof_ch() = static_cast<char>(t.c_cc[VEOF]);
  t.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
  t.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  t.c_lflag |= ISIG;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 1;
  const int r = tcsetattr(Aterminal_infd, TCSADRAIN, &t);
  if (r == 0) g_in_screen_mode = true;
  return r;
}

int Wreset_term(void) {
  if (!g_modes_saved) return -1;
  const int r = tcsetattr(Aterminal_infd, TCSADRAIN, &g_saved_modes);
  if (r == 0) g_in_screen_mode = false;
  return r;
}

int Wgeometry(int *rows, int *columns) {
  struct winsize w;
  const int r = ioctl(Aterminal_outfd, TIOCGWINSZ, &w);
  if (r != 0) {
    *rows = 0;
    *columns = 0;
    return r;
  }
  *rows = w.ws_row;
  *columns = w.ws_col;
  return 0;
}
