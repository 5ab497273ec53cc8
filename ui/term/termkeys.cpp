// The terminal's bytes turned into key codes, the byte reader with its
// time-outs, and the mouse state of the character terminal.
#include "zakterm/termkeys.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "kelmo/ags.h"
#include "kelmo/config.h"
#include "ui/internal/canvas.h"
#include "ui/internal/context.h"
#include "ui/internal/keymap.h"
#include "ui/internal/scrmgr.h"
#include "ui/term/internal/backend.h"
#include "ui/term/internal/common.h"
#include "ui/term/internal/keys.h"
#include "zakterm/menu.h"
#include "zakterm/scrmgr.h"
#include "zakterm/termbase.h"
#include "zakterm/termcap.h"
#include "zakterm/uivars.h"

int16_t wb_next_key = 0;
unsigned char WduplicateMouseEvent = 0;

namespace {

constexpr int code_of(const char *name) { return (name[0] << 8) | name[1]; }

// The rows in search order.
const char *const kRowNames[WB_KEY_ROWS] = {
    "ZB", "ZK", "KE", "kh", "KI", "KX", "KC", "K?", "kl", "kr", "ku", "kd", "km",
    "k1", "k2", "k3", "k4", "k5", "k6", "k7", "k8", "k9", "k0",
    "K1", "K2", "K3", "K4", "K5", "K6", "K7", "K8", "K9", "K0",
    "kP", "kN", "KT", "KB", "kB", "kE", "Kl", "Kr", "KL", "KR", "kA", "kL", "KD", "KA",
    "KP", "KS", "KF", "KM", "KV", "Kx", "Kc", "Ku", "Kd",
    "U1", "U2", "U3", "U4", "U5", "U6", "U7", "U8", "U9", "U0",
    "A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8", "A9", "A0",
};
constexpr int kMouseRow = 12;

struct KeyRow {
  char sequence[WB_KEY_SEQUENCE + 1];
  int16_t code;
};
KeyRow g_rows[WB_KEY_ROWS];

constexpr int kPendingSize = 16;
unsigned char g_pending[kPendingSize];
int g_pending_count = 0;

int g_readahead = -1;
volatile sig_atomic_t g_timer_flag = 0;

// The mouse state: buttons, column, line; then the flags.
struct MouseState {
  int16_t buttons;
  int16_t column;
  int16_t line;
};
static_assert(sizeof(MouseState) == 6, "six bytes of mouse state");
MouseState g_mouse = {0, 0, 0};
bool g_mouse_enabled = false;
bool g_mouse_captured = false;

void alarm_handler(int) { g_timer_flag = 1; }

// Installed when the program had no handler of its own, so that a timer of
// ours still due does not end the process.
void reinstalling_handler(int) {
  struct sigaction a;
  memset(&a, 0, sizeof a);
  a.sa_handler = reinstalling_handler;
  sigaction(SIGALRM, &a, nullptr);
}

int64_t now_us() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// What the program had in place while one read waits with a time-out.
struct SavedAlarm {
  struct sigaction action;
  bool by_alarm;
  unsigned int alarm_seconds;
  int64_t timer_us;  // -1: setting the timer failed
  struct itimerval timer;
  int64_t started;
};

void arm(SavedAlarm &s, int64_t hundredths) {
  struct sigaction a;
  memset(&a, 0, sizeof a);
  a.sa_handler = alarm_handler;
  sigemptyset(&a.sa_mask);
  sigaction(SIGALRM, &a, &s.action);
  s.started = now_us();
  if (hundredths > 89999) {
    s.by_alarm = true;
    s.alarm_seconds = alarm(static_cast<unsigned>((hundredths + 50) / 100 + 1));
    return;
  }
  s.by_alarm = false;
  struct itimerval t;
  memset(&t, 0, sizeof t);
  t.it_value.tv_sec = static_cast<time_t>(hundredths / 100);
  t.it_value.tv_usec = static_cast<suseconds_t>((hundredths % 100) * 10000);
  if (setitimer(ITIMER_REAL, &t, &s.timer) == 0) {
    s.timer_us = static_cast<int64_t>(s.timer.it_value.tv_sec) * 1000000 + s.timer.it_value.tv_usec;
  } else {
    s.timer_us = -1;
  }
}

void disarm(const SavedAlarm &s) {
  if (s.by_alarm) {
    alarm(0);
  } else {
    struct itimerval none;
    memset(&none, 0, sizeof none);
    setitimer(ITIMER_REAL, &none, nullptr);
  }
  if (s.action.sa_handler == SIG_DFL && !(s.action.sa_flags & SA_SIGINFO)) {
    reinstalling_handler(SIGALRM);
  } else {
    sigaction(SIGALRM, &s.action, nullptr);
  }
  // The program's timer went on running while ours was set: it gets what
  // is left of it, at least a microsecond so that it still fires.
  const int64_t passed = now_us() - s.started;
  if (s.by_alarm) {
    if (s.alarm_seconds > 0) {
      const int64_t left = static_cast<int64_t>(s.alarm_seconds) - passed / 1000000;
      alarm(static_cast<unsigned>(left > 0 ? left : 1));
    }
  } else if (s.timer_us > 0) {
    int64_t left = s.timer_us - passed;
    if (left < 1) left = 1;
    struct itimerval t = s.timer;
    t.it_value.tv_sec = static_cast<time_t>(left / 1000000);
    t.it_value.tv_usec = static_cast<suseconds_t>(left % 1000000);
    setitimer(ITIMER_REAL, &t, nullptr);
  }
}

int fast_escape() {
  const int v = ACGetValueShort("FAST_ESCAPE", 0);
  return v > 0 ? v : 25;
}

// The end of input: under EOF_ABORTS above 1 the process is told that its
// terminal hung up.
int end_of_input() {
  if (ACGetValueTinyint("EOF_ABORTS", 0) > 1) raise(SIGHUP);
  return -1;
}

int add_pending(int byte, bool seven_bit) {
  if (g_pending_count >= kPendingSize) return 0;
  if (seven_bit) byte &= 0x7F;
  g_pending[g_pending_count++] = static_cast<unsigned char>(byte);
  return 1;
}

int take_pending() {
  const int b = g_pending[0];
  --g_pending_count;
  memmove(g_pending, g_pending + 1, static_cast<size_t>(g_pending_count));
  return b;
}

// The next byte of a key: pending first, else read.
int next_byte() {
  if (g_pending_count > 0) return take_pending();
  return Wgetchar(0);
}

int alt_key(int x) {
  const int k = Wctl_key_event(16640 + x);
  if (k) return k;
  return (x & 0x80) ? -256 + x : 16640 + x;
}

// The controls' answer to a mouse key: -1 delivers it, -2 delivers none,
// anything else says that an event is pending.
int mouse_to_controls(int key, int *out) {
  const int r = Wctl_mouse_event(key);
  if (r == -1) {
    *out = key;
    return 1;
  }
  if (r == -2) return 0;
  *out = -4;
  return 1;
}

int limit(int v, int last) { return v < 0 ? 0 : (v > last ? last : v); }

int mouse_report(int *key) {
  const int b = Wgetchar(0);
  const int x = Wgetchar(0);
  const int y = Wgetchar(0);
  if (b < 0 || x < 0 || y < 0) {
    // A report cut short by the end of input or a time-out.
    *key = b < 0 ? b : (x < 0 ? x : y);
    return 1;
  }
  g_mouse.column = static_cast<int16_t>(limit(x - 33, Wscreen_columns() - 1));
  g_mouse.line = static_cast<int16_t>(limit(y - 33, Wscreen_lines() - 1));
  static const int kButtons[4] = {1, 4, 2, 0};
  static const int kKeys[4] = {code_of("Ml"), code_of("Mm"), code_of("Mr"), code_of("ML")};
  g_mouse.buttons = static_cast<int16_t>(kButtons[b & 3]);
  // A report of a move carries the button still held (3: none).
  if ((b - 32) & 32) return mouse_to_controls(code_of("Mv"), key);
  // A left press on a menu bar's line runs the bar first; its choice
  // replaces the press.
  const CANVAS *c = Wcurrent_canvas();
  const AHandle active = *Aui_Wactive_canvas() ? *Aui_Wactive_canvas() : *Aui_w_canvas_id();
  if ((b & 3) == 0 && c && c->reserved_top > 0 && g_mouse.line == c->content_top - 1 &&
      Wcanvas_click(g_mouse.line, g_mouse.column) == active) {
    const int id = w_menu(WMENU_INPUT, static_cast<uint32_t>(kKeys[0]), 0, 0, nullptr, 0, 0);
    if (id < 1) return 0;
    return mouse_to_controls(4096 + id, key);
  }
  return mouse_to_controls(kKeys[b & 3], key);
}

// A menu key with its second letter: true when a shown menu took it, the
// key to deliver in *key (0 for none: the menu gave no choice).
bool menu_key(int letter, int *key) {
  if (!w_menu(WMENU_GET_HANDLE, 0, 0, 0, nullptr, 0, 0)) return false;
  const WCONTEXT *c = *Aui_WpContext();
  if (c && c->menu_running) {
    *key = letter;
    return true;
  }
  if (!w_menu(WMENU_TEST_INPUT, static_cast<uint32_t>(letter), 0, 0, nullptr, 0, 0)) return false;
  const int id = w_menu(WMENU_INPUT, static_cast<uint32_t>(letter), 0, 0, nullptr, 0, 0);
  *key = id > 0 ? 4096 + id : 0;
  return true;
}

int table_key(int k, int *key) {
  if ((k >> 8) == 'A') {
    // A shown menu takes its hot keys first; else the controls get the
    // second letter.
    if (menu_key(k & 0xFF, key)) return *key != 0;
    const int c = Wctl_key_event(k & 0xFF);
    if (c) {
      *key = c;
      return 1;
    }
  }
  if (w_alt_key && k == w_alt_key) {
    const int x = Wgetchar(0);
    if (x < 0) {
      *key = x;
      return 1;
    }
    *key = alt_key(x);
    return 1;
  }
  if (k == g_rows[kMouseRow].code && g_rows[kMouseRow].sequence[0]) return mouse_report(key);
  *key = k;
  return 1;
}

int byte_key(int *key) {
  const int b = take_pending();
  if (!w_alt_key || b != w_alt_key) {
    *key = b;
    return 1;
  }
  const int x = next_byte();
  if (x < 0) {
    *key = x;
    return 1;
  }
  *key = alt_key(x);
  return 1;
}

}  // namespace

