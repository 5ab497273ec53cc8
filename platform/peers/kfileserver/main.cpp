// kfsrv, the indexed-file server: its identity, configuration variables and
// command line, handed to the server framework. -start runs the server,
// -version prints its banner.
#include <ctype.h>
#include <libgen.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>

#include "keldra/k5.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/message.h"
#include "platform/peers/kfileserver/kfsrv.h"
#include "srvadmin/server.h"

namespace {

std::string g_program = "kfsrv";

constexpr int kDoneOk = 256;  // ends srv_main with exit status 0

const ACKeyword kSecurityKeywords[] = {{"OFF", 0}, {"FALSE", 0}, {"NO", 0},   {"NONE", 0},
                                       {"ON", 2},  {"TRUE", 2},  {"YES", 2}, {"LOGON", 2}};

const ACVarDef kVariables[] = {
    {"TEXT_015", AC_RAW, AC_TEXT("A password is required to connect to host %s."), nullptr, 0, nullptr, 0},
    {"TEXT_016", AC_RAW, AC_TEXT("Please enter a password:"), nullptr, 0, nullptr, 0},
    {"TEXT_017", AC_RAW, AC_TEXT("Invalid password"), nullptr, 0, nullptr, 0},
    {"SERVER_IP", AC_STRING65, 0, nullptr, 0, nullptr, 0},
    {"SERVER_NAME", AC_STRING65, 0, nullptr, 0, nullptr, 0},
    {"DEFAULT_USER", AC_STRING16, 0, nullptr, 0, nullptr, 0},
    {"ZAKSERVER_PORT", AC_SHORT, 6523, nullptr, 0, nullptr, 0},
    {"KFSRV_MAX_READ_AHEAD", AC_SHORT, 256, nullptr, 0, nullptr, 0},
    {"KFSRV_REDIRECT", AC_STRING256, 0, nullptr, 0, nullptr, 0},
    {"MAX_ERROR_LINES", AC_SHORT, 0, nullptr, 0, Aeprintf_config, 0},
    {"SECURITY_METHOD", AC_SHORT, 0, kSecurityKeywords, 8, nullptr, 0},
    {"PASSWORD_ATTEMPTS", AC_TINYINT, 3, nullptr, 0, nullptr, 0},
    {"FILE_TRACE_FLUSH", AC_BOOL, 1, nullptr, 0, Aeprintf_config, 0},
    {"FILE_TRACE_TIMESTAMP", AC_BOOL, 0, nullptr, 0, Aeprintf_config, 0},
    {"PROVIDE_PASSWORD_MESSAGES", AC_BOOL, 0, nullptr, 0, nullptr, 0},
};
constexpr int kVariableCount = sizeof kVariables / sizeof kVariables[0];

void usage() {
  const char *lines[] = {
      "usage: %s\n",
      "       %s -start [-c config] [-e error] [-l] [-d] [-t #] [-f] [-g] [-n portnum]\n",
      "       %s -version\n",
  };
  for (const char *l : lines) {
    const std::string text = l;
    const size_t at = text.find("%s");
    eputs((text.substr(0, at) + g_program + text.substr(at + 2)).c_str());
  }
}

bool is_option(const char *arg, const char *word) {
  const char *w = arg + 1;
  if (!*w || tolower(static_cast<unsigned char>(*w)) != word[0]) return false;
  return strncasecmp(w, word, strlen(w)) == 0;
}

// The start options of -start: the call server's letters (libsrvadmin
// reads them).
int start_options(int argc, char **argv) {
  static const srv_start_spec kSpec = {usage, "ZAKSERVER_PORT",
                                       "Warning: no change of user: files are used as the server's user\n"};
  return srv_start_options(argc, argv, &kSpec);
}

int parse_args(int argc, char **argv, const char *) {
  if (argc < 2 || argv[1][0] != '-') {
    usage();
    return 1;
  }
  const char *word = argv[1];
  if (tolower(static_cast<unsigned char>(word[1])) == 'v') {
    const int level = strcmp(word, "-vvv") == 0 ? 2 : strcmp(word, "-vv") == 0 ? 1 : 0;
    char *text = srv_banner(level);
    if (text) eputs(text);
    free(text);
    return kDoneOk;
  }
  if (is_option(word, "start")) return start_options(argc, argv);
  usage();
  return 255;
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

void read_port() {
  if (srv_port == kfsrv::kPort) srv_port = ACGetValueShort("ZAKSERVER_PORT", 0);
}

void cleanup() {
  kfsrv::free_request_buffer();
  kfsrv::free_buffers();
  ACShutdown();
  AGS_shutdown();
  message_exit();
}

}  // namespace

int main(int argc, char **argv) {
  if (argc > 0 && argv[0]) {
    std::string copy = argv[0];
    g_program = basename(copy.data());
  }
  Aserver_type = kfsrv::kKind;
  Aserver_product = kfsrv::kProduct;
  srv_port = kfsrv::kPort;
  AulMagic = kfsrv::kMagic;
  iServerCommVersion = static_cast<int32_t>(kfsrv::kVersion);
  Adflt_error_name = "kfsrv.err";
  Aserver_config_env = "A_KFSRVCFG";
  Aserver_config_file = "/etc/kfsrv.cfg";
  Adflt_server_startup_args = "-start";
  Aserver_pipename = "kfsrv";
  ServerInitializeFunc = initialize;
  ParseArgsFunc = parse_args;
  StartOptionFunc = start_options;
  ServerUsageFunc = usage;
  GetServerConfigFunc = read_port;
  ServerReadReadyFunc = kfsrv::read_ready;
  RunServerFunc = kfsrv::run_server;
  ServerCleanupFunc = cleanup;
  return srv_main(argc, argv);
}
