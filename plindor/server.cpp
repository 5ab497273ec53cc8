// The precompile server: its identity and hooks for the server framework,
// its command line, and one request at a time off each connection.
#include "plindor/server.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <string>

#include "keldra/k5.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/message.h"
#include "kelmo/statusw.h"
#include "plindor/aliasfile.h"
#include "plindor/job.h"
#include "rcl/admin_options.h"
#include "srvadmin/access.h"
#include "srvadmin/server.h"
#include "support/stdlib/internal/endian.h"

namespace plindor {
namespace {

// Parser results that end srv_main with exit status 0 (its low byte).
constexpr int kDoneOk = 256;
constexpr long kMaxPayloadBeforeLogin = 4096;
constexpr long kMaxPayloadAfterLogin = 1L << 20;
const char kVersion[] = "1.0.0";

std::string g_start_directory;
char g_config_name[1025];
char g_error_name[1025];

const ACVarDef kVariables[] = {
    {"FILE_TRACE", AC_SHORT, 0, nullptr, 0, nullptr, 0},
    {"STRENGTHEN_LOCKS", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"XFD_MAP_RESETS", AC_BOOL, 1, nullptr, 0, nullptr, 0},
    {"NO_TRANSACTIONS", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"XFD_MAP", AC_FUNC, 0, nullptr, 0, nullptr, 0},
};
constexpr int kVariableCount = sizeof kVariables / sizeof kVariables[0];

client_info *record_of(AHandle connection) {
  return reinterpret_cast<client_info *>(AGS_get_user_data(connection));
}

void drop(AHandle connection) {
  free_client_info(connection);
  AGS_close_socket(connection);
}

bool copy_name(char *buffer, size_t size, const char *text) {
  if (strlen(text) >= size) return false;
  memcpy(buffer, text, strlen(text) + 1);
  return true;
}

bool is_number(const char *text) {
  if (*text == '-') ++text;
  if (!isdigit(static_cast<unsigned char>(*text))) return false;
  while (isdigit(static_cast<unsigned char>(*text))) ++text;
  return *text == '\0';
}

// The start options: letter groups after "-" or "+"; 0 to start, else the
// exit status.
int start_options(int argc, char **argv) {
  int level = -1;
  for (int i = 2; i < argc; ++i) {
    const char *group = argv[i];
    const bool plus = group[0] == '+';
    if (group[0] != '-' && !plus) {
      usage();
      return 1;
    }
    for (const char *p = group + 1; *p; ++p) {
      const int letter = tolower(static_cast<unsigned char>(*p));
      switch (letter) {
        case '@': bypass_security = 1; break;
        case 'c':
        case 'e': {
          // A missing value prints the usage and leaves the option unset.
          if (i + 1 >= argc) {
            usage();
            break;
          }
          const char *value = argv[++i];
          char *buffer = letter == 'c' ? g_config_name : g_error_name;
          if (!copy_name(buffer, sizeof g_config_name, value)) {
            usage();
            return 1;
          }
          if (letter == 'c') {
            configname = g_config_name;
          } else {
            errfile = g_error_name;
            extend_errfile = plus;
          }
          break;
        }
        case 'f': foreground = 1; break;
        case 'n': {
          if (i + 1 >= argc || !isdigit(static_cast<unsigned char>(argv[i + 1][0]))) {
            usage();
            return 1;
          }
          const long port = strtol(argv[++i], nullptr, 10);
          if (port <= 0 || port > 65535) {
            usage();
            return 1;
          }
          srv_port = static_cast<int>(port);
          break;
        }
        case 't':
          if (isdigit(static_cast<unsigned char>(p[1]))) {
            char *end = nullptr;
            level = static_cast<int>(strtol(p + 1, &end, 10));
            p = end - 1;
          } else if (i + 1 < argc && is_number(argv[i + 1])) {
            level = static_cast<int>(strtol(argv[++i], nullptr, 10));
          } else {
            level = 0;
          }
          if (level == 0) level = 1;
          break;
        default: break;
      }
    }
  }
  if (level > 0) {
    srv_debug = level;
    ACSetValueShort("FILE_TRACE", 0, static_cast<short>(level));
    if (level & 1) f_trace = 1;
    if (level & SRV_TRACE_FLUSH) ACSetValueBool("FILE_TRACE_FLUSH", 0, 1);
  }
  return check_execute_perms(1) ? 0 : 1;
}

int access_option(int argc, char **argv) {
  for (int i = 2; i < argc; ++i)
    if (argv[i][0] && argv[i][1] == '@') bypass_security = 1;
  saf_access();
  return kDoneOk;
}

int parse_args(int argc, char **argv, const char *) {
  const char *word = argv[1] + 1;
  if (strcasecmp(word, "access") == 0) return access_option(argc, argv);
  if (strcasecmp(word, "alias") == 0) return alias_dialogue() == 0 ? kDoneOk : 1;
  if (strcasecmp(word, "kill") == 0) return rcl::admin_option(rcl::AdminOption::kKill, argc, argv, usage);
  return start_options(argc, argv);
}

void initialize() {
  char error_text[A_MESSAGE_BUFFER];
  if (!message_init(error_text)) fprintf(stderr, "%s\n", error_text);
  AGS_startup();
  ACInit();
  ACDefineVariables(kVariables, kVariableCount, 0);
  k5_init_cfg();
  ACCheckEnvironment(0);
}

const char *raw(const char *name) {
  const char *v = ACGetValueRaw(name, 0);
  return v && v[0] ? v : nullptr;
}

void read_config() {
  if (srv_port == kDefaultPort) {
    const char *p = raw("PLINDOR_PORT");
    const int port = p ? atoi(p) : 0;
    if (port > 0 && port <= 65535) {
      srv_port = port;
      eprintf("Set parameter 'PLINDOR_PORT' to %d\n", port);
    } else {
      srv_port = kDefaultPort;
    }
  }
  for (const char *name : {"ACCESS_FILE", "PLINDOR_ALIAS_FILE", "DEFAULT_USER"})
    if (const char *v = raw(name)) eprintf("Set parameter '%s' to '%s'\n", name, v);
  if (const short trace = ACGetValueShort("FILE_TRACE", 0)) eprintf("Set parameter 'FILE_TRACE' to '%d'\n", trace);
}

void status_report(AHandle connection, const char *payload, long n) {
  std::string out;
  if (n >= 2) {
    const char s = static_cast<char>(kelmo::load_be16(reinterpret_cast<const unsigned char *>(payload)));
    out = std::string(3, s) + kVersion + s + "\n";
  } else {
    out = message_get(1641, 0, "No child runtimes are currently executing\n");
    char trailer[A_MESSAGE_BUFFER];
    const std::string port = std::to_string(srv_port), pid = std::to_string(static_cast<int>(getpid()));
    msprintf(trailer, message_get(1676, 0, "Server Port: %1, Server PID: %2, ZakConnect version %3\n"), 3,
             port.c_str(), pid.c_str(), kVersion);
    out += trailer;
  }
  send_ok(connection, out.data(), static_cast<long>(out.size()));
}

// Serves one request; false when the connection is gone.
bool call_handler(AHandle connection, int code, const char *payload, long n) {
  switch (code) {
    case 0: return true;
    case 1: srv_check_magic(connection, payload, n); return true;
    case 2: srv_connect(connection, payload, n); return true;
    case 3: srv_pwd_attempt(connection, payload, n); return true;
    case 4: srv_disconnect(connection, payload, n); return true;
    case 5: srv_set_version(connection, payload, n); return true;
    case 6: srv_get_version(connection, payload, n); return true;
    case 7: srv_ping(connection, payload, n); return true;
    case 8: srv_command(connection, payload, n); return true;
    case 201: status_report(connection, payload, n); return true;
    case 204:
      os_post_command(connection);
      srv_shutdown(connection, payload, n);
      srv_free_request_buffer();
      return true;
    case 205: srv_config(connection, payload, n); return true;
    case 206: {
      const unsigned char none[2] = {0, 0};
      send_ok(connection, none, 2);
      return true;
    }
    case 207: send_errno(connection, 112); return true;
    case 220: return serve_job(connection, g_start_directory);
    default:
      if (srv_debug & SRV_TRACE_MESSAGES) eprintf("Unknown opcode: %d\n", code);
      send_errno(connection, 109);
      return true;
  }
}

// One request of the connection: true when another may follow.
bool serve_one(AHandle connection) {
  const client_info *info = record_of(connection);
  srv_request request;
  const int got = srv_read_request(connection, client_logged_in(info) ? kMaxPayloadAfterLogin : kMaxPayloadBeforeLogin,
                                   &request);
  if (got < 0) drop(connection);
  if (got != 1) return false;
  if (!validate_auth(connection, request.code)) return false;
  os_pre_command(connection);
  const bool alive = call_handler(connection, request.code, request.payload, request.length);
  if (!alive) {
    os_post_command(connection);
    drop(connection);
    return false;
  }
  os_post_command(connection);
  if (client_info *info = record_of(connection)) info->flags_a &= static_cast<uint8_t>(~CLIENT_FLAG_BUSY);
  return record_of(connection) != nullptr;
}

}  // namespace

int read_ready(AHandle connection, int event) {
  client_info *info = record_of(connection);
  if (!info && event == AGS_EVENT_DATA) {
    info = client_info_new();
    if (!info) {
      AGS_close_socket(connection);
      return 0;
    }
    AGS_set_user_data(connection, reinterpret_cast<long>(info));
  }
  if (!info) return 0;
  if (info->flags_a & CLIENT_FLAG_BUSY) {
    if (event == AGS_EVENT_TIMEOUT) {
      drop(connection);
      return 1;
    }
    return 0;
  }
  if (event == AGS_EVENT_DATA) {
    // Several requests may arrive in one read: serve each complete one.
    while (run_srvr && serve_one(connection)) {
    }
    // A connection the socket layer closed on the way left its record here.
    srv_release_detached_record(connection, info);
  } else if (event == AGS_EVENT_CLOSED) {
    drop(connection);
  }
  return 0;
}

void set_job_directory(const std::string &directory) { g_start_directory = directory; }

namespace {

int run_server() {
  if (chdir(g_start_directory.c_str()) != 0) eprintf("Error: cannot change to %s\n", g_start_directory.c_str());
  os_init_server();
  while (run_srvr) {
    AGS_run(hSrvSocket, 3000, nullptr);
    srv_check_signal();
  }
  os_cleanup_server();
  if (hSrvSocket) AGS_close_socket(hSrvSocket);
  hSrvSocket = 0;
  return 0;
}

void cleanup() {
  srv_free_request_buffer();
  ACShutdown();
  AGS_shutdown();
  message_exit();
}

}  // namespace

int server_main(int argc, char **argv) {
  char cwd[1025] = {};
  if (getcwd(cwd, sizeof cwd)) g_start_directory = cwd;
  Aserver_type = 4;
  Aserver_product = "Plindor Server";
  srv_port = kDefaultPort;
  AulMagic = 0x1980C4D6u;
  iServerCommVersion = 0x20001;
  Adflt_error_name = "plindor.err";
  Aserver_config_env = "A_PLINDORCFG";
  Aserver_config_file = "/etc/plindor.cfg";
  Adflt_server_startup_args = "-l -e C:\\plindor.log";
  Aserver_pipename = "PlindorNP";
  ServerInitializeFunc = initialize;
  ParseArgsFunc = parse_args;
  StartOptionFunc = start_options;
  ServerUsageFunc = usage;
  GetServerConfigFunc = read_config;
  ServerReadReadyFunc = read_ready;
  RunServerFunc = run_server;
  ServerCleanupFunc = cleanup;
  return srv_main(argc, argv);
}

}  // namespace plindor
