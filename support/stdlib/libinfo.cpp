// The library version check and a big-endian 16-bit store.
#include "kelmo/libinfo.h"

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

}  // extern "C"
