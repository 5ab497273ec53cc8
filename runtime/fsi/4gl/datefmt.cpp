// The validity test of a date format: at most 18 letters of the date-format
// alphabet, each letter in a single run.
#include <string.h>

#include "runtime/fsi/4gl/a4support.h"

extern "C" COBEXEC_API int A4ValidDateFormat(const char *format) {
  if (!format) return 1;
  const size_t n = strlen(format);
  if (n > 18) return 0;
  for (size_t i = 0; i < n; ++i) {
    if (!strchr("DEFHJMNRSTY", format[i]) || format[i] == '\0') return 0;
    // A letter that began a run before may not come back later.
    if (i > 0 && format[i] != format[i - 1] && memchr(format, format[i], i)) return 0;
  }
  return 1;
}
