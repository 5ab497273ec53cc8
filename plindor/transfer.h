// The job exchange's pieces on a connection: 2-byte big-endian values,
// counted texts and files sent as a name and chunks.
#pragma once

#include <stdint.h>

#include <string>

#include "kelmo/handle.h"

namespace plindor {

// The largest chunk of a file's content.
inline constexpr int kChunkMax = 65533;

bool put16(AHandle connection, unsigned value);
bool get16(AHandle connection, unsigned *value);
// A text with its final NUL, counted with it.
bool put_text(AHandle connection, const std::string &text);
// A counted text, without its final NUL; at most 65535 bytes.
bool get_text(AHandle connection, std::string *text);
// Writes what is buffered; false when the connection failed.
bool flush(AHandle connection);

// Sends the file open on fd under wire_name; false when reading it or the
// connection failed (the transfer is then incomplete).
bool send_file(AHandle connection, const std::string &wire_name, int fd);

// Who receives: the server refuses names that are empty, ".", ".." or
// begin with "-"; the client refuses names that are empty or begin with
// ".". Both create under the name's last path component only and never
// follow a link; the server never replaces a file.
enum class Receiver { kServer, kClient };

enum class Received {
  kOk,
  kRefused,     // the name is refused or the file cannot be made
  kTooLarge,    // the bytes passed the budget
  kWriteFailed, // the file could not be written
  kBroken,      // the connection failed
};

// Receives one file into the directory open on dirfd; name gets the
// created name. budget, when given, is the number of content bytes still
// allowed and is lowered by what arrives.
Received receive_file(AHandle connection, int dirfd, Receiver who, std::string *name, uint64_t *budget);

// The name's last path component (after the last slash or backslash).
std::string last_component(const std::string &name);
// Whether the receiver takes a name (already its last component).
bool name_allowed(const std::string &name, Receiver who);

}  // namespace plindor
