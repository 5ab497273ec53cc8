// The client side of a server's own protocol, as the administrative options
// speak it: one framed request, and the header of its reply.
#pragma once

#include <stddef.h>

#include <string>

#include "kelmo/ags.h"

namespace srvadmin {

struct Piece {
  const void *data;
  size_t size;
};

// Sends request code with the pieces as its payload (5-byte header); false
// when the connection took fewer bytes.
bool admin_send(AHandle connection, int code, const Piece *pieces, int count);

// Reads a reply's header. Success: the number of data bytes that follow.
// A failure reply: -1 with the file error and system error words in *f and
// *e (they are also set in the support library's words). A broken or
// malformed reply: -2.
long admin_reply(AHandle connection, short *f, long *e);

// Reads exactly n bytes; false when they do not come.
bool admin_read(AHandle connection, void *buffer, long n);
// Reads and drops n bytes; false when they do not come.
bool admin_drop(AHandle connection, long n);

// Request code and its whole reply data in *data (at most limit bytes
// kept, the rest dropped). Returns as admin_reply.
long admin_call(AHandle connection, int code, const Piece *pieces, int count, std::string *data, long limit);

// srv_connect_to_server; without login only the magic is checked (the
// start asks whether its port belongs to a server of its own kind).
AHandle connect_to_server(const char *host, int port, char *buffer, int size, int print, bool login);

}  // namespace srvadmin
