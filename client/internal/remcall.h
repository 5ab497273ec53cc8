// Internals of the remote program calls, for their tests.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace remclnt {

// Translates text-type parameter data through a connection's character map
// (512 bytes: client-to-server table, then server-to-client), in pieces of
// at most 10 bytes; no map leaves the bytes as they are.
void translate_text(void *map, unsigned char *data, size_t length, bool outgoing);
// Rebuilds the runtime-flags table from a ZAKCONNECT_RUNTIME_FLAGS value.
void set_runtime_flags(const char *value);
// The words request 141 sends for a host (compared without case).
std::vector<std::string> runtime_flag_words(const char *host);

}  // namespace remclnt
