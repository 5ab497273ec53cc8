// The ping of a server: magic, versions and request 7, without a login.
#include <cstring>

#include "client/internal/login.h"
#include "client/internal/wire.h"
#include "kelmo/clock.h"
#include "support/stdlib/internal/endian.h"

extern "C" {

REMCLNT_API int std_ping(const char *host, int port, long *server_time, void *buffer,
                         int length) {
  using namespace remclnt;
  if (!host || !server_time) return 2;
  if (length < 0 || (length > 0 && !buffer)) return 2;
  int kind = 0;
  AHandle conn = open_server_socket(static_cast<unsigned short>(port), host, &kind);
  if (!conn) return 3;
  std::uint32_t version = 0, runtime_version = 0;
  if (!exchange_versions(conn, &version, &runtime_version)) return 4;
  unsigned char stamp[4];
  kelmo::store_be32(stamp, static_cast<std::uint32_t>(os_time()));
  SrvCommandPiece pieces[] = {{stamp, 4}, {buffer, length}};
  int n = send_command(conn, SRVOP_PING, pieces, 2);
  int result = 5;
  if (n >= 4) {
    Reply reply(conn, n);
    std::uint32_t when = 0;
    if (reply.u32(&when)) {
      *server_time = static_cast<long>(when);
      if (length > 0) std::memset(buffer, 0xFF, static_cast<std::size_t>(length));
      reply.some(buffer, static_cast<std::size_t>(length));
      if (reply.finish()) result = 0;
    }
  } else if (n >= 0) {
    Reply(conn, n).finish();
  }
  close_client_socket(conn);
  return result;
}

REMCLNT_API int AClientPingServer(const char *host, int port, long *server_time, void *buffer,
                                  int length) {
  return std_ping(host, port, server_time, buffer, length);
}

}  // extern "C"
