// The runtime's option parser and the second pass over ZAKSW. The parser
// only records; start-up and the readers of Xconfig act on the values.
#include "runtime/internal/options.h"

#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include "kelmo/ags.h"
#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/fileops.h"
#include "kelmo/hostmode.h"
#include "kelmo/hosttype.h"
#include "kelmo/lstream.h"
#include "kelmo/syserr.h"
#include "runtime/internal/neighbours.h"
#include "runtime/progmgmt/signals.h"
#include "zakterm/standin.h"

COBEXEC_API XconfigRecord Xconfig = {};
RuntimeOptions Aoptions = {};

namespace {

constexpr int kMaxZakswWords = 100;
constexpr int kClientHostMax = 65;
char *g_zaksw_buffer = nullptr;
char *g_zaksw_words[kMaxZakswWords];
bool g_config_given = false;
bool g_no_thin_socket = false; // "--rcl-port": no display-host socket is sought

const AListDesc kLibraryList = {"start-up libraries", L_M_free};
const AListDesc kXcdList = {"XCD list", nullptr};

bool starts_with_nocase(const char *text, const char *prefix) {
  return strncasecmp(text, prefix, strlen(prefix)) == 0;
}

// Takes the value of a letter option: the next word, or null at the end.
struct Words {
  int count;
  char **words;
  int next;
  char *take() { return next < count ? words[next++] : nullptr; }
  char *peek() const { return next < count ? words[next] : nullptr; }
};

void add_library(const char *name) {
  if (!Aoptions.startup_libraries)
    Aoptions.startup_libraries = L_NEW(&kLibraryList, __FILE__, __LINE__, nullptr);
  const size_t n = strlen(name) + 1;
  auto *copy = static_cast<char *>(
      Amalloc(static_cast<unsigned>(n), 0, __FILE__, __LINE__, "library pointer", nullptr));
  if (!copy || !Aoptions.startup_libraries) {
    Afree(copy, __FILE__, __LINE__, nullptr);
    return;
  }
  memcpy(copy, name, n);
  L_LINK(copy, Aoptions.startup_libraries, L_AT_START, __FILE__, __LINE__, nullptr);
}

void add_xcd(char *name) {
  if (!Aoptions.xcd_list) Aoptions.xcd_list = L_NEW(&kXcdList, __FILE__, __LINE__, nullptr);
  if (Aoptions.xcd_list) L_LINK(name, Aoptions.xcd_list, L_AT_END, __FILE__, __LINE__, nullptr);
}

bool is_xcd_name(const char *name) {
  const size_t n = strlen(name);
  return n > 4 && strcasecmp(name + n - 4, ".xcd") == 0;
}

// "host:port" or a port alone for the IDE link; false when the host name
// does not fit the debugger record.
bool set_ide_link(const char *value) {
  const char *colon = strrchr(value, ':');
  const char *port_text = value;
  size_t host_length = 0;
  if (colon) {
    host_length = static_cast<size_t>(colon - value);
    port_text = colon + 1;
  }
  if (host_length >= sizeof dbginfo.ide_host) {
    eprintf("IDE link host name of %zu bytes is longer than %zu\n", host_length,
            sizeof dbginfo.ide_host - 1);
    return false;
  }
  if (colon) {
    memcpy(dbginfo.ide_host, value, host_length);
    dbginfo.ide_host[host_length] = '\0';
  } else {
    // A port alone is an IDE on this machine: the loopback address, never
    // the host's external name.
    snprintf(dbginfo.ide_host, sizeof dbginfo.ide_host, "127.0.0.1");
  }
  dbginfo.ide_host[sizeof dbginfo.ide_host - 1] = '\0';
  long port = strtol(port_text, nullptr, 10);
  if (port < 0) {
    dbginfo.link_flags |= 2;
    port = -port;
  }
  dbginfo.ide_port = static_cast<int>(port);
  return true;
}

void open_tee_file(const char *name) {
  void **tee = Aui_w_teefile();
  if (*tee) return; // the first one given wins
  void *stream = os_fopen(name, "wb", 1);
  if (!stream) {
    os_perror(name);
    return;
  }
  *tee = stream;
}

enum LongResult { kLongOk, kLongUnknown, kLongFatal };

// The socket of USE_SOCKET for an option that may be given again (on the
// command line and in ZAKSW): the record the earlier one made is released,
// its descriptor staying open, so that the option's record is never lost.
void take_socket(void **slot) {
  void *earlier = *slot;
  *slot = socket_from_environment();
  Asocket_release(earlier);
}

LongResult long_option(const char *rest) {
  if (strcasecmp(rest, "cics") == 0) {
    Aoptions.called_from_cics = 1;
  } else if (strcasecmp(rest, "no-save-debug") == 0) {
    Aoptions.no_save_debug = 1;
  } else if (strcasecmp(rest, "no-signal-handlers") == 0) {
    AsignalHandlers = 0;
  } else if (strcasecmp(rest, "free") == 0) {
  } else if (strcasecmp(rest, "embedded-config-file") == 0) {
    Aoptions.embedded_config = 1;
  } else if (strcasecmp(rest, "time") == 0) {
    Aoptions.keep_time = 1;
    Aoptions.start_time = time(nullptr);
  } else if (starts_with_nocase(rest, "app-host")) {
    Aoptions.app_host = 1;
    if (rest[8] == ':') {
      const long port = strtol(rest + 9, nullptr, 10);
      if (port > 0 && Aoptions.cgi_server_port == 0) Aoptions.app_host_port = static_cast<int>(port);
    }
  } else if (strcasecmp(rest, "zakconnect-server") == 0) {
    Aoptions.zakconnect_server = 1;
    take_socket(&Aoptions.rcl_socket);
    if (!Aoptions.rcl_socket && Aoptions.version_level == 0) return kLongFatal;
    Xconfig.no_console = 1;
  } else if (strcasecmp(rest, "debug-using-thin") == 0) {
    Aoptions.debug_using_thin = 1;
    if (Aoptions.rcl_socket || Aoptions.external_socket) Aset_host_type(0, A_HOST_APPLICATION);
  } else if (starts_with_nocase(rest, "rcl-port")) {
    if (rest[8] != ':') return kLongFatal;
    Aoptions.cgi_server_port = static_cast<int>(strtol(rest + 9, nullptr, 10));
    if (!ACSEConnect()) return kLongFatal;
    ACSetValueBool("CGI_DEBUG_DISPLAY", 0, 0);
    ACSetValueBool("CGI_SERVER_EXTENSION", 0, 1);
    ACSetValueBool("CGI_AUTO_HEADER", 0, 0);
    g_no_thin_socket = true;
    Xconfig.no_console = 1;
  } else if (strcasecmp(rest, "zak-socket") == 0) {
    take_socket(&Aoptions.external_socket);
    if (!Aoptions.external_socket && Aoptions.version_level == 0) return kLongFatal;
    Xconfig.no_console = 1;
  } else {
    return kLongUnknown;
  }
  return kLongOk;
}

// The display host's identity after the last option: 0, or -1 when the
// display host cannot be reached.
int finish_app_host() {
  static bool done = false;
  if (done || !Aoptions.app_host || g_no_thin_socket) return 0;
  done = true;
  char id[XCONFIG_CLIENT_ID_SIZE];
  if (Aoptions.app_host_port > 0) {
    snprintf(id, sizeof id, "%s", "localhost");
    AGS_startup();
    const AHandle connection =
        AGS_clnt_make_conn(static_cast<unsigned short>(Aoptions.app_host_port), "localhost", nullptr);
    Aoptions.thin_socket = connection ? Asocket_from_connection(connection) : nullptr;
    if (!Aoptions.thin_socket) {
      if (connection) AGS_close_socket(connection);
      AGS_shutdown();
      if (Aoptions.version_level == 0) return -1;
    }
  } else {
    Aoptions.thin_socket = socket_from_environment();
    if (!Aoptions.thin_socket && Aoptions.version_level == 0) return -1;
    const char *host = getenv("CLIENT_HOST");
    snprintf(id, sizeof id, "%.*s", kClientHostMax, host ? host : "");
  }
  // The process id must survive: cut the host part so that "-" and the
  // hexadecimal id fit the field.
  char suffix[24];
  const int suffix_length = snprintf(suffix, sizeof suffix, "-%x", static_cast<unsigned>(getpid()));
  const size_t room = sizeof id - 1 - static_cast<size_t>(suffix_length);
  if (strlen(id) > room) id[room] = '\0';
  strcat(id, suffix);
  SetClientID(id);
  SetPreferredEnv(7);
  memcpy(Xconfig.client_id, id, sizeof Xconfig.client_id);
  return 0;
}

void apply_memory_options() {
  if (Aoptions.memory_debug_flags) {
    // The allocator reads its own settings at its first allocation; make sure
    // that has happened so that the options add to them instead of being
    // overwritten by them.
    Afree(Amalloc(1, 0, __FILE__, __LINE__, "memory debug settings", nullptr), __FILE__, __LINE__,
          nullptr);
    Aset_memory_debug_flag(Aget_memory_debug_flag() | Aoptions.memory_debug_flags);
  }
  static const char *applied_log = nullptr;
  if (Aoptions.memory_log && Aoptions.memory_log != applied_log) {
    Aset_mem_file_name(Aoptions.memory_log);
    applied_log = Aoptions.memory_log;
  }
}

}  // namespace

