// The start options of the call server and of the indexed-file server:
// letter groups after "-" or "+" that set the framework's start variables.
#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "server/include/srvadmin/server.h"

namespace {

char g_config_name[1025];
char g_error_name[1025];

bool copy_name(char *buffer, size_t size, const char *text) {
  if (strlen(text) >= size) return false;
  memcpy(buffer, text, strlen(text) + 1);
  return true;
}

bool starts_with_digit(const char *text) { return isdigit(static_cast<unsigned char>(text[0])) != 0; }

}  // namespace

extern "C" {

SRVADMIN_API int srv_start_options(int argc, char **argv, const srv_start_spec *spec) {
  bool show_changes = false;
  bool bare_seen = false;
  int level = static_cast<int>(srv_debug);
  bool level_given = false;
  auto usage = [spec] {
    if (spec && spec->usage) spec->usage();
  };
  for (int i = 2; i < argc; ++i) {
    const char *group = argv[i];
    const bool plus = group[0] == '+';
    if (group[0] != '-' && !plus) {
      // One bare word (a service name elsewhere) is let through.
      if (bare_seen) {
        usage();
        return 1;
      }
      bare_seen = true;
    }
    for (const char *p = group + 1; *p; ++p) {
      const int letter = tolower(static_cast<unsigned char>(*p));
      const char *value = nullptr;
      if (letter == 'c' || letter == 'e' || letter == 'n') {
        if (i + 1 >= argc) {
          usage();
          return 1;
        }
        value = argv[++i];
      }
      switch (letter) {
        case 'c':
          if (!copy_name(g_config_name, sizeof g_config_name, value)) {
            usage();
            return 1;
          }
          configname = g_config_name;
          break;
        case 'd': rcl_debug = 1; break;
        case 'e':
          if (!copy_name(g_error_name, sizeof g_error_name, value)) {
            usage();
            return 1;
          }
          errfile = g_error_name;
          extend_errfile = plus;
          break;
        case 'f': foreground = 1; break;
        case 'g': compress_errfile = 1; break;
        case 'l': show_changes = true; break;
        case 'n': {
          const long port = starts_with_digit(value) ? strtol(value, nullptr, 10) : 0;
          if (port <= 0 || port > 65535) {
            usage();
            return 1;
          }
          srv_port = static_cast<int>(port);
          if (spec && spec->port_variable) ACSetValueShort(spec->port_variable, 0, static_cast<short>(port));
          break;
        }
        case 't':
          if (isdigit(static_cast<unsigned char>(p[1]))) {
            char *end = nullptr;
            level = static_cast<int>(strtol(p + 1, &end, 10));
            p = end - 1;
          } else if (i + 1 < argc && (starts_with_digit(argv[i + 1]) ||
                                      (argv[i + 1][0] == '-' && isdigit(static_cast<unsigned char>(argv[i + 1][1]))))) {
            level = static_cast<int>(strtol(argv[++i], nullptr, 10));
          }
          if (level == 0) level = 1;
          level_given = true;
          break;
        case '@': bypass_security = 1; break;
        default: usage(); return 1;
      }
    }
  }
  if (level_given) {
    srv_debug = level;
    ACSetValueShort("FILE_TRACE", 0, static_cast<short>(level));
    if (level & SRV_TRACE_FILE_IO) f_trace = 1;
    if (level & SRV_TRACE_FLUSH) ACSetValueBool("FILE_TRACE_FLUSH", 0, 1);
  }
  if (!check_execute_perms(1)) return 1;
  if (show_changes) ACShowChanges(1, 0);
  if ((rcl_debug || bypass_security) && spec && spec->no_user_change_warning) eputs(spec->no_user_change_warning);
  return 0;
}

}  // extern "C"
