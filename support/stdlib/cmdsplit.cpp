// Splitting a command line into words in place, with double-quoted parts.
#include "kelmo/cmdsplit.h"

extern "C" KELMO_API int ConvertCmdlineToArgcArgv(char *line, char **argv, int argv_size) {
  if (!line || !argv || argv_size < 1) return 1;
  int count = 1;
  char *in = line;
  while (count < argv_size) {
    while (*in == ' ' || *in == '\t') ++in;
    if (!*in) break;
    // Words only shrink (quotes are dropped), so writing behind the reading
    // position never overtakes it.
    char *word = in, *out = in;
    bool quoted = false;
    for (; *in; ++in) {
      if (*in == '"') {
        quoted = !quoted;
      } else if (!quoted && (*in == ' ' || *in == '\t')) {
        break;
      } else {
        *out++ = *in;
      }
    }
    bool more = *in != '\0';
    if (more) ++in;
    *out = '\0';
    argv[count++] = word;
    if (!more) break;
  }
  return count;
}