void Wkeys_init(void) {
  char area[1024];
  for (int i = 0; i < WB_KEY_ROWS; ++i) {
    KeyRow &r = g_rows[i];
    r.code = static_cast<int16_t>(code_of(kRowNames[i]));
    r.sequence[0] = 0;
    if (i < 2) continue;
    char *p = area;
    const char *v = A_tgetstr(kRowNames[i], &p);
    // A longer sequence cut to the row would match the wrong bytes: the
    // row stays empty instead.
    if (v && strlen(v) <= WB_KEY_SEQUENCE) strcpy(r.sequence, v);
  }
  g_pending_count = 0;
}

void Wkeys_set_term(void) {
  g_rows[0].sequence[0] = static_cast<char>(WB_erase_ch);
  g_rows[0].sequence[1] = 0;
  g_rows[1].sequence[0] = static_cast<char>(WB_kill_ch);
  g_rows[1].sequence[1] = 0;
}

void Wkeys_reset(void) {
  g_pending_count = 0;
  g_readahead = -1;
  wb_next_key = 0;
  WduplicateMouseEvent = 0;
  g_mouse = MouseState{0, 0, 0};
  g_mouse_enabled = false;
  g_mouse_captured = false;
}

const char *wb_key_row(int row, int *code) {
  if (row < 0 || row >= WB_KEY_ROWS) return nullptr;
  if (code) *code = g_rows[row].code;
  return g_rows[row].sequence;
}

