// The OS services of the OS-neutral routines for the native build, where
// they are tested under the sanitizers.
#include "windows/tavkit/include/tavkit/tavkit.h"
#include "windows/tavkit/internal/tkos.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace tkos {

bool fail_next_replace = false;

void no_memory_box() {}

int same_file(const char *a, const char *b) {
  struct stat sa, sb;
  if (stat(a, &sa) != 0 || stat(b, &sb) != 0) return 0;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool replace_file(const char *from, const char *to) {
  if (fail_next_replace) {
    fail_next_replace = false;
    return false;
  }
  return std::rename(from, to) == 0;
}

void remove_file(const char *path) { unlink(path); }

}  // namespace tkos

extern "C" int TK_API tk_exist(const char *path) {
  struct stat st;
  return path != nullptr && stat(path, &st) == 0;
}
