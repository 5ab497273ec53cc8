// zakrcl, the remote call server: its identity and command line. Of the
// administrative options only -access (the access-file dialogue) is here;
// the request loop and the other options come with the server itself.
#include <ctype.h>
#include <libgen.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <string>

#include "kelmo/config.h"
#include "kelmo/message.h"
#include "rcl/identity.h"
#include "srvadmin/access.h"
#include "srvadmin/srvadmin.h"

namespace {

std::string g_program = "zakrcl";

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
    fprintf(stderr, message_get(1621, l.position - 1, l.text), g_program.c_str());
  }
}

// The option word: its first letter, then a prefix of the full word.
bool is_option(const char *arg, const char *word) {
  const char *w = arg + 1;
  if (!*w || tolower(static_cast<unsigned char>(*w)) != word[0]) return false;
  return strncasecmp(w, word, strlen(w)) == 0;
}

// -access: letter groups of the at sign only (the bypass option).
int access_option(int argc, char **argv) {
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
  saf_access();
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc > 0 && argv[0]) {
    std::string copy = argv[0];
    g_program = basename(copy.data());
  }
  char error_text[A_MESSAGE_BUFFER];
  message_init(error_text);
  ACInit();
  if (argc < 2 || argv[1][0] != '-') {
    usage();
    return 1;
  }
  // "-al" is -alias: the longer words are tried first where letters agree.
  if (is_option(argv[1], "alias") && strlen(argv[1]) > 2) {
    usage();
    return 255;
  }
  if (is_option(argv[1], "access")) return access_option(argc, argv);
  usage();
  return 255;
}
