// File access of the configuration store and the message catalog, through
// the layer streams.
#include "support/config/internal/textio.h"

#include <cstdio>
#include <cstring>

#include "kelmo/errout.h"
#include "kelmo/lstream.h"

namespace kelmo::textio {

namespace {
// A File is a layer-stream value; File stays an incomplete type that only
// gives it its own name.
File *wrap(void *s) { return static_cast<File *>(s); }
void *unwrap(File *f) { return static_cast<void *>(f); }
}  // namespace

File *open(const char *name, const char *mode, bool remote) {
  if (!name || !mode) return nullptr;
  return wrap(os_fopen(name, mode, remote ? 1 : 0));
}

char *gets(char *buffer, int size, File *file) {
  if (!file || size < 1) return nullptr;
  return os_fgets(buffer, size, unwrap(file));
}

bool write(File *file, const char *data, std::size_t n) {
  if (!file) return false;
  return n == 0 || os_fwrite(data, 1, static_cast<long>(n), unwrap(file)) == static_cast<long>(n);
}

bool puts(File *file, const char *text) { return write(file, text, std::strlen(text)); }

long read_at(File *file, long offset, void *buffer, std::size_t n) {
  if (!file || os_fseek(unwrap(file), offset, SEEK_SET) != 0) return -1;
  return os_fread(buffer, 1, static_cast<long>(n), unwrap(file));
}

int close(File *file) {
  if (!file) return -1;
  return os_fclose(unwrap(file)) == 0 ? 0 : -1;
}

int stream_puts(void *stream, const char *text) {
  if (!stream) return eputs(text) < 0 ? -1 : static_cast<int>(std::strlen(text));
  return os_fputs(text, stream) < 0 ? -1 : static_cast<int>(std::strlen(text));
}

}  // namespace kelmo::textio
