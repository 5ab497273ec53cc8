// -config, -info and -kill: a connection to a running server (logged in
// as the effective user) for its configuration console, its status
// report, the stop of one child runtime or its shutdown.
#include "rcl/admin_options.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/message.h"
#include "kelmo/statusw.h"
#include "srvadmin/alias.h"
#include "srvadmin/server.h"

namespace rcl {
namespace {

constexpr int kDoneOk = 256;
constexpr int kUsage = 255;
constexpr size_t kHostMax = 64;

bool parse_number(const char *text, long low, long high, long *out) {
  if (!isdigit(static_cast<unsigned char>(text[0]))) return false;
  char *end = nullptr;
  const long n = strtol(text, &end, 10);
  if (*end || n < low || n > high) return false;
  *out = n;
  return true;
}

struct Request {
  std::string host;
  long port = -1;
  long pid = -1;
  int separator = 0;
  bool force = false;
};

// false on a usage error.
bool parse(AdminOption option, int argc, char **argv, Request *r) {
  bool host_seen = false;
  for (int i = 2; i < argc; ++i) {
    const char *a = argv[i];
    if (a[0] != '-') {
      if (host_seen || strlen(a) > kHostMax) return false;
      r->host = a;
      host_seen = true;
      continue;
    }
    for (const char *c = a + 1; *c; ++c) {
      const int letter = tolower(static_cast<unsigned char>(*c));
      if (option == AdminOption::kInfo) {
        // Every letter of a group takes the next argument in turn.
        if (i + 1 >= argc) return false;
        const char *value = argv[++i];
        if (letter == 'n') {
          if (!parse_number(value, 1, 65535, &r->port)) return false;
        } else if (letter == 'f') {
          r->separator = static_cast<unsigned char>(value[0]);
        } else {
          return false;
        }
        continue;
      }
      if (letter == '@') {
        bypass_security = 1;
      } else if (letter == 'f' && option == AdminOption::kKill) {
        r->force = true;
      } else if (letter == 'n' || (letter == 'p' && option == AdminOption::kKill)) {
        if (i + 1 >= argc) return false;
        long *target = letter == 'n' ? &r->port : &r->pid;
        if (!parse_number(argv[++i], letter == 'n' ? 1 : 0, letter == 'n' ? 65535 : 0x7FFFFFFFL, target))
          return false;
      } else {
        return false;
      }
    }
  }
  return true;
}

// The product word in place of the text's "%s".
std::string with_product(const char *text) {
  std::string s = text;
  const size_t at = s.find("%s");
  if (at != std::string::npos) s = s.substr(0, at) + Aserver_product + s.substr(at + 2);
  return s;
}

}  // namespace

int admin_option(AdminOption option, int argc, char **argv, void (*usage)()) {
  Request r;
  if (!parse(option, argc, argv, &r)) {
    usage();
    return kUsage;
  }
  if (r.port > 0) ACSetValueShort("ZAKRCL_PORT", 0, static_cast<short>(r.port));
  if (option != AdminOption::kInfo && !check_execute_perms(0)) return 1;
  if (r.host.empty()) {
    char own[kHostMax + 1] = {};
    local_hostname(own, sizeof own);
    r.host = own;
  }
  const int port = r.port > 0 ? static_cast<int>(r.port) : static_cast<unsigned short>(ACGetValueShort("ZAKRCL_PORT", 0));
  char message[256];
  AHandle connection = srv_connect_to_server(r.host.c_str(), port, message, sizeof message, 1);
  if (!connection) return 1;
  int status = kDoneOk;
  switch (option) {
    case AdminOption::kConfig:
      *Astdlib_f_errno() = 0;
      *Astdlib_f_int_errno() = 0;
      do_config(connection, "rclcfg");
      // A console ended by a refused or broken request fails the option.
      if (*Astdlib_f_errno() || *Astdlib_f_int_errno()) status = 1;
      break;
    case AdminOption::kInfo: rcl_info(connection, r.separator); break;
    case AdminOption::kKill:
      if (r.pid >= 0) {
        rcl_kill_child_process(connection, static_cast<int>(r.pid));
      } else if (rcl_query_shutdown(connection, r.host.c_str(), r.force ? 0 : 1)) {
        if (shutdown_server(connection) == 0) {
          eputs(with_product(message_get(1337, 0, "%s is now stopped\n")).c_str());
        } else {
          eprintf("Error sending command to ZakRCL: %d, %ld\n", static_cast<int>(*Astdlib_f_errno()),
                  static_cast<long>(*Astdlib_f_int_errno()));
          status = 1;
        }
      }
      break;
  }
  AGS_close_socket(connection);
  return status;
}

}  // namespace rcl