int Aset_config_file_name(const char *name) {
  const size_t n = strlen(name);
  if (n >= sizeof Xconfig.config_file) {
    eprintf("Configuration file name of %zu bytes is longer than %zu: %.64s...\n", n,
            sizeof Xconfig.config_file - 1, name);
    return 0;
  }
  memcpy(Xconfig.config_file, name, n + 1);
  return 1;
}

int parse_runtime_options(int count, char **words, int user_options, int *flags) {
  int local_flags = 0;
  if (!flags) flags = &local_flags;
  int i = 0;
  while (i < count) {
    char *w = words[i];
    if (!w || (w[0] != '-' && w[0] != '+')) break;
    const bool plus = w[0] == '+';
    Words next{count, words, i + 1};
    if (strcasecmp(w, "--char2gui") == 0) {
      Aoptions.import_mode = 2;
    } else if (strcasecmp(w, "--no-zaksw") == 0) {
      Aoptions.no_zaksw = 1;
    } else if (strcasecmp(w, "--wait") == 0) {
      Aoptions.wait_mode = 1;
    } else if (strcasecmp(w, "--restart") == 0) {
      Aoptions.restart = 1;
    } else {
      for (int j = 1; w[j]; ++j) {
        bool unknown = false;
        char *value = nullptr;
        switch (tolower(static_cast<unsigned char>(w[j]))) {
          case '#':
            if (!(value = next.take())) {
              unknown = true;
              break;
            }
            for (const char *p = value; *p; ++p) {
              const int c = toupper(static_cast<unsigned char>(*p));
              if (c >= 'A' && c <= 'Z') Xconfig.switches[c - 'A'] = 1;
            }
            break;
          case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8':
            Xconfig.switches[w[j] - '1'] = 1;
            break;
          case '-': {
            const LongResult r = long_option(w + j + 1);
            if (r == kLongFatal) return -1;
            if (r == kLongUnknown) unknown = true;
            while (w[j + 1]) ++j; // the word ends here
            break;
          }
          case 'a':
            if (starts_with_nocase(w + j, "auth")) {
              Aoptions.secured_plugin = 1;
              Aoptions.auth_object = next.peek(); // stays in place: the program to run
              j += 3;
            }
            break;
          case 'b':
            Xconfig.no_console = 1;
            break;
          case 'c':
            if (!(value = next.take())) {
              unknown = true;
            } else if (!g_config_given) {
              if (!Aset_config_file_name(value)) return -1;
              g_config_given = true;
            }
            break;
          case 'd':
            dbginfo.requested = 1;
            Aoptions.memory_debug_flags |= 0x40;
            if (starts_with_nocase(w + j, "dbgipc")) {
              if (!(value = next.take())) {
                unknown = true;
                break;
              }
              if (!set_ide_link(value)) return -1;
              j += 5;
            }
            break;
          case 'e':
            if (tolower(static_cast<unsigned char>(w[j + 1])) == 'e') {
              // "-ee": the error file takes the place of standard error; the
              // second "e" then names the file as a plain "e" does.
              FileOps *ops = GetFileOpsPtr();
              if (ops && ops->error_output_redirected) ops->error_output_redirected();
              Xconfig.error_replaces_stderr = 1;
              break;
            }
            if (!(value = next.take())) {
              unknown = true;
            } else if (!Xconfig.error_file) {
              Xconfig.error_file = value;
              Xconfig.error_file_given = 1;
              Xconfig.error_append = plus;
            }
            break;
          case 'f':
            Aoptions.cgi_mode = 1;
            break;
          case 'g':
            Xconfig.compressed_errors = 1;
            break;
          case 'h':
            Xconfig.ignore_hangup = 1;
            break;
          case 'i':
            if (starts_with_nocase(w + j, "import")) {
              Aoptions.import_mode = 1;
              j += 5;
            } else if (!(value = next.take())) {
              unknown = true;
            } else if (!Xconfig.input_file) {
              Xconfig.input_file = value;
            }
            break;
          case 'k':
            if (!(value = next.take())) unknown = true;
            else if (!Xconfig.keystroke_file) Xconfig.keystroke_file = value;
            break;
          case 'l':
            Xconfig.listing = 1;
            break;
          case 'm': {
            char *bits = next.take();
            char *log = bits ? next.take() : nullptr;
            if (!log) {
              unknown = true;
              break;
            }
            Aoptions.memory_debug_flags |= static_cast<int>(strtol(bits, nullptr, 10)) & 63;
            Aoptions.memory_log = log;
            break;
          }
          case 'n':
            *flags |= OPT_FLAG_N;
            break;
          case 'o':
            if (!(value = next.take())) {
              unknown = true;
            } else if (!Xconfig.output_file) {
              Xconfig.output_file = value;
              Xconfig.output_append = plus;
            }
            break;
          case 'p':
            Aoptions.profiling = 1;
            dbginfo.link_flags |= kDbgProfiling;
            if (w[j + 1] == '0') {
              dbginfo.option_flags |= 1;
              ++j;
            }
            break;
          case 'r':
            if (!(value = next.take())) {
              unknown = true;
              break;
            }
            if (!Xconfig.debug_script) Xconfig.debug_script = value;
            dbginfo.requested = 1;
            break;
          case 's':
            ++Xconfig.safe_mode;
            *flags |= OPT_FLAG_S;
            break;
          case 't':
            if (!(value = next.take())) unknown = true;
            else open_tee_file(value);
            break;
          case 'u':
            *flags |= OPT_FLAG_U;
            break;
          case 'v':
            if (Aoptions.version_level == 0) {
              Ainit_files(); // the banner lists the file systems
              Aoptions.version_level = 1;
            } else if (Aoptions.version_level < 3) {
              ++Aoptions.version_level;
            }
            break;
          case 'w':
            *flags |= OPT_FLAG_W;
            break;
          case 'x':
            Xconfig.extended_errors = 1;
            break;
          case 'y':
            if (!(value = next.take())) unknown = true;
            else if (is_xcd_name(value)) add_xcd(value);
            else add_library(value);
            break;
          case 'z':
            Aoptions.dump_core = 1;
            break;
          default:
            unknown = true;
            break;
        }
        if (unknown && !user_options) return count + 1;
      }
    }
    i = next.next;
  }
  if (finish_app_host() < 0) return -1;
  apply_memory_options();
  return i;
}

