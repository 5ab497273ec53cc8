// The copy core of tk_CpFile and tk_CatFile: bytes from source to target,
// the target truncated or appended to. The same file is refused before the
// target is opened, by name and by identity, since opening it for writing
// would truncate the source before it is read.
#include "windows/tavkit/include/tavkit/tavkit.h"
#include "windows/tavkit/internal/nocase.h"
#include "windows/tavkit/internal/tkos.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr size_t kBufferSize = 4096;

int copy_core(const char *source, const char *target, bool append) {
  if (source == nullptr || target == nullptr) return -1;
  if (tkos::equal_nocase(source, target) || tkos::same_file(source, target)) return -2;
  char *buffer = static_cast<char *>(std::malloc(kBufferSize));
  if (buffer == nullptr) return -3;
  int rc = 0;
  FILE *in = std::fopen(source, "rb");
  FILE *out = nullptr;
  if (in == nullptr) {
    rc = -4;
  } else if ((out = std::fopen(target, append ? "ab" : "wb")) == nullptr) {
    rc = -5;
  } else {
    for (;;) {
      size_t n = std::fread(buffer, 1, kBufferSize - 1, in);
      if (n == 0) {
        if (std::ferror(in)) rc = -6;
        break;
      }
      if (std::fwrite(buffer, 1, n, out) != n) {
        rc = -7;
        break;
      }
    }
  }
  if (out != nullptr && std::fclose(out) != 0 && rc == 0) rc = -7;
  if (in != nullptr) std::fclose(in);
  std::free(buffer);
  return rc;
}

}  // namespace

extern "C" int TK_API tk_CpFile(const char *source, const char *target) { return copy_core(source, target, false); }

extern "C" int TK_API tk_CatFile(const char *source, const char *target) { return copy_core(source, target, true); }
