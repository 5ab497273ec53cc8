// Connections to the servers. The handshake is not built yet: every call fails with a socket error and nothing is
// ever cached.
#include "client/include/remclnt/remclnt.h"

extern "C" {

REMCLNT_API void *connect_host(ServerSpec *) {
  set_interface_errno(REMCLNT_ESOCKET, 0);
  return nullptr;
}

REMCLNT_API void disconnect_host(void *) {}

REMCLNT_API int AClientDisconnectFromServer(const char *, int) { return 1; }

REMCLNT_API void traverse_all_hosts(void (*)(void *, void *), void *) {}

REMCLNT_API void free_failed_hosts(void) {}

REMCLNT_API int cl_negotiate_remote_AGS(AHandle) { return 0; }

REMCLNT_API int std_ping(const char *host, int, long *server_time, void *, int) {
  return host && server_time ? 3 : 2;
}

REMCLNT_API int AClientPingServer(const char *host, int port, long *server_time, void *buffer,
                                  int length) {
  return std_ping(host, port, server_time, buffer, length);
}

}  // extern "C"
