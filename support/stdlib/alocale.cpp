// Locale entry points with the fixed answers of this build.
#include "kelmo/alocale.h"

#include <clocale>

#include "kelmo/errout.h"

extern "C" {

KELMO_API int ASetLocale(const char *, int, int) { return 0; }

KELMO_API void AGetLocale(void) {}

KELMO_API const char *AGetLocalePtr(int category) { return std::setlocale(category, nullptr); }

KELMO_API const char *AGetOSLocaleParam(int which) {
  // Callers look for this character in text the C library formatted, so it
  // must be the decimal point of the locale in force, not a constant.
  if (which == 0) {
    const char *point = std::localeconv()->decimal_point;
    return point && *point ? point : ".";
  }
  if (which == 1) return ",";
  return nullptr;
}

KELMO_API void AShowStartupLocale(void) { eputs("Startup locale info: Not supported\n"); }

}  // extern "C"
