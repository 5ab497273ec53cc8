// The "--setenv:NAME=VALUE" option: settings for the engine client put into
// the environment before it is loaded. A local command line may set any
// variable this way; a server that builds a runtime's arguments from what a
// client sends must filter them itself.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cobexec/fsi.h"

namespace {

// Only with VEXEL_LOG set: "-" is the standard error stream, anything else
// a file to append to.
void syntax_error(const char *argument) {
  const char *log = getenv("VEXEL_LOG");
  if (!log || !*log) return;
  if (strcmp(log, "-") == 0) {
    fprintf(stderr, "Argument syntax error: \"%s\"\n", argument);
    return;
  }
  if (FILE *f = fopen(log, "a")) {
    fprintf(f, "Argument syntax error: \"%s\"\n", argument);
    fclose(f);
  }
}

}  // namespace

extern "C" {

COBEXEC_API int vx_exam_args(int argc, char **argv) {
  int result = 0;
  for (int i = 1; argv && i < argc && argv[i]; ++i) {
    char *a = argv[i];
    if (strncmp(a, "--setenv", 8) != 0) continue;
    const char *colon = strchr(a + 8, ':');
    if (!colon) {
      syntax_error(a);
      return -1;
    }
    char *assignment = const_cast<char *>(colon) + 1;
    if (!strchr(assignment, '=') || assignment[0] == '=') {
      syntax_error(a);
      result = -1;
      continue;
    }
    // The argument's own storage: the runtime's copy of the command line
    // lives until the process ends.
    putenv(assignment);
    result = 1;
  }
  return result;
}

}  // extern "C"
