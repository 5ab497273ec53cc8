// Connection internals shared by the handshake, the login and the ping.
#pragma once

#include <cstdint>
#include <string>

#include "client/include/remclnt/remclnt.h"

namespace remclnt {

// Closes a client socket and frees its ServerInfo.
void close_client_socket(AHandle conn);
// Opens the socket and exchanges the magic: the handle and *kind, or 0
// with the error words set.
AHandle open_server_socket(unsigned short port, const char *host, int *kind);
// Requests 6 and 5; false with the socket closed and the error words set.
bool exchange_versions(AHandle conn, std::uint32_t *version, std::uint32_t *runtime_version);
// Requests 2, 8 and 3 as the server and the password sources need them.
bool connect_host_login(AHandle conn, ServerSpec *spec);

// A server text with the host in place of its first "%s"; every other
// character, "%" included, is copied as it stands.
std::string format_with_host(const char *text, const char *host);

}  // namespace remclnt