int Wtestch(void) {
  if (g_readahead >= 0) return 1;
  struct pollfd p = {Aterminal_infd, POLLIN, 0};
  if (poll(&p, 1, 0) != 1 || !(p.revents & POLLIN)) return 0;
  unsigned char b;
  if (::read(Aterminal_infd, &b, 1) != 1) return 0;
  g_readahead = b;
  return 1;
}

int Wgetchar(int escape) {
  Wflush();
  int64_t *timeout_word = Aui_w_timeout();
  if (*timeout_word == 0 && !Wtestch()) {
    *timeout_word = -1;
    return -2;
  }
  const int64_t timeout = escape ? fast_escape() : *timeout_word;
  int byte = -1;
  if (g_readahead >= 0) {
    byte = g_readahead;
    g_readahead = -1;
  } else {
    g_timer_flag = 0;
    SavedAlarm saved;
    const bool timed = timeout > 0;
    if (timed) arm(saved, timeout);
    const int64_t deadline = now_us() + timeout * 10000;
    bool eof = false;
    for (;;) {
      AGS_input(Aterminal_infd, 0);
      if (g_timer_flag) break;
      // The wait itself has its limit, so a timer that fires just before
      // it cannot leave the read blocked.
      int wait_ms = -1;
      if (timed) {
        const int64_t left = deadline - now_us();
        if (left <= 0) {
          g_timer_flag = 1;
          break;
        }
        wait_ms = static_cast<int>((left + 999) / 1000);
      }
      struct pollfd p = {Aterminal_infd, POLLIN, 0};
      const int r = poll(&p, 1, wait_ms);
      if (r < 0) {
        if (errno == EINTR) continue;
        eof = true;
        break;
      }
      if (r == 0) continue;  // the time-out is decided at the loop's top
      unsigned char b;
      const ssize_t n = ::read(Aterminal_infd, &b, 1);
      if (n == 1) {
        byte = b;
        break;
      }
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      eof = true;
      break;
    }
    if (timed) disarm(saved);
    if (eof) {
      *timeout_word = -1;
      return end_of_input();
    }
    if (byte < 0) {
      *timeout_word = -1;
      return escape ? 0 : -2;
    }
  }
  *timeout_word = -1;
  return byte == 0 ? 128 : byte;
}

