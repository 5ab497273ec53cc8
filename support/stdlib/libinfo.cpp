// The library version check, a big-endian 16-bit store and the locale's
// decimal point.
#include "kelmo/libinfo.h"

#include <clocale>

extern "C" {

KELMO_API int ZakCheckVersion(int version, int *library_version) {
  if (library_version) *library_version = A_KELMO_VERSION;
  return version == A_KELMO_VERSION;
}

KELMO_API void Astore_short_be(void *area, int value) {
  auto *p = static_cast<unsigned char *>(area);
  p[0] = static_cast<unsigned char>((value >> 8) & 0xFF);
  p[1] = static_cast<unsigned char>(value & 0xFF);
}

KELMO_API int AGetOSLocaleParam(int parameter) {
  if (parameter != 0) return 0;
  const struct lconv *lc = std::localeconv();
  return (lc && lc->decimal_point && lc->decimal_point[0])
             ? static_cast<unsigned char>(lc->decimal_point[0])
             : '.';
}

}  // extern "C"
