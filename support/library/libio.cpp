// The layer descriptors, layer streams, file names and message catalog of
// the support library as object-library reading uses them.
#include "support/library/internal/libio.h"

#include <sys/stat.h>

#include "kelmo/filename.h"
#include "kelmo/ldesc.h"
#include "kelmo/lstream.h"
#include "kelmo/message.h"
#include "support/message/internal/msgformat.h"

namespace kelmo::libio {

// These thin adapters put narrow integer types and simple failure values over the layer's
// descriptor and stream calls, for code that reads and writes object libraries. Descriptor calls
// pass a negative result on to the caller, while stream transfers turn it into a count of 0, so a
// caller detects trouble there by comparing counts. Nothing here keeps state between calls.
int os_open(const char *name, int flags) { return ::os_open(name, flags); }
int os_close(int descriptor) { return ::os_close(descriptor); }
int os_read(int descriptor, void *buffer, unsigned int count) {
  return static_cast<int>(::os_read(descriptor, buffer, static_cast<long>(count)));
}
long os_seek(int descriptor, long offset, int whence) { return ::os_seek(descriptor, offset, whence); }

long stream_seek(void *stream, long offset, int whence) { return ::os_fseek(stream, offset, whence); }
long stream_tell(void *stream) { return ::os_ftell(stream); }
std::size_t stream_read(void *buffer, std::size_t count, void *stream) {
  // The element size is 1, so the result is a byte count. Casting a negative result straight to
  // std::size_t would give a huge count.
  long n = ::os_fread(buffer, 1, static_cast<long>(count), stream);
  return n < 0 ? 0 : static_cast<std::size_t>(n);
}
std::size_t stream_write(const void *buffer, std::size_t count, void *stream) {
  long n = ::os_fwrite(buffer, 1, static_cast<long>(count), stream);
  return n < 0 ? 0 : static_cast<std::size_t>(n);
}
void *stream_open(const char *name, const char *mode) { return ::os_fopen(name, mode, 0); }
int stream_close(void *stream) { return ::os_fclose(stream); }

bool file_status(const char *name, std::uint64_t *size, std::int64_t *mtime) {
  struct stat st;
  // On failure neither output is written. Either pointer may be null: GetStdFileType asks only for
  // the size, AGetResourceInfo only for the time.
  if (::stat(name, &st) != 0) return false;
  if (size) *size = static_cast<std::uint64_t>(st.st_size);
  if (mtime) *mtime = static_cast<std::int64_t>(st.st_mtime);
  return true;
}

const char *base_name(const char *path) { return Abasename(path); }

const char *message(int number, const char *dflt) { return message_get(number, 0, dflt); }

void message_print(int number, const char *dflt, const char *argument) {
  // The catalog text serves as the format, and argument fills its placeholder, as the source name
  // does for message 344.
  kelmo::message::eprint(message(number, dflt), {argument});
}

}  // namespace kelmo::libio
