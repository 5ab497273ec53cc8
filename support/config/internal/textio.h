// The files of the configuration store and the message catalog: one small
// interface over the layer streams.
#pragma once

#include <cstddef>

namespace kelmo::textio {

struct File;

// Opens a file: mode "r" or "rb" to read, "w" to create or replace; `remote`
// lets a remote name open on its server. Null on failure with errno set.
File *open(const char *name, const char *mode, bool remote);
// Like fgets: up to size - 1 bytes, through the first newline; null at the end.
char *gets(char *buffer, int size, File *file);
// Writes all n bytes; false on failure.
bool write(File *file, const char *data, std::size_t n);
bool puts(File *file, const char *text);
// Reads up to n bytes at the offset; the number read, -1 when the seek fails.
long read_at(File *file, long offset, void *buffer, std::size_t n);
// Closes; 0 or -1.
int close(File *file);

// Writes a text to a stream value that a caller of the message formatting
// passed (null: the error output); the bytes written or -1.
int stream_puts(void *stream, const char *text);

}  // namespace kelmo::textio
