// Console line input through the stream layer's standard input.
#include "kelmo/console.h"

#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "kelmo/lstream.h"
#include "support/stdlib/internal/lstream.h"

extern "C" {

KELMO_API char *Agets(char *buffer, int size) {
  if (!buffer || size <= 0) return nullptr;
  buffer[0] = '\0';
  void *in = kelmo::std_record(0);
  if (!in || !os_fgets(buffer, size, in)) {
    buffer[0] = '\0';
    return nullptr;
  }
  size_t n = std::strlen(buffer);
  if (n > 0 && buffer[n - 1] == '\n') {
    buffer[--n] = '\0';
    if (n > 0 && buffer[n - 1] == '\r') buffer[--n] = '\0';
    return buffer;
  }
  // The line did not fit: drop the rest of it.
  char rest[4096];
  while (os_fgets(rest, sizeof rest, in)) {
    size_t m = std::strlen(rest);
    if (m > 0 && rest[m - 1] == '\n') break;
  }
  return buffer;
}

KELMO_API char *Agetsilent(char *buffer, int size) {
  struct termios saved;
  bool terminal = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    struct termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
    tcsetattr(STDIN_FILENO, TCSADRAIN, &quiet);
  }
  char *result = Agets(buffer, size);
  if (terminal) tcsetattr(STDIN_FILENO, TCSADRAIN, &saved);
  return result ? result : buffer;
}

}  // extern "C"
