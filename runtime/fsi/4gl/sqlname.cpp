// Composite names: a field name with its occurrence suffix, the name cut so
// that the whole fits the longest name the caller allows.
#include <stdio.h>
#include <string.h>

#include "kelmo/message.h"
#include "kelmo/statusw.h"
#include "runtime/fsi/4gl/a4support.h"

extern "C" COBEXEC_API int A4make_sql_name(char *output, const char *name, const char *suffix,
                                           int maximum) {
  if (!output) return 0;
  if (!name) name = "";
  if (!suffix || !*suffix) {
    memmove(output, name, strlen(name) + 1);
    return 1;
  }
  const int n = static_cast<int>(strlen(name));
  const int s = static_cast<int>(strlen(suffix));
  int keep = n;
  if (n + s > maximum) {
    keep = maximum - s;
    if (keep < 1) {
      static char message[A_MESSAGE_BUFFER];
      snprintf(message, sizeof message, "%s", message_get(1243, 0, "Composite field name too long"));
      *Astdlib_f_errno() = 19;
      *Astdlib_f_int_errno() = 6;
      *Astdlib_f_errmsg() = message;
      return 0;
    }
  }
  memmove(output, name, static_cast<size_t>(keep));
  memcpy(output + keep, suffix, static_cast<size_t>(s) + 1);
  return 1;
}
