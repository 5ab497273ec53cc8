// The thin client's connection: the role flags, the handshake that settles
// the protocol, the host information, the busy bracket, the idle rule and
// the two ends of a run (orderly: TC_QUIT and the display host's close;
// abrupt: a lost or silent display host).
#include "zakterm/thinconn.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "kelmo/ags.h"
#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "kelmo/hosttype.h"
#include "zakterm/events.h"
#include "ui/internal/scrmgr.h"
#include "ui/thin/internal/form.h"
#include "zakterm/thinnames.h"
#include "zakterm/thinpack.h"
#include "zakterm/thinqueue.h"
#include "zakterm/thintrace.h"
#include "zakterm/uivars.h"

// The runtime's stop, taken from the process. Weak: programs that load the
// screen manager without the runtime end through exit.
extern "C" void stop_runtime(int exit_code, int mode, const char *format, ...) __attribute__((weak));

int32_t g_nClientVersion = 0;
unsigned char g_JavaClient = 0;
unsigned char g_winVers[4] = {};

namespace {

constexpr int kHostInfo = 58;
constexpr int kQuit = 4;
constexpr int kMsgMenuInput = 16397;
constexpr int kTerminationAction = -102;

const ACVarDef kLagVariable[] = {{"SIMULATE_LAG", AC_BOOL, 0, nullptr, 0, nullptr, 0}};

bool s_bExiting = false;
bool s_bQuitting = false;
bool s_lagDefined = false;
// Hundredths of the monotonic clock; 0 nothing received yet, -1 the idle
// rule has fired.
int64_t s_lastActivityTime = 0;
bool s_terminationSaved = false;
int s_termination = 0;
std::string s_refusal;

int64_t now_hundredths() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 100 + t.tv_nsec / 10000000;
}

bool application_host() { return *Aui_w_application_host() != 0; }

void trace1(const char *text) { Athin_trace(text, 1); }

void refuse(const char *text) {
  s_refusal = text;
  Athin_set_connection(0, 26);
}

// Reads exactly n bytes (the handshake's, before any framing).
int read_bytes(AHandle h, unsigned char *out, int n) {
  int got = 0;
  while (got < n) {
    int r = AGS_read(h, out + got, n - got, 0);
    if (r <= 0) break;
    got += r;
  }
  return got;
}

std::string program_directory() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  path[n] = '\0';
  char *slash = strrchr(path, '/');
  if (!slash) return "";
  return std::string(path, static_cast<size_t>(slash - path + 1));
}

// The installer settings get their defaults before the host information
// names the installer's size.
void installer_defaults() {
  const char *server = ACGetValueRaw("TC_INSTALLER_SERVER_FILE", 0);
  std::string server_file = server ? server : "";
  if (!server) {
    server_file = program_directory() + "zakthin.msi";
    ACSetValueRaw("TC_INSTALLER_SERVER_FILE", 0, server_file.c_str());
  }
  const char *client = ACGetValueRaw("TC_INSTALLER_CLIENT_FILE", 0);
  if (client) {
    std::string turned = client;
    for (char &c : turned)
      if (c == '/') c = '\\';
    if (turned != client) ACSetValueRaw("TC_INSTALLER_CLIENT_FILE", 0, turned.c_str());
  } else {
    const char *base = strrchr(server_file.c_str(), '/');
    base = base ? base + 1 : server_file.c_str();
    std::string name = std::string("<APPDATA>\\ZAKCOBOL-NX\\") + (*base ? base : "zakthin.msi");
    ACSetValueRaw("TC_INSTALLER_CLIENT_FILE", 0, name.c_str());
  }
}

