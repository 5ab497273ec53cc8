// Host names and addresses of the socket layer: this machine's, a peer's, and
// look-ups by name or dotted address (IPv4 only).
#include <arpa/inet.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "support/socks/internal/conn.h"

namespace kelmo::socks {
namespace {

// The table of system calls is empty until start-up, so the slot is tested along with the count;
// callers check this before calling through `sys()`, where an empty slot would be a null function
// pointer.
bool started() { return layer().start_count > 0 && sys().gethostname; }

// Cuts text to size - 1 characters and turns null into an empty string. `strncpy` writes no
// terminator when the text fills the room, hence the explicit last byte; shorter text is padded
// with zeros.
void copy_out(char *buffer, int size, const char *text) {
  if (!buffer || size <= 0) return;
  std::strncpy(buffer, text ? text : "", static_cast<size_t>(size - 1));
  buffer[size - 1] = '\0';
}

// Fills the peer's dotted address and, when want_host, its host name; the
// fields are kept once the host name is known.
void fill_peer_names(Connection *c, bool want_host) {
  if (c->peer_host[0]) return;
  // A failed host look-up leaves only the address cached, so a later call that wants the host
  // tries again.
  if (!want_host && c->peer_addr[0]) return;
  if (c->socket < 0) return;
  struct sockaddr_in sa {};
  socklen_t len = sizeof sa;
  if (sys().getpeername(c->socket, reinterpret_cast<sockaddr *>(&sa), &len) != 0) return;
  if (sa.sin_family != AF_INET) return;  // a wrapped descriptor of another family
  // The address is in network byte order, so its bytes in memory are already in dotted order on
  // any machine: 127, 0, 0, 1 prints as 127.0.0.1.
  const unsigned char *b = reinterpret_cast<const unsigned char *>(&sa.sin_addr.s_addr);
  std::snprintf(c->peer_addr, sizeof c->peer_addr, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
  if (!want_host) return;
  struct hostent *he = sys().gethostbyaddr(&sa.sin_addr, sizeof sa.sin_addr, AF_INET);
  if (!he) return;
  const char *name = he->h_name;
  // The alias list ends with a null entry, so the name may still be null after this.
  if ((!name || !*name) && he->h_aliases) name = he->h_aliases[0];
  if (name) copy_out(c->peer_host, sizeof c->peer_host, name);
}

}  // namespace
}  // namespace kelmo::socks

using namespace kelmo::socks;

extern "C" {

KELMO_API int AGS_gethostname(char *buffer, int size) {
  if (!started()) {
    if (buffer && size > 0) buffer[0] = '\0';
    return AGS_NOTINITIALISED;
  }
  if (!buffer || size <= 0) return -1;
  int r = sys().gethostname(buffer, static_cast<size_t>(size));
  // A name cut short may come back without a terminator.
  buffer[size - 1] = '\0';
  return r;
}

KELMO_API int AGS_gethostaddr(char *buffer) {
  if (!started() || !buffer) return 0;
  struct hostent *he = sys().gethostbyname("");
  if (!he) {
    // One byte more than the call may fill, so the zeroed last byte always ends the name.
    char name[66] = {};
    if (sys().gethostname(name, 65) != 0) return 0;
    he = sys().gethostbyname(name);
  }
  // The family check ensures that the entry holds the four bytes copied below.
  if (!he || he->h_addrtype != AF_INET || !he->h_addr_list || !he->h_addr_list[0]) return 0;
  struct in_addr a;
  std::memcpy(&a, he->h_addr_list[0], sizeof a);
  if (a.s_addr == INADDR_NONE) return 0;
  // `buffer` needs the full 16 bytes even for a short address, because the copy pads to the end.
  copy_out(buffer, 16, sys().inet_ntoa(a));
  return 1;
}

KELMO_API void AGS_socketaddr(AHandle connection, char *buffer, int size) {
  if (!buffer || size <= 0) return;
  std::memset(buffer, 0, static_cast<size_t>(size));
  Connection *c = get(connection);
  if (!c) return;
  fill_peer_names(c, false);
  copy_out(buffer, size, c->peer_addr);
}

KELMO_API void AGS_sockethost(AHandle connection, char *buffer, int size) {
  if (!buffer || size <= 0) return;
  std::memset(buffer, 0, static_cast<size_t>(size));
  Connection *c = get(connection);
  if (!c) return;
  fill_peer_names(c, true);
  copy_out(buffer, size, c->peer_host);
}

KELMO_API int AGS_get_socket_port(AHandle connection) {
  Connection *c = get(connection);
  if (!c) {
    // With no live connection to hold the error, handle 0 records it for the layer alone.
    set_error(0, AGS_ENOTSOCK);
    return -1;
  }
  struct sockaddr_in sa {};
  socklen_t len = sizeof sa;
  if (sys().getsockname(c->socket, reinterpret_cast<sockaddr *>(&sa), &len) != 0) {
    map_socket_error(0, errno);
    return -1;
  }
  // Ports fit in 0 to 65535, so -1 stays distinct as the failure result.
  return ntohs(sa.sin_port);
}

KELMO_API int AGS_canonical_name_from_name(const char *name, char *buffer, int size) {
  if (!started() || !name || !buffer || size <= 0) return 0;
  struct hostent *he = sys().gethostbyname(name);
  if (!he || !he->h_name) return 0;
  copy_out(buffer, size, he->h_name);
  return 1;
}

KELMO_API int AGS_server_name_from_ip(const char *address, char *buffer, int size) {
  if (!started() || !address || !buffer || size <= 0) return 0;
  in_addr_t a = sys().inet_addr(address);
  if (a == INADDR_NONE) return 0;
  struct hostent *he = sys().gethostbyaddr(&a, sizeof a, AF_INET);
  if (!he || !he->h_name) return 0;
  copy_out(buffer, size, he->h_name);
  return 1;
}

}  // extern "C"
