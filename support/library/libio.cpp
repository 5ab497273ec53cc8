// Stand-ins for the layer descriptors, layer streams and message catalog
// until they are part of the support library: plain system calls, C
// streams and the built-in texts.
#include "support/library/internal/libio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kelmo/errout.h"

namespace kelmo::libio {

int os_open(const char *name, int flags, int mode) {
  int fd;
  do fd = ::open(name, flags | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}
int os_close(int descriptor) { return ::close(descriptor); }
int os_read(int descriptor, void *buffer, unsigned int count) {
  ssize_t n;
  do n = ::read(descriptor, buffer, count);
  while (n < 0 && errno == EINTR);
  return static_cast<int>(n);
}
long os_seek(int descriptor, long offset, int whence) { return static_cast<long>(::lseek(descriptor, offset, whence)); }

// Until the layer streams exist, a stream value is a C stream.
static std::FILE *carrier(LayerStream *stream) { return reinterpret_cast<std::FILE *>(stream); }
long stream_seek(LayerStream *stream, long offset, int whence) { return std::fseek(carrier(stream), offset, whence); }
long stream_tell(LayerStream *stream) { return std::ftell(carrier(stream)); }
std::size_t stream_read(void *buffer, std::size_t count, LayerStream *stream) {
  return std::fread(buffer, 1, count, carrier(stream));
}
std::size_t stream_write(const void *buffer, std::size_t count, LayerStream *stream) {
  return std::fwrite(buffer, 1, count, carrier(stream));
}
LayerStream *stream_open(const char *name, const char *mode) {
  return reinterpret_cast<LayerStream *>(std::fopen(name, mode));
}
int stream_close(LayerStream *stream) { return std::fclose(carrier(stream)); }

bool file_status(const char *name, std::uint64_t *size, std::int64_t *mtime) {
  struct stat st;
  if (::stat(name, &st) != 0) return false;
  if (size) *size = static_cast<std::uint64_t>(st.st_size);
  if (mtime) *mtime = static_cast<std::int64_t>(st.st_mtime);
  return true;
}

const char *base_name(const char *path) {
  const char *slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

const char *message(int, const char *dflt) { return dflt; }

void message_print(int number, const char *dflt, const char *argument) {
  eprintf(message(number, dflt), argument);
}

}  // namespace kelmo::libio