int wb_keyavail(void) { return g_pending_count > 0 ? 1 : Wtestch(); }

int wb_input_as_getkey(int *key) {
  const bool seven_bit = ACGetValueBool("7_BIT", 0) != 0;
  if (WduplicateMouseEvent) {
    WduplicateMouseEvent = 0;
    return mouse_to_controls(code_of("Ml"), key);
  }
  if (Wterm.open && !*Aui_w_out_file()) Wsync_cursor();
  if (wb_next_key) {
    *key = wb_next_key;
    wb_next_key = 0;
    return 1;
  }
  if (g_pending_count == 0) {
    const int b = Wgetchar(0);
    if (b < 0) {
      *Aui_w_timeout() = -1;
      *key = b;
      return 1;
    }
    add_pending(b, seven_bit);
  }
  *Aui_w_timeout() = -1;
  for (;;) {
    if (g_pending[0] >= 32 && g_pending[0] <= 126) return byte_key(key);
    int found = -1;
    for (int i = 0; i < WB_KEY_ROWS; ++i) {
      const char *s = g_rows[i].sequence;
      const size_t length = strlen(s);
      if (length < static_cast<size_t>(g_pending_count)) continue;
      if (memcmp(s, g_pending, static_cast<size_t>(g_pending_count)) == 0) {
        found = i;
        break;
      }
    }
    if (found < 0) return byte_key(key);
    if (strlen(g_rows[found].sequence) == static_cast<size_t>(g_pending_count)) {
      g_pending_count = 0;
      return table_key(g_rows[found].code, key);
    }
    const int b = Wgetchar(1);
    if (b <= 0 || g_pending_count >= kPendingSize) return byte_key(key);
    add_pending(b, seven_bit);
  }
}

int wb_mouse(int operation, void *record) {
  WB_MOUSE *m = static_cast<WB_MOUSE *>(record);
  switch (operation) {
    case 0:
      return g_mouse_enabled ? 1 : 0;
    case 10:
      if (!g_mouse_enabled && g_rows[kMouseRow].sequence[0]) g_mouse_enabled = true;
      return g_mouse_enabled ? 1 : 0;
    case 1:
    case 2:
    case 18:
    case 20: {
      if (Winterrupt) Wdo_interrupt(1, 0);
      if (!m) return 1;
      if (!g_mouse_enabled) {
        m->line = -1;
        m->column = -1;
        m->left = m->middle = m->right = 0;
        return 1;
      }
      m->left = (g_mouse.buttons & 1) ? 1 : 0;
      m->middle = (g_mouse.buttons & 4) ? 1 : 0;
      m->right = (g_mouse.buttons & 2) ? 1 : 0;
      int line = g_mouse.line, column = g_mouse.column;
      if (operation != 18) {
        // The main window is the only canvas and starts at the screen's
        // corner; a window adds its own origin.
        int top = 0, left = 0;
        if (operation == 1) Wwindow_origin(&top, &left);
        line -= top;
        column -= left;
        bool outside = line < 0 || column < 0;
        if (operation == 1) {
          const WIND *w = Aui_w_wind();
          const int height = w->lines, width = w->columns;
          if (line >= height || column >= width) {
            outside = true;
            if (g_mouse_captured) {
              if (line >= height) line = height - 1;
              if (column >= width) column = width - 1;
            }
          }
        }
        if (outside) {
          if (g_mouse_captured) {
            if (line < 0) line = 0;
            if (column < 0) column = 0;
          } else {
            line = -1;
            column = -1;
          }
        }
      }
      m->line = static_cast<int16_t>(line);
      m->column = static_cast<int16_t>(column);
      return 1;
    }
    case 8:
      g_mouse_captured = true;
      return 1;
    case 9:
      g_mouse_captured = false;
      return 1;
    case 14:
      if (record) memcpy(record, &g_mouse, sizeof g_mouse);
      return 1;
    case 15:
      if (record) memcpy(&g_mouse, record, sizeof g_mouse);
      return 1;
    default:
      return 1;
  }
}