int32_t installer_size() {
  const char *server = ACGetValueRaw("TC_INSTALLER_SERVER_FILE", 0);
  struct stat st {};
  if (!server || stat(server, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return st.st_size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(st.st_size);
}

// The application host's part of the start: the role, the handlers of
// what the display host sends and of a lost connection, empty pools and
// lists, and the one variable of its own. Run by the screen manager's
// configuration set-up, or later by the socket's arrival when the process
// became an application host only after that (a debugger reached through a
// display host).
void become_application_host() {
  *Aui_w_display_host() = 0;
  *Aui_w_application_host() = 1;
  if (!s_lagDefined) {
    ACDefineVariables(kLagVariable, 1, 0);
    s_lagDefined = true;
  }
  Athin_set_request_handler(Athinapp_dispatch_request);
  Athin_set_lost_handler(Athinapp_quit);
  Athin_queue_reset();
  s_bExiting = s_bQuitting = false;
  s_lastActivityTime = 0;
  s_terminationSaved = false;
}

}  // namespace

extern "C" {

int Athin_init(void) {
  const int type = Aget_host_type(0);
  *Aui_w_display_host() = type == A_HOST_DISPLAY;
  *Aui_w_application_host() = 0;
  if (type == A_HOST_APPLICATION) become_application_host();
  return 1;
}

const char *Athin_refusal(void) { return s_refusal.c_str(); }

int Athin_set_socket(void *socket) {
  // A process that became an application host after the screen manager's
  // set-up (its host type changed since) completes that start now.
  if (socket && !application_host() && Aget_host_type(0) == A_HOST_APPLICATION) become_application_host();
  s_refusal.clear();
  // A new connection has not been heard from, and nothing ended it yet.
  s_lastActivityTime = 0;
  s_terminationSaved = false;
  const AHandle h = static_cast<AHandle>(reinterpret_cast<uintptr_t>(socket));
  if (!h) {
    Athin_set_connection(0, 26);
    return 0;
  }
  Athin_set_connection(h, 26);
  if (g_nTraceLevel > 3) Athin_set_trace_level(g_nTraceLevel);
  if (ACGetValueBool("THIN_CLIENT_ENCRYPT", 0)) ACSetValueBool("AGS_SOCKET_ENCRYPT", 0, 1);
  const unsigned char hello = 0;
  if (AGS_write(h, &hello, 1) != 1 || AGS_write_flush(h, nullptr) != 0) {
    refuse("Display host handshake failed: the connection is closed");
    return 0;
  }
  unsigned char kind = 0;
  if (read_bytes(h, &kind, 1) != 1) {
    refuse("Display host handshake failed: no kind byte was received");
    return 0;
  }
  g_JavaClient = 0;
  if (kind == 1) {
    g_JavaClient = 1;
    Athin_set_connection(h, 26);
    ACSetValueBool("ECN_2425", 0, 0);
    ACSetValueBool("ECN_3023", 0, 0);
    return 1;
  }
  if (kind == 2) {
    unsigned char rest[3];
    if (read_bytes(h, rest, 3) != 3) {
      refuse("Display host handshake failed: the answer is short");
      return 0;
    }
    const int version = static_cast<signed char>(rest[0]);
    const int protocol = static_cast<signed char>(rest[1]);
    const int level = static_cast<signed char>(rest[2]);
    g_nClientVersion = version;
    Athin_set_trace_level(level);
    char line[64];
    trace1(">>== Connected to Client ==<<");
    snprintf(line, sizeof line, ">> Trace level: (%0X)", static_cast<unsigned>(level));
    trace1(line);
    snprintf(line, sizeof line, ">> Client version: %d.%d", version / 10, version % 10);
    trace1(line);
    snprintf(line, sizeof line, ">> Client protocol: %d", protocol);
    trace1(line);
    if (protocol != 26) {
      snprintf(line, sizeof line, "<> UNSUPPORTED PROTOCOL - %d\n", protocol);
      trace1(line);
      char text[96];
      snprintf(text, sizeof text, "Display host refused: unsupported protocol %d", protocol);
      refuse(text);
      return 0;
    }
    Athin_set_connection(h, 26);
  } else {
    Athin_set_connection(h, 25);  // an older display host
  }
  int mode = 3;  // this side negotiates
  if (AGS_control(h, AGS_CTL_REMOTE, &mode) != 0) {
    refuse("Display host handshake failed: the packet layer did not start");
    return 0;
  }
  return 1;
}

int Athin_is_socket_ready(void) { return g_hThinSocket != 0; }

void Athin_close_socket(void) {
  if (g_hThinSocket) AGS_close_socket(g_hThinSocket);
}

void Athin_set_trace_level(int level) {
  g_nTraceLevel = level;
  // What the display host asks for must not switch a local trace on that
  // the user has turned off.
  if (g_hThinSocket && level > 3 && ACGetValueShort("A_SOCKET_TRACE", 0) != 0)
    AGS_control(g_hThinSocket, AGS_CTL_TRACE, &level);
}

int Athin_set_busy(int, int) {
  Athin_free_busy_value();
  return 1;
}

void Athin_clear_busy(int, int) {}

void Athin_flush(void) {
  if (!g_hThinSocket) return;
  if (AGS_write_flush(g_hThinSocket, nullptr) != 0) Athinapp_quit();
}

void Athin_get_available_input(void) {
  if (application_host()) AGS_input(-1, 0);
}

int Athin_input_pending(void) {
  if (!g_hThinSocket) return -1;
  Athin_flush();
  Athin_get_available_input();
  if (!g_hThinSocket) return -1;
  return AGS_read(g_hThinSocket, nullptr, 0, 0);
}

int Athin_timeout(int hundredths) {
  if (!g_hThinSocket) return 0;
  return AGS_input(-1, static_cast<long>(hundredths) * 10) == 0;
}

void Athin_send_host_info(void) {
  if (!application_host() || !g_hThinSocket) return;
  Athin_set_busy(kHostInfo, -1);
  installer_defaults();
  char host[257] = "";
  if (AGS_gethostname(host, 256) != 0) host[0] = '\0';
  host[256] = '\0';
  Athinbuf b;
  bool ok = Athinbuf_create(&b) != 0;
  ok = ok && Athinbuf_pack_int16_t(&b, 26) && Athinbuf_pack_sz(&b, host) &&
       Athinbuf_pack_int32_t(&b, AGS_get_socket_port(g_hThinSocket)) &&
       Athinbuf_pack_int32_t(&b, *Aui_WimportMode()) && Athinbuf_pack_int32_t(&b, 81) &&
       Athinbuf_pack_int32_t(&b, static_cast<int32_t>(getpid())) && Athinbuf_pack_int32_t(&b, installer_size()) &&
       Athinbuf_pack_int8_t(&b, ACGetValueBool("TC_DISABLE_AUTO_UPDATE", 0) ? 0 : 1);
  ok = ok && Athin_queue_request(kHostInfo, 0, b.pStart, static_cast<int32_t>(b.pCur - b.pStart), 1);
  Athinbuf_destroy(&b);
  if (!ok || Athin_wait_response(kHostInfo, 0, nullptr, 0) < 0) {
    Athin_clear_busy(kHostInfo, -1);
    Athinapp_quit();
    return;
  }
  Athin_note_activity();
  Athin_clear_busy(kHostInfo, -1);
}

void Athin_note_activity(void) {
  if (s_lastActivityTime != -1) s_lastActivityTime = now_hundredths();
}

int Athin_idle_fired(void) { return s_lastActivityTime == -1; }

int athinapp_check_idle(void) {
  if (s_lastActivityTime == 0) return 1;
  if (s_lastActivityTime == -1) return 0;
  const int interval = Athin_get_check_alive_interval();
  if (interval < 1 || now_hundredths() - s_lastActivityTime < static_cast<int64_t>(interval) * 100) return 1;
  int mode = ACGetValueShort("TC_QUIT_MODE", 0);
  if (mode < 0) mode = ACGetValueShort("QUIT_MODE", 0);
  if (mode < 1) {
    Athinapp_quit();
    return 0;
  }
  s_lastActivityTime = -1;
  WEVENT e{};
  e.type = kMsgMenuInput;
  e.window = Wmain_canvas;
  e.data1 = static_cast<int16_t>(mode);
  int action = 0;
  const int handled = Wevent_with_action(&e, &action);
  s_termination = handled ? kTerminationAction : mode;
  s_terminationSaved = true;
  Athin_close_socket();
  Athin_set_connection(0, g_nCurrentThinClientProtocol);
  return 0;
}

int Athin_take_saved_termination(int *termination) {
  if (!s_terminationSaved) return 0;
  s_terminationSaved = false;
  if (termination) *termination = s_termination;
  return 1;
}

void Athin_w_exit(void) {
  if (!application_host() || s_bExiting) return;
  s_bExiting = true;
  if (g_hThinSocket && !s_bQuitting) {
    // The wait for the close must not quit the run from inside its end.
    Athin_set_lost_handler(nullptr);
    if (Athin_queue_request(kQuit, 0, nullptr, 0, 0)) AGS_write_flush(g_hThinSocket, nullptr);
    const int interval = Athin_get_check_alive_interval();
    for (;;) {
      int r = Athin_check_one_socket_request(0, 1, 0);
      if (r == 9 || r == -1 || r == kQuit) break;
      if (r != 0) continue;
      if (interval > 0) {
        if (AGS_input(-1, static_cast<long>(interval) * 1000) == 0) break;
      }
      r = Athin_check_one_socket_request(1, 1, 0);
      // Waiting, 0 means the connection's time limit passed.
      if (r == 9 || r == -1 || r == kQuit || r == 0) break;
    }
  }
  if (s_lagDefined) {
    ACUndefineVariables(kLagVariable, 1, 0);
    s_lagDefined = false;
  }
}

void Athin_exit(void) {
  if (!application_host()) return;
  Athin_close_socket();
  Athin_set_connection(0, g_nCurrentThinClientProtocol);
  Athin_queue_reset();
  Athin_free_busy_value();
  Athin_set_character_map(nullptr, 0);
  Athin_forget_terminal();
  thin::reset_state();
  Athin_trace_close();
}

void Athinapp_quit(void) {
  if (s_bExiting || s_bQuitting) return;
  s_bQuitting = true;
  Athin_exit();
  if (stop_runtime)
    stop_runtime(0, 2, nullptr);
  else
    exit(0);
}

void Athin_trace_not_built(const char *name) {
  if (!(g_nTraceLevel & 1) || !name) return;
  char line[128];
  snprintf(line, sizeof line, "%s: not available yet", name);
  Athin_trace(line, 1);
}

}  // extern "C"
