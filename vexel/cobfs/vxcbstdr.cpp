// The interface's heap routines and small text tests.
#include "vexel/vxcbstdr.h"

#include <cstdint>
#include <cstring>

#include "internal/vxlocal.h"
#include "vexel/vxcrt.h"

extern "C" VX_API void *kobCALLOC(uint32_t count, uint32_t size) {
  if (count == 0 || size == 0) return nullptr;
  uint64_t bytes = static_cast<uint64_t>(count) * size;
  bytes = (bytes + 7) & ~static_cast<uint64_t>(7);
  if (bytes > UINT32_MAX) return nullptr;  // sizes are taken as 32-bit
  return mballc(1, static_cast<size_t>(bytes));
}

extern "C" VX_API void kobFREE(void *block) {
  if (block) mbfreel(block);
}

extern "C" VX_API char *kobSTRDUP(const char *text) {
  if (!text) return nullptr;
  size_t n = strlen(text) + 1;
  if (n > UINT32_MAX) return nullptr;
  char *p = static_cast<char *>(kobCALLOC(1, static_cast<uint32_t>(n)));
  if (p) memcpy(p, text, n);
  return p;
}

extern "C" VX_API int32_t cbISSPACESTR(const char *s) {
  if (!s || !*s) return 0;
  for (; *s; ++s)
    if (!strchr(" \t\n\v\f\r", *s)) return 0;
  return 1;
}
