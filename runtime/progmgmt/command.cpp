// Running commands: the shell through the support library, in the
// background on request.
#include "runtime/internal/command.h"

#include <stdio.h>
#include <string.h>

#include "kelmo/errout.h"
#include "kelmo/process.h"

int Asystem(const char *command) { return os_system(command); }

int Astart_program(const char *command, int flags) {
  if (!command) return -1;
  if (!(flags & 1)) return Asystem(command);
  char line[kStartProgramBuffer];
  const int n = snprintf(line, sizeof line, "%s &", command);
  if (n < 0 || n >= static_cast<int>(sizeof line)) {
    // Cutting the text would run another command than the one asked for.
    eprintf("Background command of %zu bytes is longer than %d; not run\n", strlen(command),
            kStartProgramBuffer - 3);
    return -1;
  }
  return Asystem(line);
}
