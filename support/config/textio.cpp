// File access of the configuration store and the message catalog. This form
// sits on C streams; it is the one place to move onto the layer streams.
#include "support/config/internal/textio.h"

#include <cstdio>
#include <cstring>

#include "kelmo/errout.h"

namespace kelmo::textio {

namespace {
// A File is the C stream itself; File stays an incomplete type that only
// gives it its own name.
File *wrap(std::FILE *f) { return reinterpret_cast<File *>(f); }
std::FILE *unwrap(File *f) { return reinterpret_cast<std::FILE *>(f); }
}  // namespace

File *open(const char *name, const char *mode) {
  if (!name || !mode) return nullptr;
  return wrap(std::fopen(name, mode));
}

char *gets(char *buffer, int size, File *file) {
  if (!file || size < 1) return nullptr;
  return std::fgets(buffer, size, unwrap(file));
}

bool write(File *file, const char *data, std::size_t n) {
  if (!file) return false;
  return std::fwrite(data, 1, n, unwrap(file)) == n;
}

bool puts(File *file, const char *text) { return write(file, text, std::strlen(text)); }

long read_at(File *file, long offset, void *buffer, std::size_t n) {
  if (!file || std::fseek(unwrap(file), offset, SEEK_SET) != 0) return -1;
  return static_cast<long>(std::fread(buffer, 1, n, unwrap(file)));
}

int close(File *file) {
  if (!file) return -1;
  return std::fclose(unwrap(file)) == 0 ? 0 : -1;
}

int stream_puts(void *stream, const char *text) {
  if (!stream) return eputs(text) ? static_cast<int>(std::strlen(text)) : -1;
  auto *f = static_cast<std::FILE *>(stream);
  return std::fputs(text, f) < 0 ? -1 : static_cast<int>(std::strlen(text));
}

}  // namespace kelmo::textio
