// Error output. This first form writes to the standard error stream; the
// registered error function and the stream settings come with the stream layer.
#include "kelmo/errout.h"

#include <cstdarg>
#include <cstdio>

extern "C" {

KELMO_API int eputs(const char *text) {
  if (!text) return 0;
  return std::fputs(text, stderr) < 0 ? 0 : 1;
}

KELMO_API int eprintf(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = std::vfprintf(stderr, fmt, ap);
  va_end(ap);
  return n;
}

}  // extern "C"