void Aforget_options(void) {
  if (Aoptions.startup_libraries) L_FREE(Aoptions.startup_libraries, __FILE__, __LINE__, nullptr);
  if (Aoptions.xcd_list) L_FREE(Aoptions.xcd_list, __FILE__, __LINE__, nullptr);
  Afree(g_zaksw_buffer, __FILE__, __LINE__, nullptr);
  g_zaksw_buffer = nullptr;
  g_config_given = false;
  g_no_thin_socket = false;
  // The socket records are the options' own (the display host's layer only
  // borrows the first); their descriptors stay open for a start again.
  if (Aoptions.thin_socket) Athin_set_socket(nullptr);
  Asocket_release(Aoptions.thin_socket);
  Asocket_release(Aoptions.rcl_socket);
  Asocket_release(Aoptions.external_socket);
  Aoptions = {};
  Xconfig = {};
}

int Aparse_zaksw(int user_options, int *flags) {
  if (Aoptions.no_zaksw || g_zaksw_buffer) return 0;
  const char *value = getenv("ZAKSW");
  if (!value || !*value) return 0;
  const size_t n = strlen(value) + 1;
  g_zaksw_buffer = static_cast<char *>(
      Amalloc(static_cast<unsigned>(n), 0, __FILE__, __LINE__, "cmd-line buf", nullptr));
  if (!g_zaksw_buffer) return 0;
  memcpy(g_zaksw_buffer, value, n);
  int count = 0;
  for (char *p = g_zaksw_buffer; *p && count < kMaxZakswWords;) {
    while (*p && isspace(static_cast<unsigned char>(*p))) ++p;
    if (!*p) break;
    g_zaksw_words[count++] = p;
    while (*p && !isspace(static_cast<unsigned char>(*p))) ++p;
    if (*p) *p++ = '\0';
  }
  return parse_runtime_options(count, g_zaksw_words, user_options, flags);
}

void *socket_from_environment(void) {
  const char *text = getenv("USE_SOCKET");
  if (!text || !*text) return nullptr;
  char *end = nullptr;
  errno = 0;
  const long fd = strtol(text, &end, 10);
  if (errno || end == text || fd < 0 || fd > 0x7FFFFFFF) return nullptr;
  return Asocket_from_descriptor(static_cast<int>(fd));
}

const char *AuserIdString(void) {
  static char id[80];
  if (HostModeIs(7)) {
    snprintf(id, sizeof id, "%s", GetClientID());
  } else if (Aoptions.zakconnect_server && Aoptions.rcl_socket) {
    snprintf(id, sizeof id, "AC%x", static_cast<unsigned>(getpid()));
  } else if (Aoptions.cgi_mode) {
    snprintf(id, sizeof id, "CGI%x", static_cast<unsigned>(getpid()));
  } else {
    const char *tty = ttyname(0);
    if (tty && strncmp(tty, "/dev/", 5) == 0) tty += 5;
    snprintf(id, sizeof id, "%.65s", tty ? tty : "");
  }
  return id;
}
