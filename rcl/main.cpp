// zakrcl, the remote call server: its identity, configuration variables and
// command line, handed to the server framework. Of the administrative
// options -access and -version are here; -start runs the server.
#include <ctype.h>
#include <libgen.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <string>

#include "cobexec/fsi.h"
#include "keldra/k5.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/filename.h"
#include "kelmo/message.h"
#include "rcl/admin_options.h"
#include "rcl/identity.h"
#include "rcl/server.h"
#include "srvadmin/access.h"
#include "srvadmin/alias.h"
#include "srvadmin/server.h"

namespace {

std::string g_program = "zakrcl";
std::string g_argv0;

// Parser results that end srv_main with exit status 0 (its low byte).
constexpr int kDoneOk = 256;

const ACKeyword kSecurityKeywords[] = {{"OFF", 0}, {"FALSE", 0}, {"NO", 0},   {"NONE", 0},
                                       {"ON", 2},  {"TRUE", 2},  {"YES", 2}, {"LOGON", 2}};

const ACVarDef kVariables[] = {
    {"TEXT_015", AC_RAW, AC_TEXT("A password is required to connect to host %s."), nullptr, 0, nullptr, 0},
    {"TEXT_016", AC_RAW, AC_TEXT("Please enter a password:"), nullptr, 0, nullptr, 0},
    {"TEXT_017", AC_RAW, AC_TEXT("Invalid password"), nullptr, 0, nullptr, 0},
    {"PLINDOR", AC_STRING256, 0, nullptr, 0, nullptr, 0},
    {"PLINDOR_WORK_DIR", AC_STRING256, 0, nullptr, 0, nullptr, 0},
    {"SERVER_RUNTIME", AC_STRING256, 0, nullptr, 0, nullptr, 0},
    {"SERVER_RUNTIME_WORK_DIR", AC_STRING256, 0, nullptr, 0, nullptr, 0},
    {"SERVER_RUNTIME_ENV_PATH", AC_RAW, 0, nullptr, 0, nullptr, 0},
    {"SERVER_RUNTIME_ENV_LDPATH", AC_RAW, 0, nullptr, 0, nullptr, 0},
    {"SERVER_ALIAS_FILE", AC_STRING256, AC_TEXT("/etc/zakrcl.ini"), nullptr, 0, nullptr, 0},
    {"SERVER_IP", AC_STRING65, 0, nullptr, 0, nullptr, 0},
    {"SERVER_NAME", AC_STRING65, 0, nullptr, 0, nullptr, 0},
    {"DEFAULT_USER", AC_STRING16, 0, nullptr, 0, nullptr, 0},
    {"ZAKRCL_PORT", AC_SHORT, 5632, nullptr, 0, nullptr, 0},
    {"FORCE_KILL_TIME", AC_SHORT, 150, nullptr, 0, nullptr, 0},
    {"MAX_ERROR_LINES", AC_SHORT, 0, nullptr, 0, Aeprintf_config, 0},
    {"SECURITY_METHOD", AC_SHORT, 0, kSecurityKeywords, 8, nullptr, 0},
    {"DEAD_CLIENT_TIMEOUT", AC_SHORT, -1, nullptr, 0, nullptr, 0},
    {"USE_UNIX_SHELL", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"PASSWORD_ATTEMPTS", AC_TINYINT, 3, nullptr, 0, nullptr, 0},
    {"FILE_TRACE_FLUSH", AC_BOOL, 1, nullptr, 0, Aeprintf_config, 0},
    {"FILE_TRACE_TIMESTAMP", AC_BOOL, 0, nullptr, 0, Aeprintf_config, 0},
    {"PROVIDE_PASSWORD_MESSAGES", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"ALIAS_FILE_IS_XML", AC_BOOL, 1, nullptr, 0, nullptr, 0},
};
constexpr int kVariableCount = sizeof kVariables / sizeof kVariables[0];
static_assert(kVariableCount == 24);

// The lines of message 1621 printed on this platform (positions 6, 8 and 9
// of its table are the service forms of other systems).
void usage() {
  struct Line {
    int position;  // from 1, as the table counts
    const char *text;
  };
  static const Line kLines[] = {
      {1, "usage: %s\n"},
      {2, "       %s -access\n"},
      {3, "       %s -alias\n"},
      {4, "       %s -config [server] [-n portnum]\n"},
      {5, "       %s -info [server] [-n portnum]\n"},
      {7, "       %s -kill [server] [-f] [-n portnum] [-p pid]\n"},
      {10, "       %s -start [-c config] [-e error] [-l] [-d] [-t #] [-f] [-g] [-n portnum]\n"},
      {11, "       %s -version\n"},
  };
  const int lines = message_lines(1621);
  for (const Line &l : kLines) {
    if (lines > 0 && l.position > lines) break;
    // The message file's line is a text with one "%s" for the program name.
    const std::string text = message_get(1621, l.position - 1, l.text);
    const size_t at = text.find("%s");
    const std::string line = at == std::string::npos ? text : text.substr(0, at) + g_program + text.substr(at + 2);
    eputs(line.c_str());
  }
}

// The option word: its first letter, then a prefix of the full word.
bool is_option(const char *arg, const char *word) {
  const char *w = arg + 1;
  if (!*w || tolower(static_cast<unsigned char>(*w)) != word[0]) return false;
  return strncasecmp(w, word, strlen(w)) == 0;
}

// -access and -alias: letter groups of the at sign only (the bypass
// option), then the root check and the dialogue.
int dialogue_option(int argc, char **argv, void (*dialogue)()) {
  for (int i = 2; i < argc; ++i) {
    const char *a = argv[i];
    if (a[0] != '-' || !a[1]) {
      usage();
      return 255;
    }
    for (const char *c = a + 1; *c; ++c) {
      if (*c != '@') {
        usage();
        return 255;
      }
      bypass_security = 1;
    }
  }
  if (!check_execute_perms(0)) return 1;
  dialogue();
  return kDoneOk;
}

int version_option(const char *word) {
  const int level = strcmp(word, "-vvv") == 0 ? 2 : strcmp(word, "-vv") == 0 ? 1 : 0;
  char *text = srv_banner(level);
  if (text) eputs(text);
  free(text);
  return kDoneOk;
}

// The start options of -start (libsrvadmin reads them).
int start_options(int argc, char **argv) {
  static const srv_start_spec kSpec = {
      usage, "ZAKRCL_PORT", "Warning: no change of user: runtimes started by this server will run as the server's user\n"};
  return srv_start_options(argc, argv, &kSpec);
}

int parse_args(int argc, char **argv, const char *) {
  if (argc < 2 || argv[1][0] != '-') {
    usage();
    return 1;
  }
  const char *word = argv[1];
  if (tolower(static_cast<unsigned char>(word[1])) == 'v') return version_option(word);
  // "-al" is -alias: the longer words are tried first where letters agree.
  if (is_option(word, "alias") && strlen(word) > 2) return dialogue_option(argc, argv, [] { rcl_alias_maintenance(); });
  if (is_option(word, "access")) return dialogue_option(argc, argv, saf_access);
  if (is_option(word, "start")) return start_options(argc, argv);
  if (is_option(word, "config")) return rcl::admin_option(rcl::AdminOption::kConfig, argc, argv, usage);
  if (is_option(word, "info")) return rcl::admin_option(rcl::AdminOption::kInfo, argc, argv, usage);
  if (is_option(word, "kill")) return rcl::admin_option(rcl::AdminOption::kKill, argc, argv, usage);
  usage();
  return 255;
}

void initialize() {
  char error_text[A_MESSAGE_BUFFER];
  if (!message_init(error_text)) fprintf(stderr, "%s\n", error_text);
  AGS_startup();
  ACInit();
  ACDefineVariables(kVariables, kVariableCount, 0);
  fsi_init_cfg();
  k5_init_cfg();
  ACCheckEnvironment(0);
  // The runtime beside the server program, unless the program is not found.
  char path[A_FIND_EXECUTABLE_SIZE] = {};
  if (g_argv0.size() < sizeof path) {
    memcpy(path, g_argv0.c_str(), g_argv0.size() + 1);
    if (find_executable(path)) {
      std::string runtime = path;
      const size_t slash = runtime.rfind('/');
      runtime = slash == std::string::npos ? "cobexec" : runtime.substr(0, slash + 1) + "cobexec";
      if (runtime[0] != '/') {
        char cwd[1025];
        if (getcwd(cwd, sizeof cwd)) runtime = std::string(cwd) + "/" + runtime;
      }
      ACSetValueString("SERVER_RUNTIME", 0, runtime.c_str());
    }
  }
}

void read_port() {
  if (srv_port == rcl::kIdentity.port) srv_port = ACGetValueShort("ZAKRCL_PORT", 0);
}

void cleanup() {
  rcl::free_request_buffer();
  rcl_free_aliases();
  ACShutdown();
  AGS_shutdown();
  message_exit();
}

}  // namespace

int main(int argc, char **argv) {
  if (argc > 0 && argv[0]) {
    g_argv0 = argv[0];
    std::string copy = argv[0];
    g_program = basename(copy.data());
  }
  const rcl::Identity &id = rcl::kIdentity;
  Aserver_type = id.kind;
  Aserver_product = id.product;
  srv_port = id.port;
  AulMagic = id.magic;
  iServerCommVersion = static_cast<int32_t>(id.version);
  Adflt_error_name = id.error_file;
  Aserver_config_env = id.config_variable;
  Aserver_config_file = id.config_file;
  Adflt_server_startup_args = "-start";
  Aserver_pipename = "zakrcl";
  ServerInitializeFunc = initialize;
  ParseArgsFunc = parse_args;
  StartOptionFunc = start_options;
  ServerUsageFunc = usage;
  GetServerConfigFunc = read_port;
  ServerReadReadyFunc = rcl::read_ready;
  RunServerFunc = rcl::run_server;
  ServerCleanupFunc = cleanup;
  return srv_main(argc, argv);
}
