// Settings seen from inside the library. Until the configuration store is in
// place, a variable's value is its environment variable.
#include "support/stdlib/internal/settings.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <strings.h>

namespace kelmo {

const char *setting_text(const char *name) { return std::getenv(name); }

bool setting_bool(const char *name, bool fallback) {
  const char *v = setting_text(name);
  if (!v || !*v) return fallback;
  for (const char *yes : {"1", "yes", "on", "true", "y"})
    if (strcasecmp(v, yes) == 0) return true;
  return std::strtol(v, nullptr, 10) != 0;
}

long setting_long(const char *name, long fallback) {
  const char *v = setting_text(name);
  if (!v || !*v) return fallback;
  return std::strtol(v, nullptr, 10);
}

}  // namespace kelmo
