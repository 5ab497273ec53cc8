// What object-library reading takes from other parts of the support library
// (layer descriptors and streams, file status, base names, message texts),
// each behind one small function.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelmo::libio {

// Layer descriptors.
int os_open(const char *name, int flags);
int os_close(int descriptor);
int os_read(int descriptor, void *buffer, unsigned int count);
long os_seek(int descriptor, long offset, int whence);

// Layer streams.
long stream_seek(void *stream, long offset, int whence);  // 0 or -1
long stream_tell(void *stream);
std::size_t stream_read(void *buffer, std::size_t count, void *stream);
std::size_t stream_write(const void *buffer, std::size_t count, void *stream);
// For tests: a stream on a file, and its close.
void *stream_open(const char *name, const char *mode);
int stream_close(void *stream);

// File status by name: false when it cannot be had.
bool file_status(const char *name, std::uint64_t *size, std::int64_t *mtime);
// The part of path after its last directory separator.
const char *base_name(const char *path);
// The catalog text of message number (its first line), or dflt.
const char *message(int number, const char *dflt);
// Message number (a text with one %s or %1) filled with argument and
// written to the error output.
void message_print(int number, const char *dflt, const char *argument);

}  // namespace kelmo::libio
