// The record API's diagnostic call: one line of its arguments appended to
// a file.
#include <cstdio>

#include "internal/vxlocal.h"
#include "vexel/vxdbdbas.h"

VX_API int32_t vxdbHelloWorld(const char *file, const char *text, int32_t nint, uint32_t ulong, double fdata) {
  FILE *f = file ? std::fopen(file, "a") : nullptr;
  if (!f) return -1;
  std::fprintf(f,
               "vxdbHelloWorld: | HelloFileName={%s} | HelloTextData={%s} | HelloNintData={%d} | "
               "HelloULongData={%u} | HelloFloatData={%lf}\n",
               file, text ? text : "", nint, ulong, fdata);
  std::fclose(f);
  return 0;
}
